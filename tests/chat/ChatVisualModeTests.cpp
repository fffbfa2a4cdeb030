/*
 * Drives the switch between transcript and picture in the chat panel, and the RESET and AVG/PEAK
 * buttons of the picture. Tests write planted records into the panel's prompt state or publish a
 * Reader by hand, then call the panel's timer callback themselves instead of waiting for it. The
 * chat holds the chosen view, the peak choice and which channels are live; the visual panel reads
 * them at a refresh. A mode change therefore shows only after a tick, while a button press or
 * turning the view on refreshes at once.
 */
#include "tests/chat/ChatPanelRig.h"
#include "tests/chat/VisualAdviceFixtures.h"

#include "processor/SettingsStore.h"
#include "ui/ThemeColours.h"

#include <gtest/gtest.h>

using namespace tonvo::ui;

using tonvo::chat::ChatComponent;

using tonvo::analyzer::ValidLoudness;

using namespace tonvo::test;
using tonvo::chat::ChatMode;
using tonvo::processor::SettingsStore;

namespace
{
    class ChatVisualMode : public testing::Test
    {
    protected:
        // Runs after the rig member is built and before the test body, so the ranges are there
        // when a picture is first asked for.
        ChatVisualMode() { useVisualToleranceDocument(); }

        // Looked up on each call because a test may replace the panel; a reference kept across
        // makePanel() would dangle.
        ChatComponent& chat() { return *rig.chat; }
        VisualAdvicePanel& panel() { return ChatAccess::visualPanel (chat()); }

        /** The panel's 700 ms tick, driven by the test. */
        void tick() { panel().timerCallback(); }

        /** A click, its posted handling delivered. */
        static void click (juce::Button& button)
        {
            button.triggerClick();
            ChatPanelRig::settle();
        }

        /** A live Reader in slot 3 publishing the kick record. */
        void connectKick()
        {
            // The rig's list owns the slot, so the Reader stays connected after this helper
            // returns. The slot is claimed before the record is published into it.
            auto& reader = rig.readers.emplace_back (std::make_unique<HandWrittenSlot> (rig.link.readers, 3));
            reader->claim (103, rig.link.clock.nowMs());
            publishRecord (*reader, liveKick(), rig.link.clock.nowMs());
        }

        // Both halves are checked because the two views share one place: showing neither or both
        // fails either helper.
        bool showsPanel() { return panel().isVisible() && ! ChatAccess::transcriptViewport (chat()).isVisible(); }
        bool showsTranscript() { return ! panel().isVisible() && ChatAccess::transcriptViewport (chat()).isVisible(); }

        ChatPanelRig rig;
    };
}

//==============================================================================
TEST_F (ChatVisualMode, TheModeDecidesWhenThePanelShowsAndTheSettingIsWrittenOnlyOnAChange)
{
    connectKick();
    chat().setMode (ChatMode::spectrum, -1);

    // The spectrum view keeps the transcript; the switch already shows VISUAL chosen.
    click (ChatAccess::visualButton (chat()));
    EXPECT_TRUE (chat().visualMode());
    // The fallback is the opposite of the expected value here and in the checks below, so a
    // setting that was not written fails the test instead of passing by default.
    EXPECT_TRUE (SettingsStore::readBool ("visual_mode", false));
    EXPECT_TRUE (showsTranscript());
    EXPECT_EQ (ChatAccess::visualButton (chat()).findColour (juce::TextButton::buttonColourId), ThemeColours::accentDeep);
    EXPECT_EQ (ChatAccess::textButton (chat()).findColour (juce::TextButton::buttonColourId), ThemeColours::surface);

    chat().setMode (ChatMode::stereoPhase, -1);
    tick();
    EXPECT_TRUE (showsTranscript());

    // Stem mode: the picture at the next refresh.
    chat().setMode (ChatMode::stem, 3);
    // Changing the mode alone does not swap the views; that happens in the refresh below.
    EXPECT_TRUE (showsTranscript());
    tick();
    ASSERT_TRUE (showsPanel());
    EXPECT_EQ (panel().getTitle(), "Kick (kick) vs Techno (live)") << "before a capture: the default genre's ranges";

    // A second press only refreshes: a value changed behind the panel's back stays.
    ASSERT_TRUE (SettingsStore::write ("visual_mode", false));
    click (ChatAccess::visualButton (chat()));
    EXPECT_FALSE (SettingsStore::readBool ("visual_mode", true));
    EXPECT_TRUE (showsPanel());

    // Sending with VISUAL on: the transcript comes back and false is stored.
    ASSERT_TRUE (SettingsStore::write ("visual_mode", true));
    chat().leaveVisualModeBeforeSending();
    EXPECT_FALSE (chat().visualMode());
    EXPECT_FALSE (SettingsStore::readBool ("visual_mode", true));
    EXPECT_TRUE (showsTranscript());
    EXPECT_EQ (ChatAccess::textButton (chat()).findColour (juce::TextButton::buttonColourId), ThemeColours::accentDeep);

    // With TEXT on, sending leaves the setting alone.
    ASSERT_TRUE (SettingsStore::write ("visual_mode", true));
    chat().leaveVisualModeBeforeSending();
    EXPECT_TRUE (SettingsStore::readBool ("visual_mode", false));
}

TEST_F (ChatVisualMode, ARestoredChoiceShowsThePictureAtTheFirstTick)
{
    // Written before the panel is made, because the choice is read when the panel is constructed.
    ASSERT_TRUE (SettingsStore::write ("visual_mode", true));
    rig.makePanel();

    EXPECT_TRUE (chat().visualMode());
    EXPECT_TRUE (showsTranscript()) << "hidden until the panel's timer first ticks";
    tick();
    EXPECT_TRUE (showsPanel());
    EXPECT_EQ (panel().getPlaceholder(), "Select a channel to see its live measurements.");
    EXPECT_FALSE (panel().resetButton.isVisible());
    EXPECT_FALSE (panel().modeButton.isVisible());
}

//==============================================================================
TEST_F (ChatVisualMode, ResetFollowsTheAudioAtOnceAndAvgPeakSwitchesTheLiveValues)
{
    connectKick();
    auto stored = liveKick();
    // The frozen record differs from the live one in this value alone, so the card tells which of
    // the two is drawn: 11.0 is the frozen value, 12.5 the live one.
    stored.transientIndexDb = 11.0f;
    ChatAccess::promptState (chat()).frozenChannels[3] = stored;
    // The genre of the capture names the ranges for frozen pictures; together with the frozen
    // record it stands for a finished Stem analysis.
    ChatAccess::setCaptureGenre (chat(), "Techno");
    chat().setMode (ChatMode::stem, 3);
    chat().setVisualMode (true);

    // No tick is needed here: turning the visual mode on refreshes the panel itself.
    ASSERT_TRUE (showsPanel());
    EXPECT_EQ (panel().getTitle(), "Kick (kick) vs Techno");
    EXPECT_EQ (panel().getCards()[1].line1, "11.0");
    EXPECT_TRUE (panel().resetButton.isVisible());
    EXPECT_FALSE (panel().modeButton.isVisible());

    click (panel().resetButton);
    // RESET marks the channel as live but does not erase the frozen record, which is why clearing
    // this flag further down brings 11.0 back.
    EXPECT_TRUE (chat().promptState().channelLive[3]);
    EXPECT_EQ (panel().getTitle(), "Kick (kick) vs Techno (live)");
    EXPECT_EQ (panel().getCards()[1].line1, "12.5");
    EXPECT_FALSE (panel().resetButton.isVisible());
    EXPECT_TRUE (panel().modeButton.isVisible());

    click (panel().modeButton);
    EXPECT_TRUE (chat().peakMode());
    EXPECT_EQ (panel().modeButton.getButtonText(), "PEAK");
    // PEAK shows the record's peak reading of 18.4 in place of the average of 12.5, and the target
    // line gives way because the ranges are not for peak values.
    EXPECT_EQ (panel().getCards()[1].line1, "18.4");
    EXPECT_EQ (panel().getCards()[1].line2, "peak / live meter");
    EXPECT_EQ (panel().getCards()[2].line2, "peak / last hit");

    // The chat's choice wins over the panel's flag at the next refresh.
    panel().peak = true;
    ChatAccess::setPeakMode (chat(), false);
    tick();
    EXPECT_FALSE (panel().peak);
    EXPECT_EQ (panel().modeButton.getButtonText(), "AVG");
    EXPECT_EQ (panel().getCards()[1].line1, "12.5");
    EXPECT_EQ (panel().getCards()[1].line2, "target 10.0 to 16.0");

    // The next Stem analysis freezes it again; a frozen channel ignores PEAK.
    ChatAccess::setPeakMode (chat(), true);
    // PEAK is on while the channel is frozen again: the card has to go back to 11.0, not to 18.4,
    // and the AVG/PEAK button has to hide.
    ChatAccess::promptState (chat()).channelLive[3] = false;
    tick();
    EXPECT_EQ (panel().getCards()[1].line1, "11.0");
    EXPECT_TRUE (panel().resetButton.isVisible());
    EXPECT_FALSE (panel().modeButton.isVisible());

    // Without a channel RESET changes nothing but the picture.
    chat().setMode (ChatMode::stemsOverview, -1);
    // Taken before the press, so that a change to any channel shows and not only one to channel 3.
    const auto liveBefore = chat().promptState().channelLive;
    click (panel().resetButton);
    EXPECT_EQ (chat().promptState().channelLive, liveBefore);
    EXPECT_EQ (panel().getPlaceholder(), "Select a channel to see its live measurements.");
    EXPECT_FALSE (panel().resetButton.isVisible());
    EXPECT_FALSE (panel().modeButton.isVisible()) << "kept as the frozen picture left it";
}

TEST_F (ChatVisualMode, MasteringAndFullMixLeaveTheButtonsAsTheLastChannelPictureSetThem)
{
    chat().setMode (ChatMode::mastering, -1);
    chat().setVisualMode (true);
    EXPECT_EQ (panel().getPlaceholder(),
               "Run a Mastering analysis (play the track start to finish, then Stop) and the master-bus picture appears here.");
    EXPECT_FALSE (panel().resetButton.isVisible());
    EXPECT_FALSE (panel().modeButton.isVisible());

    // Plants what an answered Mastering analysis leaves. Only the loudness is marked valid, so the
    // loudness card is the one to check.
    ChatAccess::promptState (chat()).hasMasteringAnalysis = true;
    ChatAccess::promptState (chat()).lastMasteringAnalysis.integratedLufs = -9.2f;
    ChatAccess::promptState (chat()).lastMasteringAnalysis.validityMask = ValidLoudness;
    ChatAccess::setCaptureGenre (chat(), "Techno");
    tick();
    EXPECT_EQ (panel().getTitle(), "Master bus vs Techno targets");
    // The target ends at -10.0 and the master measured -9.2, so it lies 0.8 outside.
    EXPECT_EQ (panel().getCards()[0].line2, "target -14.0 to -10.0  (0.8 out)");

    // A live channel's picture shows AVG/PEAK and hides RESET. The Full Mix steps below then find
    // the buttons in that state and must not touch them.
    connectKick();
    chat().setMode (ChatMode::stem, 3);
    tick();
    EXPECT_TRUE (panel().modeButton.isVisible());

    chat().setMode (ChatMode::fullMix, -1);
    tick();
    EXPECT_EQ (panel().getPlaceholder(),
               "Run a Full Mix analysis and the level hierarchy across your channels appears here.");
    EXPECT_TRUE (panel().modeButton.isVisible());
    EXPECT_FALSE (panel().resetButton.isVisible());

    // One planted channel is enough to replace the placeholder with the hierarchy.
    ChatAccess::promptState (chat()).lastFullMixChannels[3] = liveKick();
    tick();
    EXPECT_EQ (panel().getTitle(), "Full Mix vs Techno hierarchy");
    EXPECT_EQ (panel().getCards()[0].line2, "1 active channels");
}

TEST_F (ChatVisualMode, ChannelZeroWithoutAReaderShowsTheMasterBusAndAnotherChannelSaysItHasNone)
{
    // Plays a tone through the processor so the master bus has a measurement; no Reader is
    // connected in this test.
    rig.link.rig.run (4, 0, true, rig.link.rig.sine (997.0, 0.1));
    chat().setMode (ChatMode::stem, 0);
    chat().setVisualMode (true);
    EXPECT_EQ (panel().getTitle(), "Master Bus vs Techno (live)");
    EXPECT_TRUE (panel().getPlaceholder().isEmpty());

    // Unlike slot 0, slot 5 has no master bus to fall back on, so the panel explains what is
    // missing.
    chat().setMode (ChatMode::stem, 5);
    tick();
    EXPECT_EQ (panel().getPlaceholder(),
               "No TONVO Reader is running on this channel. Add one to see live measurements here.");
    EXPECT_FALSE (panel().resetButton.isVisible());
    EXPECT_TRUE (panel().modeButton.isVisible()) << "AVG/PEAK keeps its visibility";
}
