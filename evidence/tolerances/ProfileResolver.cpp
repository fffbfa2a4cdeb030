/*
 * Picks the part of a tolerance document that applies to a genre and stem type, and turns channel
 * names into stem types. resolveProfile walks a ladder of ever weaker sources and stops at the
 * first usable object, which rung() tags with its source, label and confidence, so a caller can
 * tell how far the answer lies from the request. stemTypeFromAliases relies on matchesWholeWord to
 * compare a name with the aliases listed in the document. Apart from the constant neighbour table
 * no state is kept; results depend on the arguments alone.
 */
#include "evidence/tolerances/ProfileResolver.h"

#include "evidence/tolerances/DocumentAccess.h"
#include "platform/CharacterClasses.h"

#include <map>

namespace tonvo::evidence
{

namespace
{
    using Neighbours = std::map<juce::String, juce::StringArray>;

    // The order inside a list is the order in which resolveProfile tries the genres. The relation
    // is one-way and is not followed further: "Afro House" lists "Club", but "Club" does not list
    // "Afro House".
    const Neighbours& neighbourTable()
    {
        // Built on first use; a function-local static is safe against concurrent first uses.
        static const Neighbours table {
            { "Afro House",  { "Tech House", "Club", "Pop" } },
            { "Ambient",     { "Classical", "Melodic", "Pop" } },
            { "Classical",   { "Ambient", "Jazz", "Pop" } },
            { "Club",        { "Tech House", "EDM", "Pop" } },
            { "Drum & Bass", { "Dubstep", "EDM", "Pop" } },
            { "Dubstep",     { "Drum & Bass", "EDM", "Pop" } },
            { "EDM",         { "Club", "Melodic", "Pop" } },
            { "Hip-Hop",     { "Trap", "R&B", "Pop" } },
            { "Jazz",        { "R&B", "Classical", "Pop" } },
            { "Lo-Fi",       { "Hip-Hop", "Jazz", "Pop" } },
            { "Melodic",     { "Ambient", "EDM", "Pop" } },
            { "Minimal",     { "Techno", "Tech House", "Pop" } },
            { "Pop",         { "Rock", "R&B" } },
            { "R&B",         { "Pop", "Hip-Hop" } },
            { "Rock",        { "Pop", "Jazz" } },
            { "Tech House",  { "Techno", "Club", "Pop" } },
            { "Techno",      { "Tech House", "Minimal", "Pop" } },
            { "Trap",        { "Hip-Hop", "R&B", "Pop" } },
        };
        return table;
    }

    bool startsWithUnderscore (const juce::String& name)
    {
        return name.startsWithChar ('_');
    }
}

juce::StringArray builtInGenreNeighbours (const juce::String& genre)
{
    const auto& table = neighbourTable();

    if (auto found = table.find (genre); found != table.end())
        return found->second;

    return {};
}

// The comparison is exact, case included, so callers that want to ignore case must lower both
// texts first, as stemTypeFromAliases does.
bool matchesWholeWord (const juce::String& name, const juce::String& alias)
{
    using platform::CharacterClasses;

    const auto text = tonvo::evidence::codePointsOf (name);
    const auto word = tonvo::evidence::codePointsOf (alias);
    const auto length = word.size();

    if (length > text.size())
        return false;

    // A hit inside a longer word does not end the search. With "bass" in "subbass bass", the hit
    // at index 3 follows the letter "b" and is rejected, and the one at index 8 is accepted.
    for (std::size_t end = length; end <= text.size(); ++end)
    {
        const auto start = end - length;

        if (text.compare (start, length, word) != 0)
            continue;

        // The edge tests come first in both conditions, because they keep text[start - 1] and
        // text[end] from being read outside the text.
        const bool boundaryBefore = start == 0 || ! CharacterClasses::isAlphabetic (text[start - 1]);
        const bool boundaryAfter = end == text.size() || ! CharacterClasses::isAlphabetic (text[end]);

        if (boundaryBefore && boundaryAfter)
            return true;
    }

    return false;
}

namespace
{
    // Sets only what every rung has in common; the family rung adds its display name and warning
    // texts to the result afterwards.
    ProfileResolution rung (const juce::var& profile, ProfileSource source, const juce::String& label, float confidence)
    {
        ProfileResolution result;
        result.profile = profile;
        result.source = source;
        result.label = label;
        result.confidence = confidence;
        return result;
    }

    // A list in the document replaces the built-in one as a whole; the two are never merged. A
    // missing or empty list falls back to the table.
    juce::StringArray neighboursOf (const juce::var& document, const juce::String& genre)
    {
        juce::StringArray names;

        if (auto* list = memberOf (memberOf (document, "_genre_neighbours"), genre).getArray())
            for (const auto& element : *list)
                names.add (element.toString());

        return names.isEmpty() ? builtInGenreNeighbours (genre) : names;
    }

    /** A family counts only when it has a member that is not a note or setting. */
    bool hasRealMember (const juce::var& family)
    {
        if (auto* object = family.getDynamicObject())
            for (const auto& property : object->getProperties())
                if (! startsWithUnderscore (property.name.toString()))
                    return true;

        return false;
    }
}

// The rungs run from strongest to weakest and the first hit returns at once, so their order is
// part of the result. The choice is made for a whole profile: a profile that was found but lacks
// some metric is not completed from a lower rung.
ProfileResolution resolveProfile (const juce::var& document, const juce::String& genre, const juce::String& stemType)
{
    const auto genres = memberOf (document, "genres");

    if (! isJsonObject (genres))
        return {};

    const auto defaultGenre = defaultGenreOf (document);
    // A genre the document does not hold is replaced by the default genre before the walk starts.
    // A hit on the next rung then still counts as exact with confidence 1.0, but its label names
    // the default genre, not the one asked for.
    const auto effective = hasMember (genres, genre) ? genre : defaultGenre;
    const auto own = memberOf (genres, effective);

    if (! isJsonObject (own))
        return {};

    if (auto profile = memberOf (own, stemType); isJsonObject (profile))
        return rung (profile, ProfileSource::exact, effective, 1.0f);

    for (const auto& neighbour : neighboursOf (document, effective))
    {
        // The default genre has its own rung further down. Taking it here would report it with 0.8
        // instead of 0.4 and put it ahead of the family envelope.
        if (neighbour == effective || neighbour == defaultGenre)
            continue;

        if (auto profile = memberOf (memberOf (genres, neighbour), stemType); isJsonObject (profile))
            return rung (profile, ProfileSource::neighbourGenre, neighbour, 0.8f);
    }

    const auto stemFamily = memberOf (document, "_stem_family");
    const auto families = memberOf (document, "families");

    if (isJsonObject (stemFamily) && isJsonObject (families))
    {
        const auto familyName = memberOf (stemFamily, stemType).toString();
        const auto family = memberOf (families, familyName);

        // A family holding nothing but underscore members, such as "_display", has no ranges to
        // offer, so the walk goes on to the default genre.
        if (familyName.isNotEmpty() && isJsonObject (family) && hasRealMember (family))
        {
            auto result = rung (family, ProfileSource::familyEnvelope, familyName, 0.6f);
            result.display = hasMember (family, "_display") ? memberOf (family, "_display").toString() : familyName;
            result.criticalWarning = memberOf (family, "_critical_warning").toString();
            result.evidenceEmphasis = memberOf (family, "_evidence_emphasis").toString();

            // A family can state its own confidence, which then replaces the 0.6 set above.
            if (hasMember (family, "_confidence"))
                result.confidence = (float) (double) memberOf (family, "_confidence");

            return result;
        }
    }

    // When the effective genre is the default one, its profile was already tried as the first rung
    // and there is nothing new to find.
    if (effective != defaultGenre)
        if (auto profile = memberOf (memberOf (genres, defaultGenre), stemType); isJsonObject (profile))
            return rung (profile, ProfileSource::defaultGenre, defaultGenre, 0.4f);

    return {};
}

juce::String effectiveGenre (const juce::var& document, const juce::String& genre)
{
    return isJsonObject (memberOf (memberOf (document, "genres"), genre)) ? genre : defaultGenreOf (document);
}

// Expects a name that is already lower-cased; only the aliases are lowered here.
juce::String stemTypeFromAliases (const juce::var& stemTypeAliases, const juce::String& lowerCasedName)
{
    auto* object = stemTypeAliases.getDynamicObject();

    if (object == nullptr)
        return {};

    juce::String best;
    int bestLength = 0;

    for (const auto& property : object->getProperties())
    {
        // Members that are not arrays, such as a text note beside the alias lists, are passed
        // over.
        auto* aliases = property.value.getArray();

        if (aliases == nullptr)
            continue;

        const auto stemType = property.name.toString();

        for (const auto& element : *aliases)
        {
            const auto alias = lowerCased (element.toString());

            if (alias.isEmpty() || ! matchesWholeWord (lowerCasedName, alias))
                continue;

            // For "lead vocal 1", an alias "vocal" has length 5 and "lead vocal" has length 10, so
            // the type listing the second one wins even though both match.
            const auto length = alias.length();

            // The longest alias wins wherever it is listed; on a tie the type name that
            // sorts first, so the answer does not depend on the document's order.
            if (length > bestLength || (length == bestLength && best.isNotEmpty() && stemType.compare (best) < 0))
            {
                best = stemType;
                bestLength = length;
            }
        }
    }

    return best;
}

juce::StringArray stemTypeNamesOf (const juce::var& stemTypeAliases)
{
    juce::StringArray names;

    if (auto* object = stemTypeAliases.getDynamicObject())
        for (const auto& property : object->getProperties())
        {
            const auto name = property.name.toString();

            if (property.value.isArray() && ! startsWithUnderscore (name) && ! name.contains ("note"))
                names.add (name);
        }

    // The sort respects case and makes the list independent of the member order in the document.
    names.sort (false);
    return names;
}

} // namespace tonvo::evidence
