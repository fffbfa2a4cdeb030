/*
 * Answers HTTP requests on the loopback interface with prepared replies, so that a client can be
 * tested against delays, redirects, broken connections and odd bodies. One acceptor thread polls
 * the listening sockets and a wake pipe, and starts a worker thread for each accepted connection.
 * The worker reads one request, records it, picks a reply and sends it with the fault that reply
 * asks for, then closes the connection. The scripts, records, counters and open sockets are shared
 * under one lock, and two condition variables report releases and listening changes. The
 * destructor stops and joins every thread.
 */
#include "tests/support/AdviceServiceStandIn.h"

#include <algorithm>
#include <arpa/inet.h>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace tonvo::test
{

namespace
{
    // Checked before each read, so the buffer can pass this limit by up to one read (16 KiB)
    // before the connection is dropped without an answer.
    constexpr std::size_t maxHeaderBytes = 64 * 1024;
    // A larger Content-Length is lowered to this, so the rest of such a body stays unread and is
    // missing from the recorded request.
    constexpr std::size_t maxBodyBytes = 64 * 1024 * 1024;

    // Counts from the steady clock's own epoch: only differences between two values mean anything,
    // but they are not disturbed by changes to the system time.
    double steadyMs()
    {
        using namespace std::chrono;
        return duration<double, std::milli> (steady_clock::now().time_since_epoch()).count();
    }

    std::string lower (std::string text)
    {
        // The character goes in as unsigned, because std::tolower is undefined for negative values
        // other than EOF.
        std::transform (text.begin(), text.end(), text.begin(), [] (unsigned char c) { return (char) std::tolower (c); });
        return text;
    }

    std::string trim (const std::string& text)
    {
        const auto first = text.find_first_not_of (" \t");
        const auto last = text.find_last_not_of (" \t");
        // A text of nothing but blanks has no first character to keep; without this case substr
        // would be given npos and throw.
        return first == std::string::npos ? std::string() : text.substr (first, last - first + 1);
    }

    // A status that is not listed still gets a phrase, so a test may use any number.
    const char* reasonFor (int status)
    {
        switch (status)
        {
            case 100: return "Continue";
            case 200: return "OK";
            case 301: return "Moved Permanently";
            case 302: return "Found";
            case 307: return "Temporary Redirect";
            case 400: return "Bad Request";
            case 401: return "Unauthorized";
            case 403: return "Forbidden";
            case 404: return "Not Found";
            case 418: return "I'm a teapot";
            case 422: return "Unprocessable Entity";
            case 426: return "Upgrade Required";
            case 429: return "Too Many Requests";
            case 500: return "Internal Server Error";
            case 502: return "Bad Gateway";
            case 503: return "Service Unavailable";
            default:  return "Status";
        }
    }

    // Sends until every byte is handed to the kernel, since one send may take only part of them.
    // False means the connection can no longer be written to, which the callers use as the sign to
    // stop.
    bool sendAll (int socket, const std::string& bytes)
    {
        std::size_t sent = 0;

        while (sent < bytes.size())
        {
            // Without MSG_NOSIGNAL, writing to a connection the client has closed would raise
            // SIGPIPE and by default end the whole test process.
            const auto n = ::send (socket, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);

            if (n < 0 && errno == EINTR)
                continue;

            if (n <= 0)
                return false;

            sent += static_cast<std::size_t> (n);
        }

        return true;
    }

    // Opens a listening socket on the loopback address of the given family, or returns -1 with
    // nothing left open. The caller owns the descriptor. Port 0 lets the system choose a free
    // port.
    int listenOn (int family, int port)
    {
        const int socket = ::socket (family, SOCK_STREAM | SOCK_CLOEXEC, 0);

        if (socket < 0)
            return -1;

        // Lets the same port be bound again soon after it was closed, which applyListening relies
        // on when it reopens the port while old connections still linger in TIME_WAIT.
        const int yes = 1;
        ::setsockopt (socket, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof (yes));
        int bound = -1;

        if (family == AF_INET)
        {
            sockaddr_in address {};
            address.sin_family = AF_INET;
            address.sin_port = htons (static_cast<uint16_t> (port));
            address.sin_addr.s_addr = htonl (INADDR_LOOPBACK);
            bound = ::bind (socket, reinterpret_cast<sockaddr*> (&address), sizeof (address));
        }
        else
        {
            ::setsockopt (socket, IPPROTO_IPV6, IPV6_V6ONLY, &yes, sizeof (yes));
            sockaddr_in6 address {};
            address.sin6_family = AF_INET6;
            address.sin6_port = htons (static_cast<uint16_t> (port));
            address.sin6_addr = in6addr_loopback;
            bound = ::bind (socket, reinterpret_cast<sockaddr*> (&address), sizeof (address));
        }

        if (bound != 0 || ::listen (socket, 16) != 0)
        {
            ::close (socket);
            return -1;
        }

        return socket;
    }
}

//==============================================================================
AdviceServiceStandIn::Reply AdviceServiceStandIn::Reply::json (int status, std::string body)
{
    Reply reply;
    reply.status = status;
    reply.headers = { { "Content-Type", "application/json" } };
    reply.body = std::move (body);
    return reply;
}

// Sets no headers of its own: the client gets the body without a Content-Type.
AdviceServiceStandIn::Reply AdviceServiceStandIn::Reply::bytes (std::string body)
{
    Reply reply;
    reply.body = std::move (body);
    return reply;
}

// Wraps the content in the JSON of a chat completion. Quotes, backslashes and newlines are
// escaped, so a"b goes out as a\"b; other control characters pass unchanged. The extra members are
// pasted in raw and must already be valid JSON without a leading comma, such as "n":1.
AdviceServiceStandIn::Reply AdviceServiceStandIn::Reply::answer (const std::string& content,
                                                                  const std::string& extraMembers)
{
    std::string escaped;

    for (const char c : content)
    {
        if (c == '"' || c == '\\')
            escaped += '\\';

        if (c == '\n')
            escaped += "\\n";
        else
            escaped += c;
    }

    auto body = R"({"choices":[{"message":{"content":")" + escaped + R"("}}],"tonvo_record":"rec-1")";

    if (! extraMembers.empty())
        body += "," + extraMembers;

    return json (200, body + "}");
}

AdviceServiceStandIn::Reply AdviceServiceStandIn::Reply::file (std::string body, bool withLength)
{
    Reply reply;
    // Without a length the client can find the end of the body only by the connection closing,
    // which serve does after the last byte.
    reply.kind = withLength ? Kind::normal : Kind::withoutLength;
    reply.headers = { { "Content-Type", "application/octet-stream" } };
    reply.body = std::move (body);
    return reply;
}

std::string AdviceServiceStandIn::installerBytes (std::size_t size, const std::string& magic)
{
    std::string bytes (size, '\0');

    // The pattern depends only on the position, so a test can build the same bytes again and
    // compare. It starts 7, 138, 13 and repeats every 256 bytes.
    for (std::size_t i = 0; i < size; ++i)
        bytes[i] = static_cast<char> ((i * 131u + 7u) & 0xffu);

    // The magic overwrites the start and never lengthens the result: with a size of 2, only its
    // first two bytes are used.
    bytes.replace (0, std::min (magic.size(), size), magic.substr (0, std::min (magic.size(), size)));
    return bytes;
}

AdviceServiceStandIn::Reply AdviceServiceStandIn::Reply::redirect (const std::string& location, int status)
{
    Reply reply;
    reply.status = status;

    // As real servers do, the Location is not the first header: the framework's curl
    // client (JUCE 7) loses a reply's first header line, so a Location sent first would
    // never be seen.
    reply.headers = { { "Server", "tonvo-stand-in" }, { "Location", location } };
    return reply;
}

AdviceServiceStandIn::Reply AdviceServiceStandIn::Reply::held (Reply then)
{
    // Replaces whatever kind the reply had. A held file without length is therefore sent with a
    // Content-Length once released, while status, headers, body and chunk settings stay as they
    // were.
    then.kind = Kind::hold;
    return then;
}

AdviceServiceStandIn::Reply AdviceServiceStandIn::Reply::trickled (Reply then, std::size_t chunkBytes, int pauseMs)
{
    // The sending loop advances by this amount, so zero would never reach the end of the body. The
    // chunk size counts only if the pause is above zero; otherwise the body goes out in one piece.
    then.chunkBytes = std::max<std::size_t> (1, chunkBytes);
    then.chunkPauseMs = pauseMs;
    return then;
}

AdviceServiceStandIn::Reply AdviceServiceStandIn::Reply::dropped()
{
    Reply reply;
    reply.kind = Kind::drop;
    return reply;
}

AdviceServiceStandIn::Reply AdviceServiceStandIn::Reply::notHttp()
{
    Reply reply;
    reply.kind = Kind::malformed;
    reply.body = "this is not an HTTP answer\r\n\r\n";
    return reply;
}

AdviceServiceStandIn::Reply AdviceServiceStandIn::Reply::endless (std::size_t chunkBytes, int pauseMs)
{
    Reply reply;
    reply.kind = Kind::endless;
    reply.headers = { { "Content-Type", "application/json" } };
    // At least one byte, because a chunk of size zero marks the end of a chunked body and the
    // reply would not be endless.
    reply.chunkBytes = std::max<std::size_t> (1, chunkBytes);
    reply.chunkPauseMs = pauseMs;
    return reply;
}

AdviceServiceStandIn::Reply AdviceServiceStandIn::Reply::huge (std::size_t bytes)
{
    Reply reply;
    reply.headers = { { "Content-Type", "application/json" } };
    // Only the size is kept; serve produces the bytes while sending, so a huge body need not be
    // held in memory. Zero means an ordinary empty body.
    reply.generatedBytes = bytes;
    return reply;
}

AdviceServiceStandIn::Reply AdviceServiceStandIn::Reply::cutShort (Reply then, std::size_t announcedBytes)
{
    // Changes only the Content-Length, not what is sent. With 100 announced and a body of 40, the
    // client waits for 60 more bytes and sees the connection close instead. Zero announces the
    // true length, and a reply without length ignores this.
    then.announcedBytes = announcedBytes;
    return then;
}

// Names match whatever their case, and the first match wins. A missing header and an empty one
// both give an empty string; headerCount tells them apart.
std::string AdviceServiceStandIn::Request::header (const std::string& name) const
{
    for (const auto& [key, value] : headers)
        if (lower (key) == lower (name))
            return value;

    return {};
}

int AdviceServiceStandIn::Request::headerCount (const std::string& name) const
{
    return static_cast<int> (std::count_if (headers.begin(), headers.end(),
                                            [&] (const auto& h) { return lower (h.first) == lower (name); }));
}

//==============================================================================
AdviceServiceStandIn::AdviceServiceStandIn() = default;

AdviceServiceStandIn::~AdviceServiceStandIn()
{
    {
        // Set under the lock so that no waiting thread can check the flag just before it changes
        // and then miss the notification. The sockets are shut down rather than closed: this wakes
        // workers blocked in recv or send, while each worker still closes its own descriptor.
        const std::lock_guard<std::mutex> guard (lock);
        stopping = true;

        for (const int socket : openSockets)
            ::shutdown (socket, SHUT_RDWR);
    }

    released.notify_all();

    if (wakePipe[1] >= 0)
    {
        // The acceptor polls without a timeout, so only a byte in the pipe makes it look at the
        // stop flag.
        const char byte = 0;
        [[maybe_unused]] const auto written = ::write (wakePipe[1], &byte, 1);
    }

    // The lock must be free from here on, because the acceptor and the workers take it on their
    // way out.
    if (acceptor.joinable())
        acceptor.join();

    // No new worker starts once the acceptor has ended.
    for (auto& worker : workers)
        worker.join();

    for (const int socket : listeners)
        ::close (socket);

    for (const int end : wakePipe)
        if (end >= 0)
            ::close (end);
}

// Port 0 picks a free port, which is then read back so that IPv6 can listen on the same number.
// IPv4 is required; without IPv6 the start still succeeds and urlV6 returns an empty string.
bool AdviceServiceStandIn::start (int port)
{
    const int v4 = listenOn (AF_INET, port);

    if (v4 < 0)
        return false;

    sockaddr_in address {};
    socklen_t length = sizeof (address);
    ::getsockname (v4, reinterpret_cast<sockaddr*> (&address), &length);
    listeningPort = ntohs (address.sin_port);
    listeners.push_back (v4);

    if (const int v6 = listenOn (AF_INET6, listeningPort); v6 >= 0)
    {
        listeners.push_back (v6);
        servesV6 = true;
    }

    // The pipe must exist before the acceptor starts, since its loop polls the reading end from
    // the first round.
    if (::pipe2 (wakePipe, O_CLOEXEC) != 0)
        return false;

    acceptor = std::thread ([this] { acceptLoop(); });
    return true;
}

std::string AdviceServiceStandIn::url() const     { return "http://127.0.0.1:" + std::to_string (listeningPort); }
std::string AdviceServiceStandIn::urlV6() const   { return servesV6 ? "http://[::1]:" + std::to_string (listeningPort) : std::string(); }
int AdviceServiceStandIn::port() const            { return listeningPort; }

// Replaces the path's whole list. Replies are used in order and the last one repeats: a 503
// followed by a 200 gives 503, 200, 200 and so on. The path is compared with the full request
// target, including any query string.
void AdviceServiceStandIn::script (const std::string& path, std::vector<Reply> replies)
{
    const std::lock_guard<std::mutex> guard (lock);
    scripts[path] = std::move (replies);
}

// Used only where the path has no scripted reply. The handler runs on the connection's worker
// thread without the lock, so several requests may be inside it at once.
void AdviceServiceStandIn::setHandler (const std::string& path, Handler handler)
{
    const std::lock_guard<std::mutex> guard (lock);
    handlers[path] = std::move (handler);
}

void AdviceServiceStandIn::release()
{
    {
        const std::lock_guard<std::mutex> guard (lock);
        // A counter instead of a flag: each held reply compares it with the value it saw when its
        // wait began, so a release frees the replies held now and leaves later ones waiting for
        // the next call.
        ++releaseCount;
    }

    released.notify_all();
}

std::vector<AdviceServiceStandIn::Request> AdviceServiceStandIn::requests() const
{
    const std::lock_guard<std::mutex> guard (lock);
    return recorded;
}

int AdviceServiceStandIn::requestCount() const
{
    const std::lock_guard<std::mutex> guard (lock);
    return static_cast<int> (recorded.size());
}

int AdviceServiceStandIn::connectionCount() const
{
    const std::lock_guard<std::mutex> guard (lock);
    return connections;
}

int AdviceServiceStandIn::heldConnectionsClosedByClient() const
{
    const std::lock_guard<std::mutex> guard (lock);
    return closedWhileHeld;
}

// Lets a test wait until a request is really being held before it calls release, which would have
// no effect on a hold that starts later.
int AdviceServiceStandIn::heldNow() const
{
    const std::lock_guard<std::mutex> guard (lock);
    return holding;
}

// Returns once the acceptor has made the change, so the next connection attempt already meets the
// new state. Call it only after a successful start, because without the acceptor nothing would end
// the wait. False means the IPv4 port could not be opened again. Connections already accepted
// carry on.
bool AdviceServiceStandIn::refuseConnections (bool refuse)
{
    std::unique_lock<std::mutex> guard (lock);
    refusing = refuse;
    const auto asked = ++listeningChangesAsked;

    // The acceptor owns the listening sockets: it makes the change and says so.
    const char byte = 1;
    [[maybe_unused]] const auto written = ::write (wakePipe[1], &byte, 1);

    listeningChanged.wait (guard, [&]
                           { return stopping || listeningChangesMade >= asked; });
    return ! listeningFailed;
}

void AdviceServiceStandIn::applyListening()
{
    // With the lock held, on the acceptor.
    listeningFailed = false;

    if (refusing)
    {
        for (const int socket : listeners)
            ::close (socket);

        // Emptying the list also marks the ports as closed, so that a later call reopens them and
        // a repeated request to accept does not bind twice.
        listeners.clear();
    }
    else if (listeners.empty())
    {
        // Uses the number found by start, so addresses handed out earlier stay valid.
        if (const int v4 = listenOn (AF_INET, listeningPort); v4 >= 0)
            listeners.push_back (v4);
        else
            listeningFailed = true;

        if (servesV6)
            if (const int v6 = listenOn (AF_INET6, listeningPort); v6 >= 0)
                listeners.push_back (v6);
    }

    // One pass answers every change asked for so far, because only the latest wish is applied. If
    // calls 1 and 2 both wrote their byte before the acceptor read the pipe, this becomes 2 and
    // both waits end.
    listeningChangesMade = listeningChangesAsked;
    listeningChanged.notify_all();
}

//==============================================================================
void AdviceServiceStandIn::acceptLoop()
{
    for (;;)
    {
        // Built anew each round, because applyListening may have closed or replaced the listening
        // sockets.
        std::vector<pollfd> watched;

        {
            const std::lock_guard<std::mutex> guard (lock);

            for (const int socket : listeners)
                watched.push_back ({ socket, POLLIN, 0 });
        }

        // The pipe goes last: the code below finds it with back(), and the accept loop leaves out
        // the final entry.
        watched.push_back ({ wakePipe[0], POLLIN, 0 });

        // After an interrupting signal the results are still zero, so the round falls through
        // without doing anything and polls again.
        if (::poll (watched.data(), watched.size(), -1) < 0 && errno != EINTR)
            return;

        if (watched.back().revents != 0)
        {
            char bytes[16];
            [[maybe_unused]] const auto read = ::read (wakePipe[0], bytes, sizeof (bytes));
            const std::lock_guard<std::mutex> guard (lock);

            if (stopping)
            {
                listeningChanged.notify_all();
                return;
            }

            applyListening();
            // The polled descriptors may have just been closed, so none of them may be used; a
            // connection still waiting shows up in the next poll.
            continue;
        }

        for (std::size_t i = 0; i + 1 < watched.size(); ++i)
        {
            if ((watched[i].revents & POLLIN) == 0)
                continue;

            const int socket = ::accept4 (watched[i].fd, nullptr, nullptr, SOCK_CLOEXEC);

            if (socket < 0)
                continue;

            // The stop flag is checked and the socket registered under one lock. Either the
            // destructor finds the socket in the list and shuts it down, or the stop is seen here
            // and the socket is closed at once.
            const std::lock_guard<std::mutex> guard (lock);

            if (stopping)
            {
                ::close (socket);
                return;
            }

            const int number = ++connections;
            openSockets.push_back (socket);
            workers.emplace_back ([this, socket, number] { serve (socket, number); });
        }
    }
}

// Looks for a scripted reply first, then a handler, and otherwise answers 404. A script with an
// empty list counts as none.
AdviceServiceStandIn::Reply AdviceServiceStandIn::replyFor (const Request& request)
{
    Handler handler;

    {
        const std::lock_guard<std::mutex> guard (lock);

        if (auto found = scripts.find (request.path); found != scripts.end() && ! found->second.empty())
        {
            auto reply = found->second.front();

            if (found->second.size() > 1)
                found->second.erase (found->second.begin());

            return reply;
        }

        if (auto found = handlers.find (request.path); found != handlers.end())
            handler = found->second;
    }

    // Called on a copy and after the lock is released, so that a handler may itself call methods
    // such as requests() without a deadlock.
    if (handler)
        return handler (request);

    return Reply::json (404, R"({"error":"not_found"})");
}

bool AdviceServiceStandIn::waitForRelease (int socket)
{
    std::unique_lock<std::mutex> guard (lock);
    const auto releasedAt = releaseCount;
    ++holding;

    for (;;)
    {
        // Wakes every 10 ms even without a release, because a client closing its end does not
        // notify the condition variable.
        if (released.wait_for (guard, std::chrono::milliseconds (10), [&] { return stopping || releaseCount != releasedAt; }))
        {
            --holding;
            return ! stopping;
        }

        // The request is read whole: anything readable now is the client going away.
        pollfd watched { socket, POLLIN | POLLRDHUP, 0 };

        // This runs with the lock held, so neither call may block: poll has a zero timeout and
        // recv uses MSG_DONTWAIT.
        if (::poll (&watched, 1, 0) > 0)
        {
            char byte = 0;

            // Zero is an orderly close and a negative result an error such as a reset. MSG_PEEK
            // leaves any stray byte unread, and such a byte does not end the hold.
            if (::recv (socket, &byte, 1, MSG_PEEK | MSG_DONTWAIT) <= 0)
            {
                --holding;
                ++closedWhileHeld;
                return false;
            }
        }
    }
}

void AdviceServiceStandIn::serve (int socket, int connectionNumber)
{
    Request request;
    request.connection = connectionNumber;

    // The exchange runs in a lambda so that each early return still reaches the cleanup below,
    // which unregisters and closes the socket.
    [&]
    {
        std::string received;
        std::size_t headerEnd = std::string::npos;
        char buffer[16 * 1024];

        while ((headerEnd = received.find ("\r\n\r\n")) == std::string::npos)
        {
            if (received.size() > maxHeaderBytes)
                return;

            const auto n = ::recv (socket, buffer, sizeof (buffer), 0);

            if (n < 0 && errno == EINTR)
                continue;

            if (n <= 0)
                return;

            received.append (buffer, static_cast<std::size_t> (n));
        }

        // Taken when the headers are complete, before the rest of the body is read.
        request.arrivedMs = steadyMs();
        std::size_t lineStart = 0;
        bool firstLine = true;

        while (lineStart < headerEnd)
        {
            const auto lineEnd = received.find ("\r\n", lineStart);
            const auto line = received.substr (lineStart, lineEnd - lineStart);
            lineStart = lineEnd + 2;

            if (firstLine)
            {
                firstLine = false;
                const auto space = line.find (' ');
                const auto secondSpace = line.find (' ', space + 1);
                request.method = line.substr (0, space);
                // For "POST /v1/x HTTP/1.1" the spaces are at 4 and 10, so five characters from
                // position 5 give "/v1/x". Without a second space, substr stops at the end of the
                // line.
                request.path = space == std::string::npos ? std::string() : line.substr (space + 1, secondSpace - space - 1);
                continue;
            }

            const auto colon = line.find (':');

            if (colon != std::string::npos)
                request.headers.emplace_back (line.substr (0, colon), trim (line.substr (colon + 1)));
        }

        std::size_t contentLength = 0;

        // A missing or unreadable length counts as zero, so nothing more is read for the body;
        // chunked request bodies are not decoded.
        if (const auto length = request.header ("Content-Length"); ! length.empty())
            contentLength = std::min<std::size_t> (std::strtoull (length.c_str(), nullptr, 10), maxBodyBytes);

        // The read that completed the headers may have brought part of the body with it.
        request.body = received.substr (headerEnd + 4);

        // A client that sends this header holds its body back until it gets the interim answer, so
        // without it both sides would wait for a while.
        if (lower (request.header ("Expect")) == "100-continue" && request.body.size() < contentLength)
            sendAll (socket, "HTTP/1.1 100 Continue\r\n\r\n");

        while (request.body.size() < contentLength)
        {
            const auto n = ::recv (socket, buffer, std::min (sizeof (buffer), contentLength - request.body.size()), 0);

            if (n < 0 && errno == EINTR)
                continue;

            // A client that stops early does not cancel the exchange: the request is recorded and
            // answered with the part that came.
            if (n <= 0)
                break;

            request.body.append (buffer, static_cast<std::size_t> (n));
        }

        {
            const std::lock_guard<std::mutex> guard (lock);
            // Recorded before the reply is chosen, so held, delayed and dropped requests are
            // visible to the test as well.
            recorded.push_back (request);
        }

        auto reply = replyFor (request);

        if (reply.delayMs > 0)
        {
            std::unique_lock<std::mutex> guard (lock);

            // The condition looks only at the stop flag, so a call to release does not shorten the
            // delay.
            if (released.wait_for (guard, std::chrono::milliseconds (reply.delayMs), [this] { return stopping; }))
                return;
        }

        switch (reply.kind)
        {
            case Reply::Kind::drop:
                return;

            case Reply::Kind::malformed:
                sendAll (socket, reply.body);
                return;

            case Reply::Kind::hold:
                if (! waitForRelease (socket))
                    return;
                // Once released, the reply goes out like a normal one, with its headers and
                // length.
                break;

            case Reply::Kind::normal:
            case Reply::Kind::withoutLength:
            case Reply::Kind::endless:
                break;
        }

        std::string head = "HTTP/1.1 " + std::to_string (reply.status) + " " + reasonFor (reply.status) + "\r\n";

        for (const auto& [name, value] : reply.headers)
            head += name + ": " + value + "\r\n";

        const auto bodyBytes = reply.generatedBytes > 0 ? reply.generatedBytes : reply.body.size();

        if (reply.kind == Reply::Kind::endless)
            head += "Transfer-Encoding: chunked\r\n";
        else if (reply.kind != Reply::Kind::withoutLength)
            head += "Content-Length: " + std::to_string (reply.announcedBytes > 0 ? reply.announcedBytes : bodyBytes) + "\r\n";

        head += "Connection: close\r\n\r\n";

        if (! sendAll (socket, head))
            return;

        const auto pauseUnlessStopping = [this] (int pauseMs)
        {
            std::unique_lock<std::mutex> guard (lock);
            return ! released.wait_for (guard, std::chrono::milliseconds (pauseMs), [this]
                                        { return stopping; });
        };

        if (reply.kind == Reply::Kind::endless)
        {
            // Until the client goes away (a send then fails) or the stand-in stops.
            const std::string piece (reply.chunkBytes, 'x');
            char size[32];
            // A chunk's size is written in hexadecimal, so 16 bytes are announced as 10.
            std::snprintf (size, sizeof (size), "%zx\r\n", reply.chunkBytes);

            while (sendAll (socket, size + piece + "\r\n") && pauseUnlessStopping (reply.chunkPauseMs))
            {}

            return;
        }

        if (reply.generatedBytes > 0)
        {
            const std::string piece (64 * 1024, 'a');

            // The last piece is cut to what remains: 100000 bytes go out as 65536 and then 34464.
            for (std::size_t sent = 0; sent < reply.generatedBytes; sent += piece.size())
                if (! sendAll (socket, piece.substr (0, std::min (piece.size(), reply.generatedBytes - sent))))
                    return;

            return;
        }

        if (reply.chunkPauseMs <= 0)
        {
            sendAll (socket, reply.body);
            return;
        }

        // Ten bytes in chunks of four go out as 4, 4 and 2. A pause follows the last piece too, so
        // the connection closes that much later.
        for (std::size_t sent = 0; sent < reply.body.size(); sent += reply.chunkBytes)
            if (! sendAll (socket, reply.body.substr (sent, reply.chunkBytes)) || ! pauseUnlessStopping (reply.chunkPauseMs))
                return;
    }();

    {
        const std::lock_guard<std::mutex> guard (lock);
        // Unregistered and closed under one lock. Otherwise the destructor could shut down a
        // descriptor number that the system has already given to something else.
        openSockets.erase (std::remove (openSockets.begin(), openSockets.end(), socket), openSockets.end());
        ::close (socket);
    }
}

} // namespace tonvo::test
