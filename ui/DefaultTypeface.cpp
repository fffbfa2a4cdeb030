/*
 * Gives the process-wide default look-and-feel and the caller's the same sans-serif typeface name.
 */
#include "ui/DefaultTypeface.h"

namespace tonvo::ui
{

void pinDefaultTypeface (juce::LookAndFeel& lookAndFeel)
{
    juce::LookAndFeel::getDefaultLookAndFeel().setDefaultSansSerifTypefaceName (defaultTypefaceName);
    lookAndFeel.setDefaultSansSerifTypefaceName (defaultTypefaceName);
}

} // namespace tonvo::ui
