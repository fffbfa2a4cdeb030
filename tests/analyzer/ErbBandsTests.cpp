#include "analyzer/spectral/ErbBands.h"

#include <gtest/gtest.h>

#include <cmath>

namespace ErbBands = tonvo::analyzer::ErbBands;
namespace NamedBands = tonvo::analyzer::NamedBands;

TEST (ErbBands, EdgesFollowTheErbScaleFrom50HzTo16kHz)
{
    // The scale centre lies halfway along E(f), below the arithmetic middle of the edges.
    struct Case { int band; double lowerHz; double upperHz; double scaleCentreHz; };

    const Case cases[] = {
        { 0, 50.00, 85.40, 67.17 },
        { 12, 941.38, 1089.96, 1013.45 },
        { 33, 14171.65, 16000.00, 15058.52 },
    };

    for (const auto& c : cases)
    {
        EXPECT_NEAR (ErbBands::lowerHz (c.band), c.lowerHz, 0.005) << "band " << c.band;
        EXPECT_NEAR (ErbBands::upperHz (c.band), c.upperHz, 0.005) << "band " << c.band;
        EXPECT_NEAR (ErbBands::centreHz (c.band), 0.5 * (c.lowerHz + c.upperHz), 0.005) << "band " << c.band;
        EXPECT_NEAR (ErbBands::scaleCentreHz (c.band), c.scaleCentreHz, 0.005) << "band " << c.band;
    }

    // Equal width on the ERB scale, contiguous, rising.
    const double width = ErbBands::erbScale (ErbBands::upperHz (0)) - ErbBands::erbScale (ErbBands::lowerHz (0));

    for (int band = 0; band < ErbBands::numBands; ++band)
    {
        EXPECT_NEAR (ErbBands::erbScale (ErbBands::upperHz (band)) - ErbBands::erbScale (ErbBands::lowerHz (band)), width, 1e-9);
        EXPECT_LT (ErbBands::lowerHz (band), ErbBands::upperHz (band));

        if (band > 0)
        {
            EXPECT_DOUBLE_EQ (ErbBands::lowerHz (band), ErbBands::upperHz (band - 1));
        }
    }
}

TEST (ErbBands, BinsAt48kHzWithTheDefaultFft)
{
    const int fftSize = 8192;
    const int binCount = fftSize / 2 + 1;

    const auto band0 = ErbBands::getErbBandBins (0, fftSize, 48000.0, binCount);
    EXPECT_EQ (band0.first, 9);
    EXPECT_EQ (band0.last, 14);
    EXPECT_EQ (band0.centre, 12);
    EXPECT_FALSE (band0.usesCentreOnly());

    const auto band12 = ErbBands::getErbBandBins (12, fftSize, 48000.0, binCount);
    EXPECT_EQ (band12.first, 161);   // 941.38 Hz / 5.859 Hz = 160.7
    EXPECT_EQ (band12.last, 186);    // 1089.96 Hz / 5.859 Hz = 186.0
    EXPECT_EQ (band12.centre, 173);

    const auto band33 = ErbBands::getErbBandBins (33, fftSize, 48000.0, binCount);
    EXPECT_EQ (band33.first, 2419);
    EXPECT_EQ (band33.last, 2730);

    // The bands tile the spectrum: no bin is counted twice.
    for (int band = 1; band < ErbBands::numBands; ++band)
        EXPECT_GT (ErbBands::getErbBandBins (band, fftSize, 48000.0, binCount).first,
                   ErbBands::getErbBandBins (band - 1, fftSize, 48000.0, binCount).last) << "band " << band;
}

TEST (ErbBands, BandNarrowerThanABinFallsBackToItsCentreBin)
{
    // At 44.1 kHz with 1024 points a bin is 43 Hz wide, wider than band 0 (50-85 Hz).
    const auto band0 = ErbBands::getErbBandBins (0, 1024, 44100.0, 513);
    EXPECT_EQ (band0.first, 2);
    EXPECT_EQ (band0.last, 1);
    EXPECT_EQ (band0.centre, 2);
    EXPECT_TRUE (band0.usesCentreOnly());

    double spectrum[513] = {};
    spectrum[1] = 100.0;
    spectrum[2] = 7.0;
    EXPECT_EQ (ErbBands::sumOverBand (spectrum, band0), 7.0);
}

TEST (ErbBands, BinsStayInsideTheSpectrum)
{
    // At 22.05 kHz the top bands lie above Nyquist: they read the last bin, never past it.
    const auto band33 = ErbBands::getErbBandBins (33, 1024, 22050.0, 513);
    EXPECT_TRUE (band33.usesCentreOnly());
    EXPECT_EQ (band33.centre, 512);
    EXPECT_EQ (band33.last, 512);

    // Nonsense arguments give an empty range whose centre is the DC slot.
    for (const auto& bins : { ErbBands::getErbBandBins (-1, 8192, 48000.0, 4097),
                              ErbBands::getErbBandBins (34, 8192, 48000.0, 4097),
                              ErbBands::getErbBandBins (0, 0, 48000.0, 4097),
                              ErbBands::getErbBandBins (0, 8192, 0.0, 4097),
                              ErbBands::getErbBandBins (0, 8192, std::nan (""), 4097),
                              ErbBands::getErbBandBins (0, 8192, 48000.0, 1) })
    {
        EXPECT_TRUE (bins.usesCentreOnly());
        EXPECT_EQ (bins.centre, 0);
    }

    // Bin positions far beyond an int are limited, not overflowed.
    const auto huge = ErbBands::getErbBandBins (0, 1 << 30, 1e-300, 1 << 29);
    EXPECT_EQ (huge.last, (1 << 29) - 1);
    EXPECT_EQ (huge.centre, (1 << 29) - 1);
}

TEST (ErbBands, SumOverBandAddsFirstToLast)
{
    double spectrum[16] = {};
    for (int k = 0; k < 16; ++k)
        spectrum[k] = k;

    EXPECT_EQ (ErbBands::sumOverBand (spectrum, { 3, 5, 4 }), 12.0);
}

TEST (NamedBands, EdgesAndNames)
{
    const float expected[] = { 20, 80, 300, 600, 2000, 5000, 8000, 20000 };

    for (int j = 0; j <= NamedBands::numBands; ++j)
        EXPECT_EQ (NamedBands::edgesHz[(size_t) j], expected[j]);

    EXPECT_STREQ (NamedBands::names[0], "Sub");
    EXPECT_STREQ (NamedBands::names[6], "Air");
}
