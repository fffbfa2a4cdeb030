#include "processor/TonvoAudioProcessor.h"
#include "tests/processor/ProbeLines.h"
#include "tests/reader/support/PeerProcess.h"
#include "tests/support/PluginTestHost.h"
#include "tests/support/SharedPlayHead.h"
#include "tests/support/TestMix.h"
#include "tests/support/TestSandbox.h"

#include "analyzer/crosschannel/FindingStatistics.h"
#include "platform/MonotonicClock.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

using tonvo::processor::ChannelSlotState;

using tonvo::reader::ChannelSlotBlock;

using tonvo::analyzer::BuildupContributor;
using tonvo::analyzer::BuildupEvent;
using tonvo::analyzer::BuildupParams;
using tonvo::analyzer::BuildupState;
using tonvo::analyzer::MaskingEvent;
using tonvo::analyzer::MaskingState;
using tonvo::analyzer::ReaderWireSnapshot;

using tonvo::test::PeerProcess;
using tonvo::test::ProbeLine;
using tonvo::test::SharedPlayHead;

namespace fs = std::filesystem;

namespace
{
    constexpr double rate = 48000.0;
    constexpr int blockSize = 512;
    constexpr int mainHost = 0, kickHost = 1, bassHost = 2;

    /** A session of the built plug-ins: two Readers and the main plug-in, each loaded
        from its bundle in a process of its own, on one play head. The test process
        moves the play head and plays the mix into a main processor of its own on the
        same block and timeline, whose accessors show what the Readers published; the
        bundled main plug-in shows its side in its probe file. */
    class Session
    {
    public:
        Session()
        {
            tonvo::test::ensureJuceInitialised();
            fs::create_directories (mainRuntime);
            fs::permissions (mainRuntime, fs::perms::owner_all, fs::perm_options::replace);
            processor->setPlayHead (&ownPlayHead);
            processor->prepareToPlay (rate, blockSize);
        }

        ~Session()
        {
            playHead->words().quit.store (1);
        }

        /** Starts a host of a bundle playing a part of the mix; true once it is ready. */
        bool start (int index, const juce::File& bundle, const char* part, std::vector<std::string> options)
        {
            std::vector<std::string> arguments { bundle.getFullPathName().toStdString(), playHeadFile.string(),
                                                 std::to_string (index), part };
            arguments.insert (arguments.end(), options.begin(), options.end());
            hosts[(size_t) index] = std::make_unique<PeerProcess> (TONVO_BUNDLE_HOST, arguments);
            live[(size_t) index] = true;
            return hosts[(size_t) index]->isRunning() && hosts[(size_t) index]->readLine() == std::optional<std::string> ("ready");
        }

        /** Plays `seconds` of the timeline: the play head moves a few blocks at a time
            once every live host has played up to it, the test's processor plays along
            and its pump ticks every 66 ms of audio. False when a host fell behind for
            far longer than any step takes. */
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

                for (int h = 0; h < SharedPlayHead::maxHosts; ++h)
                    while (live[(size_t) h] && words.reached[(size_t) h].load() < position)
                    {
                        if (std::chrono::steady_clock::now() > limit)
                            return false;

                        std::this_thread::sleep_for (std::chrono::microseconds (200));
                    }
            }

            return true;
        }

        /** Plays a quarter second at a time until the condition holds; false when it
            still does not after 30 s, which only a fault reaches. */
        template <typename Condition>
        bool playUntil (Condition condition)
        {
            const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds (30);

            while (! condition())
                if (std::chrono::steady_clock::now() > limit || ! play (0.25))
                    return false;

            return true;
        }

        /** Ends a host at once, as a crash would. */
        void kill (int index)
        {
            hosts[(size_t) index]->signal (SIGKILL);
            hosts[(size_t) index]->wait();
            live[(size_t) index] = false;
        }

        /** Ends every live host through the play head; their wait statuses. */
        std::vector<int> finish()
        {
            playHead->words().quit.store (1);
            std::vector<int> statuses;

            for (int h = 0; h < SharedPlayHead::maxHosts; ++h)
                if (live[(size_t) h])
                {
                    statuses.push_back (hosts[(size_t) h]->wait());
                    live[(size_t) h] = false;
                }

            return statuses;
        }

        /** The slot a live Reader of that channel name holds, or -1. */
        int slotNamed (const juce::String& name)
        {
            for (int slot = 0; slot < ChannelSlotBlock::slotCount; ++slot)
                if (processor->isChannelLive (slot) && processor->getChannelName (slot) == name)
                    return slot;

            return -1;
        }

        ReaderWireSnapshot summaryOf (int slot)
        {
            ReaderWireSnapshot summary;
            EXPECT_TRUE (processor->readReaderSlotSummary (slot, summary));
            return summary;
        }

        fs::path mainProbeFile() const   { return mainRuntime / "TONVO" / "tonvo_v14_probe_main.txt"; }

        const fs::path caseFolder = tonvo::test::TestSandbox::caseFolder();
        const fs::path playHeadFile = caseFolder / "play-head";
        const fs::path mainRuntime = caseFolder / "main-runtime";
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

                if ((ownPosition / blockSize) % 6 == 5)   // 3072 samples: about 66 ms
                    processor->pumpCrossChannelAnalysis();
            }
        }

        std::array<std::unique_ptr<PeerProcess>, SharedPlayHead::maxHosts> hosts;
        std::array<bool, SharedPlayHead::maxHosts> live {};
        tonvo::test::ManualPlayHead ownPlayHead;
        std::int64_t position = 0;
        std::int64_t ownPosition = 0;
    };

    constexpr int sub = 0, box = 2;

    /** A tick of the bundled main plug-in that drained Reader frames, written after the
        given time (seconds of the monotonic clock). */
    bool drainedAfter (const std::vector<ProbeLine>& probe, double seconds)
    {
        return std::any_of (probe.begin(), probe.end(), [seconds] (const ProbeLine& line)
                            { return line.seconds > seconds && line.framesTick > 0; });
    }

    template <typename Event>
    int namedBandOf (const Event& event)
    {
        return tonvo::analyzer::namedBandOfSpan (event.bandStartHz, event.bandEndHz);
    }

    /** The slot contributes a material share of the event's power. */
    bool isMaterial (const BuildupEvent& event, int slot)
    {
        return std::any_of (event.contributors.begin(), event.contributors.end(), [slot] (const BuildupContributor& c)
                            { return c.slot == slot && c.share >= BuildupParams {}.materialContributionFrac; });
    }
}

TEST (ReadersToMaster, ReadersOnChannelsAndTheMainPlugInOnTheMasterFindEachOther)
{
    Session session;
    const auto pid = juce::String ((int) ::getpid());
    const auto kickName = "Kick " + pid, bassName = "Bass " + pid;

    ASSERT_TRUE (session.start (mainHost, juce::File (TONVO_PLUGIN_BUNDLE), "sum",
                                { "--env", "TONVO_V14_PROBE=1", "--env", "XDG_RUNTIME_DIR=" + session.mainRuntime.string() }));
    ASSERT_TRUE (session.start (kickHost, juce::File (TONVO_READER_BUNDLE), "kick", { "--name", kickName.toStdString() }));
    ASSERT_TRUE (session.start (bassHost, juce::File (TONVO_READER_BUNDLE), "bass", { "--name", bassName.toStdString() }));

    // Both channels are listed live under their track names once they published.
    int kick = -1, bass = -1;

    for (int round = 0; round < 40 && (kick < 0 || bass < 0); ++round)
    {
        ASSERT_TRUE (session.play (0.25));
        kick = session.slotNamed (kickName);
        bass = session.slotNamed (bassName);
    }

    ASSERT_GE (kick, 0);
    ASSERT_GE (bass, 0);
    EXPECT_GE (session.processor->countLiveChannels(), 2);
    EXPECT_EQ (session.processor->getChannelMeasurement (kick).channelName, kickName);
    EXPECT_TRUE (session.processor->getChannelMeasurement (bass).present);

    // Analyze: the capture generation the main processor starts reaches both Readers.
    session.processor->setGenre ("Trap");
    session.processor->beginCaptureGeneration();
    const auto generation = (std::uint32_t) session.processor->getCaptureGeneration();
    ASSERT_TRUE (session.play (12.0));
    EXPECT_EQ (session.summaryOf (kick).analysis_generation, generation);
    EXPECT_EQ (session.summaryOf (bass).analysis_generation, generation);

    // The held bass masks the kick's body in Sub, and both build up the box region of a
    // master that carries little else; the findings name both channels.
    const auto masking = session.processor->getCumulativeMaskingEvents();
    EXPECT_TRUE (std::any_of (masking.begin(), masking.end(), [&] (const MaskingEvent& e)
    {
        return e.maskerSlot == bass && e.targetSlot == kick && namedBandOf (e) == sub
            && e.state >= (std::int32_t) MaskingState::ACTIONABLE_MASKING;
    }));

    const auto buildup = session.processor->getBuildupEvents();
    EXPECT_TRUE (std::any_of (buildup.begin(), buildup.end(), [&] (const BuildupEvent& e)
    {
        return namedBandOf (e) == box && e.state >= (std::int32_t) BuildupState::BUILDUP_RISK
            && isMaterial (e, kick) && isMaterial (e, bass);
    }));

    std::array<std::int32_t, 7> maskingStates, buildupStates;
    std::array<std::vector<std::int32_t>, 7> slots;
    session.processor->getBandMaskingSummary (maskingStates, slots);
    session.processor->getBandBuildupStates (buildupStates);
    EXPECT_GE (maskingStates[sub], 2);
    EXPECT_NE (std::find (slots[sub].begin(), slots[sub].end(), kick), slots[sub].end());
    EXPECT_NE (std::find (slots[sub].begin(), slots[sub].end(), bass), slots[sub].end());
    EXPECT_GE (buildupStates[box], 2);

    // The bass's process dies. It is gone at once, while its last heartbeat would still
    // pass for fresh; the kick keeps working.
    session.kill (bassHost);
    const auto killedAt = session.summaryOf (bass);
    const double killedSeconds = tonvo::platform::MonotonicClock::nowMsPrecise() / 1000.0;
    const auto kickPublications = session.summaryOf (kick).publication_count;
    ASSERT_TRUE (session.play (2.0));

    // The kick's next heartbeat comes within 500 ms.
    ASSERT_TRUE (session.playUntil ([&] { return session.summaryOf (kick).heartbeat_ms > killedAt.heartbeat_ms; }));

    // The bundled main plug-in pumps on its own 66 ms clock, while the timeline runs as
    // fast as the hosts play: play on until one of its ticks clearly after the kill has
    // drained the kick's frames, however little wall time the steps above took.
    const auto drainedSinceTheKill = [&]
    {
        return drainedAfter (tonvo::test::probeLinesOfFile (session.mainProbeFile().string()), killedSeconds + 0.1);
    };

    EXPECT_TRUE (session.playUntil (drainedSinceTheKill));

    {
        tonvo::test::FakeClock clock ((double) killedAt.heartbeat_ms + 1000.0);
        EXPECT_EQ (session.processor->getChannelState (bass), ChannelSlotState::gone);
        EXPECT_FALSE (session.processor->isChannelLive (bass));

        clock.setMs ((double) killedAt.heartbeat_ms + tonvo::processor::ReaderLink::freshMs + 0.5);
        EXPECT_EQ (session.processor->getChannelState (kick), ChannelSlotState::live);
    }

    EXPECT_GT (session.summaryOf (kick).publication_count, kickPublications);
    EXPECT_TRUE (session.processor->isWindowedMaskingFresh());

    const auto statuses = session.finish();
    ASSERT_EQ (statuses.size(), 2u);

    for (const auto status : statuses)
        EXPECT_TRUE (WIFEXITED (status) && WEXITSTATUS (status) == 0) << status;

    // The bundled main plug-in, with no editor, pumped on its own message thread.
    const auto probe = tonvo::test::probeLinesOfFile (session.mainProbeFile().string());
    ASSERT_GT (probe.size(), 10u);
    EXPECT_EQ (tonvo::test::linesOfFile (session.mainProbeFile().string()).front(),
               "# TONVO V14 RUNTIME PROBE -- MAIN.  Read-only; changes no behaviour.");

    long long framesBefore = 0, cellsBefore = 0;
    bool bothFresh = false, played = false, masked = false;

    for (const auto& line : probe)
    {
        EXPECT_EQ (line.legacy, 0);
        EXPECT_GE (line.framesTotal, framesBefore);
        EXPECT_GE (line.cellsTotal, cellsBefore);
        framesBefore = line.framesTotal;
        cellsBefore = line.cellsTotal;
        bothFresh = bothFresh || (line.open == 1 && line.fresh >= 2 && line.drained >= 2);
        played = played || line.play == 1;
        masked = masked || line.maskingPainted > 0;
    }

    const auto& last = probe.back();
    EXPECT_TRUE (bothFresh);
    EXPECT_TRUE (played);
    EXPECT_TRUE (masked);
    EXPECT_TRUE (drainedAfter (probe, killedSeconds + 0.1)) << "killed at " << killedSeconds << " s; the last tick at "
                                                            << last.seconds << " s drained " << last.framesTick;
    EXPECT_GT (last.buildupFrames, 150);
    EXPECT_GT (last.buildupSources, last.buildupFrames);
    EXPECT_GT (last.framesTotal, 200);
    EXPECT_GT (last.masterTotal, 100);
    EXPECT_GT (last.cellsTotal, 150);
    EXPECT_GT (last.maskSources, last.maskFrames);
}
