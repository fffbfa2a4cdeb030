/*
 * Holds the field and slot tables of the evidence box against hand-written copies, and checks how
 * ScalarValue turns a float into a typed value and into text. Two numberings meet here: payload
 * fields 0 to 49, looked up with scalarFieldInfo, and slots 0 to 50, looked up with slotInfo.
 * slotForCatalogueField leads from the first to the second and gives 51 for a field without a
 * slot. A field has a producer bit and a slot a consumer bit, and the two can differ. The lookups
 * are also called with numbers past either end, where they must answer with an "unknown" row.
 */
#include "evidence/box/BoxFieldCatalogue.h"
#include "evidence/box/ScalarValue.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

using tonvo::evidence::Basis;
using tonvo::evidence::BoxSlot;
using tonvo::evidence::boxSlotCount;
using tonvo::evidence::FieldKind;
using tonvo::evidence::FieldType;
using tonvo::evidence::Provenance;
using tonvo::evidence::ScalarValue;
using tonvo::evidence::Tier;

using namespace tonvo::evidence;

namespace
{
    // The engine has a global validityBitName of its own ("" for no bit).
    const char* bitName (std::uint64_t bit) { return tonvo::evidence::validityBitName (bit); }

    // The tables as they are written down for people: every bit, type and kind by its
    // text, so a slip in an enumerator or a name function shows as a mismatch.
    struct ExpectedField
    {
        const char* name;
        const char* unit;
        const char* type;
        // Producer bit as text. "none" stands for a bit value of 0, so the catalogue names no
        // validity bit for such a field.
        const char* bit;
        const char* kind;
        // Slots follow another order than the rows: row 0, sample_rate, sits in slot 41, while row
        // 5, sample_peak_db, sits in slot 0.
        int slot;   // 51: held in a member of its own
    };

    // The position of a row is its payload index, because the test compares row i with
    // scalarFieldInfo (i). A row put in or moved shifts the expectation of each row after it.
    const ExpectedField expectedFields[] = {
        { "sample_rate",                "Hz",     "f64",  "none",                  "bookkeeping", 41 },
        { "num_channels",               "count",  "i32",  "none",                  "bookkeeping", 42 },
        { "sample_count",               "count",  "i64",  "none",                  "bookkeeping", 43 },
        { "duration_sec",               "s",      "f32",  "none",                  "bookkeeping", 44 },
        { "spectral_frames",            "count",  "i32",  "none",                  "quality",     46 },
        { "sample_peak_db",             "dBFS",   "f32",  "ValidLevel",            "measurement", 0 },
        { "true_peak_db",               "dBTP",   "f32",  "ValidTruePeak",         "measurement", 1 },
        { "active_rms_db",              "dBFS",   "f32",  "ValidLevel",            "measurement", 2 },
        { "whole_rms_db",               "dBFS",   "f32",  "ValidLevel",            "measurement", 3 },
        { "silence_ratio",              "0..1",   "f32",  "ValidLevel",            "measurement", 20 },
        { "integrated_lufs",            "LUFS",   "f32",  "ValidLoudness",         "measurement", 6 },
        { "momentary_lufs",             "LUFS",   "f32",  "none",                  "measurement", 4 },
        { "short_term_lufs",            "LUFS",   "f32",  "none",                  "measurement", 5 },
        { "lra",                        "LU",     "f32",  "ValidLra",              "measurement", 7 },
        { "short_term_level_range",     "LU",     "f32",  "ValidLra",              "measurement", 8 },
        { "loudest_short_term_lufs",    "LUFS",   "f32",  "ValidLra",              "measurement", 9 },
        { "quietest_short_term_lufs",   "LUFS",   "f32",  "ValidLra",              "measurement", 10 },
        { "crest_factor_db",            "dB",     "f32",  "ValidDynamics",         "measurement", 11 },
        { "dynamic_range_variance",     "dB",     "f32",  "ValidTransient",        "measurement", 12 },
        { "transient_index_db",         "dB",     "f32",  "ValidTransient",        "measurement", 13 },
        { "attack_time_ms",             "ms",     "f32",  "ValidAttack",           "measurement", 14 },
        { "decay_time_ms",              "ms",     "f32",  "ValidDecay",            "measurement", 15 },
        { "attack_usable_count",        "count",  "i32",  "none",                  "quality",     51 },
        { "attack_floor_limited_count", "count",  "i32",  "none",                  "quality",     51 },
        { "spectral_slope_db_per_oct",  "dB/oct", "f32",  "ValidSpectralSlope",    "measurement", 16 },
        { "spectral_flatness",          "0..1",   "f32",  "ValidSpectralFlatness", "measurement", 17 },
        { "sibilance_ratio",            "0..1",   "f32",  "ValidSibilance",        "measurement", 18 },
        { "noise_floor_db",             "dBFS",   "f32",  "ValidNoiseFloor",       "measurement", 19 },
        { "stereo_correlation",         "-1..1",  "f32",  "ValidStereo",           "measurement", 21 },
        { "stereo_width",               "0..2",   "f32",  "ValidStereo",           "measurement", 22 },
        { "lr_imbalance_db",            "dB",     "f32",  "ValidStereo",           "measurement", 23 },
        { "mono_fold_loss_db",          "dB",     "f32",  "ValidStereo",           "measurement", 24 },
        { "dc_offset",                  "0..1",   "f32",  "ValidStereo",           "measurement", 25 },
        { "pitch_hz",                   "Hz",     "f32",  "ValidPitch",            "measurement", 26 },
        { "pitch_stability_cents",      "cents",  "f32",  "ValidPitch",            "measurement", 28 },
        { "pitch_confidence",           "0..1",   "f32",  "none",                  "confidence",  27 },
        { "pitch_coverage",             "0..1",   "f32",  "none",                  "quality",     29 },
        { "thd_percent",                "%",      "f32",  "ValidThd",              "measurement", 30 },
        { "odd_even_ratio",             "ratio",  "f32",  "ValidThd",              "measurement", 31 },
        { "resonance1_hz",              "Hz",     "f32",  "ValidResonance",        "measurement", 32 },
        { "resonance1_db",              "dB",     "f32",  "ValidResonance",        "measurement", 33 },
        { "resonance1_q",               "Q",      "f32",  "ValidResonance",        "measurement", 34 },
        { "resonance2_hz",              "Hz",     "f32",  "ValidResonance2",       "measurement", 35 },
        { "resonance2_db",              "dB",     "f32",  "ValidResonance2",       "measurement", 36 },
        { "resonance2_q",               "Q",      "f32",  "ValidResonance2",       "measurement", 37 },
        { "wetness_tail_db",            "dB",     "f32",  "ValidWetness",          "measurement", 38 },
        { "clipping",                   "bool",   "bool", "ValidLevel",            "flag",        47 },
        { "true_peak_clip",             "bool",   "bool", "ValidTruePeak",         "flag",        48 },
        { "low_confidence",             "bool",   "bool", "none",                  "flag",        49 },
        { "confidence_reason_mask",     "bits",   "u32",  "none",                  "quality",     51 },
    };

    // One row per slot, with the position in the array as the slot number. The bit here is the
    // consumer bit, which the field table may show as "none": momentary_lufs has no producer bit
    // but is gated by ValidLoudness as slot 4.
    struct ExpectedSlot
    {
        const char* name;
        const char* unit;
        const char* bit;
        // Compared with slotGroup as a plain number, 0 to 11.
        int group;
        // Expected answer of slotHasOwnValidity. Having a consumer bit does not settle it:
        // pitch_confidence is gated by ValidPitch and still has false here.
        bool own;
        // True for slots 13, 39 and 40. It is independent of the own column, since slot 13 has
        // both set and the other two have just this one.
        bool diagnostic;
        // True for the momentary and short-term loudness, slots 4 and 5.
        bool instantaneous;
    };

    // Group numbers as slotGroup returns them. 10 is left out because no slot belongs to that
    // group, which SlotsByGroup checks as well.
    constexpr int L = 0, Dy = 1, Tr = 2, Sp = 3, Spc = 4, Res = 5, Pi = 6, Ha = 7, St = 8, No = 9, Bk = 11;

    // Slots 39, 40, 45 and 50 are not reached from any payload field. The other 47 slots take one
    // field each, and with the three fields held outside the slots that makes the 50 rows of the
    // field table.
    const ExpectedSlot expectedSlots[] = {
        { "sample_peak_db",            "dBFS",   "ValidLevel",            L,   true,  false, false },
        { "true_peak_db",              "dBTP",   "ValidTruePeak",         L,   true,  false, false },
        { "active_rms_db",             "dBFS",   "ValidLevel",            L,   true,  false, false },
        { "whole_rms_db",              "dBFS",   "ValidLevel",            L,   true,  false, false },
        { "momentary_lufs",            "LUFS",   "ValidLoudness",         L,   false, false, true },
        { "short_term_lufs",           "LUFS",   "ValidLoudness",         L,   false, false, true },
        { "integrated_lufs",           "LUFS",   "ValidLoudness",         L,   true,  false, false },
        { "lra",                       "LU",     "ValidLra",              Dy,  true,  false, false },
        { "short_term_level_range",    "LU",     "ValidLra",              Dy,  true,  false, false },
        { "loudest_short_term_lufs",   "LUFS",   "ValidLra",              L,   true,  false, false },
        { "quietest_short_term_lufs",  "LUFS",   "ValidLra",              L,   true,  false, false },
        { "crest_factor_db",           "dB",     "ValidDynamics",         Dy,  true,  false, false },
        { "dynamic_range_variance",    "dB",     "ValidTransient",        Dy,  true,  false, false },
        { "transient_index_db",        "dB",     "ValidTransient",        Tr,  true,  true,  false },
        { "attack_time_ms",            "ms",     "ValidAttack",           Tr,  true,  false, false },
        { "decay_time_ms",             "ms",     "ValidDecay",            Sp,  true,  false, false },
        { "spectral_slope_db_per_oct", "dB/oct", "ValidSpectralSlope",    Spc, true,  false, false },
        { "spectral_flatness",         "0..1",   "ValidSpectralFlatness", Spc, true,  false, false },
        { "sibilance_ratio",           "0..1",   "ValidSibilance",        Spc, true,  false, false },
        { "noise_floor_db",            "dBFS",   "ValidNoiseFloor",       No,  true,  false, false },
        { "silence_ratio",             "0..1",   "ValidLevel",            No,  true,  false, false },
        { "stereo_correlation",        "-1..1",  "ValidStereo",           St,  true,  false, false },
        { "stereo_width",              "0..2",   "ValidStereo",           St,  true,  false, false },
        { "lr_imbalance_db",           "dB",     "ValidStereo",           St,  true,  false, false },
        { "mono_fold_loss_db",         "dB",     "ValidStereo",           St,  true,  false, false },
        { "dc_offset",                 "0..1",   "ValidStereo",           St,  true,  false, false },
        { "pitch_hz",                  "Hz",     "ValidPitch",            Pi,  true,  false, false },
        { "pitch_confidence",          "0..1",   "ValidPitch",            Pi,  false, false, false },
        { "pitch_stability_cents",     "cents",  "ValidPitch",            Pi,  true,  false, false },
        { "pitch_coverage",            "0..1",   "ValidPitch",            Pi,  false, false, false },
        { "thd_percent",               "%",      "ValidThd",              Ha,  true,  false, false },
        { "odd_even_ratio",            "ratio",  "ValidThd",              Ha,  true,  false, false },
        { "resonance1_hz",             "Hz",     "ValidResonance",        Res, true,  false, false },
        { "resonance1_db",             "dB",     "ValidResonance",        Res, true,  false, false },
        { "resonance1_q",              "Q",      "ValidResonance",        Res, true,  false, false },
        { "resonance2_hz",             "Hz",     "ValidResonance2",       Res, true,  false, false },
        { "resonance2_db",             "dB",     "ValidResonance2",       Res, true,  false, false },
        { "resonance2_q",              "Q",      "ValidResonance2",       Res, true,  false, false },
        { "wetness_tail_db",           "dB",     "ValidWetness",          Sp,  true,  false, false },
        { "delay_time_ms",             "ms",     "ValidDecay",            Sp,  false, true,  false },
        { "delay_wet_dry",             "0..1",   "ValidWetness",          Sp,  false, true,  false },
        { "sample_rate",               "Hz",     "none",                  Bk,  false, false, false },
        { "num_channels",              "count",  "none",                  Bk,  false, false, false },
        { "sample_count",              "count",  "none",                  Bk,  false, false, false },
        { "duration_sec",              "s",      "none",                  Bk,  false, false, false },
        { "seconds_accumulated",       "s",      "none",                  Bk,  false, false, false },
        { "spectral_frames",           "count",  "none",                  Bk,  false, false, false },
        { "clipping",                  "bool",   "ValidLevel",            L,   true,  false, false },
        { "true_peak_clip",            "bool",   "ValidTruePeak",         L,   true,  false, false },
        { "low_confidence",            "bool",   "none",                  Bk,  false, false, false },
        { "wetness_valid",             "bool",   "ValidWetness",          Sp,  false, false, false },
    };

    // Turns the slots into plain numbers so that a whole group can be compared with a list in one
    // expectation. The iterators do not convert to int, so the braces choose the range constructor
    // and not a list of two elements.
    std::vector<int> slotNumbers (std::span<const BoxSlot> slots)
    {
        return { slots.begin(), slots.end() };
    }
}

//==============================================================================
TEST (BoxFieldCatalogue, ScalarFieldsInPayloadOrder)
{
    // Stops the test here if the table has another length, since the loop below indexes it with a
    // fixed bound of 50.
    ASSERT_EQ (std::size (expectedFields), 50u);

    for (int i = 0; i < 50; ++i)
    {
        // Adds the row number to each failure message from this pass; without it a mismatch would
        // not say which row it came from.
        SCOPED_TRACE (i);
        const auto& expected = expectedFields[i];
        const auto& row = scalarFieldInfo (i);

        // The row repeats its own position, so a table entry in the wrong place shows up even if
        // its texts look plausible.
        EXPECT_EQ (row.index, (std::uint64_t) i);
        EXPECT_STREQ (row.name, expected.name);
        EXPECT_STREQ (row.unit, expected.unit);
        EXPECT_STREQ (fieldTypeName (row.type), expected.type);
        // Goes through the text, so a wrong bit value and a wrong entry in the name function both
        // end in a mismatch.
        EXPECT_STREQ (bitName (row.producerBit), expected.bit);
        EXPECT_STREQ (fieldKindName (row.kind), expected.kind);
        EXPECT_EQ ((int) slotForCatalogueField (i), expected.slot);
    }
}

// Each lookup has one fallback row for numbers below zero and past the end. The row carries the
// table's length as its number, whatever was asked for: scalarFieldInfo (-1) and scalarFieldInfo
// (1000) both report index 50.
TEST (BoxFieldCatalogue, OutOfRangeRowsReadAsUnknown)
{
    for (int index : { 50, -1, 1000 })
    {
        const auto& row = scalarFieldInfo (index);
        EXPECT_EQ (row.index, 50u);
        EXPECT_STREQ (row.name, "unknown");
        EXPECT_STREQ (row.unit, "-");
        EXPECT_EQ (row.type, FieldType::f32);
        // No bit is set, so an unknown field can't be taken for one that some validity bit vouches
        // for.
        EXPECT_EQ (row.producerBit, 0u);
        EXPECT_EQ (row.kind, FieldKind::bookkeeping);
        EXPECT_EQ (slotForCatalogueField (index), boxSlotCount);
    }

    // The vector table has five rows, so 5 is the first index past its end.
    for (int index : { 5, -1 })
    {
        const auto& row = vectorFieldInfo (index);
        EXPECT_EQ (row.index, 5u);
        EXPECT_STREQ (row.name, "unknown");
        // An arity of 0 means a loop over the elements of an unknown vector does nothing.
        EXPECT_EQ (row.arity, 0);
        EXPECT_EQ (row.producerBit, 0u);
        EXPECT_FALSE (row.canonicalSurface);
    }

    // 51 is also what slotForCatalogueField gives for a field without a slot, so passing that
    // result straight on to the slot functions yields the "unknown" answers below.
    for (int slot : { 51, -1 })
    {
        EXPECT_EQ (slotInfo (slot).slot, 51u);
        EXPECT_STREQ (slotName (slot), "unknown");
        EXPECT_STREQ (slotUnit (slot), "-");
        EXPECT_EQ (slotInfo (slot).consumerBit, 0u);
        // One past the highest real group, 11. slotsInGroup (12) is empty, so an unknown slot is
        // not listed under the group it reports.
        EXPECT_EQ ((int) slotGroup (slot), 12);
        EXPECT_FALSE (slotHasOwnValidity (slot));
        // readerWire carries each of the 51 real slots, which makes it the provenance where a
        // missing range check would show.
        EXPECT_FALSE (transportCarriesField (Provenance::readerWire, slot));
    }
}

// Picks out the places where the mapping is not a simple offset, so that a wrong shortcut fails
// here by name as well as in the full table test.
TEST (BoxFieldCatalogue, FieldsHeldOutsideTheSlotsAndTheSwappedPitchPair)
{
    // Fields 22, 23 and 49 are attack_usable_count, attack_floor_limited_count and
    // confidence_reason_mask. 51 tells the caller to read them from their own members.
    EXPECT_EQ (slotForCatalogueField (22), 51);
    EXPECT_EQ (slotForCatalogueField (23), 51);
    EXPECT_EQ (slotForCatalogueField (49), 51);
    EXPECT_EQ (slotForCatalogueField (2), 43);
    // The payload has stability (34) before confidence (35), and the slots have confidence (27)
    // before stability (28). Adding up from pitch_hz, field 33 in slot 26, would put field 34 in
    // slot 27 and swap the two values.
    EXPECT_EQ (slotForCatalogueField (35), 27);
    EXPECT_EQ (slotForCatalogueField (34), 28);
}

TEST (BoxFieldCatalogue, VectorFields)
{
    // arity is the number of elements in the vector; canonical is compared with canonicalSurface.
    struct Row { const char* name; int arity; const char* bit; bool canonical; };
    // The bit and the canonical mark do not follow from each other: band_db has a bit and is not
    // canonical, while erb_band_db has no bit and is.
    const Row expected[] = {
        { "band_fraction",      7,  "ValidBands",              false },
        { "band_db",            7,  "ValidBands",              false },
        { "band_correlation",   4,  "ValidPerBandCorrelation", true },
        { "signal_fingerprint", 16, "none",                    true },
        { "erb_band_db",        34, "none",                    true },
    };

    for (int i = 0; i < 5; ++i)
    {
        SCOPED_TRACE (i);
        const auto& row = vectorFieldInfo (i);
        EXPECT_EQ (row.index, (std::uint64_t) i);
        EXPECT_STREQ (row.name, expected[i].name);
        EXPECT_EQ (row.arity, expected[i].arity);
        EXPECT_STREQ (bitName (row.producerBit), expected[i].bit);
        EXPECT_EQ (row.canonicalSurface, expected[i].canonical);
    }
}

TEST (BoxFieldCatalogue, SlotTableWithItsFixedProperties)
{
    // Guards the fixed bound of the loop below, in the same way as for the field table.
    ASSERT_EQ (std::size (expectedSlots), 51u);

    for (int slot = 0; slot < 51; ++slot)
    {
        SCOPED_TRACE (slot);
        const auto& expected = expectedSlots[slot];

        EXPECT_EQ (slotInfo (slot).slot, (std::uint64_t) slot);
        EXPECT_STREQ (slotName (slot), expected.name);
        EXPECT_STREQ (slotUnit (slot), expected.unit);
        // Reads the consumer bit. For the producer bit of the same value, go through the payload
        // field and scalarFieldInfo.
        EXPECT_STREQ (bitName (slotInfo (slot).consumerBit), expected.bit);
        EXPECT_EQ ((int) slotGroup (slot), expected.group);
        // The three yes-or-no properties are checked for each slot, so a slot that gains one by
        // mistake fails as surely as one that loses it.
        EXPECT_EQ (slotHasOwnValidity (slot), expected.own);
        EXPECT_EQ (isDiagnosticSlot (slot), expected.diagnostic);
        EXPECT_EQ (isInstantaneousSlot (slot), expected.instantaneous);
    }
}

// Walks the payload fields and collects those without a producer bit whose slot does have a
// consumer bit. For example, field 11, momentary_lufs, has producer bit 0, maps to slot 4, and
// slot 4 is gated by ValidLoudness, so it is collected. Field 0, sample_rate, has neither bit and
// is passed over.
TEST (BoxFieldCatalogue, ConsumerGatesWhereTheCatalogueHasNoProducerBit)
{
    // The four payload fields that report a consumer gate, and nothing else.
    std::vector<std::string> gated;

    for (int i = 0; i < 50; ++i)
    {
        const auto slot = slotForCatalogueField (i);

        // A field without a slot has no consumer bit to look up, so it is left out before slotInfo
        // is asked.
        if (scalarFieldInfo (i).producerBit == 0 && slot != boxSlotCount && slotInfo (slot).consumerBit != 0)
            gated.push_back (scalarFieldInfo (i).name);
    }

    // The names come in payload order, fields 11, 12, 35 and 36, because the loop runs upwards. A
    // new gated field has to be added at its payload position.
    EXPECT_EQ (gated, (std::vector<std::string> { "momentary_lufs", "short_term_lufs", "pitch_confidence", "pitch_coverage" }));
}

TEST (BoxFieldCatalogue, SlotsByGroup)
{
    // The numbers are expected in ascending order. Slot 50, wetness_valid, is absent although it
    // comes after this block: it belongs to group 3.
    EXPECT_EQ (slotNumbers (slotsInGroup (11)), (std::vector<int> { 41, 42, 43, 44, 45, 46, 49 }));
    EXPECT_EQ (slotNumbers (slotsInGroup (0)), (std::vector<int> { 0, 1, 2, 3, 4, 5, 6, 9, 10, 47, 48 }));
    EXPECT_EQ (slotNumbers (slotsInGroup (3)), (std::vector<int> { 15, 38, 39, 40, 50 }));
    // A valid group number with no slots gives an empty span, just as the numbers past the last
    // group do.
    EXPECT_TRUE (slotsInGroup (10).empty());
    EXPECT_TRUE (slotsInGroup (12).empty());
    // The largest value an 8-bit group number can hold.
    EXPECT_TRUE (slotsInGroup (255).empty());

    // Adds up the groups to show that no slot is lost: groups 0, 3 and 11 give 11 + 5 + 7 = 23,
    // and the remaining groups give the other 28.
    std::size_t total = 0;

    for (int group = 0; group < 12; ++group)
        total += slotsInGroup ((std::uint8_t) group).size();

    EXPECT_EQ (total, 51u);
}

TEST (BoxFieldCatalogue, WhatEachTransportCanCarry)
{
    // Slot 45, seconds_accumulated, separates the two transports: the master core format has no
    // place for it and the reader wire does.
    EXPECT_FALSE (transportCarriesField (Provenance::masterCoreV2, 45));
    EXPECT_TRUE (transportCarriesField (Provenance::readerWire, 45));
    // An unmeasured reference has no values to carry, not even the first level slot.
    EXPECT_FALSE (transportCarriesField (Provenance::referenceUnmeasured, 0));

    // The three V2 formats leave out the same slots, 39, 40 and 45, and carry the other 48. Slot
    // 50 is among those carried although no payload field maps to it, so the field mapping can't
    // stand in for this check.
    for (auto provenance : { Provenance::masterCoreV2, Provenance::referenceFileV2, Provenance::stemFileV2 })
        for (int slot = 0; slot < 51; ++slot)
            EXPECT_EQ (transportCarriesField (provenance, slot), slot != 39 && slot != 40 && slot != 45) << slot;

    for (int slot = 0; slot < 51; ++slot)
    {
        EXPECT_TRUE (transportCarriesField (Provenance::readerWire, slot));
        EXPECT_FALSE (transportCarriesField (Provenance::none, slot));
        // A number that is no known provenance carries nothing, the same as none.
        EXPECT_FALSE (transportCarriesField ((Provenance) 9, slot));
    }
}

// Casts numbers to the enumerations to reach values past the last enumerator, which have to come
// out as "unknown". Names that are looked up by position pin the numeric values of the enumerators
// too.
TEST (BoxFieldCatalogue, EnumerationNames)
{
    EXPECT_STREQ (fieldKindName (FieldKind::derived), "derived");
    EXPECT_STREQ (fieldKindName ((FieldKind) 6), "unknown");
    EXPECT_STREQ (fieldTypeName (FieldType::boolean), "bool");
    EXPECT_STREQ (fieldTypeName ((FieldType) 6), "unknown");
    EXPECT_STREQ (tierName (Tier::evidence), "evidence");
    EXPECT_STREQ (tierName (Tier::diagnostic), "diagnostic");
    // Two tiers have names, so 2 is the first number past them.
    EXPECT_STREQ (tierName ((Tier) 2), "unknown");

    // The position is the numeric value of the Basis. Value 0 is a real state and value 3 lies
    // outside; the wire text is "unknown" for both, while the prose tells them apart as "unknown
    // scope" and "unknown".
    const char* wire[] = { "unknown", "instantaneous", "capture_window", "unknown" };
    const char* prose[] = { "unknown scope", "instantaneous", "capture window", "unknown" };

    for (int b = 0; b < 4; ++b)
    {
        EXPECT_STREQ (basisWireName ((Basis) b), wire[b]);
        EXPECT_STREQ (basisProseName ((Basis) b), prose[b]);
    }

    // Positions 0 to 5 are the known provenances and 6 is the first number past them. Reordering
    // the enumerators would break this list even if each name still fitted its enumerator.
    const char* provenanceWire[] = { "none", "master_core_v2", "reader_wire", "reference_file_v2",
                                     "reference_unmeasured", "stem_file_v2", "unknown" };
    const char* provenanceProse[] = { "absent", "master core V2", "reader wire", "reference file V2",
                                      "reference, NOT measured", "stem file V2", "unknown" };

    for (int p = 0; p < 7; ++p)
    {
        EXPECT_STREQ (provenanceWireName ((Provenance) p), provenanceWire[p]);
        EXPECT_STREQ (provenanceProseName ((Provenance) p), provenanceProse[p]);
    }

    // The highest value of a byte, far past the last enumerator, gets the same fallback as 6.
    EXPECT_STREQ (provenanceWireName ((Provenance) 255), "unknown");
    // boolWord spells the word out, unlike ScalarValue::toText, which writes a true boolean as
    // "1".
    EXPECT_STREQ (boolWord (true), "true");
    EXPECT_STREQ (boolWord (false), "false");
}

// A name is given for one known bit at a time. "none" therefore does not prove that the value is
// zero: 3 has two bits set and reads "none" too.
TEST (BoxFieldCatalogue, ValidityBitNamesSayNoneForNoSingleBit)
{
    // 262144 is 1 << 18 and 524288 is 1 << 19, the two highest bits that are checked by name here.
    EXPECT_STREQ (bitName (262144), "ValidPerBandCorrelation");
    EXPECT_STREQ (bitName (524288), "ValidResonance2");
    EXPECT_STREQ (bitName (1), "ValidLevel");
    EXPECT_STREQ (bitName (0), "none");
    EXPECT_STREQ (bitName (3), "none");
    // A single bit without a name, just above ValidResonance2, and then the top bit of the 64-bit
    // value.
    EXPECT_STREQ (bitName (1ull << 20), "none");
    EXPECT_STREQ (bitName (1ull << 63), "none");
}

//==============================================================================
TEST (ScalarValue, FromFloatByType)
{
    // A value keeps its number in real or in integer depending on its type, and the other member
    // is expected to be 0.
    struct Case { float x; FieldType type; FieldType expectedType; double real; std::int64_t integer; bool narrowed; };
    // Integers are cut towards zero, so 2.9 gives 2 and -2.9 gives -2. A boolean asks whether the
    // float differs from zero, so 0.5 gives 1 although cutting it would give 0. For u32, -1.0
    // becomes -1 and its low 32 bits are 4294967295. narrowed is true for each type other than
    // f32, even for f64, which holds 0.1f exactly. An unknown type falls back to f32 with the
    // value dropped to 0.
    const Case cases[] = {
        { 2.9f,  FieldType::i32,     FieldType::i32,     0.0, 2,  true },
        { -2.9f, FieldType::i64,     FieldType::i64,     0.0, -2, true },
        { -2.9f, FieldType::i32,     FieldType::i32,     0.0, -2, true },
        { 0.1f,  FieldType::f32,     FieldType::f32,     (double) 0.1f, 0, false },
        { 0.1f,  FieldType::f64,     FieldType::f64,     (double) 0.1f, 0, true },
        { 0.0f,  FieldType::boolean, FieldType::boolean, 0.0, 0,  true },
        { -0.0f, FieldType::boolean, FieldType::boolean, 0.0, 0,  true },
        { 0.5f,  FieldType::boolean, FieldType::boolean, 0.0, 1,  true },
        { 7.0f,  FieldType::u32,     FieldType::u32,     0.0, 7,  true },
        { -1.0f, FieldType::u32,     FieldType::u32,     0.0, 4294967295ll, true },
        { 5.0f,  (FieldType) 9,      FieldType::f32,     0.0, 0,  true },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << c.x << " as " << (int) c.type);
        // Starts as the opposite of the expected result, so fromFloat has to write the flag in
        // both cases; leaving it untouched would fail.
        bool narrowed = ! c.narrowed;
        const auto value = ScalarValue::fromFloat (c.x, c.type, narrowed);
        EXPECT_EQ (value.type, c.expectedType);
        // Exact comparison is right here, because widening a float to double loses nothing.
        EXPECT_EQ (value.real, c.real);
        EXPECT_EQ (value.integer, c.integer);
        EXPECT_EQ (narrowed, c.narrowed);
    }
}

TEST (ScalarValue, ConversionsOfNanAndHugeValuesSaturate)
{
    // Plain float-to-integer casts of these are undefined; the sanitizer tree checks
    // that no such cast remains.
    constexpr float nan = std::numeric_limits<float>::quiet_NaN();
    constexpr float inf = std::numeric_limits<float>::infinity();
    // Needed as an output argument for fromFloat. Its value is not checked in this test.
    bool narrowed = false;

    // Captures by reference because fromFloat writes to narrowed, and returns the integer member,
    // which is where these types keep their result.
    auto integer = [&] (float x, FieldType t) { return ScalarValue::fromFloat (x, t, narrowed).integer; };

    EXPECT_EQ (integer (nan, FieldType::i32), 0);
    EXPECT_EQ (integer (nan, FieldType::i64), 0);
    EXPECT_EQ (integer (nan, FieldType::u32), 0);
    // NaN compares unequal to zero, so as a boolean it counts as true, while the integer types
    // turn it into 0.
    EXPECT_EQ (integer (nan, FieldType::boolean), 1);

    EXPECT_EQ (integer (inf, FieldType::i32), std::numeric_limits<std::int32_t>::max());
    EXPECT_EQ (integer (-inf, FieldType::i32), std::numeric_limits<std::int32_t>::min());
    // 3.0e9 is above 2147483647, so it stops at the largest 32-bit value instead of wrapping
    // round.
    EXPECT_EQ (integer (3.0e9f, FieldType::i32), std::numeric_limits<std::int32_t>::max());
    EXPECT_EQ (integer (-3.0e9f, FieldType::i32), std::numeric_limits<std::int32_t>::min());
    EXPECT_EQ (integer (2147483520.0f, FieldType::i32), 2147483520);   // largest float below 2^31
    // The lower limit is a power of two and fits a float exactly, so this is a value within range
    // that must pass unchanged.
    EXPECT_EQ (integer (-2147483648.0f, FieldType::i32), std::numeric_limits<std::int32_t>::min());

    EXPECT_EQ (integer (inf, FieldType::i64), std::numeric_limits<std::int64_t>::max());
    EXPECT_EQ (integer (-inf, FieldType::i64), std::numeric_limits<std::int64_t>::min());
    // The 64-bit upper limit is about 9.22e18, so 1.0e19 is past it.
    EXPECT_EQ (integer (1.0e19f, FieldType::i64), std::numeric_limits<std::int64_t>::max());
    EXPECT_EQ (integer (-9223372036854775808.0f, FieldType::i64), std::numeric_limits<std::int64_t>::min());

    // u32 is the low half of the saturated 64-bit truncation.
    EXPECT_EQ (integer (1.0e20f, FieldType::u32), 4294967295ll);
    // Minus infinity saturates to -2^63, whose low 32 bits are zero. In the same way 1.0e20 above
    // saturates to 2^63 - 1, whose low 32 bits are all ones.
    EXPECT_EQ (integer (-inf, FieldType::u32), 0);
    // 2^32 fits in 64 bits and its low half is zero. Clamping straight to the u32 range would give
    // 4294967295 here.
    EXPECT_EQ (integer (4294967296.0f, FieldType::u32), 0);
}

TEST (ScalarValue, Text)
{
    bool narrowed = false;
    // The text shows the float after widening to double, with 17 significant digits, and not the
    // shorter "0.1".
    EXPECT_EQ (ScalarValue::toText (ScalarValue::fromFloat (0.1f, FieldType::f32, narrowed)), "0.10000000149011612");
    // A whole number in a floating type is written without a decimal point or trailing zeros.
    EXPECT_EQ (ScalarValue::toText (ScalarValue::fromFloat (48000.0f, FieldType::f64, narrowed)), "48000");
    EXPECT_EQ (ScalarValue::toText (ScalarValue::fromFloat (-2.9f, FieldType::i64, narrowed)), "-2");
    // The stored integer is already the unsigned value, so no minus sign appears.
    EXPECT_EQ (ScalarValue::toText (ScalarValue::fromFloat (-1.0f, FieldType::u32, narrowed)), "4294967295");
    EXPECT_EQ (ScalarValue::toText (ScalarValue::fromFloat (1.0f, FieldType::boolean, narrowed)), "1");
    // Built directly, in the member order type, real, integer, because this exact limit is what
    // matters. It has no positive counterpart in 64 bits, so text made by negating the number
    // first would overflow.
    EXPECT_EQ (ScalarValue::toText ({ FieldType::i64, 0.0, std::numeric_limits<std::int64_t>::min() }), "-9223372036854775808");
}
