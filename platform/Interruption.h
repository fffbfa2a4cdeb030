#pragma once

#include <functional>
#include <mutex>

namespace tonvo::platform
{

//==============================================================================
/**
    Where a blocking step (a transfer, a call to the desktop's keyring) leaves the
    action that ends it early, so that a thread asked to stop is not held up by it:
    the job of a list (BackgroundJobs::Job) or a thread's own switch (InterruptSwitch).

    A step installs its action before it blocks and clears it once it is past the
    blocking part. Any thread.
*/
class Interruption
{
public:
    /** Installs the action that interrupts the current blocking step. False, installing
        nothing, when the interruption has already happened: then the step must not
        start. */
    virtual bool setInterrupt (std::function<void()> interrupt) = 0;

    /** Removes the action; returns only once an interrupt running it has finished, so
        that what it touches can then be destroyed. */
    virtual void clearInterrupt() = 0;

protected:
    ~Interruption() = default;
};

//==============================================================================
/**
    An Interruption of a thread of its own: the thread that stops the worker calls
    interrupt(), which runs the action a step installed (and refuses later ones) until
    rearm() makes it ready for the next run.
*/
class InterruptSwitch final : public Interruption
{
public:
    bool setInterrupt (std::function<void()> interrupt) override;
    void clearInterrupt() override;

    /** Runs the installed action, if any, and refuses every action installed after it
        until rearm(). */
    void interrupt();

    /** Ready again for a new run; only while no step of the last run is left. */
    void rearm();

private:
    std::mutex lock;
    std::function<void()> action;   // guarded by lock
    bool interrupted = false;       // guarded by lock
};

} // namespace tonvo::platform
