// The module's memory of the user's own key: what the window may know of it without
// waiting on the keyring, kept up to date by every read and write of the store, and
// the jobs that read, store and remove it (the private-file store: no keyring here).

#include "platform/BackgroundJobs.h"
#include "processor/ApiKeyState.h"
#include "processor/PrivateKeyFile.h"
#include "processor/SettingsStore.h"

#include "tests/processor/FilesContaining.h"
#include "tests/support/PluginTestHost.h"
#include "tests/support/TestSandbox.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>

using tonvo::platform::BackgroundJobs;
using tonvo::processor::ApiKeyState;
using tonvo::processor::ApiKeySummary;
using tonvo::processor::PrivateKeyFile;
using tonvo::processor::SettingsStore;

namespace
{
    const juce::String dots = juce::String::fromUTF8 ("\xe2\x80\xa2\xe2\x80\xa2\xe2\x80\xa2\xe2\x80\xa2");

    /** Counts the changes the listeners are told of, on the message thread. */
    struct CountingListener : ApiKeyState::Listener
    {
        CountingListener() { ApiKeyState::addListener (*this); }
        ~CountingListener() override { ApiKeyState::removeListener (*this); }

        void apiKeySummaryChanged() override
        {
            ++told;
            seen = ApiKeyState::current();
        }

        int told = 0;
        ApiKeySummary seen;
    };

    /** Delivers every message posted so far. */
    void settle()
    {
        bool arrived = false;
        juce::MessageManager::callAsync ([&arrived] { arrived = true; });
        tonvo::test::pumpMessagesUntil ([&arrived] { return arrived; });
    }

    ApiKeySummary summary (bool stored, bool own, const juce::String& masked)
    {
        return { true, stored, own, masked };
    }
}

//==============================================================================
TEST (ApiKeyState, ShowsAtMostTheFirstThreeAndTheLastFourCharactersOfAKey)
{
    const std::pair<const char*, juce::String> cases[] = {
        { "", "" },
        { "sk-", dots },
        { "sk-1234", dots },                                   // 7: nothing of it
        { "sk-12345", "sk-" + dots },                          // 8: the prefix only
        { "sk-test-0123456", "sk-" + dots },                   // 15
        { "sk-test-01234567", "sk-" + dots + "4567" },         // 16: half of it at most
        { "sk-proj-0123456789abcdefghijWXYZ", "sk-" + dots + "WXYZ" },
        { "SK-legacy-plain-0000", "SK-" + dots + "0000" },
    };

    for (const auto& [key, masked] : cases)
    {
        EXPECT_EQ (ApiKeyState::maskedForm (key), masked) << key;
        const auto length = juce::String (key).length();
        int shown = 0;

        for (auto p = masked.getCharPointer(); ! p.isEmpty();)
            shown += p.getAndAdvance() != 0x2022 ? 1 : 0;

        EXPECT_LE (shown * 2, length) << key << ": more than half of it shows";
    }

    EXPECT_EQ (ApiKeyState::summaryOf ("sk-test-XYZ"), summary (true, true, "sk-" + dots));
    EXPECT_EQ (ApiKeyState::summaryOf ("SK-test-XYZ"), summary (true, false, "SK-" + dots));
    EXPECT_EQ (ApiKeyState::summaryOf (""), summary (false, false, ""));
}

TEST (ApiKeyState, FollowsEveryFinishedReadAndWriteOfTheStore)
{
    EXPECT_EQ (ApiKeyState::current(), ApiKeySummary {}) << "nothing known before the store was asked";

    ASSERT_TRUE (SettingsStore::writeApiKey ("sk-test-0123456789WXYZ"));
    EXPECT_EQ (ApiKeyState::current(), summary (true, true, "sk-" + dots + "WXYZ")) << "a write is known at once";

    // The store changed behind the module's back (another process): the next read tells.
    ApiKeyState::forgetForTesting();
    EXPECT_FALSE (ApiKeyState::current().known);
    EXPECT_EQ (SettingsStore::readApiKey(), "sk-test-0123456789WXYZ");
    EXPECT_EQ (ApiKeyState::current(), summary (true, true, "sk-" + dots + "WXYZ"));

    ASSERT_TRUE (SettingsStore::writeApiKey ({}));
    EXPECT_EQ (ApiKeyState::current(), summary (false, false, ""));

    // A plain key an older version left in the settings file counts as stored.
    ASSERT_TRUE (SettingsStore::settingsFile().getParentDirectory().createDirectory());
    ASSERT_TRUE (SettingsStore::settingsFile().replaceWithText (
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<PROPERTIES><VALUE name=\"api_key\" val=\"legacy-key-1\"/></PROPERTIES>\n"));
    ApiKeyState::forgetForTesting();
    EXPECT_EQ (SettingsStore::readApiKey(), "legacy-key-1");
    EXPECT_EQ (ApiKeyState::current(), summary (true, false, "leg" + dots));
}

TEST (ApiKeyState, AReadThatBeganBeforeAWriteEndedNeverUndoesTheWrite)
{
    ASSERT_TRUE (SettingsStore::writeApiKey ("sk-old-key-00000000"));

    // A request thread began reading the old key, then the user removed it.
    const ApiKeyState::Reading before;
    ASSERT_TRUE (SettingsStore::writeApiKey ({}));
    before.finished ("sk-old-key-00000000");
    EXPECT_FALSE (ApiKeyState::current().stored) << "the removed key must not come back";

    // One that began while a write was running is ignored too; one after it counts.
    {
        ApiKeyState::Writing writing;
        const ApiKeyState::Reading during;
        writing.finished ("sk-new-key-11111111");
        during.finished ({});
    }

    EXPECT_TRUE (ApiKeyState::current().own);
    const ApiKeyState::Reading after;
    after.finished ({});
    EXPECT_FALSE (ApiKeyState::current().stored);

    // A write that failed leaves what was known, and still outdates the reads before it.
    ASSERT_TRUE (SettingsStore::writeApiKey ("sk-kept-key-2222222"));
    const ApiKeyState::Reading beforeFailure;
    {
        const ApiKeyState::Writing failed;
    }
    beforeFailure.finished ({});
    EXPECT_EQ (ApiKeyState::current(), ApiKeyState::summaryOf ("sk-kept-key-2222222"));
}

TEST (ApiKeyState, ListenersAreToldOnTheMessageThreadOnlyWhenTheSummaryChanged)
{
    tonvo::test::ensureJuceInitialised();
    CountingListener listener;

    ASSERT_TRUE (SettingsStore::writeApiKey ("sk-test-0123456789WXYZ"));
    EXPECT_EQ (listener.told, 0) << "told through the message loop, not from inside the write";
    settle();
    EXPECT_EQ (listener.told, 1);
    EXPECT_TRUE (listener.seen.own);

    // The request thread reads the same key before every request: nothing to tell.
    EXPECT_EQ (SettingsStore::readApiKey(), "sk-test-0123456789WXYZ");
    ASSERT_TRUE (SettingsStore::writeApiKey ("sk-test-0123456789WXYZ"));
    settle();
    EXPECT_EQ (listener.told, 1);

    ASSERT_TRUE (SettingsStore::writeApiKey ({}));
    {
        // A listener gone before the message arrives is not told.
        CountingListener gone;
    }
    settle();
    EXPECT_EQ (listener.told, 2);
    EXPECT_FALSE (listener.seen.stored);
}

TEST (ApiKeyState, JobsReadStoreAndRemoveTheKeyAndAnswerOnTheMessageThread)
{
    tonvo::test::ensureJuceInitialised();
    auto jobs = std::make_shared<BackgroundJobs>();
    CountingListener listener;

    // At start: read off the message thread.
    ASSERT_TRUE (SettingsStore::writeApiKey ("sk-stored-before-start-WXYZ"));
    ApiKeyState::forgetForTesting();
    ASSERT_TRUE (ApiKeyState::refresh (*jobs));
    EXPECT_TRUE (tonvo::test::pumpMessagesUntil ([&] { return listener.seen.known; }));
    EXPECT_EQ (listener.seen, ApiKeyState::summaryOf ("sk-stored-before-start-WXYZ"));

    // Saved: stored, read back, then the answer on the message thread.
    std::optional<bool> answer;
    const auto callerThread = juce::Thread::getCurrentThreadId();
    std::optional<juce::Thread::ThreadID> answeredOn;
    const auto record = [&] (bool stored)
    {
        answer = stored;
        answeredOn = juce::Thread::getCurrentThreadId();
    };

    ASSERT_TRUE (ApiKeyState::save (*jobs, "sk-entered-0123456789-ABCD", record));
    EXPECT_TRUE (tonvo::test::pumpMessagesUntil ([&] { return answer.has_value(); }));
    EXPECT_EQ (answer, true);
    EXPECT_EQ (answeredOn, callerThread);
    EXPECT_EQ (ApiKeyState::current(), ApiKeyState::summaryOf ("sk-entered-0123456789-ABCD"));
    EXPECT_EQ (PrivateKeyFile::read(), "sk-entered-0123456789-ABCD");
    EXPECT_EQ (tonvo::test::filesContaining (tonvo::test::TestSandbox::caseFolder(), "sk-entered-0123456789-ABCD"),
               std::vector<std::string> {});
    EXPECT_EQ (tonvo::test::filesContaining (tonvo::test::TestSandbox::caseFolder(), "0123456789-ABCD"),
               std::vector<std::string> {}) << "not even a part of it";

    // Removed: the file goes.
    answer.reset();
    ASSERT_TRUE (ApiKeyState::save (*jobs, {}, record));
    EXPECT_TRUE (tonvo::test::pumpMessagesUntil ([&] { return answer.has_value(); }));
    EXPECT_EQ (answer, true);
    EXPECT_FALSE (ApiKeyState::current().stored);
    EXPECT_FALSE (juce::File (PrivateKeyFile::location()->string()).exists());

    // A list that stops takes no job; no answer ever comes.
    jobs->stop();
    answer.reset();
    EXPECT_FALSE (ApiKeyState::save (*jobs, "sk-too-late-000000000", record));
    EXPECT_FALSE (ApiKeyState::refresh (*jobs));
    settle();
    EXPECT_FALSE (answer.has_value());
    EXPECT_EQ (PrivateKeyFile::read(), "");
}

TEST (ApiKeyState, AFailedStoreIsAnsweredAsFailedAndTheSummaryIsWhatTheStoreHolds)
{
    tonvo::test::ensureJuceInitialised();
    auto jobs = std::make_shared<BackgroundJobs>();

    // A folder that is not empty stands where the private file would go: it cannot be
    // replaced (whoever runs the tests, root included).
    const auto keyFile = juce::File (PrivateKeyFile::location()->string());
    ASSERT_TRUE (keyFile.getChildFile ("in-the-way").create());

    std::optional<bool> answer;
    ASSERT_TRUE (ApiKeyState::save (*jobs, "sk-refused-0123456789-ABCD", [&] (bool stored) { answer = stored; }));
    EXPECT_TRUE (tonvo::test::pumpMessagesUntil ([&] { return answer.has_value(); }));

    EXPECT_EQ (answer, false);
    EXPECT_EQ (ApiKeyState::current(), ApiKeyState::summaryOf ({})) << "read back: known, and no key";
    EXPECT_EQ (tonvo::test::filesContaining (tonvo::test::TestSandbox::caseFolder(), "sk-refused"), std::vector<std::string> {});
}
