#include "prompts/AnswerNormaliser.h"

#include "platform/CharacterClasses.h"
#include "prompts/PlainText.h"
#include "prompts/PromptTexts.h"

#include <string>
#include <string_view>

namespace tonvo::prompts
{

namespace
{
    using Text = std::u32string;
    using View = std::u32string_view;

    /** Every occurrence of `from` (not empty) replaced by `to`, left to right, in one pass. */
    Text replacedAll (const Text& text, View from, View to)
    {
        if (text.find (from) == Text::npos)
            return text;

        Text result;
        result.reserve (text.size());
        std::size_t start = 0;

        for (auto found = text.find (from); found != Text::npos; found = text.find (from, start))
        {
            result.append (text, start, found - start);
            result.append (to);
            start = found + from.size();
        }

        result.append (text, start, Text::npos);
        return result;
    }

    /** Every occurrence of one code point replaced by a text. */
    Text replacedAll (const Text& text, char32_t from, View to)
    {
        return replacedAll (text, View (&from, 1), to);
    }

    bool isDigit (char32_t c) noexcept        { return c >= U'0' && c <= U'9'; }

    /** A letter of the fixed tables, or any code point of Latin-1 Supplement to Latin
        Extended-B from U+00C0 on. */
    bool isLatinLetter (char32_t c) noexcept
    {
        return platform::CharacterClasses::isAlphabetic (c) || (c >= 0xC0 && c <= 0x24F);
    }

    bool isEmoji (char32_t c) noexcept        { return c >= 0x1F300 && c <= 0x1FAFF; }

    View trimmed (View text)
    {
        std::size_t start = 0, end = text.size();

        while (start < end && plain::isWhitespace (text[start]))
            ++start;

        while (end > start && plain::isWhitespace (text[end - 1]))
            --end;

        return text.substr (start, end - start);
    }

    /** "---", "***", "___", "* * *" and the like: rule marks and white space only. */
    bool isRule (View line)
    {
        bool hasMark = false;

        for (const auto c : line)
        {
            if (c == U'*' || c == U'-' || c == U'_')
                hasMark = true;
            else if (! plain::isWhitespace (c))
                return false;
        }

        return hasMark;
    }

    /** What survives the character filter: ASCII and U+00A1..U+024F as they are, the
        wide and odd spaces as one space each, everything else dropped. */
    Text filtered (View line)
    {
        Text result;
        result.reserve (line.size());

        for (const auto c : line)
        {
            if (c < 0x80 || (c >= 0xA1 && c <= 0x24F))
                result.push_back (c);
            else if (c == 0xA0 || (c >= 0x2000 && c <= 0x200A) || c == 0x202F || c == 0x205F || c == 0x3000)
                result.push_back (U' ');
        }

        return result;
    }

    /** A space before each digit that follows two letters or "->" in the filtered line. */
    Text withDigitsSpaced (View line)
    {
        Text result;
        result.reserve (line.size() + 8);

        for (std::size_t i = 0; i < line.size(); ++i)
        {
            if (i >= 2 && isDigit (line[i]))
            {
                const auto a = line[i - 2], b = line[i - 1];

                if ((isLatinLetter (a) && isLatinLetter (b)) || (a == U'-' && b == U'>'))
                    result.push_back (U' ');
            }

            result.push_back (line[i]);
        }

        return result;
    }

    Text cleanedLine (Text line)
    {
        while (! line.empty() && line.front() == U'#')
        {
            const auto afterMarks = line.find_first_not_of (U'#');
            line.erase (0, afterMarks == Text::npos ? line.size() : afterMarks);
            std::size_t spaces = 0;

            while (spaces < line.size() && plain::isWhitespace (line[spaces]))
                ++spaces;

            line.erase (0, spaces);
        }

        if (isRule (line))
            line.clear();

        line = replacedAll (line, U"**", U"");
        line = replacedAll (line, U'`', U"");
        line = replacedAll (line, U" *", U" ");
        line = replacedAll (line, U"* ", U" ");

        for (const auto& replacement : texts::symbolReplacements)
            line = replacedAll (line, replacement.symbol, replacement.replacement);

        if (! line.empty() && isEmoji (line.front()))
        {
            const auto colon = line.find (U':');
            line = colon != Text::npos && colon > 0 ? Text (trimmed (View (line).substr (colon + 1))) : Text();
        }

        return withDigitsSpaced (filtered (line));
    }
}

juce::String cleanModelResponse (const juce::String& answer)
{
    auto text = plain::decodeUtf8 (plain::utf8 (answer));

    // A sentence running into a sub-block label: the label starts a line of its own.
    for (const char32_t* label : texts::subBlockLineLabels)
    {
        for (const char32_t* separator : texts::subBlockLabelSeparators)
        {
            const Text joined = Text (separator) + label;
            const Text broken = Text (View (separator).substr (0, 1)) + U"\n" + label;
            text = replacedAll (text, joined, broken);
        }
    }

    // Lines at every line feed, empty ones included; an empty answer has none. Of a run
    // of empty lines only the first is kept.
    std::string out;
    out.reserve (text.size());
    bool previousEmpty = false;

    for (std::size_t start = 0; ! text.empty();)
    {
        const auto end = text.find (U'\n', start);
        const auto line = cleanedLine (text.substr (start, end == Text::npos ? Text::npos : end - start));

        if (! (line.empty() && previousEmpty))
            out += plain::encodeUtf8 (line) + "\n";

        previousEmpty = line.empty();

        if (end == Text::npos)
            break;

        start = end + 1;
    }

    return plain::toText (plain::trimmedEnd (out));
}

} // namespace tonvo::prompts
