/*
 * Turns the named band levels of the stems into one block of prompt text. A single pass over the
 * bands gathers everything the report needs: ready-made masking and buildup lines, rows for the
 * matrix, and a tally for each pair of names. Only after that pass are the matrix and the summary
 * sorted and the sections joined, a section without content leaving out its heading too. Each
 * threshold is measured either against the summed energy of every stem and band or between two
 * stems, so the choice of lines depends on relative levels.
 */
#include "processor/CrossStemReport.h"

#include "processor/ReportNumbers.h"

#include <algorithm>
#include <cmath>
#include <map>

namespace tonvo::processor
{

namespace
{
    namespace texts = tonvo::processor::texts;
    using namespace tonvo::processor::reports;

    /** Bands more than this far below the whole mix's energy are left out. */
    constexpr float relevanceBelowTotalDb = 40.0f;
    /** Pairs further apart than this do not compete; up to 3 dB is SEVERE, up to 6 moderate. */
    constexpr float maskingGapDb = 9.0f;
    // Both limits are inclusive: a gap of 3.0 dB is still severe, 3.1 to 6.0 moderate, and what
    // remains up to 9.0 mild.
    constexpr float severeGapDb = 3.0f;
    constexpr float moderateGapDb = 6.0f;
    /** Three or more stems whose sum comes within this of the whole mix's energy pile up. */
    constexpr float buildupWithinTotalDb = -6.0f;
    /** The summary names only the most pressing pairs. */
    constexpr size_t maxSummaryRows = 8;

    // The codes index the word tables and the tally's counts, and the matrix sorts them ascending,
    // so the most serious must stay lowest and the three must stay 0 to 2.
    constexpr int severe = 0, moderate = 1, mild = 2;

    const std::string rule (39, '=');

    /** One stem that counts in a band. */
    struct LevelRow
    {
        float level;
        juce::String name;
    };

    // One competing pair in one band. It keeps numbers beside the names because the matrix is
    // sorted after all bands are done, when the rows of the band loop are gone.
    struct MaskingMatrixRow
    {
        int severity;
        int band;
        juce::String louder, quieter;
        float louderDb, quieterDb;
        float gap;
    };

    /** What one pair of stems competes in. The names are kept as they are, so a name
        that happens to hold the key's separator is still shown whole. */
    struct PairTally
    {
        juce::String first, second;
        std::array<int, 3> counts {};     // by severity
        std::vector<std::string> bands;
    };

    // Points into the tally map instead of copying, so the map must outlive the summary and keep
    // its entries while the summary is in use.
    struct PairSummaryRow
    {
        int score;
        const PairTally* tally;
    };

    // Pads with spaces on the right and never cuts: taking the larger of the two sizes leaves a
    // text longer than the width whole. "Mid" at width 9 gains six spaces.
    std::string padRight (std::string text, size_t width)
    {
        text.resize (std::max (text.size(), width), ' ');
        return text;
    }

    std::string nameAndLevel (const juce::String& name, float levelDb)
    {
        return utf8 (name) + " (" + fixed (levelDb, 1) + " dBFS)";
    }
}

//==============================================================================
float sumDecibels (const std::vector<float>& levelsDb)
{
    // Levels add as powers, not as decibels: two levels of -10 dB give 0.1 + 0.1 = 0.2, which is
    // about -7 dB. An empty list gives -120 dB, from the added 1e-12 alone.
    double power = 0.0;

    for (const float level : levelsDb)
        power += std::pow (10.0, (double) level / 10.0);

    return (float) (10.0 * std::log10 (power + 1e-12));
}

std::string formatStemPairLine (const char* severityWord, const texts::CrossStemBand& band,
                                const juce::String& nameA, float levelA, const juce::String& nameB, float levelB)
{
    // For -12 and -15 dBFS the powers are about 0.063 and 0.032, so the line reads 3.0 dB apart
    // and combined -10.2 dBFS.
    const double combined = 10.0 * std::log10 (std::pow (10.0, levelA / 10.0) + std::pow (10.0, levelB / 10.0) + 1e-12);

    return std::string ("  [") + severityWord + "] " + band.name + " (" + band.range + "):  "
         + nameAndLevel (nameA, levelA) + "  vs  " + nameAndLevel (nameB, levelB)
         + "   -  " + fixed (std::fabs (levelA - levelB), 1) + " dB apart"
         + "   combined " + fixed (combined, 1) + " dBFS\n"
         + "    -> " + band.advice + "\n";
}

juce::String crossStemMaskingReport (const std::vector<StemBandRow>& stems)
{
    if (stems.size() < 2)
        return {};

    std::vector<float> everyLevel;

    for (const auto& stem : stems)
        everyLevel.insert (everyLevel.end(), stem.bandDb.begin(), stem.bandDb.end());

    // Taken over every stem and band before anything is filtered, so levels too weak to appear in
    // the report still count in the reference. Both the relevance limit and the buildup test use
    // it.
    const float total = sumDecibels (everyLevel);

    std::string maskingLines, buildupLines;
    std::vector<MaskingMatrixRow> matrix;
    std::map<std::string, PairTally> tallies;   // ordered by code points of the UTF-8 key

    for (int band = 0; band < (int) crossStemBandTable.size(); ++band)
    {
        const auto& entry = crossStemBandTable[(size_t) band];
        std::vector<LevelRow> rows;

        // With a total of -10 dBFS a stem must be above -50 dBFS in this band to count; exactly
        // -50 is left out.
        for (const auto& stem : stems)
            if (stem.bandDb[(size_t) band] > total - relevanceBelowTotalDb)
                rows.push_back ({ stem.bandDb[(size_t) band], stem.name });

        if (rows.size() < 2)
            continue;

        // Loudest first, so in every pair below, i is the louder stem and j the quieter one. The
        // stable sort leaves equal levels in the order the stems were passed in.
        std::stable_sort (rows.begin(), rows.end(), [] (const LevelRow& a, const LevelRow& b) { return a.level > b.level; });

        for (size_t i = 0; i < rows.size(); ++i)
        {
            for (size_t j = i + 1; j < rows.size(); ++j)
            {
                const float gap = std::fabs (rows[i].level - rows[j].level);

                if (! (gap <= maskingGapDb))
                    continue;

                const int severity = gap <= severeGapDb ? severe : gap <= moderateGapDb ? moderate : mild;
                maskingLines += formatStemPairLine (texts::crossStemSeverityWords[(size_t) severity], entry,
                                                    rows[i].name, rows[i].level, rows[j].name, rows[j].level);
                matrix.push_back ({ severity, band, rows[i].name, rows[j].name, rows[i].level, rows[j].level, gap });

                const auto a = utf8 (rows[i].name), b = utf8 (rows[j].name);
                // Which stem is louder can change from band to band. Putting the two names in a
                // fixed order gives the pair the same key each time, so all its bands gather in
                // one tally.
                const bool inOrder = a <= b;
                auto& tally = tallies[(inOrder ? a : b) + "<<>>" + (inOrder ? b : a)];
                tally.first = inOrder ? rows[i].name : rows[j].name;
                tally.second = inOrder ? rows[j].name : rows[i].name;
                tally.counts[(size_t) severity] += 1;
                tally.bands.push_back (entry.name);
            }
        }

        // Buildup is judged on all the stems that count in the band, whether or not any two of
        // them are close enough to compete.
        if (rows.size() >= 3)
        {
            std::vector<float> levels;

            for (const auto& row : rows)
                levels.push_back (row.level);

            const float stacked = sumDecibels (levels);

            // With a total of -10 dBFS, stems that stack to -14 dBFS are 4 dB below it and are
            // listed; at -16 they sit exactly on the limit and are not.
            if (stacked - total > buildupWithinTotalDb)
                buildupLines += std::string ("  ") + entry.name + " (" + entry.range + "):  " + std::to_string (rows.size())
                              + " stems combine to " + fixed (stacked, 1) + " dBFS (" + fixed (stacked - total, 1)
                              + " dB rel. total mix energy)\n"
                              + "    -> Group these stems on a " + entry.name + " bus and process the buildup there.\n";
        }
    }

    // Buildup can stand without masking: stems at -10, -20 and -30 dBFS are too far apart to
    // compete, yet together may come close to the total. Only when both are missing is there no
    // report.
    if (maskingLines.empty() && buildupLines.empty())
        return {};

    std::string report = "\n" + rule + "\n" + texts::crossStemTitle + rule + "\n";

    if (! maskingLines.empty())
        report += texts::crossStemMaskingHeading + maskingLines;

    if (! buildupLines.empty())
        report += texts::crossStemBuildupHeading + buildupLines;

    if (! matrix.empty())
    {
        std::stable_sort (matrix.begin(), matrix.end(), [] (const MaskingMatrixRow& a, const MaskingMatrixRow& b)
        {
            // Severity first, then the smallest gap; rows equal in both keep the band order in
            // which they were added.
            return a.severity != b.severity ? a.severity < b.severity : a.gap < b.gap;
        });

        report += texts::crossStemMatrixHeading;

        for (const auto& row : matrix)
        {
            const auto& entry = crossStemBandTable[(size_t) row.band];
            report += std::string ("  [") + texts::crossStemPaddedSeverityWords[(size_t) row.severity] + "] "
                    + padRight (entry.name, 9) + " (" + entry.range + ")  "
                    + nameAndLevel (row.louder, row.louderDb) + "  >  " + nameAndLevel (row.quieter, row.quieterDb)
                    + "   gap " + fixed (row.gap, 1) + " dB\n";
        }
    }

    if (! tallies.empty())
    {
        std::vector<PairSummaryRow> summary;

        // The weights rank by severity before number. A pair meets at most once in each of the
        // seven bands, so seven moderate bands score 70 and stay below one severe band at 100.
        for (const auto& [key, tally] : tallies)
            summary.push_back ({ 100 * tally.counts[severe] + 10 * tally.counts[moderate] + tally.counts[mild], &tally });

        // Pairs with equal scores stay in the map's key order, which makes the text the same for
        // the same input.
        std::stable_sort (summary.begin(), summary.end(),
                          [] (const PairSummaryRow& a, const PairSummaryRow& b) { return a.score > b.score; });

        report += texts::crossStemSummaryHeading;

        for (size_t i = 0; i < std::min (summary.size(), maxSummaryRows); ++i)
        {
            const auto& tally = *summary[i].tally;
            const auto k = tally.bands.size();
            std::string bandList;

            for (const auto& name : tally.bands)
                bandList += (bandList.empty() ? "" : ", ") + name;

            report += "  " + std::to_string (i + 1) + ". " + utf8 (tally.first) + " <-> " + utf8 (tally.second) + ":  "
                    + std::to_string (k) + " band" + (k == 1 ? "" : "s") + " competing [" + bandList + "]";

            // Mild bands get no count of their own; they show only in the number of competing
            // bands and in the list.
            if (tally.counts[severe] > 0)
                report += "  -- " + std::to_string (tally.counts[severe]) + " severe";

            if (tally.counts[moderate] > 0)
                report += "  -- " + std::to_string (tally.counts[moderate]) + " moderate";

            report += "\n";
        }
    }

    report += rule + "\n";
    return toText (report);
}

} // namespace tonvo::processor
