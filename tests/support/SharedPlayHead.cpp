/*
 * Maps one small file of atomic words into each process that opens it, so a store made by one
 * process is seen by the others without messages between them.
 */
#include "tests/support/SharedPlayHead.h"

#include <fcntl.h>
#include <new>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tonvo::test
{

std::unique_ptr<SharedPlayHead> SharedPlayHead::create (const std::filesystem::path& file)
{
    return map (file, true);
}

std::unique_ptr<SharedPlayHead> SharedPlayHead::open (const std::filesystem::path& file)
{
    return map (file, false);
}

std::unique_ptr<SharedPlayHead> SharedPlayHead::map (const std::filesystem::path& file, bool create)
{
    const int fd = ::open (file.c_str(), create ? (O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC) : (O_RDWR | O_CLOEXEC), 0600);

    if (fd < 0)
        return nullptr;

    struct stat info {};
    // The new file grows from empty to the size of the words. An opener insists on exactly that
    // size, because touching mapped pages past a file's end raises SIGBUS. The mapping outlives
    // the descriptor, which can therefore be closed at once.
    const bool sized = create ? ::ftruncate (fd, (off_t) sizeof (Words)) == 0
                              : ::fstat (fd, &info) == 0 && (size_t) info.st_size == sizeof (Words);
    void* view = sized ? ::mmap (nullptr, sizeof (Words), PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0) : MAP_FAILED;
    ::close (fd);

    if (view == MAP_FAILED)
        return nullptr;

    // The creator constructs the words in the zeroed file; the others take them as they are.
    auto* words = create ? new (view) Words() : static_cast<Words*> (view);
    // The atomics are trivially destructible, so unmapping is enough at the end, and the file
    // itself stays.
    return std::unique_ptr<SharedPlayHead> (new SharedPlayHead (words));
}

SharedPlayHead::~SharedPlayHead()
{
    ::munmap (mapped, sizeof (Words));
}

} // namespace tonvo::test
