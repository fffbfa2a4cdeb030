#include "tests/editor/PluginEditorRig.h"

#include <gtest/gtest.h>

#include <sanitizer/lsan_interface.h>

using tonvo::editor::EditorTab;

using namespace tonvo::test;

namespace
{
    /** One session of the window: a processor with two live Readers, the window opened
        on it, refreshed, every tab chosen, the tour and the analysis views shown, then
        the window closed and the processor destroyed, with every posted message
        delivered. */
    void openUseAndClose()
    {
        PluginEditorRig rig (false);
        rig.liveReader (1, "Kick");
        rig.liveReader (3, "Bass", -20.0f);
        rig.open();

        for (const auto tab : { EditorTab::fullMix, EditorTab::mastering, EditorTab::stems })
        {
            rig.editor->selectTab (tab);
            rig.tick();
        }

        rig.editor->startWalkthrough();
        rig.editor->analysis().spectrumView().timerCallback();
        rig.editor->analysis().phaseView().timerCallback();
        rig.tick();
        PluginEditorRig::settle();
    }
}

TEST (EditorLeaks, OpeningAndClosingTheWindowLeavesNoUnreachableMemory)
{
    // JUCE started for good (never shut down, on purpose), and a first session that
    // fills the caches a process keeps (typefaces, glyphs, the logo images, JUCE's
    // singletons): what they allocate is not counted.
    __lsan_disable();
    ensureJuceInitialised();
    openUseAndClose();
    __lsan_enable();

    for (int round = 0; round < 4; ++round)
        openUseAndClose();

    // Non-zero when memory of the sessions above is no longer reachable from anywhere;
    // the report on the standard error names its allocations.
    EXPECT_EQ (__lsan_do_recoverable_leak_check(), 0);
}
