#pragma once

#include "evidence/tolerances/BuiltInToleranceDocument.h"
#include "evidence/tolerances/DocumentAccess.h"
#include "evidence/tolerances/GenreToleranceStore.h"
#include "evidence/tolerances/ToleranceCodec.h"
#include "platform/UserFolders.h"
#include "tests/support/TestSandbox.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

namespace tonvo::test
{

//==============================================================================
// Helpers of the tolerance tests: documents are installed where a downloaded
// replacement file goes, and read back through the store's own load().

inline std::string readWholeFile (const std::filesystem::path& file)
{
    std::ifstream in (file, std::ios::binary);
    return std::string (std::istreambuf_iterator<char> (in), std::istreambuf_iterator<char>());
}

/** The replacement file's path inside the case's sandbox (its folder created). */
inline std::filesystem::path replacementFilePath()
{
    const auto folder = platform::UserFolders::ensureApplicationData();
    EXPECT_TRUE (folder.has_value());
    return *folder / "tolerances_current.dat";
}

/** Installs raw bytes as the replacement file. */
inline void installReplacementBytes (const std::vector<std::uint8_t>& bytes)
{
    std::ofstream out (replacementFilePath(), std::ios::binary | std::ios::trunc);
    out.write ((const char*) bytes.data(), (std::streamsize) bytes.size());
}

/** Installs a JSON text in its stored form as the replacement file. */
inline void installReplacementJson (std::string_view json)
{
    installReplacementBytes (evidence::ToleranceCodec::encode (json));
}

/** A store of the test's own, loaded from a JSON fixture. */
inline std::unique_ptr<evidence::GenreToleranceStore> storeWithDocument (std::string_view json)
{
    installReplacementJson (json);
    auto store = std::make_unique<evidence::GenreToleranceStore>();
    store->load();
    EXPECT_TRUE (evidence::isJsonObject (store->document())) << "the fixture did not load";
    return store;
}

/** The document as one line of JSON, for whole-document comparisons. */
inline std::string canonicalJson (const juce::var& value)
{
    return juce::JSON::toString (value, true).toStdString();
}

/** The built-in document, decoded as the plug-in decodes it. */
inline juce::var builtInDocument()
{
    return evidence::decodeToleranceDocument (evidence::builtInToleranceDocument,
                                              (juce::int64) evidence::builtInToleranceDocumentSize);
}

} // namespace tonvo::test
