#pragma once

#include "chat/client/AdviceClientSettings.h"

namespace tonvo::chat
{

//==============================================================================
/** The advice client's settings as the user left them: the user settings file, and
    the protected store for the key. Every read is one access of its own, so it can be
    made from the request thread. */
class StoredAdviceSettings final : public AdviceClientSettings
{
public:
    juce::String readApiKey() const override;
    juce::String readApiKeyInterruptible (platform::Interruption& interruption) const override;
    bool readBool (const char* key, bool fallback) const override;
    juce::String readText (const char* key) const override;

    /** The one the plug-in's chats share. */
    static const StoredAdviceSettings& processWide();
};

} // namespace tonvo::chat
