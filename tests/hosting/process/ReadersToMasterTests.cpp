#include "processor/TonvoAudioProcessor.h"
#include "tests/hosting/process/BundleHostSession.h"
#include "tests/processor/ProbeLines.h"
#include "tests/support/TestSandbox.h"

#include "analyzer/crosschannel/FindingStatistics.h"
#include "platform/MonotonicClock.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <sys/wait.h>
#include <unistd.h>

using tonvo::test::BundleHostSession;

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

namespace fs = std::filesystem;

namespace
{
    constexpr int mainHost = 0, kickHost = 1, bassHost = 2;

    /** A session of the built plug-ins: two Readers and the main plug-in, each loaded
        from its bundle in a process of its own, on one play head. The test process
        moves the play head and plays the mix into a main processor of its own on the
        same block and timeline, whose accessors show what the Readers published; the
        bundled main plug-in shows its side in its probe file. */
    class Session : public BundleHostSession
    {
    public:
        Session()
        {
            fs::create_directories (mainRuntime);
            fs::permissions (mainRuntime, fs::perms::owner_all, fs::perm_options::replace);
        }

        ReaderWireSnapshot summaryOf (int slot)
        {
            ReaderWireSnapshot summary;
            EXPECT_TRUE (processor->readReaderSlotSummary (slot, summary));
            return summary;
        }

        fs::path mainProbeFile() const   { return mainRuntime / "TONVO" / "tonvo_v14_probe_main.txt"; }

        const fs::path mainRuntime = tonvo::test::TestSandbox::caseFolder() / "main-runtime";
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

    std::array<std::int32_t, tonvo::analyzer::NamedBands::numBands> maskingStates, buildupStates;
    std::array<std::vector<std::int32_t>, tonvo::analyzer::NamedBands::numBands> slots;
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

    // The probe's lines come on the main plug-in's own clock: on a loaded machine the
    // steps above may take fewer of its ticks than the reading below needs.
    EXPECT_TRUE (session.playUntil ([&]
                                    { return tonvo::test::probeLinesOfFile (session.mainProbeFile().string()).size() > 10u; }));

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
