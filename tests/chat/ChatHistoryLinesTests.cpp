/*
 * Checks the text form in which chat conversations and dismissed topics are saved, in both
 * directions. A "CTX" line opens a conversation with the two numbers of its key and a message
 * count, the "MSG" lines after it belong to that conversation until another opens, and "DIS" lines
 * hold topics. The writer puts the saved conversations first in key order, then the one on screen,
 * then the topics. The reader has to cope with damaged input by skipping what it can't use, and
 * the last test feeds it random lines and sends the result through both directions.
 */
#include "chat/ChatHistoryLines.h"

#include <gtest/gtest.h>

#include <climits>

using tonvo::prompts::ChatMessage;

using namespace tonvo::chat;

namespace
{
    // The literals are decoded as UTF-8 explicitly, since a juce::String built straight from a
    // char pointer expects plain ASCII.
    juce::StringArray lines (std::initializer_list<const char*> texts)
    {
        juce::StringArray result;

        for (auto* text : texts)
            result.add (juce::String::fromUTF8 (text));

        return result;
    }

    // A key that is missing gives the same empty list as a conversation without messages. Where
    // the difference matters, the tests check the number of conversations or use at(), which
    // throws.
    std::vector<ChatMessage> messagesOf (const RestoredChatHistory& restored, ConversationKey key)
    {
        const auto found = restored.conversations.find (key);
        return found == restored.conversations.end() ? std::vector<ChatMessage> {} : found->second.messages;
    }
}

TEST (ChatHistoryLines, AnEmptyMasteringConversationBesideASavedFullMixOneIsFiveLines)
{
    ConversationMap saved;
    saved[{ 1, -1 }] = { { { "How is my low end?", true }, { "Tight.\nKeep it.", false } }, 2 };

    // After the saved map come the key, message count and messages of the conversation on screen,
    // then the topics. An empty one still gets its "CTX" line, with count 0 and no messages.
    const auto written = writeChatHistoryLines (saved, { 2, -1 }, 0, {}, lines ({ "Kick:mud" }));

    // The line feed inside the answer stays as it is, because each line is its own array entry and
    // nothing is split at line feeds.
    EXPECT_EQ (written, lines ({ "CTX|1|-1|2", "MSG|U|How is my low end?", "MSG|A|Tight.\nKeep it.", "CTX|2|-1|0",
                                 "DIS|Kick:mud" }));
}

TEST (ChatHistoryLines, TheCurrentConversationIsWrittenLastAndItsSavedCopySkipped)
{
    // Full Mix is on screen: its stale copy in the map is not written; the on-screen
    // one follows the Mastering and stems-overview ones although its key is smaller.
    ConversationMap saved;
    saved[{ 1, -1 }] = { { { "stale", false } }, 1 };
    saved[{ 2, -1 }] = { { { "m", true } }, 1 };
    saved[{ 5, -1 }] = { {}, 0 };
    saved[{ 0, 3 }] = { { { "kick", false } }, 1 };

    // The count of 3 is written as passed although there is one message, so the writer doesn't
    // work it out from the list. The map's order gives {0, 3}, {2, -1}, {5, -1}, and {1, -1} comes
    // after them from the arguments.
    const auto written = writeChatHistoryLines (saved, { 1, -1 }, 3, { { "now", true } }, {});

    EXPECT_EQ (written, lines ({ "CTX|0|3|1", "MSG|A|kick", "CTX|2|-1|1", "MSG|U|m", "CTX|5|-1|0", "CTX|1|-1|3",
                                 "MSG|U|now" }));
}

TEST (ChatHistoryLines, ABarInAMessageIsDroppedAndTheTextComesBackWithoutIt)
{
    const auto text = juce::String::fromUTF8 ("a|b||c \xc3\xa9|");
    const auto written = writeChatHistoryLines ({}, { 2, -1 }, 1, { { text, false } }, {});
    // Entry 0 is the "CTX" line, so the message is entry 1. All four bars go, and the two-byte
    // character next to the last one survives.
    ASSERT_EQ (written[1], juce::String::fromUTF8 ("MSG|A|abc \xc3\xa9"));

    const auto restored = readChatHistoryLines (written, {});
    EXPECT_EQ (messagesOf (restored, { 2, -1 }), (std::vector<ChatMessage> { { juce::String::fromUTF8 ("abc \xc3\xa9"), false } }));
}

TEST (ChatHistoryLines, DamagedLinesAreSkippedAndTheWalkGoesOn)
{
    // The text of a message is whatever follows the second bar, further bars included, and a role
    // other than "U" counts as an answer. A skipped line leaves the open conversation as it was,
    // so "still full mix" lands in {1, -1}.
    const auto restored = readChatHistoryLines (lines ({
        "MSG|U|before any context",     // no conversation open yet
        "CTX|1|-1|4",
        "MSG|U|",                       // ends right after the role's bar: an empty message
        "MSG|A",                        // one bar only
        "MSG|X|other roles answer",
        "MSG|U|more|bars|kept",
        "CTX|2|-1",                     // three fields: Full Mix stays open
        "MSG|A|still full mix",
        "ctx|2|-1|1",                   // wrong case: no line of ours
        "junk",
        "",
        "CTX|2|-1|1|extra",             // more than four fields still opens
        "MSG|U|mastering",
    }), {});

    ASSERT_EQ (restored.conversations.size(), 2u);
    // This is the number from the "CTX" line. It happens to equal the number of messages that were
    // restored.
    EXPECT_EQ (restored.conversations.at ({ 1, -1 }).messageCount, 4);
    EXPECT_EQ (messagesOf (restored, { 1, -1 }), (std::vector<ChatMessage> {
        { "", true }, { "other roles answer", false }, { "more|bars|kept", true }, { "still full mix", false } }));
    EXPECT_EQ (messagesOf (restored, { 2, -1 }), (std::vector<ChatMessage> { { "mastering", true } }));
    // The lines carry nothing about captures, so a restored conversation starts without one and
    // with -1 as its Analyze index.
    EXPECT_FALSE (restored.conversations.at ({ 2, -1 }).hasCapture);
    EXPECT_EQ (restored.conversations.at ({ 2, -1 }).lastAnalyzeMessageIndex, -1);
}

TEST (ChatHistoryLines, TheLaterOfTwoConversationsWithOneKeyIsKept)
{
    // The second "CTX|0|3" replaces the first conversation as a whole, its count and its messages,
    // so "first" is gone and nothing is merged.
    const auto restored = readChatHistoryLines (lines ({ "CTX|0|3|1", "MSG|U|first", "CTX|5|-1|0", "CTX|0|3|2",
                                                         "MSG|U|second", "MSG|A|answer" }), {});

    EXPECT_EQ (restored.conversations.size(), 2u);
    EXPECT_EQ (restored.conversations.at ({ 0, 3 }).messageCount, 2);
    EXPECT_EQ (messagesOf (restored, { 0, 3 }), (std::vector<ChatMessage> { { "second", true }, { "answer", false } }));
}

TEST (ChatHistoryLines, TopicsCollectOnceAndTheProcessorsOwnFollow)
{
    // Topics from the lines come first and the separate list follows, each at its first
    // appearance. Empty ones are dropped, and the comparison is case-sensitive, so "kick:mud"
    // stays beside "Kick:mud".
    const auto restored = readChatHistoryLines (lines ({ "DIS|Kick:mud", "DIS|", "DIS|Bass:harshness", "DIS|Kick:mud",
                                                         "DIS|kick:mud" }),
                                                lines ({ "", "Bass:harshness", "Pad:reverb", "Pad:reverb" }));

    EXPECT_EQ (restored.dismissedTopics, lines ({ "Kick:mud", "Bass:harshness", "kick:mud", "Pad:reverb" }));
}

TEST (ChatHistoryLines, ContextNumbersAreDecimalIntegersSaturatingAndAnythingElseIsZero)
{
    // A field counts only if it is a number from end to end: "3x" and " 3" give 0, not 3. Values
    // out of range stop at the limits, so 2147483648, one above INT_MAX, gives INT_MAX and doesn't
    // wrap round to a negative number. The last entry is a digit outside ASCII, which is refused
    // as well.
    const struct { const char* field; int value; } cases[] = {
        { "7", 7 },  { "-1", -1 }, { "+3", 3 }, { "0031", 31 },
        { "2147483647", INT_MAX }, { "2147483648", INT_MAX }, { "-2147483649", INT_MIN },
        { "99999999999999999999999", INT_MAX }, { "-99999999999999999999999", INT_MIN },
        { "", 0 }, { "-", 0 }, { "x", 0 }, { "3x", 0 }, { " 3", 0 }, { "3.5", 0 }, { "1e3", 0 }, { "\xd9\xa3", 0 },
    };

    for (const auto& c : cases)
        EXPECT_EQ (chatHistoryLineInteger (juce::String::fromUTF8 (c.field)), c.value) << c.field;

    // Bad numbers don't stop a conversation from opening: "x" and "junk" become 0 and the large
    // one INT_MAX, so the key is {0, INT_MAX} and the count 0.
    const auto restored = readChatHistoryLines (lines ({ "CTX|x|99999999999|junk", "MSG|U|kept" }), {});
    EXPECT_EQ (restored.conversations.at ({ 0, INT_MAX }).messageCount, 0);
}

TEST (ChatHistoryLines, VeryManyTopicsRestoreWithoutQuadraticWork)
{
    // A damaged state may carry a huge topic list; each topic is looked up in a set.
    juce::StringArray many;

    // The remainder makes each topic appear twice, so 200000 lines hold 100000 different topics.
    for (int i = 0; i < 200000; ++i)
        many.add ("DIS|topic " + juce::String (i % 100000));

    // The same array also serves as the separate topic list, where "DIS|" is not a prefix but part
    // of the text. Its 100000 different strings are therefore new topics and follow the first
    // 100000.
    const auto restored = readChatHistoryLines (many, many);
    ASSERT_EQ (restored.dismissedTopics.size(), 100000 + 100000);
    EXPECT_EQ (restored.dismissedTopics[99999], "topic 99999");
    EXPECT_EQ (restored.dismissedTopics[100000], "DIS|topic 0");
}

TEST (ChatHistoryLines, RandomLinesOfTheRightPiecesRestoreWhatTheyCarry)
{
    // Lines glued from the pieces a damaged or foreign state is likely to hold: every
    // restored message comes from a message line, every topic is collected once.
    const char* const pieces[] = { "CTX|", "MSG|", "DIS|", "|", "U", "A", "-1", "0", "31", "99999999999", "x",
                                   "\xc3\xa9", "\n", " ", "" };
    // The fixed seed gives the same lines on each run, so a failure can be repeated.
    juce::Random random (4242);

    for (int round = 0; round < 200; ++round)
    {
        juce::StringArray damaged;

        // The counter is lowered before the test, so a draw of 0 gives no line at all and a draw
        // of 39 gives 39. The loop over the pieces works the same way and can leave a line empty.
        for (int line = random.nextInt (40); --line >= 0;)
        {
            juce::String text;

            for (int piece = random.nextInt (6); --piece >= 0;)
                text += juce::String::fromUTF8 (pieces[random.nextInt ((int) std::size (pieces))]);

            damaged.add (text);
        }

        const auto restored = readChatHistoryLines (damaged, damaged);

        int messages = 0;
        for (const auto& [key, conversation] : restored.conversations)
            messages += (int) conversation.messages.size();

        int messageLines = 0;
        for (const auto& line : damaged)
            messageLines += line.startsWith ("MSG|") ? 1 : 0;

        // There can be fewer messages than message lines: some come before any conversation is
        // open, some lack their second bar, and some belong to a conversation that a later one
        // with the same key replaced.
        EXPECT_LE (messages, messageLines);

        juce::StringArray unique (restored.dismissedTopics);
        // False asks for a case-sensitive comparison, the same rule the reader uses. Ignoring case
        // would report topics as duplicates that are rightly kept apart.
        unique.removeDuplicates (false);
        EXPECT_EQ (unique.size(), restored.dismissedTopics.size());
        EXPECT_FALSE (restored.dismissedTopics.contains ({}));

        // What was restored writes back as lines that restore the same conversations.
        const auto rewritten = writeChatHistoryLines (restored.conversations, { -7, -7 }, 0, {}, {});
        auto again = readChatHistoryLines (rewritten, {});
        again.conversations.erase ({ -7, -7 });

        ASSERT_EQ (again.conversations.size(), restored.conversations.size());
        for (const auto& [key, conversation] : restored.conversations)
        {
            // The writer drops bars from messages, so the expected texts lose them too. Line feeds
            // need no such step and come back unchanged.
            std::vector<ChatMessage> withoutBars;
            for (const auto& message : conversation.messages)
                withoutBars.push_back ({ message.text.removeCharacters ("|"), message.isUser });

            EXPECT_EQ (again.conversations.at (key).messages, withoutBars);
            EXPECT_EQ (again.conversations.at (key).messageCount, conversation.messageCount);
        }
    }
}
