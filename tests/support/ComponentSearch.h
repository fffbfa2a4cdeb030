#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace tonvo::test
{

/** The first component of type `Wanted` in the tree under `root`, the root included,
    depth first in child order; nullptr when there is none. */
template <typename Wanted>
Wanted* findChildOfType (juce::Component& root)
{
    if (auto* found = dynamic_cast<Wanted*> (&root))
        return found;

    for (auto* child : root.getChildren())
        if (auto* found = findChildOfType<Wanted> (*child))
            return found;

    return nullptr;
}

} // namespace tonvo::test
