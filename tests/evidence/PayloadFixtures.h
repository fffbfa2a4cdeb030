#pragma once

#include "tests/evidence/BoxBuilder.h"

#include <limits>
#include <string>
#include <vector>

namespace tonvo::test
{

//==============================================================================
/*  Boxes whose payloads the snapshot tests look at, named, so that the JSON oracle
    can check every one of them as strict JSON.
*/

/** The full-mix box with a measured reference 1, an unmeasured reference 2 and a
    buildup finding. */
inline evidence::EvidenceBox fullPayloadBox()
{
    return BoxBuilder().fullMix().reference (1).unmeasuredReference (2, "no retained snapshot")
               .buildup ({ buildupIn (1), buildupIn (2) }).sealed();
}

/** A chip whose name holds a double quote, control bytes, a backslash, a tab, DEL and
    a multi-byte character. */
inline evidence::EvidenceBox oddTextBox()
{
    return BoxBuilder().master().chip (1, { .name = "Kick \"A\"\x01\r\x1b\\\t\x7f \xc3\xa9" }).sealed();
}

/** Numbers no JSON can hold: NaN and infinities in a chip's scalar, band vector and
    age, in masking and buildup fields, in the calibrations and the genre envelope. */
inline evidence::EvidenceBox nonFiniteBox()
{
    constexpr auto nan = std::numeric_limits<float>::quiet_NaN();
    constexpr auto inf = std::numeric_limits<float>::infinity();

    auto wire = chipWire (1, 7);
    wire.stereo_correlation = nan;
    wire.band_db[2] = inf;
    auto lease = readerLease (true);
    lease.ageMs = std::numeric_limits<double>::infinity();

    auto masking = maskingBetween (1, 2);
    masking.audibilityMarginDb = nan;
    auto buildup = buildupIn (1);
    buildup.contributors[0].share = -inf;

    BoxBuilder b;
    b.master().masterErb().chipFrom (1, wire, "Odd", lease).chip (2).masking ({ masking }).buildup ({ buildup });
    b.box().relationships.maskingCalibration.smrDb = inf;
    b.box().relationships.genreUpperDb[0] = nan;
    return b.sealed();
}

/** A master at -18.5 LUFS momentary with ValidLoudness, 48 kHz. */
inline evidence::EvidenceBox goldenMasterBox()
{
    auto record = masterRecord (7);
    record.momentaryLufs = -18.5f;
    return BoxBuilder().masterFrom (record).sealed();
}

/** Fields held outside the slots: a sample count no f32 holds, an all-zero
    fingerprint, confidence reasons, no master ERB spectrum; chip 3 asserts its attack,
    chip 4 carries no attack counts. */
inline evidence::EvidenceBox dedicatedFieldsBox()
{
    auto record = masterRecord (7, measuredBits | analyzer::ValidAttack);
    record.sampleCount = 8589934593ull;   // 2^33 + 1
    record.signalFingerprint.fill (0.0f);
    record.confidenceReasonMask = 4 | 16;

    auto uncounted = chipWire (4, 7);
    uncounted.attack_usable_count = 0xffffffffu;   // all ones on the wire: no count was read

    return BoxBuilder().masterFrom (record).chip (3, { .validity = measuredBits | analyzer::ValidAttack })
               .chipFrom (4, uncounted, "Snare").sealed();
}

/** A master of the previous capture, chips 5 and 2, a measured reference 3 and a
    loaded, unmeasured reference 1. */
inline evidence::EvidenceBox mixedSourcesBox()
{
    BoxBuilder b (8);
    b.chip (5).reference (3).unmeasuredReference (1).chip (2).master ({ .generation = 7 });
    return b.sealed();
}

/** Every named box the snapshot tests build. */
inline std::vector<std::pair<std::string, evidence::EvidenceBox>> namedPayloadBoxes()
{
    return {
        { "full payload", fullPayloadBox() },
        { "odd texts", oddTextBox() },
        { "non-finite numbers", nonFiniteBox() },
        { "golden master", goldenMasterBox() },
        { "dedicated fields", dedicatedFieldsBox() },
        { "mixed sources", mixedSourcesBox() },
        { "stale sources", BoxBuilder (8).master ({ .generation = 7 }).chip (2, { .leaseFresh = false }).sealed() },
    };
}

} // namespace tonvo::test
