#pragma once

#include <juce_core/juce_core.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tonvo::evidence
{

//==============================================================================
/** The stored form of the tolerance document, both built in and in the replacement
    file: the JSON text compressed as a zlib stream, then every byte scrambled.

    The scramble only keeps the figures from being read or edited by accident (it is
    obfuscation, not protection): byte i is XORed with key[i % 32] and with the top
    byte of a 32-bit linear congruential generator advanced once per byte. Applying
    it twice gives the original bytes. The constants are fixed for every copy ever
    shipped or downloaded; changing one makes every existing file undecodable.
*/
struct ToleranceCodec
{
    /** The 32-byte key table. */
    static constexpr std::array<std::uint8_t, 32> key {
        0x5b, 0xc2, 0x17, 0x9e, 0x3a, 0xf4, 0x68, 0x0d, 0xb1, 0x2f, 0xe6, 0x73, 0x44, 0x98, 0xcd, 0x01,
        0x7f, 0x36, 0xa9, 0x5e, 0xd0, 0x12, 0x8b, 0xc7, 0x29, 0x64, 0xfa, 0x3d, 0x86, 0xb5, 0x4f, 0xe2,
    };

    /** The generator: state = state * multiplier + increment (mod 2^32), starting from seed. */
    static constexpr std::uint32_t seed = 0x7a0e5c31u;
    static constexpr std::uint32_t multiplier = 2891336453u; // full period mod 2^32 (a = 1 mod 4)
    static constexpr std::uint32_t increment = 0x9e3779b9u;  // odd

    /** No document is larger inflated: beyond this a stored document counts as
        undecodable, so a hostile file cannot make the plug-in allocate without bound. */
    static constexpr std::size_t maxInflatedBytes = 64u * 1024u * 1024u;

    /** Scrambles (or unscrambles: the operation is its own inverse) the bytes in place. */
    static void scramble (std::uint8_t* bytes, std::size_t size) noexcept;

    /** The stored form of a JSON text (zlib at the best compression, then scrambled). */
    static std::vector<std::uint8_t> encode (std::string_view jsonText);

    /** Unscrambles a copy and inflates it to the end of its zlib stream. Nothing when
        the stream is broken, ends early, fails its checksum, is followed by further
        bytes, or inflates to more than `limit` bytes. */
    static std::optional<std::string> inflate (const void* stored, std::size_t size,
                                               std::size_t limit = maxInflatedBytes);
};

/** The parsed JSON value of a stored document; void when the pointer is null, the
    count is not positive, the bytes do not inflate, the text is not UTF-8, is not
    admitted by platform::JsonScreen (too deep, overlong numbers) or does not parse. */
juce::var decodeToleranceDocument (const void* data, juce::int64 size);

} // namespace tonvo::evidence
