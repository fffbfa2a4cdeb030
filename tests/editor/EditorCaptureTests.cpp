// A capture running while the user moves about the window: the analysis window's close
// gives the chat its tab's conversation back and a tab click changes the conversation,
// and neither ends the capture, which ends on its own rules and is answered in the
// conversation it was armed in. The chat is put into the spectrum conversation as the
// Spectrum button puts it (the desktop window itself is the gui suite's).

#include "editor/TonvoPluginEditor.h"

#include "tests/chat/AdviceClientTestSupport.h"
#include "tests/chat/ChatComponentTestAccess.h"
#include "tests/editor/ChipRig.h"
#include "tests/editor/PluginEditorRig.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

using tonvo::editor::EditorTab;

using tonvo::chat::ChatComponent;

using namespace tonvo::test;
using tonvo::chat::ChatMode;
using tonvo::chat::ConversationKey;
using Reply = AdviceServiceStandIn::Reply;
using Request = AdviceServiceStandIn::Request;

namespace
{
class EditorCapture : public testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE (standIn.start());
        useAdviceAddress (standIn.url());
        standIn.setHandler ("/ai", [] (const Request& request)
                            { return Reply::answer ("Answer to the " + request.header ("X-TONVO-Kind") + " of "
                                                    + request.header ("X-TONVO-Context") + "."); });
    }

    void TearDown() override
    {
        pumpMessagesUntil ([this]
                           { return ! busy(); },
                           30000);
        PluginEditorRig::settle();
    }

    TonvoPluginEditor& editor() { return *rig.editor; }
    ChatComponent& chat() { return editor().chatPanel(); }
    bool busy() { return chat().requests().isAwaitingAnswer() || chat().requests().isAnalysisPending(); }

    /** The clock moves by `ms` (the Readers stay live: a heartbeat and a fresh block's
        summary, as a running Reader gives both), then one tick of the chat. */
    void tick (double ms = 100.0)
    {
        rig.link.clock.advanceMs (ms);

        for (auto* reader : live)
        {
            reader->heartbeat (rig.link.clock.nowMs());
            reader->rewriteSummary();
        }

        chat().timerCallback();
    }

    void tickFor (double totalMs, double stepMs)
    {
        for (double passed = 0.0; passed + stepMs <= totalMs + 1e-9; passed += stepMs)
            tick (stepMs);
    }

    /** `ms` of a sine on the master, through the processor as the host plays it. */
    void playMaster (double ms, double amplitude)
    {
        auto& audio = rig.link.rig;
        audio.run ((int) (ms / 1000.0 * audio.sampleRate / audio.blockSize), audio.samplesProcessed, true,
                   audio.sine (1000.0, amplitude));
    }

    void setPlaying (bool playing) { ProcessorTestAccess::setTransportPlaying (rig.processor, playing); }
    void setMasterPeak (float peakDb) { ProcessorTestAccess::setMasterSamplePeak (rig.processor, peakDb); }

    /** The analysis window opened: the chat in the spectrum conversation. */
    void openTheWindow()
    {
        chat().setMode (ChatMode::spectrum, -1);
        ASSERT_EQ (chat().mode(), ChatMode::spectrum);
    }

    /** The last message of a conversation, on screen or put away. */
    juce::String lastOf (ConversationKey key)
    {
        if (chat().conversations().isOnScreen (key))
        {
            const auto messages = chat().conversations().messages();
            return messages.empty() ? juce::String() : messages.back().text;
        }

        const auto found = chat().conversations().putAway().find (key);

        if (found == chat().conversations().putAway().end() || found->second.messages.empty())
            return {};

        return found->second.messages.back().text;
    }

    AdviceServiceStandIn standIn;
    PluginEditorRig rig;
    std::vector<HandWrittenSlot*> live;
};
}

//==============================================================================
TEST_F (EditorCapture, AMasteringCaptureOfThirtySecondsSurvivesTheCloseAndEndsOnItsOwnRules)
{
    const struct
    {
        const char* trigger;
        std::function<void()> end;
    } cases[] = {
        { "silence_gate", [this]
          { setMasterPeak (-80.0f); tickFor (2100, 100); } },
        { "transport_stop", [this]
          { setPlaying (false); tickFor (400, 100); } },
        { "manual", [this]
          { chat().analyzeClicked(); } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.trigger);
        editor().selectTab (EditorTab::mastering);
        chat().analyzeClicked();
        playMaster (1000, 0.25);
        setMasterPeak (-12.0f);
        setPlaying (true);
        tick();
        ASSERT_TRUE (chat().capture().isRecording() && chat().capture().isSustained());

        openTheWindow();
        tickFor (15000, 250);
        editor().closeAnalysisWindow();

        EXPECT_EQ (chat().mode(), ChatMode::mastering);
        EXPECT_TRUE (chat().capture().isRecording() && chat().capture().isSustained()) << "the take goes on";
        EXPECT_TRUE (chat().isTimerRunning());
        EXPECT_EQ (ChatAccess::analyzeButton (chat()).getButtonText(), "* Analyze");

        tickFor (15000, 250);
        ASSERT_TRUE (chat().capture().isRecording()) << "30 s: a Mastering capture has no fixed window";
        EXPECT_EQ (chat().capture().statistics().recordingMs, 30000);

        const int sent = standIn.requestCount();
        c.end();
        EXPECT_EQ (chat().capture().triggerText(), c.trigger);
        ASSERT_TRUE (pumpMessagesUntil ([this]
                                        { return ! busy(); }));

        ASSERT_EQ (standIn.requestCount(), sent + 1);
        EXPECT_EQ (standIn.requests().back().header ("X-TONVO-Kind"), "analyze");
        EXPECT_EQ (standIn.requests().back().header ("X-TONVO-Context"), "mastering");
        EXPECT_EQ (lastOf ({ 2, -1 }), "Answer to the analyze of mastering.");
        editor().selectTab (EditorTab::fullMix);
    }
}

TEST_F (EditorCapture, AStemCaptureBringsItsChannelBackWhenTheWindowClosesOnTheStemsTab)
{
    live.push_back (&rig.liveReader (3, "Kick"));
    rig.tick();
    editor().selectTab (EditorTab::stems);
    editor().channelChipClicked (3);
    ASSERT_EQ (chat().mode(), ChatMode::stem);

    chat().analyzeClicked();
    setPlaying (true);
    tick();
    ASSERT_TRUE (chat().capture().isRecording());

    openTheWindow();
    tickFor (5000, 250);
    editor().closeAnalysisWindow();
    EXPECT_EQ (chat().mode(), ChatMode::stem);
    EXPECT_EQ (chat().chip(), 3) << "the channel the capture was armed for, where its answer lands";
    EXPECT_TRUE (chat().capture().isRecording());

    tickFor (10000, 250);
    EXPECT_EQ (chat().capture().triggerText(), "fixed_window");
    ASSERT_TRUE (pumpMessagesUntil ([this]
                                    { return ! busy(); }));
    ASSERT_EQ (standIn.requestCount(), 1);
    EXPECT_EQ (standIn.requests().back().header ("X-TONVO-Context"), "stem");
    EXPECT_EQ (lastOf ({ 0, 3 }), "Answer to the analyze of stem.");

    // Without a capture the Stems tab's close gives the stems overview, as before.
    openTheWindow();
    editor().closeAnalysisWindow();
    EXPECT_EQ (chat().mode(), ChatMode::stemsOverview);
}

TEST_F (EditorCapture, ATabClickDuringACaptureChangesTheConversationAndLeavesTheCapture)
{
    live.push_back (&rig.liveReader (3, "Kick"));
    rig.tick();
    editor().selectTab (EditorTab::fullMix);
    chat().analyzeClicked();
    setPlaying (true);
    tick();
    ASSERT_TRUE (chat().capture().isRecording());

    // The Stems tab's own action is the chat's Analyze: not while a capture runs.
    for (const auto tab : { EditorTab::stems, EditorTab::mastering, EditorTab::stems })
    {
        editor().mouseDown (releaseAt (editor(), editor().header().tabBounds()[(size_t) tab].getCentre()));
        EXPECT_TRUE (chat().capture().isRecording()) << (int) tab;
        tickFor (2000, 250);
    }

    tickFor (9000, 250);
    EXPECT_EQ (chat().capture().triggerText(), "fixed_window");
    ASSERT_TRUE (pumpMessagesUntil ([this]
                                    { return ! busy(); }));
    ASSERT_EQ (standIn.requestCount(), 1);
    EXPECT_EQ (standIn.requests().back().header ("X-TONVO-Context"), "full_mix");
    EXPECT_EQ (lastOf ({ 1, -1 }), "Answer to the analyze of full_mix.");
    EXPECT_EQ (chat().mode(), ChatMode::stemsOverview) << "the screen stays on the tab clicked last";

    // Idle again, the Stems tab lists the channels as before.
    editor().mouseDown (releaseAt (editor(), editor().header().tabBounds()[(size_t) EditorTab::stems].getCentre()));
    EXPECT_EQ (lastOf ({ 5, -1 }), "Select your channel (Kick), then click Analyze.");
}
