/*
 * Checks what the data source files in an evidence box against results obtained outside this
 * process. One test has a Python script recompute the master's ERB levels from the same
 * accumulated spectrum; the other runs a Reader in a peer process and compares the loudness it
 * reports with the value in the box. In both, audio is played first and the box gets its capture
 * identity before the ingest fills it. The second test also drains the trace ring to follow the
 * chip's value from block to box.
 */
#include "product/ProductDataSourceV2.h"
#include "platform/NumberText.h"
#include "tests/evidence/ChainTraceTestSupport.h"
#include "tests/processor/ProcessorTestRig.h"
#include "tests/reader/support/PeerProcess.h"
#include "tests/support/TestSandbox.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>
#include <sstream>
#include <vector>

using tonvo::evidence::Basis;
using tonvo::evidence::EvidenceBox;
using tonvo::evidence::slotIntegratedLufs;
using tonvo::evidence::slotSamplePeakDb;

using tonvo::platform::ChainTraceRecord;
using tonvo::platform::TraceHop;
using tonvo::platform::TraceRing;

using tonvo::product::ProductDataSourceV2;
using tonvo::test::PeerProcess;
using tonvo::test::ProcessorRig;

namespace
{
    /** The oracle: the master ERB levels recomputed by numpy from the accumulated spectrum,
        with the ERB band edges and their bins derived afresh from the ERB-rate scale. */
    constexpr const char* numpyOracle = R"(
import sys
import numpy as np
sums = np.fromfile(sys.argv[1], dtype='<f8')
frames, fft_size, rate = int(sys.argv[2]), int(sys.argv[3]), float(sys.argv[4])
bins = len(sums)
erb = lambda f: 21.4 * np.log10(1.0 + 0.00437 * f)
edges_erb = np.linspace(erb(50.0), erb(16000.0), 35)
edges_hz = (10.0 ** (edges_erb / 21.4) - 1.0) / 0.00437
per_hz = fft_size / rate
mean_power = sums / frames
levels = []
for b in range(34):
    lo, hi = edges_hz[b], edges_hz[b + 1]
    first = int(min(max(np.ceil(lo * per_hz), 1), bins))
    last = int(min(max(np.floor(hi * per_hz), 0), bins - 1))
    centre = int(min(max(np.floor(0.5 * (lo + hi) * per_hz + 0.5), 1), bins - 1))
    x = mean_power[first:last + 1].sum() if last >= first else mean_power[centre]
    levels.append(10.0 * np.log10(max(x, 1e-30)))
np.array(levels, dtype='<f8').tofile(sys.argv[5])
)";

    // Hands the sums to the script as raw doubles in a file and reads the levels back the same
    // way, so no digits are lost to text. The script reads little-endian values, which this
    // machine's doubles must therefore be.
    std::vector<double> recomputeWithNumpy (const tonvo::processor::MasterSpectrumAccumulation& accumulation)
    {
        const juce::File folder (tonvo::test::TestSandbox::caseFolder().string());
        const auto input = folder.getChildFile ("sums.f64");
        const auto output = folder.getChildFile ("levels.f64");
        const auto script = folder.getChildFile ("oracle.py");

        // Writes exactly binCount values, because the script takes its number of bins from the
        // file's length.
        EXPECT_TRUE (input.replaceWithData (accumulation.powerSums.data(), sizeof (double) * (size_t) accumulation.binCount));
        EXPECT_TRUE (script.replaceWithText (numpyOracle));

        juce::ChildProcess python;
        // The order must match the script's argv 1 to 5: sums file, frame count, FFT size, sample
        // rate, levels file.
        EXPECT_TRUE (python.start (juce::StringArray {
            "/usr/bin/python3", script.getFullPathName(), input.getFullPathName(),
            juce::String ((juce::int64) accumulation.acceptedFrames), juce::String (accumulation.fftSize),
            juce::String (tonvo::platform::NumberText::g17 (accumulation.sampleRate)), output.getFullPathName() }));
        // Blocks until the script has ended, so the exit code is final and the levels file
        // complete; the captured text explains a failure.
        const auto log = python.readAllProcessOutput();
        EXPECT_EQ (python.getExitCode(), 0u) << log;

        juce::MemoryBlock result;
        output.loadFileAsData (result);
        // The count comes from the file's length: 34 levels are 272 bytes. The caller checks it
        // before indexing.
        std::vector<double> levels (result.getSize() / sizeof (double));
        std::memcpy (levels.data(), result.getData(), levels.size() * sizeof (double));
        return levels;
    }

    // One status line of the Reader. The word tells what the number is: a slot at start-up, a
    // generation after playing.
    struct ReaderReport
    {
        std::string word;
        // Stays negative when the number is missing or unreadable, so the slot and generation
        // checks fail instead of accepting a default of 0.
        long long number = -1;
        double integratedLufs = 0.0;
        bool valid = false;
    };

    /** "<word> <n> integrated <lufs> valid <0|1>", as the Reader process reports. */
    ReaderReport parseReport (const std::string& line)
    {
        // Every field is extracted as text and converted afterwards, so one malformed number does
        // not stop the stream before the later words. "generation 1 integrated -16.2 valid 1"
        // gives the number 1, the loudness -16.2 and valid true.
        std::istringstream words (line);
        std::string number, integratedWord, integrated, validWord, valid;
        ReaderReport report;
        words >> report.word >> number >> integratedWord >> integrated >> validWord >> valid;
        report.number = tonvo::platform::NumberText::parseInteger (number).value_or (-1);
        report.integratedLufs = tonvo::platform::NumberText::parseDouble (integrated).value_or (0.0);
        report.valid = valid == "1";
        return report;
    }
}

TEST (ProductDataSourceProcess, MasterErbLevelsEqualANumpyRecomputationOfTheAccumulators)
{
    ProcessorRig rig;
    // The fixed seed repeats the same noise on every run.
    std::mt19937 random (5);
    std::uniform_real_distribution<float> noise (-0.02f, 0.02f);

    // Tones in the bass, the mids and the treble, different on each side, over noise.
    rig.run (200, 0, true, [&] (long i, int ch)
    {
        const double t = (double) i / rig.sampleRate;
        const double tones = ch == 0 ? 0.3 * std::sin (2.0 * M_PI * 55.0 * t) + 0.1 * std::sin (2.0 * M_PI * 3100.0 * t)
                                     : 0.2 * std::sin (2.0 * M_PI * 730.0 * t) + 0.05 * std::sin (2.0 * M_PI * 12500.0 * t);
        // Each call draws a new noise value, so the two channels get different noise as well as
        // different tones.
        return (float) tones + noise (random);
    });

    ProductDataSourceV2 source (*rig.processor);
    EvidenceBox box;
    box.setCapture (source.captureId(), source.captureGeneration());
    std::vector<std::string> notes;
    source.ingest (box, notes);

    // Nothing processes in between: this is the copy the ingest read.
    tonvo::processor::MasterSpectrumAccumulation accumulation;
    ASSERT_TRUE (rig.processor->master().readMasterSpectrumAccumulation (accumulation));
    // The script divides by the frame count, so it must not be zero.
    ASSERT_GT (accumulation.acceptedFrames, 10u);
    // 4097 is the one-sided bin count of an 8192-point transform, 8192 / 2 + 1.
    EXPECT_EQ (accumulation.binCount, 4097);

    // For example, with 8192 points at 48 kHz band 0 runs from 50 to about 85.4 Hz, which the
    // script rounds inwards to bins 9 to 14. A band too narrow to hold a bin takes the one nearest
    // its centre.
    const auto expected = recomputeWithNumpy (accumulation);
    ASSERT_EQ (expected.size(), 34u);

    const auto& erb = box.masterErb;
    ASSERT_TRUE (erb.spectrum.present);
    EXPECT_EQ (erb.spectrum.basis, Basis::unknown);   // generation 0 is no capture
    EXPECT_FALSE (erb.hasGeneration);

    for (size_t b = 0; b < 34; ++b)
        EXPECT_NEAR (erb.spectrum.values[b], expected[b], 1e-4) << "ERB band " << b;

    // Not flat: the tones stand out of the noise.
    EXPECT_GT (*std::max_element (expected.begin(), expected.end()) - *std::min_element (expected.begin(), expected.end()), 20.0);
}

TEST (ProductDataSourceProcess, OneIngestFilesARealReaderAfterACaptureGenerationBothSidesShare)
{
    ProcessorRig rig;
    // The peer is given the rig's block name, so both processes work on the same shared block.
    PeerProcess reader (TONVO_READER_PEER, { rig.blockName.get(), "Lead Vox", "1", "-16" });
    ASSERT_TRUE (reader.isRunning());
    const auto started = reader.readLine();
    ASSERT_TRUE (started.has_value());
    const auto opening = parseReport (*started);
    ASSERT_EQ (opening.word, "slot") << *started;
    const int slot = (int) opening.number;
    ASSERT_GE (slot, 0);

    // Analyze: the generation goes into the block, the master restarts its take with it
    // and the Reader adopts it at its next block.
    rig.processor->beginCaptureGeneration();
    // The later checks on the Reader, the trace filter and the box all count on this being
    // generation 1.
    ASSERT_EQ (rig.processor->getCaptureGeneration(), 1);
    rig.run (100, 96000, true, rig.sine (220.0, 0.3));

    const auto played = reader.ask ("play 1.5");
    ASSERT_TRUE (played.has_value());
    const auto report = parseReport (*played);
    ASSERT_EQ (report.word, "generation") << *played;
    ASSERT_EQ (report.number, 1);
    ASSERT_TRUE (report.valid);

    // Tracing as Analyze switches it on: only the new generation passes.
    auto& ring = tonvo::test::sandboxedTraceRing();
    // Records left by earlier work are dropped and the filter is set before tracing is enabled,
    // all ahead of the ingest whose reads are counted below.
    ring.reset();
    ring.setGenerationFilter (true, 1);
    ring.setEnabled (true);

    ProductDataSourceV2 source (*rig.processor);
    EvidenceBox box;
    box.setCapture (source.captureId(), source.captureGeneration());
    std::vector<std::string> notes;
    source.ingest (box, notes);

    EXPECT_EQ (notes, std::vector<std::string> {});
    EXPECT_EQ (box.capture.generation, 1);
    EXPECT_EQ (box.capture.captureId, 1u);

    // Chips count from 1 and slots from 0: slot 0 is chip 1. The box's methods take the chip, its
    // array the slot.
    const int chip = slot + 1;
    ASSERT_TRUE (box.chipPresent (chip));
    EXPECT_TRUE (box.chipGatedIn (chip));
    const auto& filed = box.chips[(size_t) slot];
    EXPECT_EQ (filed.displayName, "Lead Vox");
    EXPECT_EQ (filed.generation, 1);
    EXPECT_TRUE (filed.transport.leaseFresh);
    EXPECT_TRUE (filed.transport.audioFresh);
    EXPECT_EQ (filed.scalars[slotIntegratedLufs].basis, Basis::captureWindow);

    // This read is the one BOX record of integrated loudness counted at the end; another traced
    // read of it before the drain would break that count.
    const auto integrated = box.chipScalar (chip, slotIntegratedLufs);
    ASSERT_TRUE (integrated.ok) << integrated.reason;
    EXPECT_NEAR (integrated.value, report.integratedLufs, 1e-6);
    EXPECT_TRUE (box.masterScalar (slotSamplePeakDb).ok);

    // The chip's values, as read from the block and as read back from the box.
    std::vector<ChainTraceRecord> records (TraceRing::capacity);
    // Cut to the number of records drained, so the loop does not visit unfilled entries.
    records.resize ((size_t) ring.drainReady (records));
    const auto key = "chip:" + std::to_string (chip);
    int transportReads = 0, boxReads = 0;

    for (const auto& r : records)
    {
        if (r.sourceText() != key)
            continue;

        EXPECT_EQ (r.generation, 1u);

        if (r.getHop() == TraceHop::TRANSPORT_READ)
        {
            ++transportReads;
            // As in a sequence lock, an odd number would mean a write in progress, and zero that
            // nothing was written yet.
            EXPECT_EQ (r.sequence % 2, 0u);
            EXPECT_GT (r.sequence, 0u);
        }
        else if (r.getHop() == TraceHop::BOX && r.metricText() == "integrated_lufs")
        {
            ++boxReads;
            // Equal once narrowed to float: the trace must show the very value the box returned,
            // not a close one.
            EXPECT_EQ ((float) r.value, integrated.value);
        }
    }

    EXPECT_GE (transportReads, 3);
    EXPECT_EQ (boxReads, 1);
    EXPECT_TRUE (reader.send ("exit"));
    reader.wait();
}
