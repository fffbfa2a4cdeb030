/*
 * Checks two texts made from seven band levels: a section of balance verdicts for the master, and
 * a line of average and peak levels put into a finished answer. Each is left out when its levels
 * cannot be used, which the first learns from validity bits and the second from the stored values.
 * The strings are compared in full, so rounding and line breaks count too.
 */
#include "prompts/BandLevelTexts.h"
#include "tests/prompts/EchoPromptTolerances.h"
#include "tests/prompts/FakeProcessorReads.h"

#include <gtest/gtest.h>

using tonvo::analyzer::ValidBands;
using tonvo::analyzer::ValidLevel;
using tonvo::analyzer::ValidLoudness;

using namespace tonvo::prompts;
using tonvo::test::EchoPromptTolerances;
using tonvo::test::FakeProcessorReads;

namespace
{
    constexpr std::array<float, tonvo::analyzer::NamedBands::numBands> noLevels { -200.0f, -200.0f, -200.0f, -200.0f, -200.0f, -200.0f, -200.0f };

    const std::array<float, tonvo::analyzer::NamedBands::numBands> averages { -18.0f, -20.25f, -22.0f, -24.0f, -26.0f, -28.0f, -30.0f };
    const std::array<float, tonvo::analyzer::NamedBands::numBands> peaks { -18.0f, -12.0f, -14.0f, -16.0f, -18.0f, -20.0f, -22.5f };

    // -20.25 has an exact float value and lies halfway between two printable numbers; it comes out
    // as -20.2, not -20.3.
    const std::string bandLine =
        "Band levels: Sub: avg -18.0, peak -18.0 dBFS; Mud: avg -20.2, peak -12.0 dBFS; Box: avg -22.0, peak -14.0 "
        "dBFS; Mid: avg -24.0, peak -16.0 dBFS; Presence: avg -26.0, peak -18.0 dBFS; Harsh: avg -28.0, peak -20.0 "
        "dBFS; Air: avg -30.0, peak -22.5 dBFS.\n";

    std::string inserted (const std::string& answer, const std::array<float, tonvo::analyzer::NamedBands::numBands>& levels = averages)
    {
        // The peaks are the same in each case, so what decides whether the line appears is the
        // answer and the averages.
        return insertBeginnerBandLevels (juce::String::fromUTF8 (answer.data(), (int) answer.size()), levels, peaks)
            .toStdString();
    }
}

TEST (MasterBandVerdicts, FrameTheStoresVerdictsOnlyForAMasterWithValidBands)
{
    const EchoPromptTolerances tolerances;
    FakeProcessorReads reads;
    reads.master.bandDb = { -20.0f, -21.0f, -22.0f, -23.0f, -24.0f, -25.0f, -26.0f };
    reads.master.activeRmsDb = -12.5f;
    // Level and loudness are valid but the bands are not, and that alone suppresses the whole
    // section.
    reads.master.validityMask = ValidLevel | ValidLoudness;

    EXPECT_EQ (buildMasterBandBalanceVerdicts ("Techno", reads, tolerances), "") << "no heading, no paragraphs";

    reads.master.validityMask |= ValidBands;
    EXPECT_EQ (buildMasterBandBalanceVerdicts ("Techno", reads, tolerances).toStdString(),
               "=== MASTER-BUS BAND BALANCE VERDICTS (F84, AUTHORITATIVE) ===\n"
               "<band balance Techno|master|-12.5|-20 -21 -22 -23 -24 -25 -26>\n"
               "These verdicts are the AUTHORITATIVE source for master-bus tonal balance: base every balance "
               "statement on them and never contradict them. When a verdict is not Healthy, also state the NEAREST "
               "EDGE of the genre range (the min or max the band is outside) per F82 -- never the ideal. Do NOT "
               "invent balance verdicts from the per-band percentages.\n"
               "The labels (Healthy / Watch / Problem) and this block are INTERNAL: never quote a label, never write "
               "'flagged as', and never explain the labelling system or its dB thresholds. Translate each "
               "non-Healthy verdict into natural engineer language: name the band, the direction (too much / too "
               "little), roughly how far off it is, what it does to the sound, and what to do about it.\n\n");
}

TEST (BeginnerBandLevels, GoRightUnderTheSpectralBalanceHeadingOnce)
{
    // Two lines mention the heading, but only the first gets the levels under it.
    const std::string answer = "Intro.\n[Spectral Balance]\nToo much mud.\nSPECTRAL BALANCE again\n";
    const auto once = inserted (answer);

    EXPECT_EQ (once, "Intro.\n[Spectral Balance]\n" + bandLine + "Too much mud.\nSPECTRAL BALANCE again\n");
    EXPECT_EQ (inserted (once), once) << "a second pass finds \"Band levels:\"";

    struct Case { std::string answer; const char* why; };

    // The inserted line goes after the line feed that ends the heading, so a heading without one
    // is left alone. The search for an existing "Band levels:" respects case, unlike the search
    // for the heading.
    const Case unchanged[] {
        { "Intro.\n[Spectral Balance]", "the heading is the last line, no line feed after it" },
        { "No heading here.\n", "no spectral balance heading" },
        { "SPECTRAL BAL\nband levels: lower case is not the line\nBand levels: x\n", "already has the line" },
    };

    for (const auto& c : unchanged)
        EXPECT_EQ (inserted (c.answer), c.answer) << c.why;

    EXPECT_EQ (inserted ("spectral bal\n"), "spectral bal\n" + bandLine) << "any ASCII case";

    // One average at -190 is enough to leave the line out, although the other six and the peaks
    // are usable.
    auto nothingStored = averages;
    nothingStored[0] = -190.0f;
    EXPECT_EQ (inserted (answer, nothingStored), answer);
    EXPECT_EQ (inserted (answer, noLevels), answer);
}
