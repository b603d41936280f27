#pragma once
// Owners for the library's sockets, LocalAlloc'd memory and mapped views.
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

// Memory the system handed out with LocalAlloc (SID texts, security descriptors, messages).
template <typename T> struct LocalMemoryTraits {
    using Type = T;
    static Type Invalid() { return nullptr; }
    static bool IsValid(Type p) { return p != nullptr; }
    static void Close(Type p) { LocalFree(p); }
};
template <typename T> using UniqueLocalMemory = UniqueResource<LocalMemoryTraits<T>>;

struct MappedViewTraits {
    using Type = void*;
    static Type Invalid() { return nullptr; }
    static bool IsValid(Type p) { return p != nullptr; }
    static void Close(Type p) { UnmapViewOfFile(p); }
};
using UniqueMappedView = UniqueResource<MappedViewTraits>;

} // namespace zv::kelvash
