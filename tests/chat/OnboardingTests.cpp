// The first-run steps of a chat panel: the training-data consent card until it is
// accepted, the consent's delivery to the service once per run, and the welcome card
// once per run until it needs no showing. Posts go to the service stand-in.

#include "tests/chat/AdviceClientTestSupport.h"
#include "tests/chat/ChatPanelRig.h"

#include "tests/support/ComponentImages.h"
#include "ui/ThemeColours.h"

#include <gtest/gtest.h>

using namespace tonvo::ui;

using tonvo::chat::ChatComponent;
using tonvo::chat::ChatConsentOverlay;
using tonvo::chat::ChatWelcomeOverlay;

using namespace tonvo::test;
using Reply = AdviceServiceStandIn::Reply;
using tonvo::processor::SettingsStore;
namespace keys = tonvo::processor::settings;

namespace
{
    constexpr const char* consentBody = R"({"type":"consent","version":"v4"})";

    class Onboarding : public testing::Test
    {
    protected:
        void SetUp() override
        {
            ASSERT_TRUE (standIn.start());
            useAdviceAddress (standIn.url());
            standIn.script ("/rate", { Reply::json (200, R"({"stored":true})") });
        }

        /** Opens the first panel on settings as they are now. */
        void open() { rig.emplace (FirstRun::fresh); }

        ChatComponent& panel() { return *rig->chat; }

        /** Runs the message loop until every feedback post has ended and its result is in. */
        void awaitPosts()
        {
            ASSERT_TRUE (pumpMessagesUntil ([&] { return panel().feedback().jobs()->runningCount() == 0; }, 30000));
            ChatPanelRig::settle();
        }

        int consentPosts()
        {
            int count = 0;

            for (const auto& request : standIn.requests())
                if (request.path == "/rate" && request.body == consentBody)
                    ++count;

            return count;
        }

        AdviceServiceStandIn standIn;
        std::optional<ChatPanelRig> rig;
    };
}

//==============================================================================
TEST_F (Onboarding, AFirstStartAsksForConsentStoresItWithItsTimeAndSendsItTwice)
{
    open();
    auto& consent = ChatAccess::consentOverlay (panel());
    ASSERT_TRUE (consent.isVisible());
    EXPECT_EQ (consent.getParentComponent(), &rig->window);
    EXPECT_EQ (consent.getBounds(), juce::Rectangle<int> (0, 0, 400, 500));
    EXPECT_FALSE (ChatAccess::welcomeOverlay (panel()).isVisible()) << "consent before anything else";
    EXPECT_EQ (standIn.connectionCount(), 0);

    const auto before = juce::Time::currentTimeMillis();
    consent.agreeButton.triggerClick();
    ASSERT_TRUE (pumpMessagesUntil ([&] { return ! consent.isVisible(); }));
    const auto after = juce::Time::currentTimeMillis();

    EXPECT_TRUE (SettingsStore::readBool (keys::trainingConsent, false));
    const auto stamp = SettingsStore::readText (keys::trainingConsentTime);
    EXPECT_TRUE (stamp.isNotEmpty() && stamp.containsOnly ("0123456789")) << stamp;
    EXPECT_GE (stamp.getLargeIntValue(), before);
    EXPECT_LE (stamp.getLargeIntValue(), after);

    // One post from the acceptance, one from the step after it, which runs before the
    // first is marked; the stored reply marks the consent delivered.
    awaitPosts();
    EXPECT_EQ (consentPosts(), 2);
    EXPECT_EQ (standIn.requestCount(), 2);
    EXPECT_EQ (ourHeaders (standIn.requests()[0]), (std::vector<std::string> { "Content-Type: application/json",
                                                                               "X-TONVO-Version: 0.8.5" }));
    EXPECT_TRUE (SettingsStore::readBool (keys::trainingConsentSynced, false));

    // Then the welcome card.
    EXPECT_TRUE (ChatAccess::welcomeOverlay (panel()).isVisible());
    EXPECT_EQ (ChatAccess::welcomeOverlay (panel()).getParentComponent(), &rig->window);

    // A second window in the same run: nothing sent, nothing shown.
    rig->makePanel();
    awaitPosts();
    EXPECT_EQ (standIn.requestCount(), 2);
    EXPECT_FALSE (ChatAccess::welcomeOverlay (panel()).isVisible());
    EXPECT_FALSE (ChatAccess::consentOverlay (panel()).isVisible());
}

TEST_F (Onboarding, WithoutConsentEveryNewPanelAsksAgainAndNothingIsSent)
{
    open();
    ASSERT_TRUE (ChatAccess::consentOverlay (panel()).isVisible());

    rig->makePanel();
    EXPECT_TRUE (ChatAccess::consentOverlay (panel()).isVisible());
    EXPECT_FALSE (ChatAccess::welcomeOverlay (panel()).isVisible());
    EXPECT_EQ (standIn.connectionCount(), 0);
    EXPECT_FALSE (SettingsStore::readBool (keys::trainingConsent, false));
}

TEST_F (Onboarding, AConsentNeverDeliveredIsSentOncePerRunAndAFailureLeavesItUndelivered)
{
    standIn.script ("/rate", { Reply::json (200, R"({"stored":false})") });
    SettingsStore::writeAll ({ { keys::trainingConsent, true }, { keys::shownWelcome, true } });

    open();
    awaitPosts();
    EXPECT_FALSE (ChatAccess::consentOverlay (panel()).isVisible());
    EXPECT_EQ (consentPosts(), 1);
    EXPECT_FALSE (SettingsStore::readBool (keys::trainingConsentSynced, false));

    rig->makePanel();
    awaitPosts();
    EXPECT_EQ (consentPosts(), 1) << "once per run, even though it was not stored";
}

TEST_F (Onboarding, TheWelcomeCardIsDoneForGoodOnlyWhenTicked)
{
    SettingsStore::writeAll ({ { keys::trainingConsent, true }, { keys::trainingConsentSynced, true } });

    // Dismissed without the tick: nothing is written, so a later run shows it again.
    open();
    auto* welcome = &ChatAccess::welcomeOverlay (panel());
    ASSERT_TRUE (welcome->isVisible());
    welcome->startButton.triggerClick();
    ASSERT_TRUE (pumpMessagesUntil ([&] { return ! welcome->isVisible(); }));
    EXPECT_FALSE (SettingsStore::settingsFile().loadFileAsString().contains (keys::shownWelcome));

    // The next run (flags clear again), ticked this time.
    ChatAccess::setWelcomeCheckedThisRun (false);
    rig->makePanel();
    welcome = &ChatAccess::welcomeOverlay (panel());
    ASSERT_TRUE (welcome->isVisible());
    welcome->dontShowAgain.setToggleState (true, juce::dontSendNotification);
    welcome->dismiss();
    EXPECT_FALSE (welcome->isVisible());
    EXPECT_TRUE (SettingsStore::readBool (keys::shownWelcome, false));

    ChatAccess::setWelcomeCheckedThisRun (false);
    rig->makePanel();
    EXPECT_FALSE (ChatAccess::welcomeOverlay (panel()).isVisible());
    EXPECT_EQ (standIn.connectionCount(), 0);
}

//==============================================================================
TEST (WelcomeCard, KeepsItsSizeInASmallWindowAndPlacesItsButtonsOnIt)
{
    ensureJuceInitialised();
    ChatWelcomeOverlay welcome;
    welcome.setSize (400, 500);

    // Integer division, not shrunk: the card runs off both sides.
    EXPECT_EQ (welcome.cardBounds(), juce::Rectangle<int> (-50, 35, 500, 430));
    EXPECT_EQ (welcome.dontShowAgain.getBounds(), juce::Rectangle<int> (-14, 415, 200, 24));
    EXPECT_EQ (welcome.startButton.getBounds(), juce::Rectangle<int> (320, 413, 106, 30));

    welcome.setSize (641, 561);
    EXPECT_EQ (welcome.cardBounds(), juce::Rectangle<int> (70, 65, 500, 430));
}

TEST (WelcomeCard, WithoutALogoTheWordmarkIsDrawnInBold)
{
    ensureJuceInitialised();
    ChatWelcomeOverlay welcome;
    welcome.setSize (600, 500);
    welcome.setVisible (true);
    welcome.logoImage = [] { return juce::Image(); };

    const auto image = renderComponent (welcome);
    const auto card = welcome.cardBounds();
    const juce::Rectangle<int> wordmark (card.getX(), card.getY() + 18, 500, 32);

    // The same word drawn in the bold and in the plain face, for comparison.
    const auto inkOf = [&] (int style)
    {
        juce::Image reference (juce::Image::ARGB, 500, 32, true);
        juce::Graphics g (reference);
        g.setColour (ThemeColours::text);
        g.setFont (juce::Font (22.0f, style));
        g.drawText ("TONVO", reference.getBounds(), juce::Justification::centred, false);
        return countColour (reference, reference.getBounds(), ThemeColours::text, 40);
    };

    const int ink = countColour (image, wordmark, ThemeColours::text, 40);
    const int bold = inkOf (juce::Font::bold);
    const int plain = inkOf (juce::Font::plain);
    ASSERT_GT (bold, plain + 20);
    EXPECT_NEAR (ink, bold, bold / 20) << "plain would have " << plain;
    EXPECT_GT (boundsOfColour (image, wordmark, ThemeColours::text, 40).getWidth(), 50);
}

TEST (ConsentCard, NarrowsWithTheWindowAndWrapsItsTextAnew)
{
    ensureJuceInitialised();
    ChatConsentOverlay consent;

    consent.setSize (700, 600);
    const auto wide = consent.computeCard();
    EXPECT_FLOAT_EQ (wide.getX(), 80.0f);
    EXPECT_FLOAT_EQ (wide.getWidth(), 540.0f);

    consent.setSize (400, 600);
    const auto narrow = consent.computeCard();
    EXPECT_FLOAT_EQ (narrow.getX(), 12.0f);
    EXPECT_FLOAT_EQ (narrow.getWidth(), 376.0f);
    EXPECT_GT (narrow.getHeight(), wide.getHeight() + 20.0f) << "the text takes more lines";
    EXPECT_FLOAT_EQ (narrow.getY(), (600.0f - narrow.getHeight()) / 2.0f);

    // The button sits centred 18 px above the card's bottom.
    EXPECT_EQ (consent.agreeButton.getBounds(),
               juce::Rectangle<int> (200 - 110, (int) (narrow.getY() + narrow.getHeight() - 18.0f) - 34, 220, 34));

    // A short window caps the card 12 px from its edges.
    consent.setSize (400, 200);
    EXPECT_EQ (consent.computeCard(), juce::Rectangle<float> (12.0f, 12.0f, 376.0f, 176.0f));
}
