/*
 * Pins the exact text that the evidence writer, its helper functions and the request body builder
 * produce. Most tests take a ready master package from the fixtures, change some fields, write it
 * through writeOf and compare either one member's JSON or a slice of the document. The lane tests
 * skip the package and drive the static writers with a WireJsonWriter of their own. Expected
 * strings are compared character for character, so member order, number form and omitted members
 * are part of the contract along with the values. The trace test passes in its own ring, because
 * the records left there are what it checks.
 */
#include "evidence/wire/EvidenceWireV1.h"
#include "evidence/wire/RequestBody.h"
#include "platform/trace/TraceRing.h"
#include "tests/evidence/WireFixtures.h"
#include "tests/support/CommaLocale.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <vector>

using tonvo::evidence::BandVerdict;
using tonvo::evidence::Basis;
using tonvo::evidence::ChangeStatus;
using tonvo::evidence::CharacterPolicy;
using tonvo::evidence::ConventionItem;
using tonvo::evidence::EvidencePackage;
using tonvo::evidence::Intent;
using tonvo::evidence::LaneCondition;
using tonvo::evidence::MetricVerdict;
using tonvo::evidence::PackageMeasurement;
using tonvo::evidence::PackageReference;
using tonvo::evidence::PackageSubject;
using tonvo::evidence::Provenance;
using tonvo::evidence::RelationshipLane;
using tonvo::evidence::RouteFamily;
using tonvo::evidence::SkillLevel;
using tonvo::evidence::slotIntegratedLufs;
using tonvo::evidence::slotLra;
using tonvo::evidence::slotSamplePeakDb;
using tonvo::evidence::slotStereoWidth;
using tonvo::evidence::slotTruePeakDb;
using tonvo::evidence::ToleranceAnswer;
using tonvo::evidence::ToleranceRung;
using tonvo::evidence::VectorLane;

using tonvo::platform::ChainTraceRecord;
using tonvo::platform::TraceHop;
using tonvo::platform::TraceRing;

using namespace tonvo::evidence;
using tonvo::test::jsonValueAfter;
using tonvo::test::judged;
using tonvo::test::masterMeasurement;
using tonvo::test::masterPackage;

namespace
{
    // Non-finite inputs in single precision, since measurement and lane values are floats. Fields
    // held as double get std::nan or the double infinity in the tests instead.
    constexpr float inf = std::numeric_limits<float>::infinity();
    constexpr float notANumber = std::numeric_limits<float>::quiet_NaN();

    // No question is set here, so documents written with this context have no question member; the
    // test that needs one adds it to its own copy. The route comes from this context, while the
    // intent in the document comes from the package.
    WireContext context()
    {
        WireContext c;
        c.skill = SkillLevel::EXPERT;
        c.route = "MASTERING_ANALYZE";
        c.clientVersion = "0.8.5";
        c.sessionId = "s-1";
        return c;
    }

    // The default argument is evaluated again for each call and the ring is local, so no state
    // carries over from one write to the next. Two calls with an equal package must therefore give
    // equal text.
    WireResult writeOf (const EvidencePackage& package, const WireContext& c = context())
    {
        TraceRing ring;   // disabled: no PAYLOAD records
        return EvidenceWireV1().write (package, c, ring);
    }

    /** The package's one measurement, the one the issue of the document names. */
    PackageMeasurement loudnessAt (float value)
    {
        // The numbers after the measurement are low bound, high bound, ideal and decimals, in that
        // order. They reappear in the golden text as lo -16, hi -12, ideal -14 and decimals 1.
        return judged (masterMeasurement (slotIntegratedLufs, "integrated_lufs", "LUFS", value), -16.0, -12.0, -14.0, 1);
    }

    // Two forms of the same reading meet here. The value is the float widened to double,
    // -14.199999809265137, while displayed_value is the reading rounded to one decimal. The range
    // position follows the rounded one: (-14.2 + 16) / 4 gives 0.45 with a small binary remainder,
    // whereas the raw float would give about 0.45000005. A change that judges the raw value would
    // show up in this member.
    const std::string loudnessGolden =
        R"({"metric":"integrated_lufs","unit":"LUFS","value":-14.199999809265137,"display":"-14.2","decimals":1,)"
        R"("decimals_from":"verdict","source":"master","provenance":"master core V2","basis":"CAPTURE_WINDOW",)"
        R"("capture_final":true,"diagnostic_only":false,"reportable":true,"tolerance":{"calibrated":true,"lo":-16,)"
        R"("hi":-12,"ideal":-14,"rung":"EXACT","donor":"","donor_display":"","guardrail":"","confidence":1,)"
        R"("borrowed":false,"character_policy":"ENVELOPE_ONLY","is_envelope_not_target":true},)"
        R"("technical_status":"IN_SPEC","direction":"NONE","zone":"CENTER","distance_to_range":0,)"
        R"("range_position":0.45000000000000018,"displayed_value":-14.199999999999999,"creative_opportunity":false,)"
        R"("stop_pushing":false})";
}

//==============================================================================
TEST (EvidenceWire, AJudgedMasterMeasurementIsWrittenExactly)
{
    // The fixture's package already counts as sealed, and assigning to its fields directly does
    // not undo that. The tests rely on this: they fill the package after obtaining it and write
    // still accepts it.
    auto package = masterPackage();
    package.measurements.push_back (loudnessAt (-14.2f));

    const auto result = writeOf (package);
    ASSERT_TRUE (result.ok);
    // The closing brackets are part of the comparison, so a second measurement or a stray member
    // would fail it too.
    EXPECT_EQ (jsonValueAfter (result.text, "\"measurements\":"), "[" + loudnessGolden + "]");
    EXPECT_EQ (result.measurementsWritten, 1);

    // A host's comma-decimal locale changes nothing.
    TONVO_USE_COMMA_LOCALE (comma);
    // A decimal comma would turn -14.2 into -14,2, which JSON reads as two elements. Comparing the
    // whole document, and not only the measurement, covers the other numbers in it as well.
    EXPECT_EQ (writeOf (package).text, result.text);
}

TEST (EvidenceWire, TheDocumentOpensWithItsContextAndCapture)
{
    // Both numbers set below are the largest of their width: 64 bits for the id and 32 bits for
    // the generation. The id is expected as a quoted string, because a JSON reader that keeps
    // numbers as doubles is exact only up to 2^53. The generation fits in a double and stays a
    // plain number.
    auto package = masterPackage();
    package.captureId = 18446744073709551615ull;
    package.captureGeneration = 4294967295u;
    auto c = context();
    c.question = "why \"so\" loud?";

    const auto text = writeOf (package, c).text;
    // The head and the tail further down pin only the two ends of the document, so members between
    // the measurements and the reference comparison are not checked by this test. An unmeasured
    // attack count shows as -1, which keeps it apart from a real count of 0.
    const std::string head =
        R"({"schema":"tonvo.evidence.v1","schema_version":1,"context":"MASTERING","intent":"ANALYZE","skill":"EXPERT",)"
        R"("language":"English","route":"MASTERING_ANALYZE","client_version":"0.8.5","session_id":"s-1","genre":"Pop",)"
        R"("stem_type":"master","sealed":true,"question":"why \"so\" loud?","capture":{"id":"18446744073709551615",)"
        R"("generation":4294967295,"has_id":true,"has_generation":true},"subjects":[{"key":"master",)"
        R"("provenance":"master core V2","display_name":"Master","chip":0,"is_master":true,"supporting":false,)"
        R"("ready":true,"blockers":[],"confidence_reasons":[],"attack_provenance":"not_carried",)"
        R"("attack_events_usable":-1,"attack_events_floor_limited":-1}],"measurements":[])";
    EXPECT_EQ (text.substr (0, head.size()), head);

    // Without a question there is no member for it.
    EXPECT_EQ (writeOf (package).text.find ("\"question\""), std::string::npos);

    // The sections here are written even when nothing was requested or assessed, with false, zero
    // or empty lists as their content. A reader can thus rely on finding them, unlike the
    // question, which is dropped when absent.
    const std::string tail =
        R"("reference_comparison":{"requested":false,"requested_refs":[],"usable_refs":[]},)"
        R"("reanalysis":{"requested":false,"comparable":false,"reason":"","fingerprint_distance":0,)"
        R"("same_source":false,"same_section":false,"audio_changed":false,"movement_is_not_attribution":true,)"
        R"("changes":[]},"mastering_readiness":{"assessed":false,"readiness":"NOT_ASSESSED","calibrated_metrics":0,)"
        R"("out_of_spec":0,"creative_opportunities":0},"readiness":{"ready":true,"blockers":[]},"blockers":[],)"
        R"("refusals":[],"supporting_chips":[],"counts":{"subjects":1,"measurements":0,"vectors":0,"with_verdict":0,)"
        R"("out_of_spec":0,"masking":0,"buildup":0,"references":0,"blockers":0}})";
    // The sizes are unsigned, so with a text shorter than the tail the subtraction below would
    // wrap to a huge offset and substr would throw. The head comparison needs no such guard,
    // because substr from 0 just returns what there is.
    ASSERT_GE (text.size(), tail.size());
    EXPECT_EQ (text.substr (text.size() - tail.size()), tail);
}

TEST (EvidenceWire, MeasurementsWithoutAVerdictOrAFiniteValue)
{
    auto package = masterPackage();
    package.blockers = { "genre: x" };

    // -1.25 is exact in binary and lies halfway between two one-decimal values. Rounding goes to
    // the even digit, hence the display -1.2 and not -1.3.
    auto plain = masterMeasurement (slotSamplePeakDb, "sample_peak_db", "dBFS", -1.25f);
    // The float nearest to 0.6 is 0.60000002384185791, and twelve places are enough to make that
    // visible in the display text. The fifteen requested decimals are still reported unchanged in
    // the decimals member.
    auto fine = judged (masterMeasurement (slotStereoWidth, "stereo_width", "0..2", 0.6f), 0.0, 1.0, 0.5, 15);
    auto infinite = masterMeasurement (slotTruePeakDb, "true_peak_db", "dBTP", inf);
    package.measurements = { plain, fine, infinite };

    const auto result = writeOf (package);
    ASSERT_TRUE (result.ok);
    const auto& text = result.text;

    // Without a verdict: one decimal, by the wire's default, not calibrated.
    EXPECT_NE (text.find (R"("value":-1.25,"display":"-1.2","decimals":1,"decimals_from":"wire_default",)"), std::string::npos);
    // An uncalibrated tolerance leaves out lo, hi and ideal entirely. Zeros in their place would
    // read as a real range.
    EXPECT_NE (text.find (R"("tolerance":{"calibrated":false,"rung":"NONE","donor":"","donor_display":"","guardrail":"",)"
                          R"("confidence":0,"borrowed":false,"character_policy":"ENVELOPE_ONLY","is_envelope_not_target":true},)"
                          R"("technical_status":"NOT_CALIBRATED","direction":"NONE","zone":"NONE","distance_to_range":0,)"
                          R"("range_position":0,"displayed_value":0,)"),
               std::string::npos);

    // Fifteen decimals: displayed with twelve, written as fifteen.
    EXPECT_NE (text.find (R"("value":0.60000002384185791,"display":"0.600000023842","decimals":15,"decimals_from":"verdict",)"),
               std::string::npos);

    // An infinite value travels as null, uncounted, with its note after the blockers.
    EXPECT_NE (text.find (R"({"metric":"true_peak_db","unit":"dBTP","value":null,"source":"master","reportable":false,)"
                          R"("technical_status":"NOT_CALIBRATED"}])"),
               std::string::npos);
    // The note is created while the measurements are written, so the blockers have to be written
    // after them. It names the metric and its source, and follows the package's own entry.
    EXPECT_NE (text.find (R"("blockers":["genre: x","true_peak_db (master): the measured value is not a finite number, so )"
                          R"(it travels as null rather than as a substituted value."])"),
               std::string::npos);
    // Three measurements go in and three objects come out, but the one whose value is null is not
    // counted. The blockers count moves the other way: one blocker from the package plus one note
    // makes 2.
    EXPECT_EQ (result.measurementsWritten, 2);
    EXPECT_NE (text.find (R"("counts":{"subjects":1,"measurements":2,"vectors":0,"with_verdict":1,"out_of_spec":0,)"
                          R"("masking":0,"buildup":0,"references":0,"blockers":2})"),
               std::string::npos);
}

// Covers the checks that write makes before producing text, and the one borderline package that
// must pass them. A refused package yields an empty text, exactly one refusal line and counters at
// zero, so a caller has to look at ok before using the text.
TEST (EvidenceWire, RefusalsComeBeforeAnythingIsWritten)
{
    struct Case
    {
        const char* name;
        EvidencePackage package;
        std::string line;   // empty: written
    };

    // This package breaks two rules at once, being unsealed and having no subject. Only the
    // unsealed line is expected, which fixes the order of the checks and shows that the first
    // failure ends them.
    EvidencePackage unsealedEmpty;

    auto noSubject = masterPackage();
    noSubject.subjects.clear();

    auto compareWithout = masterPackage();
    compareWithout.intent = Intent::COMPARE_REFERENCE;

    // Starts from the refused comparison, so the intent is already set. Asking for reference 2 is
    // enough to be written even though no reference is usable; the document then says so itself,
    // with 2 in requested_refs and an empty usable_refs.
    auto compareUnusable = compareWithout;
    compareUnusable.referenceComparisonRequested = true;
    compareUnusable.requestedRefs = { 2 };

    const std::vector<Case> cases {
        { "unsealed, no subject", unsealedEmpty,
          "EvidenceWireV1 refused an UNSEALED package. Sealed means finished and not modified since; sending an unsealed "
          "package would let a later mutation change what the model was told, invisibly." },
        { "no subject", noSubject,
          "EvidenceWireV1 refused a package with no subject. A response with no subject is a response about nothing that "
          "still reads as a measurement report." },
        { "comparison without a reference", compareWithout,
          "EvidenceWireV1 refused a CompareReference package that requested no reference: it would produce comparison "
          "prose with no reference behind it." },
        { "comparison with an unusable reference", compareUnusable, "" },
    };

    for (const auto& c : cases)
    {
        // Adds the case name to a failure message, since the checks in the loop share the same
        // lines for the different packages.
        SCOPED_TRACE (c.name);
        const auto result = writeOf (c.package);

        // An empty line marks the accepted case, which must leave the loop body here because the
        // checks below expect a refusal.
        if (c.line.empty())
        {
            EXPECT_TRUE (result.ok);
            EXPECT_NE (result.text.find (R"("reference_comparison":{"requested":true,"requested_refs":[2],"usable_refs":[]})"),
                       std::string::npos);
            continue;
        }

        EXPECT_FALSE (result.ok);
        EXPECT_EQ (result.text, "");
        // Comparing the whole list, not just its first entry, also proves that no second reason
        // was added.
        EXPECT_EQ (result.refusals, std::vector<std::string> { c.line });
        // The counters count what was written and do not go below zero, so a sum of 0 means that
        // each of them is 0.
        EXPECT_EQ (result.measurementsWritten + result.vectorsWritten + result.conventionValuesWritten
                       + result.relationsWritten + result.hierarchyEntriesWritten + result.payloadRecordsWritten,
                   0);
    }
}

TEST (EvidenceWire, TextsAreEscapedByteByByte)
{
    // The input is a std::string and not a C string so that it can hold a zero byte. The case with
    // one passes its length of 3, as construction from a plain literal would stop after the first
    // letter.
    struct Case
    {
        std::string in;
        std::string out;
    };

    const std::vector<Case> cases {
        { "a\r\nb", "a\\nb" },
        { "\t", "\\t" },
        { "\b\f", "\\b\\f" },
        { "\x01", "\\u0001" },
        { "\x1B", "\\u001B" },
        { "\x1F", "\\u001F" },
        { "\x7F", "\\u007F" },
        { "\"", "\\\"" },
        { "\\", "\\\\" },
        { "/", "/" },
        { "\xC3\xA9", "\xC3\xA9" },
        { "\xF0\x9F\x8E\xB9 \xE2\x86\x92", "\xF0\x9F\x8E\xB9 \xE2\x86\x92" },
        { std::string ("a\0b", 3), "a\\u0000b" },
        // Ill-formed UTF-8 never reaches the document.
        { "x\x80y", "x\xEF\xBF\xBDy" },
        { "\xED\xA0\x80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD" },
        { "\xC3", "\xEF\xBF\xBD" },
        { "\xF4\x90\x80\x80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD" },
    };

    for (const auto& c : cases)
        EXPECT_EQ (jsonEscapeEvidence (c.in), c.out) << c.in;

    // The text-path escaper and the payload's keep their own forms of the escape byte.
    EXPECT_EQ (jsonEscape (juce::String::fromUTF8 ("\x1B")), "\\u001B");
}

TEST (EvidenceWire, NumbersHaveTheirTwoForms)
{
    // Seventeen significant digits are enough to read back the same double, at the price of tails
    // such as the one on 1e300. Trailing zeros are dropped, so 3.0 is written as 3, and the sign
    // of negative zero is kept.
    EXPECT_EQ (formatNumber17g ((double) -14.2f), "-14.199999809265137");
    EXPECT_EQ (formatNumber17g (3.0), "3");
    EXPECT_EQ (formatNumber17g (-0.0), "-0");
    EXPECT_EQ (formatNumber17g (1e300), "1.0000000000000001e+300");
    // JSON has no spelling for NaN or infinity, so the formatter returns no value. The caller must
    // then decide between writing null and leaving the member out; the tests in this suite show
    // both.
    EXPECT_FALSE (formatNumber17g (std::nan ("")).has_value());
    EXPECT_FALSE (formatNumber17g (-std::numeric_limits<double>::infinity()).has_value());

    EXPECT_EQ (formatFixed (-14.25, 1), "-14.2");   // the binary value, as printf rounds it
    // Decimals are clamped at both ends. A request for -3 is treated as 0, and 2.5 then rounds to
    // the even 2; a request for 40 is cut to 12, which gives the twelve threes on the next line.
    EXPECT_EQ (formatFixed (2.5, -3), "2");
    EXPECT_EQ (formatFixed (1.0 / 3.0, 40), "0.333333333333");
}

// Walks through the four readiness outcomes. The route family is looked at first, then one
// out-of-spec verdict makes the master not ready, then a creative opportunity leaves only the
// aesthetic part open, and without either it is ready.
TEST (EvidenceWire, MasteringReadinessIsAStatementAboutTheMasterOnly)
{
    const auto readinessOf = [] (const EvidencePackage& package)
    { return jsonValueAfter (writeOf (package).text, "\"mastering_readiness\":"); };

    // -0.5 lies above the upper bound of -1, so this one is out of spec.
    const auto out = judged (masterMeasurement (slotTruePeakDb, "true_peak_db", "dBTP", -0.5f), -2.0, -1.0, -1.5, 1);
    // Judges the loudness a second time, now with a policy that favours the high side. -15 is
    // inside -16 to -12 but below the ideal of -14, so there is room in the favoured direction and
    // the result is a creative opportunity, not a fault.
    const auto creative = judged (loudnessAt (-15.0f), -16.0, -12.0, -14.0, 1, CharacterPolicy::TOWARD_HIGH);
    const auto inside = loudnessAt (-14.2f);
    // These two checks guard the inputs. If the judging rules changed, the readiness counts below
    // would fail for a reason that has nothing to do with readiness.
    ASSERT_TRUE (out.outOfSpec);
    ASSERT_TRUE (creative.creativeOpportunity);

    // The same out-of-spec verdict that makes a master not ready is present here, yet the counts
    // stay at 0. For a stem the assessment is skipped as a whole, not just its result.
    auto stem = masterPackage();
    stem.family = RouteFamily::STEM;
    stem.measurements = { out, creative };
    EXPECT_EQ (readinessOf (stem), R"({"assessed":false,"readiness":"NOT_ASSESSED","calibrated_metrics":0,"out_of_spec":0,)"
                                   R"("creative_opportunities":0})");

    auto notReady = masterPackage();
    // Being out of spec takes precedence over the creative opportunity, which is still counted.
    // All three verdicts are calibrated, hence 3, 1 and 1.
    notReady.measurements = { out, creative, inside };
    EXPECT_EQ (readinessOf (notReady), R"({"assessed":true,"readiness":"NOT_READY","calibrated_metrics":3,"out_of_spec":1,)"
                                       R"("creative_opportunities":1})");

    // Only the master's own, non-diagnostic verdicts count.
    auto chipOut = out;
    chipOut.source = "chip:1";
    auto diagnosticOut = out;
    diagnosticOut.diagnosticOnly = true;
    auto aesthetic = masterPackage();
    // Four verdicts go in, but the one from the chip and the diagnostic one are passed over. That
    // leaves 2 calibrated, 0 out of spec and 1 creative opportunity; counting either of the
    // skipped ones would turn the result into NOT_READY.
    aesthetic.measurements = { creative, inside, chipOut, diagnosticOut };
    EXPECT_EQ (readinessOf (aesthetic), R"({"assessed":true,"readiness":"TECHNICALLY_READY_AESTHETIC_REMAINS",)"
                                        R"("calibrated_metrics":2,"out_of_spec":0,"creative_opportunities":1})");

    auto ready = masterPackage();
    ready.measurements = { inside };
    EXPECT_EQ (readinessOf (ready), R"({"assessed":true,"readiness":"READY","calibrated_metrics":1,"out_of_spec":0,)"
                                    R"("creative_opportunities":0})");
}

TEST (EvidenceWire, ProductionConventionsLeaveOutWhatTheStemTypeHasNoUseFor)
{
    // Puts the conventions on a second subject next to the master, because they belong to a
    // subject and not to the package. The values are taken by copy and then moved on, so the
    // shared item list below stays intact between calls.
    const auto conventionsOf = [] (const std::string& stemType, std::vector<ConventionItem> values)
    {
        auto package = masterPackage();
        PackageSubject chip;
        chip.key = "chip:1";
        chip.chip = 1;
        chip.displayName = "Lead";
        chip.productionConventions.genre = "Pop";
        chip.productionConventions.stemType = stemType;
        chip.productionConventions.values = std::move (values);
        package.subjects.push_back (chip);
        return writeOf (package);
    };

    // The items fail for different reasons. The glide and gate settings are dropped for both stem
    // types used here, the modulation rate is kept for lead_synth but dropped for harp, and the
    // attack time is dropped for its infinite maximum. Only the ratio survives for both. Its empty
    // unit also shows that the unit member is left out when there is none.
    const std::vector<ConventionItem> items {
        { "tune_glide_ms", 0.0, 10.0, 5.0, "ms" },
        { "gate_threshold_db", -60.0, -30.0, -40.0, "" },
        { "mod_rate_hz", 0.1, 2.0, 0.5, "Hz" },
        { "comp_ratio", 2.0, 4.0, 3.0, "" },
        { "comp_attack_ms", 1.0, std::numeric_limits<double>::infinity(), 5.0, "ms" },
    };

    // Of five items, two are unsuited to the stem type and one has a non-finite bound, which
    // leaves 2. The counter follows what was written, not what the package held.
    const auto lead = conventionsOf ("lead_synth", items);
    EXPECT_EQ (jsonValueAfter (lead.text, "\"production_conventions\":"),
               R"({"genre":"Pop","stem_type":"lead_synth","category":"ADVISORY_PROCESS_CONVENTION",)"
               R"("provenance":"TONVO_CALIBRATED_CONVENTION","_rule":"TONVO-owned settings for THIS subject's own stem )"
               R"(type. Never a verdict input: measure, judge, decide an intervention is justified, THEN retrieve these.",)"
               R"("values":[{"key":"mod_rate_hz","min":0.10000000000000001,"max":2,"typical":0.5,"unit":"Hz"},)"
               R"({"key":"comp_ratio","min":2,"max":4,"typical":3}]})");
    EXPECT_EQ (lead.conventionValuesWritten, 2);

    const auto harp = conventionsOf ("harp", items);
    EXPECT_EQ (harp.text.find ("mod_rate_hz"), std::string::npos);
    EXPECT_NE (harp.text.find ("comp_ratio"), std::string::npos);
    EXPECT_EQ (harp.conventionValuesWritten, 1);

    // Both items given here are dropped for a harp. Whether the member appears depends on the list
    // before filtering, so it is still written, with an empty values array.
    const auto none = conventionsOf ("harp", { items[0], items[2] });
    EXPECT_NE (none.text.find (R"(THEN retrieve these.","values":[]})"), std::string::npos);
    EXPECT_EQ (none.conventionValuesWritten, 0);

    // No value at all: no member.
    EXPECT_EQ (conventionsOf ("harp", {}).text.find ("production_conventions"), std::string::npos);
}

TEST (EvidenceWire, MixingRulesAndGenreConventionsAppearOnlyWithContent)
{
    auto package = masterPackage();
    // Establishes that a package without such content has neither member, so that their presence
    // further down is due to the fields filled in between.
    const auto empty = writeOf (package).text;
    EXPECT_EQ (empty.find ("mixing_rules"), std::string::npos);
    EXPECT_EQ (empty.find ("genre_conventions"), std::string::npos);

    package.mixingRules.genre = "Pop";
    package.mixingRules.relations = { { "kick_bass_gap_db", 1.0, 3.0, 2.0, "dB" },
                                      { "broken", std::nan (""), 1.0, 0.5, "" } };
    package.mixingRules.stemHierarchy = { { "kick", -2.0, 0.0, -1.0 } };
    package.mixingRules.stemHierarchyUnit = "dB";
    package.genreConventions.rung = 2;
    package.genreConventions.family = "house";
    package.genreConventions.items = { { "swing_pct", 50.0, 58.0, 54.0, "%" } };

    const auto result = writeOf (package);
    // The relation named broken has a NaN minimum and disappears as a whole; a range with one
    // bound missing is not sent. The hierarchy entries carry no unit of their own, so it is
    // written once after the list.
    EXPECT_EQ (jsonValueAfter (result.text, "\"mixing_rules\":"),
               R"({"genre":"Pop","category":"ADVISORY_RELATIONAL_CONVENTION","provenance":"TONVO_RELATIONAL_CONVENTION",)"
               R"("_rule":"How stems relate in this genre. Relational evidence decides WHICH source moves; these supply )"
               R"(the settings once that decision is made.","relations":[{"key":"kick_bass_gap_db","min":1,"max":3,)"
               R"("typical":2,"unit":"dB"}],"stem_hierarchy_db":[{"stem_type":"kick","min":-2,"max":0,"typical":-1}],)"
               R"("stem_hierarchy_unit":"dB"})");
    EXPECT_EQ (result.relationsWritten, 1);
    EXPECT_EQ (result.hierarchyEntriesWritten, 1);

    // The numeric rung 2 is written as the word family, the same word that the precedence text
    // explains to the reader. The test sets only the rung, the family and the items; the genre and
    // stem type expected here equal those at the head of the document.
    EXPECT_EQ (jsonValueAfter (result.text, "\"genre_conventions\":"),
               R"({"rung":"family","family":"house","genre":"Pop","stem_type":"master","measured":false,)"
               R"("authority":"CONVENTION, NOT MEASUREMENT. These describe what is customary for this genre and family. )"
               R"(TONVO did not measure any of them. Never call one in spec, out of spec, high, low, correct or wrong.",)"
               R"("precedence":"rung 'exact' = this genre authored this convention for this instrument. rung 'family' = )"
               R"(the instrument's family in this genre. Exact always wins; a family block is only sent when no exact one )"
               R"(exists.","items":[{"key":"swing_pct","min":50,"max":58,"typical":54,"unit":"%"}]})");
}

TEST (EvidenceWire, LanesAndRelationshipsAreWrittenWithTheirJudgedParts)
{
    // The arrays of a lane run in parallel, with index 0, 1 and 2 meaning the same band in each of
    // them. That is why a non-finite element must become null: dropping it would shift the later
    // bands onto the wrong verdicts.
    VectorLane lane;
    lane.label = "bandFraction";
    lane.unit = "0..1";
    lane.source = "chip:2";
    lane.provenance = Provenance::readerWire;
    lane.basis = Basis::captureWindow;
    lane.normalization = "band_relative_db = 10*log10(band_fraction)";
    lane.values = { 0.5f, 0.0f, notANumber };

    ToleranceAnswer found;
    // A range with a lower bound only. The infinite upper bound is left out of the written
    // tolerance, so hi is missing rather than null, and the lane still counts as calibrated.
    found.found = true;
    found.min = -6.0;
    found.max = std::numeric_limits<double>::infinity();
    found.rung = ToleranceRung::FAMILY;
    lane.tolerances = { found, found, ToleranceAnswer {} };

    BandVerdict inside;
    inside.verdict.measured = true;
    inside.verdict.position = MetricVerdict::Position::inside;
    // Left at its defaults, this verdict gives NOT_CALIBRATED. The second band shows that the
    // status follows the verdict and not the tolerance: it has a range, yet it is reported as not
    // calibrated because it was not judged.
    BandVerdict unjudged;
    lane.verdicts = { inside, unjudged, unjudged };
    lane.judged = { true, false, false };
    lane.conditions = { LaneCondition::HEALTHY, LaneCondition::NONE, LaneCondition::NONE };
    // The first entry agrees with the normalization text: 10*log10(0.5) is about -3.0103.
    lane.relativeDb = { -3.0102999566398121, 0.0, std::nan ("") };

    WireJsonWriter laneWriter;
    EvidenceWireV1::writeVectorLane (laneWriter, lane);
    // The literal that holds the normalization needs the delimiter j, since its text contains a
    // closing parenthesis followed by a quote, which would end a plain raw string early.
    EXPECT_EQ (laneWriter.text,
               R"({"label":"bandFraction","unit":"0..1","source":"chip:2","provenance":"reader wire","basis":"CAPTURE_WINDOW",)"
               R"j("normalization":"band_relative_db = 10*log10(band_fraction)","values":[0.5,0,null],)j"
               R"("lane_judged":[true,false,false],"lane_condition":["HEALTHY","NONE","NONE"],)"
               R"("lane_relative_db":[-3.0102999566398121,0,null],"lane_status":["IN_SPEC","NOT_CALIBRATED","NOT_CALIBRATED"],)"
               R"("lane_tolerance":[{"calibrated":true,"lo":-6,"rung":"FAMILY"},{"calibrated":true,"lo":-6,"rung":"FAMILY"},)"
               R"({"calibrated":false,"rung":"NONE"}]})");

    // A carried lane has no judged parts beyond its empty flags.
    VectorLane carried;
    // No normalization, tolerances, verdicts or conditions are set, and their members are left out
    // instead of being written empty. The lane_judged array is the exception and appears as an
    // empty list.
    carried.label = "erbBandDb";
    carried.unit = "dB";
    carried.source = "master";
    carried.values = { -20.0f };
    WireJsonWriter carriedWriter;
    EvidenceWireV1::writeVectorLane (carriedWriter, carried);
    EXPECT_EQ (carriedWriter.text, R"({"label":"erbBandDb","unit":"dB","source":"master","provenance":"absent","basis":"UNKNOWN",)"
                                   R"("values":[-20],"lane_judged":[]})");

    RelationshipLane masking;
    masking.maskerChip = 1;
    masking.targetChip = 2;
    masking.bandStartHz = 80.0f;
    masking.bandEndHz = 120.0f;
    masking.targetExcitationDb = -30.0f;
    // A single member without a finite value is left out, so masking_threshold_db is missing from
    // the expected text. This differs from array elements, which become null to hold their place.
    masking.maskingThresholdDb = notANumber;
    masking.audibilityMarginDb = -4.0f;
    masking.targetActiveFraction = 0.5f;
    masking.maskedFraction = 0.25f;
    masking.requiredReductionDb = 3.0f;
    masking.unfixableFraction = 0.0f;
    masking.severity = 2;
    masking.confidence = 0.75f;
    masking.state = "ACTIONABLE_MASKING";

    WireJsonWriter maskingWriter;
    // writeRelationship writes a named member, not a complete value, so it needs an object that is
    // already open and that the caller closes afterwards. writeVectorLane above writes its own
    // braces and needs no such frame.
    maskingWriter.beginElementObject();
    EvidenceWireV1::writeRelationship (maskingWriter, "masking", { masking }, true);
    maskingWriter.endObject();
    EXPECT_EQ (maskingWriter.text,
               R"({"masking":[{"state":"ACTIONABLE_MASKING","band_start_hz":80,"band_end_hz":120,"masker_chip":1,)"
               R"("target_chip":2,"target_excitation_db":-30,"audibility_margin_db":-4,"target_active_fraction":0.5,)"
               R"("masked_fraction":0.25,"required_reduction_db":3,"unfixable_fraction":0,)"
               R"("single_source_fix_possible":true,"severity":2,"confidence":0.75}]})");

    // Exercises the other member set of writeRelationship, in which several contributor chips take
    // the place of the masker and target pair. The excess of 2 is the measured -4 minus the
    // genre's upper bound of -6.
    RelationshipLane buildup;
    buildup.isBuildup = true;
    buildup.bandStartHz = 80.0f;
    buildup.bandEndHz = 300.0f;
    buildup.measuredLevelDb = -4.0f;
    buildup.genreUpperDb = -6.0f;
    buildup.excessDb = 2.0f;
    buildup.medianExcessDb = 2.0f;
    buildup.peakExcessDb = inf;
    buildup.activeFraction = 0.5f;
    buildup.excessFraction = 0.25f;
    buildup.broadBand = true;
    buildup.coexistFraction = 0.125f;
    buildup.contributorChips = { 1, 3 };
    // Paired by index with the chips, so the NaN for chip 3 is written as null and the list keeps
    // its two entries. The infinite peak excess above stands alone and is therefore omitted.
    buildup.contributorOverlap = { 0.5f, notANumber };
    buildup.confidence = 0.5f;
    buildup.state = "BUILDUP_RISK";

    WireJsonWriter buildupWriter;
    buildupWriter.beginElementObject();
    EvidenceWireV1::writeRelationship (buildupWriter, "buildup", { buildup }, false);
    buildupWriter.endObject();
    EXPECT_EQ (buildupWriter.text,
               R"({"buildup":[{"state":"BUILDUP_RISK","band_start_hz":80,"band_end_hz":300,"measured_level_db":-4,)"
               R"("genre_upper_db":-6,"excess_db":2,"median_excess_db":2,"active_fraction":0.5,"excess_fraction":0.25,)"
               R"("broad_band":true,"transient_dominated":false,"coexist_fraction":0.125,"contributor_chips":[1,3],)"
               R"("contributor_overlap":[0.5,null],"confidence":0.5}]})");
}

TEST (EvidenceWire, ReferencesRefusalsAndReanalysisAreWritten)
{
    auto package = masterPackage();
    package.intent = Intent::COMPARE_REFERENCE;
    package.referenceComparisonRequested = true;
    package.requestedRefs = { 1, 2 };
    package.usableRefs = { 1 };

    PackageReference measured;
    measured.ref = 1;
    measured.fileName = "/music/ref one.wav";
    measured.measured = true;
    // -10 lies above the upper bound of -12, which gives the OUT_OF_SPEC status in the shorter
    // form used for reference measurements.
    auto refLoudness = loudnessAt (-10.0f);
    refLoudness.source = "ref:1";
    // Unlike a non-finite measurement of the package itself, which travels as null, this one is
    // missing from the reference's list altogether.
    auto refNan = masterMeasurement (slotLra, "lra", "LU", notANumber);
    measured.measurements = { refLoudness, refNan };
    VectorLane fingerprint;
    fingerprint.label = "signalFingerprint";
    fingerprint.source = "ref:1";
    measured.vectors = { fingerprint };
    PackageReference unmeasured;
    unmeasured.ref = 2;
    unmeasured.fileName = "ref2.wav";
    unmeasured.unmeasuredReason = "decoder failed";
    package.references = { measured, unmeasured };

    package.refuse ("master", "lra", "lra was transported but the core did not assert it");
    package.refuseWithValue ("master", "sample_rate", "no key", 48000.0, "Hz");
    package.refuseWithValue ("chip:1", "stereo_width", "no range", std::nan (""), "0..2");

    package.reanalysisRequested = true;
    package.reanalysisComparable = true;
    package.fingerprintDistance = notANumber;
    package.changes = { { "integrated_lufs", ChangeStatus::RESOLVED, -1.5 },
                        { "stereo_width", ChangeStatus::NOT_COMPARABLE, std::nan ("") } };

    const auto result = writeOf (package);
    ASSERT_TRUE (result.ok);

    EXPECT_EQ (jsonValueAfter (result.text, "\"references\":"),
               R"([{"ref":1,"file":"/music/ref one.wav","measured":true,"measurements":[{"metric":"integrated_lufs",)"
               R"("unit":"LUFS","value":-10,"display":"-10.0","decimals":1,"technical_status":"OUT_OF_SPEC"}],)"
               R"("vectors":[{"label":"signalFingerprint","unit":"","source":"ref:1","provenance":"absent",)"
               R"("basis":"UNKNOWN","values":[],"lane_judged":[]}]},{"ref":2,"file":"ref2.wav","measured":false,)"
               R"("unmeasured_reason":"decoder failed","measurements":[],"vectors":[]}])");
    // The two counters treat references differently: the fingerprint lane of reference 1 is
    // counted as a vector, while its loudness is not counted as a measurement.
    EXPECT_EQ (result.vectorsWritten, 1);
    EXPECT_EQ (result.measurementsWritten, 0);   // references are not the package's measurements

    // The kind depends on how the refusal was recorded. refuse gives NOT_SUPPLIED with a null
    // value and no unit; refuseWithValue gives NOT_CALIBRATED and keeps the unit. Its number is
    // shown with one decimal, and a NaN becomes null with an empty display text.
    EXPECT_EQ (jsonValueAfter (result.text, "\"refusals\":"),
               R"([{"source":"master","metric":"lra","kind":"NOT_SUPPLIED","reason":"lra was transported but the core did )"
               R"(not assert it","value":null,"display":"","unit":""},{"source":"master","metric":"sample_rate",)"
               R"("kind":"NOT_CALIBRATED","reason":"no key","value":48000,"display":"48000.0","unit":"Hz"},)"
               R"({"source":"chip:1","metric":"stereo_width","kind":"NOT_CALIBRATED","reason":"no range","value":null,)"
               R"("display":"","unit":"0..2"}])");

    // The NaN fingerprint distance is omitted, although a distance of 0 is written in the
    // document's tail test. The same holds for the delta of the second change. The wire groups the
    // detailed states into broader ones: RESOLVED becomes CHANGED and NOT_COMPARABLE becomes
    // UNRELIABLE, with the original kept in detail.
    EXPECT_EQ (jsonValueAfter (result.text, "\"reanalysis\":"),
               R"({"requested":true,"comparable":true,"reason":"","same_source":false,"same_section":false,)"
               R"("audio_changed":false,"movement_is_not_attribution":true,"changes":[{"metric":"integrated_lufs",)"
               R"("change_status":"CHANGED","detail":"RESOLVED","delta":-1.5},{"metric":"stereo_width",)"
               R"("change_status":"UNRELIABLE","detail":"NOT_COMPARABLE"}]})");
}

TEST (EvidenceWire, TracedMeasurementsLogTheirPayloadHop)
{
    auto package = masterPackage();
    package.measurements = { loudnessAt (-14.2f),
                             masterMeasurement (slotSamplePeakDb, "sample_peak_db", "dBFS", -1.25f),
                             masterMeasurement (slotTruePeakDb, "true_peak_db", "dBTP", notANumber),        // not finite: none
                             masterMeasurement (slotLra, "lra", "LU", 6.5f) };                       // not traced: none

    auto ring = std::make_unique<TraceRing>();
    // A disabled ring gives the baseline text, which the enabled run must reproduce exactly:
    // tracing may observe the document but must not change it.
    const auto disabled = EvidenceWireV1().write (package, context(), *ring);
    EXPECT_EQ (disabled.payloadRecordsWritten, 0);
    EXPECT_EQ (ring->getWriteCount(), 0u);

    // The filter has to match the generation of the fixture's package, which is 7, or the records
    // would be rejected although the ring is enabled.
    ring->setGenerationFilter (true, 7);
    ring->setEnabled (true);
    const auto enabled = EvidenceWireV1().write (package, context(), *ring);
    EXPECT_EQ (enabled.payloadRecordsWritten, 2);
    EXPECT_EQ (enabled.text, disabled.text);

    // Room for eight records when two are expected, so a surplus record would raise the drained
    // count instead of being cut off.
    std::vector<ChainTraceRecord> records (8);
    ASSERT_EQ (ring->drainReady (records), 2);

    EXPECT_EQ (records[0].getHop(), TraceHop::PAYLOAD);
    EXPECT_EQ (records[0].generation, 7u);
    EXPECT_EQ (records[0].stamp, 70u);
    EXPECT_STREQ (records[0].source, "master");
    EXPECT_STREQ (records[0].metric, "integrated_lufs");
    EXPECT_STREQ (records[0].unit, "LUFS");
    // Exact equality is sound here, because widening a float to double loses nothing.
    EXPECT_EQ (records[0].value, (double) -14.2f);
    EXPECT_STREQ (records[0].text, "-14.2");
    EXPECT_EQ (records[0].decimals, 1);
    EXPECT_STREQ (records[1].metric, "sample_peak_db");
    // This measurement has no verdict, yet it is logged with the same text and the one default
    // decimal that the document shows for it.
    EXPECT_STREQ (records[1].text, "-1.2");
    EXPECT_EQ (records[1].decimals, 1);

    // The ring's generation filter decides what counts as written.
    ring->setGenerationFilter (true, 8);
    // The ring is still enabled and the package unchanged, so the count drops to 0 purely because
    // the ring turns the records away. The writer reports accepted records, not attempts.
    EXPECT_EQ (EvidenceWireV1().write (package, context(), *ring).payloadRecordsWritten, 0);
}

//==============================================================================
TEST (EvidenceRequestBody, TheBodyCarriesTheEvidenceLast)
{
    // The evidence is inserted as JSON and not as a quoted string, so the argument must already be
    // a valid JSON value. Empty subject, snapshot and extra slots leave no trace in the body.
    EXPECT_EQ (buildEvidenceRequestBody ("{}", "analyze", "gpt-4o", "hi", "", "", ""),
               R"({"model":"gpt-4o","temperature":0,"seed":42,"messages":[{"role":"user","content":"hi"}],)"
               R"("tonvo":{"kind":"analyze","slots":{"evidence_v1":{}}}})");

    EXPECT_EQ (buildEvidenceRequestBody ("{}", "analyze", "gpt-4o", "hi", "", R"({"side":"box"})", "master"),
               R"({"model":"gpt-4o","temperature":0,"seed":42,"messages":[{"role":"user","content":"hi"}],)"
               R"("tonvo":{"kind":"analyze","subject":"master","snapshot":{"side":"box"},"slots":{"evidence_v1":{}}}})");

    // The extra slots arrive with a leading comma, which has to go because they open the slots
    // object; a comma is then needed before the evidence. The user text passes through escaping,
    // so CR LF becomes one newline escape and the quotes are escaped, while the slots are inserted
    // as they are.
    EXPECT_EQ (buildEvidenceRequestBody ("{\"a\":1}", "followup", "gpt-4o", "line\r\none \"q\"",
                                         R"(,"chip_types":[{"name":"Kick"}],"lang_block":"x")", "", "chip:3"),
               R"({"model":"gpt-4o","temperature":0,"seed":42,"messages":[{"role":"user","content":"line\none \"q\""}],)"
               R"("tonvo":{"kind":"followup","subject":"chip:3","slots":{"chip_types":[{"name":"Kick"}],)"
               R"("lang_block":"x","evidence_v1":{"a":1}}}})");

    // The text path's pieces: an empty value leaves the slot out.
    EXPECT_EQ (writeLegacySlot ("lang_block", ""), "");
    // The block begins with a comma, so it is meant to follow a member in an object that is
    // already open. With no slots it still writes the empty slots object, and no evidence slot is
    // added.
    EXPECT_EQ (writeLegacyTonvoBlock ("master_fallback", ""), R"(,"tonvo":{"kind":"master_fallback","slots":{}})");
}
