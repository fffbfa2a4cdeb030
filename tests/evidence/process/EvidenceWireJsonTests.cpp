/*
 * Builds an evidence package loaded with NaN, infinities and awkward text, writes it as the wire
 * document and queries the outcome through a strict JSON reader with Python expressions.
 * fullOfNonFiniteValues makes the package with the box builder, scripted tolerances and the
 * assembler, then plants more bad numbers in the finished package. writeOf serialises a package
 * with its own ring and context, so the tests share no state. One test checks the document by
 * itself, the other the request body wrapped around it.
 */
#include "evidence/package/EvidenceAssembler.h"
#include "evidence/wire/EvidenceWireV1.h"
#include "evidence/wire/RequestBody.h"
#include "platform/trace/TraceRing.h"
#include "tests/evidence/BoxBuilder.h"
#include "tests/evidence/ScriptedTolerances.h"
#include "tests/support/StrictJsonQuery.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>

using tonvo::evidence::AssemblyRequest;
using tonvo::evidence::ChangeStatus;
using tonvo::evidence::EvidencePackage;
using tonvo::evidence::MixingRules;
using tonvo::evidence::RouteFamily;

using tonvo::platform::TraceRing;

using namespace tonvo::evidence;
using tonvo::test::BoxBuilder;
using tonvo::test::queryStrictJson;

namespace
{
    constexpr float inf = std::numeric_limits<float>::infinity();
    constexpr float notANumber = std::numeric_limits<float>::quiet_NaN();

    /** A Full Mix package whose chips carry values that are not numbers wherever a
        Reader could publish them, judged against ranges with infinite edges. */
    EvidencePackage fullOfNonFiniteValues()
    {
        // The kick carries bad values both in single fields and inside arrays, where one bad
        // element sits among usable ones: band_correlation keeps a finite 0.5 between infinities
        // and a NaN.
        auto kick = tonvo::test::chipWire (1, 7);
        kick.integrated_lufs = inf;
        kick.stereo_correlation = notANumber;
        kick.stereo_width = -inf;
        kick.band_fraction[2] = notANumber;
        kick.band_correlation = { notANumber, inf, 0.5f, -inf };
        kick.erb_band_db[3] = -inf;
        kick.signal_fingerprint[0] = notANumber;

        auto bass = tonvo::test::chipWire (2, 7);
        bass.true_peak_db = notANumber;

        // These findings join the chips without passing through a chip's own fields, so they bring
        // non-finite numbers into the relationships as well.
        auto masking = tonvo::test::maskingBetween (1, 2);
        masking.audibilityMarginDb = notANumber;
        auto buildup = tonvo::test::buildupIn (2);
        buildup.peakExcessDb = inf;
        buildup.contributors[0].overlap = notANumber;

        BoxBuilder builder;
        // The kick's display name holds quotes, a tab and the control character 0x1B, so the
        // writer's string escaping is exercised along with its numbers.
        builder.master().masterErb().chipFrom (1, kick, "Kick \"808\"\t\x1B").chipFrom (2, bass, "Bass")
            .masking ({ masking }).buildup ({ buildup }).reference (1);
        const auto box = builder.sealed();

        tonvo::test::ScriptedTolerances tolerances;
        // The wildcard range for stereo_width has no finite lower edge, so a limit is infinite
        // here and not just a reading.
        tolerances.stemTypeOf ("Bass", "bass").everyKey()
            .range ("*", "stereo_width", -std::numeric_limits<double>::infinity(), 1.0, 0.5);

        MixingRules rules;
        // One NaN among the relation's numbers is enough: the document is expected to leave the
        // whole relation out, not to write it with a null.
        rules.relations = { { "gap", 1.0, std::numeric_limits<double>::quiet_NaN(), 2.0, "" } };
        tolerances.mixingRulesAre (rules);

        AssemblyRequest request;
        request.family = RouteFamily::FULL_MIX;
        request.genre = "Pop";
        request.references = { 1 };
        // The fields assigned after this call enter the finished package directly, past the
        // refusals at ingest, so the writer itself has to cope with a NaN distance and an infinite
        // change.
        auto package = EvidenceAssembler (box, tolerances).assembleSealed (request);
        package.fingerprintDistance = notANumber;
        package.changes = { { "integrated_lufs", ChangeStatus::NOT_COMPARABLE, std::numeric_limits<double>::infinity() } };
        return package;
    }

    WireResult writeOf (const EvidencePackage& package)
    {
        TraceRing ring;
        WireContext context;
        context.route = "FULLMIX_ANALYZE";
        // The carriage return is expected to vanish on the way out while the line feed and the
        // 0x01 survive, so the decoded question ends in a line feed and 0x01.
        context.question = "is it \"ok\"?\r\n\x01";
        return EvidenceWireV1().write (package, context, ring);
    }
}

TEST (EvidenceWireJson, ADocumentFullOfNonFiniteValuesIsStrictJsonInItsMemberOrder)
{
    const auto result = writeOf (fullOfNonFiniteValues());
    ASSERT_TRUE (result.ok);

    std::string keys, problem;
    // A Python dict keeps insertion order, so the joined keys show the order in the text; a
    // top-level member that is added, renamed or moved fails the comparison.
    ASSERT_TRUE (queryStrictJson (result.text, "','.join(doc.keys())", keys, problem)) << problem;
    EXPECT_EQ (keys, "schema,schema_version,context,intent,skill,language,route,client_version,session_id,genre,stem_type,"
                     "sealed,question,capture,subjects,mixing_rules,measurements,vectors,relationships,references,"
                     "reference_comparison,reanalysis,mastering_readiness,readiness,blockers,refusals,supporting_chips,"
                     "counts");

    // The counts agree with what the document holds. The chips' values that are not
    // finite were refused at ingest, so no measurement is written as null; the
    // relationships' and the package's own numbers still are.
    std::string agrees;
    // The expression prints a list, so a failure shows by position which rule broke. Vectors are
    // counted at the top level and inside each reference, and the last entry names every metric
    // written as null, which must be none.
    ASSERT_TRUE (queryStrictJson (result.text,
                                  "str([doc['counts']['blockers'] == len(doc['blockers']),"
                                  " doc['counts']['measurements'] == sum(1 for m in doc['measurements'] if m['value'] is not None),"
                                  " doc['counts']['vectors'] == len(doc['vectors']) + sum(len(r['vectors']) for r in doc['references']),"
                                  " len(doc['mixing_rules']['relations']) == 0,"
                                  " doc['subjects'][0]['display_name'] == 'Kick \"808\"\\t\\x1b',"
                                  " doc['question'] == 'is it \"ok\"?\\n\\x01',"
                                  " [m['metric'] for m in doc['measurements'] if m['value'] is None]])",
                                  agrees, problem))
        << problem;
    EXPECT_EQ (agrees, "[True, True, True, True, True, True, []]");
    // The package is built a second time just for its size; this relies on both builds giving the
    // same measurements.
    EXPECT_EQ (result.measurementsWritten, (int) fullOfNonFiniteValues().measurements.size());
}

TEST (EvidenceWireJson, TheBodyAroundTheDocumentIsStrictJson)
{
    const auto result = writeOf (fullOfNonFiniteValues());
    ASSERT_TRUE (result.ok);

    // The language argument is a raw JSON fragment with its own leading comma, and the snapshot
    // argument is a complete JSON object. Both must be spliced in unquoted: the query reads the
    // snapshot's side as a member, which would fail on a string.
    const auto body = buildEvidenceRequestBody (result.text, "analyze", "gpt-4o", "", ",\"lang_block\":\"Deutsch\"",
                                                "{\"side\":\"box\",\"payload_schema_version\":1}", "master");
    std::string picked, problem;
    ASSERT_TRUE (queryStrictJson (body,
                                  "'|'.join([doc['tonvo']['slots']['evidence_v1']['schema'], doc['tonvo']['subject'],"
                                  " doc['tonvo']['snapshot']['side'], ','.join(doc['tonvo']['slots'].keys()),"
                                  " doc['messages'][0]['role']])",
                                  picked, problem))
        << problem;
    // The slot list also fixes the order, with the caller's extra slot ahead of evidence_v1.
    EXPECT_EQ (picked, "tonvo.evidence.v1|master|box|lang_block,evidence_v1|user");
}
