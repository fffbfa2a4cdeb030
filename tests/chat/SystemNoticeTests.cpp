/*
 * Checks the queue of notice cards that the chat shows over its whole window. The tests feed
 * notices in by key and read back what is on screen, what waits and what the settings file stores.
 * One card is up at a time, and a click on GOT IT brings up the next in order of arrival. A flag
 * named notice_off_ plus the key, kept in the settings, suppresses a notice, and it counts for one
 * already waiting as well. The later tests cover what clears the queue from outside, another
 * overlay or a withdrawal, and how the card is sized.
 */
#include "tests/chat/ChatPanelRig.h"

#include "processor/SettingsStore.h"

#include <gtest/gtest.h>

using tonvo::chat::SystemNoticeOverlay;

using namespace tonvo::test;
using tonvo::processor::SettingsStore;

namespace
{
    // GoogleTest builds a new fixture for each test, so a test starts with its own panel and
    // window and no notices left from the one before.
    class SystemNotices : public testing::Test
    {
    protected:
        SystemNoticeOverlay& notice() { return ChatAccess::systemNotice (*rig.chat); }

        // The key goes into the title as well, so a test can tell that the card's text changed
        // along with its key.
        void show (const char* key) { rig.chat->showSystemNotice (key, juce::String ("Title ") + key, "Body"); }

        /** The key on screen, or "-" when the notice is hidden. */
        juce::String onScreen() { return notice().isVisible() ? notice().key : juce::String ("-"); }

        /** GOT IT, clicked as the user clicks it. */
        void gotIt()
        {
            // triggerClick only posts the click to the message queue, so the card has not changed
            // until settle() has run. A check made between the two would still see the old notice.
            notice().gotItButton.triggerClick();
            ChatPanelRig::settle();
        }

        ChatPanelRig rig;
    };
}

TEST_F (SystemNotices, ThreeInARowShowOneAfterAnotherThenTheCardHides)
{
    show ("A");
    show ("B");
    show ("C");

    EXPECT_EQ (onScreen(), "A");
    EXPECT_EQ (notice().title, "Title A");
    // The queue holds the waiting notices without the one on screen: three shown, two waiting.
    EXPECT_EQ (notice().queue.size(), 2u);

    // The card covers the whole window, not just the panel, and is in front.
    EXPECT_EQ (notice().getParentComponent(), &rig.window);
    EXPECT_EQ (notice().getBounds(), juce::Rectangle<int> (0, 0, 400, 500));
    EXPECT_EQ (rig.window.getChildren().getLast(), &notice());

    gotIt();
    EXPECT_EQ (onScreen(), "B");
    gotIt();
    EXPECT_EQ (onScreen(), "C");
    EXPECT_EQ (notice().title, "Title C");
    gotIt();
    EXPECT_EQ (onScreen(), "-");
    // The key is emptied when the card hides, so no old key stays behind on a hidden card.
    EXPECT_TRUE (notice().key.isEmpty());
}

TEST_F (SystemNotices, TheKeyOnScreenIsIgnoredAnotherQueuedAndAWaitingOneMayWaitTwice)
{
    // The repeated key is compared with the card on screen only. The second A is dropped, while
    // both Bs below are queued, so it takes three clicks to reach the hidden card: A to B, B to B,
    // B to hidden.
    show ("A");
    show ("A");
    EXPECT_TRUE (notice().queue.empty());

    show ("B");
    show ("B");
    ASSERT_EQ (notice().queue.size(), 2u);

    gotIt();
    EXPECT_EQ (onScreen(), "B");
    gotIt();
    EXPECT_EQ (onScreen(), "B");
    gotIt();
    EXPECT_EQ (onScreen(), "-");
}

TEST_F (SystemNotices, ASuppressedKeyNeverShowsAlsoWhenItWasQueuedBefore)
{
    show ("A");
    show ("B");
    show ("C");

    // B is suppressed from another window while it waits.
    ASSERT_TRUE (SettingsStore::write ("notice_off_B", true));
    // The flag is looked up when a notice's turn comes, not just when it is queued. B was accepted
    // before its flag was written, yet this click goes from A straight to C.
    gotIt();
    EXPECT_EQ (onScreen(), "C");

    // Ticking the box stores C's flag on GOT IT.
    notice().dontShowToggle.setToggleState (true, juce::dontSendNotification);
    // The box was set without a notification, so it is this click that reads it and writes the
    // flag.
    gotIt();
    EXPECT_EQ (onScreen(), "-");
    EXPECT_TRUE (SettingsStore::readBool ("notice_off_C", false));
    // A was put away with the box unticked, so it may show again.
    EXPECT_FALSE (SettingsStore::readBool ("notice_off_A", false));

    show ("C");
    show ("B");
    EXPECT_EQ (onScreen(), "-");

    // A value that is no non-zero integer does not suppress.
    ASSERT_TRUE (SettingsStore::write ("notice_off_D", "yes"));
    show ("D");
    EXPECT_EQ (onScreen(), "D");
}

TEST_F (SystemNotices, TheTickIsClearedForEachNewNoticeAndAnEmptyKeyStoresNothing)
{
    // The notice without a key takes the screen and K waits behind it, so the tick below belongs
    // to the one that has no key to store it under.
    rig.chat->showSystemNotice ({}, "No key", {});
    rig.chat->showSystemNotice ("K", "Keyed", {});
    notice().dontShowToggle.setToggleState (true, juce::dontSendNotification);
    gotIt();

    EXPECT_EQ (onScreen(), "K");
    EXPECT_FALSE (notice().dontShowToggle.getToggleState());
    // The whole file is searched for the prefix, which would also find a flag written with nothing
    // after it.
    EXPECT_TRUE (juce::File (SettingsStore::settingsFile()).loadFileAsString().contains ("notice_off_") == false);
    gotIt();
    EXPECT_FALSE (SettingsStore::readBool ("notice_off_K", false));
}

TEST_F (SystemNotices, AnyOtherOverlayDropsTheWaitingNotices)
{
    show ("A");
    show ("B");

    // Another overlay clears the screen and the queue together. If B were left waiting, it could
    // come up later over the card the user had opened.
    rig.chat->showOverlay (ChatAccess::bugReportOverlay (*rig.chat));

    EXPECT_EQ (onScreen(), "-");
    EXPECT_TRUE (notice().queue.empty());
    EXPECT_TRUE (notice().key.isEmpty());
    EXPECT_TRUE (ChatAccess::bugReportOverlay (*rig.chat).isVisible());
    EXPECT_EQ (ChatAccess::bugReportOverlay (*rig.chat).getParentComponent(), &rig.window);
    EXPECT_EQ (ChatAccess::bugReportOverlay (*rig.chat).getBounds(), rig.window.getLocalBounds());

    // The panel's layout keeps a card it put up filling its parent.
    rig.window.setSize (640, 480);
    // The card is a child of the window but the panel lays it out, so the panel's resized() is
    // called here after the window's size has changed.
    rig.chat->resized();
    EXPECT_EQ (ChatAccess::bugReportOverlay (*rig.chat).getBounds(), juce::Rectangle<int> (0, 0, 640, 480));

    // It does not work the other way round: a notice leaves the overlay below it open.
    show ("C");
    EXPECT_EQ (onScreen(), "C");
    EXPECT_TRUE (ChatAccess::bugReportOverlay (*rig.chat).isVisible()) << "the notice goes over it";
    EXPECT_EQ (rig.window.getChildren().getLast(), &notice());
}

TEST_F (SystemNotices, TheCardIsSizedByItsTextsWithinTheOverlay)
{
    // Gives the overlay a size and texts and returns the card's bounds within it, so each check
    // below is one set of inputs.
    const auto card = [this] (int width, int height, const juce::String& title, const juce::String& body)
    {
        notice().setSize (width, height);
        notice().setNotice ("k", title, body);
        return notice().layoutCard();
    };

    // 12 px stay free on either side, 300 - 24 = 276, and the minimum height of 150 is centred:
    // (400 - 150) / 2 = 125.
    EXPECT_EQ (card (300, 400, {}, {}), juce::Rectangle<float> (12.0f, 125.0f, 276.0f, 150.0f));
    EXPECT_EQ (card (1000, 700, {}, {}).getWidth(), 460.0f);

    // The body is measured at the text width, card width - 52 = 224 px here.
    const juce::String body ("A body long enough to wrap over several lines of the card at this width, so that its "
                             "height tells the width it was laid out at.");
    juce::TextLayout at224;
    at224.createLayout (SystemNoticeOverlay::layoutText (body, 12.5f, false, juce::Colours::grey), 224.0f);
    // Makes sure the body really wraps. A one-line body would measure the same at other widths and
    // prove nothing.
    ASSERT_GT (at224.getNumLines(), 2);
    const auto withBody = card (300, 400, {}, body);
    // The 20 px above and 92 px below the body take 112, so a body over 38 px high is needed to
    // pass the minimum of 150.
    EXPECT_FLOAT_EQ (withBody.getHeight(), juce::jmax (150.0f, 20.0f + at224.getHeight() + 92.0f));

    // Never taller than the overlay less 24 px, yet never under 150.
    const juce::String longBody = juce::String::repeatedString ("line\n", 60);
    EXPECT_FLOAT_EQ (card (300, 400, "Title", longBody).getHeight(), 376.0f);
    EXPECT_FLOAT_EQ (card (300, 400, "Title", longBody).getY(), 12.0f);
    // 100 - 24 = 76 is below the minimum, so the minimum wins and the centred card sticks out at
    // the top: (100 - 150) / 2 = -25.
    EXPECT_FLOAT_EQ (card (300, 100, "Title", longBody).getHeight(), 150.0f);
    EXPECT_FLOAT_EQ (card (300, 100, "Title", longBody).getY(), -25.0f);

    // GOT IT centred 16 px above the bottom, the tick box 26 px in and 60 px above it.
    card (300, 400, {}, {});
    // The card is back at y 125 to 275. The button ends at 275 - 16 = 259 and starts at 229, and
    // the tick box takes 199 to 221, which leaves 8 px between them.
    notice().resized();
    EXPECT_EQ (notice().gotItButton.getBounds(), juce::Rectangle<int> (90, 229, 120, 30));
    EXPECT_EQ (notice().dontShowToggle.getBounds(), juce::Rectangle<int> (38, 199, 190, 22));
}

TEST_F (SystemNotices, AWithdrawnNoticeLeavesTheQueueOrGivesWayOnScreenToTheNext)
{
    auto& cards = ChatAccess::cards (*rig.chat);
    show ("A");
    show ("B");
    show ("C");
    show ("B"); // a key may wait twice

    cards.withdrawNotice ("B");
    EXPECT_EQ (onScreen(), "A");
    EXPECT_FALSE (cards.isNoticeUp ("B")) << "every waiting B goes";
    EXPECT_TRUE (cards.isNoticeUp ("C"));

    // With both Bs gone, C is next in line behind A.
    cards.withdrawNotice ("A");
    EXPECT_EQ (onScreen(), "C") << "put away as by GOT IT: the next one shows";
    EXPECT_FALSE (SettingsStore::readBool ("notice_off_A", false)) << "nothing stored for it";

    cards.withdrawNotice ("Z"); // not up: nothing happens
    EXPECT_EQ (onScreen(), "C");
    cards.withdrawNotice ("C");
    EXPECT_EQ (onScreen(), "-");
}
