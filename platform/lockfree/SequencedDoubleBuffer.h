#pragma once

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdint>
#include <cstring>
#include <type_traits>

namespace tonvo::platform
{

//==============================================================================
/** Hands a plain value from one writer thread (the audio thread) to readers on any
    other thread without a lock: two buffers, one sequence counter per buffer and an
    index naming the buffer readers take.

    The writer only ever writes the buffer the index does not name, making its counter
    odd for the duration of the write, and then points the index at it. A reader copies
    the named buffer and keeps the copy only when that buffer's counter was even before
    the copy and unchanged after it; it tries at most `maxReadAttempts` times and never
    waits, so the audio thread is never held up by a reader and a reader never blocks.

    The counters only ever increase, also across `reset`: a reader that started a copy
    before a reset must see its counter change, which a counter set back to 0 could hide.

    The buffers are held as atomic words so that the racing copy is defined behaviour
    (and clean under the thread sanitizer); a value must be trivially copyable.
*/
template <typename Value>
class SequencedDoubleBuffer
{
    static_assert (std::is_trivially_copyable_v<Value>, "values cross threads by plain copy");

public:
    /** Attempts a reader makes before it reports the value unavailable. */
    static constexpr int maxReadAttempts = 4;

    /** Both buffers start with the given value; readers take buffer 0. */
    explicit SequencedDoubleBuffer (const Value& initial = Value {}) noexcept
    {
        for (auto& buffer : buffers)
            storeWords (buffer, initial);
    }

    SequencedDoubleBuffer (const SequencedDoubleBuffer&) = delete;
    SequencedDoubleBuffer& operator= (const SequencedDoubleBuffer&) = delete;

    //==============================================================================
    /** Writer: publishes a new value; readers see it from their next attempt on. */
    void publish (const Value& value) noexcept
    {
        const int target = 1 - active.load (std::memory_order_relaxed);
        writeBuffer (target, value);
        active.store (target, std::memory_order_release);
    }

    /** Writer: both buffers take the value and readers go back to buffer 0. Each buffer
        is rewritten under its counter, so a reader in the middle of a copy discards it. */
    void reset (const Value& value) noexcept
    {
        writeBuffer (1, value);
        active.store (1, std::memory_order_release);
        writeBuffer (0, value);
        active.store (0, std::memory_order_release);
    }

    //==============================================================================
    /** Reader: a consistent copy of the published value into the destination. False
        when every attempt met a write in progress; the destination is then untouched. */
    bool read (Value& destination) const noexcept
    {
        for (int attempt = 0; attempt < maxReadAttempts; ++attempt)
        {
            const int index = active.load (std::memory_order_acquire);
            const auto& buffer = buffers[(size_t) index];
            const auto before = buffer.sequence.load (std::memory_order_acquire);

            if ((before & 1u) != 0)
                continue;

            // Acquire loads of the words: a word of a newer write brings the odd count
            // that preceded it, which the second look at the counter then sees.
            Words copy;

            for (size_t i = 0; i < wordCount; ++i)
                copy[i] = buffer.words[i].load (std::memory_order_acquire);

            // The buffer must still be the one readers are pointed at: a buffer the
            // writer has just filled but not yet named holds a newer value than the
            // index, and taking it would let the next read go back in time.
            if (buffer.sequence.load (std::memory_order_relaxed) == before
                 && active.load (std::memory_order_acquire) == index)
            {
                std::memcpy (static_cast<void*> (&destination), copy.data(), sizeof (Value));
                return true;
            }
        }

        return false;
    }

    /** The counter of one buffer (0 or 1): even while stable, odd while being written. */
    std::uint32_t sequenceOf (int index) const noexcept
    {
        return buffers[(size_t) (index & 1)].sequence.load (std::memory_order_acquire);
    }

    /** The buffer readers take (0 or 1). */
    int activeIndex() const noexcept                 { return active.load (std::memory_order_acquire); }

    //==============================================================================
    /** Holds the buffer readers take as being written for its lifetime, as a writer
        stopped in the middle of a copy would. It lets a test show that readers give up
        after `maxReadAttempts`; use it only while the writer is idle. */
    class HeldWrite
    {
    public:
        explicit HeldWrite (SequencedDoubleBuffer& owner) noexcept
            : sequence (owner.buffers[(size_t) owner.activeIndex()].sequence)
        {
            sequence.fetch_add (1, std::memory_order_acq_rel);
        }

        ~HeldWrite()                                 { sequence.fetch_add (1, std::memory_order_acq_rel); }

        HeldWrite (const HeldWrite&) = delete;
        HeldWrite& operator= (const HeldWrite&) = delete;

    private:
        std::atomic<std::uint32_t>& sequence;
    };

private:
    static constexpr size_t wordCount = (sizeof (Value) + sizeof (std::uint64_t) - 1) / sizeof (std::uint64_t);
    using Words = std::array<std::uint64_t, wordCount>;

    struct Buffer
    {
        std::atomic<std::uint32_t> sequence { 0 };
        std::array<std::atomic<std::uint64_t>, wordCount> words {};
    };

    static_assert (std::atomic<std::uint64_t>::is_always_lock_free);
    static_assert (std::atomic<std::uint32_t>::is_always_lock_free);

    // Release stores of the words, each ordered after the odd count. (On x86 release
    // stores and acquire loads are plain moves; unlike fences, the thread sanitizer
    // follows them.)
    // Word by word, with no copy of the whole value: a large value (the master's
    // accumulated spectrum) would not fit an audio thread's stack twice.
    static void storeWords (Buffer& buffer, const Value& value) noexcept
    {
        const auto* bytes = reinterpret_cast<const unsigned char*> (&value);

        for (size_t i = 0; i < wordCount; ++i)
        {
            std::uint64_t word = 0;
            const size_t offset = i * sizeof (word);
            std::memcpy (&word, bytes + offset, std::min (sizeof (word), sizeof (Value) - offset));
            buffer.words[i].store (word, std::memory_order_release);
        }
    }

    void writeBuffer (int index, const Value& value) noexcept
    {
        auto& buffer = buffers[(size_t) index];
        buffer.sequence.fetch_add (1, std::memory_order_relaxed);   // odd: being written
        storeWords (buffer, value);
        buffer.sequence.fetch_add (1, std::memory_order_release);   // even: stable again
    }

    std::array<Buffer, 2> buffers;
    std::atomic<int> active { 0 };
};

} // namespace tonvo::platform
