#pragma once

#include <juce_core/juce_core.h>

#include <optional>

namespace tonvo::platform
{
class Interruption;
}

namespace tonvo::processor
{

//==============================================================================
/**
    Where the user's own model-provider key is kept protected: the desktop's keyring
    when a Secret Service answers, else a private file of its own (PrivateKeyFile).
    Never the settings file, a log, a dump or a diagnostic file.

    A key stored while no keyring answered is still found in its file later; storing
    a key in the keyring deletes that file, so only one copy exists.

    Calls may wait on the keyring (see SecretServiceKeyring): never on the message
    thread. `interruption` (may be null) lets whoever stops the calling thread end a
    wait early.
*/
class ApiKeyStore
{
public:
    /** The stored key; empty when there is none; nothing when the interruption ended
        the read before the keyring answered. */
    static std::optional<juce::String> load (platform::Interruption* interruption = nullptr);

    /** Stores the key protected (an empty key deletes it); false when no store took it
        or the interruption came first (then no private file is written instead). */
    static bool store (const juce::String& key, platform::Interruption* interruption = nullptr);
};

} // namespace tonvo::processor
