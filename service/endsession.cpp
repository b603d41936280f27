#include "service/endsession.h"

namespace zv {

ZVTask* FindLogoffTask(const ZVTaskList* list) {
    for (ZVTask* task = list ? list->First : nullptr; task; task = task->Next)
        if ((task->TriggerFlags & tfSystemEvents) && (task->EventFlags & efLogOff) && task->Enabled)
            return task;
    return nullptr;
}

int TEndSessionState::QueryEndSession(const ZVTaskList* list, const std::function<void()>& startRunner) {
    if (!FindLogoffTask(list))
        return 1;
    if (LogoffTasksStarted)
        return LogoffTasksDone.load() ? 1 : 0;
    LogoffTasksStarted = true;
    startRunner();
    return 0;
}

} // namespace zv
