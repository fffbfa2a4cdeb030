#pragma once

#include <juce_core/juce_core.h>

namespace tonvo::processor
{

//==============================================================================
/** Where the stem type a user chose for a channel is remembered by channel name, so
    that a channel of the same name is typed alike later (the genre tolerance store
    keeps these choices). The processor only tells it; it never reads back.
*/
class StemTypeMemory
{
public:
    virtual ~StemTypeMemory() = default;

    /** Remembers the stem type for the channel name; an empty stem type forgets it. */
    virtual void rememberStemType (const juce::String& channelName, const juce::String& stemType) = 0;
};

} // namespace tonvo::processor
