/*
 * Measures decoded audio with analyzer objects made anew in each call, either from a buffer in
 * memory or by reading a source block by block. Both routes to the engine cut their stretch with
 * windowOf, describe it with identityOf and size the lists with offlineEngineConfig, so they agree
 * on window, identity and settings. The buffer route hands the engine its pointers in one call.
 * measureSource instead passes each block to whichever measurements were requested, and asks them
 * for results only once the reading has ended.
 */
#include "processor/OfflineAnalysis.h"

#include "analyzer/MeasurementTexts.h"
#include "analyzer/keytempo/KeyTempoEstimation.h"
#include "processor/DisplaySpectrum.h"

#include <algorithm>
#include <cmath>
#include <limits>

using tonvo::analyzer::CaptureIdentity;
using tonvo::analyzer::estimateKey;
using tonvo::analyzer::estimateTempo;
using tonvo::analyzer::MeasurementCoreV2;
using tonvo::analyzer::SourceKind;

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
        // The five seconds are headroom over the rounded-up length. A 30-second window at 48000 Hz
        // gives 35, which the floor below raises to 60; ten minutes gives 605.
        const double seconds = std::ceil ((double) count / engineRate) + 5.0;

        // The upper bound is applied while the value is still a double, because converting one
        // beyond the 32-bit range to an integer is undefined.
        return MeasurementCoreV2::Config::shared().withCapacitySeconds (
            (std::int32_t) std::min (std::max (60.0, seconds), (double) std::numeric_limits<std::int32_t>::max()));
    }

    // Describes where the measured stretch lies. A negative request is recorded as -1, meaning no
    // particular position; otherwise the clamped window start is recorded, so a request past the
    // end names the sample the measurement really began at.
    CaptureIdentity identityOf (SourceKind sourceKind, const std::string& sourceId, std::int64_t startSample,
                                const OfflineAnalysis::Window& window)
    {
        CaptureIdentity identity;
        identity.sourceKind = (std::uint8_t) sourceKind;
        identity.sourceId = sourceId;
        identity.transportStartSample = startSample >= 0 ? window.first : -1;
        identity.transportEndSample = -1;
        return identity;
    }

    /** The engine over the window, fed in chunks of at most 1024 samples counted from
        the window's start, as the offline driver feeds a buffer. */
    class WindowMeasurement
    {
    public:
        // The engine is prepared and given its identity here, before the first push can reach it.
        // The window must already be clamped to the source, since push trusts its bounds.
        WindowMeasurement (const OfflineAnalysis::Window& stretch, double rate, int numChannels, const CaptureIdentity& identity)
            : window (stretch)
            , channels (numChannels)
        {
            engine.prepare (rate, channels, offlineEngineConfig (window.count, rate));
            engine.reset (identity);
        }

        // Feeds the engine the part of a block that lies inside the window and ignores the rest.
        // Blocks must arrive in ascending order without gaps, because fed serves both as the count
        // of samples consumed and as the next position to take.
        void push (const float* const* block, std::int64_t firstSample, int numSamples)
        {
            // With a window starting at 20000, the block 0 to 16384 gives from 20000 and to 16384,
            // so the loop does not run. The next block, 16384 to 32768, starts at offset 3616.
            const auto from = std::max (firstSample, window.first + fed);
            const auto to = std::min (firstSample + numSamples, window.first + window.count);

            for (auto position = from; position < to;)
            {
                constexpr std::int64_t chunk = 1024;
                // Pieces end at multiples of 1024 counted from the window's start, even when a
                // block ends in between. If 12768 samples have been fed, 480 of the current chunk
                // are done, so the next piece has at most 544.
                const auto n = std::min (chunk - fed % chunk, to - position);
                const auto offset = position - firstSample;
                // A mono source has no second pointer to offset, so the engine gets null there.
                const float* pair[2] = { block[0] + offset, channels > 1 ? block[1] + offset : nullptr };
                engine.process (pair, channels, (int) n);
                position += n;
                fed += n;
            }
        }

        MeasurementCoreV2::Snapshot finish() const { return engine.buildSnapshot(); }

    private:
        OfflineAnalysis::Window window;
        int channels;
        // Samples of the window already given to the engine; it never exceeds window.count.
        std::int64_t fed = 0;
        MeasurementCoreV2 engine;
    };

    /** The first two channels' pointers and their count (0 for a buffer without audio). */
    struct ChannelPair
    {
        // Borrowed from the buffer, so they are valid only while it lives and keeps its storage.
        const float* channels[2] { nullptr, nullptr };
        int count = 0;

        ChannelPair (const juce::AudioBuffer<float>& buffer, double rate)
        {
            // Written as a negated comparison so that a NaN rate is refused along with zero and
            // negative ones. The count then stays 0, which callers test before touching the
            // pointers.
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
    // Cleared before the checks, so an early return leaves defaults and not the figures of an
    // earlier call.
    result = MeasurementCoreV2::Snapshot();
    const ChannelPair pair (buffer, bufferSampleRate);

    if (pair.count == 0)
        return AudioAnalysis();

    const auto window = windowOf (buffer.getNumSamples(), bufferSampleRate, startSample);
    const auto identity = identityOf (sourceKind, sourceId.toStdString(), startSample, window);

    // The engine sees the window's first sample as its own sample 0; the real position travels in
    // the identity.
    const float* stretch[2] = { pair.channels[0] + window.first,
                                pair.channels[1] != nullptr ? pair.channels[1] + window.first : nullptr };
    result = MeasurementCoreV2::analyseBuffer (stretch, pair.count, window.count, bufferSampleRate, identity,
                                               offlineEngineConfig (window.count, bufferSampleRate));

    return makeAudioAnalysis (result, madeFor.genre, madeFor.skillLevel);
}

juce::String OfflineAnalysis::detectMusicalKey (const juce::AudioBuffer<float>& buffer, double bufferSampleRate)
{
    const ChannelPair pair (buffer, bufferSampleRate);

    if (pair.count == 0)
        return tonvo::analyzer::texts::unknownKey;

    // Key and tempo are estimated over the whole buffer, without the 30-second window.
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

//==============================================================================
OfflineAnalysis::Window OfflineAnalysis::windowOf (std::int64_t length, double sampleRate, std::int64_t startSample) noexcept
{
    // 30 seconds from the start sample, or the whole buffer for a negative start.
    if (startSample < 0 || length < 1)
        return { 0, std::max ((std::int64_t) 0, length) };

    // This is a number of samples: 1440000 at 48000 Hz. The cap keeps llround within 64 bits, and
    // the floor of one keeps a tiny rate from giving an empty window.
    const auto seconds = std::max ((std::int64_t) 1, (std::int64_t) std::llround (std::min (30.0 * sampleRate, 1.0e15)));
    // A start beyond the end moves to the last sample, so at least one is left to measure: length
    // 100000 with start 250000 gives first 99999 and count 1.
    const auto first = std::min (startSample, length - 1);
    return { first, std::min (length - first, seconds) };
}

OfflineAnalysis::SourceResults OfflineAnalysis::measureSource (const SourceAudio& source, const SourceRequest& request,
                                                               const GenreAndSkill& madeFor)
{
    SourceResults results;
    // Set before the early return, so a source that cannot be measured still reports the unknown
    // text and not an empty name.
    results.keyName = tonvo::analyzer::texts::unknownKey;

    const auto length = source.getNumSamples();
    const double rate = source.getSampleRate();
    // Limits tempo, key and the engine to the first two channels; the display spectrum gets the
    // source's full count instead.
    const int channels = std::min (2, source.getNumChannels());

    // As for a buffer: nothing is measured without samples, channels or a rate.
    if (length < 1 || channels < 1 || ! (rate > 0.0))
        return results;

    // Each stays empty unless requested, and they live outside the block callback because they
    // gather state across the whole reading.
    std::optional<tonvo::analyzer::TempoEstimator> tempo;
    std::optional<tonvo::analyzer::KeyEstimator> key;
    std::unique_ptr<WindowMeasurement> measurement;
    std::optional<DisplaySpectrum::Averaged> spectrum;

    if (request.tempoAndKey)
    {
        tempo.emplace (rate, length);
        key.emplace (rate, length);
    }

    if (request.analysis)
    {
        const auto window = windowOf (length, rate, request.startSample);
        measurement = std::make_unique<WindowMeasurement> (window, rate, channels,
                                                           identityOf (request.sourceKind, request.sourceId, request.startSample, window));
    }

    if (request.displaySpectrum)
        spectrum.emplace();

    // Blocks of whole engine chunks; the display spectrum mixes every channel.
    const auto consume = [&] (const float* const* block, int numChannels, std::int64_t first, int n)
    {
        // Key is created together with tempo, so this one test covers both.
        if (tempo)
        {
            tempo->push (block, channels, n);
            key->push (block, channels, n);
        }

        if (measurement != nullptr)
            measurement->push (block, first, n);

        if (spectrum)
            spectrum->push (block, numChannels, n);
    };

    // The block size is 16 chunks of 1024, so a window starting at 0 is fed in full chunks until
    // its end. A failed reading does not stop the code below: results are still taken from the
    // blocks that arrived, and callers must look at readFailed to tell them from complete ones.
    results.readFailed = ! readSourceInBlocks (source, 16384, consume);

    if (tempo)
    {
        const auto tempoEstimate = tempo->estimate();
        const auto keyEstimate = key->estimate();
        results.bpm = tempoEstimate.valid ? tempoEstimate.bpm : 0.0f;

        if (keyEstimate.valid)
            results.keyName = juce::String (keyEstimate.keyName);
    }

    if (measurement != nullptr)
    {
        // The snapshot comes first because the analysis is derived from it; both are returned so
        // that they describe the same measurement.
        results.snapshot = measurement->finish();
        results.analysis = makeAudioAnalysis (results.snapshot, madeFor.genre, madeFor.skillLevel);
    }

    if (spectrum)
        results.spectrum = spectrum->result();

    return results;
}

} // namespace tonvo::processor
