/*
 * Drives a TIPCMgr connection through a fake host that records writes, posts and traces and whose
 * clock moves only when a test moves it. Messages are built as a peer would send them and fed to
 * OnReceived, and written texts are decoded back to check their fields. The sweeper runs in 200 ms
 * steps, and only while the manager keeps it awake. Together the tests pin the resend schedule,
 * acknowledgements, duplicate detection across resends and new log-ons, stream splitting, header
 * checks, send limits and trace redaction.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kelvash/ipcmgr.h"

using namespace zv::kelvash;

namespace {

// Records what the connection asks of its surroundings; the clock moves only when told.
class FakeHost : public ConnectionHost {
public:
    int64_t now = 0;
    // While false, Write drops the text as a broken link would.
    bool connected = true;
    bool closed = false;
    bool sweeperAwake = false;
    // The answer LockSend gives; false makes every send fail to get its lock.
    bool locksFree = true;
    std::vector<std::string> written;
    // Each post as its two numbers; the tests use the first as the Incoming message number and the
    // second as the message size.
    std::vector<std::pair<uint32_t, uint32_t>> posted;
    std::vector<std::string> traced;

    int64_t NowMs() override { return now; }
    // The time of day follows the test clock modulo one day, while the date stays fixed.
    TTimeStamp LocalStamp() override { return {static_cast<int32_t>(now % 86400000), 739000}; }
    void Write(std::string_view wire) override {
        if (connected)
            written.emplace_back(wire);
    }
    void CloseSocket() override { closed = true; }
    void Post(uint32_t w, uint32_t l) override { posted.emplace_back(w, l); }
    bool TracesEnabled() override { return true; }
    void Trace(std::string_view text) override { traced.emplace_back(text); }
    bool LockSend(SendLock) override { return locksFree; }
    void UnlockSend(SendLock) override {}
    void WakeSweeper() override { sweeperAwake = true; }
    void SweeperIdle() override { sweeperAwake = false; }
    std::string SystemName() override { return "MYPC"; }
};

// Cuts off the final end character that GetMsgData appends, since Decode takes a text as the
// splitter hands it out.
TIPCMsg Parse(const std::string& wire) {
    TIPCMsg msg;
    msg.Decode(std::string_view(wire).substr(0, wire.size() - 1));
    return msg;
}

// A message as a peer sends it.
std::string PeerMessage(int32_t seq, int32_t type, const std::string& client, std::vector<std::string> data,
                        int32_t timeout = 1500, uint8_t retries = 0, int32_t sentMs = 0) {
    // The checksum is computed before encoding, and the returned text ends with the end character,
    // ready for OnReceived.
    TIPCMsg msg;
    msg.SeqNo = seq;
    msg.MsgType = type;
    msg.Client = client;
    msg.Timeout = timeout;
    msg.Retries = retries;
    msg.TimeStamp = {sentMs, 739000};
    msg.Data = std::move(data);
    msg.CalculateCRC();
    return msg.GetMsgData();
}

struct Connection : ::testing::Test {
    FakeHost host;
    TIPCMgr mgr{host};

    // Runs sweeper passes 200 ms apart while the sweeper is awake, up to the given time.
    void RunUntil(int64_t end) {
        // Time advances on every step, but Sweep runs only while the manager has the sweeper
        // awake.
        while (host.now + 200 <= end) {
            host.now += 200;
            if (host.sweeperAwake)
                mgr.Sweep();
        }
    }
    // Pairs each written text with the stamp at the same index, so stamps must hold exactly one
    // entry per write, in order.
    std::vector<int64_t> SendTimesOf(int32_t seq, const std::vector<int64_t>& stamps) const {
        std::vector<int64_t> times;
        for (size_t i = 0; i < host.written.size(); ++i)
            if (Parse(host.written[i]).SeqNo == seq)
                times.push_back(stamps[i]);
        return times;
    }
};

} // namespace

TEST_F(Connection, LoginAddsTheComputerNameWhenTheAliasIsEmpty) {
    mgr.Server = "server";
    // The empty alias is completed with the host's system name as an extra data line, and that
    // name also becomes Alias and DisplayName.
    mgr.ServerLogin("ALIAS=\r\nTYPE=3\r\n");
    ASSERT_EQ(host.written.size(), 1u);
    TIPCMsg sent = Parse(host.written[0]);
    EXPECT_EQ(sent.MsgType, MsgLogin);
    EXPECT_EQ(sent.Client, "server");
    EXPECT_EQ(sent.Data, (std::vector<std::string>{"ALIAS=", "TYPE=3", "ALIAS=MYPC"}));
    EXPECT_EQ(mgr.Alias, "MYPC");
    EXPECT_EQ(mgr.DisplayName, "MYPC");

    // A second manager on the same host shows that explicit ALIAS and DISPLAYNAME values are taken
    // as given.
    TIPCMgr second(host);
    second.ServerLogin("ALIAS=desk\r\nDISPLAYNAME=Desk PC\r\n");
    EXPECT_EQ(second.Alias, "desk");
    EXPECT_EQ(second.DisplayName, "Desk PC");
}

TEST_F(Connection, UnacknowledgedMessageIsResentFourTimesThenReported) {
    std::vector<int64_t> stamps;
    ASSERT_TRUE(mgr.SendMsg(MsgApplication, "peer", "hello"));
    stamps.push_back(host.now);
    // Moves one 200 ms step at a time and stamps each new write with that step's time, so the send
    // times below are exact to the step.
    while (host.now < 9000) {
        const size_t before = host.written.size();
        RunUntil(host.now + 200);
        for (size_t i = before; i < host.written.size(); ++i)
            stamps.push_back(host.now);
    }
    // Sequence number 1 is the first the manager gives out; the expected times are the first send
    // and four resends 1600 ms apart.
    EXPECT_EQ(SendTimesOf(1, stamps), (std::vector<int64_t>{0, 1600, 3200, 4800, 6400}));
    std::vector<int> retries;
    for (const auto& w : host.written)
        retries.push_back(Parse(w).Retries);
    // Each resend carries a resend count one higher than the copy before it.
    EXPECT_EQ(retries, (std::vector<int>{0, 1, 2, 3, 4}));
    ASSERT_EQ(host.posted.size(), 1u);
    TIPCMsg* notice = mgr.Incoming(host.posted[0].first);
    ASSERT_NE(notice, nullptr);
    EXPECT_EQ(notice->MsgType, MsgSendFailed);
    // The failure notice posted after the last resend holds the original body as its second data
    // line, and its last data line is character 25.
    EXPECT_EQ(notice->Data.back(), "\x19");
    EXPECT_EQ(notice->Data[1], "hello");
    EXPECT_EQ(mgr.OutgoingCount(), 0u);
    // Nothing is left to resend, so the manager has put the sweeper back to sleep.
    EXPECT_FALSE(host.sweeperAwake);
}

TEST_F(Connection, AcknowledgementAfterTheSecondResendEndsTheResends) {
    ASSERT_TRUE(mgr.SendMsg(MsgApplication, "peer", "hello"));
    // Writes at 0, 1600 and 3200 ms give the three texts.
    RunUntil(3400);
    EXPECT_EQ(host.written.size(), 3u);
    // The acknowledgement's data names sequence number 1, the message sent above; the
    // acknowledgement's own number 9 plays no part.
    mgr.OnReceived(PeerMessage(9, MsgAck, "peer", {"1"}));
    RunUntil(12000);
    EXPECT_EQ(host.written.size(), 3u);
    EXPECT_TRUE(host.posted.empty());
    EXPECT_EQ(mgr.OutgoingCount(), 0u);
}

TEST_F(Connection, TypeFiveIsSentOnceAndNeverReported) {
    // The type-five message takes sequence number 1 and goes out with the acknowledge flag clear,
    // so the acknowledgement for 2 below covers the only message waiting.
    ASSERT_TRUE(mgr.SendMsg(MsgNoAck, "peer", "x"));
    EXPECT_FALSE(Parse(host.written[0]).Acknowledge);
    ASSERT_TRUE(mgr.SendMsg(MsgApplication, "peer", "y"));
    mgr.OnReceived(PeerMessage(5, MsgAck, "peer", {"2"}));
    RunUntil(10000);
    EXPECT_EQ(host.written.size(), 2u);
    EXPECT_TRUE(host.posted.empty());
}

TEST_F(Connection, ReceivedMessageIsAcknowledgedAndPosted) {
    mgr.OnReceived(PeerMessage(42, MsgApplication, "alice", {"PINGMYSELF", "FROM=alice"}, 1500));
    ASSERT_EQ(host.posted.size(), 1u);
    ASSERT_EQ(host.written.size(), 1u);
    TIPCMsg ack = Parse(host.written[0]);
    EXPECT_EQ(ack.MsgType, MsgAck);
    EXPECT_EQ(ack.Client, "alice");
    EXPECT_EQ(ack.Data, (std::vector<std::string>{"42"}));
    // The test expects a time-out of 6500 on the acknowledgement of a message that asked for 1500,
    // and the acknowledgement itself asks for none.
    EXPECT_EQ(ack.Timeout, 6500);
    EXPECT_FALSE(ack.Acknowledge);
    const auto [number, size] = host.posted[0];
    // The posted size is the body with its line breaks plus 103, the same figure GetDataSize gives
    // for an encoded message.
    EXPECT_EQ(size, std::string("PINGMYSELF\r\nFROM=alice\r\n").size() + 103);
    TIPCMsg* msg = mgr.Incoming(number);
    ASSERT_NE(msg, nullptr);
    EXPECT_EQ(msg->Data[0], "PINGMYSELF");
    // FreeMsg succeeds once; the second call and the later lookup find nothing.
    EXPECT_TRUE(mgr.FreeMsg(number));
    EXPECT_FALSE(mgr.FreeMsg(number));
    EXPECT_EQ(mgr.Incoming(number), nullptr);
}

TEST_F(Connection, ACopyIsAcknowledgedEachTimeButPostedOnceHoweverLateItComes) {
    const std::string msg = PeerMessage(42, MsgApplication, "alice", {"hello"}, 1500);
    // The sweeper runs before each arrival, so held acknowledgements can expire between copies,
    // yet even the copy at 60 s is recognised.
    for (int64_t at : {0, 3000, 9000, 16000, 60000}) {
        RunUntil(at);
        mgr.OnReceived(msg);
    }
    EXPECT_EQ(host.posted.size(), 1u);
    EXPECT_EQ(host.written.size(), 5u);
    // Only the latest acknowledgement is held; once its time is up nothing else is.
    RunUntil(70000);
    EXPECT_EQ(mgr.OutgoingCount(), 0u);
    // One delivered message stays remembered after every outgoing acknowledgement has expired.
    EXPECT_EQ(mgr.RememberedCount(), 1u);
}

// A server that holds copies back: the resends (a later stamp, a higher resend count) reach the
// receiver first, the held-back copies long after their acknowledgements' hold time.
TEST_F(Connection, CopiesHeldBackPastEveryTimeOutAreNotDeliveredAgain) {
    // Each copy carries the stamp a sender would give it, firstSent plus 1600 ms per resend, so
    // copy 2 says 4200 whenever it arrives.
    struct Case {
        const char* what;
        std::vector<std::pair<int, int64_t>> arrivals; // resend count, arrival time
    };
    const Case cases[] = {
        {"the first send held back 15 s", {{1, 1700}, {0, 15000}}},
        {"two sends held back 30 s", {{2, 3300}, {0, 30000}, {1, 31600}}},
        {"the last resend before the first send", {{4, 6500}, {3, 20000}, {0, 40000}, {2, 41000}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A fresh host and manager per case keep one case's remembered messages out of the next.
        FakeHost h;
        TIPCMgr m(h);
        const int32_t firstSent = 1000;
        for (const auto& [retries, at] : c.arrivals) {
            h.now = at;
            m.OnReceived(PeerMessage(3, MsgApplication, "alice", {"PUSHTASK", "NAME=x"}, 1500,
                                     static_cast<uint8_t>(retries), firstSent + retries * 1600));
        }
        EXPECT_EQ(h.posted.size(), 1u);
        // Duplicates are still acknowledged: one write per arrival.
        EXPECT_EQ(h.written.size(), c.arrivals.size()); // every copy acknowledged
    }
}

// A sender that logged on again numbers its messages from 1 anew: a message with the number and
// the text of an old one, sent after it, is a new message; its own resends and late copies of
// the old one are not.
TEST_F(Connection, TheSameMessageFromASenderThatLoggedOnAgainIsDeliveredAgain) {
    // Each call sends sequence 3 with the same text and returns how many messages have been posted
    // so far.
    const auto send = [&](uint8_t retries, int32_t sentMs) {
        mgr.OnReceived(PeerMessage(3, MsgApplication, "alice", {"STATUS=1"}, 1500, retries, sentMs));
        return host.posted.size();
    };
    EXPECT_EQ(send(0, 10000), 1u);
    RunUntil(60000);
    EXPECT_EQ(send(0, 70000), 2u);  // after its new log-on
    EXPECT_EQ(send(1, 71600), 2u);  // its resend
    EXPECT_EQ(send(1, 11600), 2u);  // a late resend of the old one
    // Three resends of the message stamped 70000 would carry about 74800, far from 90000, so this
    // copy counts as new.
    EXPECT_EQ(send(3, 90000), 3u);  // three resends cannot take 20 s: another new message
    EXPECT_EQ(send(0, 10000), 3u);  // the old one once more
}

TEST_F(Connection, TheMemoryOfDeliveredMessagesIsBounded) {
    // Ten more messages than the memory holds, each with its own number, so the first ten must
    // have been dropped.
    const int total = static_cast<int>(DeliveredMemory) + 10;
    for (int seq = 1; seq <= total; ++seq)
        mgr.OnReceived(PeerMessage(seq, MsgApplication, "alice", {"n"}));
    EXPECT_EQ(mgr.RememberedCount(), DeliveredMemory);
    EXPECT_EQ(host.posted.size(), static_cast<size_t>(total));
    // The newest number is still remembered, so its copy is not posted.
    mgr.OnReceived(PeerMessage(total, MsgApplication, "alice", {"n"}));
    EXPECT_EQ(host.posted.size(), static_cast<size_t>(total)); // still remembered
    // Number 1 was dropped first, so its copy counts as new.
    mgr.OnReceived(PeerMessage(1, MsgApplication, "alice", {"n"}));
    EXPECT_EQ(host.posted.size(), static_cast<size_t>(total) + 1); // the oldest was forgotten
}

TEST_F(Connection, SameSequenceNumberFromAnotherSenderIsNoDuplicate) {
    mgr.OnReceived(PeerMessage(42, MsgApplication, "alice", {"from alice"}));
    // Duplicate detection keys on the sender as well as the number.
    mgr.OnReceived(PeerMessage(42, MsgApplication, "bob", {"from bob"}));
    EXPECT_EQ(host.posted.size(), 2u);
}

// A sender that logged in again counts from 1 anew: its new message is no resend of the old one
// that still has its acknowledgement held.
TEST_F(Connection, SameSequenceNumberWithOtherDataIsNoDuplicate) {
    mgr.OnReceived(PeerMessage(3, MsgApplication, "alice", {"before the new log-in"}));
    mgr.OnReceived(PeerMessage(3, MsgApplication, "alice", {"after the new log-in"}));
    ASSERT_EQ(host.posted.size(), 2u);
    // A resend of the second is still recognised.
    mgr.OnReceived(PeerMessage(3, MsgApplication, "alice", {"after the new log-in"}));
    EXPECT_EQ(host.posted.size(), 2u);
    // Three acknowledgements: the recognised copy is acknowledged though not posted.
    EXPECT_EQ(host.written.size(), 3u);
}

TEST_F(Connection, TwoMessagesInOneReadAndOneSplitAcrossReads) {
    const std::string a = PeerMessage(1, MsgApplication, "alice", {"a"});
    const std::string b = PeerMessage(2, MsgApplication, "alice", {"b"});
    const std::string c = PeerMessage(3, MsgApplication, "alice", {"c"});
    // The first 50 bytes of c fall short of its 100-byte header, so only a and b complete; their
    // consecutive post numbers show arrival order.
    mgr.OnReceived(a + b + c.substr(0, 50));
    ASSERT_EQ(host.posted.size(), 2u);
    EXPECT_EQ(host.posted[1].first, host.posted[0].first + 1);
    // With 80 bytes in, c's end character has still not arrived, so nothing new is posted.
    mgr.OnReceived(c.substr(50, 30));
    EXPECT_EQ(host.posted.size(), 2u);
    mgr.OnReceived(c.substr(80));
    ASSERT_EQ(host.posted.size(), 3u);
    EXPECT_EQ(mgr.Incoming(host.posted[2].first)->Data[0], "c");
}

TEST_F(Connection, MalformedOrWrongChecksumIsDroppedSilently) {
    std::string bad = PeerMessage(1, MsgApplication, "alice", {"a"});
    // Changing the first character alters the checksum field.
    bad[0] = '0';
    // Type 6 is refused by the manager, and the garbage text ends in an end character but has no
    // header.
    std::string unknown = PeerMessage(2, 6, "alice", {"a"});
    mgr.OnReceived(bad + unknown + std::string("garbage\x19"));
    EXPECT_TRUE(host.posted.empty());
    EXPECT_TRUE(host.written.empty());
}

// The checksum covers five digits of the sequence number only: what catches a damaged header
// is the structure check, before anything is acknowledged or delivered.
TEST_F(Connection, ADamagedHeaderIsDroppedUnacknowledged) {
    // Sequence 123456 pads to 0000123456, putting the digit 1 at offset 8, the fifth digit of the
    // field that starts at 4 and so inside the part the checksum covers.
    const std::string good = PeerMessage(123456, MsgApplication, "alice", {"STATUS=1", "NAME=x"}, 1500, 0, 4000);
    auto with = [&](size_t offset, std::string_view text) {
        std::string w = good;
        w.replace(offset, text.size(), text);
        return w;
    };
    struct Case {
        const char* name;
        std::string wire;
    };
    // Offsets follow the header layout: checksum 0, sequence 4, client 14, type 46, time 56, date
    // 66, time-out 76, resend count 86, acknowledge flag 89, data length 90, and body from 102.
    const Case cases[] = {
        {"a sequence digit the checksum covers", with(8, "9")},
        {"a type no sender uses", with(46, "0000010001")},
        {"a letter in the time-out", with(76, "00000015o0")},
        {"retries above 255", with(86, "300")},
        {"time of day past midnight", with(56, "0090000000")},
        {"a day past the calendar", with(66, "0004000000")},
        {"acknowledge flag 3", with(89, "3")},
        {"a control character in the client", with(14, "al\x01" "ce")},
        {"data length one too long", with(90, "0000000018")},
        {"data length one too short", with(90, "0000000016")},
        {"a line lost from the data", good.substr(0, 102) + "NAME=x\r\n\x19"},
        {"header one character short", good.substr(0, 99) + good.substr(100)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh manager per case, so the good text that follows is a first arrival and must be
        // posted.
        FakeHost h;
        TIPCMgr m(h);
        m.OnReceived(c.wire);
        EXPECT_TRUE(h.posted.empty());
        EXPECT_TRUE(h.written.empty());
        m.OnReceived(good); // the resend is taken
        EXPECT_EQ(h.posted.size(), 1u);
    }
}

TEST_F(Connection, AStreamWithoutEndCharacterClosesTheConnection) {
    // A carry of exactly the cap is still accepted; one more byte without an end character makes
    // OnReceived return false and close the socket.
    EXPECT_TRUE(mgr.OnReceived(std::string(ReceiveCap, 'x')));
    EXPECT_FALSE(host.closed);
    EXPECT_FALSE(mgr.OnReceived("x"));
    EXPECT_TRUE(host.closed);
}

TEST_F(Connection, AcknowledgementThatIsNoNumberMarksNothing) {
    ASSERT_TRUE(mgr.SendMsg(MsgApplication, "peer", "hello"));
    // Data that is no number leaves message 1 unacknowledged, so its resend at 1600 ms is the
    // second write.
    mgr.OnReceived(PeerMessage(7, MsgAck, "peer", {"abc"}));
    RunUntil(2000);
    EXPECT_EQ(host.written.size(), 2u);
}

TEST_F(Connection, LoginAnswerSetsTheAliasBeforeTheCallerIsTold) {
    mgr.ServerLogin("ALIAS=asked\r\n");
    // The log-on answer arrives as a received message, and its ALIAS line replaces the alias asked
    // for.
    mgr.OnReceived(PeerMessage(1, MsgLoginAnswer, "entserv", {"ALIAS=given", "ACCEPTED=1"}));
    EXPECT_EQ(mgr.Alias, "given");
    ASSERT_TRUE(mgr.SendMsg(MsgApplication, "peer", "x"));
    // Nine seconds let message x run through all its resends and be reported as failed.
    RunUntil(9000);
    // The notice of the failed message carries the new alias.
    bool found = false;
    for (const auto& [number, size] : host.posted) {
        TIPCMsg* m = mgr.Incoming(number);
        if (m && m->MsgType == MsgSendFailed && m->Data.size() > 1 && m->Data[1] == "x") {
            EXPECT_EQ(m->Client, "given");
            found = true;
        }
    }
    EXPECT_TRUE(found);
}

TEST_F(Connection, SizeLimitAndCharactersThatCannotTravel) {
    // 8191 bytes is the largest body taken. Character 25 in a body, a line break in a client, the
    // failure-notice type and an unknown type are all refused before any write.
    EXPECT_TRUE(mgr.SendMsg(MsgApplication, "peer", std::string(8191, 'a')));
    EXPECT_FALSE(mgr.SendMsg(MsgApplication, "peer", std::string(8192, 'a')));
    EXPECT_FALSE(mgr.SendMsg(MsgApplication, "peer", "a\x19" "b"));
    EXPECT_FALSE(mgr.SendMsg(MsgApplication, "pe\r\ner", "a"));
    EXPECT_FALSE(mgr.SendMsg(MsgSendFailed, "peer", "a"));
    EXPECT_FALSE(mgr.SendMsg(6, "peer", "a"));
    // An empty client and body are allowed for this type, so only this and the 8191-byte message
    // are written.
    EXPECT_TRUE(mgr.SendMsg(MsgConnectionList, "", ""));
    EXPECT_EQ(host.written.size(), 2u);
}

TEST_F(Connection, SendFailsWhenTheLockIsNotHadInTime) {
    // With the lock refused, SendMsg fails without writing and leaves a trace that names the lock.
    host.locksFree = false;
    EXPECT_FALSE(mgr.SendMsg(MsgApplication, "peer", "a"));
    EXPECT_TRUE(host.written.empty());
    bool traced = false;
    for (const auto& t : host.traced)
        traced = traced || t.find("MessageMutex1") != std::string::npos;
    EXPECT_TRUE(traced);
}

TEST_F(Connection, WritesWhileDisconnectedAreCoveredByTheResends) {
    // The login write is lost, but the message still waits for its acknowledgement.
    host.connected = false;
    mgr.ServerLogin("ALIAS=me\r\n");
    host.connected = true;
    RunUntil(1600);
    // The resend at 1600 ms is the only text that arrives, and it carries resend count 1.
    ASSERT_EQ(host.written.size(), 1u);
    EXPECT_EQ(Parse(host.written[0]).Retries, 1);
}

TEST_F(Connection, LogoutIsSentOnceWithoutAcknowledgement) {
    mgr.Server = "srv";
    EXPECT_TRUE(mgr.ServerLogout());
    ASSERT_EQ(host.written.size(), 1u);
    TIPCMsg sent = Parse(host.written[0]);
    EXPECT_EQ(sent.MsgType, MsgLogout);
    // The logout asks for no time-out and no acknowledgement, so it is written once and never
    // resent.
    EXPECT_EQ(sent.Timeout, 0);
    EXPECT_FALSE(sent.Acknowledge);
    EXPECT_TRUE(mgr.ShutDown);
}

TEST_F(Connection, TracesNeverShowThePassword) {
    // One password goes out in a sent body and one arrives in a received one; every trace line is
    // checked for both.
    ASSERT_TRUE(mgr.SendMsg(MsgApplication, "entserv", "IDMESSAGE=5\r\nPASSWD=hunter2\r\n"));
    mgr.OnReceived(PeerMessage(3, MsgApplication, "x", {"PASSWD=hunter2"}));
    for (const auto& line : host.traced)
        EXPECT_EQ(line.find("hunter2"), std::string::npos) << line;
}
