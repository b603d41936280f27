#pragma once
// The service link over the task service's main window: looked up before each request,
// texts carried as global atoms, the service started from our own folder when asked.
#include <windows.h>

#include "settings/servicelink.h"

namespace zv {

class SettingsServiceLink : public IServiceLink {
public:
    // programFolder: where "zentrova.exe" is started from (with its trailing separator).
    explicit SettingsServiceLink(std::string programFolder) : folder_(std::move(programFolder)) {}

    bool ServiceRunning() override;
    bool StartService(unsigned pauseMs, bool shown) override;
    void TaskListChanged() override;
    void RunTask(const std::string& name) override;
    void KillTask(const std::string& name) override;
    void StopProcessing() override;
    void StartProcessing() override;
    void QueryOnline() override;
    void RequestRegistration() override;
    void RemoteUpdate(int flags, const std::string& location) override;
    std::set<std::string> RunningTaskNames() override;
    std::optional<std::set<std::string>> RunningAmong(const std::vector<std::string>& names) override;
    bool EndTask(const std::string& name) override;

    static HWND FindService();

private:
    void Post(UINT msg, WPARAM wParam = 0, LPARAM lParam = 0);
    void PostText(UINT msg, const std::string& text);
    std::string folder_;
    bool starting_ = false; // a start is being waited for: a second request does not start another
};

} // namespace zv
