// A pipe planted where the main plug-in and the Reader open a file: each action is
// refused at once with its usual failure, and nothing waits for a writer that never
// comes. Also the modes of the settings file and its folder, and the protected key's
// bytes.

#include "platform/trace/ChainTraceFiles.h"
#include "platform/UserFolders.h"
#include "processor/MainProbe.h"
#include "processor/PrivateKeyFile.h"
#include "processor/SettingsStore.h"
#include "processor/state/SettingsKeys.h"
#include "reader/ReaderProbe.h"

#include "tests/processor/AudioFileFixtures.h"
#include "tests/processor/PostedMessages.h"
#include "tests/processor/ProcessorTestRig.h"
#include "tests/support/TestSandbox.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

using tonvo::processor::readSettingsValue;

namespace fs = std::filesystem;
using tonvo::processor::PrivateKeyFile;
using tonvo::processor::SettingsStore;
using tonvo::test::AudioFileFixtures;
using tonvo::test::TestSandbox;
namespace keys = tonvo::processor::settings;

namespace
{
    constexpr auto promptly = std::chrono::milliseconds (100);

    void plantPipe (const fs::path& path)
    {
        fs::create_directories (path.parent_path());
        ASSERT_EQ (::mkfifo (path.c_str(), 0600), 0) << path;
    }

    mode_t modeOf (const fs::path& path)
    {
        struct stat info {};
        return ::lstat (path.c_str(), &info) == 0 ? (info.st_mode & 07777) : 0;
    }

    bool isPipe (const fs::path& path)
    {
        struct stat info {};
        return ::lstat (path.c_str(), &info) == 0 && S_ISFIFO (info.st_mode);
    }

    /** Runs the action and says how long it took. */
    template <typename Action>
    std::chrono::nanoseconds timed (Action&& action)
    {
        const auto started = std::chrono::steady_clock::now();
        action();
        return std::chrono::steady_clock::now() - started;
    }

    /** Sets the process umask for the scope. */
    struct ScopedUmask
    {
        explicit ScopedUmask (mode_t mask) : previous (::umask (mask)) {}
        ~ScopedUmask() { ::umask (previous); }
        mode_t previous;
    };
}

//==============================================================================
TEST (PlantedFiles, APipeAtTheSettingsFileReadsDefaultsAndRefusesSaves)
{
    const auto settings = fs::path (SettingsStore::settingsFile().getFullPathName().toStdString());
    plantPipe (settings);

    EXPECT_LT (timed ([] {
        EXPECT_EQ (SettingsStore::readColourScheme(), 0);
        EXPECT_EQ (SettingsStore::readFontScale(), 1.0);
        EXPECT_EQ (SettingsStore::readSkillLevel(), "Beginner");
        EXPECT_FALSE (SettingsStore::readBool (keys::debugDump));
        EXPECT_FALSE (SettingsStore::write (keys::shownWalkthrough, true)) << "the save fails as a failed save does";
        EXPECT_EQ (readSettingsValue (keys::shownWalkthrough), "");
    }), promptly);

    EXPECT_TRUE (isPipe (settings)) << "nothing was written through or over it";
}

TEST (PlantedFiles, APipeAtTheReaderTraceFileRefusesTheAppend)
{
    const auto file = *tonvo::platform::ChainTraceFiles::readerFile();
    plantPipe (file);

    EXPECT_LT (timed ([] { EXPECT_FALSE (tonvo::platform::ChainTraceFiles::appendToReaderFile ("row\n")); }), promptly);

    // A new trace replaces the pipe with a file rather than writing into it.
    ASSERT_TRUE (tonvo::platform::ChainTraceFiles::startReaderFile());
    EXPECT_FALSE (isPipe (file));
    EXPECT_TRUE (tonvo::platform::ChainTraceFiles::appendToReaderFile ("row\n"));
}

TEST (PlantedFiles, APipeAtTheReaderProbeFileRefusesTheLine)
{
    const auto folder = *tonvo::platform::UserFolders::privateTemporary();
    const auto file = folder / tonvo::reader::ReaderProbe::fileName;
    plantPipe (file);

    EXPECT_LT (timed ([&] { EXPECT_FALSE (tonvo::reader::ReaderProbe::append (file, "line\n")); }), promptly);
    EXPECT_TRUE (isPipe (file));
}

TEST (PlantedFiles, APipeAtTheMainProbeFileIsReplacedByAFreshFile)
{
    ::setenv ("TONVO_V14_PROBE", "1", 1);
    TestSandbox::addResetHook ([] { ::unsetenv ("TONVO_V14_PROBE"); });

    const auto folder = *tonvo::platform::UserFolders::privateTemporary();
    plantPipe (folder / tonvo::processor::MainProbe::fileName);

    tonvo::processor::MainProbe probe;
    EXPECT_LT (timed ([&] { EXPECT_TRUE (probe.startIfRequested()); }), promptly);
    EXPECT_TRUE (probe.hasFile());
    EXPECT_FALSE (isPipe (folder / tonvo::processor::MainProbe::fileName));
}

TEST (PlantedFiles, ASavedStemOrReferencePathNamingAPipeIsSkippedAtReload)
{
    const auto stem = AudioFileFixtures::file ("pipe-stem.wav");
    const auto reference = AudioFileFixtures::file ("pipe-reference.wav");
    plantPipe (stem.getFullPathName().toStdString());
    plantPipe (reference.getFullPathName().toStdString());

    const juce::String text = "<TONVOState stemPath3=\"" + stem.getFullPathName() + "\" stemName3=\"Pipe\" refPath1=\""
                              + reference.getFullPathName() + "\"/>";
    juce::MemoryOutputStream framed;
    framed.write ("VC2!", 4);
    framed.writeInt ((int) text.getNumBytesAsUTF8());
    framed.write (text.toRawUTF8(), text.getNumBytesAsUTF8());
    framed.writeByte (0);

    tonvo::test::ProcessorRig rig;
    auto& processor = *rig.processor;

    EXPECT_LT (timed ([&] {
        processor.setStateInformation (framed.getData(), (int) framed.getDataSize());
        tonvo::test::finishProcessorJobs (processor);
    }), promptly);

    // As a saved file that no longer exists: the restored path and name stay, no audio.
    const auto stemSlot = processor.sources().getStemSlot (3);
    EXPECT_EQ (stemSlot.filePath, stem.getFullPathName());
    EXPECT_EQ (stemSlot.displayName, "Pipe");
    EXPECT_FALSE (stemSlot.loaded);
    EXPECT_EQ (processor.sources().getReferenceSlot (1).filePath, reference.getFullPathName());
    EXPECT_FALSE (processor.sources().getReferenceSlot (1).loaded);

    // Loading it by hand is refused the same way.
    EXPECT_LT (timed ([&] { EXPECT_FALSE (processor.loadStemFile (4, stem.getFullPathName())); }), promptly);
}

//==============================================================================
TEST (SettingsFileModes, TheSettingsFileIsPrivateWhateverTheUmask)
{
    const auto settings = fs::path (SettingsStore::settingsFile().getFullPathName().toStdString());
    const auto folder = settings.parent_path();

    for (const mode_t mask : { 0000u, 0022u })
    {
        ScopedUmask scoped (mask);
        fs::remove_all (folder);

        ASSERT_TRUE (SettingsStore::write (keys::shownWalkthrough, true)) << std::oct << mask;
        EXPECT_EQ (modeOf (settings), 0600u) << "umask " << std::oct << mask;
        EXPECT_EQ (modeOf (folder), 0700u) << "umask " << std::oct << mask;

        // Every later save (a new file through JUCE's temporary file) keeps it so.
        ASSERT_TRUE (SettingsStore::write (keys::fontScale, 1.25));
        EXPECT_EQ (modeOf (settings), 0600u) << "umask " << std::oct << mask;
        EXPECT_EQ (SettingsStore::readFontScale(), 1.25);

        // A file and folder an older version left open are closed at the next save.
        ASSERT_EQ (::chmod (settings.c_str(), 0644), 0);
        ASSERT_EQ (::chmod (folder.c_str(), 0755), 0);
        ASSERT_TRUE (SettingsStore::write (keys::visualMode, true));
        EXPECT_EQ (modeOf (settings), 0600u) << "umask " << std::oct << mask;
        EXPECT_EQ (modeOf (folder), 0700u) << "umask " << std::oct << mask;
    }
}

//==============================================================================
TEST (ProtectedKeyBytes, AKeyWithOverlongUtf8ReadsBackByteForByte)
{
    // "sk-" then an overlong '/' (C0 AF), an overlong NUL (C0 80) and an overlong 'A'
    // in three bytes (E0 81 81), then more text: JUCE keeps these bytes, but counts
    // the text as its shorter re-encoding.
    const char raw[] = "sk-test\xC0\xAF" "abc\xC0\x80" "def\xE0\x81\x81" "0123456789";
    const auto key = juce::String::fromUTF8 (raw, (int) std::strlen (raw));
    ASSERT_EQ (std::strlen (key.toRawUTF8()), std::strlen (raw)) << "the fixture holds the raw bytes";
    ASSERT_LT (key.getNumBytesAsUTF8(), std::strlen (raw)) << "the fault's cause: the re-encoded count is shorter";

    ASSERT_TRUE (PrivateKeyFile::write (key));
    const auto back = PrivateKeyFile::read();
    EXPECT_EQ (std::string (back.toRawUTF8()), std::string (raw));

    ASSERT_TRUE (SettingsStore::writeApiKey (key));
    EXPECT_EQ (std::string (SettingsStore::readApiKey().toRawUTF8()), std::string (raw));
    EXPECT_EQ (modeOf (*PrivateKeyFile::location()), 0600u);
}
