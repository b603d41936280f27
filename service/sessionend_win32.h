#pragma once
// The end of the user session in the service: the main window's answers to WM_QUERYENDSESSION
// (refusing once while log-off tasks run) and WM_ENDSESSION (the service does not end itself),
// the system broadcasts that start event tasks, and the log-off runner's link to the system.
#include <windows.h>

#include <atomic>
#include <memory>

#include "service/endsession.h"
#include "service/logoffrunner.h"
#include "service/serviceparts_win32.h"

namespace zv {

class TServiceSession final : public SessionSide, public LogoffHost {
public:
    TServiceSession(MainWindowLinks& links, TServiceTriggers* triggers);
    ~TServiceSession() override;

    bool HandleMainWindowMessage(UINT msg, WPARAM wParam, LPARAM lParam, LRESULT& result) override;
    LRESULT HandleQueryEndSession(LPARAM lParam);

    TEndSessionState State;

private:
    // LogoffHost
    void OnMainThread(const std::function<void()>& fn) override;
    void RunTask(ZVTask& task) override;
    bool IsTaskRunning(const std::string& name) override;
    void TerminateTask(const std::string& name) override;
    bool EndSession(bool logoff, std::string& error) override;
    void TerminateService() override;
    void Log(const std::string& text, int level) override;
    void Sleep(unsigned ms) override;

    MainWindowLinks& links_;
    TServiceTriggers* triggers_;
    std::atomic<bool> stopping_{false};
    std::unique_ptr<LogoutThread> runner_;
};

// Enables the shutdown privilege and asks the system to log off or shut down, letting
// programs with unsaved work say no (only hung programs are ended). False with the reason.
bool RequestSessionEnd(bool logoff, std::string& error);

} // namespace zv
