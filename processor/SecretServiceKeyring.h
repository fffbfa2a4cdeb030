#pragma once

#include <juce_core/juce_core.h>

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
    thread until the service replies.
*/
class SecretServiceKeyring
{
public:
    /** What a lookup found. */
    struct Lookup
    {
        bool answered = false;      ///< a Secret Service replied
        juce::String key;           ///< the stored key; empty when it holds none
    };

    /** Asks the keyring for the stored key. */
    static Lookup lookup();

    /** Stores the key (replacing an earlier one); true when the service stored it. */
    static bool store (const juce::String& key);

    /** Deletes the stored key; true when the service answered. */
    static bool clear();
};

} // namespace tonvo::processor
