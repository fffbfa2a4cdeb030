#pragma once

#include "platform/UserFolders.h"

#include <filesystem>
#include <optional>
#include <string_view>

namespace tonvo::platform
{

//==============================================================================
/**
    Files written where others may have put something first (the Downloads folder, the
    application-data folder): bytes go to a hidden temporary file that is created
    exclusively, so no link or file planted under its name is ever opened, and only a
    finished file takes its final name.
*/
struct ExclusiveFiles
{
    /** A temporary file we created, open for reading and writing. */
    struct Temporary
    {
        FileDescriptor descriptor;
        std::filesystem::path path;
    };

    /** A new hidden file "." + stem + a random part + suffix in the folder, created
        exclusively with mode 0600; nothing when it cannot be made. */
    static std::optional<Temporary> createHidden (const std::filesystem::path& folder, std::string_view stem,
                                                  std::string_view suffix);

    /** Deletes the temporary file, but only while its name still leads to the file we
        created (never what somebody put there since). */
    static void removeOwn (const Temporary& file);

    /** How a move without replacing ended. */
    enum class Move
    {
        moved,      ///< the file now has the target name
        taken,      ///< something (a file, a folder, a link) already has that name: nothing changed
        failed      ///< the move could not be made
    };

    /** Gives the file the target name only when nothing has that name (not even a
        dangling link), never replacing anything. */
    static Move moveWithoutReplacing (const std::filesystem::path& from, const std::filesystem::path& to);

    /** Writes the bytes to a hidden temporary file beside the target, flushes it and
        renames it over the target; a link in the target's place is replaced, never
        followed. False, leaving the target as it was, on any failure. */
    static bool replaceWith (const std::filesystem::path& target, const void* data, std::size_t size);

    /** The whole content of a regular file opened without following a link and without
        blocking on a pipe; nothing when it is absent, a link, not a regular file,
        unreadable or larger than the limit. */
    static std::optional<std::string> readRegularFile (const std::filesystem::path& file, std::size_t limit);
};

} // namespace tonvo::platform
