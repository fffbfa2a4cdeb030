// The update offer: the message and card of a newer version, once per panel; the
// installer downloaded from the stand-in in the background, checked and saved under a
// name of our own in the Downloads folder; and the pages and folder handed to the
// desktop's opener, here a recording `xdg-open` first on PATH.

#include "tests/chat/AdviceClientTestSupport.h"
#include "tests/chat/CaptureRig.h"

#include <juce_cryptography/juce_cryptography.h>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sys/stat.h>

using tonvo::chat::ChatComponent;

using namespace tonvo::test;
using Reply = AdviceServiceStandIn::Reply;
namespace chat = tonvo::chat;
namespace fs = std::filesystem;
using State = ChatComponent::UpdateOverlay::UpdateOverlayState;

namespace
{
    // 2,000,000 bytes lies above 1 MiB (1,048,576), so a body of this size passes the size check
    // and a row or test can fail it for one other reason alone.
    constexpr std::size_t twoMegabytes = 2 * 1000 * 1000;

    // The iterator also yields names that begin with a dot, so a forgotten hidden temporary file
    // shows up here too. Directory order is unspecified, hence the sort before lists are compared.
    std::vector<std::string> namesIn (const fs::path& folder)
    {
        std::vector<std::string> names;

        for (const auto& entry : fs::directory_iterator (folder))
            names.push_back (entry.path().filename().string());

        std::sort (names.begin(), names.end());
        return names;
    }

    // Uses the steady clock, so a change of the system time can't spoil a measurement. The result
    // keeps its fraction of a millisecond.
    double millisecondsOf (const std::function<void()>& work)
    {
        const auto start = std::chrono::steady_clock::now();
        work();
        return std::chrono::duration<double, std::milli> (std::chrono::steady_clock::now() - start).count();
    }

    class UpdateOffer : public testing::Test
    {
    protected:
        void SetUp() override
        {
            ASSERT_TRUE (standIn.start());
            downloads = TestSandbox::caseFolder() / "home" / "Downloads";
            ASSERT_EQ (juce::File ("~").getFullPathName().toStdString(), (TestSandbox::caseFolder() / "home").string());
            fs::create_directories (downloads);
            rig.emplace();
        }

        void TearDown() override
        {
            rig.reset();
            pumpMessagesUntil ([] { return tonvo::platform::BackgroundJobs::shared()->runningCount() == 0; });
        }

        // Both accessors look the panel up on each call. makePanel() puts a new one in the rig, so
        // a reference kept across it would belong to the old panel.
        ChatComponent& chat() { return *rig->chat; }
        ChatComponent::UpdateOverlay& card() { return ChatAccess::updateOverlay (chat()); }

        // An empty path leaves the installer address empty, which turns the card into a link to
        // the page; notice ({}) is the short form of that. The last field, left empty here, is the
        // digest, and a download without one is still accepted.
        chat::UpdateNotice notice (const std::string& installerPath = "/installer") const
        {
            return { "0.9.0", "Faster.", "https://example.com/update",
                     installerPath.empty() ? juce::String() : juce::String (standIn.url() + installerPath), {} };
        }

        /** Offers the notice and presses DOWNLOAD NOW. */
        void offerAndDownload (const chat::UpdateNotice& offered)
        {
            // Receiving only hands the notice over; the message and card appear at the next
            // refreshSidePanels(), so the two calls go in this order.
            chat().receiveAnnouncements ({ .update = offered });
            chat().refreshSidePanels();
            ASSERT_TRUE (card().isVisible());
            // Calling onClick directly runs the handler before the line returns, so a test can
            // check the downloading state at once. triggerClick() would only post a message and
            // need pumping.
            card().downloadButton.onClick();
        }

        /** Runs the 700 ms step until the download has ended. */
        void pollUntilFinished()
        {
            // Each turn runs the step by hand instead of waiting for the timer. The step is also
            // what takes over a finished transfer and clears the task, so a null task means the
            // card already shows its final state.
            ASSERT_TRUE (pumpMessagesUntil ([this]
            {
                chat().refreshSidePanels();
                return chat().announcements().downloadTask() == nullptr;
            }, 30000));
        }

        AdviceServiceStandIn standIn;
        fs::path downloads;
        std::optional<ChatPanelRig> rig;
    };
}

//==============================================================================
TEST_F (UpdateOffer, OnlyAnotherVersionIsOfferedWithItsMessageAndCardOncePerPanel)
{
    // The same version never offers, whatever the step is called.
    chat().receiveAnnouncements ({ .update = chat::UpdateNotice { "0.8.5", "Faster.", "https://example.com/update", {}, {} } });
    chat().refreshSidePanels();
    chat().refreshSidePanels();
    EXPECT_FALSE (chat().announcements().updateNoticeShown());
    EXPECT_FALSE (card().isVisible());
    EXPECT_TRUE (rig->messages().empty());

    // An older one does: there is no ordering of versions.
    auto older = chat().announcements().updateNotice();
    older.version = "0.8.4";
    chat().receiveAnnouncements ({ .update = older });
    chat().refreshSidePanels();
    EXPECT_TRUE (card().isVisible());
    EXPECT_EQ (card().title, "TONVO 0.8.4 is ready. You have 0.8.5.");

    // The conversation is the processor's: a new panel shows the old offer again.
    rig->makePanel();
    // Counted after the new panel is made, so the older offer still in the conversation is not
    // mistaken for the new message.
    const auto before = rig->messages().size();
    chat().receiveAnnouncements ({ .update = notice ({}) });
    chat().refreshSidePanels();

    const auto messages = rig->messages();
    ASSERT_EQ (messages.size(), before + 1);
    EXPECT_EQ (messages.back().text, "A new TONVO version is available: 0.9.0 (you have 0.8.5).\nWhat's new: Faster.\n"
                                 "Download: https://example.com/update\nClose your DAW before running the installer.");
    EXPECT_FALSE (messages.back().isUser);
    EXPECT_EQ (card().title, "TONVO 0.9.0 is ready. You have 0.8.5.");
    EXPECT_EQ (card().notes, "Faster.");
    // notice ({}) carries no installer address, so the button leads to the page and there is no
    // file to show yet.
    EXPECT_FALSE (card().hasDirectInstaller);
    EXPECT_EQ (card().downloadButton.getButtonText(), "OPEN DOWNLOAD PAGE");
    EXPECT_TRUE (card().downloadButton.isVisible());
    EXPECT_FALSE (card().fileButton.isVisible());
    EXPECT_EQ (card().laterButton.getButtonText(), "LATER");
    EXPECT_EQ (card().getParentComponent(), &rig->window) << "over the whole window";

    // Once per panel: a later notice and more steps add nothing.
    card().laterButton.onClick();
    EXPECT_FALSE (card().isVisible());
    // This notice differs in version and has an installer, so neither a newer number nor a direct
    // download reopens the offer on the same panel.
    auto later = notice();
    later.version = "1.0.0";
    chat().receiveAnnouncements ({ .update = later });
    chat().refreshSidePanels();
    EXPECT_EQ (rig->messages().size(), before + 1);
    EXPECT_FALSE (card().isVisible());

    // A new panel offers again, with its installer this time; no notes, no notes line.
    rig->makePanel();
    later.notes = {};
    chat().receiveAnnouncements ({ .update = later });
    chat().refreshSidePanels();
    EXPECT_EQ (rig->messages().back().text, "A new TONVO version is available: 1.0.0 (you have 0.8.5).\n"
                                       "Download: https://example.com/update\nClose your DAW before running the installer.");
    EXPECT_EQ (card().downloadButton.getButtonText(), "DOWNLOAD NOW");
    EXPECT_TRUE (card().hasDirectInstaller);
}

// Each row changes one thing about an otherwise acceptable reply, so a failure points to a single
// check. The extension comes from the first bytes: MZ gives .exe, xar! gives .pkg, and the address
// plays no part.
TEST_F (UpdateOffer, OnlyAFileThatPassesEveryCheckIsKeptAndItIsNamedByItsType)
{
    const auto good = AdviceServiceStandIn::installerBytes (twoMegabytes, "MZ");
    // JUCE writes hex digests in lower case. Raising the announced one to upper case makes the row
    // pass only if the comparison ignores case.
    const auto goodDigest = juce::SHA256 (good.data(), good.size()).toHexString().toUpperCase();

    struct Row
    {
        const char* what;
        Reply reply;
        juce::String sha256;
        const char* savedName;   // nullptr: fails and leaves nothing
    };

    // The size limit is exclusive: 900,000 and exactly 1,048,576 bytes are refused, 2,000,000 are
    // accepted. The rows below it use the larger size so that size never decides them.
    const Row rows[] = {
        { "900 KB", Reply::file (AdviceServiceStandIn::installerBytes (900 * 1000, "MZ")), {}, nullptr },
        { "exactly 1 MiB", Reply::file (AdviceServiceStandIn::installerBytes (1024 * 1024, "MZ")), {}, nullptr },
        { "2 MB beginning PK", Reply::file (AdviceServiceStandIn::installerBytes (twoMegabytes, "PK")), {}, nullptr },
        { "2 MB beginning MZ", Reply::file (good), {}, "TONVO_Setup.exe" },
        { "2 MB beginning xar!", Reply::file (AdviceServiceStandIn::installerBytes (twoMegabytes, "xar!")), {},
          "TONVO_Setup.pkg" },
        { "the announced digest, in upper case", Reply::file (good), goodDigest, "TONVO_Setup.exe" },
        { "another digest", Reply::file (good), juce::String::repeatedString ("0", 64), nullptr },
        { "no Content-Length", Reply::file (good, false), {}, "TONVO_Setup.exe" },
        { "an error page with the bytes", [&] { auto r = Reply::file (good); r.status = 404; return r; }(), {}, nullptr },
        { "cut short of its length", [&] { auto r = Reply::file (good); r.headers.push_back ({ "Content-Length", "3000000" });
                                           // The header promises 3,000,000 bytes and the body has
                                           // 2,000,000. What arrives starts with MZ and is large
                                           // enough, so only the comparison with the announced
                                           // length can refuse it.
                                           r.kind = Reply::Kind::withoutLength; return r; }(), {}, nullptr },
    };

    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.what);
        // An offer appears once per panel, so each row needs a fresh one; otherwise the card would
        // stay hidden and the download would never start.
        rig->makePanel();
        standIn.script ("/installer", { row.reply });

        auto offered = notice();
        offered.installerSha256 = row.sha256;
        offerAndDownload (offered);
        // Checked before any message is pumped: the press itself must change the state, not the
        // next step.
        ASSERT_EQ (card().state, State::downloading);
        pollUntilFinished();

        if (row.savedName == nullptr)
        {
            EXPECT_EQ (card().state, State::failed);
            EXPECT_EQ (card().fileButton.getButtonText(), "OPEN UPDATE PAGE");
            EXPECT_TRUE (card().fileButton.isVisible());
            EXPECT_EQ (card().laterButton.getButtonText(), "LATER");
            EXPECT_TRUE (namesIn (downloads).empty()) << "the failed download is deleted";
            continue;
        }

        const auto saved = downloads / row.savedName;
        EXPECT_EQ (card().state, State::downloaded);
        EXPECT_EQ (card().savedTo, juce::String ("Saved to: ") + saved.string());
        EXPECT_EQ (card().fileButton.getButtonText(), "SHOW FILE");
        EXPECT_EQ (card().laterButton.getButtonText(), "CLOSE");
        EXPECT_FALSE (card().downloadButton.isVisible());
        // Comparing the whole listing also proves that the temporary file is gone, not merely that
        // the final name exists.
        EXPECT_EQ (namesIn (downloads), std::vector<std::string> { row.savedName });
        EXPECT_EQ (fileBytes (saved).size(), twoMegabytes);
        // Left in place, this file would make the next good row save as TONVO_Setup-2.exe and the
        // next failing row find a folder that isn't empty.
        fs::remove (saved);
    }
}

TEST_F (UpdateOffer, NameTakenOrALinkPlantedThereIsLeftAloneAndTheFileTakesTheNextNumber)
{
    const auto bytes = AdviceServiceStandIn::installerBytes (twoMegabytes, "MZ");
    standIn.script ("/installer", { Reply::file (bytes) });

    { std::ofstream (downloads / "TONVO_Setup.exe") << "mine"; }
    // Nothing is created at the target, so the link dangles. A test for existence that follows
    // links would call the -2 name free, which is the case this sets up.
    const auto target = TestSandbox::caseFolder() / "outside" / "planted.exe";
    fs::create_symlink (target, downloads / "TONVO_Setup-2.exe");

    offerAndDownload (notice());
    pollUntilFinished();

    EXPECT_EQ (card().state, State::downloaded);
    EXPECT_EQ (fileBytes (downloads / "TONVO_Setup.exe"), "mine");
    // is_symlink() looks at the entry itself, so this fails if the link was replaced by a regular
    // file, even one with the right bytes.
    EXPECT_TRUE (fs::is_symlink (downloads / "TONVO_Setup-2.exe"));
    EXPECT_FALSE (fs::exists (target)) << "the planted link was followed";
    EXPECT_EQ (fileBytes (downloads / "TONVO_Setup-3.exe"), bytes);
    // The hyphen sorts before the full stop in ASCII, so the numbered names come ahead of the
    // plain one.
    EXPECT_EQ (namesIn (downloads), (std::vector<std::string> { "TONVO_Setup-2.exe", "TONVO_Setup-3.exe", "TONVO_Setup.exe" }));
}

TEST_F (UpdateOffer, RedirectsAreFollowedByOurLoopOnlyToAddressesThatPassTheRules)
{
    const auto bytes = AdviceServiceStandIn::installerBytes (twoMegabytes, "MZ");
    const auto port = std::to_string (standIn.port());
    standIn.script ("/installer", { Reply::file (bytes) });

    struct Row
    {
        const char* what;
        // The first pair's path is the address that is offered. An empty second part stands for a
        // 302 reply that carries no Location header.
        std::vector<std::pair<std::string, std::string>> hops;   // path and where it sends on
        bool passes;
    };

    // The relative "b" is resolved against /a and becomes /b. Five redirects are the most that are
    // followed: /h1 to /h5 reach the installer, while the /s chain needs a sixth and fails.
    const Row rows[] = {
        { "relative, then absolute on loopback", { { "/a", "b" }, { "/b", standIn.url() + "/installer" } }, true },
        { "five hops", { { "/h1", "/h2" }, { "/h2", "/h3" }, { "/h3", "/h4" }, { "/h4", "/h5" }, { "/h5", "/installer" } }, true },
        { "six hops", { { "/s1", "/s2" }, { "/s2", "/s3" }, { "/s3", "/s4" }, { "/s4", "/s5" }, { "/s5", "/s6" },
                        { "/s6", "/installer" } }, false },
        { "to plain http off loopback", { { "/off", "http://0x7f000001:" + port + "/installer" } }, false },
        { "to a file", { { "/file", "file:///etc/passwd" } }, false },
        { "without a Location", { { "/none", "" } }, false },
    };

    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.what);
        rig->makePanel();

        for (const auto& [path, location] : row.hops)
            standIn.script (path, { location.empty() ? Reply::json (302, "{}") : Reply::redirect (location) });

        const int before = standIn.requestCount();
        offerAndDownload (notice (row.hops.front().first));
        pollUntilFinished();

        EXPECT_EQ (card().state, row.passes ? State::downloaded : State::failed);
        const auto requests = standIn.requests();
        const bool installerAsked = std::any_of (requests.begin() + before, requests.end(),
                                                 [] (const auto& r) { return r.path == "/installer"; });
        // A refused chain must stop before the installer is requested. Fetching the file and then
        // throwing it away would also end in the failed state, but would not pass here.
        EXPECT_EQ (installerAsked, row.passes);

        // The names are collected before the first removal, so no folder is changed while it is
        // being iterated.
        for (const auto& name : namesIn (downloads))
            fs::remove (downloads / name);
    }
}

TEST_F (UpdateOffer, TheStepShowsProgressOnlyWithALengthAndNeverWaitsForTheTransfer)
{
    const auto bytes = AdviceServiceStandIn::installerBytes (twoMegabytes, "MZ");

    for (const bool withLength : { true, false })
    {
        SCOPED_TRACE (withLength ? "with a length" : "without");
        rig->makePanel();
        // In pieces of 262,144 bytes the body takes eight, which gives the step several chances to
        // run while the transfer is under way.
        standIn.script ("/installer", { Reply::trickled (Reply::file (bytes, withLength), 256 * 1024, 40) });
        offerAndDownload (notice());

        // A negative progress means the total is unknown. Values of exactly 0 or 1 end the "only
        // unknown" case but don't count as a fraction, so the first flag needs a true in-between
        // reading.
        bool sawFraction = false;
        bool sawOnlyUnknown = true;

        ASSERT_TRUE (pumpMessagesUntil ([&]
        {
            chat().refreshSidePanels();

            // Asked before the state is checked, because the step just run may have finished the
            // download and moved the card on from downloading.
            if (chat().announcements().downloadTask() == nullptr)
                return true;

            EXPECT_EQ (card().state, State::downloading);

            if (card().progress >= 0.0f)
            {
                sawOnlyUnknown = false;
                sawFraction = sawFraction || (card().progress > 0.0f && card().progress < 1.0f);
            }

            return false;
        }, 30000));

        EXPECT_EQ (card().state, State::downloaded);
        EXPECT_EQ (sawFraction, withLength);
        EXPECT_EQ (sawOnlyUnknown, ! withLength) << "\"Downloading...\" until the end";

        for (const auto& name : namesIn (downloads))
            fs::remove (downloads / name);
    }

    // A GET the stand-in holds: neither the button nor the step waits for it.
    rig->makePanel();
    standIn.script ("/installer", { Reply::held (Reply::file (bytes)) });
    chat().receiveAnnouncements ({ .update = notice() });
    chat().refreshSidePanels();
    EXPECT_LT (millisecondsOf ([&] { card().downloadButton.onClick(); }), 250.0);
    // Waiting until the request is held makes sure the five timed steps below run with a transfer
    // really pending, not before it has begun.
    ASSERT_TRUE (pumpMessagesUntil ([&] { return standIn.heldNow() == 1; }));

    for (int i = 0; i < 5; ++i)
        EXPECT_LT (millisecondsOf ([&] { chat().refreshSidePanels(); }), 250.0);

    EXPECT_EQ (card().state, State::downloading);
    // No reply has come yet, so there is no length and the progress stays negative.
    EXPECT_LT (card().progress, 0.0f);

    standIn.release();
    pollUntilFinished();
    EXPECT_EQ (card().state, State::downloaded);
}

TEST_F (UpdateOffer, AHiddenCardStillFinishesAndAPanelDestroyedMidDownloadLeavesNoPartialFile)
{
    const auto bytes = AdviceServiceStandIn::installerBytes (twoMegabytes, "MZ");
    standIn.script ("/installer", { Reply::held (Reply::file (bytes)) });

    offerAndDownload (notice());
    ASSERT_TRUE (pumpMessagesUntil ([&] { return standIn.heldNow() == 1; }));
    // triggerClick() posts its click as a message, so the card hides only after the pump on the
    // next line.
    card().laterButton.triggerClick();
    ASSERT_TRUE (pumpMessagesUntil ([&] { return ! card().isVisible(); }));

    standIn.release();
    pollUntilFinished();
    EXPECT_EQ (card().state, State::downloaded);
    EXPECT_FALSE (card().isVisible()) << "the card stays hidden";
    // The polling above ran the step again after the card was hidden, and none of those runs added
    // a message.
    EXPECT_EQ (rig->messages().size(), 1u) << "no second offer";
    EXPECT_TRUE (rig->messages()[0].text.contains ("Download: https://example.com/update"));

    // Mid-way, with part of the file in its hidden temporary file, the panel goes.
    fs::remove (downloads / "TONVO_Setup.exe");
    rig->makePanel();
    standIn.script ("/installer", { Reply::trickled (Reply::file (bytes), 64 * 1024, 100) });
    offerAndDownload (notice());

    ASSERT_TRUE (pumpMessagesUntil ([&]
    {
        const auto names = namesIn (downloads);
        // All three conditions together catch the transfer part way: bytes have arrived, one file
        // exists, and its name starts with the hidden prefix. rfind with position 0 tests the
        // beginning only.
        return chat().announcements().downloadTask()->bytesReceived() > 0 && names.size() == 1 && names[0].rfind (".TONVO_Setup-", 0) == 0;
    }, 30000));

    struct stat info {};
    ASSERT_EQ (::stat ((downloads / namesIn (downloads)[0]).c_str(), &info), 0);
    // The mask drops the file type bits from the mode. 0600 is read and write for the owner and
    // nothing for anyone else.
    EXPECT_EQ (info.st_mode & 0777, 0600u) << "the temporary file is ours alone";

    rig->closePanel();
    // Looked at straight after closing, with no pumping in between, so the removal has to be
    // complete when closePanel() returns.
    EXPECT_TRUE (namesIn (downloads).empty()) << "a partial file outlived the panel";
    rig->openPanel();
}

//==============================================================================
namespace
{
    /** A recording `xdg-open` first on PATH: each call writes its arguments, each
        followed by a NUL byte, into a file of its own. */
    class RecordedOpener : public UpdateOffer
    {
    protected:
        void SetUp() override
        {
            UpdateOffer::SetUp();
            const auto bin = TestSandbox::caseFolder() / "bin";
            records = TestSandbox::caseFolder() / "opened";
            fs::create_directories (bin);
            fs::create_directories (records);

            const auto script = bin / "xdg-open";
            // The shell's printf repeats its format for each argument, and NUL can't occur inside
            // one, so spaces, quotes and newlines survive. $$ is the process number, which keeps
            // calls apart. The temporary stream closes at the end of the statement, so the script
            // is complete before it can be run.
            std::ofstream (script) << "#!/bin/sh\nprintf '%s\\0' \"$@\" > \"" << records.string() << "/call-$$\"\n";
            // Without the execute bit a PATH search would pass over this script and could reach
            // the desktop's real opener.
            fs::permissions (script, fs::perms::owner_all);

            // The folder is put in front and the old PATH kept behind it, so this script wins
            // while other programs can still be found.
            path.emplace ("PATH", (bin.string() + ":" + std::getenv ("PATH")).c_str());
        }

        /** The argument lists of every call once every started opener has ended. */
        std::vector<std::vector<std::string>> calls()
        {
            EXPECT_TRUE (pumpMessagesUntil ([] { return tonvo::platform::BackgroundJobs::shared()->runningCount() == 0; }));
            std::vector<std::vector<std::string>> all;

            // Files come in no particular order, so the lists don't show which call was made
            // first.
            for (const auto& entry : fs::directory_iterator (records))
            {
                const auto bytes = fileBytes (entry.path());
                std::vector<std::string> arguments;

                // Cuts at each NUL: for "a", NUL, "bc", NUL it takes "a" from 0, continues at 2,
                // takes "bc" and stops at 5, the size. It relies on the script ending every
                // argument with a NUL.
                for (std::size_t start = 0; start < bytes.size();)
                {
                    const auto end = bytes.find ('\0', start);
                    arguments.push_back (bytes.substr (start, end - start));
                    start = end + 1;
                }

                all.push_back (arguments);
            }

            return all;
        }

        /** Waits for the n-th call's record. */
        bool awaitCalls (std::size_t n)
        {
            return pumpMessagesUntil ([&]
            {
                std::size_t count = 0;

                for ([[maybe_unused]] const auto& entry : fs::directory_iterator (records))
                    ++count;

                // The shell creates the record before printf fills it, so the count alone could be
                // reached with an empty file. Waiting for the jobs as well means the contents are
                // complete.
                return count >= n && tonvo::platform::BackgroundJobs::shared()->runningCount() == 0;
            });
        }

        fs::path records;
        std::optional<ScopedVariable> path;
    };
}

TEST_F (RecordedOpener, ThePageGoesAsOneArgumentWithItsQuotesAndShellSignsIntact)
{
    const std::string page = R"(https://example.com/update?a="b";c=$(touch pwned)&d='e'`id`)";
    auto offered = notice ({});
    offered.pageUrl = page;
    chat().receiveAnnouncements ({ .update = offered });
    chat().refreshSidePanels();

    card().downloadButton.onClick();
    EXPECT_FALSE (card().isVisible()) << "the page opens instead and the card goes";
    ASSERT_TRUE (awaitCalls (1));

    EXPECT_EQ (calls(), (std::vector<std::vector<std::string>> { { page } }));
    // Had a shell expanded the address, the touch inside it would have left this file in the
    // working folder or the sandbox.
    EXPECT_FALSE (fs::exists ("pwned"));
    EXPECT_FALSE (fs::exists (TestSandbox::caseFolder() / "pwned"));
}

TEST_F (RecordedOpener, PagesThatAreNotHttpsAreNotOpened)
{
    for (const char* page : { "http://example.com/update", "file:///etc/passwd", "javascript:alert(1)", "https://",
                              "-https://example.com" })
    {
        rig->makePanel();
        auto offered = notice ({});
        offered.pageUrl = page;
        chat().receiveAnnouncements ({ .update = offered });
        chat().refreshSidePanels();
        card().downloadButton.onClick();
        // The button and this method are separate ways to the page, so both are tried with each
        // refused address.
        chat().showUpdateFileOrPage();
    }

    // One that is, last: once its call is in, every earlier one would be too.
    rig->makePanel();
    chat().receiveAnnouncements ({ .update = notice ({}) });
    chat().refreshSidePanels();
    chat().showUpdateFileOrPage();
    ASSERT_TRUE (awaitCalls (1));
    // Exactly one record is expected, so a single refused address that got through would add a
    // list and fail the comparison.
    EXPECT_EQ (calls(), (std::vector<std::vector<std::string>> { { "https://example.com/update" } }));
}

TEST_F (RecordedOpener, ShowFileOpensTheDownloadFolderAndAFailureOpensTheUpdatePage)
{
    standIn.script ("/installer", { Reply::file (AdviceServiceStandIn::installerBytes (twoMegabytes, "MZ")) });
    offerAndDownload (notice());
    pollUntilFinished();
    ASSERT_EQ (card().state, State::downloaded);

    card().fileButton.triggerClick();
    ASSERT_TRUE (awaitCalls (1));
    // The argument is the folder, not the saved file.
    EXPECT_EQ (calls(), (std::vector<std::vector<std::string>> { { downloads.string() } }));

    // Emptied so that awaitCalls (1) counts only the second click. The folder must be made again
    // because the script's redirection can't create it.
    fs::remove_all (records);
    fs::create_directories (records);
    rig->makePanel();
    // Nine bytes fall far below the size limit, so the download fails and the same button now
    // leads to the page.
    standIn.script ("/installer", { Reply::file ("too small") });
    offerAndDownload (notice());
    pollUntilFinished();
    ASSERT_EQ (card().state, State::failed);

    card().fileButton.triggerClick();
    ASSERT_TRUE (awaitCalls (1));
    EXPECT_EQ (calls(), (std::vector<std::vector<std::string>> { { "https://example.com/update" } }));
}

TEST_F (UpdateOffer, TheDownloadsFolderIsTheUsersDirectorySettingElseDownloadsElseTheDesktop)
{
    const auto home = TestSandbox::caseFolder() / "home";
    const auto chosen = home / "Fetched Files";
    fs::create_directories (chosen);
    fs::create_directories (home / ".config");

    // The wanted entry comes after a comment and another key, has $HOME to expand and a space in
    // its name, so the reader must cope with all of these.
    std::ofstream (home / ".config" / "user-dirs.dirs") << "# written by xdg-user-dirs-update\n"
                                                          "XDG_DESKTOP_DIR=\"$HOME/Desktop\"\n"
                                                          "XDG_DOWNLOAD_DIR=\"$HOME/Fetched Files\"\n";
    EXPECT_EQ (chat::downloadsFolder().getFullPathName().toStdString(), chosen.string());

    // The setting still names this folder, but it no longer exists, so the choice falls back to
    // Downloads. The folders are looked up afresh on each call; a remembered answer would fail
    // here.
    fs::remove (chosen);
    EXPECT_EQ (chat::downloadsFolder().getFullPathName().toStdString(), downloads.string());

    fs::remove (downloads);
    EXPECT_EQ (chat::downloadsFolder(), juce::File::getSpecialLocation (juce::File::userDesktopDirectory));
}
