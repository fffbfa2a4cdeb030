/*
 * Answers queries in standard strings and plain numbers from the store, which works in JUCE types.
 * Tolerance queries go through the store's fallback ladder, and the rung that was used is passed
 * on with the figures. Conventions and mixing rules are read straight from the document, each call
 * holding one copy from start to end. Policies and decimals come from two maps filled by
 * initialise(); nothing here locks them, so they must be set up before other threads ask.
 */
#include "evidence/tolerances/GenreTolerancesAdapter.h"

#include "evidence/tolerances/DocumentAccess.h"
#include "evidence/tolerances/ToleranceLookups.h"
#include "evidence/verdicts/Vocabulary.h"

#include <algorithm>
#include <array>

namespace tonvo::evidence
{

namespace
{
    using evidence::fromUtf8Bytes;
    using evidence::isJsonObject;
    using evidence::memberOf;

    /** Profile keys that belong to the master bus and are never production conventions. */
    constexpr std::array<const char*, 10> masterBusKeys {
        "true_peak", "pre_limiter_peak_db", "softclip_threshold_db", "lufs_integrated", "lufs_streaming_target",
        "lufs_apple_target", "lufs_club_target", "lra", "crest_factor", "spectral_slope",
    };

    // The key table ends with a null pointer, which stops the loop. The comparison is by text,
    // since one side is a std::string.
    bool isBandKey (const std::string& key)
    {
        for (int i = 0; bandKey (i) != nullptr; ++i)
            if (key == bandKey (i))
                return true;

        return false;
    }

    bool isMasterBusKey (const std::string& key)
    {
        return std::any_of (masterBusKeys.begin(), masterBusKeys.end(), [&] (const char* k) { return key == k; });
    }

    std::string bytesOf (const juce::String& text)
    {
        return text.toStdString();
    }

    std::string unitOf (const juce::var& fieldUnits, const juce::String& key)
    {
        return isJsonObject (fieldUnits) ? bytesOf (memberOf (fieldUnits, key).toString()) : std::string();
    }

    // The caller must have checked for at least three elements; they are read in the order
    // minimum, maximum, typical.
    ConventionItem itemOf (const juce::String& key, const juce::Array<juce::var>& elements, const juce::var& fieldUnits)
    {
        ConventionItem item;
        item.key = bytesOf (key);
        item.min = (double) elements.getReference (0);
        item.max = (double) elements.getReference (1);
        item.typical = (double) elements.getReference (2);
        item.unit = unitOf (fieldUnits, key);
        return item;
    }

    /** Adds a sound-design object's three-number items and its notes; false (and nothing
        changed) when it holds no item. */
    bool fillConventionItems (GenreConventions& conventions, const juce::var& value, const juce::var& fieldUnits)
    {
        auto* object = value.getDynamicObject();

        if (object == nullptr)
            return false;

        // Notes and items are gathered in locals and copied over only at the end, so a failed
        // attempt leaves nothing behind for the next source to mix with.
        juce::String notes;
        std::vector<ConventionItem> items;

        for (const auto& property : object->getProperties())
        {
            const auto key = property.name.toString();

            if (key == "_notes")
            {
                // Notes may be a list or a single text. A list is joined with single spaces, so
                // "dry" and "short" become "dry short".
                if (auto* parts = property.value.getArray())
                {
                    for (const auto& part : *parts)
                        notes << (notes.isEmpty() ? "" : " ") << part.toString();
                }
                else
                {
                    notes = property.value.toString();
                }
            }
            else if (auto* elements = property.value.getArray(); elements != nullptr && elements->size() == 3)
            {
                items.push_back (itemOf (key, *elements, fieldUnits));
            }
        }

        // Notes without a single item do not count as conventions, so the caller can go on to the
        // family.
        if (items.empty())
            return false;

        conventions.notes = bytesOf (notes);
        conventions.items.insert (conventions.items.end(), items.begin(), items.end());
        return true;
    }
}

// Reaching for the shared instance also loads the document if nobody has done so yet.
GenreTolerancesAdapter::GenreTolerancesAdapter()
    : GenreTolerancesAdapter (GenreToleranceStore::instance())
{
}

// Only the address is kept, so the store must outlive the adapter.
GenreTolerancesAdapter::GenreTolerancesAdapter (GenreToleranceStore& storeToUse)
    : store (&storeToUse)
{
}

void GenreTolerancesAdapter::initialise()
{
    // These assignments replace earlier entries, so a different policy for one of the three keys
    // has to be set after this call. The two ENVELOPE_ONLY entries equal the answer for unlisted
    // keys; only the loudness entry changes a result.
    policies["lufs_integrated"] = CharacterPolicy::TOWARD_HIGH;
    policies["true_peak"] = CharacterPolicy::ENVELOPE_ONLY;
    policies["lra"] = CharacterPolicy::ENVELOPE_ONLY;

    // The key list ends with a null pointer. A key with a negative count gets no entry, so
    // decimals() answers 1 for it.
    for (const char* const* key = toleranceMetricKeys; *key != nullptr; ++key)
        if (const auto d = toleranceKeyDecimals (*key); d >= 0)
            decimalsByKey[*key] = d;
}

void GenreTolerancesAdapter::setCharacterPolicy (const std::string& key, CharacterPolicy policy)
{
    policies[key] = policy;
}

ToleranceAnswer GenreTolerancesAdapter::tolerance (const ToleranceQuery& query) const
{
    ToleranceAnswer answer;

    // All three parts are needed to find a range; if one is empty the answer goes back as
    // constructed.
    if (query.genre.empty() || query.stemType.empty() || query.metric.empty())
        return answer;

    const auto genre = fromUtf8Bytes (query.genre);
    const auto stemType = fromUtf8Bytes (query.stemType);
    const auto metric = fromUtf8Bytes (query.metric);

    // Band ranges sit one level deeper in the profile, under `band_db_below_rms`, so they need a
    // lookup of their own; every other key is treated as a direct profile field.
    const auto found = isBandKey (query.metric) ? store->bandTolerance (genre, stemType, metric)
                                                : store->metricTolerance (genre, stemType, metric);

    // Leaving here keeps rung, donor and policy at their initial values, so a caller should look
    // at the found flag first.
    if (! found.range.valid)
        return answer;

    answer.found = true;
    answer.min = (double) found.range.min;
    answer.max = (double) found.range.max;
    answer.ideal = (double) found.range.ideal;

    // Tells the caller how far the figures are from the requested genre: a range lent by a
    // neighbour genre arrives as NEIGHBOUR, one from the stem family as FAMILY.
    switch (found.source)
    {
        case ProfileSource::exact:          answer.rung = ToleranceRung::EXACT; break;
        case ProfileSource::neighbourGenre: answer.rung = ToleranceRung::NEIGHBOUR; break;
        case ProfileSource::familyEnvelope: answer.rung = ToleranceRung::FAMILY; break;
        case ProfileSource::defaultGenre:   answer.rung = ToleranceRung::DEFAULT_GENRE; break;
        case ProfileSource::none:
        default:                            answer.rung = ToleranceRung::NONE; break;
    }

    answer.donor = bytesOf (found.label);
    answer.donorDisplay = bytesOf (found.display);
    answer.guardrail = bytesOf (found.criticalWarning);
    answer.confidence = found.confidence;
    // The policy depends on the metric alone, not on genre or stem type.
    answer.policy = characterPolicy (query);
    return answer;
}

CharacterPolicy GenreTolerancesAdapter::characterPolicy (const ToleranceQuery& query) const
{
    const auto found = policies.find (query.metric);
    // A metric without an entry, which includes the band keys unless someone sets them, gets
    // ENVELOPE_ONLY.
    return found != policies.end() ? found->second : CharacterPolicy::ENVELOPE_ONLY;
}

std::int32_t GenreTolerancesAdapter::decimals (const ToleranceQuery& query) const
{
    const auto found = decimalsByKey.find (query.metric);
    return found != decimalsByKey.end() ? found->second : 1;
}

GenreConventions GenreTolerancesAdapter::genreConventions (const std::string& genre, const std::string& stemType) const
{
    GenreConventions conventions;
    // One copy serves the whole method, so a reload in between cannot mix profile, units and
    // family data from two documents.
    const auto document = store->document();

    if (genre.empty() || stemType.empty() || ! isJsonObject (document))
        return conventions;

    const auto fieldUnits = memberOf (document, "_field_units");

    // The genre's own profile is tried first. If it has no `sound_design` item of three numbers,
    // the search goes on to the stem family.
    if (const auto profile = genreProfileField (document, genre, stemType); isJsonObject (profile))
        if (fillConventionItems (conventions, memberOf (profile, "sound_design"), fieldUnits))
        {
            conventions.rung = 1;
            return conventions;
        }

    const auto stemFamily = memberOf (document, "_stem_family");

    if (isJsonObject (stemFamily))
    {
        // Two steps lead to the family data: `_stem_family` turns the stem type into a family
        // name, then `family_sound_design` is read by genre and after that by family.
        const auto family = memberOf (stemFamily, fromUtf8Bytes (stemType)).toString();
        const auto byGenre = memberOf (memberOf (document, "family_sound_design"), fromUtf8Bytes (genre));

        // The genre as given: a genre the document does not know has no family conventions.
        if (family.isNotEmpty() && isJsonObject (byGenre)
            && fillConventionItems (conventions, memberOf (byGenre, family), fieldUnits))
        {
            // Rung 2 marks conventions of the family; the name is stored along with it so that the
            // caller can tell whose they are. Rung 1 leaves the family unset.
            conventions.rung = 2;
            conventions.family = bytesOf (family);
        }
    }

    return conventions;
}

ProductionConventions GenreTolerancesAdapter::productionConventions (const std::string& genre, const std::string& stemType) const
{
    ProductionConventions conventions;

    if (genre.empty() || stemType.empty())
        return conventions;

    // Set before the profile is looked up, so a result without values still tells which genre and
    // stem type were asked for.
    conventions.genre = genre;
    conventions.stemType = stemType;

    // The profile below is a bare pointer into this document, so the local has to stay alive until
    // the loop has ended.
    const auto document = store->document();
    auto* profile = genreProfileField (document, genre, stemType).getDynamicObject();

    if (profile == nullptr)
        return conventions;

    const auto fieldUnits = memberOf (document, "_field_units");
    const auto measured = measuredKeysOf (document);

    for (const auto& property : profile->getProperties())
    {
        const auto key = property.name.toString();
        auto* elements = property.value.getArray();

        // What remains is a range that is neither a note, nor measured, nor a master-bus figure;
        // "lra", for example, is dropped by the fixed key list even if the document does not list
        // it as measured. The size test must stay ahead of itemOf, which reads three elements
        // unchecked.
        if (key.startsWithChar ('_') || elements == nullptr || elements->size() < 3
            || measured.contains (key) || isMasterBusKey (bytesOf (key)))
            continue;

        conventions.values.push_back (itemOf (key, *elements, fieldUnits));
    }

    return conventions;
}

MixingRules GenreTolerancesAdapter::mixingRules (const std::string& genre) const
{
    MixingRules rules;

    if (genre.empty())
        return rules;

    // As in productionConventions, the name is filled in even when the genre has no mixing rules.
    rules.genre = genre;

    const auto document = store->document();
    auto* profile = genreProfileField (document, genre, "mixing_rules").getDynamicObject();

    if (profile == nullptr)
        return rules;

    const auto fieldUnits = memberOf (document, "_field_units");

    for (const auto& property : profile->getProperties())
    {
        const auto key = property.name.toString();

        if (key.startsWithChar ('_'))
            continue;

        // An array of three or more is a relation of its own. The hierarchy is an object and so
        // falls through to the second branch; other shapes are skipped.
        if (auto* elements = property.value.getArray(); elements != nullptr && elements->size() > 2)
        {
            rules.relations.push_back (itemOf (key, *elements, fieldUnits));
        }
        else if (key == "stem_hierarchy_db" && isJsonObject (property.value))
        {
            // Set as soon as the hierarchy object exists, even if none of its entries qualifies
            // below.
            rules.stemHierarchyUnit = "dB";

            // Each entry maps a stem type to its range. An entry with fewer than three elements is
            // left out without affecting the others.
            for (const auto& entry : property.value.getDynamicObject()->getProperties())
                if (auto* range = entry.value.getArray(); range != nullptr && range->size() > 2)
                    rules.stemHierarchy.push_back ({ bytesOf (entry.name.toString()), (double) range->getReference (0),
                                                     (double) range->getReference (1), (double) range->getReference (2) });
        }
    }

    return rules;
}

std::string GenreTolerancesAdapter::canonicalStemType (const std::string& channelName) const
{
    // The store looks at the user's remembered choice before the aliases; an empty string means
    // that neither matched.
    return bytesOf (store->stemTypeFor (fromUtf8Bytes (channelName)));
}

} // namespace tonvo::evidence
