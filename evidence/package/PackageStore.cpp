/*
 * Keeps, per route family and subject, the first and the latest sealed package with the responses
 * recorded for them, and keeps dismissed topics per subject alone. A refused package or response
 * leaves a line in refusalLines and returns false, while an incomplete topic is dropped silently.
 */
#include "evidence/package/PackageStore.h"

#include "evidence/package/PackageTexts.h"

#include <algorithm>

namespace tonvo::evidence
{

using namespace tonvo::evidence;

std::string PackageKey::toString() const
{
    return routeFamilyDisplayName (family) + std::string (texts::keySeparator) + subject;
}

bool PackageStore::recordPackage (const PackageKey& key, const EvidencePackage& package)
{
    // The subject test comes first: a package without a subject is refused as such,
    // sealed or not.
    if (key.subject.empty())
    {
        refusalLines.emplace_back (texts::recordPackageNoSubject);
        return false;
    }

    if (! package.sealed)
    {
        refusalLines.push_back (texts::recordPackageUnsealedHead + key.toString() + texts::recordPackageUnsealedTail);
        return false;
    }

    // Creates the entry if the key is new, so it comes after both refusals. An entry that a
    // response created earlier is reused with its responses.
    auto& stored = packages[key];

    // The first package is never replaced: after generations 4, 5 and 6, first holds 4 and latest
    // holds 6.
    if (! stored.hasFirst)
    {
        stored.first = package;
        stored.hasFirst = true;
    }

    stored.latest = package;
    stored.present = true;
    stored.generation = package.captureGeneration;
    stored.captureId = package.captureId;
    ++stored.count;
    return true;
}

bool PackageStore::recordResponse (const ResponseRecord& record)
{
    if (record.subjectKey.empty())
    {
        refusalLines.emplace_back (texts::recordResponseNoSubject);
        return false;
    }

    // May create an entry that has no package yet; find then still answers nullptr because present
    // is not set.
    packages[PackageKey { record.family, record.subjectKey }].responses.push_back (record);
    return true;
}

void PackageStore::recordDismissedTopic (const std::string& subjectKey, const std::string& topic)
{
    if (subjectKey.empty() || topic.empty())
        return;

    // Exact text: the same topic in other letter case is another entry.
    auto& topics = dismissedTopics[subjectKey];

    if (std::find (topics.begin(), topics.end(), topic) == topics.end())
        topics.push_back (topic);
}

const EvidencePackage* PackageStore::find (const PackageKey& key) const
{
    // The pointer refers to the stored copy, which the next recordPackage for this key overwrites.
    const auto* stored = entry (key);
    return stored != nullptr && stored->present ? &stored->latest : nullptr;
}

bool PackageStore::contains (const PackageKey& key) const
{
    const auto* stored = find (key);
    // True only for a package of another, non-zero generation: with 5 current, a stored 4 passes,
    // while 5 and 0 do not.
    return stored != nullptr && stored->captureGeneration != 0 && stored->captureGeneration != currentGeneration;
}

const StoreEntry* PackageStore::entry (const PackageKey& key) const
{
    const auto it = packages.find (key);
    return it != packages.end() ? &it->second : nullptr;
}

std::vector<std::string> PackageStore::dismissedTopicsFor (const std::string& subjectKey) const
{
    const auto it = dismissedTopics.find (subjectKey);
    return it != dismissedTopics.end() ? it->second : std::vector<std::string> {};
}

} // namespace tonvo::evidence
