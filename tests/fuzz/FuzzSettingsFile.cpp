// The user settings file "TONVO.settings", read through the settings store as every
// plug-in load reads it, then written once (the save re-reads each value as XML).
#include "FuzzSandbox.h"

#include "processor/SettingsStore.h"

#include <cstddef>
#include <cstdint>

using tonvo::processor::SettingsStore;

extern "C" int LLVMFuzzerInitialize (int*, char***)
{
    tonvo::fuzz::enterSandbox();
    SettingsStore::settingsFile().getParentDirectory().createDirectory();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    const auto file = SettingsStore::settingsFile();

    if (! file.replaceWithData (data, size))
        return 0;

    (void) SettingsStore::readColourScheme();
    (void) SettingsStore::readFontScale();
    (void) SettingsStore::readSkillLevel();
    (void) SettingsStore::readSpokenLanguage();
    (void) SettingsStore::readBool ("debug_dump");
    (void) SettingsStore::readText ("ai_model");
    (void) SettingsStore::readApiKey();
    (void) SettingsStore::write ("shown_walkthrough", true);
    (void) SettingsStore::readBool ("shown_walkthrough");
    return 0;
}
