/*
 * Records sealed evidence boxes in a PayloadHistory and checks which runs it holds, in what order
 * and with what JSON. Expected JSON comes from sealing an identically built box again, so the
 * tests also rely on equal boxes giving equal text.
 */
#include "evidence/payload/BoxPayloadJson.h"
#include "evidence/payload/PayloadHistory.h"
#include "tests/evidence/BoxBuilder.h"

#include <gtest/gtest.h>

#include <vector>

using tonvo::evidence::EvidenceBox;
using tonvo::evidence::PayloadHistory;

using namespace tonvo::evidence;
using tonvo::test::BoxBuilder;

namespace
{
    // The generation becomes the run id of the recorded entry. Changing the chip count gives the
    // same run a different payload, which lets a test tell a replaced entry from an untouched one.
    EvidenceBox runBox (std::int32_t generation, int chips = 0)
    {
        BoxBuilder b (generation);
        b.master();

        for (int n = 1; n <= chips; ++n)
            b.chip (n);

        return b.sealed();
    }

    std::vector<std::int32_t> runIds (const PayloadHistory& history)
    {
        std::vector<std::int32_t> ids;

        for (const auto& entry : history.getEntries())
            ids.push_back (entry.analysisRunId);

        return ids;
    }
}

TEST (PayloadHistory, KeepsTheNewestRunsUpToItsCapacity)
{
    PayloadHistory history (8);
    // An empty history reports 0, which cannot be confused with a held run because a box of
    // generation 0 is refused.
    EXPECT_EQ (history.latestRunId(), 0);

    for (std::int32_t generation = 1; generation <= 9; ++generation)
        EXPECT_TRUE (history.record (runBox (generation)));

    // Nine runs into eight places push out run 1, the oldest; the rest stay oldest first.
    EXPECT_EQ (runIds (history), (std::vector<std::int32_t> { 2, 3, 4, 5, 6, 7, 8, 9 }));
    EXPECT_EQ (history.find (1), nullptr);
    EXPECT_EQ (history.latestRunId(), 9);

    const auto* entry = history.find (4);
    ASSERT_NE (entry, nullptr);
    EXPECT_EQ (entry->analysisRunId, 4);
    EXPECT_EQ (entry->json, sealBoxPayload (runBox (4)).json);

    // The entry's payload is the one its JSON was written from.
    EXPECT_EQ (writeBoxPayloadJson (entry->payload), entry->json);
}

TEST (PayloadHistory, ARepeatedRunReplacesItsEntryWhereItStands)
{
    PayloadHistory history (8);

    for (const std::int32_t generation : { 4, 5, 6 })
        history.record (runBox (generation));

    ASSERT_TRUE (history.record (runBox (5, 2)));

    // Run 5 keeps its middle place, and the latest id stays 6 although run 5 was recorded last.
    EXPECT_EQ (runIds (history), (std::vector<std::int32_t> { 4, 5, 6 }));
    EXPECT_EQ (history.latestRunId(), 6);
    ASSERT_NE (history.find (5), nullptr);
    EXPECT_EQ (history.find (5)->json, sealBoxPayload (runBox (5, 2)).json);
    // Three sources: the master and two chips.
    EXPECT_EQ (history.find (5)->payload.sources.size(), 3u);
}

TEST (PayloadHistory, ARefusedSealRecordsNothing)
{
    PayloadHistory history (8);
    history.record (runBox (3));
    // A copy, so the later comparison does not read the entry against itself.
    const auto before = history.find (3)->json;

    // Uses run 3, which is already held, and adds a chip: if the box were accepted, the stored
    // JSON would change.
    auto violated = runBox (3, 1);
    // The box is already sealed when this ingest reaches it, and record must then refuse it.
    violated.ingestMasking ({}, {}, 3);

    EXPECT_FALSE (history.record (runBox (0)));
    EXPECT_FALSE (history.record (violated));

    EXPECT_EQ (runIds (history), (std::vector<std::int32_t> { 3 }));
    EXPECT_EQ (history.find (3)->json, before);
    EXPECT_EQ (history.find (0), nullptr);
    EXPECT_EQ (history.latestRunId(), 3);
}
