#pragma once

#include "chat/client/ChatMode.h"

#include <juce_core/juce_core.h>

namespace tonvo::chat
{

class OpenAIThread;

//==============================================================================
/** The processor's readings the request headers are filled from. The chat reads them
    through this, so that it needs the processor's two accessors and nothing more. */
class RequestHeaderReadings
{
public:
    virtual ~RequestHeaderReadings() = default;

    /** The genre of the processor's master analysis. */
    virtual juce::String masterAnalysisGenre() const = 0;

    /** The channel name in the processor's measurement of the channel (0..31); empty
        when the channel has none. */
    virtual juce::String channelName (int channel) const = 0;
};

/** The chat's own values the request headers are filled from. */
struct ChatHeaderValues
{
    juce::String captureGenre;                              ///< the genre taken when the last capture ended
    juce::String skillLevel;                                ///< the proficiency chosen in the chat
    juce::String language;                                  ///< the answer language chosen in the chat
    int mode = static_cast<int> (ChatMode::stemsOverview);  ///< the chat's current mode
    int chip = -1;                                          ///< the chat's channel, -1 for none
};

/** Fills the thread's pending genre, skill, language, context and stem before a
    request (message thread). The channel is the one the request is about, or -1 for
    the chat's own; its stem type is the process-wide tolerance store's type for the
    channel's name (where the user's choice for that name is kept), "unmatched" when
    it has none. A mode outside the six leaves the context as it was. The chat clears
    its rateable record itself before calling this. */
void prepareRequestHeaders (OpenAIThread& thread, const ChatHeaderValues& chat,
                            const RequestHeaderReadings& processor, int channel);

} // namespace tonvo::chat
