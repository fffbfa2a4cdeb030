#pragma once

#include "evidence/box/BoxFieldCatalogue.h"

#include <cstdint>
#include <string>

namespace tonvo::evidence
{

//==============================================================================
/**
    A box value in the type its catalogue field declares, built from the f32 the box
    stores. Exactly one of real and integer carries the value; the other is 0.
*/
struct ScalarValue
{
    /** The declared type. */
    FieldType type = FieldType::f32;
    /** The value of an f32 or f64 field. */
    double real = 0.0;
    /** The value of every other field. */
    std::int64_t integer = 0;

    /** The stored value x as type t. Integers are x truncated toward zero and saturated
        (NaN gives 0); u32 takes the low 32 bits of the 64-bit truncation; bool is 1 when
        x is not 0 (NaN included). An unknown type gives an f32 of 0. narrowed is set
        whenever t is not f32, because then the stored float stood in for another type. */
    static ScalarValue fromFloat (float x, FieldType t, bool& narrowed) noexcept;

    /** "%.17g" of real for f32 and f64, the decimal integer otherwise; never locale-dependent. */
    static std::string toText (const ScalarValue& value);

    bool operator== (const ScalarValue&) const = default;
};

} // namespace tonvo::evidence
