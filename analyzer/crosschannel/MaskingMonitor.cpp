/*
 * Feeds each aligned cell to three masking engines and decides which of the two windowed ones the
 * live list reads. addFrame hands the cell to the engines and then calls update, which advances
 * the frame count, restarts an engine whose window is full and marks the lists out of date. The
 * getters collect events only when a list is out of date, so repeated reads between updates cost
 * nothing more.
 */
#include "analyzer/crosschannel/MaskingMonitor.h"

#include <algorithm>
#include <limits>

namespace tonvo::analyzer
{

MaskingMonitor::MaskingMonitor() = default;

void MaskingMonitor::configure (const MaskingParams& newParams, std::int32_t newWindowFrames, std::int32_t newStaleFrames)
{
    params = newParams;
    windowFrames = std::max<std::int32_t> (1, newWindowFrames);
    staleFrames = std::max<std::int32_t> (1, newStaleFrames);
    // Set before reset, because restartWindows derives both window starts from the frame count and
    // windowFrames.
    frameCount = 0;
    reset();
}

void MaskingMonitor::reset()
{
    engineC.configure (params);
    restartWindows();

    cumulativeEvents.clear();
    cumulativeCurrent = true;
}

void MaskingMonitor::restartWindows()
{
    engineA.configure (params);
    engineB.configure (params);
    startA = frameCount;
    startB = frameCount - windowFrames;   // B is always windowFrames older than A
    ticksWithoutData = staleFrames + 1;

    windowedSource = Window::none;
    windowedEvents.clear();
    windowedCurrent = true;
}

void MaskingMonitor::addFrame (const AlignedErbFrame& cell)
{
    const int sourceCount = std::clamp<int> (cell.sourceCount, 0, (int) cell.sourceSlots.size());

    for (auto* engine : { &engineA, &engineB, &engineC })
    {
        engine->beginFrame();

        for (int i = 0; i < sourceCount; ++i)
            engine->addSource (cell.sourceSlots[(std::size_t) i], cell.sourceErb[(std::size_t) i].data());

        engine->endFrame();
    }

    // Both are set before update, which would otherwise count this cell as a tick without data.
    ticksWithoutData = 0;
    newData = true;
    update();
}

void MaskingMonitor::update()
{
    ++frameCount;

    if (! newData && ticksWithoutData < std::numeric_limits<std::int32_t>::max())
        ++ticksWithoutData;

    newData = false;

    if (frameCount - startA >= 2 * windowFrames)
    {
        engineA.configure (params);
        startA = frameCount;
    }

    // With 75-frame windows B starts at -75 and restarts at frame 75, A at 150, B again at 225.
    // The engine that did not just restart is then 75 frames old and becomes the live source.
    if (frameCount - startB >= 2 * windowFrames)
    {
        engineB.configure (params);
        startB = frameCount;
    }

    windowedSource = (frameCount - startA < frameCount - startB) ? Window::b : Window::a;
    windowedCurrent = false;
    cumulativeCurrent = false;

    // The live view forgets its findings once the cells have stopped for a while.
    if (ticksWithoutData >= staleFrames)
    {
        windowedSource = Window::none;
        windowedEvents.clear();
        windowedCurrent = true;
    }
}

const std::vector<MaskingEvent>& MaskingMonitor::getWindowedEvents() const
{
    if (! windowedCurrent)
    {
        // Window::none does not get this far: wherever it is set, the list is emptied and marked
        // current.
        windowedEvents = (windowedSource == Window::b ? engineB : engineA).collectEvents();
        windowedCurrent = true;
    }

    return windowedEvents;
}

const std::vector<MaskingEvent>& MaskingMonitor::getCumulativeEvents() const
{
    if (! cumulativeCurrent)
    {
        cumulativeEvents = engineC.collectEvents();
        cumulativeCurrent = true;
    }

    return cumulativeEvents;
}

} // namespace tonvo::analyzer
