/*
 * Answers HTTP requests on a loopback port with what a test registered, including late, slow,
 * cut-off and ranged answers. One thread accepts connections and starts a worker for each; the
 * worker reads a single request, records it, picks the answer, sends it and closes the connection.
 * Routes, handlers, the request log, the open descriptors and the workers are shared under one
 * mutex, which is not held while a handler runs or bytes are sent. Stopping joins the accept
 * thread before it collects the workers, so none can be added behind its back.
 */
#include "tests/support/LocalHttpServer.h"
#include "tests/support/TestEnvironment.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <ctime>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace belvarion::test
{
namespace
{
    std::string lower (std::string s)
    {
        // The lambda takes an unsigned char because std::tolower is undefined for negative values,
        // which a plain char above 127 can be.
        std::transform (s.begin(), s.end(), s.begin(), [] (unsigned char c) { return (char) std::tolower (c); });
        return s;
    }

    std::string trim (const std::string& s)
    {
        const auto b = s.find_first_not_of (" \t\r\n");

        if (b == std::string::npos)
            return {};

        const auto e = s.find_last_not_of (" \t\r\n");
        // Both positions are inclusive, hence the + 1: for "  ab " b is 2 and e is 3, which gives
        // two characters.
        return s.substr (b, e - b + 1);
    }

    bool sendAll (int fd, const char* data, size_t size)
    {
        while (size > 0)
        {
            // send may take only part of the data, so the loop goes on from where it stopped.
            // MSG_NOSIGNAL turns a write to a closed connection into an error return; otherwise
            // SIGPIPE would by default end the whole test process.
            const auto n = ::send (fd, data, size, MSG_NOSIGNAL);

            if (n <= 0)
                return false;

            data += n;
            size -= (size_t) n;
        }

        return true;
    }

    const char* reasonFor (int status)
    {
        switch (status)
        {
            case 200: return "OK";
            case 206: return "Partial Content";
            case 301: return "Moved Permanently";
            case 302: return "Found";
            case 404: return "Not Found";
            case 416: return "Range Not Satisfiable";
            case 500: return "Internal Server Error";
            default: return "Status";
        }
    }
}

std::string LocalHttpServer::Request::header (const std::string& name) const
{
    // Names are stored in lower case when a request is parsed, so ask for "range", not "Range". An
    // absent header and an empty one both give an empty string.
    const auto it = headers.find (name);
    return it != headers.end() ? it->second : std::string();
}

LocalHttpServer::LocalHttpServer() = default;

LocalHttpServer::~LocalHttpServer()
{
    stop();
}

bool LocalHttpServer::start()
{
    listenFd = ::socket (AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);

    if (listenFd < 0)
        return false;

    int yes = 1;
    ::setsockopt (listenFd, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof (yes));

    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl (INADDR_LOOPBACK);
    // Port 0 lets the system choose a free port, which getsockname reads back below; servers in
    // parallel test runs therefore do not compete for a fixed number.
    address.sin_port = 0;

    if (::bind (listenFd, (sockaddr*) &address, sizeof (address)) != 0 || ::listen (listenFd, 64) != 0)
    {
        ::close (listenFd);
        listenFd = -1;
        return false;
    }

    socklen_t length = sizeof (address);
    ::getsockname (listenFd, (sockaddr*) &address, &length);
    listeningPort = ntohs (address.sin_port);

    // Must be set before the thread starts, or acceptLoop could see false and end at once.
    running = true;
    acceptThread = std::thread ([this] { acceptLoop(); });
    return true;
}

void LocalHttpServer::stop()
{
    // The exchange lets only one caller do the teardown; the destructor's call after an explicit
    // stop returns here. A handler must not call stop, since its worker would then be asked to
    // join itself.
    if (! running.exchange (false))
        return;

    ::shutdown (listenFd, SHUT_RDWR);

    if (acceptThread.joinable())
        acceptThread.join();

    ::close (listenFd);
    listenFd = -1;

    std::vector<std::thread> toJoin;

    {
        const std::lock_guard<std::mutex> l (lock);

        // Shutting the sockets down wakes workers blocked in a read or a send. The descriptors are
        // left for the workers to close.
        for (auto fd : openConnections)
            ::shutdown (fd, SHUT_RDWR);

        toJoin.swap (workers);
    }

    // Joined without the lock, because each worker needs it to finish; holding it here would
    // deadlock.
    for (auto& t : toJoin)
        if (t.joinable())
            t.join();
}

juce::String LocalHttpServer::origin() const
{
    return "http://127.0.0.1:" + juce::String (listeningPort);
}

void LocalHttpServer::setRoute (const std::string& target, Response response)
{
    const std::lock_guard<std::mutex> l (lock);
    routes[target] = std::move (response);
}

void LocalHttpServer::setHandler (const std::string& target, Handler handler)
{
    const std::lock_guard<std::mutex> l (lock);
    handlers[target] = std::move (handler);
}

void LocalHttpServer::setFallback (Handler handler)
{
    const std::lock_guard<std::mutex> l (lock);
    fallback = std::move (handler);
}

int LocalHttpServer::requestCount (const std::string& target) const
{
    const std::lock_guard<std::mutex> l (lock);
    // The target is compared exactly as it stood in the request line, query included: "/a?x=1"
    // does not count for "/a".
    return (int) std::count_if (seen.begin(), seen.end(), [&] (const Request& r) { return r.target == target; });
}

std::vector<LocalHttpServer::Request> LocalHttpServer::requests() const
{
    const std::lock_guard<std::mutex> l (lock);
    return seen;
}

int LocalHttpServer::answersLeftUnfinished (const std::string& target) const
{
    const std::lock_guard<std::mutex> l (lock);
    return (int) std::count (leftUnfinished.begin(), leftUnfinished.end(), target);
}

LocalHttpServer::Response LocalHttpServer::bodyThatNeverEnds()
{
    Response response;
    // Finite, but longer than a test should wait: 600 bytes, one at a time with 200 ms between
    // them, make 599 pauses, or about 120 seconds. Data keeps arriving all along, so a client that
    // only limits the silence between reads, with a limit well above 200 ms, does not give up.
    response.body = std::string (600, ' ');
    response.dripChunkBytes = 1;
    response.dripDelayMs = 200;
    return response;
}

void LocalHttpServer::acceptLoop()
{
    while (running)
    {
        pollfd p { listenFd, POLLIN, 0 };

        // The 100 ms limit makes the loop look at the running flag again even when nobody
        // connects.
        if (::poll (&p, 1, 100) <= 0)
            continue;

        const int fd = ::accept4 (listenFd, nullptr, nullptr, SOCK_CLOEXEC);

        if (fd < 0)
            continue;

        const std::lock_guard<std::mutex> l (lock);

        // Checked again under the lock, as the server may have been stopped since the poll; such a
        // connection is dropped without a worker.
        if (! running)
        {
            ::close (fd);
            break;
        }

        openConnections.push_back (fd);
        workers.emplace_back ([this, fd] { serve (fd); });
    }
}

void LocalHttpServer::serve (int fd)
{
    std::string head;
    char buffer[4096];

    // Reads up to the blank line that ends the headers. The size is checked before each read, so
    // the head can pass 65536 by a little less than one buffer. A timeout or a closed connection
    // ends the loop too, and what has arrived is still parsed and answered.
    while (head.find ("\r\n\r\n") == std::string::npos && head.size() < 65536)
    {
        pollfd p { fd, POLLIN, 0 };

        if (::poll (&p, 1, waitBoundMs) <= 0)
            break;

        const auto n = ::recv (fd, buffer, sizeof (buffer), 0);

        if (n <= 0)
            break;

        head.append (buffer, (size_t) n);
    }

    Request request;
    const auto endOfLine = head.find ("\r\n");

    if (endOfLine != std::string::npos)
    {
        const auto line = head.substr (0, endOfLine);
        const auto s1 = line.find (' ');
        const auto s2 = line.find (' ', s1 + 1);

        if (s1 != std::string::npos && s2 != std::string::npos)
        {
            request.method = line.substr (0, s1);
            request.target = line.substr (s1 + 1, s2 - s1 - 1);
        }

        size_t pos = endOfLine + 2;

        while (pos < head.size())
        {
            const auto next = head.find ("\r\n", pos);

            // An empty line ends the headers, and a last line without its line break is ignored.
            if (next == std::string::npos || next == pos)
                break;

            const auto headerLine = head.substr (pos, next - pos);
            const auto colon = headerLine.find (':');

            if (colon != std::string::npos)
                request.headers[lower (trim (headerLine.substr (0, colon)))] = trim (headerLine.substr (colon + 1));

            pos = next + 2;
        }
    }

    Response response;
    Handler handler;
    bool found = false;

    {
        const std::lock_guard<std::mutex> l (lock);
        // Recorded before any answer is chosen or sent, so a test can count a request whose answer
        // is still pending. One without a readable request line is recorded with an empty target.
        seen.push_back (request);

        // A handler wins over a fixed route for the same target, and the fallback is asked only
        // when neither exists. The choice is copied out, so a test may replace it while this
        // answer is under way.
        if (auto h = handlers.find (request.target); h != handlers.end())
            handler = h->second;
        else if (auto r = routes.find (request.target); r != routes.end())
        {
            response = r->second;
            found = true;
        }
        else if (fallback != nullptr)
            handler = fallback;
    }

    // Runs without the lock, so a handler may take its time or call the server's own setters and
    // counters, which lock the same mutex.
    if (handler != nullptr)
        response = handler (request);
    else if (! found)
    {
        response.status = 404;
        response.body = "not found";
    }

    // Whether the client is still there: a request has nothing after its headers, so a readable socket means the
    // client has closed it (or reset it).
    const auto clientLeft = [fd]
    {
        pollfd p { fd, POLLIN, 0 };
        char byte = 0;
        return ::poll (&p, 1, 0) > 0 && ::recv (fd, &byte, 1, MSG_PEEK | MSG_DONTWAIT) <= 0;
    };

    // In short slices, so that a long wait ends as soon as the server stops or the client goes.
    const auto pause = [&] (int ms)
    {
        const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) ms;

        while (running && juce::Time::getMillisecondCounter() < end)
        {
            if (clientLeft())
                return false;

            juce::Thread::sleep (10);
        }

        return true;
    };

    bool ok = response.delayBeforeHeadersMs <= 0 || pause (response.delayBeforeHeadersMs);

    // The framework's libcurl stream (JUCE 7) loses the first header line of every answer, as real servers seldom
    // notice since theirs begins with "Server": so does this one, and the headers a test sets all reach the client.
    std::string out = "HTTP/1.1 " + std::to_string (response.status) + " " + reasonFor (response.status) + "\r\n"
                      + "Server: belvarion-test\r\n";
    bool hasDate = false;

    for (auto& [name, value] : response.headers)
    {
        out += name + ": " + value + "\r\n";
        hasDate = hasDate || lower (name) == "date";
    }

    if (response.sendDate && ! hasDate)
        out += "Date: " + httpDate ((juce::int64) std::time (nullptr)) + "\r\n";

    // Always the full body size, even when the body is cut short below. With 1000 bytes and
    // closeAfterBodyBytes at 300, the client is promised 1000, gets 300 and sees the connection
    // close.
    if (response.contentLength)
        out += "Content-Length: " + std::to_string (response.body.size()) + "\r\n";

    out += "Connection: close\r\n\r\n";

    ok = ok && running && sendAll (fd, out.data(), out.size());

    auto bodyBytes = response.body.size();

    if (response.closeAfterBodyBytes >= 0)
        bodyBytes = std::min (bodyBytes, (size_t) response.closeAfterBodyBytes);

    // Without a drip delay the body goes out in blocks of 64 KiB; the max keeps a chunk size of 0
    // from looping forever.
    const size_t chunk = response.dripDelayMs > 0 ? (size_t) std::max (1, response.dripChunkBytes) : 65536;

    for (size_t sent = 0; ok && sent < bodyBytes && running; sent += chunk)
    {
        const auto n = std::min (chunk, bodyBytes - sent);
        ok = sendAll (fd, response.body.data() + sent, n);

        // No pause after the last chunk, so the connection closes as soon as the body is out.
        if (ok && response.dripDelayMs > 0 && sent + n < bodyBytes)
            ok = pause (response.dripDelayMs);
    }

    {
        const std::lock_guard<std::mutex> l (lock);

        // Counts answers the client walked away from. A deliberate cut by closeAfterBodyBytes
        // leaves ok true and does not count, nor does an answer broken off by stopping the server.
        if (! ok && running)
            leftUnfinished.push_back (request.target);

        // Removed and closed under one lock, so stop() cannot shut down a descriptor number that
        // the system has already given to something else.
        openConnections.erase (std::remove (openConnections.begin(), openConnections.end(), fd), openConnections.end());
        ::shutdown (fd, SHUT_RDWR);
        ::close (fd);
    }
}

LocalHttpServer::Response LocalHttpServer::rangedContent (const Request& request, const std::string& content)
{
    Response response;
    const auto range = request.header ("range");

    // Only the "bytes=N-" form is honoured; anything else gets the whole content, as many servers answer.
    const auto digits = range.size() > 7 ? range.substr (6, range.size() - 7) : std::string();

    // At most 18 digits always fit a long long, so stoll cannot throw. For ten bytes of content,
    // "bytes=4-" gives start 4, the header "bytes 4-9/10" and the last six bytes; "bytes=10-"
    // gives 416.
    if (range.rfind ("bytes=", 0) == 0 && range.back() == '-' && ! digits.empty() && digits.size() <= 18
        && digits.find_first_not_of ("0123456789") == std::string::npos)
    {
        const auto start = std::stoll (digits);

        if (start >= (long long) content.size())
        {
            response.status = 416;
            response.headers.push_back ({ "Content-Range", "bytes */" + std::to_string (content.size()) });
            return response;
        }

        response.status = 206;
        response.headers.push_back ({ "Content-Range", "bytes " + std::to_string (start) + "-"
                                                           + std::to_string (content.size() - 1) + "/"
                                                           + std::to_string (content.size()) });
        response.body = content.substr ((size_t) start);
        return response;
    }

    response.body = content;
    return response;
}

int LocalHttpServer::closedPort()
{
    // The port is bound to learn a free number but never listened on, so once it is released a
    // connection to it is refused while nobody else takes it.
    const int fd = ::socket (AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl (INADDR_LOOPBACK);
    ::bind (fd, (sockaddr*) &address, sizeof (address));
    socklen_t length = sizeof (address);
    ::getsockname (fd, (sockaddr*) &address, &length);
    ::close (fd);
    return ntohs (address.sin_port);
}

std::string LocalHttpServer::httpDate (juce::int64 unixSeconds)
{
    // gmtime_r fills a local struct, whereas gmtime shares a static one that parallel workers
    // could overwrite. In the C locale, 0 gives "Thu, 01 Jan 1970 00:00:00 GMT".
    const std::time_t t = (std::time_t) unixSeconds;
    std::tm parts {};
    ::gmtime_r (&t, &parts);
    char text[64];
    std::strftime (text, sizeof (text), "%a, %d %b %Y %H:%M:%S GMT", &parts);
    return text;
}

} // namespace belvarion::test
