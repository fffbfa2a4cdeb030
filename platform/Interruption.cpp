#include "platform/Interruption.h"

#include <utility>

namespace tonvo::platform
{

bool InterruptSwitch::setInterrupt (std::function<void()> interrupt)
{
    const std::lock_guard<std::mutex> guard (lock);

    if (interrupted)
        return false;

    action = std::move (interrupt);
    return true;
}

void InterruptSwitch::clearInterrupt()
{
    // interrupt() runs the action under this lock: once it is ours, none is running.
    const std::lock_guard<std::mutex> guard (lock);
    action = nullptr;
}

void InterruptSwitch::interrupt()
{
    const std::lock_guard<std::mutex> guard (lock);
    interrupted = true;

    if (action)
        action();
}

void InterruptSwitch::rearm()
{
    const std::lock_guard<std::mutex> guard (lock);
    interrupted = false;
    action = nullptr;
}

} // namespace tonvo::platform
