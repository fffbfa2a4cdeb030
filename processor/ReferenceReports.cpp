/*
 * Turns loaded reference tracks into text blocks, measuring a track first when its stored results
 * do not suffice. Both entry points copy a slot out of the library, work on that copy and hand new
 * results back together with the audio they came from, so the library can tell whether they still
 * belong to the slot. analyzeReference also needs the display spectrum and writes the real levels;
 * buildReferenceTracksSection needs only the analysis and shifts the levels to the anchor. The
 * shift is made on a copy while the text is written, so stored results keep their measured levels.
 */
#include "processor/ReferenceReports.h"

#include "analyzer/spectral/ErbBands.h"
#include "processor/AnalysisBlockText.h"
#include "processor/DisplaySpectrum.h"
#include "processor/ReportNumbers.h"
#include "processor/ReportTexts.h"
#include "processor/OfflineAnalysis.h"
#include "processor/SourceLibrary.h"

#include <cmath>

namespace tonvo::processor
{

using tonvo::analyzer::SourceKind;

namespace
{
    namespace texts = tonvo::processor::texts;
    using tonvo::processor::DisplaySpectrum;

    // Both must fit the FFT behind ReferenceSpectrum: the frame length sets the width of a bin in
    // Hz, and the bin count bounds the index in bandPowerSum.
    constexpr int frameLength = DisplaySpectrum::fftSize;       // 2048
    constexpr int numBins = DisplaySpectrum::numBins;           // 1024

    /** Readings at or below this are the unmeasured -70 LUFS default, never shifted. */
    constexpr float measuredLoudnessFloorLufs = -69.0f;

    /** What a reference's analysis gives its texts. */
    struct ReferenceResults
    {
        AudioAnalysis analysis;
        float bpm = 0.0f;
        juce::String key;
    };

    /** One slot as copied out of the library. */
    struct ReferenceCopy
    {
        // True only when audio is present, so code that has tested it may dereference audio.
        bool loaded = false;
        SharedSourceAudio audio;
        juce::String note;
        bool analysed = false;
        bool spectrumValid = false;
        ReferenceResults results;
    };

    // Taken once per request, so later steps see one state of the slot even if another file is
    // loaded meanwhile.
    ReferenceCopy copySlot (const tonvo::processor::SourceLibrary& sources, int index)
    {
        const auto slot = sources.getReferenceSlot (index);
        ReferenceCopy copy;

        // After a restore a slot may be analysed before its file is decoded again;
        // until then it is not loaded and has no text.
        copy.loaded = slot.loaded && slot.audio != nullptr;
        copy.audio = slot.audio;
        copy.note = slot.note;
        copy.analysed = slot.analysed;
        copy.spectrumValid = slot.spectrumValid;

        // An unanalysed slot leaves the results at their defaults, whatever values the slot still
        // holds.
        if (slot.analysed)
            copy.results = { slot.analysis, slot.bpm, slot.keyName };

        return copy;
    }

    /** One reading of the reference's file: tempo, key, the offline analysis of the
        whole file and the retained measurement unless it is analysed already, and the
        display spectrum when asked for; stored while the slot still holds the audio they
        were measured from. Nothing when the file can no longer be read: the slot is then
        marked not loaded, as a failed decode leaves it. */
    std::optional<ReferenceResults> measureAndStore (tonvo::processor::SourceLibrary& sources,
                                                     const tonvo::processor::SessionState& session, int index,
                                                     const ReferenceCopy& copy, bool withSpectrum)
    {
        using tonvo::processor::OfflineAnalysis;
        OfflineAnalysis::SourceRequest request;
        // Tempo, key and analysis are measured together or not at all. A slot that is analysed but
        // lacks its spectrum sets both flags to false and asks for the spectrum alone.
        request.tempoAndKey = request.analysis = ! copy.analysed;
        request.sourceKind = SourceKind::referenceFile;
        // Numbered from 1 like the titles: index 0 gives "ref:1".
        request.sourceId = "ref:" + std::to_string (index + 1);
        request.startSample = -1;
        request.displaySpectrum = withSpectrum;

        auto measured = OfflineAnalysis::measureSource (*copy.audio, request, session.getGenreAndSkill());

        if (measured.readFailed)
        {
            sources.markUnreadable (true, index, copy.audio);
            return std::nullopt;
        }

        // Starts from the copied results, so a pass made only for the spectrum keeps the earlier
        // loudness, tempo and key.
        auto results = copy.results;

        if (! copy.analysed)
        {
            results = { measured.analysis, measured.bpm, measured.keyName };
            // Only the snapshot is moved out; measured.spectrum is still read below.
            sources.storeReferenceResults (index, copy.audio, { results.analysis, results.bpm, results.key, std::move (measured.snapshot) });
        }

        // A file shorter than one frame keeps the offline analysis' band shares.
        if (measured.spectrum)
        {
            // The shares go into the returned results as well as the library, so the text made
            // from this pass agrees with the stored spectrum. This follows the analysis store,
            // which received the offline band shares.
            const auto shares = tonvo::processor::ReferenceReports::bandShares (*measured.spectrum, copy.audio->getSampleRate());
            results.analysis.bandFraction = shares;
            sources.storeReferenceSpectrum (index, copy.audio, *measured.spectrum, shares);
        }

        return results;
    }

    // With the default anchor of 0 the levels stay as measured. The index counts from 0, the title
    // from 1.
    juce::String referenceBlock (const ReferenceResults& results, int index, const ReferenceCopy& copy,
                                 const tonvo::processor::ReportTolerances& tolerances, float loudnessAnchor = 0.0f)
    {
        using tonvo::processor::ReferenceReports;
        auto block = formatAnalysisBlock (ReferenceReports::shiftedToAnchor (results.analysis, loudnessAnchor),
                                          ReferenceReports::title (index + 1, copy.note), results.bpm, results.key,
                                          texts::masterStemType, tolerances);

        if (copy.audio != nullptr && copy.audio->getUnmeasurableSamples() > 0)
            block += texts::unmeasurableSamplesNote;

        return block;
    }
}

//==============================================================================
double referenceBinWidth (double sampleRate) noexcept
{
    // At 48000 Hz a bin is 48000 / 2048 = 23.4375 Hz wide. The fallback lies close to the width at
    // 44100 Hz and keeps the divisions in bandPowerSum away from zero.
    return sampleRate > 0.0 ? sampleRate / (double) frameLength : 21.5;
}

float bandPowerSum (const ReferenceSpectrum& spectrum, double binWidth, double lowHz, double highHz) noexcept
{
    // Bin 0 is left out because it holds the constant offset, not a tone. Saturating keeps an
    // oversized quotient within range before it is clamped. With a width of 23.4375, 100 to 200 Hz
    // gives bins 4 to 8, and a band starting at 200 Hz begins at bin 8 again.
    const auto lower = std::max ((long long) 1, tonvo::evidence::saturatingTruncate<long long> (lowHz / binWidth));
    const auto upper = std::min ((long long) numBins - 1, tonvo::evidence::saturatingTruncate<long long> (highHz / binWidth));
    // Summed in double so that small bins are not lost beside large ones; only the result is
    // narrowed.
    double power = 0.0;

    for (auto bin = lower; bin <= upper; ++bin)
        power += (double) spectrum[(size_t) bin] * (double) spectrum[(size_t) bin];

    return (float) power;
}

std::optional<ReferenceSpectrum> ReferenceReports::displaySpectrum (const juce::AudioBuffer<float>& audio)
{
    DisplaySpectrum::Averaged spectrum;
    spectrum.push (audio.getArrayOfReadPointers(), audio.getNumChannels(), audio.getNumSamples());
    return spectrum.result();
}

std::array<float, analyzer::NamedBands::numBands> ReferenceReports::bandShares (const ReferenceSpectrum& spectrum, double sampleRate)
{
    const auto& edges = tonvo::analyzer::NamedBands::edgesHz;
    const double binWidth = referenceBinWidth (sampleRate);
    // The fallback matches the one for the bin width. At 48000 Hz, Nyquist falls on bin 1024,
    // which bandPowerSum clamps to the last bin, 1023.
    const double nyquist = sampleRate > 0.0 ? sampleRate / 2.0 : 22050.0;

    // Holds the band powers first and, after the division, the shares.
    std::array<float, analyzer::NamedBands::numBands> power {};
    float total = 0.0f;

    for (size_t band = 0; band < power.size(); ++band)
    {
        const double high = band + 1 < power.size() ? (double) edges[band + 1] : nyquist;   // Air runs to Nyquist
        power[band] = bandPowerSum (spectrum, binWidth, edges[band], high);
        total += power[band];
    }

    // Keeps a silent spectrum from dividing 0 by 0: its shares all come out as 0. Otherwise the
    // effect is negligible, and powers of 3 and 1 give shares of about 0.75 and 0.25. The total is
    // the sum of the bands, so a bin counted in two bands does not push the shares above 1.
    total += 1e-9f;

    for (auto& share : power)
        share /= total;

    return power;
}

AudioAnalysis ReferenceReports::shiftedToAnchor (AudioAnalysis analysis, float loudnessAnchor)
{
    // Written as a negated comparison so that a NaN loudness also returns unshifted.
    if (loudnessAnchor == 0.0f || ! (analysis.integratedLufs > measuredLoudnessFloorLufs))
        return analysis;

    // Computed before the loop, which changes integratedLufs itself. With -9 LUFS and an anchor of
    // -14 the shift is -5, so a true peak of -1 dB becomes -6.
    const float shift = loudnessAnchor - analysis.integratedLufs;

    for (auto* reading : { &analysis.momentaryLufs, &analysis.integratedLufs, &analysis.samplePeakDb,
                           &analysis.truePeakDb, &analysis.activeRmsDb })
        *reading += shift;

    // Band levels move by the same amount, which keeps their balance. Band fractions are ratios
    // that a gain does not change, so they stay.
    for (auto& level : analysis.bandDb)
        level += shift;

    return analysis;
}

// title (1, "") gives "Ref 1", and title (2, "club mix") gives "Ref 2 (club mix)".
juce::String ReferenceReports::title (int number, const juce::String& note)
{
    auto text = texts::referenceTitlePrefix + juce::String (number);
    return note.isNotEmpty() ? text + " (" + note + ")" : text;
}

std::string ReferenceReports::sectionOpening (float loudnessAnchor)
{
    std::string opening = texts::referenceTracksHeading;

    // The same test for 0 as in shiftedToAnchor, so the notice announces a shift only when one is
    // asked for. An anchor of -14 is written with one decimal.
    if (loudnessAnchor != 0.0f)
        opening += texts::normalisationNoticeOpening + reports::fixed (loudnessAnchor, 1) + texts::normalisationNoticeClosing;
    else
        opening += texts::masteringReferenceNotice;

    return opening;
}

//==============================================================================
juce::String ReferenceReports::analyzeReference (SourceLibrary& sources, const SessionState& session, int index,
                                                 const ReportTolerances& tolerances)
{
    if (! juce::isPositiveAndBelow (index, SourceLibrary::numReferences))
        return {};

    const auto copy = copySlot (sources, index);

    if (! copy.loaded)
        return {};

    auto results = copy.results;

    // Both flags are needed, as either can be set without the other; measureAndStore then measures
    // only what is missing.
    if (! (copy.analysed && copy.spectrumValid))
    {
        const auto measured = measureAndStore (sources, session, index, copy, true);

        if (! measured)
            return {};

        results = *measured;
    }

    // No anchor is passed, so this block shows the reference at its real loudness.
    return referenceBlock (results, index, copy, tolerances);
}

juce::String ReferenceReports::buildReferenceTracksSection (SourceLibrary& sources, const SessionState& session,
                                                            float loudnessAnchor, const ReportTolerances& tolerances)
{
    std::string blocks;

    for (int index = 0; index < SourceLibrary::numReferences; ++index)
    {
        const auto copy = copySlot (sources, index);

        if (! copy.loaded)
            continue;

        // The section shows no spectrum, so a slot that is analysed but lacks one is not read
        // again.
        const auto results = copy.analysed ? std::optional (copy.results) : measureAndStore (sources, session, index, copy, false);

        // A reference that could not be read is skipped and the others still get their blocks.
        if (results)
            blocks += reports::utf8 (referenceBlock (*results, index, copy, tolerances, loudnessAnchor)) + "\n\n";
    }

    // Tested before the opening is added, so a heading never stands without a block below it.
    if (blocks.empty())
        return {};

    return reports::toText (sectionOpening (loudnessAnchor) + blocks);
}

} // namespace tonvo::processor
