// A reopened project that names huge files must leave the host's window free: the
// reload after a restore ran on the message thread, and a 4 GB stem of sparse zeros
// held it for 54.9 s (a valid 4 GB WAV: 44.3 s and 3.09 GB). A 50 ms ping on the
// message thread measures the gaps between its beats while the reload runs.

#include "tests/processor/AudioFileFixtures.h"
#include "tests/processor/PostedMessages.h"
#include "tests/processor/ProcessorTestRig.h"
#include "tests/support/TestSandbox.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <fcntl.h>
#include <unistd.h>
#include <vector>

namespace
{
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr double longestGapMs = 200.0; // the sanitizers' own cost on a busy machine
#else
constexpr double longestGapMs = 100.0;
#endif

/** A beat every 50 ms on the message thread; the times it came. */
class Ping final : public juce::Timer
{
public:
    Ping() { startTimer (50); }
    ~Ping() override { stopTimer(); }

    void timerCallback() override { beats.push_back (juce::Time::getMillisecondCounterHiRes()); }

    double longestGap() const
    {
        double longest = 0.0;

        for (size_t i = 1; i < beats.size(); ++i)
            longest = std::max (longest, beats[i] - beats[i - 1]);

        return longest;
    }

    std::vector<double> beats;
};

void put16 (std::vector<std::uint8_t>& b, std::uint32_t v)
{
    b.push_back ((std::uint8_t) v);
    b.push_back ((std::uint8_t) (v >> 8));
}
void put32 (std::vector<std::uint8_t>& b, std::uint32_t v)
{
    put16 (b, v & 0xffff);
    put16 (b, v >> 16);
}

/** A file of the header's bytes and then holes up to `size`. */
juce::File sparseFile (const std::string& name, const std::vector<std::uint8_t>& header, std::int64_t size)
{
    const auto path = tonvo::test::TestSandbox::caseFolder() / name;
    const int fd = ::open (path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    EXPECT_GE (fd, 0);
    EXPECT_EQ (::write (fd, header.data(), header.size()), (ssize_t) header.size());
    EXPECT_EQ (::ftruncate (fd, (off_t) size), 0);
    ::close (fd);
    return juce::File (path.string());
}

/** A valid WAV of almost 4 GB: 8 channels of 16 bits at 48 kHz, 93 minutes of
        silence (within the two-hour cap, so it is read through). */
juce::File fourGigabyteWave()
{
    constexpr std::uint32_t channels = 8, rate = 48000;
    const std::uint32_t dataBytes = (0xffffffffu - 44) / (channels * 2) * (channels * 2);
    std::vector<std::uint8_t> h;

    for (auto c : std::string ("RIFF"))
        h.push_back ((std::uint8_t) c);

    put32 (h, 36 + dataBytes);

    for (auto c : std::string ("WAVEfmt "))
        h.push_back ((std::uint8_t) c);

    put32 (h, 16);
    put16 (h, 1);
    put16 (h, channels);
    put32 (h, rate);
    put32 (h, rate * channels * 2);
    put16 (h, channels * 2);
    put16 (h, 16);

    for (auto c : std::string ("data"))
        h.push_back ((std::uint8_t) c);

    put32 (h, dataBytes);
    return sparseFile ("four-gigabytes.wav", h, (std::int64_t) h.size() + dataBytes);
}
}

TEST (RestoreResponsiveness, AProjectNamingFourGigabyteStemsKeepsTheMessageThreadFree)
{
    const auto zeros = sparseFile ("zeros.wav", {}, 4ll << 30);
    const auto valid = fourGigabyteWave();

    juce::XmlElement xml ("TONVOState");
    xml.setAttribute ("stemPath0", zeros.getFullPathName());
    xml.setAttribute ("stemPath1", valid.getFullPathName());
    xml.setAttribute ("refPath0", valid.getFullPathName());
    juce::MemoryBlock state;
    juce::AudioProcessor::copyXmlToBinary (xml, state);

    auto rig = std::make_unique<tonvo::test::ProcessorRig>();
    auto& processor = *rig->processor;
    Ping ping;

    // The host restores on the message thread; the beats go on meanwhile.
    const auto restoreStarted = std::chrono::steady_clock::now();
    processor.setStateInformation (state.getData(), (int) state.getSize());
    const auto restoreMs = std::chrono::duration<double, std::milli> (std::chrono::steady_clock::now() - restoreStarted).count();
    ping.timerCallback();

    // A second and a half of beats, or until the reload has ended (a few seconds of
    // reading zeros), whichever comes first.
    const auto until = juce::Time::getMillisecondCounterHiRes() + 1500.0;

    while (juce::Time::getMillisecondCounterHiRes() < until && processor.runningSourceJobs() > 0)
        juce::MessageManager::getInstance()->runDispatchLoopUntil (5);

    ping.timerCallback();
    EXPECT_LT (restoreMs, longestGapMs) << "the restore itself";
    EXPECT_GE (ping.beats.size(), 3u);
    EXPECT_LT (ping.longestGap(), longestGapMs) << ping.beats.size() << " beats";

    // A processor that goes while the reload still reads its file stops it at its next
    // read: its destructor does not wait for gigabytes either.
    const auto destroyed = std::chrono::steady_clock::now();
    rig.reset();
    const auto destructionMs = std::chrono::duration<double, std::milli> (std::chrono::steady_clock::now() - destroyed).count();
    EXPECT_LT (destructionMs, 1000.0);
    tonvo::test::deliverPostedMessages();
}

TEST (RestoreResponsiveness, TheReloadEndsWithTheFilesInTheirSlotsAndTheZerosRefused)
{
    const auto zeros = sparseFile ("zeros.wav", {}, 4ll << 30);
    const auto tone = tonvo::test::AudioFileFixtures::file ("tone.wav");
    ASSERT_TRUE (tonvo::test::AudioFileFixtures::write (tone, tonvo::test::AudioFileFixtures::sine (2, 48000, 48000.0, 440.0), 48000.0));

    juce::XmlElement xml ("TONVOState");
    xml.setAttribute ("stemPath0", zeros.getFullPathName());
    xml.setAttribute ("stemName0", "Zeros");
    xml.setAttribute ("stemPath1", tone.getFullPathName());
    xml.setAttribute ("stemName1", "Tone");
    juce::MemoryBlock state;
    juce::AudioProcessor::copyXmlToBinary (xml, state);

    tonvo::test::ProcessorRig rig;
    auto& processor = *rig.processor;
    processor.setStateInformation (state.getData(), (int) state.getSize());
    EXPECT_FALSE (processor.sources().getStemSlot (1).loaded) << "nothing is decoded while the host waits";

    tonvo::test::finishProcessorJobs (processor);
    const auto zeroSlot = processor.sources().getStemSlot (0);
    EXPECT_FALSE (zeroSlot.loaded);
    EXPECT_EQ (zeroSlot.filePath, zeros.getFullPathName());
    EXPECT_EQ (zeroSlot.displayName, "Zeros");
    EXPECT_TRUE (processor.sources().getStemSlot (1).loaded);
    EXPECT_EQ (processor.sources().getStemSlot (1).displayName, "Tone");
}
