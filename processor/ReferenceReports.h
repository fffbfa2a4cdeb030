#pragma once

#include "analyzer/spectral/ErbBands.h"
#include "processor/DisplaySpectrum.h"
#include "processor/state/AnalysisRecords.h"
#include "processor/ReportTolerances.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <array>
#include <optional>
#include <string>

namespace tonvo::processor
{

//==============================================================================
// The reference tracks' texts and the spectrum their views show.

/** The averaged display spectrum of a reference: 1024 magnitudes of 2048-point FFTs. */
using ReferenceSpectrum = std::array<float, tonvo::processor::DisplaySpectrum::numBins>;

/** Width of one display spectrum bin in Hz (21.5 for a rate not above 0). */
double referenceBinWidth (double sampleRate) noexcept;

/** The sum of the squared bins from trunc(low / width) (at least 1) to trunc(high / width)
    (at most 1023); 0 when the range holds no bin. A bin on a band edge counts in both bands. */
float bandPowerSum (const ReferenceSpectrum& spectrum, double binWidth, double lowHz, double highHz) noexcept;

class SessionState;
class SourceLibrary;

//==============================================================================
/** The reference operations of the processor: one reference's analysis block (with
    the display spectrum and band shares its views show) and the "REFERENCE TRACKS"
    section of every loaded reference, shifted to a loudness anchor or at its real
    delivery loudness.

    Threads: any thread, concurrently with the message thread and each other. The source
    library is asked only to copy a slot's audio pointer and results out and to store
    new results back; the analysis, tempo, key and spectrum run outside its lock, made
    for the session's genre and skill. Results are
    stored only while the slot still holds the audio they were measured from, so a file
    loaded meanwhile never receives another file's analysis. Two calls for the same
    unanalysed slot may both analyse it; the later store wins.
*/
struct ReferenceReports
{
    /** The analysis block of reference index 0..2 (analysing it first when needed), or
        empty for another index or an unloaded slot. */
    static juce::String analyzeReference (SourceLibrary& sources, const SessionState& session, int index,
                                          const ReportTolerances& tolerances);

    /** Every loaded reference's block under the heading and the notice that fits the
        anchor (LUFS; 0 for none); empty when no reference is loaded. */
    static juce::String buildReferenceTracksSection (SourceLibrary& sources, const SessionState& session,
                                                     float loudnessAnchor, const ReportTolerances& tolerances);

    /** The display spectrum of a buffer (its channels mixed to mono), or nothing with
        fewer than 2048 samples. */
    static std::optional<ReferenceSpectrum> displaySpectrum (const juce::AudioBuffer<float>& audio);

    /** The seven named band shares of a display spectrum at the rate. */
    static std::array<float, analyzer::NamedBands::numBands> bandShares (const ReferenceSpectrum& spectrum, double sampleRate);

    /** The analysis with its loudness, level and band readings moved by the distance from
        its integrated loudness to the anchor; unchanged for an anchor of 0 or an
        integrated loudness at or below -69 LUFS (not measured). */
    static AudioAnalysis shiftedToAnchor (AudioAnalysis analysis, float loudnessAnchor);

    /** "Ref " and the number, then " (" note ")" when the note is not empty. */
    static juce::String title (int number, const juce::String& note);

    /** The section around the references' blocks: heading, then the notice for the anchor. */
    static std::string sectionOpening (float loudnessAnchor);
};

} // namespace tonvo::processor
