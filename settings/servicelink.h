#pragma once
// Every request of the configuration manager to the task service goes through this one
// interface: the Windows side posts the private window messages to the service's main
// window (looked up before each request), tests record the requests.
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace zv {

class IServiceLink {
public:
    virtual ~IServiceLink() = default;
    // The service's main window exists now.
    virtual bool ServiceRunning() = 0;
    // Starts the service program from our folder and answers whether its window is there
    // within pauseMs (looked for while our own messages are still handled).
    virtual bool StartService(unsigned pauseMs, bool shown) = 0;
    // The task list file changed (ZVM_UPDATE); nothing when the service is absent.
    virtual void TaskListChanged() = 0;
    virtual void RunTask(const std::string& name) = 0;
    virtual void KillTask(const std::string& name) = 0;
    virtual void StopProcessing() = 0;
    virtual void StartProcessing() = 0;
    virtual void QueryOnline() = 0;
    virtual void RequestRegistration() = 0;
    virtual void RemoteUpdate(int flags, const std::string& location) = 0;
    // Ends the running task through the service's DDE topic ("KILL: " + name), waiting a
    // bounded time; false when the service did not take it.
    virtual bool EndTask(const std::string& name) = 0;
    // Names of the tasks the service reports running; empty when the service is absent.
    virtual std::set<std::string> RunningTaskNames() = 0;
    // Which of the named tasks the service reports running, looking at their marks alone;
    // nothing when the service is absent.
    virtual std::optional<std::set<std::string>> RunningAmong(const std::vector<std::string>& names) = 0;
};

} // namespace zv
