/*
 * Fetches a document, proves it against its digest and swaps it into the cache, with run taking
 * these steps in order on a background job. It calls install only once the whole body has arrived
 * and the digest matches. Within install the backup is written before the new file, so a failure
 * in between leaves the current document in place.
 */
#include "chat/client/ToleranceDownload.h"

#include "evidence/tolerances/GenreToleranceStore.h"
#include "platform/ExclusiveFiles.h"
#include "platform/UserFolders.h"

#include <juce_cryptography/juce_cryptography.h>

#include <algorithm>
#include <filesystem>
#include <limits>

using tonvo::evidence::toleranceCachePath;

namespace tonvo::chat
{

using platform::ExclusiveFiles;

namespace
{
    constexpr const char* backupName = "tolerances_prev.dat";

    /** A cache file larger than this is no document (the store refuses it too). */
    constexpr std::size_t maximumCacheBytes = 80u * 1024u * 1024u;
}

// For example, 3 MiB announced allows 6 MiB, while 10 MiB would allow 20 and is held at 16.
std::size_t ToleranceDownload::readLimit (int announcedSize) noexcept
{
    if (announcedSize <= 0)
        return defaultLimit;

    const auto twice = (std::size_t) announcedSize * 2u;   // int doubled fits size_t
    return std::min (twice, maximumLimit);
}

bool ToleranceDownload::matchesDigest (const std::string& bytes, const juce::String& sha256)
{
    return juce::SHA256 (bytes.data(), bytes.size()).toHexString().equalsIgnoreCase (sha256);
}

bool ToleranceDownload::install (const std::string& bytes)
{
    const auto folder = platform::UserFolders::ensureApplicationData();
    const auto cacheFile = toleranceCachePath();

    if (! folder || cacheFile == juce::File())
        return false;

    const std::filesystem::path cache (cacheFile.getFullPathName().toStdString());

    std::error_code error;
    // symlink_status looks at the link itself, not its target, so a link at this path is not taken
    // for a regular file. A link or a missing file skips the backup and goes straight to the
    // replacement.
    const auto status = std::filesystem::symlink_status (cache, error);

    if (std::filesystem::is_regular_file (status))
    {
        const auto current = ExclusiveFiles::readRegularFile (cache, maximumCacheBytes);

        if (! current || ! ExclusiveFiles::replaceWith (*folder / backupName, current->data(), current->size()))
            return false;
    }

    return ExclusiveFiles::replaceWith (cache, bytes.data(), bytes.size());
}

bool ToleranceDownload::run (platform::BackgroundJobs::Job& job, const Request& request)
{
    TransferControl control;

    if (! job.setInterrupt ([&control] { control.cancel(); }))
        return false;

    const auto body = fetchBody (control, request.url, request.connectionTimeoutMs, readLimit (request.size));
    // The interrupt holds a reference to the local control, so it must be cleared before this
    // function returns.
    job.clearInterrupt();

    // A body cut off or still coming at the time-out is not the document, whatever its
    // digest would say.
    if (job.shouldStop() || ! body.connected || body.overLimit || ! body.whole || body.bytes.empty())
        return false;

    if (! matchesDigest (body.bytes, request.sha256))
        return false;

    return install (body.bytes);
}

} // namespace tonvo::chat
