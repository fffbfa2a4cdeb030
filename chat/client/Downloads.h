#pragma once

#include "chat/client/HttpTransfer.h"
#include "platform/BackgroundJobs.h"

#include <juce_core/juce_core.h>

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>

namespace tonvo::chat
{

//==============================================================================
/**
    A GET of an address the advice service announced, following redirects by its own
    loop: at most `maxRedirects`, and every hop (the first too) must pass the client's
    address rules, so that a redirect can never lead to plain http off this computer.
    Runs on a background thread; the control cancels it.
*/
class CheckedGet
{
public:
    static constexpr int maxRedirects = 5;

    explicit CheckedGet (TransferControl& control);
    ~CheckedGet();

    /** Connects, hop by hop; true with the final reply's body ready to read. False for
        an address refused on any hop, more than maxRedirects redirects, a redirect
        without a Location, no reply, or a cancel. The connection time-out holds for
        each hop; a deadline (0: none) for all hops and the body together; an idle
        limit (0: none) ends a transfer in which nothing moved for that long. */
    bool open (const juce::String& address, int connectionTimeoutMs, int deadlineMs = 0, int idleTimeoutMs = 0);

    /** Reads up to `bytes` of the body; 0 or less at its end, on error or once cancelled. */
    int read (void* buffer, int bytes);

    /** True once the body has been read to its end and arrived whole (not cut off, not
        timed out, not cancelled). */
    bool arrivedWhole() const noexcept;

    /** The final reply's status and Content-Length (-1 when it sent none). */
    int status() const noexcept            { return statusCode; }
    juce::int64 totalLength() const noexcept { return contentLength; }

    /** Closes the stream (the destructor does it too). */
    void close();

    /** An address of a Location header resolved against the address it came from:
        absolute, scheme-relative, origin-relative or beside the last path segment. */
    static juce::String resolveLocation (const juce::String& base, const juce::String& location);

private:
    TransferControl& control;
    std::unique_ptr<HttpTransfer> transfer;
    int statusCode = 0;
    juce::int64 contentLength = -1;
};

/** The body of an announced address, read to at most `limit` bytes. */
struct FetchedBody
{
    bool connected = false;   ///< a final reply came
    bool overLimit = false;   ///< the body went on past the limit (the rest was left unread)
    bool whole = false;       ///< the body arrived to its end within the limit and the time
    std::string bytes;
};

/** GETs the address through CheckedGet and reads at most `limit` bytes of the body; the
    time-out holds for each hop's connection and for the whole fetch. */
FetchedBody fetchBody (TransferControl& control, const juce::String& address, int connectionTimeoutMs,
                       std::size_t limit);

//==============================================================================
/** The folder an installer goes to: XDG_DOWNLOAD_DIR of ~/.config/user-dirs.dirs (read
    as the framework reads the other user folders) when it is a folder, else ~/Downloads
    when that is one, else the framework's Desktop folder. */
juce::File downloadsFolder();

//==============================================================================
/** How long opening each hop of the installer's GET may take. */
inline constexpr int installerConnectionTimeoutMs = 30000;

/** What to download and where. */
struct InstallerRequest
{
    juce::String url;
    juce::String sha256;                 ///< checked when not empty (either case)
    juce::File folder;
    int connectionTimeoutMs = installerConnectionTimeoutMs;
};

/**
    One installer download, run as a job of the module's list: the GET (CheckedGet),
    the bytes into a hidden temporary file created exclusively in the folder, then the
    checks (more than 1 MiB and at most 1 GiB, "MZ" or "xar!" at the start, the
    announced SHA-256), and only a file that passes is moved to a name of our own,
    "TONVO_Setup" with the extension of its type, numbered when taken ("TONVO_Setup-2.exe"),
    never replacing anything. A failing or cancelled download deletes only its own
    temporary file.

    The message thread polls the atomics (bytes, total, done, outcome); destroying the
    handle cancels the transfer and waits for the job, so no partial file outlives it.
*/
class InstallerDownload
{
public:
    static constexpr juce::int64 minimumBytes = 1024 * 1024;               ///< a file this small or smaller fails
    static constexpr juce::int64 maximumBytes = 1024LL * 1024 * 1024;      ///< and one larger than this
    static constexpr int maximumNumber = 99;                               ///< "TONVO_Setup-99.exe" is the last name tried

    /** Starts the job; nullptr when the list would not run it. */
    static std::unique_ptr<InstallerDownload> start (platform::BackgroundJobs& jobs, InstallerRequest request);

    /** Cancels and waits for the job to have ended (and removed its temporary file). */
    ~InstallerDownload();

    juce::int64 bytesReceived() const noexcept;
    /** The announced length; -1 while unknown. */
    juce::int64 totalLength() const noexcept;
    bool isDone() const noexcept;
    /** After isDone: whether the file passed and was saved. */
    bool passed() const noexcept;
    /** After isDone and passed: the saved file. */
    juce::File savedFile() const;

    struct State;

private:
    explicit InstallerDownload (std::shared_ptr<State> state);
    std::shared_ptr<State> state;
};

} // namespace tonvo::chat
