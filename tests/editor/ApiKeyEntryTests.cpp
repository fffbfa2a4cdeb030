// The key card of the settings panel: its model tested without a window, the card and
// the panel around it painted headless, and the panel following the stored key (the
// private-file store: no keyring answers here).

#include "editor/ApiKeyEntry.h"
#include "editor/ApiKeyEntryModel.h"
#include "editor/SettingsPopdown.h"
#include "processor/ApiKeyState.h"
#include "processor/PrivateKeyFile.h"
#include "processor/SettingsStore.h"
#include "ui/ThemeColours.h"
#include "ui/TonvoLookAndFeel.h"

#include "tests/editor/TextPixels.h"
#include "tests/processor/FilesContaining.h"
#include "tests/support/Artefacts.h"
#include "tests/support/ComponentImages.h"
#include "tests/support/TestSandbox.h"

#include <gtest/gtest.h>

#include <optional>

using namespace tonvo::ui;

using tonvo::editor::SettingsPopdown;

using namespace tonvo::test;
using tonvo::editor::ApiKeyCard;
using tonvo::editor::ApiKeyCardLayout;
using tonvo::editor::ApiKeyEntryModel;
using tonvo::processor::ApiKeyState;
using tonvo::processor::ApiKeySummary;
using tonvo::processor::SettingsStore;
using Rect = juce::Rectangle<int>;

namespace
{
    // Built with fromUTF8 because the text is not ASCII, which a juce::String made straight from a
    // char pointer does not accept.
    const juce::String dots = juce::String::fromUTF8 ("\xe2\x80\xa2\xe2\x80\xa2\xe2\x80\xa2\xe2\x80\xa2");
    // The digits in the middle are what the leak check searches for, and the last four letters are
    // what a masked key may show. Changing either part means changing the expectations that spell
    // it out.
    constexpr const char* enteredKey = "sk-test-0123456789abcdefWXYZ";

    // A default summary means the store has not been read yet. That differs from none(), where it
    // was read and held no key: the card says "Checking..." for the first and "None saved" for the
    // second.
    ApiKeySummary unknown()               { return {}; }
    ApiKeySummary none()                  { return ApiKeyState::summaryOf ({}); }
    ApiKeySummary stored (const char* key) { return ApiKeyState::summaryOf (key); }

    /** Every text of the card, to search for the key. */
    juce::StringArray textsOf (const ApiKeyCard& card)
    {
        // The leak check sees only what is listed here, so a text added to the card has to be
        // added to this list too.
        return { card.caption, card.status, card.prompt, card.saveText, card.removeText, card.backText, card.message,
                 card.note };
    }

    /** Delivers every message posted so far. */
    void settle()
    {
        // The marker is posted last and JUCE delivers posted messages in order, so once it arrives
        // all earlier ones have been handled. Work still running on another thread is not waited
        // for.
        bool arrived = false;
        juce::MessageManager::callAsync ([&arrived] { arrived = true; });
        pumpMessagesUntil ([&arrived] { return arrived; });
    }

    /** The panel as the editor shows it, in its look-and-feel, 240 wide and as high as
        its rows need. */
    struct Panel
    {
        // Declared before the panel so that it is destroyed after it. The destructor also detaches
        // it first, since a component must not be left pointing at a look-and-feel that is gone.
        TonvoLookAndFeel lookAndFeel;
        SettingsPopdown panel;

        Panel()
        {
            panel.setLookAndFeel (&lookAndFeel);
            panel.setSize (240, panel.preferredHeight());
            panel.setVisible (true);
        }

        ~Panel() { panel.setLookAndFeel (nullptr); }

        juce::StringArray captionsShown() const
        {
            juce::StringArray captions;
            // The panel reports its visible rows as indices into this full list, so the order here
            // must match the panel's row numbers. Without a key the AI MODEL index is missing and
            // six captions result.
            const juce::StringArray all { "COLOUR MODE", "PROFICIENCY", "LANGUAGE", "CHAT TEXT", "AI MODEL", "TRAINING", "SUPPORT" };

            for (const int row : panel.getVisibleRows())
                captions.add (all[row]);

            return captions;
        }
    };
}

//==============================================================================
TEST (ApiKeyEntryModel, AcceptsOnlyAKeyTheProviderIssuesWithoutTheWhiteSpaceAroundIt)
{
    // The prefix is 3 characters and the filler 509, which makes 512, the longest key accepted.
    // One more character is refused below.
    const juce::String longest = "sk-" + juce::String::repeatedString ("a", 509);

    // Each pair holds the typed text and the key expected from it, with nullopt for a refusal.
    // White space is removed only at the ends; inside, it makes the text invalid. The literal with
    // the control character is split in two because the c after it would otherwise be read as
    // another hexadecimal digit of the escape.
    const std::pair<juce::String, std::optional<juce::String>> cases[] = {
        { enteredKey, juce::String (enteredKey) },
        { "  sk-abc \n", juce::String ("sk-abc") },                    // pasted with a line break
        { "\tsk-abc\r\n", juce::String ("sk-abc") },
        { longest, longest },
        { longest + "a", std::nullopt },                                // 513 characters
        { "", std::nullopt },
        { "   ", std::nullopt },
        { "sk-", std::nullopt },                                        // the prefix alone
        { "SK-abc", std::nullopt },
        { "pk-abc", std::nullopt },
        { "abc-sk-abc", std::nullopt },
        { "sk-ab c", std::nullopt },                                    // it would break the header line
        { "sk-ab\x01" "c", std::nullopt },
        { juce::String::fromUTF8 ("sk-ab\xc3\xa9"), std::nullopt },     // not ASCII
    };

    for (const auto& [typed, key] : cases)
        EXPECT_EQ (ApiKeyEntryModel::acceptedKey (typed), key) << typed.quoted();
}

TEST (ApiKeyEntryModel, TheCardFollowsTheStoreAndEveryStepOfASaveOrRemoval)
{
    // One model is carried through the whole test, so each block starts from the state the block
    // before it left behind.
    ApiKeyEntryModel model;

    // Before the first read of the store has finished.
    auto card = model.describe (unknown(), {});
    EXPECT_EQ (card.caption, "OPENAI KEY");
    EXPECT_EQ (card.status, "Checking...");
    EXPECT_EQ (card.statusTone, ApiKeyCard::Tone::dim);
    EXPECT_EQ (card.prompt, "Paste your key (sk-...)");
    EXPECT_EQ (card.backText, "Back");
    EXPECT_TRUE (card.fieldEnabled);
    EXPECT_FALSE (card.saveEnabled) << "nothing typed";
    EXPECT_FALSE (card.removeEnabled) << "nothing known to remove";
    EXPECT_TRUE (card.message.isEmpty());
    EXPECT_TRUE (card.note.contains ("keyring") && card.note.contains ("Remove"));

    card = model.describe (none(), " ");
    EXPECT_EQ (card.status, "None saved");
    EXPECT_FALSE (card.saveEnabled) << "white space only";
    // Any text that is not blank enables the button. Whether it is a key is judged only when a
    // save is requested, which is what allows the card to explain a refusal.
    EXPECT_TRUE (model.describe (none(), "x").saveEnabled);
    EXPECT_FALSE (model.removeRequested (none()));

    // Save refuses what is not a key, and says why until the user types again.
    EXPECT_EQ (model.saveRequested ("my key"), std::nullopt);
    EXPECT_EQ (model.problem(), ApiKeyEntryModel::Problem::notAKey);
    EXPECT_EQ (model.describe (none(), "my key").message, "A key begins with sk- and has no spaces.");
    EXPECT_EQ (model.describe (none(), "my key").messageTone, ApiKeyCard::Tone::problem);
    // The text passed to describe stays the same, yet the message goes: it comes from the problem
    // the model remembers, not from checking the text again.
    model.edited();
    EXPECT_TRUE (model.describe (none(), "my key").message.isEmpty());

    // A save runs: nothing else can start, and the card says so.
    EXPECT_EQ (model.saveRequested (juce::String (" ") + enteredKey), juce::String (enteredKey));
    // An accepted request returns the trimmed key for the caller to store and leaves the model
    // busy. It stays busy until finished() reports the result.
    EXPECT_EQ (model.activity(), ApiKeyEntryModel::Activity::saving);
    card = model.describe (none(), enteredKey);
    EXPECT_EQ (card.saveText, "Saving...");
    EXPECT_FALSE (card.saveEnabled);
    EXPECT_FALSE (card.removeEnabled);
    EXPECT_FALSE (card.fieldEnabled);
    // Even a valid key is refused while a save runs, so a second click cannot start a second
    // write.
    EXPECT_EQ (model.saveRequested (enteredKey), std::nullopt);
    EXPECT_FALSE (model.removeRequested (stored (enteredKey)));

    // The result carries only success or failure. The model picks the wording from the activity
    // that was running: the same false gives "could not be stored" here and "could not be removed"
    // after the removal below.
    model.finished (false);
    EXPECT_EQ (model.activity(), ApiKeyEntryModel::Activity::idle);
    EXPECT_EQ (model.describe (none(), enteredKey).message, "The key could not be stored.");

    ASSERT_TRUE (model.saveRequested (enteredKey).has_value());
    EXPECT_TRUE (model.describe (none(), enteredKey).message.isEmpty()) << "a new attempt clears the old message";
    model.finished (true);
    EXPECT_EQ (model.problem(), ApiKeyEntryModel::Problem::none);

    // A stored key shows masked, in the value colour; it can be removed.
    card = model.describe (stored (enteredKey), {});
    // The mask is the prefix, a fixed run of dots and the last four characters, so the number of
    // dots does not give away the key's length.
    EXPECT_EQ (card.status, "sk-" + dots + "WXYZ");
    EXPECT_EQ (card.statusTone, ApiKeyCard::Tone::value);
    EXPECT_TRUE (card.removeEnabled);

    ASSERT_TRUE (model.removeRequested (stored (enteredKey)));
    card = model.describe (stored (enteredKey), {});
    EXPECT_EQ (card.removeText, "Removing...");
    EXPECT_FALSE (card.removeEnabled);
    EXPECT_FALSE (card.saveEnabled);
    model.finished (false);
    EXPECT_EQ (model.describe (stored (enteredKey), {}).message, "The key could not be removed.");

    // Resetting drops the message of the failed removal, so a card that is opened again does not
    // start with an old error.
    model.reset();
    EXPECT_TRUE (model.describe (stored (enteredKey), {}).message.isEmpty()) << "opened again";
    model.finished (false);
    EXPECT_EQ (model.problem(), ApiKeyEntryModel::Problem::none) << "an answer with nothing running changes nothing";

    // Whatever the state, the card never holds the key.
    for (const auto& summary : { unknown(), none(), stored (enteredKey) })
        for (const auto* typed : { "", enteredKey })
            for (const auto& text : textsOf (model.describe (summary, typed)))
                EXPECT_FALSE (text.contains ("0123456789")) << text;
}

TEST (ApiKeyEntryModel, TheLinkAddsAKeyOrNamesTheStoredOneMasked)
{
    // Until the store has been read, the link reads as if there were no key.
    EXPECT_EQ (ApiKeyEntryModel::linkText (unknown()), "Add OpenAI key");
    EXPECT_EQ (ApiKeyEntryModel::linkText (none()), "Add OpenAI key");
    EXPECT_EQ (ApiKeyEntryModel::linkText (stored (enteredKey)), "OpenAI key sk-" + dots + "WXYZ");
    // Only five characters follow the prefix here. Showing the last four would reveal nearly the
    // whole key, so the tail is left out.
    EXPECT_EQ (ApiKeyEntryModel::linkText (stored ("sk-short")), "OpenAI key sk-" + dots);
}

TEST (ApiKeyCardLayout, ARowOfThePanelThenTheFieldTheButtonsTheMessageAndTheNote)
{
    // This is the size the card gets inside a panel 240 wide with six rows, one pixel in from its
    // outline.
    const auto layout = ApiKeyCardLayout::of (238, 212);
    EXPECT_EQ (layout.caption, Rect (10, 12, 90, 14));
    EXPECT_EQ (layout.status, Rect (104, 8, 108, 24));
    EXPECT_EQ (layout.field, Rect (10, 44, 218, 24));
    // The buttons share the 218 pixels between the margins with two gaps of 6: (218 - 12) / 3
    // truncates to 68. The last button takes the remainder and is 70 wide, so the row ends flush
    // with the field at 228.
    EXPECT_EQ (layout.save, Rect (10, 80, 68, 24));
    EXPECT_EQ (layout.remove, Rect (84, 80, 68, 24));
    EXPECT_EQ (layout.back, Rect (158, 80, 70, 24));
    EXPECT_EQ (layout.message, Rect (10, 112, 218, 14));
    EXPECT_EQ (layout.note, Rect (10, 130, 218, 78));

    // The panel's close button (at the card's 215, 1 .. 233, 15) stays clear.
    EXPECT_FALSE (layout.status.intersects (Rect (215, 1, 18, 14)));

    // A card too small for its parts gives no negative sizes.
    const auto tiny = ApiKeyCardLayout::of (10, 10);

    for (const auto& area : { tiny.caption, tiny.status, tiny.field, tiny.save, tiny.remove, tiny.back, tiny.message, tiny.note })
        EXPECT_TRUE (area.getWidth() >= 0 && area.getHeight() >= 0) << area.toString();
}

//==============================================================================
TEST (ApiKeyEntry, TheFieldShowsOnlyDotsWhateverTheKey)
{
    TonvoLookAndFeel lookAndFeel;
    tonvo::editor::ApiKeyEntry entry;
    entry.setLookAndFeel (&lookAndFeel);
    entry.setSize (238, 212);

    const auto empty = renderComponent (entry);
    writeArtefact (empty, "key-card-empty");
    EXPECT_TRUE (showsText (empty, { 10, 12, 90, 14 }, "OPENAI KEY", juce::Font (12.0f, juce::Font::plain), ThemeColours::textDim,
                            ThemeColours::panel));
    EXPECT_TRUE (showsText (empty, { 104, 8, 108, 24 }, "Checking...", juce::Font (12.0f, juce::Font::plain), ThemeColours::textDim,
                            ThemeColours::panel));
    // A JUCE text editor draws this character in place of each typed one, while getText still
    // returns the real text. The masking is therefore a matter of painting, which is why pictures
    // are compared below.
    EXPECT_EQ (entry.field().getPasswordCharacter(), (juce::juce_wchar) 0x2022);
    EXPECT_FALSE (entry.saveButton().isEnabled());
    EXPECT_FALSE (entry.removeButton().isEnabled());

    // Two keys of one length paint the same picture: nothing of either shows.
    entry.field().setText ("sk-test-0123456789abcdefWXYZ");
    // Both keys are 28 characters long and so need the same number of dots. Keys of different
    // lengths would give different pictures even with perfect masking.
    const auto first = renderComponent (entry);
    entry.field().setText ("sk-live-9876543210zyxwvuABCD");
    const auto second = renderComponent (entry);
    writeArtefact (second, "key-card-typed");

    // Without this check, a field that painted nothing at all would pass the comparison below. The
    // area is reduced to keep the field's outline out of the count.
    EXPECT_GT (countOtherThan (first, entry.field().getBounds().reduced (4), ThemeColours::surface, 6), 20) << "the dots show";

    // The whole card is compared, not just the field, so a key leaking into another text would
    // also be noticed. ASSERT ends the test at the first difference instead of reporting one
    // failure for each pixel.
    for (int y = 0; y < first.getHeight(); ++y)
        for (int x = 0; x < first.getWidth(); ++x)
            ASSERT_EQ (argbAt (first, x, y), argbAt (second, x, y)) << "at " << x << ", " << y;

    settle();   // the field tells of a change through the message loop
    EXPECT_TRUE (entry.saveButton().isEnabled());
    entry.setLookAndFeel (nullptr);
}

TEST (ApiKeyEntry, AKeyIsSavedThenTheFieldEmptiesAndTheCardCloses)
{
    tonvo::editor::ApiKeyEntry entry;
    entry.setSize (238, 212);
    int closed = 0;
    // Saving and removing finish through the message loop, so this count is how the test knows
    // that one has completed.
    entry.onClose = [&] { ++closed; };

    // Inserted as a paste inserts it, with the line break a copy from a web page
    // brings (the window suite pastes through the clipboard).
    entry.field().insertTextAtCaret (juce::String (enteredKey) + "\n");
    // Trimmed because white space from the pasted line break may still be in the field; the model
    // removes it when the save is requested.
    EXPECT_EQ (entry.field().getText().trim(), enteredKey);

    // Calling the handler directly runs it at once, without a posted click. The busy state can
    // then be checked before the message loop has had a chance to deliver the result.
    entry.saveButton().onClick();
    EXPECT_EQ (entry.saveButton().getButtonText(), "Saving...");
    EXPECT_FALSE (entry.field().isEnabled());

    EXPECT_TRUE (pumpMessagesUntil ([&] { return closed == 1; }));
    EXPECT_TRUE (entry.field().isEmpty());
    // Clearing a text editor can itself be an undoable step, which would let undo restore the key.
    // The field is checked once more afterwards to show that the attempt changed nothing.
    EXPECT_FALSE (entry.field().undo()) << "no undo brings the key back";
    EXPECT_TRUE (entry.field().isEmpty());
    EXPECT_EQ (SettingsStore::readApiKey(), enteredKey);
    EXPECT_EQ (entry.card().status, "sk-" + dots + "WXYZ");
    // The list of files in the case folder that contain the key exactly as entered must be empty.
    EXPECT_EQ (filesContaining (TestSandbox::caseFolder(), enteredKey), std::vector<std::string> {});

    // Something that is not a key: refused on the spot, nothing stored, the card stays.
    entry.open();
    entry.field().setText ("not a key");
    entry.saveButton().onClick();
    EXPECT_EQ (entry.card().message, "A key begins with sk- and has no spaces.");
    // Messages are delivered before the count is read, so that a close posted by mistake would
    // show up in it.
    settle();
    EXPECT_EQ (closed, 1);
    EXPECT_EQ (SettingsStore::readApiKey(), enteredKey);

    // Removal closes the card in the same way as a save, so the next completion brings the count
    // to 2.
    entry.removeButton().onClick();
    EXPECT_TRUE (pumpMessagesUntil ([&] { return closed == 2; }));
    EXPECT_EQ (SettingsStore::readApiKey(), "");
    // Reading back an empty key is not enough: the file must be gone as well.
    EXPECT_FALSE (juce::File (tonvo::processor::PrivateKeyFile::location()->string()).exists());
    EXPECT_EQ (entry.card().status, "None saved");
}

//==============================================================================
TEST (SettingsPopdown, TheFooterLinkOpensTheKeyCardOverTheRows)
{
    // The stored key decides how many rows the panel has, so it is cleared before the panel is
    // built. Six rows give a height of 232, and the model row adds 36.
    ASSERT_TRUE (SettingsStore::writeApiKey ({}));
    Panel p;
    EXPECT_EQ (p.panel.getHeight(), 232);
    EXPECT_EQ (p.panel.keyLink.getButtonText(), "Add OpenAI key");

    // At the right of the footer, in the accent colour, clear of the product line.
    const auto link = p.panel.keyLink.getBounds();
    // The link ends 10 pixels from the right edge of the 240 wide panel and starts 20 above its
    // bottom: 232 - 20 = 212. With seven rows the same rule gives 268 - 20 = 248.
    EXPECT_EQ (link.getRight(), 230);
    EXPECT_EQ (link.getY(), 212);
    EXPECT_GE (link.getX(), 120);
    auto image = renderComponent (p.panel);
    writeArtefact (image, "settings-panel-key-link");
    EXPECT_TRUE (showsText (image, link, "Add OpenAI key", tonvo::editor::ApiKeyLink::font(), ThemeColours::accent, ThemeColours::panel,
                            juce::Justification::centredRight));
    // The text's own rectangle runs on to 230, underneath the link. The narrower one ends at 120,
    // the leftmost position the link is allowed above.
    EXPECT_TRUE (showsText (image, { 10, 214, 220, 12 }, "TONVO v0.8.5", juce::Font (10.0f, juce::Font::plain), ThemeColours::border,
                            ThemeColours::panel, juce::Justification::centredLeft, 2, { 10, 214, 110, 12 }));

    p.panel.keyLink.onClick();
    ASSERT_TRUE (p.panel.keyEntry.isVisible());
    EXPECT_FALSE (p.panel.keyLink.isVisible());
    EXPECT_EQ (p.panel.keyEntry.getBounds(), Rect (1, 1, 238, 212));
    // JUCE paints children with a higher index later and offers them the mouse first. Below the
    // card, the close button would be covered and could not be clicked.
    EXPECT_GT (p.panel.getIndexOfChildComponent (&p.panel.closeButton), p.panel.getIndexOfChildComponent (&p.panel.keyEntry))
        << "the panel still closes from the card";

    image = renderComponent (p.panel);
    writeArtefact (image, "settings-panel-key-card");
    // The caption is at 10, 12 within the card, and the card starts at 1, 1, so it appears at 11,
    // 13 in the panel.
    EXPECT_TRUE (showsText (image, { 11, 13, 90, 14 }, "OPENAI KEY", juce::Font (12.0f, juce::Font::plain), ThemeColours::textDim,
                            ThemeColours::panel));
    // Column 0 lies outside the card, which begins at x = 1, so the outline must still show there.
    EXPECT_EQ (argbAt (image, 0, 100), ThemeColours::divider.getARGB()) << "the panel's outline stays";

    // Back, and hiding the panel, return to the rows with an empty field.
    p.panel.keyEntry.field().setText ("sk-half-typed");
    p.panel.keyEntry.backButton().onClick();
    EXPECT_FALSE (p.panel.keyEntry.isVisible());
    EXPECT_TRUE (p.panel.keyLink.isVisible());
    EXPECT_TRUE (p.panel.keyEntry.field().isEmpty());

    p.panel.keyLink.onClick();
    p.panel.keyEntry.field().setText ("sk-half-typed");
    // The second way out is tested with its own half-typed key. Closing the panel must also put
    // the card away, or the next opening would begin on it instead of on the rows.
    p.panel.closeButton.onClick();
    EXPECT_FALSE (p.panel.keyEntry.isVisible());
    EXPECT_TRUE (p.panel.keyEntry.field().isEmpty());
}

TEST (SettingsPopdown, AKeySavedOnTheCardBringsTheModelRowAndTheTrainingDefaultAtOnce)
{
    ASSERT_TRUE (SettingsStore::writeApiKey ({}));
    // Stored before the panel exists and while there is no key, so the choice has no visible row
    // until the key arrives.
    ASSERT_TRUE (SettingsStore::write ("ai_model", "gpt-4o"));
    Panel p;
    ASSERT_EQ (p.captionsShown().size(), 6);
    // No training choice is stored in this test, so the button shows the default, which depends on
    // whether there is a key.
    EXPECT_EQ (p.panel.trainingButton.getButtonText(), "On  v");

    p.panel.keyLink.onClick();
    p.panel.keyEntry.field().setText (enteredKey);
    p.panel.keyEntry.saveButton().onClick();
    // The card closing is the only thing waited for. The checks that follow pump no further
    // messages, so rows, height and labels must be up to date by the time the card is hidden.
    EXPECT_TRUE (pumpMessagesUntil ([&] { return ! p.panel.keyEntry.isVisible(); }));

    EXPECT_EQ (p.captionsShown(), juce::StringArray ({ "COLOUR MODE", "PROFICIENCY", "LANGUAGE", "CHAT TEXT", "AI MODEL", "TRAINING", "SUPPORT" }));
    EXPECT_EQ (p.panel.getHeight(), 268) << "the panel grew itself to its rows";
    EXPECT_TRUE (p.panel.aiModelButton.isVisible());
    EXPECT_EQ (p.panel.aiModelButton.getButtonText(), "gpt-4o  v") << "as a panel opened with the key shows it";
    EXPECT_EQ (p.panel.trainingButton.getButtonText(), "Off  v") << "an own key opts out until the user says otherwise";
    EXPECT_EQ (p.panel.keyLink.getButtonText(), "OpenAI key sk-" + dots + "WXYZ");
    EXPECT_EQ (p.panel.keyLink.getBounds().getRight(), 230);
    EXPECT_EQ (p.panel.keyLink.getY(), 248);
    writeArtefact (renderComponent (p.panel), "settings-panel-after-save");

    // Removed on the card: the row goes, the height follows; the label stays.
    p.panel.keyLink.onClick();
    p.panel.keyEntry.removeButton().onClick();
    EXPECT_TRUE (pumpMessagesUntil ([&] { return ! p.panel.keyEntry.isVisible(); }));
    EXPECT_EQ (p.captionsShown().size(), 6);
    EXPECT_FALSE (p.panel.aiModelButton.isVisible());
    EXPECT_EQ (p.panel.getHeight(), 232);
    EXPECT_EQ (p.panel.trainingButton.getButtonText(), "On  v");
    EXPECT_EQ (p.panel.keyLink.getButtonText(), "Add OpenAI key");
    // The row is hidden but the chosen model is kept, so removing a key does not reset the choice.
    EXPECT_EQ (p.panel.aiModelLabel, "gpt-4o");
    EXPECT_EQ (SettingsStore::readApiKey(), "");
}

TEST (SettingsPopdown, FollowsAKeyStoredElsewhereAndTheFirstReadOfTheStore)
{
    // The panel opened before the store was read at start: it knows of no key yet.
    ASSERT_TRUE (SettingsStore::writeApiKey ("sk-stored-earlier-0000WXYZ"));
    // Makes the state unknown again while the key stays in the store. This has to come before the
    // panel is built, which then shows six rows although a key is stored.
    ApiKeyState::forgetForTesting();
    Panel p;
    EXPECT_EQ (p.captionsShown().size(), 6);
    EXPECT_EQ (p.panel.keyLink.getButtonText(), "Add OpenAI key");

    auto jobs = std::make_shared<tonvo::platform::BackgroundJobs>();
    // A true result does not mean the panel has been updated: the answer arrives through the
    // message loop, so the new height is waited for. One more row takes it from 232 to 268.
    ASSERT_TRUE (ApiKeyState::refresh (*jobs));
    EXPECT_TRUE (pumpMessagesUntil ([&] { return p.panel.getHeight() == 268; }));
    EXPECT_EQ (p.captionsShown().size(), 7);
    EXPECT_EQ (p.panel.aiModelButton.getButtonText(), "gpt-5-mini  v") << "no model stored: the default";

    // Another window removes it.
    ASSERT_TRUE (SettingsStore::writeApiKey ({}));
    // No refresh is requested this time: the write alone must reach a panel that is already open
    // and shrink it back to six rows.
    EXPECT_TRUE (pumpMessagesUntil ([&] { return p.panel.getHeight() == 232; }));
    EXPECT_FALSE (p.panel.aiModelButton.isVisible());
}
