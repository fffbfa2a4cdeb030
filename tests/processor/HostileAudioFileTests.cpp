// Audio files that fuzzing and hostile projects brought: headers cut short, chunk sizes
// of gigabytes, rates and lengths no real file has, and gigabytes of zeros. Each is a
// case with its bytes; each ends at once, in little memory, with the load refused (the
// slot as it was) or a sane result, and the limits every file is held to.

#include "processor/AudioFileDecoder.h"

#include "tests/processor/AudioFileFixtures.h"
#include "tests/processor/ProcessorTestRig.h"
#include "tests/processor/SlotAudio.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>
#include <vector>

using tonvo::processor::StemSlot;

using tonvo::processor::AudioFileDecoder;
using tonvo::test::AudioFileFixtures;
using Outcome = AudioFileDecoder::Outcome;

namespace
{
using Bytes = std::vector<std::uint8_t>;

/** The case's bytes as a file, then zeros (holes: no disk is used) up to `size`. */
juce::File sparseFile (const juce::String& name, const Bytes& bytes, std::int64_t size = 0)
{
    const auto target = AudioFileFixtures::file (name);
    target.getParentDirectory().createDirectory();
    const int fd = ::open (target.getFullPathName().toRawUTF8(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    EXPECT_GE (fd, 0);
    EXPECT_EQ (::write (fd, bytes.data(), bytes.size()), (ssize_t) bytes.size());
    EXPECT_EQ (::ftruncate (fd, (off_t) std::max (size, (std::int64_t) bytes.size())), 0);
    ::close (fd);
    return target;
}

void put16 (Bytes& b, std::uint32_t v)
{
    b.push_back ((std::uint8_t) v);
    b.push_back ((std::uint8_t) (v >> 8));
}
void put32 (Bytes& b, std::uint32_t v)
{
    put16 (b, v & 0xffff);
    put16 (b, v >> 16);
}
void putText (Bytes& b, const char* text) { b.insert (b.end(), text, text + std::strlen (text)); }

/** A canonical 44-byte WAV header of integer PCM (or float) samples. */
Bytes waveHeader (int channels, std::uint32_t rate, int bits, std::uint64_t dataBytes, bool isFloat = false)
{
    const auto size32 = (std::uint32_t) std::min<std::uint64_t> (dataBytes, 0xffffffffu - 36);
    Bytes b;
    putText (b, "RIFF");
    put32 (b, 36 + size32);
    putText (b, "WAVEfmt ");
    put32 (b, 16);
    put16 (b, isFloat ? 3 : 1);
    put16 (b, (std::uint32_t) channels);
    put32 (b, rate);
    put32 (b, (std::uint32_t) ((std::uint64_t) rate * (std::uint64_t) channels * (std::uint64_t) bits / 8));
    put16 (b, (std::uint32_t) (channels * bits / 8));
    put16 (b, (std::uint32_t) bits);
    putText (b, "data");
    put32 (b, size32);
    return b;
}

long peakResidentKilobytes()
{
    rusage usage {};
    ::getrusage (RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

/** Runs the load into stem 0 of a fresh processor; its time, the peak memory it
        added, and whether it loaded. */
struct Attempt
{
    bool loaded = false;
    double seconds = 0.0;
    long addedKilobytes = 0;
    StemSlot slot;
};

Attempt loadAsStem (const juce::File& file)
{
    tonvo::test::ProcessorRig rig;
    Attempt attempt;
    const auto before = peakResidentKilobytes();
    const auto started = std::chrono::steady_clock::now();
    attempt.loaded = rig.processor->loadStemFile (0, file.getFullPathName());
    attempt.seconds = std::chrono::duration<double> (std::chrono::steady_clock::now() - started).count();
    attempt.addedKilobytes = peakResidentKilobytes() - before;
    attempt.slot = rig.processor->sources().getStemSlot (0);
    return attempt;
}

// Every case must end at once and in little memory, under the sanitizers too.
constexpr double atOnceSeconds = 1.0;
constexpr long littleMemoryKilobytes = 300 * 1024;
}

//==============================================================================
TEST (HostileAudioFiles, TheFuzzingFindingsAreRefusedAtOnceInLittleMemory)
{
    struct Case
    {
        const char* what;
        juce::String name;
        Bytes bytes;
        std::int64_t size = 0; // zeros up to here
    };

    // 1,800 bytes after a "bext" chunk that claims 1.9 GB.
    Bytes bext { 0x52, 0x49, 0x46, 0x46, 0x92, 0x81, 0x00, 0x00, 0x57, 0x41, 0x56, 0x45, 0x62, 0x65, 0x78, 0x74, 0x66, 0x6d, 0xa3, 0x74 };
    auto bextAndMore = bext;
    bextAndMore.resize (1800, 0x20);

    const Case cases[] = {
        // The framework's reader loaded an enumeration value of 256 from the mask of an
        // extensible format chunk that was cut short (undefined behaviour).
        { "a WAV whose extensible format chunk is cut short (24 bytes)", "extensible.wav", { 0x52, 0x49, 0x46, 0x46, 0x92, 0x81, 0x00, 0x00, 0x57, 0x41, 0x56, 0x45, 0x66, 0x6d, 0x74, 0x20, 0x28, 0x00, 0x00, 0x00, 0xfe, 0xff, 0x01, 0x44 } },
        // It callocked 1,956,867,431 bytes before refusing; the longer variant reached
        // 2.17 GB and 6.3 s under the address sanitizer.
        { "a WAV whose bext chunk claims 0x74a36d66 bytes (20 bytes)", "bext.wav", bext },
        { "the same with 1,800 bytes after the chunk header", "bext-long.wav", bextAndMore },
        // The engine sized its true-peak buffers from the rate: 6.6 s and 3.4 GB.
        { "a valid PCM WAV of 64 samples at 1,744,809,028 Hz", "fast.wav", []
          {
              auto b = waveHeader (1, 1'744'809'028u, 16, 128);
              b.resize (b.size() + 128, 0);
              return b; }() },
        // FLAC's metadata scan read all of it, and the MP3 probe again: 54.9 s.
        { "4 GB of zeros named .wav", "zeros.wav", {}, 4ll << 30 },
        { "4 GB of zeros named .flac", "zeros.flac", {}, 4ll << 30 },
        { "4 GB of zeros named .mp3", "zeros.mp3", {}, 4ll << 30 },
        { "a FLAC stream header and 4 GB of zeros", "lost.flac", []
          {
              Bytes b { 'f', 'L', 'a', 'C', 0x80, 0, 0, 34, 0x10, 0x00, 0x10, 0x00, 0, 0, 0, 0, 0, 0 };
              // 48 kHz, 2 channels, 16 bits, 28,800,000 samples.
              const std::uint64_t v = (48000ull << 44) | (1ull << 41) | (15ull << 36) | 28'800'000ull;
              for (int i = 7; i >= 0; --i)
                  b.push_back ((std::uint8_t) (v >> (8 * i)));
              b.resize (8 + 34, 0);
              return b; }(),
          4ll << 30 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const auto file = sparseFile (c.name, c.bytes, c.size);
        const auto attempt = loadAsStem (file);

        EXPECT_FALSE (attempt.loaded);
        EXPECT_FALSE (attempt.slot.loaded);
        EXPECT_EQ (attempt.slot.filePath, "") << "the slot stays as it was";
        EXPECT_LT (attempt.seconds, atOnceSeconds);
        EXPECT_LT (attempt.addedKilobytes, littleMemoryKilobytes);
    }
}

TEST (HostileAudioFiles, EightChannelsOfSilenceAtAMegahertzAreRefusedAndAtNinetySixKilohertzLoad)
{
    // 8 channels x 1,174,888 samples of silence, a few kilobytes as FLAC: at 1,048,565 Hz
    // the reference analysis spent 3.9 s in the display spectrum.
    juce::AudioBuffer<float> silence (8, 1'174'888);
    silence.clear();
    const auto honest = AudioFileFixtures::file ("silence.flac");
    ASSERT_TRUE (AudioFileFixtures::write (honest, silence, 96000.0));

    juce::MemoryBlock data;
    ASSERT_TRUE (honest.loadFileAsData (data));
    Bytes bytes ((const std::uint8_t*) data.getData(), (const std::uint8_t*) data.getData() + data.getSize());
    ASSERT_EQ (std::memcmp (bytes.data(), "fLaC", 4), 0);
    EXPECT_LT (bytes.size(), 64u * 1024u);

    // The stream information's 20-bit rate (its bytes 10 to 12, after the 4-byte block
    // header) raised; the frames keep their own rate code, and the file its length.
    auto withRate = [bytes] (std::uint32_t rate, const juce::String& name) mutable
    {
        auto* info = bytes.data() + 8;
        info[10] = (std::uint8_t) (rate >> 12);
        info[11] = (std::uint8_t) (rate >> 4);
        info[12] = (std::uint8_t) (((rate & 0x0f) << 4) | (info[12] & 0x0f));
        return sparseFile (name, bytes);
    };

    const auto refused = loadAsStem (withRate (1'048'565, "megahertz.flac"));
    EXPECT_FALSE (refused.loaded);
    EXPECT_LT (refused.seconds, atOnceSeconds);

    const auto highest = loadAsStem (withRate (384'000, "384k.flac"));
    ASSERT_TRUE (highest.loaded) << "the rate is what is refused";
    EXPECT_EQ (highest.slot.sampleRate, 384000.0);

    const auto loaded = loadAsStem (honest);
    ASSERT_TRUE (loaded.loaded);
    EXPECT_EQ (loaded.slot.audio->getNumChannels(), 8);
    EXPECT_EQ (loaded.slot.audio->getNumSamples(), 1'174'888);
    EXPECT_EQ (loaded.slot.sampleRate, 96000.0);
}

//==============================================================================
TEST (HostileAudioFiles, RatesFromEightTo768KilohertzAndUpToEightChannelsLoad)
{
    struct Case
    {
        int channels;
        std::uint32_t rate;
        bool loads;
    };

    const Case cases[] = {
        { 1, 8000, true },
        { 1, 7999, false },
        { 2, 768000, true },
        { 2, 768001, false },
        { 8, 48000, true },
        { 9, 48000, false },
        { 2, 44100, true },
        { 1, 0, false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (std::to_string (c.channels) + " channels at " + std::to_string (c.rate) + " Hz");
        const std::uint32_t samples = 4800;
        auto bytes = waveHeader (c.channels, c.rate, 16, (std::uint64_t) samples * (std::uint64_t) c.channels * 2);
        bytes.resize (bytes.size() + (size_t) samples * (size_t) c.channels * 2, 0x11);
        const auto attempt = loadAsStem (sparseFile ("limits.wav", bytes));

        EXPECT_EQ (attempt.loaded, c.loads);

        if (c.loads)
        {
            EXPECT_EQ (attempt.slot.audio->getNumChannels(), c.channels);
            EXPECT_EQ (attempt.slot.audio->getNumSamples(), samples);
            EXPECT_EQ (attempt.slot.sampleRate, (double) c.rate);
        }
    }
}

TEST (HostileAudioFiles, FilesBeyondTheTwoHourCapAreRefusedBeforeTheyAreRead)
{
    // Sparse WAV files whose headers and sizes agree. Two hours at 48 kHz is the most
    // samples a file may hold (345,600,000 per channel), and two hours the most at any
    // rate: the analyses' work lists grow with the seconds.
    struct Case
    {
        const char* what;
        std::uint32_t rate;
        std::uint64_t samples;
    };

    const Case cases[] = {
        { "one sample beyond 345,600,000 at 48 kHz", 48000, 345'600'001 },
        { "one hour and a sample at 96 kHz", 96000, 345'600'001 },
        { "two hours and a sample at 8 kHz", 8000, 57'600'001 },
        { "four hours at 44.1 kHz", 44100, 635'040'000 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const auto header = waveHeader (1, c.rate, 16, c.samples * 2);
        const auto attempt = loadAsStem (sparseFile ("long.wav", header, (std::int64_t) (header.size() + c.samples * 2)));
        EXPECT_FALSE (attempt.loaded);
        EXPECT_LT (attempt.seconds, atOnceSeconds);
    }

    EXPECT_EQ (AudioFileDecoder::maximumSamplesAt (48000.0), 345'600'000);
    EXPECT_EQ (AudioFileDecoder::maximumSamplesAt (96000.0), 345'600'000);
    EXPECT_EQ (AudioFileDecoder::maximumSamplesAt (8000.0), 57'600'000);
    EXPECT_EQ (AudioFileDecoder::maximumSamplesAt (44100.0), 317'520'000);

    // At the cap, a file loads (read through as the load does: a few seconds of zeros
    // at 8 kHz).
    const auto header = waveHeader (1, 8000, 8, 57'600'000);
    const auto atCap = AudioFileDecoder::load (sparseFile ("at-cap.wav", header, (std::int64_t) header.size() + 57'600'000));
    ASSERT_EQ (atCap.outcome, Outcome::decoded);
    EXPECT_EQ (atCap.audio->getNumSamples(), 57'600'000);
}

//==============================================================================
TEST (HostileAudioFiles, TheContainerIsToldByItsFirstBytesNotItsName)
{
    const auto tone = AudioFileFixtures::sine (2, 4800, 48000.0, 440.0);

    for (const char* written : { "t.wav", "t.aiff", "t.flac", "t.ogg" })
    {
        const auto file = AudioFileFixtures::file (written);
        ASSERT_TRUE (AudioFileFixtures::write (file, tone, 48000.0)) << written;

        for (const char* named : { ".wav", ".aiff", ".flac", ".ogg", ".mp3", "" })
        {
            const auto renamed = AudioFileFixtures::file (juce::String ("renamed") + named);
            ASSERT_TRUE (file.copyFileTo (renamed));
            const auto decoded = tonvo::test::decodeWhole (renamed);
            EXPECT_EQ (decoded.outcome, Outcome::decoded) << written << " named " << named;
            EXPECT_NEAR (decoded.audio.getNumSamples(), 4800, 1200) << written << " named " << named;
            renamed.deleteFile();
        }
    }
}

TEST (HostileAudioFiles, AReadingOfAFileThatChangedOnDiskFailsAndTheReportsLeaveItOut)
{
    tonvo::test::ProcessorRig rig;
    auto& processor = *rig.processor;
    const auto file = AudioFileFixtures::file ("changing.wav");
    ASSERT_TRUE (AudioFileFixtures::write (file, AudioFileFixtures::sine (2, 3 * 48000, 48000.0, 440.0), 48000.0));
    ASSERT_TRUE (processor.loadStemFile (0, file.getFullPathName()));
    ASSERT_TRUE (processor.loadReferenceFile (0, file.getFullPathName()));

    // Cut in place: the slots still hold the file open, but its samples are gone.
    const int fd = ::open (file.getFullPathName().toRawUTF8(), O_WRONLY);
    ASSERT_GE (fd, 0);
    ASSERT_EQ (::ftruncate (fd, 1000), 0);
    ::close (fd);

    EXPECT_TRUE (tonvo::test::audioOf (processor.sources().getStemSlot (0).audio).getNumSamples() == 0);
    EXPECT_EQ (processor.buildStemsAnalysisText(), "STEMS ANALYSIS\n==============\n\n");
    EXPECT_FALSE (processor.sources().getStemSlot (0).loaded) << "no longer loaded, as after a failed decode";
    EXPECT_EQ (processor.analyzeReference (0), "");
    EXPECT_FALSE (processor.sources().getReferenceSlot (0).loaded);
    EXPECT_EQ (processor.buildFullMixAnalysisText(), "No stems loaded.");

    // A file replaced by a new one under the same name is not: the slot reads the file
    // it loaded, held open.
    ASSERT_TRUE (AudioFileFixtures::write (file, AudioFileFixtures::sine (2, 3 * 48000, 48000.0, 440.0), 48000.0));
    ASSERT_TRUE (processor.loadStemFile (1, file.getFullPathName()));
    const auto moved = AudioFileFixtures::file ("moved.wav");
    ASSERT_TRUE (file.moveFileTo (moved));
    ASSERT_TRUE (AudioFileFixtures::write (file, AudioFileFixtures::sine (1, 100, 48000.0, 440.0), 48000.0));
    EXPECT_EQ (tonvo::test::audioOf (processor.sources().getStemSlot (1).audio).getNumSamples(), 3 * 48000);
    EXPECT_NE (processor.buildStemsAnalysisText().indexOf ("=== Stem 2 ==="), -1);
}

TEST (HostileAudioFiles, OggFilesWithDamagedHeadersEndCleanly)
{
    // Fuzzing found an Ogg Vorbis file whose damaged header made libsndfile's reader
    // leak the codec's set-up (caught by the leak checker of the sanitizer runs): every
    // cut and many flips of a real file's headers must load, fail or be refused, and
    // leave nothing behind.
    const auto original = AudioFileFixtures::file ("original.ogg");
    ASSERT_TRUE (AudioFileFixtures::write (original, AudioFileFixtures::sine (2, 3 * 48000, 48000.0, 440.0), 48000.0));
    juce::MemoryBlock data;
    ASSERT_TRUE (original.loadFileAsData (data));
    const Bytes bytes ((const std::uint8_t*) data.getData(), (const std::uint8_t*) data.getData() + data.getSize());
    ASSERT_GT (bytes.size(), 4000u);
    ASSERT_EQ (tonvo::test::decodeWhole (original).outcome, Outcome::decoded);

    juce::Random random (4711);
    int decoded = 0, refused = 0;
    std::vector<Bytes> variants;

    for (std::size_t length = 0; length < 4000; length += 97)
        variants.emplace_back (bytes.begin(), bytes.begin() + (std::ptrdiff_t) length);

    for (int i = 0; i < 120; ++i)
    {
        auto flipped = bytes;
        flipped[(std::size_t) random.nextInt ((int) flipped.size())] ^= (std::uint8_t) (1u << random.nextInt (8));
        variants.push_back (std::move (flipped));
    }

    for (const auto& variant : variants)
    {
        const auto result = AudioFileDecoder::load (sparseFile ("damaged.ogg", variant));
        decoded += result.outcome == Outcome::decoded ? 1 : 0;
        refused += result.outcome == Outcome::refused ? 1 : 0;

        if (result.outcome == Outcome::decoded)
        {
            EXPECT_EQ (result.audio->getNumChannels(), 2);
            EXPECT_EQ (result.audio->getSampleRate(), 48000.0);
        }
    }

    EXPECT_GT (refused, 0) << "cuts inside the headers are refused";
    EXPECT_GT (decoded, 0) << "a page whose check fails is stepped over";
}
