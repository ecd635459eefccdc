#pragma once

#include <juce_core/juce_core.h>

#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace belvarion::test
{

/** A small HTTP/1.1 server on 127.0.0.1 for the network tests: started by a test, stopped with it. Each
    connection is served on its own thread, one request per connection ("Connection: close"). */
class LocalHttpServer
{
public:
    struct Request
    {
        std::string method;
        std::string target;                      // path with query, as sent
        std::map<std::string, std::string> headers; // keys in lower case
        std::string header (const std::string& lowerCaseName) const;
    };

    struct Response
    {
        int status = 200;
        std::vector<std::pair<std::string, std::string>> headers;
        std::string body;
        bool sendDate = true;            // adds a "Date" of the current time unless a header named Date is given
        juce::int64 closeAfterBodyBytes = -1; // >= 0: the connection closes after that many body bytes
        int dripDelayMs = 0;             // pause between body chunks of `dripChunkBytes`
        int dripChunkBytes = 1024;
        int delayBeforeHeadersMs = 0;    // the server waits before answering (a hanging connection)
        bool contentLength = true;       // false: the body ends when the connection closes
    };

    using Handler = std::function<Response (const Request&)>;

    LocalHttpServer();
    ~LocalHttpServer();

    /** Starts listening on a free port; false when no socket could be opened. */
    bool start();
    void stop();

    int port() const { return listeningPort; }
    /** "http://127.0.0.1:<port>" */
    juce::String origin() const;

    /** A fixed answer for an exact target (path with query). */
    void setRoute (const std::string& target, Response response);
    /** A computed answer for an exact target; used before the fixed ones. */
    void setHandler (const std::string& target, Handler handler);
    /** The answer for every target without a route (404 by default). */
    void setFallback (Handler handler);

    /** Requests seen for a target, and all requests in order. */
    int requestCount (const std::string& target) const;
    std::vector<Request> requests() const;

    /** Answers to a target whose client went away before their last byte: while the server still held its
        headers back (`delayBeforeHeadersMs`), or while the headers or the body were still on their way. The
        server's own record that the client, not the answer, ended the exchange. */
    int answersLeftUnfinished (const std::string& target) const;

    /** A 200 answer whose body is always on its way and never done within any test's wait: a byte every 200 ms for
        about two minutes, often enough for no stall guard to give it up (header bytes do not count for those).
        Only the client (or the server's stop) ends the exchange before that. */
    static Response bodyThatNeverEnds();

    /** A 200 or 206 answer over `content` that honours a "Range: bytes=N-" header as a file server would
        (416 for a start at or past the end). */
    static Response rangedContent (const Request& request, const std::string& content);

    /** A port on 127.0.0.1 where nothing listens: connections are refused. */
    static int closedPort();

    /** An HTTP date ("Tue, 15 Dec 2026 07:01:38 GMT") of Unix seconds. */
    static std::string httpDate (juce::int64 unixSeconds);

private:
    void acceptLoop();
    void serve (int fd);

    int listenFd = -1;
    int listeningPort = 0;
    std::atomic<bool> running { false };
    std::thread acceptThread;

    mutable std::mutex lock;
    std::map<std::string, Response> routes;
    std::map<std::string, Handler> handlers;
    Handler fallback;
    std::vector<Request> seen;
    std::vector<std::string> leftUnfinished;
    std::vector<std::thread> workers;
    std::vector<int> openConnections;
};

} // namespace belvarion::test
