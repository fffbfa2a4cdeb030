// The chat's feedback and first-run cards in a real window under the X server: the
// shared card look (backdrop, shadow steps, card, accent strip), where the cards and
// their buttons sit, and clicks and keys that reach them through the server.

#include "tests/chat/AdviceClientTestSupport.h"
#include "tests/chat/ChatPanelRig.h"

#include "tests/support/Artefacts.h"
#include "tests/support/ComponentImages.h"
#include "tests/support/WindowHarness.h"
#include "ui/ThemeColours.h"

#include <gtest/gtest.h>

using namespace tonvo::ui;

using tonvo::chat::ChatComponent;

using namespace tonvo::test;
using Reply = AdviceServiceStandIn::Reply;
using tonvo::processor::SettingsStore;
namespace keys = tonvo::processor::settings;

namespace
{
    /** What the shadow's steps make of a pixel they cover `layers` times. */
    juce::Colour shadowed (juce::Colour below, int layers)
    {
        for (int i = 0; i < layers; ++i)
            below = blendedOver (below, juce::Colours::black.withAlpha ((juce::uint8) 0x18));

        return below;
    }

    class FeedbackCardWindow : public testing::Test
    {
    protected:
        void SetUp() override
        {
            ASSERT_TRUE (hasTestDisplay()) << "these cases need an X server with XTEST (run under xvfb-run)";
            ASSERT_TRUE (standIn.start());
            useAdviceAddress (standIn.url());
            standIn.script ("/rate", { Reply::json (200, R"({"stored":true})") });
        }

        ChatComponent& chat() { return *rig->chat; }

        /** The window as it shows with the card hidden, then with it. */
        std::pair<juce::Image, juce::Image> captureWithout (juce::Component& card, TestWindow& window)
        {
            card.setVisible (false);
            auto before = window.capture();
            card.setVisible (true);
            return { before, window.capture() };
        }

        /** Checks the shadow's five steps left of a card whose left edge is at x: the
            column 2n px further left is still under n steps, the one beyond none. */
        static void expectShadowSteps (const juce::Image& before, const juce::Image& shown, int cardX, int y,
                                       juce::Colour backdrop)
        {
            for (int layers = 5; layers >= 0; --layers)
            {
                const int x = cardX - 2 - 2 * (5 - layers);
                const auto expected = shadowed (blendedOver (before.getPixelAt (x, y), backdrop), layers);
                EXPECT_TRUE (isCloseTo (shown.getPixelAt (x, y), expected, 2))
                    << "column " << x << ": " << shown.getPixelAt (x, y).toDisplayString (true) << " where "
                    << layers << " steps give " << expected.toDisplayString (true);
            }
        }

        AdviceServiceStandIn standIn;
        std::optional<ChatPanelRig> rig;
    };
}

//==============================================================================
TEST_F (FeedbackCardWindow, TheBugReportCardDimsTheWindowWithoutAShadowAndSendsWhatIsTyped)
{
    rig.emplace();
    TestWindow window (rig->window, { 30, 30, 400, 500 });
    auto& card = ChatAccess::bugReportOverlay (chat());

    const auto before = window.capture();
    chat().showBugReport();
    const auto shown = window.capture();
    writeArtefact (shown, "feedback-bug-report-card");

    // min(400 - 24, 520) x min(500 - 24, 420), centred: (12, 40, 376, 420).
    EXPECT_EQ (card.cardBounds(), juce::Rectangle<float> (12.0f, 40.0f, 376.0f, 420.0f));
    EXPECT_EQ (card.sendReportButton.getBounds(), juce::Rectangle<int> (206, 412, 150, 32));
    EXPECT_EQ (card.cancelButton.getBounds(), juce::Rectangle<int> (44, 412, 150, 32));
    EXPECT_EQ (card.reportEditor.getBounds(), juce::Rectangle<int> (36, 126, 328, 234));

    const auto backdrop = ThemeColours::background.withAlpha ((juce::uint8) 0xe0);
    EXPECT_TRUE (isCloseTo (shown.getPixelAt (5, 5), blendedOver (before.getPixelAt (5, 5), backdrop), 1));

    // No shadow beside this card: the backdrop alone, right up to its edge.
    for (int x : { 10, 6, 2 })
        EXPECT_TRUE (isCloseTo (shown.getPixelAt (x, 250), blendedOver (before.getPixelAt (x, 250), backdrop), 1)) << x;

    // The card in panel at 0xF7 over the backdrop, its accent strip 3 px high on top.
    const auto dimmed = blendedOver (before.getPixelAt (20, 250), backdrop);
    EXPECT_TRUE (isCloseTo (shown.getPixelAt (20, 250), blendedOver (dimmed, ThemeColours::panel.withAlpha ((juce::uint8) 0xf7)), 2));
    EXPECT_EQ (argbAt (shown, 200, 41), ThemeColours::accent.getARGB());
    EXPECT_EQ (argbAt (shown, 200, 42), ThemeColours::accent.getARGB());
    EXPECT_NE (argbAt (shown, 200, 44), ThemeColours::accent.getARGB());
    EXPECT_GT (countColour (shown, { 36, 58, 200, 22 }, ThemeColours::accent, 40), 30) << "REPORT A BUG in accent";

    // Typed into the focused editor and sent with the pointer.
    ASSERT_TRUE (pumpMessagesUntil ([&] { return card.reportEditor.hasKeyboardFocus (false); }));
    typeText ("it froze");
    ASSERT_TRUE (pumpMessagesUntil ([&] { return card.reportEditor.getText() == "it froze"; }));
    window.click (card.sendReportButton.getBounds().getCentre());
    using BugReportState = ChatComponent::BugReportOverlay::BugReportState;
    ASSERT_TRUE (pumpMessagesUntil ([&] { return card.state == BugReportState::sent; }, 30000));
    writeArtefact (window.capture(), "feedback-bug-report-sent");

    ASSERT_EQ (standIn.requestCount(), 1);
    EXPECT_EQ (standIn.requests()[0].body.rfind (R"({"type":"bug","description":"it froze","diagnostics":{)", 0), 0u);

    window.click (card.sendReportButton.getBounds().getCentre());
    ASSERT_TRUE (pumpMessagesUntil ([&] { return ! card.isVisible(); }));
}

TEST_F (FeedbackCardWindow, TheConsentCardNarrowsInANarrowWindowWithItsShadowAndOnlyItsButtonCloses)
{
    rig.emplace (FirstRun::fresh);
    TestWindow window (rig->window, { 30, 30, 400, 500 });
    auto& consent = ChatAccess::consentOverlay (chat());
    ASSERT_TRUE (consent.isVisible());

    const auto [before, shown] = captureWithout (consent, window);
    writeArtefact (shown, "feedback-consent-card-narrow");

    // Narrower than 540 + 24: 376 px at x 12, the text 308 px wide from x 46.
    const auto card = consent.computeCard();
    ASSERT_EQ (card.getX(), 12.0f);
    ASSERT_EQ (card.getWidth(), 376.0f);

    const auto backdrop = ThemeColours::background.withAlpha ((juce::uint8) 0xe0);
    expectShadowSteps (before, shown, 12, (int) card.getCentreY(), backdrop);

    // The wrapped text stays inside its column, title in accent, body in text.
    const auto inside = card.toNearestInt();
    const auto body = boundsOfColour (shown, inside, ThemeColours::text, 40);
    ASSERT_FALSE (body.isEmpty());
    EXPECT_GE (body.getX(), 45);
    EXPECT_LE (body.getRight(), 12 + 34 + 308 + 1);
    EXPECT_LE (body.getBottom(), consent.agreeButton.getY());
    EXPECT_GT (countColour (shown, inside.withHeight (60), ThemeColours::accent, 40), 30);

    // A click beside the card does nothing; the button accepts.
    window.click ({ 5, 5 });
    flushPaints();
    EXPECT_TRUE (consent.isVisible());

    window.click (consent.agreeButton.getBounds().getCentre());
    ASSERT_TRUE (pumpMessagesUntil ([&] { return ! consent.isVisible(); }));
    EXPECT_TRUE (SettingsStore::readBool (keys::trainingConsent, false));
    ASSERT_TRUE (pumpMessagesUntil ([&] { return chat().feedback().jobs()->runningCount() == 0; }, 30000));
}

TEST_F (FeedbackCardWindow, TheWelcomeCardShowsTheLogoOverItsShadowAndOnlyTheBackdropDismissesIt)
{
    SettingsStore::writeAll ({ { keys::trainingConsent, true }, { keys::trainingConsentSynced, true } });
    rig.emplace (FirstRun::fresh);
    rig->window.setSize (640, 560);
    chat().resized();
    TestWindow window (rig->window, { 30, 30, 640, 560 });

    auto& welcome = ChatAccess::welcomeOverlay (chat());
    ASSERT_TRUE (welcome.isVisible());
    ASSERT_EQ (welcome.getBounds(), juce::Rectangle<int> (0, 0, 640, 560));

    const auto [before, shown] = captureWithout (welcome, window);
    writeArtefact (shown, "feedback-welcome-card");

    const auto card = welcome.cardBounds();
    ASSERT_EQ (card, juce::Rectangle<int> (70, 65, 500, 430));

    const auto backdrop = ThemeColours::background.withAlpha ((juce::uint8) 0xd1);
    EXPECT_TRUE (isCloseTo (shown.getPixelAt (5, 5), blendedOver (before.getPixelAt (5, 5), backdrop), 1));
    expectShadowSteps (before, shown, card.getX(), card.getCentreY(), backdrop);

    // The logo, 36 px high and 75 wide, centred on the card's middle: not the plain card.
    const auto panel = blendedOver (blendedOver (before.getPixelAt (card.getX() + 10, card.getY() + 40), backdrop),
                                    ThemeColours::panel.withAlpha ((juce::uint8) 0xf7));
    EXPECT_GT (countOtherThan (shown, { card.getX() + 213, card.getY() + 18, 75, 36 }, panel, 12), 300);
    EXPECT_EQ (countOtherThan (shown, { card.getX() + 150, card.getY() + 18, 60, 36 }, panel, 3), 0) << "beside the logo";

    // A click on the card's own background does nothing.
    window.click ({ card.getX() + 10, card.getY() + 300 });
    flushPaints();
    EXPECT_TRUE (welcome.isVisible());

    // Ticked, then the backdrop: dismissed with the tick, done for good.
    window.click (welcome.dontShowAgain.getBounds().getCentre());
    ASSERT_TRUE (pumpMessagesUntil ([&] { return welcome.dontShowAgain.getToggleState(); }));
    window.click ({ 5, 5 });
    ASSERT_TRUE (pumpMessagesUntil ([&] { return ! welcome.isVisible(); }));
    EXPECT_TRUE (SettingsStore::readBool (keys::shownWelcome, false));
}
