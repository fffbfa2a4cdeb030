/*
 * Checks how the tolerance document gets from its stored form into a GenreToleranceStore: a usable
 * replacement file in the application data folder takes effect, and otherwise load() uses the
 * built-in copy. Tests put bytes, a folder or a pipe at the replacement path, load a new store and
 * compare the whole document as one line of JSON. Others call the decoder, the codec and the path
 * function directly. The path has to be prepared before load(), which is when the file is read.
 */
#include "evidence/tolerances/DocumentAccess.h"
#include "tests/evidence/ToleranceFixtures.h"

#include <sys/stat.h>
#include <chrono>
#include <zlib.h>

using tonvo::evidence::decodeToleranceDocument;
using tonvo::evidence::GenreToleranceStore;
using tonvo::evidence::toleranceCachePath;

namespace fs = std::filesystem;
using tonvo::evidence::ToleranceCodec;
using namespace tonvo::test;
using tonvo::evidence::isJsonObject;

namespace
{
    // The readable JSON is the reference that both the stored file and the built-in copy are
    // measured against.
    juce::var sourceDocument()
    {
        return juce::JSON::parse (juce::String::fromUTF8 (readWholeFile (TONVO_TOLERANCE_JSON).c_str()));
    }

    // Gives a correct compressed stream that lacks only the scrambling, so its rejection can be
    // put down to that one difference.
    std::vector<std::uint8_t> rawZlib (std::string_view text)
    {
        auto size = compressBound ((uLong) text.size());
        std::vector<std::uint8_t> bytes (size);
        compress2 (bytes.data(), &size, (const Bytef*) text.data(), (uLong) text.size(), Z_BEST_COMPRESSION);
        // compress2 has replaced the upper bound in size with the real length. Without the cut,
        // unused bytes would follow the stream, and trailing bytes are a separate reason for
        // rejection.
        bytes.resize (size);
        return bytes;
    }

    // Each call loads a new store, so a document from an earlier case cannot hide a failed load.
    std::string loadedJson()
    {
        GenreToleranceStore store;
        store.load();
        return canonicalJson (store.document());
    }
}

TEST (ToleranceDocumentLoad, TheToolsReplacementFileLoadsAsTheJsonSource)
{
    // copy_file throws when the target exists, so this relies on the case starting without a
    // replacement file.
    fs::copy_file (TONVO_TOLERANCE_DAT, replacementFilePath());

    const auto expected = sourceDocument();
    // Without this check, two documents that both failed to parse would compare equal as "null".
    ASSERT_TRUE (isJsonObject (expected));
    EXPECT_EQ (loadedJson(), canonicalJson (expected));

    const auto stored = readWholeFile (TONVO_TOLERANCE_DAT);
    EXPECT_EQ (canonicalJson (decodeToleranceDocument (stored.data(), (juce::int64) stored.size())), canonicalJson (expected));
}

TEST (ToleranceDocumentLoad, TheBuiltInCopyIsTheJsonSource)
{
    EXPECT_EQ (canonicalJson (builtInDocument()), canonicalJson (sourceDocument()));
    EXPECT_EQ (loadedJson(), canonicalJson (sourceDocument())) << "no replacement file: the built-in copy";
}

TEST (ToleranceDocumentLoad, AValidReplacementFileTakesEffect)
{
    installReplacementJson (R"({"default_genre": "Jazz", "genres": {}})");
    GenreToleranceStore store;
    store.load();
    EXPECT_EQ (store.document()["default_genre"].toString(), "Jazz");
    EXPECT_TRUE (isJsonObject (store.document()["genres"]));
}

// Each case spoils one thing, and the store must then hold the complete built-in document, not an
// empty or half-read one.
TEST (ToleranceDocumentLoad, AnUnusableReplacementFileFallsBackToTheBuiltInCopy)
{
    const auto builtIn = canonicalJson (builtInDocument());
    ASSERT_NE (builtIn, "null");

    const auto valid = ToleranceCodec::encode (R"({"genres": {}})");
    auto truncated = valid;
    truncated.resize (truncated.size() - 3);
    auto trailing = valid;
    trailing.push_back (0x42);

    // Valid JSON of one byte more than the cap: an empty object padded with spaces. Only its
    // inflated size can be the reason for refusing it.
    std::string oversized (ToleranceCodec::maxInflatedBytes + 1, ' ');
    oversized.front() = '{';
    oversized.back() = '}';

    struct Case
    {
        const char* what;
        std::vector<std::uint8_t> bytes;
    };

    const Case cases[] = {
        { "an encoded array [1,2]",              ToleranceCodec::encode ("[1,2]") },
        { "an encoded plain number",             ToleranceCodec::encode ("5") },
        { "a raw zlib stream, not scrambled",    rawZlib (R"({"genres": {}})") },
        { "a zero-byte file",                    {} },
        { "an inflation beyond the cap",         ToleranceCodec::encode (oversized) },
        { "a stream cut short",                  truncated },
        { "bytes after the end of the stream",   trailing },
        { "text that is not UTF-8",              ToleranceCodec::encode ("{\"genres\": {\"\xff\": 1}}") },
        { "text that is not JSON",               ToleranceCodec::encode ("{\"genres\": ") },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // The file is truncated on every write, so each case replaces the one before it.
        installReplacementBytes (c.bytes);
        EXPECT_EQ (loadedJson(), builtIn);
    }
}

TEST (ToleranceDocumentLoad, ADocumentNestedTooDeepFallsBackAtOnce)
{
    // 200,000 nested arrays (3.9 KB stored) overflowed the stack of the framework's
    // recursive parser at every load while the file existed.
    const auto builtIn = canonicalJson (builtInDocument());
    // The first text is well-formed and wrong only in its depth, the second never closes its
    // brackets. The depth must be judged before the recursive parser sees either of them.
    const auto deep = ToleranceCodec::encode ("{\"genres\": " + std::string (200000, '[') + std::string (200000, ']') + "}");
    const auto open = ToleranceCodec::encode (std::string (200000, '['));

    for (const auto* bytes : { &deep, &open })
    {
        const auto start = std::chrono::steady_clock::now();
        EXPECT_TRUE (decodeToleranceDocument (bytes->data(), (juce::int64) bytes->size()).isVoid());
        // The limit covers decoding alone, as the clock is read again before the file is written
        // and loaded.
        EXPECT_LT ((std::chrono::duration<double, std::milli> (std::chrono::steady_clock::now() - start).count()), 100.0);

        installReplacementBytes (*bytes);
        EXPECT_EQ (loadedJson(), builtIn);
    }

    // Nesting as deep as any document needs is read.
    const auto nested = ToleranceCodec::encode ("{\"x\": " + std::string (200, '[') + std::string (200, ']') + "}");
    EXPECT_TRUE (isJsonObject (decodeToleranceDocument (nested.data(), (juce::int64) nested.size())));
}

// Opening a pipe for reading normally waits until someone opens it for writing, so a load that
// simply opened the path would hang here.
TEST (ToleranceDocumentLoad, AFolderOrAPipeInTheFilesPlaceFallsBackWithoutBlocking)
{
    const auto builtIn = canonicalJson (builtInDocument());
    const auto path = replacementFilePath();

    fs::create_directory (path);
    EXPECT_EQ (loadedJson(), builtIn);
    // The folder has to go first, because mkfifo fails when the path already exists.
    fs::remove (path);

    ASSERT_EQ (::mkfifo (path.c_str(), 0600), 0);
    EXPECT_EQ (loadedJson(), builtIn); // returns at once: nobody ever writes to the pipe
}

// The size is signed, so a negative one must be refused before it can turn into a huge unsigned
// length. The last line decodes the same buffer with its true size, which shows that the buffer
// was not the reason.
TEST (ToleranceDocumentLoad, DecodingRejectsAMissingOrEmptyBuffer)
{
    const auto stored = ToleranceCodec::encode (R"({"genres": {}})");

    EXPECT_TRUE (decodeToleranceDocument (nullptr, 10).isVoid());
    EXPECT_TRUE (decodeToleranceDocument (stored.data(), 0).isVoid());
    EXPECT_TRUE (decodeToleranceDocument (stored.data(), -4).isVoid());
    EXPECT_TRUE (isJsonObject (decodeToleranceDocument (stored.data(), (juce::int64) stored.size())));
}

TEST (ToleranceDocumentLoad, ScramblingTwiceGivesTheOriginalBytes)
{
    std::vector<std::uint8_t> bytes (1000);

    // The product wraps at 256, and since 7 is odd the pattern runs through all byte values: index
    // 36 gives 252 and index 37 gives 3.
    for (std::size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = (std::uint8_t) (i * 7);

    auto copy = bytes;
    ToleranceCodec::scramble (copy.data(), copy.size());
    // Rules out a scramble that does nothing, which would also pass the comparison after the
    // second call.
    EXPECT_NE (copy, bytes);
    ToleranceCodec::scramble (copy.data(), copy.size());
    EXPECT_EQ (copy, bytes);
}

// This is the same path that the fixtures write to, so the tests above do reach the file that the
// store reads.
TEST (ToleranceDocumentLoad, TheCachePathIsInTheApplicationDataFolder)
{
    const auto expected = *tonvo::platform::UserFolders::applicationData() / "tolerances_current.dat";
    EXPECT_EQ (toleranceCachePath().getFullPathName().toStdString(), expected.string());
}
