/*
 * Pins the whole master fallback request byte for byte: a fixed JSON opening, the escaped
 * readings, the genre's tolerance text or the notice replacing it, and the closing slots.
 */
#include "prompts/MasterFallback.h"
#include "prompts/MasterReadings.h"
#include "tests/prompts/EchoPromptTolerances.h"

#include <gtest/gtest.h>

using tonvo::processor::AudioAnalysis;

using tonvo::analyzer::ValidLevel;
using tonvo::analyzer::ValidLoudness;

using namespace tonvo::prompts;
using tonvo::test::EchoPromptTolerances;

TEST (MasterFallback, IsOneMessageOfReadingsAndTheGenresMasterTolerances)
{
    EchoPromptTolerances tolerances;
    AudioAnalysis master;
    master.validityMask = ValidLevel | ValidLoudness;
    master.integratedLufs = -11.0f;
    master.genre = "Techno";
    const juce::String readings = appendMasterReadings (master, tolerances);

    const auto opening = juce::String ("{\"model\":\"gpt-4o\",\"temperature\":0,\"seed\":42,\"messages\":[{\"role\":\"user\","
                                       "\"content\":\"Please give me a full TONVO advisory analysis of my master bus.\\n\\n");
    const auto block = juce::String ("\"}],\"tonvo\":{\"kind\":\"master_fallback\",\"slots\":{}}}");
    // Backslashes must be doubled first; run later, that step would also double the ones the quote
    // and line feed replacements add.
    const auto escaped = readings.replace ("\\", "\\\\").replace ("\"", "\\\"").replace ("\n", "\\n");

    EXPECT_EQ (buildMasterFallbackRequest (master, tolerances),
               opening + escaped + "\\n\\n<master tolerances Techno>\\n" + block);

    // Only the tolerances change here. The readings built earlier are reused, so they must come
    // out the same with or without a master profile.
    tolerances.withMasterProfile = false;
    EXPECT_EQ (buildMasterFallbackRequest (master, tolerances),
               opening + escaped + "\\n\\nGENRE TOLERANCES: NOT_AVAILABLE for the selected genre. Do not invent "
                                   "genre-specific numeric targets; disclose that calibrated data is unavailable.\\n"
               + block);
}
