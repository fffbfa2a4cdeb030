/*
 * Supplies the wording of the visual advice pictures as compile-time constants, with no formatting
 * code of its own. Many entries are fragments that carry their own leading or trailing spaces, to
 * be joined around a number or a name, so the spacing is part of the text. The table at the end
 * ties the shown name of a frequency band to the key it is looked up by. As the constants are
 * inline constexpr, the header can be included from several source files without duplicate
 * definitions or any initialisation order to respect.
 */
#pragma once

// The visual advice view's fixed texts, side by side: placeholders, titles, card and
// bar texts and footers of the master-bus, level-hierarchy and channel pictures.

namespace tonvo::chat::visualtexts
{

//==============================================================================
// Placeholders.
inline constexpr const char* noMasteringAnalysis =
    "Run a Mastering analysis (play the track start to finish, then Stop) and the master-bus picture appears here.";
inline constexpr const char* noFullMixAnalysis =
    "Run a Full Mix analysis and the level hierarchy across your channels appears here.";
inline constexpr const char* silentFullMix =
    "The last Full Mix capture read silent on every channel. Re-analyze during playback.";
inline constexpr const char* noChannel = "Select a channel to see its live measurements.";
inline constexpr const char* noReader =
    "No TONVO Reader is running on this channel. Add one to see live measurements here.";

//==============================================================================
// Cards.
inline constexpr const char* notMeasured = "NOT_MEASURED";
inline constexpr const char* notCaptured = "not captured";
// The two leading spaces set this off from the text it is appended to; the unbracketed form above
// can stand alone.
inline constexpr const char* notCapturedSuffix = "  (not captured)";
inline constexpr const char* noGenreTarget = "no genre target";
// Frames a range together with the next fragment: "target " + "-16" + " to " + "-14" reads "target
// -16 to -14", so the numbers go in without spaces of their own.
inline constexpr const char* targetPrefix = "target ";
inline constexpr const char* targetTo = " to ";
// Wraps a distance: "  (" + "1.5" + " out)" reads "  (1.5 out)". Opening and closing parts must be
// used together.
inline constexpr const char* distanceOpen = "  (";
inline constexpr const char* distanceClose = " out)";
inline constexpr const char* noValue = "--";

inline constexpr const char* integratedLufs = "INTEGRATED LUFS";
inline constexpr const char* truePeak = "TRUE PEAK dBTP";
inline constexpr const char* loudnessRange = "LRA LU";
inline constexpr const char* stereoWidth = "STEREO WIDTH";

inline constexpr const char* mixAverage = "MIX AVG LUFS";
inline constexpr const char* activeChannelsSuffix = " active channels";

inline constexpr const char* shortLufs = "SHORT LUFS";
inline constexpr const char* transient = "TRANSIENT";
inline constexpr const char* attack = "ATTACK MS";
inline constexpr const char* tail = "TAIL MS";
inline constexpr const char* pitch = "PITCH Hz";
inline constexpr const char* flatness = "FLATNESS";
inline constexpr const char* peakLiveMeter = "peak / live meter";
inline constexpr const char* peakLastHit = "peak / last hit";
inline constexpr const char* noAttack = "no resolvable attack captured";
inline constexpr const char* noTail = "no resolvable tail captured";
inline constexpr const char* unpitched = "unpitched (percussive/noise)";

//==============================================================================
// Bars.
inline constexpr const char* healthyWord = "Healthy";
inline constexpr const char* watchMark = "(Watch)";
inline constexpr const char* problemMark = "(Problem)";

inline constexpr const char* unnamedChannelPrefix = "Ch ";
inline constexpr const char* noGenreRule = "no genre rule";
inline constexpr const char* inItsSlot = "in its slot";
inline constexpr const char* aboveItsSlot = " dB above its slot";
inline constexpr const char* belowItsSlot = " dB below its slot";

inline constexpr const char* noTarget = "no target";
inline constexpr const char* inRange = "in range";
inline constexpr const char* overPrefix = "+";
inline constexpr const char* over = " over";
inline constexpr const char* under = " under";
inline constexpr const char* squeezedBy = "squeezed by ";
// Joined as "  " + "-18.2" + " dBFS", giving "  -18.2 dBFS" behind whatever the bar already says.
inline constexpr const char* levelOpen = "  ";
inline constexpr const char* levelUnit = " dBFS";

//==============================================================================
// Titles and footers.
inline constexpr const char* masterTitlePrefix = "Master bus vs ";
inline constexpr const char* masterTitleSuffix = " targets";
// The unit is part of the heading. This chart is in dB against the mix RMS while the channel chart
// is in percent, so a change of what is plotted needs a change of heading too.
inline constexpr const char* masterSection = "BAND BALANCE (dB below mix RMS)";
inline constexpr const char* masterFooter = "From your last Mastering analysis. TONVO guides, your ears decide.";

inline constexpr const char* fullMixTitlePrefix = "Full Mix vs ";
inline constexpr const char* fullMixTitleSuffix = " hierarchy";
inline constexpr const char* fullMixSection = "LEVEL HIERARCHY (dB vs mix average)";
inline constexpr const char* fullMixFooter = "From your last Full Mix analysis. TONVO guides, your ears decide.";

// These title pieces bring their own spaces, so an optional part can be left out without a stray
// gap, as long as both brackets go together.
inline constexpr const char* stemTypeOpen = " (";
inline constexpr const char* stemTypeClose = ")";
inline constexpr const char* versus = " vs ";
inline constexpr const char* liveSuffix = " (live)";
inline constexpr const char* channelSection = "BAND SHARE (% of this stem's energy)";
inline constexpr const char* frozenFooter =
    "Frozen at this channel's last analysis. Press RESET to follow live audio again.";
inline constexpr const char* liveFooter = "LIVE - following the audio. Run an Analyze to freeze these with a verdict.";
// Starts with two spaces so that it can follow a finished sentence, such as either footer above,
// on the same line.
inline constexpr const char* noStemTypeFooter =
    "  No stem type matched this channel name, so only measurements are shown.";

inline constexpr const char* peakLabel = "PEAK";
inline constexpr const char* averageLabel = "AVG";

//==============================================================================
// The seven named bands of the charts: label, sublabel and tolerance key.
struct BandRow
{
    const char* label;
    const char* sublabel;
    // Serves lookups rather than display: the label can be reworded freely, but a changed key no
    // longer finds the tolerance kept under it.
    const char* key;
};

// Runs from low to high without gaps: each range starts where the previous one ends (80, 300, 600
// Hz, then 2, 5 and 8 kHz). The ranges are only text, so editing one does not move the band that
// is measured. With the size fixed at 7, an eighth row fails to compile, but a removed row would
// leave null pointers at the end.
inline constexpr BandRow bands[7] = {
    { "Sub", "20-80 Hz", "sub" },
    { "Mud", "80-300 Hz", "mud" },
    { "Box", "300-600 Hz", "box" },
    { "Mid", "600 Hz-2 kHz", "mid" },
    { "Presence", "2-5 kHz", "presence" },
    { "Harsh", "5-8 kHz", "harsh" },
    { "Air", "8-20 kHz", "air" },
};

} // namespace tonvo::chat::visualtexts
