#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <filesystem>
#include <memory>

namespace tonvo::test
{

//==============================================================================
/** A host transport shared by several processes through a small file of the test's
    own, mapped by each: the test moves the play head, and every host process plays
    its blocks up to it on the same timeline and says how far it got. The words are
    lock-free atomics, so they work across processes.
*/
class SharedPlayHead
{
public:
    /** The most host processes one play head drives. */
    static constexpr int maxHosts = 4;

    /** The words in the file. */
    struct Words
    {
        std::atomic<std::int64_t> target { 0 };      ///< every host plays up to this timeline sample
        std::atomic<std::int32_t> playing { 0 };     ///< the transport runs
        std::atomic<std::int32_t> quit { 0 };        ///< the hosts end
        std::array<std::atomic<std::int64_t>, maxHosts> reached {};   ///< each host's timeline position
    };

    static_assert (std::atomic<std::int64_t>::is_always_lock_free && std::atomic<std::int32_t>::is_always_lock_free);

    /** Creates the file (replacing one there) with the transport stopped at 0. */
    static std::unique_ptr<SharedPlayHead> create (const std::filesystem::path& file);
    /** Maps an existing file; nullptr when it is missing or of another size. */
    static std::unique_ptr<SharedPlayHead> open (const std::filesystem::path& file);

    ~SharedPlayHead();

    /** The shared words. */
    Words& words() noexcept   { return *mapped; }

private:
    explicit SharedPlayHead (Words* words) noexcept : mapped (words) {}
    static std::unique_ptr<SharedPlayHead> map (const std::filesystem::path& file, bool create);

    Words* mapped;
};

} // namespace tonvo::test
