/*
 * Forwards the advice client's settings reads to the static SettingsStore functions and keeps no
 * state of its own, so one const instance can serve all its callers.
 */
#include "chat/StoredAdviceSettings.h"

#include "processor/SettingsStore.h"

namespace tonvo::chat
{

juce::String StoredAdviceSettings::readApiKey() const                         { return processor::SettingsStore::readApiKey(); }
juce::String StoredAdviceSettings::readApiKeyInterruptible (platform::Interruption& interruption) const
{
    return processor::SettingsStore::readApiKey (&interruption);
}
bool StoredAdviceSettings::readBool (const char* key, bool fallback) const    { return processor::SettingsStore::readBool (key, fallback); }
juce::String StoredAdviceSettings::readText (const char* key) const           { return processor::SettingsStore::readText (key); }

const StoredAdviceSettings& StoredAdviceSettings::processWide()
{
    // Built on the first call; C++ guards that initialisation, so simultaneous first calls still
    // get one object.
    static const StoredAdviceSettings settings;
    return settings;
}

} // namespace tonvo::chat
