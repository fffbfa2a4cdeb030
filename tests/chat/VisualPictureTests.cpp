/*
 * Checks the text, status and axis numbers of the advice pictures built for the master bus, the
 * level hierarchy and a single channel, plus the number and card formatting they share. The
 * fixture loads the small tolerance document before each case, so the expected targets come from
 * that document and not from the built-in one. A case fills the prompt state, a channel map or a
 * live record, calls one of the build functions and compares the returned cards and bars row by
 * row. Pictures are plain return values, so a case may change its inputs and build again. The
 * recording access counts live reads, which shows whether a picture came from a stored record or
 * from the audio.
 */
#include "chat/VisualAdviceMode.h"
#include "tests/chat/VisualAdviceFixtures.h"

#include <gtest/gtest.h>

#include <limits>

using namespace tonvo::ui;

using tonvo::processor::ChannelMeasurement;

using tonvo::evidence::GenreToleranceStore;
using tonvo::evidence::MetricTolerance;

using tonvo::analyzer::ValidAttack;
using tonvo::analyzer::ValidBands;
using tonvo::analyzer::ValidDecay;
using tonvo::analyzer::ValidLevel;
using tonvo::analyzer::ValidLoudness;
using tonvo::analyzer::ValidPitch;
using tonvo::analyzer::ValidStereo;
using tonvo::analyzer::ValidTransient;
using tonvo::analyzer::ValidTruePeak;

using namespace tonvo::test;
using namespace tonvo::chat;
using Status = VisualAdviceStatus;

namespace
{
    // Stand for damaged readings. A comparison with a NaN is false, so a range check written
    // without a finite test could let one through to a verdict.
    constexpr float notANumber = std::numeric_limits<float>::quiet_NaN();
    constexpr float infinity = std::numeric_limits<float>::infinity();

    // Puts the target halfway, so rangeOf (-14, -10) aims at -12. The closing true marks the range
    // as present; a default MetricTolerance lacks it and reads as "no genre target".
    MetricTolerance rangeOf (float min, float max)
    {
        MetricTolerance tolerance;
        tolerance.range = { min, max, (min + max) / 2.0f, true };
        return tolerance;
    }

    // One expected card, with its members in the order the tables write them. The pointers refer
    // to string literals, so a row can be copied freely.
    struct CardText
    {
        const char* title;
        const char* line1;
        const char* line2;
        Status status;
    };

    // Compares cards by position, so their order is part of the expectation. A wrong count ends
    // this helper before the loop can index past the vector, but an ASSERT in a helper returns
    // from the helper alone, and the calling test goes on.
    void expectCards (const std::vector<VisualAdviceCard>& cards, std::initializer_list<CardText> expected)
    {
        ASSERT_EQ (cards.size(), expected.size());
        size_t i = 0;

        for (const auto& e : expected)
        {
            const auto& card = cards[i++];
            // Names the row in a failure message; without it a mismatch would point at this shared
            // loop and not at the card.
            SCOPED_TRACE (e.title);
            EXPECT_EQ (card.title, e.title);
            EXPECT_EQ (card.line1, e.line1);
            EXPECT_EQ (card.line2, e.line2);
            EXPECT_EQ (card.status, e.status);
        }
    }

    // One expected bar. With hasTarget false both target ends are still compared and are expected
    // to be 0, so stale numbers in a row without a target fail too.
    struct BarRow
    {
        const char* label;
        const char* text;
        Status status;
        float value;
        bool hasTarget;
        float targetLow, targetHigh;
        float axisMin, axisMax;
    };

    // Works like expectCards, with the count checked before any indexing. Numbers are compared
    // within a few float steps because shares, differences and axis ends are computed: 0.40f as a
    // percentage need not be exactly 40.
    void expectBars (const std::vector<VisualAdviceBar>& bars, std::initializer_list<BarRow> expected)
    {
        ASSERT_EQ (bars.size(), expected.size());
        size_t i = 0;

        for (const auto& e : expected)
        {
            const auto& bar = bars[i++];
            SCOPED_TRACE (e.label);
            EXPECT_EQ (bar.label, e.label);
            EXPECT_EQ (bar.text, e.text);
            EXPECT_EQ (bar.status, e.status);
            EXPECT_FLOAT_EQ (bar.value, e.value);
            EXPECT_EQ (bar.hasTarget, e.hasTarget);
            EXPECT_FLOAT_EQ (bar.targetLow, e.targetLow);
            EXPECT_FLOAT_EQ (bar.targetHigh, e.targetHigh);
            EXPECT_FLOAT_EQ (bar.axisMin, e.axisMin);
            EXPECT_FLOAT_EQ (bar.axisMax, e.axisMax);
        }
    }

    // googletest builds a new fixture object for each test, so the state, the read count and the
    // live record start fresh. The tolerance store is shared by the whole process and is therefore
    // reloaded in SetUp.
    class VisualPictures : public testing::Test
    {
    protected:
        void SetUp() override { useVisualToleranceDocument(); }

        // Returns the same instance SetUp has just loaded. It must be asked for inside a test
        // body, after SetUp, for the small document's targets to apply.
        const GenreToleranceStore& store() { return GenreToleranceStore::instance(); }

        /** The channel picture of slot 3 with the test's live record there. */
        VisualPicture liveChannel (const ChannelMeasurement& m, bool peak, const juce::String& genre = "Techno")
        {
            // The record is captured by value, so the function stored in access stays usable after
            // the caller's temporary is gone. It ignores the slot it is asked for; a test that
            // cares checks lastSlot. Each call replaces the record but lets the read count run on.
            access.live = [m] (int) { return m; };
            return buildChannelPicture (3, state, peak, genre, access, store());
        }

        tonvo::prompts::ChatPromptState state;
        RecordingProcessorAccess access;
    };
}

//==============================================================================
TEST (VisualTiles, NumbersHaveTheirDecimalsOrAreWholeWithTiesToEven)
{
    // The pairs on .5 tell ties-to-even from rounding away from zero: 180.5 gives 180 while 181.5
    // gives 182, and -2.5 gives -2. These halves are exact in binary, so they are real ties.
    const struct { float value; int decimals; const char* text; } cases[] = {
        { -14.0f,   1,  "-14.0" },
        { -9.2f,    1,  "-9.2" },
        { 0.95f,    2,  "0.95" },
        { 180.5f,   0,  "180" },
        { 181.5f,   0,  "182" },
        { 0.5f,     0,  "0" },
        { -2.5f,    0,  "-2" },
        { -0.4f,    0,  "0" },      // a whole number has no signed zero
        { 1234.5f,  -1, "1234" },   // fewer than 0 decimals count as 0
        { 39.75f,   -3, "40" },
    };

    for (const auto& c : cases)
        EXPECT_EQ (formatTileNumber (c.value, c.decimals), c.text) << c.value << " with " << c.decimals;
}

// Both ends belong to the range, so -14.0 and -10.0 are in range. Outside it the card adds the
// distance to the nearer end: -9.2 is 0.8 past -10, and -15.5 is 1.5 short of -14. A reading
// without its bit keeps showing the target, if there is one, but gets no verdict.
TEST (VisualTiles, ACardReadsItsValueAgainstTheRange)
{
    const struct
    {
        // The distance keeps at least one decimal even where the value has none: 420 against 150
        // to 400 prints "20.0 out", while a two-decimal card prints "0.35 out".
        float value;
        int decimals;
        MetricTolerance tolerance;
        bool valid;
        const char* line1;
        const char* line2;
        Status status;
    } cases[] = {
        { -9.2f,  1, rangeOf (-14, -10),   true,  "-9.2",         "target -14.0 to -10.0  (0.8 out)",       Status::actHere },
        { -15.5f, 1, rangeOf (-14, -10),   true,  "-15.5",        "target -14.0 to -10.0  (1.5 out)",       Status::actHere },
        { -14.0f, 1, rangeOf (-14, -10),   true,  "-14.0",        "target -14.0 to -10.0",                  Status::inRange },
        { -10.0f, 1, rangeOf (-14, -10),   true,  "-10.0",        "target -14.0 to -10.0",                  Status::inRange },
        { 0.95f,  2, rangeOf (0.2f, 0.6f), true,  "0.95",         "target 0.20 to 0.60  (0.35 out)",        Status::actHere },
        { 420.0f, 0, rangeOf (150, 400),   true,  "420",          "target 150 to 400  (20.0 out)",          Status::actHere },
        { -9.2f,  1, MetricTolerance {},   true,  "-9.2",         "no genre target",                        Status::neutral },
        { -9.2f,  1, rangeOf (-14, -10),   false, "NOT_MEASURED", "target -14.0 to -10.0  (not captured)",  Status::neutral },
        { -9.2f,  1, MetricTolerance {},   false, "NOT_MEASURED", "not captured",                           Status::neutral },
        // A damaged live reading is no reading, whatever its bit says.
        { notANumber,    1, rangeOf (-14, -10),   true,  "NOT_MEASURED", "target -14.0 to -10.0  (not captured)",  Status::neutral },
        { infinity,    1, rangeOf (-14, -10),   true,  "NOT_MEASURED", "target -14.0 to -10.0  (not captured)",  Status::neutral },
        { -infinity,   0, MetricTolerance {},   true,  "NOT_MEASURED", "not captured",                           Status::neutral },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.value);
        const auto card = formatTileValue ("T", c.value, c.decimals, c.tolerance, c.valid);
        EXPECT_EQ (card.title, "T");
        EXPECT_EQ (card.line1, c.line1);
        EXPECT_EQ (card.line2, c.line2);
        EXPECT_EQ (card.status, c.status);
    }
}

//==============================================================================
TEST_F (VisualPictures, TheMasterBusShowsFourCardsAndTheBandBalanceVerdicts)
{
    // Built before hasMasteringAnalysis is set, so the picture consists of the hint on how to get
    // one.
    EXPECT_EQ (buildMasterBusPicture (state, "Techno", store()).placeholder,
               "Run a Mastering analysis (play the track start to finish, then Stop) and the master-bus picture appears here.");

    // A reference into the fixture's state, so the assignments below are what the next build call
    // sees.
    auto& a = state.lastMasteringAnalysis;
    state.hasMasteringAnalysis = true;
    a.integratedLufs = -9.2f;
    a.truePeakDb = -1.0f;
    a.lra = 6.0f;
    a.stereoWidth = 0.95f;
    a.activeRmsDb = -20.0f;
    // Relative to the RMS: -8, -5, -3, -9.75, silent, -6 (no range), -33.
    a.bandDb = { -28.0f, -25.0f, -23.0f, -29.75f, -115.0f, -26.0f, -53.0f };
    // The loudness range holds 6.0, which would be in range for 4 to 8. With its bit left out the
    // card must still say NOT_MEASURED, which shows that the bit decides and not the number.
    a.validityMask = ValidLoudness | ValidTruePeak | ValidStereo | ValidBands | ValidLevel;   // no loudness range

    const auto picture = buildMasterBusPicture (state, "Techno", store());
    EXPECT_TRUE (picture.placeholder.isEmpty());
    EXPECT_EQ (picture.title, "Master bus vs Techno targets");
    EXPECT_EQ (picture.sectionTitle, "BAND BALANCE (dB below mix RMS)");
    EXPECT_EQ (picture.footer, "From your last Mastering analysis. TONVO guides, your ears decide.");
    // Empty optionals, not false: this picture gives no instruction about either button.
    EXPECT_FALSE (picture.resetVisible.has_value());
    EXPECT_FALSE (picture.modeVisible.has_value());

    expectCards (picture.cards, {
        { "INTEGRATED LUFS", "-9.2",         "target -14.0 to -10.0  (0.8 out)",  Status::actHere },
        { "TRUE PEAK dBTP",  "-1.0",         "target -2.0 to -0.5",               Status::inRange },
        { "LRA LU",          "NOT_MEASURED", "target 4.0 to 8.0  (not captured)", Status::neutral },
        { "STEREO WIDTH",    "0.95",         "target 0.20 to 0.60  (0.35 out)",   Status::actHere },
    });

    // Each value is the band level minus the active RMS, so mud is -25 - (-20) = -5. That is 1 dB
    // over its upper end of -6 and gives a watch, box is 5 dB over and a problem, and mid is 0.25
    // dB over, inside the 0.5 dB edge zone, so it stays neutral. The axis runs 4 dB past the
    // outermost of value and target: for mud from -14 - 4 = -18 to -5 + 4 = -1.
    expectBars (picture.bars, {
        { "Sub",      "Healthy",                                         Status::inRange, -8.0f,   true,  -12, -4,  -16, 0 },
        { "Mud",      "Buildup (Watch)",                                 Status::watch,   -5.0f,   true,  -14, -6,  -18, -1 },
        { "Box",      "Excessive (Problem)",                             Status::actHere, -3.0f,   true,  -16, -8,  -20, 1 },
        { "Mid",      "Buildup (Watch -- within 0.5 dB of range edge)",  Status::neutral, -9.75f,  true,  -18, -10, -22, -5.75f },
        { "Presence", "Silent",                                          Status::neutral, -95.0f,  true,  -20, -12, -99, -8 },
        { "Harsh",    "n/a",                                             Status::neutral, -6.0f,   false, 0,   0,   -10, -2 },
        { "Air",      "Weak (Problem)",                                  Status::actHere, -33.0f,  true,  -28, -20, -37, -16 },
    });
    EXPECT_EQ (picture.bars[3].sublabel, "600 Hz-2 kHz");
    EXPECT_EQ (picture.bars[6].sublabel, "8-20 kHz");
}

// Covers two ways a row can be unusable: the measurement bits are incomplete, or the arithmetic
// gives something that is not a number. The first keeps the computed value, the second replaces it
// with 0.
TEST_F (VisualPictures, UnmeasuredMasterBandsAndDamagedLevelsReadNotMeasured)
{
    auto& a = state.lastMasteringAnalysis;
    state.hasMasteringAnalysis = true;
    a.activeRmsDb = -20.0f;
    a.bandDb = { -28.0f, -25.0f, -23.0f, -29.75f, -115.0f, -26.0f, -53.0f };

    // Bands count only with both bits: each row is then a value with an 8 dB axis around it.
    a.validityMask = ValidBands;
    auto bars = buildMasterBusPicture (state, "Techno", store()).bars;
    // Fatal on purpose, as bars[0] is read further down and a loop over an empty vector would pass
    // without checking anything.
    ASSERT_EQ (bars.size(), 7u);

    for (const auto& bar : bars)
    {
        EXPECT_EQ (bar.text, "NOT_MEASURED");
        EXPECT_EQ (bar.status, Status::neutral);
        EXPECT_FALSE (bar.hasTarget);
        EXPECT_FLOAT_EQ (bar.axisMin, bar.value - 4.0f);
        EXPECT_FLOAT_EQ (bar.axisMax, bar.value + 4.0f);
    }

    // The difference is still worked out without the level bit, -28 - (-20) = -8, so this row's
    // axis runs from -12 to -4.
    EXPECT_FLOAT_EQ (bars[0].value, -8.0f);

    // A level that is not a number never reaches the verdict or the axis.
    a.validityMask = ValidBands | ValidLevel | ValidLoudness;
    // The RMS is subtracted from all seven bands, so this one NaN spoils every row although both
    // bits are set.
    a.activeRmsDb = notANumber;
    a.bandDb[0] = -infinity;
    a.integratedLufs = infinity;
    const auto picture = buildMasterBusPicture (state, "Techno", store());

    for (const auto& bar : picture.bars)
    {
        SCOPED_TRACE (bar.label);
        EXPECT_EQ (bar.text, "NOT_MEASURED");
        // Compared exactly because 0 is substituted and not computed. A NaN that slipped through
        // would fail here too, since it equals nothing.
        EXPECT_EQ (bar.value, 0.0f);
        EXPECT_EQ (bar.axisMin, -4.0f);
        EXPECT_EQ (bar.axisMax, 4.0f);
    }

    EXPECT_EQ (picture.cards[0].line1, "NOT_MEASURED");
    EXPECT_EQ (picture.cards[0].line2, "target -14.0 to -10.0  (not captured)");
}

//==============================================================================
TEST_F (VisualPictures, TheLevelHierarchyPlacesActiveChannelsAgainstTheMixAverage)
{
    // The map is ordered by channel number, so rows come out as 0, 2, 7, 9 whatever the order of
    // the add calls. An empty map means no analysis yet, which has its own hint.
    std::map<int, ChannelMeasurement> channels;
    EXPECT_EQ (buildLevelHierarchyPicture (channels, "Techno", store()).placeholder,
               "Run a Full Mix analysis and the level hierarchy across your channels appears here.");

    // Fills in presence, name and loudness and leaves the other fields at their defaults. Adding
    // the same channel again would replace its record.
    const auto add = [&] (int channel, const char* name, float lufs)
    {
        ChannelMeasurement m;
        m.present = true;
        m.channelName = name;
        m.displayLufs = lufs;
        channels[channel] = m;
    };

    // -60 is silent; a loudness that is not a number is no reading at all.
    add (5, "Vox", -60.0f);
    add (6, "Room", -70.0f);
    add (11, "Noise", notANumber);
    add (12, "Hot", infinity);
    // Four channels are in the map but none counts as active, so the text differs from the one for
    // an empty map. It also shows that no average is formed from zero channels.
    EXPECT_EQ (buildLevelHierarchyPicture (channels, "Techno", store()).placeholder,
               "The last Full Mix capture read silent on every channel. Re-analyze during playback.");

    // An unnamed channel is labelled by its number counted from 1, so channel 0 becomes "Ch 1".
    add (0, "", -2.0f);
    add (2, "Kick", -14.0f);
    add (7, "Bass", -24.0f);
    add (9, "Snare", -12.0f);   // mean of the four: -13

    const auto picture = buildLevelHierarchyPicture (channels, "Techno", store());
    EXPECT_EQ (picture.title, "Full Mix vs Techno hierarchy");
    EXPECT_EQ (picture.sectionTitle, "LEVEL HIERARCHY (dB vs mix average)");
    EXPECT_EQ (picture.footer, "From your last Full Mix analysis. TONVO guides, your ears decide.");
    // The average is the plain mean of the LUFS numbers, (-2 - 14 - 24 - 12) / 4 = -13, not a mean
    // of energies. The quiet and damaged channels added earlier stay out of both the sum and the
    // count; a single infinity in it would ruin every row.
    expectCards (picture.cards, { { "MIX AVG LUFS", "-13.0", "4 active channels", Status::neutral } });

    // The axis spans at least -10 to +10 and reaches 3 dB past the value or the target.
    expectBars (picture.bars, {
        { "Ch 1",  "no genre rule",          Status::neutral, 11.0f,  false, 0,  0,  -10, 14 },
        { "Kick",  "in its slot",            Status::inRange, -1.0f,  true,  -3, -1, -10, 10 },
        { "Bass",  "7.0 dB below its slot",  Status::actHere, -11.0f, true,  -4, 2,  -14, 10 },
        { "Snare", "1.0 dB above its slot",  Status::actHere, 1.0f,   true,  -3, 0,  -10, 10 },
    });
    EXPECT_EQ (picture.bars[0].sublabel, "");
    EXPECT_EQ (picture.bars[1].sublabel, "kick");
    EXPECT_EQ (picture.bars[2].sublabel, "bass");
}

//==============================================================================
TEST_F (VisualPictures, ALiveChannelShowsAveragesOrPeaks)
{
    const auto average = liveChannel (liveKick(), false);
    // One picture takes one read, so its title, cards and bars all describe the same record.
    EXPECT_EQ (access.reads, 1);
    EXPECT_EQ (access.lastSlot, 3);
    EXPECT_EQ (average.title, "Kick (kick) vs Techno (live)");
    EXPECT_EQ (average.sectionTitle, "BAND SHARE (% of this stem's energy)");
    EXPECT_EQ (average.footer, "LIVE - following the audio. Run an Analyze to freeze these with a verdict.");
    // An optional without a value is not equal to false, so this checks that the picture
    // explicitly hides the button.
    EXPECT_EQ (average.resetVisible, false);
    EXPECT_EQ (average.modeVisible, true);
    expectCards (average.cards, {
        { "SHORT LUFS", "-10.0", "target -12.0 to -8.0", Status::inRange },
        { "TRANSIENT",  "12.5",  "target 10.0 to 16.0",  Status::inRange },
        { "ATTACK MS",  "3.0",   "target 1.0 to 5.0",    Status::inRange },
        { "TAIL MS",    "180",   "target 150 to 400",    Status::inRange },
        { "PITCH Hz",   "56",    "target 40 to 80",      Status::inRange },
        { "FLATNESS",   "0.12",  "no genre target",      Status::neutral },
    });

    // Peaks: the transient level, the last attack and tail, each keeping its verdict's colour.
    const auto peak = liveChannel (liveKick(), true);
    EXPECT_EQ (access.reads, 2);
    // Transient, attack and tail switch source; loudness, pitch and flatness do not. The second
    // line no longer prints the target, yet the status still comes from it: 18.4 is over 16, 6.5
    // is over 5, and 181.5 lies within 150 to 400.
    expectCards (peak.cards, {
        { "SHORT LUFS", "-10.0", "target -12.0 to -8.0", Status::inRange },
        { "TRANSIENT",  "18.4",  "peak / live meter",    Status::actHere },
        { "ATTACK MS",  "6.5",   "peak / last hit",      Status::actHere },
        { "TAIL MS",    "182",   "peak / last hit",      Status::inRange },
        { "PITCH Hz",   "56",    "target 40 to 80",      Status::inRange },
        { "FLATNESS",   "0.12",  "no genre target",      Status::neutral },
    });
}

TEST_F (VisualPictures, CardsWithoutTheirBitSayWhyInTheNeutralColourWhateverAvgOrPeakSays)
{
    auto m = liveKick();
    // The cast comes before the complement, so all higher bits of the result are ones and the
    // other cards keep their validity whatever the width of the constants. The numbers in the
    // record stay valid-looking, which leaves the cleared bits as the sole reason for the missing
    // readings.
    m.validityMask &= ~(std::uint64_t) (ValidAttack | ValidDecay | ValidPitch | ValidTransient);

    // Transient, attack and tail have one bit each for both average and peak, so clearing it must
    // blank the card in both modes.
    for (const bool peak : { false, true })
    {
        SCOPED_TRACE (peak ? "peak" : "average");
        expectCards (liveChannel (m, peak).cards, {
            { "SHORT LUFS", "-10.0",        "target -12.0 to -8.0",                 Status::inRange },
            { "TRANSIENT",  "NOT_MEASURED", "target 10.0 to 16.0  (not captured)",  Status::neutral },
            { "ATTACK MS",  "--",           "no resolvable attack captured",        Status::neutral },
            { "TAIL MS",    "--",           "no resolvable tail captured",          Status::neutral },
            { "PITCH Hz",   "--",           "unpitched (percussive/noise)",         Status::neutral },
            { "FLATNESS",   "0.12",         "no genre target",                      Status::neutral },
        });
    }
}

TEST_F (VisualPictures, AFrozenChannelIgnoresPeaksAndReadsNothingLive)
{
    auto stored = liveKick();
    // Differs from the live record's 3.0 average and 6.5 last hit, so the attack card reveals
    // which source was used.
    stored.attackTimeMs = 4.0f;
    state.frozenChannels[3] = stored;

    // Asks for peaks and offers a live record, and neither may have an effect: the transient card
    // stays at the average 12.5 instead of 18.4, and no read is counted.
    auto picture = liveChannel (liveKick(), true);
    EXPECT_EQ (access.reads, 0);
    EXPECT_EQ (picture.title, "Kick (kick) vs Techno");
    EXPECT_EQ (picture.footer, "Frozen at this channel's last analysis. Press RESET to follow live audio again.");
    EXPECT_EQ (picture.resetVisible, true);
    EXPECT_EQ (picture.modeVisible, false);
    EXPECT_EQ (picture.cards[1].line1, "12.5");
    EXPECT_EQ (picture.cards[2].line1, "4.0");
    EXPECT_EQ (picture.cards[2].line2, "target 1.0 to 5.0");

    // After RESET the channel follows the audio although the stored record stays.
    state.channelLive[3] = true;
    picture = liveChannel (liveKick(), true);
    EXPECT_EQ (access.reads, 1);
    EXPECT_EQ (picture.title, "Kick (kick) vs Techno (live)");
    EXPECT_EQ (picture.cards[2].line1, "6.5");
    EXPECT_EQ (state.frozenChannels.count (3), 1u);
}

TEST_F (VisualPictures, AChannelFrozenWithoutAReaderShowsTheStoredDefaults)
{
    // An entry in the map is enough to count as frozen, even with default contents. The picture
    // must show those defaults and not fall back to a live read or to the hint about a missing
    // Reader.
    state.frozenChannels[4] = ChannelMeasurement {};
    const auto picture = buildChannelPicture (4, state, false, "Techno", access, store());

    EXPECT_EQ (access.reads, 0);
    EXPECT_TRUE (picture.placeholder.isEmpty());
    // The empty channel name leaves the leading space in the title.
    EXPECT_EQ (picture.title, " vs Techno");
    EXPECT_EQ (picture.footer, "Frozen at this channel's last analysis. Press RESET to follow live audio again."
                               "  No stem type matched this channel name, so only measurements are shown.");
    expectCards (picture.cards, {
        { "SHORT LUFS", "NOT_MEASURED", "not captured",                  Status::neutral },
        { "TRANSIENT",  "NOT_MEASURED", "not captured",                  Status::neutral },
        { "ATTACK MS",  "--",           "no resolvable attack captured", Status::neutral },
        { "TAIL MS",    "--",           "no resolvable tail captured",   Status::neutral },
        { "PITCH Hz",   "--",           "unpitched (percussive/noise)",  Status::neutral },
        { "FLATNESS",   "NOT_MEASURED", "not captured",                  Status::neutral },
    });

    ASSERT_EQ (picture.bars.size(), 7u);

    // The rows print the default level instead of NOT_MEASURED. With no target and a share of 0
    // the axis takes its smallest size, 20 % plus 15 % headroom, which is 23.
    for (const auto& bar : picture.bars)
    {
        EXPECT_EQ (bar.text, "no target  -70.0 dBFS");
        EXPECT_EQ (bar.value, 0.0f);
        EXPECT_FLOAT_EQ (bar.axisMax, 23.0f);
    }
}

TEST_F (VisualPictures, WithoutAChannelOrAReaderThePanelSaysSoAndHidesReset)
{
    // Both numbers lie just outside the accepted slots, one at each end, and must be turned away
    // before the processor is asked.
    for (const int channel : { -1, 32 })
    {
        const auto picture = buildChannelPicture (channel, state, false, "Techno", access, store());
        EXPECT_EQ (picture.placeholder, "Select a channel to see its live measurements.");
        EXPECT_EQ (picture.resetVisible, false);
        EXPECT_FALSE (picture.modeVisible.has_value()) << "AVG/PEAK keeps its visibility";
    }

    EXPECT_EQ (access.reads, 0);

    // No live function is set in this test, so the access answers with a default record. The slot
    // is valid, so it is read once and then reported as having no Reader.
    const auto missing = buildChannelPicture (3, state, false, "Techno", access, store());
    EXPECT_EQ (access.reads, 1);
    EXPECT_EQ (missing.placeholder, "No TONVO Reader is running on this channel. Add one to see live measurements here.");
    EXPECT_EQ (missing.resetVisible, false);
    EXPECT_FALSE (missing.modeVisible.has_value());
}

//==============================================================================
TEST_F (VisualPictures, BandSharesReadAgainstTheirTargetsAndTheBandFurthestOverSqueezesTheOthers)
{
    // Sub is 40 - 25 = 15 over and air 7 - 5 = 2 over, so sub is furthest over and is named by the
    // bands below their range, box and mid. Air keeps its own verdict. The axis ends 15 % past the
    // largest of value, upper target and 20: for sub 40 * 1.15 = 46, for mud 25 * 1.15 = 28.75.
    const auto picture = liveChannel (liveKick(), false);

    expectBars (picture.bars, {
        { "Sub",      "+15.0 over  -12.3 dBFS",          Status::actHere, 40, true,  10, 25, 0, 46 },
        { "Mud",      "in range  -20.0 dBFS",            Status::inRange, 15, true,  10, 25, 0, 28.75f },
        { "Box",      "squeezed by Sub  -31.5 dBFS",     Status::watch,   3,  true,  5,  15, 0, 23 },
        { "Mid",      "squeezed by Sub  -30.0 dBFS",     Status::watch,   5,  true,  15, 30, 0, 34.5f },
        { "Presence", "in range  -24.0 dBFS",            Status::inRange, 20, true,  10, 30, 0, 34.5f },
        { "Harsh",    "no target  -28.0 dBFS",           Status::neutral, 10, false, 0,  0,  0, 23 },
        { "Air",      "+2.0 over  -40.0 dBFS",           Status::actHere, 7,  true,  0,  5,  0, 23 },
    });
    EXPECT_EQ (picture.bars[0].sublabel, "20-80 Hz");

    // Two bands over by exactly 10: the lower one names the squeeze.
    ChannelMeasurement snare;
    snare.present = true;
    snare.channelName = "Snare";
    // Mud is 37.5 - 27.5 = 10 over and presence 50 - 40 = 10 over. These fractions and limits are
    // exact in binary, so it is a true tie and not one settled by rounding.
    snare.bandFraction = { 0.0625f, 0.375f, 0.0f, 0.0625f, 0.5f, 0.0f, 0.0f };
    snare.bandDb = { -40.0f, -18.0f, -60.0f, -36.0f, -15.0f, -50.0f, -70.0f };
    const auto tie = liveChannel (snare, false).bars;
    EXPECT_EQ (tie[1].text, "+10.0 over  -18.0 dBFS");
    EXPECT_EQ (tie[3].text, "squeezed by Mud  -36.0 dBFS");
    EXPECT_EQ (tie[3].status, Status::watch);
    EXPECT_EQ (tie[4].text, "+10.0 over  -15.0 dBFS") << "a band over its own target is not squeezed";
    EXPECT_EQ (tie[4].status, Status::actHere);
}

TEST_F (VisualPictures, TitlesAndFootersNameTheStemTypeAndTheCaptureGenre)
{
    // Before the first capture the genre is empty; the ranges come from the default
    // genre, which the title names rather than leaving a gap.
    const auto beforeCapture = liveChannel (liveKick(), false, {});
    EXPECT_EQ (beforeCapture.title, "Kick (kick) vs Techno (live)");
    EXPECT_EQ (beforeCapture.cards[0].line2, "target -12.0 to -8.0");

    auto pad = liveKick();
    // Matches none of the document's aliases, so no stem type and no targets are found even though
    // the genre is known. The title drops the bracketed type and the footer explains why.
    pad.channelName = "Pad";
    const auto picture = liveChannel (pad, false);
    EXPECT_EQ (picture.title, "Pad vs Techno (live)");
    EXPECT_EQ (picture.footer, "LIVE - following the audio. Run an Analyze to freeze these with a verdict."
                               "  No stem type matched this channel name, so only measurements are shown.");

    for (const auto& bar : picture.bars)
    {
        EXPECT_FALSE (bar.hasTarget);
        EXPECT_TRUE (bar.text.startsWith ("no target  ")) << bar.text;
    }
}

TEST_F (VisualPictures, LiveValuesThatAreNotNumbersShowAsNotMeasuredAndNeverReachTheAxis)
{
    // Every validity bit stays set, so the rows below lose their reading because of the number
    // alone.
    auto m = liveKick();
    m.displayLufs = -infinity;
    m.transientIndexDb = notANumber;
    m.attackTimeMs = infinity;
    m.pitchHz = notANumber;
    m.bandFraction[0] = notANumber;       // sub, furthest over its target when it was a number
    m.bandDb[3] = infinity;             // mid
    // As a percentage this is 1e39, beyond the largest float of about 3.4e38.
    m.bandFraction[5] = 1.0e37f;   // harsh: a share this large overflows to infinity
    // As a percentage this is 3e38, which still fits, but with 15 % headroom the axis end would be
    // 3.45e38 and does not. The row is dropped as a whole, and mud must not be picked as the band
    // furthest over either.
    m.bandFraction[1] = 3.0e36f;   // mud: finite, but its axis end overflows

    const auto picture = liveChannel (m, false);
    expectCards (picture.cards, {
        { "SHORT LUFS", "NOT_MEASURED", "target -12.0 to -8.0  (not captured)", Status::neutral },
        { "TRANSIENT",  "NOT_MEASURED", "target 10.0 to 16.0  (not captured)",  Status::neutral },
        { "ATTACK MS",  "--",           "no resolvable attack captured",        Status::neutral },
        { "TAIL MS",    "180",          "target 150 to 400",                    Status::inRange },
        { "PITCH Hz",   "--",           "unpitched (percussive/noise)",         Status::neutral },
        { "FLATNESS",   "0.12",         "no genre target",                      Status::neutral },
    });

    // Air is then the band furthest over, and box is squeezed by it.
    expectBars (picture.bars, {
        { "Sub",      "NOT_MEASURED",                Status::neutral, 0, false, 0, 0,  -4, 4 },
        { "Mud",      "NOT_MEASURED",                Status::neutral, 0, false, 0, 0,  -4, 4 },
        { "Box",      "squeezed by Air  -31.5 dBFS", Status::watch,   3, true,  5, 15, 0,  23 },
        { "Mid",      "NOT_MEASURED",                Status::neutral, 0, false, 0, 0,  -4, 4 },
        { "Presence", "in range  -24.0 dBFS",        Status::inRange, 20, true, 10, 30, 0, 34.5f },
        { "Harsh",    "NOT_MEASURED",                Status::neutral, 0, false, 0, 0,  -4, 4 },
        { "Air",      "+2.0 over  -40.0 dBFS",       Status::actHere, 7, true,  0, 5,  0,  23 },
    });

    // Peaks that are not numbers fall back to the same rule.
    m = liveKick();
    m.lastAttackTimeMs = notANumber;
    m.lastDecayTimeMs = -infinity;
    m.transientLevelDb = infinity;
    const auto peak = liveChannel (m, true);
    // The record still holds a usable average of 12.5, but a damaged peak is reported as missing
    // and not quietly replaced by the average.
    EXPECT_EQ (peak.cards[1].line1, "NOT_MEASURED");
    EXPECT_EQ (peak.cards[2].line1, "--");
    EXPECT_EQ (peak.cards[3].line2, "no resolvable tail captured");
}
