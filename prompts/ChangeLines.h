#pragma once

#include "evidence/tolerances/ToleranceTypes.h"
#include "processor/state/AnalysisRecords.h"

#include <string>

namespace tonvo::prompts
{

//==============================================================================
// How one channel's measurements moved between its previous Analyze capture and the
// current one, for the Stem and Full Mix Analyze prompts: one line per measurement that
// moved far enough, with a graded tag such as "DEGRADED_LARGE" that names the direction
// and the size of the move. The tags follow the unrounded change; the printed numbers
// are rounded. All arithmetic is in single precision, as the values are measured (so
// -20.0 to -19.7 dBFS moves a little less than 0.3 dB). The callers put the integrated
// loudness into the records' level (displayLufs) first. Pure functions.

/** Which way a band moved relative to its healthy range. */
enum class BandMove
{
    improved,   ///< it was outside and moved toward the range
    degraded,   ///< it was outside and moved away from it
    changed     ///< it was inside, or the move cannot be judged
};

/** Judged from the previous position only (band level minus active RMS against the
    range), and only with a valid range and both active RMS levels above -68 dBFS. */
BandMove classifyBandMove (float previousBandDb, float previousRmsDb, float currentRmsDb, float change,
                           const evidence::ToleranceRange& range);

/** The Stem prompt's "CHANGES SINCE LAST ANALYZE" block: band, variance, level, peak,
    dynamics, transient, harmonic, width and tail lines, or the no-change line. */
std::string appendStemChangesBlock (const processor::ChannelMeasurement& previous, const processor::ChannelMeasurement& current,
                                    const evidence::BandTolerances& bands);

/** The Full Mix prompt's line for one band of one channel, when it moved by 0.3 dB or more. */
void appendBandChangeLines (const processor::ChannelMeasurement& previous, const processor::ChannelMeasurement& current, std::string& out,
                            const char* label, float previousDb, float currentDb, const evidence::ToleranceRange& range);

/** "  <label>: <previous> -> <current>[ <unit>] (<signed change>)\n" with 1 decimal
    each, when the value moved by at least the threshold. */
void appendGradedChangeLine (std::string& out, const char* label, float previous, float current, float threshold,
                             const char* unit);

} // namespace tonvo::prompts
