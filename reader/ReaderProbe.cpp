/*
 * Builds one line of text describing a Reader's publication state and appends it to a log file in
 * the user's private temporary folder. A tick gathers the counters from the publication object and
 * the ring's write counter from the shared block, formats them, and hands the line to the append
 * step, which puts the legend in front when it has just created the file. Nothing is kept between
 * ticks, and the shared slot is only loaded from, never stored to.
 */
#include "reader/ReaderProbe.h"

#include "platform/MonotonicClock.h"
#include "platform/NumberText.h"
#include "platform/UserFolders.h"

#include <cerrno>
#include <charconv>
#include <fcntl.h>

namespace tonvo::reader
{

namespace
{
    // The legend explains the labels that statusLine writes, so a label renamed there has to be
    // renamed here too.
    constexpr std::string_view headerLines[] = {
        "# TONVO V14 RUNTIME PROBE -- READER.  Read-only; changes no behaviour.",
        "#",
        "# armed     the publication gate: capturing AND transport known AND owner != 0",
        "# tk        host playhead reported a usable sample position",
        "# published temporal ERB records written to the ring",
        "# refusedNotArmed  accepted frames dropped because the gate was closed",
        "# refusedNoSlot    dropped for no slot / no mapping / short frame",
        "# writeIndex       the ring's monotonic write counter",
        "# spectralFrames   the analyzer's accepted-frame count, for comparison:",
        "#                  published should track it once armed",
        "#",
        "# WHAT TO READ:",
        "#   armed=0 while playing        -> no playhead, or owner/slot not held.",
        "#                                   V14 publishes nothing; NOT_COMPARABLE.",
        "#   published flat, spectralFrames climbing -> frames accepted but refused",
        "#   published climbing, Main frames=0       -> the two are not on the same",
        "#                                              mapping (check schema/name)",
    };

    static_assert (std::size (headerLines) == 17);

    /** A whole number in decimal, or in lower-case hexadecimal padded with zeros. */
    template <typename Integer>
    void appendInteger (std::string& text, Integer value, int base = 10, std::size_t width = 0)
    {
        // 24 characters hold any 64-bit value in the two bases used, at most 20 in decimal with
        // its sign and 16 in hexadecimal, so the conversion result needs no error check.
        char digits[24];
        const auto length = (std::size_t) (std::to_chars (digits, digits + sizeof (digits), value, base).ptr - digits);
        // Width is a minimum, so longer numbers are never cut. Slot 7 at width 2 becomes " 7",
        // while owner 0x5a17c3e92b at width 16 gains six leading zeros.
        text.append (width > length ? width - length : 0, base == 16 ? '0' : ' ');
        text.append (digits, length);
    }

    /** "%8.2f": two decimals, right-aligned in at least 8 characters. */
    void appendSeconds (std::string& text, double seconds)
    {
        const auto digits = platform::NumberText::fixed (seconds, 2);
        // 12.5 gives "12.50", five characters, so three spaces go before it; the subtraction is
        // guarded because the size is unsigned and would wrap for longer text.
        text.append (digits.size() < 8 ? 8 - digits.size() : 0, ' ');
        text += digits;
    }
}

//==============================================================================
std::string ReaderProbe::header()
{
    std::string text;

    for (const auto line : headerLines)
    {
        text += line;
        text += "\r\n";
    }

    return text;
}

std::string ReaderProbe::statusLine (double seconds, const ReaderPublication::ProbeFields& fields, std::uint64_t writeIndex)
{
    std::string line;
    line += "t=";
    appendSeconds (line, seconds);
    line += " slot=";
    appendInteger (line, fields.slot, 10, 2);
    line += " owner=";
    appendInteger (line, fields.ownerId, 16, 16);
    line += " gen=";
    appendInteger (line, fields.generation);
    line += " epoch=";
    appendInteger (line, fields.epoch);
    line += " armed=";
    appendInteger (line, fields.armed ? 1 : 0);
    line += " tk=";
    appendInteger (line, fields.hasPosition ? 1 : 0);
    line += " tpos=";
    appendInteger (line, fields.position);
    line += " | published=";
    appendInteger (line, fields.published);
    line += " refusedNotArmed=";
    appendInteger (line, fields.refusedNotArmed);
    line += " refusedNoSlot=";
    appendInteger (line, fields.refusedNoSlot);
    line += " | writeIndex=";
    appendInteger (line, writeIndex);
    line += " spectralFrames=";
    appendInteger (line, fields.spectralFrames);
    line += '\n';
    return line;
}

bool ReaderProbe::append (const std::filesystem::path& file, std::string_view line)
{
    // Creating exclusively tells a new file from an old one without a race, and never
    // goes through a link planted at the path.
    platform::FileDescriptor created (platform::openFileNoFollow (file, O_WRONLY | O_APPEND | O_CREAT | O_EXCL));

    if (created.isOpen())
    {
        const auto text = header() + std::string (line);
        return created.writeAll (text.data(), text.size());
    }

    // EEXIST alone means that the file is already there and has its legend coming from whoever
    // created it. Other failures end here, and errno must be tested before another call can change
    // it.
    if (errno != EEXIST)
        return false;

    // Without O_CREAT, a file removed since the first attempt makes this open fail; the line is
    // lost, and a later call creates the file afresh.
    platform::FileDescriptor existing (platform::openFileNoFollow (file, O_WRONLY | O_APPEND));
    return existing.isOpen() && existing.writeAll (line.data(), line.size());
}

bool ReaderProbe::tick (const ReaderPublication& publication, const ChannelSlotMemory& memory, const SlotLease& lease)
{
    const auto folder = platform::UserFolders::privateTemporary();

    if (! folder)
        return false;

    const auto* held = memory.slot (lease.slot());
    // Without a mapped view or a valid slot index the counter is logged as 0, the same as for a
    // ring whose counter is still 0; the slot field helps tell these apart.
    const auto writeIndex = held != nullptr ? held->ring_write_index.load (std::memory_order_acquire) : 0;
    const auto seconds = platform::MonotonicClock::nowMsPrecise() / 1000.0;

    return append (*folder / fileName, statusLine (seconds, publication.probe(), writeIndex));
}

} // namespace tonvo::reader
