#pragma once
// Where a received server message goes: a pure decision over its type and lines, so that the
// order of the comparisons is tested without a connection.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "enterprise/entmessages.h"

namespace zv {

enum class EntRoute {
    Dropped,          // handled, nothing to do (no lines, or a first line that matches nothing)
    NotHandled,       // a type the client does not take (the library's notices among them)
    ConversionError,  // the type field or "MSGTYPE" is not a number: logged and dropped
    LoginResponse,    // OnLoginResponse (the alias is taken first)
    PushTask,
    PushTaskStatus,
    MessageBox,
    RequestTaskList,
    MachineInfoResult,
    Type5,
    MsgType1,
    MsgType2,
    Authorize,
    AddClient,
    AddUser,
    IdMessage31,
    ServerShutdown,
    Type9,
    PingMyself,
    Replies,          // copied into the waiting request's reply list
    ConnectionList,   // ReceiveConnectionList
    MachineInfo,      // AnswerMachineInfo
};

struct EntRouting {
    EntRoute Route = EntRoute::Dropped;
    std::string Error; // the conversion error's text
};

// The message type from the 100-character header: characters 46 to 55 as a decimal integer.
std::optional<int32_t> HeaderMessageType(std::string_view header);
// Who sent a received message, as the client field of its header (characters 14 to 45) says.
// The receiver acknowledges a message to the name in that field: a message the server relays
// carries the alias of the client that sent it, so that the acknowledgement goes back to that
// client, and a message the server sends itself carries the server's own name ("entserv", in
// any case) or no name. No client can log on under either (the server refuses aliases that
// do not fill the field exactly), so the field tells the server's own messages apart.
struct HeaderOrigin {
    bool Server = false;
    // The sending client's alias: the whole field, only the blanks that pad it after the name
    // cut off (a name that begins with a blank keeps it). Empty for the server.
    std::string Sender;
};
HeaderOrigin OriginOf(std::string_view header);
// Why a message on this route is not taken from where it came; empty when it is. The server's
// answers (to the log-on and to requests, the connection list, the shut-down notice) are taken
// only from the server itself; the watchdog's ping only from this client, which sent it to
// itself. The text is the log line.
std::string OriginRefusal(EntRoute route, const HeaderOrigin& origin, std::string_view ownAlias,
                          const EntLines& lines);

// The route of a fetched message with at least one line (a message without lines is dropped
// before this); the type as read from the header.
EntRouting RouteByType(int32_t type, const EntLines& lines);
// The route of a type-10000 message by its first line.
EntRoute RouteText(const EntLines& lines);
// The whole decision from the header text: blank header -> Dropped; no lines -> Dropped, except
// the server's shut-down notice (type 2), which carries no data unless it forbids reconnecting.
EntRouting RouteServerMessage(std::string_view header, const EntLines& lines);

const char* RouteName(EntRoute route);

} // namespace zv
