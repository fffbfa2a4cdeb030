/*
 * Carries a capture from arming to its end, advanced by tick(). The first tick that finds the
 * transport playing starts the recording; later ticks go to tickRecording(), which updates the
 * statistics, applies the end rules and reports an end through end(). Clock readings of 0 mean
 * "not started", and now() never returns 0 so that the two cannot be confused. The decisions rest
 * on elapsed milliseconds, while the tick counters serve reporting only.
 */
#include "chat/capture/AnalyzeCapture.h"

#include <algorithm>
#include <limits>
#include <utility>

namespace tonvo::chat
{

namespace
{
    constexpr std::uint64_t fixedWindowMs = 15000;
    // A Mastering capture needs its opening seconds whatever the music does there.
    constexpr std::uint64_t masteringEndDetectionAfterMs = 5000;
    constexpr float silenceGateDb = -60.0f;
    constexpr std::uint64_t silenceGateMs = 2000;
    constexpr std::uint64_t transportStopMs = 300;

    int saturatedMs (std::uint64_t ms) noexcept
    {
        // Clamped before the cast, so a span beyond the int range (about 24.8 days) reads as the
        // maximum instead of wrapping.
        return (int) std::min<std::uint64_t> (ms, (std::uint64_t) std::numeric_limits<int>::max());
    }
}

const char* captureTriggerText (CaptureTrigger trigger) noexcept
{
    // There is no default label, so a compiler that checks enum switches can point out a newly
    // added trigger.
    switch (trigger)
    {
        case CaptureTrigger::fixedWindow:   return "fixed_window";
        case CaptureTrigger::silenceGate:   return "silence_gate";
        case CaptureTrigger::transportStop: return "transport_stop";
        case CaptureTrigger::manual:        return "manual";
        case CaptureTrigger::none:          break;
    }

    return "none";
}

void WorkTimings::add (double ms) noexcept
{
    if (ms > maxMs)
        maxMs = ms;

    totalMs += ms;
    ++count;
}

//==============================================================================
AnalyzeCapture::AnalyzeCapture (CaptureSource& sourceToUse, Clock clockToUse)
    : source (sourceToUse), clock (std::move (clockToUse))
{
}

std::uint64_t AnalyzeCapture::now() const
{
    const auto reading = clock();
    return reading != 0 ? reading : 1;
}

CaptureState AnalyzeCapture::state() const noexcept
{
    if (recording)
        return CaptureState::recording;

    return waitingForPlayback ? CaptureState::waitingForPlayback : CaptureState::idle;
}

//==============================================================================
void AnalyzeCapture::arm (CaptureOwner newOwner, bool sustained)
{
    waitingForPlayback = true;
    recording = false;
    sustainedCapture = false;
    ticksRecorded = 0;
    ticksSilent = 0;
    masterPreCaptured = false;
    captureTrigger = CaptureTrigger::none;
    stats = {};
    captureStartMs = silenceSinceMs = stoppedSinceMs = lastTickMs = 0;

    armedOwner = newOwner;
    // Only remembered here; sustainedCapture stays false until playback starts, so isSustained()
    // does not yet answer true while waiting.
    armedSustained = sustained;
}

void AnalyzeCapture::cancelWaiting() noexcept
{
    waitingForPlayback = false;
    sustainedCapture = false;
    ticksRecorded = 0;
}

void AnalyzeCapture::cancelRecording() noexcept
{
    // Leaves the tick count and the statistics in place, so they can still be read; the trigger
    // stays at none, as arm() set it.
    recording = false;
}

CaptureEnd AnalyzeCapture::endByHand()
{
    // The end is returned directly to the caller. With recording cleared, the next tick() does
    // nothing and cannot report the same end twice.
    recording = false;
    sustainedCapture = false;
    captureTrigger = CaptureTrigger::manual;
    return { captureTrigger, source.masterGenre() };
}

void AnalyzeCapture::abandon() noexcept
{
    recording = false;
    waitingForPlayback = false;
    sustainedCapture = false;
    ticksRecorded = 0;
}

void AnalyzeCapture::release() noexcept
{
    abandon();
    ticksSilent = 0;
}

void AnalyzeCapture::keepMasterTake()
{
    source.keepMasterTake();
    masterPreCaptured = true;
}

//==============================================================================
AnalyzeCapture::Tick AnalyzeCapture::tick()
{
    Tick result;

    if (waitingForPlayback)
    {
        if (source.isTransportPlaying())
        {
            recording = true;
            waitingForPlayback = false;
            ticksRecorded = 0;
            captureStartMs = now();
            silenceSinceMs = 0;
            stoppedSinceMs = 0;
            // Set to the start so that the first gap measured runs from this tick to the next one.
            // This tick itself is not counted as a recording tick.
            lastTickMs = captureStartMs;
            // Armed in Mastering, it stays one while the user looks at another view.
            sustainedCapture = armedSustained;
            result.startedRecording = true;
        }
    }
    else if (recording)
    {
        tickRecording (result);
    }

    return result;
}

void AnalyzeCapture::end (Tick& result, CaptureTrigger how, std::string genre)
{
    recording = false;
    captureTrigger = how;
    // Taken once more here because tickRecording() raises ticksSilent after its own comparison;
    // the last silent tick would otherwise be missing from the peak.
    stats.silenceTicksPeak = std::max (stats.silenceTicksPeak, ticksSilent);
    ticksSilent = 0;
    result.ended = CaptureEnd { how, std::move (genre) };
}

void AnalyzeCapture::tickRecording (Tick& result)
{
    ++ticksRecorded;

    const auto time = now();

    if (captureStartMs == 0)
        captureStartMs = time;

    const auto elapsed = time - captureStartMs;

    if (lastTickMs != 0)
        stats.worstTickGapMs = std::max (stats.worstTickGapMs, saturatedMs (time - lastTickMs));

    lastTickMs = time;
    // Updated before the end rules, so the figures include the tick that ends the capture.
    stats.recordingTicksReported = ticksRecorded;
    stats.recordingMs = saturatedMs (elapsed);
    stats.masteringActiveReported = sustainedCapture;
    stats.silenceTicksPeak = std::max (stats.silenceTicksPeak, ticksSilent);

    if (! sustainedCapture)
    {
        // Checked only on a tick: with ticks at 14990 and 15020 ms, the capture ends at 15020.
        if (elapsed >= fixedWindowMs)
            end (result, CaptureTrigger::fixedWindow, source.masterGenre());

        return;
    }

    // Silence and stops are not even timed before this point. Music that fades at 3000 ms starts
    // its silence at the first tick from 5000 ms on, so the silence rule cannot fire before 7000
    // ms, nor the stop rule before 5300 ms.
    if (elapsed < masteringEndDetectionAfterMs)
        return;

    // Read ahead of the keepMasterTake() calls below, and on each tick from here on, not just on
    // the one that ends the capture.
    auto genre = source.masterGenre();

    if (source.isTransportPlaying())
    {
        stoppedSinceMs = 0;

        // Strictly below: a peak of exactly -60 dBFS still counts as music.
        if (source.masterSamplePeakDb() < silenceGateDb)
        {
            // The master is kept as it was when the music ended, before the silence
            // dilutes it; again after every return of the music.
            if (silenceSinceMs == 0)
            {
                silenceSinceMs = time;

                // A take already kept during a stop is not overwritten when playback resumes in
                // silence.
                if (! masterPreCaptured)
                    keepMasterTake();
            }

            ++ticksSilent;
            const auto silent = time - silenceSinceMs;
            stats.silenceMsPeak = std::max (stats.silenceMsPeak, saturatedMs (silent));

            // With silence since 20000 ms, a tick at 21990 has 1990 ms and goes on; one at 22020
            // has 2020 ms and ends the capture.
            if (silent >= silenceGateMs)
            {
                sustainedCapture = false;
                silenceSinceMs = 0;
                end (result, CaptureTrigger::silenceGate, std::move (genre));
            }
        }
        else
        {
            ticksSilent = 0;
            silenceSinceMs = 0;
            // Allows a fresh take at the next quiet moment, since the music now heard is not in
            // the kept one.
            masterPreCaptured = false;
        }

        return;
    }

    if (! masterPreCaptured)
        keepMasterTake();

    ++ticksSilent;

    // The first stopped tick only starts the count, as its difference is 0; at least one more tick
    // is needed to end the capture, however late it comes.
    if (stoppedSinceMs == 0)
        stoppedSinceMs = time;

    if (time - stoppedSinceMs >= transportStopMs)
    {
        sustainedCapture = false;
        stats.silenceMsPeak = std::max (stats.silenceMsPeak, saturatedMs (time - stoppedSinceMs));
        stoppedSinceMs = 0;
        end (result, CaptureTrigger::transportStop, std::move (genre));
    }
}

} // namespace tonvo::chat
