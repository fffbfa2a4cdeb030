// The installer download as a job of the module's list: whoever ends it (the panel
// dropping its handle, the module's list stopping) cancels the transfer the stand-in
// holds or trickles, waits for the job, and no partial file is left. Also run under
// the thread sanitizer.

#include "chat/client/Downloads.h"
#include "tests/chat/AdviceClientTestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>

using tonvo::platform::BackgroundJobs;
using Reply = tonvo::test::AdviceServiceStandIn::Reply;
using namespace tonvo::test;
namespace chat = tonvo::chat;
namespace fs = std::filesystem;

namespace
{
    /** Far below the connection time-out a download left running would wait out. */
    constexpr double promptMs = 5000.0;

    double msSince (std::chrono::steady_clock::time_point start)
    {
        return std::chrono::duration<double, std::milli> (std::chrono::steady_clock::now() - start).count();
    }

    // Polls every 2 ms for up to 30 s and returns false at the deadline. It sleeps on the calling
    // thread and runs no message loop, so it suits only conditions that need no message delivered.
    // The condition may be called many times, and its side effects repeat with it.
    bool waitFor (const std::function<bool()>& condition)
    {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds (30);

        while (! condition())
        {
            if (std::chrono::steady_clock::now() > end)
                return false;

            std::this_thread::sleep_for (std::chrono::milliseconds (2));
        }

        return true;
    }

    struct DownloadRig
    {
        DownloadRig()
        {
            standIn.start();
            // The folder has to exist before the first check, because fs::is_empty throws for a
            // path that is not there.
            folder = TestSandbox::caseFolder() / "Downloads";
            fs::create_directories (folder);
        }

        chat::InstallerRequest request() const
        {
            // 60000 ms lies far above promptMs, so a download that ends within the 5 s bound was
            // not ended by its time-out.
            return { juce::String (standIn.url() + "/installer"), {}, juce::File (folder.string()), 60000 };
        }

        // Counts files of any name, so both a partial file and a finished installer make it false.
        bool folderEmpty() const { return fs::is_empty (folder); }

        AdviceServiceStandIn standIn;
        fs::path folder;
    };
}

TEST (InstallerDownloadLifecycle, DroppingTheHandleEndsAHeldOrTricklingTransferAtOnceAndLeavesNothing)
{
    // Trickled at 32 KiB every 50 ms, 2,000,000 bytes go out in 62 pieces over about 3 s, which
    // leaves time to drop the handle mid-way.
    const auto bytes = AdviceServiceStandIn::installerBytes (2 * 1000 * 1000, "MZ");

    for (const bool held : { true, false })
    {
        SCOPED_TRACE (held ? "held" : "trickling");
        DownloadRig rig;
        auto jobs = std::make_shared<BackgroundJobs>();
        rig.standIn.script ("/installer", { held ? Reply::held (Reply::file (bytes))
                                                 : Reply::trickled (Reply::file (bytes), 32 * 1024, 50) });

        auto download = chat::InstallerDownload::start (*jobs, rig.request());
        ASSERT_NE (download, nullptr);

        if (held)
            ASSERT_TRUE (waitFor ([&] { return rig.standIn.heldNow() == 1; }));
        else
            ASSERT_TRUE (waitFor ([&] { return download->bytesReceived() > 0; }));

        EXPECT_FALSE (download->isDone());

        const auto start = std::chrono::steady_clock::now();
        // The folder is checked straight after this returns, without polling, so the reset itself
        // must have waited for the job to clean up. A transfer that had run to its end instead
        // would have left the saved installer there.
        download.reset();
        EXPECT_LT (msSince (start), promptMs);
        EXPECT_TRUE (rig.folderEmpty());
        // Polled rather than read once, which allows the list to take the job off its count
        // slightly after the handle has gone.
        EXPECT_TRUE (waitFor ([&] { return jobs->runningCount() == 0; }));
    }
}

TEST (InstallerDownloadLifecycle, TheModulesListStoppingEndsTheDownloadAsFailedWithoutAPartialFile)
{
    DownloadRig rig;
    // A list of the test's own, not the shared one, so stopping it cannot touch other jobs.
    auto jobs = std::make_shared<BackgroundJobs>();
    rig.standIn.script ("/installer", { Reply::trickled (Reply::file (AdviceServiceStandIn::installerBytes (2 * 1000 * 1000, "MZ")),
                                                         32 * 1024, 50) });

    auto download = chat::InstallerDownload::start (*jobs, rig.request());
    ASSERT_NE (download, nullptr);
    ASSERT_TRUE (waitFor ([&] { return download->bytesReceived() > 0; }));

    const auto start = std::chrono::steady_clock::now();
    // The handle is kept through the stop so that the outcome can still be read from it: done, but
    // not passed.
    jobs->stop();
    EXPECT_LT (msSince (start), promptMs);

    EXPECT_TRUE (download->isDone());
    EXPECT_FALSE (download->passed());
    EXPECT_TRUE (rig.folderEmpty());

    // A stopped list starts nothing more.
    EXPECT_EQ (chat::InstallerDownload::start (*jobs, rig.request()), nullptr);
}

TEST (InstallerDownloadLifecycle, APolledDownloadReportsItsBytesAndEndsSaved)
{
    DownloadRig rig;
    auto jobs = std::make_shared<BackgroundJobs>();
    const auto bytes = AdviceServiceStandIn::installerBytes (2 * 1000 * 1000, "MZ");
    // 256 KiB every 10 ms makes 8 pieces, so the 2 ms polling can see the count at several values
    // on its way up.
    rig.standIn.script ("/installer", { Reply::trickled (Reply::file (bytes), 256 * 1024, 10) });

    auto download = chat::InstallerDownload::start (*jobs, rig.request());
    ASSERT_NE (download, nullptr);

    juce::int64 last = 0;

    ASSERT_TRUE (waitFor ([&]
    {
        // The count is read before isDone, so the last value seen here may be short of the total;
        // the full size is checked after the loop.
        const auto now = download->bytesReceived();
        EXPECT_GE (now, last) << "the count only grows";
        last = now;
        return download->isDone();
    }));

    EXPECT_TRUE (download->passed());
    EXPECT_EQ (download->totalLength(), (juce::int64) bytes.size());
    EXPECT_EQ (download->bytesReceived(), (juce::int64) bytes.size());
    // The saved name differs from the last part of the requested address, which is "installer".
    EXPECT_EQ (download->savedFile().getFullPathName().toStdString(), (rig.folder / "TONVO_Setup.exe").string());
    EXPECT_EQ (fileBytes (rig.folder / "TONVO_Setup.exe"), bytes);
}
