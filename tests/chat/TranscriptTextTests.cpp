/*
 * Pins down how the chat turns raw message text into what its cards draw. An answer has its dashes
 * normalised as it is stored, is cut into sections at its headings, and its lines are then sorted
 * into kinds such as heading, label line, bullet or rule; numbers with units and verdicts after an
 * arrow get their own colour. These steps lean on shared line predicates, so a looser heading rule
 * also moves the places where cards are cut. Most tests are tables of input and expected result,
 * and the near misses in them mark the limits of a rule. A user's question is stored as typed.
 */
#include "chat/ChatHistoryComponent.h"
#include "chat/TranscriptText.h"
#include "ui/ThemeColours.h"

#include "tests/processor/HandWrittenReaders.h"
#include "tests/processor/ReportSlots.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cstdlib>

using namespace tonvo::ui;

using tonvo::chat::bracketTagLength;
using tonvo::chat::ChatHistoryComponent;
using tonvo::chat::findArrowVerdictColour;
using tonvo::chat::highlightNumbersWithUnits;
using tonvo::chat::isCardHeading;
using tonvo::chat::isHeadingText;
using tonvo::chat::isNumberedHeading;
using tonvo::chat::isSectionLabel;
using tonvo::chat::isShortTitle;
using tonvo::chat::labelPrefixLength;
using tonvo::chat::normaliseDashes;
using tonvo::chat::parseTranscriptLine;
using tonvo::chat::splitAnswerIntoSections;
using tonvo::chat::splitHeading;
using tonvo::chat::TranscriptLineKind;
using tonvo::chat::TranscriptSpan;

using tonvo::prompts::ChatMessage;

using tonvo::processor::AudioAnalysis;

using tonvo::analyzer::ValidLoudness;
using tonvo::analyzer::ValidLra;

namespace
{
    // The literals hold dashes and accented letters as UTF-8 bytes. The plain juce::String
    // constructor expects ASCII and would not decode them.
    juce::String utf8 (const char* text) { return juce::String::fromUTF8 (text); }

    // Writes the spans as one string, highlighted ones in square brackets and plain ones in round
    // ones, so a single comparison covers text, order and borders. The space between two spans
    // belongs to neither: "-14.2 LUFS integrated" gives "[-14.2 LUFS](integrated)".
    std::string describe (const std::vector<TranscriptSpan>& spans)
    {
        std::string text;

        for (const auto& span : spans)
        {
            text += span.highlighted ? '[' : '(';
            text += span.text.toStdString();
            text += span.highlighted ? ']' : ')';
        }

        return text;
    }
}

TEST (TranscriptText, DashesReadAsTheAnswerMeantThem)
{
    // The place of the dash decides. Set tight between two values it is a range and becomes "to";
    // with spaces around it, it becomes a comma; at the start or end of a line it goes, also
    // inside a text of several lines. In "a —, b" the comma already there is not doubled, and a
    // single hyphen is left alone.
    const std::pair<const char*, const char*> cases[] = {
        { "5–10 Hz", "5 to 10 Hz" },
        { "100Hz–2kHz", "100Hz to 2kHz" },
        { "10dB--12dB", "10dB to 12dB" },
        { "10 kHz – 12 kHz", "10 kHz, 12 kHz" },
        { "Kick — boomy", "Kick, boomy" },
        { "-- Level: 3 dB", "Level: 3 dB" },
        { "Too loud --", "Too loud" },
        { "---", "-" },
        { "Mix\n-- Level: 3 dB\nBass —\nend", "Mix\nLevel: 3 dB\nBass\nend" },
        { "a —, b", "a, b" },
        { "no dashes - here", "no dashes - here" },
        { "", "" },
    };

    for (const auto& [text, expected] : cases)
        EXPECT_EQ (normaliseDashes (utf8 (text)), utf8 (expected)) << text;
}

TEST (TranscriptText, ADashThatStandsForNoValueAfterALabelIsKept)
{
    // Dashes right after a label's colon are the value itself, so removing them would leave a
    // label with nothing behind it. They stay before a "|", at a line's end and at the end of the
    // text, and a long dash in that place is written as "--".
    const std::pair<const char*, const char*> cases[] = {
        { "BPM: --  |  Key: Unknown", "BPM: --  |  Key: Unknown" },
        { "Attack: --", "Attack: --" },
        { "Attack: --\nTail: 120 ms", "Attack: --\nTail: 120 ms" },
        { "BPM: \xe2\x80\x94", "BPM: --" },
        // Not a value's place: normalised as before.
        { "Level: 3 dB -- too loud", "Level: 3 dB, too loud" },
        { "-- Level: 3 dB", "Level: 3 dB" },
    };

    for (const auto& [text, expected] : cases)
        EXPECT_EQ (normaliseDashes (utf8 (text)), utf8 (expected)) << text;
}

TEST (TranscriptText, AReadingAfterALabelIsNoHeading)
{
    // These lines are all capitals, as headings are, but a number, dashes or an underscored word
    // follows the colon. "LOW END: TOO MUCH" in the second list has plain words there and stays a
    // heading.
    for (const char* text : { "LRA:              0.0 LU", "LRA:              NOT_MEASURED", "TRUE PEAK: --", "LUFS: -14",
                              "SUB: OUT_HIGH" })
    {
        EXPECT_FALSE (isHeadingText (text)) << text;
        EXPECT_FALSE (isCardHeading (juce::String ("  ") + text)) << text;
        EXPECT_GT (labelPrefixLength (text), 0) << "drawn as a label line: " << text;
    }

    for (const char* text : { "LOW END: TOO MUCH", "MIX NOTES", "MIX 2", "[SUB] 40 HZ", "2. Low end:" })
        EXPECT_TRUE (isHeadingText (text)) << text;

    // Taken for a heading, the LRA line would start a second card, as it comes after body text.
    EXPECT_EQ (splitAnswerIntoSections ("Reference 1 analysis:\n\nExtended:\n  LRA:              0.0 LU\n"
                                        "  LUFS short max:   -20.0 LUFS")
                   .size(),
               1u);
}

TEST (TranscriptText, AReferenceAnalysisIsOneCardThatSaysWhatIsUnknown)
{
    // A steady sine analysed by a real processor: no tempo, no loudness range.
    tonvo::test::LinkRig link;
    auto& processor = link.processor;
    tonvo::test::ReportSlots::putReference (processor, 0, tonvo::test::AudioFileFixtures::sine (2, 3 * 48000, 48000.0, 1000.0, 0.1),
                                            48000.0);
    // One restored from a project saved without its key.
    AudioAnalysis restored;
    // Marks the loudness range of zero as a real reading, so the report prints it as 0.0 LU, which
    // the last check of this test looks for.
    restored.validityMask = ValidLra | ValidLoudness;
    restored.lra = 0.0f;
    restored.integratedLufs = -20.0f;
    tonvo::test::ReportSlots::putAnalysedReference (processor, 1, restored, 0.0f, "");

    for (int slot = 0; slot < 2; ++slot)
    {
        // Names the slot in a failure message, as both slots run through the same checks.
        SCOPED_TRACE (slot);
        const auto block = processor.analyzeReference (slot);
        // Looks at the report before the chat has touched it, so a failure here lies in the report
        // and one further down in the transcript.
        ASSERT_TRUE (block.contains ("\nBPM: --  |  Key: ")) << block;

        // As the window puts it into the chat.
        ChatHistoryComponent transcript;
        // Added as an answer, not a question, so that the text passes through the dash normalising
        // under test. Slots count from 0, the heading from 1.
        transcript.addMessage ("Reference " + juce::String (slot + 1) + " analysis:\n\n" + block, false);
        const auto shown = transcript.getMessages().front().text;

        EXPECT_TRUE (shown.contains ("\nBPM: --  |  Key: ")) << "the tempo's dashes stay: " << shown;
        EXPECT_TRUE (shown.contains ("\nExtended:\n  LRA:              ")) << shown;
        EXPECT_EQ (splitAnswerIntoSections (shown).size(), 1u) << "one card, not cut at the loudness range";
    }

    EXPECT_TRUE (processor.analyzeReference (1).contains ("\nBPM: --  |  Key: Unknown\n")) << "a key not known reads Unknown";
    EXPECT_TRUE (processor.analyzeReference (1).contains ("\n  LRA:              0.0 LU\n"));
}

TEST (TranscriptText, AnswersAreStoredNormalisedAndQuestionsAsTyped)
{
    ChatHistoryComponent transcript;
    transcript.setSize (600, 10);
    // The same text goes in twice and differs only in who said it, so the two results show that
    // the sender decides.
    transcript.addMessage (utf8 ("5–10 dB"), false);
    transcript.addMessage (utf8 ("5–10 dB"), true);

    const auto messages = transcript.getMessages();
    ASSERT_EQ (messages.size(), 2u);
    EXPECT_EQ (messages[0], (ChatMessage { "5 to 10 dB", false }));
    EXPECT_EQ (messages[1], (ChatMessage { utf8 ("5–10 dB"), true }));

    // Messages read from one transcript may be put into another or back again, so normalising must
    // be stable: "5 to 10 dB" has no dash left to change.
    transcript.setMessages (messages);
    EXPECT_EQ (transcript.getMessages(), messages) << "normalising again changes nothing";

    transcript.setMessages ({});
    EXPECT_TRUE (transcript.getMessages().empty());
}

TEST (TranscriptText, NumbersWithUnitsAreHighlighted)
{
    // A number takes the next word along when that is a bare unit, and the two form one span.
    // "dBTP," with its comma is not one, so there the number stands alone.
    EXPECT_EQ (describe (highlightNumbersWithUnits ("-14.2 LUFS integrated")), "[-14.2 LUFS](integrated)");
    EXPECT_EQ (describe (highlightNumbersWithUnits ("Boomy below 100 Hz")), "(Boomy below)[100 Hz]");
    EXPECT_EQ (describe (highlightNumbersWithUnits ("peaks at -0.4 dBTP, lift 2.5dB now")), "(peaks at)[-0.4](dBTP, lift)[2.5dB](now)")
        << "a unit word with punctuation is not taken along";
    EXPECT_EQ (describe (highlightNumbersWithUnits ("a  b")), "(a  b)") << "two spaces are an empty word";

    // A sign, a decimal point, a unit joined to the number in either case and closing punctuation
    // all pass. "1990s" does too, since it reads as a number followed by s.
    for (const char* word : { "-3dB", "+2", "5%", "3s,", "1990s", "12.5", "-0.4", "440hz", "2kHz." })
        EXPECT_EQ (describe (highlightNumbersWithUnits (word)), std::string ("[") + word + "]") << word;

    // A letter in front, a second decimal point, a sign or unit without digits, or an ending that
    // is no unit keeps the word plain.
    for (const char* word : { "v2", "1.2.3", "dB", "-", "+", "A4", "2x" })
        EXPECT_EQ (describe (highlightNumbersWithUnits (word)), std::string ("(") + word + ")") << word;
}

TEST (TranscriptText, AnArrowVerdictAtTheEndOfALineGivesItsColour)
{
    const juce::Colour green (0xff3fb058), orange (0xffe07b00);
    // No colour means that no verdict is found. The arrow must be unbroken and a known verdict
    // must follow it, but closing punctuation is allowed, as in "CLIPPING),". A bracketed "taste"
    // turns OUT_LOW orange, while "squeezed" leaves it in the accent colour.
    const std::pair<const char*, std::optional<juce::Colour>> cases[] = {
        { "-14.2 LUFS integrated -> OUT_LOW", ThemeColours::accent },
        { "-14.2 LUFS integrated -> OUT_LOW (taste)", orange },
        { "-14.2 LUFS integrated -> OUT_LOW (squeezed)", ThemeColours::accent },
        { "-14.2 LUFS -> IN_SPEC", green },
        { "Width 0.42 -> HEALTHY.", green },
        { "Sub -> CLIPPING),", ThemeColours::accent },
        { "Width 0.42 -> fine", std::nullopt },
        { "-> OUT_LOW", green.withAlpha (0.0f) },   // marker: the arrow alone still reads
        { "OUT_LOW", std::nullopt },
        { "-14 LUFS - > OUT_LOW", std::nullopt },
        { "", std::nullopt },
    };

    for (const auto& [text, expected] : cases)
    {
        juce::Colour found;
        const bool has = findArrowVerdictColour (highlightNumbersWithUnits (text), found);

        // The fully transparent entry is no expected colour but picks this branch, where a line
        // that starts with the arrow must still give the accent colour.
        if (expected && expected->getAlpha() == 0)
        {
            EXPECT_TRUE (has) << text;
            EXPECT_EQ (found, ThemeColours::accent) << text;
        }
        else
        {
            EXPECT_EQ (has, expected.has_value()) << text;

            // The colours are compared only when both sides have one, so an empty optional is not
            // read when the check above has failed.
            if (has && expected)
            {
                EXPECT_EQ (found, *expected) << text;
            }
        }
    }
}

TEST (TranscriptText, AnswersAreCutIntoSectionsAtHeadingsAfterBodyText)
{
    // "Kick" counts as body text for the cut, even though it is drawn as the card's title, so the
    // tagged line after it starts a second section.
    const auto cut = splitAnswerIntoSections ("Kick\n[LOW END] Boomy below 100 Hz\nmore text");
    ASSERT_EQ (cut.size(), 2u);
    EXPECT_EQ (cut[0], "Kick");
    EXPECT_EQ (cut[1], "[LOW END] Boomy below 100 Hz\nmore text");

    // A heading line may carry text after its tag. It is split off here so that it can be
    // highlighted like other text.
    juce::String head, tail;
    splitHeading ("[LOW END] Boomy below 100 Hz", head, tail);
    EXPECT_EQ (head, "[LOW END]");
    EXPECT_EQ (tail, "Boomy below 100 Hz");
    EXPECT_EQ (describe (highlightNumbersWithUnits (tail)), "(Boomy below)[100 Hz]");

    // Two heading lines in a row: the cut needs body text first, so no empty card.
    EXPECT_EQ (splitAnswerIntoSections ("MIX REPORT\n[LOW END] Boomy\nmore text").size(), 1u);

    // Blank lines at a section's ends go; a heading-only start is no cut either.
    const auto trimmed = splitAnswerIntoSections ("Intro line\n\n\n## [MIDS] Busy\nbody\n\n");
    // The blank lines before the heading and at the end are gone from both parts, while the "##"
    // stays in the section's text and is taken off later, when the line is parsed.
    ASSERT_EQ (trimmed.size(), 2u);
    EXPECT_EQ (trimmed[0], "Intro line");
    EXPECT_EQ (trimmed[1], "## [MIDS] Busy\nbody");

    // Section labels, bullets and rules never cut.
    EXPECT_EQ (splitAnswerIntoSections ("Intro\nWHAT TO DO:\n- FIX IT NOW\n---\nmore").size(), 1u);
    // The intro and the two numbered headings with their bodies make three sections.
    EXPECT_EQ (splitAnswerIntoSections ("Intro\n2. Low end:\nbody\n3. High end:\nbody").size(), 3u);
}

TEST (TranscriptText, LineKindsOfACard)
{
    using Kind = TranscriptLineKind;

    // One line, its context and the expected parse. The context matters: "Kick" is a heading in an
    // answer whose card has no title yet, but plain text in a question.
    struct Case
    {
        const char* line;
        bool assistant, titlePending;
        Kind kind;
        const char* text;
        // Characters at the start of the text that belong to the label, with the colon and one
        // space after it: 6 for "LUFS: -14", but 11 for "WHAT TO DO:", where nothing follows.
        int labelLength;
    };

    // Blank lines and rules keep their kind while a title is pending, so they do not use it up. A
    // rule needs more than two characters: "--" is plain. Stars are taken out of a plain line but
    // stay in a bullet's text, and repeated bullet signs are removed together. After "--" a label
    // may be in mixed case, as in "Level:".
    const Case cases[] = {
        { "Kick", true, true, Kind::heading, "Kick", 0 },
        { "Kick", false, true, Kind::plain, "Kick", 0 },
        { "WHAT TO DO", true, false, Kind::shortTitle, "WHAT TO DO", 0 },
        { "WHAT TO DO:", true, false, Kind::labelLine, "WHAT TO DO:", 11 },
        { "WHAT TO DO", true, true, Kind::heading, "WHAT TO DO", 0 },
        { "WHAT TO DO:", true, true, Kind::heading, "WHAT TO DO:", 0 },
        { "- **Kick:** 12 dB", true, false, Kind::bullet, "**Kick:** 12 dB", 0 },
        { "**Kick:** 12 dB", true, false, Kind::plain, "Kick: 12 dB", 0 },
        { "- LUFS: -14", true, false, Kind::bullet, "LUFS: -14", 6 },
        { "\xe2\x80\xa2 \t\xe2\x80\xa2item", true, false, Kind::bullet, "item", 0 },
        { "-- Level: 3 dB", true, false, Kind::dashLine, "Level: 3 dB", 7 },
        { "-- just dim", true, false, Kind::dashLine, "just dim", 0 },
        { "  ", true, true, Kind::blank, "", 0 },
        { "---", true, true, Kind::rule, "", 0 },
        { "**---**  ", true, false, Kind::rule, "", 0 },
        { "=-=-", true, false, Kind::rule, "", 0 },
        { "--", true, false, Kind::plain, "--", 0 },
        { "## LOW END", true, false, Kind::heading, "LOW END", 0 },
        { "# [MIX] notes", true, false, Kind::heading, "[MIX] notes", 0 },
        { "MASTER NOTES", false, false, Kind::plain, "MASTER NOTES", 0 },
        { "LUFS: -14", false, false, Kind::labelLine, "LUFS: -14", 6 },
        { "Low End", true, false, Kind::shortTitle, "Low End", 0 },
        { "Low end is boomy", true, false, Kind::plain, "Low end is boomy", 0 },
    };

    for (const auto& c : cases)
    {
        const auto line = parseTranscriptLine (utf8 (c.line), c.assistant, c.titlePending);
        EXPECT_EQ (line.kind, c.kind) << c.line;
        EXPECT_EQ (line.text, utf8 (c.text)) << c.line;
        EXPECT_EQ (line.labelLength, c.labelLength) << c.line;
    }
}

TEST (TranscriptText, LinePredicates)
{
    // The length covers both brackets and counts characters, not bytes: the last tag is 10 long
    // although its two accented letters take two bytes each. Two letters, lower case, a digit or a
    // space after the bracket make it no tag.
    const std::pair<const char*, int> tags[] = {
        { "[LOW END] x", 9 }, { "[MIX]", 5 }, { "[AB] x", 0 }, { "[low end]", 0 }, { "[A1B]", 0 },
        { "[ ABC]", 0 }, { "LOW END]", 0 }, { "[NO END", 0 }, { "[\xc3\x89T\xc3\x89 VERT]", 10 },
    };

    for (const auto& [text, length] : tags)
        EXPECT_EQ (bracketTagLength (utf8 (text)), length) << text;

    // A number, a dot, a name and a closing colon are all needed. Outer spaces and one before the
    // colon do no harm, but a name of one letter or one starting with a digit is refused.
    for (const char* text : { "2. Low end:", "12. Mix & Master:", " 3. Sub/Low-end : " })
        EXPECT_TRUE (isNumberedHeading (text)) << text;

    for (const char* text : { "2. Low end", "2 Low end:", "2. L:", "2. 808s:", ". Low:" })
        EXPECT_FALSE (isNumberedHeading (text)) << text;

    // Stars, a bullet, a leading comma and the colon are ignored, but the words left must match a
    // known label whole and in capitals, so "WHAT TO DO NOW" is none.
    for (const char* text : { "WHAT TO DO", "**WHAT TO DO:**", "- FIX:", ", RE-CHECK", "HOW TO HEAR IT" })
        EXPECT_TRUE (isSectionLabel (text)) << text;

    for (const char* text : { "FIXES", "What to do", "WHAT TO DO NOW" })
        EXPECT_FALSE (isSectionLabel (text)) << text;

    for (const char* text : { "MIX NOTES", "MIX 2", "[SUB] boomy", "2. Low end:" })
        EXPECT_TRUE (isHeadingText (text)) << text;

    for (const char* text : { "Mix notes", "123", "FIX", "AB", "SETTINGS:" })
        EXPECT_FALSE (isHeadingText (text)) << text;

    // The colon must be followed by a space or the end of the line. The name needs a letter, is in
    // capitals and has at most 22 characters: 22 letters give 22 + 2 = 24, and 23 give 0.
    const std::pair<const char*, int> labels[] = {
        { "LUFS: -14", 6 }, { "WHAT TO DO:", 11 }, { "Lufs: -14", 0 }, { "A:B", 0 }, { ": x", 0 },
        { "12: x", 0 }, { "ABCDEFGHIJKLMNOPQRSTUVW: x", 0 }, { "ABCDEFGHIJKLMNOPQRSTUV: x", 24 },
    };

    for (const auto& [text, length] : labels)
        EXPECT_EQ (labelPrefixLength (text), length) << text;

    // Up to three words made of letters alone pass; a hyphen, a digit, a fourth word or a single
    // letter does not.
    for (const char* text : { "Low End", "AB", "Mix a b" })
        EXPECT_TRUE (isShortTitle (text)) << text;

    for (const char* text : { "A", "A B C D", "Low-end", "Mix 2", "  ", "Twenty three letters xx" })
        EXPECT_FALSE (isShortTitle (text)) << text;

    // This one takes the line as it came, with its indent and stars. Bullets, section labels and
    // rules are turned down here, which is what keeps them from cutting an answer.
    EXPECT_TRUE (isCardHeading ("  **[LOW END]** boomy"));
    EXPECT_FALSE (isCardHeading ("- [LOW END]"));
    EXPECT_FALSE (isCardHeading ("WHAT TO DO"));
    EXPECT_FALSE (isCardHeading ("====="));
}

TEST (TranscriptText, LettersAndLowerCaseDoNotFollowTheProcessLocale)
{
    const char* previous = std::setlocale (LC_ALL, nullptr);
    // Copied at once, because the next setlocale call may overwrite the string that the pointer
    // refers to.
    const std::string saved = previous != nullptr ? previous : "C";
    int tried = 0;

    for (const char* locale : { "C", "de_DE.UTF-8" })
    {
        if (std::setlocale (LC_ALL, locale) == nullptr)
        {
            // A machine without the locale skips it quietly, unless the environment variable is
            // set to 1; then the gap counts as a failure.
            if (const char* required = std::getenv ("TONVO_REQUIRE_TEST_LOCALES"); required && std::string (required) == "1")
                ADD_FAILURE() << locale << " is not available";

            continue;
        }

        ++tried;
        // Under the "C" locale the C library's own letter tests do not accept "ö", so this would
        // fail there if the parser relied on them.
        EXPECT_EQ (parseTranscriptLine (utf8 ("Höhen"), true, false).kind, TranscriptLineKind::shortTitle) << locale;
        EXPECT_EQ (parseTranscriptLine (utf8 ("É: 3 dB"), true, false).kind, TranscriptLineKind::labelLine) << locale;
        // The accented letter counts as one character: letter, colon and space make 3.
        EXPECT_EQ (parseTranscriptLine (utf8 ("É: 3 dB"), true, false).labelLength, 3) << locale;
        EXPECT_FALSE (isHeadingText (utf8 ("HÖHEN und mehr"))) << locale;
        EXPECT_TRUE (isHeadingText (utf8 ("HÖHEN"))) << locale;
    }

    // The locale belongs to the whole process, so it is put back for the tests that follow. The
    // checks in the loop are of the kind that carries on after a failure, so this line is still
    // reached.
    std::setlocale (LC_ALL, saved.c_str());
    // Guards against a loop that skipped every locale and so checked nothing.
    EXPECT_GE (tried, 1);
}
