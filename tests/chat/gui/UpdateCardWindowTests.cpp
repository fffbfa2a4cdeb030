// The update offer card in real windows under the X server: where the card and its
// buttons sit, its text rows and progress bar as painted, and a download started and
// the card closed with the pointer.

#include "tests/chat/AdviceClientTestSupport.h"
#include "tests/chat/ChatPanelRig.h"

#include "tests/support/Artefacts.h"
#include "tests/support/ComponentImages.h"
#include "tests/support/WindowHarness.h"
#include "ui/ThemeColours.h"

#include <gtest/gtest.h>

#include <filesystem>

using namespace tonvo::ui;

using tonvo::chat::ChatComponent;

using namespace tonvo::test;
using Reply = AdviceServiceStandIn::Reply;
using State = ChatComponent::UpdateOverlay::UpdateOverlayState;
namespace fs = std::filesystem;

namespace
{
    class UpdateCardWindow : public testing::Test
    {
    protected:
        void SetUp() override
        {
            ASSERT_TRUE (hasTestDisplay()) << "these cases need an X server with XTEST (run under xvfb-run)";
            ASSERT_TRUE (standIn.start());
            fs::create_directories (TestSandbox::caseFolder() / "home" / "Downloads");
        }

        void TearDown() override
        {
            rig.reset();
            pumpMessagesUntil ([] { return tonvo::platform::BackgroundJobs::shared()->runningCount() == 0; });
        }

        ChatComponent& chat() { return *rig->chat; }

        void offer()
        {
            chat().receiveAnnouncements ({ .update = tonvo::chat::UpdateNotice { "0.9.0", "Faster.", "https://example.com/update",
                                    juce::String (standIn.url() + "/installer"), {} } });
            chat().refreshSidePanels();
        }

        /** The first row from `top` down where both points show their colours exactly. */
        static int rowWhere (const juce::Image& image, int top, int bottom, int x1, juce::Colour c1, int x2, juce::Colour c2)
        {
            for (int y = top; y < bottom; ++y)
                if (isCloseTo (image.getPixelAt (x1, y), c1, 1) && isCloseTo (image.getPixelAt (x2, y), c2, 1))
                    return y;

            return -1;
        }

        AdviceServiceStandIn standIn;
        std::optional<ChatPanelRig> rig;
    };
}

//==============================================================================
TEST_F (UpdateCardWindow, TheOfferCardSitsCentredWithItsButtonsAndADownloadEndsReadyToShow)
{
    standIn.script ("/installer", { Reply::file (AdviceServiceStandIn::installerBytes (2 * 1000 * 1000, "MZ")) });
    rig.emplace();
    TestWindow window (rig->window, { 30, 30, 400, 500 });
    auto& card = ChatAccess::updateOverlay (chat());

    const auto before = window.capture();
    offer();
    ASSERT_TRUE (card.isVisible());
    const auto shown = window.capture();
    writeArtefact (shown, "update-card-offer");

    // min(400 - 24, 500) x min(500 - 24, 340), centred; the buttons 18 px above its foot.
    EXPECT_EQ (card.cardBounds(), juce::Rectangle<float> (12.0f, 80.0f, 376.0f, 340.0f));
    EXPECT_EQ (card.downloadButton.getBounds(), juce::Rectangle<int> (38, 368, 210, 34));
    EXPECT_EQ (card.laterButton.getBounds(), juce::Rectangle<int> (252, 368, 110, 34));
    EXPECT_EQ (card.fileButton.getBounds(), juce::Rectangle<int> (38, 368, 210, 34));

    // The backdrop without a shadow, the accent strip on top, the heading in accent.
    const auto backdrop = ThemeColours::background.withAlpha ((juce::uint8) 0xe0);
    EXPECT_TRUE (isCloseTo (shown.getPixelAt (5, 5), blendedOver (before.getPixelAt (5, 5), backdrop), 1));
    EXPECT_TRUE (isCloseTo (shown.getPixelAt (8, 250), blendedOver (before.getPixelAt (8, 250), backdrop), 1));
    EXPECT_EQ (argbAt (shown, 200, 81), ThemeColours::accent.getARGB());
    EXPECT_GT (countColour (shown, { 38, 104, 200, 22 }, ThemeColours::accent, 40), 30) << "UPDATE AVAILABLE";
    EXPECT_GT (countColour (shown, { 38, 126, 324, 60 }, ThemeColours::text, 40), 30) << "the title";
    EXPECT_GT (countColour (shown, { 38, 126, 324, 80 }, ThemeColours::textDim, 40), 20) << "the notes";

    // DOWNLOAD NOW in the accent look; nothing drawn under the notes yet.
    EXPECT_EQ (argbAt (shown, 44, 385), ThemeColours::accent.getARGB());
    EXPECT_EQ (countColour (shown, { 38, 200, 324, 160 }, ThemeColours::text, 40), 0);

    window.click (card.downloadButton.getBounds().getCentre());
    ASSERT_TRUE (pumpMessagesUntil ([&] { return card.state == State::downloaded; }, 30000))
        << "the 700 ms step polls the download to its end";
    const auto ready = window.capture();
    writeArtefact (ready, "update-card-downloaded");

    EXPECT_TRUE (card.fileButton.isVisible());
    EXPECT_FALSE (card.downloadButton.isVisible());
    // The pointer is still where DOWNLOAD NOW was: SHOW FILE shows its hover colour.
    EXPECT_EQ (argbAt (ready, 44, 385), ThemeColours::accentBright.getARGB()) << "SHOW FILE in the accent look";
    EXPECT_GT (countColour (ready, { 38, 180, 324, 180 }, ThemeColours::text, 40), 30) << "the ready text";
    EXPECT_EQ (card.laterButton.getButtonText(), "CLOSE");

    window.click (card.laterButton.getBounds().getCentre());
    ASSERT_TRUE (pumpMessagesUntil ([&] { return ! card.isVisible(); }));
}

TEST_F (UpdateCardWindow, TheProgressBarFillsItsShareOfTheColumnAndAFailureOffersThePage)
{
    ChatComponent::UpdateOverlay card;
    card.title = "TONVO 0.9.0 is ready. You have 0.8.5.";
    card.notes = "Faster.";
    card.setSize (400, 500);
    card.setVisible (true);
    card.progress = 0.5f;
    card.setState (State::downloading);
    TestWindow window (card, { 30, 30, 400, 500 });

    const auto bar = window.capture();
    writeArtefact (bar, "update-card-progress");

    // The column is 324 px wide from x 38: half of it in accent, the rest of the track
    // in surface, on the bar's middle row.
    const int y = rowWhere (bar, 150, 360, 100, ThemeColours::accent, 300, ThemeColours::surface);
    ASSERT_GE (y, 0) << "no progress bar";
    EXPECT_TRUE (isCloseTo (bar.getPixelAt (195, y + 3), ThemeColours::accent, 1));
    EXPECT_TRUE (isCloseTo (bar.getPixelAt (206, y + 3), ThemeColours::surface, 1));
    EXPECT_TRUE (isCloseTo (bar.getPixelAt (355, y + 3), ThemeColours::surface, 1));
    EXPECT_GT (countColour (bar, { 38, y + 12, 200, 20 }, ThemeColours::textDim, 40), 20) << "the percentage under it";
    EXPECT_FALSE (card.downloadButton.isVisible());
    EXPECT_FALSE (card.fileButton.isVisible());

    // Unknown length: no bar at all.
    card.progress = -1.0f;
    card.repaint();
    const auto unknown = window.capture();
    writeArtefact (unknown, "update-card-downloading");
    EXPECT_EQ (rowWhere (unknown, 150, 360, 100, ThemeColours::accent, 300, ThemeColours::surface), -1);
    EXPECT_EQ (countColour (unknown, { 38, 150, 324, 200 }, ThemeColours::accent, 2), 0);

    card.setState (State::failed);
    const auto failed = window.capture();
    writeArtefact (failed, "update-card-failed");
    EXPECT_TRUE (card.fileButton.isVisible());
    EXPECT_EQ (card.fileButton.getButtonText(), "OPEN UPDATE PAGE");
    EXPECT_EQ (argbAt (failed, 44, 385), ThemeColours::accent.getARGB());
    EXPECT_GT (countColour (failed, { 38, 150, 324, 80 }, ThemeColours::text, 40), 30) << "the failure text";
}
