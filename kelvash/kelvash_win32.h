#pragma once
// The exported interface of Kelvash.dll, for the programs that load it by name at run time.
//
// What arrives is checked, and what the checks cannot see. Each message on the wire carries a
// four-character checksum in its header, but it is computed over the five leading digits of
// the sequence number only (the wire format is shared with the enterprise server and stays as
// it is). A received message is dropped, unacknowledged, when its header is not well formed:
// not 100 characters followed by CR LF, a numeric field that is not a number or out of range
// (type, time of day, day, resend count, acknowledge flag), a control character in the client
// name, or a data length that disagrees with the data that came; and when the checksum does
// not match. Damage that leaves the header well formed (a digit changed into another digit, a
// letter of the client name, anything in the data) is not detected: the body a caller fetches
// is as reliable as the TCP connection that carried it, and callers that need more must check
// the content themselves.
//
// The exports may be called from any thread of the process. A connection is served (its socket
// read and written, its resends timed) on the thread that logged it in, which must process its
// window messages; a send from another thread goes out whole, in turn with the others.
#include <windows.h>

namespace zv::kelvash {

constexpr const char* LibraryFileName = "kelvash.dll";
constexpr int ServerPort = 1024;
// The notification message of the task service's one client.
constexpr UINT FirstClientNotifyMsg = 31024;
constexpr const char* ServerClientName = "entserv";

// Handle from 1, or 0.
using RIPCLoginProc = int(WINAPI*)(const char* server, int port, const char* loginText, HWND notifyWnd,
                                   UINT notifyMsg);
using RIPCLogoutProc = BOOL(WINAPI*)(int handle);
using RIPCSendMessageProc = BOOL(WINAPI*)(int handle, int msgType, const char* client, const char* text);
// Copies the 100 header characters (no NUL) into header and publishes the body in the
// section named by them.
using RIPCGetMessageProc = BOOL(WINAPI*)(int handle, int position, char* header);
// Copies the 100 header characters (no NUL) into header and the body, cut to textSize - 1
// characters, with a NUL into text, publishing nothing: for a caller in the library's own process
// that takes every body at once (a named section for each message costs the system a dozen calls,
// most of a message's handling under a flood of them). An export that callers of the library's
// first form need not know; RIPCFreeMsg still frees the message.
using RIPCGetMessageTextProc = BOOL(WINAPI*)(int handle, int position, char* header, char* text, int textSize);
using RIPCFreeMsgProc = BOOL(WINAPI*)(int handle, int position);
using GetSystemNameProc = const char*(WINAPI*)();

} // namespace zv::kelvash
