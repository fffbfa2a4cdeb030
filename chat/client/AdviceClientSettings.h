#pragma once

#include "platform/Interruption.h"

#include <juce_core/juce_core.h>

namespace tonvo::chat
{

//==============================================================================
/**
    What the advice client reads of the user's settings. The plug-in reads the user
    settings file and the protected key store (StoredAdviceSettings); tests hand in
    values of their own.

    Reads come from the request thread as well as the message thread, so an
    implementation must allow calls from any thread.
*/
class AdviceClientSettings
{
public:
    virtual ~AdviceClientSettings() = default;

    /** The user's own model-provider key ("api_key"); empty when none is stored. */
    virtual juce::String readApiKey() const = 0;

    /** readApiKey for a thread that must be able to stop: the interruption ends a wait
        on the keyring early (the key then reads as empty). */
    virtual juce::String readApiKeyInterruptible (platform::Interruption& interruption) const
    {
        juce::ignoreUnused (interruption);
        return readApiKey();
    }

    /** A flag of the settings file, or the fallback when it is absent. */
    virtual bool readBool (const char* key, bool fallback) const = 0;

    /** A text of the settings file; empty when it is absent. */
    virtual juce::String readText (const char* key) const = 0;
};

} // namespace tonvo::chat
