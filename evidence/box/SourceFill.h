#pragma once

#include "analyzer/MeasurementRecords.h"
#include "analyzer/spectral/ErbBands.h"
#include "evidence/box/BoxSource.h"

#include <cstdint>

namespace tonvo::evidence
{

//==============================================================================
// Writing a producer's numbers into a box source. Every ingest path goes through
// fillSlot, so tier, basis and own validity follow the slot table the same way.

/** True when the producer asserted the slot: its consumer bit is set in the mask, or
    the slot has no bit. */
bool producerAsserted (std::uint64_t validityMask, BoxSlot slot) noexcept;

/** Writes one carried slot: the value, present, the validity given, the slot's tier,
    basis instantaneous for the momentary slots and captureBasis for the others, the
    source's provenance and the slot's own-validity property. */
void fillSlot (BoxSource& source, BoxSlot slot, float value, bool valid, Basis captureBasis) noexcept;

/** Copies an engine record into a source with the given provenance: identity,
    validity mask, every slot the record carries (all but 39, 40 and 45, which are
    cleared), the counts and the four vectors, all of basis capture window (momentary
    and short-term loudness instantaneous). Texts, numbers, transport and
    captureIndependent stay as the caller left them; the ERB vector is not touched. */
void fillSourceFromRecord (BoxSource& source, const analyzer::RealtimeSnapshot& record, Provenance provenance) noexcept;

/** Writes the four vectors every producer carries, all present with the basis and the
    source's provenance: the band fractions and levels asserted by ValidBands, the band
    correlations by ValidPerBandCorrelation, the fingerprint unless it is all zeros. */
void fillSourceVectors (BoxSource& source, std::uint64_t validityMask, const std::array<float, analyzer::NamedBands::numBands>& bandFraction,
                        const std::array<float, analyzer::NamedBands::numBands>& bandDb, const std::array<float, analyzer::CorrelationBands::numBands>& bandCorrelation,
                        const std::array<float, analyzer::FingerprintBands::numBands>& signalFingerprint, Basis basis) noexcept;

/** True unless all 16 values are exactly 0: a fingerprint of zeros was never computed. */
bool fingerprintAsserted (const std::array<float, analyzer::FingerprintBands::numBands>& fingerprint) noexcept;

} // namespace tonvo::evidence
