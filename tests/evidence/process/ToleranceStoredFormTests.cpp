// The stored form checked by a decoder that shares nothing with ours but the four
// constants: the scramble is re-implemented here from its definition, and Python's
// zlib inflates the result.

#include "tests/evidence/ToleranceFixtures.h"

#include <juce_core/juce_core.h>

using tonvo::evidence::ToleranceCodec;

namespace
{
    constexpr const char* python = "/usr/bin/python3";

    /** Byte i XOR key[i % 32] XOR the top byte of the generator after its i-th step. */
    std::string unscrambled (std::string bytes)
    {
        using tonvo::evidence::ToleranceCodec;
        std::uint64_t state = ToleranceCodec::seed;

        for (std::size_t i = 0; i < bytes.size(); ++i)
        {
            state = (state * ToleranceCodec::multiplier + ToleranceCodec::increment) % 4294967296ull;
            bytes[i] = (char) ((unsigned char) bytes[i] ^ ToleranceCodec::key[i % 32] ^ (unsigned char) (state >> 24));
        }

        return bytes;
    }
}

TEST (ToleranceStoredForm, AnIndependentDecoderInflatesTheToolsFileToTheJsonText)
{
    if (! juce::File (python).existsAsFile())
        GTEST_SKIP() << "needs " << python;

    const auto folder = tonvo::test::TestSandbox::caseFolder();
    const auto zlibFile = folder / "tolerances.zlib";
    const auto inflatedFile = folder / "tolerances.json";

    {
        std::ofstream out (zlibFile, std::ios::binary);
        out << unscrambled (tonvo::test::readWholeFile (TONVO_TOLERANCE_DAT));
    }

    juce::ChildProcess child;
    ASSERT_TRUE (child.start (juce::StringArray {
        python, "-c",
        "import sys, zlib; open(sys.argv[2], 'wb').write(zlib.decompress(open(sys.argv[1], 'rb').read()))",
        zlibFile.string(), inflatedFile.string() }));

    const auto output = child.readAllProcessOutput();
    ASSERT_EQ (child.getExitCode(), 0u) << output;

    const auto inflated = tonvo::test::readWholeFile (inflatedFile);
    EXPECT_FALSE (inflated.empty());
    EXPECT_EQ (inflated, tonvo::test::readWholeFile (TONVO_TOLERANCE_JSON));
}
