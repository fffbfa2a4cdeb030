#include "reader/ChannelSlotMemory.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tonvo::reader
{

namespace
{
    constexpr off_t blockBytes = (off_t) sizeof (ChannelSlotBlock);

    // Each retry follows a last holder that unlinked the block while we waited for
    // our lock; a handful is plenty even with many Readers starting at once.
    constexpr int openAttempts = 16;

    int lockFile (int fd, int operation) noexcept
    {
        int result;

        do
            result = ::flock (fd, operation);
        while (result != 0 && errno == EINTR);

        return result;
    }

    // A block we may trust with our sessions: a regular file of ours that nobody else
    // can read. Another user could have created an object under our name in the
    // shared /dev/shm; we never attach to it.
    bool isOurs (const struct stat& info) noexcept
    {
        return S_ISREG (info.st_mode)
            && info.st_uid == ::geteuid()
            && (info.st_mode & (S_IRWXG | S_IRWXO)) == 0;
    }

    // Gives up this holder's lock and descriptor. The holder that can take the
    // exclusive lock now is the last one: it removes the name, as the system frees a
    // named mapping when its last view closes. The name is only removed while it
    // still names our object (link count 1). The lock file goes first: whoever
    // creates the next block must find no lock file of this one.
    void releaseHold (int fd, const std::string& blockName) noexcept
    {
        if (lockFile (fd, LOCK_EX | LOCK_NB) == 0)
        {
            struct stat info {};

            if (::fstat (fd, &info) == 0 && info.st_nlink == 1)
            {
                tonvo::reader::SlotOwnerLocks::remove (blockName);
                ::shm_unlink (blockName.c_str());
            }
        }

        ::close (fd);
    }
}

//==============================================================================
std::string ChannelSlotMemory::defaultName()
{
    return "/TONVO_SharedMemory_V18." + std::to_string ((unsigned long) ::getuid());
}

ChannelSlotMemory::ChannelSlotMemory (std::string nameToUse)
    : blockName (std::move (nameToUse))
{
}

ChannelSlotMemory::~ChannelSlotMemory()
{
    close();
}

bool ChannelSlotMemory::openForWriting()
{
    return open (Access::createForWriting);
}

bool ChannelSlotMemory::openForReading()
{
    return open (Access::existingForReading);
}

void ChannelSlotMemory::close()
{
    unmapAndRelease();
}

std::optional<std::uint32_t> ChannelSlotMemory::incrementCaptureGeneration (const std::string& nameToUse)
{
    ChannelSlotMemory briefly (nameToUse);

    if (! briefly.open (Access::existingForWriting))
        return std::nullopt;

    return briefly.view.load()->header.capture_generation.fetchAdd (1) + 1;
}

//==============================================================================
ChannelSlotBlock* ChannelSlotMemory::writableBlock() noexcept
{
    return isWritable() ? view.load (std::memory_order_acquire) : nullptr;
}

const ChannelSlot* ChannelSlotMemory::slot (int index) const noexcept
{
    const auto* mapped = block();

    if (mapped == nullptr || index < 0 || index >= ChannelSlotBlock::slotCount)
        return nullptr;

    return &mapped->slots[index];
}

ChannelSlot* ChannelSlotMemory::writableSlot (int index) noexcept
{
    auto* mapped = writableBlock();

    if (mapped == nullptr || index < 0 || index >= ChannelSlotBlock::slotCount)
        return nullptr;

    return &mapped->slots[index];
}

std::uint32_t ChannelSlotMemory::captureGeneration() const noexcept
{
    const auto* mapped = block();
    return mapped != nullptr ? mapped->header.capture_generation.load (std::memory_order_acquire) : 0;
}

std::optional<std::uint32_t> ChannelSlotMemory::lastSchemaSeen() const noexcept
{
    if (schemaSeen < 0)
        return std::nullopt;

    return (std::uint32_t) schemaSeen;
}

//==============================================================================
bool ChannelSlotMemory::open (Access access)
{
    if (isMapped())
        return true;

    writable.store (access != Access::existingForReading, std::memory_order_release);

    for (int attempt = 0; attempt < openAttempts; ++attempt)
    {
        bool retry = false;

        if (mapOnce (access, retry))
            return true;

        if (! retry)
            return false;
    }

    return false;
}

bool ChannelSlotMemory::mapOnce (Access access, bool& retry)
{
    const bool forWriting = access != Access::existingForReading;
    const bool creating = access == Access::createForWriting;
    const int flags = (forWriting ? O_RDWR : O_RDONLY) | (creating ? O_CREAT : 0) | O_CLOEXEC;

    // glibc opens shared-memory objects with O_NOFOLLOW.
    const int fd = ::shm_open (blockName.c_str(), flags, S_IRUSR | S_IWUSR);

    if (fd < 0)
    {
        schemaSeen = -1;
        return false;
    }

    // Before we hold a lock, or when the object is not ours, we leave the name alone.
    auto giveUp = [&] (bool holding)
    {
        if (holding)
            releaseHold (fd, blockName);
        else
            ::close (fd);

        return false;
    };

    // Only a writer may claim to be alone: a reader never creates or repairs the block.
    const bool alone = creating && lockFile (fd, LOCK_EX | LOCK_NB) == 0;

    // Without the exclusive lock we wait for a shared one; a creator holds the
    // exclusive lock only while it prepares the block.
    if (! alone && lockFile (fd, LOCK_SH) != 0)
        return giveUp (false);

    struct stat info {};

    if (::fstat (fd, &info) != 0)
        return giveUp (true);

    if (info.st_nlink == 0)
    {
        // Its last holder unlinked it while we waited for the lock: start over, so
        // that we find (or make) the block everybody else will use.
        retry = true;
        return giveUp (false);
    }

    // More than one name for the block means someone linked it elsewhere; a wrong
    // owner or mode means it is not ours to use.
    if (info.st_nlink != 1 || ! isOurs (info))
        return giveUp (false);

    if (alone)
    {
        // Nobody else holds it: a new object, or one a crashed session left behind.
        // Either way it starts as a zero-filled block of the right size, and its pages
        // are reserved now so that a full /dev/shm fails here, not later in the audio
        // thread with SIGBUS.
        if (::ftruncate (fd, 0) != 0 || ::ftruncate (fd, blockBytes) != 0
            || ::posix_fallocate (fd, 0, blockBytes) != 0)
            return giveUp (true);
    }
    else if (info.st_size != blockBytes)
    {
        return giveUp (false);
    }

    void* mapped = ::mmap (nullptr, (size_t) blockBytes, forWriting ? PROT_READ | PROT_WRITE : PROT_READ, MAP_SHARED, fd, 0);

    if (mapped == MAP_FAILED)
        return giveUp (alone);

    auto* mappedBlock = static_cast<ChannelSlotBlock*> (mapped);
    auto& schema = mappedBlock->header.wire_schema_version;

    if (creating)
    {
        // A new block is stamped by the first Reader that maps it.
        std::uint32_t expected = 0;
        schema.compareExchange (expected, ChannelSlotHeader::schemaVersion);
    }

    schemaSeen = schema.load (std::memory_order_acquire);

    if (schemaSeen != ChannelSlotHeader::schemaVersion)
    {
        ::munmap (mapped, (size_t) blockBytes);
        return giveUp (true);
    }

    // The lock file is opened only while we hold the block, so that it always belongs
    // to the block under the name. Alone, we start its records afresh, before anybody
    // else can join. Only Readers lock slots; the main plug-in, also in its brief
    // writable view, only reads. Without the file the block still works, on
    // heartbeats alone.
    using OwnerLockAccess = tonvo::reader::SlotOwnerLocks::Access;
    ownerLocks.open (blockName, alone ? OwnerLockAccess::resetting
                                      : creating ? OwnerLockAccess::writing : OwnerLockAccess::reading);

    // The creator now joins the other holders. Linux converts a flock atomically with
    // respect to other lockers, and nobody can conflict with a shared lock anyway.
    if (alone && lockFile (fd, LOCK_SH) != 0)
    {
        ownerLocks.close();
        ::munmap (mapped, (size_t) blockBytes);
        return giveUp (true);
    }

    descriptor = fd;
    view.store (mappedBlock, std::memory_order_release);
    return true;
}

void ChannelSlotMemory::unmapAndRelease() noexcept
{
    auto* mapped = view.exchange (nullptr, std::memory_order_acq_rel);

    if (mapped == nullptr)
        return;

    // Our owner locks go before our hold on the block, which may remove both names.
    ownerLocks.close();
    ::munmap (mapped, (size_t) blockBytes);
    releaseHold (descriptor, blockName);
    descriptor = -1;
}

} // namespace tonvo::reader
