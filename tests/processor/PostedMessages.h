#pragma once

#include "tests/support/PluginTestHost.h"

namespace tonvo::test
{

/** Delivers every message posted to the message thread so far (the calling thread):
    a marker posted last arrives after them, the queue being first in, first out. */
inline void deliverPostedMessages()
{
    ensureJuceInitialised();
    bool markerArrived = false;
    juce::MessageManager::callAsync ([&markerArrived] { markerArrived = true; });

    while (! markerArrived)
        juce::MessageManager::getInstance()->runDispatchLoopUntil (0);
}

} // namespace tonvo::test
