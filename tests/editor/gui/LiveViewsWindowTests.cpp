#include "editor/PhasePopdown.h"
#include "editor/SpectrumPopdown.h"
#include "ui/ThemeColours.h"

#include "tests/editor/LiveViewRig.h"
#include "tests/support/Artefacts.h"
#include "tests/support/ComponentImages.h"
#include "tests/support/WindowHarness.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace tonvo::ui;

using tonvo::editor::PhasePopdown;
using tonvo::editor::SpectrumPopdown;

using namespace tonvo::test;

namespace
{
    /** The analysis window's two views side by side: the spectrum view on the left, the
        phase view on the right. */
    struct AnalysisWindowStandIn : juce::Component
    {
        explicit AnalysisWindowStandIn (LiveViewRig& rig) : spectrum (rig.processor), phase (rig.processor)
        {
            setLookAndFeel (&rig.lookAndFeel);
            addAndMakeVisible (spectrum);
            addAndMakeVisible (phase);
        }

        ~AnalysisWindowStandIn() override { setLookAndFeel (nullptr); }

        void resized() override
        {
            spectrum.setBounds (0, 0, 480, 340);
            phase.setBounds (480, 0, 300, 340);
        }

        SpectrumPopdown spectrum;
        PhasePopdown phase;
    };

    /** A stereo signal, sample index and channel to value: a 1 kHz tone, the right
        channel a quarter of the left out of phase with it or not. */
    std::function<float (long, int)> tone (double rate, bool inverted)
    {
        return [=] (long i, int channel)
        {
            const auto x = (float) (0.5 * std::sin (2.0 * M_PI * 1000.0 * (double) i / rate));
            return channel == 0 || ! inverted ? x : -x;
        };
    }
}

TEST (LiveViewsWindow, BothViewsFollowTheProcessorOnTheirOwnTimers)
{
    ASSERT_TRUE (hasTestDisplay()) << "this case needs an X server with XTEST (run under xvfb-run)";

    for (const auto& [scheme, name] : { std::pair { 0, "dark" }, std::pair { 2, "light" } })
    {
        SCOPED_TRACE (name);
        LiveViewRig rig;
        rig.lookAndFeel.applyColourScheme (scheme);
        ASSERT_TRUE (rig.loadReference (0, "ref-1.wav", 187.5, 0.4, 3000.0, 0.2));
        ASSERT_TRUE (rig.loadReference (1, "ref-2.wav", 6000.0, 0.4));

        AnalysisWindowStandIn window (rig);
        TestWindow shown (window, { 30, 30, 780, 340 });
        const auto& spectrum = window.spectrum.getState();
        const auto& phase = window.phase.getState();

        // Audio goes in and the Readers publish between pumps; the views' timers pick it
        // up on their own.
        auto& driven = rig.link.rig;
        const auto feed = [&] (bool inverted)
        {
            driven.run (4, driven.samplesProcessed, true, tone (driven.sampleRate, inverted));
            rig.publishReader (0, "Kick", { 0.6f, 0.2f, 0.1f, 0.05f, 0.03f, 0.01f, 0.01f });
            rig.publishReader (1, "Bass", { 0.3f, 0.5f, 0.1f, 0.05f, 0.03f, 0.01f, 0.01f });
        };

        ASSERT_TRUE (pumpMessagesUntil ([&]
        {
            feed (false);
            return ! spectrum.masterSilent && spectrum.channelBandShares[0][0] > 0.5f && spectrum.referenceCopied[0]
                   && spectrum.referenceCopied[1] && phase.smoothedCorrelation > 0.9f;
        }, 20000)) << "the views never saw the tone";

        // Bands: the plot's top edge and the rows' bars where the capture says.
        auto capture = shown.capture();
        writeArtefact (capture, juce::String ("live-views-bands-") + name);
        const auto column = blendedOver (ThemeColours::panel, ThemeColours::text.withAlpha (0.04f));
        EXPECT_EQ (argbAt (capture, 430, 53), ThemeColours::panel.getARGB());
        EXPECT_TRUE (isCloseTo (capture.getPixelAt (430, 54), column, 2));
        EXPECT_TRUE (isCloseTo (capture.getPixelAt (25, 280), blendedOver (column, channelColours[0].withAlpha ((juce::uint8) 204)), 2));

        // Phase: the goniometer's frame at (550, 22, 160, 160) of the window, a green
        // cloud inside, the correlation fill to the right of the zero mark.
        EXPECT_EQ (argbAt (capture, 550, 100), ThemeColours::divider.getARGB());
        EXPECT_EQ (argbAt (capture, 709, 100), ThemeColours::divider.getARGB());
        EXPECT_EQ (argbAt (capture, 549, 100), ThemeColours::panel.getARGB());
        EXPECT_TRUE (isCloseTo (capture.getPixelAt (560, 217), blendedOver (ThemeColours::surface, juce::Colour (0xff3fb058).withAlpha (0.8f)), 2));

        // FFT: the tone peaks at the 1 kHz line, x 254, with both references drawn.
        window.spectrum.fftButton.onClick();
        capture = shown.capture();
        writeArtefact (capture, juce::String ("live-views-fft-") + name);

        int peakY = 1000, peakX = -1;

        for (int y = 22; y < 312 && peakX < 0; ++y)
            for (int x = 12; x < 440; ++x)
                if (isCloseTo (capture.getPixelAt (x, y), ThemeColours::info, 60))
                {
                    peakY = y;
                    peakX = x;
                    break;
                }

        EXPECT_LE (std::abs (peakX - 254), 2) << "peak at " << peakX << ", " << peakY;

        // Out of phase: the phase view turns over on its own.
        ASSERT_TRUE (pumpMessagesUntil ([&]
        {
            feed (true);
            return phase.smoothedCorrelation < -0.9f && phase.smoothedWidth > 1.5f;
        }, 20000)) << "the phase view never followed";

        capture = shown.capture();
        writeArtefact (capture, juce::String ("live-views-out-of-phase-") + name);
        EXPECT_EQ (argbAt (capture, 480 + 124, 217), 0xff2a2d3au) << "the zero mark, nothing filled past it";
        EXPECT_TRUE (isCloseTo (capture.getPixelAt (480 + 20, 255), blendedOver (ThemeColours::surface, juce::Colour (0xcce87c3a)), 2))
            << "the width meter in orange";
    }
}
