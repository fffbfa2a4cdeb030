#pragma once

#include "analyzer/crosschannel/BuildupAnalyser.h"
#include "analyzer/crosschannel/MaskingEngineV2.h"
#include "platform/UserFolders.h"

#include <cstdint>
#include <string>
#include <vector>

namespace tonvo::processor
{

//==============================================================================
/** The figures of the main plug-in's runtime probe: what one cross-channel pump tick
    drained, aligned and fed to the analysers, the totals since the probe started, and
    the aligner's loss and grid figures as the tick left them.
*/
struct MainProbeCounters
{
    bool viewOpen = false;                  ///< the shared block's view is open (each tick)
    std::uint32_t schema = 0;               ///< always 18 once a tick ran (each tick)
    std::int32_t activeSlots = 0;           ///< slots with a valid summary (each tick)
    std::int32_t freshSlots = 0;            ///< of those, slots with a fresh heartbeat (each tick)
    std::int32_t drainedSlots = 0;          ///< slots whose summary was read and ring drained (each tick)
    std::int64_t framesTick = 0;            ///< frames added to the slot histories (each tick)
    std::int64_t framesTotal = 0;           ///< the same, since the probe started
    std::int64_t masterFramesTick = 0;      ///< frames added to the master history (each tick)
    std::int64_t masterFramesTotal = 0;     ///< the same, since the probe started
    std::int32_t cellsTick = 0;             ///< aligned cells built (each tick)
    std::int64_t cellsTotal = 0;            ///< the same, since the probe started
    std::int64_t cellsWithoutSources = 0;   ///< cells that carried no source
    std::int64_t cellsWithoutMaster = 0;    ///< cells without the master
    std::int64_t maskingFrames = 0;         ///< cells fed to the masking analysers
    std::int64_t maskingSources = 0;        ///< sources added to the masking analysers
    std::int64_t buildupFrames = 0;         ///< cells fed to the buildup analyser
    std::int64_t buildupSources = 0;        ///< sources added to the buildup analyser
    std::int64_t legacyFeeds = 0;           ///< capture averages fed to an engine: nothing does, so always 0
    std::int32_t maskingPainted = 0;        ///< windowed masking events at MASKING_RISK or above (each line)
    std::int32_t maskingLit = 0;            ///< named bands whose highest masking state is MASKING_RISK or above (each line)
    std::int32_t buildupPainted = 0;        ///< buildup events at BUILDUP_RISK or above (each line)
    std::int32_t buildupLit = 0;            ///< named bands whose highest buildup state is BUILDUP_RISK or above (each line)
    std::int64_t heldTicks = 0;             ///< consecutive lines with an unchanged maskingPainted
    std::int32_t lastPainted = -1;          ///< maskingPainted of the previous line; -1 before the first
    std::uint64_t overrun = 0;              ///< the aligner's overrun total (each tick)
    std::uint64_t torn = 0;                 ///< the aligner's torn total (each tick)
    std::uint64_t stale = 0;                ///< the aligner's records of another take (each tick)
    std::uint64_t restarts = 0;             ///< the aligner's era changes and discontinuities (each tick)
    std::uint64_t stranded = 0;             ///< the aligner's frames dropped by era changes (each tick)
    std::int64_t nextCell = 0;              ///< the aligner's next cell (each tick)
    std::uint64_t era = 0;                  ///< the aligner's era (each tick)

    /** Starts a tick's figures: the per-tick counts 0, the view's state, schema 18. */
    void beginTick (bool isViewOpen) noexcept;
};

//==============================================================================
/** The main plug-in's runtime probe: when "TONVO_V14_PROBE" is exactly "1" at the first
    prepareToPlay, every cross-channel pump tick appends one line of MainProbeCounters to
    "tonvo_v14_probe_main.txt" in the private temporary folder, so that a developer can
    see whether Reader frames arrive, cells are cut and fed, and records are lost. It
    only observes.

    Once started it stays on for the life of the processor; an unwritable folder leaves
    it on without a file (the counters run, no line is written). The file is created
    afresh without following a link and kept open.

    Threads: started from prepareToPlay and written by the pump, both under the
    analysis lock of the cross-channel pump that owns it.
*/
class MainProbe
{
public:
    /** The probe file's name in the private temporary folder. */
    static constexpr const char* fileName = "tonvo_v14_probe_main.txt";

    /** Switches the probe on when the variable asks for it and it is not on yet: the file
        is created anew with its header, and the Readers' probe file beside it deleted.
        Returns whether the probe is on. */
    bool startIfRequested();

    /** True once started. */
    bool isEnabled() const noexcept                 { return enabled; }

    /** True while the probe file is open. */
    bool hasFile() const noexcept                   { return file.isOpen(); }

    /** The figures, counted by the pump while the probe is on. */
    MainProbeCounters& counters() noexcept          { return figures; }
    /** The figures, as the last tick left them. */
    const MainProbeCounters& counters() const noexcept { return figures; }

    /** The last step of a tick: computes the verdict figures from the published events,
        and appends the line (nothing without a file). */
    void writeLine (double seconds, bool transportPlaying,
                    const std::vector<analyzer::MaskingEvent>& windowedMasking,
                    const std::vector<analyzer::BuildupEvent>& buildup);

    //==============================================================================
    /** The 27 lines a new probe file begins with, each ended by a line feed. */
    static std::string header();

    /** One line of the figures, ended by a line feed: the clock in seconds, whether the
        transport plays, then every counter. */
    static std::string formatLine (double seconds, bool transportPlaying, const MainProbeCounters& counters);

private:
    bool enabled = false;
    MainProbeCounters figures;
    platform::FileDescriptor file;
};

} // namespace tonvo::processor
