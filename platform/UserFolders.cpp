#include "platform/UserFolders.h"

#include "platform/Environment.h"

#include <cerrno>
#include <fcntl.h>
#include <pwd.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace tonvo::platform
{

namespace fs = std::filesystem;

namespace
{
    constexpr const char* folderName = "TONVO";

    std::optional<fs::path> absoluteFromEnvironment (const char* name)
    {
        // Relative values are invalid by the XDG rules and would depend on the host's
        // working folder, so they count as unset.
        if (auto value = environmentValue (name); value && ! value->empty() && (*value)[0] == '/')
            return fs::path (*value);

        return std::nullopt;
    }

    std::optional<fs::path> homeFolder()
    {
        if (auto home = absoluteFromEnvironment ("HOME"))
            return home;

        if (const passwd* entry = getpwuid (geteuid()); entry != nullptr && entry->pw_dir != nullptr
                                                          && entry->pw_dir[0] == '/')
            return fs::path (entry->pw_dir);

        return std::nullopt;
    }

    /** Makes the folder if needed and checks that it is a real folder of ours, closed to others. */
    bool ensurePrivateFolder (const fs::path& folder)
    {
        if (::mkdir (folder.c_str(), 0700) != 0 && errno != EEXIST)
            return false;

        struct stat info {};

        if (::lstat (folder.c_str(), &info) != 0)
            return false;

        if (! S_ISDIR (info.st_mode) || info.st_uid != geteuid())
            return false; // a link, a file, or somebody else's folder

        if ((info.st_mode & 077) != 0 && ::chmod (folder.c_str(), 0700) != 0)
            return false;

        return true;
    }
}

std::optional<fs::path> UserFolders::applicationData()
{
    if (auto config = absoluteFromEnvironment ("XDG_CONFIG_HOME"))
        return *config / folderName;

    if (auto home = homeFolder())
        return *home / ".config" / folderName;

    return std::nullopt;
}

std::optional<fs::path> UserFolders::ensureApplicationData()
{
    auto folder = applicationData();

    if (! folder)
        return std::nullopt;

    std::error_code error;
    fs::create_directories (folder->parent_path(), error);

    if (::mkdir (folder->c_str(), 0700) != 0 && errno != EEXIST)
        return std::nullopt;

    if (! fs::is_directory (*folder, error))
        return std::nullopt;

    // A folder left open to others (made by an older version, or by hand) is closed
    // when it is ours; a link to a folder is left as the user made it.
    struct stat info {};

    if (::lstat (folder->c_str(), &info) == 0 && S_ISDIR (info.st_mode) && info.st_uid == ::geteuid()
        && (info.st_mode & 077) != 0)
        ::chmod (folder->c_str(), 0700);

    return folder;
}

std::optional<fs::path> UserFolders::privateTemporary()
{
    fs::path folder;

    if (auto runtime = absoluteFromEnvironment ("XDG_RUNTIME_DIR"))
    {
        folder = *runtime / folderName;
    }
    else
    {
        const fs::path base = absoluteFromEnvironment ("TMPDIR").value_or (fs::path ("/tmp"));
        folder = base / (std::string (folderName) + "-" + std::to_string ((unsigned long) geteuid()));
    }

    if (! ensurePrivateFolder (folder))
        return std::nullopt;

    return folder;
}

//==============================================================================
namespace
{
    int openIfRegular (const fs::path& file, int flags)
    {
        // O_NONBLOCK: opening a pipe for writing fails at once without a reader, and for
        // reading returns at once; either way it is refused below. On a regular file the
        // flag changes nothing.
        const int descriptor = ::open (file.c_str(), flags | O_CLOEXEC | O_NONBLOCK, 0600);

        if (descriptor < 0)
            return -1;

        struct stat info {};

        if (::fstat (descriptor, &info) != 0 || ! S_ISREG (info.st_mode))
        {
            ::close (descriptor);
            errno = EINVAL;
            return -1;
        }

        return descriptor;
    }
}

int openFileNoFollow (const fs::path& file, int flags)
{
    return openIfRegular (file, flags | O_NOFOLLOW);
}

int openRegularFile (const fs::path& file, int flags)
{
    return openIfRegular (file, flags);
}

bool isRegularFileOrAbsent (const fs::path& file, bool followLinks)
{
    struct stat info {};
    const int result = followLinks ? ::stat (file.c_str(), &info) : ::lstat (file.c_str(), &info);

    if (result != 0)
        return errno == ENOENT;

    return S_ISREG (info.st_mode);
}

void makePrivateFile (const fs::path& file)
{
    struct stat info {};

    if (::lstat (file.c_str(), &info) == 0 && S_ISREG (info.st_mode) && info.st_uid == ::geteuid()
        && (info.st_mode & 07777) != 0600)
        ::chmod (file.c_str(), 0600);
}

FileDescriptor::~FileDescriptor()
{
    if (descriptor >= 0)
        ::close (descriptor);
}

FileDescriptor::FileDescriptor (FileDescriptor&& other) noexcept
    : descriptor (other.descriptor)
{
    other.descriptor = -1;
}

FileDescriptor& FileDescriptor::operator= (FileDescriptor&& other) noexcept
{
    if (this != &other)
    {
        if (descriptor >= 0)
            ::close (descriptor);

        descriptor = other.descriptor;
        other.descriptor = -1;
    }

    return *this;
}

bool FileDescriptor::writeAll (const void* data, std::size_t size) noexcept
{
    auto* bytes = static_cast<const char*> (data);

    while (size > 0)
    {
        const auto written = ::write (descriptor, bytes, size);

        if (written < 0)
        {
            if (errno == EINTR)
                continue;

            return false;
        }

        bytes += written;
        size -= (std::size_t) written;
    }

    return true;
}

} // namespace tonvo::platform
