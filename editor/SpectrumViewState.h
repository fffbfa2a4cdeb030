#pragma once

#include "analyzer/spectral/ErbBands.h"
#include "processor/DisplaySpectrum.h"
#include "processor/state/AnalysisRecords.h"

#include <juce_core/juce_core.h>

#include <array>
#include <cstdint>
#include <vector>

namespace tonvo::editor
{

//==============================================================================
/** Per named band (Sub, Mud, Box, Mid, Presence, Harsh, Air), four rising share
    thresholds of a genre: a master band share above threshold[0] is hot at level 1,
    from threshold[1] on at 2, from threshold[2] at 3 and from threshold[3] at 4. */
struct GenreMaskingThresholds
{
    std::array<std::array<float, tonvo::analyzer::NamedBands::numBands>, 4> threshold {}; ///< [row 0..3][band 0..6]
};

/** The thresholds of a genre: 0.35 / 0.50 / 0.65 / 0.80 in every band, with the cells
    of the genre's family overwritten. Names match exactly ("rock" is no family). */
GenreMaskingThresholds genreMaskingThresholds (const juce::String& genre);

/** The hot level 0..4 of a held master band share against the thresholds, moved one
    up when the band's level (10 log10 share + the master RMS level) is above -6 dB and
    one down (not below 1) when it is below -25 dB. Only with a master RMS level above
    -70 dBFS and a share above 1e-9; a level of 0 stays 0. */
std::int32_t bandHotLevel (float heldShare, const GenreMaskingThresholds& thresholds, int band, float masterRmsDb);

//==============================================================================
/** The file a reference slot holds: its path and the slot's count of loads, so that
    the same path loaded again counts as another file. */
struct ReferenceFileIdentity
{
    juce::String path;
    std::uint32_t loadCount = 0;

    bool operator== (const ReferenceFileIdentity& other) const
    {
        return loadCount == other.loadCount && path == other.path;
    }
};

/** What one tick reads of a reference slot, taken in one hold of the source lock. */
struct SpectrumReferenceReading
{
    bool loaded = false;                   ///< the slot holds decoded audio
    bool analysed = false;                 ///< its analysis is done
    ReferenceFileIdentity file;            ///< the file in the slot
    std::array<float, tonvo::analyzer::NamedBands::numBands> bandShares {}; ///< the analysis' band shares
    float integratedLufs = -70.0f;         ///< the analysis' integrated loudness
    bool spectrumCopied = false;           ///< `spectrum` holds the display spectrum of `file`, copied now
    std::array<float, tonvo::processor::DisplaySpectrum::numBins> spectrum {}; ///< valid only with spectrumCopied
};

/** Everything one tick of the spectrum view reads of the processor. */
struct SpectrumReadings
{
    std::array<tonvo::processor::ChannelMeasurement, 32> channels; ///< per Reader slot
    float masterSamplePeakDb = -70.0f;                      ///< the master's last block, dBFS
    tonvo::processor::AudioAnalysis master;                 ///< the master analysis
    std::array<std::int32_t, tonvo::analyzer::NamedBands::numBands> maskingStates {};          ///< per band, 0..3
    std::array<std::vector<std::int32_t>, tonvo::analyzer::NamedBands::numBands> maskingSlots; ///< per band, the slots involved
    std::array<float, tonvo::analyzer::NamedBands::numBands> maskingSeverity {}; ///< per band, 0 or 0.1..1
    std::array<std::int32_t, tonvo::analyzer::NamedBands::numBands> buildupLevels {}; ///< per band, 0, 2, 3 or 4
    juce::String genre { "Unknown" };                       ///< the selected genre
    std::array<float, tonvo::processor::DisplaySpectrum::numBins> masterSpectrum {}; ///< the master display spectrum
    double sampleRate = 44100.0;                            ///< the processor's rate
    std::array<SpectrumReferenceReading, 3> references;
};

//==============================================================================
/** The finding a band of the Bands view is marked with, the first that applies. */
struct BandFindingMark
{
    enum class Kind { none, masking, buildup, hot };

    Kind kind = Kind::none;
    int segments = 0;            ///< masking: 1..4 stacked segments, more for a higher severity
    juce::uint32 colour = 0;     ///< masking: the segments' colour by their number; else the column wash
    juce::uint32 lineColour = 0; ///< buildup and hot: the line along the column's top
    juce::uint32 tagColour = 0;  ///< buildup and hot: the tag's text (masking: colour brighter(0.35))
};

//==============================================================================
/**
    What the spectrum view shows, as plain data: the held band shares of the Readers
    and the master, the band findings, the held master spectrum and the copied
    reference spectra, and the rows, reference marks and levels of the last tick. The
    view's timer gives it one SpectrumReadings per 66 ms; paint reads only this.

    Peak hold: a share or bin rises at once and falls by 0.93 a tick. A Reader that did
    not publish since the last tick, has gone or is quiet (active RMS at or below -65
    dBFS) drops to 0 at once, and so does the master at a sample peak at or below -65
    dBFS. Shares from the shared block are other processes' bytes: one that is not
    finite counts as 0, and all are limited to 0..1 before the hold.
*/
class SpectrumViewState
{
public:
    static constexpr int numSlots = 32;
    static constexpr int numBands = 7;
    static constexpr int numBins = 1024;
    static constexpr float holdDecay = 0.93f;
    /** The master and channel gate: at or below this they count as silent, dBFS. */
    static constexpr float silenceDb = -65.0f;

    /** The peak hold of one value: `live` when at least `held`, else held x 0.93; a
        live value that is not finite counts as 0. */
    static float peakHold (float held, float live) noexcept;

    /** One tick. */
    void tick (const SpectrumReadings& readings);

    /** True when a reference slot now holding `file` needs its spectrum copied: none
        was copied yet, or the copy came from another file. */
    bool needsReferenceCopy (int reference, const ReferenceFileIdentity& file) const;

    /** The mark of band 0..6: actionable masking before buildup (level 3 or more)
        before hot (level 2 or more). */
    BandFindingMark findingMark (int band) const;

    //==============================================================================
    /** A row of the Bands view: a slot whose Reader gave a record. */
    struct Row
    {
        int slot = 0;            ///< 0..31; its colour is channelColours[slot mod 16]
        juce::String label;      ///< the channel name, or "Ch " and slot + 1
    };

    std::array<std::array<float, tonvo::analyzer::NamedBands::numBands>, 32> channelBandShares {}; ///< held shares per Reader slot
    std::array<float, tonvo::analyzer::NamedBands::numBands> masterBandShares {};                  ///< held shares of the master
    std::array<bool, tonvo::analyzer::NamedBands::numBands> bandMaskingActionable {};              ///< masking state 2 or more
    std::array<std::int32_t, tonvo::analyzer::NamedBands::numBands> bandMaskingState {};           ///< 0 none .. 3 severe
    std::array<float, tonvo::analyzer::NamedBands::numBands> bandMaskingSeverity {}; ///< 0, or 0.1..1
    std::array<std::int32_t, tonvo::analyzer::NamedBands::numBands> bandHotLevel {}; ///< 0..4
    std::array<std::int32_t, tonvo::analyzer::NamedBands::numBands> bandBuildupLevel {}; ///< 0, 2, 3 or 4
    std::array<std::uint32_t, 32> lastPublicationCount {};      ///< per slot, at the last tick
    std::array<std::vector<std::int32_t>, tonvo::analyzer::NamedBands::numBands> bandMaskingSlots;    ///< per band, the slots involved
    std::array<float, tonvo::processor::DisplaySpectrum::numBins> masterSpectrum {};                  ///< held master magnitudes
    std::array<std::array<float, tonvo::processor::DisplaySpectrum::numBins>, 3> referenceSpectra {}; ///< copied reference spectra
    /** referenceSpectra[k] is the spectrum of the file reference slot k holds now. */
    std::array<bool, 3> referenceCopied {};
    /** The file each copy came from. */
    std::array<ReferenceFileIdentity, 3> referenceCopiedFrom;

    std::vector<Row> rows;                                      ///< Reader rows of the last tick
    std::array<bool, 3> referenceAnalysed {};                   ///< per reference slot
    std::array<std::array<float, tonvo::analyzer::NamedBands::numBands>, 3> referenceBandShares {}; ///< per reference slot, limited to 0..1
    std::array<float, 3> referenceLoudness { -70.0f, -70.0f, -70.0f }; ///< integrated, LUFS
    float masterIntegratedLufs = -70.0f;                        ///< of the last master analysis
    bool masterSilent = true;                                   ///< the last tick's master gate
    double sampleRate = 44100.0;                                ///< of the last tick
};

} // namespace tonvo::editor
