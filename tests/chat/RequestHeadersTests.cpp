// The headers of an advice request as the service stand-in receives them, with the
// settings and the key read from the real settings file and protected store.

#include "tests/chat/AdviceClientTestSupport.h"

#include "chat/StoredAdviceSettings.h"
#include "chat/client/RequestHeaderPreparation.h"
#include "chat/client/RequestHeaders.h"
#include "evidence/tolerances/GenreToleranceStore.h"
#include "processor/state/SettingsKeys.h"
#include "processor/SettingsStore.h"

#include <curl/curl.h>
#include <gtest/gtest.h>

using tonvo::evidence::GenreToleranceStore;

using tonvo::chat::OpenAIThread;
using tonvo::processor::SettingsStore;
using namespace tonvo::test;
namespace keys = tonvo::processor::settings;
using Lines = std::vector<std::string>;

namespace
{
    // The thread reads its settings through the process-wide stored ones, so a test changes a
    // header by writing to SettingsStore and the next send picks it up, with no need for a new
    // thread.
    struct HeaderRig
    {
        HeaderRig()
        {
            standIn.start();
            standIn.script ("/ai", { AdviceServiceStandIn::Reply::json (200, R"({"choices":[{"message":{"content":"ok"}}]})") });
            useAdviceAddress (standIn.url());
        }

        /** The headers of ours the stand-in saw for one request. */
        Lines send (OpenAIThread& sender)
        {
            // Counted before the send, so that a request which never arrives yields an empty list
            // instead of the headers of the one before it.
            const auto before = standIn.requestCount();
            const auto outcome = sendAndWait (sender, "{}");
            // An expectation and not an assertion, because an assertion's bare return does not
            // compile in a function that returns a value.
            EXPECT_TRUE (outcome.ok) << outcome.text;
            const auto requests = standIn.requests();
            return requests.size() > static_cast<std::size_t> (before) ? ourHeaders (requests.back()) : Lines();
        }

        AdviceServiceStandIn standIn;
        OpenAIThread thread { tonvo::chat::StoredAdviceSettings::processWide() };
    };

    // Readings with known answers, so the prepared values can be traced back to their source. Only
    // channels 3 and 5 have a name.
    class FixedReadings final : public tonvo::chat::RequestHeaderReadings
    {
    public:
        juce::String masterAnalysisGenre() const override    { return "Techno"; }
        juce::String channelName (int channel) const override
        {
            switch (channel)
            {
                // A name the stem types recognise: it gives the stem "kick".
                case 3:  return "Kick 2";
                // A name no stem type is known for. It gives "unmatched" until a choice is
                // remembered for it.
                case 5:  return "Zzqx";
                default: return {};
            }
        }
    };
}

//==============================================================================
TEST (RequestHeaders, SanitisedValuesKeepPrintableAsciiCutTo60AndTrimmed)
{
    // Characters outside printable ASCII are dropped, not replaced by a space: "line\r\nbreak"
    // closes up to "linebreak". In the first case the accented letter and the tab both go, and the
    // blank before them is what still separates "Bass" from "x".
    const std::pair<const char*, const char*> cases[] = {
        { "Drum & Bass \xc3\xa9\tx", "Drum & Bass x" },
        { "line\r\nbreak", "linebreak" },
        { "  padded  ", "padded" },
        { "\xc3\xa9\xc3\xa9\t\n", "" },
        { "", "" },
    };

    for (const auto& [text, expected] : cases)
        EXPECT_EQ (tonvo::chat::sanitiseHeaderValue (juce::String::fromUTF8 (text)), juce::String (expected)) << text;

    // 70 characters: the first 60 end in spaces, which the trim then removes.
    const auto seventy = juce::String ("  ") + juce::String::repeatedString ("a", 53) + "     " + juce::String::repeatedString ("b", 10);
    // 2 + 53 + 5 + 10 characters. The cut at 60 keeps the two leading blanks, the letters and the
    // five blanks after them, and the trim leaves 53. Trimming first would give another result:
    // five blanks and two of the "b" would survive the cut.
    ASSERT_EQ (seventy.length(), 70);
    EXPECT_EQ (tonvo::chat::sanitiseHeaderValue (seventy), juce::String::repeatedString ("a", 53));
    EXPECT_EQ (tonvo::chat::sanitiseHeaderValue (juce::String::repeatedString ("c", 70)), juce::String::repeatedString ("c", 60));
}

TEST (RequestHeaders, ArriveInOrderWithEmptyValuesLeftOut)
{
    HeaderRig rig;
    auto& thread = rig.thread;
    // Set although it is not expected below: without an own key the model line has to be left out.
    thread.pendingModel = "gpt-5-mini";
    thread.pendingGenre = juce::String::fromUTF8 ("Drum & Bass \xc3\xa9\tx");
    thread.pendingContext = "mastering";
    // Not empty as it stands, but empty once the tab is removed. The stem line must therefore be
    // left out by the cleaned value, not by the raw one.
    thread.pendingStem = "\t";
    thread.pendingSkill = "Beginner";
    thread.pendingLanguage = juce::String ("  ") + juce::String::repeatedString ("a", 53) + "     " + juce::String::repeatedString ("b", 10);
    thread.pendingKind = "analyze";

    // No own key: neither the model nor a key; no training line until the user opts out.
    EXPECT_EQ (rig.send (thread), (Lines { "Content-Type: application/json",
                                           "X-TONVO-Genre: Drum & Bass x",
                                           "X-TONVO-Context: mastering",
                                           "X-TONVO-Skill: Beginner",
                                           "X-TONVO-Lang: " + std::string (53, 'a'),
                                           "X-TONVO-Kind: analyze",
                                           "X-TONVO-Version: 0.8.5" }));
    // Guards against a second Content-Type beside ours, since curl adds a default one to a form
    // post when it is given none.
    EXPECT_EQ (rig.standIn.requests().back().headerCount ("Content-Type"), 1);

    // The training line is the last of the list, so back() is enough to find it.
    ASSERT_TRUE (SettingsStore::write (keys::trainingOptOut, true));
    EXPECT_EQ (rig.send (thread).back(), "X-TONVO-Training: off");
}

TEST (RequestHeaders, AnOwnKeySendsTheModelTheKeyAndByDefaultTheTrainingOptOut)
{
    HeaderRig rig;
    auto& thread = rig.thread;
    thread.pendingModel = "gpt-5-mini";
    thread.pendingKind = "followup";

    // The training line is expected although no opt-out has been stored: with an own key, an unset
    // choice counts as opted out.
    const Lines withKey { "Content-Type: application/json",
                          "X-TONVO-Model: gpt-5-mini",
                          "X-TONVO-Kind: followup",
                          "X-TONVO-Version: 0.8.5",
                          "X-BYOK-Key: sk-test-XYZ",
                          "X-TONVO-Training: off" };
    // What remains when the key is not accepted. The model and the training line go along with it,
    // because both depend on the key here.
    const Lines withoutKey { "Content-Type: application/json",
                             "X-TONVO-Kind: followup",
                             "X-TONVO-Version: 0.8.5" };

    ASSERT_TRUE (SettingsStore::writeApiKey ("sk-test-XYZ"));
    EXPECT_EQ (rig.send (thread), withKey);

    // A stored false is not the same as no stored value. It drops the training line, which is the
    // last entry, hence the end() - 1 below.
    ASSERT_TRUE (SettingsStore::write (keys::trainingOptOut, false));
    EXPECT_EQ (rig.send (thread), Lines (withKey.begin(), withKey.end() - 1)) << "the user let training on";
    // Brings back the unset state, so that the absence of the training line in the next check is
    // due to the key alone and not to the stored false.
    ASSERT_TRUE (SettingsStore::remove (keys::trainingOptOut));

    ASSERT_TRUE (SettingsStore::writeApiKey ("SK-test-XYZ"));
    EXPECT_EQ (rig.send (thread), withoutKey) << "the prefix is case-sensitive";
}

TEST (RequestHeaders, NoValueCanStartAHeaderOfItsOwn)
{
    HeaderRig rig;
    auto& thread = rig.thread;
    // The line break is removed and the rest stays in the value, so "X-Injected: model" ends up as
    // harmless text on the model's own line.
    thread.pendingModel = "gpt\r\nX-Injected: model";
    thread.pendingKind = "analyze";

    ASSERT_TRUE (SettingsStore::writeApiKey ("sk-test-XYZ"));
    EXPECT_EQ (rig.send (thread), (Lines { "Content-Type: application/json",
                                           "X-TONVO-Model: gptX-Injected: model",
                                           "X-TONVO-Kind: analyze",
                                           "X-TONVO-Version: 0.8.5",
                                           "X-BYOK-Key: sk-test-XYZ",
                                           "X-TONVO-Training: off" }));

    // A key holding a line break is not sent at all: the request goes as without a key.
    ASSERT_TRUE (SettingsStore::writeApiKey ("sk-test\r\nX-Injected: key"));
    EXPECT_EQ (rig.send (thread), (Lines { "Content-Type: application/json",
                                           "X-TONVO-Kind: analyze",
                                           "X-TONVO-Version: 0.8.5" }));
    // Looks at the names of the headers as received, where the injected one would appear if the
    // break had got through.
    EXPECT_EQ (rig.standIn.requests().back().headerCount ("X-Injected"), 0);
}

TEST (RequestHeaders, TheWholeHeadIsTheOneTheServiceAlwaysGot)
{
    // Line for line as the framework's stream sent it: the library's User-Agent and
    // Accept, our lines, then the body's length (and for a body over 1 MiB the
    // library's Expect). The service and whatever stands before it may rely on it.
    HeaderRig rig;
    auto& thread = rig.thread;
    thread.pendingModel = "gpt-5-mini";
    thread.pendingKind = "analyze";
    ASSERT_TRUE (SettingsStore::writeApiKey ("sk-test-XYZ"));

    // The version is taken from the library linked into the test, so the expected User-Agent
    // follows an update of curl.
    const auto* library = curl_version_info (CURLVERSION_NOW);
    ASSERT_NE (library, nullptr);
    const auto host = "127.0.0.1:" + std::to_string (rig.standIn.port());

    // Builds the expected head: the lines common to the three requests, then those that depend on
    // the body, which come last.
    const auto head = [&] (Lines end)
    {
        Lines lines { "Host: " + host, std::string ("User-Agent: curl/") + library->version, "Accept: */*",
                      "Content-Type: application/json", "X-TONVO-Model: gpt-5-mini", "X-TONVO-Kind: analyze",
                      "X-TONVO-Version: 0.8.5", "X-BYOK-Key: sk-test-XYZ", "X-TONVO-Training: off" };
        lines.insert (lines.end(), end.begin(), end.end());
        return lines;
    };

    // Compares against all the headers received, not just ours, and in the order of arrival. An
    // added, missing or moved line, or a change of letter case in a name, therefore fails the
    // test.
    const auto sentHead = [&] (const juce::String& payload)
    {
        EXPECT_TRUE (sendAndWait (thread, payload).ok);
        const auto request = rig.standIn.requests().back();
        EXPECT_EQ (request.method, "POST");
        EXPECT_EQ (request.body, payload.toStdString());
        Lines lines;

        for (const auto& [name, value] : request.headers)
            lines.push_back (name + ": " + value);

        return lines;
    };

    EXPECT_EQ (sentHead ("{}"), head ({ "Content-length: 2" }));
    EXPECT_EQ (sentHead (""), head ({ "Content-length: 0" })) << "an empty body is posted too";

    // The body is 2 MiB of "x" plus 8 characters around it, 2097160 in all, which is above the
    // size at which the Expect line appears. It is plain ASCII, so length() is also its number of
    // bytes.
    const auto large = "{\"a\":\"" + juce::String::repeatedString ("x", 2 * 1024 * 1024) + "\"}";
    EXPECT_EQ (sentHead (large), head ({ "Content-length: " + std::to_string (large.length()), "Expect: 100-continue" }));
}

//==============================================================================
TEST (RequestHeaders, ThePreparedValuesComeFromTheCaptureTheProcessorAndTheChannelName)
{
    auto& store = GenreToleranceStore::instance();
    // The store is shared by the whole process, so the choice remembered for "Zzqx" below would
    // outlast this case. The hook clears it again with an empty stem type.
    TestSandbox::addResetHook ([&store] { store.rememberStemType ("Zzqx", {}); });

    HeaderRig rig;
    auto& thread = rig.thread;
    const FixedReadings readings;
    using tonvo::chat::ChatMode;

    tonvo::chat::ChatHeaderValues chat;
    chat.skillLevel = "Expert";
    chat.language = "Deutsch";
    chat.mode = static_cast<int> (ChatMode::fullMix);

    // No capture genre yet: the master analysis's genre; no channel: no stem.
    thread.pendingStem = "stale";
    // No channel in the argument and none set in the chat. The stem must then be written as empty,
    // since a "stale" one left over from an earlier request would be sent with this one.
    tonvo::chat::prepareRequestHeaders (thread, chat, readings, -1);
    EXPECT_EQ (thread.pendingGenre, "Techno");
    EXPECT_EQ (thread.pendingSkill, "Expert");
    EXPECT_EQ (thread.pendingLanguage, "Deutsch");
    EXPECT_EQ (thread.pendingContext, "full_mix");
    EXPECT_EQ (thread.pendingStem, "");

    // The argument's channel, else the chat's; a mode outside the six keeps the context.
    chat.captureGenre = "Trap";
    chat.chip = 3;
    chat.mode = 9;
    // The argument is -1 again, so the chat's channel 3 counts: its name "Kick 2" gives "kick".
    // Mode 9 writes no context, which is why "full_mix" from the call before is still there. The
    // capture's "Trap" now goes before the master analysis's "Techno".
    tonvo::chat::prepareRequestHeaders (thread, chat, readings, -1);
    EXPECT_EQ (thread.pendingGenre, "Trap");
    EXPECT_EQ (thread.pendingContext, "full_mix");
    EXPECT_EQ (thread.pendingStem, "kick");

    // Channel 5 from the argument wins over the chat's channel 3.
    tonvo::chat::prepareRequestHeaders (thread, chat, readings, 5);
    EXPECT_EQ (thread.pendingStem, "unmatched");
    thread.pendingKind = "analyze";
    // Sends the prepared values for real, to show that "unmatched" reaches the service as a header
    // and is not treated like an empty stem.
    const auto sent = rig.send (thread);
    EXPECT_NE (std::find (sent.begin(), sent.end(), "X-TONVO-Stem: unmatched"), sent.end());

    // The user's choice for the channel's name wins over what the name suggests.
    store.rememberStemType ("Zzqx", "bass");
    tonvo::chat::prepareRequestHeaders (thread, chat, readings, 5);
    EXPECT_EQ (thread.pendingStem, "bass");

    // A mode that is known replaces the context again, so the value kept for mode 9 was not stuck.
    chat.mode = static_cast<int> (ChatMode::stemsOverview);
    tonvo::chat::prepareRequestHeaders (thread, chat, readings, 5);
    EXPECT_EQ (thread.pendingContext, "stems_overview");
}
