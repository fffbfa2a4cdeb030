#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <cstring>
#include <type_traits>

namespace tonvo::platform
{

//==============================================================================
/** A small plain value handed from one writer thread to readers on other threads
    without a lock: the writer stores it between two steps of a sequence counter, and
    a reader keeps its copy only when the counter was even and unchanged around it.
    Neither side waits or allocates, so the audio thread can be either. One writer at
    a time; several writers must be serialised by their caller.
*/
template <typename T>
class SeqLockedCopy
{
public:
    static_assert (std::is_trivially_copyable_v<T>);

    /** Holds a value-initialised T. */
    SeqLockedCopy() noexcept { store (T {}); }

    /** Writer: replaces the value. */
    void store (const T& value) noexcept
    {
        Words raw {};
        std::memcpy (raw.data(), &value, sizeof (T));

        const auto start = sequence.load (std::memory_order_relaxed);
        sequence.store (start + 1, std::memory_order_relaxed);
        std::atomic_thread_fence (std::memory_order_release);

        for (std::size_t i = 0; i < wordCount; ++i)
            words[i].store (raw[i], std::memory_order_relaxed);

        sequence.store (start + 2, std::memory_order_release);
    }

    /** Reader: copies the value into `value` when it can be copied whole; false (and
        `value` left alone) while the writer is at work. */
    bool load (T& value) const noexcept
    {
        const auto before = sequence.load (std::memory_order_acquire);

        if ((before & 1u) != 0)
            return false;

        Words raw;

        for (std::size_t i = 0; i < wordCount; ++i)
            raw[i] = words[i].load (std::memory_order_relaxed);

        std::atomic_thread_fence (std::memory_order_acquire);

        if (sequence.load (std::memory_order_relaxed) != before)
            return false;

        std::memcpy (static_cast<void*> (&value), raw.data(), sizeof (T));
        return true;
    }

private:
    static constexpr std::size_t wordCount = (sizeof (T) + sizeof (std::uint64_t) - 1) / sizeof (std::uint64_t);
    using Words = std::array<std::uint64_t, wordCount>;

    std::atomic<std::uint32_t> sequence { 0 };
    std::array<std::atomic<std::uint64_t>, wordCount> words {};
};

} // namespace tonvo::platform
