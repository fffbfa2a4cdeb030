/*
 * Pins the exact strings that the wire-word functions return for enum codes, for codes cast from
 * other integers and for judged metric verdicts. The first test is a table: each row calls one
 * name function while the array is being built and keeps the result beside the expected text, and
 * one loop then compares the pairs. The second test gets its verdicts from judgeMetric and passes
 * them to technicalStatusName together with a flag that can veto the status. The two tests share
 * no state.
 */
#include "evidence/wire/WireWords.h"

#include <gtest/gtest.h>

#include <string>

using tonvo::evidence::Basis;
using tonvo::evidence::ChangeStatus;
using tonvo::evidence::CharacterPolicy;
using tonvo::evidence::Intent;
using tonvo::evidence::judgeMetric;
using tonvo::evidence::MetricVerdict;
using tonvo::evidence::RefusalKind;
using tonvo::evidence::RouteFamily;
using tonvo::evidence::SkillLevel;
using tonvo::evidence::ToleranceBand;
using tonvo::evidence::ToleranceRung;
using tonvo::evidence::Zone;

using namespace tonvo::evidence;

TEST (WireWords, EveryCodeHasItsWordAndAnyOtherTheRowsLast)
{
    // Both members are bare pointers read after the calls have returned, so a name function must
    // return text that outlives the call, such as a string literal.
    struct Case { const char* word; const char* expected; };

    // Rows with a cast check the fallback word, which differs by function: SkillLevel 3 gives
    // INTERMEDIATE, Intent 4 gives ANALYZE and Zone 6 gives NONE. changeClassName folds several
    // statuses into one word, so CHANGED_IN_SPEC and OVERSHOT both become CHANGED, while
    // NOT_COMPARABLE and the code 9 become UNRELIABLE.
    const Case cases[] {
        { refusalKindName (RefusalKind::NOT_SUPPLIED), "NOT_SUPPLIED" },
        { refusalKindName (RefusalKind::NOT_COMPARABLE), "NOT_COMPARABLE" },
        { refusalKindName (RefusalKind::UNSPECIFIED), "UNSPECIFIED" },
        { refusalKindName ((RefusalKind) 4), "UNSPECIFIED" },
        { skillLevelName (SkillLevel::BEGINNER), "BEGINNER" },
        { skillLevelName (SkillLevel::EXPERT), "EXPERT" },
        { skillLevelName ((SkillLevel) 3), "INTERMEDIATE" },
        { intentName (Intent::FOLLOW_UP), "FOLLOW_UP" },
        { intentName (Intent::COMPARE_REFERENCE), "COMPARE_REFERENCE" },
        { intentName ((Intent) 4), "ANALYZE" },
        { routeFamilyName (RouteFamily::FULL_MIX), "FULL_MIX" },
        { routeFamilyName (RouteFamily::SPECTRUM), "SPECTRUM" },
        { routeFamilyName ((RouteFamily) 4), "STEM" },
        { characterPolicyName (CharacterPolicy::TOWARD_LOW), "TOWARD_LOW" },
        { characterPolicyName ((CharacterPolicy) 7), "ENVELOPE_ONLY" },
        { basisName (Basis::captureWindow), "CAPTURE_WINDOW" },
        { basisName (Basis::instantaneous), "INSTANTANEOUS" },
        { basisName ((Basis) 3), "UNKNOWN" },
        { toleranceRungName (ToleranceRung::DEFAULT_GENRE), "DEFAULT_GENRE" },
        { toleranceRungName (ToleranceRung::NEIGHBOUR), "NEIGHBOUR" },
        { toleranceRungName ((ToleranceRung) 5), "NONE" },
        { zoneName (Zone::CENTER), "CENTER" },
        { zoneName (Zone::UPPER_EDGE), "UPPER_EDGE" },
        { zoneName ((Zone) 6), "NONE" },
        { changeStatusName (ChangeStatus::UNCHANGED), "UNCHANGED" },
        { changeStatusName (ChangeStatus::CHANGED_IN_SPEC), "CHANGED_IN_SPEC" },
        { changeStatusName (ChangeStatus::IMPROVED_STILL_OUT), "IMPROVED_STILL_OUT" },
        { changeStatusName (ChangeStatus::OVERSHOT), "OVERSHOT" },
        { changeStatusName ((ChangeStatus) 7), "NOT_COMPARABLE" },
        { changeClassName (ChangeStatus::UNCHANGED), "UNCHANGED" },
        { changeClassName (ChangeStatus::CHANGED_IN_SPEC), "CHANGED" },
        { changeClassName (ChangeStatus::OVERSHOT), "CHANGED" },
        { changeClassName (ChangeStatus::NOT_COMPARABLE), "UNRELIABLE" },
        { changeClassName ((ChangeStatus) 9), "UNRELIABLE" },
        { directionName (MetricVerdict::Position::below), "OUT_LOW" },
        { directionName (MetricVerdict::Position::above), "OUT_HIGH" },
        { directionName (MetricVerdict::Position::inside), "NONE" },
        { genreConventionRungName (1), "exact" },
        { genreConventionRungName (2), "family" },
        { genreConventionRungName (3), "none" },
    };

    // EXPECT lets the remaining rows run after a mismatch, and STREQ compares the characters where
    // a plain equality would compare addresses.
    for (const auto& c : cases)
        EXPECT_STREQ (c.word, c.expected);
}

TEST (WireWords, OnlyAUsableJudgedVerdictHasATechnicalStatus)
{
    // The band runs from -16 to -12, so -14.2 falls inside, -17.0 lies 1 below it and -11.0 lies 1
    // above it.
    const ToleranceBand band { -16.0, -12.0, true, CharacterPolicy::ENVELOPE_ONLY };

    const auto inside = judgeMetric ("integrated_lufs", -14.2, true, band, 1);
    const auto below = judgeMetric ("integrated_lufs", -17.0, true, band, 1);
    const auto above = judgeMetric ("integrated_lufs", -11.0, true, band, 1);
    // Same value as the inside case, but a default-constructed band gives it nothing to be judged
    // against.
    const auto uncalibrated = judgeMetric ("integrated_lufs", -14.2, true, ToleranceBand {}, 1);
    // Same value and band as the inside case; only the third argument differs, and that is enough
    // to lose the status.
    const auto unmeasured = judgeMetric ("integrated_lufs", -14.2, false, band, 1);

    EXPECT_STREQ (technicalStatusName (inside, true), "IN_SPEC");
    EXPECT_STREQ (technicalStatusName (below, true), "OUT_OF_SPEC");
    EXPECT_STREQ (technicalStatusName (above, true), "OUT_OF_SPEC");
    // The verdict that gave IN_SPEC above gives NOT_CALIBRATED once the second argument is false,
    // so the flag outranks the position.
    EXPECT_STREQ (technicalStatusName (inside, false), "NOT_CALIBRATED");
    EXPECT_STREQ (technicalStatusName (uncalibrated, true), "NOT_CALIBRATED");
    EXPECT_STREQ (technicalStatusName (unmeasured, true), "NOT_CALIBRATED");

    // Only the position of a good verdict is overwritten, so the result shows that an unexpected
    // position falls back to NOT_CALIBRATED and is not taken for in or out of spec.
    auto odd = inside;
    odd.position = (MetricVerdict::Position) 4;
    EXPECT_STREQ (technicalStatusName (odd, true), "NOT_CALIBRATED");
}
