// The GET of an announced document (the tolerance refresh): its time-out bounds the
// whole fetch, redirects and body together, and only a body that arrived whole counts.
// Also run under the thread sanitizer.

#include "chat/client/Downloads.h"
#include "tests/chat/AdviceClientTestSupport.h"

#include <gtest/gtest.h>

using Reply = tonvo::test::AdviceServiceStandIn::Reply;
using namespace tonvo::test;
namespace chat = tonvo::chat;

namespace
{
double msSince (std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double, std::milli> (std::chrono::steady_clock::now() - start).count();
}
}

TEST (AnnouncedFetch, AMisbehavingServiceEndsTheFetchByItsTimeOutWithNothingWhole)
{
    constexpr int timeoutMs = 600;
    constexpr double slackMs = 4000.0; // a busy machine; every row takes 10 s and more without the time-out
    constexpr std::size_t limit = 4u * 1024u * 1024u;

    // At 10 bytes every 100 ms the trickled row needs 300 pieces, about 30 s, for these 3000
    // bytes, so it cannot finish within the 600 ms time-out.
    const std::string document (3000, 'd');
    Reply late = Reply::file (document);
    // 20 x 600 ms is 12 s, well past the 4.6 s upper bound checked below, so waiting for this
    // reply would fail the row.
    late.delayMs = 20 * timeoutMs;

    struct Row
    {
        const char* what;
        Reply reply;
        // The value expected of the fetch's own flag: true where a reply had begun before the end,
        // even if its body never completed. The redirect row expects false although the first
        // address answered, since its target stays silent.
        bool connected;
    };

    // The cut-short row announces 3001 bytes for a 3000-byte document: a single missing byte must
    // be enough to make the body not whole.
    const Row rows[] = {
        { "never answers", Reply::held (Reply::file (document)), false },
        { "answers late", late, false },
        { "trickles", Reply::trickled (Reply::file (document), 10, 100), true },
        { "sends a chunked body for ever", Reply::endless (16, 5), true },
        { "sends less than its Content-Length", Reply::cutShort (Reply::file (document), document.size() + 1), true },
        { "redirects to a document that never comes", Reply::redirect ("/held.dat"), false },
    };

    for (const auto& row : rows)
    {
        AdviceServiceStandIn standIn;
        ASSERT_TRUE (standIn.start());
        standIn.script ("/tolerances.dat", { row.reply });
        // Scripted for every row, but only the redirect row leads here.
        standIn.script ("/held.dat", { Reply::held (Reply::file (document)) });

        chat::TransferControl control;
        const auto start = std::chrono::steady_clock::now();
        const auto body = chat::fetchBody (control, standIn.url() + "/tolerances.dat", timeoutMs, limit);

        EXPECT_LT (msSince (start), timeoutMs + slackMs) << row.what;
        // A row that announces more bytes than it sends may end early, when the connection closes.
        // The others can only end by the time-out, so finishing before 599 ms would mean they gave
        // up for another reason.
        EXPECT_GE (msSince (start), row.reply.announcedBytes > 0 ? 0.0 : timeoutMs - 1.0) << row.what;
        EXPECT_EQ (body.connected, row.connected) << row.what;
        EXPECT_FALSE (body.whole) << row.what;
    }
}

TEST (AnnouncedFetch, AWholeDocumentAndOneOverTheLimitAreToldApart)
{
    AdviceServiceStandIn standIn;
    ASSERT_TRUE (standIn.start());
    const std::string document (3000, 'd');
    standIn.script ("/tolerances.dat", { Reply::file (document) });
    standIn.script ("/chunked.dat", { Reply::file (document, false) });

    chat::TransferControl control;
    // The limit is inclusive: 3000 bytes pass a limit of 3000, while the last fetch below, with
    // 2999, is reported as over it and not whole. All three fetches share one control, so a
    // finished fetch has to leave it usable for the next.
    const auto whole = chat::fetchBody (control, standIn.url() + "/tolerances.dat", 5000, document.size());
    EXPECT_TRUE (whole.connected);
    EXPECT_TRUE (whole.whole);
    EXPECT_FALSE (whole.overLimit);
    EXPECT_EQ (whole.bytes, document);

    const auto without = chat::fetchBody (control, standIn.url() + "/chunked.dat", 5000, document.size());
    EXPECT_TRUE (without.whole) << "a body ended by the connection's close is whole when the close is orderly";

    const auto over = chat::fetchBody (control, standIn.url() + "/tolerances.dat", 5000, document.size() - 1);
    EXPECT_TRUE (over.overLimit);
    EXPECT_FALSE (over.whole);
}
