#pragma once

#include <atomic>
#include <cstdint>

namespace tonvo::reader
{

//==============================================================================
/** One field of the shared channel-slot block.

    The block is written by other processes while we read it, so no field is ever
    touched with a plain load or store: every access is an atomic operation through
    `std::atomic_ref` (relaxed unless the protocol asks for more). That keeps the
    compiler from tearing or caching a word, and it makes the in-process stress tests
    meaningful under the thread sanitizer. The wrapper has exactly the size and
    alignment of the word it holds, so the block's layout is the plain layout of its
    fields.

    Loads through a read-only mapping are safe: an atomic load of a lock-free word
    is a plain load. Anything that writes (store, exchange, add) must only be called
    on a writable view.
*/
template <typename T>
class alignas (std::atomic_ref<T>::required_alignment) MappedWord
{
public:
    static_assert (std::atomic_ref<T>::is_always_lock_free,
                   "block words are shared between processes: they must never need a lock");

    /** Reads the word. */
    T load (std::memory_order order = std::memory_order_relaxed) const noexcept
    {
        return std::atomic_ref<T> (const_cast<T&> (word)).load (order);
    }

    /** Writes the word. */
    void store (T value, std::memory_order order = std::memory_order_relaxed) noexcept
    {
        std::atomic_ref<T> (word).store (value, order);
    }

    /** Replaces `expected` by `desired` when the word holds `expected`; otherwise puts
        the word's value into `expected`. */
    bool compareExchange (T& expected, T desired) noexcept
    {
        return std::atomic_ref<T> (word).compare_exchange_strong (expected, desired,
                                                                  std::memory_order_acq_rel,
                                                                  std::memory_order_acquire);
    }

    /** Adds to the word and returns its previous value. */
    T fetchAdd (T delta, std::memory_order order = std::memory_order_acq_rel) noexcept
    {
        return std::atomic_ref<T> (word).fetch_add (delta, order);
    }

private:
    T word;
};

} // namespace tonvo::reader
