#pragma once

#include "chat/capture/AnalyzeCapture.h"
#include "platform/MonotonicClock.h"

namespace tonvo::chat
{

//==============================================================================
/** Times one piece of the chat panel's message-thread work (a timer callback, a
    paint) into the capture's statistics when the scope ends, however it ends; nothing
    without a capture to time into. It reads the system's one monotonic clock at its
    finest resolution, so tests drive it with their fake clock. Message thread. */
class ScopedBusyTiming
{
public:
    using Add = void (AnalyzeCapture::*) (double) noexcept;

    ScopedBusyTiming (AnalyzeCapture* captureToTime, Add addToUse) noexcept
        : capture (captureToTime),
          add (addToUse),
          start (captureToTime != nullptr ? platform::MonotonicClock::nowMsPrecise() : 0.0)
    {
    }

    ~ScopedBusyTiming()
    {
        if (capture != nullptr)
            (capture->*add) (platform::MonotonicClock::nowMsPrecise() - start);
    }

    ScopedBusyTiming (const ScopedBusyTiming&) = delete;
    ScopedBusyTiming& operator= (const ScopedBusyTiming&) = delete;

private:
    AnalyzeCapture* capture;
    Add add;
    double start;
};

} // namespace tonvo::chat
