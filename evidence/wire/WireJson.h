#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tonvo::evidence
{

//==============================================================================
/** "%.17g" of a finite double, in the "C" locale's form whatever the process locale;
    nothing for NaN and the infinities (the caller writes null or leaves the member
    out). Single-precision values are widened by the caller: -14.2f prints
    "-14.199999809265137", 3 prints "3". */
std::optional<std::string> formatNumber17g (double value);

/** "%.*f" with the decimals held to 0..12, in the "C" locale's form. */
std::string formatFixed (double value, int decimals);

/** The bytes escaped for use between JSON double quotes, byte by byte: a quote and a
    backslash get a backslash; line feed, tab, backspace and form feed become \n, \t,
    \b and \f; a carriage return is dropped; any other byte below 0x20, and 0x7F,
    becomes \u and four upper-case hex digits ("\u001B"); well-formed UTF-8 is copied
    unchanged. An ill-formed sequence (no source should deliver one) goes out as
    U+FFFD, so the document stays valid UTF-8. */
std::string jsonEscapeEvidence (std::string_view text);

//==============================================================================
/**
    The compact JSON writer of the evidence document: one growing text and the flag
    that a comma is due before the next member or element. Nothing adds a space or a
    line break. Keys are our own fixed ASCII words and are written as they are; every
    text value goes through jsonEscapeEvidence.
*/
class WireJsonWriter
{
public:
    /** The document so far. */
    std::string text;
    /** A member or element was just completed: the next one needs a comma. */
    bool needsComma = false;

    /** A comma when due, then "<key>":. */
    void key (std::string_view name);
    void keyNull (std::string_view name);
    void keyInteger (std::string_view name, std::int64_t value);
    void keyBool (std::string_view name, bool value);
    /** A number formatted beforehand. */
    void keyNumber (std::string_view name, std::string_view formatted);
    /** A zero-terminated text; a missing one is written as empty. */
    void keyText (std::string_view name, const char* value);
    void keyString (std::string_view name, std::string_view value);
    void beginObject (std::string_view name);
    void beginArray (std::string_view name);
    void endObject();
    void endArray();
    /** A comma when due, then "{" (an object as an array element, or the document). */
    void beginElementObject();
    /** A comma when due. */
    void separator();
    void rawElement (std::string_view raw);
    void integerElement (std::int64_t value);
    void stringElement (std::string_view value);

    //==============================================================================
    /** "%.17g" of the value, or null when it is not finite. */
    void keyNumberOrNull (std::string_view name, double value);
    /** "%.17g" of the value; nothing at all when it is not finite. */
    void keyFiniteNumber (std::string_view name, double value);
    /** An array element: "%.17g" of the value, or null. */
    void numberElementOrNull (double value);
};

} // namespace tonvo::evidence
