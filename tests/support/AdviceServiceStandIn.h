#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace tonvo::test
{

//==============================================================================
/**
    A stand-in of the advice service: an HTTP/1.1 server on 127.0.0.1 and [::1] at a
    port the system picks, inside the test process, so that a test can script its
    replies, hold and release them, and see every request and connection. It never
    listens beyond this computer.

    Replies are scripted per path ("/ai", "/rate", anything a GET asks for): the
    scripted list is answered in order and its last entry repeats; a path without a
    script gets 404. A request with "Expect: 100-continue" gets its interim answer.
*/
class AdviceServiceStandIn
{
public:
    /** One scripted reply. */
    struct Reply
    {
        enum class Kind
        {
            normal,             ///< status line, headers, Content-Length, body
            withoutLength,      ///< no Content-Length: the body ends when the connection closes
            hold,               ///< answered (as normal) only once release() is called
            drop,               ///< the connection is closed without an answer
            malformed           ///< bytes that are not HTTP
        };

        Kind kind = Kind::normal;
        int status = 200;
        std::vector<std::pair<std::string, std::string>> headers;
        std::string body;
        int delayMs = 0;        ///< waited before answering
        std::size_t chunkBytes = 0;   ///< with chunkPauseMs: the body goes out in pieces this large
        int chunkPauseMs = 0;         ///< waited between the pieces

        static Reply json (int status, std::string body);
        static Reply bytes (std::string body);
        /** A status-200 answer in the service's shape with its record id and further
            members (the announcements, "\"tonvo_notice\":{...}", given without a
            leading comma; empty for none). */
        static Reply answer (const std::string& content, const std::string& extraMembers = {});
        /** A file served by GET, with or without its Content-Length. */
        static Reply file (std::string body, bool withLength = true);
        static Reply redirect (const std::string& location, int status = 302);
        static Reply held (Reply then);
        /** The reply with its body sent in pieces, a pause after each (a slow transfer). */
        static Reply trickled (Reply then, std::size_t chunkBytes, int pauseMs);
        static Reply dropped();
        static Reply notHttp();
    };

    /** One request as it arrived. */
    struct Request
    {
        int connection = 0;                                         ///< 1 for the first connection
        std::string method;
        std::string path;
        std::vector<std::pair<std::string, std::string>> headers;   ///< in the order sent
        std::string body;
        double arrivedMs = 0;                                       ///< steady clock, when the headers were complete

        /** The first header of that name (case-insensitive); empty when absent. */
        std::string header (const std::string& name) const;
        /** How many headers of that name arrived. */
        int headerCount (const std::string& name) const;
    };

    /** `size` bytes of an installer-like file beginning with `magic` ("MZ", "xar!",
        "PK"), the rest a fixed pattern. */
    static std::string installerBytes (std::size_t size, const std::string& magic);

    /** A reply made per request, for a stand-in that answers what it is asked. */
    using Handler = std::function<Reply (const Request&)>;

    AdviceServiceStandIn();
    ~AdviceServiceStandIn();

    /** Starts listening on the given port (0: the system picks one); false on failure. */
    bool start (int port = 0);

    /** "http://127.0.0.1:<port>" and "http://[::1]:<port>" (empty while [::1] is not served). */
    std::string url() const;
    std::string urlV6() const;
    int port() const;

    //==============================================================================
    void script (const std::string& path, std::vector<Reply> replies);
    void setHandler (const std::string& path, Handler handler);

    /** Lets every held reply go. */
    void release();

    //==============================================================================
    std::vector<Request> requests() const;
    int requestCount() const;
    int connectionCount() const;
    /** Connections held when the client closed them. */
    int heldConnectionsClosedByClient() const;
    /** Requests waiting in a hold right now. */
    int heldNow() const;

private:
    struct Connection;

    void acceptLoop();
    void serve (int socket, int connectionNumber);
    Reply replyFor (const Request& request);
    bool waitForRelease (int socket);

    mutable std::mutex lock;
    std::condition_variable released;
    std::map<std::string, std::vector<Reply>> scripts;
    std::map<std::string, Handler> handlers;
    std::vector<Request> recorded;
    int connections = 0;
    int closedWhileHeld = 0;
    int holding = 0;
    std::uint64_t releaseCount = 0;
    bool stopping = false;

    std::vector<int> listeners;
    std::vector<int> openSockets;
    int wakePipe[2] = { -1, -1 };
    int listeningPort = 0;
    bool servesV6 = false;
    std::thread acceptor;
    std::vector<std::thread> workers;
};

} // namespace tonvo::test
