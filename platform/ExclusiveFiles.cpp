/*
 * Creates, moves, replaces and reads files by way of descriptors and system calls, so that the
 * check and the use concern the same file. replaceWith takes its temporary file from createHidden
 * and hands it to removeOwn when writing, flushing or renaming fails; moveWithoutReplacing and
 * readRegularFile work on their own. Failures come back as an empty optional, false or a Move
 * value.
 */
#include "platform/ExclusiveFiles.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace tonvo::platform
{

namespace fs = std::filesystem;

namespace
{
    // Device and inode together identify a file. lstat looks at the name itself, so a link put
    // there compares as a link even if it leads to the open file.
    bool sameFile (int descriptor, const fs::path& path)
    {
        struct stat open {}, named {};
        return ::fstat (descriptor, &open) == 0 && ::lstat (path.c_str(), &named) == 0
               && open.st_dev == named.st_dev && open.st_ino == named.st_ino;
    }
}

std::optional<ExclusiveFiles::Temporary> ExclusiveFiles::createHidden (const fs::path& folder, std::string_view stem,
                                                                       std::string_view suffix)
{
    std::string name (1, '.');
    // mkostemps needs the six X directly before the suffix, whose length it is told: stem "a" and
    // suffix ".tmp" give ".a-XXXXXX.tmp".
    name.append (stem).append ("-XXXXXX").append (suffix);
    auto pattern = (folder / name).string();

    // mkostemps creates the file exclusively (O_EXCL): a name already taken, a link
    // among them, is never opened.
    const int descriptor = ::mkostemps (pattern.data(), static_cast<int> (suffix.size()), O_CLOEXEC);

    if (descriptor < 0)
        return std::nullopt;

    Temporary file;
    file.descriptor = FileDescriptor (descriptor);
    // mkostemps has overwritten the X in place, so pattern now holds the real name.
    file.path = pattern;
    return file;
}

void ExclusiveFiles::removeOwn (const Temporary& file)
{
    if (file.descriptor.isOpen() && sameFile (file.descriptor.get(), file.path))
        ::unlink (file.path.c_str());
}

ExclusiveFiles::Move ExclusiveFiles::moveWithoutReplacing (const fs::path& from, const fs::path& to)
{
    if (::renameat2 (AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0)
        return Move::moved;

    if (errno == EEXIST)
        return Move::taken;

    // Only these two errors mean that the flag is unsupported; with any other the move itself
    // failed, and the fallback is not tried.
    if (errno != EINVAL && errno != ENOSYS)
        return Move::failed;

    // A file system without the flag: a hard link never replaces an existing name.
    if (::link (from.c_str(), to.c_str()) != 0)
        return errno == EEXIST ? Move::taken : Move::failed;

    ::unlink (from.c_str());
    return Move::moved;
}

bool ExclusiveFiles::replaceWith (const fs::path& target, const void* data, std::size_t size)
{
    // The target's own folder keeps both names on one file system, which rename requires.
    auto temporary = createHidden (target.parent_path(), target.filename().string(), ".tmp");

    if (! temporary)
        return false;

    // Flushed before the rename, so that the target's name does not come to lead to bytes the disk
    // never received.
    const bool written = temporary->descriptor.writeAll (data, size) && ::fsync (temporary->descriptor.get()) == 0;

    // rename replaces a link in the target's place itself, never the file it leads to.
    if (written && ::rename (temporary->path.c_str(), target.c_str()) == 0)
        return true;

    removeOwn (*temporary);
    return false;
}

std::optional<std::string> ExclusiveFiles::readRegularFile (const fs::path& file, std::size_t limit)
{
    FileDescriptor descriptor (openFileNoFollow (file, O_RDONLY | O_NONBLOCK));

    if (! descriptor.isOpen())
        return std::nullopt;

    struct stat info {};

    if (::fstat (descriptor.get(), &info) != 0 || ! S_ISREG (info.st_mode) || (std::uint64_t) info.st_size > limit)
        return std::nullopt;

    std::string bytes;
    char chunk[64 * 1024];

    for (;;)
    {
        const auto got = ::read (descriptor.get(), chunk, sizeof (chunk));

        if (got < 0 && errno == EINTR)
            continue;

        if (got < 0)
            return std::nullopt;

        if (got == 0)
            return bytes;

        // The file may have grown since fstat, so the limit is checked again on the bytes really
        // read: with a limit of 10, 8 held and 3 more are refused, 8 and 2 pass.
        if (bytes.size() + (std::size_t) got > limit)
            return std::nullopt;

        bytes.append (chunk, (std::size_t) got);
    }
}

} // namespace tonvo::platform
