#include "platform/BackgroundJobs.h"

#include <system_error>
#include <utility>

namespace tonvo::platform
{

//==============================================================================
bool BackgroundJobs::Job::shouldStop() const
{
    const std::lock_guard<std::mutex> guard (owner.lock);
    return owner.stopping;
}

bool BackgroundJobs::Job::setInterrupt (std::function<void()> action)
{
    const std::lock_guard<std::mutex> guard (owner.lock);

    if (owner.stopping)
        return false;

    interrupt = std::move (action);
    return true;
}

void BackgroundJobs::Job::clearInterrupt()
{
    // A stop runs the interrupts under this lock: once it is ours, none is running.
    const std::lock_guard<std::mutex> guard (owner.lock);
    interrupt = nullptr;
}

//==============================================================================
BackgroundJobs::~BackgroundJobs()
{
    stop();
}

bool BackgroundJobs::launch (Body body)
{
    reapFinished();

    const std::lock_guard<std::mutex> guard (lock);

    if (stopping)
        return false;

    auto& entry = entries.emplace_back (*this);

    try
    {
        entry.thread = std::thread ([this, &entry, work = std::move (body)]() mutable
        {
            work (entry.job);

            // What the job captured goes before it counts as finished, so nothing of
            // it is left once the list has been stopped or reaped.
            work = nullptr;

            const std::lock_guard<std::mutex> finishing (lock);
            entry.finished = true;
        });
    }
    catch (const std::system_error&)
    {
        entries.pop_back();
        return false;
    }

    return true;
}

void BackgroundJobs::stop()
{
    std::list<Entry> all;

    {
        const std::lock_guard<std::mutex> guard (lock);
        stopping = true;

        for (auto& entry : entries)
            if (entry.job.interrupt)
                entry.job.interrupt();

        // Moving the nodes keeps every entry where its thread sees it.
        all.splice (all.end(), entries);
    }

    for (auto& entry : all)
        if (entry.thread.joinable())
            entry.thread.join();
}

std::size_t BackgroundJobs::runningCount() const
{
    const std::lock_guard<std::mutex> guard (lock);
    std::size_t count = 0;

    for (const auto& entry : entries)
        if (! entry.finished)
            ++count;

    return count;
}

void BackgroundJobs::reapFinished()
{
    std::list<Entry> done;

    {
        const std::lock_guard<std::mutex> guard (lock);

        for (auto it = entries.begin(); it != entries.end();)
        {
            const auto next = std::next (it);

            if (it->finished)
                done.splice (done.end(), entries, it);

            it = next;
        }
    }

    // A finished body has only its return left: these joins are immediate.
    for (auto& entry : done)
        entry.thread.join();
}

std::shared_ptr<BackgroundJobs> BackgroundJobs::shared()
{
    static std::mutex sharedLock;
    static std::weak_ptr<BackgroundJobs> current;

    const std::lock_guard<std::mutex> guard (sharedLock);

    if (auto list = current.lock())
        return list;

    auto list = std::make_shared<BackgroundJobs>();
    current = list;
    return list;
}

} // namespace tonvo::platform
