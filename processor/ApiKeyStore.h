#pragma once

#include <juce_core/juce_core.h>

namespace tonvo::processor
{

//==============================================================================
/**
    Where the user's own model-provider key is kept protected: the desktop's keyring
    when a Secret Service answers, else a private file of its own (PrivateKeyFile).
    Never the settings file, a log, a dump or a diagnostic file.

    A key stored while no keyring answered is still found in its file later; storing
    a key in the keyring deletes that file, so only one copy exists.
*/
class ApiKeyStore
{
public:
    /** The stored key; empty when there is none. */
    static juce::String load();

    /** Stores the key protected (an empty key deletes it); false when no store took it. */
    static bool store (const juce::String& key);
};

} // namespace tonvo::processor
