/*
 * Hands out shared-memory names that no other running test uses, and removes the block and its
 * lock file under them before and after use. The process id separates test processes and the
 * counter separates names within one.
 */
#include "tests/reader/support/ScratchBlock.h"

#include "reader/SlotOwnerLocks.h"

#include <atomic>
#include <cerrno>
#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

namespace tonvo::test
{

namespace
{
    std::atomic<int> counter { 0 };
}

ScratchBlockName::ScratchBlockName()
    : name ("/TONVO_test." + std::to_string ((long) ::getpid()) + "." + std::to_string (++counter))
{
    ::shm_unlink (name.c_str());
    ::shm_unlink (lockName().c_str());
}

ScratchBlockName::~ScratchBlockName()
{
    ::shm_unlink (name.c_str());
    ::shm_unlink (lockName().c_str());
}

std::string ScratchBlockName::lockName() const
{
    return tonvo::reader::SlotOwnerLocks::nameFor (name);
}

bool ScratchBlockName::lockFileExists() const
{
    // Without O_CREAT the open only looks, and fails when the name is missing.
    const int fd = ::shm_open (lockName().c_str(), O_RDONLY | O_CLOEXEC, 0);

    if (fd < 0)
        return false;

    ::close (fd);
    return true;
}

bool ScratchBlockName::exists() const
{
    const int fd = ::shm_open (name.c_str(), O_RDONLY | O_CLOEXEC, 0);

    if (fd < 0)
        return false;

    ::close (fd);
    return true;
}

std::filesystem::path ScratchBlockName::path() const
{
    // The leading slash goes, because appending an absolute path would replace /dev/shm.
    return std::filesystem::path ("/dev/shm") / name.substr (1);
}

} // namespace tonvo::test
