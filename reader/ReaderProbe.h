#pragma once

#include "reader/ReaderPublication.h"

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

namespace tonvo::reader
{

//==============================================================================
/** The Reader's runtime probe: while "TONVO_V14_PROBE" switched it on, every timer
    tick appends one status line to "tonvo_v14_probe_reader.txt" in the private
    temporary folder, so that a user or developer can see whether the frame
    publication is armed and flowing. A new file starts with a header explaining the
    fields. It only reads the Reader's state and changes nothing.

    Message thread. The file is opened for each tick without following a link; a file
    that cannot be written is skipped silently.
*/
struct ReaderProbe
{
    /** The file's name in the private temporary folder. */
    static constexpr const char* fileName = "tonvo_v14_probe_reader.txt";

    /** The 17 comment lines a new file begins with, each ended by a carriage return
        and a line feed. */
    static std::string header();

    /** One status line, ended by a line feed: the clock in seconds, the fields a block
        copied, and the held slot's ring write index. */
    static std::string statusLine (double seconds, const ReaderPublication::ProbeFields& fields,
                                   std::uint64_t writeIndex);

    /** Appends `line` to `file`, after the header when the file did not exist yet.
        False when it could not be written. */
    static bool append (const std::filesystem::path& file, std::string_view line);

    /** The timer's probe step: the status of a Reader's publication and the slot its
        lease holds, appended to the probe file. False when nothing was written. */
    static bool tick (const ReaderPublication& publication, const ChannelSlotMemory& memory, const SlotLease& lease);
};

} // namespace tonvo::reader
