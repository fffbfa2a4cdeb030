#pragma once

#include "processor/TonvoAudioProcessor.h"
#include "tests/support/PluginTestHost.h"

#include <thread>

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

/** Lets the processor's jobs (a restore's reload, loads in the background) end, then
    delivers what they posted: the files they decoded go into their slots. The message
    loop keeps running meanwhile, as a host's would. */
inline void finishProcessorJobs (TonvoAudioProcessor& processor)
{
    while (processor.runningSourceJobs() > 0)
    {
        deliverPostedMessages();
        std::this_thread::yield();
    }

    deliverPostedMessages();
}

} // namespace tonvo::test
