#pragma once

#include "evidence/tolerances/ToleranceTypes.h"

#include <juce_core/juce_core.h>

#include <array>
#include <map>
#include <memory>
#include <mutex>

namespace tonvo::evidence
{

//==============================================================================
/** The process-wide holder of the genre tolerance document and of the stem types
    the user chose per channel name.

    The document comes from the replacement file in the application-data folder when
    that decodes to a JSON object, else from the copy built into the plug-in. Every
    lookup resolves its profile anew along the fallback ladder (own genre, neighbour
    genres, the stem type's family envelope, the default genre) and says which rung it
    used.

    Threads: lookups run on the message thread and on the report jobs while the message
    thread may reload. The document is an immutable snapshot swapped whole, so every
    call sees either the old or the new document, never a mix; each call takes the
    snapshot once. The remembered stem types sit under a lock of their own. Nothing here
    is for the audio thread.
*/
class GenreToleranceStore
{
public:
    /** An empty store (no document, nothing remembered). The system uses instance();
        tests make stores of their own. */
    GenreToleranceStore();
    ~GenreToleranceStore();

    /** The process-wide store, constructed and loaded on first use (from any thread). */
    static GenreToleranceStore& instance();

    /** Reads the replacement file, or the built-in copy when the file is absent, empty,
        unreadable or not a JSON object. Keeps the remembered stem types. */
    void load();

    /** The current document (void when neither source was usable). Shared and read-only:
        never modify it. */
    juce::var document() const;

    //==============================================================================
    // Profiles and stem types

    /** The profile for a genre ("Unknown" and other names fall back) and a stem type,
        "master" or "mixing_rules". */
    ProfileResolution resolveProfile (const juce::String& genre, const juce::String& stemType) const;

    /** The genre itself when the document holds a profile set for it, else the default genre. */
    juce::String effectiveGenre (const juce::String& genre) const;

    /** The user's choice for the channel name (case-insensitive), else the stem type whose
        alias is the longest whole word in the name, else empty. */
    juce::String stemTypeFor (const juce::String& channelName) const;

    /** Remembers the user's stem type for a channel name; an empty type forgets it. */
    void rememberStemType (const juce::String& channelName, const juce::String& stemType);

    /** The stem type the user chose for the channel name, or empty. */
    juce::String rememberedStemType (const juce::String& channelName) const;

    /** The stem types the user may choose from, sorted. */
    juce::StringArray stemTypeNames() const;

    //==============================================================================
    // Lookups

    /** The range of one profile field (widened for a family envelope). */
    MetricTolerance metricTolerance (const juce::String& genre, const juce::String& stemType, const juce::String& metricKey) const;

    /** The range of one band of the profile's `band_db_below_rms`. */
    MetricTolerance bandTolerance (const juce::String& genre, const juce::String& stemType, const juce::String& bandKey) const;

    /** All seven band ranges of the profile. */
    BandTolerances bandTolerances (const juce::String& genre, const juce::String& stemType) const;

    /** The comparison text appended to a measurement line, or empty. */
    juce::String describeMetricRange (const juce::String& genre, const juce::String& stemType,
                                      const juce::String& metricKey, double value, int decimals) const;

    /** A threshold of the anti-pattern rules, or the caller's fallback. */
    float antiPatternThreshold (const juce::String& key, float fallback) const;

    /** The stem type's level range relative to the mix average in the genre's mixing rules. */
    ToleranceRange stemHierarchyRange (const juce::String& genre, const juce::String& stemType) const;

    //==============================================================================
    // Prompt blocks

    /** The master-bus tolerance block, or empty. */
    juce::String masterToleranceBlock (const juce::String& genre) const;

    /** The cross-stem mixing-rules block, or empty. */
    juce::String mixingRulesBlock (const juce::String& genre) const;

    /** The band-balance verdicts of seven band levels (dBFS, sub to air) against the
        source's RMS level (dBFS). */
    juce::String bandBalanceVerdictsBlock (const juce::String& genre, const std::array<float, 7>& bandLevelsDb,
                                           float referenceDb, const juce::String& stemType) const;

private:
    /** One loaded document with its aliases, replaced whole by a reload. */
    struct Snapshot
    {
        juce::var document;
        juce::var stemTypeAliases;
    };

    std::shared_ptr<const Snapshot> snapshot() const;
    juce::String rememberedFor (const juce::String& lowerCasedName) const;

    mutable std::mutex snapshotLock; // held only to copy or swap the pointer
    std::shared_ptr<const Snapshot> current;

    mutable std::mutex rememberedLock;
    std::map<juce::String, juce::String> rememberedStemTypes; // lower-cased channel name to stem type

    JUCE_DECLARE_NON_COPYABLE (GenreToleranceStore)
};

/** The replacement file: "tolerances_current.dat" in the application-data folder
    "TONVO"; an empty file when that folder cannot be determined. */
juce::File toleranceCachePath();

} // namespace tonvo::evidence
