/*
 * Turns each tick's readings into values that can be drawn as they are, and ranks what was found
 * in each band. A tick updates the channels, then the master, then the findings, which need the
 * master shares just held, and last the spectra and references. Held values rise at once and fall
 * by a fixed factor per tick. Thresholds chosen by genre decide how hot a band is, and findingMark
 * later reduces masking, buildup and hot level to the one mark that gets painted.
 */
#include "editor/SpectrumViewState.h"

#include "editor/EditorTexts.h"

#include <cmath>
#include <initializer_list>

using tonvo::processor::ChannelMeasurement;

namespace tonvo::editor
{

namespace
{
    // The values are the column indices of the threshold table, so they must match the order of
    // the bands in the share arrays.
    enum class Band { sub = 0, mud = 1, box = 2, mid = 3, presence = 4, harsh = 5, air = 6 };
    using enum Band;

    /** Cells of one band: the four thresholds, or only the first (the rest kept). */
    struct Cells
    {
        Band band;
        std::array<float, 4> values;
        bool firstOnly = false;
    };

    // An initializer_list does not own its elements. The arrays behind these lists last because
    // the table below is initialised in place at namespace scope; a Family assigned from a
    // temporary would be left dangling.
    struct Family
    {
        std::initializer_list<const char*> genres;
        std::initializer_list<Cells> cells;
    };

    // Genres that carry more low end (or, for the quiet ones, less) get their own
    // thresholds, so that a band counts as hot only where it is hot for the genre.
    const Family families[] = {
        { { "Hip-Hop", "R&B" },
          { { sub, { 0.55f, 0.65f, 0.80f, 0.92f } }, { mud, { 0.42f, 0.56f, 0.72f, 0.87f } } } },
        { { "Tech House", "Techno", "Minimal", "Club" },
          { { sub, { 0.52f, 0.63f, 0.78f, 0.90f } }, { mud, { 0.40f, 0.53f, 0.68f, 0.83f } } } },
        { { "Melodic", "Afro House" },
          { { sub, { 0.48f, 0.60f, 0.76f, 0.88f } }, { mud, { 0.38f, 0.51f, 0.66f, 0.82f } } } },
        { { "Pop" },
          { { sub, { 0.42f, 0.56f, 0.70f, 0.85f } }, { presence, { 0.40f, 0.53f, 0.67f, 0.82f } } } },
        { { "Rock" },
          { { sub, { 0.28f, 0.40f, 0.55f, 0.70f } }, { mud, { 0.42f, 0.55f, 0.70f, 0.85f } },
            { box, { 0.40f, 0.53f, 0.68f, 0.83f } }, { harsh, { 0.40f, 0.53f, 0.68f, 0.83f } } } },
        { { "Jazz" },
          { { sub, { 0.25f, 0.37f, 0.50f, 0.65f } }, { box, { 0.38f, 0, 0, 0 }, true },
            { harsh, { 0.26f, 0.38f, 0.52f, 0.67f } } } },
        { { "Classical" },
          { { sub, { 0.22f, 0.33f, 0.47f, 0.60f } }, { mud, { 0.26f, 0.38f, 0.52f, 0.68f } },
            { box, { 0.26f, 0.38f, 0.52f, 0.68f } }, { harsh, { 0.24f, 0.36f, 0.50f, 0.65f } } } },
        { { "Ambient" },
          { { sub, { 0.52f, 0.65f, 0.80f, 0.92f } }, { air, { 0.50f, 0.63f, 0.78f, 0.90f } },
            { mid, { 0.32f, 0, 0, 0 }, true }, { presence, { 0.32f, 0, 0, 0 }, true } } },
    };

    // Lower bounds of hot levels 1 to 4, used in each band that the genre's family does not list.
    constexpr std::array<float, 4> defaultThresholds { 0.35f, 0.50f, 0.65f, 0.80f };

    /** Masking segment colours by their number, 1..4: yellow to red. */
    constexpr std::array<juce::uint32, 4> maskingColours { 0xffe0c020, 0xffffa030, 0xffff6a2a, 0xffff3030 };

    /** A share from another process or a measurement, made drawable: not finite counts
        as 0, and it is limited to 0..1. */
    float drawableShare (float share) noexcept
    {
        // The test for finite values has to come first, since jlimit passes a NaN through.
        return std::isfinite (share) ? juce::jlimit (0.0f, 1.0f, share) : 0.0f;
    }

    void holdShares (std::array<float, tonvo::analyzer::NamedBands::numBands>& held, const std::array<float, tonvo::analyzer::NamedBands::numBands>& live) noexcept
    {
        // Shares are limited before they are held, so one bad reading cannot linger as a peak
        // above 1.
        for (std::size_t b = 0; b < held.size(); ++b)
            held[b] = SpectrumViewState::peakHold (held[b], drawableShare (live[b]));
    }

    /** Slot 0 gives the processor's own "Master Bus" record while no Reader occupies it:
        never published, so it is no Reader's row. */
    bool isMasterBusRecord (int slot, const ChannelMeasurement& measurement)
    {
        // All three conditions are needed: a Reader in slot 0 that calls itself "Master Bus" has a
        // publication count above 0 once it publishes, and keeps its row.
        return slot == 0 && measurement.publicationCount == 0 && measurement.channelName == "Master Bus";
    }
}

//==============================================================================
GenreMaskingThresholds genreMaskingThresholds (const juce::String& genre)
{
    GenreMaskingThresholds result;

    // Every band starts from the defaults, and a family then overwrites only its own cells, so a
    // genre found in no family keeps the defaults throughout.
    for (std::size_t row = 0; row < 4; ++row)
        result.threshold[row].fill (defaultThresholds[row]);

    for (const auto& family : families)
    {
        bool member = false;

        // The name must match exactly, including upper and lower case.
        for (const auto* name : family.genres)
            member = member || genre == name;

        if (! member)
            continue;

        // With firstOnly just the entry threshold moves: for "Jazz" the box band starts at 0.38
        // but keeps 0.50, 0.65 and 0.80 for the higher levels.
        for (const auto& cells : family.cells)
            for (std::size_t row = 0; row < (cells.firstOnly ? 1u : 4u); ++row)
                result.threshold[row][(std::size_t) cells.band] = cells.values[row];

        break;
    }

    return result;
}

std::int32_t bandHotLevel (float heldShare, const GenreMaskingThresholds& thresholds, int band, float masterRmsDb)
{
    const auto b = (std::size_t) juce::jlimit (0, 6, band);
    const auto& t = thresholds.threshold;
    const float v = heldShare;

    // A share equal to the first threshold is not hot yet, while the higher ones count from
    // equality. Written as a negation so that a NaN also gives 0.
    if (! (v > t[0][b]))
        return 0;

    std::int32_t level = v >= t[3][b] ? 4 : v >= t[2][b] ? 3 : v >= t[1][b] ? 2 : 1;

    // A large share of a quiet master is no problem, a moderate one of a loud master may be.
    if (masterRmsDb > -70.0f && v > 1e-9f)
    {
        // The share is taken as a part of the master's power. A share of 0.5 is -3 dB: at a master
        // RMS of -2 the band lies at -5 dB and goes up a level, at -24 it lies at -27 dB and goes
        // down one. The limits keep a hot band within 1 to 4, and findingMark shows nothing for
        // level 1.
        const float bandLevelDb = 10.0f * std::log10 (v) + masterRmsDb;

        if (bandLevelDb > -6.0f)
            level = juce::jmin (4, level + 1);
        else if (bandLevelDb < -25.0f)
            level = juce::jmax (1, level - 1);
    }

    return level;
}

//==============================================================================
float SpectrumViewState::peakHold (float held, float live) noexcept
{
    if (! std::isfinite (live))
        live = 0.0f;

    // Rises at once and decays only while the live value is lower; a value that is not finite
    // counts as 0 above and so decays too.
    return live >= held ? live : held * holdDecay;
}

bool SpectrumViewState::needsReferenceCopy (int reference, const ReferenceFileIdentity& file) const
{
    if (! juce::isPositiveAndBelow (reference, 3))
        return false;

    // True also when the slot holds a copy from a different file, so a replaced reference is
    // fetched again.
    return ! referenceCopied[(std::size_t) reference] || ! (referenceCopiedFrom[(std::size_t) reference] == file);
}

void SpectrumViewState::tick (const SpectrumReadings& readings)
{
    // Channels: a Reader that did not publish since the last tick shows nothing rather
    // than a frozen picture.
    rows.clear();

    for (int i = 0; i < numSlots; ++i)
    {
        const auto slot = (std::size_t) i;
        const auto& channel = readings.channels[slot];
        // Compared before the next line overwrites the old count; the other way round every
        // present channel would look stale. Any change counts as fresh, so a count that starts
        // again lower is accepted.
        const bool stale = channel.present && channel.publicationCount == lastPublicationCount[slot];
        lastPublicationCount[slot] = channel.publicationCount;

        // Cleared at once instead of decaying. The negated comparison treats a NaN level as
        // silence.
        if (! channel.present || stale || ! (channel.activeRmsDb > silenceDb))
            channelBandShares[slot].fill (0.0f);
        else
            holdShares (channelBandShares[slot], channel.bandFraction);

        // A stale or silent channel keeps its row, so bars and legend entries do not shift
        // sideways when it pauses.
        if (channel.present && ! isMasterBusRecord (i, channel))
            rows.push_back ({ i, channel.channelName.isNotEmpty() ? channel.channelName
                                                                  : tonvo::editor::texts::unnamedChannel + juce::String (i + 1) });
    }

    // Master.
    masterSilent = ! (readings.masterSamplePeakDb > silenceDb);

    // Silence empties the shares at once, which also takes the hot levels below to 0.
    if (masterSilent)
        masterBandShares.fill (0.0f);
    else
        holdShares (masterBandShares, readings.master.bandFraction);

    masterIntegratedLufs = readings.master.integratedLufs;

    // Findings.
    bandMaskingState = readings.maskingStates;
    bandMaskingSlots = readings.maskingSlots;
    bandMaskingSeverity = readings.maskingSeverity;
    bandBuildupLevel = readings.buildupLevels;

    // Looked up on each tick, so a change of genre takes effect with the next one.
    const auto thresholds = genreMaskingThresholds (readings.genre);

    for (int b = 0; b < numBands; ++b)
    {
        bandMaskingActionable[(std::size_t) b] = bandMaskingState[(std::size_t) b] >= 2;
        // Uses the shares held above, so a hot mark fades with the bars. The namespace is needed
        // because the member of the same name hides the function.
        bandHotLevel[(std::size_t) b] = editor::bandHotLevel (masterBandShares[(std::size_t) b], thresholds, b,
                                                              readings.master.activeRmsDb);
    }

    // The master spectrum.
    for (std::size_t k = 0; k < masterSpectrum.size(); ++k)
        masterSpectrum[k] = peakHold (masterSpectrum[k], readings.masterSpectrum[k]);

    sampleRate = readings.sampleRate;

    // References: a copy belongs to the file it came from; another file in the slot (a
    // replacement, the same file loaded again, or none) is copied once it is analysed.
    for (std::size_t k = 0; k < referenceSpectra.size(); ++k)
    {
        const auto& reference = readings.references[k];

        if (reference.spectrumCopied)
        {
            referenceSpectra[k] = reference.spectrum;
            referenceCopied[k] = true;
            referenceCopiedFrom[k] = reference.file;
        }
        else if (referenceCopied[k] && (! reference.loaded || ! (reference.file == referenceCopiedFrom[k])))
        {
            // Only the flag is dropped; the old spectrum stays in place, but the curve is no
            // longer drawn and needsReferenceCopy asks for a new one.
            referenceCopied[k] = false;
        }

        // Taken over on every tick, whether or not a spectrum came with it.
        referenceAnalysed[k] = reference.analysed;
        referenceLoudness[k] = reference.integratedLufs;

        for (std::size_t b = 0; b < tonvo::analyzer::NamedBands::numBands; ++b)
            referenceBandShares[k][b] = drawableShare (reference.bandShares[b]);
    }
}

BandFindingMark SpectrumViewState::findingMark (int band) const
{
    BandFindingMark mark;

    if (! juce::isPositiveAndBelow (band, numBands))
        return mark;

    const auto b = (std::size_t) band;

    if (bandMaskingActionable[b])
    {
        const float severity = bandMaskingSeverity[b];
        // A severity of 0 or less counts as 0.4, which gives round(1.2) + 1 = 2 segments; 0.5
        // gives 3, and 1 or more gives 4. The limit on segments also keeps the colour index below
        // within the table.
        const float f = severity > 0.0f ? juce::jmin (severity, 1.0f) : 0.4f;
        mark.kind = BandFindingMark::Kind::masking;
        mark.segments = juce::jlimit (1, 4, (int) std::round (3.0f * f) + 1);
        mark.colour = maskingColours[(std::size_t) mark.segments - 1];
    }
    else if (bandBuildupLevel[b] >= 3)
    {
        // Buildup is marked only from level 3, so a band with a lower one can still be marked as
        // hot.
        mark.kind = BandFindingMark::Kind::buildup;
        mark.colour = 0x2affa040;
        mark.lineColour = 0xbbffa040;
        mark.tagColour = 0xffffbb60;
    }
    else if (bandHotLevel[b] >= 2)
    {
        mark.kind = BandFindingMark::Kind::hot;
        mark.colour = 0x22ffe050;
        mark.lineColour = 0xbbffe050;
        mark.tagColour = 0xffffe070;
    }

    return mark;
}

} // namespace tonvo::editor
