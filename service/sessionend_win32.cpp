/*
 * Answers the main window's end-of-session messages and gives the log-off runner its link to the
 * system. On WM_QUERYENDSESSION, TEndSessionState picks the answer and may start a LogoutThread,
 * which calls back through the LogoffHost methods below to run, poll and end tasks, write the log
 * and finally call RequestSessionEnd. Work the runner needs on the main thread goes through
 * Application().Synchronize. The destructor therefore sets stopping_ and serves CheckSynchronize
 * until the runner has finished; from then on OnMainThread, IsTaskRunning and Sleep return at
 * once.
 */
#include "service/sessionend_win32.h"

#include "base/handles_win32.h"
#include "base/win32error_win32.h"
#include "forms/application_win32.h"
#include "interpreter/shutdownprivilege_win32.h"
#include "service/eventtriggers_win32.h"
#include "taskmodel/logger.h"

namespace zv {

bool RequestSessionEnd(bool logoff, std::string& error) {
    // The high bit of GetVersion is clear on the NT family, and only there does this code enable
    // the privilege and add EWX_FORCEIFHUNG; on the older family the plain flag goes out alone.
    const bool ntFamily = (GetVersion() & 0x80000000u) == 0;
    UINT flags = logoff ? EWX_LOGOFF : EWX_SHUTDOWN;
    ShutdownPrivilege privilege;
    if (ntFamily) {
        // Logging off needs no privilege; shutting down does.
        if (!logoff && !privilege.Enable()) {
            error = privilege.FailureText();
            return false;
        }
        flags |= EWX_FORCEIFHUNG;
    }
    // The reason code marks the end as planned; on failure the error text names the call that
    // failed.
    if (!ExitWindowsEx(flags, SHTDN_REASON_MAJOR_OTHER | SHTDN_REASON_FLAG_PLANNED)) {
        error = Win32Failure("ExitWindowsEx");
        return false;
    }
    return true;
}

TServiceSession::TServiceSession(MainWindowLinks& links, TServiceTriggers* triggers)
    : links_(links), triggers_(triggers) {}

TServiceSession::~TServiceSession() {
    // stopping_ is set before the wait so OnMainThread queues nothing new; the loop still serves
    // CheckSynchronize every 10 ms, because a Synchronize call the runner is already blocked in
    // would otherwise never return and Finished would stay false.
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

// True means the message was handled here and result is set; messages other than the two session
// ones go to the triggers, which may run system-event tasks, and false leaves the message to the
// caller.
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
    // The list link may be unset, and State then gets null. The lambda runs only when State
    // decides to start the runner, and it passes the lParam flags on so the runner knows which
    // kind of end was asked for. State's answer is returned: 1 consents, 0 refuses.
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
    // A task is found by name in the tracker rows; once stopping_ is set every task counts as
    // ended, so the runner's wait is cut short.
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
    // Waits in 50 ms steps so stopping_ can cut the wait short; other values round up, e.g. 120 ms
    // sleeps three times for 150 ms, and 0 does not sleep.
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
