#pragma once

#include <juce_core/juce_core.h>

#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>

namespace tonvo::chat
{

//==============================================================================
/** How one transfer ended. */
enum class TransferEnd
{
    running,      ///< not ended yet
    complete,     ///< the whole reply arrived
    notConnected, ///< ended before any byte of the request went out: refused, no such host,
                  ///< no secure channel, or no connection within the connection time-out
    timedOut,     ///< the request went out and the reply was not whole by the deadline, or
                  ///< nothing moved for the idle limit
    brokenOff,    ///< the request went out and the connection ended before the reply was
                  ///< whole: closed without an answer, shorter than its Content-Length, a
                  ///< chunked body cut off
    unreadable,   ///< the reply is not HTTP that this client reads
    cancelled     ///< cancel() ended it
};

/** One request as a transfer sends it. */
struct HttpRequest
{
    juce::String url;
    bool post = false;
    std::string body;            ///< the POST body; sent with its length, also when empty
    juce::String headers;        ///< extra header lines, each ended by CR LF, in order
    int connectionTimeoutMs = 0; ///< for connecting (TCP and TLS); 0: the library's own
    int deadlineMs = 0;          ///< for the whole transfer from its start; 0: none
    int idleTimeoutMs = 0;       ///< once the request went out, nothing received or sent
                                 ///< for this long ends it; 0: none
};

//==============================================================================
/**
    One HTTP exchange over libcurl, driven on the calling thread, that knows which
    phase a failure ended it in. The framework's stream cannot tell a refused
    connection from a reply that stalled after the request was sent, and reads a cut
    reply as complete; the advice client must not post twice and must not take a cut
    reply for an answer, so it uses this instead.

    No redirect is followed (a caller that follows them checks each hop itself).
    The wire looks as the framework's stream made it: its User-Agent, the extra
    header lines in their order and, for a POST, "Content-length" after them.

    open() runs the request until the final reply's headers are in, read() hands
    out its body as it arrives; both return at once once cancel() was called from
    any thread, and neither waits past the deadline or the idle limit.
*/
class HttpTransfer
{
public:
    HttpTransfer();
    ~HttpTransfer();

    /** Any thread: ends the transfer at once (open and read return, the end is
        `cancelled`) and keeps a later open from starting one. */
    void cancel();

    /** Starts the request and runs it until the final reply's headers are in: true,
        with status(), contentLength() and responseHeader() ready. False when it ended
        without a reply; end() says how. One request per object. */
    bool open (const HttpRequest& request);

    /** The final reply's status code; 0 before open() returned true. */
    int status() const noexcept;

    /** The reply's announced Content-Length; -1 when it sent none. */
    juce::int64 contentLength() const noexcept;

    /** A header of the final reply (the last of that name), empty when absent; only
        until close(). */
    juce::String responseHeader (const char* name) const;

    /** Reads up to `bytes` of the body as it arrives; 0 once it ended, whole or not
        (end() says which), or once cancelled. */
    int read (void* buffer, int bytes);

    /** How the transfer ended; `running` while the body is still coming. */
    TransferEnd end() const noexcept;

    /** True once any byte of the request (its head or its body) went out. */
    bool requestWentOut() const noexcept;

    /** Ends the transfer, closing its connection unless the reply was complete; the
        destructor does it too. */
    void close();

    struct State;

private:
    void drive (bool untilHeaders);
    void finish (TransferEnd how);

    std::unique_ptr<State> state;

    JUCE_DECLARE_NON_COPYABLE (HttpTransfer)
};

//==============================================================================
/**
    The cancel switch of one job's transfers, shared by the thread that runs them and
    whoever may stop it (the owner going away, the module's job list stopping).
    Cancelling marks the job and cancels the transfer attached now, which returns at
    once, and wakes a pause. Any thread.
*/
class TransferControl
{
public:
    /** Marks the job cancelled, cancels the attached transfer and wakes a pause. */
    void cancel();
    bool isCancelled() const;

    /** Makes the transfer the one a cancel reaches; false, attaching nothing, once
        cancelled (the transfer must not start then). */
    bool attach (HttpTransfer& transfer);

    /** Forgets the transfer; returns once a cancel running on it has finished. */
    void detach();

    /** Waits for the given time; false, at once, when cancelled before or meanwhile. */
    bool pause (int milliseconds);

    /** Makes the switch usable for a new job; only while no thread uses it. */
    void rearm();

private:
    mutable std::mutex lock;
    std::condition_variable woken;
    HttpTransfer* attached = nullptr;
    bool cancelled = false;
};

} // namespace tonvo::chat
