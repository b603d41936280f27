/*
 * Makes X input events by writing an embedded Python script to the temporary folder and starting
 * it by its Unix path, with one argument per event. The public functions only build those
 * arguments; Run writes the script, starts Python without a window and polls for the outcome file,
 * since no process handle reports its end. The events of one call run in order in a single Python
 * run, so a focus wait or a pointer move comes before the keys.
 */
#include "testsupport/xinput_win32.h"

#include <windows.h>

#include <cstdint>
#include <cstdio>

#include "base/handles_win32.h"
#include "testsupport/disklinks_win32.h"

namespace zv::testing {

namespace {

// Takes the file to write its outcome to ("0" when all events were sent), then its events:
// "key:<name>", "move:<x>:<y>", "click:<x>:<y>:<button>:<times>:<ms the last press is held>" or
// "focus:<X window>:<ms>", a wait until that X window holds the input focus (4 when it does not
// within the time). (Wine hands a Windows program no handle of a Unix process it starts, so the
// outcome comes back through the file.)
constexpr const char* Script = R"(import ctypes, sys, time
done = sys.argv.pop(1)
def finish(code):
    with open(done + '.part', 'w') as f:
        f.write(str(code))
    import os
    os.rename(done + '.part', done)
    sys.exit(code)
x11 = ctypes.CDLL('libX11.so.6')
xtst = ctypes.CDLL('libXtst.so.6')
x11.XOpenDisplay.restype = ctypes.c_void_p
x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
x11.XStringToKeysym.restype = ctypes.c_ulong
x11.XStringToKeysym.argtypes = [ctypes.c_char_p]
x11.XKeysymToKeycode.restype = ctypes.c_ubyte
x11.XKeysymToKeycode.argtypes = [ctypes.c_void_p, ctypes.c_ulong]
x11.XFlush.argtypes = [ctypes.c_void_p]
x11.XSync.argtypes = [ctypes.c_void_p, ctypes.c_int]
xtst.XTestFakeKeyEvent.argtypes = [ctypes.c_void_p, ctypes.c_uint, ctypes.c_int, ctypes.c_ulong]
xtst.XTestFakeButtonEvent.argtypes = [ctypes.c_void_p, ctypes.c_uint, ctypes.c_int, ctypes.c_ulong]
xtst.XTestFakeMotionEvent.argtypes = [ctypes.c_void_p, ctypes.c_int, ctypes.c_int, ctypes.c_int, ctypes.c_ulong]
x11.XGetInputFocus.argtypes = [ctypes.c_void_p, ctypes.POINTER(ctypes.c_ulong), ctypes.POINTER(ctypes.c_int)]
d = x11.XOpenDisplay(None)
if not d:
    finish(2)
def send(fake, *args, hold=0.03):
    fake(d, *args, 1, 0)
    x11.XSync(d, 0)
    time.sleep(hold)
    fake(d, *args, 0, 0)
    x11.XSync(d, 0)
    time.sleep(0.08)
for event in sys.argv[1:]:
    kind, _, rest = event.partition(':')
    if kind == 'key':
        code = x11.XKeysymToKeycode(d, x11.XStringToKeysym(rest.encode()))
        if not code:
            finish(3)
        send(xtst.XTestFakeKeyEvent, code)
    elif kind == 'move':
        x, y = (int(v) for v in rest.split(':'))
        xtst.XTestFakeMotionEvent(d, -1, x, y, 0)
        x11.XSync(d, 0)
    elif kind == 'focus':
        window, ms = (int(v) for v in rest.split(':'))
        end = time.monotonic() + ms / 1000
        focus, revert = ctypes.c_ulong(), ctypes.c_int()
        while True:
            x11.XGetInputFocus(d, ctypes.byref(focus), ctypes.byref(revert))
            if focus.value == window:
                break
            if time.monotonic() >= end:
                finish(4)
            time.sleep(0.01)
    elif kind == 'click':
        x, y, button, times, hold = (int(v) for v in rest.split(':'))
        xtst.XTestFakeMotionEvent(d, -1, x, y, 0)
        x11.XSync(d, 0)
        time.sleep(0.1)
        for i in range(times):
            send(xtst.XTestFakeButtonEvent, button, hold=hold / 1000 if i == times - 1 else 0.03)
finish(0)
)";

// The name is fixed, so every run rewrites the same script file.
std::string ScriptPath() {
    char folder[MAX_PATH] = {};
    GetTempPathA(MAX_PATH, folder);
    return std::string(folder) + "zvxinput.py";
}

bool Run(const std::string& arguments) {
    const std::string script = ScriptPath();
    if (FILE* f = std::fopen(script.c_str(), "wb")) {
        std::fputs(Script, f);
        std::fclose(f);
    } else {
        return false;
    }
    const std::string done = script + ".done";
    // Removing an old outcome file keeps a previous run's result from being read as this one's.
    DeleteFileA(done.c_str());
    // Python runs as a Unix program, so it gets both paths as Unix paths; an empty conversion ends
    // the run with false.
    const std::string unixScript = zvtest::WineUnixPath(script), unixDone = zvtest::WineUnixPath(done);
    if (unixScript.empty() || unixDone.empty())
        return false;
    std::string line = "Z:\\usr\\bin\\python3 \"" + unixScript + "\" \"" + unixDone + "\" " + arguments;
    STARTUPINFOA startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION started{};
    if (!CreateProcessA(nullptr, line.data(), nullptr, nullptr, FALSE, CREATE_NO_WINDOW, nullptr, nullptr, &startup,
                        &started))
        return false;
    // The handles are only closed here; the wait below is on the outcome file, not on the process.
    const zv::UniqueHandle process(started.hProcess), thread(started.hThread);
    // Python starts slowly on a busy machine.
    for (int waited = 0; waited < 60000; waited += 20) {
        // Polls every 20 ms for up to 60 s; the script writes a .part file and renames it, so a
        // file that opens here is complete.
        if (FILE* f = std::fopen(done.c_str(), "rb")) {
            char outcome[8] = {};
            const size_t read = std::fread(outcome, 1, sizeof outcome - 1, f);
            std::fclose(f);
            DeleteFileA(done.c_str());
            // Only an outcome of exactly "0" is success: "3" (an unknown key name) or "4" (focus
            // not taken in time) gives false.
            return read == 1 && outcome[0] == '0';
        }
        Sleep(20);
    }
    // After 60 s without an outcome the run counts as failed, even if Python still runs.
    return false;
}

} // namespace

// Each key becomes one "key:<name>" argument split by spaces, so a name must hold no space.
bool SendXKeys(const std::vector<std::string>& keys) {
    std::string arguments;
    for (const std::string& key : keys)
        arguments += " key:" + key;
    return Run(arguments);
}

bool SendXKeysOnceFocused(HWND window, const std::vector<std::string>& keys, int timeoutMs) {
    // Wine keeps the X window of each top-level window it shows in this property.
    const auto xWindow = reinterpret_cast<std::uintptr_t>(GetPropA(window, "__wine_x11_whole_window"));
    // Zero when the window has no such property; no events are sent then.
    if (!xWindow)
        return false;
    // The focus wait goes first in the same run, so the keys are pressed only after it succeeds; a
    // 20000 ms time-out gives "focus:<id>:20000".
    std::string arguments = "focus:" + std::to_string(xWindow) + ":" + std::to_string(timeoutMs);
    for (const std::string& key : keys)
        arguments += " key:" + key;
    return Run(arguments);
}

bool MoveXPointerThenKeys(int x, int y, const std::vector<std::string>& keys) {
    // The move and the keys share one run, so Python sends them in that order.
    std::string arguments = "move:" + std::to_string(x) + ":" + std::to_string(y);
    for (const std::string& key : keys)
        arguments += " key:" + key;
    return Run(arguments);
}

bool SendXClick(int x, int y, int button, int times, int holdMs) {
    // (100, 200, 1, 2, 500) gives "click:100:200:1:2:500": the pointer moves, then two presses,
    // the first held 0.03 s and the second 0.5 s.
    return Run("click:" + std::to_string(x) + ":" + std::to_string(y) + ":" + std::to_string(button) + ":" +
               std::to_string(times) + ":" + std::to_string(holdMs));
}

bool TypeXText(const std::string& text) {
    std::vector<std::string> keys;
    // Each character is passed as its own key name, and a space as "space", which keeps the
    // arguments free of spaces.
    for (char c : text)
        keys.push_back(c == ' ' ? "space" : std::string(1, c));
    return SendXKeys(keys);
}

} // namespace zv::testing
