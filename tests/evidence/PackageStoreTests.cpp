/*
 * Drives PackageStore through its recording calls and reads the outcome back through entry, find,
 * contains, dismissedTopicsFor and getRefusalLines. Each test builds its own store, so nothing
 * carries over between tests beyond the constant master key and the package builder. Order matters
 * within a test: beginCapture moves the store's current capture, which decides whether a recorded
 * package counts as previous. Refused calls return false and add a line to a list that is compared
 * whole, so an unexpected extra refusal fails the test too.
 */
#include "evidence/package/PackageStore.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using tonvo::evidence::EvidencePackage;
using tonvo::evidence::PackageKey;
using tonvo::evidence::PackageStore;
using tonvo::evidence::ResponseRecord;
using tonvo::evidence::RouteFamily;

using Lines = std::vector<std::string>;

namespace
{
    const PackageKey masterKey { RouteFamily::MASTERING, "master" };

    // Builds a package that recordPackage accepts, since it is already sealed. The capture id is
    // derived from the generation but never equals it (generation 4 gives id 104), so a store that
    // mixed up the two fields would fail the checks.
    EvidencePackage sealedPackage (std::uint32_t generation, const std::string& genre = "Techno")
    {
        EvidencePackage package;
        package.family = RouteFamily::MASTERING;
        package.genre = genre;
        package.captureGeneration = generation;
        package.captureId = 100 + generation;
        package.sealed = true;
        return package;
    }
}

TEST (PackageStore, APackageRecordedTwiceKeepsTheFirstAndMakesTheSecondTheLatest)
{
    PackageStore store;
    auto first = sealedPackage (3, "Techno");
    ASSERT_TRUE (store.recordPackage (masterKey, first));
    ASSERT_TRUE (store.recordPackage (masterKey, sealedPackage (4, "Jazz")));

    // A copy: what the caller does to its package afterwards never reaches the store.
    first.genre = "changed";

    // The entry keeps two packages side by side. After generations 3 and 4, first still holds
    // "Techno" while latest, generation and captureId follow the second package: "Jazz", 4 and
    // 104.
    const auto* entry = store.entry (masterKey);
    ASSERT_NE (entry, nullptr);
    EXPECT_TRUE (entry->present);
    EXPECT_TRUE (entry->hasFirst);
    EXPECT_EQ (entry->first.genre, "Techno");
    EXPECT_EQ (entry->latest.genre, "Jazz");
    EXPECT_EQ (entry->count, 2);
    EXPECT_EQ (entry->generation, 4u);
    EXPECT_EQ (entry->captureId, 104u);
    ASSERT_NE (store.find (masterKey), nullptr);
    EXPECT_EQ (store.find (masterKey)->genre, "Jazz");
    EXPECT_TRUE (store.getRefusalLines().empty());
}

TEST (PackageStore, OnlyAPackageOfAnEarlierCaptureIsAPreviousOne)
{
    PackageStore store;
    store.beginCapture (7);
    store.recordPackage (masterKey, sealedPackage (7));
    // The package was filed, but its generation 7 equals the running capture, so it is not yet a
    // previous one. Starting capture 8 is enough to make it count, with nothing recorded again.
    EXPECT_FALSE (store.contains (masterKey));

    store.beginCapture (8);
    EXPECT_TRUE (store.contains (masterKey));

    const PackageKey stemKey { RouteFamily::STEM, "chip:2" };
    // Generation 0 is lower than 9, yet the package must not count as previous: a plain "less than
    // the current capture" test would wrongly accept it.
    store.recordPackage (stemKey, sealedPackage (0));
    store.beginCapture (9);
    EXPECT_FALSE (store.contains (stemKey));
    // The subject matches the recorded master package but the family differs, and both are part of
    // the key.
    EXPECT_FALSE (store.contains ({ RouteFamily::FULL_MIX, "master" }));
}

TEST (PackageStore, ResponsesAreFiledUnderTheirRequestIdentityAndMakeNoPackage)
{
    PackageStore store;
    ResponseRecord record;
    record.family = RouteFamily::STEM;
    record.subjectKey = "chip:3";
    record.text = "Cut 3 dB at 250 Hz.";
    record.answered = true;

    ASSERT_TRUE (store.recordResponse (record));
    const PackageKey key { RouteFamily::STEM, "chip:3" };
    // A response alone creates an entry, so a non-null entry does not prove that a package exists.
    // Callers must check present, or use find, which stays null here.
    EXPECT_EQ (store.find (key), nullptr);
    EXPECT_FALSE (store.contains (key));
    ASSERT_NE (store.entry (key), nullptr);
    EXPECT_FALSE (store.entry (key)->present);
    ASSERT_EQ (store.entry (key)->responses.size(), 1u);
    EXPECT_EQ (store.entry (key)->responses[0].text, "Cut 3 dB at 250 Hz.");

    record.subjectKey.clear();
    EXPECT_FALSE (store.recordResponse (record));
    // The list holds just this one line, which also shows that the accepted response before it
    // left no refusal.
    EXPECT_EQ (store.getRefusalLines(), (Lines {
        "recordResponse refused: the record carries no subject key. A response may only be filed under the identity "
        "the REQUEST carried -- deriving it from the response text is how a section binds to the wrong Reader." }));
}

TEST (PackageStore, RefusalsAreCollectedAndTheSubjectIsTestedBeforeTheSeal)
{
    PackageStore store;
    auto unsealed = sealedPackage (2);
    unsealed.sealed = false;

    // This call breaks both rules, an empty subject and a missing seal, but only the subject is
    // reported. The next call has a subject and so reaches the seal check.
    EXPECT_FALSE (store.recordPackage ({ RouteFamily::STEM, "" }, unsealed));
    EXPECT_FALSE (store.recordPackage ({ RouteFamily::STEM, "chip:3" }, unsealed));

    EXPECT_EQ (store.getRefusalLines(), (Lines {
        "recordPackage refused: the history key carries no subject. A package filed without a subject is a package "
        "a later request would read for the wrong track.",
        "recordPackage refused for Stem/chip:3: the package is not sealed. An unsealed package is still being built, "
        "and storing it would let a later mutation change what the next reanalysis compares against." }));
    // A refused package must not leave an empty entry behind under its key.
    EXPECT_EQ (store.entry ({ RouteFamily::STEM, "chip:3" }), nullptr);
}

TEST (PackageStore, DismissedTopicsCompareExactly)
{
    PackageStore store;
    store.recordDismissedTopic ("chip:1", "Stop telling me about the LOW END");
    store.recordDismissedTopic ("chip:1", "Stop telling me about the LOW END");
    store.recordDismissedTopic ("chip:1", "stop telling me about the low end");
    store.recordDismissedTopic ("chip:1", "");
    store.recordDismissedTopic ("", "the hats");

    // Five calls leave two topics, in the order they were recorded. The exact repeat is dropped,
    // the lower-case variant counts as a different topic, and an empty topic or an empty subject
    // stores nothing.
    EXPECT_EQ (store.dismissedTopicsFor ("chip:1"), (Lines {
        "Stop telling me about the LOW END", "stop telling me about the low end" }));
    EXPECT_TRUE (store.dismissedTopicsFor ("").empty());
}

TEST (PackageStore, KeysPrintTheirFamilyAndOrderByFamilyThenSubjectBytes)
{
    EXPECT_EQ (masterKey.toString(), "Mastering/master");
    EXPECT_EQ ((PackageKey { RouteFamily::STEM, "chip:3" }).toString(), "Stem/chip:3");
    EXPECT_EQ ((PackageKey { RouteFamily::FULL_MIX, "master" }).toString(), "Full Mix/master");
    // A family value outside the named ones prints as "?" and the subject is still shown.
    EXPECT_EQ ((PackageKey { (RouteFamily) 9, "master" }).toString(), "?/master");

    const PackageKey chip1 { RouteFamily::STEM, "chip:1" };
    const PackageKey chip10 { RouteFamily::STEM, "chip:10" };
    const PackageKey chip2 { RouteFamily::STEM, "chip:2" };
    const PackageKey fullMix { RouteFamily::FULL_MIX, "chip:0" };
    // Subjects compare as text, not as numbers: "chip:1" is a prefix of "chip:10" and comes first,
    // and "chip:10" precedes "chip:2" because '1' is less than '2'.
    EXPECT_TRUE (chip1 < chip10);
    EXPECT_TRUE (chip10 < chip2);
    // Family outranks subject: by subject alone "chip:0" would come before "chip:2".
    EXPECT_TRUE (chip2 < fullMix);
    // A key is never less than itself, which ordered containers require of their comparison.
    EXPECT_FALSE (chip2 < chip2);

    // Bytes compare unsigned: a name past ASCII sorts after every ASCII one.
    EXPECT_TRUE ((PackageKey { RouteFamily::STEM, "z" }) < (PackageKey { RouteFamily::STEM, "\xc3\xa9" }));
}
