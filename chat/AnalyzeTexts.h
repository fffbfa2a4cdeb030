/*
 * Supplies the wording of the Analyze flow as compile-time constants and contains no logic. Most
 * entries are complete messages, some are fragments to be joined around channel names, and a few
 * are identifiers not meant for display. The notices for an armed capture are Notice aggregates,
 * the type for which ChatTexts.h is included. Being inline constexpr, each constant can be
 * included in many sources without clashing definitions.
 */
#pragma once

#include "chat/ChatTexts.h"

// The fixed texts of the Analyze flow, the typed questions and the answers, side by
// side. Texts with letters outside ASCII are UTF-8 bytes: make them strings with
// juce::String::fromUTF8.

namespace tonvo::chat::texts
{

//==============================================================================
// The Analyze button while a capture runs and while its request is built.
inline constexpr const char* analyzeArmed = "* Analyze";
inline constexpr const char* analyzeAsking = "Asking...";

// The reminder of the first press, in the answer language.
inline constexpr const char* tasteReminderKey = "taste_reminder";
// Adjacent literals join with nothing between them, so each line but the last must keep its
// trailing space. This wording is pure ASCII; an umlaut added here would have to be written as
// UTF-8 bytes.
inline constexpr const char* tasteReminderGerman =
    "Im Zielbereich ist es richtig; wo Sie darin landen, ist Ihr Sound. TONVO sagt Ihnen, was technisch abweicht und "
    "um wie viel. Wie weit Sie dem folgen, ist Ihre kreative Entscheidung.";
// The literal is broken after \xad and \xa9 on purpose: a hex escape takes in every hex digit that
// follows, so the "a" and the "c" of the next letters would become part of it. Where the next
// letter is n or l no break is needed.
inline constexpr const char* tasteReminderSpanish =
    "Dentro del rango es correcto; d\xc3\xb3nde aterriza dentro de \xc3\xa9l es su sonido. TONVO le dice qu\xc3\xa9 "
    "se desv\xc3\xad" "a t\xc3\xa9" "cnicamente y cu\xc3\xa1nto. Hasta d\xc3\xb3nde seguirlo es su decisi\xc3\xb3n "
    "creativa.";
inline constexpr const char* tasteReminderDutch =
    "Binnen het bereik is het correct; waar u daarbinnen landt, is uw sound. TONVO vertelt u wat technisch afwijkt en "
    "hoeveel. Hoe ver u dat volgt, is uw creatieve keuze.";
// The four language versions make the same points in the same order, so a change of meaning here
// belongs in the others too.
inline constexpr const char* tasteReminderEnglish =
    "In range is correct; where you land inside it is your sound. TONVO tells you what is technically off and by how "
    "much. How far you follow it is a creative decision.";

// The stems overview has no capture of its own: it names the live channels.
inline constexpr const char* selectChannelOpening = "Select your channel (";
// Together with the opening and the separator, channels Kick and Bass read "Select your channel
// (Kick, Bass), then click Analyze." The brackets are part of the fragments.
inline constexpr const char* selectChannelClosing = "), then click Analyze.";
inline constexpr const char* channelNameSeparator = ", ";
inline constexpr const char* noReaderChannels =
    "No active Reader channels found. Place TONVO Reader on each channel strip first, then click Analyze.";
// Longer than noReaderChannels because it also explains why Full Mix needs a Reader and offers
// Mastering as the way to work without one. The double line break separates the two paragraphs.
inline constexpr const char* fullMixWithoutReaders =
    "No active Reader channels found. Full Mix compares your stems against each other, so it needs at least one TONVO "
    "Reader on a channel strip.\n\nPlace a Reader on each channel you want analysed, then click Analyze. To work on "
    "the master bus on its own, switch to the Mastering tab.";

// The notices of an armed capture, by mode.
inline constexpr Notice playMasteringNotice {
    "play_mastering", "Play your track from start to finish, then press Stop.",
    "TONVO analyzes immediately when playback stops. Integrated LUFS and LRA require a full playthrough to be accurate."
};
// The three texts are assigned by position, so they must follow the member order of Notice. Unlike
// the mastering notice, this one does not ask the user to press Stop.
inline constexpr Notice playFullMixNotice {
    "play_full_mix", "Press play when ready.", "TONVO listens and sends your results automatically when ready."
};
// Asks for the loudest part instead of a full playthrough; the closing sentence is the same as in
// the Full Mix notice.
inline constexpr Notice playStemNotice {
    "play_stem", "Press play at the loudest part of your stem.",
    "TONVO listens and sends your results automatically when ready."
};

// A capture that ended without signal.
inline constexpr const char* noSignalFullMix =
    "No audio signal detected. Make sure your stems are playing back and the TONVO Reader plugin is inserted on each "
    "channel, then click Analyze again.";
// Points to the routing of the mix and does not mention Readers, unlike the Full Mix text.
inline constexpr const char* noSignalMastering =
    "No audio signal detected on the master bus. Make sure your mix is playing back and routed correctly, then click "
    "Analyze again.";

//==============================================================================
// Evidence requests.
inline constexpr const char* evidenceNotAssembled = "TONVO could not assemble the evidence for this request.";
inline constexpr const char* refusalLinePrefix = "- ";
inline constexpr const char* topicDismissed = "Noted -- I won't raise that again for this track.";
// Carries no figures itself and refers to a structured evidence object, so it makes sense only
// when sent along with one.
inline constexpr const char* analyzeUserContent =
    "Analyze this capture. The measured evidence, the calibrated ranges and the deterministic verdicts are in the "
    "structured evidence object.";
// An identifier, not display text: it must stay letter for letter a model name that the service
// accepts.
inline constexpr const char* evidenceModel = "gpt-4o";

// Typed questions answered here.
inline constexpr const char* moveOnAnswer =
    "Got it. I'll leave that alone and look for something else next time you analyze.";
// A key in the style of "taste_reminder", not a sentence to show.
inline constexpr const char* generalAdviceTopic = "general_advice";
inline constexpr const char* nothingMeasuredYet =
    "I haven't taken any measurements yet for this session.\nClick the Analyze button and I'll measure the actual "
    "readings, then give you specific feedback based on the real data.";
// The number 1 is written into the text, so it is correct only while exactly one reference is
// loaded.
inline constexpr const char* oneReferenceHint =
    "You have 1 reference track loaded.  Load a second reference and I'll compare them side by side -- loudness, "
    "spectral balance, dynamics, stereo width, and feel.";

//==============================================================================
// Answers.
inline constexpr const char* answerNotBound =
    "TONVO received a response it could not bind to a subject, so it was not filed. Please re-run the analysis.";

} // namespace tonvo::chat::texts
