/*
 * Converts the tolerance document between JSON text and its stored bytes, and parses stored bytes
 * into a JSON value. Encoding compresses first and scrambles second, so decoding has to unscramble
 * before it inflates. decodeToleranceDocument then checks the text before handing it to the JSON
 * parser, and a failure at any of these steps gives an empty result instead of partial data.
 */
#include "evidence/tolerances/ToleranceCodec.h"

#include "platform/JsonScreen.h"
#include "platform/Utf8Text.h"

#include <zlib.h>

#include <limits>

namespace tonvo::evidence
{

void ToleranceCodec::scramble (std::uint8_t* bytes, std::size_t size) noexcept
{
    // The generator and the key index restart on each call, so a buffer must be passed whole;
    // scrambling it in two pieces gives different bytes from the second piece on.
    std::uint32_t state = seed;

    for (std::size_t i = 0; i < size; ++i)
    {
        state = state * multiplier + increment;
        bytes[i] = (std::uint8_t) (bytes[i] ^ key[i % key.size()] ^ (std::uint8_t) (state >> 24));
    }
}

std::vector<std::uint8_t> ToleranceCodec::encode (std::string_view jsonText)
{
    // compressBound gives the worst-case size for the buffer. compress2 then overwrites bound with
    // the size really used, and the buffer is cut to that before scrambling.
    auto bound = compressBound ((uLong) jsonText.size());
    std::vector<std::uint8_t> stored (bound);

    if (compress2 (stored.data(), &bound, (const Bytef*) jsonText.data(), (uLong) jsonText.size(),
                   Z_BEST_COMPRESSION) != Z_OK)
        return {};

    stored.resize (bound);
    scramble (stored.data(), stored.size());
    return stored;
}

std::optional<std::string> ToleranceCodec::inflate (const void* stored, std::size_t size, std::size_t limit)
{
    if (stored == nullptr || size == 0)
        return std::nullopt;

    // Scrambling works in place, so a copy leaves the caller's bytes unchanged.
    std::vector<std::uint8_t> plain (static_cast<const std::uint8_t*> (stored),
                                     static_cast<const std::uint8_t*> (stored) + size);
    scramble (plain.data(), plain.size());

    z_stream stream {};

    if (inflateInit2 (&stream, MAX_WBITS) != Z_OK) // zlib format, 15 window bits
        return std::nullopt;

    std::string text;
    char chunk[65536];
    std::size_t fed = 0;
    int status = Z_OK;
    bool tooLarge = false;

    for (;;)
    {
        if (stream.avail_in == 0 && fed < plain.size())
        {
            // zlib counts its input in a uInt, so input larger than that type can hold is fed in
            // several steps.
            const auto step = std::min<std::size_t> (plain.size() - fed, std::numeric_limits<uInt>::max());
            stream.next_in = plain.data() + fed;
            stream.avail_in = (uInt) step;
            fed += step;
        }

        stream.next_out = (Bytef*) chunk;
        stream.avail_out = (uInt) sizeof (chunk);
        status = ::inflate (&stream, Z_NO_FLUSH);

        const auto produced = sizeof (chunk) - stream.avail_out;

        // Checked before appending, so the text never grows past the limit; exactly `limit` bytes
        // are still accepted.
        if (text.size() + produced > limit)
        {
            tooLarge = true;
            break;
        }

        text.append (chunk, produced);

        const bool moreInput = stream.avail_in > 0 || fed < plain.size();

        // Z_BUF_ERROR only means that no progress was possible, which is harmless while input
        // remains. Once the input is used up it marks a stream that ends early, and leaving the
        // loop here keeps it from spinning forever.
        if (status == Z_STREAM_END || (status != Z_OK && ! (status == Z_BUF_ERROR && moreInput)))
            break;
    }

    // Trailing bytes after the stream's end make the file as suspect as a broken stream.
    const bool complete = ! tooLarge && status == Z_STREAM_END && stream.avail_in == 0 && fed == plain.size();
    // All ways out of the loop pass through here, so zlib's internal state is released on failure
    // too.
    inflateEnd (&stream);

    if (! complete)
        return std::nullopt;

    return text;
}

juce::var decodeToleranceDocument (const void* data, juce::int64 size)
{
    using tonvo::evidence::ToleranceCodec;

    if (data == nullptr || size <= 0 || (std::uint64_t) size > std::numeric_limits<std::size_t>::max())
        return {};

    const auto text = ToleranceCodec::inflate (data, (std::size_t) size);

    // JUCE reads text as UTF-8 without checking it, so ill-formed bytes never reach it;
    // nor does what its parser cannot take (deep nesting, overlong numbers).
    if (! text || ! platform::Utf8Text::isValid (*text) || ! platform::JsonScreen::admits (*text))
        return {};

    // The cast to int cannot overflow, because inflate's default limit of 64 MiB is far below the
    // largest int.
    return juce::JSON::fromString (juce::String::fromUTF8 (text->data(), (int) text->size()));
}

} // namespace tonvo::evidence
