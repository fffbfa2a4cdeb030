/*
 * Checks how earlier chat answers are boiled down to short advice for a later prompt. One
 * summariser walks a transcript and writes an item per advice line; a line picker takes a few
 * pieces from a single answer and joins them with " | ". The block builder puts such picked lines
 * under a Stems heading and a Full Mix heading. The tests work on literal texts and compare whole
 * strings, so spacing, line ends and cut lengths are all part of what is pinned.
 */
#include "prompts/AdviceSummaries.h"

#include <gtest/gtest.h>

#include <string>

using tonvo::prompts::ChatMessage;

using namespace tonvo::prompts;

namespace
{
    // Decodes explicitly as UTF-8, since the cases hold arrows and accented letters that lie
    // outside ASCII.
    juce::String text (const std::string& utf8)    { return juce::String::fromUTF8 (utf8.data(), (int) utf8.size()); }

    std::string repeated (const std::string& piece, int times)
    {
        std::string result;

        for (int i = 0; i < times; ++i)
            result += piece;

        return result;
    }

    // The second member tells the sides apart: false marks an assistant's answer, true a user's
    // message.
    ChatMessage answer (const std::string& utf8)   { return { text (utf8), false }; }
    ChatMessage user (const std::string& utf8)     { return { text (utf8), true }; }

    std::string summaryOf (const std::vector<ChatMessage>& transcript, int start = 0)
    {
        return summariseAdviceSinceAnalyze (transcript, start).toStdString();
    }

    // 200 ASCII characters, longer than each of the limits below, so one byte is one character
    // when it is cut.
    const std::string twoHundred = repeated ("abcdefghij", 20);
}

TEST (AdviceSummary, EachAnswerLineBecomesAnItemByTheFirstRuleThatFits)
{
    struct Case { std::string answer, summary; };

    // The "..." counts towards the limit. A bullet of 200 characters keeps 117 and ends at 120, an
    // arrow line keeps 137 and ends at 140, and a plain first line keeps 97 and ends at 100. The
    // leading "- " of an item comes on top of that. Bullets lose their dashes, indentation and
    // trailing blanks.
    const Case cases[] {
        { "Kick: -14.2 -> -12.0 LUFS", "- Kick: -14.2 -> -12.0 LUFS\n" },
        // A bullet with an arrow is a change line: its own "- " stays behind the item's.
        { "- Bass: -9 \xE2\x86\x92 -11 dB", "- - Bass: -9 \xE2\x86\x92 -11 dB\n" },
        { "[Mud: 250 Hz] too thick", "- [Mud: 250 Hz] too thick\n" },
        { "-- Lower the pad\n   - Add air  \nPlain text is skipped.", "- Lower the pad\n- Add air\n" },
        { "- " + twoHundred, "- " + twoHundred.substr (0, 117) + "...\n" },
        { "x -> " + twoHundred.substr (5), "- " + ("x -> " + twoHundred.substr (5)).substr (0, 137) + "...\n" },
        // Lengths count code points, not bytes.
        { "- " + repeated ("\xC3\xA9", 130), "- " + repeated ("\xC3\xA9", 117) + "...\n" },
        // Without any such line, the answer's first sentence stands for it ...
        { "Overall the mix is fine. Keep going.\n\nMore.", "- Overall the mix is fine.\n" },
        // ... or its first line cut to 100: no ".", one at position 0, or one beyond 119.
        { twoHundred, "- " + twoHundred.substr (0, 97) + "...\n" },
        { ".hidden file", "- .hidden file\n" },
        { twoHundred.substr (0, 119) + ". rest", "- " + twoHundred.substr (0, 119) + ".\n" },
        { twoHundred.substr (0, 120) + ". rest", "- " + twoHundred.substr (0, 97) + "...\n" },
        // [Mud] holds no ":" and is no citation; an empty first line yields nothing.
        { "[Mud] no colon", "- [Mud] no colon\n" },
        { "\nSecond line.", "" },
    };

    for (const auto& c : cases)
        EXPECT_EQ (summaryOf ({ answer (c.answer) }), c.summary) << c.answer;
}

TEST (AdviceSummary, ReadsAssistantMessagesFromTheStartIndexAndAtMostTwelve)
{
    // Index 0 is "before", 1 the question and 2 "after". A negative start reads from 0, and a
    // start past the end gives an empty summary.
    std::vector<ChatMessage> transcript { answer ("- before"), user ("- a question"), answer ("- after") };

    EXPECT_EQ (summaryOf (transcript, -1), "- before\n- after\n") << "no Analyze yet: from the first message";
    EXPECT_EQ (summaryOf (transcript, 1), "- after\n") << "user messages are passed over";
    EXPECT_EQ (summaryOf (transcript, 9), "");

    // Twenty answers: the first twelve examined, an answer that yields nothing counted.
    transcript.clear();
    // This empty answer yields no item but still uses up one of the twelve places.
    transcript.push_back (answer (""));

    for (int i = 1; i < 20; ++i)
    {
        transcript.push_back (user ("thanks"));
        transcript.push_back (answer ("- advice " + std::to_string (i)));
    }

    std::string expected;

    // Twelve answers examined less the empty one leaves advice 1 to 11. User messages do not
    // count: if they did, twelve messages would reach only advice 5.
    for (int i = 1; i < 12; ++i)
        expected += "- advice " + std::to_string (i) + "\n";

    EXPECT_EQ (summaryOf (transcript), expected);
}

TEST (AdviceLinePicker, KeepsCitationsBulletsAndAFirstPlainLineUpToTheLimit)
{
    struct Case { std::string answer; int limit; std::string pieces; };

    // The limit counts pieces, the plain first line included. With limit 3 the second case takes
    // the citation and two bullets, passes over the later plain line and never reaches "more". The
    // dash inside "x - y" stays, because only leading dashes are removed. A long bullet is cut to
    // 117 characters plus "...".
    const Case cases[] {
        { "Overall fine.\n- Cut 200 Hz\n- Add air", 2, "Overall fine. | Cut 200 Hz" },
        { "[EQ] cut\n  -- Lower pad  \nA later plain line.\n- x - y\n- more", 3, "[EQ] cut | Lower pad | x - y" },
        // The limit is checked after a citation or bullet only.
        { "Overall fine.\n- Cut 200 Hz\n- Add air", 1, "Overall fine. | Cut 200 Hz" },
        { "- " + twoHundred, 2, twoHundred.substr (0, 117) + "..." },
        { "\n  \n", 2, "" },
    };

    for (const auto& c : cases)
        EXPECT_EQ (summariseAdviceLines (text (c.answer), c.limit).toStdString(), c.pieces) << c.answer;
}

TEST (AlreadyAddressedBlock, HoldsTheStemsPartThenTheFullMixPart)
{
    ChatPromptState state;
    EXPECT_EQ (buildAlreadyAddressedBlock (state), "") << "nothing addressed: no crosstab slot";

    // One entry has no name and the other no advice, so neither gives a line. The heading still
    // appears, because the list itself is not empty.
    state.stemAdviceEntries = { { "", "- Cut mud", 0 }, { "Kick", "", 1 } };
    EXPECT_EQ (buildAlreadyAddressedBlock (state).toStdString(),
               "WHAT WAS ALREADY ADDRESSED IN THE STEMS TAB THIS SESSION:\n"
               "(Do not repeat these as new issues. Reference them as 'already handled upstream' if they are still "
               "audible in the full mix or on the master bus.)\n");

    // Four usable lines, of which a stem shows two. The "Pad" entry after it holds only a line
    // break and adds no line at all.
    state.stemAdviceEntries.push_back ({ "Bass", "Too boomy.\n- Cut 120 Hz\n- Compress more\n- Shorten", 2 });
    state.stemAdviceEntries.push_back ({ "Pad", "\n", 3 });
    // Five lines, of which the Full Mix part keeps four, so "Widen pad" is missing below.
    state.previousFullMixAnswer = "[Balance] fine\n- Lift vocal\n- Tame hats\n- Glue bus\n- Widen pad";

    EXPECT_EQ (buildAlreadyAddressedBlock (state).toStdString(),
               "WHAT WAS ALREADY ADDRESSED IN THE STEMS TAB THIS SESSION:\n"
               "(Do not repeat these as new issues. Reference them as 'already handled upstream' if they are still "
               "audible in the full mix or on the master bus.)\n"
               "Bass: Too boomy. | Cut 120 Hz\n"
               "\n"
               "WHAT WAS ALREADY ADDRESSED IN THE FULL MIX TAB THIS SESSION:\n"
               "(Do not repeat these as new issues. Reference them as 'already handled at mix stage' if they are "
               "still present on the master bus.)\n"
               "[Balance] fine | Lift vocal | Tame hats | Glue bus\n");

    state.stemAdviceEntries.clear();
    // rfind with position 0 can match only at the very start, so a result of 0 means the block
    // begins with this heading.
    EXPECT_EQ (buildAlreadyAddressedBlock (state).toStdString().rfind ("WHAT WAS ALREADY ADDRESSED IN THE FULL MIX TAB", 0), 0u)
        << "no blank line without a Stems part";
}
