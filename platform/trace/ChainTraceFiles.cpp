/*
 * Appends to files and replaces them through descriptors. Appended text loses its carriage
 * returns, then goes out chunk by chunk through a single open descriptor. The two functions that
 * write the reader file first ensure its folder, and return false without it.
 */
#include "platform/trace/ChainTraceFiles.h"

#include "platform/trace/ChainReaderFormat.h"
#include "platform/UserFolders.h"

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <string>
#include <unistd.h>

namespace tonvo::platform
{

namespace fs = std::filesystem;

namespace
{
    /** The end of the longest run of whole lines from `begin` that fits one write. */
    std::size_t chunkEnd (std::string_view text, std::size_t begin)
    {
        const auto limit = begin + ChainTraceFiles::appendChunkSize;

        if (limit >= text.size())
            return text.size();

        // The search runs backwards and may find a feed before `begin`. Accepting the one just
        // before it would return `begin` itself, and the append loop would never advance. A feed
        // at limit - 1 gives a chunk of exactly appendChunkSize bytes.
        const auto lastFeed = text.rfind ('\n', limit - 1);

        if (lastFeed != std::string_view::npos && lastFeed >= begin)
            return lastFeed + 1;

        // A single line longer than a chunk still goes out whole.
        const auto feed = text.find ('\n', limit);
        return feed == std::string_view::npos ? text.size() : feed + 1;
    }
}

std::optional<fs::path> ChainTraceFiles::readerFile()
{
    if (auto folder = platform::UserFolders::applicationData())
        return *folder / chainReaderFileName;

    return std::nullopt;
}

bool ChainTraceFiles::appendWholeLines (const fs::path& file, std::string_view text)
{
    std::string bytes;
    bytes.reserve (text.size());

    for (char c : text)
        if (c != '\r')
            bytes += c;

    // Returns before the file is opened, so text that is empty or only carriage returns succeeds
    // without creating a file.
    if (bytes.empty())
        return true;

    platform::FileDescriptor descriptor (platform::openFileNoFollow (file, O_WRONLY | O_APPEND | O_CREAT));

    if (! descriptor.isOpen())
        return false;

    for (std::size_t begin = 0; begin < bytes.size();)
    {
        const auto end = chunkEnd (bytes, begin);

        // Chunks written before a failure stay in the file, so false can mean that part of the
        // text was appended.
        if (! descriptor.writeAll (bytes.data() + begin, end - begin))
            return false;

        begin = end;
    }

    return true;
}

bool ChainTraceFiles::appendToReaderFile (std::string_view text)
{
    const auto folder = platform::UserFolders::ensureApplicationData();
    return folder && appendWholeLines (*folder / chainReaderFileName, text);
}

bool ChainTraceFiles::replaceFile (const fs::path& file, std::string_view contents)
{
    // mkostemp overwrites the X's in place, so `pattern` afterwards holds the real name that the
    // rename and the unlink need.
    std::string pattern = file.string() + ".XXXXXX";
    platform::FileDescriptor descriptor (::mkostemp (pattern.data(), O_CLOEXEC));

    if (! descriptor.isOpen())
        return false;

    const bool written = descriptor.writeAll (contents.data(), contents.size());
    descriptor = platform::FileDescriptor();

    // rename replaces a link at the target rather than writing through it.
    if (! written || ::rename (pattern.c_str(), file.c_str()) != 0)
    {
        ::unlink (pattern.c_str());
        return false;
    }

    return true;
}

bool ChainTraceFiles::startReaderFile()
{
    const auto folder = platform::UserFolders::ensureApplicationData();
    return folder && replaceFile (*folder / chainReaderFileName, std::string (chainReaderHeaderLine) + "\n");
}

} // namespace tonvo::platform
