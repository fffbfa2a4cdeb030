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

    The misbehaving services a client must survive are scripted too: one that accepts
    and never answers (held, never released), answers late (delayMs), trickles its
    body (trickled), sends a chunked body for ever (endless), a body of any size
    without holding it (huge), less than its Content-Length (cutShort), and, for the
    whole stand-in, refuses every connection (refuseConnections).
*/
class AdviceServiceStandIn
{
public:
    /** One scripted reply. */
    struct Reply
    {
        enum class Kind
        {
            normal,        ///< status line, headers, Content-Length, body
            withoutLength, ///< no Content-Length: the body ends when the connection closes
            hold,          ///< answered (as normal) only once release() is called
            drop,          ///< the connection is closed without an answer
            malformed,     ///< bytes that are not HTTP
            endless        ///< a chunked body of chunkBytes every chunkPauseMs, for ever
        };

        Kind kind = Kind::normal;
        int status = 200;
        std::vector<std::pair<std::string, std::string>> headers;
        std::string body;
        int delayMs = 0;        ///< waited before answering
        std::size_t chunkBytes = 0;   ///< with chunkPauseMs: the body goes out in pieces this large
        int chunkPauseMs = 0;         ///< waited between the pieces
        std::size_t generatedBytes = 0; ///< not 0: the body is this many bytes made while sending
        std::size_t announcedBytes = 0; ///< not 0: the Content-Length sent, whatever the body is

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
        /** Status 200 and a chunked body that never ends: `chunkBytes` every `pauseMs`. */
        static Reply endless (std::size_t chunkBytes, int pauseMs);
        /** Status 200 with a Content-Length of `bytes` and that many bytes, made as they
            are sent (an answer too large to keep, without the stand-in keeping it). */
        static Reply huge (std::size_t bytes);
        /** The reply with a Content-Length of `announcedBytes`, more than it sends; the
            connection closes after its body. */
        static Reply cutShort (Reply then, std::size_t announcedBytes);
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

    /** Stops listening (every connection is refused, as by a port nobody serves) or
        listens again on the same port; returns once that holds. Connections already
        accepted go on. False when the port could not be had again. */
    bool refuseConnections (bool refuse);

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
    void applyListening();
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

    std::vector<int> listeners; // changed by the acceptor only, once it runs
    std::vector<int> openSockets;
    bool refusing = false;
    std::uint64_t listeningChangesAsked = 0;
    std::uint64_t listeningChangesMade = 0;
    bool listeningFailed = false;
    std::condition_variable listeningChanged;
    int wakePipe[2] = { -1, -1 };
    int listeningPort = 0;
    bool servesV6 = false;
    std::thread acceptor;
    std::vector<std::thread> workers;
};

} // namespace tonvo::test
