// What the advice service announces beside its answers: the members of a successful
// reply as the client reads them, the notice shown once per panel, and the tolerance
// document fetched from the stand-in, proved, backed up, installed and loaded.

#include "tests/chat/AdviceClientTestSupport.h"
#include "tests/chat/CaptureRig.h"

#include "chat/client/AdviceReplies.h"
#include "chat/client/ServiceAnnouncements.h"
#include "chat/client/ToleranceDownload.h"
#include "evidence/tolerances/GenreToleranceStore.h"
#include "evidence/tolerances/ToleranceCodec.h"
#include "platform/UserFolders.h"
#include "platform/Utf8Text.h"

#include <juce_cryptography/juce_cryptography.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

using tonvo::evidence::GenreToleranceStore;

using namespace tonvo::test;
using Reply = AdviceServiceStandIn::Reply;
using tonvo::processor::SettingsStore;
namespace chat = tonvo::chat;
namespace fs = std::filesystem;
namespace keys = tonvo::processor::settings;

namespace
{
    /** The store goes back to the built-in document after every case. */
    const bool storeReset = []
    {
        // The initialiser exists for this call alone, which registers the hook once for the whole
        // run; the constant's value has no meaning.
        TestSandbox::addResetHook ([] { GenreToleranceStore::instance().load(); });
        return true;
    }();

    chat::ServiceAnnouncements announcementsOf (const std::string& members)
    {
        return chat::ServiceAnnouncements::of (chat::AdviceReplies::parse ("{" + members + "}"));
    }

    std::string digestOf (const std::string& bytes)
    {
        return juce::SHA256 (bytes.data(), bytes.size()).toHexString().toStdString();
    }

    std::string upperCase (std::string text)
    {
        // The cast is needed because toupper is undefined for negative values, which a plain char
        // can hold.
        for (auto& c : text)
            c = (char) std::toupper ((unsigned char) c);

        return text;
    }

    /** A tolerance document in its stored form whose stem types name it. */
    std::string storedDocument (const std::string& stemType)
    {
        // The document holds one stem type with a single alias. Once the store has loaded it, the
        // type's name appears in stemTypeNames(), which is how the tests tell which document is in
        // use.
        const auto stored = tonvo::evidence::ToleranceCodec::encode (R"({"stem_type_aliases":{")" + stemType
                                                                     + R"(":["zither"]}})");
        return std::string (stored.begin(), stored.end());
    }

    fs::path dataFolder() { return *tonvo::platform::UserFolders::applicationData(); }

    void writeFile (const fs::path& file, const std::string& bytes)
    {
        fs::create_directories (file.parent_path());
        // The temporary stream closes at the end of the statement, so the bytes are complete when
        // the caller goes on. Binary mode keeps them exactly as given, which the digests rely on.
        std::ofstream (file, std::ios::binary) << bytes;
    }

    // The size is inserted without quotes, so a caller decides its JSON type: 100 gives a number,
    // "\"100\"" a text and 1.5 a fraction. Left empty, the member is missing altogether.
    std::string toleranceMembers (const std::string& version, const std::string& url, const std::string& sha256,
                                  const std::string& size = {})
    {
        return R"("tonvo_tolerances":{"version":")" + version + R"(","url":")" + url + R"(","sha256":")" + sha256 + "\""
               + (size.empty() ? std::string() : R"(,"size":)" + size) + "}";
    }
}

//==============================================================================
TEST (ServiceAnnouncements, MembersAreUsedOnlyWithTheirTypesAndAddressesThatPassTheClientsRules)
{
    const auto digest = std::string (64, 'a');

    // The expected address is compared only in rows that expect a notice, so the others leave it
    // empty.
    struct Row
    {
        const char* what;
        std::string members;
        bool notice;
        const char* noticeUrl;
        bool tolerancesUsable;
    };

    const Row rows[] = {
        { "nothing announced", R"("id":1)", false, "", false },
        { "notice with an https url", R"("tonvo_notice":{"text":"Hi","url":"https://example.com/n"})", true,
          "https://example.com/n", false },
        { "notice url on plain http off this computer", R"("tonvo_notice":{"text":"Hi","url":"http://example.com/n"})",
          true, "", false },
        { "notice url a file", R"("tonvo_notice":{"text":"Hi","url":"file:///etc/passwd"})", true, "", false },
        { "notice text a number", R"("tonvo_notice":{"text":7})", false, "", false },
        { "notice not an object", R"("tonvo_notice":"Hi")", false, "", false },
        { "tolerances complete", toleranceMembers ("t2", "https://example.com/t.dat", digest, "100"), false, "", true },
        { "tolerances without size", toleranceMembers ("t2", "https://example.com/t.dat", digest), false, "", true },
        { "tolerances on loopback http", toleranceMembers ("t2", "http://127.0.0.1:9/t.dat", digest), false, "", true },
        { "tolerance digest of 63", toleranceMembers ("t2", "https://example.com/t.dat", std::string (63, 'a')), false,
          "", false },
        { "tolerance digest of 65", toleranceMembers ("t2", "https://example.com/t.dat", std::string (65, 'a')), false,
          "", false },
        { "tolerance digest not hex", toleranceMembers ("t2", "https://example.com/t.dat", std::string (64, 'g')),
          false, "", false },
        { "tolerance url empty", toleranceMembers ("t2", "", digest), false, "", false },
        { "tolerance url plain http", toleranceMembers ("t2", "http://example.com/t.dat", digest), false, "", false },
        { "tolerance size a text", toleranceMembers ("t2", "https://example.com/t.dat", digest, "\"100\""), false, "",
          false },
        { "tolerance size a fraction", toleranceMembers ("t2", "https://example.com/t.dat", digest, "1.5"), false, "",
          false },
        { "tolerance version a number", R"("tonvo_tolerances":{"version":2,"url":"https://example.com/t.dat","sha256":")"
                                        + digest + "\"}", false, "", false },
    };

    for (const auto& row : rows)
    {
        const auto announced = announcementsOf (row.members);
        EXPECT_EQ (announced.notice.has_value(), row.notice) << row.what;

        if (announced.notice)
        {
            EXPECT_EQ (announced.notice->url, juce::String (row.noticeUrl)) << row.what;
        }

        // Tolerances that are absent and tolerances that are present but not usable count alike
        // here; the table does not tell them apart.
        EXPECT_EQ (announced.tolerances.has_value() && announced.tolerances->usable, row.tolerancesUsable) << row.what;
    }
}

TEST (ServiceAnnouncements, TextsAreCappedAndRepairedAndAnUnreadableDigestDropsTheInstaller)
{
    // The text has 3003 characters: "a", half of a surrogate pair written as a JSON escape, "b"
    // and 3000 times "x". It is therefore both broken and longer than the cap, and the length
    // check expects the cap exactly.
    const auto announced = announcementsOf (R"("tonvo_notice":{"text":"a\ud800b)" + std::string (3000, 'x') + R"("},)"
                                            R"("tonvo_update":{"version":"0.9.0","notes":"N","page_url":"ftp://example.com/u",)"
                                            R"("installer_url":"https://example.com/i.exe","installer_sha256":"12"})");
    ASSERT_TRUE (announced.notice);
    EXPECT_EQ (announced.notice->text.length(), chat::ServiceAnnouncements::maxTextLength);
    const auto utf8 = announced.notice->text.toStdString();
    EXPECT_TRUE (tonvo::platform::Utf8Text::isValid (utf8));
    // rfind with position 0 tests for a prefix. The three bytes after "a" are U+FFFD in UTF-8.
    EXPECT_EQ (utf8.rfind ("a\xef\xbf\xbd", 0), 0u) << "the lone surrogate is replaced";

    // The update itself survives although both of its addresses are dropped, so a newer version
    // can still be announced.
    ASSERT_TRUE (announced.update);
    EXPECT_EQ (announced.update->version, "0.9.0");
    EXPECT_EQ (announced.update->pageUrl, "") << "only https (and loopback http) addresses are kept";
    EXPECT_EQ (announced.update->installerUrl, "") << "a digest that proves nothing means no download";

    const auto good = announcementsOf (R"("tonvo_update":{"version":"0.9.0","installer_url":"https://example.com/i.exe",)"
                                       R"("installer_sha256":")" + std::string (64, 'F') + "\"}");
    ASSERT_TRUE (good.update);
    EXPECT_EQ (good.update->installerUrl, "https://example.com/i.exe");
    // The digest is kept in the letter case in which it was sent, so whoever compares it must
    // ignore case.
    EXPECT_EQ (good.update->installerSha256, juce::String (std::string (64, 'F')));

    // Without a version there is no update at all, whatever else the member holds.
    EXPECT_FALSE (announcementsOf (R"("tonvo_update":{"notes":"no version"})").update);
}

TEST (ServiceAnnouncements, TheReadLimitIsTwiceTheSizeOrFourMebibytesAndNeverAboveSixteen)
{
    using chat::ToleranceDownload;
    // A size of zero or less counts as not given and gets the fixed limit. That limit is not a
    // minimum: a given size of 1000 yields just 2000.
    EXPECT_EQ (ToleranceDownload::readLimit (0), 4u * 1024u * 1024u);
    EXPECT_EQ (ToleranceDownload::readLimit (-5), 4u * 1024u * 1024u);
    EXPECT_EQ (ToleranceDownload::readLimit (1000), 2000u);
    // Twice 8 MiB is exactly the upper bound, the largest size for which doubling still holds.
    EXPECT_EQ (ToleranceDownload::readLimit (8 * 1024 * 1024), 16u * 1024u * 1024u);
    // Twice this value does not fit an int, so the bound has to be applied without an overflow on
    // the way.
    EXPECT_EQ (ToleranceDownload::readLimit (std::numeric_limits<int>::max()), 16u * 1024u * 1024u) << "saturating";
}

//==============================================================================
namespace
{
    /** A panel on the text path, answered by the stand-in. */
    class ServerAnnouncements : public testing::Test
    {
    protected:
        void SetUp() override
        {
            ASSERT_TRUE (standIn.start());
            useAdviceAddress (standIn.url());
            // The panel is made last, once the address it will use is in place.
            rig.makePanel();
        }

        void TearDown() override
        {
            pumpMessagesUntil ([this] { return ! chat().requests().isAwaitingAnswer(); });
            pumpMessagesUntil ([] { return tonvo::platform::BackgroundJobs::shared()->runningCount() == 0; });
            ChatPanelRig::settle();
        }

        ChatComponent& chat() { return rig.panel(); }

        /** Asks a question whose answer carries the members. */
        void answerWith (const std::string& members)
        {
            standIn.script ("/ai", { Reply::answer ("Answered.", members) });
            chat().sendUserMessage ("what should I change first");
            // A failed assertion leaves only this helper; the test that called it goes on and may
            // report further failures.
            ASSERT_TRUE (pumpMessagesUntil ([this] { return ! chat().requests().isAwaitingAnswer(); }));
        }

        /** Hands the announcement to the panel as a reply would, and waits for the refresh to end. */
        void announce (const std::string& members, bool wait = true)
        {
            chat().receiveAnnouncements (announcementsOf (members));

            if (wait)
            {
                // The refresh runs in the background and reports back through the message loop, so
                // the loop has to be pumped until it ends. Tests that look at a refresh in
                // progress pass false for wait.
                ASSERT_TRUE (pumpMessagesUntil ([this] { return ! chat().announcements().toleranceRefreshRunning(); }, 30000));
            }
        }

        int documentGets() const
        {
            int count = 0;

            // Counted by path, so questions sent to "/ai" and requests for other addresses do not
            // show up in the number.
            for (const auto& request : standIn.requests())
                if (request.path == "/tolerances.dat")
                    ++count;

            return count;
        }

        std::string documentUrl() const { return standIn.url() + "/tolerances.dat"; }

        // Declared before the rig, so the variable is set when the rig is built and is only
        // restored after the rig is gone.
        ScopedVariable legacy { "TONVO_V2_FORCE_LEGACY", "1" };
        AdviceServiceStandIn standIn;
        CaptureRig rig;
    };
}

TEST_F (ServerAnnouncements, TheNoticeOfAReplyIsShownOnceWithItsAddressAndTheSecondStillChecksTheTolerances)
{
    answerWith (R"("tonvo_notice":{"text":"Servers move on Friday.","url":"https://example.com/status"})");
    const auto messages = rig.messages();
    // Guards the size() - 2 below, which would wrap round to a huge index with fewer than two
    // messages.
    ASSERT_GE (messages.size(), 2u);
    // The answer comes first and the notice is a message of its own after it.
    EXPECT_EQ (messages[messages.size() - 2].text, "Answered.");
    EXPECT_EQ (messages.back().text, "Servers move on Friday.\n\nUpdate here: https://example.com/status");
    EXPECT_FALSE (messages.back().isUser);

    const auto document = storedDocument ("zither_test");
    standIn.script ("/tolerances.dat", { Reply::file (document) });
    answerWith (R"("tonvo_notice":{"text":"Another notice."},)"
                + toleranceMembers ("t2", documentUrl(), digestOf (document)));
    // Both conditions are needed: the refresh counts as not running before it has started too, so
    // that alone could end the wait too early.
    ASSERT_TRUE (pumpMessagesUntil ([this] { return documentGets() == 1 && ! chat().announcements().toleranceRefreshRunning(); }, 30000));

    EXPECT_EQ (rig.lastMessage(), "Answered.") << "the second notice is not shown in the same panel";
    EXPECT_EQ (SettingsStore::readText (keys::toleranceCachedVersion), "t2");

    // A new panel shows a notice again; one without an address is its text alone.
    rig.makePanel();
    // With an empty address the "Update here:" line is left out along with it.
    answerWith (R"("tonvo_notice":{"text":"Only text.","url":""})");
    EXPECT_EQ (rig.lastMessage(), "Only text.");
}

TEST_F (ServerAnnouncements, AnAnswerWithoutAnnouncementsAddsNothingAndAFailureCarriesNone)
{
    answerWith ("");
    EXPECT_EQ (rig.lastMessage(), "Answered.");

    // The body holds a well-formed notice, so only the status can be the reason for ignoring it.
    standIn.script ("/ai", { Reply::json (500, R"({"tonvo_notice":{"text":"from an error"}})") });
    chat().sendUserMessage ("what should I change first");
    ASSERT_TRUE (pumpMessagesUntil ([this] { return ! chat().requests().isAwaitingAnswer(); }));
    EXPECT_FALSE (chat().announcements().serverNoticeShown());
}

//==============================================================================
TEST_F (ServerAnnouncements, ARefreshInstallsTheProvedDocumentKeepsTheOldOneAndTheStoreLoadsIt)
{
    const auto oldBytes = storedDocument ("old_test");
    // Written before load(), so that the store starts out from the cached file. The assertion
    // below proves that it did, without which the later check for "old_test" being gone would mean
    // nothing.
    writeFile (dataFolder() / "tolerances_current.dat", oldBytes);
    GenreToleranceStore::instance().load();
    ASSERT_TRUE (GenreToleranceStore::instance().stemTypeNames().contains ("old_test"));

    const auto document = storedDocument ("zither_test");
    standIn.script ("/tolerances.dat", { Reply::file (document) });

    // The digest in upper case matches the lower-case one computed here.
    announce (toleranceMembers ("t2", documentUrl(), upperCase (digestOf (document)), std::to_string (document.size())));

    EXPECT_EQ (documentGets(), 1);
    // The file that was current is kept byte for byte as the previous one before the new document
    // takes its place.
    EXPECT_EQ (fileBytes (dataFolder() / "tolerances_prev.dat"), oldBytes);
    EXPECT_EQ (fileBytes (dataFolder() / "tolerances_current.dat"), document);
    EXPECT_EQ (SettingsStore::readText (keys::toleranceCachedVersion), "t2");
    EXPECT_TRUE (GenreToleranceStore::instance().stemTypeNames().contains ("zither_test"));
    // The new document replaces the old one in the store; the two are not merged.
    EXPECT_FALSE (GenreToleranceStore::instance().stemTypeNames().contains ("old_test"));

    const auto request = standIn.requests().back();
    EXPECT_EQ (request.method, "GET");

    // The same version again fetches nothing.
    announce (toleranceMembers ("t2", documentUrl(), digestOf (document)));
    // The installed version equals the announced one, so the count stays at 1.
    EXPECT_EQ (documentGets(), 1);

    // No temporary file is left beside them.
    for (const auto& entry : fs::directory_iterator (dataFolder()))
        EXPECT_NE (entry.path().filename().string().front(), '.') << entry.path();
}

TEST_F (ServerAnnouncements, WithoutACacheFileNoBackupIsMadeAndALinkInItsPlaceIsReplacedNotFollowed)
{
    const auto document = storedDocument ("zither_test");
    standIn.script ("/tolerances.dat", { Reply::file (document) });
    // Nothing was cached before, so there is nothing to keep as the previous file.
    announce (toleranceMembers ("t2", documentUrl(), digestOf (document)));

    EXPECT_EQ (fileBytes (dataFolder() / "tolerances_current.dat"), document);
    EXPECT_FALSE (fs::exists (dataFolder() / "tolerances_prev.dat"));

    // A link planted at the cache file: the file it leads to keeps its bytes.
    const auto elsewhere = TestSandbox::caseFolder() / "elsewhere.dat";
    writeFile (elsewhere, "not yours");
    // A link cannot be created at a path that is taken, so the file installed above has to go
    // first.
    fs::remove (dataFolder() / "tolerances_current.dat");
    fs::create_symlink (elsewhere, dataFolder() / "tolerances_current.dat");

    const auto next = storedDocument ("next_test");
    standIn.script ("/tolerances.dat", { Reply::file (next) });
    // A new version is needed here, since "t2" is already recorded as installed and would fetch
    // nothing.
    announce (toleranceMembers ("t3", documentUrl(), digestOf (next)));

    EXPECT_EQ (fileBytes (elsewhere), "not yours");
    // The installation puts a new file in the link's place. Opening the cache path and writing to
    // it would have changed the file the link leads to.
    EXPECT_FALSE (fs::is_symlink (dataFolder() / "tolerances_current.dat"));
    EXPECT_EQ (fileBytes (dataFolder() / "tolerances_current.dat"), next);
    EXPECT_EQ (SettingsStore::readText (keys::toleranceCachedVersion), "t3");
}

TEST_F (ServerAnnouncements, NothingIsFetchedOrInstalledForAnIncompleteAnnouncementOrAMismatch)
{
    const auto document = storedDocument ("zither_test");
    standIn.script ("/tolerances.dat", { Reply::file (document) });
    // Makes "t1" the installed version, so the first announcement below is one already installed.
    // The others are a digest of 63 characters, one of 65, an empty address and an empty version.
    // The last check expects "t1" to be left as it is.
    SettingsStore::write (keys::toleranceCachedVersion, "t1");

    // Incomplete or already installed: no GET at all.
    for (const auto& members : { toleranceMembers ("t1", documentUrl(), digestOf (document)),
                                 toleranceMembers ("t2", documentUrl(), digestOf (document).substr (1)),
                                 toleranceMembers ("t2", documentUrl(), digestOf (document) + "0"),
                                 toleranceMembers ("t2", "", digestOf (document)),
                                 toleranceMembers ("", documentUrl(), digestOf (document)) })
    {
        announce (members);
        EXPECT_FALSE (chat().announcements().toleranceRefreshRunning()) << members;
    }

    // The document was scripted and ready, so a count of zero means that no announcement led to a
    // request.
    EXPECT_EQ (documentGets(), 0);

    // Fetched, but a digest that differs, a size below half the document and a redirect
    // off this computer install nothing.
    const auto other = std::string (64, '0');
    // A well-formed digest that belongs to other bytes: the document has to be fetched before this
    // can be noticed.
    announce (toleranceMembers ("t2", documentUrl(), other));
    // The digest is right, but the read limit is twice the size given. For a document of 200 bytes
    // the size is 99 and the limit 198, so the document does not fit and is refused.
    announce (toleranceMembers ("t2", documentUrl(), digestOf (document), std::to_string (document.size() / 2 - 1)));
    standIn.script ("/moved.dat", { Reply::redirect ("http://0x7f000001:" + std::to_string (standIn.port()) + "/tolerances.dat") });
    announce (toleranceMembers ("t2", standIn.url() + "/moved.dat", digestOf (document)));

    EXPECT_EQ (documentGets(), 2) << "the redirect to plain http off loopback was followed";
    EXPECT_FALSE (fs::exists (dataFolder() / "tolerances_current.dat"));
    EXPECT_EQ (SettingsStore::readText (keys::toleranceCachedVersion), "t1");
}

TEST_F (ServerAnnouncements, AShortSizeReadsTwiceItsBytesAndNoMore)
{
    const auto document = storedDocument ("zither_test");
    standIn.script ("/tolerances.dat", { Reply::file (document) });

    chat::TransferControl control;
    // The largest round size whose double stays below the document's length: 200 bytes give 99,
    // and 198 are read.
    const auto size = (int) document.size() / 2 - 1;
    const auto body = chat::fetchBody (control, documentUrl(), 10000, chat::ToleranceDownload::readLimit (size));
    EXPECT_TRUE (body.connected);
    EXPECT_TRUE (body.overLimit);
    // The bytes up to the limit are handed over along with overLimit, so a caller has to look at
    // the flag and not at whether there are bytes.
    EXPECT_EQ (body.bytes, document.substr (0, 2 * (std::size_t) size));
}

TEST_F (ServerAnnouncements, ADestroyedPanelLeavesTheVersionUnwrittenAndASecondAnnouncementStartsNoSecondGet)
{
    const auto document = storedDocument ("zither_test");
    // Held, so that the refresh is still under way when the second announcement arrives and when
    // the panel is closed.
    standIn.script ("/tolerances.dat", { Reply::held (Reply::file (document)) });
    const auto members = toleranceMembers ("t2", documentUrl(), digestOf (document));

    announce (members, false);
    ASSERT_TRUE (chat().announcements().toleranceRefreshRunning());
    ASSERT_TRUE (pumpMessagesUntil ([this] { return standIn.heldNow() == 1; }));

    // The version is not recorded until the refresh is done, so only the refresh in progress can
    // keep this one from fetching again.
    announce (members, false);
    chat().showServerNotice();
    ChatPanelRig::settle();
    EXPECT_EQ (documentGets(), 1);

    // Closed while the reply is still held, so the download can only end after its panel is gone.
    // The job must finish without it.
    rig.closePanel();
    standIn.release();
    ASSERT_TRUE (pumpMessagesUntil ([] { return tonvo::platform::BackgroundJobs::shared()->runningCount() == 0; }, 30000));
    ChatPanelRig::settle();

    EXPECT_EQ (SettingsStore::readText (keys::toleranceCachedVersion), "");
    EXPECT_EQ (documentGets(), 1);
    // TearDown asks the panel for its state, so there has to be one again.
    rig.openPanel();
}

TEST (ServerAnnouncementsOnTheEvidencePath, AnEvidenceAnswerHandsOverWhatItsReplyAnnouncedAndAFailureNothing)
{
    ChatPanelRig rig;
    auto& panel = *rig.chat;
    // A session shows that this panel takes the evidence path; the fixture above forces the text
    // path, so it is not used here.
    ASSERT_NE (panel.evidence().session(), nullptr);

    // No request is sent in this test, so what a delivery would have left behind is planted by
    // hand: the announcements on the thread and the pending mark in the prompt state.
    ChatAccess::requestThread (panel).lastAnnouncements = announcementsOf (R"("tonvo_notice":{"text":"Evidence notice."})");
    ChatAccess::promptState (panel).v2RequestPending = true;
    panel.handleModelResponse (false, "No connection.");
    EXPECT_FALSE (panel.announcements().serverNoticeShown()) << "a failed request announces nothing";

    // The mark is set again for the second response. The announcements are not, so those planted
    // above must have outlasted the failure, which did not show them.
    ChatAccess::promptState (panel).v2RequestPending = true;
    panel.handleModelResponse (true, "An answer.");
    EXPECT_EQ (rig.messages().back().text, "Evidence notice.");
}
