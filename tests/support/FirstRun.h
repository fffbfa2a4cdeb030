#pragma once

#include "processor/SettingsStore.h"
#include "processor/state/SettingsKeys.h"

#include <initializer_list>

namespace tonvo::test
{

//==============================================================================
// The sandboxed settings of a machine past its first start, for the cases about
// something else: nothing the first start shows covers the window. For suites that
// link the processor (header only).

/** The first-run flags set as on a machine where the tour and the welcome ran and the
    consent was given and delivered. */
inline void markFirstRunDone()
{
    using namespace tonvo::processor;
    SettingsStore::writeAll ({ { settings::shownWalkthrough, true },
                               { settings::shownWelcome, true },
                               { settings::trainingConsent, true },
                               { settings::trainingConsentSynced, true } });
}

/** The chat's cards for its modes and the taste reminder: what an Analyze or a mode
    switch shows until the user ticks "don't show again". */
inline constexpr std::initializer_list<const char*> modeCardNotices {
    "mode_stem", "mode_full_mix", "mode_mastering", "mode_stems_overview", "taste_reminder"
};

/** Each notice switched off, as its "don't show again" leaves it. */
inline void switchOffNotices (std::initializer_list<const char*> notices)
{
    using namespace tonvo::processor;

    for (const char* notice : notices)
        SettingsStore::write (juce::String (settings::noticeOffPrefix) + notice, true);
}

} // namespace tonvo::test
