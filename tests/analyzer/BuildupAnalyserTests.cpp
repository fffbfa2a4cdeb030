/*
 * Checks the buildup analyser by feeding it synthetic cells and comparing the events it collects.
 * The fixture builds every master level from a known excess over a flat limit and derives the
 * source levels from it, so the expected fractions, levels and states follow from the arithmetic.
 * Cells accumulate across calls until a reset or a new configuration, which is why the
 * table-driven tests run the set-up again before each case. The remaining tests pin the parameter
 * record and the state names.
 */
#include "analyzer/crosschannel/BuildupAnalyser.h"
#include "analyzer/spectral/ErbBands.h"
#include "tests/analyzer/SerialisedFieldCheck.h"

#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <string>
#include <utility>
#include <vector>

using tonvo::analyzer::BuildupAnalyser;
using tonvo::analyzer::BuildupParams;
using tonvo::analyzer::BuildupState;
using tonvo::analyzer::buildupStateName;
using tonvo::analyzer::maxBuildupSeverityPerBand;

namespace
{
    namespace ErbBands = tonvo::analyzer::ErbBands;

    //==============================================================================
    /** A buildup analyser with a flat genre limit of -20 dB (relative to the master's
        overall level) fed with cells built band by band. */
    class BuildupTest : public testing::Test
    {
    protected:
        static constexpr float limitDb = -20.0f;

        BuildupAnalyser analyser;

        // Also called from inside tests to start over: configuring drops the cells fed so far,
        // which the frame count of 80 in both rounds of the loudness test depends on.
        void SetUp() override
        {
            std::array<float, tonvo::analyzer::ErbBands::numBands> limits;
            limits.fill (limitDb);
            analyser.configure (BuildupParams {}, limits.data());
        }

        /** Feeds `cells` cells whose master lies `excess(b)` dB over the limit in band b
            (relative to a master level of `masterLevel`), with one source per share
            splitting the power of every band. */
        template <typename Excess>
        void feed (int cells, Excess&& excess, const std::vector<std::pair<int, float>>& shares,
                   float masterLevel = 0.0f)
        {
            // One cell is a fixed sequence: clear the previous sources, set the master, add the
            // sources, then process. `excess` gets the band and the cell index, so a test can vary
            // the level over time; the index starts at 0 again in each call.
            for (int i = 0; i < cells; ++i)
            {
                std::array<float, tonvo::analyzer::ErbBands::numBands> master {};
                for (int b = 0; b < tonvo::analyzer::ErbBands::numBands; ++b)
                    master[(std::size_t) b] = masterLevel + limitDb + excess (b, i);

                // Without this, a source from an earlier feed() with other shares could still be
                // present in this cell.
                analyser.clearSourceFrames();
                analyser.setMasterFrame (master.data(), masterLevel);

                // A share is a fraction of power, so it becomes an offset in dB: 0.5 gives 10
                // log10 (0.5) = -3.01 dB, and a master band at -17 dB yields a source at -20.01
                // dB. Shares must be above 0 for the logarithm to be finite.
                for (const auto& [slot, share] : shares)
                {
                    std::array<float, tonvo::analyzer::ErbBands::numBands> levels {};
                    for (int b = 0; b < tonvo::analyzer::ErbBands::numBands; ++b)
                        levels[(std::size_t) b] = master[(std::size_t) b] + 10.0f * std::log10 (share);
                    analyser.addSourceFrame (slot, levels.data());
                }

                analyser.processFrame();
            }
        }

        /** Bands first..last 3 dB over the limit in every cell, the rest 5 dB under. */
        static auto hotBands (int first, int last, float excessDb = 3.0f)
        {
            // Captures by value, because the returned function outlives this call's parameters. It
            // ignores the cell index: the excess is steady over time.
            return [=] (int b, int) { return (b >= first && b <= last) ? excessDb : -5.0f; };
        }

        static const std::vector<std::pair<int, float>>& twoHalves()
        {
            // Static, so that the returned reference stays valid after the call.
            static const std::vector<std::pair<int, float>> shares { { 3, 0.5f }, { 8, 0.5f } };
            return shares;
        }
    };
}

//==============================================================================
TEST (BuildupParamsRecord, SerialisedKeysFollowTheFieldOrderWithTheDefaults)
{
    const BuildupParams params;
    // The list is compared in order, so moving a field or changing a default must be matched here.
    // A member added after min_active_frames but left unserialised would push the record's end
    // past the last visited field.
    const auto* last = tonvo::test::expectSerialisedFields (params, {
        { "master_active_within_db", 40 }, { "material_contribution_frac", 0.15f },
        { "single_source_dominance_frac", 0.6f }, { "excess_threshold_db", 1.5f }, { "fraction_risk", 0.25f },
        { "fraction_actionable", 0.45f }, { "fraction_critical", 0.7f }, { "critical_excess_db", 6 },
        { "min_bands_for_broad", 3 }, { "transient_peak_over_median_db", 8 }, { "min_active_frames", 12 },
    });

    // Every field is serialised: the last one visited ends the record.
    EXPECT_EQ ((const char*) last + sizeof (std::int32_t), (const char*) &params + sizeof (params));
}

TEST (BuildupStateNames, EveryValueHasItsTextAndOthersAreNone)
{
    // The numbers are pinned along with the texts; 6 and -3 lie just above and well below the
    // valid range 0 to 5.
    const std::vector<std::pair<int, std::string>> cases {
        { 0, "NONE" }, { 1, "DENSE_IN_SPEC" }, { 2, "HOT_SINGLE_SOURCE" }, { 3, "BUILDUP_RISK" },
        { 4, "ACTIONABLE_BUILDUP" }, { 5, "CRITICAL_BUILDUP" }, { 6, "NONE" }, { -3, "NONE" },
    };

    for (const auto& [value, text] : cases)
        EXPECT_EQ (buildupStateName (value), text) << value;
}

//==============================================================================
TEST_F (BuildupTest, TwoEqualSourcesOverTheLimitInFourBandsAreCriticalBuildup)
{
    // Both halves stay under the 0.6 dominance share, and the excess holds in 40 of 40 cells,
    // above the critical fraction of 0.7.
    feed (40, hotBands (10, 13), twoHalves());

    const auto events = analyser.collectEvents();
    ASSERT_EQ (events.size(), 1u);
    const auto& e = events.front();

    EXPECT_EQ (e.state, (int) BuildupState::CRITICAL_BUILDUP);
    EXPECT_STREQ (buildupStateName (e.state), "CRITICAL_BUILDUP");
    EXPECT_FLOAT_EQ (e.bandStartHz, (float) ErbBands::lowerHz (10));
    EXPECT_FLOAT_EQ (e.bandEndHz, (float) ErbBands::upperHz (13));
    EXPECT_NEAR (e.bandStartHz, 692.56f, 0.01f);
    // Four adjacent bands meet the minimum of three for a broad run.
    EXPECT_TRUE (e.broadBand);
    EXPECT_FALSE (e.transientDominated);
    EXPECT_EQ (e.excessFraction, 1.0f);
    EXPECT_EQ (e.activeFraction, 1.0f);
    EXPECT_EQ (e.coexistFraction, 1.0f);
    EXPECT_FLOAT_EQ (e.measuredLevelDb, -16.5f);   // -17 dB falls in the bin [-17, -16)
    // Measured from the middle of the histogram bin: -16.5 - (-20) = 3.5 dB, although the fed
    // excess is 3 dB.
    EXPECT_FLOAT_EQ (e.excessDb, 3.5f);
    EXPECT_EQ (e.medianExcessDb, e.excessDb);
    // The peak keeps the exact level instead of a bin centre, so it can come out half a dB below
    // the median of a steady signal.
    EXPECT_NEAR (e.peakExcessDb, 3.0f, 1e-5f);
    EXPECT_NEAR (e.genreUpperDb, -20.0f, 1e-5f);
    EXPECT_FLOAT_EQ (e.confidence, 40.0f / 120.0f);
    EXPECT_TRUE (e.present);

    ASSERT_EQ (e.contributors.size(), 2u);
    // Equal shares give no order to rely on, so the slots are compared as a set.
    std::set<int> slots;
    for (const auto& c : e.contributors)
    {
        slots.insert (c.slot);
        EXPECT_NEAR (c.share, 0.5f, 1e-6f);
        EXPECT_EQ (c.overlap, 1.0f);
        // Half the master power of 4 bands over 40 cells: 4 x 40 x 0.5 x 10^(-1.7).
        EXPECT_NEAR (c.levelDb, 10.0f * std::log10 (80.0f) - 17.0f, 1e-3f);
    }
    EXPECT_EQ (slots, (std::set<int> { 3, 8 }));
}

TEST_F (BuildupTest, OneSourceHoldingSeventyPercentIsAHotSingleSource)
{
    // The same master as in the critical case; only the split differs. A share of 0.7 exceeds the
    // dominance limit of 0.6, and that takes precedence over how often the limit is exceeded.
    feed (40, hotBands (10, 13), { { 3, 0.7f }, { 8, 0.3f } });

    const auto events = analyser.collectEvents();
    ASSERT_EQ (events.size(), 1u);
    EXPECT_EQ (events[0].state, (int) BuildupState::HOT_SINGLE_SOURCE);
    ASSERT_EQ (events[0].contributors.size(), 2u);
    EXPECT_EQ (events[0].contributors[0].slot, 3);
    EXPECT_NEAR (events[0].contributors[0].share, 0.7f, 1e-5f);
    EXPECT_NEAR (events[0].contributors[1].share, 0.3f, 1e-5f);
}

TEST_F (BuildupTest, ARunWithoutAnySourceIsAHotSingleSource)
{
    // Twenty cells are enough for the bands to count, so the event rests on the master alone.
    feed (20, hotBands (20, 24), {});

    const auto events = analyser.collectEvents();
    ASSERT_EQ (events.size(), 1u);
    EXPECT_EQ (events[0].state, (int) BuildupState::HOT_SINGLE_SOURCE);
    EXPECT_TRUE (events[0].contributors.empty());
    EXPECT_EQ (events[0].coexistFraction, 0.0f);
}

TEST_F (BuildupTest, RunsShorterThanThreeBandsAreNotReported)
{
    feed (40, hotBands (10, 11), twoHalves());
    EXPECT_TRUE (analyser.collectEvents().empty());
}

TEST_F (BuildupTest, ABandNeedsTwelveCountedCells)
{
    // One cell short of min_active_frames.
    feed (11, hotBands (10, 13), twoHalves());
    EXPECT_TRUE (analyser.collectEvents().empty());

    // Adds the twelfth cell to the eleven already held: collecting events does not clear what was
    // accumulated.
    feed (1, hotBands (10, 13), twoHalves());
    EXPECT_EQ (analyser.collectEvents().size(), 1u);
}

TEST_F (BuildupTest, AMasterFarBelowItsLoudestLevelOnlyRaisesTheFrameCount)
{
    struct Case { float below; float activeFraction; };

    // The two cases straddle the 40 dB activity window. At 41 dB down the second batch is
    // inactive, giving 40 / 80 = 0.5; at 39 dB down all 80 cells are active.
    for (const auto& c : { Case { 41.0f, 0.5f }, Case { 39.0f, 1.0f } })
    {
        SCOPED_TRACE (c.below);
        SetUp();
        feed (40, hotBands (10, 13), twoHalves());
        // The band levels drop together with the overall level, so the excess relative to the
        // master is still 3 dB.
        feed (40, hotBands (10, 13), twoHalves(), -c.below);

        EXPECT_EQ (analyser.getFrameCount(), 80);
        const auto events = analyser.collectEvents();
        ASSERT_EQ (events.size(), 1u);
        EXPECT_EQ (events[0].activeFraction, c.activeFraction);
        // The excess fraction is taken over the active cells only: in the 41 dB case it is 40 /
        // 40, not 40 / 80.
        EXPECT_EQ (events[0].excessFraction, 1.0f);
    }

    // A cell without the master is not counted at all.
    SetUp();
    analyser.clearSourceFrames();
    analyser.processFrame();
    // The frame count rises even for a cell that had no master.
    EXPECT_EQ (analyser.getFrameCount(), 1);
    EXPECT_TRUE (analyser.collectEvents().empty());
}

TEST_F (BuildupTest, TheStateFollowsHowOftenAndHowFarTheMasterExceedsTheLimit)
{
    // Each case: over 40 cells, bands 20..23 exceed by `high` dB in the first `hot` cells
    // and by `low` dB in the rest (below the 1.5-dB threshold: not excessive).
    struct Case { const char* what; int hot; float high; float low; BuildupState state; bool transient; };
    // Against the thresholds 0.25, 0.45 and 0.7, 12 of 40 cells is 0.3 (risk), 20 is 0.5
    // (actionable) and 28 is exactly 0.7, which already counts as critical. 24 cells give only
    // 0.6, but their 8 dB passes the critical excess of 6 dB. In the first case most cells sit at
    // -5 dB, so the 12 dB peak stands more than 8 dB above the median and the run is transient.
    const Case cases[] = {
        { "rarely but far over: transient",    12, 12.0f, -5.0f, BuildupState::BUILDUP_RISK, true },
        { "sometimes a little over",           12,  3.0f,  1.0f, BuildupState::BUILDUP_RISK, false },
        { "half the time",                     20,  3.0f, -3.0f, BuildupState::ACTIONABLE_BUILDUP, false },
        { "often, moderately",                 24,  8.0f,  1.0f, BuildupState::CRITICAL_BUILDUP, false },
        { "nearly always",                     28,  3.0f,  1.0f, BuildupState::CRITICAL_BUILDUP, false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        SetUp();
        // Bands outside 20 to 23 stay 5 dB under the limit, so each case yields a single run.
        feed (40, [&] (int b, int cell) { return (b >= 20 && b <= 23) ? (cell < c.hot ? c.high : c.low) : -5.0f; },
              twoHalves());

        const auto events = analyser.collectEvents();
        ASSERT_EQ (events.size(), 1u);
        EXPECT_EQ (events[0].state, (int) c.state) << buildupStateName (events[0].state);
        EXPECT_EQ (events[0].transientDominated, c.transient);
        EXPECT_EQ (events[0].excessFraction, (float) c.hot / 40.0f);
    }
}

TEST_F (BuildupTest, EventsAreListedMostSevereFirstThenByBandStart)
{
    // Bands 16..18 (about 2 kHz) always over; bands 2..4 (about 200 Hz) and 25..27 half the time.
    feed (40, [] (int b, int cell)
    {
        if (b >= 16 && b <= 18)
            return 3.0f;
        // Even cells only: 20 of 40 is a fraction of 0.5, actionable but below critical. The quiet
        // bands between the groups keep them as three separate runs.
        if ((b >= 2 && b <= 4) || (b >= 25 && b <= 27))
            return cell % 2 == 0 ? 3.0f : -3.0f;
        return -5.0f;
    }, twoHalves());

    const auto events = analyser.collectEvents();
    ASSERT_EQ (events.size(), 3u);
    EXPECT_EQ (events[0].state, (int) BuildupState::CRITICAL_BUILDUP);
    EXPECT_NEAR ((events[0].bandStartHz + events[0].bandEndHz) / 2.0f, 2065.8f, 1.0f);
    EXPECT_EQ (events[1].state, (int) BuildupState::ACTIONABLE_BUILDUP);
    EXPECT_NEAR ((events[1].bandStartHz + events[1].bandEndHz) / 2.0f, 201.6f, 1.0f);
    EXPECT_EQ (events[2].state, (int) BuildupState::ACTIONABLE_BUILDUP);
    // The two share a severity, so the lower band start decides their order.
    EXPECT_LT (events[1].bandStartHz, events[2].bandStartHz);

    // The entries are state numbers, 5 for critical and 4 for actionable; named bands that no
    // event reaches stay 0.
    EXPECT_EQ (maxBuildupSeverityPerBand (events), (std::array<std::int32_t, tonvo::analyzer::NamedBands::numBands> { 0, 4, 0, 0, 5, 4, 0 }));
}

TEST_F (BuildupTest, SourcesAboveSlotSixtyThreeAreIgnoredAndResetForgetsEverything)
{
    // Slots 64 and -1 lie just outside the accepted range 0 to 63 on either side.
    feed (40, hotBands (10, 13), { { 64, 0.5f }, { 2, 0.5f }, { -1, 0.5f } });

    const auto events = analyser.collectEvents();
    ASSERT_EQ (events.size(), 1u);
    ASSERT_EQ (events[0].contributors.size(), 1u);
    EXPECT_EQ (events[0].contributors[0].slot, 2);
    // With one contributor left nothing coexists, so the run that is critical with two halves
    // becomes a hot single source.
    EXPECT_EQ (events[0].state, (int) BuildupState::HOT_SINGLE_SOURCE);

    analyser.reset();
    EXPECT_EQ (analyser.getFrameCount(), 0);
    EXPECT_TRUE (analyser.collectEvents().empty());
}

TEST_F (BuildupTest, TheGenreLimitsDecideWhatIsExcessive)
{
    // Raise the limit of bands 10..13 by 3 dB: the same master is now only at the limit.
    std::array<float, tonvo::analyzer::ErbBands::numBands> limits;
    limits.fill (limitDb);
    // hotBands() still builds the master from limitDb, so it lies at -17 dB, level with the raised
    // limit. Even with the half dB of the bin centre, the excess stays below the 1.5 dB threshold.
    for (int b = 10; b <= 13; ++b)
        limits[(std::size_t) b] = limitDb + 3.0f;

    analyser.configure (BuildupParams {}, limits.data());
    feed (40, hotBands (10, 13), twoHalves());
    EXPECT_TRUE (analyser.collectEvents().empty());

    // Configuring without limits keeps them.
    analyser.configure (BuildupParams {}, nullptr);
    EXPECT_EQ (analyser.getGenreUpperLimits(), limits);

    // An analyser that was never configured starts with -20 dB in every band, the same value the
    // fixture sets.
    BuildupAnalyser fresh;
    for (float limit : fresh.getGenreUpperLimits())
        EXPECT_EQ (limit, -20.0f);
}
