#pragma once

#include "chat/client/Downloads.h"
#include "platform/BackgroundJobs.h"

#include <juce_core/juce_core.h>

#include <cstddef>
#include <string>

namespace tonvo::chat
{

//==============================================================================
/**
    Fetching an announced genre tolerance document and installing it as the cache file
    "tolerances_current.dat", the bytes treated as opaque: the body is read to a limit,
    proved against the announced SHA-256 digest, the current cache file is first kept
    as "tolerances_prev.dat", then the new bytes take its place. Both files are written
    through hidden temporary files renamed over them, never through a link. Runs on a
    job of the module's list; reading the document is the tolerance store's business.
*/
struct ToleranceDownload
{
    static constexpr std::size_t defaultLimit = 4u * 1024u * 1024u;    ///< without an announced size
    static constexpr std::size_t maximumLimit = 16u * 1024u * 1024u;   ///< never read more than this
    /** For each connection, and for the whole fetch (redirects and body) together. */
    static constexpr int connectionTimeoutMs = 20000;

    /** What to fetch. */
    struct Request
    {
        juce::String url;
        juce::String sha256;
        int size = 0;
        int connectionTimeoutMs = ToleranceDownload::connectionTimeoutMs;
    };

    /** The read limit: twice the announced size (saturating) when there is one, else
        4 MiB, and never more than 16 MiB. */
    static std::size_t readLimit (int announcedSize) noexcept;

    /** True when the bytes' SHA-256, as 64 hexadecimal digits, equals the digest
        ignoring case. */
    static bool matchesDigest (const std::string& bytes, const juce::String& sha256);

    /** Backs up the current cache file (when it is a regular file, not a link or a
        folder) and installs the bytes as the new one; false when either step failed
        (a backup that failed leaves the cache file untouched). */
    static bool install (const std::string& bytes);

    /** The whole job: fetch, prove, install. True when the new file was installed. A
        stop of the list cancels the transfer (then nothing is installed). */
    static bool run (platform::BackgroundJobs::Job& job, const Request& request);
};

} // namespace tonvo::chat
