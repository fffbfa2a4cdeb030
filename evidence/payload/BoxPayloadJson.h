#pragma once

#include "evidence/payload/BoxPayload.h"

#include <string>
#include <string_view>

namespace tonvo::evidence
{

//==============================================================================
/*  The payload JSON: one compact object, members in a fixed order, no white space.
    Single-precision numbers are widened and written "%.17g", integers in decimal, and
    a number that is not finite is written null: the box's values come from another
    process or a file, and "nan" is not JSON. No number depends on the process locale.
    "Streams" are texts the writers append to.
*/

/** The payload of a box as one JSON object. */
std::string writeBoxPayloadJson (const BoxPayload& payload);

/** One source object. */
std::string writePayloadSourceJson (const PayloadSource& source);

/** Appends the "ownership" member of a source. */
void writePayloadOwnershipJson (std::string& stream, const PayloadSource& source);

/** Appends one member of a source's "vectors", keyed by the vector's catalogue name. */
void writePayloadVectorJson (std::string& stream, const PayloadVectorField& vector);

/** Appends one masking event object. */
void writeMaskingEventJson (std::string& stream, const analyzer::MaskingEvent& event);

/** Appends one buildup event object. */
void writeBuildupEventJson (std::string& stream, const analyzer::BuildupEvent& event);

/** "%.17g" of the value widened to double; "null" when it is not finite. */
std::string formatFloat17g (float value);

/** The snapshot's own escaper, byte by byte: tab, line feed, carriage return, the
    double quote and the backslash become two-character escapes; every other byte
    below 32 becomes \u and four lower-case hex digits; everything else (0x7F and
    multi-byte UTF-8 included) is copied. */
std::string jsonEscapeLower (std::string_view text);

} // namespace tonvo::evidence
