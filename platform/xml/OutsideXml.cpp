/*
 * Checks XML text against size limits and a narrow grammar before JUCE's parser sees it.
 * parseFramed takes the text out of a binary block with an eight-byte header and hands it to
 * parse. parse calls screened, which cuts, measures and, where needed, repairs the bytes, then
 * walks them with a Screen. The Screen's methods share one position that only moves forward, and a
 * failed step refuses the whole document. The string given to juce::parseXML is the very one the
 * Screen accepted.
 */
#include "platform/xml/OutsideXml.h"

#include "platform/Utf8Text.h"

#include <cstdint>
#include <cstring>
#include <vector>

namespace tonvo::platform
{

namespace
{
    constexpr std::uint32_t framingMagic = 0x21324356; // "VC2!" read as little-endian
    // Limit on the bytes between "<?xml" and "?>".
    constexpr std::size_t maximumDeclarationBytes = 1024;

    bool isSpace (char c) noexcept      { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }
    bool isAsciiLetter (char c) noexcept { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
    bool isDigit (char c) noexcept       { return c >= '0' && c <= '9'; }

    // ASCII names only: every tag and attribute the product writes is one, and the
    // framework's own idea of a name character differs from XML's beyond ASCII.
    bool isNameStart (char c) noexcept { return isAsciiLetter (c) || c == '_' || c == ':'; }
    bool isNameChar (char c) noexcept  { return isNameStart (c) || isDigit (c) || c == '-' || c == '.'; }

    // Raw C0 controls are not XML characters; the framework's writer escapes them.
    bool isForbiddenControl (char c) noexcept { return (unsigned char) c < 0x20 && ! isSpace (c); }

    // The digit's value 0..15, or -1 for any other character, which reference() takes as a
    // refusal.
    int hexValue (char c) noexcept
    {
        if (isDigit (c))           return c - '0';
        if (c >= 'a' && c <= 'f')  return c - 'a' + 10;
        if (c >= 'A' && c <= 'F')  return c - 'A' + 10;
        return -1;
    }

    /** A linear, non-recursive check of the subset of XML the framework parses in
        bounded time. Every step moves forward; nothing is ever rescanned. */
    class Screen
    {
    public:
        Screen (std::string_view textToCheck, int depthLimit, std::size_t attributeLimit)
            : text (textToCheck)
            , maximumDepth (depthLimit)
            , maximumAttributes (attributeLimit)
        {}

        bool accepts()
        {
            skipSpace();

            // The character after "<?xml" decides: a longer name such as "<?xmlfoo" is no
            // declaration, so it falls through to element(), where name() refuses the '?'.
            if (startsWith ("<?xml") && position + 5 < text.size()
                && (isSpace (text[position + 5]) || text[position + 5] == '?'))
                if (! skipDeclaration())
                    return false;

            if (! skipMisc())
                return false;

            if (! element())
                return false;

            // Anything but white space and comments behind the root, such as a second root
            // element, leaves the position short of the end and is refused.
            return skipMisc() && position == text.size();
        }

    private:
        bool atEnd() const noexcept           { return position >= text.size(); }
        // Reads as '\0' past the end, which equals none of the delimiters the callers look for, so
        // they need no end check of their own.
        char peek (std::size_t ahead = 0) const noexcept
        {
            return position + ahead < text.size() ? text[position + ahead] : '\0';
        }
        bool startsWith (std::string_view prefix) const noexcept
        {
            // substr throws when its start lies beyond the end, so the position must never pass
            // text.size(); every advance here follows a check of the characters it steps over.
            return text.substr (position, prefix.size()) == prefix;
        }

        // Returns whether anything was skipped; startTag needs that to insist on white space
        // before an attribute.
        bool skipSpace() noexcept
        {
            const auto start = position;

            while (! atEnd() && isSpace (text[position]))
                ++position;

            return position != start;
        }

        // Leaves the position behind the terminator, or unmoved when there is none. Callers step
        // over the opening mark first, so "<!-->" does not count as a closed comment.
        bool skipPast (std::string_view terminator) noexcept
        {
            const auto found = text.find (terminator, position);

            if (found == std::string_view::npos)
                return false;

            position = found + terminator.size();
            return true;
        }

        bool skipDeclaration() noexcept
        {
            position += 5; // "<?xml"
            const auto found = text.find ("?>", position);

            if (found == std::string_view::npos || found - position > maximumDeclarationBytes)
                return false;

            // A '<' in here means the "?>" found belongs to something later, as in "<?xml <a/>
            // ?>".
            for (auto i = position; i < found; ++i)
                if (text[i] == '<' || isForbiddenControl (text[i]))
                    return false;

            position = found + 2;
            return true;
        }

        /** White space and comments, before and after the root element. */
        bool skipMisc() noexcept
        {
            for (;;)
            {
                skipSpace();

                if (! startsWith ("<!--"))
                    return true;

                position += 4;

                if (! skipPast ("-->"))
                    return false;
            }
        }

        // Reads the longest run of name characters; the result is a view into the screened text,
        // not a copy.
        bool name (std::string_view& result) noexcept
        {
            const auto start = position;

            if (atEnd() || ! isNameStart (text[position]))
                return false;

            while (! atEnd() && isNameChar (text[position]))
                ++position;

            result = text.substr (start, position - start);
            return true;
        }

        /** "&amp;", "&lt;", "&gt;", "&quot;", "&apos;" or a character reference to a
            character other than U+0000 and the surrogates; position is on the '&'. */
        bool reference() noexcept
        {
            ++position;

            // The semicolon is part of each entry, so "&amp" without one is refused, as is any
            // entity name outside these five.
            for (const std::string_view entity : { "amp;", "lt;", "gt;", "quot;", "apos;" })
            {
                if (startsWith (entity))
                {
                    position += entity.size();
                    return true;
                }
            }

            if (peek() != '#')
                return false;

            ++position;
            const bool hex = peek() == 'x';
            const int base = hex ? 16 : 10;
            // Enough digits for the highest code point (10ffff, or 1114111 in decimal) and few
            // enough that the value cannot overflow 32 bits. Leading zeros count too, so
            // "&#x0000041;" with its seven digits is refused.
            const int maximumDigits = hex ? 6 : 7;

            if (hex)
                ++position;

            std::uint32_t value = 0;
            int digits = 0;

            for (; ! atEnd() && text[position] != ';'; ++position)
            {
                const int digit = hex ? hexValue (text[position]) : (isDigit (text[position]) ? text[position] - '0' : -1);

                if (digit < 0 || ++digits > maximumDigits)
                    return false;

                // For "&#x41;" the value goes 4, then 4 * 16 + 1 = 65.
                value = value * (std::uint32_t) base + (std::uint32_t) digit;
            }

            // Refuses a reference that the text ends in, and one without digits such as "&#;" or
            // "&#x;".
            if (atEnd() || digits == 0)
                return false;

            ++position; // the ';'
            return value != 0 && value <= 0x10ffff && ! (value >= 0xd800 && value <= 0xdfff);
        }

        // The quote that opens the value must close it; the other kind may stand inside as plain
        // text.
        bool attributeValue() noexcept
        {
            const char quote = peek();

            if (quote != '"' && quote != '\'')
                return false;

            ++position;

            while (! atEnd())
            {
                const char c = text[position];

                if (c == quote)
                {
                    ++position;
                    return true;
                }

                if (c == '<' || isForbiddenControl (c))
                    return false;

                if (c == '&')
                {
                    // reference() moves past the ';' itself, so this branch must not advance
                    // again.
                    if (! reference())
                        return false;
                }
                else
                {
                    ++position;
                }
            }

            return false;
        }

        /** A start tag with its attributes; position is on the '<'. Sets `empty` for
            "<name ... />". */
        bool startTag (std::string_view& tagName, bool& empty) noexcept
        {
            ++position;

            if (! name (tagName))
                return false;

            for (;;)
            {
                // Remembered for the attribute check below: white space is optional before "/>"
                // and '>', but required before each attribute, so a="1"b="2" is refused.
                const bool spaced = skipSpace();

                if (startsWith ("/>"))
                {
                    position += 2;
                    empty = true;
                    return true;
                }

                if (peek() == '>')
                {
                    ++position;
                    empty = false;
                    return true;
                }

                std::string_view attributeName;

                // The attribute count runs on over all tags of the document, so the limit is a
                // total and not a limit per element.
                if (! spaced || ! name (attributeName) || ++attributes > maximumAttributes)
                    return false;

                skipSpace();

                if (peek() != '=')
                    return false;

                ++position;
                skipSpace();

                if (! attributeValue())
                    return false;
            }
        }

        /** The root element and everything inside it, without recursion. */
        bool element()
        {
            // Names of the elements still open, innermost last. They are views into the text,
            // which stays unchanged during the walk. The depth check keeps the stack within the
            // reserved size.
            std::vector<std::string_view> open;
            open.reserve ((std::size_t) maximumDepth);

            std::string_view tagName;
            bool empty = false;

            if (peek() != '<' || ! startTag (tagName, empty))
                return false;

            // A root such as "<a/>" has no content, so nothing is pushed and the loop is not
            // needed.
            if (empty)
                return true;

            open.push_back (tagName);

            while (! open.empty())
            {
                // The text ran out with an element still open.
                if (atEnd())
                    return false;

                const char c = text[position];

                if (c == '&')
                {
                    if (! reference())
                        return false;

                    continue;
                }

                if (c != '<')
                {
                    if (isForbiddenControl (c))
                        return false;

                    ++position;
                    continue;
                }

                if (startsWith ("</"))
                {
                    position += 2;
                    std::string_view closing;

                    // A closing tag must name the innermost open element, so "<a><b></a></b>" is
                    // refused at "</a>". The loop condition guarantees that back() exists.
                    if (! name (closing) || closing != open.back())
                        return false;

                    skipSpace();

                    if (peek() != '>')
                        return false;

                    ++position;
                    open.pop_back();
                    continue;
                }

                if (startsWith ("<!--"))
                {
                    position += 4;

                    if (! skipPast ("-->"))
                        return false;

                    continue;
                }

                // Up to the first "]]>" the content is passed over as it stands: a '<' or '&' in
                // it starts neither a tag nor a reference.
                if (startsWith ("<![CDATA["))
                {
                    position += 9;

                    if (! skipPast ("]]>"))
                        return false;

                    continue;
                }

                // Document type declarations, processing instructions and every other
                // "<!" or "<?" construct are refused here.
                if (open.size() >= (std::size_t) maximumDepth || ! startTag (tagName, empty))
                    return false;

                // An empty element adds no level, yet it has to fit the depth limit like any
                // other: with a limit of 1, "<a></a>" passes and "<a><b/></a>" does not.
                if (! empty)
                    open.push_back (tagName);
            }

            return true;
        }

        // Not owned; the string behind it must outlive the Screen.
        std::string_view text;
        int maximumDepth;
        std::size_t maximumAttributes;
        std::size_t attributes = 0;
        std::size_t position = 0;
    };
}

//==============================================================================
std::optional<std::string> OutsideXml::screened (std::string_view bytes, Limits limits)
{
    // Cut before the size check, so bytes behind the first zero do not count towards maximumBytes.
    if (const auto zero = bytes.find ('\0'); zero != std::string_view::npos)
        bytes = bytes.substr (0, zero);

    // The root alone takes one level, so a depth limit below 1 could admit no document; refusing
    // it here also keeps the casts of maximumDepth to size_t from wrapping a negative value.
    if (bytes.size() > limits.maximumBytes || limits.maximumDepth < 1)
        return std::nullopt;

    // A byte-order mark is how some editors save UTF-8; the framework's file reading
    // drops it too.
    if (bytes.substr (0, 3) == "\xef\xbb\xbf")
        bytes.remove_prefix (3);

    // Repair comes before the screening, so that the Screen judges the characters the parser will
    // get.
    auto text = Utf8Text::isValid (bytes) ? std::string (bytes) : Utf8Text::sanitised (bytes);

    if (! Screen (text, limits.maximumDepth, limits.maximumAttributes).accepts())
        return std::nullopt;

    return text;
}

std::unique_ptr<juce::XmlElement> OutsideXml::parse (std::string_view bytes, Limits limits)
{
    const auto text = screened (bytes, limits);

    // fromUTF8 takes its length as an int, so a larger text is refused rather than having its size
    // narrowed.
    if (! text || text->size() > (std::size_t) std::numeric_limits<int>::max())
        return {};

    // The result is null here too if JUCE cannot parse the text, so callers see one kind of
    // failure.
    return juce::parseXML (juce::String::fromUTF8 (text->data(), (int) text->size()));
}

// The block holds the magic number in bytes 0..3, the text length in bytes 4..7, both
// little-endian, and the text from byte 8 on.
std::unique_ptr<juce::XmlElement> OutsideXml::parseFramed (const void* data, int sizeInBytes, Limits limits)
{
    // A block of exactly eight bytes is a header without text.
    if (data == nullptr || sizeInBytes <= 8)
        return {};

    const auto* bytes = static_cast<const char*> (data);

    if (juce::ByteOrder::littleEndianInt (bytes) != framingMagic)
        return {};

    // Read as signed, so a length of 0x80000000 or more turns negative and is refused below
    // together with zero.
    const auto declared = (std::int32_t) juce::ByteOrder::littleEndianInt (bytes + 4);

    if (declared <= 0)
        return {};

    // Within the bytes given, whatever the header claims; parse() stops at the zero.
    const auto available = (std::size_t) std::min (declared, sizeInBytes - 8);
    // With 20 bytes given and a declared length of 100, min(100, 12) passes on the 12 bytes behind
    // the header.
    return parse (std::string_view (bytes + 8, available), limits);
}

} // namespace tonvo::platform
