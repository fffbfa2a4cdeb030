#pragma once

#include <array>

// The fixed texts the plug-in window shows, side by side: the window's header and tabs,
// the chips, the settings panel, the guided tour and the two live analysis views.
// Texts outside ASCII are written as UTF-8 bytes; make them strings with
// juce::String::fromUTF8.

namespace tonvo::editor::texts
{

//==============================================================================
// Menus

/** What follows the current value on a button that opens a menu of values. */
inline constexpr const char* menuMark = "  v";

//==============================================================================
// The window: header, tabs and notices

/** The genre the window starts with, and gives a processor that has none. */
inline constexpr const char* defaultGenre = "Tech House";
/** What a processor says before a genre was set or restored. */
inline constexpr const char* unknownGenre = "Unknown";

inline constexpr const char* spectrumButton = "Spectrum";
/** The settings button's text, which the look-and-feel draws as the settings icon. */
inline constexpr const char* settingsButton = "__settings__";
inline constexpr const char* helpButton = "?";
/** The header's wordmark while the logo image is missing. */
inline constexpr const char* logoText = "TONVO";

inline constexpr const char* genreTooltip = "Select your music genre \xe2\x80\x94 affects how TONVO describes your mix";
inline constexpr const char* spectrumTooltip = "Spectrum \xe2\x80\x94 open the frequency analyser and masking display";
inline constexpr const char* settingsTooltip = "Settings: adjust colour scheme, proficiency level, and text size";
inline constexpr const char* helpTooltip = "Help: guided walkthrough";

/** The three tabs, by EditorTab. */
inline constexpr std::array<const char*, 3> tabNames { "Stems", "Full Mix", "Mastering" };

inline constexpr const char* noChannelsTitle = "No channels detected";
inline constexpr const char* noChannelsBody =
    "Place TONVO Reader on each channel strip in your DAW, then click Analyze to start the listening window.\n\n"
    "To work on the master bus on its own, switch to the Mastering tab.";

//==============================================================================
// Channel and reference chips

/** A channel chip's name before the first refresh. */
inline constexpr const char* chipDefaultName = "Stem";
/** A stale Reader channel without a name: this, then its slot number counted from 1. */
inline constexpr const char* staleChannelPrefix = "Ch ";

inline constexpr const char* setInstrument = "Set instrument";
/** Before the detected instrument's name on the label. */
inline constexpr const char* autoInstrumentPrefix = "Auto: ";
/** The menu's first item; the detected instrument follows in parentheses. */
inline constexpr const char* autoInstrument = "Auto";
inline constexpr const char* moreInstruments = "More instruments";

inline constexpr const char* statusNoSignal = "no signal";
/** After a level with one decimal. */
inline constexpr const char* statusLufs = " LUFS";
inline constexpr const char* statusReaderLost = "reader lost -- re-add or reopen project";
inline constexpr const char* statusAnalysed = "analyzed";
inline constexpr const char* statusLoaded = "loaded";
inline constexpr const char* statusEmpty = "empty";
/** Between the status and the channel name. */
inline constexpr const char* statusNameSeparator = "  -  ";

/** A reference chip's caption: this, then its number. */
inline constexpr const char* referenceCaption = "REF ";
inline constexpr const char* referenceEmpty = "Drop or click";

/** The chip column's header. */
inline constexpr const char* stemsHeader = "STEMS";

//==============================================================================
// Stem and reference files

/** The file dialogs' titles. */
inline constexpr const char* loadStemTitle = "Load stem...";
inline constexpr const char* loadReferenceTitle = "Load reference...";
inline constexpr const char* replaceReferenceTitle = "Replace reference...";
/** The files the dialogs list. Names are matched case by case on this system, so the
    upper-case forms are listed too. */
inline constexpr const char* audioFilePattern = "*.wav;*.mp3;*.aif;*.aiff;*.WAV;*.MP3;*.AIF;*.AIFF";

/** The reference menu: its header is referenceCaption, the number, this and the file's
    base name; then its items by id. */
inline constexpr const char* referenceMenuSeparator = "  |  ";
inline constexpr const char* referenceMenuView = "View analysis in chat";      ///< id 1
inline constexpr const char* referenceMenuReplace = "Replace file...";         ///< id 2
inline constexpr const char* referenceMenuClear = "Clear";                     ///< id 3

/** The chat messages about a reference: referenceMessagePrefix, its number counted
    from 1, then one of these. */
inline constexpr const char* referenceMessagePrefix = "Reference ";
inline constexpr const char* referenceDropFailed = ": dropped file could not be loaded. Supported formats are WAV, MP3, AIFF.";
inline constexpr const char* referenceLoadFailed = ": file could not be loaded. Supported formats are WAV, MP3, AIFF.";
inline constexpr const char* referenceNotAccessible = ": couldn't access the selected file. Try a different location.";
inline constexpr const char* referenceNotAnalysed = " has not been analyzed yet. Drop the file again to trigger analysis.";
/** Before the analysis text, which follows after a blank line. */
inline constexpr const char* referenceAnalysisHeading = " analysis:";

//==============================================================================
// Settings panel

/** The captions of the seven rows, by row id. */
inline constexpr std::array<const char*, 7> settingsCaptions {
    "COLOUR MODE", "PROFICIENCY", "LANGUAGE", "CHAT TEXT", "AI MODEL", "TRAINING", "SUPPORT"
};

/** The proficiency levels, the languages, the chat text sizes and the models, each in
    menu item order (item id = index + 1). */
inline constexpr std::array<const char*, 3> proficiencyNames { "Beginner", "Intermediate", "Expert" };
inline constexpr std::array<const char*, 4> languageNames { "English", "Deutsch", "Espanol", "Nederlands" };
inline constexpr std::array<const char*, 3> chatTextSizeNames { "Normal", "Large", "XL" };
inline constexpr std::array<const char*, 2> aiModelNames { "gpt-4o", "gpt-5-mini" };

/** The model shown without an own key, and before one was chosen. */
inline constexpr const char* defaultAiModel = "gpt-5-mini";

inline constexpr const char* trainingOn = "On  v";
inline constexpr const char* trainingOff = "Off  v";
inline constexpr const char* reportBug = "Report a bug";
inline constexpr const char* closeMark = "x";
/** The footer: this, then the client version. */
inline constexpr const char* footerProduct = "TONVO v";

/** The footer's way to the key card: without a stored key, and before the masked
    form of one. */
inline constexpr const char* keyLinkAdd = "Add OpenAI key";
inline constexpr const char* keyLinkStored = "OpenAI key ";

//==============================================================================
// The key card of the settings panel (the user's own model-provider key)

inline constexpr const char* keyCaption = "OPENAI KEY";
inline constexpr const char* keyChecking = "Checking...";
inline constexpr const char* keyNone = "None saved";
inline constexpr const char* keyPrompt = "Paste your key (sk-...)";
inline constexpr const char* keySave = "Save";
inline constexpr const char* keySaving = "Saving...";
inline constexpr const char* keyRemove = "Remove";
inline constexpr const char* keyRemoving = "Removing...";
inline constexpr const char* keyBack = "Back";
inline constexpr const char* keyNotAKey = "A key begins with sk- and has no spaces.";
inline constexpr const char* keySaveFailed = "The key could not be stored.";
inline constexpr const char* keyRemoveFailed = "The key could not be removed.";
inline constexpr const char* keyNote = "Kept in your desktop keyring, or in a private file of TONVO's when no "
                                       "keyring answers; never in the settings or a project. Remove deletes it "
                                       "from both.";

//==============================================================================
// Guided tour

struct TourStepText
{
    const char* title;
    const char* body;
};

inline constexpr std::array<TourStepText, 12> tourSteps {{
    { "Welcome to TONVO",
      "TONVO gives you genre-aware mixing and mastering advice right inside your DAW. This quick tour takes about a "
      "minute, and you can replay it anytime with the ? button at the top." },
    { "Pick your genre",
      "Start here. Your genre sets the targets TONVO compares your track against, so Tech House is judged "
      "differently from Lo-Fi. Choose the closest match before you analyze." },
    { "Three ways to look at your track",
      "TONVO has three modes. Stems looks at one channel, Full Mix looks at how your channels work together, and "
      "Mastering looks at your final master bus." },
    { "Stems and the Reader",
      "Place the TONVO Reader on each channel you want analyzed. It has no controls; it just streams that channel "
      "to TONVO. You know it is connected when the channel shows up in this Stems list. Click a channel for advice "
      "on just that sound." },
    { "How to analyze",
      "Gain-stage first: keep every channel peaking under -6 dB; that is TONVO's calibrated sweet spot. Then press "
      "Analyze and play in your DAW. For Stems and Full Mix, play the loudest, busiest part of your track, from the "
      "same spot each time for consistency." },
    { "Text or visuals",
      "Two ways to read your results. TEXT is the full written advice. VISUAL shows your measurements as bars "
      "against the genre targets: green sits in range, red needs your attention. Switch anytime. Both views come "
      "from the same analysis." },
    { "Reference tracks",
      "Drop up to three tracks you want to sound closer to. TONVO steers its advice toward that target sound. "
      "References are a guide, not an exact copy." },
    { "Spectrum: two views of your sound",
      "The Spectrum button opens a live analysis window. Bands shows your energy across seven frequency zones; FFT "
      "shows the full curve. Your reference tracks appear as dashed lines you can toggle with R1, R2, R3." },
    { "Masking radar",
      "In the Bands view TONVO watches where your channels compete for the same frequencies. Each band gets a "
      "severity rating, from natural overlap to severe masking, with a concrete fix hint. Ask TONVO about anything "
      "you see there." },
    { "Phase and stereo image",
      "Beside the spectrum sits the goniometer: your stereo field drawn live, with phase correlation and width "
      "meters below it. If your mix has mono problems, you see them here before your listeners hear them." },
    { "Your setup",
      "In the menu you set your proficiency level (beginner explains everything, expert gives just the fix) plus "
      "language and theme. The ? button next to it replays this tour." },
    { "You're ready",
      "A good first run: pick your genre, place Readers on the channels you care about, then analyze your loudest "
      "section. One thing to remember: TONVO tells you what is technically off. How far you follow it is your call. "
      "In range is correct; where you land in it is your sound." },
}};

inline constexpr const char* tourSkip = "Skip tour";
inline constexpr const char* tourBack = "Back";
inline constexpr const char* tourNext = "Next";
inline constexpr const char* tourDone = "Done";
/** Between the step number and the number of steps ("3 / 12"). */
inline constexpr const char* tourCounterSeparator = " / ";

inline constexpr const char* tourSpectrumCaption = "BANDS + FFT";
inline constexpr const char* tourReferenceCaption = "- - REF 1";
inline constexpr const char* tourMaskingCaption = "MODERATE MASKING: KICK vs BASS";
inline constexpr const char* tourMaskingBand = "SUB / BOOM";
inline constexpr const char* tourCorrelationMeter = "CORR";
inline constexpr const char* tourWidthMeter = "WIDTH";

//==============================================================================
// Analysis window

inline constexpr const char* analysisWindowTitle = "TONVO - Analysis";

//==============================================================================
// Spectrum view

inline constexpr const char* bandsTitle = "FREQUENCY MAP";
inline constexpr const char* fftTitle = "FFT ANALYZER";
inline constexpr const char* bandsButton = "Bands";
inline constexpr const char* fftButton = "FFT";
inline constexpr std::array<const char*, 3> referenceButtons { "R1", "R2", "R3" };

/** Per named band, Sub to Air: the column label, its sub-label and the range label. */
inline constexpr std::array<const char*, 7> bandLabels { "Sub", "Mud", "Box", "Mid", "Pres", "Harsh", "Air" };
inline constexpr std::array<const char*, 7> bandSubLabels { "Sub", "Bass", "Lo Mid", "Mids", "Hi Mid", "Highs", "Air" };
inline constexpr std::array<const char*, 7> bandRangeLabels {
    "20-80Hz", "80-300Hz", "300-600Hz", "600-2kHz", "2k-5kHz", "5k-8kHz", "8k-20kHz"
};

inline constexpr std::array<const char*, 3> gridLabels { "25", "50", "75" };

inline constexpr const char* maskingTag = "masking";
inline constexpr const char* buildupTag = "buildup";
inline constexpr const char* hotTag = "hot";

/** A channel without a name: this, then its slot number counted from 1. */
inline constexpr const char* unnamedChannel = "Ch ";
inline constexpr const char* masterLegend = "Master";
/** A reference in the legend: this, then its number. */
inline constexpr const char* referenceLegend = "Ref ";
inline constexpr const char* noReadersHint = "Place TONVO Reader on channel strips to see per-channel masking";
inline constexpr const char* noMasterSignal = "No signal. Play audio through the master bus";

/** The FFT view's frequency labels and where they stand (Hz). */
inline constexpr std::array<const char*, 10> frequencyLabels {
    "20", "50", "100", "200", "500", "1K", "2K", "5K", "10K", "20K"
};
inline constexpr std::array<float, 10> frequencyLabelHz {
    20.0f, 50.0f, 100.0f, 200.0f, 500.0f, 1000.0f, 2000.0f, 5000.0f, 10000.0f, 20000.0f
};

//==============================================================================
// Phase and stereo view

inline constexpr const char* phaseTitle = "PHASE & STEREO";
inline constexpr const char* goniometerNoSignal = "No signal";
inline constexpr const char* correlationCaption = "PHASE CORRELATION";
inline constexpr const char* widthCaption = "STEREO WIDTH";
/** A meter's value while there is no signal. */
inline constexpr const char* noValue = "-";

inline constexpr const char* verdictNoSignal = "NO SIGNAL";
inline constexpr const char* verdictInPhase = "IN PHASE";
inline constexpr const char* verdictSlightIssue = "SLIGHT ISSUE";
inline constexpr const char* verdictPhaseProblem = "PHASE PROBLEM";
inline constexpr const char* verdictOutOfPhase = "OUT OF PHASE";

inline constexpr const char* hintNoSignal = "Play audio for a reading";
inline constexpr const char* hintNarrow = "Narrow - consider widening";
inline constexpr const char* hintWidthGood = "Width looks good";
inline constexpr const char* hintVeryWide = "Very wide - check mono compatibility";

} // namespace tonvo::editor::texts
