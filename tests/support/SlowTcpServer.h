#pragma once

#include <atomic>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace belvarion::test
{

/** A TCP server on 127.0.0.1 that speaks no protocol, for starts of the real program whose network partner must
    stall it: it takes every connection, discards whatever the client sends, sends `prefix` at once and then the
    bytes of `drip` one at a time, `dripDelayMs` apart. With both empty it is a server that accepts and stays silent.
    Every connection ends when the server stops, or at the latest after `lifeLimitMs`, so it never outlives a test. */
class SlowTcpServer
{
public:
    struct Behaviour
    {
        std::string prefix;
        std::string drip;
        int dripDelayMs = 400;
        int lifeLimitMs = 180000;
    };

    SlowTcpServer() = default;
    ~SlowTcpServer();
    SlowTcpServer (const SlowTcpServer&) = delete;
    SlowTcpServer& operator= (const SlowTcpServer&) = delete;

    /** Starts listening on a free port; false when no socket could be opened. */
    bool start (Behaviour behaviour);
    void stop();

    int port() const { return listeningPort; }
    /** Connections taken so far. Any thread. */
    int connectionCount() const { return connections.load(); }

    /** The server's record of its side of each connection, for a test that must know what the other side had done
        by then: `onTaken` runs on the accepting thread as a connection is taken (before it is counted),
        `onClientLeft` on the connection's own thread as soon as the server finds that the client went away from a
        connection it still held (never for one the server ends itself, by `stop` or `lifeLimitMs`). Set before
        `start`; both may be empty. */
    std::function<void()> onTaken, onClientLeft;

    /** A server that trickles the start of a TLS answer: a record header that announces 16 KiB of handshake, then
        its bytes at `dripDelayMs` each, so a TLS client waits for the record for hours. */
    static Behaviour tlsTrickle (int dripDelayMs);

private:
    void acceptLoop();
    void serve (int fd);

    Behaviour behaviour;
    int listenFd = -1;
    int listeningPort = 0;
    std::atomic<bool> running { false };
    std::atomic<int> connections { 0 };
    std::thread acceptThread;
    std::mutex lock;
    std::vector<std::thread> workers;
    std::vector<int> openConnections;
};

} // namespace belvarion::test
