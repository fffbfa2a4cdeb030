// A hostile writer of the shared block: a process that holds a slot and publishes,
// under the sequence lock as a Reader does, NaN, infinities and extreme values in every
// float of the summary and of its ring records, while the main processor reads the slot
// as the editor, the pump, the reports and the evidence box do. Nothing that is not
// finite may come out as a measurement. Built in the sanitizer tree too.

#include "evidence/box/EvidenceBox.h"
#include "processor/TonvoAudioProcessor.h"
#include "tests/processor/ProcessorTestRig.h"
#include "tests/reader/support/PeerProcess.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <regex>
#include <sstream>
#include <thread>

using tonvo::processor::ChannelMeasurement;

using tonvo::evidence::EvidenceBox;

using tonvo::analyzer::ReaderWireSnapshot;

using tonvo::test::PeerProcess;

namespace
{
    /** Every float of the record, by name, for the failure message. */
    std::vector<std::pair<std::string, float>> floatsOf (const ChannelMeasurement& m)
    {
        std::vector<std::pair<std::string, float>> all {
            { "displayLufs", m.displayLufs }, { "momentaryLufs", m.momentaryLufs }, { "integratedLufs", m.integratedLufs },
            { "shortTermLufs", m.shortTermLufs }, { "samplePeakDb", m.samplePeakDb }, { "activeRmsDb", m.activeRmsDb },
            { "crestFactorDb", m.crestFactorDb }, { "stereoWidth", m.stereoWidth }, { "stereoCorrelation", m.stereoCorrelation },
            { "transientIndexDb", m.transientIndexDb }, { "transientLevelDb", m.transientLevelDb },
            { "attackTimeMs", m.attackTimeMs }, { "decayTimeMs", m.decayTimeMs }, { "lastAttackTimeMs", m.lastAttackTimeMs },
            { "lastDecayTimeMs", m.lastDecayTimeMs }, { "pitchHz", m.pitchHz }, { "pitchConfidence", m.pitchConfidence },
            { "pitchStabilityCents", m.pitchStabilityCents }, { "dynamicRangeVariance", m.dynamicRangeVariance },
            { "thdPercent", m.thdPercent }, { "oddEvenRatio", m.oddEvenRatio }, { "spectralFlatness", m.spectralFlatness },
            { "wetnessTailDb", m.wetnessTailDb }, { "lra", m.lra }, { "captureSeconds", m.captureSeconds },
            { "resonance1Hz", m.resonance1Hz }, { "resonance1Db", m.resonance1Db }, { "resonance2Hz", m.resonance2Hz },
            { "resonance2Db", m.resonance2Db }, { "resonance1Q", m.resonance1Q }, { "resonance2Q", m.resonance2Q },
        };

        for (std::size_t i = 0; i < m.bandFraction.size(); ++i)
            all.push_back ({ "bandFraction", m.bandFraction[i] });
        for (std::size_t i = 0; i < m.bandDb.size(); ++i)
            all.push_back ({ "bandDb", m.bandDb[i] });
        for (std::size_t i = 0; i < m.signalFingerprint.size(); ++i)
            all.push_back ({ "signalFingerprint", m.signalFingerprint[i] });

        return all;
    }

    bool mentionsNotANumber (const std::string& text)
    {
        return std::regex_search (text, std::regex ("\\b(nan|inf|infinity)\\b", std::regex::icase));
    }

    /** What the reading side saw that it should not have. */
    struct Findings
    {
        long reads = 0, refusedReads = 0, boxes = 0;
        std::vector<std::string> faults;

        void fault (const std::string& what)
        {
            if (faults.size() < 20)
                faults.push_back (what);
        }
    };

    void readOnce (TonvoAudioProcessor& processor, int slot, Findings& findings)
    {
        const auto measurement = processor.getChannelMeasurement (slot);
        ++findings.reads;

        for (const auto& [name, value] : floatsOf (measurement))
            if (! std::isfinite (value))
                findings.fault ("ChannelMeasurement." + name + " is not finite");

        if (measurement.refusal.isNotEmpty())
            ++findings.refusedReads;

        ReaderWireSnapshot wire;

        if (processor.readReaderSlotSummary (slot, wire))
        {
            EvidenceBox box;
            box.setCapture (0, (std::int32_t) wire.analysis_generation);
            box.ingestReaderWire (slot, wire, "hostile", {});
            const auto& chip = box.chips[(std::size_t) slot];
            ++findings.boxes;

            for (std::size_t s = 0; s < chip.scalars.size(); ++s)
                if (chip.scalars[s].valid && ! std::isfinite (chip.scalars[s].value))
                    findings.fault ("box slot " + std::to_string (s) + " is valid and not finite");

            const auto checkVector = [&findings] (const auto& vector, const char* name) {
                if (! vector.valid)
                    return;

                for (const float v : vector.values)
                    if (! std::isfinite (v))
                        findings.fault (std::string ("box vector ") + name + " is valid and not finite");
            };
            checkVector (chip.bandFraction, "band_fraction");
            checkVector (chip.bandDb, "band_db");
            checkVector (chip.bandCorrelation, "band_correlation");
            checkVector (chip.signalFingerprint, "signal_fingerprint");
            checkVector (chip.erbBandDb, "erb_band_db");
        }
    }
}

TEST (HostileWriter, NoValueThatIsNotFiniteBecomesAMeasurementAnywhere)
{
    tonvo::test::ProcessorRig rig;
    auto& processor = *rig.processor;

    PeerProcess writer (TONVO_READER_PEER, { rig.blockName.get(), "Hostile", "3", "-12" });
    ASSERT_TRUE (writer.isRunning());
    std::istringstream first (writer.readLine().value_or (""));
    std::string word;
    int slot = -1;
    first >> word >> slot;
    ASSERT_EQ (word, "slot");
    ASSERT_TRUE (juce::isPositiveAndBelow (slot, 32));

    // The honest take first: the slot is live and measured.
    ASSERT_TRUE (processor.getChannelMeasurement (slot).present);

    Findings findings;
    std::atomic<bool> writing { true };
    std::thread reader ([&] {
        // The reading side's own thread stands in for the message thread: nothing else
        // touches the processor meanwhile.
        while (writing.load())
        {
            readOnce (processor, slot, findings);
            processor.pumpCrossChannelAnalysis();
        }
    });

    const auto answer = writer.ask ("hostile 20000");
    writing = false;
    reader.join();
    ASSERT_TRUE (answer.has_value());
    EXPECT_EQ (answer->rfind ("done ", 0), 0u) << *answer;

    // And once more on what the writer left behind, with the texts built from it.
    readOnce (processor, slot, findings);
    processor.pumpCrossChannelAnalysis();
    const auto report = processor.buildCrossChannelMaskingReport().toStdString();
    EXPECT_FALSE (mentionsNotANumber (report)) << report;

    for (const auto& fault : findings.faults)
        ADD_FAILURE() << fault;

    EXPECT_GT (findings.reads, 0);
    EXPECT_GT (findings.refusedReads, 0) << "the hostile summaries were read and refused";
    EXPECT_GT (findings.boxes, 0);

    const auto last = processor.getChannelMeasurement (slot);
    EXPECT_TRUE (last.present);
    EXPECT_EQ (last.refusal, "the Reader slot carried values that are not finite; they were refused as measurements");

    writer.send ("exit");
    writer.wait();
}
