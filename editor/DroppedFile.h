#pragma once

#include <juce_core/juce_core.h>

#include <optional>

namespace tonvo::editor
{

/** The file a drop onto a chip loads: the first dropped path, when it names a regular
    file or a link to one. Nothing for an empty path, a missing one, one whose
    attributes cannot be read, a folder, or a FIFO, socket or device, which the
    decoder on the message thread would wait on or read without end. Later paths are
    never looked at. */
std::optional<juce::File> firstDroppedFile (const juce::StringArray& paths);

} // namespace tonvo::editor
