// The user settings file: location, defaults, per-access reading and writing, and the
// protected model-provider key (the private-file store: no keyring answers here).

#include "processor/PrivateKeyFile.h"
#include "processor/state/SettingsKeys.h"
#include "processor/SettingsStore.h"

#include "tests/processor/FilesContaining.h"
#include "tests/support/TestSandbox.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <algorithm>
#include <chrono>
#include <functional>
#include <map>
#include <unistd.h>

using tonvo::processor::readSettingsApiKey;
using tonvo::processor::readSettingsValue;
using tonvo::processor::settingsFileOptions;

using tonvo::processor::PrivateKeyFile;
using tonvo::processor::SettingsStore;
namespace keys = tonvo::processor::settings;

namespace
{
    juce::File settingsFolder()
    {
        return juce::File ((tonvo::test::TestSandbox::caseFolder() / "config" / "TONVO").string());
    }

    /** Writes the file as another process (or an older version) would have left it. */
    void writeSettingsXml (const juce::String& values)
    {
        settingsFolder().createDirectory();
        ASSERT_TRUE (settingsFolder().getChildFile ("TONVO.settings")
                         .replaceWithText ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<PROPERTIES>" + values + "</PROPERTIES>\n"));
    }

    juce::String settingsText()
    {
        return settingsFolder().getChildFile ("TONVO.settings").loadFileAsString();
    }

    mode_t modeOf (const juce::File& file)
    {
        struct stat info {};
        return ::stat (file.getFullPathName().toRawUTF8(), &info) == 0 ? (info.st_mode & 07777) : 0;
    }
}

//==============================================================================
TEST (SettingsStore, LivesInTheApplicationDataFolderAsAJuceXmlPropertiesFile)
{
    EXPECT_EQ (SettingsStore::settingsFile(), settingsFolder().getChildFile ("TONVO.settings"));
    EXPECT_FALSE (settingsFolder().exists()) << "reading creates nothing";
    EXPECT_EQ (SettingsStore::readColourScheme(), 0);
    EXPECT_FALSE (settingsFolder().exists());

    ASSERT_TRUE (SettingsStore::write (keys::shownWalkthrough, true));
    ASSERT_TRUE (SettingsStore::write (keys::fontScale, 1.25));
    ASSERT_TRUE (SettingsStore::write (keys::skillLevel, "Expert"));

    EXPECT_EQ (modeOf (settingsFolder()), 0700u);

    const auto xml = juce::parseXML (settingsText());
    ASSERT_NE (xml, nullptr);
    EXPECT_EQ (xml->getTagName(), "PROPERTIES");

    std::map<juce::String, juce::String> stored;

    for (auto* value : xml->getChildWithTagNameIterator ("VALUE"))
        stored[value->getStringAttribute ("name")] = value->getStringAttribute ("val");

    EXPECT_EQ (stored.size(), 3u);
    EXPECT_EQ (stored["shown_walkthrough"], "1");
    EXPECT_EQ (stored["font_scale"], "1.25");
    EXPECT_EQ (stored["skill_level"], "Expert");
}

TEST (SettingsStore, WithoutAFileEveryKeyReadsItsDefault)
{
    EXPECT_EQ (SettingsStore::readColourScheme(), 0);
    EXPECT_EQ (SettingsStore::readFontScale(), 1.0);
    EXPECT_EQ (SettingsStore::readSkillLevel(), "Beginner");
    EXPECT_EQ (SettingsStore::readSpokenLanguage(), "English");

    for (const char* flag : { keys::trainingConsent, keys::trainingConsentSynced, keys::shownWalkthrough,
                              keys::shownWelcome, keys::visualMode, keys::debugDump, keys::trainingOptOut })
        EXPECT_FALSE (SettingsStore::readBool (flag)) << flag;

    EXPECT_FALSE (SettingsStore::readBool (juce::String (keys::noticeOffPrefix) + "tolerance_update"));

    for (const char* text : { keys::aiModel, keys::trainingConsentTime, keys::toleranceCachedVersion, keys::apiKey })
        EXPECT_EQ (readSettingsValue (text), "") << text;

    EXPECT_EQ (readSettingsApiKey(), "");
}

TEST (SettingsStore, TheColourSchemeIsClampedOnReading)
{
    const std::pair<const char*, int> cases[] = { { "7", 3 }, { "-2", 0 }, { "2", 2 }, { "3", 3 }, { "junk", 0 } };

    for (const auto& [stored, expected] : cases)
    {
        writeSettingsXml (juce::String ("<VALUE name=\"colour_scheme\" val=\"") + stored + "\"/>");
        EXPECT_EQ (SettingsStore::readColourScheme(), expected) << stored;
    }
}

TEST (SettingsStore, KeysAreCaseSensitive)
{
    writeSettingsXml ("<VALUE name=\"Debug_Dump\" val=\"1\"/>");

    EXPECT_FALSE (SettingsStore::readBool (keys::debugDump));
    EXPECT_TRUE (SettingsStore::readBool ("Debug_Dump"));

    ASSERT_TRUE (SettingsStore::write (keys::debugDump, false));
    EXPECT_TRUE (SettingsStore::readBool ("Debug_Dump")) << "writing one spelling leaves the other";
    EXPECT_FALSE (SettingsStore::readBool (keys::debugDump));
}

TEST (SettingsStore, EveryAccessReadsWhatTheLastSaveLeft)
{
    // A second instance (here: another process writing the file) is seen at the next
    // access, with nothing held open in between.
    ASSERT_TRUE (SettingsStore::write (keys::shownWalkthrough, true));
    EXPECT_TRUE (SettingsStore::readBool (keys::shownWalkthrough));

    {
        juce::PropertiesFile otherInstance (SettingsStore::settingsFile(), settingsFileOptions());
        otherInstance.setValue (keys::visualMode, true);
        ASSERT_TRUE (otherInstance.save());
    }

    EXPECT_TRUE (SettingsStore::readBool (keys::visualMode));

    // Changes made one after the other by different writers are all kept, because each
    // access re-reads the file before it saves.
    ASSERT_TRUE (SettingsStore::write (keys::colourScheme, 2));
    EXPECT_TRUE (SettingsStore::readBool (keys::shownWalkthrough));
    EXPECT_TRUE (SettingsStore::readBool (keys::visualMode));
    EXPECT_EQ (SettingsStore::readColourScheme(), 2);

    ASSERT_TRUE (SettingsStore::remove (keys::visualMode));
    EXPECT_FALSE (SettingsStore::readBool (keys::visualMode));
    EXPECT_TRUE (SettingsStore::readBool (keys::shownWalkthrough));
}

TEST (SettingsStore, ACorruptFileReadsAsEmptyAndTheNextSaveReplacesIt)
{
    settingsFolder().createDirectory();
    ASSERT_TRUE (SettingsStore::settingsFile().replaceWithText ("<PROPERTIES><VALUE name=\"colour_scheme\" val=\"2\""));

    EXPECT_EQ (SettingsStore::readColourScheme(), 0);
    ASSERT_TRUE (SettingsStore::write (keys::spokenLanguage, "Deutsch"));
    EXPECT_EQ (SettingsStore::readSpokenLanguage(), "Deutsch");
    EXPECT_NE (juce::parseXML (settingsText()), nullptr);
}

TEST (SettingsStore, AFailedSaveLosesTheChangeAndReportsIt)
{
    // A folder where the file should be: it cannot be read or replaced (by anyone).
    ASSERT_TRUE (SettingsStore::settingsFile().createDirectory());

    EXPECT_FALSE (SettingsStore::write (keys::skillLevel, "Intermediate"));
    EXPECT_EQ (SettingsStore::readSkillLevel(), "Beginner");
    EXPECT_TRUE (SettingsStore::settingsFile().isDirectory());
}

//==============================================================================
TEST (SettingsApiKey, IsKeptProtectedAndReadsBack)
{
    ASSERT_TRUE (SettingsStore::writeApiKey ("sk-test-XYZ"));
    ASSERT_TRUE (SettingsStore::write (keys::debugDump, true));

    EXPECT_EQ (readSettingsApiKey(), "sk-test-XYZ");
    EXPECT_EQ (readSettingsValue (keys::apiKey), "sk-test-XYZ");
    EXPECT_FALSE (settingsText().contains ("api_key"));

    const auto keyFile = juce::File (PrivateKeyFile::location()->string());
    ASSERT_TRUE (keyFile.existsAsFile());
    EXPECT_EQ (modeOf (keyFile), 0600u);

    EXPECT_EQ (tonvo::test::filesContaining (tonvo::test::TestSandbox::caseFolder(), "sk-test-XYZ"),
               std::vector<std::string> {});
    EXPECT_EQ (tonvo::test::filesContaining (tonvo::test::TestSandbox::caseFolder(), "XYZ"),
               std::vector<std::string> {}) << "not even a part of it";

    // Replaced, then removed.
    ASSERT_TRUE (SettingsStore::write (keys::apiKey, "sk-second"));
    EXPECT_EQ (readSettingsApiKey(), "sk-second");
    ASSERT_TRUE (SettingsStore::writeApiKey (""));
    EXPECT_EQ (readSettingsApiKey(), "");
    EXPECT_FALSE (keyFile.exists());
}

TEST (SettingsApiKey, APlainValueLeftInTheSettingsIsMovedIntoTheProtectedStore)
{
    writeSettingsXml ("<VALUE name=\"ai_model\" val=\"gpt-test\"/><VALUE name=\"api_key\" val=\"sk-legacy-123\"/>");

    EXPECT_EQ (readSettingsApiKey(), "sk-legacy-123");

    EXPECT_FALSE (settingsText().contains ("sk-legacy-123"));
    EXPECT_FALSE (settingsText().contains ("api_key"));
    EXPECT_EQ (readSettingsValue (keys::aiModel), "gpt-test") << "the other keys stay";
    EXPECT_EQ (PrivateKeyFile::read(), "sk-legacy-123");
    EXPECT_EQ (readSettingsApiKey(), "sk-legacy-123");
    EXPECT_EQ (tonvo::test::filesContaining (tonvo::test::TestSandbox::caseFolder(), "sk-legacy-123"),
               std::vector<std::string> {});
}

TEST (SettingsApiKey, AWriteOfAnyKeyAlsoMovesAPlainValue)
{
    writeSettingsXml ("<VALUE name=\"api_key\" val=\"sk-legacy-456\"/>");
    ASSERT_TRUE (SettingsStore::write (keys::shownWelcome, true));

    EXPECT_FALSE (settingsText().contains ("sk-legacy-456"));
    EXPECT_EQ (readSettingsApiKey(), "sk-legacy-456");
}

TEST (SettingsApiKey, ADamagedForeignOrLinkedKeyFileReadsAsNoKey)
{
    ASSERT_TRUE (SettingsStore::writeApiKey ("sk-test-XYZ"));
    const auto keyFile = juce::File (PrivateKeyFile::location()->string());

    juce::MemoryBlock sealed;
    ASSERT_TRUE (keyFile.loadFileAsData (sealed));

    for (size_t i = 0; i < sealed.getSize(); ++i)
    {
        auto damaged = sealed;
        static_cast<std::uint8_t*> (damaged.getData())[i] ^= 0x10;
        ASSERT_TRUE (keyFile.replaceWithData (damaged.getData(), damaged.getSize()));
        EXPECT_EQ (PrivateKeyFile::read(), "") << "byte " << i;
    }

    for (size_t length = 0; length < sealed.getSize(); length += 5)
    {
        ASSERT_TRUE (keyFile.replaceWithData (sealed.getData(), length));
        EXPECT_EQ (PrivateKeyFile::read(), "") << "cut to " << length;
    }

    // A link in its place is not followed: somebody else's file never becomes our key.
    const auto elsewhere = keyFile.getSiblingFile ("elsewhere");
    ASSERT_TRUE (elsewhere.replaceWithData (sealed.getData(), sealed.getSize()));
    ASSERT_TRUE (keyFile.deleteFile());
    ASSERT_EQ (::symlink (elsewhere.getFullPathName().toRawUTF8(), keyFile.getFullPathName().toRawUTF8()), 0);
    EXPECT_EQ (readSettingsApiKey(), "");

    ASSERT_TRUE (keyFile.deleteFile());
    ASSERT_TRUE (elsewhere.moveFileTo (keyFile));
    EXPECT_EQ (readSettingsApiKey(), "sk-test-XYZ") << "the intact file reads again";
}

//==============================================================================
// Damaged files: a crash during a save or a full disk leaves a file cut short, a bad
// sector flips a bit. The file must never hang or crash the host, and the key in the
// protected store must survive whatever the settings file holds.

namespace
{
    const juce::String absent = "<absent>";

    struct Expected
    {
        const char* key;
        juce::String value;
    };

    const Expected expected[] = {
        { "colour_scheme",     "2" },
        { "font_scale",        "1.25" },
        { "skill_level",       "Expert" },
        { "spoken_language",   "Deutsch" },
        { "ai_model",          juce::String::fromUTF8 ("mod\xc3\xa8le \xe2\x9c\x93 \xf0\x9f\x8e\xb5") },
        { "shown_walkthrough", "1" },
    };

    double millisecondsOf (const std::function<void()>& call)
    {
        const auto start = std::chrono::steady_clock::now();
        call();
        return std::chrono::duration<double, std::milli> (std::chrono::steady_clock::now() - start).count();
    }
}

TEST (SettingsStore, AProcessingInstructionInTheFileReadsAsEmptyAtOnce)
{
    // 17 bytes: the framework's parser looped for ever on them, at every plug-in load.
    ASSERT_TRUE (SettingsStore::writeApiKey ("sk-test-protected"));
    settingsFolder().createDirectory();
    ASSERT_TRUE (SettingsStore::settingsFile().replaceWithData ("<PROPERTIES><?\?>\"", 17));

    EXPECT_LT (millisecondsOf ([] {
        EXPECT_EQ (SettingsStore::readColourScheme(), 0);
        EXPECT_EQ (SettingsStore::readSkillLevel(), "Beginner");
        EXPECT_EQ (SettingsStore::readApiKey(), "sk-test-protected");
    }), 100.0);

    // The next save replaces the file with one the framework itself reads.
    ASSERT_TRUE (SettingsStore::write (keys::skillLevel, "Expert"));
    EXPECT_EQ (SettingsStore::readSkillLevel(), "Expert");
    EXPECT_NE (juce::parseXML (settingsText()), nullptr);
}

TEST (SettingsStore, AValueThatIsXmlIsKeptAsTheFrameworkKeepsItAndReadBack)
{
    // The framework's properties file stores such a value as the entry's child element.
    const juce::String model ("<model size=\"7\">seven</model>");
    ASSERT_TRUE (SettingsStore::write (keys::aiModel, model));
    EXPECT_TRUE (settingsText().contains ("<VALUE name=\"ai_model\">")) << settingsText();
    EXPECT_EQ (SettingsStore::readText (keys::aiModel), model);

    // A value the framework's parser would hang on is stored as plain text.
    const juce::String hostile ("<a><?\?>\"");
    EXPECT_LT (millisecondsOf ([&] { ASSERT_TRUE (SettingsStore::write (keys::aiModel, hostile)); }), 100.0);
    EXPECT_EQ (SettingsStore::readText (keys::aiModel), hostile);
}

TEST (SettingsStore, ATruncatedOrBitFlippedFileReadsDefaultsAndNeverLosesTheProtectedKey)
{
    ASSERT_TRUE (SettingsStore::writeApiKey ("sk-test-protected"));
    ASSERT_TRUE (SettingsStore::writeAll ({ { keys::colourScheme, 2 }, { keys::fontScale, 1.25 },
                                            { keys::skillLevel, "Expert" }, { keys::spokenLanguage, "Deutsch" },
                                            { keys::aiModel, expected[4].value }, { keys::shownWalkthrough, true } }));

    juce::MemoryBlock valid;
    ASSERT_TRUE (SettingsStore::settingsFile().loadFileAsData (valid));
    const std::string text (static_cast<const char*> (valid.getData()), valid.getSize());
    const auto closed = text.find ("</PROPERTIES>");
    ASSERT_NE (closed, std::string::npos);

    // Where each key's value lies in the file: a flipped bit there may validly carry
    // another value; anywhere else the key reads its value or its default. And where
    // its entry ends: a file cut after that still holds the entry whole.
    std::vector<std::pair<std::size_t, std::size_t>> valueBytes;
    std::vector<std::size_t> entryEnds;

    for (const auto& e : expected)
    {
        const auto entry = text.find (std::string ("name=\"") + e.key + "\" val=\"");
        ASSERT_NE (entry, std::string::npos) << e.key << "\n" << text;
        const auto start = text.find ("val=\"", entry) + 5;
        valueBytes.emplace_back (start, text.find ('"', start));
        entryEnds.push_back (text.find ("/>", start) + 2);
        EXPECT_EQ (SettingsStore::readText (e.key, absent), e.value) << e.key;
    }

    // One case per cut length and per flipped bit.
    struct Variant
    {
        std::string bytes;
        std::size_t flipped;      // npos for a cut
    };

    std::vector<Variant> variants;

    for (std::size_t length = 0; length < text.size(); ++length)
        variants.push_back ({ text.substr (0, length), std::string::npos });

    for (std::size_t i = 0; i < text.size(); ++i)
    {
        for (int bit = 0; bit < 8; ++bit)
        {
            auto bytes = text;
            bytes[i] = (char) (bytes[i] ^ (1 << bit));
            variants.push_back ({ std::move (bytes), i });
        }
    }

    double slowestMs = 0.0;

    for (const auto& variant : variants)
    {
        ASSERT_TRUE (SettingsStore::settingsFile().replaceWithData (variant.bytes.data(), variant.bytes.size()));
        const bool cut = variant.flipped == std::string::npos;
        const auto where = cut ? "cut at " + std::to_string (variant.bytes.size())
                               : "bit flipped in byte " + std::to_string (variant.flipped);

        std::vector<juce::String> read;
        slowestMs = std::max (slowestMs, millisecondsOf ([&] {
            for (const auto& e : expected)
                read.push_back (SettingsStore::readText (e.key, absent));

            EXPECT_EQ (SettingsStore::readApiKey(), "sk-test-protected") << where;
        }));

        for (std::size_t k = 0; k < std::size (expected); ++k)
        {
            if (cut)
            {
                // Cut before the root is closed, the entries before the cut are
                // salvaged; after it, all is read.
                const bool whole = variant.bytes.size() >= closed + 13 || variant.bytes.size() >= entryEnds[k];
                EXPECT_EQ (read[k], whole ? expected[k].value : absent) << where << ", " << expected[k].key;
            }
            else if (variant.flipped < valueBytes[k].first || variant.flipped > valueBytes[k].second)
            {
                EXPECT_TRUE (read[k] == expected[k].value || read[k] == absent)
                    << where << ", " << expected[k].key << " read " << read[k];
            }
        }
    }

    // A generous guard per damaged file for its seven accesses (sanitizer builds, busy
    // machines): a parser stuck in a loop never returns at all.
    EXPECT_LT (slowestMs, 1000.0);

    // The key was never copied into the settings file on the way.
    EXPECT_EQ (tonvo::test::filesContaining (tonvo::test::TestSandbox::caseFolder(), "sk-test-protected"),
               std::vector<std::string> {});
    SettingsStore::takeDamage();
}

//==============================================================================
TEST (SettingsDamage, ADamagedFileIsKeptBesideTheNewOneAndEveryEntryThatScreensIsSalvaged)
{
    // 3000 random bytes inside the file and a broken tail: every setting was reset and
    // the file rewritten with the one key a write then gave; the damaged file was lost.
    SettingsStore::takeDamage();
    tonvo::test::TestSandbox::addResetHook ([]
                                            { SettingsStore::takeDamage(); });

    ASSERT_TRUE (SettingsStore::writeAll ({ { keys::colourScheme, 2 }, { keys::fontScale, 1.25 }, { keys::skillLevel, "Expert" }, { keys::spokenLanguage, "Deutsch" }, { keys::aiModel, "<model size=\"7\">seven</model>" }, { keys::shownWalkthrough, true }, { keys::visualMode, true } }));
    const auto text = settingsText().toStdString();

    // The random bytes go after the third entry; the tail is cut inside the last one.
    std::size_t third = 0;

    for (int i = 0; i < 3; ++i)
        third = text.find ("<VALUE", third + 1);

    juce::Random random (3000);
    std::string noise;

    for (int i = 0; i < 3000; ++i)
        noise.push_back ((char) random.nextInt (256));

    const auto lastEntry = text.rfind ("<VALUE");
    auto damaged = text.substr (0, third) + noise + text.substr (third, lastEntry - third) + text.substr (lastEntry, 12);
    ASSERT_TRUE (SettingsStore::settingsFile().replaceWithData (damaged.data(), damaged.size()));
    ASSERT_EQ (juce::parseXML (settingsText()), nullptr) << "the file can no longer be read whole";

    // One access reads what was salvaged, keeps the damaged file and writes the new one.
    EXPECT_EQ (SettingsStore::readColourScheme(), 2);

    const auto kept = SettingsStore::damagedFile();
    EXPECT_EQ (kept, settingsFolder().getChildFile ("TONVO.settings.damaged"));
    juce::MemoryBlock keptBytes;
    ASSERT_TRUE (kept.loadFileAsData (keptBytes));
    EXPECT_EQ (std::string ((const char*) keptBytes.getData(), keptBytes.getSize()), damaged) << "kept whole";
    EXPECT_EQ (modeOf (kept), 0600u);

    const auto mended = juce::parseXML (settingsText());
    ASSERT_NE (mended, nullptr) << settingsText();
    EXPECT_EQ (modeOf (SettingsStore::settingsFile()), 0600u);

    // Every entry outside the damage comes back; the one cut short does not.
    EXPECT_EQ (SettingsStore::readFontScale(), 1.25);
    EXPECT_EQ (SettingsStore::readSkillLevel(), "Expert");
    EXPECT_EQ (SettingsStore::readSpokenLanguage(), "Deutsch");
    EXPECT_EQ (SettingsStore::readText (keys::aiModel), "<model size=\"7\">seven</model>");

    // The damage is told once, with what was kept, in the file's order.
    const auto damage = SettingsStore::takeDamage();
    ASSERT_TRUE (damage.has_value());
    EXPECT_EQ (damage->keptAs, kept);
    juce::StringArray salvaged;

    for (auto* entry : mended->getChildWithTagNameIterator ("VALUE"))
        salvaged.add (entry->getStringAttribute ("name"));

    EXPECT_EQ (damage->salvagedKeys, salvaged);
    EXPECT_EQ (damage->salvagedKeys.size(), 6);
    EXPECT_FALSE (damage->salvagedKeys.contains (keys::visualMode)) << "the entry the tail cut";
    EXPECT_FALSE (SettingsStore::takeDamage().has_value());

    // The mended file reads whole: no damage again.
    EXPECT_TRUE (SettingsStore::write (keys::visualMode, true));
    EXPECT_FALSE (SettingsStore::takeDamage().has_value());
}

TEST (SettingsDamage, OnlyEntriesWithANameAndAValueAreSalvagedAndAnEmptyFileIsNoDamage)
{
    SettingsStore::takeDamage();
    tonvo::test::TestSandbox::addResetHook ([]
                                            { SettingsStore::takeDamage(); });
    settingsFolder().createDirectory();

    for (const char* blank : { "", "  \n\t" })
    {
        ASSERT_TRUE (SettingsStore::settingsFile().replaceWithText (blank));
        EXPECT_EQ (SettingsStore::readSkillLevel(), "Beginner");
        EXPECT_FALSE (SettingsStore::takeDamage().has_value()) << "'" << blank << "'";
    }

    const juce::String entries =
        "<PROPERTIES><VALUE name=\"skill_level\" val=\"Expert\"/>"
        "<VALUE val=\"no name\"/><VALUE name=\"colour_scheme\"/>"
        "<VALUE name=\"font_scale\" val=\"1.5\"/><VALUE name=\"ai_model\"><m/></VALUE>"
        "<!-- a comment cut";

    ASSERT_TRUE (SettingsStore::settingsFile().replaceWithText (entries));
    EXPECT_EQ (SettingsStore::readSkillLevel(), "Expert");
    EXPECT_EQ (SettingsStore::readColourScheme(), 0) << "an entry without a value reads as absent";
    EXPECT_EQ (SettingsStore::readFontScale(), 1.5);
    EXPECT_EQ (SettingsStore::readText (keys::aiModel), "<m/>");

    const auto damage = SettingsStore::takeDamage();
    ASSERT_TRUE (damage.has_value());
    EXPECT_EQ (damage->salvagedKeys, juce::StringArray ({ "skill_level", "font_scale", "ai_model" }));
    EXPECT_EQ (SettingsStore::damagedFile().loadFileAsString(), entries);
}

TEST (SettingsDamage, HostileDamageIsSalvagedInLinearTime)
{
    SettingsStore::takeDamage();
    tonvo::test::TestSandbox::addResetHook ([]
                                            { SettingsStore::takeDamage(); });
    settingsFolder().createDirectory();

    auto repeated = [] (std::string_view piece, std::size_t bytes)
    {
        std::string text;

        while (text.size() < bytes)
            text += piece;

        return text;
    };

    // Entry openings that share one far close tag, nested ones, and openings without end.
    const std::string cases[] = {
        repeated ("<VALUE name=\"a\" val=\"b\">", 4'000'000) + "</VALUE>",
        repeated ("<VALUE>", 4'000'000) + "</VALUE>",
        repeated ("<VALUE a", 4'000'000),
        repeated ("<VALUE name=\"k\" val=\"v\"/>", 4'000'000) + "<",
    };

    for (const auto& text : cases)
    {
        ASSERT_TRUE (SettingsStore::settingsFile().replaceWithData (text.data(), text.size()));
        EXPECT_LT (millisecondsOf ([]
                                   { SettingsStore::readSkillLevel(); }),
                   5000.0)
            << "a generous guard: the salvage reads the text a bounded number of times";
        SettingsStore::takeDamage();
    }
}
