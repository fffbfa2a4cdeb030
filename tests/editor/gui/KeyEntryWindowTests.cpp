// The user's own key entered, used and removed in the plug-in window as a user does it:
// clicks, a paste and typing through the X server, requests to the advice service's
// stand-in. Here the private file is the store (no keyring answers); the keyring's
// cases are in KeyringWindowTests.cpp.

#include "editor/TonvoPluginEditor.h"
#include "processor/ApiKeyState.h"
#include "processor/PrivateKeyFile.h"
#include "ui/ThemeColours.h"
#include "ui/ThemeSettings.h"

#include "tests/chat/AdviceClientTestSupport.h"
#include "tests/editor/KeyWindowSteps.h"
#include "tests/editor/PluginEditorRig.h"
#include "tests/editor/TextPixels.h"
#include "tests/processor/FilesContaining.h"
#include "tests/support/Artefacts.h"
#include "tests/support/ComponentImages.h"
#include "tests/support/WindowHarness.h"

#include <gtest/gtest.h>

using namespace tonvo::ui;

using namespace tonvo::test;
using tonvo::processor::ApiKeyState;
using tonvo::processor::PrivateKeyFile;
using tonvo::processor::SettingsStore;
using Reply = AdviceServiceStandIn::Reply;

namespace
{
    constexpr const char* key = "sk-test-0123456789abcdefWXYZ";
    constexpr const char* keyMiddle = "0123456789abcdef";   // no file may hold even this part
}

//==============================================================================
TEST (KeyEntryWindow, AKeyEnteredInThePanelTravelsWithEveryRequestUntilItIsRemoved)
{
    ASSERT_TRUE (hasTestDisplay()) << "this case needs an X server with XTEST (run under xvfb-run)";
    AdviceServiceStandIn standIn;
    ASSERT_TRUE (standIn.start());
    useAdviceAddress (standIn.url());
    standIn.script ("/ai", { Reply::answer ("Answered.") });
    ASSERT_TRUE (SettingsStore::write ("ai_model", "gpt-4o"));

    // The text path sends a question without a capture before it (the evidence path
    // refuses one); the next case starts without the switch.
    ::setenv ("TONVO_V2_FORCE_LEGACY", "1", 1);

    PluginEditorRig rig;
    ASSERT_TRUE (pumpMessagesUntil ([] { return ApiKeyState::current().known; })) << "the store is read at start";
    KeyWindow shown (rig);
    auto& panel = rig.editor->settingsPanel();

    ASSERT_TRUE (shown.openSettings());
    EXPECT_EQ (panel.getBounds(), juce::Rectangle<int> (750, 64, 240, 232));
    EXPECT_EQ (panel.getVisibleRows().size(), 6u);
    EXPECT_EQ (panel.keyLink.getButtonText(), "Add OpenAI key");
    writeArtefact (shown.window.capture(), "key-window-settings");

    // Pasted, as a key copied from the provider's page comes: with a line break.
    ASSERT_TRUE (shown.openKeyCard());
    ASSERT_TRUE (shown.paste (juce::String (key) + "\n"));
    EXPECT_TRUE (shown.fieldShowsOnlyDots()) << "a capture shows nothing of the key";
    EXPECT_TRUE (shown.nothingCopiesOutOfTheField());
    writeArtefact (shown.window.capture(), "key-window-card-pasted");

    // Saved: the panel grows to seven rows with the model row, as opened with a key.
    ASSERT_TRUE (shown.clickSave());
    EXPECT_EQ (panel.getBounds(), juce::Rectangle<int> (750, 64, 240, 268));
    EXPECT_TRUE (panel.aiModelButton.isShowing());
    EXPECT_EQ (panel.aiModelButton.getButtonText(), "gpt-4o  v");
    EXPECT_EQ (panel.trainingButton.getButtonText(), "Off  v");
    const auto saved = shown.window.capture();
    writeArtefact (saved, "key-window-saved");
    EXPECT_TRUE (showsText (saved, { 760, 64 + 4 * 36 + 12, 90, 14 }, "AI MODEL", juce::Font (12.0f, juce::Font::plain),
                            ThemeColours::textDim, ThemeColours::panel));
    EXPECT_TRUE (showsText (saved, { 760, 64 + 5 * 36 + 12, 90, 14 }, "TRAINING", juce::Font (12.0f, juce::Font::plain),
                            ThemeColours::textDim, ThemeColours::panel));
    const auto masked = ApiKeyState::summaryOf (key).masked;
    EXPECT_TRUE (showsText (saved, panel.keyLink.getBounds() + panel.getPosition(), "OpenAI key " + masked,
                            tonvo::editor::ApiKeyLink::font(), ThemeColours::accent, ThemeColours::panel,
                            juce::Justification::centredRight));

    // The next request carries the key, the model it was stored with, and the opt-out.
    ASSERT_TRUE (shown.ask ("what should I change first"));
    ASSERT_EQ (standIn.requestCount(), 1);
    const auto withKey = standIn.requests().back();
    EXPECT_EQ (withKey.header ("X-BYOK-Key"), key);
    EXPECT_EQ (withKey.headerCount ("X-BYOK-Key"), 1);
    EXPECT_EQ (withKey.header ("X-TONVO-Model"), "gpt-4o");
    EXPECT_EQ (withKey.header ("X-TONVO-Training"), "off");

    // Removed: the row goes, and the next request carries no key.
    ASSERT_TRUE (shown.openSettings());
    ASSERT_TRUE (shown.openKeyCard());
    const auto status = juce::Rectangle<int> (104, 8, 108, 24) + panel.keyEntry.getPosition() + panel.getPosition();
    const auto card = shown.window.capture();
    writeArtefact (card, "key-window-card-stored");
    EXPECT_TRUE (showsText (card, status, masked, juce::Font (12.0f, juce::Font::plain), ThemeColours::text, ThemeColours::panel));
    ASSERT_TRUE (shown.clickRemove());
    EXPECT_EQ (panel.getBounds(), juce::Rectangle<int> (750, 64, 240, 232));
    EXPECT_FALSE (panel.aiModelButton.isVisible());
    EXPECT_EQ (panel.keyLink.getButtonText(), "Add OpenAI key");
    writeArtefact (shown.window.capture(), "key-window-removed");

    ASSERT_TRUE (shown.ask ("and the low end"));
    ASSERT_EQ (standIn.requestCount(), 2);
    const auto withoutKey = standIn.requests().back();
    EXPECT_EQ (withoutKey.headerCount ("X-BYOK-Key"), 0);
    EXPECT_EQ (withoutKey.headerCount ("X-TONVO-Model"), 0);
    EXPECT_EQ (withoutKey.headerCount ("X-TONVO-Training"), 0);

    EXPECT_FALSE (juce::File (PrivateKeyFile::location()->string()).exists()) << "removed from the private file";
    EXPECT_EQ (filesContaining (TestSandbox::caseFolder(), key), std::vector<std::string> {});
    EXPECT_EQ (filesContaining (TestSandbox::caseFolder(), keyMiddle), std::vector<std::string> {});
}

TEST (KeyEntryWindow, AfterARestartTheKeyIsReadBackAndOnlyTheProtectedStoreHoldsIt)
{
    ASSERT_TRUE (hasTestDisplay()) << "this case needs an X server with XTEST (run under xvfb-run)";
    juce::MemoryBlock project;

    {
        PluginEditorRig rig;
        ASSERT_TRUE (pumpMessagesUntil ([] { return ApiKeyState::current().known; }));
        KeyWindow shown (rig);
        ASSERT_TRUE (shown.openSettings());
        ASSERT_TRUE (shown.openKeyCard());

        // Typed key by key this time, then Return.
        typeText (key);
        ASSERT_TRUE (pumpMessagesUntil ([&] { return rig.editor->settingsPanel().keyEntry.field().getText() == key; }));
        EXPECT_TRUE (shown.fieldShowsOnlyDots());
        pressKey (XK_Return);
        ASSERT_TRUE (pumpMessagesUntil ([&] { return rig.editor->settingsPanel().getVisibleRows().size() == 7 && ! rig.editor->settingsPanel().keyEntry.isVisible(); }));
        rig.processor.getStateInformation (project);
    }

    // A new process knows nothing of the key until its processor has read the store.
    ApiKeyState::forgetForTesting();
    EXPECT_FALSE (hasOwnOpenAIKey());

    PluginEditorRig again;
    ASSERT_TRUE (pumpMessagesUntil ([] { return ApiKeyState::current().known; }));
    EXPECT_EQ (ApiKeyState::current(), ApiKeyState::summaryOf (key));
    KeyWindow shown (again);
    ASSERT_TRUE (shown.openSettings());
    EXPECT_EQ (again.editor->settingsPanel().getBounds(), juce::Rectangle<int> (750, 64, 240, 268));
    EXPECT_EQ (again.editor->settingsPanel().keyLink.getButtonText(), "OpenAI key " + ApiKeyState::summaryOf (key).masked);
    writeArtefact (shown.window.capture(), "key-window-after-restart");

    // Byte for byte: no file of the session holds the key, nor the saved project; the
    // protected file holds it sealed.
    EXPECT_EQ (PrivateKeyFile::read(), key);
    EXPECT_EQ (filesContaining (TestSandbox::caseFolder(), key), std::vector<std::string> {});
    EXPECT_EQ (filesContaining (TestSandbox::caseFolder(), keyMiddle), std::vector<std::string> {});
    const std::string projectBytes (static_cast<const char*> (project.getData()), project.getSize());
    EXPECT_EQ (projectBytes.find (keyMiddle), std::string::npos);
    EXPECT_GT (project.getSize(), 0u);
}
