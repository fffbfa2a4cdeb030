#include "processor/MixAndStemsReports.h"

#include "platform/AvailableMemory.h"
#include "processor/AnalysisBlockText.h"
#include "processor/ReportNumbers.h"
#include "processor/ReportTexts.h"
#include "processor/OfflineAnalysis.h"
#include "processor/SourceLibrary.h"
#include "processor/state/SessionState.h"

#include <cmath>
#include <limits>
#include <new>

namespace tonvo::processor
{

namespace
{
    /** The mix may take at most this share of the memory the system has left: Linux
        grants larger allocations than it can back and ends the process when the pages
        are touched. */
    constexpr double mixShareOfAvailableMemory = 0.5;

    /** Samples a stem covers at the mix rate: ceil (samples x mixRate / rate). */
    double lengthAtRate (const MixAndStemsReports::StemAudio& stem, double mixRate) noexcept
    {
        return std::ceil ((double) stem.audio->getNumSamples() * mixRate / stem.sampleRate);
    }

    void addStem (juce::AudioBuffer<float>& mix, const MixAndStemsReports::StemAudio& stem, double mixRate)
    {
        const auto& audio = *stem.audio;
        const int samples = audio.getNumSamples();

        if (samples < 1 || audio.getNumChannels() < 1)
            return;

        const float* left = audio.getReadPointer (0);
        const float* right = audio.getNumChannels() > 1 ? audio.getReadPointer (1) : left;
        float* mixLeft = mix.getWritePointer (0);
        float* mixRight = mix.getWritePointer (1);
        const double step = stem.sampleRate / mixRate;
        const auto count = (int) std::min (lengthAtRate (stem, mixRate), (double) mix.getNumSamples());

        for (int d = 0; d < count; ++d)
        {
            const double position = step * d;
            const int k = juce::jlimit (0, samples - 1, (int) std::floor (position));
            const int next = std::min (k + 1, samples - 1);
            const auto fraction = (float) (position - k);

            mixLeft[d] += left[k] + (left[next] - left[k]) * fraction;
            mixRight[d] += right[k] + (right[next] - right[k]) * fraction;
        }
    }
}

//==============================================================================
std::int64_t MixAndStemsReports::positionAtRate (std::int64_t position, double hostRate, double rate) noexcept
{
    if (position <= 0)
        return 0;

    if (! (hostRate > 0.0) || ! (rate > 0.0) || hostRate == rate)
        return position;

    return (std::int64_t) std::min (std::llround ((double) position * rate / hostRate),
                                    (long long) std::numeric_limits<std::int64_t>::max());
}

juce::AudioBuffer<float> MixAndStemsReports::mixStems (const std::vector<StemAudio>& stems, double& mixRate)
{
    mixRate = 0.0;

    for (const auto& stem : stems)
        if (stem.audio != nullptr && stem.sampleRate > 0.0)
            mixRate = std::max (mixRate, stem.sampleRate);

    double length = 0.0;

    for (const auto& stem : stems)
        if (stem.audio != nullptr && stem.sampleRate > 0.0)
            length = std::max (length, lengthAtRate (stem, mixRate));

    if (! (mixRate > 0.0) || ! (length > 0.0))
    {
        mixRate = 0.0;
        return {};
    }

    const double bytes = length * 2.0 * (double) sizeof (float);
    const auto available = platform::AvailableMemory::bytes();

    if (length > (double) std::numeric_limits<int>::max()
        || (available && bytes > (double) *available * mixShareOfAvailableMemory))
        throw std::bad_alloc();

    juce::AudioBuffer<float> mix (2, (int) length);
    mix.clear();

    for (const auto& stem : stems)
        if (stem.audio != nullptr && stem.sampleRate > 0.0)
            addStem (mix, stem, mixRate);

    return mix;
}

//==============================================================================
juce::String MixAndStemsReports::crossStemReport (const SourceLibrary& sources)
{
    return crossStemMaskingReport (sources.copyAnalysedStemBands());
}

MixAndStemsReports::FullMixText MixAndStemsReports::buildFullMixAnalysisText (const Sources& from)
{
    std::vector<StemAudio> stems;

    for (const auto& copy : from.sources.copyLoadedStems())
        if (copy.sampleRate > 0.0)
            stems.push_back ({ copy.audio, copy.sampleRate });

    double mixRate = 0.0;
    juce::AudioBuffer<float> mix;

    try
    {
        mix = mixStems (stems, mixRate);
    }
    catch (const std::bad_alloc&)
    {
        return { texts::stemsTooLargeToMix, std::nullopt };
    }

    if (mix.getNumSamples() == 0)
        return { texts::noStemsLoaded, std::nullopt };

    const float bpm = OfflineAnalysis::detectTempoBpm (mix, mixRate);
    const auto key = OfflineAnalysis::detectMusicalKey (mix, mixRate);

    MeasurementCoreV2::Snapshot snapshot;
    const auto analysis = OfflineAnalysis::analyzeBuffer (mix, mixRate, snapshot, SourceKind::offlineBuffer, {},
                                                          positionAtRate (from.host.samples, from.host.sampleRate, mixRate),
                                                          from.session.getGenreAndSkill());

    auto text = texts::fullMixHeading
              + formatAnalysisBlock (analysis, texts::fullMixTitle, bpm, key, texts::masterStemType, from.tolerances)
              + "\n" + crossStemReport (from.sources);

    return { std::move (text), analysis.lra };
}

juce::String MixAndStemsReports::buildStemsAnalysisText (const Sources& from)
{
    std::string blocks = texts::stemsHeading;

    for (const auto& copy : from.sources.copyLoadedStems())
    {
        const auto& audio = *copy.audio;
        const double rate = copy.sampleRate;

        const float bpm = OfflineAnalysis::detectTempoBpm (audio, rate);
        const auto key = OfflineAnalysis::detectMusicalKey (audio, rate);

        MeasurementCoreV2::Snapshot discarded;
        const auto analysis = OfflineAnalysis::analyzeBuffer (audio, rate, discarded, SourceKind::offlineBuffer, {},
                                                              positionAtRate (from.host.samples, from.host.sampleRate, rate),
                                                              from.session.getGenreAndSkill());

        from.sources.storeStemAnalysis (copy.slot, copy.audio, analysis);

        const auto stemType = from.tolerances.stemTypeFor (copy.name);
        blocks += reports::utf8 (formatAnalysisBlock (analysis, copy.name, bpm, key, stemType, from.tolerances));

        if (copy.unmeasurableSamples > 0)
            blocks += texts::unmeasurableSamplesNote;

        blocks += "\n\n";
    }

    // The cross-stem report reads the analyses just stored.
    return reports::toText (blocks) + crossStemReport (from.sources);
}

} // namespace tonvo::processor
