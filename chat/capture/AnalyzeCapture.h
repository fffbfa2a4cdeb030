#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

namespace tonvo::test { struct AnalyzeCaptureTestAccess; }

namespace tonvo::chat
{

//==============================================================================
/** Where a capture stands: idle, armed and waiting for the host to play, or
    recording. (The answer being awaited after a capture is the request's state, not
    the capture's.) */
enum class CaptureState
{
    idle,
    waitingForPlayback,
    recording
};

/** How the last capture ended; none since it was armed (or ever). */
enum class CaptureTrigger
{
    none,
    fixedWindow,
    silenceGate,
    transportStop,
    manual
};

/** The trigger as the diagnostics name it: "none", "fixed_window", "silence_gate",
    "transport_stop", "manual". */
const char* captureTriggerText (CaptureTrigger trigger) noexcept;

/** The conversation a capture was armed for, in the chat's own numbers: its chat
    mode and Reader channel (-1 for none). The capture keeps it and never reads it. */
struct CaptureOwner
{
    int mode = 5;
    int chip = -1;
};

/** A running figure of one kind of message-thread work: its longest, its total and how
    often it ran, in milliseconds. */
struct WorkTimings
{
    double maxMs = 0.0;
    double totalMs = 0.0;
    std::int32_t count = 0;

    /** One more run that took `ms`. */
    void add (double ms) noexcept;
};

/** What the diagnostics report of the last capture, all cleared when one is armed. */
struct CaptureStatistics
{
    int recordingTicksReported = 0;         ///< ticks counted while recording, as of the last
    int silenceTicksPeak = 0;               ///< most consecutive silent or stopped ticks
    bool masteringActiveReported = false;   ///< the end detection of a Mastering capture ran
    int recordingMs = 0;                    ///< elapsed time of the recording
    int silenceMsPeak = 0;                  ///< longest silence or stop
    int worstTickGapMs = 0;                 ///< largest gap between two recording ticks
    WorkTimings tickWork;                   ///< the panel's timer callbacks while busy
    WorkTimings paint;                      ///< the panel's paints while busy
};

//==============================================================================
/** What a capture reads and does outside itself: the host transport and the master
    bus as the audio thread last left them (atomics, read without locks), the genre of
    the master analysis as it stands, and the keeping of the master's take. Message
    thread, like the capture. */
class CaptureSource
{
public:
    virtual ~CaptureSource() = default;

    /** The host transport plays. */
    virtual bool isTransportPlaying() const = 0;

    /** The master's last block sample peak, dBFS. */
    virtual float masterSamplePeakDb() const = 0;

    /** The genre of the master analysis taken now (UTF-8). */
    virtual std::string masterGenre() = 0;

    /** Keeps the master as it is now (its loudness range and the Mastering snapshot),
        before the silence after the music dilutes it. */
    virtual void keepMasterTake() = 0;
};

/** A capture that ended: how, and the genre of the master analysis at its end. */
struct CaptureEnd
{
    CaptureTrigger trigger = CaptureTrigger::none;
    std::string genre;
};

//==============================================================================
/**
    The Analyze capture's state machine: armed by a press, it waits for the host to
    play, records, and ends on its rules, which count elapsed milliseconds on the
    clock it is given, never ticks, so that a starved message thread delays an end but
    never lengthens the window:

    - a fixed-window capture (Stem, Full Mix) ends 15000 ms after its first playing
      tick;
    - a sustained capture (Mastering) is not limited in length; after its first
      5000 ms it ends when the master's sample peak stays below -60 dBFS for 2000 ms
      while playing, or when the transport stays stopped for 300 ms, or by hand. Its
      first quiet tick keeps the master's take, again after each return of the music.

    It knows nothing of the chat: the panel arms it for a conversation (the owner it
    keeps), drives it from its 30 ms timer, and does what an end asks (the request,
    the mode switched back). No JUCE, no GUI: its tests drive it with their own clock
    and source.

    Threads: message thread only; the source's readings are the audio thread's atomics.
    Ownership: the source and the clock are the owner's and outlive the capture.
*/
class AnalyzeCapture
{
public:
    /** A reading of a millisecond clock that never goes back (a reading of 0, which
        means "unset" here, counts as 1). */
    using Clock = std::function<std::uint64_t()>;

    AnalyzeCapture (CaptureSource& sourceToUse, Clock clockToUse);

    //==============================================================================
    // The presses and the panel's own moves.

    /** Idle to waiting for playback, for the owner's conversation; sustained for a
        Mastering capture. Clears the counters, the statistics and the trigger. */
    void arm (CaptureOwner newOwner, bool sustained);

    /** The second press while waiting: back to idle. */
    void cancelWaiting() noexcept;

    /** The second press while recording a fixed-window capture: back to idle. */
    void cancelRecording() noexcept;

    /** The second press while recording in Mastering: ends it by hand ("manual"),
        with the genre of the master analysis now. */
    CaptureEnd endByHand();

    /** Drops the capture, waiting or recording: back to idle (a switch of conversation
        never does: the capture belongs to the one it was armed in). */
    void abandon() noexcept;

    /** A capture whose request was refused before it was sent: back to idle, with its
        counters cleared. */
    void release() noexcept;

    //==============================================================================
    /** What one tick did. */
    struct Tick
    {
        bool startedRecording = false;      ///< the transport started: recording from now
        std::optional<CaptureEnd> ended;    ///< an end rule fired: the capture is over
    };

    /** The 30 ms tick: while waiting, starts recording once the transport plays; while
        recording, counts and applies the end rules. Nothing while idle. */
    Tick tick();

    //==============================================================================
    /** The master's take of this capture was kept (since the music last played). */
    bool masterTakeKept() const noexcept                { return masterPreCaptured; }

    /** Keeps the master's take now (the Mastering request's own check does, when the
        capture kept none). */
    void keepMasterTake();

    /** The kept take was used: the next capture keeps its own. */
    void forgetMasterTake() noexcept                     { masterPreCaptured = false; }

    /** One timer callback or paint of the panel while busy, for the diagnostics. */
    void addTickWork (double ms) noexcept                { stats.tickWork.add (ms); }
    void addPaint (double ms) noexcept                   { stats.paint.add (ms); }

    //==============================================================================
    CaptureState state() const noexcept;
    bool isWaitingForPlayback() const noexcept           { return waitingForPlayback; }
    bool isRecording() const noexcept                    { return recording; }
    /** Waiting or recording. */
    bool isActive() const noexcept                       { return waitingForPlayback || recording; }
    /** A Mastering recording: it ends on silence, a stop or a press, never on its window. */
    bool isSustained() const noexcept                    { return sustainedCapture; }
    /** The conversation the capture was last armed for. */
    CaptureOwner owner() const noexcept                  { return armedOwner; }

    CaptureTrigger trigger() const noexcept              { return captureTrigger; }
    std::string triggerText() const                      { return captureTriggerText (captureTrigger); }

    /** Ticks since the recording began, and consecutive silent or stopped ones. */
    int recordingTicks() const noexcept                  { return ticksRecorded; }
    int silenceTicks() const noexcept                    { return ticksSilent; }

    const CaptureStatistics& statistics() const noexcept { return stats; }

private:
    friend struct tonvo::test::AnalyzeCaptureTestAccess;

    std::uint64_t now() const;
    void tickRecording (Tick& result);
    void end (Tick& result, CaptureTrigger how, std::string genre);

    CaptureSource& source;
    Clock clock;

    CaptureOwner armedOwner;
    bool armedSustained = false;

    bool recording = false;
    bool waitingForPlayback = false;
    int ticksRecorded = 0;
    int ticksSilent = 0;
    bool sustainedCapture = false;
    CaptureTrigger captureTrigger = CaptureTrigger::none;
    CaptureStatistics stats;
    bool masterPreCaptured = false;

    // Clock readings; 0 = unset.
    std::uint64_t captureStartMs = 0;
    std::uint64_t silenceSinceMs = 0;
    std::uint64_t stoppedSinceMs = 0;
    std::uint64_t lastTickMs = 0;
};

} // namespace tonvo::chat
