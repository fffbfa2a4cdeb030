// Python's json module, which shares no code with the payload writer, reads every
// payload the snapshot tests build.

#include "evidence/payload/BoxPayload.h"
#include "tests/evidence/PayloadFixtures.h"
#include "tests/evidence/StrictJson.h"

#include <gtest/gtest.h>

TEST (BoxPayloadJsonOracle, EveryFixturePayloadIsStrictJsonOfTheDeclaredShape)
{
    for (const auto& [name, box] : tonvo::test::namedPayloadBoxes())
    {
        const auto seal = tonvo::evidence::sealBoxPayload (box);
        // A box that fails to seal ends the test here, because its JSON would not be worth
        // checking.
        ASSERT_TRUE (seal.ok) << name << ": " << seal.reason;
        EXPECT_EQ (tonvo::test::boxPayloadProblems (seal.json), "") << name;
    }
}

TEST (BoxPayloadJsonOracle, TheOracleRefusesWhatIsNotJson)
{
    // Python's json module accepts a bare NaN by default, so the checker has to refuse it
    // explicitly.
    EXPECT_NE (tonvo::test::boxPayloadProblems (R"({"side":"box","completeness":{"source_count":0},"sources":[],"x":NaN})"), "");
    // The byte 0xFF never occurs in valid UTF-8.
    EXPECT_NE (tonvo::test::boxPayloadProblems ("{\"side\":\"b\xff\"}"), "");
    // The first document without its NaN member passes, which pins the first refusal on the NaN.
    EXPECT_EQ (tonvo::test::boxPayloadProblems (R"({"side":"box","completeness":{"source_count":0},"sources":[]})"), "");
}
