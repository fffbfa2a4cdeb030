#include "platform/Interruption.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>
#include <thread>

using tonvo::platform::InterruptSwitch;

namespace
{
    /** A blocking step that waits until its interrupt wakes it. */
    struct Wait
    {
        /** False when the switch refused the step before it began. */
        bool run (InterruptSwitch& interruption)
        {
            if (! interruption.setInterrupt ([this] { wake(); }))
                return false;

            {
                std::unique_lock<std::mutex> guard (lock);
                waiting = true;
                changed.notify_all();
                changed.wait (guard, [this] { return woken; });
            }

            interruption.clearInterrupt();
            return true;
        }

        void wake()
        {
            const std::lock_guard<std::mutex> guard (lock);
            woken = true;
            changed.notify_all();
        }

        void awaitWaiting()
        {
            std::unique_lock<std::mutex> guard (lock);
            changed.wait (guard, [this] { return waiting; });
        }

        std::mutex lock;
        std::condition_variable changed;
        bool waiting = false;
        bool woken = false;
    };
}

TEST (InterruptSwitch, EndsTheWaitingStepRefusesLaterOnesAndIsRearmedForTheNextRun)
{
    InterruptSwitch interruption;
    Wait step;
    bool ran = false;
    std::thread worker ([&] { ran = step.run (interruption); });

    step.awaitWaiting();
    interruption.interrupt();
    worker.join();
    EXPECT_TRUE (ran) << "the step was woken by its own action";

    // The worker's next step comes too late: it must not begin.
    Wait late;
    EXPECT_FALSE (late.run (interruption));
    EXPECT_FALSE (late.waiting);

    // A new run: steps are taken again, and an interrupt without a step does nothing.
    interruption.rearm();
    EXPECT_TRUE (interruption.setInterrupt ([] {}));
    interruption.clearInterrupt();
    interruption.interrupt();
    EXPECT_FALSE (interruption.setInterrupt ([] {}));
}

TEST (InterruptSwitch, AnInterruptRacingTheStepsEndEitherWakesItOrFindsNothing)
{
    for (int round = 0; round < 200; ++round)
    {
        InterruptSwitch interruption;
        int woken = 0;
        std::thread worker ([&]
        {
            if (interruption.setInterrupt ([&woken] { ++woken; }))
                interruption.clearInterrupt();
        });

        interruption.interrupt();
        worker.join();
        ASSERT_LE (woken, 1) << "round " << round;

        // Whatever the order, the switch stays interrupted until rearmed.
        EXPECT_FALSE (interruption.setInterrupt ([] {}));
    }
}
