#pragma once

#include "editor/PhaseMeterState.h"
#include "editor/SpectrumViewState.h"

class TonvoAudioProcessor;

namespace tonvo::editor
{

// What the two live analysis views read of the main processor, all in one place: the
// views paint only their own state, filled from these once per tick.

/** One tick's readings for the spectrum view: the 32 channel records, the master
    sample peak, analysis and display spectrum, the masking and buildup findings per
    band, the genre, the sample rate, and each reference slot as one hold of the source
    lock sees it, its display spectrum copied when `state` needs a copy of that file.
    Message thread. */
void readSpectrumReadings (TonvoAudioProcessor& processor, const SpectrumViewState& state, SpectrumReadings& readings);

/** The master meters the phase view follows, each read once (atomics, no lock). */
PhaseMeterReading readPhaseMeters (const TonvoAudioProcessor& processor);

} // namespace tonvo::editor
