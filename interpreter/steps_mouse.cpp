// Mouse and input-lock steps: MOUSE clicks at the cursor, MOVEMOUSE moves it, SECURITY locks
// and unlocks the user's mouse and keyboard through the hook library's blocking hooks.
#include <type_traits>

#include "base/textconv.h"
#include "interpreter/desktop.h"
#include "interpreter/desktopsteps.h"
#include "interpreter/interpreter.h"

namespace zv {
namespace {

int SyntaxError(ZVTaskInterpreter& run) {
    run.SyntaxError();
    return rsFailed;
}

struct Click {
    const char* Action;
    uint32_t Down, Up;
    bool Double;
};
const Click Clicks[] = {
    {"Left Click", mfLeftDown, mfLeftUp, false},       {"Right Click", mfRightDown, mfRightUp, false},
    {"Middle Click", mfMiddleDown, mfMiddleUp, false}, {"Left DblClick", mfLeftDown, mfLeftUp, true},
    {"Right DblClick", mfRightDown, mfRightUp, true},  {"Middle DblClick", mfMiddleDown, mfMiddleUp, true},
};

int DoMouse(ZVTaskInterpreter& run, const std::string& params) {
    Desktop& d = CurrentDesktop();
    std::string rest = params;
    const std::string action = run.NextParam(rest);
    for (const Click& click : Clicks) {
        if (action != click.Action)
            continue;
        d.MouseEvent(click.Down);
        d.MouseEvent(click.Up);
        if (click.Double) {
            d.Sleep(300);
            d.MouseEvent(click.Down);
            d.MouseEvent(click.Up);
        }
        return rsGoOn;
    }
    return SyntaxError(run);
}

int DoMoveMouse(ZVTaskInterpreter& run, const std::string& params) {
    std::string rest = params;
    const std::optional<int> x = StrToIntOpt(run.NextParam(rest));
    const std::optional<int> y = StrToIntOpt(run.NextParam(rest));
    if (!x || !y)
        return SyntaxError(run);
    Desktop& d = CurrentDesktop();
    d.SetCursorPos(*x, *y);
    d.MouseEvent(mfAbsolute);
    return rsGoOn;
}

// The locks of the run on this thread. Hooks belong to the thread that set them; the run's
// thread releases whatever is still locked before it ends. The record has no destructor on
// purpose: with the MinGW runtime a thread-local destructor may run after the thread's
// storage was freed, and many runs ending at once then crash the service.
struct InputLocks {
    Desktop* Owner = nullptr;
    uintptr_t Library = 0;
    uintptr_t MouseHook = 0;
    uintptr_t KeyboardHook = 0;

    void Release(bool freeLibrary = true) {
        if (!Owner)
            return;
        if (MouseHook)
            Owner->RemoveHook(MouseHook);
        if (KeyboardHook)
            Owner->RemoveHook(KeyboardHook);
        if (Library && freeLibrary)
            Owner->FreeHookLibrary(Library);
        Owner = nullptr;
        Library = MouseHook = KeyboardHook = 0;
    }
};
static_assert(std::is_trivially_destructible_v<InputLocks>);
thread_local InputLocks t_locks;

struct DeviceTexts {
    InputDevice Device;
    const char* Procedure;
    const char* AlreadyLocked;
    const char* CouldNotLock;
    const char* NotLocked;
};
const DeviceTexts Mouse = {InputDevice::Mouse, "BlankMouseHandler", ": Mouse already locked.  Step ignored.",
                           ": Couldn't lock mouse: ", ": Mouse was not locked.  Step ignored."};
const DeviceTexts Keyboard = {InputDevice::Keyboard, "BlankKeyboardHandler",
                              ": Keyboard already locked.  Step ignored.", ": Couldn't lock keyboard: ",
                              ": Keyboard was not locked.  Step ignored."};

uintptr_t& HookOf(InputDevice device) {
    return device == InputDevice::Mouse ? t_locks.MouseHook : t_locks.KeyboardHook;
}

int LockInput(ZVTaskInterpreter& run, const DeviceTexts& texts) {
    Desktop& d = CurrentDesktop();
    const std::string critical = run.AtStep("Critical Error");
    const uintptr_t library = d.LoadHookLibrary();
    if (!library) {
        run.LogMessage(critical + ": Could not open ZVNT.dll: " + run.ErrorText(d.LastError()), 90);
        return rsFailed;
    }
    // One reference to the library is held while any lock is on.
    if (t_locks.Library) {
        d.FreeHookLibrary(library);
    } else {
        t_locks.Owner = &d;
        t_locks.Library = library;
    }
    uintptr_t& hook = HookOf(texts.Device);
    if (hook) {
        run.LogMessage(run.AtStep("Warning") + texts.AlreadyLocked, 20);
        return rsGoOn;
    }
    const uintptr_t procedure = d.HookProcedure(t_locks.Library, texts.Procedure);
    if (!procedure) {
        run.LogMessage(critical + ": Couldn't find DLL entry point: " + run.ErrorText(d.LastError()), 90);
        return rsFailed;
    }
    hook = d.SetHook(texts.Device, procedure, t_locks.Library);
    if (!hook) {
        run.LogMessage(critical + texts.CouldNotLock + run.ErrorText(d.LastError()), 90);
        return rsFailed;
    }
    return rsGoOn;
}

void UnlockInput(ZVTaskInterpreter& run, const DeviceTexts& texts) {
    uintptr_t& hook = HookOf(texts.Device);
    if (hook) {
        t_locks.Owner->RemoveHook(hook);
        hook = 0;
    } else {
        run.LogMessage(run.AtStep("Warning") + texts.NotLocked, 20);
    }
    // The library stays while the other device's hook still uses it.
    if (t_locks.Library && !t_locks.MouseHook && !t_locks.KeyboardHook)
        t_locks.Release();
}

int DoSecurity(ZVTaskInterpreter& run, const std::string& params) {
    std::string rest = params;
    const std::string action = run.NextParam(rest);
    if (action == "Lock Mouse")
        return LockInput(run, Mouse);
    if (action == "Lock Keyboard")
        return LockInput(run, Keyboard);
    if (action == "Unlock Mouse" || action == "Unlock Keyboard") {
        UnlockInput(run, action == "Unlock Mouse" ? Mouse : Keyboard);
        return rsGoOn;
    }
    return FailUnknownAction(run, "SECURITY", action);
}

const StepEntry MouseEntries[] = {
    {"MOUSE", DoMouse},
    {"MOVEMOUSE", DoMoveMouse},
    {"SECURITY", DoSecurity},
};

} // namespace

void ReleaseInputLocks(ZVTaskInterpreter&) { t_locks.Release(); }

// A thread that ends removes its hooks but keeps the library loaded: unloading a library
// while the system ends a thread is not safe.
void ReleaseInputLocksAtThreadEnd() { t_locks.Release(false); }

int FailUnknownAction(ZVTaskInterpreter& run, const std::string& keyword, const std::string& action) {
    const std::string message = "Unknown " + keyword + " action '" + action + "'.";
    run.CriticalError(message);
    run.SetStatusText(message, stError);
    return rsFailed;
}

std::span<const StepEntry> MouseSteps() { return MouseEntries; }

} // namespace zv
