/*
 * Keeps one summary of the stored key for the module behind a mutex, with a counter, the epoch, by
 * which a read notices that a write overlapped it. Jobs started by refresh and save call
 * SettingsStore, whose reads and writes report back through Reading and Writing. When the summary
 * changes, a notice is posted to the message thread after the lock is released, so listeners can
 * call current() from their callback.
 */
#include "processor/ApiKeyState.h"

#include "platform/BackgroundJobs.h"
#include "processor/SettingsStore.h"

#include <juce_events/juce_events.h>

#include <algorithm>
#include <vector>

namespace tonvo::processor
{

namespace
{
    constexpr juce::juce_wchar maskDot = 0x2022;   // a bullet, as password fields show
    constexpr int maskDots = 4;
    constexpr int shownHead = 3;
    constexpr int shownTail = 4;
    constexpr int headFrom = 8;                    // shorter keys show nothing of themselves
    constexpr int tailFrom = 16;                   // so that at most half of any key shows

    struct Memory
    {
        std::mutex lock;
        ApiKeySummary summary;     // guarded by lock
        std::uint64_t epoch = 0;   // guarded by lock: moves at the start and the end of every write
    };

    Memory& memory()
    {
        static Memory shared;
        return shared;
    }

    // Separate from Memory::lock because it is held for a whole write, waits on the store
    // included; current() takes only the other lock and so does not wait for a write.
    std::mutex& writesOneAtATime()
    {
        static std::mutex serial;
        return serial;
    }

    std::vector<ApiKeyState::Listener*>& listeners()
    {
        static std::vector<ApiKeyState::Listener*> registered;   // message thread only
        return registered;
    }

    void tellListeners()
    {
        // A copy, since a callback may add or remove listeners and so invalidate the iterators.
        // One added during the round is first told of the next change.
        const auto toTell = listeners();

        for (auto* listener : toTell)
        {
            // One told earlier may have removed another.
            const auto& now = listeners();

            if (std::find (now.begin(), now.end(), listener) != now.end())
                listener->apiKeySummaryChanged();
        }
    }

    /** Replaces the summary (the lock held); true when it changed. */
    bool replace (Memory& shared, const ApiKeySummary& next)
    {
        if (shared.summary == next)
            return false;

        shared.summary = next;
        return true;
    }

    void announce()
    {
        // Without a message loop (a program of its own, a test without one) there is
        // nobody to tell.
        juce::MessageManager::callAsync ([] { tellListeners(); });
    }
}

//==============================================================================
ApiKeySummary ApiKeyState::current()
{
    auto& shared = memory();
    const std::lock_guard<std::mutex> guard (shared.lock);
    return shared.summary;
}

// An empty key still sets known, so that a store found empty differs from one not read yet.
ApiKeySummary ApiKeyState::summaryOf (const juce::String& key)
{
    ApiKeySummary summary;
    summary.known = true;
    summary.stored = key.isNotEmpty();
    summary.own = key.startsWith (ownKeyPrefix);
    summary.masked = maskedForm (key);
    return summary;
}

juce::String ApiKeyState::maskedForm (const juce::String& key)
{
    const int length = key.length();

    if (length == 0)
        return {};

    const auto dots = juce::String::repeatedString (juce::String::charToString (maskDot), maskDots);
    // A key of 7 characters shows only dots, one of 12 its first three, one of 16 three and four,
    // which is 7 of 16. The number of dots is fixed, so it does not give away the length.
    const auto head = length >= headFrom ? key.substring (0, shownHead) : juce::String();
    const auto tail = length >= tailFrom ? key.substring (length - shownTail) : juce::String();
    return head + dots + tail;
}

//==============================================================================
bool ApiKeyState::refresh (platform::BackgroundJobs& jobs)
{
    return jobs.launch ([] (platform::BackgroundJobs::Job& job) { SettingsStore::readApiKey (&job); });
}

bool ApiKeyState::save (platform::BackgroundJobs& jobs, const juce::String& key, Done done)
{
    return jobs.launch ([key, done = std::move (done)] (platform::BackgroundJobs::Job& job)
    {
        const bool stored = SettingsStore::writeApiKey (key, &job);

        if (job.shouldStop())
            return;

        // Read back: the summary is what the store holds now, whichever copy answers.
        SettingsStore::readApiKey (&job);

        // Asked again because the read may have waited on the store; once the job is told to stop,
        // done must not be posted.
        if (job.shouldStop())
            return;

        juce::MessageManager::callAsync ([done, stored]
        {
            if (done)
                done (stored);
        });
    });
}

//==============================================================================
void ApiKeyState::addListener (Listener& listener)
{
    JUCE_ASSERT_MESSAGE_THREAD
    auto& all = listeners();

    if (std::find (all.begin(), all.end(), &listener) == all.end())
        all.push_back (&listener);
}

void ApiKeyState::removeListener (Listener& listener)
{
    JUCE_ASSERT_MESSAGE_THREAD
    auto& all = listeners();
    all.erase (std::remove (all.begin(), all.end(), &listener), all.end());
}

//==============================================================================
ApiKeyState::Reading::Reading()
{
    auto& shared = memory();
    const std::lock_guard<std::mutex> guard (shared.lock);
    // Take the ticket before touching the store. With the epoch at 4, a read holds 4; a write
    // moves it to 5 at its start and 6 at its end, so the read is dropped either way. A read begun
    // during that write holds 5 and is dropped if the write ends first.
    ticket = shared.epoch;
}

void ApiKeyState::Reading::finished (const juce::String& key) const
{
    auto& shared = memory();
    bool changed = false;

    {
        const std::lock_guard<std::mutex> guard (shared.lock);

        // A write began or ended meanwhile: this read may have seen the old key.
        if (ticket != shared.epoch)
            return;

        changed = replace (shared, summaryOf (key));
    }

    if (changed)
        announce();
}

// Waits for its turn first, and only then moves the epoch. The mutex is released after the
// destructor's body, so the end is counted before the next write starts.
ApiKeyState::Writing::Writing() : oneAtATime (writesOneAtATime())
{
    auto& shared = memory();
    const std::lock_guard<std::mutex> guard (shared.lock);
    ++shared.epoch;
}

ApiKeyState::Writing::~Writing()
{
    if (ended)
        return;

    // The write ended without a result: the summary stays as it was, but reads begun meanwhile are
    // still dropped, as the store may have changed under them.
    auto& shared = memory();
    const std::lock_guard<std::mutex> guard (shared.lock);
    ++shared.epoch;
}

void ApiKeyState::Writing::finished (const juce::String& key)
{
    auto& shared = memory();
    bool changed = false;

    {
        const std::lock_guard<std::mutex> guard (shared.lock);
        ++shared.epoch;
        // Keeps the destructor from counting the end a second time.
        ended = true;
        changed = replace (shared, summaryOf (key));
    }

    if (changed)
        announce();
}

void ApiKeyState::forgetForTesting()
{
    auto& shared = memory();
    const std::lock_guard<std::mutex> guard (shared.lock);
    // Counts on rather than going back to 0, where the ticket of a read still running could match
    // again.
    ++shared.epoch;
    shared.summary = {};
}

} // namespace tonvo::processor
