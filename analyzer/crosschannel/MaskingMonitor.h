#pragma once

#include "analyzer/crosschannel/CrossChannelAligner.h"
#include "analyzer/crosschannel/MaskingEngineV2.h"

#include <cstdint>
#include <vector>

namespace tonvo::analyzer
{

//==============================================================================
/** Keeps the current masking findings of the mix: two windowed engines for the live
    view and one over the whole capture for the evidence.

    The windowed engines A and B restart alternately every 2 x windowFrames frames and are
    windowFrames apart, so the older one always covers between windowFrames and
    2 x windowFrames of the most recent cells. The live list forgets its findings
    staleFrames ticks (about a second) after the cells stop; the whole-capture list keeps
    them until the monitor is reset.

    Threads: message thread only (the cross-channel pump, under the analysis lock). The
    event lists are computed when asked for, from the engines as the last update left them.
*/
class MaskingMonitor
{
public:
    /** Default window: 75 cells (5 s). */
    static constexpr std::int32_t defaultWindowFrames = 75;
    /** Default staleness: 15 pump ticks (about 1 s). */
    static constexpr std::int32_t defaultStaleFrames = 15;

    /** Default params and window; nothing shows before the first data. */
    MaskingMonitor();

    /** Starts the whole analysis again for a new capture: stores the params and window
        sizes (each at least 1), configures all three engines, frame count 0, A starting
        now and B windowFrames earlier, nothing fresh, both lists empty. */
    void configure (const MaskingParams& newParams, std::int32_t windowFrames, std::int32_t staleFrames);

    /** Configures all three engines with the current params, restarts the windows at the
        current frame count and empties both lists (the frame count keeps going). */
    void reset();

    /** After a new aligner era: configures A and B again, restarts their windows at the
        current frame count, marks the live findings stale and empties them. The
        whole-capture engine keeps its frames. */
    void restartWindows();

    /** Feeds one aligned cell to all three engines (each present source under its slot)
        and updates, as a tick with new data. */
    void addFrame (const AlignedErbFrame& cell);

    /** One update: after every cell, or once for a pump tick without cells. */
    void update();

    //==============================================================================
    /** The live findings: the older windowed engine's events, empty once staleFrames
        ticks passed without data. */
    const std::vector<MaskingEvent>& getWindowedEvents() const;

    /** The findings over the whole capture since the last reset. */
    const std::vector<MaskingEvent>& getCumulativeEvents() const;

    /** True while fewer than staleFrames ticks passed without data. */
    bool isFresh() const noexcept                     { return ticksWithoutData < staleFrames; }

    /** The params in use. */
    const MaskingParams& getParams() const noexcept   { return params; }
    /** Updates since the last configure. */
    std::int32_t getFrameCount() const noexcept       { return frameCount; }
    /** Consecutive updates without data. */
    std::int32_t getTicksWithoutData() const noexcept { return ticksWithoutData; }
    /** Window length in cells. */
    std::int32_t getWindowFrames() const noexcept     { return windowFrames; }
    /** Ticks without data after which the live findings are dropped. */
    std::int32_t getStaleFrames() const noexcept      { return staleFrames; }

    /** Windowed engine A (for diagnostics and tests). */
    const MaskingEngineV2& getEngineA() const noexcept { return engineA; }
    /** Windowed engine B, windowFrames older than A (for diagnostics and tests). */
    const MaskingEngineV2& getEngineB() const noexcept { return engineB; }
    /** The whole-capture engine (for diagnostics and tests). */
    const MaskingEngineV2& getEngineC() const noexcept { return engineC; }

private:
    enum class Window { none, a, b };

    MaskingParams params;
    MaskingEngineV2 engineA, engineB, engineC;
    std::int32_t windowFrames = defaultWindowFrames;
    std::int32_t staleFrames = defaultStaleFrames;
    std::int32_t frameCount = 0;
    std::int32_t startA = 0;
    std::int32_t startB = -defaultWindowFrames;
    std::int32_t ticksWithoutData = 1048576;
    bool newData = false;

    // Which engine the live list reads after the last update, and the lists as computed
    // for the engines' current state (collecting costs a pass over every cell, so it is
    // done once per read, not after every cell of a catching-up pump).
    Window windowedSource = Window::none;
    mutable std::vector<MaskingEvent> windowedEvents, cumulativeEvents;
    mutable bool windowedCurrent = true, cumulativeCurrent = true;
};

} // namespace tonvo::analyzer
