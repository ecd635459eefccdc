/*
 * Runs a loopback listener with one accepting thread and one further thread for each connection it
 * takes. `start` binds the socket and launches `acceptLoop`, which hands each new descriptor to
 * `serve`; `stop` clears `running`, wakes the blocked threads by shutting their sockets down, and
 * joins them. `lock` guards `workers` and `openConnections`, which the accepting thread, the
 * connection threads and `stop` share.
 */
#include "tests/support/SlowTcpServer.h"

#include <algorithm>
#include <chrono>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace belvarion::test
{

SlowTcpServer::~SlowTcpServer()
{
    stop();
}

SlowTcpServer::Behaviour SlowTcpServer::tlsTrickle (int dripDelayMs)
{
    Behaviour b;
    // Content type 22 (handshake), version 3.3, length 0x4000: the largest record a client must accept.
    b.prefix = std::string ("\x16\x03\x03\x40\x00", 5);
    // 4 + 16380 bytes make the 16384 (0x4000) that the record header announces, and 0x3ffc is
    // 16380, the length of the zeros. The explicit count keeps the zero byte inside the literal.
    b.drip = std::string ("\x02\x00\x3f\xfc", 4) + std::string (16380, '\x00');
    b.dripDelayMs = dripDelayMs;
    return b;
}

bool SlowTcpServer::start (Behaviour b)
{
    behaviour = std::move (b);
    listenFd = ::socket (AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);

    if (listenFd < 0)
        return false;

    int yes = 1;
    ::setsockopt (listenFd, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof (yes));

    // The port stays 0, so the system picks a free one; `getsockname` below reads it back.
    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl (INADDR_LOOPBACK);

    if (::bind (listenFd, (sockaddr*) &address, sizeof (address)) != 0 || ::listen (listenFd, 64) != 0)
    {
        ::close (listenFd);
        listenFd = -1;
        return false;
    }

    socklen_t length = sizeof (address);
    ::getsockname (listenFd, (sockaddr*) &address, &length);
    listeningPort = ntohs (address.sin_port);
    // Set before the thread starts, or `acceptLoop` could find it false and end at once.
    running = true;
    acceptThread = std::thread ([this] { acceptLoop(); });
    return true;
}

void SlowTcpServer::stop()
{
    // Only the first call after a start gets past here, so the destructor may follow an explicit
    // `stop`.
    if (! running.exchange (false))
        return;

    ::shutdown (listenFd, SHUT_RDWR);

    // Joined before `workers` is emptied, so no connection can be added afterwards.
    if (acceptThread.joinable())
        acceptThread.join();

    ::close (listenFd);
    listenFd = -1;

    std::vector<std::thread> toJoin;

    {
        const std::lock_guard<std::mutex> l (lock);

        for (auto fd : openConnections)
            ::shutdown (fd, SHUT_RDWR);

        // Joined outside the lock, because `serve` takes it to finish; joining under it would
        // deadlock.
        toJoin.swap (workers);
    }

    for (auto& t : toJoin)
        if (t.joinable())
            t.join();
}

void SlowTcpServer::acceptLoop()
{
    while (running)
    {
        const int fd = ::accept4 (listenFd, nullptr, nullptr, SOCK_CLOEXEC);

        if (fd < 0)
        {
            if (! running)
                return;

            continue;
        }

        if (onTaken != nullptr)
            onTaken();

        ++connections;
        const std::lock_guard<std::mutex> l (lock);
        openConnections.push_back (fd);
        workers.emplace_back ([this, fd] { serve (fd); });
    }
}

void SlowTcpServer::serve (int fd)
{
    using Clock = std::chrono::steady_clock;
    const auto end = Clock::now() + std::chrono::milliseconds (behaviour.lifeLimitMs);
    bool ok = behaviour.prefix.empty()
              || ::send (fd, behaviour.prefix.data(), behaviour.prefix.size(), MSG_NOSIGNAL) == (ssize_t) behaviour.prefix.size();
    size_t sent = 0;
    auto nextDrip = Clock::now() + std::chrono::milliseconds (behaviour.dripDelayMs);
    bool clientLeft = ! ok;

    while (ok && running && Clock::now() < end)
    {
        // Short waits, so that a stop ends the connection at once.
        pollfd p { fd, POLLIN, 0 };

        if (::poll (&p, 1, 20) > 0)
        {
            char discard[4096];

            if (::recv (fd, discard, sizeof (discard), 0) <= 0)
            {
                clientLeft = running; // else the stop's own shutdown of the socket
                break;
            }
        }

        if (sent < behaviour.drip.size() && Clock::now() >= nextDrip)
        {
            ok = ::send (fd, behaviour.drip.data() + sent, 1, MSG_NOSIGNAL) == 1;
            clientLeft = ! ok && running;
            ++sent;
            // Counted from the planned time, not from now, so a late byte doesn't delay the later
            // ones.
            nextDrip += std::chrono::milliseconds (behaviour.dripDelayMs);
        }
    }

    if (clientLeft && onClientLeft != nullptr)
        onClientLeft();

    const std::lock_guard<std::mutex> l (lock);
    // Removed and closed under one lock, so `stop` can't shut down a descriptor number that has
    // since been reused.
    openConnections.erase (std::remove (openConnections.begin(), openConnections.end(), fd), openConnections.end());
    ::shutdown (fd, SHUT_RDWR);
    ::close (fd);
}

} // namespace belvarion::test
