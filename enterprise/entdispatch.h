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
// The client that sent a message the server relayed, as the server wrote it into the header
// (characters 14 to 45, blanks after it cut off). None for the server's own messages and where
// the header names nobody: the message's body is then all there is to go by.
std::optional<std::string> HeaderRelaySender(std::string_view header);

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
