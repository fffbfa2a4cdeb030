/*
 * Checks that the millisecond clock follows CLOCK_MONOTONIC and can be faked, and that an
 * environment switch is on for one exact text. Making a FakeClock changes what the static clock
 * calls return, and the switch rows reuse one process-wide variable.
 */
#include "platform/Environment.h"
#include "platform/MonotonicClock.h"

#include "tests/support/TestSandbox.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cmath>
#include <ctime>

using tonvo::platform::MonotonicClock;

TEST (MonotonicClock, ReadsClockMonotonicInMilliseconds)
{
    timespec ts {};
    clock_gettime (CLOCK_MONOTONIC, &ts);
    const double before = (double) ts.tv_sec * 1000.0 + (double) ts.tv_nsec / 1.0e6;

    const double now = MonotonicClock::nowMsPrecise();
    // Read after the precise value, so it cannot fall below that value's floor; in the other order
    // a millisecond boundary between the reads could fail the test.
    const auto whole = MonotonicClock::nowMs();

    // Same origin as any other process reading CLOCK_MONOTONIC.
    EXPECT_GE (now, before);
    EXPECT_LT (now - before, 1000.0);
    EXPECT_GE ((double) whole, std::floor (now));
}

TEST (MonotonicClock, TestsCanReplaceTheSource)
{
    tonvo::test::FakeClock clock (5000.75);
    EXPECT_EQ (MonotonicClock::nowMs(), 5000u);
    EXPECT_DOUBLE_EQ (MonotonicClock::nowMsPrecise(), 5000.75);

    clock.advanceMs (10001.0);
    // 5000.75 + 10001.0 is 15001.75, and the whole reading drops the fraction.
    EXPECT_EQ (MonotonicClock::nowMs(), 15001u);

    clock.setMs (0.0);
    EXPECT_EQ (MonotonicClock::nowMs(), 1u) << "0 stays free for 'never'";
}

TEST (Environment, ASwitchIsOnOnlyWhenExactlyOne)
{
    const struct { const char* value; bool on; } cases[] = {
        { "1", true }, { "true", false }, { "yes", false }, { " 1", false },
        { "1 ", false }, { "01", false }, { "", false }, { "0", false },
    };

    for (const auto& c : cases)
    {
        ::setenv ("TONVO_TEST_SWITCH", c.value, 1);
        EXPECT_EQ (tonvo::platform::isEnvironmentSwitchOn ("TONVO_TEST_SWITCH"), c.on) << '"' << c.value << '"';
    }

    ::unsetenv ("TONVO_TEST_SWITCH");
    // The variable is now absent, not empty as in one of the rows.
    EXPECT_FALSE (tonvo::platform::isEnvironmentSwitchOn ("TONVO_TEST_SWITCH"));
    EXPECT_FALSE (tonvo::platform::environmentValue ("TONVO_TEST_SWITCH"));
    EXPECT_FALSE (tonvo::platform::isEnvironmentSwitchOn (nullptr));
}
