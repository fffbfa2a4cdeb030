#pragma once

#include <juce_core/juce_core.h>

namespace tonvo::platform
{
class Interruption;
}

namespace tonvo::processor
{

//==============================================================================
/**
    The user's own model-provider key in the desktop's keyring, through the Secret
    Service (libsecret), under the item "TONVO model-provider key" with the attributes
    application "TONVO" and key "api_key".

    libsecret is opened at run time, so that the plug-ins still load on a system
    without it; and the service is only asked when a session bus is there to ask
    (DBUS_SESSION_BUS_ADDRESS, or the bus socket in XDG_RUNTIME_DIR), since without one
    the D-Bus library would try to launch a bus of its own. Calls block the calling
    thread until the service replies, which a silent or locked keyring can put off for
    the D-Bus time-out: so they are never made on the message thread, and a caller
    that must be able to stop hands in its Interruption, which abandons the wait.
*/
class SecretServiceKeyring
{
public:
    /** What a lookup found. */
    struct Lookup
    {
        bool answered = false;      ///< a Secret Service replied
        bool interrupted = false;   ///< the interruption ended the wait (or came before it)
        juce::String key;           ///< the stored key; empty when it holds none
    };

    /** What a store or a delete came to. */
    enum class Outcome
    {
        done,           ///< the service did it
        notDone,        ///< no service, or it refused
        interrupted     ///< the interruption ended the wait (or came before it)
    };

    /** Asks the keyring for the stored key; `interruption` (may be null) can end the wait. */
    static Lookup lookup (platform::Interruption* interruption = nullptr);

    /** Stores the key (replacing an earlier one). */
    static Outcome store (const juce::String& key, platform::Interruption* interruption = nullptr);

    /** Deletes the stored key; done when the service answered. */
    static Outcome clear (platform::Interruption* interruption = nullptr);
};

} // namespace tonvo::processor
