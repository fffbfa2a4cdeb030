/*
 * Runs one HTTP exchange on libcurl's multi interface, in steps on the caller's thread: open()
 * drives it until the final reply's head is in, and read() drives it further whenever its buffer
 * is empty. The callbacks fill State, drive() checks for a cancel, the deadline and silence
 * between steps, and finish() records how it ended. An HttpTransfer serves a single open();
 * cancel() is the call meant for another thread. TransferControl keeps a cancel until it is
 * rearmed, passes it to the attached transfer and cuts a pause short.
 */
#include "chat/client/HttpTransfer.h"

#include <curl/curl.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>

namespace tonvo::chat
{

namespace
{
    /** The longest a poll waits before the loop looks at the clock again; a cancel
        wakes it at once, so this only bounds how late a limit is noticed. */
    constexpr int longestPollMs = 100;

    // A running counter, not the time of day, so setting the system clock shifts no deadline.
    double nowMs()
    {
        return juce::Time::getMillisecondCounterHiRes();
    }

    void initialiseLibraryOnce()
    {
        // Thread-safe in the library version we build on; once is enough either way.
        static const auto initialised = curl_global_init (CURL_GLOBAL_DEFAULT);
        juce::ignoreUnused (initialised);
    }

    juce::String userAgent()
    {
        // What the framework's stream sent, so the service sees the same client.
        const auto* version = curl_version_info (CURLVERSION_NOW);
        return juce::String ("curl/") + (version != nullptr ? version->version : "");
    }

    /** The failures that say the reply was not HTTP this client reads. */
    bool isUnreadableReply (CURLcode code) noexcept
    {
        switch (code)
        {
            case CURLE_UNSUPPORTED_PROTOCOL: // "HTTP/0.9": bytes without a status line
            case CURLE_WEIRD_SERVER_REPLY:
            case CURLE_BAD_CONTENT_ENCODING:
            case CURLE_HTTP2:
            case CURLE_HTTP2_STREAM:
            case CURLE_HTTP3:
                return true;
            default:
                return false;
        }
    }
}

//==============================================================================
struct HttpTransfer::State
{
    // Guards the multi handle's life against a cancel that wakes it from elsewhere.
    std::mutex lock;
    // Atomic, so that drive() can test it without taking the lock.
    std::atomic<bool> cancelled { false };
    CURLM* multi = nullptr;
    CURL* easy = nullptr;
    // libcurl keeps this pointer and does not copy the list, so it must outlive the easy handle's
    // use of it.
    curl_slist* headerList = nullptr;

    // The transfer's thread only.
    std::string body;
    std::size_t bodySent = 0;
    std::string received;
    // The unread bytes run from here to the end of `received`. After 16000 bytes came and 10000
    // were read this is 10000 and available() gives 6000, with nothing moved in memory.
    std::size_t receivedStart = 0;
    bool started = false;
    bool headersIn = false;
    // Never goes back to false. It separates notConnected, after which a repeat can't post twice,
    // from the other failures.
    bool wentOut = false;
    TransferEnd end = TransferEnd::running;
    int status = 0;
    juce::int64 length = -1;
    int idleTimeoutMs = 0;
    double deadlineAtMs = 0;
    double lastActivityMs = 0;

    std::size_t available() const noexcept { return received.size() - receivedStart; }

    // One step may bring more than the reader asked for; the surplus waits in `received`.
    // Returning a smaller count than was handed over would make libcurl abort the transfer.
    static size_t onWrite (char* data, size_t size, size_t count, void* user)
    {
        auto& s = *static_cast<State*> (user);
        s.received.append (data, size * count);
        s.lastActivityMs = nowMs();
        return size * count;
    }

    static size_t onRead (char* buffer, size_t size, size_t count, void* user)
    {
        auto& s = *static_cast<State*> (user);
        s.wentOut = true; // the body is being sent: the service may act on it
        // With a body of 40000 bytes and room for 16384, successive calls give 16384, 16384 and
        // 7232; a further one would give 0, which means the end of the body.
        const auto n = std::min (size * count, s.body.size() - s.bodySent);
        std::memcpy (buffer, s.body.data() + s.bodySent, n);
        s.bodySent += n;
        s.lastActivityMs = nowMs();
        return n;
    }

    static size_t onHeader (char* data, size_t size, size_t count, void* user)
    {
        auto& s = *static_cast<State*> (user);
        const auto bytes = size * count;
        s.lastActivityMs = nowMs();

        // The blank line ends a reply's head; an interim reply (100 Continue) has one too.
        const bool blank = (bytes == 2 && data[0] == '\r' && data[1] == '\n') || (bytes == 1 && data[0] == '\n');

        if (blank && ! s.headersIn)
        {
            long code = 0;
            curl_easy_getinfo (s.easy, CURLINFO_RESPONSE_CODE, &code);

            // An interim 100 leaves headersIn false, so the blank line after the following 200 is
            // the one that counts. Redirects and errors are final replies as well.
            if (code >= 200)
            {
                curl_off_t announced = -1;
                curl_easy_getinfo (s.easy, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &announced);
                s.headersIn = true;
                s.status = static_cast<int> (code);
                s.length = announced;
            }
        }

        return bytes;
    }

    /** Whether the library may have handed any byte of the request to the connection:
        it counted some, or it has begun the transfer proper (connected, secured,
        about to send), which also covers a request it does not count (HTTP/2, an
        empty body). Erring this way only ever costs a retry, never a second POST. */
    void noteRequestSent()
    {
        if (wentOut || easy == nullptr)
            return;

        long headBytes = 0;
        curl_off_t bodyBytes = 0;
        curl_off_t beganTransferUs = 0;
        curl_easy_getinfo (easy, CURLINFO_REQUEST_SIZE, &headBytes);
        curl_easy_getinfo (easy, CURLINFO_SIZE_UPLOAD_T, &bodyBytes);
        curl_easy_getinfo (easy, CURLINFO_PRETRANSFER_TIME_T, &beganTransferUs);
        wentOut = headBytes > 0 || bodyBytes > 0 || beganTransferUs > 0;
    }

    // The order decides. A cancel outranks even success, and a time-out before anything was sent
    // is notConnected, while the same code after sending is timedOut.
    TransferEnd classify (CURLcode code) const
    {
        if (cancelled)
            return TransferEnd::cancelled;

        if (code == CURLE_OK)
            return TransferEnd::complete;

        // Nothing of the request went out: the one case a caller may try again.
        if (! wentOut)
            return TransferEnd::notConnected;

        if (code == CURLE_OPERATION_TIMEDOUT)
            return TransferEnd::timedOut;

        return isUnreadableReply (code) ? TransferEnd::unreadable : TransferEnd::brokenOff;
    }

    void release()
    {
        // Keeps cancel() from waking a multi handle that is being freed. The easy handle leaves
        // the multi handle before either is cleaned up, and the nulls set at the end make a second
        // call do nothing.
        const std::lock_guard<std::mutex> guard (lock);

        if (multi != nullptr && easy != nullptr)
            curl_multi_remove_handle (multi, easy);

        if (easy != nullptr)
            curl_easy_cleanup (easy);

        if (multi != nullptr)
            curl_multi_cleanup (multi);

        if (headerList != nullptr)
            curl_slist_free_all (headerList);

        easy = nullptr;
        multi = nullptr;
        headerList = nullptr;
    }
};

//==============================================================================
HttpTransfer::HttpTransfer()
    : state (std::make_unique<State>())
{}

HttpTransfer::~HttpTransfer()
{
    close();
}

void HttpTransfer::cancel()
{
    // Set before the lock is taken: if there is no multi handle to wake yet, drive() still finds
    // the flag before its first step.
    state->cancelled = true;

    const std::lock_guard<std::mutex> guard (state->lock);

    if (state->multi != nullptr)
        curl_multi_wakeup (state->multi);
}

bool HttpTransfer::open (const HttpRequest& request)
{
    auto& s = *state;

    // A second open() is refused and leaves the first one's result untouched.
    if (s.started)
        return false;

    s.started = true;

    if (s.cancelled)
    {
        s.end = TransferEnd::cancelled;
        return false;
    }

    initialiseLibraryOnce();

    {
        const std::lock_guard<std::mutex> guard (s.lock);
        s.easy = curl_easy_init();
        s.multi = curl_multi_init();
    }

    if (s.easy == nullptr || s.multi == nullptr)
    {
        s.end = TransferEnd::notConnected;
        return false;
    }

    auto* easy = s.easy;
    const auto agent = userAgent();

    for (const auto& line : juce::StringArray::fromLines (request.headers))
        if (line.isNotEmpty())
            s.headerList = curl_slist_append (s.headerList, line.toRawUTF8());

    if (request.post)
    {
        // A copy, because onRead still takes bytes from it after open() has returned and the
        // request may be gone.
        s.body = request.body;
        const auto lengthLine = "Content-length: " + std::to_string (s.body.size());
        s.headerList = curl_slist_append (s.headerList, lengthLine.c_str());
    }

    // A null list is fine only when no headers were asked for; otherwise building it failed and
    // the request must not go out without them.
    bool ready = s.headerList != nullptr || request.headers.trim().isEmpty();
    // After the first failure the remaining options are skipped. curl_easy_setopt is variadic, so
    // each value must have the exact type its option expects, hence 1L and the casts.
    const auto set = [&] (CURLoption option, auto value)
    { ready = ready && curl_easy_setopt (easy, option, value) == CURLE_OK; };

    set (CURLOPT_URL, request.url.toRawUTF8());
    set (CURLOPT_PROTOCOLS_STR, "http,https");
    // Keeps libcurl from using signals for its time-outs, which would disturb a program with
    // several threads.
    set (CURLOPT_NOSIGNAL, 1L);
    // A 3xx comes back as the final reply, and the caller decides whether to go on.
    set (CURLOPT_FOLLOWLOCATION, 0L);
    set (CURLOPT_USERAGENT, agent.toRawUTF8());
    set (CURLOPT_WRITEFUNCTION, &State::onWrite);
    set (CURLOPT_WRITEDATA, &s);
    set (CURLOPT_HEADERFUNCTION, &State::onHeader);
    set (CURLOPT_HEADERDATA, &s);

    if (s.headerList != nullptr)
        set (CURLOPT_HTTPHEADER, s.headerList);

    // Zero or less leaves libcurl's own connection time-out in force.
    if (request.connectionTimeoutMs > 0)
        set (CURLOPT_CONNECTTIMEOUT_MS, static_cast<long> (request.connectionTimeoutMs));

    if (request.post)
    {
        set (CURLOPT_POST, 1L);
        set (CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t> (s.body.size()));
        set (CURLOPT_READFUNCTION, &State::onRead);
        set (CURLOPT_READDATA, &s);
    }

    if (! ready || curl_multi_add_handle (s.multi, easy) != CURLM_OK)
    {
        s.release();
        s.end = TransferEnd::notConnected;
        return false;
    }

    const auto start = nowMs();
    // A fixed point in time, shared by open() and all later reads; 0 means none. A start at 5000
    // with a deadline of 30000 ends the exchange at 35000, however many reads it takes.
    s.deadlineAtMs = request.deadlineMs > 0 ? start + request.deadlineMs : 0.0;
    s.idleTimeoutMs = juce::jmax (0, request.idleTimeoutMs);
    s.lastActivityMs = start;

    drive (true);
    // Says that a head arrived, not that all went well: the exchange may already have broken off,
    // which end() tells.
    return s.headersIn;
}

int HttpTransfer::status() const noexcept { return state->headersIn ? state->status : 0; }
juce::int64 HttpTransfer::contentLength() const noexcept { return state->headersIn ? state->length : -1; }
TransferEnd HttpTransfer::end() const noexcept { return state->end; }
bool HttpTransfer::requestWentOut() const noexcept { return state->wentOut; }

juce::String HttpTransfer::responseHeader (const char* name) const
{
    // Headers can be asked for until the handles are released, which happens on close() and on any
    // end but complete.
    if (state->easy == nullptr || ! state->headersIn)
        return {};

    curl_header* header = nullptr;

    // Index 0 takes the first header of that name, and -1 the last request made on the handle.
    if (curl_easy_header (state->easy, name, 0, CURLH_HEADER, -1, &header) != CURLHE_OK || header == nullptr)
        return {};

    return juce::String::fromUTF8 (header->value).trim();
}

int HttpTransfer::read (void* buffer, int bytes)
{
    auto& s = *state;

    if (bytes <= 0 || ! s.headersIn)
        return 0;

    // Driving only on an empty buffer means that bytes received before a failure are still handed
    // out.
    if (s.available() == 0)
        drive (false);

    if (s.cancelled)
        return 0;

    // May be fewer than asked for. If drive() ended without new bytes this is 0, the reader's sign
    // to stop.
    const auto n = std::min (static_cast<std::size_t> (bytes), s.available());
    std::memcpy (buffer, s.received.data() + s.receivedStart, n);
    s.receivedStart += n;

    if (s.receivedStart == s.received.size())
    {
        s.received.clear();
        s.receivedStart = 0;
    }

    return static_cast<int> (n);
}

void HttpTransfer::close()
{
    state->release();

    // Closing in mid-body counts as broken off; an end already recorded is kept.
    if (state->end == TransferEnd::running && state->started)
        state->end = state->cancelled ? TransferEnd::cancelled : TransferEnd::brokenOff;
}

//==============================================================================
void HttpTransfer::drive (bool untilHeaders)
{
    auto& s = *state;

    // Time spent by the reader between its reads is not the service's silence.
    s.lastActivityMs = std::max (s.lastActivityMs, nowMs());

    // What this call waits for: the final head for open(), at least one unread byte for read().
    const auto satisfied = [&]
    { return untilHeaders ? s.headersIn : s.available() > 0; };

    while (s.end == TransferEnd::running && ! satisfied())
    {
        if (s.cancelled)
            return finish (TransferEnd::cancelled);

        int running = 0;
        const auto performed = curl_multi_perform (s.multi, &running);
        // Must come before the messages are read, since classify() goes by wentOut and finish()
        // may release the handle these counts are taken from.
        s.noteRequestSent();

        int queued = 0;

        while (auto* message = curl_multi_info_read (s.multi, &queued))
            if (message->msg == CURLMSG_DONE && message->easy_handle == s.easy)
                finish (s.classify (message->data.result));

        if (s.end != TransferEnd::running)
            return;

        if (performed != CURLM_OK)
            return finish (s.wentOut ? TransferEnd::brokenOff : TransferEnd::notConnected);

        if (satisfied())
            return;

        const auto now = nowMs();
        auto waitMs = static_cast<double> (longestPollMs);

        if (s.deadlineAtMs > 0)
        {
            // A deadline that passes before anything was sent is reported as notConnected.
            if (now >= s.deadlineAtMs)
                return finish (s.wentOut ? TransferEnd::timedOut : TransferEnd::notConnected);

            waitMs = std::min (waitMs, s.deadlineAtMs - now);
        }

        // Silence counts only once the request is going out; until then the connection time-out
        // and the deadline apply.
        if (s.idleTimeoutMs > 0 && s.wentOut)
        {
            const auto quietUntil = s.lastActivityMs + s.idleTimeoutMs;

            if (now >= quietUntil)
                return finish (TransferEnd::timedOut);

            waitMs = std::min (waitMs, quietUntil - now);
        }

        // Rounded up so the poll does not end just short of a limit: with 40.3 ms left it waits up
        // to 41. The minimum of 1 keeps the loop from spinning. Socket activity or a cancel ends
        // the wait early.
        curl_multi_poll (s.multi, nullptr, 0, static_cast<int> (std::max (1.0, std::ceil (waitMs))), nullptr);
    }
}

void HttpTransfer::finish (TransferEnd how)
{
    auto& s = *state;
    // A cancel that arrives while another end is being recorded wins. After a complete exchange
    // the handles stay, so responseHeader() works until close().
    s.end = s.cancelled ? TransferEnd::cancelled : how;

    // An unfinished exchange leaves no connection open: the service sees the close.
    if (s.end != TransferEnd::complete)
        s.release();
}

//==============================================================================
void TransferControl::cancel()
{
    {
        const std::lock_guard<std::mutex> guard (lock);
        cancelled = true;

        // Called under the lock, so detach() can't return, and the transfer's owner can't go on to
        // destroy it, while the cancel is still using it.
        if (attached != nullptr)
            attached->cancel();
    }

    woken.notify_all();
}

bool TransferControl::isCancelled() const
{
    const std::lock_guard<std::mutex> guard (lock);
    return cancelled;
}

// On false the caller must not open the transfer, as no later cancel would be passed to it. The
// pointer is only borrowed: detach() has to come before the transfer is destroyed.
bool TransferControl::attach (HttpTransfer& transfer)
{
    const std::lock_guard<std::mutex> guard (lock);

    if (cancelled)
        return false;

    attached = &transfer;
    return true;
}

void TransferControl::detach()
{
    const std::lock_guard<std::mutex> guard (lock);
    attached = nullptr;
}

bool TransferControl::pause (int milliseconds)
{
    std::unique_lock<std::mutex> guard (lock);
    // The condition guards against chance wake-ups and returns at once when the cancel came before
    // the pause. A negative time counts as 0.
    woken.wait_for (guard, std::chrono::milliseconds (juce::jmax (0, milliseconds)), [this]
                    { return cancelled; });
    return ! cancelled;
}

// Belongs between uses: it also forgets an attached transfer, which a later cancel would then no
// longer reach.
void TransferControl::rearm()
{
    const std::lock_guard<std::mutex> guard (lock);
    cancelled = false;
    attached = nullptr;
}

} // namespace tonvo::chat
