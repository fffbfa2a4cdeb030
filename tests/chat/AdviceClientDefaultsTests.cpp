// The time-outs the product itself uses. Every other test injects short ones, so each
// default is pinned here, read from where the product takes it.

#include "chat/client/FeedbackPosts.h"
#include "chat/client/OpenAIThread.h"
#include "chat/client/ToleranceDownload.h"

#include <gtest/gtest.h>

TEST (AdviceClientDefaults, AnAdviceRequestConnectsAndEndsWithinNinetySeconds)
{
    EXPECT_EQ (tonvo::chat::OpenAIThread::Timing {}.connectionTimeoutMs, 90000);
}

TEST (AdviceClientDefaults, TheOneRetryComesTwoSecondsAfterARefusedConnection)
{
    EXPECT_EQ (tonvo::chat::OpenAIThread::Timing {}.retryPauseMs, 2000);
}

TEST (AdviceClientDefaults, AFeedbackPostConnectsAndEndsWithinTenSeconds)
{
    EXPECT_EQ (tonvo::chat::FeedbackEndpoint {}.connectionTimeoutMs, 10000);
}

TEST (AdviceClientDefaults, TheToleranceDocumentIsFetchedWithinTwentySeconds)
{
    EXPECT_EQ (tonvo::chat::ToleranceDownload::Request {}.connectionTimeoutMs, 20000);
}
