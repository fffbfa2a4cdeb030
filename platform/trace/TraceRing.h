#pragma once

#include "platform/trace/ChainTraceRecord.h"

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <span>

namespace tonvo::test
{
struct TraceRingTestAccess;
}

namespace tonvo::platform
{

//==============================================================================
/** The lock-free ring every stage of the measurement chain logs its traced values into.

    Each plug-in module has one (traceRing()), shared by all its instances in a process;
    the plug-ins are built with hidden symbols, so the main plug-in and the Reader never
    share a ring even inside one host process. Any thread may push; exactly one drainer
    at a time (the message thread) takes the ready records out.

    Each slot has a state word (0 free, 1 being written, 2 ready, 3 being read). A push
    takes a position, claims its slot from free (or from ready, replacing a record no
    drain took: counted as overwritten) and publishes it as ready; a slot that is busy
    refuses the record (counted as dropped). Records refused because tracing is off or
    by the generation filter are not counted.

    Memory is fixed: the slots and state words live in the object, nothing is allocated
    after construction, and a push while tracing is off costs one flag test.
*/
class TraceRing
{
public:
    /** Number of slots; a position maps to its slot by its low 15 bits. */
    static constexpr std::size_t capacity = 32768;

    /** A cleared ring: every record cleared, every slot free, counters 0, tracing off,
        generation filter on for generation 0. */
    TraceRing() noexcept;

    TraceRing (const TraceRing&) = delete;
    TraceRing& operator= (const TraceRing&) = delete;

    //==============================================================================
    /** True while tracing is on. */
    bool isEnabled() const noexcept { return enabled.load (std::memory_order_acquire); }

    /** Stores a complete record; true when it was stored. */
    bool push (const ChainTraceRecord& record) noexcept;

    /** Logs one value of a stage (no printed text, decimals -1); null texts leave their
        field empty. Returns push's result. */
    bool logMetric (TraceHop hop, std::uint32_t generation, std::uint64_t stamp,
                    const char* source, const char* metric, const char* unit,
                    double value, std::uint32_t sequence) noexcept;

    /** Logs one PAYLOAD record with the text the payload printed and its decimals;
        returns push's result. */
    bool logPayload (std::uint32_t generation, std::uint64_t stamp,
                     const char* source, const char* metric, const char* unit,
                     double value, const char* text, std::int32_t decimals) noexcept;

    /** Moves ready records into `out` in position order, at most out.size() and at most
        `capacity`; returns how many it moved. The single drainer's call. */
    int drainReady (std::span<ChainTraceRecord> out) noexcept;

    /** Frees every slot and zeroes writeCount, readCount, dropped and overwritten;
        record contents, the switch and the filter stay. Pushes that arrive meanwhile are
        refused uncounted, and a push already in flight is waited out, so a Reader may
        reset while other Readers of its process are logging. Message thread only. */
    void reset() noexcept;

    //==============================================================================
    /** Switches tracing on or off. */
    void setEnabled (bool shouldBeEnabled) noexcept;

    /** Switches the generation filter and sets the only generation it lets through. */
    void setGenerationFilter (bool filterIsOn, std::uint32_t generation) noexcept;

    /** Zeroes the dropped counter (a Reader does so when it adopts a new generation). */
    void clearDropped() noexcept;

    /** True while the generation filter is on. */
    bool isFilterOn() const noexcept { return filterOn.load (std::memory_order_acquire); }

    /** The generation the filter lets through. */
    std::uint32_t getFilterGeneration() const noexcept { return filterGeneration.load (std::memory_order_acquire); }

    /** Positions handed out to producers since the last reset. */
    std::uint64_t getWriteCount() const noexcept { return writeCount.load (std::memory_order_acquire); }

    /** Positions the drainer has passed since the last reset (the drainer's thread only). */
    std::uint64_t getReadCount() const noexcept { return readCount; }

    /** Records refused because their slot was busy, since the last reset. */
    std::uint64_t getDropped() const noexcept { return dropped.load (std::memory_order_acquire); }

    /** Ready records replaced before any drain took them, since the last reset. */
    std::uint64_t getOverwritten() const noexcept { return overwritten.load (std::memory_order_acquire); }

    /** Slots holding a ready record right now (a full scan, for diagnostics). */
    std::size_t countReady() const noexcept;

private:
    friend struct tonvo::test::TraceRingTestAccess;

    // A plain enum: the states are the values of the std::atomic<std::uint32_t> words,
    // stored and compare-exchanged as integers.
    enum SlotState : std::uint32_t
    {
        slotFree    = 0,
        slotWriting = 1,
        slotReady   = 2,
        slotReading = 3
    };

    static constexpr std::uint64_t slotMask = capacity - 1;
    static_assert ((capacity & slotMask) == 0, "the capacity must be a power of two");

    std::array<ChainTraceRecord, capacity> records;
    std::array<std::atomic<std::uint32_t>, capacity> states;

    alignas (64) std::atomic<std::uint64_t> writeCount { 0 };
    alignas (64) std::atomic<std::uint64_t> dropped { 0 };
    std::atomic<std::uint64_t> overwritten { 0 };
    alignas (64) std::atomic<std::uint32_t> pushesInFlight { 0 };
    std::atomic<bool> resetting { false };
    std::atomic<bool> enabled { false };
    std::atomic<bool> filterOn { true };
    std::atomic<std::uint32_t> filterGeneration { 0 };
    alignas (64) std::uint64_t readCount = 0; // owned by the single drainer
};

static_assert (std::atomic<std::uint64_t>::is_always_lock_free && std::atomic<std::uint32_t>::is_always_lock_free,
               "the ring is used on the audio thread");

/** The module's ring, created cleared and disabled on the first call (thread-safe) and
    never destroyed, so that a drain from a destructor at exit still finds it. */
TraceRing& traceRing() noexcept;

} // namespace tonvo::platform
