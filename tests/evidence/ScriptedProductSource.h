#pragma once

#include "evidence/product/IProductDataSource.h"
#include "tests/evidence/BoxBuilder.h"
#include "tests/evidence/ScriptedTolerances.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace tonvo::test
{

//==============================================================================
/*  A data source whose capture the test writes down: the identity it reports, the box
    its next ingest hands over (made with BoxBuilder, so every value is filed through
    the box's own ingest operations), the note lines of that ingest, the channel and
    reference lists and a scripted tolerance provider. It counts its calls.
*/
class ScriptedProductSource : public tonvo::evidence::IProductDataSource
{
public:
    ScriptedProductSource()
    {
        tolerances.everyKey().stemTypeOf ("Kick", "kick").stemTypeOf ("Bass", "bass");
    }

    /** The next capture: its identity, the box the next ingest hands over (stamped with
        the same identity) and the channels listed as live. */
    void setCapture (std::int32_t newGeneration, std::uint64_t newCaptureId, const evidence::EvidenceBox& box,
                     std::vector<evidence::ChannelListEntry> liveChannels = {})
    {
        generation = newGeneration;
        id = newCaptureId;
        nextBox = box;
        channels = std::move (liveChannels);
    }

    std::int32_t captureGeneration() const override
    {
        ++generationCalls;
        return generation;
    }

    std::uint64_t captureId() const override
    {
        ++captureIdCalls;
        return id;
    }

    void ingest (evidence::EvidenceBox& box, std::vector<std::string>& notes) override
    {
        ++ingestCalls;
        EXPECT_FALSE (box.sealed) << "ingest into a sealed box";
        EXPECT_EQ (box.capture.generation, generation) << "the box was not stamped with the capture";
        EXPECT_EQ (box.capture.captureId, id);
        box = nextBox;
        notes.insert (notes.end(), ingestNotes.begin(), ingestNotes.end());
    }

    std::vector<evidence::ChannelListEntry> listChannels() const override
    {
        ++listChannelsCalls;
        return channels;
    }

    std::vector<int> listReferences() const override { return references; }

    const tonvo::evidence::IToleranceProvider& toleranceProvider() const override { return tolerances; }

    //==============================================================================
    std::int32_t generation = 7;
    std::uint64_t id = 70;
    evidence::EvidenceBox nextBox;
    std::vector<evidence::ChannelListEntry> channels;
    std::vector<int> references;
    std::vector<std::string> ingestNotes;
    ScriptedTolerances tolerances;

    mutable int generationCalls = 0;
    mutable int captureIdCalls = 0;
    mutable int listChannelsCalls = 0;
    int ingestCalls = 0;
};

/** The box of capture (generation, id): a current master and chips 1 and 2 ("Kick",
    "Bass") with masking and buildup, unsealed, as an ingest leaves it. */
inline evidence::EvidenceBox fullMixBox (std::int32_t generation, std::uint64_t captureId = 70)
{
    BoxBuilder builder (generation, captureId);
    builder.fullMix();
    return builder.box();
}

/** The same box with a write refused after sealing recorded in it, and unsealed again:
    what a source that writes after the seal leaves behind. */
inline evidence::EvidenceBox boxWithSealViolation (std::int32_t generation, std::uint64_t captureId = 70)
{
    auto box = fullMixBox (generation, captureId);
    box.seal();
    box.ingestMasking ({}, analyzer::MaskingParams {}, generation);
    box.sealed = false;
    return box;
}

} // namespace tonvo::test
