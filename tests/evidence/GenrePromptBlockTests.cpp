/*
 * Pins the prompt text that a GenreToleranceStore renders from a tolerance document: the master
 * ranges, the mixing rules, the band verdicts and the notes on where a profile came from. Most
 * tests load the small document below through storeWithDocument, so a number in an expected string
 * can be traced back to its entry there. The last test loads the built-in document instead and
 * looks only for landmarks in the output. The long fixed paragraphs enter the expected strings
 * through the texts constants, and a test of their own holds their wording.
 */
#include "tests/evidence/ToleranceFixtures.h"

#include "evidence/tolerances/GenrePromptBlocks.h"
#include "evidence/tolerances/ToleranceTexts.h"

#include <cstring>

using tonvo::evidence::appendRangeFields;
using tonvo::evidence::bandVerdictWord;
using tonvo::evidence::GenreToleranceStore;
using tonvo::evidence::ProfileSource;
using tonvo::evidence::profileSourceNote;
using tonvo::evidence::ToleranceRange;

using namespace tonvo::test;
namespace texts = tonvo::evidence::texts;

namespace
{
    // The gaps in this document steer the lookups. Pop has no snare, so Rock's is borrowed; Rock
    // has no master, so Pop's stands in; pad and kick have no profile in any genre and reach their
    // families through _stem_family; harp is found nowhere. The family textures has an empty
    // warning and its own confidence, while drums has a warning but no display name and no
    // confidence, which brings out the fallbacks. A profile added here can change which path a
    // test takes.
    constexpr const char* blockDocument = R"({
        "default_genre": "Pop",
        "_stem_family": { "pad": "textures", "kick": "drums" },
        "families": {
            "textures": { "_display": "Pads and textures", "_critical_warning": "", "_evidence_emphasis": "the mud band",
                          "_confidence": 0.55, "band_db_below_rms": { "mud": [-9, -5, -7] } },
            "drums": { "_critical_warning": "a kick is not a hat", "band_db_below_rms": { "sub": [-8, -2, -5] } }
        },
        "genres": {
            "Pop": {
                "master": { "_comment": "ignored", "lufs_integrated": [-14, -8, -10], "crest_factor": [150, 400, 250.5],
                            "stereo_width": [0.2, 0.55, 0.36], "note": "text is skipped",
                            "band_db_below_rms": { "sub": [-7, -1, -4], "mud": [-9, -5, -7], "box": [-6, -12, -9],
                                                   "air": [-20, -12, -16] } },
                "mixing_rules": { "sidechain_depth_db": [0, 4, 2], "stem_hierarchy_db": { "kick": [1, 6, 3.5] } }
            },
            "Rock": { "snare": { "band_db_below_rms": { "mid": [-10, -4, -7] } } },
            "Jazz": {}
        }
    })";

    // Turns levels relative to the broadband RMS into absolute ones, because the band block takes
    // absolute levels plus the RMS and prints the difference: -3.8 over a reference of -14 goes in
    // as -17.8 and comes out as measured -3.8. The seven entries stand in the order of the printed
    // lines, Sub first and Air last.
    std::array<float, 7> levels (float reference, const std::array<float, 7>& relative)
    {
        std::array<float, 7> result {};

        for (std::size_t i = 0; i < 7; ++i)
            result[i] = reference + relative[i];

        return result;
    }

    // The trailing true marks the range as usable, in contrast to the empty range that yields n/a
    // further down. The ideal is simply the midpoint, -7 for a range of -9 to -5.
    ToleranceRange range (float min, float max)
    {
        return { min, max, (min + max) * 0.5f, true };
    }
}

// The other tests build their expected text from these same constants, so a changed wording would
// pass there unnoticed. Here the lengths and opening words are held against literals.
TEST (GenrePromptBlocks, TheFixedParagraphsKeepTheirLengths)
{
    // strlen counts every byte, so a lost blank or line break shows up just as a lost word does.
    EXPECT_EQ (std::strlen (texts::masterExplanation), 435u);
    EXPECT_EQ (std::strlen (texts::mixingExplanationFirst), 183u);
    EXPECT_EQ (std::strlen (texts::mixingExplanationSecond), 300u);
    EXPECT_EQ (std::strlen (texts::bandRules), 628u);

    EXPECT_TRUE (juce::String (texts::masterExplanation).startsWith ("Each field is [min, max] plus a reference-center/ideal value."));
    // The genre name is printed between the two mixing parts. The first must therefore end with a
    // blank and the second begin with one, or the name would run into its neighbours.
    EXPECT_STREQ (texts::mixingExplanationFirst,
                  "Each field is [min, max] with ideal value.  These describe how stems should relate to each other "
                  "(sidechain depth, vocal forwardness, effect send levels, drum bus glue) for a typical ");
    EXPECT_TRUE (juce::String (texts::mixingExplanationSecond).startsWith (" mix.  When the engineer's mix violates these relationships"));
    EXPECT_TRUE (juce::String (texts::bandRules).startsWith ("  Technical verdicts use the exact printed band_db_below_rms RANGE."));

    // mixingExplanationFirst is left out because it stops in mid-sentence before the genre name.
    // The other three must close their line, since field or band lines are appended directly
    // behind them.
    for (const char* paragraph : { texts::masterExplanation, texts::mixingExplanationSecond, texts::bandRules })
        EXPECT_TRUE (juce::String (paragraph).endsWithChar ('\n'));
}

// Moves a level across one range and checks the word at each step. For this range, up to 0.5 dB
// above the top is a Watch near the edge, up to 2 dB a plain Watch, and more a Problem. The limits
// belong to the milder side: -3.0 is exactly 2 dB above -5 and still a Watch, -2.99 is not. The
// band name chooses the word, such as Harsh for air and presence but Excessive for mud and mid.
TEST (GenrePromptBlocks, BandVerdictWords)
{
    struct Case
    {
        // The relative level is compared with the range; the absolute level decides about silence.
        // In the last row -7 lies in the middle of the range, yet -95 absolute gives Silent.
        float relative, absolute;
        const char* band;
        const char* word;
    };

    // The range is -9 to -5 throughout.
    const Case cases[] = {
        { -5.0f,  -20.0f, "mud",      "Healthy" },
        { -9.0f,  -20.0f, "mud",      "Healthy" },
        { -4.7f,  -20.0f, "mud",      "Buildup (Watch -- within 0.5 dB of range edge)" },
        { -4.5f,  -20.0f, "mud",      "Buildup (Watch -- within 0.5 dB of range edge)" },
        { -3.5f,  -20.0f, "mud",      "Buildup (Watch)" },
        { -3.0f,  -20.0f, "mud",      "Buildup (Watch)" },
        { -2.99f, -20.0f, "mud",      "Excessive (Problem)" },
        { -2.0f,  -20.0f, "air",      "Harsh (Problem)" },
        { -2.0f,  -20.0f, "presence", "Harsh (Problem)" },
        { -2.0f,  -20.0f, "mid",      "Excessive (Problem)" },
        { -10.5f, -20.0f, "sub",      "Thin (Watch)" },
        { -9.3f,  -20.0f, "sub",      "Thin (Watch -- within 0.5 dB of range edge)" },
        { -12.0f, -20.0f, "air",      "Weak (Problem)" },
        { -7.0f,  -95.0f, "mud",      "Silent" },
    };

    for (const auto& c : cases)
        EXPECT_EQ (bandVerdictWord (range (-9.0f, -5.0f), c.relative, c.absolute, c.band), juce::String (c.word))
            << c.band << " at " << c.relative;

    // With an empty range there is nothing to judge against, so the answer is n/a and not a
    // verdict measured from zero limits.
    EXPECT_EQ (bandVerdictWord ({}, -7.0f, -20.0f, "mud"), "n/a");
    EXPECT_EQ (bandVerdictWord ({}, -7.0f, -95.0f, "mud"), "Silent") << "silence is told even without a range";
}

// Fields print in document order. _comment, the text note and the nested band table yield no line,
// and each number's decimals follow its size: -14 prints as -14.0, 150 as 150 and 0.2 as 0.20.
TEST (GenrePromptBlocks, TheMasterBlockPrintsTheProfileVerbatim)
{
    const auto store = storeWithDocument (blockDocument);

    // band_db_below_rms (17 characters) sets the width although it prints no line.
    const juce::String expected = juce::String ("GENRE TOLERANCES (Pop / master bus) -- AUTHORITATIVE for this Mastering Analyze:\n")
        + texts::masterExplanation
        + "  lufs_integrated   : [-14.0, -8.0]  ideal -10.0\n"
          "  crest_factor      : [150, 400]  ideal 250.5\n"
          "  stereo_width      : [0.20, 0.55]  ideal 0.36\n"
          "\n";

    EXPECT_EQ (store->masterToleranceBlock ("Pop"), expected);

    // A genre outside the document is headed by the default genre; one without a master
    // profile borrows it without saying so.
    EXPECT_TRUE (store->masterToleranceBlock ("Unknown").startsWith ("GENRE TOLERANCES (Pop / master bus)"));
    EXPECT_TRUE (store->masterToleranceBlock ("Jazz").startsWith ("GENRE TOLERANCES (Jazz / master bus)"));

    // Without load the store holds no document and must answer with empty text, not with a heading
    // that has no ranges under it.
    GenreToleranceStore empty;
    EXPECT_TRUE (empty.masterToleranceBlock ("Pop").isEmpty());
}

// The form is picked from the size of the unrounded number, sign ignored: two decimals below 1,
// one below 100, and from 100 up six significant digits without trailing zeros. So 99.96 still
// counts as below 100 and prints as 100.0, 100 itself prints as 100, and 1234567 takes the
// exponent form.
TEST (GenrePromptBlocks, RangeFieldNumbersFollowTheirSize)
{
    juce::String text;
    // Two entries must vanish: _x for its leading underscore, although it holds three numbers, and
    // d because it holds only two.
    appendRangeFields (text, juce::JSON::parse (R"({ "a": [0.5, -0.25, 1], "bb": [99.96, 100, -100.5], "_x": [1, 2, 3],
                                                     "c": [1234567, 0, 0], "d": [1, 2] })"));

    EXPECT_EQ (text, "  a  : [0.50, -0.25]  ideal 1.0\n"
                     "  bb : [100.0, 100]  ideal -100.5\n"
                     "  c  : [1.23457e+06, 0.00]  ideal 0.00\n");
}

// The genre stands once in the heading and once inside the paragraph, between its two parts.
// stem_hierarchy_db holds an object instead of three numbers, so it prints no line.
TEST (GenrePromptBlocks, TheMixingRulesBlockNamesTheGenreTwice)
{
    const auto store = storeWithDocument (blockDocument);

    const juce::String expected = juce::String ("GENRE MIXING RULES (Pop cross-stem relationships) -- AUTHORITATIVE for this Full Mix Analyze:\n")
        + texts::mixingExplanationFirst + "Pop" + texts::mixingExplanationSecond
        + "  sidechain_depth_db : [0.00, 4.0]  ideal 2.0\n"
          "\n";

    EXPECT_EQ (store->mixingRulesBlock ("Pop"), expected);
    // Rock has no mixing rules in the document, yet its block is still headed by Rock, just as
    // Jazz heads a borrowed master block.
    EXPECT_TRUE (store->mixingRulesBlock ("Rock").startsWith ("GENRE MIXING RULES (Rock cross-stem"));
}

// All seven bands get a line. One without a range or without signal merely loses the bracketed
// numbers.
TEST (GenrePromptBlocks, TheBandBlockStampsEachBand)
{
    const auto store = storeWithDocument (blockDocument);
    const float rms = -14.0f;

    // Box does have an entry in the document, but its first number, -6, lies above its second,
    // -12. That makes no usable range, so it prints n/a like Mid and Presence, which have no
    // entry.
    const juce::String expected = juce::String ("BAND BALANCE VERDICTS (vs Pop curve, V2):\n") + texts::bandRules
        + "  Sub       : Healthy   [range -7.0 to -1.0, measured -4.0]\n"
          "  Mud       : Buildup (Watch)   [range -9.0 to -5.0, measured -3.8]\n"
          "  Box       : n/a\n"
          "  Mid       : n/a\n"
          "  Presence  : n/a\n"
          "  Harsh     : Silent\n"
          "  Air       : Weak (Problem)   [range -20.0 to -12.0, measured -22.5]\n"
          "\n";

    // Mud at -3.8 is 1.2 dB above its range, hence a Watch; Air at -22.5 is 2.5 dB below, hence a
    // Problem. Harsh at -82 under an RMS of -14 is -96 absolute, which counts as silence and takes
    // precedence over its missing range.
    const auto bands = levels (rms, { -4.0f, -3.8f, -9.0f, -7.0f, -10.0f, -82.0f, -22.5f });
    EXPECT_EQ (store->bandBalanceVerdictsBlock ("Pop", bands, rms, "master"), expected);
}

TEST (GenrePromptBlocks, TheBandBlockSaysWhereItsCurveCameFrom)
{
    const auto store = storeWithDocument (blockDocument);
    const auto bands = levels (-14.0f, { -4.0f, -7.0f, -9.0f, -7.0f, -10.0f, -15.0f, -16.0f });

    // A genre outside the document: the default genre's curve, and only that note, even
    // though the pad's bands come from a family envelope; the widening note stays.
    const auto unknown = store->bandBalanceVerdictsBlock ("Unknown", bands, -14.0f, "pad");
    EXPECT_TRUE (unknown.startsWith ("BAND BALANCE VERDICTS (vs Pop curve, V2)  [NOTE: no calibrated curve exists for \"Unknown\"; "
                                     "these verdicts use the Pop curve. Say so if you cite them, and do not present them as "
                                     "Unknown-specific targets.]  [RANGES WIDENED x1.25 for family-level confidence -- fewer "
                                     "and softer verdicts by design.]:\n"));
    EXPECT_FALSE (unknown.contains ("PROFILE SOURCE"));
    // The pad's mud range is -9 to -5, so the centre is -7 and the half width 2. Widened by 1.25
    // the half width becomes 2.5, which gives -9.5 to -4.5.
    EXPECT_TRUE (unknown.contains ("  Mud       : Healthy   [range -9.5 to -4.5, measured -7.0]\n")) << "widened";

    // A neighbour genre's profile: the selected genre heads the block, then the note.
    const auto neighbour = store->bandBalanceVerdictsBlock ("Pop", bands, -14.0f, "snare");
    // A profile borrowed from a neighbour genre is not widened: the colon follows the note
    // directly, with no remark on widened ranges.
    EXPECT_TRUE (neighbour.startsWith ("BAND BALANCE VERDICTS (vs Pop curve, V2)  [NOTE: \"Pop\" has no calibrated \"snare\" "
                                       "profile; these use the Rock profile for that instrument. Say so if you cite them, "
                                       "and do not present them as Pop-specific targets.]:\n"));

    // A family envelope of the genre itself: its source note, without a guardrail line
    // when the warning is empty.
    const auto family = store->bandBalanceVerdictsBlock ("Pop", bands, -14.0f, "pad");
    // The name in brackets comes from the family's _display and the JUDGE ON line from its
    // _evidence_emphasis.
    EXPECT_TRUE (family.startsWith ("BAND BALANCE VERDICTS (vs Pop curve, V2)  PROFILE SOURCE: textures family envelope "
                                    "(Pads and textures) -- no Pop pad data and none in the Pop neighbourhood. Ranges below "
                                    "are family-level and MEASURED-ONLY: no reverb, sidechain, hierarchy or bus targets "
                                    "apply. Confidence 0.55 -- widen your ranges accordingly.\nJUDGE ON: the mud band"
                                    "  [RANGES WIDENED x1.25"));
    EXPECT_FALSE (family.contains ("GUARDRAIL"));
}

// When no band has a range, the block shrinks to one instruction without band rules or band lines,
// so no verdict can be read out of the measured levels.
TEST (GenrePromptBlocks, WithoutAnyBandRangeTheBlockSaysSo)
{
    const auto store = storeWithDocument (blockDocument);
    // The empty list fills the relative levels with 0, so each band sits at -14 absolute. That is
    // far from silent, and the bands still go unjudged.
    const auto bands = levels (-14.0f, {});

    EXPECT_EQ (store->bandBalanceVerdictsBlock ("Jazz", bands, -14.0f, ""),
               "BAND BALANCE VERDICTS: NOT_AVAILABLE. No calibrated band curve exists for this element. Do NOT invent "
               "band targets or present general knowledge as this genre's curve -- say the calibrated curve is "
               "unavailable and describe the measured balance without stamping a verdict.\n");

    EXPECT_TRUE (store->bandBalanceVerdictsBlock ("Jazz", bands, -14.0f, "harp")
                     .startsWith ("BAND BALANCE VERDICTS: NOT_AVAILABLE for instrument type \"harp\". No calibrated"));
}

// Calls the note function directly for the different outcomes of resolveProfile. A genre's own
// profile needs no note, so the first result is empty.
TEST (GenrePromptBlocks, ProfileSourceNotes)
{
    const auto store = storeWithDocument (blockDocument);

    EXPECT_TRUE (profileSourceNote (store->resolveProfile ("Pop", "master"), "Pop", "master").isEmpty());

    EXPECT_EQ (profileSourceNote (store->resolveProfile ("Pop", "snare"), "Pop", "snare"),
               "[NOTE: \"Pop\" has no calibrated \"snare\" profile; these use the Rock profile for that instrument. "
               "Say so if you cite them, and do not present them as Pop-specific targets.]");

    // The source is asserted before the text because a profile from the default genre is worded
    // like one from a neighbour genre; the note alone could not tell the two apart.
    const auto defaultGenre = store->resolveProfile ("Rock", "master");
    ASSERT_EQ (defaultGenre.source, ProfileSource::defaultGenre);
    EXPECT_EQ (profileSourceNote (defaultGenre, "Rock", "master"),
               "[NOTE: \"Rock\" has no calibrated \"master\" profile; these use the Pop profile for that instrument. "
               "Say so if you cite them, and do not present them as Rock-specific targets.]");

    // The drums family lacks _display, _confidence and _evidence_emphasis. The family key stands
    // in for the name, the confidence reads 0.60, and there is no JUDGE ON line, while the warning
    // adds the GUARDRAIL line.
    EXPECT_EQ (profileSourceNote (store->resolveProfile ("Pop", "kick"), "Pop", "kick"),
               "PROFILE SOURCE: drums family envelope (drums) -- no Pop kick data and none in the Pop neighbourhood. "
               "Ranges below are family-level and MEASURED-ONLY: no reverb, sidechain, hierarchy or bus targets apply. "
               "Confidence 0.60 -- widen your ranges accordingly.\nGUARDRAIL: a kick is not a hat");

    EXPECT_EQ (profileSourceNote (store->resolveProfile ("Pop", "harp"), "Pop", "harp"),
               "NO CALIBRATED DATA for \"harp\" in \"Pop\" -- and none in any genre or family we hold. Judge it "
               "conventionally and say that you are doing so. Do NOT state a range, and do NOT present general "
               "knowledge as this genre's calibration.");
}

TEST (GenrePromptBlocks, TheBuiltInDocumentFillsEveryBlock)
{
    GenreToleranceStore store;
    store.load();

    for (const auto* genre : { "Pop", "Techno", "Classical", "Unknown" })
    {
        // The blanks before the colon pad the name to the longest key of the built-in master
        // profile, so a longer key added there shifts this text.
        EXPECT_TRUE (store.masterToleranceBlock (genre).contains ("  lufs_integrated       : [")) << genre;
        EXPECT_TRUE (store.mixingRulesBlock (genre).contains ("cross-stem relationships")) << genre;

        // These levels are well above silence. That matters for the n/a check below, because a
        // silent band prints Silent even when its range is missing and would hide the gap.
        const auto bands = store.bandBalanceVerdictsBlock (genre, levels (-12.0f, { -4, -6, -11, -10, -13, -17, -16 }),
                                                           -12.0f, "master");
        EXPECT_TRUE (bands.startsWith ("BAND BALANCE VERDICTS (vs ")) << genre;
        EXPECT_FALSE (bands.contains ("n/a")) << genre;
    }
}
