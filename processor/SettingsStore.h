#pragma once

#include <juce_data_structures/juce_data_structures.h>

#include <initializer_list>
#include <optional>
#include <utility>

namespace tonvo::platform
{
class Interruption;
}

namespace tonvo::processor
{

//==============================================================================
/** The options every reader and writer of the user settings file starts from:
    application "TONVO", suffix ".settings", per user, case-sensitive keys, XML, saved
    3000 ms after a change (never reached: each access saves and closes at once), no
    inter-process lock. */
juce::PropertiesFile::Options settingsFileOptions();

/** The user's own model-provider key, empty when there is none (one access). */
juce::String readSettingsApiKey();

/** The text stored under any key, empty when absent (one access). "api_key" is read
    from the protected store, like readSettingsApiKey. */
juce::String readSettingsValue (const juce::String& key);

//==============================================================================
/**
    The user settings file "TONVO.settings" in the application-data folder, shared by
    every instance of the main plug-in and by the standalone app.

    The file is never held open: every call here is one access that opens the file
    (reading it whole), reads or writes, saves when something changed and closes it.
    So a change is on disk when the call returns, and the next access of any instance
    sees it. There is no lock between accesses: two that overlap each write their whole
    key set, and the later save wins. Calls may come from any thread; each has its own
    file object.

    The file keeps the framework's XML properties-file format, but is read through the
    one way in for outside XML (platform::OutsideXml), never by the framework's own
    unguarded parse. A file that cannot be read whole (cut short, damaged, too long) is
    not simply replaced: it is kept beside the new one as "TONVO.settings.damaged"
    (0600), every entry of it that still screens as one is salvaged into the new file,
    and the damage is recorded once for the chat to tell the user (takeDamage). An
    entry that carries no value reads as absent.

    The key "api_key" never goes into this file: reads and writes of it go to the
    protected store (ApiKeyStore), and a plain value left there by an older version is
    moved into that store at the next access.
*/
class SettingsStore
{
public:
    /** What an access found when the settings file could not be read whole. */
    struct Damage
    {
        juce::File keptAs;              ///< where the damaged file was kept
        juce::StringArray salvagedKeys; ///< the keys read back from it, in file order
    };

    /** The damage an access found that no call has returned yet (the first one found),
        then nothing until an access finds a damaged file again. Any thread. */
    static std::optional<Damage> takeDamage();

    /** The name the damaged file is kept under, beside the settings file. */
    static juce::File damagedFile();

    /** The settings file; an invalid file when no home folder can be found (then every
        key reads as its default and nothing is saved). */
    static juce::File settingsFile();

    //==============================================================================
    /** The text under the key, or the fallback when absent. */
    static juce::String readText (const juce::String& key, const juce::String& fallback = {});
    /** A flag stored as "1"/"0", or the fallback when absent. */
    static bool readBool (const juce::String& key, bool fallback = false);
    /** A decimal integer, or the fallback when absent. */
    static int readInt (const juce::String& key, int fallback);
    /** A decimal number, or the fallback when absent. */
    static double readDouble (const juce::String& key, double fallback);

    /** Stores the value as text (flags as "1"/"0", numbers in decimal) and saves; false
        when the save failed (the change is then lost). */
    static bool write (const juce::String& key, const juce::var& value);
    /** Stores several values in one access (one read, one save), so that they reach
        the file together; false when the save failed. Not for "api_key". */
    static bool writeAll (std::initializer_list<std::pair<juce::String, juce::var>> values);
    /** Removes the key and saves; false when the save failed. */
    static bool remove (const juce::String& key);

    //==============================================================================
    /** "colour_scheme", clamped to 0..3; 0 when absent. */
    static int readColourScheme();
    /** "font_scale"; 1.0 when absent. */
    static double readFontScale();
    /** "skill_level"; "Beginner" when absent. */
    static juce::String readSkillLevel();
    /** "spoken_language"; "English" when absent. */
    static juce::String readSpokenLanguage();

    //==============================================================================
    // The key calls may wait on the desktop's keyring: never on the message thread,
    // which asks ApiKeyState instead. Each finished call updates that summary;
    // `interruption` (may be null) lets whoever stops the calling thread end the wait
    // (an interrupted read returns empty and tells the summary nothing).

    /** The user's own model-provider key from the protected store; empty when none. */
    static juce::String readApiKey (platform::Interruption* interruption = nullptr);
    /** Stores the user's own key protected (an empty key deletes it from the keyring
        and the private file); false when no protected store took it. */
    static bool writeApiKey (const juce::String& key, platform::Interruption* interruption = nullptr);
};

} // namespace tonvo::processor
