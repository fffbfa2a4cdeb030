/*
 * Turns evidence boxes from shared fixtures into payload JSON and compares the text with literal
 * fragments, so member order, spacing and number formatting are all part of what is pinned. Two
 * paths are exercised: a single source goes through buildPayloadSource and writePayloadSourceJson,
 * while a whole box goes through sealBoxPayload, or through buildBoxPayload and
 * writeBoxPayloadJson when the seal's checks are not wanted. A successful seal must produce the
 * same text as the second pair. Boxes are filled first and sealed last, since a write after
 * sealing is refused and makes the payload unsendable.
 */
#include "evidence/payload/BoxPayload.h"
#include "evidence/payload/BoxPayloadJson.h"
#include "tests/evidence/PayloadFixtures.h"
#include "tests/support/CommaLocale.h"

#include <gtest/gtest.h>

#include <functional>
#include <regex>
#include <string>
#include <vector>

using tonvo::evidence::BoxPayload;
using tonvo::evidence::EvidenceBox;

using namespace tonvo::evidence;
using namespace tonvo::test;

namespace
{
    // The match is byte for byte, so a fragment spanning several members also proves that they are
    // adjacent and in that order. A short fragment may match anywhere in the text, which is why
    // most checks run on one source's JSON.
    bool contains (const std::string& text, const std::string& part) { return text.find (part) != std::string::npos; }

    // Bypasses the seal and its refusals, so one source can be inspected whatever state the rest
    // of the box is in.
    std::string sourceJson (const EvidenceBox& box, const std::string& key)
    {
        return writePayloadSourceJson (buildPayloadSource (box, key));
    }

    // Keeps the payload's order, so one comparison covers membership, duplicates and ordering.
    std::vector<std::string> sourceIds (const BoxPayload& payload)
    {
        std::vector<std::string> ids;

        for (const auto& source : payload.sources)
            ids.push_back (source.sourceId);

        return ids;
    }

    // Shared by the default-locale and comma-locale tests so that both compare against the same
    // literals. It has to return void because ASSERT_TRUE leaves the function with a plain return;
    // the calling test then carries on.
    void expectGoldens()
    {
        const auto master = sourceJson (goldenMasterBox(), "master");

        // The fragment runs to the closing brace, so a member added at the end of the object
        // breaks it. A passed consumer gate sits beside has_producer_validity false: the two are
        // reported independently.
        EXPECT_TRUE (contains (master,
            R"("momentary_lufs":{"present":true,"type":"f32","kind":"measurement","value":-18.5,"has_producer_validity":false,)"
            R"("producer_valid":false,"producer_validity_bit":"none","basis":"instantaneous","tier":"evidence",)"
            R"("provenance":"master_core_v2","transport_can_carry":true,"consumer_gate_bit":"ValidLoudness",)"
            R"("consumer_gate_passed":true})")) << master;

        // A bookkeeping field ends with narrowed_to_float and has no consumer gate members. The
        // whole number 48000 is written without a decimal point or exponent.
        EXPECT_TRUE (contains (master,
            R"("sample_rate":{"present":true,"type":"f64","kind":"bookkeeping","value":48000,"has_producer_validity":false,)"
            R"("producer_valid":false,"producer_validity_bit":"none","basis":"capture_window","tier":"evidence",)"
            R"("provenance":"master_core_v2","transport_can_carry":true,"narrowed_to_float":true})"));

        const auto seal = sealBoxPayload (goldenMasterBox());
        ASSERT_TRUE (seal.ok);
        // Fractions are floats widened to double and written with up to 17 significant digits:
        // 0.2f is stored as 0.200000002980232238..., hence 0.20000000298023224. Rounding them to
        // 0.2 would change the text, while exactly representable values such as -10 stay short.
        EXPECT_TRUE (contains (seal.json,
            R"("masking_calibration":{"spread_up_db_per_erb":-10,"spread_down_db_per_erb":-25,"smr_db":4,)"
            R"("salience_within_db":12,"target_active_within_db":25,"audible_floor_db":-70,)"
            R"("fraction_risk":0.20000000298023224,"fraction_actionable":0.40000000596046448,)"
            R"("fraction_severe":0.64999997615814209,"margin_severe_db":-6,"margin_overlap_db":6,"min_active_frames":12})"))
            << seal.json;
        EXPECT_TRUE (contains (seal.json, R"("min_bands_for_broad":3,"transient_peak_over_median_db":8,"min_active_frames":12})"));
        EXPECT_TRUE (contains (master, R"("age_ms":-1,)"));
    }
}

//==============================================================================
TEST (BoxPayload, TheSealRefusesABoxItWouldMisdescribeWithTheFirstFailingCheck)
{
    // The box is already sealed, so this ingest is refused but still counted, which gives the "1
    // ingest attempt(s)" in the expected reason.
    auto afterSeal = BoxBuilder().fullMix().sealed();
    afterSeal.ingestMasking ({ maskingBetween (1, 2) }, {}, 7);

    // Fails two checks at once: run 0 was never stamped, and setCapture arrives after the seal.
    // The missing run must be the reason reported, which fixes the order of the checks.
    auto unstampedAfterSeal = BoxBuilder (0).master().sealed();
    unstampedAfterSeal.setCapture (1, 1);

    struct Case { const char* what; EvidenceBox box; std::string reason; };

    const std::vector<Case> cases {
        { "no analysis run, every source present", BoxBuilder (0).fullMix().reference (1).sealed(),
          "the box carries no analysis run, so this is not a snapshot of a capture and must not be sent" },
        { "no analysis run and a violation", unstampedAfterSeal,
          "the box carries no analysis run, so this is not a snapshot of a capture and must not be sent" },
        { "a write refused after sealing", afterSeal,
          "the box recorded 1 ingest attempt(s) after it was sealed; the payload would look complete and would not be" },
        { "only a loaded, unmeasured reference", BoxBuilder().unmeasuredReference (2, "gone").sealed(),
          "the box holds no source for this analysis run" },
    };

    for (const auto& c : cases)
    {
        // A refusal must leave no partial output behind: the text is empty and the length zero, so
        // a caller that overlooks ok has nothing to send.
        const auto seal = sealBoxPayload (c.box);
        EXPECT_FALSE (seal.ok) << c.what;
        EXPECT_EQ (seal.reason, c.reason) << c.what;
        EXPECT_TRUE (seal.json.empty()) << c.what;
        EXPECT_EQ (seal.jsonLength, 0u) << c.what;
    }

    // The fixture is called again for the last comparison below, so equal text also shows that two
    // separately built boxes serialise identically.
    const auto seal = sealBoxPayload (fullPayloadBox());
    ASSERT_TRUE (seal.ok);
    EXPECT_TRUE (seal.reason.empty());
    EXPECT_EQ (seal.analysisRunId, 7);
    EXPECT_EQ (seal.sourceCount, 4);
    EXPECT_EQ (seal.jsonLength, seal.json.size());
    EXPECT_EQ (seal.json, writeBoxPayloadJson (buildBoxPayload (fullPayloadBox())));
}

// Expected order is master, chips by ascending number, then measured references. The indexes used
// further down (0 master, 1 chip 2, 3 reference 3) depend on it.
TEST (BoxPayload, SourcesAreTheMasterTheChipsAscendingAndTheMeasuredReferences)
{
    const auto box = mixedSourcesBox();
    const auto payload = buildBoxPayload (box);

    EXPECT_EQ (sourceIds (payload), (std::vector<std::string> { "master", "chip:2", "chip:5", "ref:3" }));
    EXPECT_EQ (payload.sourceCount, 4);
    EXPECT_EQ (payload.boxWarnings, box.warnings().warnings);
    EXPECT_EQ (payload.analysisRunId, 8);
    EXPECT_EQ (payload.boxCaptureId, 70u);

    // The master keeps its entry at index 0 even when it is not ready. Readers must look at
    // readyForEvidence and the blocker text, since being listed does not imply being usable.
    const auto& master = payload.sources[0];
    EXPECT_TRUE (master.isMaster);
    EXPECT_FALSE (master.readyForEvidence);
    EXPECT_EQ (master.readinessBlocker, "the master is not present, or its capture is not the one this box is answering for");
    EXPECT_EQ (master.displayName, "Master");

    EXPECT_TRUE (payload.sources[1].readyForEvidence);
    EXPECT_TRUE (payload.sources[1].readinessBlocker.empty());
    EXPECT_EQ (payload.sources[1].displayName, "Chip 2");

    EXPECT_TRUE (payload.sources[3].readyForEvidence);
    EXPECT_EQ (payload.sources[3].refNumber, 3);
    EXPECT_EQ (payload.sources[3].displayName, "Reference 3");

    // A key that names no source stays at its defaults; a chip not gated in is blocked.
    EXPECT_FALSE (buildPayloadSource (box, "chip:9").present);
    // The requested key is echoed even though nothing was found, so sourceId alone does not show
    // that a source exists; present does.
    EXPECT_EQ (buildPayloadSource (box, "chip:9").sourceId, "chip:9");
    BoxBuilder stale;
    stale.chip (4, { .leaseFresh = false });
    EXPECT_EQ (buildPayloadSource (stale.box(), "chip:4").readinessBlocker,
               "chip 4 is absent, its ownership lease is stale, or it belongs to a different analysis run");
}

TEST (BoxPayload, ScalarAndCalibrationMembersAreWrittenWhole)
{
    expectGoldens();
}

TEST (BoxPayload, TheGoldensIgnoreACommaDecimalLocale)
{
    // Must come before the call, because the numbers are formatted inside expectGoldens. With a
    // decimal comma -18.5 would become -18,5, which JSON reads as a separator.
    TONVO_USE_COMMA_LOCALE (locale);
    expectGoldens();
}

TEST (BoxPayload, FieldsHeldOutsideTheSlotsAreWrittenFromTheirOwnMembers)
{
    // The sample count 8589934593 is 2^33 + 1: cut to 32 bits it would become 1, and passed
    // through a float it would lose the final 1.
    const auto box = dedicatedFieldsBox();
    const auto master = sourceJson (box, "master");

    EXPECT_TRUE (contains (master,
        R"("sample_count":{"present":true,"type":"i64","kind":"bookkeeping","value":8589934593,"has_producer_validity":false,)"
        R"("producer_valid":false,"producer_validity_bit":"none","basis":"capture_window","tier":"evidence",)"
        R"("provenance":"master_core_v2","transport_can_carry":true},)")) << master;
    // Mask 20 is 16 + 4, two bits set, and the readable list accordingly holds two reasons.
    EXPECT_TRUE (contains (master, R"("confidence_reason_mask":{"present":true,"type":"u32","kind":"quality","value":20,)"));
    EXPECT_TRUE (contains (master, R"("confidence_reasons":["capture_under_2_seconds","too_few_spectral_frames"])"));
    // Presence and assertion are separate: the fingerprint is present but not asserted, while the
    // ERB bands are not even present. Both still write their full arity of zeros (16 and 34), so
    // the values alone cannot tell a reader which case applies.
    EXPECT_TRUE (contains (master,
        R"("signal_fingerprint":{"arity":16,"present":true,"has_producer_validity":false,"producer_valid":false,)"
        R"("data_asserted":false,"canonical_surface":true,"basis":"capture_window","provenance":"master_core_v2",)"
        R"("values":[0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0]})"));
    EXPECT_TRUE (contains (master,
        R"("erb_band_db":{"arity":34,"present":false,"has_producer_validity":false,"producer_valid":false,)"
        R"("data_asserted":false,"canonical_surface":true,"basis":"unknown","provenance":"none",)"
        R"("values":[0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0]})"));
    EXPECT_TRUE (contains (master, R"("resonance1_hz":{"present":true,)"));
    EXPECT_TRUE (contains (master, R"("attack_provenance":"usable_only")"));

    const auto snare = sourceJson (box, "chip:4");
    // An absent count is written as -1 with present false, keeping it distinct from a measured
    // count of zero.
    EXPECT_TRUE (contains (snare,
        R"("attack_usable_count":{"present":false,"type":"i32","kind":"quality","value":-1,"has_producer_validity":false,)"));
    EXPECT_TRUE (contains (snare, R"("attack_provenance":"not_carried")"));

    // The Reader-only slots have no catalogue field.
    const auto chip = sourceJson (box, "chip:3");
    EXPECT_FALSE (contains (chip, "delay_time_ms"));
    EXPECT_FALSE (contains (chip, "seconds_accumulated"));
    EXPECT_TRUE (contains (chip, R"("attack_usable_count":{"present":true,"type":"i32","kind":"quality","value":3,)"));
    EXPECT_TRUE (contains (chip, R"("attack_provenance":"mixed_usable_and_floor_limited")"));
    EXPECT_TRUE (contains (chip, R"("wire_schema_version":18,)"));
    EXPECT_TRUE (contains (chip, R"("age_ms":66,)"));
    // Running on into validity_mask proves that ownership closes after the transport samples.
    // Unknown positions are -1, and a capture id of 0 is qualified by has_source_capture false.
    EXPECT_TRUE (contains (chip, R"("ownership":{"analysis_run_id":7,"has_analysis_run":true,"source_id":"chip:3",)"
                                 R"("source_capture_id":0,"has_source_capture":false,"source_kind":1,)"
                                 R"("transport_start_sample":-1,"transport_end_sample":-1},"validity_mask":)"));
}

TEST (BoxPayload, ANamelessSourceShowsItsKeyAndAgesKeepSixSignificantDigits)
{
    BoxBuilder builder;
    builder.master();

    // One row supplies both the lease age fed in and the JSON expected for that chip's name.
    struct Chip
    {
        int number;
        const char* name;
        double ageMs;
        const char* written;
    };

    const Chip chips[] {
        { 3, "", 1234.5678, R"("display_name":"chip:3","is_master":false,"chip_number":3,)" },
        { 4, "Pad", 1234567.0, R"("display_name":"Pad",)" },
        { 5, "Lead", 0.0000125, R"("display_name":"Lead",)" },
    };

    for (const auto& c : chips)
    {
        // A fresh lease is taken for each chip and only its age replaced, so no age carries over
        // from the previous row.
        auto lease = readerLease (true);
        lease.ageMs = c.ageMs;
        builder.chipFrom (c.number, chipWire (c.number, 7), c.name, lease);
    }

    const auto box = builder.sealed();

    for (const auto& c : chips)
        EXPECT_TRUE (contains (sourceJson (box, "chip:" + std::to_string (c.number)), c.written)) << c.number;

    // The stream's default form, as "%g" writes it.
    EXPECT_TRUE (contains (sourceJson (box, "chip:3"), R"("age_ms":1234.57,)")) << sourceJson (box, "chip:3");
    // Six digits round 1234567 to 1.23457e+06, so an age above 999999 ms loses its last digits.
    // The exponent form is still a valid JSON number.
    EXPECT_TRUE (contains (sourceJson (box, "chip:4"), R"("age_ms":1.23457e+06,)"));
    EXPECT_TRUE (contains (sourceJson (box, "chip:5"), R"("age_ms":1.25e-05,)"));
}

// JSON has no NaN or infinity, so null stands in while present stays true. Consumers must accept
// null wherever a number is expected.
TEST (BoxPayload, NumbersThatAreNotFiniteAreWrittenNull)
{
    const auto json = sealBoxPayload (nonFiniteBox()).json;
    const auto chip = sourceJson (nonFiniteBox(), "chip:1");

    EXPECT_TRUE (contains (chip, R"("stereo_correlation":{"present":true,"type":"f32","kind":"measurement","value":null,)"));
    // The bad element becomes null in its own position, so the array keeps seven entries and later
    // bands do not shift.
    EXPECT_TRUE (contains (chip, R"("values":[-20,-22,null,-23,-26,-30,-33]})"));
    EXPECT_TRUE (contains (chip, R"("age_ms":null,)"));
    EXPECT_TRUE (contains (json, R"("audibility_margin_db":null,)"));
    EXPECT_TRUE (contains (json, R"("contribution_fraction":null,)"));
    EXPECT_TRUE (contains (json, R"("smr_db":null,)"));
    EXPECT_TRUE (contains (json, R"("buildup_genre_upper_db":[null,-6,)"));
    // Looks for a bare nan or inf, with or without a minus, right after an opening bracket, colon
    // or comma. The quote that starts a JSON string keeps ordinary keys and texts from matching.
    EXPECT_FALSE (std::regex_search (json, std::regex (R"([\[:,]-?(nan|inf))")));
}

TEST (BoxPayload, TextsAreEscapedByteByByteWithLowerCaseHex)
{
    // Inputs are std::string because a NUL must survive: "\0z" is built with an explicit length of
    // 2, as a plain C string would end before the z.
    struct Case { std::string in; std::string out; };

    for (const auto& c : std::vector<Case> {
             { "say \"hi\"",       "say \\\"hi\\\"" },
             { std::string ("\x01", 1), "\\u0001" },
             { "a\rb\nc\td",       "a\\rb\\nc\\td" },
             { "\x1b[0m",          "\\u001b[0m" },
             { "back\\slash",      "back\\\\slash" },
             { "\x7f/\xc3\xa9",    "\x7f/\xc3\xa9" },
             { std::string ("\0z", 2), "\\u0000z" },
         })
        EXPECT_EQ (jsonEscapeLower (c.in), c.out);

    // Repeats the escaping through a real display name, proving that the writer applies it. The
    // expected text is not a raw literal because it contains actual control bytes.
    const auto chip = sourceJson (oddTextBox(), "chip:1");
    EXPECT_TRUE (contains (chip, "\"display_name\":\"Kick \\\"A\\\"\\u0001\\r\\u001b\\\\\\t\x7f \xc3\xa9\",")) << chip;
}

TEST (BoxPayload, APayloadHoldsCopiesThatOutliveTheBox)
{
    auto box = fullPayloadBox();
    const auto payload = buildBoxPayload (box);
    // Serialised before the reset to give a reference; a payload holding views into the box would
    // differ or dangle afterwards.
    const auto before = writeBoxPayloadJson (payload);

    box.reset();

    EXPECT_EQ (writeBoxPayloadJson (payload), before);
    EXPECT_EQ (payload.maskingEventCount, 1);
    EXPECT_EQ (payload.buildupEventCount, 2);
    // Reaches into a nested list, so the contributors inside an event must have been copied too.
    EXPECT_EQ (payload.buildupEvents[1].contributors[0].slot, 1);
}
