#include "service/sessionend_win32.h"

#include "base/handles_win32.h"
#include "forms/application_win32.h"
#include "service/eventtriggers_win32.h"
#include "taskmodel/logger.h"

namespace zv {

namespace {

std::string SystemErrorText(DWORD code) {
    char buffer[256] = {};
    DWORD n = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, code, 0, buffer,
                             sizeof buffer, nullptr);
    std::string text(buffer, n);
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r'))
        text.pop_back();
    return text.empty() ? "error " + std::to_string(code) : text;
}

bool EnableShutdownPrivilege(std::string& error) {
    UniqueHandle token;
    HANDLE raw = nullptr;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_ADJUST_PRIVILEGES | TOKEN_QUERY, &raw)) {
        error = "OpenProcessToken: " + SystemErrorText(GetLastError());
        return false;
    }
    token.reset(raw);
    TOKEN_PRIVILEGES privileges = {};
    privileges.PrivilegeCount = 1;
    privileges.Privileges[0].Attributes = SE_PRIVILEGE_ENABLED;
    if (!LookupPrivilegeValueA(nullptr, "SeShutdownPrivilege", &privileges.Privileges[0].Luid)) {
        error = "LookupPrivilegeValue: " + SystemErrorText(GetLastError());
        return false;
    }
    // AdjustTokenPrivileges succeeds even when the privilege was not assigned: check the code.
    if (!AdjustTokenPrivileges(token.get(), FALSE, &privileges, 0, nullptr, nullptr) ||
        GetLastError() != ERROR_SUCCESS) {
        error = "AdjustTokenPrivileges: " + SystemErrorText(GetLastError());
        return false;
    }
    return true;
}

} // namespace

bool RequestSessionEnd(bool logoff, std::string& error) {
    const bool ntFamily = (GetVersion() & 0x80000000u) == 0;
    UINT flags = logoff ? EWX_LOGOFF : EWX_SHUTDOWN;
    if (ntFamily) {
        // Logging off needs no privilege; shutting down does.
        if (!logoff && !EnableShutdownPrivilege(error))
            return false;
        flags |= EWX_FORCEIFHUNG;
    }
    if (!ExitWindowsEx(flags, SHTDN_REASON_MAJOR_OTHER | SHTDN_REASON_FLAG_PLANNED)) {
        error = "ExitWindowsEx: " + SystemErrorText(GetLastError());
        return false;
    }
    return true;
}

TServiceSession::TServiceSession(MainWindowLinks& links, TServiceTriggers* triggers)
    : links_(links), triggers_(triggers) {}

TServiceSession::~TServiceSession() {
    stopping_ = true;
    if (runner_) {
        // Serve a call the runner may be waiting for on the main thread, then let it end.
        while (!runner_->Finished()) {
            forms::Application().CheckSynchronize();
            ::Sleep(10);
        }
        runner_.reset();
    }
}

bool TServiceSession::HandleMainWindowMessage(UINT msg, WPARAM, LPARAM lParam, LRESULT& result) {
    switch (msg) {
    case WM_QUERYENDSESSION:
        result = HandleQueryEndSession(lParam);
        return true;
    case WM_ENDSESSION:
        // The service does not end itself: the system ends the process with the session.
        result = 0;
        return true;
    default:
        if (triggers_ && triggers_->HandleSystemEvent(msg)) {
            result = 0;
            return true;
        }
        return false;
    }
}

LRESULT TServiceSession::HandleQueryEndSession(LPARAM lParam) {
    ZVTaskList* list = links_.TaskList ? links_.TaskList() : nullptr;
    const int answer = State.QueryEndSession(list, [&] {
        runner_ = std::make_unique<LogoutThread>(*this, list, &State.LogoffTasksDone,
                                                 static_cast<uint32_t>(lParam));
    });
    if (links_.AttemptDisconnect)
        links_.AttemptDisconnect();
    return answer;
}

void TServiceSession::OnMainThread(const std::function<void()>& fn) {
    if (stopping_)
        return;
    forms::Application().Synchronize(fn);
}

void TServiceSession::RunTask(ZVTask& task) {
    if (links_.Runner)
        links_.Runner->Run(task);
}

bool TServiceSession::IsTaskRunning(const std::string& name) {
    if (stopping_ || !links_.Running)
        return false;
    for (const auto& row : links_.Running->Rows())
        if (row.TaskName == name)
            return true;
    return false;
}

void TServiceSession::TerminateTask(const std::string& name) {
    if (links_.Runner)
        links_.Runner->TerminateTaskByName(name);
}

bool TServiceSession::EndSession(bool logoff, std::string& error) { return RequestSessionEnd(logoff, error); }

void TServiceSession::TerminateService() { forms::Application().Terminate(); }

void TServiceSession::Log(const std::string& text, int level) {
    if (TZVLogger* logger = links_.Logger ? links_.Logger() : nullptr)
        logger->LogEvent(text, level);
}

void TServiceSession::Sleep(unsigned ms) {
    for (unsigned waited = 0; waited < ms && !stopping_; waited += 50)
        ::Sleep(50);
}

std::unique_ptr<SessionSide> MakeServiceSession(MainWindowLinks& links, TServiceTriggers* triggers) {
    return std::make_unique<TServiceSession>(links, triggers);
}

std::unique_ptr<TServiceTriggers> MakeServiceTriggers(MainWindowLinks& links) {
    return std::make_unique<TServiceTriggers>(links);
}

} // namespace zv
