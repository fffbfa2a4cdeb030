#include "editor/StemsReport.h"

#include "editor/TonvoPluginEditor.h"
#include "processor/TonvoAudioProcessor.h"

namespace tonvo::editor
{

bool StemsReport::start (TonvoPluginEditor& window, TonvoAudioProcessor& processor, const juce::String& genre)
{
    if (running.exchange (true))
        return false;

    // The job holds the processor, which waits for its jobs when it goes, and the
    // window only through a safe pointer that its messages test on arrival.
    auto& owner = processor;

    if (! owner.launchSourceJob ([editor = juce::Component::SafePointer<TonvoPluginEditor> (&window), genre, &owner]
                                 { TonvoPluginEditor::sendStemsReportToChat (editor, genre, owner); }))
    {
        // No thread to be had: nothing runs, and the action stays available.
        running = false;
        return false;
    }

    return true;
}

} // namespace tonvo::editor
