#pragma once
// What the desktop steps ask of the system, behind small interfaces: key and mouse input,
// the clipboard, top-level windows, the input-lock hooks, dialogs, processes and the shell,
// and (apart, so that tests never end their own session) log-off, restart and shutdown.
// The Windows build supplies the real ones; native tests put recording fakes in their place.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace zv {

// A top-level window; 0 for none.
using WindowRef = uintptr_t;

// keybd_event flags and mouse_event flags as the steps use them.
enum : uint32_t { kfExtendedKey = 1, kfKeyUp = 2, kfUnicode = 4 };
enum : uint32_t {
    mfLeftDown = 0x02, mfLeftUp = 0x04, mfRightDown = 0x08, mfRightUp = 0x10,
    mfMiddleDown = 0x20, mfMiddleUp = 0x40, mfAbsolute = 0x8000
};

enum class InputDevice { Mouse = 1, Keyboard = 2 };

// One injected key event: the key, its scan code and the keybd_event flags; with kfUnicode no
// key but the UTF-16 unit typed as a character (Vk and Scan 0).
struct KeyStroke {
    uint8_t Vk;
    uint8_t Scan;
    uint32_t Flags;
    uint16_t Unit;
};

// Which windows a title list holds.
enum class TitleScope {
    All,                 // every top-level window with a text, visible or not
    Visible,             // visible top-level windows
    VisibleWithChildren, // each visible top-level window followed by its visible descendants
};

// What the user did in the reminder window.
struct ReminderAnswer {
    int ModalResult = 0; // 1 Snooze, 2 Off, 0 closed from the system menu
    std::string Hours;
    std::string Minutes;
};
struct ReminderRequest {
    std::string Text, Minutes, Time, Date;
};

class Desktop {
public:
    virtual ~Desktop() = default;

    // Keys: one injected key event; the layout's scan codes and keys.
    virtual void KeyEvent(uint8_t vk, uint8_t scan, uint32_t flags) = 0;
    // Several key events in one injection, in order (kfUnicode ones too).
    virtual void KeyEvents(const std::vector<KeyStroke>& keys) {
        for (const KeyStroke& k : keys)
            KeyEvent(k.Vk, k.Scan, k.Flags);
    }
    virtual uint8_t ScanCode(uint8_t vk) = 0;   // MapVirtualKey(vk, 0)
    // VkKeyScanA: the key and shift state that type the character; -1 when no key types it.
    // (Named apart from the call: windows.h makes VkKeyScan a macro, which in a batch of the
    // unity build could rename an override and not the interface.)
    virtual int16_t CharacterKey(char ch) = 0;
    virtual uint8_t OemScanCode(char ch) = 0;   // low byte of OemKeyScan of the OEM character
    virtual uint16_t KeyState(uint8_t vk) = 0;  // GetKeyState
    virtual void Sleep(uint32_t ms) = 0;

    // Mouse.
    virtual void MouseEvent(uint32_t flags) = 0;
    virtual bool SetCursorPos(int x, int y) = 0;

    // Clipboard text. GetClipboardText: false when the clipboard could not be opened; text
    // empty and hasText false when it holds no text.
    virtual bool GetClipboardText(std::string& text, bool& hasText) = 0;
    virtual bool SetClipboardText(const std::string& text) = 0;
    virtual bool EmptyClipboard() = 0;

    // Windows.
    virtual std::vector<std::string> WindowTitles(TitleScope scope) = 0;
    virtual WindowRef FindWindowByTitle(const std::string& title) = 0;
    // The window a person would call the program's own: the first visible top-level window of
    // the process that no other window owns (else any visible one); 0 for none.
    virtual WindowRef MainWindowOfProcess(uint32_t processId) = 0;
    // Waits up to ms until the program waits for input (its start-up done): Idle (also for a
    // program without windows, or one this process may not wait for), Starting after the time,
    // Gone when no such process runs.
    enum class ProgramState { Idle, Starting, Gone };
    virtual ProgramState WaitForProgramIdle(uint32_t processId, uint32_t ms) = 0;
    virtual std::vector<std::string> DescendantTexts(WindowRef window) = 0;
    virtual void ShowWindow(WindowRef window, int command) = 0;
    virtual void PostClose(WindowRef window) = 0;
    // The foreground helper; hide shows the window hidden on the old systems.
    virtual bool BringToFront(WindowRef window, bool hide) = 0;
    // The program's own application window (owner of shell calls, MESSAGE's to-front flag).
    virtual WindowRef ApplicationWindow() = 0;

    // Input-lock hooks (the hook library and its procedures).
    virtual uintptr_t LoadHookLibrary() = 0; // 0 on failure (LastError tells why)
    virtual void FreeHookLibrary(uintptr_t library) = 0;
    virtual uintptr_t HookProcedure(uintptr_t library, const char* name) = 0;
    virtual uintptr_t SetHook(InputDevice device, uintptr_t procedure, uintptr_t library) = 0;
    virtual void RemoveHook(uintptr_t hook) = 0;

    // Dialogs; each blocks until the user answers.
    virtual int ShowMessageBox(WindowRef owner, const std::string& text, const std::string& caption, unsigned type) = 0;
    // The input box on the main thread, its field holding defaultText; nullopt when cancelled.
    virtual std::optional<std::string> InputBox(const std::string& caption, const std::string& prompt,
                                                const std::string& defaultText) = 0;
    // The password prompt with an empty field; nullopt when cancelled or closed.
    virtual std::optional<std::string> AskPassword(const std::string& description) = 0;
    virtual ReminderAnswer ShowReminder(const ReminderRequest& request) = 0;

    // Programs and the shell; false on failure (LastError tells why).
    virtual bool StartProcess(const std::string& commandLine, const std::string& folder, int show, bool waitForEnd,
                              bool waitForIdle) = 0;
    virtual bool RunShell(const std::string& verb, const std::string& file, const std::string& folder,
                              uint32_t mask) = 0;

    // Texts in UTF-8, which reach the system and come back with every character through its wide
    // calls (the scripts' texts; the steps' 8-bit texts go through the calls above).
    // The message box, as ShowMessageBox.
    virtual int ShowUnicodeMessageBox(WindowRef owner, const std::string& text, const std::string& caption,
                                      unsigned type) = 0;
    // The input box, as InputBox.
    virtual std::optional<std::string> UnicodeInputBox(const std::string& caption, const std::string& prompt,
                                                       const std::string& defaultText) = 0;
    // The visible top-level windows that have a title, in the system's order.
    struct TitledWindow {
        WindowRef Window = 0;
        std::string Title;
    };
    virtual std::vector<TitledWindow> VisibleUnicodeWindows() = 0;
    // Starts a program without waiting for it (the folder empty: this process's own); its
    // process id, or 0 on failure (LastError tells why).
    virtual uint32_t StartProgram(const std::string& commandLine, const std::string& folder, int show) = 0;
    // Posts the kill message to the task service's window; false when it is absent.
    virtual bool PostKillService() = 0;

    virtual uint32_t LastError() = 0;
};

// Ending the session or the machine. Every call is checked; a failure names its stage.
struct SessionResult {
    enum Stage { Done, OpenToken, AdjustPrivilege, Call } Failed = Done;
    uint32_t Error = 0;
    bool Ok() const { return Failed == Done; }
};
class SessionControl {
public:
    virtual ~SessionControl() = default;
    virtual bool IsWindowsNT() = 0;
    // ExitWindowsEx with the flags (after enabling the shutdown privilege on NT).
    virtual SessionResult EndSession(unsigned flags) = 0;
    // InitiateSystemShutdown of this machine with the privilege enabled and disabled again.
    virtual SessionResult ShutdownSystem(bool reboot, bool forceApps) = 0;
    // A log-on attempt with the empty user, password and domain.
    virtual bool TryLogon() = 0;
};

// The instances of this process (the real ones in the Windows build, inert ones natively)
// unless a test put others in place; null restores the default.
Desktop& CurrentDesktop();
void SetDesktop(Desktop* desktop);
SessionControl& CurrentSession();
void SetSession(SessionControl* session);

} // namespace zv
