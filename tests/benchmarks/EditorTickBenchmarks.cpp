/*
 * Times one refresh of the plug-in window while 32 channel slots keep changing. The benchmark
 * plays the Readers itself: it opens the slot memory for writing under a scratch name, gives the
 * processor the same name and fills the slots before the window is created. Each iteration then
 * writes new levels with the clock paused and times a direct call of the window's timer callback.
 */
#include "editor/TonvoPluginEditor.h"
#include "platform/MonotonicClock.h"
#include "processor/SettingsStore.h"
#include "processor/TonvoAudioProcessor.h"
#include "processor/state/SettingsKeys.h"
#include "reader/SlotName.h"
#include "tests/reader/support/ScratchBlock.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <string>

using tonvo::reader::ChannelSlot;
using tonvo::reader::ChannelSlotMemory;

namespace
{
    constexpr int readerCount = 32;

    /** The window reads and writes the user's settings: the benchmark gives it a home
        of its own, with the first-run flags set. */
    void useScratchHome()
    {
        // Runs once per process, with the process id keeping parallel runs apart. The flags below
        // are written on every call, after the environment points at this folder.
        static const auto home = []
        {
            auto folder = std::filesystem::temp_directory_path() / ("tonvo-bench-" + std::to_string (::getpid()));
            std::filesystem::create_directories (folder / "config");
            std::filesystem::create_directories (folder / "runtime");
            ::setenv ("HOME", folder.c_str(), 1);
            ::setenv ("XDG_CONFIG_HOME", (folder / "config").c_str(), 1);
            ::setenv ("XDG_RUNTIME_DIR", (folder / "runtime").c_str(), 1);
            return folder;
        }();

        namespace keys = tonvo::processor::settings;
        tonvo::processor::SettingsStore::writeAll ({ { keys::shownWalkthrough, true },
                                                     { keys::shownWelcome, true },
                                                     { keys::trainingConsent, true },
                                                     { keys::trainingConsentSynced, true } });
        benchmark::DoNotOptimize (home);
    }

    /** Writes one publication of slot `slot` by hand, as a Reader does. */
    void publish (ChannelSlot& s, const std::string& name, float momentary, std::uint64_t nowMs)
    {
        // The sequence goes up before and after the fields, so from an even start it is odd during
        // the write: 0, 1, then 2. Fields of the publication belong between the two steps, or a
        // reader could not tell a half-written set.
        s.summary_seq.fetchAdd (1);
        tonvo::reader::writeSlotName (s, tonvo::reader::SlotName::from (name));
        s.momentary_lufs.store (momentary);
        s.integrated_lufs.store (momentary - 2.0f);
        s.publication_count.store (s.publication_count.load() + 1);
        s.last_publication_ms.store (nowMs);
        s.summary_valid.store (1);
        s.summary_seq.fetchAdd (1);
    }

    /** The window's refresh with 32 live Readers whose levels move by 0.5 LU every tick,
        so that every chip is repainted each time (the tick's heaviest case). The mean and
        longest work are the window's own figures, as its diagnostics report them. */
    void EditorTickWith32LiveReaders (benchmark::State& state)
    {
        // Declared first so that it is destroyed last, after the window and the processor.
        juce::ScopedJuceInitialiser_GUI juce;
        useScratchHome();

        tonvo::test::ScratchBlockName blockName;
        ChannelSlotMemory readers (blockName.get());
        readers.openForWriting();
        TonvoAudioProcessor processor (blockName.get());
        processor.countLiveChannels();

        const auto start = tonvo::platform::MonotonicClock::nowMs();

        for (int slot = 0; slot < readerCount; ++slot)
        {
            auto& s = *readers.writableSlot (slot);
            s.owner_id.store ((std::uint64_t) slot + 1);
            s.heartbeat_ms.store (start);
            publish (s, "Channel " + std::to_string (slot + 1), -14.0f, start);
        }

        TonvoPluginEditor editor (processor);
        // The window's own timer is stopped so that ticks come only from the loop; clearing the
        // figures next drops anything counted while the window opened.
        editor.stopTimer();
        processor.editorTickStats() = {};
        int tick = 0;

        for (auto _ : state)
        {
            state.PauseTiming();
            const auto now = tonvo::platform::MonotonicClock::nowMs();
            // The slots start at -14.0, so the first tick goes to -14.5 and every tick after it
            // changes the level again.
            const float level = (tick++ % 2 == 0) ? -14.5f : -14.0f;

            for (int slot = 0; slot < readerCount; ++slot)
            {
                auto& s = *readers.writableSlot (slot);
                // A fresh heartbeat each time keeps the slots live however long the benchmark
                // runs.
                s.heartbeat_ms.store (now);
                publish (s, "Channel " + std::to_string (slot + 1), level, now);
            }

            state.ResumeTiming();
            editor.timerCallback();
        }

        const auto& stats = processor.editorTickStats();
        state.counters["chips"] = editor.chips().strip().visibleChipCount();
        state.counters["mean_work_ms"] = stats.tickCount > 0 ? stats.workMsTotal / stats.tickCount : 0.0;
        state.counters["longest_work_ms"] = stats.workMsMax;
    }

    BENCHMARK (EditorTickWith32LiveReaders)->Unit (benchmark::kMicrosecond);
}
