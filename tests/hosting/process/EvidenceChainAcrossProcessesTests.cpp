#include "evidence/session/EvidenceSession.h"
#include "platform/trace/TracedMetrics.h"
#include "processor/TonvoAudioProcessor.h"
#include "product/ProductDataSourceV2.h"
#include "tests/evidence/ChainCheckFlow.h"
#include "tests/reader/support/PeerProcess.h"
#include "tests/support/PluginTestHost.h"
#include "tests/support/SharedPlayHead.h"
#include "tests/support/TestMix.h"
#include "tests/support/TestSandbox.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <thread>
#include <unistd.h>

using tonvo::evidence::EvidenceRequestContext;
using tonvo::evidence::EvidenceRoute;

using tonvo::reader::ChannelSlotBlock;

using tonvo::analyzer::ReaderWireSnapshot;
using tonvo::analyzer::ValidAttack;
using tonvo::analyzer::ValidLevel;
using tonvo::analyzer::ValidLoudness;
using tonvo::analyzer::ValidNoiseFloor;
using tonvo::analyzer::ValidSpectralSlope;
using tonvo::analyzer::ValidStereo;
using tonvo::analyzer::ValidTruePeak;

using tonvo::platform::tracedMetrics;
using tonvo::platform::TraceHop;
using tonvo::platform::traceHopName;
using tonvo::platform::traceRing;

using tonvo::test::PeerProcess;
using tonvo::test::SharedPlayHead;

namespace fs = std::filesystem;

namespace
{
    constexpr double rate = 48000.0;
    constexpr int blockSize = 512;
    constexpr int kickHost = 0, bassHost = 1;

    /** The validity bit that admits each traced metric, in the traced order. */
    const std::map<std::string, std::uint64_t> tracedBits {
        { "integrated_lufs", ValidLoudness },      { "sample_peak_db", ValidLevel },
        { "active_rms_db", ValidLevel },           { "true_peak_db", ValidTruePeak },
        { "noise_floor_db", ValidNoiseFloor },     { "spectral_slope_db_per_oct", ValidSpectralSlope },
        { "attack_time_ms", ValidAttack },         { "stereo_correlation", ValidStereo },
    };

    /** Two Reader bundles in processes of their own on one play head, tracing into the
        case's application-data folder; the test process is the main plug-in: it plays
        the mix into a main processor of its own on the same timeline, which reads the
        Readers through the user's block. */
    class ReaderSession
    {
    public:
        ReaderSession()
        {
            tonvo::test::ensureJuceInitialised();
            processor->setPlayHead (&ownPlayHead);
            processor->prepareToPlay (rate, blockSize);
        }

        ~ReaderSession()
        {
            playHead->words().quit.store (1);

            for (auto& host : hosts)
                if (host != nullptr)
                    host->wait();
        }

        bool start (int index, const char* part, const juce::String& name)
        {
            const char* config = std::getenv ("XDG_CONFIG_HOME");
            std::vector<std::string> arguments { TONVO_READER_BUNDLE, playHeadFile.string(), std::to_string (index), part,
                                                 "--name", name.toStdString(),
                                                 "--env", std::string ("TONVO_V2_CHAIN_TRACE=1"),
                                                 "--env", std::string ("XDG_CONFIG_HOME=") + (config != nullptr ? config : "") };
            hosts[(size_t) index] = std::make_unique<PeerProcess> (TONVO_BUNDLE_HOST, arguments);
            return hosts[(size_t) index]->isRunning() && hosts[(size_t) index]->readLine() == std::optional<std::string> ("ready");
        }

        /** Plays `seconds` of the timeline; false when a host fell far behind. When it
            returns the hosts have played up to the play head and process nothing more
            until the next call, so their slots hold still. */
        bool play (double seconds)
        {
            auto& words = playHead->words();
            words.playing.store (1);
            const auto end = position + (std::int64_t) (seconds * rate);

            while (position < end)
            {
                position += 4 * blockSize;
                words.target.store (position);
                playOwnProcessorTo (position);

                const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds (30);

                for (int h = 0; h < 2; ++h)
                    while (words.reached[(size_t) h].load() < position)
                    {
                        if (std::chrono::steady_clock::now() > limit)
                            return false;

                        std::this_thread::sleep_for (std::chrono::microseconds (200));
                    }
            }

            return true;
        }

        int slotNamed (const juce::String& name)
        {
            for (int slot = 0; slot < ChannelSlotBlock::slotCount; ++slot)
                if (processor->isChannelLive (slot) && processor->getChannelName (slot) == name)
                    return slot;

            return -1;
        }

        const fs::path playHeadFile = tonvo::test::TestSandbox::caseFolder() / "play-head";
        std::unique_ptr<SharedPlayHead> playHead = SharedPlayHead::create (playHeadFile);
        std::unique_ptr<TonvoAudioProcessor> processor = std::make_unique<TonvoAudioProcessor>();

    private:
        void playOwnProcessorTo (std::int64_t target)
        {
            juce::AudioBuffer<float> buffer (2, blockSize);
            juce::MidiBuffer midi;

            for (; ownPosition < target; ownPosition += blockSize)
            {
                ownPlayHead.set (ownPosition, true, rate);

                for (int i = 0; i < blockSize; ++i)
                {
                    buffer.setSample (0, i, tonvo::test::mixSample ("sum", ownPosition + i));
                    buffer.setSample (1, i, tonvo::test::mixSample ("sum", ownPosition + i));
                }

                processor->processBlock (buffer, midi);

                if ((ownPosition / blockSize) % 6 == 5)   // about 66 ms
                    processor->pumpCrossChannelAnalysis();
            }
        }

        std::array<std::unique_ptr<PeerProcess>, 2> hosts;
        tonvo::test::ManualPlayHead ownPlayHead;
        std::int64_t position = 0;
        std::int64_t ownPosition = 0;
    };

    /** What the transport read of one declared chip: its slot's publication sequence
        and validity now (the hosts hold still after play), which the data source read. */
    struct ReadChip
    {
        std::string key;
        std::uint32_t sequence = 0;
        std::uint64_t validity = 0;
    };

    /** Waits, pumping nothing of ours, until every Reader has drained the PRODUCER and
        PUBLISH records of the publication the transport read into the file. */
    bool waitForReaderDrain (std::uint32_t generation, const std::vector<ReadChip>& chips)
    {
        const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds (20);

        while (std::chrono::steady_clock::now() < limit)
        {
            const auto file = tonvo::test::ReaderTraceFile::read();
            bool all = true;

            for (const auto& chip : chips)
                for (const auto& [metric, bit] : tracedBits)
                    if ((chip.validity & bit) != 0)
                        all = all && file.holds (TraceHop::PRODUCER, generation, chip.key, chip.sequence, metric)
                                  && file.holds (TraceHop::PUBLISH, generation, chip.key, chip.sequence, metric);

            if (all)
                return true;

            std::this_thread::sleep_for (std::chrono::milliseconds (20));
        }

        return false;
    }

    /** One Analyze as the chat makes it, in a capture of its own, checked end to end. */
    void analyzeAndProve (ReaderSession& session, tonvo::evidence::EvidenceSession& evidence, EvidenceRoute route,
                          int chip, const std::vector<int>& slotsExpected)
    {
        session.processor->beginCaptureGeneration();
        const auto generation = (std::uint32_t) session.processor->getCaptureGeneration();
        ASSERT_TRUE (tonvo::platform::ChainTraceSwitch::armCapture (traceRing(), generation));
        evidence.beginCapture (generation);

        // The Readers adopt the generation at their next block and measure a take of it.
        ASSERT_TRUE (session.play (4.0));

        for (const int slot : slotsExpected)
        {
            ReaderWireSnapshot wire;
            ASSERT_TRUE (session.processor->readReaderSlotSummary (slot, wire));
            ASSERT_EQ (wire.analysis_generation, generation);
        }

        EvidenceRequestContext context;
        context.route = route;
        context.chip = chip;
        context.genre = "Pop";
        context.hasAnalysis = true;
        context.clientVersion = "0.8.5";
        const auto result = evidence.analyze (context);
        ASSERT_TRUE (result.ok) << (result.messages.empty() ? "" : result.messages.back());

        std::vector<ReadChip> read;

        for (const int slot : slotsExpected)
        {
            ReaderWireSnapshot wire;
            std::uint32_t sequence = 0;
            ASSERT_TRUE (session.processor->readReaderSlotSummary (slot, wire, &sequence));
            read.push_back ({ "chip:" + std::to_string (slot + 1), sequence, wire.validity_mask });
        }

        std::vector<std::string> declared;

        for (const auto& chipRead : read)
            declared.push_back (chipRead.key);

        ASSERT_EQ (result.contract.declaredSources, declared);
        ASSERT_TRUE (waitForReaderDrain (generation, read));

        const auto report = tonvo::test::checkRequestChains (generation, result);
        EXPECT_TRUE (report.productPathProven()) << tonvo::test::blockersOf (report);
        EXPECT_EQ (report.disagreementCount(), 0) << tonvo::test::blockersOf (report);

        for (const auto& chipRead : read)
        {
            for (const auto& traced : tracedMetrics)
            {
                SCOPED_TRACE (chipRead.key + " " + traced.metric);
                const auto* chain = tonvo::test::expectedChain (report, chipRead.key, traced.metric);
                ASSERT_NE (chain, nullptr);

                if ((chipRead.validity & tracedBits.at (traced.metric)) != 0)
                {
                    EXPECT_TRUE (chain->isComplete()) << tonvo::test::blockersOf (report);
                    EXPECT_EQ (chain->observedHopCount(), 6);
                }
                else
                {
                    EXPECT_FALSE (chain->isComplete());
                    EXPECT_TRUE (chain->refused) << tonvo::test::blockersOf (report);
                }
            }
        }

        for (const auto& row : report.hopCoverage())
            EXPECT_EQ (row.disagrees, 0) << traceHopName (row.from) << " -> " << traceHopName (row.to);
    }
}

TEST (EvidenceChainAcrossProcesses, StemAndFullMixAnalyzesOfTwoReadersProveTheProductPath)
{
    const tonvo::test::ChainTraceRequested tracing;
    ReaderSession session;
    const auto pid = juce::String ((int) ::getpid());
    const auto kickName = "Kick " + pid, bassName = "Bass " + pid;

    ASSERT_TRUE (session.start (kickHost, "kick", kickName));
    ASSERT_TRUE (session.start (bassHost, "bass", bassName));

    int kick = -1, bass = -1;

    for (int round = 0; round < 40 && (kick < 0 || bass < 0); ++round)
    {
        ASSERT_TRUE (session.play (0.25));
        kick = session.slotNamed (kickName);
        bass = session.slotNamed (bassName);
    }

    ASSERT_GE (kick, 0);
    ASSERT_GE (bass, 0);

    tonvo::product::ProductDataSourceV2 source (*session.processor);
    tonvo::evidence::EvidenceSession evidence (source);
    session.processor->setGenre ("Pop");

    {
        SCOPED_TRACE ("Stem Analyze of the kick");
        analyzeAndProve (session, evidence, EvidenceRoute::STEM_ANALYZE, kick + 1, { kick });
    }

    // A Full Mix declares every live channel on the user's block. Readers of another
    // session on this machine (tests of another tree) would be declared too while
    // tracing into a folder of their own: wait for them to go, or leave this part out.
    const auto onlyOurs = [&]
    {
        for (const auto& channel : source.listChannels())
            if (channel.chip != kick + 1 && channel.chip != bass + 1)
                return false;

        return true;
    };

    // A Reader stays live for 3 s after its last heartbeat: wait in time, not in audio.
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds (15);

    while (! onlyOurs() && std::chrono::steady_clock::now() < limit)
    {
        ASSERT_TRUE (session.play (0.25));
        std::this_thread::sleep_for (std::chrono::milliseconds (50));
    }

    if (! onlyOurs())
        GTEST_SKIP() << "Readers of another session share this user's block; the Full Mix part was not run";

    {
        SCOPED_TRACE ("Full Mix Analyze of both");
        analyzeAndProve (session, evidence, EvidenceRoute::FULLMIX_ANALYZE, 0, { std::min (kick, bass), std::max (kick, bass) });
    }
}
