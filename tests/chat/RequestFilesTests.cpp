// The request body's check before sending, the copies kept for support and the
// request dump.

#include "tests/chat/AdviceClientTestSupport.h"

#include "platform/UserFolders.h"
#include "processor/state/SettingsKeys.h"

#include <gtest/gtest.h>

#include <regex>
#include <unistd.h>

using tonvo::chat::OpenAIThread;
using Reply = tonvo::test::AdviceServiceStandIn::Reply;
using namespace tonvo::test;
namespace keys = tonvo::processor::settings;
namespace fs = std::filesystem;

namespace
{
    // Only builds the path at which a file is expected; it creates nothing, so it can also be used
    // to check that a file is absent.
    fs::path privateTemporaryFile (const char* name)   { return TestSandbox::caseFolder() / "runtime" / "TONVO" / name; }

    // The thread is built from settings, so settings must stay declared before it. The constructor
    // body runs once all members exist, which lets it set the thread's pendingKind. The scripted
    // 200 is the default, and tests that need a refusal script "/ai" again.
    struct FilesRig
    {
        FilesRig()
        {
            standIn.start();
            standIn.script ("/ai", { Reply::json (200, R"({"choices":[{"message":{"content":"ok"}}]})") });
            useAdviceAddress (standIn.url());
            thread.pendingKind = "analyze";
        }

        FakeAdviceSettings settings;
        AdviceServiceStandIn standIn;
        OpenAIThread thread { settings, { 10, 5000 } };
    };
}

//==============================================================================
TEST (RequestFiles, ABodyThatIsNotJsonIsKeptForSupportAndNeverSent)
{
    FilesRig rig;
    const auto file = privateTemporaryFile ("tonvo_invalid_payload.json");

    // Two objects that break off, plain words, and blanks alone. The blanks matter because a
    // wholly empty body is accepted, as the next test shows.
    for (const char* payload : { "{", "{\n  \"model\": \n", "not json", "   " })
    {
        const auto outcome = sendAndWait (rig.thread, payload);
        EXPECT_FALSE (outcome.ok) << payload;
        EXPECT_EQ (outcome.text, "TONVO internal error: JSON payload failed pre-flight validation.\nPayload written to: "
                                     + juce::String (file.string()) + "\nPlease send this file to support. No API call was made.");
        // The kept copy has CR LF line ends: "{\n" is stored as "{\r\n". The comparison covers the
        // whole file on each pass, so a payload must replace the one kept before it and not be
        // added to it.
        EXPECT_EQ (fileBytes (file), std::regex_replace (std::string (payload), std::regex ("\n"), "\r\n")) << payload;
    }

    // Counts connections, not requests, so it also proves that the client did not even connect
    // before it rejected the body.
    EXPECT_EQ (rig.standIn.connectionCount(), 0);
}

TEST (RequestFiles, AnEmptyBodyIsPostedAsItIs)
{
    FilesRig rig;
    const auto outcome = sendAndWait (rig.thread, "");
    EXPECT_TRUE (outcome.ok) << outcome.text;

    // at() throws when no request arrived, which fails the test here instead of reading past the
    // end of the list.
    const auto request = rig.standIn.requests().at (0);
    EXPECT_EQ (request.method, "POST");
    EXPECT_EQ (request.body, "");
    EXPECT_EQ (request.header ("Content-Length"), "0");
    // An empty body skips the JSON check, so no copy is kept for support.
    EXPECT_FALSE (fs::exists (privateTemporaryFile ("tonvo_invalid_payload.json")));
}

TEST (RequestFiles, ABodyRefusedWithStatus400IsKeptWithCrLfLineEnds)
{
    FilesRig rig;
    // Takes the place of the 200 scripted by the rig.
    rig.standIn.script ("/ai", { Reply::json (400, R"({"message":"bad body"})") });
    const auto file = privateTemporaryFile ("tonvo_400_payload.json");

    // One bare LF, one CR LF, another bare LF and a two-byte UTF-8 letter. In the kept copy both
    // bare LFs gain a CR, the existing CR LF is not doubled, and the letter keeps its two bytes.
    const std::string payload ("{\n  \"model\": \"gpt-5-mini\",\r\n  \"note\": \"\xc3\xa9\"\n}");
    // The letter is outside ASCII, so the text has to be read as UTF-8 explicitly for its bytes to
    // come through unchanged.
    const auto outcome = sendAndWait (rig.thread, juce::String::fromUTF8 (payload.c_str()));
    EXPECT_FALSE (outcome.ok);
    EXPECT_EQ (outcome.text, "API error (400): malformed JSON rejected by OpenAI.\nDebug payload saved to:\n"
                                 + juce::String (file.string()) + "\nPlease send that file to support so we can fix the root cause.");
    EXPECT_EQ (fileBytes (file), "{\r\n  \"model\": \"gpt-5-mini\",\r\n  \"note\": \"\xc3\xa9\"\r\n}");
    EXPECT_EQ (rig.standIn.requests().at (0).body, payload) << "the body itself is sent unchanged";
}

TEST (RequestFiles, APlantedLinkIsNotFollowed)
{
    FilesRig rig;
    rig.standIn.script ("/ai", { Reply::json (400, "{}") });

    // The link has to lie exactly where the client will write, so the folder is asked for in the
    // same place as the product's code. The assertion comes first because the result is
    // dereferenced below.
    const auto folder = tonvo::platform::UserFolders::privateTemporary();
    ASSERT_TRUE (folder);
    // The temporary stream below closes at the end of its statement, so the bytes are on disk
    // before the request is sent.
    const auto victim = TestSandbox::caseFolder() / "victim.txt";
    { std::ofstream (victim) << "untouched"; }
    const auto link = *folder / "tonvo_400_payload.json";
    ASSERT_EQ (::symlink (victim.c_str(), link.c_str()), 0);

    const auto outcome = sendAndWait (rig.thread, "{\"a\":1}");
    EXPECT_TRUE (outcome.text.contains (link.string())) << "the message names the path it tried";
    EXPECT_EQ (fileBytes (victim), "untouched");
    // The link is still there as well: the client neither wrote through it nor put a file of its
    // own in its place.
    EXPECT_TRUE (fs::is_symlink (link));
}

TEST (RequestFiles, TheDumpKeepsEveryRequestWhileItIsOn)
{
    FilesRig rig;
    const auto dump = TestSandbox::caseFolder() / "config" / "TONVO" / "last_request.txt";

    // Sent with the setting still unset. The match on the whole dump further down would also fail
    // if this request had been recorded later.
    sendAndWait (rig.thread, "{}");
    EXPECT_FALSE (fs::exists (dump)) << "off by default";

    // The thread already exists at this point, so the setting has to be read for each request and
    // not once when the thread is built.
    rig.settings.set (keys::debugDump, "1");
    const auto before = juce::Time::currentTimeMillis();
    sendAndWait (rig.thread, "{\n}");
    rig.thread.pendingKind = "followup";
    // This body fails the JSON check and is never posted, yet it is expected in the dump, so the
    // dump must be written before the check.
    sendAndWait (rig.thread, "{");
    const auto after = juce::Time::currentTimeMillis();

    const auto text = fileBytes (dump);
    std::smatch match;
    // The whole file has to match, so nothing may come before, between or after the two entries.
    // Each is a title line, the body with CR LF line ends and an empty line; "{\n}" becomes
    // "{\r\n}\r\n\r\n".
    ASSERT_TRUE (std::regex_match (text, match, std::regex ("=== REQUEST ([0-9]+) \\(kind=analyze\\) ===\r\n\\{\r\n\\}\r\n\r\n"
                                                            "=== REQUEST ([0-9]+) \\(kind=followup\\) ===\r\n\\{\r\n\r\n"))) << text;

    // Groups 1 and 2 are the numbers in the two title lines, in milliseconds like the times taken
    // around the sends.
    for (const int i : { 1, 2 })
    {
        EXPECT_GE (std::stoll (match[i].str()), before);
        EXPECT_LE (std::stoll (match[i].str()), after);
    }
}
