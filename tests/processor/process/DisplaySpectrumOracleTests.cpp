#include "processor/DisplaySpectrum.h"
#include "tests/support/TestSandbox.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

using tonvo::processor::DisplayFft;
using tonvo::processor::DisplaySpectrum;

namespace
{
    /** The oracle: numpy's own window and FFT of the mono mix of a stereo block, written
        as the 1024 magnitudes of bins 0..1023 divided by 2048. */
    constexpr const char* numpyOracle = R"(
import sys
import numpy as np
block = np.fromfile(sys.argv[1], dtype='<f4').reshape(2, 2048)
mono = (0.5 * (block[0].astype(np.float64) + block[1].astype(np.float64)))
n = np.arange(2048)
window = 0.5 * (1.0 - np.cos(2.0 * np.pi * n / 2047.0))
magnitudes = np.abs(np.fft.rfft(mono * window))[:1024] / 2048.0
magnitudes.astype('<f8').tofile(sys.argv[2])
)";

    std::vector<double> runOracle (const juce::AudioBuffer<float>& block)
    {
        const juce::File folder (tonvo::test::TestSandbox::caseFolder().string());
        const auto input = folder.getChildFile ("block.f32");
        const auto output = folder.getChildFile ("spectrum.f64");
        const auto script = folder.getChildFile ("oracle.py");

        juce::MemoryOutputStream bytes;
        for (int ch = 0; ch < 2; ++ch)
            bytes.write (block.getReadPointer (ch), sizeof (float) * 2048);

        EXPECT_TRUE (input.replaceWithData (bytes.getData(), bytes.getDataSize()));
        EXPECT_TRUE (script.replaceWithText (numpyOracle));

        juce::ChildProcess python;
        EXPECT_TRUE (python.start (juce::StringArray { "/usr/bin/python3", script.getFullPathName(),
                                                       input.getFullPathName(), output.getFullPathName() }));
        const auto log = python.readAllProcessOutput();
        EXPECT_EQ (python.getExitCode(), 0u) << log;

        juce::MemoryBlock result;
        output.loadFileAsData (result);
        std::vector<double> magnitudes (result.getSize() / sizeof (double));
        std::memcpy (magnitudes.data(), result.getData(), magnitudes.size() * sizeof (double));
        return magnitudes;
    }
}

TEST (DisplaySpectrumOracle, KnownBlockEqualsNumpyFftOfTheWindowedBlock)
{
    // Two tones (one off-bin), a different tone on each side and some noise.
    juce::AudioBuffer<float> block (2, 2048);
    std::mt19937 random (11);
    std::uniform_real_distribution<float> noise (-0.01f, 0.01f);

    for (int i = 0; i < 2048; ++i)
    {
        const double t = i / 48000.0;
        block.setSample (0, i, (float) (0.5 * std::sin (2.0 * M_PI * 1000.0 * t) + 0.1 * std::sin (2.0 * M_PI * 7321.5 * t)) + noise (random));
        block.setSample (1, i, (float) (0.3 * std::sin (2.0 * M_PI * 187.5 * t)) + noise (random));
    }

    DisplayFft fft;
    DisplaySpectrum spectrum;

    // Fed in host-sized pieces; the spectrum appears when the 2048th sample arrives.
    for (int start = 0; start < 2048; start += 512)
    {
        juce::AudioBuffer<float> piece (block.getArrayOfWritePointers(), 2, start, 512);
        fft.push (piece);
        spectrum.publish (fft);
    }

    std::vector<float> measured (DisplaySpectrum::numBins, -1.0f);
    spectrum.copyTo (measured.data());

    const auto expected = runOracle (block);
    ASSERT_EQ (expected.size(), (size_t) DisplaySpectrum::numBins);

    double peak = 0.0;
    for (double magnitude : expected)
        peak = std::max (peak, magnitude);

    ASSERT_GT (peak, 0.05);   // the 1 kHz tone: 0.25 in the mix, a quarter of that after window and scaling

    // Float precision: a 2048-point single-precision FFT is good to a few parts in 10^7
    // of the strongest bin.
    for (int bin = 0; bin < DisplaySpectrum::numBins; ++bin)
        ASSERT_NEAR (measured[(size_t) bin], expected[(size_t) bin], 2.0e-6 * peak) << "bin " << bin;
}

TEST (DisplaySpectrumOracle, ASpectrumAppearsWithEvery2048thSample)
{
    const auto window = DisplayFft::makeHannWindow();
    DisplayFft fft;
    DisplaySpectrum spectrum;

    juce::AudioBuffer<float> block (2, 2047);
    block.clear();
    block.setSample (0, 1000, 1.0f);
    block.setSample (1, 1000, 1.0f);
    fft.push (block);
    spectrum.publish (fft);

    std::vector<float> measured (DisplaySpectrum::numBins, -1.0f);
    spectrum.copyTo (measured.data());
    EXPECT_EQ (measured[0], 0.0f);

    juce::AudioBuffer<float> last (2, 1);
    last.clear();
    fft.push (last);
    spectrum.publish (fft);
    spectrum.copyTo (measured.data());

    // An impulse at sample 1000 of the window: a flat magnitude of w[1000] / 2048.
    EXPECT_NEAR (measured[0], window[1000] / 2048.0f, 1.0e-7f);
    EXPECT_NEAR (measured[700], window[1000] / 2048.0f, 1.0e-7f);
}
