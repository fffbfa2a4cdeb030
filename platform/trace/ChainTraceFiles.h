#pragma once

#include <filesystem>
#include <optional>
#include <string_view>

namespace tonvo::platform
{

//==============================================================================
/** The chain trace's files in the application-data folder "TONVO".

    Readers in several processes append to "chain_reader.tsv" at once, without any
    coordination but the file itself: every append opens the file for appending and
    hands the kernel whole lines, each write ending at a line feed, so that lines of
    two processes never interleave. Replaced files go through a temporary file in the
    same folder that is then renamed over the target, so a reader sees the old or the
    new file, never half of one. Files are opened without following links; failures
    are reported as false and otherwise silent (diagnostics never disturb the audio).
*/
struct ChainTraceFiles
{
    /** Longest write an append makes, unless a single line is longer. */
    static constexpr std::size_t appendChunkSize = 16384;

    /** The path of "chain_reader.tsv" in the application-data folder, not created. */
    static std::optional<std::filesystem::path> readerFile();

    /** Appends text to a file (created 0600 when missing), dropping every carriage
        return, in writes that each end at a line feed. */
    static bool appendWholeLines (const std::filesystem::path& file, std::string_view text);

    /** Creates the application-data folder when missing and appends to
        "chain_reader.tsv" there (the Reader's drain). */
    static bool appendToReaderFile (std::string_view text);

    /** Replaces a file's contents through a temporary file renamed over it. */
    static bool replaceFile (const std::filesystem::path& file, std::string_view contents);

    /** Creates the application-data folder when missing and replaces
        "chain_reader.tsv" with the header line alone (a traced capture starts). */
    static bool startReaderFile();
};

} // namespace tonvo::platform
