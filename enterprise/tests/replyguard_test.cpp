#include <gtest/gtest.h>

#include "enterprise/replyguard.h"

namespace zv {
namespace {

TEST(OutstandingRequests, AReplyIsTakenOnlyForAnOutstandingRequestAndOnlyOnce) {
    OutstandingRequests book;
    EXPECT_FALSE(book.Take(5)); // nobody asked
    book.Sent({"IDMESSAGE=5", "USERNAME=ann", "VERSION=4.2"});
    EXPECT_FALSE(book.Take(43)); // the same slot, another request
    EXPECT_TRUE(book.Take(5));
    EXPECT_FALSE(book.Take(5)); // a second copy

    // Two requests of one kind (one made during the other's wait) take two replies.
    book.Sent({"IDMESSAGE=12"});
    book.Sent({"IDMESSAGE=12"});
    EXPECT_EQ(book.Count(12), 2);
    EXPECT_TRUE(book.Take(12));
    EXPECT_TRUE(book.Take(12));
    EXPECT_FALSE(book.Take(12));

    // A request that gave up takes no late reply; withdrawing the slot requests leaves the others.
    book.Sent({"IDMESSAGE=38"});
    book.Withdraw(38);
    EXPECT_FALSE(book.Take(38));
    book.Sent({"IDMESSAGE=18"});
    book.Sent({"IDMESSAGE=43"});
    book.Sent({"IDMESSAGE=6"});
    book.WithdrawAll({5, 43, 17, 18, 31});
    EXPECT_FALSE(book.Take(18));
    EXPECT_FALSE(book.Take(43));
    EXPECT_TRUE(book.Take(6));
}

TEST(OutstandingRequests, OnlyAWholeRequestLineCounts) {
    struct Case {
        EntLines lines;
        std::optional<int32_t> number;
    };
    const Case cases[] = {
        {{"IDMESSAGE=12", "RESULT=1"}, 12},
        {{"IDMESSAGE=05"}, std::nullopt},
        {{"IDMESSAGE=+5"}, std::nullopt},
        {{"IDMESSAGE= 5"}, std::nullopt},
        {{"IDMESSAGE="}, std::nullopt},
        {{"idmessage=5"}, std::nullopt},
        {{"PUSHTASK", "IDMESSAGE=5"}, std::nullopt},
        {{}, std::nullopt},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ReplyNumber(c.lines), c.number) << (c.lines.empty() ? "(none)" : c.lines[0]);
        OutstandingRequests book;
        book.Sent(c.lines);
        EXPECT_EQ(book.Count(5) + book.Count(12), c.number ? 1 : 0);
    }
}

TEST(SentPushes, AReportIsTakenOnlyForAPushToItsSender) {
    SentPushes pushes;
    pushes.Record(65537, "Target");
    pushes.Record(131073, "Other");
    struct Case {
        EntLines report;
        bool taken;
    };
    const Case cases[] = {
        {{"PUSHTASKSTATUS", "FROM=Target", "DEPLOYPARAMS=65537", "ICON=0", "STATE=2", "TEXT=Running"}, true},
        {{"PUSHTASKSTATUS", "FROM=target", "DEPLOYPARAMS=65537", "STATE=1", "TEXT=done"}, true}, // names by case
        {{"PUSHTASKSTATUS", "DEPLOYPARAMS=65537", "STATE=1", "TEXT=done"}, true},                // no sender named
        // Another client reporting on a push that went elsewhere, or under an id never used.
        {{"PUSHTASKSTATUS", "FROM=Forger", "DEPLOYPARAMS=65537", "STATE=1", "TEXT=done"}, false},
        {{"PUSHTASKSTATUS", "FROM=Other", "DEPLOYPARAMS=65537", "STATE=1", "TEXT=done"}, false},
        {{"PUSHTASKSTATUS", "FROM=Target", "DEPLOYPARAMS=7", "STATE=1", "TEXT=done"}, false},
        {{"PUSHTASKSTATUS", "FROM=Target", "DEPLOYPARAMS=x", "STATE=1"}, false},
        // Final reports carry no id: they must come from a client pushed to.
        {{"PUSHTASKSTATUS", "FROM=Other", "REPLYWINDOW=0", "RESPONSEITEM=-1", "TASKNAME=T", "STATUS=130"}, true},
        {{"PUSHTASKSTATUS", "FROM=Forger", "REPLYWINDOW=0", "RESPONSEITEM=-1", "TASKNAME=T", "STATUS=130"}, false},
        {{"PUSHTASKSTATUS", "REPLYWINDOW=0", "STATUS=130"}, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(pushes.Refusal(c.report).empty(), c.taken) << entmsg::JoinLines(c.report);

    // An id used again by a later deployment belongs to its latest push.
    pushes.Record(65537, "Third");
    EXPECT_FALSE(pushes.Refusal({"PUSHTASKSTATUS", "FROM=Target", "DEPLOYPARAMS=65537", "STATE=1"}).empty());
    EXPECT_EQ(pushes.Refusal({"PUSHTASKSTATUS", "FROM=Third", "DEPLOYPARAMS=65537", "STATE=1"}), "");
}

TEST(SentPushes, KeepsTheLatestPushesOnly) {
    SentPushes pushes;
    for (int32_t id = 0; id < static_cast<int32_t>(SentPushes::Capacity) + 10; ++id)
        pushes.Record(id, "T");
    EXPECT_FALSE(pushes.Refusal({"PUSHTASKSTATUS", "DEPLOYPARAMS=0", "STATE=1"}).empty());
    EXPECT_EQ(pushes.Refusal({"PUSHTASKSTATUS", "DEPLOYPARAMS=10", "STATE=1"}), "");
}

} // namespace
} // namespace zv
