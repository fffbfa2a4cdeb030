#pragma once

#include "chat/capture/AnalyzeCapture.h"

namespace tonvo::test
{

//==============================================================================
/** What tests plant in a capture, and the product never does: a state, a trigger or
    statistics as a run of ticks would have left them, without the ticks. */
struct AnalyzeCaptureTestAccess
{
    /** Recording (sustained or not) after `ticks` ticks, or waiting for playback. */
    static void setRecording (chat::AnalyzeCapture& capture, bool sustained, int ticks)
    {
        capture.waitingForPlayback = false;
        capture.recording = true;
        capture.sustainedCapture = sustained;
        capture.ticksRecorded = ticks;
    }

    static void setWaitingForPlayback (chat::AnalyzeCapture& capture)
    {
        capture.recording = false;
        capture.waitingForPlayback = true;
    }

    static void setTrigger (chat::AnalyzeCapture& capture, chat::CaptureTrigger trigger)
    {
        capture.captureTrigger = trigger;
    }

    static chat::CaptureStatistics& statistics (chat::AnalyzeCapture& capture) { return capture.stats; }
};

} // namespace tonvo::test
