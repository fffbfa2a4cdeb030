#include "processor/SettingsStore.h"

#include "platform/UserFolders.h"
#include "processor/ApiKeyStore.h"
#include "processor/state/SettingsKeys.h"

namespace tonvo::processor
{

namespace
{
    bool isApiKey (const juce::String& key)   { return key == settings::apiKey; }

    /** One access: the file read whole at construction, closed at destruction. A
        change is saved by saveIfChanged(); the destructor would save a forgotten one. */
    class Access
    {
    public:
        Access() : file (openableFile(), settingsFileOptions()) {}

        juce::PropertiesFile& operator*() noexcept    { return file; }
        juce::PropertiesFile* operator->() noexcept   { return &file; }

        /** Moves a plain key left by an older version into the protected store; removes
            it from the file only once the store holds it. Returns the plain value. */
        juce::String moveLegacyApiKey()
        {
            if (! file.containsKey (settings::apiKey))
                return {};

            const auto plain = file.getValue (settings::apiKey);

            if (plain.isEmpty() || ApiKeyStore::store (plain))
                file.removeValue (settings::apiKey);

            return plain;
        }

        /** Saves when something changed; false when that save failed. */
        bool saveIfChanged()
        {
            moveLegacyApiKey();

            if (! file.needsToBeSaved())
                return true;

            // JUCE would create a missing folder open to others; ours is made 0700 first.
            platform::UserFolders::ensureApplicationData();

            if (! file.save())
                return false;

            // JUCE writes through a temporary file made with the umask's mode; the
            // settings are closed to others like every other file of ours.
            platform::makePrivateFile (file.getFile().getFullPathName().toStdString());
            return true;
        }

    private:
        /** The settings file, or no file when something other than a regular file is
            at its path: JUCE opens it blocking, and a pipe there would stall every
            access. Without a file every key reads its default and a save fails. */
        static juce::File openableFile()
        {
            auto settings = SettingsStore::settingsFile();

            if (settings == juce::File() || ! platform::isRegularFileOrAbsent (settings.getFullPathName().toStdString(), true))
                return {};

            return settings;
        }

        juce::PropertiesFile file;
    };
}

//==============================================================================
juce::File SettingsStore::settingsFile()
{
    const auto folder = platform::UserFolders::applicationData();

    if (! folder)
        return {};

    const auto options = settingsFileOptions();
    return juce::File (folder->string()).getChildFile (options.applicationName + options.filenameSuffix);
}

juce::String SettingsStore::readText (const juce::String& key, const juce::String& fallback)
{
    if (isApiKey (key))
        return readApiKey();

    Access settings;
    return settings->getValue (key, fallback);
}

bool SettingsStore::readBool (const juce::String& key, bool fallback)
{
    Access settings;
    return settings->getBoolValue (key, fallback);
}

int SettingsStore::readInt (const juce::String& key, int fallback)
{
    Access settings;
    return settings->getIntValue (key, fallback);
}

double SettingsStore::readDouble (const juce::String& key, double fallback)
{
    Access settings;
    return settings->getDoubleValue (key, fallback);
}

bool SettingsStore::write (const juce::String& key, const juce::var& value)
{
    if (isApiKey (key))
        return writeApiKey (value.toString());

    Access settings;
    settings->setValue (key, value);
    return settings.saveIfChanged();
}

bool SettingsStore::writeAll (std::initializer_list<std::pair<juce::String, juce::var>> values)
{
    Access settings;

    for (const auto& [key, value] : values)
    {
        jassert (! isApiKey (key));

        if (! isApiKey (key))
            settings->setValue (key, value);
    }

    return settings.saveIfChanged();
}

bool SettingsStore::remove (const juce::String& key)
{
    if (isApiKey (key))
        return writeApiKey ({});

    Access settings;
    settings->removeValue (key);
    return settings.saveIfChanged();
}

//==============================================================================
int SettingsStore::readColourScheme()
{
    return juce::jlimit (settings::defaultColourScheme, settings::lastColourScheme,
                         readInt (settings::colourScheme, settings::defaultColourScheme));
}

double SettingsStore::readFontScale()
{
    return readDouble (settings::fontScale, settings::defaultFontScale);
}

juce::String SettingsStore::readSkillLevel()
{
    return readText (settings::skillLevel, settings::defaultSkillLevel);
}

juce::String SettingsStore::readSpokenLanguage()
{
    return readText (settings::spokenLanguage, settings::defaultSpokenLanguage);
}

//==============================================================================
juce::String SettingsStore::readApiKey()
{
    Access settings;
    const auto plain = settings.moveLegacyApiKey();
    settings.saveIfChanged();
    return plain.isNotEmpty() ? plain : ApiKeyStore::load();
}

bool SettingsStore::writeApiKey (const juce::String& key)
{
    // A plain copy left by an older version would otherwise outlive the new key.
    Access settings;
    settings->removeValue (settings::apiKey);
    const bool stored = ApiKeyStore::store (key);
    settings.saveIfChanged();
    return stored;
}

} // namespace tonvo::processor

//==============================================================================
juce::PropertiesFile::Options settingsFileOptions()
{
    juce::PropertiesFile::Options options;
    options.applicationName = "TONVO";
    options.filenameSuffix = ".settings";
    options.folderName = {};
    options.osxLibrarySubFolder = "Application Support";
    options.commonToAllUsers = false;
    options.ignoreCaseOfKeyNames = false;
    options.doNotSave = false;
    options.millisecondsBeforeSaving = 3000;
    options.storageFormat = juce::PropertiesFile::storeAsXML;
    options.processLock = nullptr;
    return options;
}

juce::String readSettingsApiKey()
{
    return tonvo::processor::SettingsStore::readApiKey();
}

juce::String readSettingsValue (const juce::String& key)
{
    return tonvo::processor::SettingsStore::readText (key);
}
