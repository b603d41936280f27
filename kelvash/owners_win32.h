#pragma once
// The owner of the library's sockets (the other owners are in base).
#include <winsock2.h>
#include <windows.h>

#include "base/handles_win32.h"

namespace zv::kelvash {

struct SocketTraits {
    using Type = SOCKET;
    static Type Invalid() { return INVALID_SOCKET; }
    static bool IsValid(Type s) { return s != INVALID_SOCKET; }
    static void Close(Type s) { closesocket(s); }
};
using UniqueSocket = UniqueResource<SocketTraits>;

} // namespace zv::kelvash
