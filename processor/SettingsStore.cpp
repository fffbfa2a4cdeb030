#include "processor/SettingsStore.h"

#include "platform/UserFolders.h"
#include "platform/xml/OutsideXml.h"
#include "processor/ApiKeyState.h"
#include "processor/ApiKeyStore.h"
#include "processor/state/SettingsKeys.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include <fcntl.h>
#include <sys/stat.h>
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
        file is refused, not cut), and which file they are; nothing when it cannot be
        read. */
    struct SettingsBytes
    {
        std::string bytes;
        dev_t device = 0;
        ino_t inode = 0;
    };

    std::optional<SettingsBytes> readSettingsBytes (const juce::File& file)
    {
        // Opened non-blocking and kept only when it is a regular file: a pipe planted at
        // the path must not stall every access to the settings.
        platform::FileDescriptor in (platform::openRegularFile (file.getFullPathName().toStdString(), O_RDONLY));
        struct stat info {};

        if (! in.isOpen() || ::fstat (in.get(), &info) != 0)
            return std::nullopt;

        const auto limit = platform::OutsideXml::settingsFile.maximumBytes + 1;
        SettingsBytes read { {}, info.st_dev, info.st_ino };
        char buffer[16384];

        while (read.bytes.size() < limit)
        {
            const auto wanted = std::min (sizeof (buffer), limit - read.bytes.size());
            const auto got = ::read (in.get(), buffer, wanted);

            if (got < 0 && errno == EINTR)
                continue;

            if (got <= 0)
                break;

            read.bytes.append (buffer, (std::size_t) got);
        }

        return read;
    }

    //==============================================================================
    // The damage found and not yet told, process-wide.
    std::mutex damageLock;
    std::optional<SettingsStore::Damage> untoldDamage; // guarded by damageLock

    /** Moves the damaged file aside under its kept name, whole, but only while the
        settings path still names the file that was read (another instance may have
        put a mended file there meanwhile); false when it could not be kept. */
    bool keepDamagedFile (const juce::File& file, const SettingsBytes& read)
    {
        struct stat now {};
        const auto path = file.getFullPathName().toStdString();

        if (::lstat (path.c_str(), &now) != 0 || ! S_ISREG (now.st_mode) || now.st_dev != read.device || now.st_ino != read.inode)
            return false;

        const auto kept = SettingsStore::damagedFile().getFullPathName().toStdString();

        if (std::rename (path.c_str(), kept.c_str()) != 0)
            return false;

        platform::makePrivateFile (kept);
        return true;
    }

    /** Every "VALUE" entry of a damaged file that screens on its own as the writer
        writes one (a name and a value), in file order; the text between and around
        them is not read. The scan goes on after each entry it took, and reads the text
        a bounded number of times over however the damage falls (an entry is at most
        a megabyte: no value the product stores comes near). */
    template <typename Found>
    void salvageEntries (std::string_view text, Found&& found)
    {
        constexpr std::string_view open = "<VALUE", close = "</VALUE>";
        constexpr std::size_t largestEntry = 1024 * 1024;
        auto budget = 4 * text.size() + largestEntry;
        std::size_t nextClose = 0;

        for (auto start = text.find (open); start != std::string_view::npos; start = text.find (open, start + 1))
        {
            const auto tagEnd = text.find ('>', start);

            if (tagEnd == std::string_view::npos)
                return;

            // An empty entry ends its own tag; any other ends at the next close tag.
            const bool empty = text[tagEnd - 1] == '/';

            if (! empty && nextClose != std::string_view::npos && nextClose < tagEnd)
                nextClose = text.find (close, tagEnd);

            if (! empty && nextClose == std::string_view::npos)
                continue;

            const auto length = (empty ? tagEnd + 1 : nextClose + close.size()) - start;

            if (length > largestEntry || length > budget)
                continue;

            budget -= length;

            if (auto entry = platform::OutsideXml::parse (text.substr (start, length), platform::OutsideXml::settingsFile))
                if (found (*entry))
                    start += length - 1;
        }
    }

    /** The key set of one access. The framework's properties file cannot be used for
        this: it parses the file itself with no guard at all (a damaged file would hang
        or crash the host), and parses every value again when it saves. */
    class KeySet : public juce::PropertySet
    {
    public:
        KeySet() : juce::PropertySet (false) {}

        /** Reads the file through the one way in for outside XML. A file that is not
            a settings document of that format is damaged: it is kept aside, what of it
            still screens is salvaged (and saved at the end of the access), and the
            damage is recorded for the chat. */
        void load (const juce::File& file)
        {
            if (file == juce::File() || ! file.existsAsFile())
                return;

            const auto read = readSettingsBytes (file);

            if (! read)
                return;

            const auto document = platform::OutsideXml::parse (read->bytes, platform::OutsideXml::settingsFile);

            if (document != nullptr && document->hasTagName (fileTag))
            {
                for (auto* entry : document->getChildWithTagNameIterator (valueTag))
                    take (*entry);

                return;
            }

            // An empty file is no settings at all, not damage.
            if (read->bytes.find_first_not_of (" \t\r\n") == std::string::npos)
                return;

            SettingsStore::Damage damage;
            const std::string_view text (read->bytes.data(), std::min (read->bytes.size(), platform::OutsideXml::settingsFile.maximumBytes));

            salvageEntries (text, [&] (const juce::XmlElement& entry)
            {
                if (! entry.hasTagName (valueTag) || ! take (entry))
                    return false;

                damage.salvagedKeys.addIfNotAlreadyThere (entry.getStringAttribute (nameAttribute));
                return true;
            });

            // Without a kept copy the damaged file is left as it is: the salvage is
            // read, but nothing replaces the file until a later access keeps it.
            if (! keepDamagedFile (file, *read))
                return;

            damage.keptAs = SettingsStore::damagedFile();
            changed = true;

            const std::scoped_lock held (damageLock);

            if (! untoldDamage)
                untoldDamage = std::move (damage);
        }

        /** Stores one entry that carries a name and a value; false for any other. */
        bool take (const juce::XmlElement& entry)
        {
            const auto name = entry.getStringAttribute (nameAttribute);
            const auto* child = entry.getFirstChildElement();

            // An entry that carries no value (the writer always gives one, empty or
            // not) is damage: the key reads its default rather than an empty text.
            if (name.isEmpty() || (child == nullptr && ! entry.hasAttribute (valueAttribute)))
                return false;

            // A value that was itself XML is stored as the entry's child element.
            getAllProperties().set (name, child != nullptr
                                              ? child->toString (juce::XmlElement::TextFormat().singleLine().withoutHeader())
                                              : entry.getStringAttribute (valueAttribute));
            return true;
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
std::optional<SettingsStore::Damage> SettingsStore::takeDamage()
{
    const std::scoped_lock lock (damageLock);
    auto damage = std::move (untoldDamage);
    untoldDamage.reset();
    return damage;
}

juce::File SettingsStore::damagedFile()
{
    const auto file = settingsFile();
    return file == juce::File() ? juce::File() : file.getSiblingFile (file.getFileName() + ".damaged");
}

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

} // namespace tonvo::processor
