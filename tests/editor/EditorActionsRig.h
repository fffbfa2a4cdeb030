#pragma once

#include "processor/ReportTolerances.h"

#include <atomic>
#include <condition_variable>
#include <mutex>

namespace tonvo::test
{

//==============================================================================
/** Report tolerances that hold every report at its first question until opened, so
    that a case knows a background report is under way (and where) while it acts. They
    answer nothing. Open them before the processor that uses them goes: it waits for
    its jobs. */
class GatedTolerances final : public tonvo::processor::ReportTolerances
{
public:
    ~GatedTolerances() override { open(); }

    juce::String describeMetricRange (const juce::String&, const juce::String&, const juce::String&, double,
                                      int) const override
    {
        waitUntilOpen();
        return {};
    }

    juce::String stemTypeFor (const juce::String&) const override
    {
        waitUntilOpen();
        return {};
    }

    /** Lets every held report go on, and every later one through. */
    void open()
    {
        const std::lock_guard<std::mutex> guard (lock);
        isOpen = true;
        opened.notify_all();
    }

    /** Questions that have reached the gate so far, and those let through. */
    int arrivals() const { return arrived.load(); }
    int departures() const { return departed.load(); }

private:
    void waitUntilOpen() const
    {
        ++arrived;
        std::unique_lock<std::mutex> guard (lock);
        opened.wait (guard, [this] { return isOpen; });
        ++departed;
    }

    mutable std::mutex lock;
    mutable std::condition_variable opened;
    mutable std::atomic<int> arrived { 0 };
    mutable std::atomic<int> departed { 0 };
    bool isOpen = false;
};

} // namespace tonvo::test
