#pragma once

#include "editor/TonvoPluginEditor.h"
#include "processor/SettingsStore.h"
#include "processor/state/SettingsKeys.h"

#include "tests/processor/AudioFileFixtures.h"
#include "tests/processor/HandWrittenReaders.h"
#include "tests/processor/ProcessorTestAccess.h"
#include "tests/support/FirstRun.h"
#include "tests/support/PluginTestHost.h"

#include <memory>
#include <vector>

namespace tonvo::test
{

/** The plug-in window on a main processor whose Readers the test writes by hand into
    a block of its own, on a fake clock (the Readers stay live while it stands). The
    window's own timer is stopped: the case ticks it. The advice service points
    nowhere (the test tree's default). */
struct PluginEditorRig
{
    /** `firstRunDone`: the sandbox's first-run flags are set before the window opens. */
    explicit PluginEditorRig (bool openNow = true, bool firstRunDone = true)
    {
        if (firstRunDone)
            markFirstRunDone();

        if (openNow)
            open();
    }

    ~PluginEditorRig()
    {
        editor.reset();
        settle();
    }

    /** Opens the window (closing the one open first). */
    void open()
    {
        editor.reset();
        editor = std::make_unique<TonvoPluginEditor> (processor);
        editor->stopTimer();
    }

    /** Delivers every message posted so far. */
    static void settle()
    {
        bool arrived = false;
        juce::MessageManager::callAsync ([&arrived] { arrived = true; });
        pumpMessagesUntil ([&arrived] { return arrived; });
    }

    /** A live Reader in `slot` with a name ("" none) and its momentary loudness. */
    HandWrittenSlot& liveReader (int slot, const char* name, float momentaryLufs = -14.0f)
    {
        auto& reader = *readers.emplace_back (std::make_unique<HandWrittenSlot> (link.readers, slot));
        reader.claim (0x2000u + (std::uint64_t) slot, link.clock.nowMs());
        reader.publish (name, -16.0f, momentaryLufs, link.clock.nowMs());
        return reader;
    }

    /** Moves the clock on and keeps the given Readers running (a fresh heartbeat and a
        block's summary, the transport stopped); the others go stale (heartbeat older
        than 3 s, publication younger than 30 s). */
    void advanceKeepingLive (double ms, std::initializer_list<HandWrittenSlot*> stayLive)
    {
        link.clock.advanceMs (ms);

        for (auto* reader : stayLive)
        {
            reader->heartbeat (link.clock.nowMs());
            reader->rewriteSummary();
        }
    }

    /** A one-second stereo stem file decoded into stem slot `slot`. */
    bool loadStem (int slot, const juce::String& fileName)
    {
        const auto file = AudioFileFixtures::file (fileName);
        return AudioFileFixtures::write (file, AudioFileFixtures::sine (2, 48000, 48000.0, 220.0), 48000.0)
            && processor.loadStemFile (slot, file.getFullPathName());
    }

    /** One refresh tick, as the window's timer runs it. */
    void tick() { editor->timerCallback(); }

    tonvo::editor::ChannelChip& chip (int slot) { return editor->chips().channelChip (slot); }
    tonvo::editor::RefChip& refChip (int slot) { return editor->chips().refChip (slot); }

    LinkRig link;
    TonvoAudioProcessor& processor = link.processor;
    std::vector<std::unique_ptr<HandWrittenSlot>> readers;
    std::unique_ptr<TonvoPluginEditor> editor;
};

} // namespace tonvo::test
