#pragma once

#include <juce_graphics/juce_graphics.h>

namespace tonvo::ui
{

/** The chat text size saved in "font_scale": 1.0 when absent or not a finite number,
    else limited to 1.0..1.5, the sizes the settings panel writes. A hand-edited value
    never reaches the layouts, which turn sizes scaled by it into whole pixels. One
    access of the settings file. */
float readFontScale();

/** True when the user's own model-provider key (the protected "api_key") begins with
    the provider's secret-key prefix "sk-", case-sensitively, as the module last read
    the store (false before the first read has finished). Never waits on the keyring:
    it asks the module's memory of the key (ApiKeyState), not the store. */
bool hasOwnOpenAIKey();

/** The product's logo: the light-scheme variant (dark artwork) while
    currentColourScheme is 2, the standard one (light artwork for the dark schemes)
    otherwise; 3412 x 1637, decoded once and kept in the framework's image cache. */
juce::Image getLogoImage();

} // namespace tonvo::ui
