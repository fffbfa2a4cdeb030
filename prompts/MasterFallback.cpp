/*
 * Joins the opening, the master readings and the tolerance block into one prompt and wraps it as a
 * request.
 */
#include "prompts/MasterFallback.h"

#include "evidence/wire/RequestBody.h"
#include "prompts/MasterReadings.h"
#include "prompts/PlainText.h"
#include "prompts/PromptTexts.h"
#include "prompts/TextRequestFrame.h"

using tonvo::processor::AudioAnalysis;

namespace tonvo::prompts
{

juce::String buildMasterFallbackRequest (const AudioAnalysis& master, const PromptTolerances& tolerances)
{
    // The genre is the one stored in the analysis, so the tolerances match the readings above
    // them.
    auto tolerancesBlock = plain::utf8 (tolerances.masterToleranceBlock (master.genre));

    if (tolerancesBlock.empty())
        tolerancesBlock = texts::genreTolerancesNotAvailable;

    const auto prompt = texts::masterFallbackOpening + appendMasterReadings (master, tolerances) + "\n\n" + tolerancesBlock;
    return buildTextRequestBody ({}, plain::toText (prompt), evidence::requestKind::masterFallback, {});
}

} // namespace tonvo::prompts
