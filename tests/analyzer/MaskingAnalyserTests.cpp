/*
 * Checks how masking between pairs of slots is measured in 34 bands, first on a single engine and
 * then on the monitor, which feeds three engines. Engine tests turn flat level arrays into frames
 * through beginFrame, addSource and endFrame, then read the accumulated result with collectEvents.
 * Monitor tests pack the same arrays into one frame for addFrame, and call update to let a tick
 * pass without data. Expected values follow from level differences set against the default
 * parameters, which the first test pins, so a changed default there also shifts results further
 * down.
 */
#include "analyzer/crosschannel/MaskingEngineV2.h"
#include "analyzer/crosschannel/MaskingMonitor.h"
#include "analyzer/spectral/ErbBands.h"
#include "tests/analyzer/SerialisedFieldCheck.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

using tonvo::analyzer::AlignedErbFrame;
using tonvo::analyzer::decodeMaskingCellKey;
using tonvo::analyzer::MaskingCellAddress;
using tonvo::analyzer::maskingCellKey;
using tonvo::analyzer::MaskingEngineV2;
using tonvo::analyzer::MaskingEvent;
using tonvo::analyzer::maskingEventBefore;
using tonvo::analyzer::MaskingMonitor;
using tonvo::analyzer::MaskingParams;
using tonvo::analyzer::MaskingState;
using tonvo::analyzer::maskingStateName;
using tonvo::analyzer::maxMaskingSeverityPerBand;

namespace
{
    using Levels = std::array<float, tonvo::analyzer::ErbBands::numBands>;

    Levels flat (float db)
    {
        Levels levels;
        // A plain std::array starts with indeterminate values, so this fill has to write each band
        // before single bands are altered.
        levels.fill (db);
        return levels;
    }

    /** Feeds `cells` identical frames of the given (slot, levels) sources to an engine. */
    void feed (MaskingEngineV2& engine, int cells, const std::vector<std::pair<int, Levels>>& sources)
    {
        for (int i = 0; i < cells; ++i)
        {
            // One pass is one cell. An engine keeps its history between calls, so feeding it twice
            // continues the same measurement.
            engine.beginFrame();
            for (const auto& [slot, levels] : sources)
                engine.addSource (slot, levels.data());
            engine.endFrame();
        }
    }

    // The band is matched by exact float equality on its lower edge, which holds only while events
    // store lowerHz cast to float. The result points into the caller's vector, so that vector must
    // outlive it; null means the pair has no event in that band.
    const MaskingEvent* findEvent (const std::vector<MaskingEvent>& events, int masker, int target, int band)
    {
        for (const auto& e : events)
            if (e.maskerSlot == masker && e.targetSlot == target
                && e.bandStartHz == (float) tonvo::analyzer::ErbBands::lowerHz (band))
                return &e;
        return nullptr;
    }

    AlignedErbFrame cellOf (const std::vector<std::pair<int, Levels>>& sources)
    {
        AlignedErbFrame cell;
        for (const auto& [slot, levels] : sources)
        {
            // The count doubles as the next free index, so it must start at zero and grow only
            // after both arrays are written. The caller keeps the list within the frame's
            // capacity.
            cell.sourceSlots[(std::size_t) cell.sourceCount] = slot;
            cell.sourceErb[(std::size_t) cell.sourceCount] = levels;
            ++cell.sourceCount;
        }
        return cell;
    }
}

//==============================================================================
TEST (MaskingParamsRecord, SerialisedKeysFollowTheFieldOrderWithTheDefaults)
{
    const MaskingParams params;
    // Engine tests below rest on these numbers: margins add the 4 dB smr, quiet bands fall out at
    // 12 dB, inactive cells at 25 dB, and reports start at 12 frames.
    const auto* last = tonvo::test::expectSerialisedFields (params, {
        { "spread_up_db_per_erb", -10 }, { "spread_down_db_per_erb", -25 }, { "smr_db", 4 },
        { "salience_within_db", 12 }, { "target_active_within_db", 25 }, { "audible_floor_db", -70 },
        { "fraction_risk", 0.2f }, { "fraction_actionable", 0.4f }, { "fraction_severe", 0.65f },
        { "margin_severe_db", -6 }, { "margin_overlap_db", 6 }, { "min_active_frames", 12 },
    });

    // The reduction margin lies after every serialised field and is not written.
    EXPECT_LT (last, (const void*) &params.reductionMarginDb);
    EXPECT_EQ (params.reductionMarginDb, 1.0f);
}

TEST (MaskingStateNames, EveryValueHasItsTextAndOthersAreNone)
{
    // The value 5 is one past the last state, while -1 and 1 << 30 lie outside on either side, so
    // the lookup must check both bounds.
    const std::vector<std::pair<int, std::string>> cases {
        { 0, "NONE" }, { 1, "SPECTRAL_OVERLAP" }, { 2, "MASKING_RISK" }, { 3, "ACTIONABLE_MASKING" },
        { 4, "SEVERE_MASKING" }, { 5, "NONE" }, { -1, "NONE" }, { 1 << 30, "NONE" },
    };

    for (const auto& [value, text] : cases)
        EXPECT_EQ (maskingStateName (value), text) << value;
}

TEST (MaskingCellKeys, DecodeBackToMaskerTargetAndBand)
{
    // The set holds the lowest and highest address, plus lopsided pairs such as 0/63 and 63/0 that
    // would reveal masker and target being swapped.
    for (const MaskingCellAddress address : { MaskingCellAddress { 0, 0, 0 }, MaskingCellAddress { 63, 63, 33 },
                                              MaskingCellAddress { 5, 2, 17 }, MaskingCellAddress { 0, 63, 1 },
                                              MaskingCellAddress { 63, 0, 32 } })
    {
        EXPECT_EQ (decodeMaskingCellKey (maskingCellKey (address)), address);
    }

    // One target step spans 34 bands and one masker step spans 64 targets: 64 x 34 = 2176.
    // Changing the slot limit or the band count changes these keys.
    EXPECT_EQ (maskingCellKey ({ 1, 0, 0 }), 2176u);
    EXPECT_EQ (maskingCellKey ({ 0, 1, 0 }), 34u);

    // Through the engine: the highest slots and the top band come back as they went in.
    MaskingEngineV2 engine;
    auto quiet = flat (-40.0f);
    // The raised top band is only 10 dB above the rest, inside the 12 dB salience range, so it
    // does not push the lower bands out.
    quiet[33] = -30.0f;
    feed (engine, 12, { { 63, flat (-20.0f) }, { 62, quiet } });

    const auto events = engine.collectEvents();
    const auto* event = findEvent (events, 63, 62, 33);
    ASSERT_NE (event, nullptr);
    EXPECT_FLOAT_EQ (event->bandStartHz, 14171.65f);
    EXPECT_FLOAT_EQ (event->bandEndHz, 16000.0f);
    EXPECT_NE (findEvent (events, 62, 63, 0), nullptr);
}

//==============================================================================
TEST (MaskingEngine, IdenticalSpectraOverlapWithoutMasking)
{
    MaskingEngineV2 engine;
    feed (engine, 12, { { 0, flat (-20.0f) }, { 1, flat (-20.0f) } });

    const auto events = engine.collectEvents();
    ASSERT_EQ (events.size(), 2u * 34u);   // each source masks the other in every band

    for (const auto& e : events)
    {
        EXPECT_EQ (e.state, (int) MaskingState::SPECTRAL_OVERLAP);
        EXPECT_EQ (e.severity, 0);
        EXPECT_EQ (e.maskedFraction, 0.0f);
        EXPECT_GT (e.audibilityMarginDb, 3.0f);   // the smr: +4 dB
        EXPECT_LT (e.audibilityMarginDb, 5.0f);
        EXPECT_TRUE (e.present);
        // Confidence is the cell count over 120: 12 / 120 = 0.1.
        EXPECT_FLOAT_EQ (e.confidence, 0.1f);
    }
}

TEST (MaskingEngine, ATargetTenDecibelsUnderItsOnlyMaskerIsSeverelyMasked)
{
    MaskingEngineV2 engine;
    feed (engine, 20, { { 5, flat (-20.0f) }, { 2, flat (-30.0f) } });

    const auto events = engine.collectEvents();
    ASSERT_FALSE (events.empty());
    // The list is sorted with the highest severity first, so the front entry is the worst one.
    const auto& worst = events.front();

    EXPECT_EQ (worst.maskerSlot, 5);
    EXPECT_EQ (worst.targetSlot, 2);
    EXPECT_EQ (worst.state, (int) MaskingState::SEVERE_MASKING);
    EXPECT_STREQ (maskingStateName (worst.state), "SEVERE_MASKING");
    // Severity runs one below the state number: SPECTRAL_OVERLAP is state 1 with severity 0,
    // MASKING_RISK 2 with 1, SEVERE_MASKING 4 with 3.
    EXPECT_EQ (worst.severity, 3);
    EXPECT_EQ (worst.maskedFraction, 1.0f);
    EXPECT_FLOAT_EQ (worst.confidence, 20.0f / 120.0f);
    // The margin is target minus masker plus the smr: -30 + 20 + 4 = -6 dB, right at the severe
    // margin.
    EXPECT_NEAR (worst.audibilityMarginDb, -6.0f, 0.51f);
    EXPECT_EQ (worst.targetActiveFraction, 1.0f);

    // One masker alone: cutting it by 10 - (4 - 1) = 7 dB leaves the target a decibel clear.
    EXPECT_TRUE (worst.singleSourceFixPossible);
    EXPECT_EQ (worst.unfixableFraction, 0.0f);
    EXPECT_NEAR (worst.requiredReductionDb, 7.0f, 0.5f);

    // The other way round the masker stays clearly audible.
    const auto* reverse = findEvent (events, 2, 5, 10);
    ASSERT_NE (reverse, nullptr);
    EXPECT_EQ (reverse->state, (int) MaskingState::SPECTRAL_OVERLAP);
    EXPECT_EQ (reverse->maskedFraction, 0.0f);

    std::size_t severe = 0;
    for (const auto& e : events)
        severe += e.state == (int) MaskingState::SEVERE_MASKING ? 1u : 0u;
    // Masking runs one way only: slot 2 under slot 5 gives one severe event per band, and the
    // reverse pairs add none.
    EXPECT_EQ (severe, 34u);
}

TEST (MaskingEngine, ACellNeedsTwelveActiveFramesToBeReported)
{
    // The two runs straddle the default of 12 frames. The target is 10 dB under its masker in
    // both, so only the frame count decides.
    for (const auto& [cells, reported] : { std::pair { 11, false }, std::pair { 12, true } })
    {
        MaskingEngineV2 engine;
        feed (engine, cells, { { 0, flat (-20.0f) }, { 1, flat (-30.0f) } });
        EXPECT_EQ (! engine.collectEvents().empty(), reported) << cells << " cells";
    }
}

TEST (MaskingEngine, MaskedFractionsAreJudgedAsTheirStoredFloats)
{
    // 4 of 20 frames masked: 4/20 stored as a float is exactly the 0.2f risk fraction.
    MaskingEngineV2 engine;
    // Slot 0 is the target here. A masker at -19 leaves it a margin of -1 + 4 = 3 dB, so these 16
    // cells count as audible; at -10 the margin is -6 dB and the next 4 count as masked.
    feed (engine, 16, { { 0, flat (-20.0f) }, { 1, flat (-19.0f) } });
    feed (engine, 4, { { 0, flat (-20.0f) }, { 1, flat (-10.0f) } });

    const auto events = engine.collectEvents();
    const auto* event = findEvent (events, 1, 0, 12);
    ASSERT_NE (event, nullptr);
    EXPECT_EQ (event->maskedFraction, 0.2f);
    // In double precision 4.0 / 20 is slightly less than 0.2f, which rounds up to about
    // 0.200000003. Without storing the fraction as a float first, the cell would miss the risk
    // threshold.
    EXPECT_EQ (event->state, (int) MaskingState::MASKING_RISK);
    EXPECT_EQ (event->severity, 1);
}

TEST (MaskingEngine, WhenTheOtherMaskersAloneMaskTheTargetNoSingleCutFixesIt)
{
    MaskingEngineV2 engine;
    // With either masker removed, the other still leaves the target at -30 + 20 + 4 = -6 dB, so
    // each of the 20 cells is unfixable by one cut.
    feed (engine, 20, { { 0, flat (-20.0f) }, { 1, flat (-20.0f) }, { 2, flat (-30.0f) } });

    const auto events = engine.collectEvents();
    const auto* event = findEvent (events, 0, 2, 8);   // equal maskers: the first is dominant
    ASSERT_NE (event, nullptr);
    EXPECT_EQ (event->severity, 3);
    EXPECT_EQ (event->unfixableFraction, 1.0f);
    EXPECT_FALSE (event->singleSourceFixPossible);
    // Zero means that no single cut would do, not that none is needed, so read it together with
    // singleSourceFixPossible.
    EXPECT_EQ (event->requiredReductionDb, 0.0f);
    // The pair is credited to the dominant masker alone; the equally loud runner-up gets no entry
    // for this band.
    EXPECT_EQ (findEvent (events, 1, 2, 8), nullptr);
}

TEST (MaskingEngine, QuietTargetsAndBandsAreLeftOut)
{
    MaskingEngineV2 engine;
    auto target = flat (-75.0f);    // below the audible floor
    feed (engine, 12, { { 0, flat (-20.0f) }, { 1, target } });
    // The temporary list lives until the end of this statement, which is enough for a null check,
    // but the pointer must not be kept.
    EXPECT_EQ (findEvent (engine.collectEvents(), 0, 1, 10), nullptr);

    // A band more than 12 dB under the target's loudest band is not salient.
    MaskingEngineV2 salience;
    auto peaked = flat (-60.0f);
    // Band 5 ends up 40 dB under this peak yet still above the -70 dB floor, so salience alone is
    // what removes it.
    peaked[20] = -20.0f;
    feed (salience, 12, { { 0, flat (-20.0f) }, { 1, peaked } });
    const auto events = salience.collectEvents();
    EXPECT_NE (findEvent (events, 0, 1, 20), nullptr);
    EXPECT_EQ (findEvent (events, 0, 1, 5), nullptr);

    // A target far below its own loudest cells is not active.
    MaskingEngineV2 active;
    feed (active, 1, { { 0, flat (-20.0f) }, { 1, flat (-10.0f) } });
    // These cells sit 30 dB under the opening one, beyond the 25 dB activity range. They are flat
    // and above the floor, and 20 would be enough to report, so only the activity rule can drop
    // them.
    feed (active, 20, { { 0, flat (-20.0f) }, { 1, flat (-40.0f) } });
    EXPECT_EQ (findEvent (active.collectEvents(), 0, 1, 10), nullptr);
}

TEST (MaskingEngine, SlotsAboveSixtyThreeAndLoneSourcesCompareNothing)
{
    MaskingEngineV2 engine;
    // Slots 64 and -1 lie just outside the valid 0 to 63. Both are ignored, which leaves slot 0
    // with nothing to be compared with.
    feed (engine, 12, { { 0, flat (-20.0f) }, { 64, flat (-30.0f) }, { -1, flat (-30.0f) } });
    EXPECT_TRUE (engine.collectEvents().empty());
    // endFrame counts a cell even when nothing in it could be compared, and the null levels below
    // do not stop the count either.
    EXPECT_EQ (engine.getFrameCount(), 12);

    engine.beginFrame();
    engine.addSource (1, nullptr);
    engine.endFrame();
    EXPECT_EQ (engine.getFrameCount(), 13);

    engine.reset();
    EXPECT_EQ (engine.getFrameCount(), 0);
    EXPECT_TRUE (engine.collectEvents().empty());
}

TEST (MaskingEngine, EventsOfEqualSeverityAreOrderedByFractionThenSlotsThenBand)
{
    auto event = [] (int severity, float fraction, int masker, int target, float start)
    {
        MaskingEvent e;
        e.severity = severity;
        e.maskedFraction = fraction;
        e.maskerSlot = masker;
        e.targetSlot = target;
        e.bandStartHz = start;
        return e;
    };

    // Severity 2 leads despite its fraction of 0.1, then 0.5 wins among the rest. The four entries
    // at 0.3 are settled by masker, then target, then band start, all ascending. No two entries
    // tie completely, so the unstable std::sort has just one possible result.
    std::vector<MaskingEvent> events {
        event (1, 0.3f, 2, 1, 100.0f), event (1, 0.3f, 1, 4, 300.0f), event (2, 0.1f, 9, 9, 50.0f),
        event (1, 0.5f, 7, 0, 50.0f), event (1, 0.3f, 1, 3, 500.0f), event (1, 0.3f, 1, 3, 200.0f),
    };
    std::sort (events.begin(), events.end(), maskingEventBefore);

    const std::vector<std::tuple<int, int, float>> order {
        { 9, 9, 50.0f }, { 7, 0, 50.0f }, { 1, 3, 200.0f }, { 1, 3, 500.0f }, { 1, 4, 300.0f }, { 2, 1, 100.0f },
    };
    for (std::size_t i = 0; i < order.size(); ++i)
        EXPECT_EQ (std::make_tuple (events[i].maskerSlot, events[i].targetSlot, events[i].bandStartHz), order[i]) << i;

    // The engine's own lists come out in that order.
    MaskingEngineV2 engine;
    // Slots are added out of order and at uneven levels, so the list cannot come out sorted merely
    // by following the input.
    feed (engine, 12, { { 3, flat (-20.0f) }, { 1, flat (-32.0f) }, { 2, flat (-25.0f) } });
    const auto listed = engine.collectEvents();
    EXPECT_TRUE (std::is_sorted (listed.begin(), listed.end(), maskingEventBefore));
}

TEST (MaskingSeverityPerBand, EventsCountInTheNamedBandOfTheirCentre)
{
    auto event = [] (float start, float end, int state, bool present = true)
    {
        MaskingEvent e;
        e.bandStartHz = start;
        e.bandEndHz = end;
        e.state = state;
        e.present = present;
        return e;
    };

    // The result is the highest state number per named band, not the severity field, which these
    // events leave unset. The first band holds centres 60 and 65 Hz with states 1 and 3, giving 3.
    // The absent event is centred on 295 Hz, and its state 4 must leave the second band at 0.
    const auto highest = maxMaskingSeverityPerBand ({
        event (250.0f, 350.0f, 2),           // centred on 300 Hz: Box, not Mud
        event (250.0f, 340.0f, 4, false),    // not present
        event (50.0f, 70.0f, 1), event (60.0f, 70.0f, 3),
        event (19000.0f, 22000.0f, 4),       // centre 20.5 kHz: outside every band
        event (5.0f, 30.0f, 4),              // centre 17.5 Hz: outside
    });

    EXPECT_EQ (highest, (std::array<std::int32_t, tonvo::analyzer::NamedBands::numBands> { 3, 0, 2, 0, 0, 0, 0 }));
}

//==============================================================================
TEST (MaskingMonitorWindows, LiveFindingsFadeAfterFifteenTicksWhileTheCaptureKeepsThem)
{
    MaskingMonitor monitor;
    EXPECT_FALSE (monitor.isFresh());

    const auto cell = cellOf ({ { 5, flat (-20.0f) }, { 2, flat (-30.0f) } });
    for (int i = 0; i < 20; ++i)
        monitor.addFrame (cell);

    EXPECT_TRUE (monitor.isFresh());
    ASSERT_FALSE (monitor.getWindowedEvents().empty());
    const auto cumulative = monitor.getCumulativeEvents().size();
    EXPECT_GT (cumulative, 0u);

    // Each update without a new cell adds one idle tick, and fourteen still keep the findings
    // live.
    for (int tick = 1; tick <= 14; ++tick)
        monitor.update();

    EXPECT_TRUE (monitor.isFresh());
    EXPECT_FALSE (monitor.getWindowedEvents().empty());

    monitor.update();   // the fifteenth tick without data
    EXPECT_FALSE (monitor.isFresh());
    EXPECT_TRUE (monitor.getWindowedEvents().empty());
    EXPECT_EQ (monitor.getCumulativeEvents().size(), cumulative);

    // One cell is far fewer than the 12 a new engine needs, so the window engines must have kept
    // their history while stale. Going stale hides the list; it does not clear it.
    monitor.addFrame (cell);
    EXPECT_TRUE (monitor.isFresh());
    EXPECT_FALSE (monitor.getWindowedEvents().empty());
}

TEST (MaskingMonitorWindows, TheLiveListAlwaysCoversOneToTwoWindowsOfRecentCells)
{
    MaskingMonitor monitor;
    const auto cell = cellOf ({ { 0, flat (-20.0f) }, { 1, flat (-30.0f) } });

    for (int i = 1; i <= 400; ++i)
    {
        monitor.addFrame (cell);

        const int a = monitor.getEngineA().getFrameCount();
        const int b = monitor.getEngineB().getFrameCount();
        const int older = std::max (a, b);
        EXPECT_LE (older, 150);

        if (i >= 75)
        {
            // Engines A and B restart alternately, 75 cells apart, so one always has history while
            // the other refills. After 100 cells they hold 100 and 25, after 200 they hold 125 and
            // 50.
            EXPECT_EQ (std::abs (a - b), 75) << "after " << i << " cells";
            EXPECT_GE (older, 75);
        }

        // The live list is the older engine's: its confidence follows that engine's cells.
        if (older >= 12)
        {
            const auto& live = monitor.getWindowedEvents();
            ASSERT_FALSE (live.empty());
            // This ties the list to the older engine, since the younger one would give a lower
            // confidence. At 75 cells it is 75 / 120 = 0.625, and from 120 cells on it stays at 1.
            EXPECT_FLOAT_EQ (live.front().confidence, std::min (std::max ((float) older / 120.0f, 0.05f), 1.0f));
        }
    }

    // Engine C never restarts with the windows, so it holds the whole capture.
    EXPECT_EQ (monitor.getEngineC().getFrameCount(), 400);
}

TEST (MaskingMonitorWindows, ANewEraRestartsOnlyTheWindowsAndANewCaptureEverything)
{
    MaskingMonitor monitor;
    const auto cell = cellOf ({ { 0, flat (-20.0f) }, { 1, flat (-30.0f) } });
    for (int i = 0; i < 30; ++i)
        monitor.addFrame (cell);

    // Only A and B are emptied. C keeps its 30 cells and with them the cumulative findings.
    monitor.restartWindows();
    EXPECT_TRUE (monitor.getWindowedEvents().empty());
    EXPECT_FALSE (monitor.isFresh());
    EXPECT_EQ (monitor.getEngineA().getFrameCount(), 0);
    EXPECT_EQ (monitor.getEngineC().getFrameCount(), 30);
    EXPECT_FALSE (monitor.getCumulativeEvents().empty());
    EXPECT_EQ (monitor.getFrameCount(), 30);

    monitor.reset();
    EXPECT_TRUE (monitor.getCumulativeEvents().empty());
    EXPECT_EQ (monitor.getEngineC().getFrameCount(), 0);
    // The monitor's own frame count outlasts both restartWindows and reset; configure is what sets
    // it back to zero.
    EXPECT_EQ (monitor.getFrameCount(), 30);

    MaskingParams strict;
    strict.minActiveFrames = 3;
    // Window and stale lengths of 0 and -4 are both raised to 1, the smallest usable value.
    monitor.configure (strict, 0, -4);
    EXPECT_EQ (monitor.getFrameCount(), 0);
    EXPECT_EQ (monitor.getWindowFrames(), 1);
    EXPECT_EQ (monitor.getStaleFrames(), 1);
    EXPECT_EQ (monitor.getParams().minActiveFrames, 3);
    // Two idle ticks already pass the stale limit of 1, so a newly configured monitor does not
    // start out as fresh.
    EXPECT_EQ (monitor.getTicksWithoutData(), 2);

    for (int i = 0; i < 3; ++i)
        monitor.addFrame (cell);
    // Three cells meet the lowered minimum. The cumulative list is the one to check, because
    // one-cell windows restart before they could gather three.
    EXPECT_FALSE (monitor.getCumulativeEvents().empty());
}
