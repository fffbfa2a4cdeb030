#pragma once

#include <juce_core/juce_core.h>

#include <vector>

namespace tonvo::editor
{

//==============================================================================
/** One submenu of the channel chip's "More instruments": a category name and its
    instrument ids in menu order. */
struct InstrumentCategory
{
    juce::String name;
    juce::StringArray instrumentIds;
};

/** The fixed catalogue of instruments beyond the tolerance document's stem types:
    8 categories, 56 ids, in menu order. */
std::vector<InstrumentCategory> instrumentCatalogue();

/** The catalogue without the ids already offered at the menu's first level (compared
    exactly), categories left empty dropped. */
std::vector<InstrumentCategory> catalogueWithout (const juce::StringArray& commonIds);

/** An instrument id as the menu and the chip show it: every "_" a space, the first
    character and every one after an underscore in upper case, from fixed tables, never
    the locale ("french_horn" gives "French Horn"); the rest unchanged. */
juce::String prettifyInstrumentId (const juce::String& id);

} // namespace tonvo::editor
