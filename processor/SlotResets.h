#pragma once

#include "processor/SourceSlots.h"

namespace tonvo::processor
{

//==============================================================================
// What a stem or reference slot forgets when its file changes or its results are
// dropped; the caller holds the source lock.

/** A stem's results: its analysis. */
inline void dropResults (StemSlot& stem)
{
    stem.analysed = false;
    stem.analysis = AudioAnalysis();
}

/** A reference's results: its analysis, display spectrum, tempo, key and the full
    measurement kept for the evidence path. */
inline void dropResults (ReferenceSlot& reference)
{
    reference.analysed = false;
    reference.analysis = AudioAnalysis();
    reference.spectrum.fill (0.0f);
    reference.spectrumValid = false;
    reference.bpm = 0.0f;
    reference.keyName.clear();
    reference.retainedResult = analyzer::MeasurementCoreV2::Snapshot();
    reference.retainedResultValid = false;
}

} // namespace tonvo::processor
