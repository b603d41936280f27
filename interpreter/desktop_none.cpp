// Without a desktop (the native build): nothing is typed or shown, and every call that
// should have done something reports a failure.
#include "interpreter/desktop.h"

namespace zv {
namespace {

constexpr uint32_t NotSupported = 50; // ERROR_NOT_SUPPORTED

class NoDesktop : public Desktop {
public:
    void KeyEvent(uint8_t, uint8_t, uint32_t) override {}
    uint8_t ScanCode(uint8_t) override { return 0; }
    int16_t CharacterKey(char) override { return -1; }
    uint8_t OemScanCode(char) override { return 0; }
    uint16_t KeyState(uint8_t) override { return 0; }
    void Sleep(uint32_t) override {}
    void MouseEvent(uint32_t) override {}
    bool SetCursorPos(int, int) override { return false; }
    bool GetClipboardText(std::string& text, bool& hasText) override {
        text.clear();
        hasText = false;
        return false;
    }
    bool SetClipboardText(const std::string&) override { return false; }
    bool EmptyClipboard() override { return false; }
    std::vector<std::string> WindowTitles(TitleScope) override { return {}; }
    WindowRef FindWindowByTitle(const std::string&) override { return 0; }
    WindowRef MainWindowOfProcess(uint32_t) override { return 0; }
    ProgramState WaitForProgramIdle(uint32_t, uint32_t) override { return ProgramState::Gone; }
    std::vector<std::string> DescendantTexts(WindowRef) override { return {}; }
    void ShowWindow(WindowRef, int) override {}
    void PostClose(WindowRef) override {}
    bool BringToFront(WindowRef, bool) override { return false; }
    WindowRef ApplicationWindow() override { return 0; }
    uintptr_t LoadHookLibrary() override { return 0; }
    void FreeHookLibrary(uintptr_t) override {}
    uintptr_t HookProcedure(uintptr_t, const char*) override { return 0; }
    uintptr_t SetHook(InputDevice, uintptr_t, uintptr_t) override { return 0; }
    void RemoveHook(uintptr_t) override {}
    int ShowMessageBox(WindowRef, const std::string&, const std::string&, unsigned) override { return 2; }
    std::optional<std::string> InputBox(const std::string&, const std::string&, const std::string&) override {
        return std::nullopt;
    }
    std::optional<std::string> AskPassword(const std::string&) override { return std::nullopt; }
    ReminderAnswer ShowReminder(const ReminderRequest&) override { return {2, "0", "0"}; }
    bool StartProcess(const std::string&, const std::string&, int, bool, bool) override { return false; }
    bool RunShell(const std::string&, const std::string&, const std::string&, uint32_t) override { return false; }
    int ShowUnicodeMessageBox(WindowRef, const std::string&, const std::string&, unsigned) override { return 2; }
    std::optional<std::string> UnicodeInputBox(const std::string&, const std::string&, const std::string&) override {
        return std::nullopt;
    }
    std::vector<TitledWindow> VisibleUnicodeWindows() override { return {}; }
    uint32_t StartProgram(const std::string&, const std::string&, int) override { return 0; }
    bool PostKillService() override { return false; }
    uint32_t LastError() override { return NotSupported; }
};

class NoSession : public SessionControl {
public:
    bool IsWindowsNT() override { return true; }
    SessionResult EndSession(unsigned) override { return {SessionResult::Call, NotSupported}; }
    SessionResult ShutdownSystem(bool, bool) override { return {SessionResult::Call, NotSupported}; }
    bool TryLogon() override { return false; }
};

} // namespace

Desktop& DefaultDesktop() {
    static NoDesktop desktop;
    return desktop;
}
SessionControl& DefaultSession() {
    static NoSession session;
    return session;
}

} // namespace zv
