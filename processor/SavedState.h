#pragma once

#include "processor/ReloadJobs.h"

#include <juce_core/juce_core.h>

#include <memory>

namespace tonvo::processor
{

class SessionState;
class SourceLibrary;

//==============================================================================
/**
    The main processor's state saved with the project: one element "TONVOState" of
    attributes only (the session strings, the chat lines and dismissed topics, the
    baselines, the stem-type choices, and each reference's and stem's path, texts and
    last analysis), in the framework's binary XML framing. Audio is never saved: a
    restore gives back the reload of the files it names (ReloadJob), which the
    processor runs as one of its jobs.

    The bytes a host hands back are untrusted. Only a well-framed "TONVOState" element
    is restored; anything else changes nothing but a missing session id, and a slot
    the element does not name is left as it is.

    Both operations run on whichever thread the host uses and work on the two parts
    of the processor that are saved, the session and the source library, each of
    which guards itself; neither is ever held while the other is used.
*/
struct SavedState
{
    /** Replaces the block's content with the framed state of the session and the
        slots (the session makes its id first when it has none). */
    static void write (SessionState& session, const SourceLibrary& sources, juce::MemoryBlock& destination);

    /** Restores the session and the slots from framed state bytes; returns the reload of
        the files the state names (empty when the bytes held no state of ours). */
    static ReloadJob restore (SessionState& session, SourceLibrary& sources, const void* data, int sizeInBytes);

    /** The element framed in the bytes ("VC2!", the little-endian text length, the
        UTF-8 XML): what the framework's getXmlFromBinary gives, but through the one way
        in for outside XML (platform::OutsideXml): read within the bytes given, UTF-8
        repaired, and refused when it holds anything the framework's parser could not
        finish in bounded time. Nullptr when there is no such element. */
    static std::unique_ptr<juce::XmlElement> readFramedXml (const void* data, int sizeInBytes);
};

} // namespace tonvo::processor
