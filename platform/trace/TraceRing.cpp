#include "platform/trace/TraceRing.h"

#include <algorithm>
#include <new>
#include <string_view>
#include <thread>

namespace tonvo::platform
{

namespace
{
    std::string_view textOrEmpty (const char* text) noexcept
    {
        return text != nullptr ? std::string_view (text) : std::string_view();
    }

    /** Marks a push in flight for reset() to wait out. */
    class InFlight
    {
    public:
        explicit InFlight (std::atomic<std::uint32_t>& counterToUse) noexcept : counter (counterToUse)
        {
            // Sequentially consistent with reset's store of its flag: either this push sees
            // the flag, or the reset sees this push and waits for it.
            counter.fetch_add (1, std::memory_order_seq_cst);
        }

        ~InFlight() { counter.fetch_sub (1, std::memory_order_release); }

        InFlight (const InFlight&) = delete;
        InFlight& operator= (const InFlight&) = delete;

    private:
        std::atomic<std::uint32_t>& counter;
    };
}

TraceRing::TraceRing() noexcept
{
    for (auto& state : states)
        state.store (slotFree, std::memory_order_relaxed);
}

bool TraceRing::push (const ChainTraceRecord& record) noexcept
{
    if (! enabled.load (std::memory_order_acquire))
        return false;

    if (filterOn.load (std::memory_order_acquire)
         && record.generation != filterGeneration.load (std::memory_order_acquire))
        return false;

    const InFlight inFlight (pushesInFlight);

    if (resetting.load (std::memory_order_seq_cst))
        return false;

    const auto position = writeCount.fetch_add (1, std::memory_order_acq_rel);
    auto& state = states[position & slotMask];

    std::uint32_t expected = slotFree;

    if (! state.compare_exchange_strong (expected, slotWriting, std::memory_order_acquire, std::memory_order_relaxed))
    {
        // Only a ready record may be replaced: it is newer data the drainer has not taken
        // yet, and keeping the latest values is what a full ring is for.
        if (expected != slotReady
             || ! state.compare_exchange_strong (expected, slotWriting, std::memory_order_acquire, std::memory_order_relaxed))
        {
            dropped.fetch_add (1, std::memory_order_relaxed);
            return false;
        }

        overwritten.fetch_add (1, std::memory_order_relaxed);
    }

    records[position & slotMask] = record;
    state.store (slotReady, std::memory_order_release);
    return true;
}

bool TraceRing::logMetric (TraceHop hop, std::uint32_t generation, std::uint64_t stamp,
                           const char* source, const char* metric, const char* unit,
                           double value, std::uint32_t sequence) noexcept
{
    if (! isEnabled())
        return false;

    ChainTraceRecord record;
    record.generation = generation;
    record.stamp = stamp;
    record.hop = (std::uint8_t) hop;
    record.setSource (textOrEmpty (source));
    record.setMetric (textOrEmpty (metric));
    record.setUnit (textOrEmpty (unit));
    record.value = value;
    record.sequence = sequence;
    return push (record);
}

bool TraceRing::logPayload (std::uint32_t generation, std::uint64_t stamp,
                            const char* source, const char* metric, const char* unit,
                            double value, const char* text, std::int32_t decimals) noexcept
{
    if (! isEnabled())
        return false;

    ChainTraceRecord record;
    record.generation = generation;
    record.stamp = stamp;
    record.hop = (std::uint8_t) TraceHop::PAYLOAD;
    record.setSource (textOrEmpty (source));
    record.setMetric (textOrEmpty (metric));
    record.setUnit (textOrEmpty (unit));
    record.value = value;
    record.setText (textOrEmpty (text));
    record.decimals = decimals;
    return push (record);
}

int TraceRing::drainReady (std::span<ChainTraceRecord> out) noexcept
{
    const std::size_t limit = std::min (out.size(), capacity);
    const auto bound = writeCount.load (std::memory_order_acquire);

    if (limit == 0)
        return 0;

    // Positions more than one lap behind the writer map to slots that later positions
    // have reused: those are visited under their newest position, so that the drain
    // keeps position order and spends its pass on live slots.
    if (bound - readCount > capacity)
        readCount = bound - capacity;

    std::size_t moved = 0;

    while (readCount < bound && moved < limit)
    {
        const auto slot = readCount & slotMask;
        std::uint32_t expected = slotReady;

        if (states[slot].compare_exchange_strong (expected, slotReading, std::memory_order_acquire, std::memory_order_relaxed))
        {
            out[moved++] = records[slot];
            states[slot].store (slotFree, std::memory_order_release);
        }

        // A slot still being written, already taken or never filled is passed over:
        // its position is not revisited.
        ++readCount;
    }

    return (int) moved;
}

void TraceRing::reset() noexcept
{
    resetting.store (true, std::memory_order_seq_cst);

    while (pushesInFlight.load (std::memory_order_seq_cst) != 0)
        std::this_thread::yield();

    for (auto& state : states)
        state.store (slotFree, std::memory_order_relaxed);

    writeCount.store (0, std::memory_order_relaxed);
    dropped.store (0, std::memory_order_relaxed);
    overwritten.store (0, std::memory_order_relaxed);
    readCount = 0;

    resetting.store (false, std::memory_order_seq_cst);
}

void TraceRing::setEnabled (bool shouldBeEnabled) noexcept
{
    enabled.store (shouldBeEnabled, std::memory_order_release);
}

void TraceRing::setGenerationFilter (bool filterIsOn, std::uint32_t generation) noexcept
{
    filterGeneration.store (generation, std::memory_order_release);
    filterOn.store (filterIsOn, std::memory_order_release);
}

void TraceRing::clearDropped() noexcept
{
    dropped.store (0, std::memory_order_release);
}

std::size_t TraceRing::countReady() const noexcept
{
    return (std::size_t) std::count_if (states.begin(), states.end(), [] (const auto& state)
    {
        return state.load (std::memory_order_acquire) == slotReady;
    });
}

TraceRing& traceRing() noexcept
{
    // Placement in static storage: the ring is never destroyed, so a Reader's final
    // drain from its destructor during module unload still finds it.
    alignas (TraceRing) static unsigned char storage[sizeof (TraceRing)];
    static TraceRing* const ring = new (storage) TraceRing();
    return *ring;
}

} // namespace tonvo::platform
