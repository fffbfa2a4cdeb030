// The chat panel's requests and how long they wait: the panel the editor makes waits
// as the advice client says.

#include "tests/chat/CaptureRig.h"

#include <gtest/gtest.h>

using namespace tonvo::test;

//==============================================================================
TEST (ChatRequestDefaults, ThePanelTheEditorMakesWaitsAsTheAdviceClientSays)
{
    // Made as the editor makes it: no timing of the test's own.
    ChatPanelRig rig;

    const auto timing = rig.chat->requests().thread().requestTiming();
    EXPECT_EQ (timing.connectionTimeoutMs, 90000);
    EXPECT_EQ (timing.retryPauseMs, 2000);
    EXPECT_EQ (ChatFeedbackTestAccess::connectionTimeout (rig.chat->feedback()), 10000);
}
