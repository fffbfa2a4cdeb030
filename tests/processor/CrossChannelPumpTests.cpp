/*
 * Covers the path from genre tolerances and Reader frames to the masking and buildup findings. The
 * first tests check pure functions: named-band limits spread over ERB bands, and events summarised
 * per named band. The rest drive the pump tick by tick, mostly with a kick in slot 3 and a bass in
 * slot 5. Two lists matter there: the windowed one follows live audio and empties when cells stop,
 * while the cumulative one belongs to the capture and outlasts that. Genre and generation changes
 * reach the cumulative list only at the next tick, so the order of setter, check and tick is part
 * of each test.
 */
#include "processor/GenreBandLimits.h"
#include "tests/evidence/ToleranceFixtures.h"
#include "tests/processor/HandWrittenReaders.h"

#include <algorithm>
#include <vector>

using tonvo::processor::ChannelSlotState;

using tonvo::evidence::BandTolerances;
using tonvo::evidence::GenreToleranceStore;

using tonvo::analyzer::BuildupEvent;
using tonvo::analyzer::BuildupState;
using tonvo::analyzer::MaskingEvent;
using tonvo::analyzer::MaskingState;

using tonvo::processor::CrossChannelAnalysis;
using tonvo::test::LinkRig;

namespace
{
    using PumpRig = tonvo::test::TwoReadersRig;

    MaskingEvent maskingEvent (float startHz, float endHz, std::int32_t state, std::int32_t severity,
                               std::int32_t masker = 0, std::int32_t target = 1)
    {
        MaskingEvent event;
        event.bandStartHz = startHz;
        event.bandEndHz = endHz;
        event.state = state;
        event.severity = severity;
        event.maskerSlot = masker;
        event.targetSlot = target;
        // The band summary skips events that are not present, so an event built without this would
        // count for nothing.
        event.present = true;
        return event;
    }

    bool anyMaskingBetween (const std::vector<MaskingEvent>& events, int masker, int target)
    {
        // The pair is directed: an event in which 5 masks 3 does not match a search for 3 masking
        // 5.
        return std::any_of (events.begin(), events.end(),
                            [=] (const MaskingEvent& e) { return e.maskerSlot == masker && e.targetSlot == target; });
    }
}

//==============================================================================
TEST (GenreBandLimits, EachErbBandTakesTheUpperEdgeOfTheNamedBandHoldingItsCentre)
{
    BandTolerances bands;

    // Each named band gets its own upper edge, -1 - k, so a limit taken from the wrong band shows
    // up as a wrong number: Box, band 2, must give -3.
    for (int k = 0; k < tonvo::analyzer::NamedBands::numBands; ++k)
        bands.bands[(size_t) k] = { -30.0f, -1.0f - (float) k, -15.0f, true };

    // Band 0 (67.2 Hz) is Sub, 1-4 Mud, 5-8 Box, 9-16 Mid, 17-24 Presence, 25-27 Harsh, 28-33 Air.
    const int expectedNamedBand[tonvo::analyzer::ErbBands::numBands] = { 0, 1, 1, 1, 1, 2, 2, 2, 2, 3, 3, 3, 3, 3, 3, 3, 3,
                                                                         4, 4, 4, 4, 4, 4, 4, 4, 5, 5, 5, 6, 6, 6, 6, 6, 6 };
    const auto limits = tonvo::processor::genreUpperLimitsForErbBands (bands);

    for (int i = 0; i < tonvo::analyzer::ErbBands::numBands; ++i)
    {
        EXPECT_EQ (tonvo::processor::namedBandOfErbBand (i), expectedNamedBand[i]) << "ERB band " << i;
        EXPECT_EQ (limits[(size_t) i], -1.0f - (float) expectedNamedBand[i]) << "ERB band " << i;
    }

    // A range that is not valid gives 0 to its ERB bands only; none valid gives all 0.
    bands.bands[2].valid = false;
    const auto withoutBox = tonvo::processor::genreUpperLimitsForErbBands (bands);
    // Indices 4 and 5, then 8 and 9, straddle the edges of Box. Its neighbours keep their own
    // limits, Mud -1 - 1 = -2 and Mid -1 - 3 = -4, while Box falls to 0.
    EXPECT_EQ (withoutBox[4], -2.0f);
    EXPECT_EQ (withoutBox[5], 0.0f);
    EXPECT_EQ (withoutBox[8], 0.0f);
    EXPECT_EQ (withoutBox[9], -4.0f);

    const auto none = tonvo::processor::genreUpperLimitsForErbBands (BandTolerances {});
    EXPECT_TRUE (std::all_of (none.begin(), none.end(), [] (float limit) { return limit == 0.0f; }));
}

TEST (GenreBandLimits, TheProcessorReadsTheGenresMasterProfileFromTheToleranceStore)
{
    // The second number of each range is the upper edge, the one the limits are taken from: -4 for
    // sub, -6 for mud, -20 for air.
    tonvo::test::installReplacementJson (R"({
        "default_genre": "Pop",
        "genres": {
            "Pop":     { "master": { "band_db_below_rms": { "sub": [-12, -4, -8], "mud": [-14, -6, -10], "box": [-16, -8, -12],
                                                            "mid": [-18, -10, -14], "presence": [-20, -12, -16],
                                                            "harsh": [-24, -16, -20], "air": [-28, -20, -24] } } },
            "Minimal": { "master": { "lufs_integrated": [-10, -8, -9] } }
        }
    })");
    // The store is shared by the whole process, so it is loaded after the replacement is
    // installed, and the hook loads it again so that later cases do not inherit these genres.
    GenreToleranceStore::instance().load();
    tonvo::test::TestSandbox::addResetHook ([] { GenreToleranceStore::instance().load(); });

    LinkRig link;
    std::array<float, tonvo::analyzer::ErbBands::numBands> limits {};
    // A null destination is answered with false.
    EXPECT_FALSE (link.processor.getGenreMasterBandLimits (nullptr));

    link.processor.setGenre ("Pop");
    ASSERT_TRUE (link.processor.getGenreMasterBandLimits (limits.data()));
    EXPECT_EQ (limits[0], -4.0f);
    EXPECT_EQ (limits[4], -6.0f);
    EXPECT_EQ (limits[33], -20.0f);

    // The pump configures the buildup analyser with the same limits at its next tick.
    link.processor.pumpCrossChannelAnalysis();
    // The lambda's deduced return type is a value, so a copy of the limits leaves the callback,
    // not a reference into the analyser.
    EXPECT_EQ (link.processor.crossChannel().inspect ([] (const auto& analysis, const auto&)
                                                      { return analysis.getBuildupAnalyser().getGenreUpperLimits(); }),
               limits);

    // A genre whose own profile has no band ranges: every limit 0.
    link.processor.setGenre ("Minimal");
    link.processor.pumpCrossChannelAnalysis();
    const auto inUse = link.processor.crossChannel().inspect ([] (const auto& analysis, const auto&)
                                                              { return analysis.getBuildupAnalyser().getGenreUpperLimits(); });
    // Pop is the file's default genre and was in use a moment ago, yet neither its ranges nor the
    // previous limits stand in for the missing ones.
    EXPECT_TRUE (std::all_of (inUse.begin(), inUse.end(), [] (float limit) { return limit == 0.0f; }));
}

//==============================================================================
TEST (BandMaskingSummary, SeverityTakesTheLargerOfTheFractionAndTheMarginTerms)
{
    struct Case { float maskedFraction; float marginDb; float severity; };

    // The expected values fit a line from 0.1 at a masked fraction of 0.4 to 1.0 at 0.9: 0.65 is
    // halfway, so 0.1 + 0.9 * 0.5 = 0.55. The second case reaches 1.0 through its -8 dB margin
    // alone, and the last shows the floor of 0.1 for an event that is weak on both terms.
    for (const auto& c : { Case { 0.9f, 0.0f, 1.0f }, Case { 0.4f, -8.0f, 1.0f }, Case { 0.4f, 0.0f, 0.1f },
                           Case { 0.65f, -2.0f, 0.55f }, Case { 0.2f, 3.0f, 0.1f } })
    {
        SCOPED_TRACE (testing::Message() << c.maskedFraction << ", " << c.marginDb);
        // Centred on 110 Hz, which lies in Mud, hence index 1 in the checks below.
        auto event = maskingEvent (100.0f, 120.0f, (std::int32_t) MaskingState::ACTIONABLE_MASKING, 2);
        event.maskedFraction = c.maskedFraction;
        event.audibilityMarginDb = c.marginDb;

        std::array<std::int32_t, tonvo::analyzer::NamedBands::numBands> states;
        std::array<std::vector<std::int32_t>, tonvo::analyzer::NamedBands::numBands> slots;
        std::array<float, tonvo::analyzer::NamedBands::numBands> severity;
        CrossChannelAnalysis::summariseMaskingByBand ({ event }, states, slots, &severity);
        EXPECT_NEAR (severity[1], c.severity, 1e-6f);
        EXPECT_EQ (states[1], 2);
    }
}

TEST (BandMaskingSummary, EventsGoToTheBandHoldingTheirCentreWithTheirSlotsOnce)
{
    // The centre frequency alone picks the band: 65 Hz goes to Sub, 300 Hz to Box and 2050 Hz to
    // Presence. The last event, centred on 10 Hz, belongs to no band, so its severe state must not
    // appear anywhere.
    const std::vector<MaskingEvent> events {
        maskingEvent (250.0f, 350.0f, (std::int32_t) MaskingState::MASKING_RISK, 1, 3, 5),       // centred on 300 Hz
        maskingEvent (260.0f, 340.0f, (std::int32_t) MaskingState::MASKING_RISK, 1, 3, 5),       // the same pair again
        maskingEvent (280.0f, 320.0f, (std::int32_t) MaskingState::SPECTRAL_OVERLAP, 0, 7, 8),   // overlap names nobody
        maskingEvent (60.0f, 70.0f, (std::int32_t) MaskingState::SEVERE_MASKING, 3, 5, 3),
        maskingEvent (2000.0f, 2100.0f, (std::int32_t) MaskingState::ACTIONABLE_MASKING, 2, -1, 4),
        maskingEvent (8.0f, 12.0f, (std::int32_t) MaskingState::SEVERE_MASKING, 3, 9, 9),         // below 20 Hz
    };

    // Its centre, 650 Hz, is in Mid, where no other event falls; if it were counted, entry 3 would
    // read 3 instead of 0.
    auto absent = maskingEvent (600.0f, 700.0f, (std::int32_t) MaskingState::SEVERE_MASKING, 3, 1, 2);
    absent.present = false;
    auto withAbsent = events;
    withAbsent.push_back (absent);

    // Left uninitialised on purpose of the check: the whole array is compared, so the summary has
    // to write an entry even for bands without events.
    std::array<std::int32_t, tonvo::analyzer::NamedBands::numBands> states;
    std::array<std::vector<std::int32_t>, tonvo::analyzer::NamedBands::numBands> slots;
    slots[3] = { 42 };   // whatever the lists held before is replaced
    CrossChannelAnalysis::summariseMaskingByBand (withAbsent, states, slots, nullptr);

    // Each band keeps its worst state. Box holds two risks (1) and an overlap (0), which gives 1.
    EXPECT_EQ (states, (std::array<std::int32_t, tonvo::analyzer::NamedBands::numBands> { 3, 0, 1, 0, 2, 0, 0 }));
    // Slots stand in the order they are met, masker before target, and are not sorted: this event
    // has 5 masking 3.
    EXPECT_EQ (slots[0], (std::vector<std::int32_t> { 5, 3 }));
    EXPECT_TRUE (slots[1].empty());
    EXPECT_EQ (slots[2], (std::vector<std::int32_t> { 3, 5 }));   // Box, not Mud
    EXPECT_TRUE (slots[3].empty());
    EXPECT_EQ (slots[4], (std::vector<std::int32_t> { 4 }));      // a negative slot is left out
}

TEST (BandBuildupStates, TheBuildupScaleRunsFromTwoToFour)
{
    auto event = [] (float startHz, float endHz, BuildupState state)
    {
        BuildupEvent e;
        e.bandStartHz = startHz;
        e.bandEndHz = endHz;
        e.state = (std::int32_t) state;
        e.present = true;
        return e;
    };

    // Two events share Mud, centred on 150 and 200 Hz, with the worse one first, so keeping merely
    // the last state seen would give 2 there instead of 4.
    const std::vector<BuildupEvent> events {
        event (40.0f, 70.0f, BuildupState::BUILDUP_RISK),
        event (100.0f, 200.0f, BuildupState::CRITICAL_BUILDUP),
        event (150.0f, 250.0f, BuildupState::BUILDUP_RISK),
        event (300.0f, 500.0f, BuildupState::HOT_SINGLE_SOURCE),
        event (700.0f, 900.0f, BuildupState::ACTIONABLE_BUILDUP),
        event (2500.0f, 3000.0f, BuildupState::DENSE_IN_SPEC),
    };

    // Risk is 2, actionable 3 and critical 4. A hot single source and a dense band within its
    // limits both leave 0, the same as a band with no event.
    EXPECT_EQ (CrossChannelAnalysis::buildupStatesByBand (events), (std::array<std::int32_t, tonvo::analyzer::NamedBands::numBands> { 2, 4, 0, 3, 0, 0, 0 }));
}

//==============================================================================
TEST (CrossChannelPump, TwoReadersOnOneTimelineGiveMaskingEventsNamingBoth)
{
    PumpRig pump;
    pump.play (40);

    const auto windowed = pump.processor.getWindowedMaskingEvents();
    const auto cumulative = pump.processor.getCumulativeMaskingEvents();
    ASSERT_FALSE (windowed.empty());
    EXPECT_TRUE (anyMaskingBetween (windowed, 3, 5));
    EXPECT_TRUE (anyMaskingBetween (cumulative, 3, 5));
    // all_of also holds for an empty list; the check just above, that the pair is present, gives
    // this one its weight.
    EXPECT_TRUE (std::all_of (cumulative.begin(), cumulative.end(), [] (const MaskingEvent& e)
                             { return e.maskerSlot == 3 || e.state == (std::int32_t) MaskingState::SPECTRAL_OVERLAP; }))
        << "the quieter channel only overlaps the louder";
    EXPECT_TRUE (pump.processor.isWindowedMaskingFresh());

    std::array<std::int32_t, tonvo::analyzer::NamedBands::numBands> states;
    std::array<std::vector<std::int32_t>, tonvo::analyzer::NamedBands::numBands> slots;
    pump.processor.getBandMaskingSummary (states, slots);
    EXPECT_EQ (states[0], 3);
    // Both parties of the pair are named, the masker first. Air, where the test expects no
    // masking, stays at 0.
    EXPECT_EQ (slots[0], (std::vector<std::int32_t> { 3, 5 }));
    EXPECT_EQ (states[6], 0);
}

TEST (CrossChannelPump, FifteenTicksWithoutCellsMakeTheLiveFindingsStale)
{
    PumpRig pump;
    pump.play (40);
    ASSERT_FALSE (pump.processor.getWindowedMaskingEvents().empty());

    // A tick with a whole new hop of frames always completes a cell; then none come.
    pump.play (1, 4096);
    // The idle ticks are counted from the 4096-sample tick above: after 14 the findings still
    // stand, and the 15th, in the next step, makes them stale.
    pump.stop (14);
    EXPECT_TRUE (pump.processor.isWindowedMaskingFresh());
    EXPECT_FALSE (pump.processor.getWindowedMaskingEvents().empty());

    pump.stop (1);
    EXPECT_FALSE (pump.processor.isWindowedMaskingFresh());
    // Staleness empties the live list itself, so a caller that never asks about freshness does not
    // see old findings.
    EXPECT_TRUE (pump.processor.getWindowedMaskingEvents().empty());
    EXPECT_FALSE (pump.processor.getCumulativeMaskingEvents().empty());   // the capture keeps its findings

    // Freshness returns with the first tick that brings cells; it does not wait for the windows to
    // fill again.
    pump.play (1);
    EXPECT_TRUE (pump.processor.isWindowedMaskingFresh());
}

TEST (CrossChannelPump, AGenreChangeEmptiesTheListsAtTheNextTick)
{
    PumpRig pump;
    pump.processor.setGenre ("Techno");
    pump.play (40);
    ASSERT_FALSE (pump.processor.getCumulativeMaskingEvents().empty());

    pump.processor.setGenre ("Jazz");
    EXPECT_FALSE (pump.processor.getCumulativeMaskingEvents().empty());   // nothing changes before the tick

    // One tick is enough to apply the genre and clear the lists, and too short for new findings to
    // fill them again, so empty lists are the expected result.
    pump.play (1);
    EXPECT_TRUE (pump.processor.getWindowedMaskingEvents().empty());
    EXPECT_TRUE (pump.processor.getCumulativeMaskingEvents().empty());
    EXPECT_TRUE (pump.processor.getBuildupEvents().empty());

    std::array<float, tonvo::analyzer::ErbBands::numBands> jazz {};
    // Looks the limits up by genre name without going through the pump, giving an independent
    // value to compare with the analyser's.
    TonvoAudioProcessor::genreBandLimitsForErbBands ("Jazz", jazz.data());
    EXPECT_EQ (pump.processor.crossChannel().inspect ([] (const auto& analysis, const auto&)
                                                      { return analysis.getBuildupAnalyser().getGenreUpperLimits(); }),
               jazz);
}

TEST (CrossChannelPump, ANewCaptureGenerationResetsTheMaskingMonitor)
{
    PumpRig pump;
    pump.play (40);
    ASSERT_FALSE (pump.processor.getCumulativeMaskingEvents().empty());

    // Another main plug-in's Analyze raises the shared generation: our next tick sees it.
    pump.link.readers.writableBlock()->header.capture_generation.store (9);
    pump.play (1);
    EXPECT_TRUE (pump.processor.getCumulativeMaskingEvents().empty());
    EXPECT_TRUE (pump.processor.getWindowedMaskingEvents().empty());

    pump.play (40);
    ASSERT_FALSE (pump.processor.getCumulativeMaskingEvents().empty());

    // Our own Analyze restarts the analysis at once; the capture's list goes at the next tick.
    pump.processor.beginCaptureGeneration();
    // The processor takes the header's next value, 9 + 1, not a count of its own.
    EXPECT_EQ (pump.processor.getCaptureGeneration(), 10);
    EXPECT_TRUE (pump.processor.getWindowedMaskingEvents().empty());
    EXPECT_TRUE (pump.processor.getBuildupEvents().empty());
    EXPECT_FALSE (pump.processor.isWindowedMaskingFresh());
    // Until the next tick the two lists disagree: the live one is already empty while this one
    // still shows the previous capture. Code that reads both between the two calls has to allow
    // for that.
    EXPECT_FALSE (pump.processor.getCumulativeMaskingEvents().empty());

    pump.play (1);
    EXPECT_TRUE (pump.processor.getCumulativeMaskingEvents().empty());

    // The engine had run for more than forty ticks by now, and forty ticks give over 30 frames in
    // the master-only test below. Fewer than 5 therefore means that it was restarted, not just
    // that its list was cleared.
    EXPECT_LT (pump.processor.crossChannel().inspect ([] (const auto& analysis, const auto&)
                                                      { return analysis.getMaskingMonitor().getEngineC().getFrameCount(); }),
               5);
}

TEST (CrossChannelPump, AReaderStartingANewTakeRestartsOnlyTheLiveWindows)
{
    PumpRig pump;
    pump.play (40);
    const auto before = pump.processor.getCumulativeMaskingEvents();
    ASSERT_FALSE (before.empty());

    // The bass adopts generation 1; its old frames are dropped, a new aligner era begins.
    pump.bass.restartTake (1, pump.link.clock.nowMs());
    // Two ticks let the pump notice the new take but are too few to fill the windows again. Unlike
    // a new generation in the header, one Reader's restart leaves the capture's findings alone.
    pump.play (2);
    EXPECT_TRUE (pump.processor.getWindowedMaskingEvents().empty());
    EXPECT_FALSE (pump.processor.getCumulativeMaskingEvents().empty());

    pump.play (40);
    // The pair is found again after the restart, so the bass's new frames do line up with the
    // kick's.
    EXPECT_TRUE (anyMaskingBetween (pump.processor.getWindowedMaskingEvents(), 3, 5));
}

TEST (CrossChannelPump, AReaderThatStopsHeartbeatingLeavesTheOtherWorking)
{
    PumpRig pump;
    pump.play (20);

    // The bass's process died: its slot still holds a summary, but nothing moves.
    pump.playKickAlone (50);

    EXPECT_EQ (pump.processor.getChannelState (5), ChannelSlotState::stale);
    EXPECT_EQ (pump.processor.getChannelState (3), ChannelSlotState::live);
    // Freshness needs cells from some channel, not from both members of a pair, so one dead Reader
    // does not make the live findings stale.
    EXPECT_TRUE (pump.processor.isWindowedMaskingFresh());   // the kick's cells keep coming
}

TEST (CrossChannelPump, WithoutASharedBlockTheMasterAloneIsAligned)
{
    tonvo::test::ProcessorRig rig;   // no Reader ever created the block

    for (int tick = 0; tick < 40; ++tick)
    {
        // Starting each run at the count of samples already processed keeps the transport
        // continuous from tick to tick, with no jump between them.
        rig.run (6, rig.samplesProcessed, true, rig.sine (110.0, 0.3));
        rig.processor->pumpCrossChannelAnalysis();
    }

    EXPECT_FALSE (rig.processor->channels().link().isOpen());
    EXPECT_TRUE (rig.processor->isWindowedMaskingFresh());          // the master's cells arrive
    EXPECT_TRUE (rig.processor->getCumulativeMaskingEvents().empty());   // but nothing to pair

    // Both analysers have counted frames, so the empty event list above comes from having no
    // second channel and not from an analysis that never ran.
    rig.processor->crossChannel().inspect ([] (const auto& analysis, const auto&)
    {
        EXPECT_GT (analysis.getBuildupAnalyser().getFrameCount(), 30);
        EXPECT_GT (analysis.getMaskingMonitor().getEngineC().getFrameCount(), 30);
    });
}
