#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace tonvo::platform
{

//==============================================================================
/** The stage of the measurement chain a trace record was taken at.

    A value travels PRODUCER -> PUBLISH -> TRANSPORT_READ -> BOX -> EVIDENCE -> PAYLOAD
    for a Reader channel, and PRODUCER -> BOX -> EVIDENCE -> PAYLOAD for the master.
*/
enum class TraceHop : std::uint8_t
{
    NONE           = 0, ///< no stage; never logged
    PRODUCER       = 1, ///< as the measurement engine produced it
    PUBLISH        = 2, ///< read back from the Reader's channel slot inside the publication
    TRANSPORT_READ = 3, ///< as the main plug-in read it from the shared block
    BOX            = 4, ///< read back from the sealed evidence box
    EVIDENCE       = 5, ///< held by the evidence package
    PAYLOAD        = 6  ///< as printed into the request payload
};

/** "PRODUCER" .. "PAYLOAD" for the stages 1..6; "NONE" for anything else. */
const char* traceHopName (int hop) noexcept;

/** The name of a stage. */
inline const char* traceHopName (TraceHop hop) noexcept { return traceHopName ((int) hop); }

//==============================================================================
/** One chain-trace record: a traced value as one stage of the chain held it.

    Plain fixed-size data, copied whole between producers, ring slots and drain
    buffers; it never crosses a process in binary form (the Reader writes it as a text
    line). Text fields are NUL-terminated and cut at a character boundary.
*/
struct ChainTraceRecord
{
    static constexpr std::size_t sourceSize = 20;
    static constexpr std::size_t metricSize = 32;
    static constexpr std::size_t unitSize   = 12;
    static constexpr std::size_t textSize   = 32;

    std::uint32_t generation = 0;     ///< capture generation the value belongs to
    std::uint64_t stamp = 0;          ///< capture id of the value's capture; 0 where the stage has none
    std::uint8_t  hop = 0;            ///< a TraceHop
    char source[sourceSize] {};       ///< "master" or "chip:" + slot number 1..32
    char metric[metricSize] {};       ///< metric key
    char unit[unitSize] {};           ///< unit text
    double value = 0.0;               ///< the traced value (single precision widened)
    std::uint32_t sequence = 0;       ///< publication sequence of the Reader publication; 0 = none
    char text[textSize] {};           ///< printed text of a PAYLOAD record; empty otherwise
    std::int32_t decimals = -1;       ///< decimals the text was printed with; -1 = none

    /** The stage as an enumeration (values outside 0..6 are passed through unchanged). */
    TraceHop getHop() const noexcept { return (TraceHop) hop; }

    /** The text fields as views, bounded by their arrays even without a NUL. */
    std::string_view sourceText() const noexcept;
    std::string_view metricText() const noexcept;
    std::string_view unitText() const noexcept;
    std::string_view printedText() const noexcept;

    /** Set a text field, cut to the field's size as copyTextField does. */
    void setSource (std::string_view newSource) noexcept;
    void setMetric (std::string_view newMetric) noexcept;
    void setUnit (std::string_view newUnit) noexcept;
    void setText (std::string_view newText) noexcept;
};

static_assert (sizeof (ChainTraceRecord) == 136, "the record layout is fixed");

/** Copies text into a fixed field of `capacity` bytes: at most capacity - 1 bytes, never
    splitting a UTF-8 sequence, invalid bytes replaced by U+FFFD, always NUL-terminated
    and zero-filled behind. Allocates nothing (the Reader calls it on the audio thread). */
void copyTextField (char* field, std::size_t capacity, std::string_view text) noexcept;

/** The text of a fixed field up to its first NUL, never past the field's end. */
std::string_view fieldText (const char* field, std::size_t capacity) noexcept;

} // namespace tonvo::platform
