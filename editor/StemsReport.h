#pragma once

#include <juce_core/juce_core.h>

#include <atomic>

class TonvoAudioProcessor;
class TonvoPluginEditor;

namespace tonvo::editor
{

//==============================================================================
/**
    The Stems tab's background report, one at a time: the stems and reference texts
    built on the processor away from the message thread, then handed to the window,
    whose chat sends them, and the end of the report.

    Threads and ownership: isRunning, start and finished run on the message thread; the
    report's body (TonvoPluginEditor::sendStemsReportToChat) runs as a job of the
    processor's list, whose destructor waits for it. The window's destructor waits for
    nothing: the job reaches the window only through the messages it posts, which hold
    a safe pointer and find no window once it went (the texts are then dropped). The
    flag is atomic, but set and cleared on the message thread only.
*/
class StemsReport
{
public:
    /** True from a start until the report's end reached the window. */
    bool isRunning() const noexcept                 { return running.load(); }

    /** Starts the report for the window with the genre. False, with nothing running,
        when one runs already or no thread could be had. */
    bool start (TonvoPluginEditor& window, TonvoAudioProcessor& processor, const juce::String& genre);

    /** The report's end reached the window: the Stems action works again. */
    void finished() noexcept                        { running = false; }

private:
    std::atomic<bool> running { false };
};

} // namespace tonvo::editor
