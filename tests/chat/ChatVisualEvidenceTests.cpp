/*
 * Checks that an Analyze sent on the evidence path leaves the data the visual view draws from.
 * Each test turns the visual view on before the analysis and finds a placeholder, runs a whole
 * capture, waits for the answer, then ticks the panel by hand and reads its title, cards and bars.
 * The legacy prompt count must stay at zero, which shows that the text path did not send the
 * request.
 */
#include "tests/chat/CaptureRig.h"
#include "tests/chat/VisualAdviceFixtures.h"

#include "chat/VisualAdviceMode.h"

#include <gtest/gtest.h>

using namespace tonvo::ui;

using tonvo::chat::ChatComponent;

using tonvo::analyzer::ValidLoudness;

using namespace tonvo::test;
using tonvo::chat::ChatMode;
using Reply = AdviceServiceStandIn::Reply;

/** The visual view of a panel on the evidence path (the default), whose Analyze
    presses go through whole captures to the service stand-in. */
class ChatVisualEvidence : public testing::Test
{
protected:
    void SetUp() override
    {
        // The tolerance document supplies the ranges the pictures compare with, so it is in place
        // before a picture is drawn.
        useVisualToleranceDocument();
        ASSERT_TRUE (standIn.start());
        useAdviceAddress (standIn.url());
        standIn.script ("/ai", { Reply::json (200, R"({"choices":[{"message":{"content":"Noted."}}]})") });
        rig.processor().setGenre ("Techno");
        // A session exists only on the evidence path; without this check the tests could pass on
        // the text path unnoticed.
        ASSERT_NE (chat().evidence().session(), nullptr);
    }

    void TearDown() override
    {
        // The result is ignored on purpose: this only lets an outstanding answer arrive before the
        // panel goes, and a test may have none.
        rig.answered();
        ChatPanelRig::settle();
    }

    ChatComponent& chat() { return rig.panel(); }
    VisualAdvicePanel& panel() { return ChatAccess::visualPanel (chat()); }

    /** The panel's 700 ms tick, driven by the test. */
    void tick() { panel().timerCallback(); }

    AdviceServiceStandIn standIn;
    CaptureRig rig;
};

//==============================================================================
TEST_F (ChatVisualEvidence, AnAnsweredMasteringAnalyzeLeavesTheMasterBusPicture)
{
    chat().setMode (ChatMode::mastering, -1);
    chat().setVisualMode (true);
    EXPECT_EQ (panel().getPlaceholder(),
               "Run a Mastering analysis (play the track start to finish, then Stop) and the master-bus picture appears here.");

    rig.captureMasteringUntilStop();
    ASSERT_TRUE (rig.answered());
    ASSERT_EQ (standIn.requestCount(), 1);
    EXPECT_EQ (standIn.requests().back().header ("X-TONVO-Kind"), "analyze");
    EXPECT_EQ (rig.processor().session().getLegacyPromptCount(), 0) << "sent by the evidence path";

    // The master of the capture, as kept when the transport stopped.
    const auto kept = rig.processor().snapshots().getMasteringSnapshot();
    // Must hold before the snapshot is dereferenced below.
    ASSERT_TRUE (kept.has_value());
    ASSERT_TRUE (kept->hasValidity (ValidLoudness));

    tick();
    EXPECT_TRUE (panel().getPlaceholder().isEmpty());
    EXPECT_EQ (panel().getTitle(), "Master bus vs Techno targets");
    ASSERT_EQ (panel().getCards().size(), 4u);
    EXPECT_EQ (panel().getCards()[0].title, "INTEGRATED LUFS");
    // The expected number is taken from the kept snapshot and formatted as the tile does, because
    // the loudness depends on the signal the rig played and is not a fixed figure.
    EXPECT_EQ (panel().getCards()[0].line1, tonvo::chat::formatTileNumber (kept->integratedLufs, 1));
    EXPECT_EQ (panel().getBars().size(), 7u);
    EXPECT_EQ (panel().getFooter(), "From your last Mastering analysis. TONVO guides, your ears decide.");
}

TEST_F (ChatVisualEvidence, AnAnsweredFullMixAnalyzeLeavesTheLevelHierarchyOfItsChannels)
{
    // Two loudness values whose mean is a round number: (-14 + -18) / 2 = -16 LUFS.
    rig.connectPlayingReader (3, "Kick", -14.0f, -10.0f);
    rig.connectPlayingReader (4, "Bass", -18.0f, -12.0f);
    chat().setMode (ChatMode::fullMix, -1);
    chat().setVisualMode (true);
    EXPECT_EQ (panel().getPlaceholder(), "Run a Full Mix analysis and the level hierarchy across your channels appears here.");

    rig.captureFixedWindow();
    ASSERT_TRUE (rig.answered());
    ASSERT_EQ (standIn.requestCount(), 1);
    EXPECT_EQ (rig.processor().session().getLegacyPromptCount(), 0) << "sent by the evidence path";

    // The mix average is -16 LUFS: the kick 2 dB above it, over its -3..-1 dB slot;
    // the bass 2 dB under it, inside its -4..+2 dB slot.
    tick();
    EXPECT_EQ (panel().getTitle(), "Full Mix vs Techno hierarchy");
    ASSERT_EQ (panel().getCards().size(), 1u);
    EXPECT_EQ (panel().getCards()[0].line1, "-16.0");
    EXPECT_EQ (panel().getCards()[0].line2, "2 active channels");

    const auto& bars = panel().getBars();
    ASSERT_EQ (bars.size(), 2u);
    EXPECT_EQ (bars[0].label, "Kick");
    // The distance counts from the nearest edge of the slot, not from its middle: +2 dB against an
    // upper edge of -1 dB gives 3.0 dB.
    EXPECT_EQ (bars[0].text, "3.0 dB above its slot");
    EXPECT_EQ (bars[1].label, "Bass");
    EXPECT_EQ (bars[1].text, "in its slot");
}
