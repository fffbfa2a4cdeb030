/*
 * Pins down the route helpers with one table that gives, for each route number, the expected name,
 * family, intent, flags, subject key and neighbouring routes. A second test covers the chip range
 * that subject keys accept.
 */
#include "evidence/routing/EvidenceRoute.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using tonvo::evidence::EvidenceRoute;
using tonvo::evidence::Intent;
using tonvo::evidence::RouteFamily;

using namespace tonvo::evidence;

// Routes 0 to 8 have their own rows; 9 and 255 check what a value without a route of its own falls
// back to, namely the name "UNKNOWN" with the family and intent of a stem analysis.
TEST (RouteTable, EveryRouteAndEveryOtherValueHasItsRow)
{
    using F = RouteFamily;
    using I = Intent;

    // Routes are held as plain numbers so that values such as 255 fit in the table and a failure
    // prints the number.
    struct Row
    {
        int route;
        const char* name;
        F family;
        I intent;
        bool relational;
        bool mastering;
        const char* subjectOfChip7;
        int followUp;
        int analyze;
    };

    // The last two columns are not always a pair. Routes 4, 7 and 8 lead to themselves both ways.
    // For 9 and 255 the follow-up is 1, the stem one, but the analyze route is the value itself.
    const std::vector<Row> rows {
        { 0,   "STEM_ANALYZE",       F::STEM,      I::ANALYZE,           false, false, "chip:7", 1, 0 },
        { 1,   "STEM_FOLLOWUP",      F::STEM,      I::FOLLOW_UP,         false, false, "chip:7", 1, 0 },
        { 2,   "FULLMIX_ANALYZE",    F::FULL_MIX,  I::ANALYZE,           true,  false, "master", 3, 2 },
        { 3,   "FULLMIX_FOLLOWUP",   F::FULL_MIX,  I::FOLLOW_UP,         true,  false, "master", 3, 2 },
        { 4,   "STEMS_OVERVIEW",     F::FULL_MIX,  I::FOLLOW_UP,         true,  false, "master", 4, 4 },
        { 5,   "MASTERING_ANALYZE",  F::MASTERING, I::ANALYZE,           false, true,  "master", 6, 5 },
        { 6,   "MASTERING_FOLLOWUP", F::MASTERING, I::FOLLOW_UP,         false, true,  "master", 6, 5 },
        { 7,   "SPECTRUM_FOLLOWUP",  F::SPECTRUM,  I::FOLLOW_UP,         true,  false, "master", 7, 7 },
        { 8,   "REFERENCE_COMPARE",  F::MASTERING, I::COMPARE_REFERENCE, false, true,  "master", 8, 8 },
        { 9,   "UNKNOWN",            F::STEM,      I::ANALYZE,           false, false, "chip:7", 1, 9 },
        { 255, "UNKNOWN",            F::STEM,      I::ANALYZE,           false, false, "chip:7", 1, 255 },
    };

    for (const auto& row : rows)
    {
        const auto route = (EvidenceRoute) row.route;
        // Compares the characters; EXPECT_EQ on two C strings would compare their addresses.
        EXPECT_STREQ (routeName (route), row.name) << row.route;
        EXPECT_EQ (routeFamilyOf (route), row.family) << row.route;
        EXPECT_EQ (intentForRoute (route), row.intent) << row.route;
        EXPECT_EQ (isRelationalRoute (route), row.relational) << row.route;
        EXPECT_EQ (isMasteringRoute (route), row.mastering) << row.route;
        EXPECT_EQ (subjectKeyForRoute (route, 7), row.subjectOfChip7) << row.route;
        EXPECT_EQ ((int) followUpRouteFor (route), row.followUp) << row.route;
        EXPECT_EQ ((int) analyzeRouteFor (route), row.analyze) << row.route;
    }
}

TEST (RouteTable, AChipSubjectNeedsAChipOneToThirtyTwo)
{
    // 33 is one past the upper limit, and 0 and -4 lie below the lower one; each gives an empty
    // key instead of a clamped chip.
    EXPECT_EQ (subjectKeyForRoute (EvidenceRoute::STEM_ANALYZE, 33), "");
    EXPECT_EQ (subjectKeyForRoute (EvidenceRoute::STEM_FOLLOWUP, 0), "");
    EXPECT_EQ (subjectKeyForRoute (EvidenceRoute::STEM_FOLLOWUP, -4), "");
    EXPECT_EQ (subjectKeyForRoute (EvidenceRoute::STEM_ANALYZE, 32), "chip:32");
    // A mastering route ignores the chip, so 33 does no harm to its key.
    EXPECT_EQ (subjectKeyForRoute (EvidenceRoute::MASTERING_ANALYZE, 33), "master");
}
