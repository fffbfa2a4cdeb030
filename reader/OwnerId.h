#pragma once

#include <cstdint>

namespace tonvo::reader
{

/** The id a Reader owns its slot with when its own id comes out unusable. */
constexpr std::uint64_t fallbackOwnerId = 0x5A17C3E92BULL;

/** The lease id of one Reader, chosen once at construction: a random 64-bit value
    mixed with the clock and the instance's address, so that Readers started in the
    same instant, in one process or many, still differ. Never 0 or all ones. */
std::uint64_t makeOwnerId (const void* instance);

/** The owner id made from the three mixed ingredients: their XOR, or the fallback id
    when that is 0 (a free slot) or all ones (the lease lock). */
std::uint64_t ownerIdFrom (std::uint64_t random, std::uint64_t clockTicks, std::uint64_t address) noexcept;

} // namespace tonvo::reader
