/*
 * Checks the measurement records: the defaults of a Snapshot, the packing of validity bytes into a
 * bit mask, the texts looked up from bits, and the copy from a Snapshot to a RealtimeSnapshot. The
 * first test ties the two records together by requiring equal defaults, and the last relies on
 * that, since a field nobody sets must still compare equal. Byte order and bit order differ for
 * two flags, so the tests treat the bytes and the packed mask as separate forms. Each test builds
 * its own records, so they share no state and run in any order.
 */
#include "analyzer/MeasurementCoreV2.h"

#include <gtest/gtest.h>

#include <cstring>
#include <type_traits>

using tonvo::analyzer::CaptureIdentity;
using tonvo::analyzer::ConfidenceReason;
using tonvo::analyzer::confidenceReasonMessage;
using tonvo::analyzer::makeConfidenceNote;
using tonvo::analyzer::MeasurementCoreV2;
using tonvo::analyzer::packValidityMask;
using tonvo::analyzer::RealtimeSnapshot;
using tonvo::analyzer::toRealtimeSnapshot;
using tonvo::analyzer::validityBitName;
using tonvo::analyzer::ValidityFlags;
using tonvo::analyzer::ValidLevel;
using tonvo::analyzer::ValidLra;
using tonvo::analyzer::ValidPerBandCorrelation;
using tonvo::analyzer::ValidResonance2;

using Snapshot = MeasurementCoreV2::Snapshot;

TEST (MeasurementRecords, DefaultSnapshotHoldsTheSentinels)
{
    const Snapshot s;

    // No byte is set, so a reader that tests the flags first sees nothing as measured, whatever
    // the value fields hold.
    EXPECT_EQ (packValidityMask (s.validityFlags), 0u);
    EXPECT_EQ (s.silenceRatio, 1.0f);
    EXPECT_FALSE (s.lowConfidence);
    // Minus one rather than 0, because 0 is itself a possible sample position.
    EXPECT_EQ (s.identity.transportStartSample, -1);
    EXPECT_EQ (s.identity.transportEndSample, -1);

    // Exact comparison is fine here: -120 has an exact float representation and no arithmetic
    // touches it.
    for (float level : { s.samplePeakDb, s.truePeakDb, s.activeRmsDb, s.wholeRmsDb, s.momentaryLufs,
                         s.shortTermLufs, s.integratedLufs, s.loudestShortTermLufs,
                         s.quietestShortTermLufs, s.noiseFloorDb })
        EXPECT_EQ (level, -120.0f);

    for (float db : s.bandDb)
        EXPECT_EQ (db, -120.0f);

    // Correlation starts at 1, the value of two identical channels, so an unmeasured band does not
    // look like a phase problem.
    for (float c : s.bandCorrelation)
        EXPECT_EQ (c, 1.0f);

    EXPECT_EQ (s.stereoCorrelation, 1.0f);
    EXPECT_EQ (s.oddEvenRatio, 1.0f);

    // The string-free twin starts from the same values.
    EXPECT_EQ (toRealtimeSnapshot (s), RealtimeSnapshot {});
}

TEST (MeasurementRecords, PackingSwapsTheLastTwoFlagBytes)
{
    // One byte at a time, so a flag that lands on the wrong bit is named by its index in the
    // failure message.
    for (std::size_t byte = 0; byte < ValidityFlags::size; ++byte)
    {
        std::array<std::uint8_t, ValidityFlags::size> bytes {};
        bytes[byte] = 1;
        // Bytes 0 to 17 keep their index as bit number. Byte 18 goes to bit 19 (1 << 19 = 524288)
        // and byte 19 to bit 18 (1 << 18 = 262144).
        const auto expected = byte == 18 ? 524288ull : byte == 19 ? 262144ull : 1ull << byte;
        EXPECT_EQ (packValidityMask (ValidityFlags::fromBytes (bytes)), expected) << "byte " << byte;
    }

    // The same swap seen through the named fields: each must reach the enumerator of its own name,
    // although the byte positions of these two run the other way round.
    ValidityFlags flags;
    flags.validResonance2 = 1;
    EXPECT_EQ (packValidityMask (flags), (std::uint64_t) ValidResonance2);

    flags = {};
    flags.validPerBandCorrelation = 7;  // any non-zero byte counts as set
    EXPECT_EQ (packValidityMask (flags), (std::uint64_t) ValidPerBandCorrelation);

    // With twenty flags set the mask is bits 0 to 19, which is 1048575. A missing swap would not
    // show here, as both swapped bits are set; the loop above catches that.
    std::array<std::uint8_t, ValidityFlags::size> all;
    all.fill (1);
    EXPECT_EQ (packValidityMask (ValidityFlags::fromBytes (all)), (1ull << 20) - 1);
}

TEST (MeasurementRecords, ValidityBitsAreNamedByTheirEnumerators)
{
    EXPECT_STREQ (validityBitName (ValidLevel), "ValidLevel");
    EXPECT_STREQ (validityBitName (ValidPerBandCorrelation), "ValidPerBandCorrelation");
    EXPECT_STREQ (validityBitName (ValidResonance2), "ValidResonance2");
    // A name belongs to exactly one known bit. Two bits together, the first bit past the twenty
    // flags, and no bit at all give an empty string rather than a null pointer, which EXPECT_STREQ
    // would tell apart.
    EXPECT_STREQ (validityBitName (ValidLevel | ValidLra), "");
    EXPECT_STREQ (validityBitName (1ull << 20), "");
    EXPECT_STREQ (validityBitName (0), "");
}

TEST (MeasurementRecords, ConfidenceNoteJoinsTheMessagesInBitOrder)
{
    EXPECT_EQ (makeConfidenceNote (0), "");
    // 4 is bit 2 and 16 is bit 4, so the messages come out in that order, with "; " between them
    // and none at the ends.
    EXPECT_EQ (makeConfidenceNote (4 | 16), "capture under 2 seconds; too few spectral frames");
    EXPECT_EQ (makeConfidenceNote (31),
               "capture exceeded the analyser's stored-event limit, so distribution metrics describe only "
               "the earlier part of it; "
               "loudness range measured over a partial capture; it describes this excerpt, not the whole programme; "
               "capture under 2 seconds; capture mostly silent; too few spectral frames");
    // 32 and 64 lie above the highest reason bit, 16. They must add neither text nor a stray
    // separator.
    EXPECT_EQ (makeConfidenceNote (8 | 32 | 64), "capture mostly silent") << "bits beyond the five reasons are ignored";

    EXPECT_STREQ (confidenceReasonMessage (ConfidenceReason::mostlySilent), "capture mostly silent");
}

TEST (MeasurementRecords, AssigningAnIdentityReplacesOnlyTheHead)
{
    // Both values differ from the defaults, so an assignment that rebuilt the whole snapshot from
    // the identity would reset them and fail below.
    Snapshot s;
    s.integratedLufs = -14.0f;
    s.confidenceNote = "note";

    CaptureIdentity id;
    id.captureId = 7;
    id.sourceId = "master";
    id.transportStartSample = 480;
    s = id;

    EXPECT_EQ (s.identity, id);
    EXPECT_EQ (s.integratedLufs, -14.0f);
    EXPECT_EQ (s.confidenceNote, "note");
}

TEST (MeasurementRecords, RealtimeSnapshotIsPlainData)
{
    // Copying by memcpy is defined only for trivially copyable types, so a string or vector member
    // added to the record stops the build here.
    static_assert (std::is_trivially_copyable_v<RealtimeSnapshot>);

    RealtimeSnapshot a;
    a.integratedLufs = -9.5f;
    a.signalFingerprint[15] = 0.25f;
    RealtimeSnapshot b;
    std::memcpy (&b, &a, sizeof (a));
    EXPECT_EQ (a, b);
}

TEST (MeasurementRecords, ToRealtimeSnapshotCarriesEveryField)
{
    struct FloatField { float Snapshot::* from; float RealtimeSnapshot::* to; };
    // Each row pairs a source field with its twin. A new float field needs a row: without one both
    // sides keep equal defaults, and a forgotten copy would pass unnoticed.
    const FloatField floats[] = {
        { &Snapshot::durationSec, &RealtimeSnapshot::durationSec },
        { &Snapshot::samplePeakDb, &RealtimeSnapshot::samplePeakDb },
        { &Snapshot::truePeakDb, &RealtimeSnapshot::truePeakDb },
        { &Snapshot::activeRmsDb, &RealtimeSnapshot::activeRmsDb },
        { &Snapshot::wholeRmsDb, &RealtimeSnapshot::wholeRmsDb },
        { &Snapshot::momentaryLufs, &RealtimeSnapshot::momentaryLufs },
        { &Snapshot::shortTermLufs, &RealtimeSnapshot::shortTermLufs },
        { &Snapshot::integratedLufs, &RealtimeSnapshot::integratedLufs },
        { &Snapshot::lra, &RealtimeSnapshot::lra },
        { &Snapshot::shortTermLevelRange, &RealtimeSnapshot::shortTermLevelRange },
        { &Snapshot::loudestShortTermLufs, &RealtimeSnapshot::loudestShortTermLufs },
        { &Snapshot::quietestShortTermLufs, &RealtimeSnapshot::quietestShortTermLufs },
        { &Snapshot::crestFactorDb, &RealtimeSnapshot::crestFactorDb },
        { &Snapshot::dynamicRangeVariance, &RealtimeSnapshot::dynamicRangeVariance },
        { &Snapshot::transientIndexDb, &RealtimeSnapshot::transientIndexDb },
        { &Snapshot::transientLevelDb, &RealtimeSnapshot::transientLevelDb },
        { &Snapshot::attackTimeMs, &RealtimeSnapshot::attackTimeMs },
        { &Snapshot::decayTimeMs, &RealtimeSnapshot::decayTimeMs },
        { &Snapshot::lastAttackTimeMs, &RealtimeSnapshot::lastAttackTimeMs },
        { &Snapshot::lastDecayTimeMs, &RealtimeSnapshot::lastDecayTimeMs },
        { &Snapshot::spectralSlopeDbPerOct, &RealtimeSnapshot::spectralSlopeDbPerOct },
        { &Snapshot::spectralFlatness, &RealtimeSnapshot::spectralFlatness },
        { &Snapshot::sibilanceRatio, &RealtimeSnapshot::sibilanceRatio },
        { &Snapshot::noiseFloorDb, &RealtimeSnapshot::noiseFloorDb },
        { &Snapshot::silenceRatio, &RealtimeSnapshot::silenceRatio },
        { &Snapshot::stereoCorrelation, &RealtimeSnapshot::stereoCorrelation },
        { &Snapshot::stereoWidth, &RealtimeSnapshot::stereoWidth },
        { &Snapshot::lrImbalanceDb, &RealtimeSnapshot::lrImbalanceDb },
        { &Snapshot::monoFoldLossDb, &RealtimeSnapshot::monoFoldLossDb },
        { &Snapshot::dcOffset, &RealtimeSnapshot::dcOffset },
        { &Snapshot::pitchHz, &RealtimeSnapshot::pitchHz },
        { &Snapshot::pitchConfidence, &RealtimeSnapshot::pitchConfidence },
        { &Snapshot::pitchStabilityCents, &RealtimeSnapshot::pitchStabilityCents },
        { &Snapshot::pitchCoverage, &RealtimeSnapshot::pitchCoverage },
        { &Snapshot::thdPercent, &RealtimeSnapshot::thdPercent },
        { &Snapshot::oddEvenRatio, &RealtimeSnapshot::oddEvenRatio },
        { &Snapshot::resonance1Hz, &RealtimeSnapshot::resonance1Hz },
        { &Snapshot::resonance1Db, &RealtimeSnapshot::resonance1Db },
        { &Snapshot::resonance1Q, &RealtimeSnapshot::resonance1Q },
        { &Snapshot::resonance2Hz, &RealtimeSnapshot::resonance2Hz },
        { &Snapshot::resonance2Db, &RealtimeSnapshot::resonance2Db },
        { &Snapshot::resonance2Q, &RealtimeSnapshot::resonance2Q },
        { &Snapshot::wetnessTailDb, &RealtimeSnapshot::wetnessTailDb },
    };

    Snapshot s;
    RealtimeSnapshot expected;
    float value = 1.5f;

    // Every field gets its own number, 1.5, 2.5 and so on up to 43.5, so two fields crossed in the
    // conversion cannot compare equal. These halves are exact in float.
    for (const auto& f : floats)
    {
        s.*f.from = value;
        expected.*f.to = value;
        value += 1.0f;
    }

    // Captures value by reference to carry the count on through the arrays. It adds before
    // storing, so the first element gets 45.5 and no number repeats.
    auto fillArray = [&value] (auto& a, auto& b)
    {
        for (std::size_t i = 0; i < a.size(); ++i)
            a[i] = b[i] = (value += 1.0f);
    };
    fillArray (s.bandFraction, expected.bandFraction);
    fillArray (s.bandDb, expected.bandDb);
    fillArray (s.bandCorrelation, expected.bandCorrelation);
    fillArray (s.signalFingerprint, expected.signalFingerprint);

    // The numbers are too large for narrower types, so a copy that lost the upper half would show.
    // The source name has no counterpart below because the twin holds no strings.
    s.identity = { 0x1122334455667788ull, 0x99aabbccu, 4, "master", 1234567890123ll, 1234567990123ll };
    expected.captureId = 0x1122334455667788ull;
    expected.generation = 0x99aabbccu;
    expected.sourceKind = 4;
    expected.transportStartSample = 1234567890123ll;
    expected.transportEndSample = 1234567990123ll;
    s.sampleRate = expected.sampleRate = 96000.0;
    s.numChannels = expected.numChannels = 2;
    // Five thousand million does not fit in 32 bits, so a narrowed counter would fail.
    s.sampleCount = expected.sampleCount = 5000000000ull;
    s.attackUsableCount = expected.attackUsableCount = 11;
    s.attackFloorLimitedCount = expected.attackFloorLimitedCount = 12;
    s.spectralFrames = expected.spectralFrames = 13;
    s.clipping = expected.clipping = true;
    s.truePeakClip = expected.truePeakClip = true;
    s.lowConfidence = expected.lowConfidence = true;
    // 20 is 4 + 16, the same two reasons the note on the next line spells out. The mask crosses
    // over, the text does not.
    s.confidenceReasonMask = expected.confidenceReasonMask = 20;
    s.confidenceNote = "capture under 2 seconds; too few spectral frames";

    // Flags byte for byte, never repacked: only byte 18 set stays byte 18.
    s.validityFlags.validResonance2 = 1;
    s.validityFlags.validLevel = 1;
    expected.validityFlags = s.validityFlags;

    const auto r = toRealtimeSnapshot (s);
    EXPECT_EQ (r, expected);
    // Checked by index as well as by equality: a conversion that went through the packed mask
    // would move this flag from byte 18 to 19.
    EXPECT_EQ (r.validityFlags.bytes()[18], 1);
    EXPECT_EQ (r.validityFlags.bytes()[19], 0);
}
