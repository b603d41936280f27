#pragma once
// An owner for a Windows hook: removed on scope exit.
#include <windows.h>

#include "base/handles_win32.h"

namespace zv::zvnt {

struct HookTraits {
    using Type = HHOOK;
    static Type Invalid() { return nullptr; }
    static bool IsValid(Type h) { return h != nullptr; }
    static void Close(Type h) { UnhookWindowsHookEx(h); }
};
using UniqueHook = UniqueResource<HookTraits>;

} // namespace zv::zvnt
