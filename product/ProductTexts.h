#pragma once

#include <array>

namespace tonvo::product::texts
{

//==============================================================================
// The fixed lines of the product data source, side by side: the notes it appends when
// a source cannot be read, the reason it files for an unmeasured reference, and the
// master-confidence probe file.

/** The master measurement could not be copied consistently. */
inline constexpr const char* masterTornNote =
    "master: the Measurement Core V2 seqlock read could not obtain a consistent snapshot, so NO master "
    "measurement was ingested. No default was substituted -- a box with no master is a reportable "
    "condition, a box with a torn or invented master is a lie.";

/** The master engine has no accumulated spectrum for this capture. */
inline constexpr const char* masterErbMissingNote =
    "master ERB: no auditory spectrum has been accumulated for this capture. A zeroed array is NOT a flat "
    "spectrum, so the band vector is marked invalid rather than filled.";

/** The accumulated spectrum exists but could not be copied consistently. */
inline constexpr const char* masterErbTornNote =
    "master ERB: the seqlock read could not obtain a consistent accumulated spectrum, so NO master ERB "
    "spectrum was ingested. No default was substituted.";

/** A live Reader slot could not be copied consistently: "chip:" + n + this. */
inline constexpr const char* chipNotePrefix = "chip:";
inline constexpr const char* chipTornNote =
    ": the seqlock read could not obtain a consistent wire snapshot, so this Reader supplied nothing. "
    "No cached value was substituted.";

/** No chip was filed. */
inline constexpr const char* noReaderNote =
    "no external Reader is active, so the box holds no chips. The internal master is not a chip and was "
    "not filed as one.";

/** Why a loaded reference without a retained measurement is filed unmeasured. */
inline constexpr const char* referenceUnmeasuredReason =
    "this reference has no retained MeasurementCoreV2 snapshot. It was either loaded before V2 retention "
    "landed, or restored from a saved project, which replays the legacy AudioAnalysis only. Re-analyze the "
    "reference to give it V2 evidence.";

//==============================================================================
/** The master-confidence probe: file, switch, header, and the line of a failed read
    (after the time). */
inline constexpr const char* d1ProbeFileName = "d1_master_confidence.tsv";
inline constexpr const char* d1ProbeVariable = "TONVO_D1_PROBE";

inline constexpr const char* d1ProbeHeader =
    "# TONVO D1 PROBE -- RealtimeSnapshot as produced, read immediately\n"
    "# before ingestMasterRealtime. Appended, one line per capture.\n"
    "# lowConfidence and confidenceReasonMask are written by buildSnapshot()\n"
    "# and NOT by refreshLiveSnapshot(); this file is how we find out what\n"
    "# actually arrives. confidenceNote is absent by construction --\n"
    "# RealtimeSnapshot carries no strings -- and is derived from the mask.\n"
    "# mask bits: 1 truncated  2 lraPartial  4 under2s  8 mostlySilent  16 fewFrames\n"
    "utc\tgen\tcaptureId\tdurSec\tsamples\tchannels\tspecFrames\tsilenceRatio\tvalidLra\tlra\tlowConfidence\tmask\tmaskDecoded\n";

inline constexpr const char* d1ProbeTornTail = "\tTORN\t-\t-\t-\t-\t-\t-\t-\t-\t-\t-\tseqlock read failed\n";

/** Words of the confidence reason bits 1, 2, 4, 8 and 16, and of none. */
inline constexpr std::array<const char*, 5> d1ProbeMaskWords { "truncated", "lraPartial", "under2s", "mostlySilent", "fewFrames" };
inline constexpr const char* d1ProbeNoMaskBit = "none";

} // namespace tonvo::product::texts
