/*
 * Checks how server messages are routed. RouteServerMessage reads a numeric type from a fixed
 * 100-character header and, for type 10000, matches the body's whole first line. OriginOf reads
 * the 32-character client field to tell the server's own messages from ones relayed by clients.
 * OriginRefusal then decides, route by route, whether that origin may deliver the message. The
 * Header helpers fill only the type field and HeaderFrom only the client field, so each table of
 * cases varies one field at a time.
 */
#include <gtest/gtest.h>

#include "enterprise/entdispatch.h"

namespace zv {
namespace {

// A 100-character header with the type field (characters 46 to 55) as Kelvash writes it.
std::string Header(const std::string& typeField) {
    // Every character starts as '0' so that only the replaced fields differ. The client field,
    // characters 14 to 45, is blanked, which OriginOf reads as a message from the server.
    std::string header(100, '0');
    header.replace(14, 32, std::string(32, ' '));
    // The type text must be exactly 10 characters long; any other length would change the header's
    // length, because replace swaps 10 characters for the whole string.
    header.replace(46, 10, typeField);
    return header;
}

std::string Header(int32_t type) {
    std::string digits = std::to_string(type);
    // Zero-pads the number to the field's width: 7 becomes "0000000007" and 10000 becomes
    // "0000010000".
    return Header(std::string(10 - digits.size(), '0') + digits);
}

TEST(EntDispatch, TextMessagesGoByTheirWholeFirstLine) {
    struct Case {
        const char* first;
        EntRoute route;
    };
    // Every case has the same second line, FROM=x, so only the first line decides the route.
    const Case cases[] = {
        {"PINGMYSELF", EntRoute::PingMyself},
        {"IDMESSAGE=5", EntRoute::Authorize},
        {"IDMESSAGE=43", EntRoute::Authorize},
        {"IDMESSAGE=6", EntRoute::Replies},
        {"IDMESSAGE=12", EntRoute::Replies},
        {"IDMESSAGE=13", EntRoute::Replies},
        {"IDMESSAGE=36", EntRoute::Replies},
        {"IDMESSAGE=38", EntRoute::Replies},
        {"IDMESSAGE=18", EntRoute::AddClient},
        {"IDMESSAGE=17", EntRoute::AddUser},
        {"IDMESSAGE=31", EntRoute::IdMessage31},
        {"PUSHTASK", EntRoute::PushTask},
        {"MESSAGEBOX", EntRoute::MessageBox},
        {"REQUESTTASKLIST", EntRoute::RequestTaskList},
        {"PUSHTASKSTATUS", EntRoute::PushTaskStatus},
        {"MACHINEINFO", EntRoute::MachineInfo},
        {"MACHINEINFORES", EntRoute::MachineInfoResult},
        // Whole-line comparisons: no prefixes, no trailing blank, no other case.
        {"IDMESSAGE=120", EntRoute::Dropped},
        {"IDMESSAGE=1", EntRoute::Dropped},
        {"IDMESSAGE=05", EntRoute::Dropped},
        {"IDMESSAGE= 12", EntRoute::Dropped},
        {"idmessage=12", EntRoute::Dropped},
        {"PINGMYSELF ", EntRoute::Dropped},
        {"pingmyself", EntRoute::Dropped},
        {"PushTask", EntRoute::Dropped},
        {"MACHINEINFO ", EntRoute::Dropped},
        {"", EntRoute::Dropped},
        {"FROM=x", EntRoute::Dropped},
    };
    for (const Case& c : cases) {
        // Type 10000 in the header is the type whose body's first line picks the route.
        EntRouting routing = RouteServerMessage(Header(10000), {c.first, "FROM=x"});
        // Routes are compared by name so that a failure prints both route names, and the streamed
        // first line shows which case failed.
        EXPECT_EQ(RouteName(routing.Route), std::string(RouteName(c.route))) << "'" << c.first << "'";
    }
}

TEST(EntDispatch, MessageTypesChooseTheirSlot) {
    struct Case {
        int32_t type;
        EntLines lines;
        EntRoute route;
    };
    // For type 11 the route comes from the MSGTYPE value, which is found in any line and whatever
    // the case of its letters, as "msgtype=2" in the second line shows. A value with no slot, such
    // as 3, is dropped.
    const Case cases[] = {
        {2, {"RECONNECT=0"}, EntRoute::ServerShutdown},
        {5, {"X=1"}, EntRoute::Type5},
        {7, {"ALIAS=Box7", "ACCEPTED=1"}, EntRoute::LoginResponse},
        {8, {"Box7", "Console"}, EntRoute::ConnectionList},
        {9, {"X"}, EntRoute::Type9},
        {11, {"MSGTYPE=1"}, EntRoute::MsgType1},
        {11, {"A=b", "msgtype=2"}, EntRoute::MsgType2},
        {11, {"MSGTYPE=3"}, EntRoute::Dropped},
        // The library's own notices and unknown types are not taken.
        {4, {"X"}, EntRoute::NotHandled},
        {10, {"X"}, EntRoute::NotHandled},
        {1, {"X"}, EntRoute::NotHandled},
        {10001, {"PINGMYSELF"}, EntRoute::NotHandled},
    };
    for (const Case& c : cases) {
        EntRouting routing = RouteServerMessage(Header(c.type), c.lines);
        EXPECT_EQ(RouteName(routing.Route), std::string(RouteName(c.route))) << c.type;
        // None of these routes carries an error text, not even the dropped MSGTYPE=3 or the types
        // left unhandled.
        EXPECT_TRUE(routing.Error.empty());
    }
}

TEST(EntDispatch, NumbersThatDoNotConvertBecomeALoggedDrop) {
    // A type-11 body with no MSGTYPE line is a conversion error, not a drop, and the error text
    // names the missing key.
    EntRouting noMsgType = RouteServerMessage(Header(11), {"X=1"});
    EXPECT_EQ(noMsgType.Route, EntRoute::ConversionError);
    EXPECT_NE(noMsgType.Error.find("MSGTYPE"), std::string::npos);

    EXPECT_EQ(RouteServerMessage(Header(11), {"MSGTYPE=one"}).Route, EntRoute::ConversionError);

    // A type field that does not parse is reported with its raw text, so the log shows what
    // actually arrived.
    EntRouting badType = RouteServerMessage(Header("00000x0002"), {"PINGMYSELF"});
    EXPECT_EQ(badType.Route, EntRoute::ConversionError);
    EXPECT_NE(badType.Error.find("00000x0002"), std::string::npos);
}

TEST(EntDispatch, ABlankHeaderOrAnEmptyBodyIsDroppedBeforeTheTypeIsRead) {
    // Headers made only of NULs or only of blanks are dropped, even though this body would
    // otherwise be routed as a ping.
    EXPECT_EQ(RouteServerMessage(std::string(100, '\0'), {"PINGMYSELF"}).Route, EntRoute::Dropped);
    EXPECT_EQ(RouteServerMessage(std::string(100, ' '), {"PINGMYSELF"}).Route, EntRoute::Dropped);
    // A type-9 message without lines reaches no slot, and a bad type field is not even read.
    EXPECT_EQ(RouteServerMessage(Header(9), {}).Route, EntRoute::Dropped);
    // Unlike the "00000x0002" case above, this bad type field gives Dropped rather than
    // ConversionError, so the empty body is checked before the type is parsed.
    EXPECT_EQ(RouteServerMessage(Header("garbage!!!"), {}).Route, EntRoute::Dropped);
}

TEST(EntDispatch, TheServersShutDownNoticeArrivesWithOrWithoutLines) {
    // With reconnection allowed the server sends the notice without data, as a log-out goes.
    EXPECT_EQ(RouteServerMessage(Header(2), {}).Route, EntRoute::ServerShutdown);
    // The notice is taken whether or not it carries lines, so the shut-down route does not depend
    // on RECONNECT being present.
    EXPECT_EQ(RouteServerMessage(Header(2), {"RECONNECT=0"}).Route, EntRoute::ServerShutdown);
    // A blank header has no type 2 to read, so an empty body with it is simply dropped.
    EXPECT_EQ(RouteServerMessage(std::string(100, ' '), {}).Route, EntRoute::Dropped);
}

TEST(EntDispatch, TheTypeFieldIsCharacters46To55) {
    EXPECT_EQ(HeaderMessageType(Header(10000)), 10000);
    EXPECT_EQ(HeaderMessageType(Header(7)), 7);
    // A header that ends before character 46 holds no type field at all and yields nullopt.
    EXPECT_EQ(HeaderMessageType(std::string(45, ' ')), std::nullopt);
    std::string shortHeader = Header(8).substr(0, 50); // a cut header holds a part of the field
    // A header cut to 50 characters keeps characters 46 to 49, "0000" of "0000000008". Those parse
    // as 0, so a partial field gives a number rather than nullopt.
    EXPECT_EQ(HeaderMessageType(shortHeader), 0);
}

} // namespace
} // namespace zv

namespace zv {
namespace {

// Puts the name at the start of the client field, padded with blanks, or cut to 32 characters if
// it is longer: "Boss" becomes "Boss" followed by 28 blanks.
std::string HeaderFrom(const std::string& client) {
    std::string h(100, '0');
    h.replace(14, 32, (client + std::string(32, ' ')).substr(0, 32));
    return h;
}

TEST(EntDispatch, TheClientFieldTellsTheServersOwnMessagesFromRelayedOnes) {
    struct Case {
        std::string Header;
        bool Server;
        std::string Sender;
    };
    // Only "entserv" in any case of letters, an empty field, an all-NUL header or a header too
    // short for the field count as the server, each with an empty Sender. Any other text gives a
    // client whose Sender is the field with its trailing blanks removed; leading blanks are kept.
    const Case cases[] = {
        {HeaderFrom("entserv"), true, ""},
        {HeaderFrom("ENTSERV"), true, ""},
        {HeaderFrom(""), true, ""},
        {std::string(100, '\0'), true, ""},
        {"short", true, ""},
        {HeaderFrom("Boss"), false, "Boss"},
        {HeaderFrom("Receiver_2"), false, "Receiver_2"},
        {HeaderFrom(std::string(32, 'x')), false, std::string(32, 'x')},
        // The whole field: a blank before the name stays, and so does the case of its letters.
        {HeaderFrom(" Boss"), false, " Boss"},
        {HeaderFrom("boss"), false, "boss"},
        {HeaderFrom(" entserv"), false, " entserv"},
        {HeaderFrom("entserv2"), false, "entserv2"},
    };
    for (const Case& c : cases) {
        // Both fields are checked so that a client with an empty name cannot pass as the server.
        const HeaderOrigin origin = OriginOf(c.Header);
        EXPECT_EQ(origin.Server, c.Server) << c.Header;
        EXPECT_EQ(origin.Sender, c.Sender) << c.Header;
    }
}

// An empty result means the message is taken; any other result is the log line explaining the
// drop. Answer routes are taken only from the server. PingMyself is taken only from a client whose
// name equals "Desk" exactly, so "desk" is refused. The client-to-client notices shown are taken
// from another client.
TEST(EntDispatch, TheServersAnswersAreTakenOnlyFromTheServerAndThePingOnlyFromItsSender) {
    const HeaderOrigin server{true, ""};
    const HeaderOrigin self{false, "Desk"};
    const HeaderOrigin other{false, "Forger"};
    // A refused reply quotes only its first line, "IDMESSAGE=5", in the log text; the RESULT and
    // ERRORCODE lines are not shown.
    const EntLines refusal{"IDMESSAGE=5", "RESULT=0", "ERRORCODE=105"};
    const std::string fromForger = "Dropped a reply sent by the client Forger, not by the server: IDMESSAGE=5";
    struct Case {
        EntRoute Route;
        HeaderOrigin Origin;
        std::string Refusal;
    };
    const Case cases[] = {
        {EntRoute::Authorize, server, ""},
        {EntRoute::Authorize, other, fromForger},
        // Even this client's own name does not make a reply the server's.
        {EntRoute::Authorize, self, "Dropped a reply sent by the client Desk, not by the server: IDMESSAGE=5"},
        {EntRoute::Replies, other, fromForger},
        {EntRoute::AddClient, other, fromForger},
        {EntRoute::AddUser, other, fromForger},
        {EntRoute::IdMessage31, other, fromForger},
        {EntRoute::Replies, server, ""},
        {EntRoute::LoginResponse, other, "Dropped an answer to the log-on sent by the client Forger, not by the server."},
        {EntRoute::LoginResponse, server, ""},
        {EntRoute::ServerShutdown, other, "Dropped a shut-down notice sent by the client Forger, not by the server."},
        {EntRoute::ConnectionList, other, "Dropped a connection list sent by the client Forger, not by the server."},
        {EntRoute::PingMyself, self, ""},
        {EntRoute::PingMyself, other, "Dropped a ping sent by the client Forger, not by this client itself."},
        {EntRoute::PingMyself, HeaderOrigin{false, "desk"},
         "Dropped a ping sent by the client desk, not by this client itself."},
        {EntRoute::PingMyself, server, "Dropped a ping sent by the server, not by this client itself."},
        // Notices between clients come from clients.
        {EntRoute::PushTask, other, ""},
        {EntRoute::PushTaskStatus, other, ""},
        {EntRoute::RequestTaskList, other, ""},
        {EntRoute::MachineInfo, other, ""},
    };
    // The client's own name is passed as "Desk", the name a ping must come back under.
    for (const Case& c : cases)
        EXPECT_EQ(OriginRefusal(c.Route, c.Origin, "Desk", refusal), c.Refusal) << RouteName(c.Route);
    // A name that could break a log line shows its control characters as '?'.
    EXPECT_EQ(OriginRefusal(EntRoute::Replies, HeaderOrigin{false, "x"}, "Desk", {"IDMESSAGE=12\r\nForged"}),
              "Dropped a reply sent by the client x, not by the server: IDMESSAGE=12??Forged");
}

} // namespace
} // namespace zv
