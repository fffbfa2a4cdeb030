#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace tonvo::ui
{

/** The typeface every default-sans font of the main plug-in resolves to, so that text
    measures the same on every machine: Debian's fonts-dejavu-core, which the plug-ins
    need at run time. */
inline constexpr const char* defaultTypefaceName = "DejaVu Sans";

/** Names defaultTypefaceName as the default sans-serif typeface of `lookAndFeel` and of
    the process's default look-and-feel. The framework resolves the typeface of every
    default-sans font through the *default* look-and-feel, whatever look-and-feel the
    component has, and caches it: this must run before anything measures text (naming
    it drops a cached choice). Message thread only. */
void pinDefaultTypeface (juce::LookAndFeel& lookAndFeel);

} // namespace tonvo::ui
