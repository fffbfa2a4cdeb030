/*
 * Turns measurement records into prompt text: a series of independent checks, each of which
 * appends its own line when its validity bits are set and its comparisons hold. The master
 * function and the stem function share the same path, from threshold lookup and validity mask
 * through the checks to a heading that is put in front only when something was found. The stem
 * function first derives roles from the lower-cased channel name, and these decide which checks
 * apply. Checks don't exclude one another, so one capture can yield several lines, in the order of
 * the code. No state is kept between calls.
 */
#include "prompts/AntiPatternFlags.h"

#include "prompts/PlainText.h"
#include "prompts/PromptNumbers.h"
#include "prompts/PromptTexts.h"

#include <algorithm>
#include <initializer_list>
#include <string_view>

using tonvo::processor::AudioAnalysis;
using tonvo::processor::ChannelMeasurement;

using tonvo::analyzer::ValidBands;
using tonvo::analyzer::ValidDynamics;
using tonvo::analyzer::ValidityBit;
using tonvo::analyzer::ValidLevel;
using tonvo::analyzer::ValidLoudness;
using tonvo::analyzer::ValidLra;
using tonvo::analyzer::ValidStereo;
using tonvo::analyzer::ValidThd;
using tonvo::analyzer::ValidTransient;
using tonvo::analyzer::ValidTruePeak;

namespace tonvo::prompts
{

namespace
{
    using numbers::fixed;

    /** The thresholds of one block, each the document's number or the default. */
    struct Thresholds
    {
        // Held by reference, so the object must not outlive the tolerances it was built from; both
        // callers create it on the stack for one call.
        const PromptTolerances& tolerances;

        // The fallback is passed at the place of use, so a default sits beside the comparison it
        // belongs to and a change to one check leaves the others alone.
        float operator() (const char* key, float fallback) const { return tolerances.antiPatternThreshold (key, fallback); }
    };

    // True only when each listed bit is set; one missing measurement is enough to silence a check.
    // An empty list would give true.
    bool hasAll (std::uint64_t mask, std::initializer_list<ValidityBit> bits)
    {
        return std::all_of (bits.begin(), bits.end(), [mask] (ValidityBit bit) { return (mask & bit) != 0; });
    }

    // Case-sensitive and by bytes, so callers pass lower-cased text and lower-case words.
    bool contains (std::string_view text, std::string_view part)    { return text.find (part) != std::string_view::npos; }

    /** The roles a channel plays, from its lower-cased name. */
    struct Roles
    {
        // Expects a name that is already lower-cased. Longer words match anywhere in the name,
        // while short forms such as "bd" or "808" must be the whole name, because two or three
        // characters would turn up inside unrelated names.
        explicit Roles (const std::string& name)
        {
            kick = contains (name, "kick") || name == "kik" || name == "bd";
            snare = contains (name, "snare") || name == "snr" || name == "sd";
            hat = contains (name, "hat") || name == "hh";
            vocal = contains (name, "voc") || name == "vox";
            // Must come after the kick assignment, which it reads. A channel called "bass kick"
            // contains both words and counts as a kick only, so the wide-bass check doesn't run on
            // it.
            bass = (contains (name, "bass") || name == "808") && ! kick;
        }

        bool drum() const    { return kick || snare || hat; }

        bool kick, snare, hat, vocal, bass;
    };

    // Gathers the empty case in one place: without lines there is no heading either, so the prompt
    // never carries a heading with nothing under it.
    std::string withHeading (const std::string& lines, const char* opening, const juce::String& genre)
    {
        if (lines.empty())
            return {};

        return opening + plain::utf8 (genre) + texts::flagsHeadingClosing + lines;
    }
}

//==============================================================================
std::string appendMasterAntiPatternFlags (const AudioAnalysis& m, const juce::String& genre,
                                          const PromptTolerances& tolerances)
{
    const Thresholds threshold { tolerances };
    const auto mask = m.validityMask;
    // The correlation, mud and loudness-range checks also require this level to exceed a floor,
    // -30 by default, so that ratios measured on very quiet material don't raise a flag.
    const float rms = m.activeRmsDb;
    const float sub = m.bandDb[0], mud = m.bandDb[1], presence = m.bandDb[4], air = m.bandDb[6];
    std::string lines;

    if (hasAll (mask, { ValidLevel, ValidLoudness, ValidDynamics })
        && m.dynamicRangeDb < threshold ("master_overlimit_crest_max_db", 6.0f)
        && m.integratedLufs > threshold ("master_overlimit_lufs_min", -9.0f)
        && m.dynamicRangeDb < threshold ("master_overlimit_dr_max_db", 5.0f))
    {
        lines += texts::overLimitedOpening + fixed (m.dynamicRangeDb, 1) + texts::overLimitedLufs
               + fixed (m.integratedLufs, 1) + texts::overLimitedDr + fixed (m.dynamicRangeDb, 1)
               + texts::overLimitedClosing;
    }

    // The clip flag fires on its own, whatever the measured level; otherwise the level has to
    // exceed the limit. At the default of -1.0, a peak of exactly -1.0 stays silent and -0.9
    // fires.
    if (hasAll (mask, { ValidTruePeak })
        && (m.truePeakClip || m.truePeakDb > threshold ("master_true_peak_max_dbtp", -1.0f)))
    {
        lines += texts::truePeakOpening + fixed (m.truePeakDb, 1) + texts::truePeakClosing;
    }

    if (hasAll (mask, { ValidStereo, ValidLevel })
        && m.stereoCorrelation < threshold ("master_phase_correlation_max", 0.5f)
        && rms > threshold ("master_phase_rms_min", -30.0f))
    {
        lines += texts::lowCorrelationOpening + fixed (m.stereoCorrelation, 2) + texts::lowCorrelationClosing;
    }

    // Needs both a relative and an absolute excess. With sub at -18 and mud at -14 the gap is 4,
    // above 3, and -14 is above -16, so the line reports 4.0; with sub at -24 and mud at -20 the
    // gap is the same but the mud is too low to count.
    if (hasAll (mask, { ValidBands, ValidLevel })
        && mud - sub > threshold ("master_mud_buildup_gap_db", 3.0f)
        && mud > threshold ("master_mud_buildup_mud_min", -16.0f)
        && rms > threshold ("master_mud_buildup_rms_min", -30.0f))
    {
        lines += texts::mudOpening + fixed (mud, 1) + texts::mudSits + fixed (mud - sub, 1) + texts::mudClosing;
    }

    // The floor on the air band takes the place of an RMS test here, which is why the level bit
    // isn't required. Presence at -25 and air at -21 give a gap of 4 and fire.
    if (hasAll (mask, { ValidBands })
        && air - presence > threshold ("master_top_skew_gap_db", 3.0f)
        && air > threshold ("master_top_skew_air_min", -22.0f))
    {
        lines += texts::topSkewOpening + fixed (air, 1) + texts::topSkewSits + fixed (air - presence, 1) + texts::topSkewClosing;
    }

    if (hasAll (mask, { ValidLra, ValidLevel })
        && m.lra < threshold ("master_lra_crushed_max", 2.0f)
        && rms > threshold ("master_lra_crushed_rms_min", -30.0f))
    {
        lines += texts::lraCrushedOpening + fixed (m.lra, 1) + texts::lraCrushedClosing;
    }

    // The DC offset needs no validity bit: it is measured on every capture.
    if (m.dcOffset > threshold ("master_dc_offset_min", 0.005f))
    {
        // The threshold compares the raw offset, whereas the wording grades the percentage. An
        // offset of 0.015 becomes 1.5 and takes the middle wording; the default threshold of 0.005
        // corresponds to 0.5, so the slight wording covers 0.5 up to 1.
        const float percent = m.dcOffset * 100.0f;
        const char* severity = percent < 1.0f ? texts::dcOffsetSlight
                             : percent < 2.0f ? texts::dcOffsetNoticeable
                                              : texts::dcOffsetExcessive;
        lines += texts::dcOffsetOpening + fixed (percent, 2) + texts::dcOffsetMiddle + severity + texts::dcOffsetClosing;
    }

    return withHeading (lines, texts::masterFlagsHeadingOpening, genre);
}

std::string appendStemAntiPatternFlags (const ChannelMeasurement& c, const juce::String& displayName,
                                        const juce::String& genre, const PromptTolerances& tolerances)
{
    const Thresholds threshold { tolerances };
    const auto mask = c.validityMask;
    // Kept in its original case for the lines that quote the channel; the lower-cased copy below
    // is used for matching only.
    const auto nameText = plain::utf8 (displayName);
    const auto name = plain::lowerCased (nameText);
    const auto genreName = plain::lowerCased (plain::utf8 (genre));
    const Roles role (name);
    const float peak = c.samplePeakDb, crest = c.crestFactorDb, transient = c.transientIndexDb;
    std::string lines;

    // A genre that contains one of the listed words switches the sample-pack check off altogether.
    // The list entries have to be lower-case, since they are searched for in the lower-cased
    // genre.
    const bool brightByGenre = std::any_of (texts::brightOneShotGenres.begin(), texts::brightOneShotGenres.end(),
                                            [&] (const char* word) { return contains (genreName, word); });

    // The band share is a fraction, so the default 0.2 means a fifth of the total, while the
    // distortion value is compared in percent. The name test also admits "perc" and "clap", which
    // don't belong to any role and so don't take part in the drum check further down.
    if (! brightByGenre && hasAll (mask, { ValidBands, ValidTransient, ValidThd })
        && c.bandFraction[6] > threshold ("sample_pack_air_min_pct", 0.2f)
        && transient > threshold ("sample_pack_transient_min", 12.0f)
        && c.thdPercent < threshold ("sample_pack_thd_max_pct", 5.0f)
        && (role.hat || contains (name, "perc") || contains (name, "clap")))
    {
        lines += texts::samplePackOpening + nameText + texts::samplePackMiddle + fixed (c.bandDb[6], 1) + texts::samplePackClosing;
    }

    if (role.kick && hasAll (mask, { ValidBands }))
    {
        // The loudest band; a NaN band never wins the comparison, so it is never chosen.
        float loudest = c.bandDb[0];

        for (const float level : c.bandDb)
            if (level > loudest)
                loudest = level;

        const float sub = c.bandDb[0];

        // The first test keeps a nearly silent channel from being judged. With the loudest band at
        // -20 and the sub at -30, the sub lies below -26 and the line reports 10.0; when the sub
        // is itself the loudest band the difference is 0 and nothing fires.
        if (loudest > threshold ("kick_hpf_too_aggressive_floor_db", -50.0f)
            && sub < loudest - threshold ("kick_hpf_too_aggressive_sub_below_loudest_db", 6.0f))
        {
            lines += texts::kickHpfOpening + fixed (sub, 1) + texts::kickHpfBelow + fixed (loudest - sub, 1)
                   + texts::kickHpfLoudest + fixed (loudest, 1) + texts::kickHpfClosing;
        }
    }

    // Low crest and low transient index must occur together, each below 4 by default, and the peak
    // floor of -25 keeps out takes too quiet to judge.
    if (role.vocal && hasAll (mask, { ValidLevel, ValidDynamics, ValidTransient })
        && crest < threshold ("vocal_overcomp_dr_max_db", 4.0f)
        && transient < threshold ("vocal_overcomp_transient_max", 4.0f)
        && peak > threshold ("vocal_overcomp_peak_min", -25.0f))
    {
        lines += texts::vocalOvercompOpening + fixed (crest, 1) + texts::vocalOvercompTransient + fixed (transient, 1)
               + texts::vocalOvercompClosing;
    }

    // Clipping alone is enough once the two validity bits are set. Without it, both a high peak
    // and a low crest are needed: -0.5 with a crest of 5 fires, -0.5 with a crest of 8 doesn't.
    if (hasAll (mask, { ValidLevel, ValidDynamics })
        && (c.clipping || (peak > threshold ("brickwall_peak_min", -1.0f) && crest < threshold ("brickwall_dr_max_db", 6.0f))))
    {
        lines += texts::brickwallOpening + nameText + texts::brickwallPeak + fixed (peak, 1) + texts::brickwallDbfs
               + (c.clipping ? texts::brickwallClipping : "") + texts::brickwallDr + fixed (crest, 1) + texts::brickwallClosing;
    }

    // Width alone doesn't raise the flag; the correlation must be low as well, so a wide bass
    // whose channels still agree is left alone.
    if (role.bass && hasAll (mask, { ValidStereo })
        && c.stereoWidth > threshold ("wide_bass_width_min", 1.0f)
        && c.stereoCorrelation < threshold ("wide_bass_correlation_max", 0.4f))
    {
        lines += texts::wideBassOpening + nameText + texts::wideBassWidth + fixed (c.stereoWidth, 2)
               + texts::wideBassCorrelation + fixed (c.stereoCorrelation, 2) + texts::wideBassClosing;
    }

    // The peak floor of -10 limits this to hits that are loud yet have little attack; a quiet drum
    // with a low index gives no line.
    if (role.drum() && hasAll (mask, { ValidLevel, ValidTransient })
        && transient < threshold ("drum_lost_transient_max", 3.0f)
        && peak > threshold ("drum_lost_transient_peak_min", -10.0f))
    {
        lines += texts::drumTransientOpening + nameText + texts::drumTransientIndex + fixed (transient, 1)
               + texts::drumTransientPeak + fixed (peak, 1) + texts::drumTransientClosing;
    }

    // The peak has to lie strictly between two limits, by default -20 and -3, so neither very
    // quiet nor nearly full-scale channels are called dull. A vocal can receive this line in
    // addition to the overcompression one.
    if ((contains (name, "lead") || contains (name, "synth") || role.vocal) && hasAll (mask, { ValidLevel, ValidThd })
        && c.thdPercent < threshold ("lead_dull_thd_max_pct", 2.0f)
        && peak > threshold ("lead_dull_peak_min", -20.0f)
        && peak < threshold ("lead_dull_peak_max", -3.0f))
    {
        lines += texts::leadDullOpening + nameText + texts::leadDullClosing;
    }

    return withHeading (lines, texts::stemFlagsHeadingOpening, genre);
}

} // namespace tonvo::prompts
