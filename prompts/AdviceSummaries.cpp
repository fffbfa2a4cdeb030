/*
 * Condenses earlier advice into short text for the next prompt. Text is decoded to UTF-32, split
 * into lines and trimmed as views, and only the pieces kept are copied and encoded back, so cuts
 * fall between code points and not inside a UTF-8 sequence. One path reduces a single answer to a
 * few pieces on one line, which the already-addressed block uses per stem and for the last full
 * mix answer; the other walks the transcript and writes a list. The views point into the decoded
 * text, which must outlive them.
 */
#include "prompts/AdviceSummaries.h"

#include "prompts/PlainText.h"
#include "prompts/PromptTexts.h"

#include <algorithm>
#include <string>
#include <string_view>

namespace tonvo::prompts
{

namespace
{
    using Text = std::u32string;
    using TextView = std::u32string_view;

    constexpr std::size_t pieceLimit = 120;
    constexpr std::size_t changeLineLimit = 140;
    constexpr std::size_t firstLineLimit = 100;
    // This is the index of the full stop, not a length: a stop at 119 gives a sentence of 120
    // characters.
    constexpr std::size_t firstSentenceEndLimit = 119;
    constexpr int examinedAnswerLimit = 12;

    Text decode (const juce::String& text)    { return plain::decodeUtf8 (std::string_view (text.toRawUTF8(), text.getNumBytesAsUTF8())); }

    juce::String encode (TextView text)
    {
        const auto bytes = plain::encodeUtf8 (text);
        return juce::String::fromUTF8 (bytes.data(), (int) bytes.size());
    }

    // Returns a narrower view of the same characters; nothing is copied, and text of only
    // whitespace becomes empty.
    TextView trimmed (TextView text)
    {
        while (! text.empty() && plain::isWhitespace (text.front()))
            text.remove_prefix (1);

        while (! text.empty() && plain::isWhitespace (text.back()))
            text.remove_suffix (1);

        return text;
    }

    // With a limit of 120, a text of 120 stays whole and one of 121 becomes its first 117
    // characters plus "...". The limit must be at least 3, since the unsigned subtraction would
    // wrap below that.
    Text cutWithEllipsis (TextView text, std::size_t limit)
    {
        if (text.size() <= limit)
            return Text (text);

        return Text (text.substr (0, limit - 3)) + U"...";
    }

    // Yields at least one line, even for empty text, so callers may use front() without a check. A
    // trailing newline adds an empty last line.
    std::vector<TextView> linesOf (TextView text)
    {
        std::vector<TextView> lines;

        for (;;)
        {
            const auto end = text.find (U'\n');
            lines.push_back (text.substr (0, end));

            if (end == TextView::npos)
                return lines;

            text.remove_prefix (end + 1);
        }
    }

    // substr shortens itself to the text's length, so a text shorter than the prefix simply
    // compares unequal.
    bool startsWith (TextView text, TextView prefix)    { return text.substr (0, prefix.size()) == prefix; }
    bool contains (TextView text, char32_t c)           { return text.find (c) != TextView::npos; }
    bool contains (TextView text, TextView part)        { return text.find (part) != TextView::npos; }

    bool isBracketCitation (TextView line)              { return startsWith (line, U"[") && contains (line, U']'); }
    bool isBullet (TextView line)                       { return startsWith (line, U"-- ") || startsWith (line, U"- "); }
}

juce::String summariseAdviceLines (const juce::String& text, int maxPieces)
{
    // Kept in a named variable because the lines below are views into it.
    const auto decoded = decode (text);
    Text result;
    int pieces = 0;

    // The separator goes in front of every piece but the first, so the result never ends with one.
    const auto append = [&] (TextView piece)
    {
        if (pieces > 0)
            result += U" | ";

        result += piece;
        ++pieces;
    };

    for (const auto rawLine : linesOf (decoded))
    {
        const auto line = trimmed (rawLine);

        if (line.empty())
            continue;

        if (isBracketCitation (line) || isBullet (line))
        {
            // For "-- Cut 3 dB" the search finds "- " at index 1 and for "- Cut 3 dB" at 0, so
            // adding 2 skips either marker. A citation keeps its brackets.
            const auto piece = isBracketCitation (line) ? line : trimmed (line.substr (line.find (U"- ") + 2));
            append (cutWithEllipsis (piece, pieceLimit));

            // With a limit of 2, the lines "Intro", "- a", "- b" give "Intro | a": the plain line
            // has used one of the two.
            if (pieces >= maxPieces)
                break;
        }
        else if (pieces == 0)
        {
            // Reached only while nothing has been taken, so later plain lines are dropped.
            append (cutWithEllipsis (line, pieceLimit));
        }
    }

    return encode (result);
}

juce::String buildAlreadyAddressedBlock (const ChatPromptState& state)
{
    juce::String block;

    if (! state.stemAdviceEntries.empty())
    {
        block << texts::stemsTabAddressedHeading << texts::stemsTabAddressedNote;

        for (const auto& entry : state.stemAdviceEntries)
        {
            if (entry.stemName.isEmpty() || entry.adviceText.isEmpty())
                continue;

            // Two pieces per stem, against four for the single full mix answer below.
            const auto pieces = summariseAdviceLines (entry.adviceText, 2);

            if (pieces.isNotEmpty())
                block << entry.stemName << ": " << pieces << "\n";
        }
    }

    if (state.previousFullMixAnswer.isNotEmpty())
    {
        // Separates the two parts; the same condition wrote the stems heading, so no blank line
        // opens the block when that part is absent.
        if (! state.stemAdviceEntries.empty())
            block << "\n";

        block << texts::fullMixTabAddressedHeading << texts::fullMixTabAddressedNote;
        const auto pieces = summariseAdviceLines (state.previousFullMixAnswer, 4);

        if (pieces.isNotEmpty())
            block << pieces << "\n";
    }

    return block;
}

juce::String summariseAdviceSinceAnalyze (const std::vector<ChatMessage>& transcript, int analysisStartIndex)
{
    Text summary;
    int examined = 0;

    const auto addItem = [&summary] (TextView item)
    {
        summary += U"- ";
        summary += item;
        summary += U"\n";
    };

    // The index is raised to 0 before the cast, as a negative value would turn into a huge
    // unsigned one and skip the whole transcript.
    for (auto i = (std::size_t) std::max (analysisStartIndex, 0); i < transcript.size() && examined < examinedAnswerLimit; ++i)
    {
        if (transcript[i].isUser)
            continue;

        // Counted before the message is looked at, so an answer that yields nothing still uses one
        // of the 12.
        ++examined;
        const auto message = decode (transcript[i].text);
        const auto lines = linesOf (message);
        bool yielded = false;

        for (const auto rawLine : lines)
        {
            const auto line = trimmed (rawLine);

            if (line.empty())
                continue;

            const bool changeLine = contains (line, U'\u2192') || contains (line, U"->");
            // Stricter than isBracketCitation: a colon is needed as well, so "[Vox]" alone does
            // not qualify here but "[Vox: EQ]" does.
            const bool citation = startsWith (line, U"[") && contains (line, U':') && contains (line, U']');

            // Tested before the bullet case, so a bullet containing an arrow gets the longer limit
            // and keeps its own marker.
            if (changeLine || citation)
                addItem (cutWithEllipsis (line, changeLineLimit));
            else if (isBullet (line))
                addItem (cutWithEllipsis (line.substr (startsWith (line, U"-- ") ? 3 : 2), pieceLimit));
            else
                continue;

            yielded = true;
        }

        // One qualifying line is enough to leave out the fallback to the message's opening.
        if (yielded)
            continue;

        // An answer without any of those stands for itself by its opening.
        const auto first = trimmed (lines.front());

        if (first.empty())
            continue;

        const auto stop = first.find (U'.');

        // A stop at index 0 is no sentence and falls to the cut. So does a stop at 150: the line
        // is then reduced to 97 characters plus "...".
        if (stop != TextView::npos && stop >= 1 && stop <= firstSentenceEndLimit)
            addItem (first.substr (0, stop + 1));
        else
            addItem (cutWithEllipsis (first, firstLineLimit));
    }

    return encode (summary);
}

} // namespace tonvo::prompts
