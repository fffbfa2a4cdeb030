#pragma once

#include <cstdint>
#include <vector>

namespace tonvo::analyzer
{

//==============================================================================
/** Per-frame fundamental estimation and harmonic measurement of the engine.

    For every accepted spectral frame it finds one fundamental by a weighted sum of
    the log powers of its first five harmonics, rates the frame's confidence from the
    fundamental's peak-to-mean ratio and the frame's spectral flatness (none when the
    fundamental's own bins carry nothing, as for a tone above the range), and for
    confident frames measures the first five harmonics (THD and the odd/even balance).
    The take-long sums give the pitch and harmonic results of a snapshot.

    The lists of per-frame values exist for their limits only: once one is full the
    sums it governs stop counting, so that prepare can reserve everything and the
    audio thread never allocates.
*/
class PitchTracker
{
public:
    /** Sizes the tracker for a spectrum of fftSize / 2 + 1 bins and reserves its lists
        (capacitySeconds x 30 + 64 entries, at least 60). */
    void prepare (double sampleRate, int fftSize, float pitchMinHz, float pitchMaxHz, int capacitySeconds);

    /** Clears the sums and lists for a new take. */
    void reset() noexcept;

    /** Analyses one accepted frame: power holds the frame's bin powers (|L|^2 + |R|^2) / 2
        for the prepared bin count, largestPower their largest value and frameFlatness
        the frame's spectral flatness between 50 Hz and min(0.49 x rate, 16 kHz). */
    void analyseFrame (const double* power, double largestPower, double frameFlatness) noexcept;

    //==============================================================================
    /** The take's pitch and harmonic results. */
    struct Results
    {
        float pitchHz = 0.0f;              ///< mean fundamental of the pitched frames
        float pitchConfidence = 0.0f;      ///< mean confidence of the pitched frames
        float pitchStabilityCents = 0.0f;  ///< standard deviation of the fundamental in cents
        float pitchCoverage = 0.0f;        ///< share of accepted frames that were pitched
        bool validPitch = false;           ///< coverage, confidence and stability pass their gates
        float thdPercent = 0.0f;           ///< mean THD of the harmonic frames
        float oddEvenRatio = 1.0f;         ///< mean odd/even harmonic balance of the harmonic frames
        bool validThd = false;             ///< the pitch is valid, coverage >= 0.5 and more than 2 harmonic frames
    };

    /** The results over the given number of accepted frames. */
    Results getResults (std::uint32_t acceptedFrames) const noexcept;

    /** Number of frames counted as pitched. */
    std::uint32_t getPitchedFrames() const noexcept { return pitchedFrames; }

    /** Number of frames whose harmonics were measured. */
    std::uint32_t getHarmonicFrames() const noexcept { return harmonicFrames; }

    /** True when a per-frame list reached its limit, so later frames were not counted. */
    bool reachedListLimit() const noexcept { return listLimitReached; }

private:
    double binHz = 1.0;
    int binCount = 0;
    float minHz = 45.0f;
    float maxHz = 2000.0f;
    std::size_t listLimit = 0;

    std::vector<double> logPower;   // per-frame scratch: ln(max(floor, P) + 1e-30)
    std::vector<float> fundamentals, confidences, thds, oddEvens;

    std::uint32_t pitchedFrames = 0;
    std::uint32_t harmonicFrames = 0;
    double sumFundamental = 0.0, sumFundamentalSquared = 0.0, sumConfidence = 0.0;
    double sumThd = 0.0, sumOddEven = 0.0;
    bool listLimitReached = false;

    void measureHarmonics (const double* power, double fundamentalBin) noexcept;
};

} // namespace tonvo::analyzer
