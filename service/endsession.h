#pragma once
// The end of the user session: while enabled log-off tasks exist, the service refuses the
// first end-of-session query, runs them on the log-off runner and consents once they have
// finished; the runner then asks the system to end the session again.
#include <atomic>
#include <functional>

#include "taskmodel/tasklist.h"

namespace zv {

// The first enabled task with the log-off event, or null.
ZVTask* FindLogoffTask(const ZVTaskList* list);

class TEndSessionState {
public:
    // Answers the end-of-session query: 1 the session may end, 0 refused. startRunner is called
    // once, on the first query that finds log-off tasks.
    int QueryEndSession(const ZVTaskList* list, const std::function<void()>& startRunner);

    bool LogoffTasksStarted = false;
    // Set by the runner's thread when its tasks have ended.
    std::atomic<bool> LogoffTasksDone{false};
};

} // namespace zv
