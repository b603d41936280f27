// The run platform of the programs: the main windows found by class and caption before each
// post, texts as global atoms, the product key of the registry, the power status, the main
// thread of the application object and the system's error texts.
#include <windows.h>

#include <mutex>

#include "base/handles_win32.h"
#include "base/registrypaths.h"
#include "base/registry_win32.h"
#include "forms/application_win32.h"
#include "forms/form_win32.h"
#include "interpreter/runplatform.h"
#include "taskmodel/logger.h"
#include "taskmodel/programfolder.h"
#include "taskmodel/zvmessages.h"
#include "taskmodel/mainwindows_win32.h"

namespace zv {
namespace {


HWND FindMainWindow(MainWindow which) {
    return which == MainWindow::Service ? FindServiceWindow()
                                        : FindSettingsWindow();
}

// An atom for a text that fits in one; 0 otherwise.
ATOM AddTextAtom(const std::string& text) { return text.size() <= 255 ? GlobalAddAtomA(text.c_str()) : 0; }

class TimerOnMainThread : public MainThreadTimer {
public:
    TimerOnMainThread(unsigned ms, std::function<void()> onTick) : timer_(ms, std::move(onTick)) {
        timer_.SetEnabled(true);
    }

private:
    forms::TTimer timer_;
};

class Win32RunPlatform : public RunPlatform {
public:
    bool GetEnvValue(const std::string& name, std::string& value) override {
        value.clear();
        const DWORD size = GetEnvironmentVariableA(name.c_str(), nullptr, 0);
        if (size == 0)
            return false;
        std::string buf(size, '\0');
        const DWORD got = GetEnvironmentVariableA(name.c_str(), buf.data(), size);
        buf.resize(got < size ? got : 0);
        value = buf;
        return true;
    }
    bool GetBuiltinConstant(const std::string& upperName, std::string& value) override {
        return SystemBuiltinConstant(upperName, value);
    }
    TDateTime Now() override { return zv::Now(); }

    void Post(MainWindow to, unsigned message, uintptr_t wParam, intptr_t lParam) override {
        if (HWND hwnd = FindMainWindow(to))
            PostMessageA(hwnd, message, wParam, lParam);
    }
    void PostText(MainWindow to, unsigned message, const std::string& text) override {
        HWND hwnd = FindMainWindow(to);
        if (!hwnd)
            return;
        UniqueGlobalAtom atom(AddTextAtom(text));
        if (PostMessageA(hwnd, message, atom.get(), static_cast<LPARAM>(text.size() + 1)))
            (void)atom.release(); // the receiver deletes it
    }
    void PostTwoTexts(MainWindow to, unsigned message, const std::string& first, const std::string& second) override {
        HWND hwnd = FindMainWindow(to);
        if (!hwnd)
            return;
        UniqueGlobalAtom a(AddTextAtom(first)), b(AddTextAtom(second));
        if (PostMessageA(hwnd, message, a.get(), b.get())) {
            (void)a.release(); // the receiver deletes both
            (void)b.release();
        }
    }

    void MarkTaskRunning(const std::string& name) override {
        TRegistry reg;
        if (reg.OpenKey(regpath::Running, true))
            reg.WriteBool(name, true);
    }
    // One call by the value's name: listing the key to find it costs a round trip to the
    // registry per value, which a thousand runs ending together multiply a thousandfold.
    void ClearTaskRunning(const std::string& name) override {
        TRegistry reg(HKEY_CURRENT_USER, KEY_SET_VALUE);
        if (reg.OpenKey(regpath::Running, false))
            (void)reg.DeleteValue(name);
    }
    bool ReadSpeeds(int& taskSpeed, int& sendkeysSpeed) override {
        taskSpeed = sendkeysSpeed = 0;
        TRegistry reg(HKEY_CURRENT_USER, KEY_READ);
        if (!reg.OpenKeyReadOnly(regpath::Product))
            return false;
        taskSpeed = reg.ReadInteger("TaskSpeed").value_or(0);
        sendkeysSpeed = reg.ReadInteger("SendkeysSpeed").value_or(0);
        return true;
    }
    void SetChangeFlag(int kind, bool value) override {
        static const char* const names[] = {"ZentrovaChange", "SettingsChange", "PrefsChanged",
                                            "KillSet",        "Processing",     "StopZentrova"};
        if (kind < 0 || kind >= 6)
            return;
        TRegistry reg;
        if (reg.OpenKey(regpath::Product, true))
            reg.WriteBool(names[kind], value);
    }
    std::optional<PowerStatus> GetPowerStatus() override {
        SYSTEM_POWER_STATUS s{};
        if (!GetSystemPowerStatus(&s))
            return std::nullopt;
        return PowerStatus{s.ACLineStatus, s.BatteryFlag};
    }
    void SignalEvent(void* event) override {
        if (event)
            SetEvent(static_cast<HANDLE>(event));
    }

    void Synchronize(const std::function<void()>& fn) override { forms::Application().Synchronize(fn); }
    void ServeMainThread() override {
        if (forms::Application().IsMainThread())
            forms::Application().CheckSynchronize();
    }
    std::unique_ptr<MainThreadTimer> StartTimer(unsigned intervalMs, std::function<void()> onTick) override {
        return std::make_unique<TimerOnMainThread>(intervalMs, std::move(onTick));
    }

    std::string ProgramDir() override { return GetProgramFolder(); }
    std::string ErrorText(uint32_t code) override {
        char buf[200] = {};
        DWORD n = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, code, 1033, buf,
                                 sizeof buf, nullptr);
        if (n == 0)
            n = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, code, 0, buf,
                               sizeof buf, nullptr);
        std::string text(buf, n);
        while (!text.empty() && (text.back() == '\r' || text.back() == '\n' || text.back() == ' '))
            text.pop_back();
        return text.empty() ? "System error " + std::to_string(code) + "." : text;
    }
    void LogEvent(TZVLogger* logger, const std::string& line, int level) override {
        if (logger)
            logger->LogEvent(line, level);
    }

private:
};

} // namespace

RunPlatform& DefaultRunPlatform() {
    static Win32RunPlatform platform;
    return platform;
}

} // namespace zv
