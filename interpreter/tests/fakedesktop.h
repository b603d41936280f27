#pragma once
// A desktop that records what the desktop steps ask of it, with a US keyboard layout.
#include <cstdio>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "interpreter/desktop.h"

namespace zv::test {

class FakeDesktop : public Desktop {
public:
    // Registering through SetDesktop lets the code under test reach this fake. The destructor
    // resets it to nullptr, so a later test cannot reach a destroyed object.
    FakeDesktop() { SetDesktop(this); }
    ~FakeDesktop() override { SetDesktop(nullptr); }

    // Key events as "+A" (down) and "-A" (up); an up of a key that is not down is left out.
    std::vector<std::string> Keys;
    std::vector<std::string> Events; // everything else, in order
    std::vector<uint32_t> Sleeps;
    std::set<uint8_t> Down;
    std::vector<uint32_t> KeyFlags;
    uint16_t CapsState = 0;

    // Named keys print by name, and letters and digits print as themselves. Anything else prints
    // as x and two hex digits, so 0xBF becomes "xBF".
    static std::string KeyName(uint8_t vk) {
        switch (vk) {
        case 0x10: return "SHIFT";
        case 0x11: return "CTRL";
        case 0x12: return "ALT";
        case 0x0D: return "ENTER";
        case 0x09: return "TAB";
        case 0x14: return "CAPS";
        case 0x20: return "SPACE";
        default: break;
        }
        if ((vk >= 'A' && vk <= 'Z') || (vk >= '0' && vk <= '9'))
            return std::string(1, static_cast<char>(vk));
        char buf[8];
        std::snprintf(buf, sizeof buf, "x%02X", vk);
        return buf;
    }
    std::string KeyText() const {
        std::string out;
        for (const auto& k : Keys)
            out += (out.empty() ? "" : " ") + k;
        return out;
    }

    // A scan code that does not match ScanCode is logged in Events, not failed, so a test can look
    // for the message. Down tracks held keys, which is how an up without a down is detected.
    void KeyEvent(uint8_t vk, uint8_t scan, uint32_t flags) override {
        KeyFlags.push_back(flags);
        if (scan != ScanCode(vk))
            Events.push_back("bad scan code for " + KeyName(vk));
        if (flags & kfKeyUp) {
            if (Down.erase(vk))
                Keys.push_back("-" + KeyName(vk));
        } else {
            Down.insert(vk);
            Keys.push_back("+" + KeyName(vk));
        }
    }
    // Characters typed without a key show as "+U+00E9" and "-U+00E9".
    void KeyEvents(const std::vector<KeyStroke>& keys) override {
        for (const KeyStroke& k : keys) {
            if (!(k.Flags & kfUnicode)) {
                KeyEvent(k.Vk, k.Scan, k.Flags);
                continue;
            }
            KeyFlags.push_back(k.Flags);
            char buf[16];
            // Unicode strokes skip the scan-code check and never touch Down, so they cannot hide
            // or create an unmatched key-up.
            std::snprintf(buf, sizeof buf, "%cU+%04X", (k.Flags & kfKeyUp) ? '-' : '+', static_cast<unsigned>(k.Unit));
            Keys.push_back(buf);
        }
    }
    // The sum is cut to 8 bits: 'A' (0x41) gives 0xC1, while 0xBF wraps to 0x3F.
    uint8_t ScanCode(uint8_t vk) override { return static_cast<uint8_t>(vk + 0x80); }
    // A lowercase letter maps to its uppercase key, and an uppercase letter adds 0x100. Several
    // punctuation marks carry the same bit on a key that another character returns bare: '!' is
    // 0x131, and '1' returns 0x31. A character not listed gives -1.
    int16_t CharacterKey(char ch) override {
        if (ch >= 'a' && ch <= 'z')
            return static_cast<int16_t>(ch - 'a' + 'A');
        if (ch >= 'A' && ch <= 'Z')
            return static_cast<int16_t>(0x100 | ch);
        if (ch >= '0' && ch <= '9')
            return ch;
        switch (ch) {
        case ' ': return 0x20;
        case ':': return 0x1BA;
        case '/': return 0xBF;
        case '!': return 0x131;
        case '.': return 0xBE;
        case '(': return 0x139;
        case ')': return 0x130;
        case '[': return 0xDB;
        case ']': return 0xDD;
        case '{': return 0x1DB;
        case '}': return 0x1DD;
        case '+': return 0x1BB;
        case '^': return 0x136;
        case '%': return 0x135;
        case '~': return 0x1C0;
        default: return -1;
        }
    }
    // The OEM scan code of a character: its virtual key + 0x80, as ScanCode gives for keys.
    uint8_t OemScanCode(char ch) override {
        // Only the low byte counts, so 'A' (0x141) gives 0xC1, the same as 'a'. The -1 of an
        // unlisted character becomes 0x7F.
        const int16_t code = CharacterKey(ch);
        return static_cast<uint8_t>((code & 0xFF) + 0x80);
    }
    // Every key reports the same CapsState, whatever key is asked about.
    uint16_t KeyState(uint8_t) override { return CapsState; }
    // Each wait is logged in both Sleeps and Events, and OnSleep then lets a test change windows
    // or processes during a wait.
    void Sleep(uint32_t ms) override {
        Sleeps.push_back(ms);
        Events.push_back("sleep " + std::to_string(ms));
        if (OnSleep)
            OnSleep(ms);
    }
    std::function<void(uint32_t)> OnSleep;

    void MouseEvent(uint32_t flags) override { Events.push_back("mouse " + std::to_string(flags)); }
    bool SetCursorPos(int x, int y) override {
        Events.push_back("cursor " + std::to_string(x) + " " + std::to_string(y));
        return true;
    }

    bool ClipboardOpens = true;
    bool ClipboardHasText = true;
    std::string Clipboard = "user text";
    std::vector<std::string> ClipboardHistory;
    // The return value only says whether the clipboard opened. text and hasText are filled even
    // when ClipboardOpens is false.
    bool GetClipboardText(std::string& text, bool& hasText) override {
        text = ClipboardHasText ? Clipboard : "";
        hasText = ClipboardHasText;
        return ClipboardOpens;
    }
    // A closed clipboard refuses without changing anything. Each successful write, like each
    // EmptyClipboard call below as "<empty>", is appended to ClipboardHistory.
    bool SetClipboardText(const std::string& text) override {
        if (!ClipboardOpens)
            return false;
        Clipboard = text;
        ClipboardHasText = true;
        ClipboardHistory.push_back(text);
        return true;
    }
    bool EmptyClipboard() override {
        if (!ClipboardOpens)
            return false;
        Clipboard.clear();
        ClipboardHasText = false;
        ClipboardHistory.push_back("<empty>");
        return true;
    }

    // Windows: title -> (visible, child texts, process); ids are positions + 1.
    struct Window {
        std::string Title;
        bool Visible = true;
        std::vector<std::string> Children;
        uint32_t Process = 0;
    };
    std::vector<Window> Windows;
    int Looks = 0;
    std::function<void()> OnLook;
    // Each call counts a look and runs OnLook before the list is built, so a window added there
    // shows up in this very poll. Untitled windows are always skipped, hidden ones are included
    // only for All, and VisibleWithChildren puts each window's child texts right after its title.
    std::vector<std::string> WindowTitles(TitleScope scope) override {
        ++Looks;
        if (OnLook)
            OnLook();
        std::vector<std::string> out;
        for (const auto& w : Windows) {
            if (w.Title.empty() || (scope != TitleScope::All && !w.Visible))
                continue;
            out.push_back(w.Title);
            if (scope == TitleScope::VisibleWithChildren)
                out.insert(out.end(), w.Children.begin(), w.Children.end());
        }
        return out;
    }
    // The first exact title match wins, visible or not, and the call does not count as a look.
    WindowRef FindWindowByTitle(const std::string& title) override {
        for (size_t i = 0; i < Windows.size(); ++i)
            if (Windows[i].Title == title)
                return i + 1;
        return 0;
    }
    // The first visible window of the process is returned, and 0 means none.
    WindowRef MainWindowOfProcess(uint32_t process) override {
        ++Looks;
        if (OnLook)
            OnLook();
        for (size_t i = 0; i < Windows.size(); ++i)
            if (Windows[i].Process == process && Windows[i].Visible)
                return i + 1;
        return 0;
    }
    std::set<uint32_t> Processes; // running, and idle
    // The timeout is ignored. A process listed in Processes is idle at once, and any other is
    // gone.
    ProgramState WaitForProgramIdle(uint32_t process, uint32_t) override {
        return Processes.count(process) ? ProgramState::Idle : ProgramState::Gone;
    }
    // An id that did not come from this fake makes at throw std::out_of_range.
    std::vector<std::string> DescendantTexts(WindowRef w) override { return Windows.at(w - 1).Children; }
    void ShowWindow(WindowRef w, int command) override {
        Events.push_back("show " + Windows.at(w - 1).Title + " " + std::to_string(command));
    }
    void PostClose(WindowRef w) override { Events.push_back("close " + Windows.at(w - 1).Title); }
    // The id 999 from ApplicationWindow has no entry in Windows, so it is printed as app.
    bool BringToFront(WindowRef w, bool hide) override {
        Events.push_back("front " + (w == 999 ? std::string("app") : Windows.at(w - 1).Title) + (hide ? " hide" : ""));
        return true;
    }
    WindowRef ApplicationWindow() override { return 999; }

    bool LibraryLoads = true;
    bool HasProcedures = true;
    bool HooksSet = true;
    int LibraryRefs = 0;
    std::set<uintptr_t> Hooks;
    // Each load that succeeds adds to LibraryRefs and each free subtracts, so a test can check
    // that they balance. A failed load returns 0 and counts nothing.
    uintptr_t LoadHookLibrary() override {
        if (!LibraryLoads)
            return 0;
        ++LibraryRefs;
        return 0x1000;
    }
    void FreeHookLibrary(uintptr_t) override { --LibraryRefs; }
    // BlankMouseHandler resolves to 1 and any other name to 2, or every name gives 0 when
    // HasProcedures is false.
    uintptr_t HookProcedure(uintptr_t, const char* name) override {
        return HasProcedures ? (std::string(name) == "BlankMouseHandler" ? 1 : 2) : 0;
    }
    // A Mouse hook handle is 0x10 plus the procedure, and any other device gets 0x20 plus it. So
    // BlankMouseHandler on the mouse gives 0x11, and another procedure on another device gives
    // 0x22.
    uintptr_t SetHook(InputDevice device, uintptr_t procedure, uintptr_t) override {
        if (!HooksSet)
            return 0;
        const uintptr_t hook = device == InputDevice::Mouse ? 0x10 + procedure : 0x20 + procedure;
        Hooks.insert(hook);
        return hook;
    }
    // Removing a handle twice, or one never set, leaves a message in Events.
    void RemoveHook(uintptr_t hook) override {
        if (!Hooks.erase(hook))
            Events.push_back("removed a hook that was not set");
    }

    std::vector<int> Answers; // message box answers, in order
    std::vector<std::string> Boxes;
    // Each box is logged as caption|text|type in hex, with |owned when an owner is given. Answers
    // are used in order, and 1 is returned once they run out.
    int ShowMessageBox(WindowRef owner, const std::string& text, const std::string& caption, unsigned type) override {
        char buf[16];
        std::snprintf(buf, sizeof buf, "%X", type);
        Boxes.push_back(caption + "|" + text + "|" + buf + (owner ? "|owned" : ""));
        if (Answers.empty())
            return 1;
        const int answer = Answers.front();
        Answers.erase(Answers.begin());
        return answer;
    }
    // The same InputAnswer is returned on every call; it is not used up.
    std::optional<std::string> InputAnswer;
    std::optional<std::string> InputBox(const std::string& caption, const std::string& prompt,
                                        const std::string& defaultText) override {
        Events.push_back("input " + caption + "|" + prompt + (defaultText.empty() ? "" : "|" + defaultText));
        return InputAnswer;
    }
    std::vector<std::optional<std::string>> Passwords;
    // Passwords are used from the front, and std::nullopt is returned once none are left.
    std::optional<std::string> AskPassword(const std::string& description) override {
        Events.push_back("password " + description);
        if (Passwords.empty())
            return std::nullopt;
        auto answer = Passwords.front();
        Passwords.erase(Passwords.begin());
        return answer;
    }
    std::vector<ReminderAnswer> Reminders;
    // Reminder answers are used from the front, and {2, "0", "2"} is returned once none are left.
    ReminderAnswer ShowReminder(const ReminderRequest& r) override {
        Events.push_back("reminder " + r.Text + "|" + r.Minutes);
        if (Reminders.empty())
            return {2, "0", "2"};
        auto answer = Reminders.front();
        Reminders.erase(Reminders.begin());
        return answer;
    }

    bool ProcessStarts = true;
    bool ShellWorks = true;
    bool ServiceThere = true;
    uint32_t Error = 2;
    // The flags appear in the log only when set, e.g. "start [cmd] [dir] 1 wait".
    bool StartProcess(const std::string& commandLine, const std::string& folder, int show, bool waitForEnd,
                      bool waitForIdle) override {
        Events.push_back("start [" + commandLine + "] [" + folder + "] " + std::to_string(show) +
                         (waitForEnd ? " wait" : "") + (waitForIdle ? " idle" : ""));
        return ProcessStarts;
    }
    bool RunShell(const std::string& verb, const std::string& file, const std::string& folder,
                      uint32_t mask) override {
        char buf[16];
        std::snprintf(buf, sizeof buf, "%X", mask);
        Events.push_back("shell " + verb + " [" + file + "] [" + folder + "] " + buf);
        return ShellWorks;
    }
    // The wide calls record as the 8-bit ones do; their texts are UTF-8.
    int ShowUnicodeMessageBox(WindowRef owner, const std::string& text, const std::string& caption,
                              unsigned type) override {
        return ShowMessageBox(owner, text, caption, type);
    }
    std::optional<std::string> UnicodeInputBox(const std::string& caption, const std::string& prompt,
                                               const std::string& defaultText) override {
        return InputBox(caption, prompt, defaultText);
    }
    // Ids are positions plus one, as in FindWindowByTitle, and untitled or hidden windows are left
    // out. Each call counts as a look.
    std::vector<TitledWindow> VisibleUnicodeWindows() override {
        ++Looks;
        if (OnLook)
            OnLook();
        std::vector<TitledWindow> out;
        for (size_t i = 0; i < Windows.size(); ++i)
            if (Windows[i].Visible && !Windows[i].Title.empty())
                out.push_back({i + 1, Windows[i].Title});
        return out;
    }
    uint32_t ProgramId = 4242; // 0: the start fails
    uint32_t StartProgram(const std::string& commandLine, const std::string& folder, int show) override {
        Events.push_back("program [" + commandLine + "] [" + folder + "] " + std::to_string(show));
        return ProgramId;
    }
    bool PostKillService() override {
        Events.push_back("kill service");
        return ServiceThere;
    }
    uint32_t LastError() override { return Error; }
};

// Registers itself through SetSession for its lifetime. EndSession and ShutdownSystem both return
// the same Result a test sets, and log their arguments in Calls.
class FakeSession : public SessionControl {
public:
    FakeSession() { SetSession(this); }
    ~FakeSession() override { SetSession(nullptr); }
    bool NT = true;
    SessionResult Result;
    // Logon attempts fail unless a test sets this.
    bool LogonWorks = false;
    std::vector<std::string> Calls;
    bool IsWindowsNT() override { return NT; }
    SessionResult EndSession(unsigned flags) override {
        Calls.push_back("exit " + std::to_string(flags));
        return Result;
    }
    SessionResult ShutdownSystem(bool reboot, bool forceApps) override {
        Calls.push_back(std::string("shutdown") + (reboot ? " reboot" : "") + (forceApps ? " force" : ""));
        return Result;
    }
    bool TryLogon() override {
        Calls.push_back("logon");
        return LogonWorks;
    }
};

} // namespace zv::test
