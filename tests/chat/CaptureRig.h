#pragma once

#include "tests/chat/AdviceClientTestSupport.h"
#include "tests/chat/ChatPanelRig.h"
#include "tests/processor/ProcessorTestAccess.h"
#include "tests/reader/support/HandPublication.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>

namespace tonvo::test
{

//==============================================================================
/** The chat panel on a real processor, driven as its capture timer would drive it:
    the test moves the fake clock, sets the processor's transport flag and master peak
    as the audio thread would leave them, keeps its hand-written Readers alive and
    delivers the ticks itself. The panel's own timer may also fire while a case pumps
    messages; it reads the same clock, so the end rules are unaffected. */
struct CaptureRig : ChatPanelRig
{
    using ChatPanelRig::ChatPanelRig;

    TonvoAudioProcessor& processor() { return link.processor; }
    chat::ChatComponent& panel() { return *chat; }

    void setPlaying (bool playing) { ProcessorTestAccess::setTransportPlaying (processor(), playing); }
    void setMasterPeak (float peakDb) { ProcessorTestAccess::setMasterSamplePeak (processor(), peakDb); }

    /** Moves the clock by `ms` (the Readers beat with it and their blocks rewrite their
        summaries), then one tick. */
    void tick (double ms = 30.0)
    {
        link.clock.advanceMs (ms);

        for (auto& reader : readers)
        {
            reader->heartbeat (link.clock.nowMs());
            reader->rewriteSummary();
        }

        chat->timerCallback();
    }

    /** Ticks `stepMs` apart until `totalMs` have passed; returns the ticks delivered. */
    int tickFor (double totalMs, double stepMs)
    {
        int ticks = 0;

        for (double passed = 0.0; passed + stepMs <= totalMs + 1e-9; passed += stepMs, ++ticks)
            tick (stepMs);

        return ticks;
    }

    /** A live Reader with a level, a sample peak and ValidLevel, as a playing one
        publishes (the capture peak reads it). */
    void connectPlayingReader (int slot, const char* name, float lufs, float peakDb, float seconds = 4.0f)
    {
        auto& reader = readers.emplace_back (std::make_unique<HandWrittenSlot> (link.readers, slot));
        reader->claim (200 + (std::uint64_t) slot, link.clock.nowMs());
        publishByHand (reader->slot, name, link.clock.nowMs(), [&] (reader::ChannelSlot& s)
        {
            s.integrated_lufs.store (lufs);
            s.momentary_lufs.store (lufs);
            s.sample_peak_db.store (peakDb);
            s.capture_seconds.store (seconds);
            s.validity_mask.store (analyzer::ValidLevel | analyzer::ValidLoudness);
        });
    }

    /** A live Reader whose take so far is `seconds` of silence: no level, every step
        silent, its sample peak at -120 dBFS. */
    void connectSilentReader (int slot, const char* name, float seconds = 15.0f)
    {
        connectReaderWithTake (slot, name, -70.0f, seconds, 1.0f);
        readers.back()->slot.sample_peak_db.store (-120.0f);
        readers.back()->slot.momentary_lufs.store (-120.0f);
    }

    /** A live Reader whose take so far lasts `seconds`, at a loudness, with that share
        of its steps silent (ValidLevel and ValidLoudness set). */
    void connectReaderWithTake (int slot, const char* name, float lufs, float seconds, float silenceRatio)
    {
        connectPlayingReader (slot, name, lufs, lufs + 10.0f, seconds);
        readers.back()->slot.silence_ratio.store (silenceRatio);
    }

    /** `ms` of the master playing a 1 kHz sine of that amplitude (0: silence), in blocks
        through the processor as the host's audio thread runs it; the transport plays. */
    void playMaster (double ms, float amplitude)
    {
        auto& audio = link.rig;
        const int blocks = (int) (ms / 1000.0 * audio.sampleRate / audio.blockSize);
        audio.run (blocks, audio.samplesProcessed, true, audio.sine (1000.0, amplitude));
    }

    /** Arms a capture in the current mode and starts playing at the next tick. */
    void armAndStartPlaying()
    {
        chat->analyzeClicked();
        setPlaying (true);
        tick();
    }

    /** The master bus plays a sine for that many blocks of the processor. */
    void playMaster (int blocks) { link.rig.run (blocks, 0, true, link.rig.sine (440.0, 0.25)); }

    /** A Mastering capture as the user makes one: armed, the master played, then the
        transport stopped after the 5 s a Mastering capture runs at least. */
    void captureMasteringUntilStop()
    {
        chat->setMode (tonvo::chat::ChatMode::mastering, -1);
        armAndStartPlaying();
        playMaster (250);
        tickFor (6000, 100);
        setPlaying (false);
        tickFor (400, 50);
    }

    /** A capture in the current mode through its 15 s window. */
    void captureFixedWindow()
    {
        armAndStartPlaying();
        tickFor (15000, 1000);
    }

    /** The panel's request was answered (or ended otherwise). */
    bool answered()
    {
        return pumpMessagesUntil ([this]
                                  { return ! chat->requests().isAwaitingAnswer(); });
    }

    /** The text of the last message of the transcript (empty when there is none). */
    juce::String lastMessage() const
    {
        const auto all = messages();
        return all.empty() ? juce::String() : all.back().text;
    }
};

/** Sets an environment variable while in scope, then puts back what was there. */
struct ScopedVariable
{
    ScopedVariable (const char* variableName, const char* value) : name (variableName)
    {
        if (const auto* previous = std::getenv (name))
            saved = previous;

        ::setenv (name, value, 1);
    }

    ~ScopedVariable()
    {
        if (saved)
            ::setenv (name, saved->c_str(), 1);
        else
            ::unsetenv (name);
    }

    const char* name;
    std::optional<std::string> saved;
};

/** The bytes of a file of the application-data folder; empty when missing. */
inline std::string dataFileBytes (const char* fileName)
{
    const auto* config = std::getenv ("XDG_CONFIG_HOME");
    const auto file = std::filesystem::path (config != nullptr ? config : "") / "TONVO" / fileName;
    return std::filesystem::exists (file) ? fileBytes (file) : std::string();
}

inline std::filesystem::path dataFilePath (const char* fileName)
{
    const auto* config = std::getenv ("XDG_CONFIG_HOME");
    return std::filesystem::path (config != nullptr ? config : "") / "TONVO" / fileName;
}

} // namespace tonvo::test
