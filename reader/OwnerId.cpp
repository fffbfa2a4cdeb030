#include "reader/OwnerId.h"

#include "platform/MonotonicClock.h"

#include <cmath>
#include <random>

namespace tonvo::reader
{

std::uint64_t makeOwnerId (const void* instance)
{
    // The system's entropy source, not a generator seeded from the time: Readers that
    // a host loads together must not draw the same numbers.
    std::random_device entropy;
    const auto random = ((std::uint64_t) entropy() << 32) ^ (std::uint64_t) entropy();

    const auto micros = std::fmod (platform::MonotonicClock::nowMsPrecise() * 1000.0, 18446744073709549568.0);
    const auto ticks = micros >= 0.0 ? (std::uint64_t) micros : 0;

    return ownerIdFrom (random, ticks, (std::uint64_t) reinterpret_cast<std::uintptr_t> (instance));
}

std::uint64_t ownerIdFrom (std::uint64_t random, std::uint64_t clockTicks, std::uint64_t address) noexcept
{
    const auto mixed = random ^ clockTicks ^ address;

    // All ones is the lock value of a release or reap; such an id could never claim.
    if (mixed == 0 || mixed == ~std::uint64_t { 0 })
        return fallbackOwnerId;

    return mixed;
}

} // namespace tonvo::reader
