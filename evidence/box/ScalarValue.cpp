/*
 * Turns a stored f32 into a value of its declared type and prints such a value as text. fromFloat
 * fills either real or integer by type, and toText picks the member to print by type again, so
 * both must sort the types alike.
 */
#include "evidence/box/ScalarValue.h"

#include "evidence/box/SaturatingCast.h"
#include "platform/NumberText.h"

#include <charconv>

namespace tonvo::evidence
{

ScalarValue ScalarValue::fromFloat (float x, FieldType t, bool& narrowed) noexcept
{
    using tonvo::evidence::saturatingTruncate;

    narrowed = t != FieldType::f32;
    ScalarValue value;
    value.type = t;

    switch (t)
    {
        case FieldType::f32:
        case FieldType::f64:
            value.real = (double) x;
            break;

        case FieldType::i32:
            value.integer = saturatingTruncate<std::int32_t> (x);
            break;

        case FieldType::i64:
            value.integer = saturatingTruncate<std::int64_t> (x);
            break;

        case FieldType::u32:
            // Only the low 32 bits survive, so values wrap instead of saturating: -1.0 becomes
            // 4294967295 and 4294967296.0 becomes 0.
            value.integer = (std::int64_t) (std::uint32_t) (std::uint64_t) saturatingTruncate<std::int64_t> (x);
            break;

        case FieldType::boolean:
            value.integer = x != 0.0f ? 1 : 0;
            break;

        default:
            value.type = FieldType::f32;
            break;
    }

    return value;
}

std::string ScalarValue::toText (const ScalarValue& value)
{
    if (value.type == FieldType::f32 || value.type == FieldType::f64)
        return platform::NumberText::g17 (value.real);

    // The longest 64-bit value takes 20 characters with its sign, so the conversion cannot run out
    // of room.
    char buffer[32];
    const auto result = std::to_chars (buffer, buffer + sizeof (buffer), value.integer);
    return std::string (buffer, result.ptr);
}

} // namespace tonvo::evidence
