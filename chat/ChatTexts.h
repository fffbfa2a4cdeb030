/*
 * Supplies the panel's wording as compile-time constants; there is no code to run and nothing to
 * free. A sentence that carries a runtime value is cut into pieces, and whoever shows it joins
 * them in order with the values in between. The spaces, full stops and line breaks at each cut
 * belong to the pieces, so the values go in bare. Longer material sits in small structs and
 * tables, such as the consent rows that the consent card measures and paints in a loop. Being
 * inline, each constant is one object shared by every source file that includes it.
 */
#pragma once

// The chat panel's fixed texts, side by side. Texts with letters outside ASCII are
// UTF-8 bytes: make them strings with juce::String::fromUTF8, never from a plain
// const char* (the framework takes that as ASCII).

namespace tonvo::chat::texts
{

//==============================================================================
// Buttons and prompts.
inline constexpr const char* send = "Send";
inline constexpr const char* analyze = "Analyze";
inline constexpr const char* textView = "TEXT";
inline constexpr const char* visualView = "VISUAL";
inline constexpr const char* ratingQuestion = "Was this advice helpful?";
inline constexpr const char* yes = "YES";
inline constexpr const char* no = "NO";
inline constexpr const char* inputPrompt = "Ask TONVO anything about your mix...";

// The input prompt per chat mode; the stem prompt is "Ask about " + channel + "...".
inline constexpr const char* askAboutPrefix = "Ask about ";
// Closes the prompt straight after the channel name, with no space: a channel called Kick gives
// "Ask about Kick...". The space before the name is the last character of the prefix.
inline constexpr const char* askAboutSuffix = "...";
// This prompt and the four after it are complete sentences and take no value, unlike the stem
// prompt above.
inline constexpr const char* promptFullMix = "Ask about the full mix...";
inline constexpr const char* promptMastering = "Ask about mastering...";
inline constexpr const char* promptSpectrum = "Ask about frequency masking...";
inline constexpr const char* promptStereoPhase = "Ask about stereo & phase...";
inline constexpr const char* promptStemsOverview = "Ask about any of your stems...";

// A channel without a name is "Ch " + its number from 1.
inline constexpr const char* unnamedChannelPrefix = "Ch ";

//==============================================================================
// Mode notices: key, title, body.
struct Notice
{
    // The identifier that tells notices apart. Titles can't do that job reliably: the stem and
    // stems overview titles both open with "Sound Design mode:".
    const char* key;
    const char* title;
    // A complete text with its own full stops; no value is spliced into it.
    const char* body;
};

// The initialiser follows the field order key, title, body. All three are plain character
// pointers, so two swapped entries would still compile and only show up on screen.
inline constexpr Notice modeStemNotice {
    "mode_stem", "Sound Design mode: analyzing this stem.",
    "Start playback from your chorus or main section, then click Analyze. I will assess tone, texture, and character for your genre."
};
// The body tells the user the order of steps: here Analyze comes before playback, while the stem
// notice asks for playback first. If the capture flow of a mode changes, its notice has to change
// too.
inline constexpr Notice modeFullMixNotice {
    "mode_full_mix", "Full Mix mode.",
    "Click Analyze, then start playback from your busiest section. TONVO listens and sends your results automatically when ready."
};
// Unlike the full mix notice, this one asks for the whole track and names Stop as the moment the
// analysis begins, so the wording depends on how a mastering capture ends.
inline constexpr Notice modeMasteringNotice {
    "mode_mastering", "Mastering mode: compliance and final delivery.",
    "Click Analyze, then play your track from start to finish. Press Stop when the track ends and TONVO analyzes immediately."
};
// Same opening words as the stem notice but a different key and a different first step, choosing a
// channel, so the two can't be merged.
inline constexpr Notice modeStemsOverviewNotice {
    "mode_stems_overview", "Sound Design mode: analyzing individual stems.",
    "Select a channel, click Analyze, then start playback from your chorus or main section. TONVO listens and sends your results automatically when ready."
};

//==============================================================================
// The answer-language confirmations (UTF-8).
inline constexpr const char* languageGerman =
    "Sprache auf Deutsch gesetzt. Ich werde alle Antworten auf Deutsch geben (technische Begriffe und Messwerte bleiben auf Englisch).\n\n"
    "Hinweis: KI-Modelle sind auf Englisch am st\xc3\xa4rksten. Antworten auf Deutsch k\xc3\xb6nnen gelegentlich etwas ungenauer ausfallen. "
    "Nutzung nach eigenem Ermessen; du kannst jederzeit zur\xc3\xbc" "ckwechseln.";
// A hex escape swallows every hex digit that follows it. In the word for "technical" the letter
// after the accented e is a c, itself a hex digit, so the literal is closed after \xa9 and
// reopened; otherwise the compiler would read \xa9c, which does not fit a char. Where the next
// letter is not a hex digit, as in \xa9s, no break is needed. The same break stands before
// "ckwechseln" in the German text.
inline constexpr const char* languageSpanish =
    "Idioma configurado a Espa\xc3\xb1ol. Responder\xc3\xa9 en espa\xc3\xb1ol (los t\xc3\xa9rminos t\xc3\xa9" "cnicos y las mediciones permanecen en ingl\xc3\xa9s).\n\n"
    "Nota: los modelos de IA rinden mejor en ingl\xc3\xa9s. Las respuestas en espa\xc3\xb1ol pueden ser algo menos precisas. "
    "\xc3\x9asalo a tu criterio; puedes volver a cambiar cuando quieras.";
// This text happens to hold ASCII only. ASCII is a subset of UTF-8, so it can be read with
// fromUTF8 like its neighbours, and an accented letter added later would then still come out
// right.
inline constexpr const char* languageDutch =
    "Taal ingesteld op Nederlands. Ik zal alle antwoorden in het Nederlands geven (technische termen en metingen blijven Engels).\n\n"
    "Let op: AI-modellen presteren het best in het Engels. Antwoorden in het Nederlands kunnen soms iets minder nauwkeurig zijn. "
    "Gebruik naar eigen inzicht; je kunt altijd terugwisselen.";
// The one confirmation without a note on accuracy, since the other three name English as the
// models' strongest language.
inline constexpr const char* languageEnglish = "Language set to English. All responses will be in English.";

//==============================================================================
// Settings and reference messages, in pieces around their values.
inline constexpr const char* proficiencyPrefix = "Proficiency set to ";
inline constexpr const char* proficiencySuffix = ". I will adapt my language accordingly.";
inline constexpr const char* aiModelPrefix = "AI model set to ";
// Again opens with the full stop after the value. It also promises that the choice applies from
// the next Analyze and that the measurements stay the same, so it must stay true to how the model
// setting is used.
inline constexpr const char* aiModelSuffix = ". Takes effect on your next Analyze. Same measurements, same rules; compare the advice.";
inline constexpr const char* referencePrefix = "Reference ";
// Stands between two values: with A and Demo the message begins "Reference A loaded - Demo." The
// last full stop comes from the suffix below.
inline constexpr const char* referenceLoadedMiddle = " loaded - ";
// The blank lines set the question, the examples and the instructions apart. The last line names
// two ways on, a typed note or Analyze, and both have to keep working for the text to hold.
inline constexpr const char* referenceLoadedSuffix =
    ".\n\nWhat do you like about this track? A quick note helps me give targeted advice.\n"
    "(e.g. 'the wide stereo image', 'punchy kick', 'warm low end')\n\n"
    "Type a note and press Send, or click Analyze to skip.";
// Uses the short form "Ref" where the loaded message says "Reference". With the value 2 and the
// suffix it reads "What do you like about Ref 2?"
inline constexpr const char* referencePromptPrefix = "What do you like about Ref ";
inline constexpr const char* referencePromptSuffix = "?";

//==============================================================================
// The plain stems request.
inline constexpr const char* stemsOpening = "Here are my stems to analyze:\n\n";
// The leading line break parts this heading from the stem list before it, and the trailing one
// puts the first reference on its own line.
inline constexpr const char* stemsReferences = "\nReference tracks for comparison:\n";
// Opens with two line breaks, so the genre forms its own paragraph whether or not a reference list
// came before it. The value follows the trailing space.
inline constexpr const char* stemsGenre = "\n\nGenre context: ";

//==============================================================================
// The system notice card.
inline constexpr const char* gotIt = "GOT IT";
inline constexpr const char* dontShowAgain = "Don't show again";

//==============================================================================
// Rating the last answer.
inline constexpr const char* ratingThanks =
    "Thanks! Ratings teach TONVO what good advice looks like. Follow-up questions help even more: "
    "ask 'why', 'how do I hear that', or 'walk me through it' any time.";

//==============================================================================
// The bug report card.
inline constexpr const char* reportTitle = "REPORT A BUG";
inline constexpr const char* reportQuestion = "What happened, and what did you expect instead?";
inline constexpr const char* reportSent = "Sent. Thank you -- this goes straight to the developer.";
// A statement to the user about what a report holds. Whatever gathers the report has to match this
// list, so a new attached item needs a change here as well.
inline constexpr const char* reportAttached =
    "Attached automatically: plugin version, OS, DAW, sample rate, buffer size, settings. Never any audio.";
inline constexpr const char* sendReport = "SEND REPORT";
inline constexpr const char* sending = "SENDING...";
inline constexpr const char* close = "CLOSE";
inline constexpr const char* tryAgain = "TRY AGAIN";
inline constexpr const char* cancel = "CANCEL";

//==============================================================================
// The training-data consent card: one row per text, with its font height, style
// (0 title in accent, 1 body in text, 2 section heading in textDim), weight and the
// space below it.
struct ConsentTextEntry
{
    // The consent card turns this pointer directly into a juce::String, which reads it as ASCII.
    // Keep the rows free of accented letters and typographic quotes.
    const char* text;
    // Passed to juce::Font as its height, both when the row is measured and when it is painted.
    float fontHeight;
    // Selects the colour only; size and weight come from their own fields, so a heading must set
    // those too.
    int style;
    // Used as a flag: zero is regular and anything else is bold.
    int bold;
    // Added below the last row as well, so its 10 px count towards the height of the card.
    float spaceAfter;
};

// Rows appear in table order, and the card's height is summed from the same table, so a new row
// needs no layout change. The seven rows add 8 + 4 + 10 + 4 + 10 + 4 + 10 = 50 px of spacing to
// their text heights.
inline constexpr ConsentTextEntry consentTexts[] = {
    { "HOW TONVO USES YOUR SESSIONS", 17.0f, 0, 1, 8.0f },
    { "WHAT IS SAVED", 11.0f, 2, 1, 4.0f },
    { "The measurement numbers from your analyses (loudness, band levels, dynamics, tails), your channel names, "
      "your questions and TONVO's answers, and labels like genre and instrument type.",
      12.5f, 1, 0, 10.0f },
    { "WHAT IS NOT SAVED", 11.0f, 2, 1, 4.0f },
    { "Your audio. Not a single sample of sound ever leaves your computer; TONVO measures it locally and only the "
      "numbers are sent. Channel names and anything you type are stored as written, so avoid typing personal "
      "details into the chat.",
      12.5f, 1, 0, 10.0f },
    { "YOUR DATA AND DELETION", 11.0f, 2, 1, 4.0f },
    { "Training records carry no name, email, account id or machine id, so nothing in them points back to you. "
      "That is also why they cannot be picked out individually: there is no 'your' record to find.",
      12.5f, 1, 0, 10.0f },
};

inline constexpr const char* consentAgree = "GOT IT, LET'S GO";

//==============================================================================
// The welcome card.
inline constexpr const char* welcomeWordmark = "TONVO";
inline constexpr const char* welcomeTagline = "AI Mixing Advisor  |  Real-time  |  In your DAW";
inline constexpr const char* getStarted = "Get started";

struct WelcomeModeCard
{
    const char* title;
    const char* description;
};

// Neighbouring literals are joined with nothing in between, so each continued line must end in its
// own space: without it "feedback - " and "tuned" would run together. The array takes its size
// from the rows.
inline constexpr WelcomeModeCard welcomeModeCards[] = {
    { "Stems", "Load audio onto channel chips. Click any chip for per-stem EQ, dynamics and spectral feedback - "
               "tuned to that exact instrument." },
    { "Full Mix", "Switch to Full Mix for cross-channel masking detection, frequency buildup analysis and "
                  "group-level compression advice." },
    { "Mastering", "Use Mastering mode for platform-specific loudness targets - Spotify, Apple Music, clubs and "
                   "vinyl - all in one place." },
};

//==============================================================================
// The update offer: its assistant message in pieces around its values, and its card.
inline constexpr const char* updateMessageStart = "A new TONVO version is available: ";
// Goes between the new version and the installed one: 2.1 and 2.0 give "is available: 2.1 (you
// have 2.0)."
inline constexpr const char* updateMessageYouHave = " (you have ";
inline constexpr const char* updateMessageYouHaveEnd = ").";
inline constexpr const char* updateMessageNotes = "What's new: ";
inline constexpr const char* updateMessageDownload = "Download: ";
// Has no leading space or line break, so whoever builds the message must separate it from the
// download address.
inline constexpr const char* updateMessageEnd = "Close your DAW before running the installer.";

inline constexpr const char* updateTitleStart = "TONVO ";
// The card's title takes the same two values in the same order as the message, new version first:
// 2.1 and 2.0 give "2.1 is ready. You have 2.0."
inline constexpr const char* updateTitleMiddle = " is ready. You have ";
inline constexpr const char* updateTitleEnd = ".";

inline constexpr const char* updateHeading = "UPDATE AVAILABLE";
// Same words as the message's notes label but a separate constant, so a change of wording has to
// be made in both.
inline constexpr const char* updateNotesPrefix = "What's new: ";
// Ends in a space because a value follows it; the next constant is the form that stands alone when
// there is no value to show.
inline constexpr const char* updateDownloadingPrefix = "Downloading... ";
inline constexpr const char* updateDownloading = "Downloading...";
inline constexpr const char* updateReady = "Downloaded. Close your DAW, then run the installer. The new version loads on "
                                           "your next launch.";
inline constexpr const char* updateSavedToPrefix = "Saved to: ";
// Sends the user to the update page, which is also what the "OPEN UPDATE PAGE" label below calls
// it; keep the two names alike.
inline constexpr const char* updateFailed = "Download failed. You can get the installer from the update page instead.";

inline constexpr const char* updateDownloadNow = "DOWNLOAD NOW";
inline constexpr const char* updateOpenDownloadPage = "OPEN DOWNLOAD PAGE";
inline constexpr const char* updateLater = "LATER";
inline constexpr const char* updateClose = "CLOSE";
inline constexpr const char* updateShowFile = "SHOW FILE";
inline constexpr const char* updateOpenPage = "OPEN UPDATE PAGE";

//==============================================================================
// The service's notice: its text, then, with an address, this and the address.
inline constexpr const char* serverNoticeUpdateHere = "\n\nUpdate here: ";

//==============================================================================
// A settings file that could not be read whole, said once: the start, the path of the
// damaged file as kept, then either the kept keys (joined by ", ") between the next
// two texts, or the last one when none could be read back.
inline constexpr const char* settingsDamagedStart = "Your settings file was damaged and could not be read whole. It was kept as ";
// Follows the path directly, so it begins with the full stop. With two kept keys the message runs:
// start, path, this text, "a, b", then the closing text below.
inline constexpr const char* settingsDamagedKept = ". These settings were read back from it: ";
inline constexpr const char* settingsDamagedKeptEnd = ". Every other setting is back at its default.";
// Replaces both texts above, not just the second, and so also starts with the full stop after the
// path.
inline constexpr const char* settingsDamagedNoneKept = ". None of its settings could be read back: every setting is back at its default.";

} // namespace tonvo::chat::texts
