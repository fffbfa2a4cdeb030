#pragma once

#include "tests/support/TestSandbox.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <cmath>
#include <functional>
#include <memory>

namespace tonvo::test
{

//==============================================================================
/** Audio files for the stem and reference tests, written into the case's sandbox by
    JUCE's own writers (and ffmpeg for MP3, which JUCE cannot write). */
struct AudioFileFixtures
{
    /** A file in the sandbox, not yet created. */
    static juce::File file (const juce::String& name)
    {
        return juce::File ((TestSandbox::caseFolder() / "audio").string()).getChildFile (name);
    }

    /** A buffer of the signal (sample index, channel) -> value. */
    static juce::AudioBuffer<float> signal (int channels, int samples, const std::function<float (int, int)>& value)
    {
        juce::AudioBuffer<float> buffer (channels, samples);

        for (int ch = 0; ch < channels; ++ch)
            for (int i = 0; i < samples; ++i)
                buffer.setSample (ch, i, value (i, ch));

        return buffer;
    }

    /** A sine of the given frequency and peak level in every channel. */
    static juce::AudioBuffer<float> sine (int channels, int samples, double rate, double hz, double amplitude = 0.5)
    {
        return signal (channels, samples, [=] (int i, int) { return (float) (amplitude * std::sin (2.0 * M_PI * hz * i / rate)); });
    }

    /** Writes the buffer with the format named by the file's extension (.wav, .aiff,
        .flac, .ogg); false when it could not be written. */
    static bool write (const juce::File& target, const juce::AudioBuffer<float>& buffer, double rate, int bits = 16)
    {
        juce::AudioFormatManager formats;
        formats.registerBasicFormats();
        auto* format = formats.findFormatForFileExtension (target.getFileExtension());

        if (format == nullptr || ! target.getParentDirectory().createDirectory())
            return false;

        target.deleteFile();
        auto stream = std::make_unique<juce::FileOutputStream> (target);

        if (! stream->openedOk())
            return false;

        const int quality = target.hasFileExtension ("ogg") ? 5 : 0;
        std::unique_ptr<juce::AudioFormatWriter> writer (format->createWriterFor (stream.get(), rate, (unsigned int) buffer.getNumChannels(),
                                                                                  bits, {}, quality));
        if (writer == nullptr)
            return false;

        stream.release();
        return writer->writeFromAudioSampleBuffer (buffer, 0, buffer.getNumSamples());
    }

    /** An MP3 of the buffer (through a WAV and ffmpeg); false when ffmpeg failed. */
    static bool writeMp3 (const juce::File& target, const juce::AudioBuffer<float>& buffer, double rate)
    {
        const auto wav = target.withFileExtension ("source.wav");

        if (! write (wav, buffer, rate))
            return false;

        juce::ChildProcess ffmpeg;
        const juce::StringArray command { "ffmpeg", "-nostdin", "-loglevel", "error", "-y", "-i", wav.getFullPathName(),
                                          "-codec:a", "libmp3lame", "-b:a", "128k", target.getFullPathName() };

        if (! ffmpeg.start (command) || ! ffmpeg.waitForProcessToFinish (60000))
            return false;

        return ffmpeg.getExitCode() == 0 && target.existsAsFile();
    }

    /** A copy of the file's first `bytes` bytes under a new name. */
    static juce::File truncated (const juce::File& source, std::int64_t bytes, const juce::String& name)
    {
        juce::MemoryBlock data;
        source.loadFileAsData (data);
        const auto copy = source.getSiblingFile (name);
        copy.replaceWithData (data.getData(), (size_t) juce::jmin ((std::int64_t) data.getSize(), bytes));
        return copy;
    }

    /** A file of seeded random bytes. */
    static juce::File garbage (const juce::String& name, int bytes, juce::int64 seed)
    {
        juce::Random random (seed);
        juce::MemoryBlock data ((size_t) bytes);

        for (size_t i = 0; i < data.getSize(); ++i)
            data[i] = (char) random.nextInt (256);

        const auto target = file (name);
        target.getParentDirectory().createDirectory();
        target.replaceWithData (data.getData(), data.getSize());
        return target;
    }
};

} // namespace tonvo::test
