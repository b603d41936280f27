// Stands in for the other program in the two-process lock test.
//   taskfile_lock_peer wait <file> <task> <step>   lock (waiting), report whether the task has the step
//   taskfile_lock_peer change <file> <task> <step> lock, set the step, save; exit 2 on a time-out
#include <cstdio>
#include <cstring>
#include <string>

#include "taskmodel/tasklist.h"

int main(int argc, char** argv) {
    if (argc != 5)
        return 64;
    const std::string mode = argv[1];
    zv::ZVTaskList list(argv[2]);
    if (!list.LoadTaskFile())
        return 10;
    zv::TaskFileLock lock;
    const int locked = list.LockTaskFile(1, lock);
    if (locked == -2)
        return 2;
    if (locked != 1)
        return 11;
    zv::ZVTask* task = list.FindTask(argv[3]);
    if (!task)
        return 12;
    if (mode == "wait")
        return task->Steps.size() == 1 && task->Steps[0] == argv[4] ? 0 : 1;
    if (mode == "change") {
        task->Steps = {argv[4]};
        return list.SaveTaskFile() ? 0 : 13;
    }
    return 64;
}
