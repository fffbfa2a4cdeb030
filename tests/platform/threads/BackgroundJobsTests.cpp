#include "platform/BackgroundJobs.h"

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

using tonvo::platform::BackgroundJobs;

namespace
{
    /** A job's blocking step: it waits until its interrupt wakes it, as a transfer
        does until it is cancelled. */
    struct BlockingStep
    {
        void run (BackgroundJobs::Job& job)
        {
            if (! job.setInterrupt ([this] { wake(); }))
                return;

            {
                std::unique_lock<std::mutex> guard (lock);
                ++waiting;
                changed.notify_all();
                changed.wait (guard, [this] { return woken; });
            }

            job.clearInterrupt();
            ++finished;
        }

        void wake()
        {
            const std::lock_guard<std::mutex> guard (lock);
            woken = true;
            changed.notify_all();
        }

        void awaitWaiting (int count)
        {
            std::unique_lock<std::mutex> guard (lock);
            changed.wait (guard, [&] { return waiting >= count; });
        }

        std::mutex lock;
        std::condition_variable changed;
        int waiting = 0;
        bool woken = false;
        std::atomic<int> finished { 0 };
    };
}

TEST (BackgroundJobs, TheLastHolderInterruptsEveryJobAndWaitsForItsThread)
{
    auto panel = BackgroundJobs::shared();
    auto processor = BackgroundJobs::shared();
    ASSERT_EQ (panel, processor) << "the module has one list while anyone holds it";

    BlockingStep steps[3];

    for (auto& step : steps)
        ASSERT_TRUE (panel->launch ([&step] (BackgroundJobs::Job& job) { step.run (job); }));

    for (auto& step : steps)
        step.awaitWaiting (1);

    // The panel goes: the jobs outlive it, held by the processor.
    const std::weak_ptr<BackgroundJobs> list = panel;
    panel.reset();
    EXPECT_EQ (processor->runningCount(), 3u);

    // The last holder goes: every job is interrupted and joined before it returns.
    processor.reset();
    EXPECT_TRUE (list.expired());

    for (auto& step : steps)
        EXPECT_EQ (step.finished.load(), 1);

    EXPECT_EQ (BackgroundJobs::shared()->runningCount(), 0u) << "a new holder gets a fresh list";
}

TEST (BackgroundJobs, AfterTheStopNothingStartsAndNoInterruptIsTaken)
{
    BackgroundJobs jobs;
    std::atomic<bool> interruptTaken { true };

    // A job that reaches its blocking step only once the stop has begun must not
    // start it: the stop's interrupts have already run.
    ASSERT_TRUE (jobs.launch ([&] (BackgroundJobs::Job& job)
    {
        while (! job.shouldStop())
            std::this_thread::yield();

        interruptTaken = job.setInterrupt ([] {});
    }));

    jobs.stop();
    EXPECT_FALSE (interruptTaken.load());

    bool ran = false;
    EXPECT_FALSE (jobs.launch ([&ran] (BackgroundJobs::Job&) { ran = true; }));
    EXPECT_FALSE (ran);
    EXPECT_EQ (jobs.runningCount(), 0u);
}

TEST (BackgroundJobs, LaunchesRacingAStopEitherRunWholeOrNotAtAll)
{
    auto jobs = std::make_unique<BackgroundJobs>();
    std::atomic<int> launched { 0 };
    std::atomic<int> ran { 0 };
    std::atomic<bool> go { false };
    std::vector<std::thread> launchers;

    for (int t = 0; t < 4; ++t)
    {
        launchers.emplace_back ([&]
        {
            while (! go.load())
                std::this_thread::yield();

            for (int i = 0; i < 200; ++i)
                if (jobs->launch ([&ran] (BackgroundJobs::Job& job)
                    {
                        if (job.setInterrupt ([] {}))
                            job.clearInterrupt();

                        ++ran;
                    }))
                    ++launched;
        });
    }

    go = true;

    while (launched.load() < 100)
        std::this_thread::yield();

    jobs->stop();

    for (auto& launcher : launchers)
        launcher.join();

    // Every launch that was taken ran to its end before the stop returned (or, for
    // the ones reaped by the last launches, before that); none was taken after it.
    EXPECT_EQ (ran.load(), launched.load());
    EXPECT_GE (launched.load(), 100);
    EXPECT_EQ (jobs->runningCount(), 0u);
}
