// What the chat is handed for each kind of reply the service stand-in gives: answers,
// the failure table, replies too large or too deep, redirects. The user's key is
// stored and the request dump is on throughout: no file may end up holding the key.

#include "tests/chat/AdviceClientTestSupport.h"

#include "chat/StoredAdviceSettings.h"
#include "chat/client/AdviceReplies.h"
#include "processor/state/SettingsKeys.h"
#include "processor/SettingsStore.h"

#include <gtest/gtest.h>

#include <chrono>

using tonvo::chat::OpenAIThread;
using tonvo::processor::SettingsStore;
using Reply = tonvo::test::AdviceServiceStandIn::Reply;
using namespace tonvo::test;
namespace keys = tonvo::processor::settings;

namespace
{
    constexpr const char* ownKey = "sk-test-XYZ";

    // Wraps the text in the smallest reply that counts as an answer. The content is pasted in
    // unescaped, so a quote or backslash in it would break the JSON; raw bytes pass through, which
    // the bad UTF-8 case relies on.
    std::string answerJson (const std::string& content)
    {
        return R"({"choices":[{"message":{"role":"assistant","content":")" + content + R"("}}]})";
    }

    struct ReplyRig
    {
        ReplyRig()
        {
            standIn.start();
            // Comes after start(), so the address handed on is that of a running service.
            useAdviceAddress (standIn.url());
            SettingsStore::writeApiKey (ownKey);
            SettingsStore::write (keys::debugDump, true);
            thread.pendingModel = "gpt-5-mini";
            thread.pendingKind = "analyze";
        }

        // Runs at the end of every test that makes a rig, after its last request, so the key check
        // covers whatever those requests wrote. Comparing with an empty list rather than testing
        // for emptiness makes a failure print the paths of the offending files.
        ~ReplyRig()
        {
            EXPECT_EQ (sandboxFilesContaining (ownKey), std::vector<std::string>()) << "the key went into a file";
        }

        // Scripts a single reply, sends one request and pumps the message loop until the
        // completion ran. If none comes within pumpUntil's 30 seconds, the outcome returns with
        // calls still 0, ok false and an empty text.
        Outcome answer (const Reply& reply, const juce::String& payload = "{}")
        {
            standIn.script ("/ai", { reply });
            return sendAndWait (thread, payload);
        }

        AdviceServiceStandIn standIn;
        OpenAIThread thread { tonvo::chat::StoredAdviceSettings::processWide(), { 10, 5000 } };
    };

    // Gives the inside of a JSON array of strings, without the brackets: list (3, "r") is
    // "r1","r2","r3". The comma goes before each item but the first, since a trailing one would
    // make the body invalid JSON. A count of 0 gives an empty string.
    std::string list (int count, const std::string& prefix)
    {
        std::string items;

        for (int i = 1; i <= count; ++i)
        {
            if (i > 1)
                items += ',';

            items += '"';
            items += prefix;
            items += std::to_string (i);
            items += '"';
        }

        return items;
    }
}

//==============================================================================
TEST (AdviceReplies, EachReplyEndsInItsAnswerOrItsMessage)
{
    Reply withoutLength = Reply::json (200, answerJson ("no length given"));
    withoutLength.kind = Reply::Kind::withoutLength;

    Reply html = Reply::bytes ("<html><body><h1>502 Bad Gateway</h1></body></html>");
    html.status = 502;
    html.headers = { { "Content-Type", "text/html" } };

    Reply teapot = Reply::bytes ("");
    teapot.status = 418;

    // ok tells whether the completion reported success, not whether there was advice: a 200 reply
    // with an unusable body is expected as ok with the fallback text. recordId is compared only
    // when ok is true.
    struct Case
    {
        const char* what;
        Reply reply;
        bool ok;
        std::string text;
        const char* recordId = "";
    };

    // Both are longer than the cuts the table expects: a message is shortened to 160 characters
    // beside an error code and to 120 inside an error object, a detail to 220.
    const std::string x200 (200, 'x');
    const std::string y300 (300, 'y');

    // A known error code in the body outranks the status: 500 with "server_misconfigured" gives
    // the config message, 500 with {} the outage message. An unknown code is shown as it came. Of
    // nine details six are listed and the rest counted, 9 - 6 = 3. In the bad UTF-8 row the lone
    // byte e9 becomes the replacement character, ef bf bd.
    const Case cases[] = {
        { "an answer", Reply::json (200, R"({"choices":[{"message":{"content":"Cut 2 dB at 250 Hz."}},{"message":{"content":"ignored"}}],"tonvo_record":"rec-1"})"),
          true, "Cut 2 dB at 250 Hz.", "rec-1" },
        { "an answer without a length", withoutLength, true, "no length given" },
        { "proxy error", Reply::json (503, R"({"error":"openai_proxy_error","message":"upstream timed out"})"),
          false, "TONVO server could not reach OpenAI. Try again in a moment.\n(upstream timed out)" },
        { "proxy error body with 200", Reply::json (200, R"({"error":"openai_proxy_error","message":"upstream timed out","tonvo_record":"rec-2"})"),
          true, "Unexpected API response. Please try again.", "rec-2" },
        { "empty content", Reply::json (200, answerJson ("")), true, "Unexpected API response. Please try again." },
        { "content not text", Reply::json (200, R"({"choices":[{"message":{"content":{"text":"hidden"}}}]})"), true, "Unexpected API response. Please try again." },
        { "choices not a list", Reply::json (200, R"({"choices":{"message":{"content":"hidden"}}})"), true, "Unexpected API response. Please try again." },
        { "bad UTF-8 repaired", Reply::json (200, answerJson ("caf\xe9 au lait")), true, "caf\xef\xbf\xbd au lait" },
        { "nine details", Reply::json (422, R"({"error":"payload_refused","message":"see the reasons","details":[)" + list (9, "reason ") + "]}"),
          false, "TONVO server error: payload_refused (see the reasons)\nThe server refused for these reasons:"
                 "\n  - reason 1\n  - reason 2\n  - reason 3\n  - reason 4\n  - reason 5\n  - reason 6\n  - ... and 3 more" },
        { "long message and detail cut", Reply::json (409, R"({"error":"conflict","message":")" + x200 + R"(","details":[")" + y300 + R"(",7,{"k":true}]})"),
          false, "TONVO server error: conflict (" + std::string (160, 'x') + ")\nThe server refused for these reasons:\n  - "
                 + std::string (220, 'y') + "\n  - 7\n  - {\"k\": true}" },
        { "unknown code alone", Reply::json (500, R"({"error":"quota"})"), false, "TONVO server error: quota" },
        { "update with message", Reply::json (426, R"({"error":"update_required","message":"Please install TONVO 0.9."})"), false, "Please install TONVO 0.9." },
        { "update without message", Reply::json (426, R"({"error":"update_required"})"), false, "This TONVO version needs an update before analysing." },
        { "model not allowed", Reply::json (403, R"({"error":"model_not_allowed","message":"no"})"), false, "AI model misconfigured. Please report this to support." },
        { "server misconfigured", Reply::json (500, R"({"error":"server_misconfigured"})"), false, "TONVO server config error. Please contact support." },
        { "streaming", Reply::json (400, R"({"error":"streaming_not_supported"})"), false, "AI streaming not supported by the TONVO proxy." },
        { "teapot without a body", teapot, false, "API error (418). Check your connection and try again." },
        { "error object", Reply::json (404, R"({"error":{"message":")" + x200 + R"("}})"), false, "API error (404): " + std::string (120, 'x') },
        { "401", Reply::json (401, "{}"), false, "TONVO server-side OpenAI key is misconfigured. Contact TONVO support." },
        { "429", Reply::json (429, R"({"message":"slow down"})"), false, "Rate limit reached - you've sent too many requests. Wait a moment and try again." },
        { "500", Reply::json (500, "{}"), false, "TONVO server or OpenAI is having an outage. Try again in a few minutes." },
        { "503 not JSON", Reply::json (503, "{"), false, "TONVO server or OpenAI is having an outage. Try again in a few minutes." },
        { "HTML with 502", html, false, "TONVO server or OpenAI is having an outage. Try again in a few minutes." },
    };

    ReplyRig rig;

    for (const auto& c : cases)
    {
        // A marker that tells "left alone" from "cleared": a success without a record id must
        // overwrite it with an empty string, a failure must leave it as it is.
        rig.thread.lastRecordId = "before";
        const auto outcome = rig.answer (c.reply);
        EXPECT_EQ (outcome.calls, 1) << c.what;
        EXPECT_EQ (outcome.ok, c.ok) << c.what;
        // Decoded explicitly because the repaired UTF-8 row holds bytes above 127, which
        // juce::String's plain char constructor does not accept.
        EXPECT_EQ (outcome.text, juce::String::fromUTF8 (c.text.c_str())) << c.what;

        if (c.ok)
            EXPECT_EQ (rig.thread.lastRecordId, juce::String (c.recordId)) << c.what;
        else
            EXPECT_EQ (rig.thread.lastRecordId, "before") << c.what;
    }

    // The rig served the whole table, so one connection per row is the exact total; a retry after
    // any of the error statuses would raise it.
    EXPECT_EQ (rig.standIn.connectionCount(), static_cast<int> (std::size (cases))) << "an answered request is not retried";
}

TEST (AdviceReplies, TooLargeRepliesFailAndTooDeepOnesEndInTheFallbackText)
{
    ReplyRig rig;

    // 40 MB of answer text: read up to the limit, then left: a failure that says so,
    // never an answer (the first 16 MiB of it would be no answer at all).
    const auto huge = rig.answer (Reply::json (200, answerJson (std::string (40 * 1000 * 1000, 'a'))));
    EXPECT_FALSE (huge.ok);
    EXPECT_EQ (huge.text, "The TONVO server's answer was too large to read. Try again in a moment.");

    // Exactly at the limit it is still read (and here is no JSON: the fallback text).
    const auto atLimit = rig.answer (Reply::bytes (std::string (tonvo::chat::AdviceReplies::maxReplyBytes, 'b')));
    EXPECT_TRUE (atLimit.ok);
    EXPECT_EQ (atLimit.text, "Unexpected API response. Please try again.");

    // A readable answer beside a member nested 100000 deep: refused whole, before the
    // framework's parser recurses through it.
    const auto deep = rig.answer (Reply::json (200, R"({"choices":[{"message":{"content":"deep"}}],"x":)"
                                                        + std::string (100000, '[') + std::string (100000, ']') + "}"));
    // The status was 200, so the refusal shows only in the text: it would read "deep" had the
    // valid choices been used in spite of the nesting.
    EXPECT_TRUE (deep.ok);
    EXPECT_EQ (deep.text, "Unexpected API response. Please try again.");

    // Nesting within the limit is read.
    const auto nested = rig.answer (Reply::json (200, R"({"choices":[{"message":{"content":"nested"}}],"x":)"
                                                          + std::string (200, '[') + std::string (200, ']') + "}"));
    EXPECT_EQ (nested.text, "nested");

    // A quoted bracket is text, not nesting.
    const auto quoted = rig.answer (Reply::json (200, answerJson (std::string (1000, '['))));
    EXPECT_EQ (quoted.text, juce::String (std::string (1000, '[')));
}

TEST (AdviceReplies, ANumberTooLongForTheParserIsRefused)
{
    // Minimised from fuzzing: the framework gathered the digits in a signed 64-bit
    // integer (those of an exponent in a 32-bit one) and overflowed it.
    EXPECT_TRUE (tonvo::chat::AdviceReplies::parse (R"({"usage":{"prompt_tokens":02222222222222222222222222222}})").isVoid());
    EXPECT_TRUE (tonvo::chat::AdviceReplies::parse ("[55555e5555555555555555555]").isVoid()) << "the exponent likewise";
    // The control case: this value is below the signed 64-bit maximum of about 9.2e18, so a long
    // number that still fits must not be refused.
    EXPECT_FALSE (tonvo::chat::AdviceReplies::parse (R"({"usage":{"prompt_tokens":222222222222222222}})").isVoid());
}

// Calls parse() directly, so the time measured holds no network or message loop. The bodies are
// arrays never closed, arrays closed properly, and objects opened behind a readable answer; each
// must be turned down within 100 ms.
TEST (AdviceReplies, TwoHundredThousandNestedArraysAreRefusedAtOnce)
{
    for (const auto& body : { std::string (200000, '['),
                              std::string (200000, '[') + std::string (200000, ']'),
                              R"({"choices":[{"message":{"content":"x"}}],"x":)" + std::string (200000, '{') })
    {
        const auto start = std::chrono::steady_clock::now();
        EXPECT_TRUE (tonvo::chat::AdviceReplies::parse (body).isVoid());
        // The extra parentheses keep the comma in duration<double, std::milli> from splitting the
        // macro's arguments.
        EXPECT_LT ((std::chrono::duration<double, std::milli> (std::chrono::steady_clock::now() - start).count()), 100.0);
    }
}

TEST (AdviceReplies, ARedirectIsNotFollowedSoTheKeyReachesNoOtherHost)
{
    ReplyRig rig;
    AdviceServiceStandIn elsewhere;
    // The second host is really up and would give a good answer, so a redirect that was followed
    // would show as a success and as a connection, not vanish as a failed connect.
    ASSERT_TRUE (elsewhere.start());
    elsewhere.script ("/ai", { Reply::json (200, answerJson ("from elsewhere")) });

    // Both kinds matter: HTTP clients commonly turn a redirected POST into a GET on 302, while 307
    // requires the same method and body to be sent again.
    for (const int status : { 302, 307 })
    {
        const auto outcome = rig.answer (Reply::redirect (elsewhere.url() + "/ai", status));
        EXPECT_FALSE (outcome.ok);
        EXPECT_EQ (outcome.text, "API error (" + juce::String (status) + "). Check your connection and try again.");
    }

    // Shows that the key was sent at all in this setup; without that, no connection elsewhere
    // would prove little about the key.
    EXPECT_EQ (rig.standIn.requests().at (0).header ("X-BYOK-Key"), ownKey) << "the configured origin gets the key";
    EXPECT_EQ (elsewhere.connectionCount(), 0);
}

TEST (AdviceReplies, AServerThatAnswersWithoutHttpIsAskedOnce)
{
    // It received the request: asking again could have it acted on twice.
    ReplyRig rig;
    const auto outcome = rig.answer (Reply::notHttp());
    EXPECT_FALSE (outcome.ok);
    EXPECT_EQ (outcome.text, "The TONVO server's answer could not be read. Try again in a moment.");
    // A count of 1 rules out the retry, which is meant for a refused connection, where no request
    // was delivered.
    EXPECT_EQ (rig.standIn.connectionCount(), 1);
}

TEST (AdviceReplies, AnErrorReplyCutOffIsAFailureOfItsOwn)
{
    // An error status with a cut body: the cut is the reason given, not a guess from
    // the part that came.
    ReplyRig rig;
    // The same status and error code arriving whole give the "could not reach OpenAI" message in
    // the table above, so the text expected here can only come from noticing the cut.
    const auto outcome = rig.answer (Reply::cutShort (Reply::json (503, R"({"error":"openai_proxy_error"})"), 500));
    EXPECT_FALSE (outcome.ok);
    EXPECT_EQ (outcome.text, "The connection to the TONVO server broke off before its answer was complete. "
                             "Check your internet connection and try again.");
}
