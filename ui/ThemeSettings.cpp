/*
 * Answers small questions for the interface from saved settings, key state and the current scheme.
 */
#include "ui/ThemeSettings.h"

#include "processor/ApiKeyState.h"
#include "processor/state/SettingsKeys.h"
#include "processor/SettingsStore.h"
#include "ui/ThemeColours.h"

#include "TonvoLogoData.h"

#include <cmath>

namespace tonvo::ui
{

float readFontScale()
{
    const double stored = tonvo::processor::SettingsStore::readFontScale();

    // Must come before the limiting: NaN fails every comparison and would pass through jlimit
    // unchanged, and infinity would turn into 1.5 instead of the default.
    if (! std::isfinite (stored))
        return (float) tonvo::processor::settings::defaultFontScale;

    return (float) juce::jlimit (1.0, 1.5, stored);
}

bool hasOwnOpenAIKey()
{
    return tonvo::processor::ApiKeyState::current().own;
}

juce::Image getLogoImage()
{
    if (currentColourScheme == (int) TonvoColourScheme::light)
        return juce::ImageCache::getFromMemory (TonvoLogoData::logo_light_png, TonvoLogoData::logo_light_pngSize);

    return juce::ImageCache::getFromMemory (TonvoLogoData::logo_standard_png, TonvoLogoData::logo_standard_pngSize);
}

} // namespace tonvo::ui
