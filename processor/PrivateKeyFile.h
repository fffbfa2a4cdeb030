#pragma once

#include <juce_core/juce_core.h>

#include <filesystem>
#include <optional>

namespace tonvo::processor
{

//==============================================================================
/**
    The user's own model-provider key in a file of its own, for desktops where no
    Secret Service answers: "api_key.protected" in the application-data folder,
    mode 0600 in the folder's 0700, replaced whole through a temporary file and never
    opened through a link.

    The file mode is what keeps other users out. The key text is also sealed (Blowfish
    under a key derived from the machine id, the user id and a random salt), so that
    it never lies in the file as plain text where a search, a backup listing or a
    bug-report attachment of the folder would show it. The seal is no guard against
    the user's own account.
*/
class PrivateKeyFile
{
public:
    /** The file's path; nothing when no home folder can be found. */
    static std::optional<std::filesystem::path> location();

    /** The stored key; empty when there is no file or it is not one of ours, damaged
        or sealed on another machine or for another user. */
    static juce::String read();

    /** Replaces the file with the sealed key (creating the folder when needed); false
        when it could not be written, in which case an earlier file stays. */
    static bool write (const juce::String& key);

    /** Deletes the file; true when there is none afterwards. */
    static bool remove();
};

} // namespace tonvo::processor
