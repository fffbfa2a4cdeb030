// Where the advice service is: the three configuration sources and which addresses
// are accepted. Nothing here connects anywhere but the stand-in on loopback.

#include "tests/chat/AdviceClientTestSupport.h"

#include "chat/StoredAdviceSettings.h"
#include "processor/state/SettingsKeys.h"
#include "processor/SettingsStore.h"

#include <gtest/gtest.h>

using tonvo::chat::AdviceServiceAddress;
using tonvo::chat::OpenAIThread;
using namespace tonvo::test;

namespace
{
    juce::String settingOf (const char* value)   { return value; }
}

//==============================================================================
TEST (AdviceServiceAddress, TheVariableWinsOverTheSettingWhichWinsOverTheDefault)
{
    struct Case
    {
        std::optional<juce::String> variable;
        const char* setting;
        const char* builtIn;
        AdviceServiceAddress::Source source;
        const char* url;
    };

    const Case cases[] = {
        { "https://a.example", "https://b.example", "https://c.example", AdviceServiceAddress::Source::environment,  "https://a.example/ai" },
        { std::nullopt,        "https://b.example", "https://c.example", AdviceServiceAddress::Source::setting,      "https://b.example/ai" },
        { "  ",                "https://b.example", "https://c.example", AdviceServiceAddress::Source::setting,      "https://b.example/ai" },
        { std::nullopt,        "",                  "https://c.example", AdviceServiceAddress::Source::buildDefault, "https://c.example/ai" },
        { std::nullopt,        "",                  "",                  AdviceServiceAddress::Source::none,         "" },
    };

    for (const auto& c : cases)
    {
        const auto address = AdviceServiceAddress::resolve (c.variable, [&c] { return settingOf (c.setting); }, c.builtIn);
        EXPECT_EQ (address.source, c.source) << c.url;
        EXPECT_EQ (address.url, juce::String (c.url));
    }

    const auto none = AdviceServiceAddress::resolve (std::nullopt, {}, {});
    EXPECT_FALSE (none.isUsable());
    EXPECT_EQ (none.problem, "No advice service address is set: set TONVO_ADVICE_URL, or \"advice_url\" in the TONVO "
                             "settings, to the service's https address. Nothing was sent.");
}

TEST (AdviceServiceAddress, ARefusedSourceIsNeverSkippedForTheNextOne)
{
    const auto fromVariable = AdviceServiceAddress::resolve (juce::String ("http://example.com"),
                                                             [] { return juce::String ("https://b.example"); }, "https://c.example");
    EXPECT_FALSE (fromVariable.isUsable());
    EXPECT_EQ (fromVariable.source, AdviceServiceAddress::Source::environment);
    EXPECT_EQ (fromVariable.problem, "The advice service address from TONVO_ADVICE_URL is not usable: plain http is only "
                                     "allowed for this computer (localhost, 127.0.0.0/8 or [::1]); use https. Nothing was sent.");

    const auto fromSetting = AdviceServiceAddress::resolve (std::nullopt, [] { return juce::String ("ftp://b.example"); }, "https://c.example");
    EXPECT_FALSE (fromSetting.isUsable());
    EXPECT_EQ (fromSetting.problem, "The advice service address in the setting \"advice_url\" is not usable: it must be "
                                    "an https address. Nothing was sent.");

    const auto fromDefault = AdviceServiceAddress::resolve (std::nullopt, {}, "https://exa mple.com");
    EXPECT_TRUE (fromDefault.problem.contains ("built into this version")) << fromDefault.problem;
}

TEST (AdviceServiceAddress, AcceptsHttpsAndPlainHttpOnlyForThisComputer)
{
    const std::pair<const char*, const char*> cases[] = {
        { "https://example.com/base/",         "https://example.com/base" },
        { "https://example.com",               "https://example.com" },
        { "HTTPS://Example.com:8443//",        "https://Example.com:8443" },
        { " https://example.com/v1 ",          "https://example.com/v1" },
        { "https://[2001:db8::1]/x",           "https://[2001:db8::1]/x" },
        { "http://127.0.0.2",                  "http://127.0.0.2" },
        { "http://127.0.0.1:8080/",            "http://127.0.0.1:8080" },
        { "http://[::1]:9000",                 "http://[::1]:9000" },
        { "http://localhost:1234/stand-in",    "http://localhost:1234/stand-in" },
        { "http://LocalHost",                  "http://LocalHost" },

        { "http://example.com",                "" },
        { "http://127.0.0.1.evil.example",     "" },   // a name that starts like an address
        { "http://localhost.evil.example",     "" },
        { "http://127.0.0.1@evil.example",     "" },   // the host is evil.example
        { "https://user:secret@example.com",   "" },
        { "http://128.0.0.1",                  "" },
        { "http://[::2]",                      "" },
        { "http://[::ffff:127.0.0.1]",         "" },
        { "ftp://example.com",                 "" },
        { "example.com",                       "" },
        { "garbage",                           "" },
        { "https://",                          "" },
        { "https:///path",                     "" },
        { "https://exa mple.com",              "" },
        { "https://example.com:0",             "" },
        { "https://example.com:65536",         "" },
        { "https://example.com:",              "" },
        { "https://example..com",              "" },
        { "https://-example.com",              "" },
        { "https://example.com/?x=1",          "" },
        { "https://example.com/#top",          "" },
        { "https://example.com\\@evil.example", "" },
        { "https://[::1",                      "" },
        { "https://ex\xc3\xa4mple.com",        "" },
    };

    for (const auto& [text, base] : cases)
    {
        const auto check = AdviceServiceAddress::checkBaseAddress (juce::String::fromUTF8 (text));
        EXPECT_EQ (check.base, juce::String (base)) << text;
        EXPECT_EQ (check.reason.isEmpty(), *base != '\0') << text;
    }
}

TEST (AdviceServiceAddress, TheFeedbackEndpointSitsBesideTheAdviceEndpoint)
{
    const auto address = AdviceServiceAddress::resolve (std::nullopt, {}, "https://example.com/base/");
    EXPECT_EQ (address.url, "https://example.com/base/ai");
    EXPECT_EQ (address.feedbackUrl(), "https://example.com/base/rate");
    EXPECT_EQ (AdviceServiceAddress::resolve (std::nullopt, {}, {}).feedbackUrl(), "");
}

TEST (AdviceServiceAddress, TheTestBuildHasNoAddressBuiltIn)
{
    EXPECT_EQ (AdviceServiceAddress::builtInDefault(), "");
}

//==============================================================================
TEST (AdviceServiceAddress, ANewAddressWrittenWhileTheAppRunsIsUsedByTheNextRequest)
{
    AdviceServiceStandIn first, second;
    ASSERT_TRUE (first.start());
    ASSERT_TRUE (second.start());
    first.script ("/ai", { AdviceServiceStandIn::Reply::json (200, R"({"choices":[{"message":{"content":"from the first"}}]})") });
    second.script ("/ai", { AdviceServiceStandIn::Reply::json (200, R"({"choices":[{"message":{"content":"from the second"}}]})") });
    const auto& settings = tonvo::chat::StoredAdviceSettings::processWide();
    OpenAIThread thread (settings);

    // Nothing set yet: the message names the sources to mend, and nothing is sent.
    useAdviceAddress ("");   // empty: the setting is used
    const auto unset = sendAndWait (thread, "{}");
    EXPECT_FALSE (unset.ok);
    EXPECT_TRUE (unset.text.startsWith ("No advice service address is set")) << unset.text;

    // Mended in the settings file while the thread lives: the next request uses it.
    ASSERT_TRUE (tonvo::processor::SettingsStore::write (tonvo::processor::settings::adviceUrl, juce::String (first.url() + "/")));
    EXPECT_EQ (AdviceServiceAddress::processWide (settings).url, juce::String (first.url() + "/ai"));
    EXPECT_EQ (sendAndWait (thread, "{}").text, "from the first");

    ASSERT_TRUE (tonvo::processor::SettingsStore::write (tonvo::processor::settings::adviceUrl, juce::String (second.url())));
    EXPECT_EQ (sendAndWait (thread, "{}").text, "from the second");

    // The variable goes before the setting, also when it is set later.
    useAdviceAddress (first.url());
    EXPECT_EQ (sendAndWait (thread, "{}").text, "from the first");

    EXPECT_EQ (first.requestCount(), 2);
    EXPECT_EQ (second.requestCount(), 1);
    EXPECT_EQ (first.requests().at (0).path, "/ai");
}

TEST (AdviceServiceAddress, WithoutAUsableAddressNothingIsConnectedAndEveryRequestSaysWhy)
{
    AdviceServiceStandIn standIn;
    ASSERT_TRUE (standIn.start());
    FakeAdviceSettings settings;

    // Each would reach the stand-in if it were accepted.
    settings.set (tonvo::processor::settings::adviceUrl, juce::String (standIn.url()));
    useAdviceAddress ("ftp://127.0.0.1:" + std::to_string (standIn.port()));

    OpenAIThread thread (settings, { 10, 2000 });

    for (int request = 0; request < 2; ++request)
    {
        const auto outcome = sendAndWait (thread, "{}");
        EXPECT_FALSE (outcome.ok);
        EXPECT_EQ (outcome.text, "The advice service address from TONVO_ADVICE_URL is not usable: it must be an https "
                                 "address. Nothing was sent.");
    }

    useAdviceAddress ("");
    settings.set (tonvo::processor::settings::adviceUrl, juce::String ("https://127.0.0.1:" + std::to_string (standIn.port()) + "/?x"));
    const auto fromSetting = sendAndWait (thread, "{}");
    EXPECT_TRUE (fromSetting.text.startsWith ("The advice service address in the setting \"advice_url\" is not usable: ")) << fromSetting.text;

    EXPECT_EQ (standIn.connectionCount(), 0);
}

TEST (AdviceServiceAddress, TheIpv6LoopbackAddressIsServedToo)
{
    AdviceServiceStandIn standIn;
    ASSERT_TRUE (standIn.start());

    if (standIn.urlV6().empty())
        GTEST_SKIP() << "this machine has no [::1]";

    standIn.script ("/ai", { AdviceServiceStandIn::Reply::json (200, R"({"choices":[{"message":{"content":"over v6"}}]})") });
    useAdviceAddress (standIn.urlV6() + "/");
    FakeAdviceSettings settings;
    OpenAIThread thread (settings);
    EXPECT_EQ (sendAndWait (thread, "{}").text, "over v6");
}
