/*
 * Compile-time data without functions: string pieces, word tables and keyword lists that prompt
 * builders join with measured values. Many sentences are cut where a number, name or genre goes,
 * so the spaces, brackets, units and line feeds at the ends of a piece belong to the joined line
 * and cannot be changed alone. The bounded tables are searched from the top and the first matching
 * row wins, so row order decides the result. Array sizes are written out: a surplus entry fails to
 * compile, but a missing one is filled with a null pointer.
 */
#pragma once

#include <array>
#include <cstddef>

namespace tonvo::prompts::texts
{

//==============================================================================
// The fixed texts of the text request path, side by side: every heading, label, line
// and paragraph the prompt builders send to the advice model, the vocabulary the model
// is told to translate, and the notes the chat shows after an answer. Everything the
// model is told is here, so review these together. Tags such as "F153", "F149" and
// "V2" are words the service reads: never reword them.
//
// All texts are UTF-8. Build framework strings from them with juce::String::fromUTF8
// (a plain const char* is taken as ASCII and would mangle "Ü" and the like).

/** Printed in place of a reading whose validity bit is not set. */
inline constexpr const char* notMeasured = "NOT_MEASURED";

//==============================================================================
// The master bus "STEREO & PHASE" block.

inline constexpr const char* stereoPhaseHeading = "STEREO & PHASE (master bus):\n";
// This label and the next three are filled to 20 characters, as is the part before the marker in
// perBandCorrNotMeasured, so the values line up. A reworded label needs its spaces recounted.
inline constexpr const char* stereoCorrLabel = "  Stereo corr:      ";
inline constexpr const char* stereoWidthLabel = "  Stereo width:     ";
inline constexpr const char* lrImbalanceLabel = "  L/R imbalance:    ";
inline constexpr const char* monoFoldLossLabel = "  Mono fold loss:   ";
inline constexpr const char* perBandCorrHeading = "  Per-band corr:\n";
// Takes the place of the heading and its four rows. The marker is spelled out here, so a change to
// notMeasured does not reach it.
inline constexpr const char* perBandCorrNotMeasured = "  Per-band corr:    NOT_MEASURED\n";

/** The whole block body when neither stereo bit is set; the block ends with it. */
inline constexpr const char* noStereoEvidence =
    "  NOT_MEASURED -- no validated stereo evidence in this capture.\n"
    "  Do not describe width, correlation, mono compatibility or phase.\n\n";

// The three balance notes start with two spaces and have no line feed: they trail the printed
// imbalance, and the line still has to be ended after them.
inline constexpr const char* imbalanceBalanced = "  (balanced)";
inline constexpr const char* imbalanceLeftLouder = "  (left louder)";
inline constexpr const char* imbalanceRightLouder = "  (right louder)";

/** After a mono fold loss above 6 dB. */
inline constexpr const char* heavyPhaseWidening = "  [!] heavy phase-based widening -- may collapse badly on mono";
/** After a mono fold loss above 3 dB (and at most 6). */
inline constexpr const char* significantSideContent = "  [!] significant side content";

/** The per-band correlation lines, Sub to High: label and tolerance key. */
struct BandCorrelationLine
{
    // Nine characters with indent and trailing spaces, so the four values start in the same
    // column.
    const char* label;
    // A lookup key, not prompt wording: it has to match the tolerance data letter for letter,
    // while the label may be reworded.
    const char* key;
};

// Label and key do not use the same band words: the Bass row is judged by correlation_low_mid.
// When rows are moved, both fields must move together.
inline constexpr std::array<BandCorrelationLine, 4> bandCorrelationLines {{
    { "    Sub  ", "correlation_sub" },
    { "    Bass ", "correlation_low_mid" },
    { "    Mid  ", "correlation_mid" },
    { "    High ", "correlation_high" },
}};

//==============================================================================
// The genre tolerances block and the descriptor words.

inline constexpr const char* genreTolerancesNotAvailable =
    "GENRE TOLERANCES: NOT_AVAILABLE for the selected genre. Do not invent genre-specific numeric targets; "
    "disclose that calibrated data is unavailable.\n";

// The four dynamic range texts state their limits of 4, 8 and 15 dB in words. Whatever picks a
// text must use the same limits, or the model reads a class that contradicts the number beside it.
inline constexpr const char* dynamicRangeVeryLow =
    "VERY LOW DR (<4 dB -- heavy limiting on a full bus, but normal transient behaviour for a lone "
    "kick/snare/clap; not automatically a defect)";
inline constexpr const char* dynamicRangeNarrow = "NARROW (4-8 dB -- normal for transient sources like kicks/snares)";
inline constexpr const char* dynamicRangeModerate = "MODERATE (8-15 dB)";
inline constexpr const char* dynamicRangePunchy = "PUNCHY (>15 dB)";

// Begins with the unit, so the number goes directly before it: 3.2 becomes "3.2 dB  (local crest
// variability ...".
inline constexpr const char* dynVarianceNote =
    " dB  (local crest variability -- NOT CALIBRATED, and not an amount of compression)";
// Carries no unit, unlike dynVarianceNote, so one has to come from the text printed before it.
inline constexpr const char* dutyCycleNote =
    "  (envelope duty-cycle descriptor -- NOT CALIBRATED, and not a measure of attack or punch)";

// The width words name no limits, unlike the dynamic range texts, so they stay true when a limit
// is moved.
inline constexpr const char* widthVeryWide = "very wide";
inline constexpr const char* widthWide = "wide";
inline constexpr const char* widthModerate = "moderate";
inline constexpr const char* widthNarrow = "narrow";
inline constexpr const char* widthMono = "mono";

// The harmonic grades name no percentage, which gives the model a quality to describe and no
// figure to quote.
inline constexpr const char* harmonicsMinimal = "minimal harmonics (clean / processed signal)";
inline constexpr const char* harmonicsLow = "low harmonic richness";
inline constexpr const char* harmonicsModerate = "moderately rich harmonics";
inline constexpr const char* harmonicsHigh = "high harmonic richness";
inline constexpr const char* harmonicsVeryHigh = "very high harmonic richness";
inline constexpr const char* harmonicsExtreme = "extremely saturated / heavily processed";
// Goes behind one of the grades above, hence the leading space. It keeps a high grade on a drum
// from being read as a saturation fault.
inline constexpr const char* harmonicsPercussiveNote = " (natural for punchy/percussive sources -- not a saturation issue)";

// Each of the four texts pairs the technical lean with how it sounds, so the tone can be described
// without quoting a ratio.
inline constexpr const char* oddEvenOddDominant = "odd-dominant (bright, edgy tonal character)";
inline constexpr const char* oddEvenMildOdd = "mild odd lean (slightly edgy tone)";
inline constexpr const char* oddEvenBalanced = "balanced (neutral tonal character)";
inline constexpr const char* oddEvenEvenDominant = "even-dominant (warm, round tonal character)";

//==============================================================================
// The master readings block.

/** The whole block when the master measurement could not be read. */
inline constexpr const char* masterMeasurementUnavailable =
    "MASTER MEASUREMENT UNAVAILABLE.\n"
    "The master-bus measurement could not be read consistently for this capture, so there are no master "
    "numbers to report. Do not describe the master bus, do not estimate its level or its balance, and do not "
    "infer them from the stems. Say that the master measurement was not available for this capture and ask "
    "the engineer to run Analyze again.\n";

inline constexpr const char* masterReadingsHeading = "Master bus readings (Measurement Core V2):\n";
// Defines how NOT_MEASURED is to be read in the lines after it: as missing evidence, neither as
// zero nor as a gap to estimate.
inline constexpr const char* evidenceContract =
    "  EVIDENCE CONTRACT: a numeric value is evidence ONLY when its V2 validity bit is present. NOT_MEASURED "
    "means the analyzer did not produce trustworthy evidence for this capture; never replace it with 0, infer a "
    "number, or make a numeric claim from it.\n";

// The one-line labels are filled to 27 characters, which is what this one needs with a single
// space after its colon. The centroid label is the exception and runs past the column.
inline constexpr const char* readingMomentary = "  LUFS momentary (400 ms): ";
inline constexpr const char* readingIntegrated = "  LUFS integrated:         ";
inline constexpr const char* readingPeak = "  Peak:                    ";
inline constexpr const char* readingRms = "  RMS:                     ";
inline constexpr const char* readingTruePeak = "  True peak:               ";
// Ends its own line, since the seven rows of readingBandLabels go under it.
inline constexpr const char* readingSpectral = "  Spectral:\n";
// Says DERIVED because the centroid is computed from the band values, weighted with bandCentresHz.
// Without valid bands there is none to print.
inline constexpr const char* readingCentroid = "  Spectral centroid (DERIVED from valid bands): ";
inline constexpr const char* readingDynamicRange = "  Dynamic range / crest:   ";
inline constexpr const char* readingCrest = "  Crest factor:            ";
inline constexpr const char* readingTransient = "  Transient index:         ";
inline constexpr const char* readingStereoCorr = "  Stereo corr:             ";
inline constexpr const char* readingStereoWidth = "  Stereo width:            ";
inline constexpr const char* readingImbalance = "  L/R imbalance:           ";
inline constexpr const char* readingMonoFoldLoss = "  Mono fold loss:          ";
inline constexpr const char* readingDcOffset = "  DC offset:               ";
inline constexpr const char* readingPerBandCorr = "  Per-band corr:\n";
inline constexpr const char* readingLra = "  LRA:                     ";
// Maximum and minimum have a label each, while unmeasured::shortTerm names both, so one line is
// enough when the pair is missing.
inline constexpr const char* readingShortMax = "  LUFS short max:          ";
inline constexpr const char* readingShortMin = "  LUFS short min:          ";
inline constexpr const char* readingSlope = "  Spectral slope:          ";
inline constexpr const char* readingFlatness = "  Spectral flatness:       ";

// Both alarm texts trail the value they belong to and leave the line open.
inline constexpr const char* sampleClipping = "  [!] SAMPLE CLIPPING";
inline constexpr const char* truePeakLimitExceeded = "  [!] TRUE-PEAK LIMIT EXCEEDED";

/** The labels of the NOT_MEASURED lines, "  <label>: NOT_MEASURED". */
namespace unmeasured
{
    // These labels have no indent and no colon, because the line format adds both. The wording can
    // differ from the reading label: "Stereo corr" there is "Stereo correlation" here.
    inline constexpr const char* momentary = "LUFS momentary (400 ms)";
    inline constexpr const char* integrated = "LUFS integrated";
    inline constexpr const char* peak = "Peak";
    inline constexpr const char* rms = "RMS";
    inline constexpr const char* truePeak = "True peak";
    // One label stands for the seven bands, so a missing spectrum costs a single line.
    inline constexpr const char* spectralBands = "Spectral bands";
    inline constexpr const char* spectralCentroid = "Spectral centroid";
    inline constexpr const char* dynamicRange = "Dynamic range / crest";
    inline constexpr const char* crest = "Crest factor";
    inline constexpr const char* transient = "Transient index";
    inline constexpr const char* stereoCorrelation = "Stereo correlation";
    inline constexpr const char* stereoWidth = "Stereo width";
    inline constexpr const char* imbalance = "L/R imbalance";
    inline constexpr const char* monoFoldLoss = "Mono fold loss";
    inline constexpr const char* dcOffset = "DC offset";
    inline constexpr const char* perBandCorrelation = "Per-band correlation";
    inline constexpr const char* lra = "LRA";
    inline constexpr const char* shortTerm = "LUFS short max/min";
    inline constexpr const char* slope = "Spectral slope";
    inline constexpr const char* flatness = "Spectral flatness";
}

/** The band lines of the readings block, Sub to Air, and the centre frequencies the
    derived centroid weights them with. */
inline constexpr std::array<const char*, 7> readingBandLabels {
    "    Sub   (20-80 Hz):     ", "    Mud   (80-300 Hz):    ", "    Box   (300-600 Hz):   ",
    "    Mid   (600 Hz-2 kHz): ", "    Pres  (2-5 kHz):      ", "    Harsh (5-8 kHz):      ",
    "    Air   (8-20 kHz):     ",
};
// Each centre is the arithmetic middle of the range printed in the label at the same index: 20 and
// 80 Hz give 50, 8 and 20 kHz give 14000. A changed band limit needs its centre recomputed, or the
// derived centroid shifts.
inline constexpr std::array<double, 7> bandCentresHz { 50.0, 190.0, 450.0, 1300.0, 3500.0, 6500.0, 14000.0 };

// States first that IN_SPEC is not a defect, so that the creative tags behind the verdicts are
// read as options and not as corrections.
inline constexpr const char* masterVerdictsHeading =
    "\nMASTER V2 TECHNICAL / CREATIVE VERDICTS:\n"
    "  Technical compliance and creative potential are separate. IN_SPEC is not a defect. Creative opportunity "
    "is optional, genre-aware headroom, never permission to assume 'more is better'.\n";

// Trails a verdict on the same line, hence the leading bar and no line feed.
inline constexpr const char* creativeOpportunity =
    " | CREATIVE_OPPORTUNITY: technically healthy but room remains to push this metric toward a stronger genre "
    "character if desired";
// The opposite of creativeOpportunity. A line with both would tell the model to push and to stop.
inline constexpr const char* stopPushing =
    " | STOP_PUSHING: already near the character/edge region; do not push further just for a number";

//==============================================================================
// Anti-pattern flags: the master block.

inline constexpr const char* masterFlagsHeadingOpening =
    "\nANTI-PATTERN FLAGS (F153 master-bus -- address these BEFORE any tonal / loudness verdict; they typically "
    "explain why the metrics are out of envelope. Cite the [ANTI-PATTERN] tag in your response. Genre context: ";
// Closes the bracket that masterFlagsHeadingOpening and stemFlagsHeadingOpening leave open after
// "Genre context: ", with the genre in between. Its line feed starts the list of flags.
inline constexpr const char* flagsHeadingClosing = "):\n";

// The line takes crest factor, integrated loudness and dynamic range in this order: 5.0, -6.5 and
// 4.0 read "crest factor 5.0 dB, LUFS-I -6.5, DR 4.0 dB."
inline constexpr const char* overLimitedOpening = "  [ANTI-PATTERN] Over-limited master -- crest factor ";
inline constexpr const char* overLimitedLufs = " dB, LUFS-I ";
inline constexpr const char* overLimitedDr = ", DR ";
inline constexpr const char* overLimitedClosing =
    " dB.  The limiter is doing the entire loudness job and crushing transients.  Pull the limiter input down "
    "1-2 dB, accept slightly lower LUFS, and let the bus compressor / saturator do glue instead of "
    "brick-walling.\n";

// The limit of -1 dBTP is part of the wording here, in truePeakClosing and in
// complianceTruePeakOver, so a new limit has to be carried through the three texts.
inline constexpr const char* truePeakOpening = "  [ANTI-PATTERN] True peak above -1 dBTP -- measured ";
inline constexpr const char* truePeakClosing =
    " dBTP.  Inter-sample peaks will distort on streaming codecs (Spotify Vorbis, YouTube AAC).  Drop the limiter "
    "ceiling to -1.0 dBTP or use a true-peak-aware limiter with at least 2x oversampling.\n";

// The correlation goes between the two pieces as a bare number, and the closing starts with the
// full stop.
inline constexpr const char* lowCorrelationOpening = "  [ANTI-PATTERN] Low overall correlation on the master -- ";
inline constexpr const char* lowCorrelationClosing =
    ".  Mono-compatibility risk: club / phone / earbud playback may thin out or phase-cancel.  Apply M/S "
    "elliptical EQ to mono-lock the bass below ~150 Hz, or check whether a stereo widener is pushing the low end "
    "too far.\n";

// Takes the mud level and then its distance to the sub band: mud at -14.0 and sub at -20.0 dBFS
// read "mud band -14.0 dBFS sits 6.0 dB above sub." The second number is a difference, not the sub
// level.
inline constexpr const char* mudOpening = "  [ANTI-PATTERN] Low-mid buildup on the master -- mud band ";
inline constexpr const char* mudSits = " dBFS sits ";
inline constexpr const char* mudClosing =
    " dB above sub.  Multiple stems are stacking in 150-300 Hz.  Use a gentle dynamic EQ on the master bus to tame "
    "mud only when it spikes, or fix at the source by carving mud on the offending stems (Full Mix tab).\n";

// Opens a bracket for the air level, which topSkewSits closes. As in the mud line, the second
// number is a distance, here from presence up to air.
inline constexpr const char* topSkewOpening = "  [ANTI-PATTERN] Top end skewed bright on the master -- air (";
inline constexpr const char* topSkewSits = " dBFS) sits ";
inline constexpr const char* topSkewClosing =
    " dB above presence.  Reduce the master air-shelf, or check for runaway de-esser / transient-shaper attack on "
    "individual high-frequency sources.\n";

inline constexpr const char* lraCrushedOpening = "  [ANTI-PATTERN] Macro dynamics are crushed -- LRA ";
// Brings the unit LU. It leaves the judgement to the genre, since festival club masters may
// tolerate so small a range.
inline constexpr const char* lraCrushedClosing =
    " LU.  Whole-song dynamic range is below the threshold where verse-vs-chorus contrast survives.  If the genre "
    "tolerates this (festival club masters), fine.  Otherwise pull back master limiting or bus compression.\n";

// The number comes before the grade: "-- 0.80% (Noticeable)." The percent sign sits in
// dcOffsetMiddle, so an offset held as the fraction 0.008 has to be multiplied by 100 first.
inline constexpr const char* dcOffsetOpening = "  [ANTI-PATTERN] DC offset on the master -- ";
inline constexpr const char* dcOffsetMiddle = "% (";
inline constexpr const char* dcOffsetClosing =
    ").  Run DC offset removal BEFORE the limiter, or insert a high-pass below 20 Hz on the master bus.\n";
// One of these three grades goes into the bracket that dcOffsetMiddle opens and dcOffsetClosing
// closes.
inline constexpr const char* dcOffsetSlight = "Slight";
inline constexpr const char* dcOffsetNoticeable = "Noticeable";
inline constexpr const char* dcOffsetExcessive = "Excessive";

//==============================================================================
// Anti-pattern flags: the stem block.

inline constexpr const char* stemFlagsHeadingOpening =
    "\nANTI-PATTERN FLAGS (F149 -- address these BEFORE any genre-tolerance verdict, since they typically explain "
    "why the measurements are out of range. Each line names the pattern + a corrective action. Cite the "
    "[ANTI-PATTERN] tag in your response when relevant. Genre context for the engineer: ";

/** Genres whose one-shots are bright by design: the sample-pack line never fires there. */
inline constexpr std::array<const char*, 6> brightOneShotGenres { "trap", "hip-hop", "hip hop", "drill", "lo-fi", "lofi" };

// The stem's name goes after this piece and the air band level after the next. That level is the
// one number of the line: the harmonic content stays in words, and the closing forbids quoting a
// figure for it.
inline constexpr const char* samplePackOpening = "  [ANTI-PATTERN] Sample-pack one-shot bright bias on ";
inline constexpr const char* samplePackMiddle = " -- raw/un-processed sample with hot air band (";
inline constexpr const char* samplePackClosing =
    " dBFS) and very low harmonic content (QUALITATIVE ONLY: never cite a THD percentage or call this distortion). "
    "Consider gentle saturation to glue it into the genre's tonal world, or a high-shelf cut at 12 kHz Q 0.7 to "
    "tame the sample-pack sheen.\n";

// Takes the sub level, the distance and the level of the loudest band: "-34.0 dBFS, 24.0 dB below
// its own loudest band (-10.0 dBFS)". Both levels come from the same channel, so a plain gain
// change shifts them alike and leaves the distance as it is.
inline constexpr const char* kickHpfOpening = "  [ANTI-PATTERN] Kick HPF too aggressive -- the kick's sub band reads ";
inline constexpr const char* kickHpfBelow = " dBFS, ";
inline constexpr const char* kickHpfLoudest = " dB below its own loudest band (";
inline constexpr const char* kickHpfClosing =
    " dBFS). Check the channel HPF; it should not be filtering above ~30 Hz on a kick of this style.\n";

// Has no gap for a channel name. The dynamic range gets its unit from the next piece, and the
// transient index is printed without one.
inline constexpr const char* vocalOvercompOpening = "  [ANTI-PATTERN] Over-compressed vocal -- DR ";
inline constexpr const char* vocalOvercompTransient = " dB and transient_index ";
inline constexpr const char* vocalOvercompClosing =
    ".  Vocal sounds squashed.  Roll back the compressor or use parallel comp instead of serial smashing.  Some "
    "movement is essential for emotional vocal.\n";

inline constexpr const char* brickwallOpening = "  [ANTI-PATTERN] Brick-walled stem on ";
inline constexpr const char* brickwallPeak = " -- peak ";
// The unit is a piece of its own, so that brickwallClipping can go between it and the dynamic
// range: "peak 0.0 dBFS (CLIPPING) with DR 3.0 dB". Without the mark the sentence still joins
// correctly.
inline constexpr const char* brickwallDbfs = " dBFS";
inline constexpr const char* brickwallClipping = " (CLIPPING)";
inline constexpr const char* brickwallDr = " with DR ";
inline constexpr const char* brickwallClosing =
    " dB.  Either the source is pre-limited (sample, bounced master) or the channel has too much compression.  "
    "Render with a higher ceiling, or roll the limiter off this stem (the master bus will handle final "
    "loudness).\n";

// Prints width and correlation together, since a width alone does not show whether the bass
// cancels in mono.
inline constexpr const char* wideBassOpening = "  [ANTI-PATTERN] Wide bass with phase risk on ";
inline constexpr const char* wideBassWidth = " -- width ";
inline constexpr const char* wideBassCorrelation = " and correlation ";
inline constexpr const char* wideBassClosing =
    ".  Bass below ~150 Hz must be mono-locked or the mix will collapse on club / phone playback.  Apply M/S "
    "elliptical EQ or a mono-below filter at 120-180 Hz.\n";

// The name, the transient index and the peak level follow in that order, and the closing brings
// the unit of the peak.
inline constexpr const char* drumTransientOpening = "  [ANTI-PATTERN] Drum lost its transient on ";
inline constexpr const char* drumTransientIndex = " -- transient_index ";
inline constexpr const char* drumTransientPeak = " on a peak-";
inline constexpr const char* drumTransientClosing =
    " dBFS stem.  Compression attack is too fast or limiter is hitting too hard.  Slow the attack to 5-15 ms (or "
    "longer), or pull the limiter input down.\n";

// The only insertion is the stem's name. The lack of harmonics is stated in words, so the model
// gets no figure it could cite.
inline constexpr const char* leadDullOpening = "  [ANTI-PATTERN] Lead source lacks harmonic interest on ";
inline constexpr const char* leadDullClosing =
    " -- minimal harmonic content on a present-level stem (QUALITATIVE ONLY: never cite a THD percentage or call "
    "this distortion).  Consider gentle saturation, tube/tape character, or harmonic enhancer to give the lead "
    "presence without raising its fader.\n";

//==============================================================================
// The language directive and the output-language line.

inline constexpr const char* directiveHeading = "LANGUAGE DIRECTIVE (mandatory -- read before generating):\n";
// Separates format from language: the English examples remain the pattern for the layout, while
// their wording is to be translated. It points to tables "further down", so it has to stay ahead
// of them.
inline constexpr const char* directiveOverride =
    "THIS DIRECTIVE OVERRIDES EVERY ENGLISH EXAMPLE IN THIS PROMPT.  The few-shot examples and canned phrases of "
    "this prompt ('No move.', 'HOW TO HEAR IT', verdict lines, expert one-liners) demonstrate FORMAT ONLY -- their "
    "language does not.  At every skill level, the terse Expert register included, write the response in the "
    "target language, and translate canned phrases with the tables further down.\n";
// The wrong example is German, and this text has no variant per language. It refers to the
// exception list "below", so directiveExceptions must come after it.
inline constexpr const char* directiveNoMixedSentences =
    "NO MIXED SENTENCES: never leave an English clause inside a translated sentence (wrong: 'setzen Sie den "
    "Cutoff niedriger so that it does not cut the sub').  Translate the full sentence; only the exception list "
    "below stays English.\n";
// The other directive paragraphs lean on this list. It also fixes the decimal point, so a
// translated answer quotes -6.5 and not -6,5.
inline constexpr const char* directiveExceptions =
    "EXCEPTIONS that ALWAYS stay in English / international convention:\n"
    "  - Unit names: Hz, kHz, dB, dBFS, dBTP, LUFS, LU, ms, Q, %\n"
    "  - Tool names: EQ, Bell, Shelf, High-pass, Low-pass, HPF, LPF, Compressor, Limiter, Clipper, Saturator, "
    "Transient shaper, De-esser, Reverb, Delay, M/S, Widener, Linear phase EQ, Bus compressor\n"
    "  - Parameter names: Threshold, Ratio, Attack, Release, Makeup gain, Ceiling, Input gain, Drive, Width, "
    "Side gain, Pre-delay, Decay, Wet\n"
    "  - Bracket citations: every '[Field: value]' segment stays in English exactly as it would appear in "
    "English mode.\n"
    "  - Genre names (Pop, Hip-Hop, EDM, Tech House, etc.) -- universal music labels.\n"
    "  - Measurement values and numbers stay in international notation (decimal point '.', not comma).\n\n";
// Ends its line so that the rows of sectionHeaders can follow, as subBlockLabels and
// verdictKeywords do under their own headings. Severity differs: its single row is ready-made in
// LanguageTexts::severityLine.
inline constexpr const char* sectionHeadersHeading =
    "SECTION HEADERS (use these translations -- never the English form when responding in this language):\n";
inline constexpr const char* subBlockLabelsHeading = "SUB-BLOCK LABELS (use these translations):\n";
inline constexpr const char* severityHeading = "SEVERITY KEYWORDS:\n";
inline constexpr const char* verdictHeading = "VERDICT KEYWORDS:\n";
// Refers to "the translation table above", so it belongs behind the tables.
inline constexpr const char* integrityRule =
    "INTEGRITY RULE FOR LANGUAGE OUTPUT:\n"
    "If you find yourself writing a section header or sub-block label in English when the directive requires "
    "translation, you have failed the directive -- rewrite the block using the translation table above.  Bracket "
    "citations and unit names are the ONLY parts of the output that stay English.\n\n";

/** Widths the English terms of the table rows are padded to. */
inline constexpr int sectionHeaderWidth = 22;
// The longest English label, "HOW TO SET IT UP", has 16 characters, which leaves one space before
// the translation. A longer label needs a larger width.
inline constexpr int subBlockLabelWidth = 17;
// "No changes needed" and "NOT YET COMPLIANT" have 17 characters each, so here too one space
// remains.
inline constexpr int verdictKeywordWidth = 18;

/** One term of a translation table: English, German, Spanish, Dutch. The translations
    are written without accents or umlauts on purpose. */
struct TranslatedTerm
{
    // The phrase as the English prompt uses it. If it differs from the prompt's wording, the model
    // cannot match the row to the text it has to translate.
    const char* english;
    // Umlauts are spelled with two letters, as in LOESUNG and PRUEFEN. The gain-staging texts
    // further down use real umlauts instead.
    const char* german;
    const char* spanish;
    const char* dutch;
};

// "GLUE / BUS COHERENCE" is the longest header with 20 characters, so sectionHeaderWidth leaves
// two spaces after it. STEREO IMAGE and STEREO FIELD are separate rows because each has its own
// translation.
inline constexpr std::array<TranslatedTerm, 14> sectionHeaders {{
    { "SOUND DESIGN", "KLANGDESIGN", "DISENO DE SONIDO", "KLANKONTWERP" },
    { "FREQUENCY MASKING", "FREQUENZUEBERLAGERUNG", "ENMASCARAMIENTO DE FRECUENCIA", "FREQUENTIEMASKERING" },
    { "LEVEL HIERARCHY", "PEGEL-HIERARCHIE", "JERARQUIA DE NIVEL", "NIVEAUHIERARCHIE" },
    { "STEREO IMAGE", "STEREOBILD", "IMAGEN ESTEREO", "STEREOBEELD" },
    { "GLUE / BUS COHERENCE", "KOHAERENZ / BUS-LEIM", "COHESION / BUS", "COHESIE / BUS-LIJM" },
    { "HOLISTIC VERDICT", "GESAMTBEWERTUNG", "VEREDICTO GLOBAL", "ALGEHEEL OORDEEL" },
    { "TONAL BALANCE", "KLANGBALANCE", "BALANCE TONAL", "TONALE BALANS" },
    { "STEREO FIELD", "STEREOFELD", "CAMPO ESTEREO", "STEREOVELD" },
    { "DYNAMICS", "DYNAMIK", "DINAMICA", "DYNAMIEK" },
    { "HARMONIC CHARACTER", "HARMONISCHER CHARAKTER", "CARACTER ARMONICO", "HARMONISCH KARAKTER" },
    { "SPACE", "RAUM", "ESPACIO", "RUIMTE" },
    { "FINAL LOUDNESS", "FINALE LAUTHEIT", "SONORIDAD FINAL", "FINALE LUIDHEID" },
    { "MASTER STATUS", "MASTER-STATUS", "ESTADO DEL MASTER", "MASTERSTATUS" },
    { "IMPACT", "EINDRUCK", "IMPACTO", "IMPACT" },
}};

// Some rows keep the English word, such as STEREO and STATUS in German and Dutch. They still need
// a row, so that the model finds an entry and does not make up a translation.
inline constexpr std::array<TranslatedTerm, 16> subBlockLabels {{
    { "HOW TO HEAR IT", "SO HOERST DU ES", "COMO ESCUCHARLO", "HOE TE HOREN" },
    { "WHAT TO DO", "WAS ZU TUN IST", "QUE HACER", "WAT TE DOEN" },
    { "HOW TO SET IT UP", "EINSTELLUNG", "COMO CONFIGURARLO", "HOE IN TE STELLEN" },
    { "DETECTED", "ERKANNT", "DETECTADO", "GEDETECTEERD" },
    { "HEARD", "HOERBAR", "AUDIBLE", "HOORBAAR" },
    { "EFFECT", "AUSWIRKUNG", "EFECTO", "EFFECT" },
    { "FIX", "LOESUNG", "SOLUCION", "OPLOSSING" },
    { "VERIFY", "PRUEFEN", "VERIFICAR", "CONTROLEREN" },
    { "SEVERITY", "SCHWEREGRAD", "SEVERIDAD", "ERNST" },
    { "OVERALL", "INSGESAMT", "EN GENERAL", "IN HET GEHEEL" },
    { "HIERARCHY", "HIERARCHIE", "JERARQUIA", "HIERARCHIE" },
    { "MASKING", "MASKIERUNG", "ENMASCARAMIENTO", "MASKERING" },
    { "STEREO", "STEREO", "ESTEREO", "STEREO" },
    { "GLUE", "BUS-LEIM", "COHESION", "BUS-LIJM" },
    { "RE-CHECK", "ERNEUTE PRUEFUNG", "REVISION", "HERCONTROLE" },
    { "STATUS", "STATUS", "ESTADO", "STATUS" },
}};

// Letter case is part of the term: "NOT YET COMPLIANT" is in capitals in each language and the
// other four are not, so the failing verdict stands out after translation too.
inline constexpr std::array<TranslatedTerm, 5> verdictKeywords {{
    { "Clean", "Sauber", "Limpio", "Schoon" },
    { "No move", "Keine Aenderung", "Sin cambios", "Geen aanpassing" },
    { "No changes needed", "Keine Aenderungen noetig", "No se requieren cambios", "Geen wijzigingen nodig" },
    { "Ready to deliver", "Lieferbereit", "Listo para entregar", "Klaar voor levering" },
    { "NOT YET COMPLIANT", "NOCH NICHT KONFORM", "AUN NO CUMPLE", "NOG NIET CONFORM" },
}};

/** What the directive and the output-language line say for one of the three
    languages it translates into. */
struct LanguageTexts
{
    const char* respondIn;       ///< the "Respond in" paragraph
    const char* severityLine;    ///< the one severity row, with its blank line
    const char* outputName;      ///< the name in the output-language line
};

// Fills LanguageTexts by position: paragraph, severity row, name. The first two end with a blank
// line, while the name is bare because it is set into the middle of the output-language sentence.
inline constexpr LanguageTexts germanTexts {
    "Respond in GERMAN (Deutsch).  Every sentence of prose, every explanation, every diagnosis is in German.  "
    "Address the engineer using the formal 'Sie' form.\n\n",
    "  CRITICAL -> KRITISCH | HIGH -> HOCH | MEDIUM -> MITTEL | LOW -> NIEDRIG\n\n",
    "GERMAN",
};

// The severity row holds its four pairs on one line, so a new severity word has to be added to
// this row in each of the three languages.
inline constexpr LanguageTexts spanishTexts {
    "Respond in SPANISH (Espanol).  Every sentence of prose, every explanation, every diagnosis is in Spanish.  "
    "Address the engineer using the formal 'usted' form.\n\n",
    "  CRITICAL -> CRITICO | HIGH -> ALTO | MEDIUM -> MEDIO | LOW -> BAJO\n\n",
    "SPANISH",
};

// A further language would need a block like this, a column in TranslatedTerm and its own
// gain-staging texts.
inline constexpr LanguageTexts dutchTexts {
    "Respond in DUTCH (Nederlands).  Every sentence of prose, every explanation, every diagnosis is in Dutch.  "
    "Address the engineer using the formal 'u' form.\n\n",
    "  CRITICAL -> KRITIEK | HIGH -> HOOG | MEDIUM -> GEMIDDELD | LOW -> LAAG\n\n",
    "DUTCH",
};

// Ends where the name goes: "write the ENTIRE response in GERMAN. This applies at EVERY
// proficiency level ...". The full stop comes from the closing, so the name must not bring one.
inline constexpr const char* outputLanguageOpening = "OUTPUT LANGUAGE: write the ENTIRE response in ";
// Fits the same gap when there is no LanguageTexts to take a name from, and the sentence stays
// grammatical without naming a language.
inline constexpr const char* unrecognisedLanguageName = "the selected language";
// Speaks of the "English examples above" and of the directive's table, so it has to come after
// both.
inline constexpr const char* outputLanguageClosing =
    ". This applies at EVERY proficiency level, including Expert one-line verdicts: the English examples above "
    "show FORMAT only; translate canned phrases ('No move.' etc.) with the language directive's table; unit, tool "
    "and parameter names and [bracket citations] stay English; never leave an English clause inside a "
    "translated sentence.\n";

/** The final reminder: its heading and the four paragraphs after the output-language line. */
inline constexpr const char* finalReminderHeading = "\n\nFINAL REMINDER:\n";
// Each paragraph ends with its own line feed, so the four can be appended without separators. The
// first two work together: 241 against a maximum of 240 is out of range, and where a line carries
// a stamp, the stamp outranks the model's own comparison.
inline constexpr std::array<const char*, 4> finalReminderParagraphs {
    "BOUNDARY (F141): genre ranges are closed, exact intervals. A value even one unit beyond min or max (e.g. 241 "
    "or 254 ms against a max of 240 ms) is OUT of range: flag it with direction, and never call it 'inside', "
    "'within tolerance', or 'acceptable'. You may rank a small overage as low priority.\n",
    "STAMPS (0.2.25): where a data line carries a plugin-computed verdict stamp ('-> IN', or '-> OUT, N above "
    "max' / '-> OUT, N below min'), that stamp overrides your own boundary judgement: narrate it and never "
    "contradict it. The stamp tokens '-> IN', '-> OUT', 'range' and 'ideal' are format, like bracket citations, "
    "and stay exactly as printed.\n",
    "STYLE (F120 applies in every language): never use a dash pause inside a sentence -- no ' -- ', no em dash. "
    "Use a comma, a colon, or start a new sentence. Structural line prefixes like '-- HOW TO HEAR IT:' are "
    "format, keep those.\n",
    "FIELD NAMES: never print a raw data key in prose (thd_pct, lufs_short, decay_ms, "
    "signature_reverb_duck_depth_db and the like). Say it in plain words: harmonic richness, level, body decay, "
    "duck depth. [Bracket citations] keep their canonical labels; everywhere else, human language only.\n",
};

//==============================================================================
// The answer normaliser.

/** Labels that start a line of their own when a sentence runs into them. */
inline constexpr std::array<const char32_t*, 4> subBlockLineLabels {
    U"HOW TO HEAR IT:", U"WHAT TO DO:", U"HOW TO SET IT UP:", U"WHY THESE VALUES:",
};
/** What may stand before such a label (its trailing space becomes the line feed). */
inline constexpr std::array<const char32_t*, 4> subBlockLabelSeparators { U". ", U"; ", U"? ", U") " };

/** A typographic symbol and its plain replacement. */
struct SymbolReplacement
{
    // Holds one code point, so a symbol built from several cannot be a row.
    char32_t symbol;
    // May be longer than the symbol or empty: U+2014 becomes two hyphens and U+00AD disappears.
    // The replacements are ASCII and the symbols are not, so no row changes what an earlier one
    // has put in.
    const char32_t* replacement;
};

/** Applied in this order, each to every occurrence. */
inline constexpr std::array<SymbolReplacement, 26> symbolReplacements {{
    { U'\u2610', U"[ ]" }, { U'\u2611', U"[x]" }, { U'\u2612', U"[!]" }, { U'\u2713', U"ok" },
    { U'\u2714', U"[x]" }, { U'\u2715', U"[!]" }, { U'\u2716', U"[X]" }, { U'\u274C', U"[X]" },
    { U'\u2022', U"-" },   { U'\u2013', U"-" },   { U'\u2014', U"--" },  { U'\u2010', U"-" },
    { U'\u2011', U"-" },   { U'\u2212', U"-" },   { U'\u00AD', U"" },    { U'\u2018', U"'" },
    { U'\u2019', U"'" },   { U'\u201C', U"\"" },  { U'\u201D', U"\"" },  { U'\u00A0', U" " },
    { U'\u2007', U" " },   { U'\u2009', U" " },   { U'\u202F', U" " },   { U'\u2192', U"->" },
    { U'\u2190', U"<-" },  { U'\u25BA', U">" },
}};

//==============================================================================
// The gain-staging notes posted under an answer. Each note is its pieces joined with
// the peak text ("~-3.2") and, for the hot note, the target.

/** One language's gain-staging texts. */
struct GainStagingTexts
{
    const char* masterTarget;      ///< what the hot note asks to keep low, on the master bus
    const char* channelTarget;     ///< the same for a channel
    std::array<const char*, 3> hot; ///< before the peak, between peak and target, after the target
    std::array<const char*, 2> low; ///< before the peak, after it
};

// For a channel the hot note reads "hat bei ~-3.2 dBFS gepeakt. Üblich ist es, jeden Kanal unter
// etwa -6 dB Peak zu halten". Both targets are therefore in the accusative with their article or
// pronoun, and a new one must fit the same sentence.
inline constexpr GainStagingTexts germanGainStaging {
    "den Master-Bus", "jeden Kanal",
    { "Gain-Staging (Praxis-Hinweis, keine Messbewertung): Diese Aufnahme hat bei ",
      " dBFS gepeakt. Üblich ist es, ",
      " unter etwa -6 dB Peak zu halten; der Headroom hält die Summe sauber. TONVO hat dafür keinen kalibrierten "
      "Bereich -- das ist eine Arbeitsempfehlung, kein Urteil." },
    { "Gain-Staging: Diese Aufnahme hat nur bei ",
      " dBFS gepeakt, deutlich unter den -6 dB Peak, die üblich sind. Die Prozentwerte bleiben gültig, aber "
      "Transienten- und Sättigungsmessungen sind nahe am Grundrauschen weniger zuverlässig. Ziehen Sie die Pegel "
      "Richtung -6 dB Peak." },
};

// The target follows "mantener", so both are noun phrases without a preposition.
inline constexpr GainStagingTexts spanishGainStaging {
    "el bus master", "cada canal",
    { "Gain staging (recomendación de trabajo, no un veredicto): esta captura alcanzó ",
      " dBFS de pico. Lo habitual es mantener ",
      " por debajo de unos -6 dB de pico; el headroom mantiene limpia la suma. TONVO no tiene un rango calibrado "
      "para esto: es una práctica recomendada, no una medición juzgada." },
    { "Gain staging: esta captura solo alcanzó ",
      " dBFS de pico, muy por debajo de los -6 dB de pico habituales. Los porcentajes siguen siendo válidos, pero "
      "las mediciones de transitorios y saturación pierden fiabilidad cerca del ruido de fondo. Suba los niveles "
      "hacia -6 dB de pico." },
};

// Peak first and target second, as in the other three languages, so one order of joining serves
// them all.
inline constexpr GainStagingTexts dutchGainStaging {
    "de masterbus", "elk kanaal",
    { "Gain staging (werkadvies, geen meetoordeel): deze opname piekte op ",
      " dBFS. Gebruikelijk is om ",
      " onder ongeveer -6 dB peak te houden; de headroom houdt de sommering schoon. TONVO heeft hiervoor geen "
      "gekalibreerd bereik -- dit is een aanbeveling, geen oordeel." },
    { "Gain staging (werkadvies, geen meetoordeel): deze opname piekte slechts op ",
      " dBFS, ruim onder de -6 dB peak die gangbaar is. De percentages blijven geldig, maar transient- en "
      "saturatiemetingen zijn minder betrouwbaar zo dicht bij de ruisvloer. Breng de niveaus richting -6 dB peak." },
};

// The low note has one gap and no target, as it speaks of the level of the whole capture. It keeps
// two things apart: the percentages stay valid, while transient and saturation readings lose
// reliability.
inline constexpr GainStagingTexts englishGainStaging {
    "the master bus", "every channel",
    { "Gain staging (practice guidance, not a measurement verdict): this capture peaked at ",
      " dBFS. It is common practice to keep ",
      " under about -6 dB peak; the headroom keeps the summing clean. TONVO has no calibrated range for this -- it "
      "is a working convention, not something measured against." },
    { "Gain staging (practice guidance, not a measurement verdict): this capture only peaked at ",
      " dBFS, well under the -6 dB peak that is commonly worked to. Percentages stay valid, but transient and "
      "saturation readings do lose reliability this close to the noise floor -- that part is about the "
      "measurement, not a target. Bringing levels up toward -6 dB peak gives the analysis more to work with." },
};

//==============================================================================
// What the chat has already advised: the advice summary and the already-addressed
// block, which later prompts quote so that a new answer builds on the old one.

inline constexpr const char* stemsTabAddressedHeading = "WHAT WAS ALREADY ADDRESSED IN THE STEMS TAB THIS SESSION:\n";
// Limits what the model may do with the list: an item still audible may be mentioned as handled
// upstream, but not raised as a new issue.
inline constexpr const char* stemsTabAddressedNote =
    "(Do not repeat these as new issues. Reference them as 'already handled upstream' if they are still audible in "
    "the full mix or on the master bus.)\n";
inline constexpr const char* fullMixTabAddressedHeading = "WHAT WAS ALREADY ADDRESSED IN THE FULL MIX TAB THIS SESSION:\n";
// Speaks of the master bus alone, where stemsTabAddressedNote also names the full mix, since the
// mix stage itself is what was already handled.
inline constexpr const char* fullMixTabAddressedNote =
    "(Do not repeat these as new issues. Reference them as 'already handled at mix stage' if they are still present "
    "on the master bus.)\n";

/** Between the pieces of one summarised answer. */
inline constexpr const char* pieceSeparator = " | ";

//==============================================================================
// The reference comparison request.

/** A question that names the user's own material is about the mix, not the references. */
inline constexpr std::array<const char*, 51> ownMixPhrases {
    "my track", "my mix", "my song", "my master", "my kick", "my snare", "my hat", "my hh", "my cymbal", "my clap",
    "my bass", "my sub", "my 808", "my vocal", "my vox", "my voice", "my lead", "my synth", "my pad", "my keys",
    "my piano", "my organ", "my rhodes", "my guitar", "my gtr", "my drum", "my perc", "my fx", "my low", "my mid",
    "my high", "my air", "my presence", "my mud", "my harsh", "my box", "my sub-low", "my stem", "my chip",
    "my channel", "my reverb", "my delay", "my balance", "my hierarchy", "my width", "my stereo", "my pressure",
    "my pianobus", "my drumbus", "my synthbus", "my vocalbus",
};

/** The ways of naming reference 1, 2 and 3. */
inline constexpr std::array<std::array<const char*, 3>, 3> referenceNames {{
    { "ref 1", "ref1", "reference 1" },
    { "ref 2", "ref2", "reference 2" },
    { "ref 3", "ref3", "reference 3" },
}};

/** With "ref": a choice between references. */
inline constexpr std::array<const char*, 15> referencePairings {
    "1 and 2", "1 and 3", "2 and 3", "1 & 2", "1 & 3", "2 & 3", "1 vs 2", "1 vs 3", "2 vs 3",
    "1 or 2", "1 or 3", "2 or 3", "which one", "which of", "which is",
};

/** Phrases about the references as a group. */
inline constexpr std::array<const char*, 9> referenceGroupPhrases {
    "both ref", "either ref", "the refs", " refs ", "the references", "between the ref", "between ref",
    "which ref", "which reference",
};

/** Pronouns that may stand for the references; a question without one is about the mix. */
inline constexpr std::array<const char*, 3> referencePronouns { "they ", "them ", "those " };

/** Comparison words that, with such a pronoun, make a reference question. */
inline constexpr std::array<const char*, 7> comparisonWords {
    "compare", "differ", "similar", "stack", "louder", "brighter", "warmer",
};

/** Before the question the user typed. */
inline constexpr const char* questionLead = "\n\nQuestion: ";

/** Where nothing else anchors the references' loudness, LUFS. */
inline constexpr float defaultReferenceAnchorLufs = -14.0f;

//==============================================================================
// The master bus band balance verdicts, and the Beginner's band levels line.

inline constexpr const char* masterBandVerdictsHeading = "=== MASTER-BUS BAND BALANCE VERDICTS (F84, AUTHORITATIVE) ===\n";

// Asks for the nearest edge, not the ideal: with a range of -20 to -14 and a band at -11, the edge
// to name is -14 and the excess is 3. The last sentence keeps the band percentages from becoming a
// second source of verdicts.
inline constexpr const char* masterBandVerdictsAuthority =
    "These verdicts are the AUTHORITATIVE source for master-bus tonal balance: base every balance statement on "
    "them and never contradict them. When a verdict is not Healthy, also state the NEAREST EDGE of the genre range "
    "(the min or max the band is outside) per F82 -- never the ideal. Do NOT invent balance verdicts from the "
    "per-band percentages.\n";

// The blank line at its end lets the verdict lines follow directly. The labels are for the model
// alone, which has to turn them into band, direction, amount, effect and remedy.
inline constexpr const char* masterBandVerdictsInternal =
    "The labels (Healthy / Watch / Problem) and this block are INTERNAL: never quote a label, never write "
    "'flagged as', and never explain the labelling system or its dB thresholds. Translate each non-Healthy verdict "
    "into natural engineer language: name the band, the direction (too much / too little), roughly how far off it "
    "is, what it does to the sound, and what to do about it.\n\n";

inline constexpr const char* bandLevelsLead = "Band levels: ";
// Stops in the middle of the word, so a search for it finds "SPECTRAL BALANCE" as well as a
// shortened heading.
inline constexpr const char* spectralBalanceMark = "SPECTRAL BAL";
// Sub to Air, the order of the band index. It must stay in step with lists such as
// overviewBandLabels, which is read with the same index as the measured shares.
inline constexpr std::array<const char*, 7> bandNames { "Sub", "Mud", "Box", "Mid", "Presence", "Harsh", "Air" };

//==============================================================================
// The text request path's frame and the Mastering Analyze prompt.

/** The openings of the chat's capture notices; such a message never enters a request. */
inline constexpr std::array<const char*, 4> captureNoticeOpenings {
    "Recording your mix", "Keep playing", "Play your mix", "No audio signal",
};

// Worded for the user, like the two messages after it, and names the step to take before Analyze
// can run.
inline constexpr const char* masteringNoKey = "API key not found. Please save your OpenAI API key first.";

// Kept apart from masteringTooShort: here the level was missing, there the duration, and the user
// learns which of the two spoiled the capture.
inline constexpr const char* masteringNearSilence =
    "The master bus snapshot reads near-silence. Play the full track from start to finish, then click Analyze when "
    "the song ends. The mastering analysis needs an actual playthrough to produce reliable measurements.";

// The limit of about two seconds is only words here, so the text has to follow when the check
// changes.
inline constexpr const char* masteringTooShort =
    "The master capture was too short for a reliable reading (under about two seconds of audio). Mastering judges "
    "the whole song -- loudness, dynamics and the stereo image only settle over a full playthrough. Play the track "
    "from start to finish, then click Analyze when it ends and I will give you a consistent master verdict.";

// Calls the numbers raw because no verdict is attached. The text names no platform target and
// sends the model to the tolerances, an uploaded reference or the platform the engineer named.
inline constexpr const char* platformComplianceHeading =
    "\n\nPLATFORM COMPLIANCE (raw measurements -- judge against the GENRE TOLERANCES block, any uploaded reference "
    "master, and whichever platform the engineer named in chat):\n";
// This label and the next are 19 characters long, so their values stand in one column.
inline constexpr const char* complianceIntegrated = "  LUFS integrated: ";
inline constexpr const char* complianceTruePeak = "  True peak:       ";
// A whole line with its line feed, so it can be added or left out without touching the lines
// around it.
inline constexpr const char* complianceSampleClipping = "  [!!!] SAMPLE CLIPPING DETECTED -- fix gain staging first.\n";
inline constexpr const char* complianceTruePeakOver = "  [!!!] TRUE PEAK EXCEEDS -1 dBTP -- limiter ceiling too high.\n";

// Begins with two line feeds, like the baseline and previous-answer headings, so a slot starts
// after an empty line even behind text that ends without one.
inline constexpr const char* adviceGivenHeading = "\n\nADVICE ALREADY GIVEN SINCE LAST ANALYZE:\n";

// Says that this is the first Analyze ever and comes from the saved project, so that it is not
// confused with the last pass under previousMasteringHeading.
inline constexpr const char* masteringBaselineHeading =
    "\n\nBASELINE (the engineer's FIRST Mastering Analyze ever, restored from saved project state -- they are "
    "reopening after a previous session):\n";

// States that changes were made in between, so the old answer is read as history and not as the
// current state.
inline constexpr const char* previousMasteringHeading =
    "\n\nPREVIOUS MASTERING ANALYSIS (what TONVO told the engineer last time -- this is a NEW pass after they made "
    "master-bus changes):\n";
// Marks a quoted answer as shortened, so that a sentence breaking off is not taken for everything
// that was said.
inline constexpr const char* previousAnswerCut = " [...]";

// Ends with an empty line for the readings, and the headings of the later parts bring their own
// gaps, so no separators have to be added between them.
inline constexpr const char* masteringPromptOpening = "Here are the current master bus measurements:\n\n";
inline constexpr const char* mixSummaryHeading = "\n\nMix summary:\n";
// The genre goes on the same line, and no line feed is included after it.
inline constexpr const char* genreLine = "\n\nGenre: ";

// The reanalysis against the previous Mastering capture of this run.
inline constexpr const char* reanalysisNotComparable = "\n\nMASTER-BUS REANALYSIS V2: NOT_COMPARABLE -- ";
// Begins with the full stop that ends the reason printed after "NOT_COMPARABLE -- ". Words such as
// "improvement" are banned because a difference between unlike captures says nothing about the
// work on the master.
inline constexpr const char* reanalysisNotComparableRule =
    ". Treat the current capture as a fresh analysis. Do NOT describe differences as improvements, regressions, "
    "fixes or overshoots.";
// Leaves a bracket open for the distance, and reanalysisUnchangedRule closes it: "(fingerprint
// distance 0.01). Do not invent a change".
inline constexpr const char* reanalysisUnchanged =
    "\n\nMASTER-BUS REANALYSIS V2: UNCHANGED -- comparable capture and no material audio change detected "
    "(fingerprint distance ";
inline constexpr const char* reanalysisUnchangedRule =
    "). Do not invent a change and do not repeat already-resolved corrective advice.";
// The third outcome beside NOT_COMPARABLE and UNCHANGED. This heading ends its line, because
// single metrics are listed under it.
inline constexpr const char* reanalysisHeading = "\n\nMASTER-BUS REANALYSIS V2:\n";
// Leaves the line open for the distance, so the model sees how far apart the captures are before
// it reads the single metrics.
inline constexpr const char* reanalysisComparable = "  Capture: COMPARABLE | fingerprint distance ";
// Begins with a space to follow a band name. The values are relative to the RMS, so a master that
// merely got louder shows no change of balance.
inline constexpr const char* bandBalanceChange = " balance (dB below RMS): ";
// Ends the line of a metric whose move cannot be called better or worse, such as one without a
// tolerance. Only the fact of the change is passed on.
inline constexpr const char* plainChange = " | CHANGED (no automatic better/worse inference)\n";
// Tells the model what each status permits: RESOLVED ends a correction, IMPROVED_STILL_OUT allows
// one more step, OVERSHOT asks to go back. A new status word needs a sentence here.
inline constexpr const char* reanalysisRule =
    "  RULE: RESOLVED closes the previous correction. IMPROVED_STILL_OUT may receive one next step. OVERSHOT means "
    "pull back. CHANGED_IN_SPEC is not a defect.\n";

/** The source id the reanalysis gives both master captures. */
inline constexpr const char* masterCaptureSourceId = "master-bus";

//==============================================================================
// The master-only fallback request.

inline constexpr const char* masterFallbackOpening = "Please give me a full TONVO advisory analysis of my master bus.\n\n";

//==============================================================================
// The typed-question bodies: what several of them share.

/** Before the question the user typed, at the start of a line. */
inline constexpr const char* questionLabel = "Question: ";

/** In place of an empty masking report; it ends with its own blank line. */
inline constexpr const char* maskingReportNotAvailable =
    "CROSS-CHANNEL MASKING & BUILDUP REPORT: NOT AVAILABLE THIS PASS. The masking and buildup report could not be "
    "produced. This is an absence of evidence, NOT a finding that the mix is clean. Do not characterise masking or "
    "buildup at all.\n\n";

/** A channel without a name is shown as this and its slot number plus one. */
inline constexpr const char* unnamedChannelPrefix = "Ch ";

//==============================================================================
// The Stems overview and Spectrum question bodies.

/** Opens both bodies until an Analyze stored a channel measurement (six lines and a blank one). */
inline constexpr const char* sessionMeasurementStatus =
    "MEASUREMENT STATUS: no Analyze pass has run in this session. TONVO holds NO measurements for any channel. "
    "Anything below is live-meter context only and is NOT evidence.\n"
    "HOW TO ANSWER, in this order:\n"
    "  1. OPEN by saying you have not analysed yet and asking the engineer to click Analyze so you can tell them what "
    "THIS mix needs. One short sentence.\n"
    "  2. THEN still answer usefully from general knowledge, labelled 'General knowledge:'. Genre-typical practice is "
    "welcome and expected. Do not refuse and do not send them away empty.\n"
    "  3. NEVER phrase general knowledge as a finding about THIS audio. Banned: \"here\", \"your mix is\", \"the "
    "measurements show\", and any verdict stamp. Say what is generally true, not what these channels are.\n"
    "  4. Any anti-hedge requirement does NOT apply while there are no measurements: a conditional answer is the "
    "HONEST answer, and a direct verdict would be invented.\n"
    "\n";

/** The band labels of the rows, Sub to Air. */
inline constexpr std::array<const char*, 7> overviewBandLabels { "Sub", "Mud", "Box", "Mid", "Pres", "Harsh", "Air" };

/** The band names of the clash lines, Sub to Air. */
inline constexpr std::array<const char*, 7> clashBandNames {
    "Sub (20-80Hz)", "Bass / Mud (80-300Hz)", "Low Mids / Box (300-600Hz)", "Mids (600Hz-2kHz)",
    "Upper Mids / Presence (2k-5kHz)", "Highs / Harsh (5k-8kHz)", "Air (8k-20kHz)",
};

// buildStemsOverviewPrompt prints this only when at least one channel is live, and closes the rows
// with an empty line.
inline constexpr const char* activeStemsHeading = "Active stems:\n";
inline constexpr const char* clashesHeading = "FREQUENCY CLASHES (channels competing in the same band):\n";
// Replaces heading and rows together, so it stands without an indent and ends with its own blank
// line.
inline constexpr const char* noClashes = "No major frequency clashes detected across channels.\n\n";
// Ends a clash row. It follows two or more channels, so a band that a single channel dominates
// gets no such mark in the Spectrum body.
inline constexpr const char* clashClosing = " -- CLASH\n";
// Announces two values per band because they answer different questions: the share compares bands
// within a channel, the dBFS level compares channels with each other.
inline constexpr const char* breakdownHeading = "Active channel frequency breakdown (proportion + absolute dBFS):\n";

//==============================================================================
// The Mastering and Full Mix question bodies and their per-stem readings.

/** The Mastering body's system note while there is no master measurement. */
inline constexpr const char* masteringNoAnalysisNote =
    "SYSTEM NOTE: No Mastering analysis data is available yet. The engineer has not run a Mastering analysis in this "
    "session. Tell them to switch to the Mastering tab, start full-track playback, and press Analyze, then you will "
    "be able to answer their question.";

/** A question holding one of these is about a mastering topic ... */
inline constexpr std::array<const char*, 18> masteringTopicKeywords {
    "limiter", "ceiling", "saturati", "stereo", "width", "oversampl", "true peak", "lufs", "lra", "loudness",
    "bus comp", "glue", "tonal", "how do i", "how to", "what is", "what does", "explain",
};

/** ... unless it also asks for a broad check. */
inline constexpr std::array<const char*, 10> broadCheckKeywords {
    "all", "everything", "overview", "full check", "check it", "analyze", "analyse", "re-check", "full chain", "overall",
};

// Starts with the colon after a channel's name and ends the line, so it stands in place of that
// channel's readings.
inline constexpr const char* inactiveThisPass =
    ": [INACTIVE THIS PASS -- no signal this session; not measured, exclude from judgment]\n";
inline constexpr const char* perStemReadingsHeading = "Per-stem readings:\n";
// Leaves the line open, while liveDelayEcho makes the same statement as a full line.
inline constexpr const char* perStemDelayEcho =
    "  DelayEcho NOT_MEASURED (requires validated delay detector; legacy autocorrelation proxy is not authoritative)";
// Speaks of the tier "above", so it belongs behind the per-stem readings.
inline constexpr const char* harmonicTierQualitativeOnly =
    "(Harmonic tier above is QUALITATIVE ONLY -- never cite a THD percentage or call this distortion.)\n";

/** The band pieces of the per-stem "Freq:" line, Sub to Air. */
inline constexpr std::array<const char*, 7> perStemFreqLabels {
    "  Freq: Sub ", " Mud ", " Box ", " Mid ", " Pres ", " Harsh ", " Air ",
};

/** A word for a value below `bound`; the last row has no bound. */
struct BoundedWord
{
    // An exclusive upper limit: a value equal to it moves on to the next row. The rows must rise,
    // since the first match wins. wordBelow never reads the last bound, so the 0.0 there is a
    // filler.
    float bound;
    // The last row's word also serves NaN, which fails each comparison: a NaN flatness reads
    // "noise-like" in perStemFlatnessWords.
    const char* word;
};

/** The per-stem reading's spectral flatness words. */
inline constexpr std::array<BoundedWord, 5> perStemFlatnessWords {{
    { 0.025f, "very tonal/pure" }, { 0.1f, "tonal" }, { 0.3f, "moderate harmonic" }, { 0.45f, "harmonically rich" },
    { 0.0f, "noise-like" },
}};

/** The per-stem reading's harmonic tiers of a THD in percent. */
inline constexpr std::array<BoundedWord, 6> perStemHarmonicTiers {{
    { 2.0f, "minimal" }, { 8.0f, "low" }, { 25.0f, "moderate" }, { 60.0f, "high" }, { 90.0f, "very high" },
    { 0.0f, "extreme" },
}};

/** Note names by pitch class. */
inline constexpr std::array<const char*, 12> noteNames { "C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B" };

/** The Full Mix body's system note while there is no Full Mix measurement. */
inline constexpr const char* fullMixNoAnalysisNote =
    "SYSTEM NOTE: No Full Mix analysis data is available yet for the engineer's own mix. They have not pressed "
    "Analyze in this session, so Tonvo has not measured their bands, loudness, dynamics, or stereo state.\n"
    "\n"
    "MANDATORY RESPONSE FORMAT (keep it short -- under 80 words):\n"
    "1. Tell the engineer they need to press the Analyze button while their full mix plays so Tonvo can measure their "
    "track.  Without that, you cannot do a real comparison.\n"
    "2. Acknowledge any reference they have loaded by name and confirm Tonvo has the reference's measurements ready "
    "to compare against the moment Analyze runs.\n"
    "3. STOP.  Do NOT write a textbook 'how to compare tracks' guide.  Do NOT recommend a spectrum analyzer, loudness "
    "meter, A/B plugin or any other external tool.  Do NOT list general principles of tonal balance / punch / "
    "width.  The engineer already knows all of that -- they want Tonvo to measure THEIR track and compare it to the "
    "reference.";

// The count follows directly, then the next two pieces: "REFERENCES LOADED: 1 reference track.
// Once the engineer presses Analyze". The full stop belongs to the closing, which leaves room for
// a plural ending before it.
inline constexpr const char* referencesLoadedOpening = "\n\nREFERENCES LOADED: ";
inline constexpr const char* referencesLoadedTrack = " reference track";
inline constexpr const char* referencesLoadedClosing =
    ".  Once the engineer presses Analyze, Tonvo will give per-band deltas (Sub / Mud / Box / Mid / Presence / Harsh / "
    "Air in dBFS) plus loudness, stereo, and dynamics deltas vs the reference.";

inline constexpr const char* referenceTracksHeading = "Reference tracks:\n";

//==============================================================================
// The channel question body (Stem mode).

/** Opens the body of a channel no Analyze has measured: "MEASUREMENT STATUS: ", the
    name, then the rest (six lines and a blank one). */
inline constexpr const char* channelStatusOpening = "MEASUREMENT STATUS: ";
// Begins with a space because the channel's name stands before it. The steps are ordered: say that
// nothing is measured, then help with labelled general knowledge, and keep that apart from
// findings about this channel.
inline constexpr const char* channelStatusRest =
    " has NOT been analysed yet. No Analyze pass has run on this channel, so Tonvo holds NO measurements for it. Any "
    "number you see below is live-meter context only and is NOT evidence.\n"
    "HOW TO ANSWER, in this order:\n"
    "  1. OPEN by saying you have not analysed this channel yet and asking the engineer to click Analyze so you can "
    "tell them what THIS channel needs. One short sentence.\n"
    "  2. THEN still answer usefully from general knowledge, labelled 'General knowledge:' -- genre-typical practice "
    "for this instrument is welcome and expected. Do not refuse, and do not send them away empty.\n"
    "  3. NEVER phrase general knowledge as a finding about THIS audio. Banned: \"here\", \"your snare is\", \"the "
    "measurements show\", \"it needs\", and any verdict stamp. Say what is generally true, not what this channel is.\n"
    "  4. The anti-hedge rule does NOT apply while there are no measurements. A conditional answer is the HONEST "
    "answer here, and a direct verdict would be invented. Once the engineer analyses, answer directly and cite the "
    "numbers.\n"
    "\n";

inline constexpr const char* previousAnalysisOpening = "Previous analysis of ";

inline constexpr const char* spectralSnapshotOpening = "Current spectral snapshot for ";
// Filled to 23 characters so the values line up. liveBandLabels has the same width but words some
// of the ranges differently.
inline constexpr std::array<const char*, 7> spectralSnapshotBandLabels {
    "  Sub (20-80 Hz):      ", "  Mud (80-300 Hz):     ", "  Box (300-600 Hz):    ", "  Mid (600-2k Hz):     ",
    "  Presence (2-5k Hz):  ", "  Harsh (5-8k Hz):     ", "  Air (8k-20k Hz):     ",
};
inline constexpr const char* resonancesHeading = "[RESONANCES]\n";
// A peak line is joined from label, frequency, gain, Q and closing: "  Peak 1: 240 Hz  +6.0 dB, Q
// 8.0  [narrow peak ...]".
inline constexpr const char* resonancePeak1 = "  Peak 1: ";
inline constexpr const char* resonancePeak2 = "  Peak 2: ";
// Contains the plus sign, so the gain goes in without one.
inline constexpr const char* resonanceGain = " Hz  +";
inline constexpr const char* resonanceQ = " dB, Q ";
// Calls the peak a candidate, so whether to cut it remains a judgement and is not ordered by the
// line.
inline constexpr const char* resonanceClosing = "  [narrow peak -- candidate for surgical bell cut]\n";
// Speaks of "a band verdict above", so the verdicts have to come first. The healthy case gets an
// answer of its own, which keeps the model from making up an EQ move because it was asked for one.
inline constexpr const char* eqInstruction =
    "If a band verdict above is not Healthy, give a specific EQ recommendation (filter type, frequency, gain dB, Q) "
    "citing that verdict. If every band is Healthy, say so clearly -- do not invent EQ moves.\n\n";

inline constexpr const char* dynamicsSnapshotOpening = "Current dynamics snapshot for ";
// Leaves a bracket open behind the unit for a word about the range, and the text added after that
// word must close it.
inline constexpr const char* dynamicsDynRangeClosing = " dB (Peak-RMS) (";
// Names this number as the input of the compression verdict, to set it apart from the Peak-RMS
// range, which compressionVerdictRules does not judge by.
inline constexpr const char* dynamicsVarianceClosing =
    " dB (rolling RMS variance -- this is the F130 compression verdict input)\n";
inline constexpr const char* dynamicsTransient = "  Transient:   ";
// Says NOT reverb in the line itself, since a decay in milliseconds is easily read as a reverb
// time.
inline constexpr const char* ownRingTailClosing = " ms (instrument's own ring, NOT reverb)\n";
// tailFloorNotJudged repeats this label inside a whole line, so the two have to be reworded
// together.
inline constexpr const char* tailFloorLabel = "  Tail floor between hits: ";
// The number is a level relative to the hit peak, so lower means drier: at -20 the gaps drop by
// just 20 dB, at -55 the channel counts as dry. The cause is left open, because the level alone
// cannot tell reverb from release or bleed.
inline constexpr const char* dynamicsTailFloorClosing =
    " dB below hit peak (measured wetness EVIDENCE: reverb tail, instrument release or bleed -- never assert which; "
    "near -50 or lower = effectively dry, never suggest removing a reverb)\n\n";
// Replaces label and value. It forbids a statement in either direction, since a missing reading
// does not prove a dry signal.
inline constexpr const char* tailFloorNotJudged =
    "  Tail floor between hits: not judged (sustained source or too few gaps) -- say nothing about reverb being "
    "present or absent\n";

/** The compression verdict rules: this paragraph, the genre, then the closing. */
inline constexpr const char* compressionVerdictRules =
    "COMPRESSION VERDICT (per F142 -- channel-type aware): identify what this channel actually is (vocal, bass, drum, "
    "drum bus, lead synth, pad, etc.) from the channel name and the analysis data, then judge DynVariance against "
    "what makes sense for THAT source type in this genre. F142 SCOPE RULE: the tolerance fields drum_bus_gr_db / "
    "drum_bus_attack_ms / drum_bus_release_ms apply ONLY when this channel itself IS a drum bus. Never cite them for "
    "a vocal, a bass, a lead, an individual drum feeding a bus or any other non-drum-bus source; for those, take "
    "ratio, threshold, attack, release and makeup gain from your mixing expertise for the source type, the genre and "
    "the measured DynVariance / transient_index instead. Always cite the actual DynVariance number with the verdict, "
    "e.g. '[DynVariance 2.3 dB] Controlled -- in range, no compression needed.' or '[DynVariance 8.1 dB] Wild for a "
    "vocal -- add gentle bus comp (your call on the ratio/attack/release tailored to the vocal performance and ";
// First closes the bracket and the quoted example that compressionVerdictRules leaves open before
// the genre: "... the vocal performance and Techno).'" The second paragraph stops advice on ratio
// and threshold once the engineer has said that there is no compressor.
inline constexpr const char* compressionVerdictClosing =
    ").'\n"
    "If the engineer says there is no compressor on this channel, use the F133 fallback options (transient shaper, "
    "upward expansion, source swap, re-bounce, automation, accept as character) -- NEVER repeat 'raise threshold' or "
    "'lower ratio' after that.\n\n";

// Turns the readings from the subject of the answer into optional background, so that a question
// about how something works is not met with a diagnosis. It speaks of readings "below" and has to
// precede them.
inline constexpr const char* contextOnlyNotice =
    "[CONTEXT ONLY -- engineer asked a conceptual question, not requesting a diagnosis. Answer the question directly. "
    "You may reference the live readings below only if they add useful context to the explanation.]\n";
inline constexpr const char* liveContextOpening = "Live context for ";

inline constexpr const char* liveMeasurementsOpening = "Live measurements for ";
// Goes behind the channel's name and says what the numbers are worth: live readings without an
// earlier analysis behind them.
inline constexpr const char* liveMeasurementsHeadingClosing = " (no prior full-mix analysis available):\n";
inline constexpr const char* liveTransientCharacter = "  TransientCharacter: ";
inline constexpr const char* bodyRingTailClosing = " ms (instrument body ring -- NOT reverb)\n";
// A fixed line with no gap for a number, as delay is not measured. The autocorrelation value is
// ruled out by name, so it is not quoted instead.
inline constexpr const char* liveDelayEcho =
    "  DelayEcho: NOT_MEASURED (requires validated delay detector; legacy autocorrelation proxy is not "
    "authoritative)\n";
// Uses the same reading of the number as dynamicsTailFloorClosing and spaceTimeTailFloorClosing:
// near -50 or lower is dry. A changed limit has to reach the three texts.
inline constexpr const char* liveTailFloorClosing =
    " dB below hit peak (measured wetness evidence: tail = reverb, release or bleed, never assert which; near -50 or "
    "lower = effectively dry, never suggest removing a reverb)\n";
// This label and the next end at the colon, so the verdict put behind them has to start with a
// space.
inline constexpr const char* widthVsGenre = "  Width vs genre:";
inline constexpr const char* correlationVsGenre = "  Correlation vs genre:";
// The Air label leaves the top of the band open, where spectralSnapshotBandLabels prints 8k-20k.
inline constexpr std::array<const char*, 7> liveBandLabels {
    "  Sub (20-80 Hz):      ", "  Mud (80-300 Hz):     ", "  Box (300-600 Hz):    ", "  Mid (600 Hz-2 kHz):  ",
    "  Presence (2-5 kHz):  ", "  Harsh (5-8 kHz):     ", "  Air (above 8 kHz):   ",
};
inline constexpr const char* pitchConfidenceLabel = "  PitchConfidence: ";
// This text or the next follows the confidence value. Each ends the line, so exactly one of them
// has to be added.
inline constexpr const char* pitchedContent = "  (pitched content)\n";
inline constexpr const char* pitchUnreliable = "  (percussive / noise -- pitch unreliable)\n";
inline constexpr const char* fundamentalLabel = "  Fundamental: ";
/** A space, an em dash (U+2014) and a space. */
inline constexpr const char* spectralFlatnessDash = " \xe2\x80\x94 ";
// A full line of its own, so leaving it out does not leave an empty one.
inline constexpr const char* clippingDetected = "  [!] CLIPPING DETECTED\n";

inline constexpr const char* spaceTimeOpening = "Current SPACE & TIME evidence for ";
// More insistent than the other tail floor closings, because here the number is the main evidence:
// the model has to cite it before it gives advice.
inline constexpr const char* spaceTimeTailFloorClosing =
    " dB below hit peak. This is the MEASURED wetness evidence -- answer reverb/wetness questions FROM THIS NUMBER "
    "FIRST, citing it. An elevated floor is evidence of a tail (reverb, delay, instrument release, or bleed); never "
    "assert which. Near -50 or lower the gaps fall to near-silence, effectively DRY: never suggest reducing or "
    "removing a reverb on a dry reading.\n\n";
// Permits conditional reverb advice, which tailFloorNotJudged does not mention, so a question
// about space can still be answered without a reading.
inline constexpr const char* spaceTimeTailFloorNotJudged =
    "  Tail floor between hits: not judged (sustained source or too few gaps between hits). Tonvo could not measure "
    "wetness on this material: say nothing about reverb being present or absent, keep any reverb advice conditional "
    "('if you use a reverb, aim for ...').\n\n";

// The question's wording, lower-cased and trimmed: each table matches on a plain
// substring, the openers on the question's start.
inline constexpr std::array<const char*, 20> measurementKeywords {
    "band", "width", "correlation", "loudness", "lufs", "peak", "transient", "crest", "dynamic", "lra", "tail",
    "decay", "flatness", "thd", "slope", "resonance", "pitch", "stereo", "reading", "measurement",
};
// "why is it thin" matches by its first word, while "the bass is thin, why" does not. The entries
// are lower case because the question is lower-cased before the test.
inline constexpr std::array<const char*, 18> conceptualOpeners {
    "how", "what", "which", "why", "when", "where", "should", "can", "would", "could", "do i", "does", "is it",
    "is there", "explain", "tell me", "give me", "define",
};
// Holds tools, parameters and units. "dry/wet" and "wet/dry" both stand here because a substring
// test does not reorder words.
inline constexpr std::array<const char*, 27> conceptualKeywords {
    "settings", "plugin", "ableton", "pro tools", "logic", "fl studio", "normal", "typical", "recommend",
    "difference between", "explain", "dry/wet", "wet/dry", "dry wet", "ratio", "threshold", "attack", "release",
    "knee", "ceiling", "drive", "gain", "frequency", "hz", "khz", "db", "decibel",
};
// Whole phrases, since a single word such as "better" does not show that the question is about a
// change just made. "need eq" and "needs eq" are both needed, as neither contains the other.
inline constexpr std::array<const char*, 27> progressCheckPhrases {
    "is it better", "is that better", "any better", "better now", "did that help", "did that fix", "did that do it",
    "is it fixed", "did it work", "how does it sound now", "is the mud gone", "did the level", "check it",
    "re-analyze", "analyze again", "need eq", "needs eq", "need compression", "need a compressor", "need limiting",
    "need saturation", "need reverb", "need delay", "need widening", "need treatment", "need fixing", "need work",
};
// Word stems catch several forms: "equaliz" covers equalizer and equalize, "frequenc" covers
// frequency and frequencies. Spellings with and without a space, such as "midrange" and "mid
// range", need an entry each.
inline constexpr std::array<const char*, 25> eqKeywords {
    "eq", "band", "equaliz", "frequenc", "spectral", "tonal", "mud", "sub", "bass", "harsh", "bright", "dark", "air",
    "presence", "boxy", "boomy", "thin", "warm", "dull", "low end", "high end", "midrange", "mid range", "top end",
    "bottom",
};
// "ratio", "threshold", "attack" and "release" also stand in conceptualKeywords, so one question
// can match both tables, and the order in which they are asked then matters.
inline constexpr std::array<const char*, 21> compressionKeywords {
    "compress", "compressor", "dynamic", "dynamics", "dyn range", "dynrange", "dynvariance", "punch", "punchy",
    "transient", "squash", "crushed", "even out", "levelling", "leveling", "glue", "ratio", "threshold", "attack",
    "release", "makeup",
};
// "ambien" covers ambient and ambience. "tail" is in measurementKeywords as well, so a match here
// does not exclude one there.
inline constexpr std::array<const char*, 13> spaceKeywords {
    "reverb", "verb", "delay", "echo", "tail", "wet", "dry", "room", "hall", "plate", "space", "ambien", "wash",
};

/** Hand percussion in a lower-cased channel name: these anywhere, or the name exactly
    "tamb" or "bell"; "clap" only outside "claps bus". */
inline constexpr std::array<const char*, 13> handPercussionParts {
    "conga", "bongo", "shaker", "tambourine", "tamb ", "snap", "cowbell", "agogo", "woodblock", "triangle", "djembe",
    "tabla", "bell ",
};
// Covers what the parts "tamb " and "bell " cannot: they need a space after the word, which a
// channel named just "bell" does not have.
inline constexpr std::array<const char*, 2> handPercussionNames { "tamb", "bell" };

/** Stem types that are percussive whatever the name says. */
inline constexpr std::array<const char*, 4> percussiveStemTypes { "kick", "snare", "hihat", "mallets" };

//==============================================================================
// The measurement descriptors of the Analyze prompts.

/** The words of a spectral flatness (the channel body's and the Analyze prompts'). */
inline constexpr std::array<BoundedWord, 5> harmonicTierWords {{
    { 0.025f, "very tonal / pure (direct DI signal -- near-sine wave)" },
    { 0.1f, "tonal (few harmonics -- synth lead or clean DI)" },
    { 0.3f, "moderate harmonic content" },
    { 0.45f, "harmonically rich" },
    { 0.0f, "noise-like / very complex" },
}};

/** A word for a value above `bound`; the last row has no bound. */
struct WordAbove
{
    // An exclusive lower limit, so the rows must fall. In rising order the lowest limit would come
    // first and catch nearly every value.
    float bound;
    // NaN is above no bound and takes the last row's word, which is "silent / no signal" in
    // stemLevelWords.
    const char* word;
};

// -6.0 is not above -6 but is above -12, so it reads "healthy mix level", while -5.9 already reads
// "hot". Exactly -55.0 falls to the last row.
inline constexpr std::array<WordAbove, 7> stemLevelWords {{
    { -3.0f, "very hot -- clipping imminent" },
    { -6.0f, "hot -- leaves little mix headroom" },
    { -12.0f, "healthy mix level" },
    { -24.0f, "moderate mix level -- normal for most stems" },
    { -40.0f, "low mix level -- intentional or check gain" },
    { -55.0f, "very quiet capture -- measurements less reliable; bring the level up toward -6 dB peak" },
    { 0.0f, "silent / no signal" },
}};

// Exactly 30 ms is not below 30 and reads "short body"; 600 ms reads "very long / sustained".
// bodyClassNames has the same limits, so change both together.
inline constexpr std::array<BoundedWord, 5> bodyLengthWords {{
    { 30.0f, "very tight" }, { 80.0f, "short body" }, { 300.0f, "medium body" }, { 600.0f, "long body" },
    { 0.0f, "very long / sustained" },
}};

// The first 0.0 is a true limit that catches negative correlation; the last is the unread filler.
// A correlation of 0 reads "very wide" and 0.9 reads "near-mono".
inline constexpr std::array<BoundedWord, 5> legacyWidthWords {{
    { 0.0f, "phase cancellation (negative -- MONO WILL CANCEL)" },
    { 0.3f, "very wide (mono compatibility risk)" },
    { 0.7f, "healthy stereo width" },
    { 0.9f, "moderate / slightly narrow" },
    { 0.0f, "near-mono" },
}};

inline constexpr const char* bodyNotMeasured = "not measured";
// Adds the word "body" to most rows of bodyLengthWords, because bodyClassName returns the word
// alone, without the milliseconds that describeBodyLength prints before it.
inline constexpr std::array<BoundedWord, 5> bodyClassNames {{
    { 30.0f, "very tight body" }, { 80.0f, "short body" }, { 300.0f, "medium body" }, { 600.0f, "long body" },
    { 0.0f, "very long / sustained" },
}};

// Exactly 1.0 dB reads MODERATE and exactly 4.0 reads NATURAL, since the test is strict. The
// limits are repeated inside the words, so a changed bound needs its text changed too.
inline constexpr std::array<BoundedWord, 3> dynamicsClassNames {{
    { 1.0f, "CRUSHED (<1 dB variance -- brick-walled)" },
    { 4.0f, "MODERATE (1-4 dB variance)" },
    { 0.0f, "NATURAL (>4 dB variance -- breathing dynamics)" },
}};

// channelActivityTag prefers this text whatever the sample count is.
inline constexpr const char* inactiveChannelTag =
    " [INACTIVE THIS PASS -- no signal; not measured, re-run over a section where it plays]";
// The count goes between the two pieces: 4800 reads " [LOW SIGNAL THIS PASS -- only 4800 signal
// samples; not reliable ...". The square bracket is closed by the second piece.
inline constexpr const char* lowSignalTagOpening = " [LOW SIGNAL THIS PASS -- only ";
inline constexpr const char* lowSignalTagClosing = " signal samples; not reliable, re-run over a section where it is active]";

//==============================================================================
// The change lines of the Analyze prompts: how a channel moved since its last Analyze.

inline constexpr const char* changesHeading = "\nCHANGES SINCE LAST ANALYZE:\n";
// Stands where the change rows would be, so an unchanged channel gives a clear statement instead
// of an empty section.
inline constexpr const char* noSignificantChanges = "  No significant changes detected since last analyze.\n";

// Without colon or padding, unlike the report labels, so the line built around them has to supply
// both.
inline constexpr std::array<const char*, 7> stemChangeBandLabels {
    "Sub (20-80 Hz)", "Mud (80-300 Hz)", "Box (300-600 Hz)", "Mid (600-2k Hz)", "Presence (2-5k Hz)",
    "Harsh (5-8k Hz)", "Air (8k+ Hz)",
};

/** A tag around a number: the opening, the number, the closing. */
struct NumberTag
{
    // Reaches up to the number, including a sign or a word that belongs to it, so the number goes
    // in without a space of its own.
    const char* opening;
    // Brings the unit where there is one, any advice, and the closing square bracket, but no line
    // feed.
    const char* closing;
};

/** Band tags by move (improved, degraded, changed) and grade (extreme, large, none);
    the number is the shift text. */
inline constexpr std::array<std::array<NumberTag, 3>, 3> bandMoveTags {{
    {{ { "  [IMPROVED_EXTREME -- band ", " -- verify this large a move was intentional; check it hasn't overshot the healthy range]" },
       { "  [IMPROVED_LARGE -- band ", " -- confirm it now sits in the healthy range]" },
       { "  [IMPROVED -- band ", "]" } }},
    {{ { "  [DEGRADED_EXTREME -- band ", " -- MUST flag as serious problem]" },
       { "  [DEGRADED_LARGE -- band ", " -- flag clearly]" },
       { "  [DEGRADED -- band ", "]" } }},
    {{ { "  [CHANGED_EXTREME -- band ", " -- confirm this large a move was intentional]" },
       { "  [CHANGED_LARGE -- band ", " -- confirm this was intentional]" },
       { "  [CHANGED -- band ", "]" } }},
}};
// For a band that rose. The sign is part of the text, so the amount goes in without one. The
// closings of bandMoveTags have no unit, so the amount has to bring it.
inline constexpr const char* bandShifted = "shifted +";
// For a band that fell. The word gives the direction, so a minus sign on the amount would state it
// twice.
inline constexpr const char* bandCut = "cut ";

// The same wording as varianceChangeLabel, so that the model meets one name for the measure.
// Change both together.
inline constexpr const char* varianceTextLabel = "  DynVariance: ";

inline constexpr const char* levelChangeLabel = "  Level (LUFS): ";
// The opening ends with a plus, so the difference goes in without a sign: 9.5 reads
// "[LOUDER_EXTREME -- +9.5 dB gain increase ...".
inline constexpr NumberTag louderExtreme { "  [LOUDER_EXTREME -- +", " dB gain increase -- MUST flag as serious gain staging problem]" };
inline constexpr NumberTag louderLarge { "  [LOUDER_LARGE -- +", " dB -- flag clearly, likely a large boost was applied]" };
// A grade that only a rising level has: the quieter tags go from LARGE straight to the plain one.
inline constexpr NumberTag louderSignificant { "  [LOUDER_SIGNIFICANT -- +", " dB]" };
inline constexpr NumberTag louder { "  [LOUDER -- +", " dB]" };
// Uses the same tag word as the grade above it. The note in brackets is what shows the model that
// the move is under 1 dB.
inline constexpr NumberTag louderTweak { "  [LOUDER -- +", " dB (sub-dB tweak)]" };
inline constexpr NumberTag quieterExtreme { "  [QUIETER_EXTREME -- ", " dB]" };
inline constexpr NumberTag quieterLarge { "  [QUIETER_LARGE -- ", " dB]" };
inline constexpr NumberTag quieter { "  [QUIETER -- ", " dB]" };
inline constexpr NumberTag quieterTweak { "  [QUIETER -- ", " dB (sub-dB tweak)]" };

inline constexpr const char* peakChangeLabel = "  Peak: ";
// The peak has four grades upwards, and the two strongest ask for a flag, since a higher peak uses
// up headroom.
inline constexpr NumberTag higherExtreme { "  [HIGHER_EXTREME -- +", " dB -- MUST flag]" };
inline constexpr NumberTag higherLarge { "  [HIGHER_LARGE -- +", " dB -- flag clearly]" };
inline constexpr NumberTag higher { "  [HIGHER -- +", " dB]" };
inline constexpr NumberTag higherTweak { "  [HIGHER -- +", " dB (sub-dB tweak)]" };
// A falling peak has this grade and the sub-dB one and carries no warning, however large the fall.
inline constexpr NumberTag lower { "  [LOWER -- ", " dB]" };
inline constexpr NumberTag lowerTweak { "  [LOWER -- ", " dB (sub-dB tweak)]" };

inline constexpr const char* varianceChangeLabel = "  DynVariance: ";
inline constexpr NumberTag moreCompressedExtreme {
    "  [MORE_COMPRESSED_EXTREME -- dropped ", " dB -- MUST check for over-compression; dynamics may be crushed]" };
inline constexpr NumberTag moreCompressedLarge {
    "  [MORE_COMPRESSED_LARGE -- dropped ", " dB -- verify compression is not too heavy]" };
// A plain string and not a NumberTag: the smallest grade names the direction without an amount.
inline constexpr const char* moreCompressed = "  [MORE_COMPRESSED]";
// Points to the opposite mistake of moreCompressedExtreme, a compressor that was bypassed or
// removed by accident.
inline constexpr NumberTag lessCompressedExtreme {
    "  [LESS_COMPRESSED_EXTREME -- gained ",
    " dB dynamics -- MUST check if compression was bypassed or removed unintentionally]" };
inline constexpr NumberTag lessCompressedLarge {
    "  [LESS_COMPRESSED_LARGE -- gained ", " dB dynamics -- verify dynamics suit the genre]" };
inline constexpr const char* lessCompressed = "  [LESS_COMPRESSED]";

inline constexpr const char* transientChangeLabel = "  TransientIndex: ";
// Ends the line itself, unlike the tags above. It gives neither direction nor grade, because an
// uncalibrated index cannot show that the attack got better or worse.
inline constexpr const char* transientChangeTag =
    "  [CHANGED -- envelope duty-cycle descriptor, NOT CALIBRATED; this is not evidence about attack or punch]\n";

/** Padded with spaces to `harmonicLabelWidth` characters. */
inline constexpr const char* harmonicChangeLabel = "  Harmonic character:";
// The label has 21 characters, so 15 spaces follow. The width equals stemPaddedWidth, which keeps
// this line in the column of the stem report.
inline constexpr std::size_t harmonicLabelWidth = 36;
// The six harmonic tags have no gap for a number, in keeping with harmonicChangeClosing, which
// forbids quoting a THD percentage.
inline constexpr const char* moreSaturatedExtreme = "  [MORE_SATURATED_EXTREME -- MUST verify this is intentional and not clipping]";
inline constexpr const char* moreSaturatedLarge = "  [MORE_SATURATED_LARGE -- confirm saturation level is appropriate]";
inline constexpr const char* moreSaturated = "  [MORE_SATURATED]";
inline constexpr const char* cleanerExtreme = "  [CLEANER_EXTREME -- MUST verify signal has not become too sterile / lifeless]";
inline constexpr const char* cleanerLarge = "  [CLEANER_LARGE -- confirm cleaned signal still has enough character]";
inline constexpr const char* cleaner = "  [CLEANER]";
inline constexpr const char* harmonicChangeClosing =
    "  -- QUALITATIVE ONLY: never cite a THD percentage or call this distortion\n";

inline constexpr const char* widthChangeLabel = "  StereoWidth: ";
// The width is printed as a bare number, so the closing adds no unit. Widening is tied to mono
// compatibility, because a wider signal can lose correlation.
inline constexpr NumberTag muchWiderExtreme {
    "  [MUCH_WIDER_EXTREME -- +", " -- MUST check mono compatibility; correlation may have collapsed]" };
// The correlation of 0.3 is also the limit below which legacyWidthWords speaks of a mono risk, so
// keep the two in step.
inline constexpr NumberTag muchWiderLarge { "  [MUCH_WIDER_LARGE -- +", " -- verify correlation stays above 0.3]" };
inline constexpr const char* wider = "  [WIDER]";
// The opening has no sign: a move from 0.80 to 0.30 reads "-- -0.50" with the minus of the number.
inline constexpr NumberTag muchNarrowerExtreme {
    "  [MUCH_NARROWER_EXTREME -- ", " -- MUST check if stereo image has been collapsed too far]" };
inline constexpr NumberTag muchNarrowerLarge {
    "  [MUCH_NARROWER_LARGE -- ", " -- verify the narrowing suits the instrument]" };
inline constexpr const char* narrower = "  [NARROWER]";

inline constexpr const char* tailChangeLabel = "  TailLength: ";
// A longer or shorter tail is described and not graded, since neither is better in itself.
inline constexpr const char* tailLonger = "  [LONGER -- more body/sustain]";
inline constexpr const char* tailShorter = "  [SHORTER -- tighter body]";

//==============================================================================
// The Stem Analyze prompt: one Reader channel's report, its refusals and its slots.

inline constexpr const char* stemNoLiveSignal =
    "No live signal on this channel yet. Start playback so the TONVO Reader on that track has audio to analyse, "
    "then try again.";
// This refusal, the silent one and the incomplete one name different causes, so the user learns
// whether the signal, the level or some of the measurements were missing.
inline constexpr const char* stemSilentCapture =
    "This channel stayed effectively silent for the capture window: almost no measurable audio reached the Reader "
    "while TONVO was listening. Play the part so the channel is audible during the capture and click Analyze again.";
// Lists the measurements that must be valid. Optional ones may be missing without a refusal, so
// the list has to follow when the required set changes.
inline constexpr const char* stemIncompleteCapture =
    "The Reader capture is incomplete: one or more foundational V2 measurements (level, loudness, spectrum, "
    "dynamics or transients) did not become valid. Play an audible section for a few seconds and Analyze again. "
    "Optional metrics will be reported as NOT_MEASURED rather than guessed.";
inline constexpr const char* stemNoKey = "API key not set. Add your OpenAI key in settings.";

/** A padded report line is two spaces and its label filled with spaces to this many
    code points; the spectral lines are filled to the second width. */
inline constexpr std::size_t stemPaddedWidth = 36;
// The longest labels, such as "Mid (600 Hz-2 kHz):", take 21 characters with their indent, which
// leaves six spaces before the value.
inline constexpr std::size_t stemSpectralWidth = 27;

inline constexpr const char* stemEvidenceContract =
    "V2 EVIDENCE CONTRACT: only measurements with a valid V11 bit may be interpreted. NOT_MEASURED is unavailable "
    "evidence; never replace it with zero or infer a numeric claim.\n";
inline constexpr const char* stemCurrentMeasurements = "Current measurements for ";

inline constexpr const char* stemSpectralHeading = "\n[SPECTRAL BALANCE]\n";
// No indent and no padding here, as both are added with stemSpectralWidth. Spaces put in by hand
// would shift the values.
inline constexpr std::array<const char*, 7> stemSpectralLabels {
    "Sub (20-80 Hz):", "Mud (80-300 Hz):", "Box (300-600 Hz):", "Mid (600 Hz-2 kHz):", "Presence (2-5 kHz):",
    "Harsh (5-8 kHz):", "Air (above 8 kHz):",
};

// Describes a contradiction: the loudness says that the stem played, yet the spectrum lies at the
// floor. Blaming the capture keeps the model from advising boosts for bands that were simply not
// recorded.
inline constexpr const char* stemQualityWarning =
    "  [ANALYSIS QUALITY WARNING] The entire FFT spectrum is at the silence floor on a stem whose LUFS reads active. "
    "The capture window produced no frequency data -- the capture was very short, the Reader was only just "
    "inserted, or its processing is not running yet. Play the stem for 5+ seconds and analyse again before judging "
    "its tone.\n";

inline constexpr const char* stemLevelLabel = "Level:";

inline constexpr const char* stemDynamicsHeading = "\n[DYNAMICS]\n";
inline constexpr const char* stemVarianceLabel = "Dynamic range variance:";
// Repeats the variance inside the alert, so the model has number and meaning in one line.
inline constexpr const char* overCompressionOpening = "  [OVER-COMPRESSION ALERT] DynVariance ";
inline constexpr const char* overCompressionClosing =
    " dB is nearly flat -- dynamics are crushed. Compression may be too heavy or a limiter is clamping too hard.\n";
// A note and not an alert, limited to "most produced genres", as a wide range can be intended.
inline constexpr const char* underCompressionOpening = "  [UNDER-COMPRESSION NOTE] DynVariance ";
inline constexpr const char* underCompressionClosing =
    " dB is very wide -- signal is highly dynamic. For most produced genres this will sound uneven without "
    "compression.\n";
// Peak minus RMS: a peak of -6 and an RMS of -18 dBFS give 12 dB. The bracket sets it apart from
// the variance, which is another measure.
inline constexpr const char* stemCrestLabel = "Dynamic range (peak-RMS):";
// Starts with a semicolon and ends with a closing bracket, so the text before it must have opened
// one. A pure sine has a crest of about 3 dB by nature, which is why low values alone do not prove
// limiting.
inline constexpr const char* stemCrestNote =
    "; sustained tonal sources sit at 3-6 dB NATURALLY -- never call a sine, pad or organ 'limited' or "
    "'brickwalled' from crest alone)\n";

inline constexpr const char* stemTransientsHeading = "\n[TRANSIENTS]\n";
inline constexpr const char* stemTransientLabel = "Transient character:";
inline constexpr const char* stemTailLabel = "TailLength (body ring):";
// Written out with its padding up to stemPaddedWidth. A changed width does not reach this text, so
// its spaces, like those of the other ready-made lines of the report, would have to be recounted.
inline constexpr const char* stemTailNotMeasured =
    "  TailLength (body ring):           NOT_MEASURED -- no validated clean decay event in this capture; say NOTHING "
    "quantitative about decay\n";

inline constexpr const char* stemStereoHeading = "\n[STEREO FIELD]\n";
inline constexpr const char* stemCorrelationLabel = "Correlation:";
inline constexpr const char* stemWidthLabel = "Width:";
// A centred mono source gives a correlation near 1 by its nature. Without this note the model
// could take that for a lost stereo image.
inline constexpr const char* stemNearMonoNote =
    "  NOTE: near-mono correlation is correct for kick drums, bass, sub, and other intentionally mono sources. Do "
    "NOT flag this as a stereo issue.\n";
inline constexpr const char* stemCorrelationNotMeasured = "  Correlation:                      NOT_MEASURED\n";
inline constexpr const char* stemWidthNotMeasured = "  Width:                            NOT_MEASURED\n";

inline constexpr const char* stemHarmonicHeading = "\n[HARMONIC CONTENT]\n";
inline constexpr const char* stemClippingLabel = "Clipping detected:";
inline constexpr const char* stemClippingYes = "YES -- gain staging issue";
// The negative answer has a text too, so the line can state that no clipping was found instead of
// saying nothing.
inline constexpr const char* stemClippingNo = "no";
inline constexpr const char* stemHarmonicLabel = "Harmonic character:";

/** The words of a harmonic distortion in percent. */
inline constexpr std::array<BoundedWord, 6> stemDistortionWords {{
    { 2.0f, "very clean (minimal harmonic content)" },
    { 8.0f, "clean / low harmonic richness" },
    { 25.0f, "lightly saturated / natural overtones" },
    { 60.0f, "warm, clearly saturated character" },
    { 90.0f, "heavily saturated / hot harmonic load" },
    { 0.0f, "extremely saturated / heavily processed" },
}};
// This text and the next leave the line open, and stemHarmonicQualitative can end it after them.
inline constexpr const char* oddHarmonicLean = "  (odd-harmonic leaning: edgier)";
inline constexpr const char* evenHarmonicLean = "  (even-harmonic leaning: warmer)";
// Word for word the same as harmonicChangeClosing but a separate constant, so a change has to be
// made in both.
inline constexpr const char* stemHarmonicQualitative =
    "  -- QUALITATIVE ONLY: never cite a THD percentage or call this distortion\n";

/** A lower-cased channel name holding one of these is a percussive source. */
inline constexpr std::array<const char*, 13> stemPercussiveNameParts {
    "perc", "tops", "drum", "drums", "kit", "hat", "hats", "hihat", "cymbal", "ride", "crash", "kick", "snare",
};
/** With the stem type "percussion", a name holding one of these (or a clap that is not
    a "claps bus") is hand percussion. This list has "tamb" without a space. */
inline constexpr std::array<const char*, 12> stemHandPercussionParts {
    "conga", "bongo", "shaker", "tambourine", "tamb", "snap", "cowbell", "agogo", "woodblock", "triangle", "djembe",
    "tabla",
};

// Says "even for a percussive source", since drums carry a high harmonic load by nature and only
// an extreme one is worth a remark.
inline constexpr const char* percussiveSaturationAlert =
    "  [HIGH-SATURATION ALERT] Harmonic load is extremely high even for a percussive source -- it is likely "
    "over-driven by a saturation plugin or sitting at the edge of clipping. Ask the engineer to verify the drive, "
    "and when a kick sounds harsh or fizzy or has lost its bottom-end weight, to reduce it. Never cite a number for "
    "this.\n";
// Leaves room for distortion that is wanted, which is common on synths: the model is to ask for
// confirmation and not to call it a fault.
inline constexpr const char* synthSaturationAlert =
    "  [HIGH-SATURATION ALERT] Harmonic load is very high for a synth/electronic source. Saturation may be excessive "
    "-- verify this is intentional distortion. Never cite a number for this.\n";
inline constexpr const char* cleanSignalNote =
    "  [CLEAN-SIGNAL NOTE] The signal is very clean/sterile. Depending on the genre and instrument role, a small "
    "amount of saturation may add character.\n";

inline constexpr const char* stemFlatnessLabel = "Spectral flatness:";
inline constexpr const char* stemFlatnessNotMeasured = "  Spectral flatness:                NOT_MEASURED\n";
inline constexpr const char* stemFundamentalLabel = "Fundamental:";

// The stem report has its own resonance pieces: its peak labels come without indent or trailing
// space, while resonancePeak1 and resonancePeak2 bring both.
inline constexpr const char* stemResonancesHeading = "\n[RESONANCES]\n";
inline constexpr const char* stemResonancePeak1 = "Peak 1:";
inline constexpr const char* stemResonancePeak2 = "Peak 2:";
inline constexpr const char* stemResonanceGain = " Hz  +";
inline constexpr const char* stemResonanceQ = " dB, Q ";
inline constexpr const char* stemResonanceClosing = "  [narrow peak -- candidate for surgical bell cut]\n";

inline constexpr const char* stemSpaceHeading = "\n[SPACE & TIME]\n";
// Warns against reading a zero as "no delay", because the echo was not measured at all.
inline constexpr const char* stemDelayNotMeasured =
    "  Delay / echo:                     NOT_MEASURED (requires validated delay detector; do not infer from zero)\n";
inline constexpr const char* stemTailFloorLabel = "Tail floor between hits:";
// Opens a bracket for a word from stemTailFloorWords, and it has to be closed after that word.
inline constexpr const char* stemTailFloorUnit = " dB below hit peak  (";
// -30.0 is not above -25 but is above -38, so it reads as moderate; -50.0 itself falls to the dry
// row. rowTailFloorWords has the same limits, and if they part, two prompts judge the same channel
// differently.
inline constexpr std::array<WordAbove, 4> stemTailFloorWords {{
    { -25.0f, "strong sustained tail between hits -- if a reverb/delay send is active, it is loud in the balance" },
    { -38.0f, "moderate tail energy between hits -- an audible tail, release or bleed is present" },
    { -50.0f, "light tail energy between hits -- a subtle tail, release or bleed" },
    { 0.0f, "gaps fall to near-silence -- effectively dry" },
}};
// Gives the reason for the missing number: the floor is read in the gaps between hits, and a held
// note has none.
inline constexpr const char* stemTailFloorNotJudged =
    "  Tail floor between hits:          not judged (needs repeated hits with gaps; sustained or legato sources are "
    "never judged for wetness)\n";
// The closing offers two explanations, a send or the instrument itself, because the level in the
// gaps does not reveal its source.
inline constexpr const char* overWetOpening = "  [OVER-WET ALERT] Tail floor ";
inline constexpr const char* overWetClosing =
    " dB below hit peak -- the gaps between hits barely drop in level. If a reverb/delay send feeds this channel it "
    "is washing over the dry signal; if not, the tail is the instrument's own release or bleed.\n";
inline constexpr const char* stemClippingDetected = "\n*** CLIPPING DETECTED ***\n";

// Ends its line so that the topics can be listed under it. stemDismissedClosing then points the
// model to other subjects instead of leaving it with bans alone.
inline constexpr const char* stemDismissedHeading =
    "\n\nDO NOT REPEAT: The user has already heard and dismissed advice on the following topics for this stem. Do "
    "not mention them again:\n";
inline constexpr const char* stemDismissedClosing = "Focus your analysis on something else.";
inline constexpr const char* stemBaselineHeading =
    "\n\nBASELINE (the engineer's FIRST Analyze ever on this stem, restored from saved project state -- they are "
    "reopening after a previous session):\n";

// The name goes between quote marks, the second of which opens the closing piece. The answer is
// limited to the clipping because it also affects the other readings of the channel.
inline constexpr const char* stemClippingOpening = "Channel '";
inline constexpr const char* stemClippingClosing =
    "' is CLIPPING. Focus exclusively on fixing the clipping -- do not analyse any other aspect of the signal until "
    "the peak is below 0 dBFS.";
inline constexpr const char* analyzeThisStem = "Analyze this stem:\n\n";

//==============================================================================
// The Full Mix Analyze prompt: every live channel against the others.

inline constexpr const char* noActiveReaders = "No active Reader channels detected. Analyzing master bus.\n\n";
// A message for the user with finding and remedy in separate paragraphs, and no line feed at the
// end.
inline constexpr const char* noSignalOnAnyChannel =
    "No audio signal detected on any channel.\n\nPlay your mix during the countdown, then click Analyze again.";

inline constexpr const char* fullMixClashesHeading = "=== FREQUENCY CLASHES ===\n";
inline constexpr const char* dynamicsSectionHeading = "=== DYNAMICS & COMPRESSION ===\n";
// Says tail evidence and not reverb, in line with the rows below it, since a tail can have other
// sources.
inline constexpr const char* spaceSectionHeading = "=== SPACE (MEASURED TAIL EVIDENCE) ===\n";
inline constexpr const char* stereoSectionHeading = "=== STEREO & PHASE ===\n";

// The bands of clashBandNames in shorter words and in the same order, so one band index fits
// either list.
inline constexpr std::array<const char*, 7> clashBandLabels {
    "Sub (20-80Hz)", "Bass/Mud (80-300Hz)", "Low Mids/Box (300-600Hz)", "Mids (600Hz-2kHz)", "Presence (2k-5kHz)",
    "Harsh (5k-8kHz)", "Air (8k-20kHz)",
};
// Equal to clashClosing, so both prompts mark a clash in the same way as long as the two stay
// equal.
inline constexpr const char* clashMark = " -- CLASH\n";
// Indented as a row under its heading, whereas noClashes of the Spectrum body replaces the heading
// too.
inline constexpr const char* fullMixNoClashes = "  No major frequency clashes detected\n";

// Follows the channel's name, hence the colon. This piece and the next two name three readings of
// one row but hold no units, so these come with the numbers.
inline constexpr const char* rowDynRange = ": DynRange ";
inline constexpr const char* rowVariance = "  |  Variance ";
inline constexpr const char* rowBodyDecay = "  |  BodyDecay ";
// Stands for the body decay of a held note, whose length says nothing about the room and could
// invite reverb advice.
inline constexpr const char* sustainedNotReverb = "sustained note -- not reverb";

inline constexpr const char* rowTailFloor = ": Tail floor ";
inline constexpr const char* rowTailFloorUnit = " dB below hit peak";
// Each word brings its spaces and both brackets, while for stemTailFloorWords the bracket is
// opened by stemTailFloorUnit. Exchanging the tables would double or lose one.
inline constexpr std::array<WordAbove, 4> rowTailFloorWords {{
    { -25.0f, "  (strong sustained tail)" },
    { -38.0f, "  (moderate tail energy)" },
    { -50.0f, "  (light tail energy)" },
    { 0.0f, "  (effectively dry)" },
}};
// Replaces the rest of the row, colon and line feed included, so no tail number stands beside it.
inline constexpr const char* rowWetnessNotJudged = ": wetness not judged (sustained source or too few gaps)\n";
// Takes the count of channels with strong or moderate tails, the first two rows of
// rowTailFloorWords, so above -38 dB. Tails that are harmless singly can still add up.
inline constexpr const char* tailAccumulationOpening = "  *** TAIL ACCUMULATION: ";
inline constexpr const char* tailAccumulationClosing =
    " channels with measured strong/moderate tails -- tails may sum and smear the mix; a tail can be reverb, delay, "
    "instrument release or bleed, never assert which ***\n";

inline constexpr const char* rowWidth = ": Width ";
inline constexpr const char* rowCorr = "  Corr ";
// Marks a single row, so that the model can find the channels that monoCompatibilityIssues speaks
// of in general.
inline constexpr const char* rowPhaseMark = " ***";
inline constexpr const char* monoCompatibilityIssues =
    "  *** ONE OR MORE CHANNELS HAVE MONO COMPATIBILITY OR PHASE ISSUES ***\n";

// Says that the average is precomputed, so the model does not average the listed levels itself,
// which would bring the excluded quiet stems back in.
inline constexpr const char* mixAverageHeading = "=== MIX AVERAGE LUFS (precomputed, use directly for HIERARCHY) ===\n";
inline constexpr const char* mixAverageValue = "  MIX_AVG_LUFS: ";
inline constexpr const char* mixAverageComputedAcross = "  Computed across ";
// The limit of -40 stands here and again in mixAverageExcludedClosing, and both have to match the
// one used for the average.
inline constexpr const char* mixAverageComputedClosing = " stems with LUFS > -40 dB.\n";
inline constexpr const char* mixAverageExcludedOpening = "  Excluded: ";
inline constexpr const char* mixAverageExcludedClosing =
    " stem(s) below -40 LUFS (quiet FX returns, reverb sends, ambient channels) -- these are\n"
    "  intentionally low and should NOT pull the loudness reference down.\n";
inline constexpr const char* mixAverageDeltaRule = "  HIERARCHY delta for any stem = (that stem's LUFS) - ";
inline constexpr const char* mixAverageDoNotRecompute = "  Do NOT recompute this average yourself -- use this exact value.\n\n";

inline constexpr const char* hierarchyDelta = " | delta-from-mix-avg ";
// States the unresolved type and the missing target together, because without a type no target can
// be looked up. Asking for disclosure keeps a general rule from passing as a calibrated one.
inline constexpr const char* hierarchyUnresolved =
    " | stem-type=UNRESOLVED (channel name did not match the alias table) | no genre target -- use general training "
    "and disclose";
inline constexpr const char* hierarchyStemType = " | stem-type=";
// Another gap than hierarchyUnresolved: here the type is known, but there is no rule for it.
inline constexpr const char* hierarchyNoRule =
    " has no stem_hierarchy_db rule for this type -- use general training and disclose";
// Opens the range in square brackets, and hierarchyTargetClosing ends it with the unit. The
// numbers are offsets from the mix average and not LUFS levels.
inline constexpr const char* hierarchyTarget = " target [";
inline constexpr const char* hierarchyTargetClosing = "] dB above/below mix avg";
// Each out-of-range status carries its remedy. With a range of -2 to +2, a delta of +2.5 is above
// range, so the stem is to be lowered.
inline constexpr const char* hierarchyBelowRange = " | STATUS: below range -- raise this stem";
inline constexpr const char* hierarchyAboveRange = " | STATUS: above range -- lower this stem";
inline constexpr const char* hierarchyInRange = " | STATUS: in range";

inline constexpr const char* hierarchyHeading = "=== STEM HIERARCHY (F112, precomputed per-stem deltas + targets) ===\n";
/** The hierarchy instructions; the genre goes after the example's indent and before
    the closing full stop. */
inline constexpr const char* hierarchyRules =
    "Use this block for the LEVEL HIERARCHY section of your response.\n"
    "Every stem listed in the block gets its own HIERARCHY line -- not just kick, bass, snare or vocal.\n"
    "The genre-specific target of each stem type is precomputed above: cite it inline, in the bracket\n"
    "format of the existing HIERARCHY example:\n"
    "  HIERARCHY: [<Stem>: <X.X> LUFS (avg-stem delta <+/-Y.Y> dB) vs\n"
    "  ";
// Continues the example line that hierarchyRules breaks off for the genre and closes its square
// bracket. The quoted words 'no genre target -- use general training and disclose' have to match
// hierarchyUnresolved, or the model cannot recognise such a row.
inline constexpr const char* hierarchyRulesExampleClosing =
    " target <min> to <max>, ideal <ideal>] <fix-or-confirm>.\n"
    "A stem whose row says 'no genre target -- use general training and disclose' still gets its\n"
    "HIERARCHY line, with an explicit note that general production knowledge is used for that stem type:\n"
    "TONVO has no calibrated target for it on ";
// Ends the sentence that stops before the genre. The genre is therefore needed twice, in the
// example line and here.
inline constexpr const char* hierarchyRulesClosing = ".\n\n";

inline constexpr const char* fullMixMasterVerdictsHeading =
    "=== MASTER-BUS BAND BALANCE VERDICTS (F81c, AUTHORITATIVE) ===\n";
// Adds a reason that masterBandVerdictsAuthority lacks: a stem's percentages always sum to 100, so
// 40 % mud in a quiet pad says little about the mud on the master.
inline constexpr const char* fullMixMasterVerdictsRules =
    "These verdicts are the AUTHORITATIVE source for MASTER-BUS tonal\n"
    "balance. Base every balance call on them and never contradict them.\n"
    "Do NOT invent balance verdicts from the per-stem percentages: those are\n"
    "within-stem ratios that always sum to 100%.\n"
    "The labels (Healthy / Watch / Problem) and this block are INTERNAL: never\n"
    "quote a label, never write 'flagged as', never explain the labelling or\n"
    "its dB thresholds. Translate each non-Healthy verdict into natural\n"
    "engineer language: the band, the direction (too much / too little),\n"
    "roughly how far off it is, what it does to the\n"
    "sound, and what to do about it.\n\n";

inline constexpr const char* channelDetailHeading = "=== FULL CHANNEL DETAIL ===\n";
// Lists the judgements the channel is to be left out of, since the readings of a silent channel
// could pass for a quiet, narrow or dry one.
inline constexpr const char* silentRowTag =
    "  [SILENT -- NO SIGNAL IN CAPTURE WINDOW -- not reliably measured; EXCLUDE from masking / buildup / phase / "
    "stereo / hierarchy / tail judgments; tell the engineer it did not play in this section and to re-run over a "
    "part of the track where it is active]";
// Unlike silentRowTag this channel did play, but too briefly, and the sample count shows how
// little there was.
inline constexpr const char* lowSignalRowTagOpening = "  [LOW SIGNAL THIS PASS -- only ";
inline constexpr const char* lowSignalRowTagClosing =
    " signal samples; this channel barely played in this capture, so its readings are NOT reliable. EXCLUDE from "
    "masking / buildup / phase / stereo / hierarchy / tails. Tell the engineer it did not play enough in this "
    "section to assess, and to re-analyze over a part of the track where it is active.]";
// Leaves the square bracket open for one of the class words further down, so it has to be closed
// after the word.
inline constexpr const char* classificationOpening = "  [classification: ";

// The line labels from Freq to Charact take 11 characters each, so their contents start in one
// column.
inline constexpr const char* detailFreq = "  Freq:    ";
// The first label has no bar because it follows detailFreq directly; the others bring their
// separator, so the bands have to be printed from index 0.
inline constexpr std::array<const char*, 7> detailBandLabels {
    "Sub ", " | Mud ", " | Box ", " | Mid ", " | Pres ", " | Harsh ", " | Air ",
};
// Starts with a line feed, since the Freq line is still open after the last band.
inline constexpr const char* detailLevel = "\n  Level:   ";
inline constexpr const char* detailLufsNotMeasured = "LUFS NOT_MEASURED";
inline constexpr const char* detailRms = " | RMS ";
inline constexpr const char* detailPeak = " | Peak ";
// One line stands for dynamics, stereo and tails. One of the two reasons after it, "had no signal"
// or "barely played", goes before the closing.
inline constexpr const char* detailUnreliableOpening = "  Dyn/Stereo/Tails: [not reliably measured -- channel ";
inline constexpr const char* detailHadNoSignal = "had no signal";
inline constexpr const char* detailBarelyPlayed = "barely played";
inline constexpr const char* detailUnreliableClosing =
    " this pass; EXCLUDE from masking / buildup / phase / stereo / hierarchy / tail judgments and ask the engineer "
    "to re-run over a section where it is active]\n";
inline constexpr const char* detailDynRange = "  Dyn:     Range ";
inline constexpr const char* detailVariance = " | Variance ";
inline constexpr const char* detailBodyDecay = " | BodyDecay ";
inline constexpr const char* detailStereoWidth = "  Stereo:  Width ";
inline constexpr const char* detailCorr = " | Corr ";
inline constexpr const char* detailCharact = "  Charact: ";
inline constexpr const char* detailFlatness = " | Flatness ";
// The limits are those of harmonicTierWords and perStemFlatnessWords. A flatness of 0.1 already
// reads "moderate harmonic content", and 0.45 reads "noise-like/very complex".
inline constexpr std::array<BoundedWord, 5> detailFlatnessTiers {{
    { 0.025f, "very tonal/pure" }, { 0.1f, "tonal" }, { 0.3f, "moderate harmonic content" },
    { 0.45f, "harmonically rich" }, { 0.0f, "noise-like/very complex" },
}};
inline constexpr const char* detailThd = " | THD: ";
// Replaces the Charact line, because flatness and harmonics of a drum or of noise describe no
// tone. The limit of 0.3 is only words here and has to follow the check.
inline constexpr const char* detailCharactOmitted = "  Charact: [omitted -- percussive/noise content, pitch confidence < 0.3]\n";
inline constexpr const char* detailClipping = "  *** CLIPPING ***\n";

// Gives a channel that cannot be classified a word of its own, so no guess passes for a result.
inline constexpr const char* classUnknown = "UNKNOWN";
inline constexpr const char* classMultiBus = "MULTI_BUS";
inline constexpr const char* classSinglePercussive = "SINGLE_PERCUSSIVE";
inline constexpr const char* classSingleSustained = "SINGLE_SUSTAINED";

/** A lower-cased channel name that is one of these, or holds "bus" or one of the parts,
    names a bus or a group of sources. */
inline constexpr std::array<const char*, 5> busLikeNames { "drums", "synths", "vocals", "effects", "fx" };
// Parts with a leading space match a later word: "live drums" contains " drums", while a channel
// named just "drums" is covered by busLikeNames. " fx " needs a space on both sides, so it is not
// found inside a longer word.
inline constexpr std::array<const char*, 8> busLikeParts {
    "bus", " drums", " synths", " vocals", " effects", " fx ", "stack", "group",
};
/** Stem types that stand for several sources at once. */
inline constexpr std::array<const char*, 3> multiSourceStemTypes { "fx", "choir", "backing_vocal" };

// Refers to the first pass ever, while previousFullMixHeading introduces the last one. Both can
// stand in one context, so the wording has to keep them apart.
inline constexpr const char* fullMixBaselineHeading =
    "\n\nBASELINE (the engineer's FIRST Full-Mix Analyze ever, restored from saved project state -- they are "
    "reopening after a previous session):\n";
inline constexpr const char* previousFullMixHeading =
    "\n\nPREVIOUS FULL MIX ANALYSIS (what TONVO told the engineer last time -- this is a NEW pass after they made "
    "changes):\n";
// Has no leading line feed, unlike changesHeading, so any gap before it has to come from the text
// ahead.
inline constexpr const char* channelChangesHeading = "CHANGES SINCE LAST ANALYZE:\n";
// Holds heading and result in one line, so it is printed instead of channelChangesHeading and not
// under it.
inline constexpr const char* noChannelChanges =
    "CHANGES SINCE LAST ANALYZE: No significant measurement changes detected on any channel.\n";

} // namespace tonvo::prompts::texts
