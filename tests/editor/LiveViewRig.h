#pragma once

#include "analyzer/spectral/ErbBands.h"
#include "ui/TonvoLookAndFeel.h"

#include "tests/processor/AudioFileFixtures.h"
#include "tests/processor/HandWrittenReaders.h"

#include <array>
#include <cmath>

namespace tonvo::test
{

//==============================================================================
/** A main processor on a block of its own with the Readers' side of it written by
    hand, a fake clock (the Readers stay live while it stands), reference files
    written into the sandbox, and the look-and-feel the views paint in. */
struct LiveViewRig
{
    LinkRig link;
    TonvoAudioProcessor& processor = link.processor;
    ui::TonvoLookAndFeel lookAndFeel;

    /** One publication of a Reader in `slot`: its name, band shares and active RMS. */
    void publishReader (int slot, const char* name, const std::array<float, analyzer::NamedBands::numBands>& shares, float activeRmsDb = -20.0f)
    {
        HandWrittenSlot reader (link.readers, slot);
        reader.claim (0x1000u + (std::uint64_t) slot, link.clock.nowMs());
        publishByHand (reader.slot, name, link.clock.nowMs(), [&] (reader::ChannelSlot& s)
        {
            for (std::size_t b = 0; b < shares.size(); ++b)
                s.band_fraction[b].store (shares[b]);

            s.active_rms_db.store (activeRmsDb);
            s.validity_mask.store (analyzer::ValidLevel | analyzer::ValidBands);
        });
    }

    /** A two-second stereo file of two sines (Hz, peak) in reference slot `slot`,
        loaded and, unless asked not to, analysed. */
    bool loadReference (int slot, const juce::String& name, double hzA, double peakA, double hzB = 0.0, double peakB = 0.0,
                        bool analyse = true)
    {
        constexpr double rate = 48000.0;
        const auto file = AudioFileFixtures::file (name);
        const auto audio = AudioFileFixtures::signal (2, 96000, [=] (int i, int)
        {
            const double t = (double) i / rate;
            return (float) (peakA * std::sin (2.0 * M_PI * hzA * t) + peakB * std::sin (2.0 * M_PI * hzB * t));
        });

        if (! AudioFileFixtures::write (file, audio, rate) || ! processor.loadReferenceFile (slot, file.getFullPathName()))
            return false;

        return ! analyse || processor.analyzeReference (slot).isNotEmpty();
    }

    /** `blocks` blocks of 512 samples through the processor, the same sine in both
        channels (no sine at 0 Hz: silence). */
    void playMaster (int blocks, double hz, double peak)
    {
        link.rig.run (blocks, link.rig.samplesProcessed, true, link.rig.sine (hz, peak));
    }

    /** The band shares reference slot `slot`'s analysis holds. */
    std::array<float, analyzer::NamedBands::numBands> referenceShares (int slot)
    {
        return processor.sources().getReferenceDisplay (slot).bandShares;
    }
};

} // namespace tonvo::test
