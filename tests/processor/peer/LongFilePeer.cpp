// The far side of the long-file tests: a program that loads and analyses huge files as
// the main processor does, so that the test can read the peak memory the whole run
// took from the outside (its own peak would hide in the test runner's).
//
//   tonvo_long_file_peer two-hours <folder>   writes a two-hour stereo WAV at 48 kHz
//                                             (sparse: a second of tone every minute),
//                                             loads it as reference 1 and stem 1 and
//                                             builds the reference's and the stems' texts
//   tonvo_long_file_peer reload <folder>      writes a valid 4 GB WAV (8 channels,
//                                             16 bits, 48 kHz: 93 minutes of sparse
//                                             silence) and restores a project naming it
//                                             as stem 1, until its reload has loaded it
//
// Prints one line per step and ends with 0 when every step did what it should.

#include "processor/TonvoAudioProcessor.h"

#include <juce_events/juce_events.h>

#include <chrono>
#include <cmath>
#include <cstring>
#include <fcntl.h>
#include <iostream>
#include <string>
#include <unistd.h>
#include <vector>

namespace
{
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

/** A WAV of 16-bit samples whose data is holes, with `write` filling parts of it. */
bool writeSparseWave (const std::string& path, int channels, std::uint32_t rate, std::uint64_t samples,
                      const std::function<bool (int fd, std::int64_t dataStart)>& write)
{
    const std::uint64_t dataBytes = samples * (std::uint64_t) channels * 2;
    std::vector<std::uint8_t> header;

    for (const char* text : { "RIFF" })
        header.insert (header.end(), text, text + 4);

    put32 (header, (std::uint32_t) (36 + dataBytes));
    header.insert (header.end(), { 'W', 'A', 'V', 'E', 'f', 'm', 't', ' ' });
    put32 (header, 16);
    put16 (header, 1);
    put16 (header, (std::uint32_t) channels);
    put32 (header, rate);
    put32 (header, rate * (std::uint32_t) channels * 2);
    put16 (header, (std::uint32_t) channels * 2);
    put16 (header, 16);
    header.insert (header.end(), { 'd', 'a', 't', 'a' });
    put32 (header, (std::uint32_t) dataBytes);

    const int fd = ::open (path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);

    if (fd < 0)
        return false;

    const bool written = ::write (fd, header.data(), header.size()) == (ssize_t) header.size()
                         && ::ftruncate (fd, (off_t) (header.size() + dataBytes)) == 0
                         && write (fd, (std::int64_t) header.size());
    ::close (fd);
    return written;
}

/** Runs the message loop until the processor's jobs have ended and what they posted
        has been delivered. */
void finishJobs (TonvoAudioProcessor& processor)
{
    while (processor.runningSourceJobs() > 0)
        juce::MessageManager::getInstance()->runDispatchLoopUntil (10);

    juce::MessageManager::getInstance()->runDispatchLoopUntil (50);
}

double secondsSince (std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double> (std::chrono::steady_clock::now() - start).count();
}

bool twoHours (const std::string& folder)
{
    const auto path = folder + "/two-hours.wav";
    constexpr std::uint32_t rate = 48000;
    constexpr std::uint64_t samples = 2ull * 3600 * rate;

    // A second of a 440 Hz tone at -12 dBFS at the start of every minute.
    const auto toneEveryMinute = [] (int fd, std::int64_t dataStart)
    {
        std::vector<std::int16_t> second (2 * rate);

        for (std::uint32_t i = 0; i < rate; ++i)
            second[2 * i] = second[2 * i + 1] = (std::int16_t) std::lround (8192.0 * std::sin (2.0 * M_PI * 440.0 * i / rate));

        for (std::uint64_t minute = 0; minute < 120; ++minute)
        {
            const auto offset = dataStart + (std::int64_t) (minute * 60 * rate * 4);

            if (::pwrite (fd, second.data(), second.size() * 2, (off_t) offset) != (ssize_t) (second.size() * 2))
                return false;
        }

        return true;
    };

    const bool written = writeSparseWave (path, 2, rate, samples, toneEveryMinute);

    std::cout << "written " << (written ? "yes" : "no") << std::endl;

    TonvoAudioProcessor processor ("/tonvo-long-file-peer." + std::to_string (::getpid()));
    auto started = std::chrono::steady_clock::now();
    const bool referenceLoaded = processor.loadReferenceFile (0, path);
    std::cout << "reference loaded " << referenceLoaded << " in " << secondsSince (started) << " s" << std::endl;

    started = std::chrono::steady_clock::now();
    const auto block = processor.analyzeReference (0);
    const auto reference = processor.sources().getReferenceSlot (0);
    std::cout << "reference analysed in " << secondsSince (started) << " s: " << reference.analysis.durationSec
              << " s measured, spectrum " << reference.spectrumValid << std::endl;

    const bool stemLoaded = processor.loadStemFile (0, path);
    started = std::chrono::steady_clock::now();
    const auto stems = processor.buildStemsAnalysisText();
    std::cout << "stems text in " << secondsSince (started) << " s" << std::endl;

    return written && referenceLoaded && block.contains ("=== Ref 1 ===") && reference.analysed && reference.spectrumValid
           && std::abs (reference.analysis.durationSec - 7200.0f) < 1.0f && stemLoaded && stems.contains ("=== Stem 1 ===");
}

bool reload (const std::string& folder)
{
    const auto path = folder + "/four-gigabytes.wav";
    constexpr int channels = 8;
    constexpr std::uint64_t samples = (0xffffffffull - 44) / (channels * 2);
    const bool written = writeSparseWave (path, channels, 48000, samples, [] (int, std::int64_t)
                                          { return true; });
    std::cout << "written " << (written ? "yes" : "no") << std::endl;

    juce::XmlElement state ("TONVOState");
    state.setAttribute ("stemPath0", juce::String (path));
    state.setAttribute ("stemName0", "Huge");
    juce::MemoryBlock bytes;
    juce::AudioProcessor::copyXmlToBinary (state, bytes);

    TonvoAudioProcessor processor ("/tonvo-long-file-peer." + std::to_string (::getpid()));
    const auto started = std::chrono::steady_clock::now();
    processor.setStateInformation (bytes.getData(), (int) bytes.getSize());
    const auto restoreSeconds = secondsSince (started);
    finishJobs (processor);

    const auto stem = processor.sources().getStemSlot (0);
    std::cout << "restored in " << restoreSeconds << " s, reloaded in " << secondsSince (started) << " s: loaded "
              << stem.loaded << std::endl;

    return written && restoreSeconds < 1.0 && stem.loaded && stem.displayName == "Huge" && stem.audio != nullptr
           && stem.audio->getNumSamples() == (std::int64_t) samples;
}
}

int main (int argc, char** argv)
{
    if (argc != 3)
        return 2;

    const juce::ScopedJuceInitialiser_GUI juce;
    const std::string mode = argv[1];
    const bool passed = mode == "two-hours" ? twoHours (argv[2]) : mode == "reload" ? reload (argv[2])
                                                                                    : false;
    std::cout << (passed ? "passed" : "failed") << std::endl;
    return passed ? 0 : 1;
}
