#pragma once
// The exported interface of Kelvash.dll, for the programs that load it by name at run time.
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
using RIPCFreeMsgProc = BOOL(WINAPI*)(int handle, int position);
using GetSystemNameProc = const char*(WINAPI*)();

} // namespace zv::kelvash
