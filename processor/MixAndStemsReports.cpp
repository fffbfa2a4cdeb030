#include "processor/MixAndStemsReports.h"

#include "platform/AvailableMemory.h"
#include "processor/AnalysisBlockText.h"
#include "processor/ReportNumbers.h"
#include "processor/ReportTexts.h"
#include "processor/TonvoAudioProcessor.h"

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

    /** A loaded stem as copied out of its slot. */
    struct StemCopy
    {
        int slot = 0;
        juce::String name;
        MixAndStemsReports::StemAudio stem;
    };

    std::vector<StemCopy> copyLoadedStems (TonvoAudioProcessor& processor)
    {
        std::vector<StemCopy> stems;
        const juce::ScopedLock lock (processor.sourceLock);

        for (int slot = 0; slot < (int) processor.stemSlots.size(); ++slot)
        {
            const auto& stem = processor.stemSlots[(size_t) slot];

            if (stem.loaded && stem.audio != nullptr)
                stems.push_back ({ slot, stem.displayName, { stem.audio, stem.sampleRate } });
        }

        return stems;
    }

    /** Samples a stem covers at the mix rate: ceil (samples x mixRate / rate). */
    double lengthAtRate (const MixAndStemsReports::StemAudio& stem, double mixRate) noexcept
    {
        return std::ceil ((double) stem.audio->getNumSamples() * mixRate / stem.sampleRate);
    }

    /** The host's transport position, at the host's rate. */
    struct HostPosition
    {
        std::int64_t samples;
        double rate;
    };

    HostPosition hostPosition (const TonvoAudioProcessor& processor) noexcept
    {
        return { processor.transportPosition.load(), processor.hostSampleRate.load() };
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
juce::String MixAndStemsReports::buildFullMixAnalysisText (TonvoAudioProcessor& processor, const ReportTolerances& tolerances)
{
    std::vector<StemAudio> stems;

    for (const auto& copy : copyLoadedStems (processor))
        if (copy.stem.sampleRate > 0.0)
            stems.push_back (copy.stem);

    double mixRate = 0.0;
    juce::AudioBuffer<float> mix;

    try
    {
        mix = mixStems (stems, mixRate);
    }
    catch (const std::bad_alloc&)
    {
        return texts::stemsTooLargeToMix;
    }

    if (mix.getNumSamples() == 0)
        return texts::noStemsLoaded;

    const float bpm = processor.detectTempoBpm (mix, mixRate);
    const auto key = processor.detectMusicalKey (mix, mixRate);

    const auto host = hostPosition (processor);
    MeasurementCoreV2::Snapshot snapshot;
    const auto analysis = processor.analyzeBuffer (mix, mixRate, snapshot, SourceKind::offlineBuffer, {},
                                                   positionAtRate (host.samples, host.rate, mixRate));

    // The prompts read the cached loudness range from other threads.
    processor.masterLraForPrompts.exchange (analysis.lra);

    return texts::fullMixHeading
         + formatAnalysisBlock (analysis, texts::fullMixTitle, bpm, key, texts::masterStemType, tolerances)
         + "\n" + processor.buildCrossStemMaskingReport();
}

juce::String MixAndStemsReports::buildStemsAnalysisText (TonvoAudioProcessor& processor, const ReportTolerances& tolerances)
{
    const auto host = hostPosition (processor);
    std::string blocks = texts::stemsHeading;

    for (const auto& copy : copyLoadedStems (processor))
    {
        const auto& audio = *copy.stem.audio;
        const double rate = copy.stem.sampleRate;

        const float bpm = processor.detectTempoBpm (audio, rate);
        const auto key = processor.detectMusicalKey (audio, rate);
        const auto analysis = processor.analyzeBufferToAnalysis (audio, rate, positionAtRate (host.samples, host.rate, rate));

        {
            const juce::ScopedLock lock (processor.sourceLock);
            auto& slot = processor.stemSlots[(size_t) copy.slot];

            if (slot.audio == copy.stem.audio)
            {
                slot.analysis = analysis;
                slot.analysed = true;
            }
        }

        const auto stemType = tolerances.stemTypeFor (copy.name);
        blocks += reports::utf8 (formatAnalysisBlock (analysis, copy.name, bpm, key, stemType, tolerances)) + "\n\n";
    }

    // The cross-stem report reads the analyses just stored.
    return reports::toText (blocks) + processor.buildCrossStemMaskingReport();
}

} // namespace tonvo::processor
