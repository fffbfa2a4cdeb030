/*
 * Checks two readers of stored settings and a timer. hasOwnOpenAIKey() and readFontScale() are
 * tested by writing a value through SettingsStore and asking again, so they must see each change
 * at once. ScopedUiTimer is driven by a fake clock that moves when told to, which makes its sums
 * exact.
 */
#include "processor/state/SettingsKeys.h"
#include "processor/SettingsStore.h"
#include "ui/ScopedUiTimer.h"
#include "ui/ThemeColours.h"
#include "ui/ThemeSettings.h"

#include "tests/support/TestSandbox.h"

#include <gtest/gtest.h>

#include <stdexcept>

using namespace tonvo::ui;

using tonvo::processor::SettingsStore;
namespace keys = tonvo::processor::settings;

TEST (ThemeSettings, AnOwnKeyIsOneThatStartsWithTheProvidersPrefix)
{
    // This has to come before the first write, while no key is stored.
    EXPECT_FALSE (hasOwnOpenAIKey()) << "no key at all";

    // The match is on the exact characters "sk-" at the very start: case counts, a leading space
    // spoils it, and the prefix alone is enough.
    const std::pair<const char*, bool> cases[] = {
        { "sk-test-XYZ", true }, { "sk-", true }, { "SK-test", false }, { "Sk-test", false },
        { "sk_test", false }, { " sk-test", false }, { "key sk-test", false },
    };

    for (const auto& [key, own] : cases)
    {
        ASSERT_TRUE (SettingsStore::writeApiKey (key)) << key;
        EXPECT_EQ (hasOwnOpenAIKey(), own) << key;
    }

    // The key lives in the protected store only, never in the settings XML.
    ASSERT_TRUE (SettingsStore::writeApiKey ("sk-test-XYZ"));
    // Writing an ordinary setting gives the settings file content, so that the search for the key
    // below looks through real text.
    ASSERT_TRUE (SettingsStore::write (keys::colourScheme, 1));
    EXPECT_TRUE (hasOwnOpenAIKey());
    const auto settingsText = SettingsStore::settingsFile().loadFileAsString();
    EXPECT_TRUE (settingsText.contains ("colour_scheme"));
    EXPECT_FALSE (settingsText.contains ("sk-test"));

    ASSERT_TRUE (SettingsStore::writeApiKey ({}));
    EXPECT_FALSE (hasOwnOpenAIKey());
}

TEST (ThemeSettings, FontScaleReadsOnlyTheSizesTheProductWrites)
{
    EXPECT_EQ (readFontScale(), 1.0f) << "absent";

    // Finite numbers are clamped to 1.0 to 1.5, so 0.2 gives 1.0, 2 gives 1.5 and 1.249 passes
    // unchanged. What is not finite gives 1.0, and so does 1e309, which is too large for a double.
    const std::pair<const char*, float> cases[] = {
        { "1.0", 1.0f }, { "1.25", 1.25f }, { "1.5", 1.5f }, { "1.249", 1.249f },
        // A hand-edited file: nothing that would overflow a layout's whole pixels.
        { "inf", 1.0f }, { "-inf", 1.0f }, { "nan", 1.0f }, { "1e12", 1.5f }, { "1e309", 1.0f },
        { "0.2", 1.0f }, { "-3", 1.0f }, { "0", 1.0f }, { "2", 1.5f },
    };

    for (const auto& [stored, expected] : cases)
    {
        ASSERT_TRUE (SettingsStore::write (keys::fontScale, juce::String (stored))) << stored;
        EXPECT_FLOAT_EQ (readFontScale(), expected) << stored;
    }
}

TEST (ScopedUiTimer, AddsEachScopesMillisecondsHoweverItEnds)
{
    // The clock starts at 500 rather than 0, so a timer that added a clock reading instead of a
    // difference would be noticed.
    tonvo::test::FakeClock clock (500.0);
    double maximum = 0.0, total = 0.0;
    std::int32_t count = 0;

    {
        ScopedUiTimer timer (&maximum, &total, &count);
        clock.advanceMs (3.25);
    }

    EXPECT_DOUBLE_EQ (maximum, 3.25);
    EXPECT_DOUBLE_EQ (total, 3.25);
    EXPECT_EQ (count, 1);

    try
    {
        // The destructor runs while the exception unwinds, before the catch, so the 7.5 ms still
        // count: 3.25 + 7.5 = 10.75.
        ScopedUiTimer timer (&maximum, &total, &count);
        clock.advanceMs (7.5);
        throw std::runtime_error ("the work gave up");
    }
    catch (const std::runtime_error&) {}

    EXPECT_DOUBLE_EQ (maximum, 7.5);
    EXPECT_DOUBLE_EQ (total, 10.75);
    EXPECT_EQ (count, 2);

    {
        ScopedUiTimer timer (&maximum, &total, &count);
        clock.advanceMs (1.0);
    }

    EXPECT_DOUBLE_EQ (maximum, 7.5) << "a shorter scope leaves the maximum";
    EXPECT_DOUBLE_EQ (total, 11.75);
    EXPECT_EQ (count, 3);
}
