#include "processor/OfflineAnalysis.h"

#include "analyzer/keytempo/KeyTempoEstimation.h"
#include "analyzer/MeasurementTexts.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace tonvo::processor
{

namespace
{
    /** The offline engine's settings: the product's configuration (the master's and
        the Readers' frames), with lists sized for the analysed stretch. */
    MeasurementCoreV2::Config offlineEngineConfig (std::int64_t count, double rate)
    {
        // The engine measures a rate not above 1000 Hz as 48000 Hz; size for what it uses.
        const double engineRate = rate > 1000.0 ? rate : 48000.0;
        const double seconds = std::ceil ((double) count / engineRate) + 5.0;

        return MeasurementCoreV2::Config::shared().withCapacitySeconds (
            (std::int32_t) std::min (std::max (60.0, seconds), (double) std::numeric_limits<std::int32_t>::max()));
    }

    /** The first two channels' pointers and their count (0 for a buffer without audio). */
    struct ChannelPair
    {
        const float* channels[2] { nullptr, nullptr };
        int count = 0;

        ChannelPair (const juce::AudioBuffer<float>& buffer, double rate)
        {
            if (buffer.getNumChannels() < 1 || buffer.getNumSamples() < 1 || ! (rate > 0.0))
                return;

            count = std::min (2, buffer.getNumChannels());
            channels[0] = buffer.getReadPointer (0);
            channels[1] = count > 1 ? buffer.getReadPointer (1) : nullptr;
        }
    };
}

//==============================================================================
AudioAnalysis OfflineAnalysis::analyzeBuffer (const juce::AudioBuffer<float>& buffer, double bufferSampleRate,
                                              MeasurementCoreV2::Snapshot& result, SourceKind sourceKind,
                                              const juce::String& sourceId, std::int64_t startSample,
                                              const GenreAndSkill& madeFor)
{
    result = MeasurementCoreV2::Snapshot();
    const ChannelPair pair (buffer, bufferSampleRate);

    if (pair.count == 0)
        return AudioAnalysis();

    // 30 seconds from the start sample, or the whole buffer for a negative start.
    const std::int64_t length = buffer.getNumSamples();
    std::int64_t first = 0, count = length;

    if (startSample >= 0)
    {
        const auto window = std::max ((std::int64_t) 1, (std::int64_t) std::llround (std::min (30.0 * bufferSampleRate, 1.0e15)));
        first = std::min (startSample, length - 1);
        count = std::min (length - first, window);
    }

    CaptureIdentity identity;
    identity.sourceKind = (std::uint8_t) sourceKind;
    identity.sourceId = sourceId.toStdString();
    identity.transportStartSample = startSample >= 0 ? first : -1;
    identity.transportEndSample = -1;

    const float* window[2] = { pair.channels[0] + first, pair.channels[1] != nullptr ? pair.channels[1] + first : nullptr };
    result = MeasurementCoreV2::analyseBuffer (window, pair.count, count, bufferSampleRate, identity,
                                               offlineEngineConfig (count, bufferSampleRate));

    return makeAudioAnalysis (result, madeFor.genre, madeFor.skillLevel);
}

juce::String OfflineAnalysis::detectMusicalKey (const juce::AudioBuffer<float>& buffer, double bufferSampleRate)
{
    const ChannelPair pair (buffer, bufferSampleRate);

    if (pair.count == 0)
        return tonvo::analyzer::texts::unknownKey;

    const auto key = estimateKey (pair.channels, pair.count, buffer.getNumSamples(), bufferSampleRate);
    return key.valid ? juce::String (key.keyName) : juce::String (tonvo::analyzer::texts::unknownKey);
}

float OfflineAnalysis::detectTempoBpm (const juce::AudioBuffer<float>& buffer, double bufferSampleRate)
{
    const ChannelPair pair (buffer, bufferSampleRate);

    if (pair.count == 0)
        return 0.0f;

    const auto tempo = estimateTempo (pair.channels, pair.count, buffer.getNumSamples(), bufferSampleRate);
    return tempo.valid ? tempo.bpm : 0.0f;
}

} // namespace tonvo::processor
