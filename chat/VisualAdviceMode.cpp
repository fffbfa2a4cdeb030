/*
 * Turns stored or live measurements into cards and bars judged against a genre's target ranges,
 * and hands the result to the panel. buildVisualPicture() picks a builder by chat mode, and the
 * builder returns a picture that holds either a placeholder or full content. showVisualPicture()
 * then moves that picture into the panel. Nothing is kept here between calls: the builders work
 * from the state, store and processor passed in. Readings that are not finite become neutral "not
 * measured" rows or cards, or are left out of the mix average, before they can reach a comparison
 * or the drawing.
 */
#include "chat/VisualAdviceMode.h"

#include "analyzer/MeasurementRecords.h"
#include "chat/ChatProcessorAccess.h"
#include "chat/VisualAdviceTexts.h"
#include "evidence/tolerances/GenrePromptBlocks.h"
#include "evidence/tolerances/GenreToleranceStore.h"
#include "platform/NumberText.h"

#include <algorithm>
#include <cmath>

using namespace tonvo::ui;

using tonvo::processor::ChannelMeasurement;

using tonvo::evidence::bandVerdictWord;
using tonvo::evidence::GenreToleranceStore;
using tonvo::evidence::MetricTolerance;

using tonvo::analyzer::ValidAttack;
using tonvo::analyzer::ValidBands;
using tonvo::analyzer::ValidDecay;
using tonvo::analyzer::ValidLevel;
using tonvo::analyzer::ValidLoudness;
using tonvo::analyzer::ValidLra;
using tonvo::analyzer::ValidPitch;
using tonvo::analyzer::ValidSpectralFlatness;
using tonvo::analyzer::ValidStereo;
using tonvo::analyzer::ValidTransient;
using tonvo::analyzer::ValidTruePeak;

namespace tonvo::chat
{

namespace texts = visualtexts;

namespace
{
    // Also the loop limit for the band labels, fractions and levels, so those arrays need at least
    // this many entries.
    constexpr int bandCount = 7;
    // The upper bound for a channel index; buildChannelPicture() checks it before it indexes
    // channelLive.
    constexpr int channelCount = 32;

    // Loudness at or below this reads as a silent channel in the level hierarchy.
    constexpr float activeAboveLufs = -60.0f;

    // Half the span of an axis drawn around a value without a target.
    constexpr float looseAxisHalfSpan = 4.0f;

    bool isFinite (float value) noexcept { return std::isfinite (value); }

    /** Whether a card shows a value: its bit is set and the number is one. Live values
        come from another process; a NaN or infinity must never be printed or compared. */
    bool measured (std::uint64_t mask, std::uint64_t bit, float value) noexcept
    {
        return (mask & bit) != 0 && isFinite (value);
    }

    // The band must be from 0 to bandCount - 1; it is not checked here.
    VisualAdviceBar bandBar (int band)
    {
        VisualAdviceBar bar;
        bar.label = texts::bands[band].label;
        bar.sublabel = texts::bands[band].sublabel;
        return bar;
    }

    /** A row without a usable reading: neutral, no target, an axis of 8 around 0. */
    void markNotMeasured (VisualAdviceBar& bar)
    {
        // The label and sublabel stay, so the row keeps its place and its name. Clearing hasTarget
        // also takes the row out of the squeeze rule in bandShareBars().
        bar.text = texts::notMeasured;
        bar.status = VisualAdviceStatus::neutral;
        bar.hasTarget = false;
        bar.targetLow = bar.targetHigh = bar.value = 0.0f;
        bar.axisMin = -looseAxisHalfSpan;
        bar.axisMax = looseAxisHalfSpan;
    }

    /** A row whose numbers the panel can lay out; anything else (an overflow of huge
        readings) is shown as not measured instead of reaching the geometry. */
    void keepGeometryFinite (VisualAdviceBar& bar)
    {
        // Finite readings can still overflow in the axis sums: a share of 3.2e38 times 1.15 no
        // longer fits a float and becomes infinite. The row's text is replaced along with its
        // numbers.
        if (! (isFinite (bar.value) && isFinite (bar.axisMin) && isFinite (bar.axisMax) && isFinite (bar.targetLow)
               && isFinite (bar.targetHigh)))
            markNotMeasured (bar);
    }

    // The level must be finite; bandShareBars() rejects other levels before it gets here.
    juce::String dbfsPart (float levelDb)
    {
        return texts::levelOpen + formatTileNumber (levelDb, 1) + texts::levelUnit;
    }

    // Reads the status back from the verdict's wording, so the colour and the text of a row cannot
    // disagree. The healthy word must match in full, while the two marks may stand anywhere in the
    // text. The watch mark is tested first and wins if both occur.
    VisualAdviceStatus statusOfVerdict (const juce::String& verdict)
    {
        if (verdict == texts::healthyWord)
            return VisualAdviceStatus::inRange;

        if (verdict.contains (texts::watchMark))
            return VisualAdviceStatus::watch;

        if (verdict.contains (texts::problemMark))
            return VisualAdviceStatus::actHere;

        // Wording with none of the known marks gets no judgement.
        return VisualAdviceStatus::neutral;
    }

    juce::String channelLabel (int channel, const juce::String& name)
    {
        // Channels count from 0 inside and from 1 on screen: unnamed channel 4 is shown with the
        // number 5.
        return name.isNotEmpty() ? name : texts::unnamedChannelPrefix + juce::String (channel + 1);
    }

    /** The genre a title names: the capture's, or before any capture (no genre yet)
        the one whose ranges the lookups fall back to, so the title never has a gap. */
    juce::String titleGenre (const juce::String& genre, const GenreToleranceStore& store)
    {
        return genre.isNotEmpty() ? genre : store.effectiveGenre (genre);
    }

    VisualPicture placeholderPicture (const char* message)
    {
        // The two visibility wishes stay unset, so the panel's buttons keep their state unless the
        // caller sets them.
        VisualPicture picture;
        picture.placeholder = message;
        return picture;
    }

    //==============================================================================
    /** The channel picture's six cards, averages or peaks. */
    std::vector<VisualAdviceCard> channelCards (const ChannelMeasurement& m, bool usePeak, const juce::String& genre,
                                                const juce::String& stemType, const GenreToleranceStore& store)
    {
        // Genre and stem type are the same for every lookup in this function; only the metric key
        // changes.
        const auto tolerance = [&] (const char* key) { return store.metricTolerance (genre, stemType, key); };
        const auto mask = m.validityMask;
        std::vector<VisualAdviceCard> cards;

        // Loudness has a single reading here, so peak mode does not change this card.
        cards.push_back (formatTileValue (texts::shortLufs, m.displayLufs, 1, tolerance ("lufs_short"),
                                          measured (mask, ValidLoudness, m.displayLufs)));

        const float transient = usePeak ? m.transientLevelDb : m.transientIndexDb;
        const bool transientValid = measured (mask, ValidTransient, transient);
        // The reference points into the vector and is good only until the next card is added, so
        // the change to line2 has to come right after it.
        auto& transientCard = cards.emplace_back (
            formatTileValue (texts::transient, transient, 1, tolerance ("transient_index"), transientValid));

        // Only the second line is replaced; the number and the status from formatTileValue() stay.
        // An unmeasured card keeps its "not measured" lines.
        if (transientValid && usePeak)
            transientCard.line2 = texts::peakLiveMeter;

        // The timing and pitch cards say why they are empty, in the neutral colour.
        const auto timedCard = [&] (const char* title, float average, float peak, int decimals, const char* key,
                                    std::uint64_t bit, const char* whyEmpty, bool peakApplies)
        {
            // The peak reading is used only if peak mode is on and the metric has one. The
            // validity test below then looks at the number that was chosen, not at the other one.
            const float value = usePeak && peakApplies ? peak : average;
            const bool valid = measured (mask, bit, value);
            auto card = formatTileValue (title, value, decimals, tolerance (key), valid);

            // Overwrites what formatTileValue() wrote for an unmeasured value, so the reason for
            // the gap replaces the target line.
            if (! valid)
            {
                card.line1 = texts::noValue;
                card.line2 = whyEmpty;
                card.status = VisualAdviceStatus::neutral;
            }
            else if (usePeak && peakApplies)
            {
                // In peak mode the note takes the place of the target line, while the status still
                // tells how the value compares.
                card.line2 = texts::peakLastHit;
            }

            cards.push_back (std::move (card));
        };

        timedCard (texts::attack, m.attackTimeMs, m.lastAttackTimeMs, 1, "attack_ms", ValidAttack, texts::noAttack, true);
        timedCard (texts::tail, m.decayTimeMs, m.lastDecayTimeMs, 0, "decay_ms", ValidDecay, texts::noTail, true);
        // Pitch has one reading, passed twice; the final false keeps the target line in peak mode
        // too.
        timedCard (texts::pitch, m.pitchHz, m.pitchHz, 0, "fundamental_hz", ValidPitch, texts::unpitched, false);

        // No range is looked up for flatness: it gets a default-constructed tolerance.
        cards.push_back (formatTileValue (texts::flatness, m.spectralFlatness, 2, MetricTolerance {},
                                          measured (mask, ValidSpectralFlatness, m.spectralFlatness)));
        return cards;
    }

    /** The channel picture's band-share rows with the squeeze rule applied. */
    std::vector<VisualAdviceBar> bandShareBars (const ChannelMeasurement& m, const juce::String& genre,
                                                const juce::String& stemType, const GenreToleranceStore& store)
    {
        // Works in two passes. The first judges each band against its own range; the second needs
        // all the results to find the band that is furthest over. Each band adds exactly one row,
        // measured or not, so a row's index is its band number.
        std::vector<VisualAdviceBar> bars;

        for (int band = 0; band < bandCount; ++band)
        {
            auto bar = bandBar (band);
            // A fraction becomes a percentage, the unit of the "_pct" ranges: 0.25 gives 25.
            const float value = m.bandFraction[(size_t) band] * 100.0f;
            const float levelDb = m.bandDb[(size_t) band];

            if (! isFinite (value) || ! isFinite (levelDb))
            {
                markNotMeasured (bar);
                // The row is still added; leaving it out would shift the later bands away from
                // their index.
                bars.push_back (std::move (bar));
                continue;
            }

            bar.value = value;
            const auto range = store.metricTolerance (genre, stemType, juce::String (texts::bands[band].key) + "_pct").range;

            if (! range.valid)
            {
                bar.text = texts::noTarget;
            }
            else
            {
                bar.hasTarget = true;
                bar.targetLow = range.min;
                bar.targetHigh = range.max;

                // Both limits count as in range. With a range of 10 to 24.5, a share of 28 is 3.5
                // over and a share of 24.5 is in range.
                if (value > range.max)
                {
                    bar.text = texts::overPrefix + formatTileNumber (value - range.max, 1) + texts::over;
                    bar.status = VisualAdviceStatus::actHere;
                }
                else if (value < range.min)
                {
                    bar.text = formatTileNumber (range.min - value, 1) + texts::under;
                    bar.status = VisualAdviceStatus::actHere;
                }
                else
                {
                    bar.text = texts::inRange;
                    bar.status = VisualAdviceStatus::inRange;
                }
            }

            // Added after the judgement, so the row shows the absolute level with or without a
            // target.
            bar.text += dbfsPart (levelDb);
            bar.axisMin = 0.0f;
            // Leaves 15% of room above the largest of the share, the upper target and 20. The axis
            // thus ends at 23 or more; a share of 30 with a target up to 25 gives 34.5.
            bar.axisMax = std::max ({ 20.0f, value, bar.targetHigh }) * 1.15f;
            keepGeometryFinite (bar);
            bars.push_back (std::move (bar));
        }

        // The band furthest over its target takes energy from those under theirs; on a
        // tie the lower band is named.
        int squeezing = -1;
        // Starting at zero means that only a band above its target can be chosen; if none is,
        // squeezing stays -1 and the second loop is skipped.
        float largestExcess = 0.0f;

        for (int band = 0; band < bandCount; ++band)
        {
            const auto& bar = bars[(size_t) band];
            const float excess = bar.value - bar.targetHigh;

            // The strict comparison keeps the first band on a tie. Rows marked as not measured
            // have no target and drop out here.
            if (bar.hasTarget && excess > largestExcess)
            {
                largestExcess = excess;
                squeezing = band;
            }
        }

        if (squeezing >= 0)
        {
            for (int band = 0; band < bandCount; ++band)
            {
                auto& bar = bars[(size_t) band];

                // Changes only bands below their target. If band 1 is 6 over and band 3 is 2
                // under, band 3 goes from "act here" to "watch" and its text names band 1.
                if (band != squeezing && bar.hasTarget && bar.value < bar.targetLow)
                {
                    bar.status = VisualAdviceStatus::watch;
                    // This replaces the whole text, so the level has to be added again.
                    bar.text = texts::squeezedBy + bars[(size_t) squeezing].label + dbfsPart (m.bandDb[(size_t) band]);
                }
            }
        }

        return bars;
    }
}

//==============================================================================
juce::String formatTileNumber (float value, int decimals)
{
    // The other branch rounds first and then prints: 2.5 gives 2, and -0.4 gives 0 without a sign.
    if (decimals > 0)
        return platform::NumberText::fixed ((double) value, decimals);

    // Adding zero turns a rounded -0 into 0: a whole number has no signed zero.
    return platform::NumberText::fixed (std::nearbyint ((double) value) + 0.0, 0);
}

// Has three outcomes: no usable value, a value without a target, and a value judged against its
// target. The first two return before a status is set, so just a measured value with a valid range
// is ever marked as in range or as needing action.
VisualAdviceCard formatTileValue (const juce::String& title, float value, int decimals,
                                  const MetricTolerance& tolerance, bool valid)
{
    VisualAdviceCard card;
    card.title = title;

    const auto& range = tolerance.range;
    const bool shown = valid && isFinite (value);
    // Prints the limits with the same decimals as the value, so the two can be compared by eye.
    // Called only when the range is valid.
    const auto targetLine = [&]
    {
        return texts::targetPrefix + formatTileNumber (range.min, decimals) + texts::targetTo
               + formatTileNumber (range.max, decimals);
    };

    if (! shown)
    {
        card.line1 = texts::notMeasured;
        // An unmeasured metric still shows its target if there is one.
        card.line2 = range.valid ? targetLine() + texts::notCapturedSuffix : juce::String (texts::notCaptured);
        return card;
    }

    card.line1 = formatTileNumber (value, decimals);

    if (! range.valid)
    {
        card.line2 = texts::noGenreTarget;
        return card;
    }

    card.line2 = targetLine();

    if (value >= range.min && value <= range.max)
    {
        card.status = VisualAdviceStatus::inRange;
        return card;
    }

    // Measured from the limit that was crossed, so it is positive: with a range of 40 to 60, both
    // 65 and 35 are 5 away.
    const float distance = value > range.max ? value - range.max : range.min - value;
    // At least one decimal, even for whole-number metrics. With an upper limit of 60, a value of
    // 60.4 prints as 60, and a distance of 0 beside it would contradict the status.
    card.line2 += texts::distanceOpen + formatTileNumber (distance, std::max (decimals, 1)) + texts::distanceClose;
    card.status = VisualAdviceStatus::actHere;
    return card;
}

//==============================================================================
VisualPicture buildMasterBusPicture (const tonvo::prompts::ChatPromptState& state, const juce::String& genre,
                                     const GenreToleranceStore& store)
{
    if (! state.hasMasteringAnalysis)
        return placeholderPicture (texts::noMasteringAnalysis);

    const auto& a = state.lastMasteringAnalysis;
    VisualPicture picture;

    // Fixes the stem type to "master" and passes the validity bit; formatTileValue() adds the test
    // for a finite number.
    const auto card = [&] (const char* title, float value, int decimals, const char* key, std::uint64_t bit)
    {
        picture.cards.push_back (
            formatTileValue (title, value, decimals, store.metricTolerance (genre, "master", key), a.hasValidity (bit)));
    };

    card (texts::integratedLufs, a.integratedLufs, 1, "lufs_integrated", ValidLoudness);
    card (texts::truePeak, a.truePeakDb, 1, "true_peak", ValidTruePeak);
    card (texts::loudnessRange, a.lra, 1, "lra", ValidLra);
    card (texts::stereoWidth, a.stereoWidth, 2, "stereo_width", ValidStereo);

    // Fetched once for all bands, outside the loop.
    const auto ranges = store.bandTolerances (genre, "master");
    // A row's value is the band level minus the active RMS level, so it counts as measured only if
    // both are.
    const bool bandsMeasured = a.hasValidity (ValidBands) && a.hasValidity (ValidLevel);

    for (int band = 0; band < bandCount; ++band)
    {
        auto bar = bandBar (band);
        const float levelDb = a.bandDb[(size_t) band];
        // Relative to the overall level, so a louder master alone does not move the bars: a band
        // at -24 with an RMS of -14 gives -10.
        const float value = levelDb - a.activeRmsDb;

        // Tested before the validity bits, because the next branch builds its axis from the value.
        if (! isFinite (value))
        {
            markNotMeasured (bar);
        }
        else if (! bandsMeasured)
        {
            // The bar keeps its position but gets no target and no verdict. The axis is centred on
            // it: a value of -10 gives -14 to -6.
            bar.value = value;
            bar.text = texts::notMeasured;
            bar.axisMin = value - looseAxisHalfSpan;
            bar.axisMax = value + looseAxisHalfSpan;
        }
        else
        {
            const auto& range = ranges.bands[(size_t) band];
            bar.value = value;
            bar.hasTarget = range.valid;
            bar.targetLow = range.min;
            bar.targetHigh = range.max;
            // The verdict gets the relative value as well as the absolute level.
            bar.text = bandVerdictWord (range, value, levelDb, texts::bands[band].key);
            bar.status = statusOfVerdict (bar.text);

            if (bar.hasTarget)
            {
                // The axis holds both the target range and the value, with 4 to spare on each
                // side: a range of -12 to -8 and a value of -5 give -16 to -1.
                bar.axisMin = std::min (range.min, value) - looseAxisHalfSpan;
                bar.axisMax = std::max (range.max, value) + looseAxisHalfSpan;
            }
            else
            {
                bar.axisMin = value - looseAxisHalfSpan;
                bar.axisMax = value + looseAxisHalfSpan;
            }
        }

        keepGeometryFinite (bar);
        picture.bars.push_back (std::move (bar));
    }

    picture.title = texts::masterTitlePrefix + titleGenre (genre, store) + texts::masterTitleSuffix;
    picture.sectionTitle = texts::masterSection;
    picture.footer = texts::masterFooter;
    return picture;
}

//==============================================================================
VisualPicture buildLevelHierarchyPicture (const std::map<int, ChannelMeasurement>& channels,
                                          const juce::String& genre, const GenreToleranceStore& store)
{
    // An empty map and a map with only silent channels get different messages, here and after the
    // loop.
    if (channels.empty())
        return placeholderPicture (texts::noFullMixAnalysis);

    // A loudness that is not a number is no reading: such a channel is not active.
    std::vector<std::pair<int, const ChannelMeasurement*>> active;
    double sum = 0.0;

    for (const auto& [channel, measurement] : channels)
    {
        // The limit itself is silent: -60 is left out, -59.9 counts. Without the finite test, a
        // reading of plus infinity would pass and spoil the average for every channel.
        if (isFinite (measurement.displayLufs) && measurement.displayLufs > activeAboveLufs)
        {
            // Points into the caller's map instead of copying the record; the pointers are used
            // only within this call.
            active.emplace_back (channel, &measurement);
            sum += (double) measurement.displayLufs;
        }
    }

    // Also keeps the division below from running with a count of zero.
    if (active.empty())
        return placeholderPicture (texts::silentFullMix);

    // A plain mean of the LUFS numbers, not of their energy: -10 and -20 average to -15.
    const double average = sum / (double) active.size();
    VisualPicture picture;

    VisualAdviceCard mix;
    mix.title = texts::mixAverage;
    mix.line1 = formatTileNumber ((float) average, 1);
    mix.line2 = juce::String ((int) active.size()) + texts::activeChannelsSuffix;
    picture.cards.push_back (std::move (mix));

    for (const auto& [channel, m] : active)
    {
        VisualAdviceBar bar;
        bar.label = channelLabel (channel, m->channelName);
        // Shown under the name and also used as the key for the hierarchy lookup below.
        bar.sublabel = store.stemTypeFor (m->channelName);

        // Above zero means louder than the mix average: -12 against an average of -15 gives 3.
        const float value = (float) ((double) m->displayLufs - average);
        bar.value = value;
        // Start at the value and widen to take in the target range if there is one; the axis is
        // built from them.
        float lo = value, hi = value;
        const auto range = store.stemHierarchyRange (genre, bar.sublabel);

        if (! range.valid)
        {
            bar.text = texts::noGenreRule;
        }
        else
        {
            bar.hasTarget = true;
            bar.targetLow = range.min;
            bar.targetHigh = range.max;
            lo = std::min (range.min, value);
            hi = std::max (range.max, value);

            // Both limits belong to the slot, as in the band shares. With a range of -2 to 2, a
            // value of 3 is 1.0 above it.
            if (value > range.max)
            {
                bar.text = formatTileNumber (value - range.max, 1) + texts::aboveItsSlot;
                bar.status = VisualAdviceStatus::actHere;
            }
            else if (value < range.min)
            {
                bar.text = formatTileNumber (range.min - value, 1) + texts::belowItsSlot;
                bar.status = VisualAdviceStatus::actHere;
            }
            else
            {
                bar.text = texts::inItsSlot;
                bar.status = VisualAdviceStatus::inRange;
            }
        }

        // At least -10 to 10, so rows share one scale unless a channel needs more. A value or
        // upper limit of 9 stretches the top to 12.
        bar.axisMin = std::min (lo - 3.0f, -10.0f);
        bar.axisMax = std::max (hi + 3.0f, 10.0f);
        keepGeometryFinite (bar);
        picture.bars.push_back (std::move (bar));
    }

    picture.title = texts::fullMixTitlePrefix + titleGenre (genre, store) + texts::fullMixTitleSuffix;
    picture.sectionTitle = texts::fullMixSection;
    picture.footer = texts::fullMixFooter;
    return picture;
}

//==============================================================================
VisualPicture buildChannelPicture (int channel, const tonvo::prompts::ChatPromptState& state, bool peakMode,
                                   const juce::String& genre, ChatProcessorAccess& processor,
                                   const GenreToleranceStore& store)
{
    // Must come first: the index is used for channelLive and for the processor call below.
    if (channel < 0 || channel >= channelCount)
    {
        auto picture = placeholderPicture (texts::noChannel);
        // Hides RESET but leaves the wish for AVG/PEAK unset, so that button stays as it is.
        picture.resetVisible = false;
        return picture;
    }

    const auto stored = state.frozenChannels.find (channel);
    // A stored analysis is shown unless the channel was switched to live. The test for a stored
    // record comes first, so channelLive is read only when one exists.
    const bool frozen = stored != state.frozenChannels.end() && ! state.channelLive[(size_t) channel];

    // The live record is read anew on every refresh, and only when it is shown.
    const ChannelMeasurement m = frozen ? stored->second : processor.getChannelMeasurement (channel);

    // Applies to live records only; a stored one is shown without looking at its present flag.
    if (! frozen && ! m.present)
    {
        auto picture = placeholderPicture (texts::noReader);
        picture.resetVisible = false;
        return picture;
    }

    VisualPicture picture;
    // The two buttons swap: a frozen channel offers RESET, a live one offers AVG/PEAK.
    picture.resetVisible = frozen;
    picture.modeVisible = ! frozen;

    // A frozen channel shows its averages even while peak mode is on, as its AVG/PEAK button is
    // hidden.
    const bool usePeak = ! frozen && peakMode;
    // Derived once from the channel's name and used for the cards and the bars, so both are judged
    // by the same ranges.
    const auto stemType = store.stemTypeFor (m.channelName);

    picture.cards = channelCards (m, usePeak, genre, stemType, store);
    picture.bars = bandShareBars (m, genre, stemType, store);

    picture.title = m.channelName;

    // Without a stem type the title goes straight from the name to the genre, and the footer gets
    // an extra note at the end.
    if (stemType.isNotEmpty())
        picture.title += texts::stemTypeOpen + stemType + texts::stemTypeClose;

    picture.title += texts::versus + titleGenre (genre, store);

    if (! frozen)
        picture.title += texts::liveSuffix;

    picture.sectionTitle = texts::channelSection;
    picture.footer = frozen ? texts::frozenFooter : texts::liveFooter;

    if (stemType.isEmpty())
        picture.footer += texts::noStemTypeFooter;

    return picture;
}

std::optional<VisualPicture> buildVisualPicture (ChatMode mode, int channel, const tonvo::prompts::ChatPromptState& state,
                                                 bool peakMode, const juce::String& genre,
                                                 ChatProcessorAccess& processor, const GenreToleranceStore& store)
{
    switch (mode)
    {
        case ChatMode::mastering: return buildMasterBusPicture (state, genre, store);
        case ChatMode::fullMix:   return buildLevelHierarchyPicture (state.lastFullMixChannels, genre, store);
        case ChatMode::stem:
        case ChatMode::stemsOverview:
            return buildChannelPicture (channel, state, peakMode, genre, processor, store);
        // Listed by name instead of under a default, so a compiler that checks enum switches can
        // point out a mode added later.
        case ChatMode::spectrum:
        case ChatMode::stereoPhase:
            break;
    }

    // Differs from a placeholder picture: no value means there is nothing to hand to the panel,
    // while a placeholder clears it.
    return std::nullopt;
}

//==============================================================================
void showVisualPicture (VisualAdvicePanel& panel, VisualPicture picture, bool peakMode)
{
    // An unset wish leaves the button alone, and a button already in the wanted state is not
    // touched.
    const auto showIfDifferent = [] (juce::Component& button, const std::optional<bool>& visible)
    {
        if (visible.has_value() && button.isVisible() != *visible)
            button.setVisible (*visible);
    };

    showIfDifferent (panel.resetButton, picture.resetVisible);
    showIfDifferent (panel.modeButton, picture.modeVisible);

    // Tests whether the wish was set, not whether it is true. A frozen channel hides the button
    // and still brings the flag and label up to date; a placeholder without the wish leaves both
    // for a later channel picture.
    if (picture.modeVisible.has_value() && panel.peak != peakMode)
    {
        panel.peak = peakMode;
        panel.modeButton.setButtonText (peakMode ? texts::peakLabel : texts::averageLabel);
    }

    // The picture was passed by value, so its parts can be moved out. The placeholder decides
    // alone: if it has text, any other content is ignored.
    if (picture.placeholder.isNotEmpty())
        panel.clear (std::move (picture.placeholder));
    else
        panel.setContent (std::move (picture.title), std::move (picture.cards), std::move (picture.sectionTitle),
                          std::move (picture.bars), std::move (picture.footer));
}

} // namespace tonvo::chat
