// The protocol texts of the internet kit: lines, replies, passive-mode addresses, listings,
// the masked trail, base64, dot-stuffing, mail headers and POP answers.
#include <gtest/gtest.h>

#include "inetkit/neterror.h"
#include "inetkit/protocol.h"

namespace zv::inet {
namespace {

// Feeds the bytes to one splitter in pieces of `chunk` bytes and takes every complete line after
// each piece. Text after the last line feed stays inside the splitter and is never returned, so
// "rest" below is missing from the expected lines.
std::vector<std::string> SplitAll(const std::string& bytes, size_t chunk) {
    LineSplitter s;
    std::vector<std::string> out;
    std::string line;
    for (size_t i = 0; i < bytes.size(); i += chunk) {
        s.Append(bytes.data() + i, std::min(chunk, bytes.size() - i));
        while (s.Next(line))
            out.push_back(line);
    }
    return out;
}

TEST(LineSplitter, CutsAtLineFeedsWhateverTheChunksAndDropsTheCarriageReturn) {
    // Only a carriage return right before a line feed is dropped: "\rx" keeps its leading one, and
    // "bare\n" ends a line without any.
    const std::string bytes = "220 ready\r\nbare\n\r\n\rx\r\nrest";
    // Chunks of 1 and 2 put "\r" and "\n" in separate appends, so the carriage return must be held
    // until its line feed arrives.
    for (size_t chunk : {1u, 2u, 5u, 100u})
        EXPECT_EQ(SplitAll(bytes, chunk), (std::vector<std::string>{"220 ready", "bare", "", "\rx"})) << chunk;
}

TEST(LineSplitter, ALineThatNeverEndsIsRefused) {
    LineSplitter s;
    // Ten bytes past MaxLine with no line feed: Next throws errProtocol instead of waiting for
    // more.
    const std::string big(LineSplitter::MaxLine + 10, 'a');
    s.Append(big.data(), big.size());
    std::string line;
    try {
        s.Next(line);
        FAIL();
    } catch (const NetError& e) {
        EXPECT_EQ(e.Code, errProtocol);
    }
}

TEST(ReplyReader, ReadsOneLineAndMultiLineReplies) {
    struct Case {
        std::vector<std::string> lines;
        size_t completeAfter;
        int code;
        std::string last;
    };
    // completeAfter counts the lines fed up to the one for which Feed first returns true. "2110
    // not the end" starts with the code but has no space after it, and "251 other code inside" has
    // another code, so neither ends its reply.
    const Case cases[] = {
        {{"220 Service ready"}, 1, 220, "220 Service ready"},
        {{"250"}, 1, 250, "250"},
        {{"230-Welcome", "230 not yet? no, this ends it"}, 2, 230, "230 not yet? no, this ends it"},
        {{"211-Features:", " EPSV", "211-still inside", "2110 not the end", "211 End"}, 5, 211, "211 End"},
        {{"250-first", "251 other code inside", "250 done"}, 3, 250, "250 done"},
    };
    for (const Case& c : cases) {
        ReplyReader r;
        size_t fed = 0;
        bool done = false;
        for (const auto& l : c.lines) {
            ++fed;
            // Stops at the first line that completes the reply, so a reply that ends too early
            // shows up as a smaller `fed`.
            if ((done = r.Feed(l)))
                break;
        }
        EXPECT_TRUE(done) << c.lines.front();
        EXPECT_EQ(fed, c.completeAfter) << c.lines.front();
        EXPECT_EQ(r.Code(), c.code);
        EXPECT_EQ(r.LastLine(), c.last);
    }
}

TEST(ReplyReader, AFirstLineThatIsNoReplyIsAProtocolError) {
    // Each of these is refused as a first line: no code, a code of two digits, a code followed by
    // neither space nor hyphen, and codes beginning with 0 or 6.
    for (const char* line : {"", "hello", "22 short", "220x", "020 code out of range", "650 too high", "abc def"}) {
        ReplyReader r;
        try {
            r.Feed(line);
            ADD_FAILURE() << line;
        } catch (const NetError& e) {
            EXPECT_EQ(e.Code, errProtocol) << line;
        }
    }
}

TEST(FtpTexts, PassiveReplyAddressAndPortCommand) {
    auto hp = ParsePasvReply("227 Entering Passive Mode (127,0,0,1,195,80).");
    ASSERT_TRUE(hp);
    EXPECT_EQ(hp->Host, "127.0.0.1");
    // The last two numbers make the port, high byte first: 195 * 256 + 80 = 50000.
    EXPECT_EQ(hp->Port, 195 * 256 + 80);
    // Six numbers are read even without parentheses: port 4 * 256 + 5 = 1029.
    hp = ParsePasvReply("227 =10,1,2,3,4,5");
    ASSERT_TRUE(hp);
    EXPECT_EQ(hp->Port, 4 * 256 + 5);
    for (const char* bad : {"227 Entering Passive Mode", "227 (1,2,3,4,5)", "227 (1,2,3,4,5,256)", "227 (1,2,3,4,5,x)"})
        EXPECT_FALSE(ParsePasvReply(bad)) << bad;
    // 0xC350 is 50000, split back into 195 and 80. An IPv6 host, a short address or a part above
    // 255 gives an empty command.
    EXPECT_EQ(PortCommand("127.0.0.1", 0xC350), "PORT 127,0,0,1,195,80");
    EXPECT_EQ(PortCommand("::1", 21), "");
    EXPECT_EQ(PortCommand("1.2.3", 21), "");
    EXPECT_EQ(PortCommand("1.2.3.256", 21), "");
}

TEST(FtpTexts, BareNameListingsAndTheMaskedPassword) {
    // Carriage returns before line feeds go and empty lines are skipped. Spaces inside a name are
    // kept, and a last name without a line end still counts.
    EXPECT_EQ(ParseNameList("a.txt\r\nb c.txt\n\r\n last \r\nno-end"),
              (std::vector<std::string>{"a.txt", "b c.txt", " last ", "no-end"}));
    EXPECT_TRUE(ParseNameList("").empty());
    EXPECT_EQ(TrailCommand("PASS secret"), "PASS ********");
    EXPECT_EQ(TrailCommand("USER zv"), "USER zv");
    EXPECT_FALSE(IsSafeArgument("RETR a\r\nDELE b"));
    EXPECT_FALSE(IsSafeArgument(std::string("a\0b", 3)));
    EXPECT_TRUE(IsSafeArgument("RETR a b.txt"));
}

TEST(MailTexts, Base64InLinesOf76) {
    EXPECT_EQ(Base64Encode(""), "");
    EXPECT_EQ(Base64Encode("M"), "TQ==\r\n");
    EXPECT_EQ(Base64Encode("Ma"), "TWE=\r\n");
    EXPECT_EQ(Base64Encode("Man"), "TWFu\r\n");
    // 115 bytes make two full lines of 57 bytes, 156 characters with their line ends. The last
    // byte becomes "/w==".
    const std::string bytes(57 * 2 + 1, '\xff'); // 57 bytes fill one line of 76
    const std::string out = Base64Encode(bytes);
    EXPECT_EQ(out.substr(0, 78), std::string(76, '/') + "\r\n");
    EXPECT_EQ(out.substr(156), "/w==\r\n");
}

TEST(MailTexts, DotStuffingAndLineEnds) {
    struct Case {
        std::string in, out;
    };
    // Bare line feeds and bare carriage returns become CRLF, and a last line without an end gets
    // one. Only a dot at the start of a line is doubled, as "x." shows.
    const Case cases[] = {
        {"", ""},
        {"a", "a\r\n"},
        {".", "..\r\n"},
        {"a\n.b\r\n..c\rd", "a\r\n..b\r\n...c\r\nd\r\n"},
        {"x.\r\n.\r\n", "x.\r\n..\r\n"},
        {"\r\n\r\n", "\r\n\r\n"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(DotStuff(c.in), c.out) << c.in;
}

TEST(MailTexts, AddressesHeadersDatesAndPopCounts) {
    // Commas and semicolons both separate addresses. A display name yields only the address in
    // angle brackets, and empty entries are dropped.
    EXPECT_EQ(MailAddresses("a@x.org, Bee <b@y.org>;c@z.org ,, "),
              (std::vector<std::string>{"a@x.org", "b@y.org", "c@z.org"}));
    EXPECT_TRUE(MailAddresses(" ").empty());
    EXPECT_EQ(CleanHeaderValue("Hi\r\nBcc: evil@x"), "HiBcc: evil@x");
    EXPECT_EQ(MailDate(0), "Thu, 01 Jan 1970 00:00:00 +0000");
    EXPECT_EQ(MailDate(1797098709), "Sat, 12 Dec 2026 18:05:09 +0000");
    EXPECT_EQ(MailDate(951782400), "Tue, 29 Feb 2000 00:00:00 +0000");
    EXPECT_EQ(ParsePopStat("+OK 3 1024"), 3u);
    EXPECT_EQ(ParsePopStat("+OK 0 0"), 0u);
    EXPECT_FALSE(ParsePopStat("-ERR no"));
    EXPECT_FALSE(ParsePopStat("+OK x"));
    // A count too large for the result type is refused rather than wrapped.
    EXPECT_FALSE(ParsePopStat("+OK 99999999999 1"));
}

TEST(MailTexts, ServerNamesWithAndWithoutPorts) {
    struct Case {
        std::string text;
        bool ok;
        std::string host;
        uint16_t port;
    };
    // Without a port the default 25 is used. A bare "::1" is a whole host, while a port after an
    // IPv6 host needs brackets. A port of 0, above 65535, empty or not all digits is refused.
    const Case cases[] = {
        {"mail.example", true, "mail.example", 25}, {"127.0.0.1:2525", true, "127.0.0.1", 2525},
        {"[::1]:26", true, "::1", 26},              {"::1", true, "::1", 25},
        {"host:0", false, "", 0},                   {"host:70000", false, "", 0},
        {"host:", false, "", 0},                    {"host:2x", false, "", 0},
    };
    for (const Case& c : cases) {
        const auto hp = SplitHostPort(c.text, 25);
        EXPECT_EQ(hp.has_value(), c.ok) << c.text;
        if (hp && c.ok) {
            EXPECT_EQ(hp->Host, c.host);
            EXPECT_EQ(hp->Port, c.port);
        }
    }
}

} // namespace
} // namespace zv::inet
