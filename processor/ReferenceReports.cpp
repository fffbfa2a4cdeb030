#include "processor/ReferenceReports.h"

#include "analyzer/spectral/ErbBands.h"
#include "processor/AnalysisBlockText.h"
#include "processor/DisplaySpectrum.h"
#include "processor/ReportNumbers.h"
#include "processor/ReportTexts.h"
#include "processor/OfflineAnalysis.h"
#include "processor/SourceLibrary.h"

#include <juce_dsp/juce_dsp.h>

#include <cmath>

namespace
{
    namespace texts = tonvo::processor::texts;
    using tonvo::processor::DisplaySpectrum;

    constexpr int frameLength = DisplaySpectrum::fftSize;      // 2048
    constexpr int hopLength = frameLength / 2;                  // 1024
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
        bool loaded = false;
        SharedAudioBuffer audio;
        double sampleRate = 0.0;
        juce::String note;
        std::int64_t unmeasurableSamples = 0;
        bool analysed = false;
        bool spectrumValid = false;
        ReferenceResults results;
    };

    ReferenceCopy copySlot (const tonvo::processor::SourceLibrary& sources, int index)
    {
        const auto slot = sources.getReferenceSlot (index);
        ReferenceCopy copy;

        // After a restore a slot may be analysed before its file is decoded again;
        // until then it is not loaded and has no text.
        copy.loaded = slot.loaded && slot.audio != nullptr;
        copy.audio = slot.audio;
        copy.sampleRate = slot.sampleRate;
        copy.note = slot.note;
        copy.unmeasurableSamples = slot.unmeasurableSamples;
        copy.analysed = slot.analysed;
        copy.spectrumValid = slot.spectrumValid;

        if (slot.analysed)
            copy.results = { slot.analysis, slot.bpm, slot.keyName };

        return copy;
    }

    /** Tempo, key, the offline analysis of the whole file and the retained measurement,
        stored while the slot still holds the audio they were measured from. */
    ReferenceResults analyseAndStore (tonvo::processor::SourceLibrary& sources, const tonvo::processor::SessionState& session,
                                      int index, const ReferenceCopy& copy)
    {
        using tonvo::processor::OfflineAnalysis;
        const auto& audio = *copy.audio;
        ReferenceResults results;
        results.bpm = OfflineAnalysis::detectTempoBpm (audio, copy.sampleRate);
        results.key = OfflineAnalysis::detectMusicalKey (audio, copy.sampleRate);

        MeasurementCoreV2::Snapshot snapshot;
        results.analysis = OfflineAnalysis::analyzeBuffer (audio, copy.sampleRate, snapshot, SourceKind::referenceFile,
                                                           "ref:" + juce::String (index + 1), -1, session.getGenreAndSkill());

        sources.storeReferenceResults (index, copy.audio, { results.analysis, results.bpm, results.key, std::move (snapshot) });
        return results;
    }

    juce::String referenceBlock (const ReferenceResults& results, int index, const ReferenceCopy& copy,
                                 const tonvo::processor::ReportTolerances& tolerances, float loudnessAnchor = 0.0f)
    {
        using tonvo::processor::ReferenceReports;
        auto block = formatAnalysisBlock (ReferenceReports::shiftedToAnchor (results.analysis, loudnessAnchor),
                                          ReferenceReports::title (index + 1, copy.note), results.bpm, results.key,
                                          texts::masterStemType, tolerances);

        if (copy.unmeasurableSamples > 0)
            block += texts::unmeasurableSamplesNote;

        return block;
    }
}

//==============================================================================
double referenceBinWidth (double sampleRate) noexcept
{
    return sampleRate > 0.0 ? sampleRate / (double) frameLength : 21.5;
}

float bandPowerSum (const ReferenceSpectrum& spectrum, double binWidth, double lowHz, double highHz) noexcept
{
    const auto lower = std::max ((long long) 1, tonvo::evidence::saturatingTruncate<long long> (lowHz / binWidth));
    const auto upper = std::min ((long long) numBins - 1, tonvo::evidence::saturatingTruncate<long long> (highHz / binWidth));
    double power = 0.0;

    for (auto bin = lower; bin <= upper; ++bin)
        power += (double) spectrum[(size_t) bin] * (double) spectrum[(size_t) bin];

    return (float) power;
}

namespace tonvo::processor
{

std::optional<ReferenceSpectrum> ReferenceReports::displaySpectrum (const juce::AudioBuffer<float>& audio)
{
    const int length = audio.getNumSamples();
    const int channels = audio.getNumChannels();

    if (length < frameLength || channels < 1)
        return std::nullopt;

    const auto window = DisplaySpectrum::makeHannWindow();
    juce::dsp::FFT fft (11);
    std::vector<float> work (2 * (size_t) frameLength);
    std::vector<double> sum ((size_t) numBins, 0.0);
    const float channelScale = channels > 1 ? 1.0f / (float) channels : 1.0f;
    const float* const* channelData = audio.getArrayOfReadPointers();
    int frames = 0;

    // The mono mix is made frame by frame, so a long reference needs no second copy.
    for (int start = 0; start + frameLength <= length; start += hopLength)
    {
        for (int k = 0; k < frameLength; ++k)
        {
            float mono = 0.0f;

            for (int ch = 0; ch < channels; ++ch)
                mono += channelData[ch][start + k];

            work[(size_t) k] = mono * channelScale * window[(size_t) k];
        }

        std::fill (work.begin() + frameLength, work.end(), 0.0f);
        fft.performFrequencyOnlyForwardTransform (work.data(), true);

        for (int bin = 0; bin < numBins; ++bin)
            sum[(size_t) bin] += work[(size_t) bin] * (1.0f / (float) frameLength);

        ++frames;
    }

    ReferenceSpectrum spectrum;

    for (int bin = 0; bin < numBins; ++bin)
        spectrum[(size_t) bin] = (float) (sum[(size_t) bin] / frames);

    return spectrum;
}

std::array<float, 7> ReferenceReports::bandShares (const ReferenceSpectrum& spectrum, double sampleRate)
{
    const auto& edges = tonvo::analyzer::NamedBands::edgesHz;
    const double binWidth = referenceBinWidth (sampleRate);
    const double nyquist = sampleRate > 0.0 ? sampleRate / 2.0 : 22050.0;

    std::array<float, 7> power {};
    float total = 0.0f;

    for (size_t band = 0; band < power.size(); ++band)
    {
        const double high = band + 1 < power.size() ? (double) edges[band + 1] : nyquist;   // Air runs to Nyquist
        power[band] = bandPowerSum (spectrum, binWidth, edges[band], high);
        total += power[band];
    }

    total += 1e-9f;

    for (auto& share : power)
        share /= total;

    return power;
}

AudioAnalysis ReferenceReports::shiftedToAnchor (AudioAnalysis analysis, float loudnessAnchor)
{
    if (loudnessAnchor == 0.0f || ! (analysis.integratedLufs > measuredLoudnessFloorLufs))
        return analysis;

    const float shift = loudnessAnchor - analysis.integratedLufs;

    for (auto* reading : { &analysis.momentaryLufs, &analysis.integratedLufs, &analysis.samplePeakDb,
                           &analysis.truePeakDb, &analysis.activeRmsDb })
        *reading += shift;

    for (auto& level : analysis.bandDb)
        level += shift;

    return analysis;
}

juce::String ReferenceReports::title (int number, const juce::String& note)
{
    auto text = texts::referenceTitlePrefix + juce::String (number);
    return note.isNotEmpty() ? text + " (" + note + ")" : text;
}

std::string ReferenceReports::sectionOpening (float loudnessAnchor)
{
    std::string opening = texts::referenceTracksHeading;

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

    auto results = copy.analysed ? copy.results : analyseAndStore (sources, session, index, copy);

    if (! (copy.analysed && copy.spectrumValid))
    {
        // A file shorter than one frame keeps the offline analysis' band shares.
        if (const auto spectrum = displaySpectrum (*copy.audio))
        {
            const auto shares = bandShares (*spectrum, copy.sampleRate);
            results.analysis.bandFraction = shares;
            sources.storeReferenceSpectrum (index, copy.audio, *spectrum, shares);
        }
    }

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

        const auto results = copy.analysed ? copy.results : analyseAndStore (sources, session, index, copy);
        blocks += reports::utf8 (referenceBlock (results, index, copy, tolerances, loudnessAnchor)) + "\n\n";
    }

    if (blocks.empty())
        return {};

    return reports::toText (sectionOpening (loudnessAnchor) + blocks);
}

} // namespace tonvo::processor
