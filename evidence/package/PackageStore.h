#pragma once

#include "evidence/package/EvidencePackage.h"

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace tonvo::evidence
{

//==============================================================================
/** Where a package is filed: its route family and subject ("master", "chip:<N>").
    Keys order by family, then by the subject's bytes. */
struct PackageKey
{
    RouteFamily family = RouteFamily::STEM;
    std::string subject;

    /** The family word, "/" and the subject: "Mastering/master", "Stem/chip:3". */
    std::string toString() const;

    bool operator== (const PackageKey&) const = default;
    bool operator< (const PackageKey& other) const noexcept
    {
        if (family != other.family)
            return family < other.family;

        return subject < other.subject;
    }
};

/** A response filed under the identity its request carried. */
struct ResponseRecord
{
    RouteFamily family = RouteFamily::STEM;
    Intent intent = Intent::ANALYZE;
    std::string subjectKey;
    std::int32_t chip = 0;
    std::uint32_t captureGeneration = 0;
    std::uint64_t captureId = 0;
    /** The rendered text: the answer, or the refusal of a blocked request. */
    std::string text;
    /** A model answer, not a blocked request. */
    bool answered = false;
};

/** What the store holds under one key. */
struct StoreEntry
{
    /** The package most recently recorded. */
    EvidencePackage latest;
    /** A package has been recorded (not for an entry made by a response alone). */
    bool present = false;
    /** The first package recorded. */
    EvidencePackage first;
    bool hasFirst = false;
    /** Capture generation and id of the latest package. */
    std::uint32_t generation = 0;
    std::uint64_t captureId = 0;
    /** Responses, in filing order. */
    std::vector<ResponseRecord> responses;
    /** Packages recorded. */
    std::int32_t count = 0;
};

//==============================================================================
/**
    The evidence session's memory of the packages it sent: one per route family and
    subject, so that the next capture of the subject can be compared with it, beside
    the responses bound to each subject and the topics the user dismissed. It keeps
    copies and never derives a key from a response's text.

    Message thread only; no lock. Entries are never removed.
*/
class PackageStore
{
public:
    /** Files a copy of a sealed package under a key with a subject; false, with a line
        in the refusal lines, otherwise. */
    bool recordPackage (const PackageKey& key, const EvidencePackage& package);

    /** Files a response under {its family, its subject key}; false, with a line in the
        refusal lines, when it carries no subject key. */
    bool recordResponse (const ResponseRecord& record);

    /** Adds a topic to the subject's dismissed topics unless the same text is there;
        nothing when either is empty. */
    void recordDismissedTopic (const std::string& subjectKey, const std::string& topic);

    /** The latest package of the key; nullptr when none was recorded. */
    const EvidencePackage* find (const PackageKey& key) const;

    /** The key holds a package of another, non-zero capture generation than the
        current one: a previous package to compare against. */
    bool contains (const PackageKey& key) const;

    /** A capture starts: packages recorded until now become previous ones. */
    void beginCapture (std::uint32_t generation) noexcept { currentGeneration = generation; }

    //==============================================================================
    /** The entry of a key; nullptr when there is none. */
    const StoreEntry* entry (const PackageKey& key) const;

    /** The topics dismissed for a subject, in order. */
    std::vector<std::string> dismissedTopicsFor (const std::string& subjectKey) const;

    /** Every refusal line so far, in order; never cleared. */
    const std::vector<std::string>& getRefusalLines() const noexcept { return refusalLines; }

    /** The generation of the capture in progress. */
    std::uint32_t getCurrentGeneration() const noexcept { return currentGeneration; }

private:
    std::map<PackageKey, StoreEntry> packages;
    std::map<std::string, std::vector<std::string>> dismissedTopics;
    std::uint32_t currentGeneration = 0;
    std::vector<std::string> refusalLines;
};

} // namespace tonvo::evidence
