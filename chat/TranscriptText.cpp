/*
 * Turns message text into what the transcript draws: normalised dashes, classified lines, section
 * cards and highlighted spans. Character tests and word tables carry the heading and label
 * predicates, and parseTranscriptLine and splitAnswerIntoSections build on those. Nothing is kept
 * between calls, so a fact about earlier lines, such as titlePending, has to be passed in. A line
 * can satisfy several tests and the first match decides, so reordering the tests changes how
 * answers look.
 */
#include "chat/TranscriptText.h"

#include "platform/CharacterClasses.h"
#include "ui/ThemeColours.h"

#include <array>

using namespace tonvo::ui;

namespace tonvo::chat
{

namespace
{
    using tonvo::platform::CharacterClasses;
    using CodePoints = std::vector<juce::juce_wchar>;

    bool isLetter (juce::juce_wchar c)  { return CharacterClasses::isAlphabetic ((char32_t) c); }
    bool isLower (juce::juce_wchar c)   { return CharacterClasses::isLowerCase ((char32_t) c); }
    // Only ASCII digits count, so numerals of other scripts are never highlighted as values.
    bool isDigit (juce::juce_wchar c)   { return c >= '0' && c <= '9'; }

    CodePoints codePointsOf (const juce::String& text)
    {
        CodePoints points;
        // Each code point takes at least one UTF-8 byte, so the byte count is enough room and the
        // loop never reallocates.
        points.reserve ((size_t) text.getNumBytesAsUTF8());

        for (auto p = text.getCharPointer(); ! p.isEmpty();)
            points.push_back (p.getAndAdvance());

        return points;
    }

    juce::String textOf (const CodePoints& points, size_t from = 0, size_t to = std::string::npos)
    {
        // Clamping lets the default npos mean "to the end"; a range that is empty or starts past
        // the end gives an empty string.
        to = juce::jmin (to, points.size());

        if (from >= to)
            return {};

        CodePoints piece (points.begin() + (long) from, points.begin() + (long) to);
        // The UTF-32 pointer carries no length and is read up to a zero, so the copy needs its own
        // terminator.
        piece.push_back (0);
        return juce::String (juce::CharPointer_UTF32 (reinterpret_cast<const juce::CharPointer_UTF32::CharType*> (piece.data())));
    }

    /** The pieces of a text between every `separator`, empty ones included. */
    juce::StringArray piecesOf (const juce::String& text, juce::juce_wchar separator)
    {
        juce::StringArray pieces;
        const auto points = codePointsOf (text);
        size_t start = 0;

        // Runs one step past the last character to close the final piece: "a  b" cut at spaces
        // gives "a", "" and "b", and an empty text gives one empty piece.
        for (size_t i = 0; i <= points.size(); ++i)
            if (i == points.size() || points[i] == separator)
            {
                pieces.add (textOf (points, start, i));
                start = i + 1;
            }

        return pieces;
    }

    // True for an empty text, so callers that need content check for it themselves. Characters are
    // visited once, left to right, up to the first failure, which lets a predicate count as it
    // goes.
    template <typename Predicate>
    bool all (const juce::String& text, Predicate predicate)
    {
        for (auto p = text.getCharPointer(); ! p.isEmpty();)
            if (! predicate (p.getAndAdvance()))
                return false;

        return true;
    }

    // Built as "not all fail", so an empty text gives false.
    template <typename Predicate>
    bool any (const juce::String& text, Predicate predicate)
    {
        return ! all (text, [&] (juce::juce_wchar c) { return ! predicate (c); });
    }

    bool hasLetter (const juce::String& text) { return any (text, isLetter); }
    bool hasLower (const juce::String& text)  { return any (text, isLower); }

    constexpr std::array<const char*, 12> sectionLabels {
        "HOW TO HEAR IT", "WHAT TO DO", "HOW TO SET IT UP", "DETECTED", "HEARD", "EFFECT",
        "FIX", "SETTINGS", "OBSERVATION", "ISSUE", "VERIFY", "RE-CHECK",
    };

    constexpr std::array<const char*, 12> problemVerdicts {
        "OUT_HIGH", "OUT_LOW", "OUT_OF_SPEC", "BUILDUP", "EXCESSIVE", "HARSH", "THIN", "WEAK",
        "SEVERE", "CRITICAL", "CLIPPING", "ACTIONABLE",
    };

    constexpr std::array<const char*, 2> goodVerdicts { "IN_SPEC", "HEALTHY" };

    // Endings of a word that holds its own number, as in "-3dB". The comparison is case-sensitive,
    // which is why several units appear in two spellings.
    constexpr std::array<const char*, 15> unitSuffixes {
        "LUFS", "lufs", "dBFS", "dBTP", "dBTP", "dB", "db", "Hz", "hz", "kHz", "khz", "ms", "Ms", "%", "s",
    };

    // Units that may stand as a separate word after the number. "s" is not among them, so "3 s"
    // highlights only the "3".
    constexpr std::array<const char*, 8> unitWords { "LUFS", "dBFS", "dBTP", "dB", "Hz", "kHz", "ms", "%" };

    template <size_t N>
    bool isOneOf (const juce::String& text, const std::array<const char*, N>& table)
    {
        for (const auto* entry : table)
            if (text == entry)
                return true;

        return false;
    }

    /** The line without "**" marks and a leading "## " or "# ". */
    juce::String withoutMarks (const juce::String& trimmed)
    {
        auto s = trimmed.replace ("**", "");

        // The two marks are tried in turn, so "## # Mix" loses both, while "### Mix" matches
        // neither and stays as it is.
        if (s.startsWith ("## "))
            s = s.substring (3);

        if (s.startsWith ("# "))
            s = s.substring (2);

        return s;
    }

    // "---" is accepted by name because the general test needs at least four characters: "====" is
    // a rule, "===" is not.
    bool isRule (const juce::String& s)
    {
        return s.trimEnd() == "---"
            || (s.length() > 3 && all (s, [] (juce::juce_wchar c) { return c == '=' || c == '-'; }));
    }

    /** Non-empty digits with at most one '.', after leading '+' and '-'. */
    bool isSignedNumber (const juce::String& word)
    {
        const auto number = word.trimCharactersAtStart ("+-");
        int dots = 0;
        // The dot counter lives outside the predicate: "-14.2" passes with one dot and "1.2.3"
        // stops at its second. A lone "." passes too, so isValue looks for a digit first.
        return number.isNotEmpty()
            && all (number, [&] (juce::juce_wchar c) { return isDigit (c) || (c == '.' && ++dots <= 1); });
    }

    bool isValue (const juce::String& word)
    {
        // Without this a plain word such as "is" would count as a value through its final "s".
        if (! any (word, isDigit))
            return false;

        for (const auto* suffix : unitSuffixes)
            if (word.endsWith (suffix))
                return true;

        return isSignedNumber (word);
    }

    /** The words of a text cut at every space, empty ones included. */
    juce::StringArray wordsOf (const juce::String& text) { return piecesOf (text, ' '); }

    /** One of the system's value words: upper-case letters joined by underscores
        ("NOT_MEASURED", "IN_SPEC", "OUT_HIGH"). */
    bool isValueWord (const juce::String& word)
    {
        // Requiring the underscore keeps ordinary capitals out: "KICK: LOUD" is not taken for a
        // reading.
        return word.containsChar ('_') && hasLetter (word) && ! hasLower (word)
               && all (word, [] (juce::juce_wchar c)
                       { return c == '_' || isLetter (c); });
    }

    /** A label with a reading after it ("LRA: 6.2 LU", "TRUE PEAK: NOT_MEASURED",
        "BPM: --"): a line of values, not a title, whatever its case. */
    bool isLabelledReading (const juce::String& text)
    {
        const int label = labelPrefixLength (text);

        if (label == 0)
            return false;

        // For "LRA: 6.2 LU" the label takes 5 characters and leaves "6.2 LU", whose digits make it
        // a reading.
        const auto value = text.substring (label).trim();
        return any (value, isDigit) || value == "--" || isValueWord (value);
    }
}

//==============================================================================
juce::String normaliseDashes (const juce::String& text)
{
    // Both long dashes and "--" become this one control character, so the loop below handles a
    // single one-character form.
    constexpr juce::juce_wchar marker = 0x0001;
    const auto source = codePointsOf (text.replace (juce::String::charToString (0x2014), juce::String::charToString (marker))
                                          .replace (juce::String::charToString (0x2013), juce::String::charToString (marker))
                                          .replace ("--", juce::String::charToString (marker)));
    const auto length = (long) source.size();
    CodePoints out;
    out.reserve (source.size() + 16);

    const auto append = [&out] (const char* ascii)
    {
        for (; *ascii != 0; ++ascii)
            out.push_back ((juce::juce_wchar) *ascii);
    };

    for (long i = 0; i < length; ++i)
    {
        if (source[(size_t) i] != marker)
        {
            out.push_back (source[(size_t) i]);
            continue;
        }

        // p and n are the neighbours of the dash, looking past at most one space on each side;
        // either may fall outside the text and is checked before use.
        long p = i - 1;
        if (p >= 0 && source[(size_t) p] == ' ')
            --p;

        long n = i + 1;
        if (n < length && source[(size_t) n] == ' ')
            ++n;

        // Spaces before the dash were already copied. They go so that the replacement can bring
        // its own: "Kick — boomy" becomes "Kick", then ", ", then "boomy".
        while (! out.empty() && out.back() == ' ')
            out.pop_back();

        // A dash in a value's place after a label ("BPM: --  |  Key", "Attack: --")
        // says that there is no value: it stays, and so does what follows it.
        if (! out.empty() && out.back() == ':' && (i + 1 >= length || source[(size_t) i + 1] == ' ' || source[(size_t) i + 1] == '\n'))
        {
            // Puts back the space removed above. The continue skips the jump to n, so the space or
            // line break after the dash is copied as usual.
            append (" --");
            continue;
        }

        const bool atLineStart = out.empty() || out.back() == '\n';
        const bool atLineEnd = n >= length || source[(size_t) n] == '\n';

        // A range between numbers, units allowed on the left: "100Hz–2kHz".
        bool range = false;

        if (p >= 0)
        {
            long q = p;

            // Steps back over up to three unit letters to reach the number: in "100Hz–2kHz" it
            // passes "z" and "H" and stops at "0", and with "2" on the right this is a range. Four
            // letters, as in "dBFS", are too many, and the dash becomes a comma.
            for (int letters = 0; q >= 0 && letters < 3 && isLetter (source[(size_t) q]); ++letters)
                --q;

            range = q >= 0 && isDigit (source[(size_t) q]) && n < length && isDigit (source[(size_t) n]);
        }

        // A dash at either end of a line matches neither branch and simply disappears.
        if (range)
            append (" to ");
        else if (! atLineStart && ! atLineEnd)
            append (", ");

        // The loop's own increment then lands on n, which skips the space after the dash.
        i = n - 1;
    }

    // Tidies a dash that stood next to a comma: "loud —, then" has become "loud, , then", the
    // first replacement makes it "loud,, then" and the second "loud, then". The order matters.
    return textOf (out).replace (" ,", ",").replace (",,", ",");
}

//==============================================================================
int bracketTagLength (const juce::String& text)
{
    if (! text.startsWithChar ('['))
        return 0;

    const int end = text.indexOfChar (']');

    if (end < 0)
        return 0;

    const auto inner = text.substring (1, end);
    const int length = inner.length();

    // The limits apply to the text between the brackets: "[LOW END]" has 7 characters inside and
    // returns 9. A digit rules a tag out, so "[BAR 2]" returns 0.
    if (length < 3 || length > 40 || ! isLetter (inner[0]) || hasLower (inner) || any (inner, isDigit))
        return 0;

    return end + 1;
}

bool isNumberedHeading (const juce::String& text)
{
    const auto u = text.trim();

    if (! u.endsWithChar (':'))
        return false;

    int digits = 0;

    while (digits < u.length() && isDigit (u[digits]))
        ++digits;

    // The text ends in ':', so the digit scan stops inside it and this index is valid. "2. Low
    // end:" has one digit, then '.', and leaves "Low end" for the checks below.
    if (digits == 0 || u[digits] != '.')
        return false;

    auto rest = u.substring (digits + 1).trim();

    if (rest.endsWithChar (':'))
        rest = rest.dropLastCharacters (1).trim();

    const int length = rest.length();
    return length >= 3 && length <= 40 && isLetter (rest[0])
        && all (rest, [] (juce::juce_wchar c) { return isLetter (c) || c == ' ' || c == '&' || c == '-' || c == '/'; });
}

bool isSectionLabel (const juce::String& text)
{
    auto u = text.replace ("**", "").trim();

    // Leading commas, dashes and spaces are peeled off one at a time because the table match is
    // exact: "**- WHAT TO DO:**" is reduced to "WHAT TO DO".
    while (u.startsWithChar (',') || u.startsWithChar ('-') || u.startsWithChar (' '))
        u = u.substring (1).trim();

    if (u.endsWithChar (':'))
        u = u.dropLastCharacters (1).trim();

    return isOneOf (u, sectionLabels);
}

bool isHeadingText (const juce::String& text)
{
    // Section labels are capitals as well and would pass the last test, which would cut "WHAT TO
    // DO" off into a card of its own.
    if (isSectionLabel (text))
        return false;

    if (bracketTagLength (text) > 0 || isNumberedHeading (text))
        return true;

    // Must come before the capitals test, which "LRA: 6.2 LU" would pass.
    if (isLabelledReading (text))
        return false;

    const int length = text.length();
    return length >= 3 && length <= 42 && ! hasLower (text) && hasLetter (text);
}

bool isCardHeading (const juce::String& line)
{
    const auto t = line.trim();

    // List items are ruled out first, because one in capitals, such as "- CUT THE LOWS", would
    // otherwise read as a heading.
    if (t.isEmpty() || t.startsWith ("-- ") || t.startsWith ("- ") || t.startsWith (juce::String::charToString (0x2022)))
        return false;

    const auto s = withoutMarks (t);
    return ! isRule (s) && ! isSectionLabel (s) && isHeadingText (s);
}

int labelPrefixLength (const juce::String& text)
{
    const int colon = text.indexOfChar (':');

    if (colon <= 0 || colon > 22)
        return 0;

    const bool last = colon == text.length() - 1;

    // A colon inside a word or a time is no label; a space must follow unless the colon ends the
    // text. "LRA: 6.2" gives 5, the space included, and "LRA:" gives 4.
    if (! last && text[colon + 1] != ' ')
        return 0;

    const auto label = text.substring (0, colon);

    if (hasLower (label) || ! hasLetter (label))
        return 0;

    return last ? colon + 1 : colon + 2;
}

bool isShortTitle (const juce::String& text)
{
    const int length = text.length();
    int spaces = 0;
    // Case is free here, unlike in headings. The space counter fails at the third space, so "Low
    // end" passes and "a b c d" does not.
    return length >= 2 && length <= 22 && hasLetter (text)
        && all (text, [&] (juce::juce_wchar c) { return isLetter (c) || (c == ' ' && ++spaces <= 2); });
}

void splitHeading (const juce::String& text, juce::String& head, juce::String& tail)
{
    if (const int tag = bracketTagLength (text); tag > 0)
    {
        // head is written before tail is cut from text, so text must not refer to the same string
        // as head. "[LOW END] Kick" gives "[LOW END]" and "Kick".
        head = text.substring (0, tag).trimEnd();
        tail = text.substring (tag).trimStart();
        return;
    }

    head = text;
    tail.clear();
}

//==============================================================================
TranscriptLine parseTranscriptLine (const juce::String& line, bool assistantCard, bool titlePending)
{
    const auto t = line.trim();

    if (t.isEmpty())
        return { TranscriptLineKind::blank, {}, 0 };

    const auto s2 = withoutMarks (t);

    if (isRule (s2))
        return { TranscriptLineKind::rule, {}, 0 };

    if (t.startsWith ("-- "))
    {
        const auto rest = t.substring (3);
        const int colon = rest.indexOf (": ");
        // Any case will do for this label, unlike in labelPrefixLength: "Key: A minor" has its
        // colon at 3 and gets length 5. A colon at the very start gives no label.
        return { TranscriptLineKind::dashLine, rest, colon > 0 ? colon + 2 : 0 };
    }

    const auto dot = juce::String::charToString (0x2022);

    if (t.startsWith ("- ") || t.startsWith (dot))
    {
        const auto item = t.startsWith ("- ") ? t.substring (2)
                                              : t.trimCharactersAtStart (dot + " \t");
        return { TranscriptLineKind::bullet, item, labelPrefixLength (item) };
    }

    // While the title is pending, a line that got this far becomes the heading whatever its
    // wording or case.
    if (assistantCard && (titlePending || isHeadingText (s2)))
        return { TranscriptLineKind::heading, s2, 0 };

    // Section labels fail isHeadingText, so once the title is drawn "FIX" lands here, while "FIX:"
    // fails on its colon and becomes a label line below.
    if (assistantCard && isShortTitle (s2))
        return { TranscriptLineKind::shortTitle, s2, 0 };

    if (const int label = labelPrefixLength (s2); label > 0)
        return { TranscriptLineKind::labelLine, s2, label };

    return { TranscriptLineKind::plain, s2, 0 };
}

std::vector<juce::String> splitAnswerIntoSections (const juce::String& text)
{
    const auto lines = piecesOf (text, '\n');

    std::vector<int> starts { 0 };
    bool seenText = false, sawBody = false;

    for (int i = 0; i < lines.size(); ++i)
    {
        if (lines[i].trim().isEmpty())
            continue;

        if (isCardHeading (lines[i]))
        {
            // A cut needs body text since the last one, so headings in a row share a card. With
            // "LOW END", a body line, "HIGHS" and another body line, the starts are 0 and 2.
            if (seenText && sawBody)
            {
                starts.push_back (i);
                sawBody = false;
            }
        }
        else
        {
            sawBody = true;
        }

        seenText = true;
    }

    // Without a cut the text goes back untouched, its outer blank lines included.
    if (starts.size() == 1)
        return { text };

    std::vector<juce::String> sections;
    // The line count serves as the end of the last section, so each section runs from one start to
    // the next.
    starts.push_back (lines.size());

    for (size_t s = 0; s + 1 < starts.size(); ++s)
    {
        int first = starts[s], last = starts[s + 1];

        while (first < last && lines[first].trim().isEmpty())
            ++first;

        while (last > first && lines[last - 1].trim().isEmpty())
            --last;

        if (first < last)
        {
            juce::StringArray section;

            for (int i = first; i < last; ++i)
                section.add (lines[i]);

            sections.push_back (section.joinIntoString ("\n"));
        }
    }

    return sections;
}

//==============================================================================
std::vector<TranscriptSpan> highlightNumbersWithUnits (const juce::String& text)
{
    // "Peak is -14.2 LUFS now" gives "Peak is", the highlighted "-14.2 LUFS" and "now". The space
    // between two spans belongs to neither, so whoever draws them has to add it.
    const auto words = wordsOf (text);
    std::vector<TranscriptSpan> spans;
    juce::String pending;
    int pendingWords = 0;

    const auto highlight = [&] (const juce::String& piece)
    {
        if (pending.isNotEmpty())
            spans.push_back ({ pending, false });

        pending.clear();
        pendingWords = 0;
        spans.push_back ({ piece, true });
    };

    for (int i = 0; i < words.size(); ++i)
    {
        const auto& word = words[i];

        // Tried first, or the number would be highlighted without its unit; the extra ++i then
        // skips the unit word.
        if (i + 1 < words.size() && isOneOf (words[i + 1], unitWords) && isValue (word))
        {
            highlight (word + " " + words[i + 1]);
            ++i;
        }
        else if (isValue (word))
        {
            highlight (word);
        }
        else if (const auto bare = word.trimCharactersAtEnd (",;:."); bare != word && isValue (bare))
        {
            // Tested without its punctuation but highlighted with it: "3s," fails as it stands,
            // passes as "3s" and is shown as "3s,".
            highlight (word);
        }
        else
        {
            // The counter marks the first word, because an empty pending text cannot: after a
            // highlight, the words "" and "b" must give " b" and keep the extra space.
            pending = pendingWords++ == 0 ? word : pending + " " + word;
        }
    }

    if (pending.isNotEmpty())
        spans.push_back ({ pending, false });

    return spans;
}

bool findArrowVerdictColour (const std::vector<TranscriptSpan>& spans, juce::Colour& out)
{
    juce::StringArray words;

    for (const auto& span : spans)
        for (const auto& word : wordsOf (span.text))
            if (word.trim().isNotEmpty())
                words.add (word);

    if (words.size() < 2)
        return false;

    int k = words.size() - 1;
    const bool taste = words[k] == "(taste)";

    // Steps back over the remark to the verdict: in "Bass -> OUT_LOW (taste)" k goes from 3 to 2,
    // and the word before it is the arrow.
    if (taste || words[k] == "(squeezed)")
        --k;

    if (k < 1 || words[k - 1] != "->")
        return false;

    const auto verdict = words[k].trimCharactersAtEnd (".,;:)");

    if (isOneOf (verdict, goodVerdicts))
    {
        out = juce::Colour (0xff3fb058);
        return true;
    }

    if (isOneOf (verdict, problemVerdicts))
    {
        out = taste ? juce::Colour (0xffe07b00) : ThemeColours::accent;
        return true;
    }

    // out is written only when a verdict matches, so on false the caller's colour is unchanged.
    return false;
}

//==============================================================================
float measureTextWidth (const juce::Font& font, const juce::String& text)
{
    juce::GlyphArrangement glyphs;
    glyphs.addLineOfText (font, text, 0.0f, 0.0f);
    // -1 takes in all the glyphs and true counts white space, so a piece that ends in a space
    // measures wider than one without it.
    return glyphs.getBoundingBox (0, -1, true).getWidth();
}

float measureHeadingHeight (const juce::Font& font, float maxWidth, const juce::String& text)
{
    juce::AttributedString attributed;
    attributed.setJustification (juce::Justification::topLeft);
    attributed.append (text, font);

    // No line spacing is set, so the height fits only text drawn with the same font, width and
    // default spacing.
    juce::TextLayout layout;
    layout.createLayout (attributed, maxWidth);
    return layout.getHeight();
}

} // namespace tonvo::chat
