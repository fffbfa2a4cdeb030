/*
 * Checks the chat panel's behaviour apart from history lines and looks: layout, switching between
 * conversations, notices and prompts, carried-over advice, a running capture, and the language,
 * skill, model, reference and visual settings. A conversation's key is its mode together with a
 * chip, which is -1 outside the stem mode. Most cases go through the panel's public calls and then
 * read the result from the panel, the processor or SettingsStore; ChatAccess sets up inner state
 * that would otherwise need playback or a request. The fixture builds a new rig per case, so a
 * panel starts on the stems overview with no messages.
 */
#include "tests/chat/ChatPanelRig.h"

#include "chat/ChatTexts.h"
#include "processor/SettingsStore.h"
#include "ui/ThemeColours.h"

#include <gtest/gtest.h>

using namespace tonvo::ui;

using tonvo::chat::ChatComponent;

using tonvo::prompts::ChatMessage;

using namespace tonvo::test;
using tonvo::chat::ChatMode;
using tonvo::processor::SettingsStore;

namespace
{
    using Bounds = juce::Rectangle<int>;

    // The confirmation texts are written out here and not taken from the chat's own constants, so
    // an accidental change of the wording fails. They hold UTF-8 and have to pass through utf8
    // before a comparison.
    const char* const germanConfirmation =
        "Sprache auf Deutsch gesetzt. Ich werde alle Antworten auf Deutsch geben (technische Begriffe und Messwerte "
        "bleiben auf Englisch).\n\nHinweis: KI-Modelle sind auf Englisch am stärksten. Antworten auf Deutsch können "
        "gelegentlich etwas ungenauer ausfallen. Nutzung nach eigenem Ermessen; du kannst jederzeit zurückwechseln.";
    const char* const spanishConfirmation =
        "Idioma configurado a Español. Responderé en español (los términos técnicos y las mediciones permanecen en "
        "inglés).\n\nNota: los modelos de IA rinden mejor en inglés. Las respuestas en español pueden ser algo menos "
        "precisas. Úsalo a tu criterio; puedes volver a cambiar cuando quieras.";
    const char* const dutchConfirmation =
        "Taal ingesteld op Nederlands. Ik zal alle antwoorden in het Nederlands geven (technische termen en metingen "
        "blijven Engels).\n\nLet op: AI-modellen presteren het best in het Engels. Antwoorden in het Nederlands kunnen "
        "soms iets minder nauwkeurig zijn. Gebruik naar eigen inzicht; je kunt altijd terugwisselen.";
    const char* const englishConfirmation = "Language set to English. All responses will be in English.";

    juce::String utf8 (const char* text) { return juce::String::fromUTF8 (text); }

    class ChatPanel : public testing::Test
    {
    protected:
        ChatComponent& chat() { return *rig.chat; }

        /** The texts of the assistant messages, in order. */
        juce::StringArray answers()
        {
            juce::StringArray texts;

            for (const auto& message : rig.messages())
                if (! message.isUser)
                    texts.add (message.text);

            return texts;
        }

        bool noticeShowing() { return ChatAccess::systemNotice (chat()).isVisible(); }

        ChatPanelRig rig;
    };
}

//==============================================================================
TEST_F (ChatPanel, LaysOutThreeHundredByFourHundredWithAndWithoutTheRatingRow)
{
    // The numbers below hold for this size alone, so a different one ends the case at once.
    ASSERT_EQ (chat().getLocalBounds(), Bounds (0, 0, 300, 400));

    // The top row ends 6 pixels from the right edge: 214 + 80 = 294 of 300.
    EXPECT_EQ (ChatAccess::analyzeButton (chat()).getBounds(), Bounds (214, 4, 80, 26));
    EXPECT_EQ (ChatAccess::textButton (chat()).getBounds(), Bounds (6, 4, 58, 26));
    EXPECT_EQ (ChatAccess::visualButton (chat()).getBounds(), Bounds (68, 4, 64, 26));
    EXPECT_EQ (ChatAccess::sendButton (chat()).getBounds(), Bounds (242, 362, 52, 32));
    // The input takes what the Send button leaves: from 6 to 238, a gap of 4, then Send from 242
    // to 294. Both end at 394, 6 above the bottom.
    EXPECT_EQ (ChatAccess::input (chat()).getBounds(), Bounds (6, 362, 232, 32));
    // The transcript and the visual panel share one area, from 34 to 356, since they take turns on
    // screen.
    EXPECT_EQ (ChatAccess::transcriptViewport (chat()).getBounds(), Bounds (2, 34, 296, 322));
    EXPECT_EQ (ChatAccess::visualPanel (chat()).getBounds(), Bounds (2, 34, 296, 322));
    // Ends 8 pixels left of Analyze (206 against 214) and is centred on the button row: 12 + 5 = 4
    // + 13 = 17.
    EXPECT_EQ (chat().activityIndicatorBounds(), Bounds (196, 12, 10, 10));
    EXPECT_EQ (ChatAccess::transcript (chat()).getWidth(), 296);
    EXPECT_FALSE (ChatAccess::ratingLabel (chat()).isVisible());

    // A record id that is not empty brings up the rating row. It is laid out from the right: No
    // from 250 to 294, Yes from 202 to 246, and the label gets the rest up to 194.
    chat().setRateableRecord ("rec-1");
    EXPECT_TRUE (ChatAccess::ratingLabel (chat()).isVisible() && ChatAccess::yesButton (chat()).isVisible() && ChatAccess::noButton (chat()).isVisible());
    EXPECT_EQ (ChatAccess::noButton (chat()).getBounds(), Bounds (250, 331, 44, 24));
    EXPECT_EQ (ChatAccess::yesButton (chat()).getBounds(), Bounds (202, 331, 44, 24));
    EXPECT_EQ (ChatAccess::ratingLabel (chat()).getBounds(), Bounds (6, 331, 188, 24));
    // The row costs the transcript 26 pixels: 322 becomes 296, ending at 330, just above the row
    // at 331.
    EXPECT_EQ (ChatAccess::transcriptViewport (chat()).getBounds(), Bounds (2, 34, 296, 296));
    EXPECT_EQ (ChatAccess::visualPanel (chat()).getBounds(), Bounds (2, 34, 296, 296));

    // An empty id hides the row and gives the transcript its full height back.
    chat().setRateableRecord ({});
    EXPECT_FALSE (ChatAccess::ratingLabel (chat()).isVisible() || ChatAccess::yesButton (chat()).isVisible() || ChatAccess::noButton (chat()).isVisible());
    EXPECT_EQ (ChatAccess::transcriptViewport (chat()).getBounds(), Bounds (2, 34, 296, 322));
}

TEST_F (ChatPanel, ATinyPanelLaysOutWithoutNegativeSizes)
{
    // Each of these sizes is smaller than the fixed button widths and row heights together, so
    // plain subtraction would go below zero.
    for (const auto size : { juce::Point<int> (0, 0), { 10, 20 }, { 40, 60 } })
    {
        // Set before the resize, so that the rating row takes part in the layout as well.
        chat().setRateableRecord ("rec");
        chat().setSize (size.x, size.y);

        for (auto* child : chat().getChildren())
            EXPECT_TRUE (child->getWidth() >= 0 && child->getHeight() >= 0)
                << size.toString() << " " << child->getBounds().toString();
    }
}

//==============================================================================
TEST_F (ChatPanel, SwitchingToTheCurrentKeyChangesNothing)
{
    // A new panel is already on the stems overview, so the next call asks for the key it has.
    // Nothing may be put away, announced or saved.
    const auto linesBefore = rig.savedLines();
    chat().setMode (ChatMode::stemsOverview, -1);

    EXPECT_FALSE (noticeShowing());
    EXPECT_TRUE (chat().conversations().putAway().empty());
    EXPECT_EQ (rig.savedLines(), linesBefore);

    // The same rule for a stem, where mode and chip both have to match. The notice is dismissed
    // first, so that a notice seen after the second call could come only from that call.
    chat().setMode (ChatMode::stem, 4);
    ChatAccess::systemNotice (chat()).dismiss();
    chat().addMessage ("question", true);
    chat().setMode (ChatMode::stem, 4);
    EXPECT_EQ (chat().conversations().messageCount(), 1);
    EXPECT_FALSE (noticeShowing());
}

TEST_F (ChatPanel, AnEmptyConversationShowsItsModesNoticeAndThePromptFollowsTheMode)
{
    // The stems overview stands last because the panel starts on it, and a switch to the current
    // key would show no notice. A null key marks the two views that have none. Chip 3 reads \"Ch
    // 4\": chips count from 0, the shown numbers from 1, and no Reader gives a name here.
    const struct { ChatMode mode; int chip; const char* key; const char* title; const char* prompt; } cases[] = {
        { ChatMode::fullMix, -1, "mode_full_mix", "Full Mix mode.", "Ask about the full mix..." },
        { ChatMode::mastering, -1, "mode_mastering", "Mastering mode: compliance and final delivery.",
          "Ask about mastering..." },
        { ChatMode::stem, 3, "mode_stem", "Sound Design mode: analyzing this stem.", "Ask about Ch 4..." },
        { ChatMode::spectrum, -1, nullptr, nullptr, "Ask about frequency masking..." },
        { ChatMode::stereoPhase, -1, nullptr, nullptr, "Ask about stereo & phase..." },
        { ChatMode::stemsOverview, -1, "mode_stems_overview", "Sound Design mode: analyzing individual stems.",
          "Ask about any of your stems..." },
    };

    for (const auto& c : cases)
    {
        chat().setMode (c.mode, c.chip);
        EXPECT_EQ (ChatAccess::input (chat()).getTextToShowWhenEmpty(), c.prompt);

        if (c.key == nullptr)
        {
            // The notice of the round before was dismissed, so one showing here would belong to
            // this mode.
            EXPECT_FALSE (noticeShowing()) << c.prompt;
            continue;
        }

        ASSERT_TRUE (noticeShowing()) << c.key;
        EXPECT_EQ (ChatAccess::systemNotice (chat()).key, c.key);
        EXPECT_EQ (ChatAccess::systemNotice (chat()).title, c.title);
        // Cleared, so that the next round cannot pass on this round's notice.
        ChatAccess::systemNotice (chat()).dismiss();
    }

    EXPECT_EQ (utf8 (tonvo::chat::texts::modeFullMixNotice.body),
               "Click Analyze, then start playback from your busiest section. TONVO listens and sends your results "
               "automatically when ready.");

    // A conversation that holds messages comes back without its notice.
    chat().setMode (ChatMode::fullMix, -1);
    // Dismissed while the conversation is still empty; the message added next is what keeps the
    // notice away on the return.
    ChatAccess::systemNotice (chat()).dismiss();
    chat().addMessage ("hello", true);
    chat().setMode (ChatMode::mastering, -1);
    ChatAccess::systemNotice (chat()).dismiss();
    chat().setMode (ChatMode::fullMix, -1);
    EXPECT_FALSE (noticeShowing());
}

TEST_F (ChatPanel, TheStemPromptNamesTheReadersChannel)
{
    // Connected before the switch, so the channel name is there when the prompt is made; slot 3 is
    // what chip 3 refers to.
    rig.connectReader (3, "Kick");
    chat().setMode (ChatMode::stem, 3);
    EXPECT_EQ (ChatAccess::input (chat()).getTextToShowWhenEmpty(), "Ask about Kick...");
    EXPECT_EQ (chat().conversations().stemChip(), 3);

    // Leaving the stem mode resets the chip to -1.
    chat().setMode (ChatMode::fullMix, -1);
    EXPECT_EQ (chat().conversations().stemChip(), -1);
    EXPECT_EQ (chat().conversations().lastFullMixOrMasteringMode(), ChatMode::fullMix);
    chat().setMode (ChatMode::mastering, -1);
    chat().setMode (ChatMode::spectrum, -1);
    // Spectrum came last, but it is neither full mix nor mastering, so the remembered mode stays
    // on mastering.
    EXPECT_EQ (chat().conversations().lastFullMixOrMasteringMode(), ChatMode::mastering);
}

TEST_F (ChatPanel, AChannelEnteredFirstOpensWithItsFullMixAdviceInsteadOfTheNotice)
{
    rig.connectReader (3, "Kick");
    rig.connectReader (5, "Snare");
    // An entry holds a channel name, the advice and a chip; -1 means that the chip is not known
    // and the name has to decide.
    ChatAccess::promptState (chat()).stemAdviceEntries = {
        { "Pad", "pad advice", 7 },          // another chip
        { " KICK ", "by name", -1 },          // a name matches trimmed and lower-cased
        { "Snare", "by chip", 3 },            // the chip decides over the name
    };

    // Chip 3 is Kick: \" KICK \" without spaces and in lower case fits, and being earlier in the
    // list it comes before the Snare entry that carries chip 3. Chip 5 is named Snare, but that
    // entry's chip 3 rules it out. Chip 7 has no Reader and is found by its chip alone.
    const struct { int chip; const char* first; } cases[] = { { 3, "by name" }, { 5, nullptr }, { 7, "pad advice" } };

    for (const auto& c : cases)
    {
        chat().setMode (ChatMode::stem, c.chip);

        if (c.first == nullptr)
        {
            // Chip 5's Snare: the Snare entry carries chip 3, so it is not this one's.
            EXPECT_TRUE (rig.messages().empty());
            EXPECT_TRUE (noticeShowing());
            ChatAccess::systemNotice (chat()).dismiss();
            continue;
        }

        // An assertion and not an expectation, because the next line reads element 0. The size
        // also shows that a single entry is taken.
        ASSERT_EQ (rig.messages().size(), 1u) << c.chip;
        EXPECT_EQ (rig.messages()[0], (ChatMessage { c.first, false }));
        // The carried-over advice counts as a message of the conversation, so a later return finds
        // it not empty.
        EXPECT_EQ (chat().conversations().messageCount(), 1);
        EXPECT_FALSE (noticeShowing()) << c.chip;
    }

    // Once the entry shows, coming back restores the conversation, not a second copy.
    chat().setMode (ChatMode::stem, 3);
    EXPECT_EQ (rig.messages().size(), 1u);
}

TEST_F (ChatPanel, EveryKeysConversationComesBackAfterSwitchingAway)
{
    chat().addMessage ("overview q", true);
    chat().setMode (ChatMode::fullMix, -1);
    chat().addMessage ("mix q", true);
    chat().addMessage ("mix a", false);
    // The capture mark and the index of the last analysis belong to the conversation. They are set
    // by hand here to follow them through the switches.
    ChatAccess::conversations (chat()).markCaptured();
    ChatAccess::promptState (chat()).lastAnalyzeMessageIndex = 1;
    chat().setMode (ChatMode::stem, 2);
    chat().addMessage ("stem q", true);
    // The same mode as before with another chip is another conversation, so it starts empty,
    // without a capture and with the index at -1.
    chat().setMode (ChatMode::stem, 9);

    EXPECT_TRUE (rig.messages().empty());
    EXPECT_FALSE (chat().conversations().hasCapture());
    EXPECT_EQ (chat().promptState().lastAnalyzeMessageIndex, -1);

    // Messages, count, capture mark and index have to come back together; an index left at -1 or
    // taken from another conversation would point at the wrong message.
    chat().setMode (ChatMode::fullMix, -1);
    EXPECT_EQ (rig.messages(), (std::vector<ChatMessage> { { "mix q", true }, { "mix a", false } }));
    EXPECT_EQ (chat().conversations().messageCount(), 2);
    EXPECT_TRUE (chat().conversations().hasCapture());
    EXPECT_EQ (chat().promptState().lastAnalyzeMessageIndex, 1);

    chat().setMode (ChatMode::stem, 2);
    EXPECT_EQ (rig.messages(), (std::vector<ChatMessage> { { "stem q", true } }));
    // The first conversation was put away before the others and has to outlast the switches in
    // between.
    chat().setMode (ChatMode::stemsOverview, -1);
    EXPECT_EQ (rig.messages(), (std::vector<ChatMessage> { { "overview q", true } }));
}

TEST_F (ChatPanel, ASwitchLeavesACaptureAndAnAwaitedAnswerAsTheyAre)
{
    // A capture belongs to the conversation it was armed in, and goes on whatever the
    // screen shows (its answer lands there).
    chat().setMode (ChatMode::fullMix, -1);
    // Puts the capture straight into its recording state with 40 ticks, without playback. The
    // phase and the timer that go with a running capture therefore have to be set by hand as well.
    AnalyzeCaptureTestAccess::setRecording (ChatAccess::capture (chat()), true, 40);
    ChatAccess::setPhase (chat(), 0.5f);
    chat().startTimer (30);

    // Covers a view without a notice, the other modes and a stem, since they take different paths
    // on a switch.
    for (const auto& [mode, chip] : { std::pair { ChatMode::spectrum, -1 }, std::pair { ChatMode::mastering, -1 },
                                      std::pair { ChatMode::stem, 0 }, std::pair { ChatMode::stemsOverview, -1 } })
    {
        SCOPED_TRACE ((int) mode);
        chat().setMode (mode, chip);
        EXPECT_TRUE (chat().capture().isRecording() && chat().capture().isSustained() && chat().isTimerRunning());
        // The loop pumps no messages, so the 30 ms timer gets no chance to call back, and the
        // ticks and the phase can be compared exactly.
        EXPECT_EQ (chat().capture().recordingTicks(), 40);
        EXPECT_EQ (chat().phase(), 0.5f);
        EXPECT_EQ (ChatAccess::analyzeButton (chat()).getButtonText(), "* Analyze");
        EXPECT_TRUE (ChatAccess::analyzeButton (chat()).isEnabled() && ChatAccess::sendButton (chat()).isEnabled())
            << "nothing awaited: a press acts on the capture, a question may be asked";
    }

    // An awaited answer keeps both buttons disabled on every screen.
    ChatAccess::requests (chat()).markAwaiting();
    // Back to the conversation the capture was armed in: the buttons follow the awaited answer and
    // not the screen.
    chat().setMode (ChatMode::fullMix, -1);
    EXPECT_TRUE (chat().requests().isAwaitingAnswer());
    EXPECT_FALSE (ChatAccess::analyzeButton (chat()).isEnabled() || ChatAccess::sendButton (chat()).isEnabled());

    // Armed but not yet recording goes on too.
    ChatAccess::requests (chat()).release();
    // The awaited state was released first, because it alone would keep both buttons disabled and
    // hide what this state does to them.
    AnalyzeCaptureTestAccess::setWaitingForPlayback (ChatAccess::capture (chat()));
    chat().setMode (ChatMode::stem, 0);
    EXPECT_TRUE (chat().capture().isWaitingForPlayback());
    EXPECT_TRUE (ChatAccess::analyzeButton (chat()).isEnabled() && ChatAccess::sendButton (chat()).isEnabled());
    // Ends the timer started by hand above, before the fixture takes the panel down.
    chat().stopTimer();
}

//==============================================================================
TEST_F (ChatPanel, LanguageConfirmationsInTheirLanguageAndWhatAChangeForgets)
{
    // The English and the native name lead to the same text. The match is exact: \"german\" in
    // lower case gets the English text, as does the unknown \"Klingon\".
    const struct { const char* name; const char* text; } cases[] = {
        { "German", germanConfirmation },   { "Deutsch", germanConfirmation },
        { "Spanish", spanishConfirmation }, { "Espanol", spanishConfirmation },
        { "Dutch", dutchConfirmation },     { "Nederlands", dutchConfirmation },
        { "English", englishConfirmation }, { "Klingon", englishConfirmation }, { "german", englishConfirmation },
    };

    for (const auto& c : cases)
    {
        // With false as second argument the change is announced in the chat, which is why the last
        // answer is read afterwards.
        chat().setLanguage (c.name, false);
        EXPECT_EQ (answers()[answers().size() - 1], utf8 (c.text)) << c.name;
        // The name is stored as given, also when the confirmation fell back to English.
        EXPECT_EQ (chat().promptState().language, c.name);
    }

    // "German" again while German: the text again, the advice kept.
    chat().setLanguage ("German", false);
    // Filled in after German was set, because a change of language would empty it again. All three
    // kinds of earlier advice are set, so that the change to Dutch below can show that each is
    // dropped.
    ChatAccess::promptState (chat()).stemAdviceEntries = { { "Kick", "advice", 0 } };
    ChatAccess::promptState (chat()).previousFullMixAnswer = "mix";
    ChatAccess::promptState (chat()).previousMasteringAnswer = "master";
    const int before = chat().conversations().messageCount();
    chat().setLanguage ("German", false);
    // One more message than before: the repeated choice is confirmed, though nothing else changes.
    EXPECT_EQ (chat().conversations().messageCount(), before + 1);
    EXPECT_EQ (answers()[answers().size() - 1], utf8 (germanConfirmation));
    EXPECT_EQ (chat().promptState().stemAdviceEntries.size(), 1u);
    EXPECT_EQ (chat().promptState().previousMasteringAnswer, "master");

    // A real change forgets the earlier advice.
    chat().setLanguage ("Dutch", false);
    EXPECT_TRUE (chat().promptState().stemAdviceEntries.empty());
    EXPECT_TRUE (chat().promptState().previousFullMixAnswer.isEmpty() && chat().promptState().previousMasteringAnswer.isEmpty());

    // Restoring the saved settings at start-up posts nothing and forgets nothing.
    ChatAccess::promptState (chat()).stemAdviceEntries = { { "Kick", "advice", 0 } };
    const int count = chat().conversations().messageCount();
    // True as second argument means silent. This is also a change, from Dutch to Espanol, so it
    // shows that silence alone keeps the advice.
    chat().setLanguage ("Espanol", true);
    EXPECT_EQ (chat().conversations().messageCount(), count);
    EXPECT_EQ (chat().promptState().language, "Espanol");
    EXPECT_EQ (chat().promptState().stemAdviceEntries.size(), 1u);
    // A language other than English adds a directive; English, set next, leaves both the directive
    // and the output line empty.
    EXPECT_TRUE (chat().buildLanguageDirective().isNotEmpty());
    chat().setLanguage ("English", true);
    EXPECT_TRUE (chat().buildLanguageDirective().isEmpty() && chat().buildOutputLanguageLine().isEmpty());
}

TEST_F (ChatPanel, ProficiencyReachesTheProcessorAlsoWhenSilent)
{
    // Reads the level from the processor's session and not from the panel, so a value that stayed
    // in the panel would be noticed.
    const auto processorSkill = [this] { return rig.link.processor.session().getSkillLevel(); };

    chat().setProficiency ("Expert", true);
    EXPECT_EQ (processorSkill(), "Expert");
    EXPECT_EQ (chat().skillLevel(), "Expert");
    EXPECT_TRUE (rig.messages().empty());

    // Put in while the level is already Expert, so the next call is a repeat: it is confirmed in
    // the chat, and the entry stays.
    ChatAccess::promptState (chat()).stemAdviceEntries = { { "Kick", "advice", 0 } };
    chat().setProficiency ("Expert", false);
    EXPECT_EQ (answers(), juce::StringArray ("Proficiency set to Expert. I will adapt my language accordingly."));
    EXPECT_EQ (chat().promptState().stemAdviceEntries.size(), 1u);

    // Now the level differs, and the advice given for the old level is dropped.
    chat().setProficiency ("Intermediate", false);
    EXPECT_EQ (processorSkill(), "Intermediate");
    EXPECT_TRUE (chat().promptState().stemAdviceEntries.empty());
    EXPECT_EQ (answers()[1], "Proficiency set to Intermediate. I will adapt my language accordingly.");
}

TEST_F (ChatPanel, ANewModelIsStoredAndConfirmedTheSameOneIsNot)
{
    // The empty name passed next has to equal the current model; otherwise that call would be a
    // change.
    ASSERT_TRUE (chat().aiModel().isEmpty()) << "no model stored";

    chat().setAiModel ({});
    EXPECT_TRUE (rig.messages().empty());

    // A new model has to reach three places: the panel, the request thread that sends it, and the
    // settings file that the next panel reads. The message confirms it to the user.
    chat().setAiModel ("gpt-4.1");
    EXPECT_EQ (chat().aiModel(), "gpt-4.1");
    EXPECT_EQ (chat().requests().thread().pendingModel, "gpt-4.1");
    EXPECT_EQ (SettingsStore::readText ("ai_model"), "gpt-4.1");
    EXPECT_EQ (answers(), juce::StringArray ("AI model set to gpt-4.1. Takes effect on your next Analyze. Same "
                                             "measurements, same rules; compare the advice."));

    // The same name again adds no second message, unlike the language and the skill level, which
    // are confirmed each time.
    chat().setAiModel ("gpt-4.1");
    EXPECT_EQ (rig.messages().size(), 1u);
}

TEST_F (ChatPanel, TheSavedModelIsTakenWhateverTheKeyTheRequestThreadSendsItOnlyWithAnOwnKey)
{
    // Taken without a key too: a key entered later (or read at start after the panel
    // opened) then sends at once the model the settings panel shows. The request
    // thread leaves the model header out without an own key (RequestHeaders).
    ASSERT_TRUE (SettingsStore::write ("ai_model", "gpt-4.1-mini"));
    // The stored model is read when a panel is made. The fixture's first panel was there before
    // the write, so a new one is needed.
    rig.makePanel();
    EXPECT_EQ (chat().aiModel(), "gpt-4.1-mini");
    EXPECT_EQ (chat().requests().thread().pendingModel, "gpt-4.1-mini");

    ASSERT_TRUE (SettingsStore::writeApiKey ("sk-own-key"));
    // Made anew with a key in the store: the panel and the request thread hold the same model as
    // without one.
    rig.makePanel();
    EXPECT_EQ (chat().aiModel(), "gpt-4.1-mini");
    EXPECT_EQ (chat().requests().thread().pendingModel, "gpt-4.1-mini");
}

TEST_F (ChatPanel, AReferenceInSlotTwoIsAnnouncedAsReferenceThree)
{
    // Slots count from 0 and the texts from 1, so slot 2 is announced as Reference 3 and shown as
    // Ref 3.
    chat().referenceLoaded (2, "ref.wav");

    EXPECT_EQ (answers(), juce::StringArray ("Reference 3 loaded - ref.wav.\n\nWhat do you like about this track? A quick "
                                             "note helps me give targeted advice.\n(e.g. 'the wide stereo image', "
                                             "'punchy kick', 'warm low end')\n\nType a note and press Send, or click "
                                             "Analyze to skip."));
    // The panel keeps the slot as it came in, 2 and not 3, and the prompt now asks for the note on
    // this reference.
    EXPECT_EQ (chat().referenceNoteSlot(), 2);
    EXPECT_EQ (ChatAccess::input (chat()).getTextToShowWhenEmpty(), "What do you like about Ref 3?");
}

//==============================================================================
TEST_F (ChatPanel, TheVisualSwitchIsRememberedAndTheSpectrumViewsKeepTheTranscript)
{
    EXPECT_FALSE (chat().visualMode());
    chat().setVisualMode (true);
    // The fallback is the opposite of the expected value, so a setting that was not written fails
    // the check. The later read with true as fallback works the same way.
    EXPECT_TRUE (SettingsStore::readBool ("visual_mode", false));
    EXPECT_TRUE (ChatAccess::visualPanel (chat()).isVisible());
    EXPECT_FALSE (ChatAccess::transcriptViewport (chat()).isVisible());
    // The deep accent marks the active one of the two buttons, and the plain surface colour the
    // other.
    EXPECT_EQ (ChatAccess::visualButton (chat()).findColour (juce::TextButton::buttonColourId), ThemeColours::accentDeep);
    EXPECT_EQ (ChatAccess::textButton (chat()).findColour (juce::TextButton::buttonColourId), ThemeColours::surface);

    // The visual switch stays on, but in the spectrum view the transcript shows all the same.
    // refreshSidePanels is called as well, to show that a refresh does not bring the visual panel
    // back.
    chat().setMode (ChatMode::spectrum, -1);
    chat().refreshSidePanels();
    EXPECT_FALSE (ChatAccess::visualPanel (chat()).isVisible());
    EXPECT_TRUE (ChatAccess::transcriptViewport (chat()).isVisible());

    // A new panel takes the switch from the settings, not from the panel before it.
    rig.makePanel();
    EXPECT_TRUE (chat().visualMode());
    // triggerClick posts the click as a message, so the mode has changed only after settle.
    ChatAccess::textButton (chat()).triggerClick();
    ChatPanelRig::settle();
    EXPECT_FALSE (chat().visualMode());
    EXPECT_FALSE (SettingsStore::readBool ("visual_mode", true));
    EXPECT_EQ (ChatAccess::textButton (chat()).findColour (juce::TextButton::buttonColourId), ThemeColours::accentDeep);
}
