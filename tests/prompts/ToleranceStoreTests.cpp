#include "evidence/tolerances/GenreToleranceStore.h"
#include "prompts/AntiPatternFlags.h"
#include "prompts/MasterReadings.h"
#include "tests/evidence/ToleranceFixtures.h"
#include "tests/prompts/EchoPromptTolerances.h"

#include <gtest/gtest.h>

using tonvo::processor::AudioAnalysis;

using tonvo::analyzer::ValidTruePeak;

using namespace tonvo::prompts;
using tonvo::test::EchoPromptTolerances;

// The blocks over the genre tolerance document itself, as the product runs them: the
// Techno master profile holds integrated loudness -11 to -6.5 LUFS, true peak -2 to -1
// dBTP, LRA 3 to 8 LU, width 0.22 to 0.58 and correlation 0.5 to 0.91 (ideal 0.72); its
// anti-pattern thresholds put the master correlation limit at 0.4 and the low-mid gap at
// 5 dB, where the rules' own defaults are 0.5 and 3.

namespace
{
    constexpr std::uint64_t allValidityBits = (1ull << 20) - 1;

    AudioAnalysis technoMaster()
    {
        AudioAnalysis m;
        m.validityMask = allValidityBits;
        m.genre = "Techno";
        m.skillLevel = "Intermediate";
        m.integratedLufs = -8.0f;
        m.momentaryLufs = -7.0f;
        m.samplePeakDb = -1.0f;
        m.truePeakDb = -1.5f;
        m.activeRmsDb = -11.0f;
        m.bandFraction = { 0.2f, 0.25f, 0.15f, 0.15f, 0.12f, 0.08f, 0.05f };
        m.bandDb = { -16.0f, -14.0f, -17.0f, -18.0f, -20.0f, -23.0f, -26.0f };
        m.dynamicRangeDb = m.crestFactorDb = 9.0f;
        m.stereoCorrelation = 0.72f;
        m.stereoWidth = 0.4f;
        m.monoFoldLossDb = 1.0f;
        m.lra = 5.0f;
        return m;
    }

    bool hasLine (const std::string& text, const std::string& line)
    {
        return text.find ("\n" + line + "\n") != std::string::npos;
    }
}

TEST (PromptsOverTheToleranceDocument, MasterReadingsAskTheGenresMasterProfile)
{
    const auto block = appendMasterReadings (technoMaster(), PromptTolerances::processWide());

    EXPECT_TRUE (hasLine (block, "  Stereo corr:             0.72 | range 0.50 to 0.91, ideal 0.72 -> IN")) << block;
    EXPECT_TRUE (hasLine (block, "  Integrated LUFS: IN_SPEC | range -11.0 to -6.5 | shown -8.0 | zone CHARACTER")) << block;
    EXPECT_TRUE (hasLine (block, "  True peak: IN_SPEC | range -2.0 to -1.0 | shown -1.5 | zone CENTER")) << block;
    EXPECT_TRUE (hasLine (block, "  LRA: IN_SPEC | range 3.0 to 8.0 | shown 5.0 | zone CENTER")) << block;
    EXPECT_TRUE (hasLine (block, "  Stereo width: IN_SPEC | range 0.22 to 0.58 | shown 0.40 | zone CENTER | CREATIVE_OPPORTUNITY: "
                                 "technically healthy but room remains to push this metric toward a stronger genre "
                                 "character if desired")) << block;
    EXPECT_NE (block.find ("dBFS)\n\nBAND BALANCE VERDICTS (vs Techno curve, V2)"), std::string::npos) << block;
}

TEST (PromptsOverTheToleranceDocument, MasterFlagsUseTheDocumentsThresholds)
{
    auto m = technoMaster();
    m.stereoCorrelation = 0.45f;                 // below the default 0.5, not below the document's 0.4
    m.bandDb[0] = -18.0f;                        // mud 4 dB above sub: over the default gap of 3, not over 5
    m.bandDb[1] = -14.0f;

    const auto fromDefaults = appendMasterAntiPatternFlags (m, "Techno", EchoPromptTolerances());
    EXPECT_NE (fromDefaults.find ("Low overall correlation on the master -- 0.45."), std::string::npos);
    EXPECT_NE (fromDefaults.find ("Low-mid buildup on the master -- mud band -14.0 dBFS sits 4.0 dB above sub."), std::string::npos);

    EXPECT_EQ (appendMasterAntiPatternFlags (m, "Techno", PromptTolerances::processWide()), "");
}

TEST (PromptsOverTheToleranceDocument, AThresholdThatIsNotANumberFallsBackToTheDefault)
{
    const auto store = tonvo::test::storeWithDocument (R"({ "anti_pattern_thresholds": {
        "master_dc_offset_min": "0.05", "master_true_peak_max_dbtp": -3 } })");
    const StorePromptTolerances tolerances (*store);

    AudioAnalysis m;
    m.validityMask = ValidTruePeak;
    m.dcOffset = 0.012f;          // over the default 0.005 (a text "0.05" is no number)
    m.truePeakDb = -2.0f;         // over the document's -3, under the default -1

    const auto block = appendMasterAntiPatternFlags (m, "Pop", tolerances);
    EXPECT_NE (block.find ("DC offset on the master -- 1.20% (Noticeable)"), std::string::npos) << block;
    EXPECT_NE (block.find ("True peak above -1 dBTP -- measured -2.0 dBTP."), std::string::npos) << block;
}
