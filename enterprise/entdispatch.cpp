/*
 * Decides where a received enterprise-server message goes, using its fixed-width header and its
 * data lines, and keeps no state. RouteServerMessage is the entry point. It drops blank headers
 * and messages without lines (except a shut-down notice), reads the type field through
 * HeaderMessageType, and hands the rest to RouteByType. For the text type, RouteByType passes the
 * message on to RouteText, which compares its first line. Separately, OriginOf reads the header's
 * client field, and OriginRefusal uses that to refuse server-only routes that came from a client.
 * RouteName turns each route into its handler's name for logging.
 */
#include "enterprise/entdispatch.h"

#include <algorithm>
#include <cctype>

#include "taskmodel/clientalias.h"

namespace zv {

namespace {

// The client field covers characters 14 to 45, and 14 + 32 = 46 is where the type field
// (characters 46 to 55) starts.
constexpr size_t ClientOffset = 14;
constexpr size_t ClientWidth = 32;
constexpr size_t TypeOffset = 46;
constexpr size_t TypeWidth = 10;

bool IsBlank(std::string_view text) {
    // An empty range makes all_of true, so an empty header counts as blank. Every byte at or below
    // a space counts too, NUL and control characters included.
    return std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) <= ' '; });
}

// The whole line must match the text exactly: for {5, 43}, "IDMESSAGE=43" matches, but
// "IDMESSAGE=043" and "IDMESSAGE=43 " do not.
bool IsIdMessage(const std::string& line, std::initializer_list<int> numbers) {
    return std::any_of(numbers.begin(), numbers.end(),
                       [&](int n) { return line == "IDMESSAGE=" + std::to_string(n); });
}

} // namespace

std::optional<int32_t> HeaderMessageType(std::string_view header) {
    // substr clamps the field to what the header has, so a 50-character header yields a
    // 4-character field.
    if (header.size() < TypeOffset)
        return std::nullopt;
    std::string_view field = header.substr(TypeOffset, TypeWidth);
    // The header text ends at its first NUL, as a C string would.
    field = field.substr(0, field.find('\0'));
    return entmsg::ParseInt(field);
}

HeaderOrigin OriginOf(std::string_view header) {
    HeaderOrigin origin;
    // A header too short to hold the whole client field, under 46 characters, is taken as the
    // server's.
    if (header.size() < ClientOffset + ClientWidth) {
        origin.Server = true; // no field at all: nothing names a client
        return origin;
    }
    std::string_view field = header.substr(ClientOffset, ClientWidth);
    field = field.substr(0, field.find('\0'));
    // Only trailing blanks are cut, after the text has already been cut at its first NUL: "abc
    // \0x" becomes "abc".
    while (!field.empty() && field.back() == ' ')
        field.remove_suffix(1);
    const std::string server = entmsg::ServerName;
    const bool serverName =
        field.size() == server.size() && std::equal(field.begin(), field.end(), server.begin(), [](char a, char b) {
            return std::tolower(static_cast<unsigned char>(a)) == std::tolower(static_cast<unsigned char>(b));
        });
    // A field that is all blanks, or that starts with NUL, trims to empty and counts as the
    // server.
    origin.Server = field.empty() || serverName;
    if (!origin.Server)
        origin.Sender = std::string(field);
    return origin;
}

std::string OriginRefusal(EntRoute route, const HeaderOrigin& origin, std::string_view ownAlias,
                          const EntLines& lines) {
    // The sender text is built for every route, including those the switch below lets through.
    const std::string sender = "the client " + PrintableName(origin.Sender);
    switch (route) {
    case EntRoute::PingMyself:
        // The alias comparison is exact and case-sensitive, unlike the case-blind test for the
        // server name in OriginOf.
        if (!origin.Server && origin.Sender == ownAlias)
            return {};
        return "Dropped a ping sent by " + (origin.Server ? std::string("the server") : sender) +
               ", not by this client itself.";
    case EntRoute::LoginResponse:
    case EntRoute::ServerShutdown:
    case EntRoute::ConnectionList:
    case EntRoute::Authorize:
    case EntRoute::AddClient:
    case EntRoute::AddUser:
    case EntRoute::IdMessage31:
    case EntRoute::Replies:
        break;
    // Routes not listed here have no origin rule, so the empty text accepts them from anyone.
    default:
        return {};
    }
    // From here on only server-only routes remain, and any client sender is refused.
    if (origin.Server)
        return {};
    switch (route) {
    case EntRoute::LoginResponse:
        return "Dropped an answer to the log-on sent by " + sender + ", not by the server.";
    case EntRoute::ServerShutdown:
        return "Dropped a shut-down notice sent by " + sender + ", not by the server.";
    case EntRoute::ConnectionList:
        return "Dropped a connection list sent by " + sender + ", not by the server.";
    // This branch covers Authorize, AddClient, AddUser, IdMessage31 and Replies; the log line ends
    // with the message's first line.
    default:
        return "Dropped a reply sent by " + sender + ", not by the server: " +
               PrintableName(lines.empty() ? std::string_view() : std::string_view(lines.front()));
    }
}

EntRoute RouteText(const EntLines& lines) {
    if (lines.empty())
        return EntRoute::Dropped;
    const std::string& first = lines.front();
    // Each comparison is on the whole line, in this order.
    if (first == entmsg::CmdPingMyself)
        return EntRoute::PingMyself;
    if (IsIdMessage(first, {5, 43}))
        return EntRoute::Authorize;
    if (IsIdMessage(first, {13, 12, 36, 38, 6}))
        return EntRoute::Replies;
    if (IsIdMessage(first, {18}))
        return EntRoute::AddClient;
    if (IsIdMessage(first, {17}))
        return EntRoute::AddUser;
    if (IsIdMessage(first, {31}))
        return EntRoute::IdMessage31;
    if (first == entmsg::CmdPushTask)
        return EntRoute::PushTask;
    if (first == entmsg::CmdMessageBox)
        return EntRoute::MessageBox;
    if (first == entmsg::CmdRequestTaskList)
        return EntRoute::RequestTaskList;
    if (first == entmsg::CmdPushTaskStatus)
        return EntRoute::PushTaskStatus;
    if (first == entmsg::CmdMachineInfo)
        return EntRoute::MachineInfo;
    if (first == entmsg::CmdMachineInfoRes)
        return EntRoute::MachineInfoResult;
    return EntRoute::Dropped;
}

EntRouting RouteByType(int32_t type, const EntLines& lines) {
    switch (type) {
    case entmsg::TypeShutdown:
        return {EntRoute::ServerShutdown, {}};
    case entmsg::TypeFive:
        return {EntRoute::Type5, {}};
    case entmsg::TypeLoginAnswer:
        return {EntRoute::LoginResponse, {}};
    case entmsg::TypeConnectionList:
        return {EntRoute::ConnectionList, {}};
    case entmsg::TypeNine:
        return {EntRoute::Type9, {}};
    case entmsg::TypeEleven: {
        // If MSGTYPE is missing, value_or gives "", and the error text reads "'' is not a valid
        // integer value".
        std::optional<std::string> value = entmsg::ValueByName(lines, "MSGTYPE");
        std::optional<int32_t> msgType = value ? entmsg::ParseInt(*value) : std::nullopt;
        if (!msgType)
            return {EntRoute::ConversionError,
                    "'" + value.value_or("") + "' is not a valid integer value (MSGTYPE of a type-11 message)"};
        if (*msgType == 1)
            return {EntRoute::MsgType1, {}};
        if (*msgType == 2)
            return {EntRoute::MsgType2, {}};
        // An integer MSGTYPE other than 1 or 2 is Dropped rather than NotHandled.
        return {EntRoute::Dropped, {}};
    }
    case entmsg::TypeText:
        return {RouteText(lines), {}};
    default:
        // NotHandled, unlike Dropped, marks a type that this client does not take at all.
        return {EntRoute::NotHandled, {}};
    }
}

EntRouting RouteServerMessage(std::string_view header, const EntLines& lines) {
    // The blank test runs before the line count, so a blank header is dropped even when lines come
    // with it.
    if (IsBlank(header))
        return {EntRoute::Dropped, {}};
    if (lines.empty()) {
        // The shut-down notice goes on the wire like the library's log-out, without data; it
        // must reach the service all the same, or the service goes on counting itself logged on.
        if (HeaderMessageType(header) == entmsg::TypeShutdown)
            return {EntRoute::ServerShutdown, {}};
        return {EntRoute::Dropped, {}};
    }
    std::optional<int32_t> type = HeaderMessageType(header);
    if (!type) {
        // The quoted text clamps to the header's length and is not cut at NUL: a 40-character
        // header gives ''.
        std::string field(header.substr(std::min(header.size(), TypeOffset), TypeWidth));
        return {EntRoute::ConversionError, "'" + field + "' is not a valid integer value (message type)"};
    }
    return RouteByType(*type, lines);
}

const char* RouteName(EntRoute route) {
    switch (route) {
    case EntRoute::Dropped: return "Dropped";
    case EntRoute::NotHandled: return "NotHandled";
    case EntRoute::ConversionError: return "ConversionError";
    case EntRoute::LoginResponse: return "OnLoginResponse";
    case EntRoute::PushTask: return "OnPushTask";
    case EntRoute::PushTaskStatus: return "OnPushTaskStatus";
    case EntRoute::MessageBox: return "OnMessageBox";
    case EntRoute::RequestTaskList: return "OnRequestTaskList";
    case EntRoute::MachineInfoResult: return "OnMachineInfoResult";
    case EntRoute::Type5: return "OnType5";
    case EntRoute::MsgType1: return "OnMsgType1";
    case EntRoute::MsgType2: return "OnMsgType2";
    case EntRoute::Authorize: return "OnAuthorize";
    case EntRoute::AddClient: return "OnAddClient";
    case EntRoute::AddUser: return "OnAddUser";
    case EntRoute::IdMessage31: return "OnIdMessage31";
    case EntRoute::ServerShutdown: return "OnServerShutdown";
    case EntRoute::Type9: return "OnType9";
    case EntRoute::PingMyself: return "OnPingMyself";
    case EntRoute::Replies: return "Replies";
    case EntRoute::ConnectionList: return "ReceiveConnectionList";
    case EntRoute::MachineInfo: return "AnswerMachineInfo";
    }
    // This is reached only for a value outside the listed enumerators.
    return "?";
}

} // namespace zv
