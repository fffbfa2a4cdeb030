#include "ui/DefaultTypeface.h"

void pinDefaultTypeface (juce::LookAndFeel& lookAndFeel)
{
    juce::LookAndFeel::getDefaultLookAndFeel().setDefaultSansSerifTypefaceName (defaultTypefaceName);
    lookAndFeel.setDefaultSansSerifTypefaceName (defaultTypefaceName);
}
