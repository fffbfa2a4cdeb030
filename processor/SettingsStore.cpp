#include "processor/SettingsStore.h"

#include "platform/UserFolders.h"
#include "platform/xml/OutsideXml.h"
#include "processor/ApiKeyState.h"
#include "processor/ApiKeyStore.h"
#include "processor/state/SettingsKeys.h"

#include <algorithm>
#include <cerrno>
#include <optional>
#include <string>

#include <fcntl.h>
#include <unistd.h>

namespace tonvo::processor
{

namespace
{
    bool isApiKey (const juce::String& key)   { return key == settings::apiKey; }

    // The framework's XML properties-file format, which the file keeps.
    constexpr const char* fileTag = "PROPERTIES";
    constexpr const char* valueTag = "VALUE";
    constexpr const char* nameAttribute = "name";
    constexpr const char* valueAttribute = "val";

    /** The file's bytes, at most one more than the settings limit (so that a longer
        file is refused, not cut); nothing when it cannot be read. */
    std::optional<std::string> readSettingsBytes (const juce::File& file)
    {
        // Opened non-blocking and kept only when it is a regular file: a pipe planted at
        // the path must not stall every access to the settings.
        platform::FileDescriptor in (platform::openRegularFile (file.getFullPathName().toStdString(), O_RDONLY));

        if (! in.isOpen())
            return std::nullopt;

        const auto limit = platform::OutsideXml::settingsFile.maximumBytes + 1;
        std::string bytes;
        char buffer[16384];

        while (bytes.size() < limit)
        {
            const auto wanted = std::min (sizeof (buffer), limit - bytes.size());
            const auto got = ::read (in.get(), buffer, wanted);

            if (got < 0 && errno == EINTR)
                continue;

            if (got <= 0)
                break;

            bytes.append (buffer, (std::size_t) got);
        }

        return bytes;
    }

    /** The key set of one access. The framework's properties file cannot be used for
        this: it parses the file itself with no guard at all (a damaged file would hang
        or crash the host), and parses every value again when it saves. */
    class KeySet : public juce::PropertySet
    {
    public:
        KeySet() : juce::PropertySet (false) {}

        /** Reads the file through the one way in for outside XML. A file that is not
            a settings document of that format reads as empty, so every key then reads
            as its default (and the next save replaces it). */
        void load (const juce::File& file)
        {
            if (file == juce::File() || ! file.existsAsFile())
                return;

            const auto bytes = readSettingsBytes (file);

            if (! bytes)
                return;

            const auto document = platform::OutsideXml::parse (*bytes, platform::OutsideXml::settingsFile);

            if (document == nullptr || ! document->hasTagName (fileTag))
                return;

            auto& stored = getAllProperties();

            for (auto* entry : document->getChildWithTagNameIterator (valueTag))
            {
                const auto name = entry->getStringAttribute (nameAttribute);
                const auto* child = entry->getFirstChildElement();

                // An entry that carries no value (the writer always gives one, empty or
                // not) is damage: the key reads its default rather than an empty text.
                if (name.isEmpty() || (child == nullptr && ! entry->hasAttribute (valueAttribute)))
                    continue;

                // A value that was itself XML is stored as the entry's child element.
                stored.set (name, child != nullptr
                                          ? child->toString (juce::XmlElement::TextFormat().singleLine().withoutHeader())
                                          : entry->getStringAttribute (valueAttribute));
            }
        }

        /** The document the framework's properties file would write for these keys. */
        std::unique_ptr<juce::XmlElement> document()
        {
            auto doc = std::make_unique<juce::XmlElement> (fileTag);
            const auto& stored = getAllProperties();

            for (int i = 0; i < stored.size(); ++i)
            {
                auto* entry = doc->createNewChildElement (valueTag);
                entry->setAttribute (nameAttribute, stored.getAllKeys()[i]);

                const auto& value = stored.getAllValues()[i];
                const auto utf8 = value.toStdString();

                if (auto child = platform::OutsideXml::parse (utf8, platform::OutsideXml::settingsFile))
                    entry->addChildElement (child.release());
                else
                    entry->setAttribute (valueAttribute, value);
            }

            return doc;
        }

        bool changed = false;

    protected:
        void propertyChanged() override   { changed = true; }
    };

    /** One access: the file read whole at construction. A change is saved by
        saveIfChanged(); the destructor saves a forgotten one. */
    class Access
    {
    public:
        Access() : file (SettingsStore::settingsFile())   { keys.load (file); }
        ~Access()                                          { if (keys.changed) saveIfChanged(); }

        KeySet& operator*() noexcept    { return keys; }
        KeySet* operator->() noexcept   { return &keys; }

        /** Moves a plain key left by an older version into the protected store; removes
            it from the file only once the store holds it. Returns the plain value. */
        juce::String moveLegacyApiKey()
        {
            if (! keys.containsKey (settings::apiKey))
                return {};

            const auto plain = keys.getValue (settings::apiKey);

            if (plain.isEmpty() || ApiKeyStore::store (plain))
                keys.removeValue (settings::apiKey);

            return plain;
        }

        /** Saves when something changed; false when that save failed. */
        bool saveIfChanged()
        {
            moveLegacyApiKey();

            if (! keys.changed)
                return true;

            // A pipe, device or folder at the path is not ours to replace.
            if (file == juce::File() || ! platform::isRegularFileOrAbsent (file.getFullPathName().toStdString(), true))
                return false;

            // JUCE would create a missing folder open to others; ours is made 0700 first.
            platform::UserFolders::ensureApplicationData();

            if (! file.getParentDirectory().createDirectory() || ! keys.document()->writeTo (file, {}))
                return false;

            // Closed to others like every other file of ours, whatever the umask.
            platform::makePrivateFile (file.getFullPathName().toStdString());
            keys.changed = false;
            return true;
        }

    private:
        juce::File file;
        KeySet keys;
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
juce::String SettingsStore::readApiKey (platform::Interruption* interruption)
{
    const ApiKeyState::Reading reading;
    Access settings;
    const auto plain = settings.moveLegacyApiKey();
    settings.saveIfChanged();

    const auto key = plain.isNotEmpty() ? std::optional<juce::String> (plain) : ApiKeyStore::load (interruption);

    if (! key)
        return {};

    reading.finished (*key);
    return *key;
}

bool SettingsStore::writeApiKey (const juce::String& key, platform::Interruption* interruption)
{
    ApiKeyState::Writing writing;

    // A plain copy left by an older version would otherwise outlive the new key.
    Access settings;
    settings->removeValue (settings::apiKey);
    const bool stored = ApiKeyStore::store (key, interruption);
    settings.saveIfChanged();

    if (stored)
        writing.finished (key);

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
