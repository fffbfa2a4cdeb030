#pragma once

#include "platform/lockfree/SeqLockedCopy.h"
#include "reader/SlotName.h"

namespace tonvo::reader
{

//==============================================================================
/** The channel name on its way from the message thread to the audio thread, which
    copies it into the slot with every publication.

    The audio thread never publishes a half-written name: a copy taken while the
    writer is at work is dropped and the previous name is published once more. Writers
    (the message thread, or a host thread renaming the track) must be serialised by
    the caller, as the processor's name lock does.
*/
class PublishName
{
public:
    /** Starts with the given name. */
    explicit PublishName (const SlotName& initial = SlotName::from ("Channel 1")) noexcept { set (initial); }

    /** Writer side: replaces the name. */
    void set (const SlotName& name) noexcept                { copy.store (name); }

    /** Audio thread: updates `name` to the current one when it can be copied whole;
        returns false (leaving `name` alone) while a writer is at work. */
    bool readInto (SlotName& name) const noexcept           { return copy.load (name); }

private:
    tonvo::platform::SeqLockedCopy<SlotName> copy;
};

} // namespace tonvo::reader
