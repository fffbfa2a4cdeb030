#pragma once

#include "evidence/tolerances/ToleranceTypes.h"

#include <juce_core/juce_core.h>

namespace tonvo::evidence
{

//==============================================================================
/** The neighbour genres tried, in order, when a genre lacks a profile and the document
    names none for it; empty for a name the built-in table does not know. */
juce::StringArray builtInGenreNeighbours (const juce::String& genre);

/** True when `alias` occurs in `name` as a whole word: the characters around it are
    absent or not letters (digits, spaces, underscores and punctuation are word
    boundaries). Letters are those of the fixed character tables. */
bool matchesWholeWord (const juce::String& name, const juce::String& alias);

//==============================================================================
// Profile resolution over one document (the store runs these on its current snapshot).

/** Walks the ladder: own profile, neighbour genres, family envelope, default genre. */
ProfileResolution resolveProfile (const juce::var& document, const juce::String& genre, const juce::String& stemType);

/** The genre itself when `genres` holds an object under it, else the default genre. */
juce::String effectiveGenre (const juce::var& document, const juce::String& genre);

/** The stem type whose alias is the longest whole word found in the lower-cased
    channel name (equal lengths: the type name that sorts first); empty when none. */
juce::String stemTypeFromAliases (const juce::var& stemTypeAliases, const juce::String& lowerCasedName);

/** The stem types offered to the user: alias members whose value is an array, leaving
    out names that begin with "_" or contain "note"; sorted by code point. */
juce::StringArray stemTypeNamesOf (const juce::var& stemTypeAliases);

} // namespace tonvo::evidence
