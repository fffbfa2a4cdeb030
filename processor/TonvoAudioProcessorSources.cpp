// TonvoAudioProcessor: the stem and reference file slots, and the offline analysis,
// key and tempo of decoded buffers.

#include "processor/TonvoAudioProcessor.h"

#include "analyzer/keytempo/KeyTempoEstimation.h"
#include "processor/SlotResets.h"

#include <cmath>
#include <limits>
#include <type_traits>

namespace
{
    using tonvo::processor::AudioFileDecoder;

    /** The offline engine's settings: the master's frames, with lists sized for the
        analysed stretch. */
    MeasurementCoreV2::Config offlineEngineConfig (std::int64_t count, double rate)
    {
        // The engine measures a rate not above 1000 Hz as 48000 Hz; size for what it uses.
        const double engineRate = rate > 1000.0 ? rate : 48000.0;
        // Whole seconds, rounded up, plus five of headroom: 28,800,000 samples at 48000 Hz give
        // 600 + 5 = 605.
        const double seconds = std::ceil ((double) count / engineRate) + 5.0;

        MeasurementCoreV2::Config config;
        // The hop is half the frame, so neighbouring frames overlap by 50 percent.
        config.fftSize = 8192;
        config.hopSize = 4096;
        config.silenceThresholdDb = -60.0f;
        config.maxFrequencyHz = 20000.0f;
        config.pitchMinHz = 45.0f;
        config.pitchMaxHz = 2000.0f;
        // At least 60 seconds: a 30 second stretch gives 35 and is raised to 60. The upper limit
        // is applied while the value is still a double, because casting one beyond the int32 range
        // is undefined.
        config.capacitySeconds = (std::int32_t) std::min (std::max (60.0, seconds),
                                                          (double) std::numeric_limits<std::int32_t>::max());
        return config;
    }

    /** The first two channels' pointers and their count (0 for a buffer without audio). */
    struct ChannelPair
    {
        const float* channels[2] { nullptr, nullptr };
        // Callers test this before they touch the pointers; at 0 both are null.
        int count = 0;

        ChannelPair (const juce::AudioBuffer<float>& buffer, double rate)
        {
            // Written as a negated comparison so that a NaN rate is turned away along with zero
            // and negative ones.
            if (buffer.getNumChannels() < 1 || buffer.getNumSamples() < 1 || ! (rate > 0.0))
                return;

            // Channels past the second are ignored. A mono buffer gives a count of 1 and leaves
            // the second pointer null.
            count = std::min (2, buffer.getNumChannels());
            channels[0] = buffer.getReadPointer (0);
            channels[1] = count > 1 ? buffer.getReadPointer (1) : nullptr;
        }
    };

    /** Unicode white space from a fixed table: trimming must not follow the host's locale. */
    bool isWhiteSpace (juce::juce_wchar c) noexcept
    {
        return (c >= 0x09 && c <= 0x0d) || c == 0x20 || c == 0x85 || c == 0xa0 || c == 0x1680
            || (c >= 0x2000 && c <= 0x200a) || c == 0x2028 || c == 0x2029 || c == 0x202f
            || c == 0x205f || c == 0x3000;
    }

    juce::String trimmedText (const juce::String& text)
    {
        // Works on character pointers rather than bytes, so stepping back from the end lands on
        // whole characters. For text that is all white space, start reaches end, the second loop
        // does nothing and the result is empty.
        auto start = text.getCharPointer();
        auto end = start.findTerminatingNull();

        while (start != end && isWhiteSpace (*start))
            ++start;

        while (end != start && isWhiteSpace (*(end - 1)))
            --end;

        return juce::String (start, end);
    }

    /** Decodes without the lock, then swaps the audio in under it. The buffer that is
        replaced is let go after the lock is released (and freed once no report holds it). */
    template <typename Slot>
    bool decodeIntoSlot (AudioFileDecoder& decoder, juce::CriticalSection& sourceLock, Slot& slot, const juce::String& filePath)
    {
        // A relative path would resolve against the host's working folder.
        if (filePath.isEmpty() || ! juce::File::isAbsolutePath (filePath))
            return false;

        auto decoded = decoder.decode (juce::File (filePath));

        // A refused file leaves the slot as it was, with its audio and results still in use. Other
        // failures go on to the lock and unload the slot.
        if (decoded.outcome == AudioFileDecoder::Outcome::refused)
            return false;

        // Must stay declared above the lock: locals are destroyed in reverse order, so the old
        // buffer held by replaced is let go only after the lock has been released.
        SharedAudioBuffer audio, replaced;

        if (decoded.outcome == AudioFileDecoder::Outcome::decoded)
            audio = std::make_shared<const juce::AudioBuffer<float>> (std::move (decoded.audio));

        const juce::ScopedLock lock (sourceLock);

        if (audio == nullptr)
        {
            // Only the flag and the results go here; the slot keeps its previous audio pointer and
            // path, so loaded is what tells whether the audio counts.
            slot.loaded = false;
            tonvo::processor::dropResults (slot);
            return false;
        }

        replaced = std::move (slot.audio);
        slot.audio = std::move (audio);
        slot.sampleRate = decoded.sampleRate;
        slot.filePath = filePath;
        slot.loaded = true;
        // The results describe the previous audio. Dropping them under the same lock as the swap
        // means no holder of the lock finds new audio paired with old results.
        tonvo::processor::dropResults (slot);

        // Resolved at compile time, so the stem slot type needs no loadCount. Only successful
        // loads are counted; refused and failed ones returned earlier.
        if constexpr (std::is_same_v<Slot, ReferenceSlot>)
            ++slot.loadCount;

        return true;
    }
}

//==============================================================================
bool TonvoAudioProcessor::loadStemFile (int slot, const juce::String& filePath)
{
    // Accepts 0 up to size - 1, so a negative slot is rejected before the cast to size_t could
    // turn it into a huge index.
    if (! juce::isPositiveAndBelow (slot, (int) stemSlots.size()))
        return false;

    return decodeIntoSlot (fileDecoder, sourceLock, stemSlots[(size_t) slot], filePath);
}

bool TonvoAudioProcessor::loadReferenceFile (int slot, const juce::String& filePath)
{
    if (! juce::isPositiveAndBelow (slot, (int) referenceSlots.size()))
        return false;

    return decodeIntoSlot (fileDecoder, sourceLock, referenceSlots[(size_t) slot], filePath);
}

void TonvoAudioProcessor::clearReference (int slot)
{
    if (! juce::isPositiveAndBelow (slot, (int) referenceSlots.size()))
        return;

    // Declared before the lock for the same reason as in decodeIntoSlot: the audio is let go once
    // the lock is free.
    SharedAudioBuffer released;
    const juce::ScopedLock lock (sourceLock);
    auto& reference = referenceSlots[(size_t) slot];

    released = std::move (reference.audio);
    reference.loaded = false;
    tonvo::processor::dropResults (reference);

    // Cleared too, or the state would save the removed reference and reload it with
    // the project.
    reference.filePath.clear();
    reference.note.clear();
}

void TonvoAudioProcessor::setReferenceNote (int slot, const juce::String& text)
{
    if (! juce::isPositiveAndBelow (slot, (int) referenceSlots.size()))
        return;

    // Trimmed before the lock is taken, to keep the locked part down to one assignment. A note of
    // nothing but spaces is stored as empty.
    const auto note = trimmedText (text);
    const juce::ScopedLock lock (sourceLock);
    referenceSlots[(size_t) slot].note = note;
}

//==============================================================================
AudioAnalysis TonvoAudioProcessor::analyzeBuffer (const juce::AudioBuffer<float>& buffer, double bufferSampleRate,
                                                  MeasurementCoreV2::Snapshot& result, SourceKind sourceKind,
                                                  const juce::String& sourceId, std::int64_t startSample)
{
    // Reset first, so a buffer without audio hands the caller an empty snapshot and not the values
    // of an earlier run.
    result = MeasurementCoreV2::Snapshot();
    const ChannelPair pair (buffer, bufferSampleRate);

    if (pair.count == 0)
        return AudioAnalysis();

    // 30 seconds from the start sample, or the whole buffer for a negative start.
    const std::int64_t length = buffer.getNumSamples();
    std::int64_t first = 0, count = length;

    if (startSample >= 0)
    {
        // At 44100 Hz this is 1,323,000 samples. The cap keeps the product within what llround can
        // return for an extreme rate, and the minimum of 1 keeps a tiny rate from giving an empty
        // window.
        const auto window = std::max ((std::int64_t) 1, (std::int64_t) std::llround (std::min (30.0 * bufferSampleRate, 1.0e15)));
        // A start past the end falls back to the last sample: with 1000 samples and a start of
        // 5000, first is 999 and count is 1.
        first = std::min (startSample, length - 1);
        count = std::min (length - first, window);
    }

    CaptureIdentity identity;
    identity.sourceKind = (std::uint8_t) sourceKind;
    identity.sourceId = sourceId.toStdString();
    // Records the start after clamping, counted within this buffer; -1 marks an analysis of the
    // whole buffer.
    identity.transportStartSample = startSample >= 0 ? first : -1;
    identity.transportEndSample = -1;

    // The second pointer is moved along only if it exists, since adding an offset to null is
    // undefined.
    const float* window[2] = { pair.channels[0] + first, pair.channels[1] != nullptr ? pair.channels[1] + first : nullptr };
    result = MeasurementCoreV2::analyseBuffer (window, pair.count, count, bufferSampleRate, identity,
                                               offlineEngineConfig (count, bufferSampleRate));

    // Copied after the measurement has finished, so the record carries the genre and skill
    // selected at that point, not those at the call.
    const auto [selectedGenre, skill] = copyGenreAndSkill();
    return makeAudioAnalysis (result, selectedGenre, skill);
}

AudioAnalysis TonvoAudioProcessor::analyzeBufferToAnalysis (const juce::AudioBuffer<float>& buffer, double bufferSampleRate,
                                                            std::int64_t startSample)
{
    // analyzeBuffer needs somewhere to put the full snapshot; here only the record made from it is
    // returned.
    MeasurementCoreV2::Snapshot discarded;
    return analyzeBuffer (buffer, bufferSampleRate, discarded, SourceKind::offlineBuffer, {}, startSample);
}

juce::String TonvoAudioProcessor::detectMusicalKey (const juce::AudioBuffer<float>& buffer, double bufferSampleRate) const
{
    const ChannelPair pair (buffer, bufferSampleRate);

    if (pair.count == 0)
        return tonvo::analyzer::texts::unknownKey;

    // Reads the buffer from its first sample to its last, without the 30 second window of
    // analyzeBuffer.
    const auto key = estimateKey (pair.channels, pair.count, buffer.getNumSamples(), bufferSampleRate);
    return key.valid ? juce::String (key.keyName) : juce::String (tonvo::analyzer::texts::unknownKey);
}

float TonvoAudioProcessor::detectTempoBpm (const juce::AudioBuffer<float>& buffer, double bufferSampleRate) const
{
    const ChannelPair pair (buffer, bufferSampleRate);

    if (pair.count == 0)
        return 0.0f;

    const auto tempo = estimateTempo (pair.channels, pair.count, buffer.getNumSamples(), bufferSampleRate);
    // 0 stands for no tempo, both for an estimate that is not valid and for a buffer without
    // audio.
    return tempo.valid ? tempo.bpm : 0.0f;
}
