#pragma once

#include "platform/Interruption.h"

#include <cstddef>
#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <thread>

namespace tonvo::platform
{

//==============================================================================
/**
    The module's background jobs: short pieces of work that block on the network (a
    feedback post, a download) and must not hold up the message thread, each on a
    thread of its own.

    A host may unload the plug-in's module while such a thread still runs its code, so
    no job is ever detached: every job belongs to a list, and whoever drops the last
    reference to the list stops it, which asks every job to stop, runs the action each
    running job left to interrupt its blocking step (cancelling its transfer), and
    joins every thread. The module shares one list (shared()) between all its holders,
    the processor and every chat panel, so a job outlives the panel that started it
    but not the module.

    A job owns copies of what it needs and hands its result back on its own (through
    the message loop, to a target it reaches by a weak reference); it never holds a
    reference to the list, so the last release never happens on a job's thread.
    Plain C++: any thread may launch; stop (and the destructor) must not run on a job.
*/
class BackgroundJobs
{
public:
    /** What a running job is handed; it is the Interruption of the job's blocking
        steps, which a stop interrupts. */
    class Job final : public Interruption
    {
    public:
        /** True once the list is stopping: the job should end without delivering. */
        bool shouldStop() const;

        /** Installs the action that interrupts the job's current blocking step (for
            example, cancels its open transfer); a stop runs it from the stopping
            thread. False, installing nothing, when the stop has already begun: then
            the job must not start the step. */
        bool setInterrupt (std::function<void()> interrupt) override;

        /** Removes the action; returns only once an interrupt running it has
            finished, so that what it touches can then be destroyed. */
        void clearInterrupt() override;

        /** Runs `read` while no interrupt can run (for reading state that the
            interrupt changes from the other thread). */
        template <typename Read>
        decltype (auto) withoutInterrupt (Read&& read) const
        {
            const std::lock_guard<std::mutex> guard (owner.lock);
            return read();
        }

    private:
        friend class BackgroundJobs;
        explicit Job (BackgroundJobs& list) : owner (list) {}

        BackgroundJobs& owner;
        std::function<void()> interrupt;   // guarded by owner.lock
    };

    using Body = std::function<void (Job&)>;

    BackgroundJobs() = default;
    /** Stops the list (see stop). */
    ~BackgroundJobs();

    BackgroundJobs (const BackgroundJobs&) = delete;
    BackgroundJobs& operator= (const BackgroundJobs&) = delete;

    /** Starts the body on a thread of its own. False, running nothing, once the list
        is stopping or when no thread could be started. */
    bool launch (Body body);

    /** Asks every job to stop, interrupts their blocking steps and waits for every
        thread; later launches run nothing. Waits without a time limit: a job must
        end soon once asked and interrupted. Not from a job's own thread. */
    void stop();

    /** Jobs launched whose body has not returned yet. */
    std::size_t runningCount() const;

    /** The module's list, shared by its holders: the one that exists while any holder
        keeps it, else a new one. Any thread. */
    static std::shared_ptr<BackgroundJobs> shared();

private:
    struct Entry
    {
        explicit Entry (BackgroundJobs& list) : job (list) {}

        Job job;
        std::thread thread;
        bool finished = false;   // guarded by lock
    };

    /** Joins and forgets the entries whose body returned. Called without the lock. */
    void reapFinished();

    mutable std::mutex lock;
    std::list<Entry> entries;   // stable addresses: each thread keeps its own entry
    bool stopping = false;
};

} // namespace tonvo::platform
