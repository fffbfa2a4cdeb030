// Feedback to the advice service from the chat panel: the bug report card and its
// post with the diagnostics, and the rating of the last answer. The posts go to the
// service stand-in; the card is driven through its own buttons.

#include "tests/chat/AdviceClientTestSupport.h"
#include "tests/chat/ChatPanelRig.h"
#include "tests/support/StrictJsonQuery.h"

#include "chat/client/FeedbackPosts.h"
#include "ui/ThemeColours.h"

#include <gtest/gtest.h>

#include <fstream>
#include <mutex>
#include <sys/sysinfo.h>
#include <sys/utsname.h>

using namespace tonvo::ui;

using tonvo::chat::ChatComponent;

using namespace tonvo::test;
using Reply = AdviceServiceStandIn::Reply;
using tonvo::processor::SettingsStore;
namespace chat = tonvo::chat;

namespace
{
    constexpr const char* storedReply = R"({"stored":true})";
    constexpr const char* ownKey = "sk-test-XYZ";
    // Compared as a whole when the thanks are counted, so it has to match the panel's wording
    // exactly.
    constexpr const char* thanks = "Thanks! Ratings teach TONVO what good advice looks like. Follow-up questions help "
                                   "even more: ask 'why', 'how do I hear that', or 'walk me through it' any time.";

    std::string utf8 (const juce::String& text) { return text.toStdString(); }

    class Feedback : public testing::Test
    {
    protected:
        void SetUp() override
        {
            ASSERT_TRUE (standIn.start());
            useAdviceAddress (standIn.url());
            rig.emplace();
        }

        // Looked up anew on each call, because a test can close the panel or make another one on
        // the same rig.
        ChatComponent& panel() { return *rig->chat; }
        ChatComponent::BugReportOverlay& card() { return ChatAccess::bugReportOverlay (panel()); }

        /** Opens the card, types the text and presses SEND REPORT (its click handler
            at once, so the sending state is seen before any result can arrive). */
        void send (const juce::String& text)
        {
            // Opening the card first puts it back to its starting state, as long as no report is
            // being sent, so one test can send several reports in a row.
            panel().showBugReport();
            card().reportEditor.setText (text, false);
            card().sendReportButton.onClick();
            // The handler has returned but the message loop has not run, so no result can have
            // changed the state yet. A failed check here leaves only this helper, not the test
            // that called it.
            ASSERT_EQ (card().state, ChatComponent::BugReportOverlay::BugReportState::sending);
            ASSERT_EQ (card().sendReportButton.getButtonText(), "SENDING...");
            ASSERT_FALSE (card().reportEditor.isEnabled());
        }

        /** Runs the message loop until every feedback job has ended and its result is in. */
        void awaitPosts()
        {
            // No running job means the network part is over, but the result still travels to the
            // message thread as a posted message; settling delivers it. The 30 seconds leave room
            // for a post that uses its whole 10-second time-out.
            ASSERT_TRUE (pumpMessagesUntil ([&] { return panel().feedback().jobs()->runningCount() == 0; }, 30000));
            ChatPanelRig::settle();
        }

        AdviceServiceStandIn standIn;
        std::optional<ChatPanelRig> rig;
    };
}

//==============================================================================
TEST (FeedbackBodies, TheReplyCountsAsStoredOnlyWhenItsStoredMemberConvertsToTrue)
{
    // One reply body, whether it arrived complete, and whether it counts as stored.
    struct Row
    {
        const char* reply;
        bool complete;
        bool stored;
    };

    // The rows separate three reasons for false: the member is missing or converts to false, the
    // body is not a JSON object, or the body was cut. The cut row carries the same text as the
    // first one, so only its complete flag can decide.
    const Row rows[] = {
        { R"({"stored":true})", true, true },
        { R"({"stored":false})", true, false },
        { R"({"id":7,"stored":1})", true, true },
        { R"({"stored":0})", true, false },
        { R"({"stored":"true"})", true, true },     // the framework's value rules
        { R"({"stored":"no"})", true, false },
        { R"({"stored":null})", true, false },
        { R"({"ok":true})", true, false },
        { R"([{"stored":true}])", true, false },     // not an object
        { "<html><body>502 Bad Gateway</body></html>", true, false },
        { R"({"stored":true})", false, false },      // cut at the size limit
        { "", true, false },
    };

    for (const auto& row : rows)
        EXPECT_EQ (chat::replySaysStored ({ true, row.reply, row.complete }), row.stored) << row.reply;

    // The body says stored and is complete, so the missing connection alone has to turn the result
    // to false.
    EXPECT_FALSE (chat::replySaysStored ({ false, storedReply, true })) << "no connection";
}

// Checks the exact bytes of the small posts, because these bodies are compared as text and not
// parsed.
TEST (FeedbackBodies, RatingsAndConsentAreCompactJsonWhateverTheRecordIdHolds)
{
    // The id comes from a reply: its quotes go, the rest is escaped.
    EXPECT_EQ (chat::ratingPostBody ("ab", true), R"({"record":"ab","rating":"up"})");
    // Traced: the input is a, quote, b, backslash, c. The quote is removed, which leaves ab\c, and
    // the backslash is then doubled by the escaping.
    EXPECT_EQ (chat::ratingPostBody ("a\"b\\c", false), R"({"record":"ab\\c","rating":"down"})");
    EXPECT_EQ (chat::ratingPostBody (juce::String ("r") + juce::String::charToString (1) + "\n", true),
               R"({"record":"r\u0001\n","rating":"up"})");
    EXPECT_EQ (chat::ratingPostBody (juce::String::fromUTF8 ("rec-\xc3\xa9-7"), true),
               juce::String::fromUTF8 (R"({"record":"rec-)" "\xc3\xa9" R"(-7","rating":"up"})"));
    EXPECT_EQ (chat::consentPostBody(), R"({"type":"consent","version":"v4"})");

    // White space at the ends is Unicode's, whatever the locale: a no-break space goes too.
    EXPECT_EQ (chat::bugReportPostBody (juce::String::fromUTF8 ("\xc2\xa0 \n it \"hangs\"\t\r\n"), "{}"),
               R"({"type":"bug","description":"it \"hangs\"","diagnostics":{}})");
}

//==============================================================================
TEST_F (Feedback, AReportGoesToRateWithItsDiagnosticsAndTheServiceThanks)
{
    standIn.script ("/rate", { Reply::json (200, storedReply) });

    // The text holds a Windows line break, a tab and quotes, the characters most likely to break a
    // JSON body put together from strings.
    send ("a\r\nb\t\"c\"");
    awaitPosts();

    const auto requests = standIn.requests();
    ASSERT_EQ (requests.size(), 1u);
    EXPECT_EQ (requests[0].method, "POST");
    EXPECT_EQ (requests[0].path, "/rate");
    // The whole list is compared, so an additional header of the client would fail the test as
    // well as a missing one.
    EXPECT_EQ (ourHeaders (requests[0]), (std::vector<std::string> { "Content-Type: application/json",
                                                                     "X-TONVO-Version: 0.8.5" }));

    // The carriage return is dropped, tab and quotes escaped; the diagnostics follow as
    // their own JSON object.
    const std::string start = R"({"type":"bug","description":"a\nb\t\"c\"","diagnostics":)";
    // The diagnostics can't be predicted as text, so the body is checked in three parts: the fixed
    // start, the closing brace, and what lies between them.
    const auto& body = requests[0].body;
    ASSERT_EQ (body.rfind (start, 0), 0u) << body;
    ASSERT_EQ (body.back(), '}');
    // Cuts off the start and the final brace, which belongs to the outer object; the rest must
    // parse as an object of its own.
    const auto diagnostics = juce::JSON::parse (juce::String (body.substr (start.size(), body.size() - start.size() - 1)));
    EXPECT_EQ (diagnostics["plugin_version"].toString(), "0.8.5");

    // Reads the whole body a second time, independently of the framework's parser, and checks that
    // the unescaped text comes back with line feed, tab and quotes.
    std::string description, problem;
    ASSERT_TRUE (queryStrictJson (body, "doc['description']", description, problem)) << problem;
    EXPECT_EQ (description, "a\nb\t\"c\"");

    EXPECT_EQ (card().state, ChatComponent::BugReportOverlay::BugReportState::sent);
    EXPECT_EQ (card().sendReportButton.getButtonText(), "CLOSE");
    EXPECT_FALSE (card().reportEditor.isEnabled());

    // CLOSE hides the card.
    card().sendReportButton.triggerClick();
    // triggerClick() only posts the click, so the card is still visible until the message loop has
    // run.
    ASSERT_TRUE (pumpMessagesUntil ([&] { return ! card().isVisible(); }));
}

// The card has to refuse text that is empty once trimmed, and it must stay ready for typing
// instead of entering the sending state.
TEST_F (Feedback, AReportOfBlanksAndLineBreaksSendsNothing)
{
    // The service would accept a report, so a post sent by mistake would show both as a connection
    // and as a changed card.
    standIn.script ("/rate", { Reply::json (200, storedReply) });

    panel().showBugReport();
    card().reportEditor.setText (" \n\t \r\n ", false);
    card().sendReportButton.triggerClick();
    ChatPanelRig::settle();

    EXPECT_EQ (card().state, ChatComponent::BugReportOverlay::BugReportState::idle);
    EXPECT_EQ (card().sendReportButton.getButtonText(), "SEND REPORT");
    EXPECT_TRUE (card().reportEditor.isEnabled());
    EXPECT_EQ (panel().feedback().jobs()->runningCount(), 0u);
    // Connections are counted, not requests, so even one opened without sending anything would be
    // noticed.
    EXPECT_EQ (standIn.connectionCount(), 0);
}

// Sends the same report against one kind of failure after the other on the same card, so each
// round also shows that the card can be used again after the one before.
TEST_F (Feedback, EveryFailureSaysTryAgainAndKeepsTheText)
{
    // A second service as the redirect's target. It would store the report, so following the
    // redirect would turn the failure into a success and leave a connection here.
    AdviceServiceStandIn elsewhere;
    ASSERT_TRUE (elsewhere.start());
    elsewhere.script ("/rate", { Reply::json (200, storedReply) });

    struct Row
    {
        const char* what;
        Reply reply;
        int timeoutMs;
    };

    // Only the held reply needs a short time-out, as it is the one row that has to wait for it;
    // the others keep 10 seconds so that a slow machine does not change their reason for failing.
    const Row rows[] = {
        { "stored false", Reply::json (200, R"({"stored":false})"), 10000 },
        { "an HTML error page", Reply::json (502, "<html><body>Bad Gateway</body></html>"), 10000 },
        { "a redirect, not followed", Reply::redirect (elsewhere.url() + "/rate", 302), 10000 },
        { "no reply within the time-out", Reply::held (Reply::json (200, storedReply)), 1000 },
    };

    for (const auto& row : rows)
    {
        standIn.script ("/rate", { row.reply });
        // Set before sending, so that the post of this round runs with this row's limit.
        ChatAccess::setFeedbackConnectionTimeout (panel(), row.timeoutMs);

        send ("it crashed");
        awaitPosts();

        EXPECT_EQ (card().state, ChatComponent::BugReportOverlay::BugReportState::idle) << row.what;
        EXPECT_EQ (card().sendReportButton.getButtonText(), "TRY AGAIN") << row.what;
        EXPECT_TRUE (card().reportEditor.isEnabled()) << row.what;
        // The user's text must survive a failure, or TRY AGAIN would have nothing to send.
        EXPECT_EQ (card().reportEditor.getText(), "it crashed") << row.what;
        // Lets go of the reply held in the last row; the other rows hold none.
        standIn.release();
    }

    // Four rows and four requests: a failed post is not repeated by itself.
    EXPECT_EQ (standIn.requestCount(), 4);
    EXPECT_EQ (elsewhere.connectionCount(), 0) << "the redirect's target saw the report";

    // Without a usable address nothing is connected at all.
    useAdviceAddress ("http://example.com");
    send ("it crashed");
    awaitPosts();
    EXPECT_EQ (card().sendReportButton.getButtonText(), "TRY AGAIN");
    // Still the four connections from the rows above, so the refusal came before a connection was
    // tried.
    EXPECT_EQ (standIn.connectionCount(), 4);
}

// Cancelling hides the card but does not stop the post. The result still reaches the card, and
// opening it later clears both the state and the text.
TEST_F (Feedback, ACancelledReportStillLandsAndTheNextCardOpensEmpty)
{
    standIn.script ("/rate", { Reply::held (Reply::json (200, storedReply)) });

    send ("it froze");
    // Waits until the service holds the request, so the cancel falls while the post is under way
    // and not before it was sent.
    ASSERT_TRUE (pumpMessagesUntil ([&] { return standIn.heldNow() == 1; }));
    card().cancelButton.triggerClick();
    ASSERT_TRUE (pumpMessagesUntil ([&] { return ! card().isVisible(); }));

    standIn.release();
    awaitPosts();
    EXPECT_EQ (card().state, ChatComponent::BugReportOverlay::BugReportState::sent) << "delivered to the hidden card";

    // The card was left as sent, with CLOSE on its button and the editor disabled; opening it has
    // to undo all of that.
    panel().showBugReport();
    EXPECT_TRUE (card().isVisible());
    EXPECT_TRUE (card().reportEditor.getText().isEmpty());
    EXPECT_EQ (card().state, ChatComponent::BugReportOverlay::BugReportState::idle);
    EXPECT_EQ (card().sendReportButton.getButtonText(), "SEND REPORT");
    EXPECT_TRUE (card().reportEditor.isEnabled());
}

// A result belongs to the report it was sent for. Once the card has been opened again, a late
// success must not lock the editor or claim that the new text was delivered.
TEST_F (Feedback, ALateResultDoesNotMarkTheReportTypedSinceAsSent)
{
    standIn.script ("/rate", { Reply::held (Reply::json (200, storedReply)) });

    send ("it froze");
    ASSERT_TRUE (pumpMessagesUntil ([&] { return standIn.heldNow() == 1; }));
    card().cancelButton.triggerClick();

    // Opened again and half typed when the first report's result comes.
    panel().showBugReport();
    // Typed before the reply is released, so the result is certain to meet the new text.
    card().reportEditor.setText ("and then it", false);
    standIn.release();
    awaitPosts();

    EXPECT_EQ (card().state, ChatComponent::BugReportOverlay::BugReportState::idle);
    EXPECT_EQ (card().sendReportButton.getButtonText(), "SEND REPORT");
    EXPECT_TRUE (card().reportEditor.isEnabled());
    // The unfinished text must remain; treating the late result as its own would have cost the
    // user the second report.
    EXPECT_EQ (card().reportEditor.getText(), "and then it");
}

// Notices and the card share the window, so opening the card has to hide the shown notice and also
// empty the queue, or the next notice would come up over the card.
TEST_F (Feedback, OpeningTheCardDropsTheWaitingNotices)
{
    panel().setMode (tonvo::chat::ChatMode::fullMix, -1);
    panel().setMode (tonvo::chat::ChatMode::mastering, -1);
    ASSERT_TRUE (ChatAccess::systemNotice (panel()).isVisible());
    // Two mode changes make two notices: the first is on screen and the second waits in the queue.
    ASSERT_EQ (ChatAccess::systemNotice (panel()).queue.size(), 1u);

    panel().showBugReport();
    EXPECT_FALSE (ChatAccess::systemNotice (panel()).isVisible());
    EXPECT_TRUE (ChatAccess::systemNotice (panel()).queue.empty());
    EXPECT_EQ (card().getParentComponent(), &rig->window);
    EXPECT_EQ (card().getBounds(), juce::Rectangle<int> (0, 0, 400, 500));
}

//==============================================================================
TEST_F (Feedback, TheDiagnosticsDescribeThisSystemInTwentyMembersAndNeverTheKey)
{
    // Stored first, so that the checks for a leaked key have a real key to look for.
    SettingsStore::writeApiKey (ownKey);
    auto& processor = rig->link.processor;
    // The values set from here to the text scale are picked so that each can be recognised in the
    // diagnostics: two Readers, two legacy prompts and one failed read, for instance, give counts
    // that come from these calls.
    processor.setRateAndBufferSizeDetails (44100.0, 256);
    rig->connectReader (0, "Kick");
    rig->connectReader (5, "Bass");
    processor.session().countLegacyPrompt();
    processor.session().countLegacyPrompt();
    processor.master().countSnapshotReadFailure();
    processor.beginCaptureGeneration();
    processor.beginCaptureGeneration();
    panel().setProficiency ("Expert", true);
    panel().setLanguage ("Deutsch", true);
    ChatAccess::setAiModel (panel(), "gpt-5-mini");
    // 1.25 has an exact binary form, so the float survives the conversion to double and the text
    // and can be compared for equality below.
    chatTextScale = 1.25f;

    const auto text = panel().buildDiagnosticsJson();
    EXPECT_FALSE (text.containsChar ('\n'));
    EXPECT_FALSE (text.contains (ownKey));

    const auto parsed = juce::JSON::parse (text);
    auto* members = parsed.getDynamicObject();
    // Null if the text does not parse to an object; this has to stop the test before members is
    // dereferenced.
    ASSERT_NE (members, nullptr) << text;

    const char* const names[] = { "plugin_version", "shm_schema", "juce_version", "os", "arch", "cpu", "cpu_cores",
                                  "ram_mb", "daw", "sample_rate", "buffer_size", "active_readers", "skill", "language",
                                  "ai_model", "font_scale", "v2_active", "v2_legacy_hits", "v2_master_read_fail",
                                  "v2_capture_gen" };
    const auto& properties = members->getProperties();
    // The size is checked before the loop, which reads twenty names by index. The loop also fixes
    // their order, since the properties keep the order in which they were added.
    ASSERT_EQ (properties.size(), 20);

    for (int i = 0; i < 20; ++i)
        EXPECT_EQ (properties.getName (i).toString(), names[i]) << i;

    // This system as it is: JUCE 7.0.5 on Linux, the machine uname names.
    struct utsname machine {};
    ASSERT_EQ (::uname (&machine), 0);
    struct sysinfo memory {};
    ASSERT_EQ (::sysinfo (&memory), 0);
    // sysinfo gives the memory in units of mem_unit bytes. The product is formed in 64 bits,
    // because unsigned long may have only 32 and would overflow on large machines; the division
    // then rounds down to whole MiB.
    const auto mib = (long long) ((unsigned long long) memory.totalram * memory.mem_unit / (1024ull * 1024ull));

    EXPECT_EQ (parsed["plugin_version"].toString(), "0.8.5");
    // The type is checked along with the value, because a juce::var would also convert the string
    // "18" to the number 18.
    EXPECT_TRUE (parsed["shm_schema"].isInt() && (int) parsed["shm_schema"] == 18);
    EXPECT_EQ (parsed["juce_version"].toString(), "JUCE v7.0.5");
    EXPECT_EQ (parsed["os"].toString(), "Linux");
    EXPECT_EQ (parsed["arch"].toString(), juce::String (machine.machine));
    EXPECT_EQ (parsed["cpu"].toString(), parsed["cpu"].toString().trim()) << "trimmed";
    EXPECT_GE ((int) parsed["cpu_cores"], 1);
    // The reported figure is the rounded-down size plus one: a total of exactly 8 GiB is 8192 MiB
    // and is expected as 8193.
    EXPECT_EQ ((long long) (juce::int64) parsed["ram_mb"], mib + 1);
    // The host depends on the program that runs the tests, so only the type can be checked.
    EXPECT_TRUE (parsed["daw"].isString());
    // A whole rate still has to be written as a floating-point number, or it would be read back as
    // an integer.
    EXPECT_TRUE (parsed["sample_rate"].isDouble());
    EXPECT_EQ ((double) parsed["sample_rate"], 44100.0);
    EXPECT_EQ ((int) parsed["buffer_size"], 256);
    EXPECT_EQ ((int) parsed["active_readers"], 2);
    EXPECT_EQ (parsed["skill"].toString(), "Expert");
    EXPECT_EQ (parsed["language"].toString(), "Deutsch");
    EXPECT_EQ (parsed["ai_model"].toString(), "gpt-5-mini");
    EXPECT_EQ ((double) parsed["font_scale"], 1.25);
    EXPECT_TRUE (parsed["v2_active"].isBool() && (bool) parsed["v2_active"]) << "the panel has its evidence path";
    EXPECT_EQ ((int) parsed["v2_legacy_hits"], 2);
    EXPECT_EQ ((int) parsed["v2_master_read_fail"], 1);
    // Compared with the processor's own counter and not with 2, since other steps may have started
    // generations besides the two above.
    EXPECT_EQ ((int) parsed["v2_capture_gen"], processor.getCaptureGeneration());
    EXPECT_GE (processor.getCaptureGeneration(), 2);

    // The logical processors as the kernel lists them.
    std::ifstream cpuinfo ("/proc/cpuinfo");
    int processors = 0;

    // Each logical processor has a block in this file that starts with a "processor" line on
    // common architectures, so counting those lines gives the number of cores.
    for (std::string line; std::getline (cpuinfo, line);)
        if (line.rfind ("processor", 0) == 0)
            ++processors;

    // Where the file can't be read or has no such lines there is nothing to compare with, and the
    // check is left out.
    if (processors > 0)
    {
        EXPECT_EQ ((int) parsed["cpu_cores"], processors);
    }

    std::string os, problem;
    ASSERT_TRUE (queryStrictJson (utf8 (text), "doc['os']", os, problem)) << problem;

    // Sent: neither the body nor any file of the case holds the key.
    standIn.script ("/rate", { Reply::json (200, storedReply) });
    // The text mentions a key only in words, so the search of the body below can find nothing but
    // the stored value itself.
    send ("the key stays home");
    awaitPosts();
    ASSERT_EQ (standIn.requestCount(), 1);
    EXPECT_EQ (standIn.requests()[0].body.find (ownKey), std::string::npos);
    // The key was saved through the settings at the start of this test, so an empty list also
    // means that the settings do not keep it as readable text.
    EXPECT_EQ (sandboxFilesContaining (ownKey), std::vector<std::string>());
}

//==============================================================================
TEST_F (Feedback, ARatingSendsTheRecordOnceAndThanksOncePerPanel)
{
    // The reply does not say that the rating was stored. The thanks must come all the same, since
    // they do not wait for the service.
    standIn.script ("/rate", { Reply::json (200, "{}") });

    // Counts the panel's own messages with exactly the thanks text; a user message with the same
    // words is left out.
    const auto thanksCount = [this]
    {
        int count = 0;

        for (const auto& message : rig->messages())
            if (! message.isUser && message.text == thanks)
                ++count;

        return count;
    };

    // Nothing to rate: nothing is sent, nobody thanked.
    panel().rateAdvice (true);
    // No record has been set yet, so the rating must end before a job is started.
    EXPECT_EQ (panel().feedback().jobs()->runningCount(), 0u);
    EXPECT_EQ (thanksCount(), 0);

    struct Row
    {
        juce::String record;
        bool yes;
        const char* body;
    };

    // The second record repeats the id with a quote and a backslash, to show that a rating given
    // by button sends the same cleaned body as the function tested above.
    const Row rows[] = {
        { "ab", true, R"({"record":"ab","rating":"up"})" },
        { "a\"b\\c", false, R"({"record":"ab\\c","rating":"down"})" },
        { "rec-9", true, R"({"record":"rec-9","rating":"up"})" },
    };

    // Serves as the number of requests seen so far and as the index of the next one: the loop
    // waits for sent + 1 requests, reads number sent and then counts it.
    int sent = 0;

    for (const auto& row : rows)
    {
        panel().setRateableRecord (row.record);
        ASSERT_TRUE (ChatAccess::yesButton (panel()).isVisible());
        (row.yes ? ChatAccess::yesButton (panel()) : ChatAccess::noButton (panel())).triggerClick();
        // Waits for the request to arrive and not for the reply, so the checks on the rating row
        // below do not depend on the answer.
        ASSERT_TRUE (pumpMessagesUntil ([&] { return standIn.requestCount() == sent + 1; }));

        const auto request = standIn.requests()[(size_t) sent++];
        EXPECT_EQ (request.path, "/rate");
        EXPECT_EQ (request.body, row.body);
        EXPECT_EQ (ourHeaders (request), (std::vector<std::string> { "Content-Type: application/json",
                                                                     "X-TONVO-Version: 0.8.5" }));

        // The row hides at once and stays hidden for the next rating.
        EXPECT_TRUE (panel().feedback().rateableRecord().isEmpty());
        EXPECT_FALSE (ChatAccess::ratingLabel (panel()).isVisible() || ChatAccess::yesButton (panel()).isVisible() || ChatAccess::noButton (panel()).isVisible());
    }

    // Three ratings were given, but only the first brought the thanks.
    EXPECT_EQ (thanksCount(), 1);

    // A new window thanks again, once.
    awaitPosts();
    // The new panel has no memory of having thanked, yet it shows the same transcript. The count
    // of two is therefore the old message and one new one.
    rig->makePanel();
    panel().setRateableRecord ("rec-10");
    panel().rateAdvice (false);
    EXPECT_EQ (thanksCount(), 2);
    awaitPosts();
    // Three ratings by button and one in the new panel; the attempt without a record added none.
    EXPECT_EQ (standIn.requestCount(), 4);
}

// The address is looked up when a post runs, not when the panel is made. This keeps the message
// thread away from the settings file and lets a corrected address take effect without a new panel.
TEST_F (Feedback, EachPostReadsTheAddressOnItsOwnThreadAndAMendedOneCountsForTheNext)
{
    // Settings that note where the address was read from: the message thread never
    // waits on the settings file for a post.
    struct NotingSettings final : chat::AdviceClientSettings
    {
        juce::String readApiKey() const override { return {}; }
        bool readBool (const char*, bool fallback) const override { return fallback; }

        juce::String readText (const char* key) const override
        {
            // Posts read on their own threads while the test changes the address on the message
            // thread, so the address and both counters share one lock.
            const std::lock_guard<std::mutex> guard (lock);

            // Other settings read as empty and are not counted, which keeps reads at one for each
            // post.
            if (juce::String (key) != "advice_url")
                return {};

            ++reads;
            // Adds one only when the caller is the message thread, so the total stays at zero if
            // the posts do their own reading.
            onMessageThread += juce::MessageManager::existsAndIsCurrentThread() ? 1 : 0;
            return address;
        }

        void setAddress (const std::string& base)
        {
            const std::lock_guard<std::mutex> guard (lock);
            address = base;
        }

        // The object is static, so counts of an earlier run in the same process, as with repeated
        // tests, have to be cleared.
        void forgetReads()
        {
            const std::lock_guard<std::mutex> guard (lock);
            reads = onMessageThread = 0;
        }

        // Mutable, like the counters, because readText() is const and still has to lock and count.
        mutable std::mutex lock;
        mutable int reads = 0;
        mutable int onMessageThread = 0;
        juce::String address;
    };

    AdviceServiceStandIn mended;
    ASSERT_TRUE (mended.start());
    standIn.script ("/rate", { Reply::json (200, storedReply) });
    mended.script ("/rate", { Reply::json (200, storedReply) });

    static NotingSettings settings;   // outlives every post started with it
    settings.forgetReads();
    settings.setAddress (standIn.url());
    ChatFeedbackTestAccess::readSettingsFrom (ChatAccess::feedback (panel()), settings);
    useAdviceAddress ("");   // empty: the setting is used

    panel().setRateableRecord ("rec-1");
    panel().rateAdvice (true);
    // The first post must be finished before the address changes, or it might already read the new
    // one.
    awaitPosts();
    ASSERT_EQ (standIn.requestCount(), 1);

    // Mended while the panel lives: the next posts go to the new address.
    settings.setAddress (mended.url());
    send ("it froze");
    awaitPosts();
    EXPECT_EQ (card().state, ChatComponent::BugReportOverlay::BugReportState::sent);
    ChatAccess::feedback (panel()).syncTrainingConsent();
    awaitPosts();

    // The old service still has only the rating, so neither later post used a remembered address.
    EXPECT_EQ (standIn.requestCount(), 1);
    // The report and then the consent, which is why the consent is looked up at index 1.
    ASSERT_EQ (mended.requestCount(), 2);
    EXPECT_EQ (mended.requests()[1].body, R"({"type":"consent","version":"v4"})");

    // The counters are read directly here, so the test takes the lock that readText() uses.
    const std::lock_guard<std::mutex> guard (settings.lock);
    // One rating, one report and one consent.
    EXPECT_EQ (settings.reads, 3) << "once for each post";
    EXPECT_EQ (settings.onMessageThread, 0);
}

// Posts belong to jobs that panels and processor hold together. Closing the panels must not cut
// off a report, while the end of the processor must stop the posts quickly instead of blocking the
// host.
TEST_F (Feedback, PostsOutliveTheirPanelsAndEndWithTheLastHolder)
{
    standIn.script ("/rate", { Reply::held (Reply::json (200, storedReply)) });

    // A second window's panel on the same processor.
    auto second = std::make_unique<ChatComponent> (rig->link.processor);
    ChatPanelRig::settle();

    send ("it froze");
    second->setRateableRecord ("rec-1");
    second->rateAdvice (true);
    // Both posts are now held by the service: one from each panel, so the jobs of both are
    // covered.
    ASSERT_TRUE (pumpMessagesUntil ([&] { return standIn.heldNow() == 2; }));

    // Both windows close: the posts go on, held by the processor.
    rig->closePanel();
    second.reset();
    ChatPanelRig::settle();
    // A closed connection here would mean that closing a window had aborted its post.
    EXPECT_EQ (standIn.heldConnectionsClosedByClient(), 0);

    // The processor goes last: the held posts end at once, nothing is delivered.
    const auto start = std::chrono::steady_clock::now();
    // Destroys the last holder while both posts still wait for a reply; the time this takes is
    // what the test measures.
    rig->link.rig.processor.reset();
    const auto ms = std::chrono::duration<double, std::milli> (std::chrono::steady_clock::now() - start).count();
    // The limit lies well under the posts' 10-second time-out, so waiting for either of them would
    // exceed it, yet it leaves room for a slow machine.
    EXPECT_LT (ms, 5000.0) << "a post left running waits out its 10-second time-out";

    EXPECT_TRUE (pumpMessagesUntil ([&] { return standIn.heldConnectionsClosedByClient() == 2; }));
    standIn.release();
    // Runs whatever was still posted to the message thread. The panels and the processor are gone,
    // so a result delivered now would touch destroyed objects.
    ChatPanelRig::settle();
}
