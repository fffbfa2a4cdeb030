#pragma once

#include "processor/MasterAudioPath.h"
#include "processor/ReportTolerances.h"
#include "processor/SourceSlots.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <cstdint>
#include <optional>
#include <vector>

namespace tonvo::processor
{

class SessionState;
class SourceLibrary;

//==============================================================================
/** The texts the prompts get when the user works from stem files: the loaded stems
    summed into one stereo mix and analysed as "Full Mix", and every stem analysed again
    with its own stem type's tolerances; both end with the cross-stem report.

    The analysed window starts at the host's transport position. That position counts
    samples at the host's rate, so it is converted to each buffer's own rate first:
    otherwise a stem or mix at another rate would be measured at the wrong place in the
    song, not where the user is playing.

    Threads: any thread (background jobs of the editor and the chat). The source library
    is asked only to copy the stems' audio pointers out and to store fresh analyses back,
    so the editor, the state writer and the file loaders never wait for an analysis. A
    fresh analysis is stored only while its slot still holds the audio it was measured
    from.
*/
struct MixAndStemsReports
{
    /** What the texts read: the slots, the session (whose genre and skill the analyses
        are made for), where the host is and the tolerances. */
    struct Sources
    {
        SourceLibrary& sources;
        const SessionState& session;
        HostPosition host;
        const ReportTolerances& tolerances;
    };

    /** The full-mix text with the loudness range the mix measured. */
    struct FullMixText
    {
        juce::String text;
        std::optional<float> mixLra;    ///< none when no mix was analysed
    };

    /** The full-mix text: heading, the mix's block, then the cross-stem report; "No stems
        loaded." without a stem. */
    static FullMixText buildFullMixAnalysisText (const Sources& from);

    /** The stems text: heading, one block per loaded stem (its fresh analysis stored in
        its slot), then the cross-stem report. */
    static juce::String buildStemsAnalysisText (const Sources& from);

    /** The cross-stem report over the slots' stored analyses. */
    static juce::String crossStemReport (const SourceLibrary& sources);

    /** The stems summed into one stereo source at the highest of their rates, each stem
        resampled to it by linear interpolation (a mono stem feeds both channels), with no
        gain, for as long as the longest stem lasts at that rate. Read block by block
        like the stems themselves, so a mix of long stems needs no memory for its
        samples. Without a stem that has samples, channels and a rate: a source of no
        samples at rate 0. The reading fails when a stem's does. */
    static SharedSourceAudio mixStems (const std::vector<SharedSourceAudio>& stems);

    /** A host timeline position (samples at the host's rate) as samples at another rate;
        a position before the timeline's start counts as its start. */
    static std::int64_t positionAtRate (std::int64_t hostPosition, double hostRate, double rate) noexcept;
};

} // namespace tonvo::processor
