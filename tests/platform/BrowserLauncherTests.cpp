/*
 * Checks which addresses may reach the browser and that a refusal leaves no work behind. The first
 * test asks the address rule alone, so nothing is launched; the second goes through the opening
 * calls and then reads the job count.
 */
#include "platform/BrowserLauncher.h"

#include <gtest/gtest.h>

using tonvo::platform::BrowserLauncher;

TEST (BrowserLauncher, OnlyHttpsAddressesWithAHostAndNoControlCharactersGoToTheBrowser)
{
    struct Row
    {
        const char* address;
        bool openable;
    };

    // The scheme matches in either letter case but must come first, so a leading space or dash
    // refuses an otherwise good address.
    const Row rows[] = {
        { "https://example.com/update", true },
        { "HTTPS://example.com", true },
        { R"(https://example.com/u?a="b";c=$(id)&d='e')", true },   // handed over as one argument, never to a shell
        { "http://example.com/update", false },
        { "http://127.0.0.1:8787/update", false },
        { "file:///etc/passwd", false },
        { "javascript:alert(1)", false },
        { "https://", false },
        { "https:///etc/passwd", false },
        { "-https://example.com", false },
        { " https://example.com", false },
        { "https://example.com/\nsecond line", false },
        { "https://example.com/\x7f", false },
        { "", false },
    };

    for (const auto& row : rows)
        EXPECT_EQ (BrowserLauncher::isOpenableWebAddress (row.address), row.openable) << row.address;
}

TEST (BrowserLauncher, NothingIsStartedForARefusedAddressOrARelativeFolder)
{
    tonvo::platform::BackgroundJobs reapers;
    EXPECT_FALSE (BrowserLauncher::openWebPage ("file:///etc/passwd", reapers));
    EXPECT_FALSE (BrowserLauncher::openFolder ("Downloads", reapers));
    // False alone could also mean a failed launch; the zero count adds that no job is running.
    EXPECT_EQ (reapers.runningCount(), 0u);
}
