#pragma once

#include <filesystem>
#include <optional>

namespace tonvo::platform
{

//==============================================================================
/** The per-user folders the plug-ins write to.

    Application data (settings, tolerance cache, chain and diagnostic files) lives in
    $XDG_CONFIG_HOME/TONVO, else ~/.config/TONVO. Probe files live in a private
    temporary folder: $XDG_RUNTIME_DIR/TONVO when the session has a runtime folder,
    else ${TMPDIR:-/tmp}/TONVO-<uid>. A shared /tmp is open to every user, so that
    folder is only used when it is a real folder owned by us and closed to others.
*/
struct UserFolders
{
    /** The application-data folder, not created; nothing when no home can be found. */
    static std::optional<std::filesystem::path> applicationData();

    /** The application-data folder, created (0700) when missing; nothing on failure. */
    static std::optional<std::filesystem::path> ensureApplicationData();

    /** The private temporary folder, created 0700 when missing. Nothing when it cannot
        be made, or when what is there is a link, not a folder, or not ours. */
    static std::optional<std::filesystem::path> privateTemporary();
};

//==============================================================================
/** Opens a file without following a symbolic link in its last component, close-on-exec
    and non-blocking, and keeps it only when it is a regular file: a pipe, a device or
    a folder planted at the path is refused at once (errno EINVAL) before anything is
    read or written, instead of stalling the caller. New files get mode 0600. Returns
    the descriptor, or -1 with errno set. */
int openFileNoFollow (const std::filesystem::path& file, int flags);

/** The same for a file the user chose (an audio file): a link to a regular file is
    followed. */
int openRegularFile (const std::filesystem::path& file, int flags);

/** True when nothing is at the path, or a regular file (through a link when links are
    followed); a pipe, device or folder is not. For files a library opens by name,
    which cannot be opened non-blocking. */
bool isRegularFileOrAbsent (const std::filesystem::path& file, bool followLinks);

/** Gives the file mode 0600 when it is a regular file of ours (not through a link). */
void makePrivateFile (const std::filesystem::path& file);

/** Closes a descriptor when it goes out of scope. */
class FileDescriptor
{
public:
    FileDescriptor() noexcept = default;
    explicit FileDescriptor (int fd) noexcept : descriptor (fd) {}
    ~FileDescriptor();

    FileDescriptor (FileDescriptor&& other) noexcept;
    FileDescriptor& operator= (FileDescriptor&& other) noexcept;
    FileDescriptor (const FileDescriptor&) = delete;
    FileDescriptor& operator= (const FileDescriptor&) = delete;

    bool isOpen() const noexcept { return descriptor >= 0; }
    int get() const noexcept     { return descriptor; }

    /** Writes all of the bytes with as few calls as the kernel allows; false on error. */
    bool writeAll (const void* data, std::size_t size) noexcept;

private:
    int descriptor = -1;
};

} // namespace tonvo::platform
