// The built standalone app as a new user meets it on this platform: the program alone,
// under Xvfb, its audio input an ALSA device of the sandbox home that plays a rendered
// mix as it would sound live (there is no sound card), the advice service's stand-in on
// loopback, and a TONVO Reader hosted beside it in a process of its own on a channel of
// the same mix. Every action is a pointer click or a key sent through the X server to
// the app's own window; a twin of the window, built here from the same code, says where
// each control is. What the app did is read from its own files (the probe lines,
// "v2_diagnostics.json", "ui_thread_trend.tsv"), from the stand-in's received requests
// and from captures of its window, kept as artefacts.

#include "editor/TonvoPluginEditor.h"
#include "processor/TonvoAudioProcessor.h"
#include "ui/ThemeColours.h"

#include "tests/chat/ChatComponentTestAccess.h"
#include "tests/processor/ProbeLines.h"
#include "tests/reader/support/PeerProcess.h"
#include "tests/support/AdviceServiceStandIn.h"
#include "tests/support/Artefacts.h"
#include "tests/support/ComponentImages.h"
#include "tests/support/FirstRun.h"
#include "tests/support/SharedPlayHead.h"
#include "tests/support/StandaloneApp.h"
#include "tests/support/TestMix.h"
#include "tests/support/TestSandbox.h"
#include "tests/support/WindowHarness.h"

#include <gtest/gtest.h>

#include <atomic>
#include <fcntl.h>
#include <fstream>
#include <functional>
#include <limits>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

using namespace tonvo::ui;

using tonvo::editor::ChannelChip;
using tonvo::editor::EditorTab;

using namespace tonvo::test;
namespace fs = std::filesystem;

namespace
{
    constexpr double rate = 48000.0;

    /** Limits that only end a run that went wrong; each wait ends once its outcome is
        there. A fixed window of 15 s is the longest anything takes. */
    constexpr auto appLimit = std::chrono::seconds (60);
    constexpr int answerLimitMs = 45000;

    //==============================================================================
    /**
        The app's audio input, as a live source sounds: the test mix ("sum": the kick and
        the bass line the Reader plays one channel of), or silence, written in real time
        into a named pipe that an ALSA `file` device of the sandbox home reads as its
        input. Without a sound card nothing else paces the app's audio thread: the
        device's reads wait for the pipe, so the app hears 48000 frames a second. What
        nobody reads in time is lost, as live sound is. The same clock moves the shared
        play head the Reader's host follows.

        Every write is 1024 frames of 16-bit stereo, 4096 bytes: the pipe hands such a
        write over whole, and a read of the app's 512-frame blocks never finds half a
        block.
    */
    class LiveInput
    {
    public:
        static constexpr const char* inputName = "TONVO live input";
        static constexpr const char* outputName = "TONVO silent output";

        LiveInput (const fs::path& home, const fs::path& pipe, SharedPlayHead::Words& playHead)
            : transport (playHead)
        {
            if (::mkfifo (pipe.c_str(), 0600) != 0)
                return;

            // Held open for reading too, so that the app's opens never wait for a writer
            // and a write never fails for want of a reader.
            fd = ::open (pipe.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);

            std::ofstream (home / ".asoundrc")
                << "pcm.tonvo_live_input_file {\n"
                   "    type file\n"
                   "    slave.pcm \"null\"\n"
                   "    file \"/dev/null\"\n"
                   "    infile \"" << pipe.string() << "\"\n"
                   "    format \"raw\"\n"
                   "}\n"
                   "pcm.tonvo_live_input {\n"
                   "    type plug\n"
                   "    slave { pcm \"tonvo_live_input_file\"; format S16_LE; rate 48000; channels 2 }\n"
                   "    hint { show on; description \"" << inputName << "\" }\n"
                   "}\n"
                   "pcm.tonvo_silent_output {\n"
                   "    type null\n"
                   "    hint { show on; description \"" << outputName << "\" }\n"
                   "}\n";

            transport.playing.store (1);
            thread = std::thread ([this] { run(); });
        }

        ~LiveInput()
        {
            stopping.store (true);

            if (thread.joinable())
                thread.join();

            if (fd >= 0)
                ::close (fd);
        }

        bool isReady() const noexcept   { return fd >= 0; }

        /** True while someone reads the pipe as fast as it is written: less than two
            writes wait in it. A pipe nobody reads fills up to its 64 KiB. */
        bool isListenedTo() const
        {
            int queued = 0;
            return ::ioctl (fd, FIONREAD, &queued) == 0 && queued < 2 * (int) sizeof (std::int16_t) * 2 * chunkFrames;
        }

        /** The mix from now on, until told otherwise. */
        void playMusic()                { silentFrom.store (std::numeric_limits<std::int64_t>::max()); }

        /** The mix for the next `seconds`, then silence. */
        void playMusicFor (double seconds)
        {
            silentFrom.store (written.load() + (std::int64_t) (seconds * rate));
        }

    private:
        static constexpr int chunkFrames = 1024;

        void run()
        {
            const auto start = std::chrono::steady_clock::now();
            std::array<std::int16_t, 2 * chunkFrames> chunk {};

            while (! stopping.load())
            {
                const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
                const auto due = (std::int64_t) (elapsed.count() * rate);

                for (auto position = written.load(); position + chunkFrames <= due; position += chunkFrames)
                {
                    for (int i = 0; i < chunkFrames; ++i)
                    {
                        const bool silent = position + i >= silentFrom.load();
                        const float value = silent ? 0.0f : 0.4f * mixSample ("sum", position + i);
                        const auto sample = (std::int16_t) std::lround (juce::jlimit (-1.0f, 1.0f, value) * 32767.0f);
                        chunk[(size_t) (2 * i)] = sample;
                        chunk[(size_t) (2 * i + 1)] = sample;
                    }

                    // A full pipe (nobody listening yet) drops the chunk.
                    [[maybe_unused]] const auto result = ::write (fd, chunk.data(), sizeof (chunk));
                    written.store (position + chunkFrames);
                    transport.target.store (position + chunkFrames);
                }

                std::this_thread::sleep_for (std::chrono::milliseconds (2));
            }
        }

        SharedPlayHead::Words& transport;
        int fd = -1;
        std::atomic<std::int64_t> written { 0 };
        std::atomic<std::int64_t> silentFrom { std::numeric_limits<std::int64_t>::max() };
        std::atomic<bool> stopping { false };
        std::thread thread;
    };

    //==============================================================================
    /** An advice request as the stand-in received it: its kind and the evidence
        document's route and question. */
    struct AdviceRequest
    {
        juce::String kind, route, question;

        static AdviceRequest of (const AdviceServiceStandIn::Request& request)
        {
            const auto body = juce::JSON::parse (juce::String::fromUTF8 (request.body.data(), (int) request.body.size()));
            const auto tonvo = body.getProperty ("tonvo", {});
            const auto evidence = tonvo.getProperty ("slots", {}).getProperty ("evidence_v1", {});
            return { tonvo.getProperty ("kind", {}).toString(), evidence.getProperty ("route", {}).toString(),
                     evidence.getProperty ("question", {}).toString() };
        }
    };

    /** The JSON object of a file of the app's data folder; void when missing or not JSON. */
    juce::var dataFileJson (const char* name)
    {
        const auto file = fs::path (std::getenv ("XDG_CONFIG_HOME")) / "TONVO" / name;
        return juce::JSON::parse (juce::File (file.string()).loadFileAsString());
    }

    /** The rows of "ui_thread_trend.tsv": one per answer the chat filed. */
    int filedAnswers()
    {
        const auto file = fs::path (std::getenv ("XDG_CONFIG_HOME")) / "TONVO" / "ui_thread_trend.tsv";
        int rows = 0;

        for (const auto& line : linesOfFile (file.string()))
            rows += ! line.empty() && line[0] != '#' && line.rfind ("utc\t", 0) != 0 ? 1 : 0;

        return rows;
    }

    /** Runs the test's own messages until the condition holds; false once `limitMs` of
        real time passed first, which only a run that went wrong reaches. (The harness's
        pumpMessagesUntil counts its own steps: a condition that captures the screen
        takes longer than a step.) */
    bool waitFor (const std::function<bool()>& condition, int limitMs = 10000)
    {
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds (limitMs);

        while (! condition())
        {
            if (std::chrono::steady_clock::now() > end)
                return false;

            pumpMessages (10);
        }

        return true;
    }

    /** Pixels of an area of `a` and `b` that differ by more than `tolerance` per
        channel, as a share. */
    double changedShare (const juce::Image& a, const juce::Image& b, juce::Rectangle<int> area, int tolerance = 8)
    {
        area = area.getIntersection (a.getBounds()).getIntersection (b.getBounds());
        int changed = 0;

        for (int y = area.getY(); y < area.getBottom(); ++y)
            for (int x = area.getX(); x < area.getRight(); ++x)
                changed += isCloseTo (a.getPixelAt (x, y), b.getPixelAt (x, y), tolerance) ? 0 : 1;

        return area.isEmpty() ? 0.0 : (double) changed / (double) (area.getWidth() * area.getHeight());
    }

    //==============================================================================
    /** The session: the stand-in, the live input, the Reader's host, the app, and the
        twin of the app's window. */
    class StandaloneSession : public testing::Test
    {
    protected:
        void SetUp() override
        {
            ASSERT_TRUE (hasTestDisplay()) << "the session needs an X server with XTEST (run under xvfb-run)";
            ASSERT_TRUE (fs::is_regular_file (TONVO_STANDALONE_APP));

            // The stand-in answers every advice request with a text that names its route,
            // once the case lets it go, and takes every feedback post.
            standIn.setHandler ("/ai", [] (const AdviceServiceStandIn::Request& request)
            {
                const auto asked = AdviceRequest::of (request);
                return AdviceServiceStandIn::Reply::held (AdviceServiceStandIn::Reply::answer (
                    "Stand-in answer for " + asked.route.toStdString() + ". Your low end is the place to start."));
            });
            standIn.script ("/rate", { AdviceServiceStandIn::Reply::json (200, "{\"ok\":true}") });
            ASSERT_TRUE (standIn.start());

            // A machine where the tour, the welcome and the consent are done, and the
            // user ticked "don't show again" on the Analyze hints.
            ensureJuceInitialised();
            markFirstRunDone();
            switchOffNotices ({ "taste_reminder", "play_mastering", "play_full_mix", "play_stem", "mode_stem",
                                "mode_full_mix", "mode_mastering", "mode_stems_overview" });

            // The app's own audio settings, as its Options dialog leaves them: the live
            // input and a silent output at 48 kHz in 512-frame blocks, "Mute audio
            // input" unticked.
            writeAudioSettings();

            input = std::make_unique<LiveInput> (home, caseFolder / "live-input", playHead->words());
            ASSERT_TRUE (input->isReady());

            // The Reader, on a track of its own whose name no other session uses.
            readerHost = std::make_unique<PeerProcess> (TONVO_BUNDLE_HOST, std::vector<std::string> {
                TONVO_READER_BUNDLE, playHeadFile.string(), "0", "bass", "--name", readerName.toStdString() });
            ASSERT_TRUE (readerHost->isRunning());
            ASSERT_EQ (readerHost->readLine(), std::optional<std::string> ("ready"));
        }

        void TearDown() override
        {
            standIn.release();
            twin.reset();
            twinProcessor.reset();

            if (app != nullptr && app->isRunning())
            {
                EXPECT_TRUE (app->quit (appLimit).has_value()) << "the app did not quit";
            }

            playHead->words().quit.store (1);

            if (readerHost != nullptr)
            {
                EXPECT_EQ (readerHost->wait(), 0);
            }

            // The input plays until the app has gone: its audio thread never waits on an
            // empty pipe while it closes.
            input.reset();
        }

        void writeAudioSettings()
        {
            juce::PropertiesFile::Options options;
            options.applicationName = "TONVO";
            options.filenameSuffix = ".settings";
            options.folderName = "~/.config";
            juce::PropertiesFile settings (options);

            juce::XmlElement setup ("DEVICESETUP");
            setup.setAttribute ("deviceType", "ALSA");
            setup.setAttribute ("audioOutputDeviceName", LiveInput::outputName);
            setup.setAttribute ("audioInputDeviceName", LiveInput::inputName);
            setup.setAttribute ("audioDeviceRate", rate);
            setup.setAttribute ("audioDeviceBufferSize", 512);
            settings.setValue ("audioSetup", &setup);
            settings.setValue ("shouldMuteInput", false);
            ASSERT_TRUE (settings.saveIfNeeded());
        }

        /** Starts the app and waits for its window; builds the twin. */
        void startApp()
        {
            app = std::make_unique<StandaloneApp> (fs::path (TONVO_STANDALONE_APP),
                                                   std::vector<std::string> { "TONVO_ADVICE_URL=" + standIn.url(),
                                                                              "TONVO_V14_PROBE=1" });
            ASSERT_TRUE (app->waitForAudio (appLimit)) << "no audio device; status " << app->exitStatus().value_or (0);

            juce::Image lastLook;
            const auto place = app->waitForEditor (xServer(), appLimit, &lastLook);

            if (! place)
                writeArtefact (lastLook, "standalone-session-no-editor");

            ASSERT_TRUE (place.has_value()) << "the app's window never showed the plug-in window";
            editorOrigin = *place;

            // The app hears its input: it reads the pipe as it is written.
            ASSERT_TRUE (waitFor ([&] { return input->isListenedTo(); })) << "the app does not read its audio input";

            for (const auto window : xServer().windowsNamed ("TONVO"))
                if (xServer().isViewable (window))
                    xServer().focus (window);

            twinProcessor = std::make_unique<TonvoAudioProcessor>();
            twin = std::make_unique<TonvoPluginEditor> (*twinProcessor);
            twin->stopTimer();
            ASSERT_EQ (twin->getBounds(), juce::Rectangle<int> (0, 0, StandaloneApp::editorWidth, StandaloneApp::editorHeight));
        }

        /** The app's plug-in window as the server shows it now. */
        juce::Image appWindow() const
        {
            return captureScreen ({ editorOrigin.x, editorOrigin.y, StandaloneApp::editorWidth, StandaloneApp::editorHeight });
        }

        /** A click at a point of the screen. The app is another process: nothing here
            waits for it to have handled the click; the callers wait for its outcome. */
        static void clickScreen (juce::Point<int> screen)
        {
            auto& server = xServer();
            server.movePointer (screen.x, screen.y);
            server.sync();
            server.setButton (1, true);
            server.sync();
            server.setButton (1, false);
            server.sync();
        }

        /** A click at a point of the app's plug-in window. */
        void clickApp (juce::Point<int> local) const   { clickScreen (editorOrigin + local); }

        /** A click on the place of a twin control in the app's window. */
        void clickAppControl (const juce::Component& twinControl) const
        {
            clickApp (twin->getLocalArea (&twinControl, twinControl.getLocalBounds()).getCentre());
        }

        /** Clicks a tab in the app and in the twin, and waits until the app's tab line
            marks it. */
        void chooseTab (EditorTab tab)
        {
            const auto cell = twin->header().tabBounds()[(size_t) tab];
            clickApp (cell.getCentre());
            twin->selectTab (tab);

            ASSERT_TRUE (waitFor ([&]
            {
                return argbAt (appWindow(), cell.getCentreX(), 102) == ThemeColours::accent.getARGB();
            })) << "the tab was never chosen";
        }

        /** The /ai requests the stand-in received so far. */
        std::vector<AdviceRequest> adviceRequests() const
        {
            std::vector<AdviceRequest> asked;

            for (const auto& request : standIn.requests())
                if (request.method == "POST" && request.path == "/ai")
                    asked.push_back (AdviceRequest::of (request));

            return asked;
        }

        /** The answer to the request the app is about to send: waits until the request
            arrived (its answer held back), keeps the window as it is then, lets the answer
            go and waits until the chat filed it and the transcript shows it. Keeps the
            picture; false when any of it did not happen. */
        bool answerShown (int answersBefore, const juce::String& artefact)
        {
            if (! waitFor ([&] { return standIn.heldNow() == 1; }, answerLimitMs))
            {
                ADD_FAILURE() << artefact << ": no request reached the service";
                return false;
            }

            const auto waiting = appWindow();
            standIn.release();

            const bool filed = waitFor ([&] { return filedAnswers() > answersBefore; });
            const auto transcript = twin->getLocalArea (&ChatAccess::transcriptViewport (twin->chatPanel()),
                                                        ChatAccess::transcriptViewport (twin->chatPanel()).getLocalBounds());
            const bool shown = waitFor ([&] { return changedShare (waiting, appWindow(), transcript) > 0.005; });
            writeArtefact (appWindow(), artefact);

            EXPECT_TRUE (filed) << artefact << ": the answer was not filed";
            EXPECT_TRUE (shown) << artefact << ": the transcript does not show the answer";
            return filed && shown;
        }

        /** One Analyze in the current tab: the press, the capture in the app, the one
            request and its answer on screen. Returns the request. */
        AdviceRequest analyze (const juce::String& artefact)
        {
            const auto before = adviceRequests().size();
            const auto answersBefore = filedAnswers();

            clickAppControl (ChatAccess::analyzeButton (twin->chatPanel()));
            answerShown (answersBefore, artefact);

            const auto asked = adviceRequests();
            EXPECT_EQ (asked.size(), before + 1) << artefact << ": one request per Analyze";
            return asked.size() > before ? asked[before] : AdviceRequest {};
        }

        /** A typed question after the Analyze: one more request, answered, not refused. */
        AdviceRequest ask (const juce::String& question, const juce::String& artefact)
        {
            const auto before = adviceRequests().size();
            const auto answersBefore = filedAnswers();

            clickAppControl (ChatAccess::input (twin->chatPanel()));
            typeText (question);
            pressKey (0xff0d);   // Return
            answerShown (answersBefore, artefact);

            const auto asked = adviceRequests();
            EXPECT_EQ (asked.size(), before + 1) << artefact;
            return asked.size() > before ? asked[before] : AdviceRequest {};
        }

        /** The slot our Reader holds as the twin reads the user's block, or -1. */
        int readerSlot() const
        {
            for (int slot = 0; slot < 32; ++slot)
                if (twinProcessor->isChannelLive (slot) && twinProcessor->getChannelName (slot) == readerName)
                    return slot;

            return -1;
        }

        /** Opens the analysis window by the Spectrum button and waits until its Bands
            view stands the master's loudest band at full height: the master mark across
            that column at the plot's top edge, y 53, where nothing else is drawn. A
            master the engine never measured draws every mark flat at the bottom. Keeps
            the capture, closes the window by its x and returns the band, or -1. */
        int bandAtFullHeight()
        {
            clickAppControl (twin->header().spectrumButton());
            CapturedPixels place;

            if (! waitFor ([&]
                {
                    place = xServer().findViewableWindowNamed ("TONVO - Analysis");
                    return place.width >= 480 && place.height >= 340;
                }))
                return -1;

            // The Bands view at 480 x 340: seven columns of 456 / 7 px from x 12.
            const auto mark = blendedOver (ThemeColours::panel, ThemeColours::text.withAlpha ((juce::uint8) 140));
            const float columnWidth = 456.0f / 7.0f;
            juce::Image bands;
            int band = -1;

            waitFor ([&]
            {
                bands = captureScreen ({ place.x, place.y, 480, 340 });
                band = -1;

                for (int b = 0; b < 7 && band < 0; ++b)
                {
                    const float left = 12.0f + (float) b * columnWidth;
                    bool across = true;

                    for (int x = (int) std::ceil (left) + 1; x < (int) (left + columnWidth - 4.0f) - 1; ++x)
                        across = across && isCloseTo (bands.getPixelAt (x, 53), mark, 3);

                    band = across ? b : -1;
                }

                return band >= 0;
            });

            writeArtefact (captureScreen ({ place.x, place.y, place.width, place.height }), "standalone-analysis-window-bands");
            clickScreen ({ place.x + 468, place.y + 9 });   // the Bands view's x
            twin->closeAnalysisWindow();
            EXPECT_TRUE (waitFor ([&] { return xServer().findViewableWindowNamed ("TONVO - Analysis").width == 0; }))
                << "the analysis window did not close";
            return band;
        }

        /** The string value of a member of "v2_diagnostics.json". */
        static juce::String diagnostic (const char* name)
        {
            return dataFileJson ("v2_diagnostics.json").getProperty (name, {}).toString();
        }

        const fs::path caseFolder = TestSandbox::caseFolder();
        const fs::path home = std::getenv ("HOME");
        const fs::path playHeadFile = caseFolder / "play-head";
        const juce::String readerName = "Bass " + juce::String ((int) ::getpid());

        AdviceServiceStandIn standIn;
        std::unique_ptr<SharedPlayHead> playHead = SharedPlayHead::create (playHeadFile);
        std::unique_ptr<LiveInput> input;
        std::unique_ptr<PeerProcess> readerHost;
        std::unique_ptr<StandaloneApp> app;
        juce::Point<int> editorOrigin;

        std::unique_ptr<TonvoAudioProcessor> twinProcessor;
        std::unique_ptr<TonvoPluginEditor> twin;
    };
}

TEST_F (StandaloneSession, TheAppMeasuresAnalysesAndAnswersWhatItHears)
{
    startApp();
    ASSERT_FALSE (HasFatalFailure());
    ASSERT_TRUE (waitFor ([&] { return readerSlot() >= 0; })) << "the Reader never went live";
    writeArtefact (appWindow(), "standalone-session-start");

    // The master measures what the app hears: the Bands view's master marks stand on it.
    const int loudest = bandAtFullHeight();
    EXPECT_GE (loudest, 0) << "the Bands view's master marks are flat";
    EXPECT_LE (loudest, 2) << "the mix's loudest band is Sub, Mud or Box";

    // Mastering: the track plays six and a half seconds after the press, then the room
    // goes quiet and the silence gate ends the capture.
    chooseTab (EditorTab::mastering);
    ASSERT_FALSE (HasFatalFailure());
    input->playMusicFor (6.5);
    const auto mastering = analyze ("standalone-answer-mastering");
    EXPECT_EQ (mastering.kind, "analyze");
    EXPECT_EQ (mastering.route, "MASTERING_ANALYZE");
    EXPECT_EQ (diagnostic ("mastering_trigger"), "silence_gate");
    input->playMusic();

    const auto masteringQuestion = ask ("What should I fix first?", "standalone-answer-mastering-question");
    EXPECT_EQ (masteringQuestion.kind, "followup");
    EXPECT_EQ (masteringQuestion.route, "MASTERING_FOLLOWUP");
    EXPECT_EQ (masteringQuestion.question, "What should I fix first?");

    // Full Mix with the Reader beside it: the fixed window ends the capture.
    chooseTab (EditorTab::fullMix);
    ASSERT_FALSE (HasFatalFailure());
    const auto fullMix = analyze ("standalone-answer-full-mix");
    EXPECT_EQ (fullMix.route, "FULLMIX_ANALYZE");
    EXPECT_EQ (diagnostic ("mastering_trigger"), "fixed_window");
    EXPECT_GE (diagnostic ("recording_ms").getIntValue(), 15000);

    const auto fullMixQuestion = ask ("Which channel clashes with the bass?", "standalone-answer-full-mix-question");
    EXPECT_EQ (fullMixQuestion.route, "FULLMIX_FOLLOWUP");

    // Stems: the Reader's chip, then Analyze on its channel.
    chooseTab (EditorTab::stems);
    ASSERT_FALSE (HasFatalFailure());
    twin->refreshChips();
    const ChannelChip* chip = nullptr;

    for (auto& candidate : twin->chips().channelChips())
        if (candidate->isVisible() && candidate->name == readerName)
            chip = candidate.get();

    ASSERT_NE (chip, nullptr) << "the twin shows no chip for the Reader";
    const auto chipArea = twin->getLocalArea (chip, chip->getLocalBounds());
    const auto chipBefore = appWindow();
    clickApp ({ chipArea.getRight() - 12, chipArea.getCentreY() });   // beside the instrument label
    ASSERT_TRUE (waitFor ([&] { return changedShare (chipBefore, appWindow(), chipArea) > 0.05; }))
        << "the chip was never selected";

    const auto stem = analyze ("standalone-answer-stem");
    EXPECT_EQ (stem.route, "STEM_ANALYZE");
    EXPECT_EQ (diagnostic ("mastering_trigger"), "fixed_window");

    const auto stemQuestion = ask ("Is the bass too bright?", "standalone-answer-stem-question");
    EXPECT_EQ (stemQuestion.route, "STEM_FOLLOWUP");

    // Nothing but these six reached the service.
    EXPECT_EQ (adviceRequests().size(), 6u);

    // The app quits cleanly; its probe saw the transport running on every line.
    const auto status = app->quit (appLimit);
    ASSERT_TRUE (status.has_value()) << "the app did not quit";
    EXPECT_TRUE (WIFEXITED (*status) && WEXITSTATUS (*status) == 0) << "status " << *status;

    const auto probe = probeLinesOfFile ((fs::path (std::getenv ("XDG_RUNTIME_DIR")) / "TONVO" / "tonvo_v14_probe_main.txt").string());
    ASSERT_GT (probe.size(), 100u) << "a line every 66 ms for a minute";
    EXPECT_TRUE (std::all_of (probe.begin(), probe.end(), [] (const ProbeLine& line) { return line.play == 1; }))
        << "a probe line read play=0";
}
