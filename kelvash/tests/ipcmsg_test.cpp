/*
 * Checks one message's wire format against a golden request, how far the checksum reaches, the
 * header field writers, and the lenient decoder together with the structure check. It then tests
 * the message list's numbering, the stream splitter's carry and cap, and the hiding of passwords
 * and log-on data in traces. Received texts are decoded without their final end character, as the
 * splitter hands them out.
 */
#include <gtest/gtest.h>

#include <string>

#include "kelvash/ipcmsg.h"
#include "kelvash/streamsplit.h"
#include "kelvash/tracetext.h"

using namespace zv::kelvash;

namespace {

std::string Blanks(size_t n) { return std::string(n, ' '); }

// A request to the server as it goes on the wire.
const std::string GoldenHeader = "555B"
                                 "0000000001"
                                 "entserv" +
                                 Blanks(25) +
                                 "0000010000"
                                 "0043200000"
                                 "0000739000"
                                 "0000001500"
                                 "000"
                                 "1"
                                 "0000000042";
// With its line breaks the body is 41 bytes; the header's data length field reads 42.
const std::string GoldenBody = "IDMESSAGE=12\r\nUSERNAME=bob\r\nVERSION=4.2\r\n";
// Header, line break, body and end character: the whole text as sent.
const std::string GoldenWire = GoldenHeader + "\r\n" + GoldenBody + "\x19";

// Retries and Acknowledge keep their defaults, which the golden header shows as 000 and 1.
TIPCMsg GoldenMsg() {
    TIPCMsg msg;
    msg.SeqNo = 1;
    msg.Client = "entserv";
    msg.MsgType = MsgApplication;
    msg.TimeStamp = {43200000, 739000};
    msg.Timeout = 1500;
    msg.Data = {"IDMESSAGE=12", "USERNAME=bob", "VERSION=4.2"};
    return msg;
}

} // namespace

TEST(WireFormat, EncodesTheGoldenRequest) {
    TIPCMsg msg = GoldenMsg();
    msg.CalculateCRC();
    EXPECT_EQ(msg.GetMsgData(), GoldenWire);
    // The size adds the 100-byte header, the line break and the end character to the body.
    EXPECT_EQ(msg.GetDataSize(), GoldenBody.size() + 103);
    // The header buffer keeps a terminating NUL just past its 100 characters.
    EXPECT_EQ(msg.Header[HeaderSize], '\0');
}

TEST(WireFormat, DecodesTheGoldenRequest) {
    TIPCMsg msg;
    msg.Decode(std::string_view(GoldenWire).substr(0, GoldenWire.size() - 1));
    EXPECT_EQ(msg.SeqNo, 1);
    EXPECT_EQ(msg.Client, "entserv");
    EXPECT_EQ(msg.MsgType, MsgApplication);
    EXPECT_EQ(msg.TimeStamp.Time, 43200000);
    EXPECT_EQ(msg.TimeStamp.Date, 739000);
    EXPECT_EQ(msg.Timeout, 1500);
    EXPECT_EQ(msg.Retries, 0);
    EXPECT_TRUE(msg.Acknowledge);
    EXPECT_EQ(msg.Data, (std::vector<std::string>{"IDMESSAGE=12", "USERNAME=bob", "VERSION=4.2"}));
    EXPECT_TRUE(msg.ValidCRC());
    EXPECT_FALSE(StructureFault(std::string_view(GoldenWire).substr(0, GoldenWire.size() - 1)));
}

TEST(WireFormat, ChecksumCoversTheFiveLeadingDigitsOfTheSequenceNumberOnly) {
    struct Case {
        int32_t seq;
        const char* crc;
    } cases[] = {{1, "555B"}, {99999, "555B"}, {100000, "999A"}, {12300000, "444B"}, {1234500000, "5555"}};
    for (const auto& c : cases) {
        TIPCMsg msg = GoldenMsg();
        msg.SeqNo = c.seq;
        msg.CalculateCRC();
        EXPECT_EQ(msg.HeaderAsString().substr(0, 4), c.crc) << c.seq;
    }
    // Data and the other header fields do not enter it.
    TIPCMsg a = GoldenMsg(), b = GoldenMsg();
    // Client, resend count and data all differ, yet the checksum stays the same.
    b.Data = {"something else"};
    b.Client = "other";
    b.Retries = 3;
    a.CalculateCRC();
    b.CalculateCRC();
    EXPECT_EQ(a.HeaderAsString().substr(0, 4), b.HeaderAsString().substr(0, 4));
}

TEST(WireFormat, HeaderFieldWriters) {
    EXPECT_EQ(ZeroPad10(0), "0000000000");
    EXPECT_EQ(ZeroPad10(2147483647), "2147483647");
    EXPECT_EQ(ZeroPad3(255), "255");
    EXPECT_EQ(ZeroPad3(7), "007");
    EXPECT_EQ(StrToClientStr("abc"), "abc" + Blanks(29));
    // Client names longer than 32 characters are cut, and shorter ones are padded with blanks to
    // 32.
    EXPECT_EQ(StrToClientStr(std::string(40, 'x')), std::string(32, 'x'));
    EXPECT_EQ(BoolToChar(true), '1');
}

TEST(WireFormat, EmptyBodyAndLongClient) {
    TIPCMsg msg;
    msg.SeqNo = 7;
    msg.MsgType = MsgLogout;
    msg.Acknowledge = false;
    msg.Client = "a-client-name-that-is-longer-than-32-characters";
    msg.CalculateCRC();
    const std::string wire = msg.GetMsgData();
    // An empty body still gets its line break and end character, 100 + 2 + 1 = 103, and the data
    // length field reads 1.
    EXPECT_EQ(wire.size(), 103u);
    EXPECT_EQ(wire.substr(90, 10), "0000000001");
    EXPECT_EQ(wire.substr(100), "\r\n\x19");
    TIPCMsg back;
    // 102 characters leave off the end character only.
    back.Decode(std::string_view(wire).substr(0, 102));
    EXPECT_EQ(back.Client, "a-client-name-that-is-longer-tha");
    EXPECT_TRUE(back.Data.empty());
    EXPECT_FALSE(back.Acknowledge);
}

TEST(WireFormat, LoneLineFeedsAreRejoinedWithCrLf) {
    TIPCMsg msg;
    // A lone CR or LF ends a line as CR LF does, and DataText writes every line back with CR LF,
    // the empty one included.
    msg.Data = SplitBody("a\nb\rc\r\n\nd");
    EXPECT_EQ(msg.Data, (std::vector<std::string>{"a", "b", "c", "", "d"}));
    EXPECT_EQ(msg.DataText(), "a\r\nb\r\nc\r\n\r\nd\r\n");
}

// Decoding received texts: the lenient reading of the record and the verdict of the
// structure check that the receiver applies first.
TEST(WireFormat, DecodeEdgeCases) {
    TIPCMsg good = GoldenMsg();
    good.CalculateCRC();
    const std::string header = good.HeaderAsString();
    // Overwrites the encoded golden header at a byte offset, keeping its length.
    auto with = [&](size_t offset, std::string_view text) {
        std::string h = header;
        h.replace(offset, text.size(), text);
        return h;
    };
    struct Case {
        const char* name;
        std::string text;
        int32_t seq;
        size_t lines;
        // The expected sequence number shows what the lenient decoder still reads, while
        // wellFormed is the structure check's verdict on the same text.
        bool wellFormed;
    } cases[] = {
        {"golden", header + "\r\n" + GoldenBody, 1, 3, true},
        {"no CR LF: header only", header, 1, 0, false},
        {"short header", header.substr(0, 50) + "\r\nx\r\n", 1, 1, false},
        {"body without final line break", header + "\r\nIDMESSAGE=12\r\nUSERNAME=bob\r\nVERSION=4.2", 1, 3, false},
        {"sequence overflows 32 bits", with(4, "9999999999") + "\r\n" + GoldenBody, 0, 3, false},
        {"sequence with a letter", with(4, "00000000x1") + "\r\n" + GoldenBody, 0, 3, false},
        {"negative type", with(46, "00000000-5") + "\r\n" + GoldenBody, 1, 3, false},
        {"unknown type", with(46, "0000000006") + "\r\n" + GoldenBody, 1, 3, false},
        {"local notice type", with(46, "0000000004") + "\r\n" + GoldenBody, 1, 3, false},
        {"retries above 255", with(86, "256") + "\r\n" + GoldenBody, 1, 3, false},
        {"acknowledge flag 2", with(89, "2") + "\r\n" + GoldenBody, 1, 3, false},
        {"time of day past midnight", with(56, "0086400000") + "\r\n" + GoldenBody, 1, 3, false},
        {"data length too small", with(90, "0000000041") + "\r\n" + GoldenBody, 1, 3, false},
        {"empty text", "", 0, 0, false},
    };
    for (const auto& c : cases) {
        TIPCMsg msg;
        msg.Decode(c.text);
        // A sequence field that overflows 32 bits or holds a letter reads as 0; faults in other
        // fields leave the sequence read as 1.
        EXPECT_EQ(msg.SeqNo, c.seq) << c.name;
        EXPECT_EQ(msg.Data.size(), c.lines) << c.name;
        EXPECT_EQ(!StructureFault(c.text), c.wellFormed) << c.name;
        // Whatever the input, the empty text included, the header buffer ends in NUL.
        EXPECT_EQ(msg.Header[HeaderSize], '\0') << c.name;
    }
}

TEST(WireFormat, AlteredDataStillPassesTheChecksum) {
    std::string wire = GoldenWire.substr(0, GoldenWire.size() - 1);
    // Offset 110 lies in the body, which the checksum does not cover.
    wire[110] = 'Z';
    TIPCMsg msg;
    msg.Decode(wire);
    EXPECT_TRUE(msg.ValidCRC());
    // Offset 5 is the second of the sequence number's five leading digits, so the stored checksum
    // no longer matches.
    wire[5] = '1';
    msg.Decode(wire);
    EXPECT_FALSE(msg.ValidCRC());
}

TEST(MessageList, NumbersEveryRecordFromOne) {
    TMsgList list;
    // Records are numbered from 1 in the order they are added, whichever call adds them.
    EXPECT_EQ(list.AddMsg()->SeqNo, 1);
    TIPCMsg* second = list.CreateMsg(MsgAck, "x", 10, 0, false);
    EXPECT_EQ(second->SeqNo, 2);
    EXPECT_TRUE(second->Ready);
    // GetMsgByIndex counts positions from 1, so position 0 and one past the last give null.
    EXPECT_EQ(list.GetMsgByIndex(2), second);
    EXPECT_EQ(list.GetMsgByIndex(0), nullptr);
    EXPECT_EQ(list.GetMsgByIndex(3), nullptr);
    // Delete takes a position counted from 0; removing the first record moves the second to
    // position 1, and the next number to hand out stays 3.
    list.Delete(size_t{0});
    EXPECT_EQ(list.GetMsgByIndex(1), second);
    EXPECT_EQ(list.GetNextSeqNo(), 3);
}

TEST(StreamSplitter, JoinsSplitMessagesAndSkipsEmptyPieces) {
    StreamSplitter splitter(16);
    std::vector<std::string> got;
    auto collect = [&](std::string_view piece) { got.emplace_back(piece); };
    // An end character right after another gives an empty piece, which is skipped, and "cd" waits
    // as carry.
    EXPECT_TRUE(splitter.Feed("ab\x19\x19" "cd", collect));
    EXPECT_TRUE(splitter.Feed("ef\x19gh", collect));
    EXPECT_TRUE(splitter.Feed("", collect));
    // An end character alone completes the carried "gh".
    EXPECT_TRUE(splitter.Feed("\x19", collect));
    EXPECT_EQ(got, (std::vector<std::string>{"ab", "cdef", "gh"}));
    EXPECT_EQ(splitter.Carried(), 0u);
}

TEST(StreamSplitter, AStreamWithoutEndCharacterIsCutAtTheCap) {
    StreamSplitter splitter(16);
    int pieces = 0;
    auto count = [&](std::string_view) { ++pieces; };
    // A carry of exactly the cap is kept; the next byte makes 17, and the carry is thrown away.
    EXPECT_TRUE(splitter.Feed(std::string(16, 'a'), count));
    EXPECT_FALSE(splitter.Feed("b", count));
    EXPECT_EQ(splitter.Carried(), 0u);
    // A 17-byte piece fails even with its end character, and no callback runs for it.
    EXPECT_FALSE(splitter.Feed(std::string(17, 'a') + "\x19", count));
    EXPECT_EQ(pieces, 0);
    // Exactly the cap with its end character is a message.
    EXPECT_TRUE(splitter.Feed(std::string(16, 'a') + "\x19", count));
    EXPECT_EQ(pieces, 1);
}

TEST(Trace, PasswordsAndLogOnDataAreNotShown) {
    EXPECT_EQ(RedactPasswords("USERNAME=bob\r\nPASSWD=secret\r\nx"), "USERNAME=bob\r\nPASSWD=*****\r\nx");
    EXPECT_EQ(RedactPasswords("passwd=a\npasswd=b\x19"), "passwd=*****\npasswd=*****\x19");
    // An empty password is left as it is; any other becomes five stars whatever its length, with
    // the key in either case and with either line ending.
    EXPECT_EQ(RedactPasswords("PASSWD=\r\n"), "PASSWD=\r\n");

    TIPCMsg login;
    login.MsgType = MsgLogin;
    login.Data = {"ALIAS=me", "CLIENTID=123"};
    login.CalculateCRC();
    const std::string wire = login.GetMsgData();
    // For a login, the CLIENTID line is hidden in the wire text and in the dump lines alike.
    EXPECT_EQ(RedactWireText(wire).find("CLIENTID"), std::string::npos);
    for (const auto& line : DumpLines(login, true))
        EXPECT_EQ(line.find("CLIENTID"), std::string::npos) << line;

    TIPCMsg registration;
    registration.MsgType = MsgApplication;
    registration.Data = {"IDMESSAGE=17", "NEWUSERNAME=joe", "PASSWD=pw"};
    // In an application message, the NEWUSERNAME value is kept out of the dump.
    for (const auto& line : DumpLines(registration, false))
        EXPECT_EQ(line.find("joe"), std::string::npos) << line;
}
