/*
 * Fetches announced addresses over HTTP, either into memory with a size limit or as an installer
 * saved to a folder. CheckedGet follows redirects itself, so that each hop's address is checked
 * before it is requested. An installer is written to a temporary file by a background job, checked
 * for completeness, type and hash, and only then given its final name. The job and its
 * InstallerDownload share one State: atomics carry the progress, while a mutex and a condition
 * variable guard the saved path and the end of the job. A cancelled TransferControl stops reading
 * in both kinds of fetch.
 */
#include "chat/client/Downloads.h"

#include "chat/client/AdviceServiceAddress.h"
#include "platform/ExclusiveFiles.h"

#include <juce_cryptography/juce_cryptography.h>

#include <cerrno>
#include <cmath>
#include <unistd.h>

namespace tonvo::chat
{

using platform::ExclusiveFiles;

namespace
{
    constexpr int readChunkBytes = 64 * 1024;
    constexpr const char* installerStem = "TONVO_Setup";

    /** The temporary file as the framework's SHA-256 reads it, from its descriptor. */
    class DescriptorInputStream final : public juce::InputStream
    {
    public:
        // The descriptor is borrowed and not closed here, so its owner must outlive the stream.
        DescriptorInputStream (int fd, juce::int64 size) : descriptor (fd), length (size) {}

        juce::int64 getTotalLength() override   { return length; }
        bool isExhausted() override             { return position >= length; }
        juce::int64 getPosition() override      { return position; }

        bool setPosition (juce::int64 newPosition) override
        {
            position = juce::jlimit<juce::int64> (0, length, newPosition);
            return true;
        }

        int read (void* destination, int maxBytes) override
        {
            for (;;)
            {
                // pread takes the position as an argument and leaves the descriptor's own offset
                // alone, so hashing can start at byte 0 right after the file was written.
                const auto got = ::pread (descriptor, destination, (size_t) juce::jmax (0, maxBytes), (off_t) position);

                if (got < 0 && errno == EINTR)
                    continue;

                // An error looks like the end of the file. The hash then covers too few bytes and
                // does not match, so the download fails.
                if (got <= 0)
                    return 0;

                position += got;
                return (int) got;
            }
        }

    private:
        int descriptor;
        juce::int64 length;
        juce::int64 position = 0;
    };

    /** The extension of a verified installer type, from its first bytes; empty for none. */
    juce::String installerExtension (const char* start, std::size_t count)
    {
        // `count` is tested first so that a short body is not read past its end.
        if (count >= 4 && std::string_view (start, 4) == "xar!")
            return ".pkg";

        if (count >= 2 && start[0] == 'M' && start[1] == 'Z')
            return ".exe";

        return {};
    }
}

//==============================================================================
CheckedGet::CheckedGet (TransferControl& controlToUse) : control (controlToUse) {}

CheckedGet::~CheckedGet()
{
    close();
}

void CheckedGet::close()
{
    // Detaching comes before the transfer is closed and freed, so the control is not left attached
    // to a destroyed object. Calling close twice does no harm, as the second call finds no
    // transfer.
    control.detach();

    if (transfer != nullptr)
        transfer->close();

    transfer.reset();
}

bool CheckedGet::open (const juce::String& address, int connectionTimeoutMs, int deadlineMs, int idleTimeoutMs)
{
    close();
    auto current = address;
    // One point in time for all hops together, so a chain of redirects cannot stretch the
    // deadline. 0.0 stands for no deadline.
    const auto deadlineAt = deadlineMs > 0 ? juce::Time::getMillisecondCounterHiRes() + deadlineMs : 0.0;

    // The first request is hop 0, so up to maxRedirects redirects are followed, with one request
    // more than that in all.
    for (int hop = 0; hop <= maxRedirects; ++hop)
    {
        if (! AdviceServiceAddress::isUsableAnnouncedAddress (current))
            return false;

        // What is left of the whole fetch's time for this hop and the body after it.
        int remainingMs = 0;

        if (deadlineAt > 0)
        {
            // Rounded up because a remainder of 0.4 ms would otherwise turn into 0, the value this
            // function passes on when there is no deadline.
            remainingMs = (int) std::ceil (deadlineAt - juce::Time::getMillisecondCounterHiRes());

            if (remainingMs <= 0)
                return false;
        }

        auto candidate = std::make_unique<HttpTransfer>();

        // Attached before it is opened, so that a cancel can reach the transfer while it is still
        // connecting.
        if (! control.attach (*candidate))
            return false;

        HttpRequest request;
        request.url = current;
        request.connectionTimeoutMs = connectionTimeoutMs;
        request.deadlineMs = remainingMs;
        request.idleTimeoutMs = idleTimeoutMs;

        if (! candidate->open (request) || candidate->status() <= 0 || control.isCancelled())
        {
            control.detach();
            return false;
        }

        const int status = candidate->status();

        if (status >= 300 && status < 400)
        {
            // The header is copied out first, because the transfer that holds it is freed before
            // the next hop begins.
            const auto location = candidate->responseHeader ("Location");
            control.detach();
            candidate.reset();

            if (location.isEmpty())
                return false;

            // The result is not trusted yet: the next round checks it like the first address, so a
            // redirect from https to plain http on another host ends the fetch.
            current = resolveLocation (current, location);
            continue;
        }

        statusCode = status;
        contentLength = candidate->contentLength();
        // The transfer stays attached to the control, so a cancel also reaches the reading of the
        // body. Moving the pointer does not move the object it points to.
        transfer = std::move (candidate);
        return true;
    }

    return false;
}

int CheckedGet::read (void* buffer, int bytes)
{
    // A cancelled read looks like the end of the body, so callers must ask arrivedWhole() before
    // they take the body as complete.
    if (transfer == nullptr || control.isCancelled())
        return 0;

    return transfer->read (buffer, bytes);
}

bool CheckedGet::arrivedWhole() const noexcept
{
    return transfer != nullptr && transfer->end() == TransferEnd::complete && ! control.isCancelled();
}

juce::String CheckedGet::resolveLocation (const juce::String& base, const juce::String& location)
{
    if (location.contains ("://"))
        return location;

    const int schemeEnd = base.indexOf ("://");

    if (schemeEnd < 0)
        return location;

    if (location.startsWith ("//"))
        return base.substring (0, schemeEnd) + ":" + location;

    // The search starts behind "://", whose slashes would otherwise be taken for the start of the
    // path.
    const int pathStart = base.indexOfAnyOf ("/?#", schemeEnd + 3);
    const auto origin = pathStart < 0 ? base : base.substring (0, pathStart);

    if (location.startsWith ("/"))
        return origin + location;

    auto path = pathStart < 0 ? juce::String ("/") : base.substring (pathStart);
    path = path.upToFirstOccurrenceOf ("?", false, false).upToFirstOccurrenceOf ("#", false, false);

    if (! path.startsWith ("/"))
        path = "/";

    return origin + path.upToLastOccurrenceOf ("/", true, false) + location;
}

FetchedBody fetchBody (TransferControl& control, const juce::String& address, int connectionTimeoutMs,
                       std::size_t limit)
{
    FetchedBody body;
    CheckedGet get (control);

    // The connection time-out serves as the deadline for the whole fetch too, redirects and body
    // included.
    if (! get.open (address, connectionTimeoutMs, connectionTimeoutMs))
        return body;

    body.connected = true;
    std::string chunk ((std::size_t) readChunkBytes, '\0');

    while (! control.isCancelled())
    {
        // One byte beyond the limit tells a longer body from one that fits exactly.
        const auto room = limit + 1 - body.bytes.size();
        const int wanted = (int) std::min<std::size_t> ((std::size_t) readChunkBytes, room);
        const int received = get.read (chunk.data(), wanted);

        if (received <= 0)
            break;

        body.bytes.append (chunk.data(), (std::size_t) received);

        if (body.bytes.size() > limit)
        {
            body.bytes.resize (limit);
            body.overLimit = true;
            break;
        }
    }

    body.whole = ! body.overLimit && get.arrivedWhole();

    // A cancelled fetch is reported like one that never connected, even if some bytes had arrived.
    if (control.isCancelled())
        body.connected = false;

    return body;
}

//==============================================================================
juce::File downloadsFolder()
{
    juce::StringArray lines;
    juce::File ("~/.config/user-dirs.dirs").readLines (lines);

    for (const auto& entry : lines)
    {
        const auto line = entry.trimStart();

        if (line.startsWith ("XDG_DOWNLOAD_DIR"))
        {
            // With the home folder /home/u, the line XDG_DOWNLOAD_DIR="$HOME/Downloads" becomes
            // /home/u/Downloads: the variable is replaced, the text after "=" is taken and the
            // quotes are removed.
            const juce::File folder (line.replace ("$HOME", juce::File ("~").getFullPathName())
                                         .fromFirstOccurrenceOf ("=", false, false)
                                         .trim()
                                         .unquoted());

            // A configured folder that does not exist is passed over, so the search goes on to
            // ~/Downloads and at last to the desktop.
            if (folder.isDirectory())
                return folder;
        }
    }

    if (const juce::File fallback ("~/Downloads"); fallback.isDirectory())
        return fallback;

    return juce::File::getSpecialLocation (juce::File::userDesktopDirectory);
}

//==============================================================================
struct InstallerDownload::State
{
    TransferControl control;
    std::atomic<juce::int64> bytes { 0 };
    // -1 means the length is not known.
    std::atomic<juce::int64> total { -1 };
    std::atomic<bool> done { false };
    std::atomic<bool> passed { false };

    std::mutex lock;
    std::condition_variable finishedSignal;
    bool finished = false;        // guarded by lock: the job has let go of everything
    juce::String savedPath;       // written before done

    /** The whole download; true when a file passed and was saved. */
    bool run (const InstallerRequest& request);
    void finish (bool result);
};

bool InstallerDownload::State::run (const InstallerRequest& request)
{
    // No deadline for the whole: a large installer on a slow line takes long. A line
    // that goes quiet for the connection time-out ends it.
    CheckedGet get (control);

    if (! get.open (request.url, request.connectionTimeoutMs, 0, request.connectionTimeoutMs))
        return false;

    // Only a 2xx answer is saved. An announced length over the maximum is refused before a file is
    // created; an unannounced one is caught while reading.
    if (get.status() < 200 || get.status() >= 300 || get.totalLength() > maximumBytes)
        return false;

    total.store (get.totalLength() > 0 ? get.totalLength() : -1);

    const std::filesystem::path folder (request.folder.getFullPathName().toStdString());
    // The temporary file lies in the destination folder itself, so the final move stays within one
    // folder.
    auto temporary = ExclusiveFiles::createHidden (folder, installerStem, ".part");

    if (! temporary)
        return false;

    // From here every way out but a passing one deletes the temporary file.
    const auto fail = [&temporary]
    {
        ExclusiveFiles::removeOwn (*temporary);
        return false;
    };

    std::string chunk ((std::size_t) readChunkBytes, '\0');
    juce::int64 received = 0;
    char head[4] = {};

    for (;;)
    {
        const int n = get.read (chunk.data(), readChunkBytes);

        if (n <= 0)
            break;

        // The size is tested before the write, so the file cannot grow past the maximum.
        if (received + n > maximumBytes || ! temporary->descriptor.writeAll (chunk.data(), (std::size_t) n))
            return fail();

        // Collects the first four bytes even when they arrive in pieces: after a first read of 3
        // bytes, the next one supplies head[3] from chunk[0].
        for (juce::int64 i = received; i < 4 && i < received + n; ++i)
            head[i] = chunk[(std::size_t) (i - received)];

        received += n;
        bytes.store (received);
    }

    const auto announced = get.totalLength();
    // Must be asked before close(), which drops the transfer; after that arrivedWhole() is false.
    const bool whole = get.arrivedWhole();
    get.close();

    // A body that did not arrive whole (cut off, timed out) is never an installer.
    if (control.isCancelled() || ! whole || (announced > 0 && received != announced) || received <= minimumBytes)
        return fail();

    // The type comes from the content, not from the address or a header, and it decides the
    // extension of the saved file.
    const auto extension = installerExtension (head, (std::size_t) juce::jmin<juce::int64> (received, 4));

    // fsync puts the bytes on disk before the file gets its final name; if it fails, the download
    // fails.
    if (extension.isEmpty() || ::fsync (temporary->descriptor.get()) != 0)
        return fail();

    if (request.sha256.isNotEmpty())
    {
        // Hashes what is read back from the file, so an error in writing shows up as well as one
        // in the transfer.
        DescriptorInputStream content (temporary->descriptor.get(), received);

        if (! juce::SHA256 (content, received).toHexString().equalsIgnoreCase (request.sha256))
            return fail();
    }

    // Tries TONVO_Setup.pkg, then TONVO_Setup-2.pkg and so on, without replacing an existing file.
    // If every number is taken or the download is cancelled, the loop ends in fail() below.
    for (int number = 1; number <= maximumNumber && ! control.isCancelled(); ++number)
    {
        const auto name = juce::String (installerStem) + (number == 1 ? juce::String() : "-" + juce::String (number))
                          + extension;
        const auto target = folder / name.toStdString();

        switch (ExclusiveFiles::moveWithoutReplacing (temporary->path, target))
        {
            case ExclusiveFiles::Move::moved:
            {
                // savedFile() may read the path from another thread at this moment, and it takes
                // the same lock.
                const std::lock_guard<std::mutex> guard (lock);
                savedPath = juce::String (target.string());
                return true;
            }

            case ExclusiveFiles::Move::taken:
                continue;

            case ExclusiveFiles::Move::failed:
                return fail();
        }
    }

    return fail();
}

void InstallerDownload::State::finish (bool result)
{
    // `passed` is stored before `done`, so whoever sees `done` as true also reads the final
    // result.
    passed.store (result);
    done.store (true);

    // `finished` changes under the lock, so the waiting destructor cannot miss the signal between
    // its test and its wait.
    const std::lock_guard<std::mutex> guard (lock);
    finished = true;
    finishedSignal.notify_all();
}

//==============================================================================
std::unique_ptr<InstallerDownload> InstallerDownload::start (platform::BackgroundJobs& jobs, InstallerRequest request)
{
    auto state = std::make_shared<State>();

    const bool launched = jobs.launch ([state, request] (platform::BackgroundJobs::Job& job)
    {
        bool result = false;

        // If the interrupt cannot be set, the download is not run, but finish() below is still
        // called; without that call the destructor would wait for ever.
        if (job.setInterrupt ([state] { state->control.cancel(); }))
        {
            result = state->run (request);
            job.clearInterrupt();
        }

        state->finish (result);
    });

    // No object may be made for a job that was not launched: nothing would call finish(), and the
    // destructor would not return.
    if (! launched)
        return nullptr;

    return std::unique_ptr<InstallerDownload> (new InstallerDownload (std::move (state)));
}

InstallerDownload::InstallerDownload (std::shared_ptr<State> stateToUse) : state (std::move (stateToUse)) {}

InstallerDownload::~InstallerDownload()
{
    // Cancelling first makes the job's reads return 0, so the wait below is for winding up and not
    // for the rest of the download. It still blocks the calling thread until finish() has run.
    state->control.cancel();

    std::unique_lock<std::mutex> guard (state->lock);
    state->finishedSignal.wait (guard, [this] { return state->finished; });
}

juce::int64 InstallerDownload::bytesReceived() const noexcept   { return state->bytes.load(); }
juce::int64 InstallerDownload::totalLength() const noexcept     { return state->total.load(); }
bool InstallerDownload::isDone() const noexcept                 { return state->done.load(); }
bool InstallerDownload::passed() const noexcept                 { return state->passed.load(); }

juce::File InstallerDownload::savedFile() const
{
    const std::lock_guard<std::mutex> guard (state->lock);
    // Gives an empty File until an installer has passed its checks and been moved into place.
    return state->savedPath.isNotEmpty() ? juce::File (state->savedPath) : juce::File();
}

} // namespace tonvo::chat
