// A settings file that could not be read whole is kept aside and what of it screens is
// read back (the settings store's part); the chat says so once, in the conversation on
// screen of the first panel that opens after: where the damaged file was kept and which
// settings were read back.

#include "tests/chat/ChatPanelRig.h"

#include <gtest/gtest.h>

using tonvo::prompts::ChatMessage;

using namespace tonvo::test;
using tonvo::processor::SettingsStore;

namespace
{
    /** Replaces the settings file with these bytes, as a crash in a save may leave it. */
    void damageSettings (const std::string& bytes)
    {
        ASSERT_TRUE (SettingsStore::settingsFile().replaceWithData (bytes.data(), bytes.size()));
    }

    int countOf (const std::vector<ChatMessage>& messages, const juce::String& text)
    {
        return (int) std::count_if (messages.begin(), messages.end(), [&] (const auto& m) { return m.text == text; });
    }
}

TEST (SettingsDamageNotice, TheFirstPanelAfterTheDamageSaysOnceWhereItWasKeptAndWhatWasReadBack)
{
    SettingsStore::takeDamage();
    TestSandbox::addResetHook ([] { SettingsStore::takeDamage(); });

    ChatPanelRig rig;
    const auto before = rig.messages();

    // The first-run flags and the skill level whole, the colour scheme cut by the tail.
    damageSettings ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<PROPERTIES>\n"
                    "  <VALUE name=\"training_consent_v4\" val=\"1\"/>\n"
                    "  <VALUE name=\"training_consent_synced_v4\" val=\"1\"/>\n"
                    "  <VALUE name=\"shown_welcome\" val=\"1\"/>\n"
                    "  <VALUE name=\"skill_level\" val=\"Expert\"/>\n"
                    "  <VALUE name=\"colour_sch");
    EXPECT_EQ (SettingsStore::readSkillLevel(), "Expert") << "the access that finds the damage";
    EXPECT_EQ (rig.messages().size(), before.size()) << "an open panel is not told: it asked before";

    rig.makePanel();
    const juce::String told = "Your settings file was damaged and could not be read whole. It was kept as "
                              + SettingsStore::damagedFile().getFullPathName()
                              + ". These settings were read back from it: training_consent_v4, training_consent_synced_v4, "
                                "shown_welcome, skill_level. Every other setting is back at its default.";
    EXPECT_EQ (countOf (rig.messages(), told), 1);
    EXPECT_FALSE (rig.messages().back().isUser);

    // Said once: the next panel says nothing of it.
    rig.makePanel();
    EXPECT_LE (countOf (rig.messages(), told), 1) << "the conversation may keep the one message";
    EXPECT_FALSE (SettingsStore::takeDamage().has_value());
}

TEST (SettingsDamageNotice, AFileOfWhichNothingCouldBeReadBackSaysSo)
{
    SettingsStore::takeDamage();
    TestSandbox::addResetHook ([] { SettingsStore::takeDamage(); });

    ChatPanelRig rig;
    damageSettings ("<PROPERTIES><VALUE name=\"skill_level\" val=\"Exp");
    EXPECT_EQ (SettingsStore::readSkillLevel(), "Beginner");

    rig.makePanel();
    EXPECT_EQ (countOf (rig.messages(), "Your settings file was damaged and could not be read whole. It was kept as "
                                            + SettingsStore::damagedFile().getFullPathName()
                                            + ". None of its settings could be read back: every setting is back at its default."),
               1);
}
