// The audio file decoder against damaged and lying files: MP3 frames whose side
// information is garbage, a compressed header that claims hours of audio in a few
// kilobytes, files that end before their header says, and paths that are not files.

#include "processor/AudioFileDecoder.h"

#include "tests/processor/AudioFileFixtures.h"
#include "tests/processor/ProcessorTestRig.h"
#include "tests/processor/SlotAudio.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <sys/resource.h>
#include <sys/stat.h>
#include <vector>

using tonvo::processor::AudioFileDecoder;
using tonvo::test::AudioFileFixtures;
using Outcome = AudioFileDecoder::Outcome;

namespace
{
    juce::File writeBytes (const juce::String& name, const std::vector<std::uint8_t>& bytes)
    {
        const auto target = AudioFileFixtures::file (name);
        target.getParentDirectory().createDirectory();
        EXPECT_TRUE (target.replaceWithData (bytes.data(), bytes.size()));
        return target;
    }

    std::vector<std::uint8_t> bytesOf (const juce::File& file)
    {
        juce::MemoryBlock data;
        EXPECT_TRUE (file.loadFileAsData (data));
        const auto* begin = static_cast<const std::uint8_t*> (data.getData());
        return { begin, begin + data.getSize() };
    }

    bool allFinite (const juce::AudioBuffer<float>& audio)
    {
        for (int ch = 0; ch < audio.getNumChannels(); ++ch)
            for (int i = 0; i < audio.getNumSamples(); ++i)
                if (! std::isfinite (audio.getSample (ch, i)))
                    return false;

        return true;
    }

    /** MPEG-1 layer III frames at 44.1 kHz and 128 kbit/s (417 bytes each), joint stereo
        with intensity and mid/side stereo switched on, whose side information and main
        data are seeded noise: the frames a damaged file holds, which send a decoder's
        intensity-stereo step through scale factors and band limits it never checked. */
    std::vector<std::uint8_t> damagedIntensityStereoMp3 (int frames, juce::int64 seed)
    {
        juce::Random random (seed);
        std::vector<std::uint8_t> bytes;

        for (int f = 0; f < frames; ++f)
        {
            for (std::uint8_t b : { 0xff, 0xfb, 0x90, 0x74 })
                bytes.push_back (b);

            for (int i = 4; i < 417; ++i)
                bytes.push_back ((std::uint8_t) random.nextInt (256));
        }

        return bytes;
    }

    long peakResidentKilobytes()
    {
        rusage usage {};
        ::getrusage (RUSAGE_SELF, &usage);
        return usage.ru_maxrss;
    }
}

//==============================================================================
TEST (AudioFileDecoder, DamagedMp3FramesDecodeToFiniteSamplesOrFailWithoutACrash)
{
    int decoded = 0;

    // Two and a bit frames, as small as the damaged files found in the field (949 bytes),
    // then longer runs of the same damage.
    for (const int frames : { 2, 3, 8, 40 })
    {
        for (juce::int64 seed = 1; seed <= 48; ++seed)
        {
            auto bytes = damagedIntensityStereoMp3 (frames, seed * 7919 + frames);

            if (frames == 2)
                bytes.resize (949, 0x55);

            const auto file = writeBytes ("damaged-" + juce::String (frames) + "-" + juce::String (seed) + ".mp3", bytes);
            const auto result = tonvo::test::decodeWhole (file);

            if (result.outcome == Outcome::decoded)
            {
                ++decoded;
                EXPECT_EQ (result.sampleRate, 44100.0);
                EXPECT_EQ (result.audio.getNumChannels(), 2);
                EXPECT_GT (result.audio.getNumSamples(), 0);
                EXPECT_TRUE (allFinite (result.audio)) << file.getFileName();
            }
        }
    }

    // The frames are well formed on the outside, so most of them decode (to noise).
    EXPECT_GT (decoded, 0);
}

TEST (AudioFileDecoder, RandomBytesNamedMp3AreNotDecodedAsNoise)
{
    for (juce::int64 seed = 1; seed <= 24; ++seed)
    {
        const auto file = AudioFileFixtures::garbage ("noise" + juce::String (seed) + ".mp3", 1024 * (int) seed, seed + 100);
        EXPECT_EQ (tonvo::test::decodeWhole (file).outcome, Outcome::refused) << file.getFileName();
    }
}

TEST (AudioFileDecoder, AnMp3DecodesWithItsRateChannelsAndLength)
{
    const auto tone = AudioFileFixtures::sine (2, 48000, 48000.0, 440.0);
    const auto mp3 = AudioFileFixtures::file ("tone.mp3");
    ASSERT_TRUE (AudioFileFixtures::writeMp3 (mp3, tone, 48000.0)) << "needs ffmpeg with libmp3lame";

    const auto result = tonvo::test::decodeWhole (mp3);
    ASSERT_EQ (result.outcome, Outcome::decoded);
    EXPECT_EQ (result.sampleRate, 48000.0);
    ASSERT_EQ (result.audio.getNumChannels(), 2);
    EXPECT_NEAR (result.audio.getNumSamples(), 48000, 1152) << "gapless decoding drops the encoder's padding";
    EXPECT_NEAR (result.audio.getRMSLevel (0, 4800, 38400), 0.5 / std::sqrt (2.0), 0.02);

    // The same stream without the extension is still found by its frames, and a WAV
    // named .mp3 by its header.
    const auto unnamed = writeBytes ("tone-without-extension", bytesOf (mp3));
    EXPECT_EQ (tonvo::test::decodeWhole (unnamed).outcome, Outcome::decoded);

    const auto wav = AudioFileFixtures::file ("really-a-wave.wav");
    ASSERT_TRUE (AudioFileFixtures::write (wav, tone, 48000.0));
    const auto misnamed = writeBytes ("really-a-wave.mp3", bytesOf (wav));
    const auto fromWav = tonvo::test::decodeWhole (misnamed);
    ASSERT_EQ (fromWav.outcome, Outcome::decoded);
    EXPECT_EQ (fromWav.audio.getNumSamples(), 48000);
}

//==============================================================================
TEST (AudioFileDecoder, ACompressedHeaderClaimingHoursInSixtyFiveKilobytesIsNotAllocated)
{
    // A FLAC of 65 kB of noise whose stream information claims an hour, or beyond the
    // two-hour cap: a decoder that trusts it asks for gigabytes before it reads a sample.
    const auto noise = AudioFileFixtures::signal (2, 16000, [] (int i, int ch) {
        return (float) (((i * 7919 + ch * 104729) % 2001) - 1000) / 1000.0f * 0.9f; });
    const auto honest = AudioFileFixtures::file ("honest.flac");
    ASSERT_TRUE (AudioFileFixtures::write (honest, noise, 44100.0));

    const auto original = bytesOf (honest);
    ASSERT_GT (original.size(), 40u);
    ASSERT_EQ (std::string ((const char*) original.data(), 4), "fLaC");
    EXPECT_NEAR ((double) original.size(), 65000.0, 20000.0);

    // STREAMINFO follows the 4-byte block header; its bytes 13 to 17 end in the 36-bit
    // total sample count.
    auto claiming = [&] (std::uint64_t claimed, const juce::String& name)
    {
        auto bytes = original;
        auto* info = bytes.data() + 8;
        info[13] = (std::uint8_t) ((info[13] & 0xf0) | ((claimed >> 32) & 0x0f));
        info[14] = (std::uint8_t) (claimed >> 24);
        info[15] = (std::uint8_t) (claimed >> 16);
        info[16] = (std::uint8_t) (claimed >> 8);
        info[17] = (std::uint8_t) claimed;
        return writeBytes (name, bytes);
    };

    const struct
    {
        const char* what;
        std::uint64_t claimed;
        Outcome outcome;
    } cases[] = {
        { "an hour: the file ends hours before its header says", 44100ull * 3600, Outcome::failed },
        { "345,600,000 samples, beyond two hours at 44.1 kHz", 345'600'000, Outcome::refused },
    };

    ASSERT_EQ (tonvo::test::decodeWhole (honest).outcome, Outcome::decoded);

    for (const auto& c : cases)
    {
        const auto liar = claiming (c.claimed, "liar.flac");
        const auto before = peakResidentKilobytes();
        const auto started = std::chrono::steady_clock::now();
        const auto result = tonvo::test::decodeWhole (liar);
        const auto elapsed = std::chrono::steady_clock::now() - started;

        EXPECT_EQ (result.outcome, c.outcome) << c.what;
        EXPECT_EQ (result.audio.getNumSamples(), 0) << c.what;
        EXPECT_LT (peakResidentKilobytes() - before, 100 * 1024) << c.what << ": kilobytes of peak memory the decode added";
        EXPECT_LT (elapsed, std::chrono::seconds (5)) << c.what << ": a generous guard: the padding is not read to the claimed end";
    }
}

TEST (AudioFileDecoder, AFileThatEndsEarlyIsHandledAsTheLoadRulesSay)
{
    tonvo::test::ProcessorRig rig;
    auto& processor = *rig.processor;
    const auto tone = AudioFileFixtures::sine (2, 96000, 48000.0, 440.0);

    // A WAV cut a few bytes short loses only its last frame's worth: the file's reader
    // pads the missing bytes, as it always has.
    const auto wav = AudioFileFixtures::file ("whole.wav");
    ASSERT_TRUE (AudioFileFixtures::write (wav, tone, 48000.0));
    const auto nearlyWhole = AudioFileFixtures::truncated (wav, wav.getSize() - 3, "nearly-whole.wav");
    ASSERT_TRUE (processor.loadStemFile (0, nearlyWhole.getFullPathName()));
    EXPECT_EQ (processor.sources().getStemSlot (0).loaded, true);

    // An MP3 cut after its first second keeps the frames that are there.
    const auto mp3 = AudioFileFixtures::file ("whole.mp3");
    ASSERT_TRUE (AudioFileFixtures::writeMp3 (mp3, tone, 48000.0));
    const auto half = AudioFileFixtures::truncated (mp3, mp3.getSize() / 2, "half.mp3");
    const auto halfDecoded = tonvo::test::decodeWhole (half);
    ASSERT_EQ (halfDecoded.outcome, Outcome::decoded);
    EXPECT_NEAR (halfDecoded.audio.getNumSamples(), 48000, 2400);

    // A FLAC whose samples stop long before its header's count fails: the slot is not
    // loaded, not analysed, and keeps its old path, as any failed decode does.
    const auto flac = AudioFileFixtures::file ("whole.flac");
    ASSERT_TRUE (AudioFileFixtures::write (flac, tone, 48000.0));
    ASSERT_TRUE (processor.loadStemFile (1, flac.getFullPathName()));

    auto bytes = bytesOf (flac);
    auto* info = bytes.data() + 8;
    const std::uint64_t claimed = 48000ull * 600;  // ten minutes
    info[13] = (std::uint8_t) ((info[13] & 0xf0) | ((claimed >> 32) & 0x0f));
    info[14] = (std::uint8_t) (claimed >> 24);
    info[15] = (std::uint8_t) (claimed >> 16);
    info[16] = (std::uint8_t) (claimed >> 8);
    info[17] = (std::uint8_t) claimed;
    const auto shortFlac = writeBytes ("ends-early.flac", bytes);

    EXPECT_FALSE (processor.loadStemFile (1, shortFlac.getFullPathName()));
    const auto slot = processor.sources().getStemSlot (1);
    EXPECT_FALSE (slot.loaded);
    EXPECT_FALSE (slot.analysed);
    EXPECT_EQ (slot.filePath, flac.getFullPathName());
}

TEST (AudioFileDecoder, OnlyRegularFilesAreOpened)
{
    const auto folder = AudioFileFixtures::file ("folder.wav");
    ASSERT_TRUE (folder.createDirectory());

    const auto tone = AudioFileFixtures::file ("tone.wav");
    ASSERT_TRUE (AudioFileFixtures::write (tone, AudioFileFixtures::sine (1, 4800, 48000.0, 440.0), 48000.0));
    const auto link = AudioFileFixtures::file ("link.wav");
    ASSERT_EQ (::symlink (tone.getFullPathName().toRawUTF8(), link.getFullPathName().toRawUTF8()), 0);

    const auto pipe = AudioFileFixtures::file ("pipe.wav");
    ASSERT_EQ (::mkfifo (pipe.getFullPathName().toRawUTF8(), 0600), 0);

    const auto started = std::chrono::steady_clock::now();
    EXPECT_EQ (tonvo::test::decodeWhole (pipe).outcome, Outcome::refused);
    EXPECT_LT (std::chrono::steady_clock::now() - started, std::chrono::milliseconds (100));

    EXPECT_EQ (tonvo::test::decodeWhole (folder).outcome, Outcome::refused);
    EXPECT_EQ (tonvo::test::decodeWhole (AudioFileFixtures::file ("missing.wav")).outcome, Outcome::refused);
    EXPECT_EQ (tonvo::test::decodeWhole (link).outcome, Outcome::decoded) << "a link to a file the user chose is followed";
}
