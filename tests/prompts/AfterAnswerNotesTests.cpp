/*
 * Covers two things done with the chat state once an answer has arrived. The first posts a gain
 * note when the capture peak lies outside the working range, with flags in the state that keep it
 * from repeating. The second cuts a full mix answer into one entry per stem at its headings and
 * gives each entry a chip, the slot of a channel. Channels come from a fake processor that counts
 * its reads, and a bitset marks the slots already taken. The helpers flatten notes and entries
 * into plain values that can be compared whole.
 */
#include "platform/Utf8Text.h"
#include "prompts/AfterAnswerNotes.h"
#include "prompts/AnswerNormaliser.h"
#include "tests/prompts/FakeProcessorReads.h"

#include <gtest/gtest.h>

#include <random>

using namespace tonvo::prompts;
using tonvo::test::FakeProcessorReads;

namespace
{
    /** The notes one call posts, as UTF-8. */
    std::vector<std::string> notesAt (ChatPromptState& state, float peakDb, bool masterBus = true)
    {
        std::vector<std::string> posted;
        state.capturePeakDb = peakDb;
        // The note text goes out through the callback, while the shown flags stay in the state.
        // Calling this again with the same state therefore continues a session; a new state starts
        // one.
        postGainStagingNote (state, masterBus, [&] (const juce::String& text) { posted.push_back (text.toStdString()); });
        return posted;
    }

    // Looks for the English wording, so it suits only states whose language yields English notes.
    // The extra "only" in the low note keeps the two phrases apart: neither note contains the
    // other's.
    bool isHot (const std::vector<std::string>& notes)
    {
        return notes.size() == 1 && notes.front().find ("this capture peaked at") != std::string::npos;
    }

    bool isLow (const std::vector<std::string>& notes)
    {
        return notes.size() == 1 && notes.front().find ("this capture only peaked at") != std::string::npos;
    }

    /** Slot 0 the master bus (as the processor gives it without a Reader: present, not
        live), "01 Kick" in slot 1, a Reader without a name in slot 2 and "Bass" in slot 3. */
    FakeProcessorReads fourChannels()
    {
        FakeProcessorReads reads;
        reads.masterBusInSlotZero().live (1, "01 Kick").live (2, "").live (3, "Bass");
        return reads;
    }

    std::vector<std::tuple<std::string, std::string, int>> split (const std::vector<juce::String>& names,
                                                                  const std::string& answer, const ProcessorReads& reads)
    {
        ChatPromptState state;
        state.fullMixChannelNames = names;
        // A leftover from an earlier answer. It must not show up in the result, so each use of
        // this helper also checks that a split replaces the list instead of adding to it.
        state.stemAdviceEntries.push_back ({ "Old", "stale advice", 5 });
        splitFullMixAnswerPerStem (state, juce::String::fromUTF8 (answer.data(), (int) answer.size()), reads);

        std::vector<std::tuple<std::string, std::string, int>> entries;

        // Tuples compare and print without further help, which the entry type would need operators
        // for.
        for (const auto& entry : state.stemAdviceEntries)
            entries.emplace_back (entry.stemName.toStdString(), entry.adviceText.toStdString(), entry.chip);

        return entries;
    }

    using Entries = std::vector<std::tuple<std::string, std::string, int>>;
}

TEST (GainStagingNote, PeaksOutsideTheWorkingRangeGetOneNoteEach)
{
    // One state runs through the whole sequence, so each line depends on the flags left by those
    // before it. Reordering the lines changes the results.
    ChatPromptState state;

    // The lower edge is exclusive: -69.0 counts as silence, while -68.9 is already a signal and a
    // low one.
    EXPECT_TRUE (notesAt (state, -69.0f).empty());           // no signal
    EXPECT_TRUE (isLow (notesAt (state, -68.9f)));
    EXPECT_TRUE (state.lowGainNoteShown);
    EXPECT_TRUE (notesAt (state, -30.0f).empty());           // shown once
    // The low flag is still set here, so the hot note must be held back by its own flag only.
    EXPECT_TRUE (isHot (notesAt (state, -5.9f)));
    EXPECT_TRUE (notesAt (state, -3.0f).empty());
    EXPECT_TRUE (state.hotGainNoteShown && state.lowGainNoteShown);

    EXPECT_TRUE (notesAt (state, -70.0f).empty());           // silence keeps both flags
    EXPECT_TRUE (state.hotGainNoteShown && state.lowGainNoteShown);

    EXPECT_TRUE (notesAt (state, -6.0f).empty());            // inside -18..-6: both flags cleared
    EXPECT_FALSE (state.hotGainNoteShown || state.lowGainNoteShown);
    // Both notes come back after the visit to the working range, which shows that clearing the
    // flags allows them again.
    EXPECT_TRUE (isHot (notesAt (state, -3.0f)));
    EXPECT_TRUE (isLow (notesAt (state, -18.1f)));

    // Exactly -18.0 belongs to the working range, as -6.0 does above, so it posts nothing and
    // clears both flags.
    EXPECT_TRUE (notesAt (state, -18.0f).empty());
    EXPECT_FALSE (state.hotGainNoteShown || state.lowGainNoteShown);

    // Both flags are clear at this point, so the missing note is due to the NaN itself and not to
    // an earlier note.
    EXPECT_TRUE (notesAt (state, std::numeric_limits<float>::quiet_NaN()).empty());
}

TEST (GainStagingNote, InTheChatsLanguageWithTheTargetOfTheAnswer)
{
    // The language must match a known name exactly. "Deutsch" and "German" both give German, but
    // "deutsch" and "Klingon" fall back to English. masterBus changes the wording of the hot note,
    // which speaks of the master bus or of each channel; the low note mentions neither. The peak
    // is printed with one decimal, so -20 reads "-20.0".
    struct Case { const char* language; bool masterBus; float peak; std::string note; };

    // Some literals are split right after an escape, as in "\x9c" "blich". A hex escape takes in
    // all hex digits that follow, and "b" is one, so joining the two parts would change the
    // character.
    for (const auto& c : {
             Case { "Deutsch", true, -3.2f,
                    "Gain-Staging (Praxis-Hinweis, keine Messbewertung): Diese Aufnahme hat bei ~-3.2 dBFS gepeakt. "
                    "\xc3\x9c" "blich ist es, den Master-Bus unter etwa -6 dB Peak zu halten; der Headroom h\xc3\xa4lt die "
                    "Summe sauber. TONVO hat daf\xc3\xbcr keinen kalibrierten Bereich -- das ist eine Arbeitsempfehlung, "
                    "kein Urteil." },
             Case { "German", false, -20.0f,
                    "Gain-Staging: Diese Aufnahme hat nur bei ~-20.0 dBFS gepeakt, deutlich unter den -6 dB Peak, die "
                    "\xc3\xbc" "blich sind. Die Prozentwerte bleiben g\xc3\xbcltig, aber Transienten- und "
                    "S\xc3\xa4ttigungsmessungen sind nahe am Grundrauschen weniger zuverl\xc3\xa4ssig. Ziehen Sie die "
                    "Pegel Richtung -6 dB Peak." },
             Case { "Espanol", false, -1.0f,
                    "Gain staging (recomendaci\xc3\xb3n de trabajo, no un veredicto): esta captura alcanz\xc3\xb3 ~-1.0 dBFS "
                    "de pico. Lo habitual es mantener cada canal por debajo de unos -6 dB de pico; el headroom mantiene "
                    "limpia la suma. TONVO no tiene un rango calibrado para esto: es una pr\xc3\xa1" "ctica recomendada, no "
                    "una medici\xc3\xb3n juzgada." },
             Case { "Spanish", true, -40.0f,
                    "Gain staging: esta captura solo alcanz\xc3\xb3 ~-40.0 dBFS de pico, muy por debajo de los -6 dB de "
                    "pico habituales. Los porcentajes siguen siendo v\xc3\xa1lidos, pero las mediciones de transitorios y "
                    "saturaci\xc3\xb3n pierden fiabilidad cerca del ruido de fondo. Suba los niveles hacia -6 dB de pico." },
             Case { "Nederlands", true, -4.0f,
                    "Gain staging (werkadvies, geen meetoordeel): deze opname piekte op ~-4.0 dBFS. Gebruikelijk is om de "
                    "masterbus onder ongeveer -6 dB peak te houden; de headroom houdt de sommering schoon. TONVO heeft "
                    "hiervoor geen gekalibreerd bereik -- dit is een aanbeveling, geen oordeel." },
             Case { "Dutch", false, -25.0f,
                    "Gain staging (werkadvies, geen meetoordeel): deze opname piekte slechts op ~-25.0 dBFS, ruim onder de "
                    "-6 dB peak die gangbaar is. De percentages blijven geldig, maar transient- en saturatiemetingen zijn "
                    "minder betrouwbaar zo dicht bij de ruisvloer. Breng de niveaus richting -6 dB peak." },
             Case { "Klingon", false, -2.0f,
                    "Gain staging (practice guidance, not a measurement verdict): this capture peaked at ~-2.0 dBFS. It is "
                    "common practice to keep every channel under about -6 dB peak; the headroom keeps the summing clean. "
                    "TONVO has no calibrated range for this -- it is a working convention, not something measured "
                    "against." },
             Case { "deutsch", true, -19.0f,
                    "Gain staging (practice guidance, not a measurement verdict): this capture only peaked at ~-19.0 dBFS, "
                    "well under the -6 dB peak that is commonly worked to. Percentages stay valid, but transient and "
                    "saturation readings do lose reliability this close to the noise floor -- that part is about the "
                    "measurement, not a target. Bringing levels up toward -6 dB peak gives the analysis more to work "
                    "with." },
         })
    {
        SCOPED_TRACE (c.language);
        // A new state for each case; a shared one would hold back the second hot or low note
        // through its flag.
        ChatPromptState state;
        state.language = c.language;
        EXPECT_EQ (notesAt (state, c.peak, c.masterBus), std::vector<std::string> { c.note });
    }

    // The German note is built from UTF-8: "Ü" is the two bytes C3 9C, not a Latin-1 byte.
    ChatPromptState state;
    state.language = "Deutsch";
    EXPECT_NE (notesAt (state, -3.2f).front().find ("\xc3\x9c" "blich ist es, den Master-Bus"), std::string::npos);
}

TEST (StripChannelNumberPrefix, TheShortFormOfAChannelName)
{
    struct Case { const char* name; const char* shortForm; };

    // The first word goes even when it is no number, so "Lead Vox" becomes "Vox". Only one word
    // goes: "01 Lead Vox" keeps "Lead Vox". A name without a space stays whole, as "12" does, and
    // "Kick " keeps its trailing space, while "01 " leaves nothing.
    for (const auto& c : { Case { "01 Kick", "Kick" }, Case { "1-2 Bass", "Bass" }, Case { "Kick", "Kick" },
                           Case { "Lead Vox", "Vox" }, Case { "01 Lead Vox", "Lead Vox" }, Case { " Kick", "Kick" },
                           Case { "Kick ", "Kick " }, Case { "01 ", "" }, Case { "12", "12" }, Case { "", "" },
                           Case { "\xc3\x9c" "ber Bass", "Bass" } })
    {
        SCOPED_TRACE (c.name);
        EXPECT_EQ (stripChannelNumberPrefix (juce::String::fromUTF8 (c.name)).toStdString(), c.shortForm);
    }
}

TEST (SplitFullMixAnswer, HeadingsAreTheNamesSentOrTheirShortFormsExactly)
{
    const auto reads = fourChannels();

    // Blanks around the line and one closing colon are allowed. Whichever form the heading takes,
    // the entry is filed under the full name that was sent, "01 Kick".
    for (const char* heading : { "Kick:", "  01 Kick  ", "Kick", "01 Kick:", "\t01 Kick:" })
    {
        SCOPED_TRACE (heading);
        EXPECT_EQ (split ({ "01 Kick", "Bass" }, std::string (heading) + "\ncut 3 dB at 60 Hz\n", reads),
                   (Entries { { "01 Kick", "cut 3 dB at 60 Hz", 1 } }));
    }

    // Each of these differs from the name by a little: letter case, a space before the colon, a
    // second colon, markup, or text on the same line. With no heading found, the advice below
    // belongs to no stem and the list stays empty.
    for (const char* notAHeading : { "kick:", "Kick :", "Kick::", "**Kick**", "Kick: cut it" })
    {
        SCOPED_TRACE (notAHeading);
        EXPECT_EQ (split ({ "01 Kick", "Bass" }, std::string (notAHeading) + "\ncut 3 dB\n", reads), Entries {});
    }
}

TEST (SplitFullMixAnswer, EachStemGathersItsLinesUntilTheNextHeading)
{
    const auto answer = "Overall the mix is close.\n"
                        "\n"
                        "01 Kick:\n"
                        "  - cut the mud\n"
                        "\n"
                        "  - shorten the tail\n"
                        "Bass:\n"
                        "fine as it is\n"
                        "\n";

    // The text before the first heading is dropped. A stem's text is trimmed at its two ends only,
    // so the blank line and the indentation of the second bullet survive inside it. The chips are
    // slot numbers: "01 Kick" is in slot 1 and "Bass" in slot 3.
    EXPECT_EQ (split ({ "01 Kick", "Bass" }, answer, fourChannels()),
               (Entries { { "01 Kick", "- cut the mud\n\n  - shorten the tail", 1 }, { "Bass", "fine as it is", 3 } }));
}

TEST (SplitFullMixAnswer, ChipsGoToTheMatchingChannelElseTheFirstFreeOne)
{
    // The fake is shared, but each split starts with no channel taken, so slot 1 is free again in
    // each case.
    const auto reads = fourChannels();

    // Two headings in a row: the first has no text and no entry.
    EXPECT_EQ (split ({ "01 Kick", "Bass" }, "Kick:\nBass:\nok", reads), (Entries { { "Bass", "ok", 3 } }));

    // A stem named twice: the second entry takes the next free channel (slot 2; the master
    // bus in slot 0 is none).
    EXPECT_EQ (split ({ "01 Kick", "Bass" }, "Kick:\na\nBass:\nb\nKick:\nc", reads),
               (Entries { { "01 Kick", "a", 1 }, { "Bass", "b", 3 }, { "01 Kick", "c", 2 } }));

    // A channel without a name shows as "Ch 3"; a name no channel has takes the first free one.
    EXPECT_EQ (split ({ "Ch 3", "Synth" }, "Synth:\nbrighter\nCh 3:\ndarker", reads),
               (Entries { { "Synth", "brighter", 1 }, { "Ch 3", "darker", 2 } }));

    // Without any present channel the entries have no chip.
    EXPECT_EQ (split ({ "01 Kick" }, "Kick:\na\nKick:\nb", FakeProcessorReads()),
               (Entries { { "01 Kick", "a", -1 }, { "01 Kick", "b", -1 } }));
}

TEST (SplitFullMixAnswer, TheMasterBusStandInIsNeverAChannelForAdvice)
{
    // Slot 0 without a Reader reads as the master bus: present, but not live.
    FakeProcessorReads reads;
    // The second "Kick" finds slot 1 taken and gets slot 4, the next free one. That leaves nothing
    // for "Snare", nor for the "Master Bus" headings, although slot 4 carries that very name: a
    // channel goes to whichever entry claims it first.
    reads.masterBusInSlotZero().live (1, "01 Kick").live (4, "Master Bus");

    // Neither a second heading nor an unmatched one lands on it; a Reader that is itself
    // named "Master Bus" is a channel like any other.
    EXPECT_EQ (split ({ "01 Kick", "Snare", "Master Bus" }, "Kick:\na\nKick:\nb\nSnare:\nc\nMaster Bus:\nd\nMaster Bus:\ne",
                      reads),
               (Entries { { "01 Kick", "a", 1 }, { "01 Kick", "b", 4 }, { "Snare", "c", -1 }, { "Master Bus", "d", -1 },
                          { "Master Bus", "e", -1 } }));

    // Filed one by one, the same.
    FakeProcessorReads standInOnly;
    standInOnly.masterBusInSlotZero();
    // When entries are filed singly, the caller owns the set of taken slots and passes it to each
    // call.
    std::bitset<32> used;
    ChatPromptState state;
    fileStemAdviceEntry (state, "Master Bus", "less limiting", used, standInOnly);
    ASSERT_EQ (state.stemAdviceEntries.size(), 1u);
    EXPECT_EQ (state.stemAdviceEntries[0].chip, -1);
    EXPECT_FALSE (used[0]);
}

TEST (SplitFullMixAnswer, AnAnswerWithoutHeadingsLeavesTheListEmpty)
{
    EXPECT_EQ (split ({ "01 Kick", "Bass" }, "The mix is balanced.\nNo changes needed.", fourChannels()), Entries {});
    // With no names sent there is nothing a heading could match, even though "Kick:" looks like
    // one.
    EXPECT_EQ (split ({}, "Kick:\nsomething", fourChannels()), Entries {});
    EXPECT_EQ (split ({ "01 Kick" }, "", fourChannels()), Entries {});
}

TEST (SplitFullMixAnswer, ReadsEachSlotAtMostOnce)
{
    const auto reads = fourChannels();
    std::string answer;

    // 200 headings in turn, Kick on even and Bass on odd counts, each with its own text and so
    // with its own entry.
    for (int i = 0; i < 200; ++i)
        answer += (i % 2 == 0 ? "Kick:\nmore\n" : "Bass:\nless\n");

    const auto entries = split ({ "01 Kick", "Bass" }, answer, reads);
    EXPECT_EQ (entries.size(), 200u);
    // The limit is for the whole split: at most one read for each of the 32 slots, however many
    // headings there are. It is checked before the calls further down, which use the same fake.
    EXPECT_LE (reads.reads, 32);
    EXPECT_EQ (std::get<2> (entries[4]), -1);     // past the four present channels

    std::bitset<32> used;
    ChatPromptState state;
    // The advice is trimmed before it is stored, and the chosen slot is marked in the caller's
    // set.
    fileStemAdviceEntry (state, "Bass", "  lift it  ", used, reads);
    ASSERT_EQ (state.stemAdviceEntries.size(), 1u);
    EXPECT_EQ (state.stemAdviceEntries[0].adviceText, "lift it");
    EXPECT_EQ (state.stemAdviceEntries[0].chip, 3);
    EXPECT_TRUE (used[3]);

    // Advice made of blanks alone, or an empty stem name, files nothing, so the count stays at
    // one.
    fileStemAdviceEntry (state, "Bass", " \n\t ", used, reads);
    fileStemAdviceEntry (state, "", "text", used, reads);
    EXPECT_EQ (state.stemAdviceEntries.size(), 1u);
}

TEST (SplitFullMixAnswer, AnyAnswerIsNormalisedAndSplitInLinearTime)
{
    // 4 MB of headings, text, control characters, emoji and bytes that are no UTF-8.
    const std::vector<std::string> pieces { "Kick:\n", "01 Kick\n", "Bass:\n", "text ", "\n", "\x01", "\r\n",
                                            "\xf0\x9f\x94\xa5", "\xff", "\xc3", "  ", "Kick", ":" };
    // A fixed seed, and the output of mt19937 is set by the C++ standard, so the same answer is
    // built on each run.
    std::mt19937 random (7);
    std::string answer;

    // Stops at the first piece that reaches 4 MB, so the text may be a few bytes longer. The size
    // is what puts the running time to the test: work that grew with the square of it would take
    // very long.
    while (answer.size() < 4u * 1024u * 1024u)
        answer += pieces[random() % pieces.size()];

    const auto reads = fourChannels();
    // The raw text goes in first, with its broken bytes and control characters, and must still
    // give entries within the same limit on reads.
    const auto entries = split ({ "01 Kick", "Bass" }, answer, reads);
    EXPECT_FALSE (entries.empty());
    EXPECT_LE (reads.reads, 32);

    // As the chat does it: the normalised answer is what gets split.
    const auto shown = cleanModelResponse (juce::String::fromUTF8 (answer.data(), (int) answer.size())).toStdString();
    const auto shownEntries = split ({ "01 Kick", "Bass" }, shown, fourChannels());
    EXPECT_FALSE (shownEntries.empty());

    // Cutting at headings and trimming must not split a character, so each stored advice has to be
    // valid UTF-8 by itself.
    for (const auto& entry : shownEntries)
        EXPECT_TRUE (tonvo::platform::Utf8Text::isValid (std::get<1> (entry)));
}
