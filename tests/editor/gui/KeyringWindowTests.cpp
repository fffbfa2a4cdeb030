// The user's own key in the plug-in window with a desktop keyring: gnome-keyring's
// Secret Service, and one that never answers (a keyring stuck behind an unlock prompt,
// a hung daemon), each on a private session bus.
//
// A process keeps the session bus it first reached, so each case runs its steps again
// in a process of its own inside dbus-run-session (this suite's program, filtered to
// the case, with the step in TONVO_TEST_SESSION_STEP) and passes when that run passed.

#include "editor/TonvoPluginEditor.h"
#include "processor/ApiKeyState.h"
#include "processor/PrivateKeyFile.h"
#include "processor/SecretServiceKeyring.h"

#include "tests/chat/AdviceClientTestSupport.h"
#include "tests/chat/ChatComponentTestAccess.h"
#include "tests/editor/KeyWindowSteps.h"
#include "tests/editor/PluginEditorRig.h"
#include "tests/processor/FilesContaining.h"
#include "tests/processor/ProcessorTestAccess.h"
#include "tests/reader/support/PeerProcess.h"
#include "tests/support/Artefacts.h"
#include "tests/support/WindowHarness.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <optional>
#include <sys/wait.h>

using namespace tonvo::test;
using tonvo::chat::ChatMode;
using tonvo::processor::ApiKeyState;
using tonvo::processor::PrivateKeyFile;
using tonvo::processor::SecretServiceKeyring;
using Reply = AdviceServiceStandIn::Reply;

namespace
{
    constexpr const char* key = "sk-ring-0123456789abcdefWXYZ";
    constexpr const char* keyMiddle = "0123456789abcdef";
    constexpr const char* stepVariable = "TONVO_TEST_SESSION_STEP";
    constexpr double longestWaitMs = 100.0;

    // The bus this process was started on: the sandbox unsets the variable before
    // every case, so it is kept before any case runs.
    const std::string busAtStart = []
    {
        const auto* address = std::getenv ("DBUS_SESSION_BUS_ADDRESS");
        return address != nullptr ? std::string (address) : std::string();
    }();

    /** The step this process runs inside a private session; empty in the case's own run. */
    std::string sessionStep()
    {
        const auto* step = std::getenv (stepVariable);
        return step != nullptr ? std::string (step) : std::string();
    }

    /** Inside the private session: the case's steps reach its bus again. */
    void useTheSessionBus()
    {
        ASSERT_FALSE (busAtStart.empty()) << "started without a session bus";
        ::setenv ("DBUS_SESSION_BUS_ADDRESS", busAtStart.c_str(), 1);
    }

    enum class Service
    {
        gnomeKeyring,   ///< gnome-keyring's Secret Service, its login keyring unlocked (created on first use)
        silent          ///< one that owns the service's name and answers nothing
    };

    /** Runs the running case again at `step`, inside a private session bus with the
        service on it; true when that run passed. Its output goes to this one's. */
    bool runInPrivateSession (Service service, const std::string& step)
    {
        const auto* info = testing::UnitTest::GetInstance()->current_test_info();
        const auto self = std::filesystem::read_symlink ("/proc/self/exe").string();
        const auto filter = std::string ("--gtest_filter=") + info->test_suite_name() + "." + info->name();

        std::vector<std::string> arguments { "--" };

        if (service == Service::gnomeKeyring)
        {
            // The password matters: a login keyring with an empty one is stored unencrypted.
            arguments.insert (arguments.end(), { "/bin/sh", "-c",
                                                 "printf 'tonvo-keyring-test' | gnome-keyring-daemon --unlock --components=secrets"
                                                 " >/dev/null 2>&1 && exec \"$0\" \"$1\"",
                                                 self, filter });
        }
        else
        {
            arguments.insert (arguments.end(), { TONVO_STALLED_SECRET_SERVICE, self, filter });
        }

        ::setenv (stepVariable, step.c_str(), 1);
        PeerProcess run ("/usr/bin/dbus-run-session", arguments);
        ::unsetenv (stepVariable);

        std::string output;

        while (const auto line = run.readLine())
            output += *line + "\n";

        const int status = run.wait();
        std::cout << "---- " << step << " in a private session ----\n" << output << "---- end of " << step << " ----" << std::endl;
        return WIFEXITED (status) && WEXITSTATUS (status) == 0;
    }

    void expectTheSessionTools()
    {
        ASSERT_TRUE (std::filesystem::exists ("/usr/bin/dbus-run-session")) << "package dbus-daemon";
        ASSERT_TRUE (std::filesystem::exists ("/usr/bin/gnome-keyring-daemon")) << "package gnome-keyring";
    }

    double millisecondsOf (const std::function<void()>& work)
    {
        const auto start = std::chrono::steady_clock::now();
        work();
        return std::chrono::duration<double, std::milli> (std::chrono::steady_clock::now() - start).count();
    }

    //==============================================================================
    /** In gnome-keyring's session: the key entered in the window goes into the keyring
        and nowhere else. */
    void saveIntoTheKeyring()
    {
        ASSERT_TRUE (hasTestDisplay());
        ASSERT_TRUE (SecretServiceKeyring::lookup().answered) << "the keyring of the session answers";

        PluginEditorRig rig;
        ASSERT_TRUE (pumpMessagesUntil ([] { return ApiKeyState::current().known; }));
        EXPECT_FALSE (ApiKeyState::current().stored);
        KeyWindow shown (rig);
        ASSERT_TRUE (shown.openSettings());
        ASSERT_TRUE (shown.openKeyCard());
        ASSERT_TRUE (shown.paste (key));
        EXPECT_TRUE (shown.fieldShowsOnlyDots());
        ASSERT_TRUE (shown.clickSave());
        EXPECT_EQ (shown.panel().getVisibleRows().size(), 7u);
        writeArtefact (shown.window.capture(), "keyring-window-saved");

        const auto stored = SecretServiceKeyring::lookup();
        EXPECT_TRUE (stored.answered);
        EXPECT_EQ (stored.key, key) << "the keyring holds it";
        EXPECT_FALSE (juce::File (PrivateKeyFile::location()->string()).exists()) << "and no private file";
        EXPECT_EQ (filesContaining (TestSandbox::caseFolder(), keyMiddle), std::vector<std::string> {});
    }

    /** In a new session on the same keyring: read back at start, sent, removed. */
    void readBackSendAndRemove()
    {
        ASSERT_TRUE (hasTestDisplay());
        AdviceServiceStandIn standIn;
        ASSERT_TRUE (standIn.start());
        useAdviceAddress (standIn.url());
        standIn.script ("/ai", { Reply::answer ("Answered.") });
        ::setenv ("TONVO_V2_FORCE_LEGACY", "1", 1);   // a question goes without a capture before it

        PluginEditorRig rig;
        ASSERT_TRUE (pumpMessagesUntil ([] { return ApiKeyState::current().known; }));
        EXPECT_EQ (ApiKeyState::current(), ApiKeyState::summaryOf (key)) << "read back from the keyring at start";
        KeyWindow shown (rig);
        ASSERT_TRUE (shown.openSettings());
        EXPECT_EQ (shown.panel().getVisibleRows().size(), 7u);
        EXPECT_EQ (shown.panel().keyLink.getButtonText(), "OpenAI key " + ApiKeyState::summaryOf (key).masked);
        writeArtefact (shown.window.capture(), "keyring-window-read-back");

        ASSERT_TRUE (shown.ask ("what should I change first"));
        ASSERT_EQ (standIn.requestCount(), 1);
        EXPECT_EQ (standIn.requests().back().header ("X-BYOK-Key"), key);

        ASSERT_TRUE (shown.openSettings());
        ASSERT_TRUE (shown.openKeyCard());
        ASSERT_TRUE (shown.clickRemove());
        EXPECT_EQ (shown.panel().getVisibleRows().size(), 6u);
        const auto cleared = SecretServiceKeyring::lookup();
        EXPECT_TRUE (cleared.answered);
        EXPECT_TRUE (cleared.key.isEmpty()) << "removed from the keyring";

        ASSERT_TRUE (shown.ask ("and the low end"));
        ASSERT_EQ (standIn.requestCount(), 2);
        EXPECT_EQ (standIn.requests().back().headerCount ("X-BYOK-Key"), 0);
    }

    //==============================================================================
    /** With a keyring that never answers: every step keeps the message thread free. */
    void neverWaitOnASilentKeyring()
    {
        ASSERT_TRUE (hasTestDisplay());
        AdviceServiceStandIn standIn;
        ASSERT_TRUE (standIn.start());
        useAdviceAddress (standIn.url());
        standIn.script ("/ai", { Reply::answer ("Answered.") });
        ::setenv ("TONVO_V2_FORCE_LEGACY", "1", 1);   // the text path, whose Analyze has a key gate

        // The processor's read of the store at start waits on the keyring, on a job.
        std::optional<PluginEditorRig> rig;
        rig.emplace();
        std::optional<KeyWindow> shown;
        shown.emplace (*rig);
        auto& editor = *rig->editor;
        auto& panel = editor.settingsPanel();
        auto& chat = editor.chatPanel();
        MessageThreadPing ping;

        // The settings panel opens, and lays out, at once.
        ping.restart();
        ASSERT_TRUE (shown->openSettings());
        ASSERT_TRUE (ping.pumpUntil ([&] { return panel.isShowing(); }));
        EXPECT_LE (ping.longestGapMs(), longestWaitMs) << "opening the settings panel";
        EXPECT_FALSE (ApiKeyState::current().known) << "the keyring has not answered";
        EXPECT_EQ (panel.getVisibleRows().size(), 6u);
        EXPECT_EQ (panel.keyLink.getButtonText(), "Add OpenAI key");

        // The key card, and a save that waits on the keyring, on a job.
        ping.restart();
        ASSERT_TRUE (shown->openKeyCard());
        EXPECT_EQ (panel.keyEntry.card().status, "Checking...");
        ASSERT_TRUE (shown->paste (key));
        shown->clickOn (panel.keyEntry.saveButton());
        ASSERT_TRUE (ping.pumpUntil ([&] { return panel.keyEntry.saveButton().getButtonText() == "Saving..."; }));
        EXPECT_LE (ping.longestGapMs(), longestWaitMs) << "the key card and its Save";
        writeArtefact (shown->window.capture(), "keyring-silent-saving");
        shown->clickOn (panel.keyEntry.backButton());
        ASSERT_TRUE (pumpMessagesUntil ([&] { return ! panel.keyEntry.isVisible(); }));
        shown->clickOn (panel.closeButton);
        ASSERT_TRUE (pumpMessagesUntil ([&] { return ! panel.isVisible(); }));

        // A Mastering Analyze on the text path reaches its key gate: refused at once (no
        // key known), never held up.
        chat.setMode (ChatMode::mastering, -1);
        ChatAccess::systemNotice (chat).queue.clear();
        ChatAccess::systemNotice (chat).dismiss();
        PluginEditorRig::settle();
        ping.restart();
        ProcessorTestAccess::setMasterSamplePeak (rig->processor, -80.0f);
        shown->clickOn (ChatAccess::analyzeButton (chat));
        ASSERT_TRUE (pumpMessagesUntil ([&] { return chat.capture().isWaitingForPlayback() || chat.capture().isRecording(); }));
        ChatAccess::systemNotice (chat).queue.clear();   // the first Analyze's reminder covers the window
        ChatAccess::systemNotice (chat).dismiss();

        // A second of music on the master, whose take the press restarted (a take of
        // silence would carry no signal and ask for nothing), then quiet.
        auto& audio = rig->link.rig;
        audio.run ((int) (audio.sampleRate / audio.blockSize), audio.samplesProcessed, true, audio.sine (1000.0, 0.25));
        ProcessorTestAccess::setMasterSamplePeak (rig->processor, -80.0f);
        ProcessorTestAccess::setTransportPlaying (rig->processor, true);

        for (int tick = 0; tick < 56; ++tick)
        {
            rig->link.clock.advanceMs (100.0);
            chat.timerCallback();
        }

        ASSERT_TRUE (chat.capture().masterTakeKept());
        shown->clickOn (ChatAccess::analyzeButton (chat));
        const juce::String refusal ("API key not found. Please save your OpenAI API key first.");
        const bool refusedNow = ping.pumpUntil ([&]
        {
            const auto messages = chat.conversations().messages();
            return ! messages.empty() && messages.back().text == refusal;
        });
        ASSERT_TRUE (refusedNow);
        EXPECT_LE (ping.longestGapMs(), longestWaitMs) << "the Analyze";
        EXPECT_FALSE (chat.requests().isAwaitingAnswer());
        EXPECT_EQ (standIn.requestCount(), 0);

        // A question: the request thread waits on the keyring for the key, not the window.
        ping.restart();
        shown->clickOn (ChatAccess::input (chat));
        typeText ("what should I change first");
        pressKey (XK_Return);
        ASSERT_TRUE (ping.pumpUntil ([&] { return chat.requests().isAwaitingAnswer(); }, 6));
        EXPECT_LE (ping.longestGapMs(), longestWaitMs) << "the question";
        EXPECT_EQ (standIn.requestCount(), 0) << "its key is still being read";

        // Closing the window stops that request at once, and the module's jobs end
        // when the processor goes.
        shown.reset();
        const double closing = millisecondsOf ([&] { rig->editor.reset(); });
        EXPECT_LE (closing, longestWaitMs) << "closing the window";
        const double ending = millisecondsOf ([&] { rig.reset(); });
        EXPECT_LE (ending, longestWaitMs) << "the processor going, its jobs with it";
        EXPECT_EQ (standIn.requestCount(), 0) << "the stopped request never went";
        EXPECT_EQ (PrivateKeyFile::read(), "") << "an interrupted save writes no file instead";
    }
}

//==============================================================================
TEST (KeyringWindow, AKeySavedInTheWindowGoesIntoTheKeyringAndComesBackInTheNextSession)
{
    if (sessionStep() == "save")
    {
        ASSERT_NO_FATAL_FAILURE (useTheSessionBus());
        saveIntoTheKeyring();
        return;
    }

    if (sessionStep() == "read back")
    {
        ASSERT_NO_FATAL_FAILURE (useTheSessionBus());
        readBackSendAndRemove();
        return;
    }

    ASSERT_NO_FATAL_FAILURE (expectTheSessionTools());
    ASSERT_TRUE (runInPrivateSession (Service::gnomeKeyring, "save"));

    // The keyring keeps it on disk, encrypted: no file holds it in clear.
    EXPECT_TRUE (std::filesystem::exists (TestSandbox::caseFolder() / "home" / ".local" / "share" / "keyrings" / "login.keyring"));
    EXPECT_EQ (filesContaining (TestSandbox::caseFolder(), key), std::vector<std::string> {});
    EXPECT_EQ (filesContaining (TestSandbox::caseFolder(), keyMiddle), std::vector<std::string> {});

    EXPECT_TRUE (runInPrivateSession (Service::gnomeKeyring, "read back"));
}

TEST (KeyringWindow, AKeyringThatNeverAnswersNeverHoldsUpTheWindow)
{
    if (sessionStep() == "silent keyring")
    {
        ASSERT_NO_FATAL_FAILURE (useTheSessionBus());
        neverWaitOnASilentKeyring();
        return;
    }

    ASSERT_NO_FATAL_FAILURE (expectTheSessionTools());
    EXPECT_TRUE (runInPrivateSession (Service::silent, "silent keyring"));
}
