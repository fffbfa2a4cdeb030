#include "reader/SlotOwnerLocks.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tonvo::reader
{

namespace
{
    constexpr off_t fileBytes = (off_t) sizeof (SlotOwnerRecords);

    // A file we may trust: a regular file of ours that nobody else can read or write.
    bool isOurs (const struct stat& info) noexcept
    {
        return S_ISREG (info.st_mode)
            && info.st_uid == ::geteuid()
            && (info.st_mode & (S_IRWXG | S_IRWXO)) == 0;
    }

    bool isSlot (int slot) noexcept
    {
        return slot >= 0 && slot < SlotOwnerRecords::slotCount;
    }

    // One byte per slot; the records overlap the locked bytes, which is fine for
    // advisory locks.
    int lockCommand (int fd, int command, short type, int slot, struct flock* result = nullptr) noexcept
    {
        struct flock request {};
        request.l_type = type;
        request.l_whence = SEEK_SET;
        request.l_start = slot;
        request.l_len = 1;
        request.l_pid = 0;

        int outcome;

        do
            outcome = ::fcntl (fd, command, &request);
        while (outcome != 0 && errno == EINTR);

        if (result != nullptr)
            *result = request;

        return outcome;
    }

    bool sizeFile (int fd, bool emptyFirst) noexcept
    {
        return (! emptyFirst || ::ftruncate (fd, 0) == 0)
            && ::ftruncate (fd, fileBytes) == 0
            && ::posix_fallocate (fd, 0, fileBytes) == 0;
    }
}

//==============================================================================
std::string SlotOwnerLocks::nameFor (const std::string& blockName)
{
    return blockName + ".lock";
}

SlotOwnerLocks::~SlotOwnerLocks()
{
    close();
}

bool SlotOwnerLocks::open (const std::string& blockName, Access access)
{
    close();

    const bool forWriting = access != Access::reading;
    const int flags = (forWriting ? O_RDWR | O_CREAT : O_RDONLY) | O_CLOEXEC;

    // glibc opens shared-memory objects with O_NOFOLLOW.
    const int fd = ::shm_open (nameFor (blockName).c_str(), flags, S_IRUSR | S_IWUSR);

    if (fd < 0)
        return false;

    struct stat info {};
    bool usable = ::fstat (fd, &info) == 0 && isOurs (info) && info.st_nlink == 1;

    // The alone writer starts the records afresh with the block; a writer joining a
    // block whose creator did not make the file gives it its size.
    if (usable && access == Access::resetting)
        usable = sizeFile (fd, true);
    else if (usable && forWriting && info.st_size < fileBytes)
        usable = sizeFile (fd, false);

    usable = usable && ::fstat (fd, &info) == 0 && info.st_size == fileBytes;

    void* mapped = usable ? ::mmap (nullptr, (size_t) fileBytes, forWriting ? PROT_READ | PROT_WRITE : PROT_READ,
                                    MAP_SHARED, fd, 0)
                          : MAP_FAILED;

    if (mapped == MAP_FAILED)
    {
        ::close (fd);
        return false;
    }

    descriptor = fd;
    records = static_cast<SlotOwnerRecords*> (mapped);
    writable = forWriting;
    return true;
}

void SlotOwnerLocks::close() noexcept
{
    if (records != nullptr)
        ::munmap (records, (size_t) fileBytes);

    if (descriptor >= 0)
        ::close (descriptor);

    records = nullptr;
    descriptor = -1;
    writable = false;
}

void SlotOwnerLocks::remove (const std::string& blockName) noexcept
{
    ::shm_unlink (nameFor (blockName).c_str());
}

//==============================================================================
bool SlotOwnerLocks::hold (int slot, std::uint64_t ownerId) noexcept
{
    if (! isOpen() || ! writable || ! isSlot (slot) || ownerId == 0
        || lockCommand (descriptor, F_OFD_SETLK, F_WRLCK, slot) != 0)
        return false;

    // Recorded only under the lock: a record that names the owner always has the lock
    // held while the owner lives.
    records->owner[slot].store (ownerId, std::memory_order_release);
    return true;
}

void SlotOwnerLocks::letGo (int slot, std::uint64_t ownerId) noexcept
{
    if (! isOpen() || ! writable || ! isSlot (slot))
        return;

    // The record goes first, so that nobody takes a live owner that lets go for dead.
    std::uint64_t expected = ownerId;
    records->owner[slot].compareExchange (expected, 0);
    lockCommand (descriptor, F_OFD_SETLK, F_UNLCK, slot);
}

bool SlotOwnerLocks::isDead (int slot, std::uint64_t ownerId) const noexcept
{
    return isOpen() && isSlot (slot) && ownerId != 0
        && records->owner[slot].load (std::memory_order_acquire) == ownerId
        && ! isLockedByAnother (slot);
}

bool SlotOwnerLocks::isLockedByAnother (int slot) const noexcept
{
    // A Reader holds a write lock, which is what a read lock would conflict with. When
    // the kernel cannot answer, the owner counts as alive: heartbeats decide then.
    struct flock found {};

    if (lockCommand (descriptor, F_OFD_GETLK, F_RDLCK, slot, &found) != 0)
        return true;

    return found.l_type != F_UNLCK;
}

} // namespace tonvo::reader
