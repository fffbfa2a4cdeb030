/*
 * Feeds hand-built readings through SpectrumViewState::tick and checks the values it leaves for
 * drawing. The genre tests come first and call the threshold lookup directly; the hot level tests
 * then combine those thresholds with a share and a loudness. The remaining tests keep one state
 * across several ticks, because held shares, stale Readers and reference copies depend on what the
 * previous tick left behind. A Reader counts as live on a tick when its publication count has
 * moved on, so a test that wants fresh shares has to raise that count before ticking.
 */
#include "editor/SpectrumViewState.h"

#include <gtest/gtest.h>

#include <limits>
#include <memory>
#include <vector>

using tonvo::editor::BandFindingMark;
using tonvo::editor::bandHotLevel;
using tonvo::editor::GenreMaskingThresholds;
using tonvo::editor::genreMaskingThresholds;
using tonvo::editor::ReferenceFileIdentity;
using tonvo::editor::SpectrumReadings;
using tonvo::editor::SpectrumViewState;

using tonvo::processor::ChannelMeasurement;

namespace
{
    using Shares = std::array<float, tonvo::analyzer::NamedBands::numBands>;
    using Thresholds = std::array<float, 4>;

    // T0 to T3 for a band whose genre sets nothing of its own. Both genre tests fall back to these
    // values, so a change of the defaults has to be made here as well.
    constexpr Thresholds defaults { 0.35f, 0.50f, 0.65f, 0.80f };

    /** Readings of a quiet session: no Reader, a silent master. */
    std::unique_ptr<SpectrumReadings> quiet()
    {
        return std::make_unique<SpectrumReadings>();
    }

    // Builds the measurement a slot holds while a Reader is on it. The publication count matters
    // as much as the shares: 0 means it never published, and a repeated count means nothing new
    // arrived. A short list such as { 0.5f } leaves the remaining bands at zero.
    ChannelMeasurement reader (const char* name, std::uint32_t publications, const Shares& shares, float activeRmsDb = -20.0f)
    {
        ChannelMeasurement m;
        m.present = true;
        m.channelName = name;
        m.publicationCount = publications;
        m.bandFraction = shares;
        m.activeRmsDb = activeRmsDb;
        return m;
    }

    // The table is indexed by threshold first and band second, so one band's four values lie in
    // four different rows and are gathered here for comparison.
    Thresholds column (const GenreMaskingThresholds& t, int band)
    {
        return { t.threshold[0][(size_t) band], t.threshold[1][(size_t) band], t.threshold[2][(size_t) band],
                 t.threshold[3][(size_t) band] };
    }
}

//==============================================================================
TEST (GenreMaskingThresholds, FamiliesOverwriteTheirCellsAndNamesMatchExactly)
{
    struct Case
    {
        const char* genre;
        int band;
        Thresholds expected;
    };

    const Case cases[] = {
        { "Rock", 0, { 0.28f, 0.40f, 0.55f, 0.70f } },
        { "Rock", 5, { 0.40f, 0.53f, 0.68f, 0.83f } },
        { "Rock", 3, defaults },
        { "Jazz", 2, { 0.38f, 0.50f, 0.65f, 0.80f } },           // Box: the first threshold only
        { "Jazz", 0, { 0.25f, 0.37f, 0.50f, 0.65f } },
        { "Ambient", 3, { 0.32f, 0.50f, 0.65f, 0.80f } },        // Mid: the first only
        { "Ambient", 6, { 0.50f, 0.63f, 0.78f, 0.90f } },
        { "R&B", 1, { 0.42f, 0.56f, 0.72f, 0.87f } },
        { "Club", 0, { 0.52f, 0.63f, 0.78f, 0.90f } },
        { "Afro House", 1, { 0.38f, 0.51f, 0.66f, 0.82f } },
        { "Pop", 4, { 0.40f, 0.53f, 0.67f, 0.82f } },
        { "Classical", 2, { 0.26f, 0.38f, 0.52f, 0.68f } },
        { "Lo-Fi", 0, defaults },
    };

    // The arrays are compared exactly, without a tolerance, so a table value has to be the same
    // float as the literal here.
    for (const auto& c : cases)
        EXPECT_EQ (column (genreMaskingThresholds (c.genre), c.band), c.expected) << c.genre << " band " << c.band;

    // The lookup neither folds case nor trims: "rock" and "Rock " both miss the Rock family and
    // get the defaults in each band.
    for (const auto* genre : { "rock", "Unknown", "", "Rock " })
        for (int band = 0; band < tonvo::analyzer::NamedBands::numBands; ++band)
            EXPECT_EQ (column (genreMaskingThresholds (genre), band), defaults) << "'" << genre << "' band " << band;
}

TEST (GenreMaskingThresholds, EveryGenreOfTheListGetsItsFamilysCellsAndOnlyThose)
{
    // The order gives the band indices 0 to 6 used by the table below, so it has to stay in step
    // with the columns of the threshold table.
    enum { sub, mud, box, mid, presence, harsh, air };

    struct Cell
    {
        int band;
        Thresholds values;
    };

    // Genres that share one set of cells. A band without a cell is expected to keep the defaults,
    // which is how the test also catches a value written to the wrong band.
    struct Family
    {
        std::vector<const char*> genres;
        std::vector<Cell> cells;
    };

    // Cells given with one value overwrite the first threshold only.
    const auto firstOnly = [] (float t0) { return Thresholds { t0, defaults[1], defaults[2], defaults[3] }; };

    const std::vector<Family> families {
        { { "Hip-Hop", "R&B" }, { { sub, { 0.55f, 0.65f, 0.80f, 0.92f } }, { mud, { 0.42f, 0.56f, 0.72f, 0.87f } } } },
        { { "Tech House", "Techno", "Minimal", "Club" },
          { { sub, { 0.52f, 0.63f, 0.78f, 0.90f } }, { mud, { 0.40f, 0.53f, 0.68f, 0.83f } } } },
        { { "Melodic", "Afro House" }, { { sub, { 0.48f, 0.60f, 0.76f, 0.88f } }, { mud, { 0.38f, 0.51f, 0.66f, 0.82f } } } },
        { { "Pop" }, { { sub, { 0.42f, 0.56f, 0.70f, 0.85f } }, { presence, { 0.40f, 0.53f, 0.67f, 0.82f } } } },
        { { "Rock" },
          { { sub, { 0.28f, 0.40f, 0.55f, 0.70f } }, { mud, { 0.42f, 0.55f, 0.70f, 0.85f } },
            { box, { 0.40f, 0.53f, 0.68f, 0.83f } }, { harsh, { 0.40f, 0.53f, 0.68f, 0.83f } } } },
        { { "Jazz" }, { { sub, { 0.25f, 0.37f, 0.50f, 0.65f } }, { box, firstOnly (0.38f) }, { harsh, { 0.26f, 0.38f, 0.52f, 0.67f } } } },
        { { "Classical" },
          { { sub, { 0.22f, 0.33f, 0.47f, 0.60f } }, { mud, { 0.26f, 0.38f, 0.52f, 0.68f } },
            { box, { 0.26f, 0.38f, 0.52f, 0.68f } }, { harsh, { 0.24f, 0.36f, 0.50f, 0.65f } } } },
        { { "Ambient" },
          { { sub, { 0.52f, 0.65f, 0.80f, 0.92f } }, { air, { 0.50f, 0.63f, 0.78f, 0.90f } }, { mid, firstOnly (0.32f) },
            { presence, firstOnly (0.32f) } } },
        // The genres of the list that belong to no family keep the defaults everywhere.
        { { "EDM", "Drum & Bass", "Dubstep", "Trap", "Lo-Fi" }, {} },
    };

    int genres = 0;

    for (const auto& family : families)
    {
        for (const auto* genre : family.genres)
        {
            // Counts the genres of the table above, so that dropping one from a family fails the
            // check at the end. A genre added to the table raises the expected 18 too.
            ++genres;
            const auto t = genreMaskingThresholds (genre);

            for (int band = 0; band < tonvo::analyzer::NamedBands::numBands; ++band)
            {
                // Starts from the defaults again for each band. For Rock, sub is replaced by 0.28,
                // 0.40, 0.55, 0.70, while mid has no cell and stays at 0.35, 0.50, 0.65, 0.80.
                auto wanted = defaults;

                for (const auto& cell : family.cells)
                    if (cell.band == band)
                        wanted = cell.values;

                EXPECT_EQ (column (t, band), wanted) << genre << " band " << band;
            }
        }
    }

    EXPECT_EQ (genres, 18) << "every genre of the list";
}

TEST (SpectrumViewState, HeldSharesFallByAFactorPerTickAndRiseAtOnce)
{
    SpectrumViewState state;
    auto readings = quiet();
    std::uint32_t publications = 0;

    // Each call raises the count before its tick, so the state takes the shares as new. It returns
    // the held share of the first band in slot 2, not the live one passed in.
    const auto publish = [&] (float sub)
    {
        readings->channels[2] = reader ("Bass", ++publications, { sub, 0.1f, 0, 0, 0, 0, 0 });
        state.tick (*readings);
        return state.channelBandShares[2][0];
    };

    // Nothing is held before the first tick, so 0.5 is a rise and shows undamped.
    EXPECT_FLOAT_EQ (publish (0.5f), 0.5f);

    std::vector<float> held;

    for (int tick = 1; tick <= 14; ++tick)
        held.push_back (publish (0.2f));

    // The factor is 0.93: 0.5 becomes 0.465, then 0.4325. A tick compares the live value with what
    // was held before it. After 12 ticks about 0.2093 is held, still above 0.2, so the 13th decays
    // once more to 0.1946. The 14th finds 0.2 above that and takes it as a rise. Clamping the
    // decay at the live value would break the 13th.
    EXPECT_NEAR (held[0], 0.465f, 1e-6f);
    EXPECT_NEAR (held[1], 0.4325f, 1e-4f);
    EXPECT_NEAR (held[12], 0.1946f, 1e-4f) << "the 13th tick falls below the live value";
    EXPECT_FLOAT_EQ (held[13], 0.2f) << "and the 14th takes it";
    // The second band was published as 0.1 throughout, so it stays put while its neighbour decays:
    // bands are held independently.
    EXPECT_FLOAT_EQ (state.channelBandShares[2][1], 0.1f);

    EXPECT_FLOAT_EQ (publish (0.9f), 0.9f) << "a rise shows at once";

    // The Reader stops publishing (the transport stopped): nothing at once; it
    // publishes again: its new shares at once, not a decay from the old ones.
    state.tick (*readings);
    EXPECT_EQ (state.channelBandShares[2], Shares {});
    // A decay from the earlier 0.9 would give 0.837 here. The stale tick cleared the held shares,
    // so 0.3 counts as a rise from zero.
    EXPECT_FLOAT_EQ (publish (0.3f), 0.3f);
    EXPECT_EQ (state.rows.size(), 1u) << "a stale Reader keeps its row";

    // Quiet at -65 dBFS exactly; gone.
    readings->channels[2] = reader ("Bass", ++publications, { 0.5f }, -65.0f);
    state.tick (*readings);
    EXPECT_EQ (state.channelBandShares[2], Shares {});
    // The gate opens strictly above -65 dBFS. The quiet tick before had cleared the held shares,
    // so 0.5 appears in full.
    readings->channels[2] = reader ("Bass", ++publications, { 0.5f }, -64.9f);
    state.tick (*readings);
    EXPECT_FLOAT_EQ (state.channelBandShares[2][0], 0.5f);
    // An empty measurement means the Reader has left the slot. Unlike a stale or quiet one, it
    // loses its row together with its shares.
    readings->channels[2] = ChannelMeasurement();
    state.tick (*readings);
    EXPECT_EQ (state.channelBandShares[2], Shares {});
    EXPECT_TRUE (state.rows.empty());
}

TEST (SpectrumViewState, SharesFromOtherProcessesAreMadeDrawable)
{
    SpectrumViewState state;
    auto readings = quiet();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();

    // Values that are not finite become 0, even positive infinity, whereas the finite 7 is clamped
    // to 1 and -0.5 to 0. Values already within 0 to 1 pass unchanged.
    readings->channels[7] = reader ("Odd", 1, { nan, inf, -inf, 7.0f, -0.5f, 0.25f, 1.0f });
    state.tick (*readings);
    EXPECT_EQ (state.channelBandShares[7], (Shares { 0.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.25f, 1.0f }));

    // A held share is never poisoned by a later bad value: it decays as usual.
    readings->channels[7] = reader ("Odd", 2, { nan, nan, nan, nan, nan, nan, nan });
    state.tick (*readings);
    // The bad value is turned into 0 before the hold sees it, so the share of 1 decays to 0.93.
    // Had NaN reached the held value, the later decays would have stayed NaN, since any product
    // with it is NaN.
    EXPECT_FLOAT_EQ (state.channelBandShares[7][3], 0.93f);

    // A quiet level that is not a number counts as quiet.
    readings->channels[7] = reader ("Odd", 3, { 0.5f }, nan);
    // Comparisons with NaN are false, so a gate that asks whether the level is at or below -65
    // would let this through. Asking whether it is above -65 treats it as quiet.
    state.tick (*readings);
    EXPECT_EQ (state.channelBandShares[7], Shares {});
}

TEST (SpectrumViewState, TheMasterGateAndItsHeldShares)
{
    SpectrumViewState state;
    auto readings = quiet();
    readings->master.bandFraction = { 0.4f, 0.3f, 0.1f, 0.1f, 0.05f, 0.03f, 0.02f };

    // The master gate reads the sample peak, not the RMS level, and -65 itself still counts as
    // silent.
    readings->masterSamplePeakDb = -65.0f;
    state.tick (*readings);
    EXPECT_TRUE (state.masterSilent);
    EXPECT_EQ (state.masterBandShares, Shares {});

    readings->masterSamplePeakDb = -64.9f;
    state.tick (*readings);
    EXPECT_FALSE (state.masterSilent);
    // The silent tick left the held shares at zero, so each band rises at once and the result
    // equals the input exactly.
    EXPECT_EQ (state.masterBandShares, readings->master.bandFraction);

    // The master spectrum is held bin by bin, whatever the gate says.
    readings->masterSpectrum[100] = 0.5f;
    state.tick (*readings);
    readings->masterSpectrum[100] = 0.0f;
    // Closing the gate on the same tick as the bin drops shows that the two are independent: the
    // bin decays from 0.5 to 0.465 while the band shares go to zero.
    readings->masterSamplePeakDb = -70.0f;
    state.tick (*readings);
    EXPECT_FLOAT_EQ (state.masterSpectrum[100], 0.465f);
    EXPECT_EQ (state.masterBandShares, Shares {});
}

TEST (SpectrumViewState, HotLevelsFollowTheGenreAndTheMasterLoudness)
{
    // The cases below point at these two tables, so both have to outlive the array.
    const auto rock = genreMaskingThresholds ("Rock");
    const auto plain = genreMaskingThresholds ("Unknown");

    struct Case
    {
        float share;
        const GenreMaskingThresholds* thresholds;
        int band;
        float masterRmsDb;
        int level;
        const char* why;
    };

    // The share gives a base level: above T0 is 1, then reaching T1, T2 or T3 gives 2, 3 or 4. T0
    // itself is excluded, the others are included. The band level is the master RMS plus 10 log10
    // of the share, about -2.5 dB for 0.56, so -3 dB gives -5.5 and raises the level by one. A
    // loud band goes up one and a faint one down one, within 1 to 4, and a base of 0 stays 0.
    const Case cases[] = {
        { 0.56f, &rock, 0, -70.0f, 3, "Rock Sub: T2 0.55 .. T3 0.70, no level to adjust by" },
        { 0.56f, &rock, 0, -3.0f, 4, "band level -5.5 dB: one up" },
        { 0.56f, &rock, 0, -30.0f, 2, "band level -32.5 dB: one down" },
        { 0.56f, &rock, 0, -18.0f, 3, "band level -20.5 dB: as it is" },
        { 0.35f, &plain, 3, -3.0f, 0, "at T0: not hot, and 0 is never raised" },
        { 0.36f, &plain, 3, -60.0f, 1, "level 1 is never lowered" },
        { 0.90f, &plain, 3, -1.0f, 4, "4 is the most" },
        { 0.50f, &plain, 3, -70.0f, 2, "T1 itself counts" },
    };

    for (const auto& c : cases)
        EXPECT_EQ (bandHotLevel (c.share, *c.thresholds, c.band, c.masterRmsDb), c.level) << c.why;

    // Through a tick: the genre read, the held master share, the master's RMS level.
    SpectrumViewState state;
    auto readings = quiet();
    readings->genre = "Rock";
    // The peak has to be above the gate, otherwise the held master shares would be zero and no
    // band could be hot.
    readings->masterSamplePeakDb = -2.0f;
    readings->master.activeRmsDb = -3.0f;
    readings->master.bandFraction = { 0.56f, 0.2f, 0.1f, 0.1f, 0.02f, 0.01f, 0.01f };
    state.tick (*readings);
    // Rock puts 0.56 at level 3 in the first band and the loud master lifts it to 4. The other
    // shares lie below their first threshold and stay at 0.
    EXPECT_EQ (state.bandHotLevel, (std::array<std::int32_t, tonvo::analyzer::NamedBands::numBands> { 4, 0, 0, 0, 0, 0, 0 }));

    readings->genre = "rock";
    state.tick (*readings);
    EXPECT_EQ (state.bandHotLevel[0], 3) << "default thresholds: 0.56 is between T1 and T2, one up";
}

TEST (SpectrumViewState, EachBandShowsOneFindingMaskingFirst)
{
    struct Case
    {
        // States 2 and 3 are drawn as masking, whatever the other two findings say; state 1 is
        // not, even with a severity of 0.9.
        int maskingState;
        float severity;
        int buildup;
        int hot;
        BandFindingMark::Kind kind;
        int segments;
        juce::uint32 colour;
        juce::uint32 tagColour;
    };

    using Kind = BandFindingMark::Kind;
    // Segments follow the severity and stop at 4, so 1.7 draws like 1.0. A severity of 0 in state
    // 2 gives two segments where 0.1 gives one, so zero is not treated as the mildest case.
    // Buildup 3 wins over hot 4, but buildup 2 leaves the band to its hot level. A hot level of 1
    // draws no mark.
    const Case cases[] = {
        { 2, 0.5f, 4, 4, Kind::masking, 3, 0xffff6a2a, 0 },
        { 2, 0.0f, 0, 0, Kind::masking, 2, 0xffffa030, 0 },
        { 3, 1.0f, 0, 0, Kind::masking, 4, 0xffff3030, 0 },
        { 3, 1.7f, 0, 0, Kind::masking, 4, 0xffff3030, 0 },
        { 2, 0.1f, 0, 0, Kind::masking, 1, 0xffe0c020, 0 },
        { 2, 0.85f, 0, 0, Kind::masking, 4, 0xffff3030, 0 },
        { 1, 0.9f, 3, 4, Kind::buildup, 0, 0x2affa040, 0xffffbb60 },
        { 0, 0.0f, 2, 2, Kind::hot, 0, 0x22ffe050, 0xffffe070 },
        { 0, 0.0f, 4, 0, Kind::buildup, 0, 0x2affa040, 0xffffbb60 },
        { 0, 0.0f, 0, 1, Kind::none, 0, 0, 0 },
    };

    for (const auto& c : cases)
    {
        SpectrumViewState state;
        auto readings = quiet();
        readings->maskingStates[4] = c.maskingState;
        readings->maskingSeverity[4] = c.severity;
        readings->buildupLevels[4] = c.buildup;
        state.tick (*readings);
        // Set after the tick, because tick works out the hot levels from the master and would
        // overwrite a value written earlier.
        state.bandHotLevel[4] = c.hot;

        const auto mark = state.findingMark (4);
        const auto trace = ::testing::Message() << "masking " << c.maskingState << " severity " << c.severity << " buildup "
                                                << c.buildup << " hot " << c.hot;
        EXPECT_EQ (mark.kind, c.kind) << trace;
        EXPECT_EQ (mark.segments, c.segments) << trace;
        EXPECT_EQ (mark.colour, c.colour) << trace;
        EXPECT_EQ (mark.tagColour, c.tagColour) << trace;
        EXPECT_EQ (state.findingMark (3).kind, Kind::none) << "the other bands stay unmarked";
    }
}

TEST (SpectrumViewState, RowsComeFromReadersOnly)
{
    SpectrumViewState state;
    auto readings = quiet();

    // The processor's own record of the master bus sits in slot 0 while no Reader does.
    readings->channels[0] = reader ("Master Bus", 0, { 0.5f });
    readings->channels[4] = reader ("", 3, { 0.5f });
    readings->channels[9] = reader ("Kick", 1, { 0.5f });
    state.tick (*readings);
    // Stops the test here if a row is missing, since the lines below index into the list.
    ASSERT_EQ (state.rows.size(), 2u);
    EXPECT_EQ (state.rows[0].slot, 4);
    // An unnamed Reader is labelled by its slot counted from 1, so slot 4 reads "Ch 5".
    EXPECT_EQ (state.rows[0].label, "Ch 5");
    EXPECT_EQ (state.rows[1].label, "Kick");
    EXPECT_EQ (state.channelBandShares[0], Shares {}) << "never published, so never drawn";

    // A Reader on slot 0 that happens to carry that name is a Reader.
    readings->channels[0] = reader ("Master Bus", 12, { 0.5f });
    state.tick (*readings);
    ASSERT_EQ (state.rows.size(), 3u);
    EXPECT_EQ (state.rows[0].label, "Master Bus");
}

TEST (SpectrumViewState, AReferenceCopyBelongsToTheFileItCameFrom)
{
    SpectrumViewState state;
    auto readings = quiet();
    auto& slot = readings->references[1];
    // An identity is a path plus a number. The last two share the path and differ in the number,
    // which is how reloading a file is told apart from keeping it.
    const ReferenceFileIdentity first { "/music/a.wav", 1 }, second { "/music/b.wav", 2 }, again { "/music/b.wav", 3 };

    // Describes the slot's content for one tick. A `copied` value of 0 stands for a tick that
    // brings no spectrum; any positive value fills the whole curve, so a single bin is enough to
    // check it.
    const auto tickWith = [&] (const ReferenceFileIdentity& file, bool loaded, float copied)
    {
        slot.loaded = loaded;
        slot.file = file;
        slot.spectrumCopied = copied > 0.0f;
        slot.spectrum.fill (copied);
        state.tick (*readings);
    };

    EXPECT_TRUE (state.needsReferenceCopy (1, first));
    tickWith (first, true, 0.0f);
    EXPECT_FALSE (state.referenceCopied[1]) << "loaded, not analysed yet";

    tickWith (first, true, 0.25f);
    EXPECT_TRUE (state.referenceCopied[1]);
    EXPECT_FALSE (state.needsReferenceCopy (1, first)) << "copied once";
    // A tick without a spectrum does not clear an earlier copy of the same file, so the curve has
    // to be handed over once rather than on each tick.
    tickWith (first, true, 0.0f);
    EXPECT_TRUE (state.referenceCopied[1]) << "kept while the slot holds that file";
    EXPECT_EQ (state.referenceSpectra[1][500], 0.25f);

    // Replaced: the old file's curve goes, the new one's comes once analysed.
    EXPECT_TRUE (state.needsReferenceCopy (1, second));
    tickWith (second, true, 0.0f);
    EXPECT_FALSE (state.referenceCopied[1]);
    tickWith (second, true, 0.5f);
    EXPECT_TRUE (state.referenceCopied[1]);
    EXPECT_EQ (state.referenceSpectra[1][500], 0.5f);

    // The same path loaded again is another file; an empty slot draws nothing.
    EXPECT_TRUE (state.needsReferenceCopy (1, again));
    // The slot still names the second file here, so it is the loaded flag alone that withdraws the
    // curve.
    tickWith (second, false, 0.0f);
    EXPECT_FALSE (state.referenceCopied[1]);
    // The old data remains in the array, so referenceCopied has to be asked before a curve is
    // drawn.
    EXPECT_EQ (state.referenceSpectra[1][500], 0.5f) << "the copy itself stays";
    EXPECT_FALSE (state.referenceCopied[0]);
    // Index 3 asks for no copy, although nothing has ever been copied for it.
    EXPECT_FALSE (state.needsReferenceCopy (3, first));
}
