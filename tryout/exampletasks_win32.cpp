// zvexample: writes a small example task list, so that a newly started task service has
// something to do: one task on a schedule that appends a line to a file, one on a hot key.
//   zvexample <task list file> <file the scheduled task writes>
// An existing task list is left as it is.
#include <windows.h>

#include <cstdio>
#include <string>

#include "base/datetime.h"
#include "taskmodel/tasklist.h"

using namespace zv;

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: zvexample <task list file> <file the scheduled task writes>\n");
        return 2;
    }
    const std::string taskFile = argv[1];
    const std::string written = argv[2];
    if (GetFileAttributesA(taskFile.c_str()) != INVALID_FILE_ATTRIBUTES) {
        std::printf("Keeping the task list %s\n", taskFile.c_str());
        return 0;
    }

    ZVTaskList list(taskFile);

    ZVTask& scheduled = *list.AddTask();
    scheduled.Name = "Write a line every minute";
    scheduled.Enabled = true;
    scheduled.TriggerFlags = tfSchedule;
    scheduled.StartTime = Now() + 1.0 / (24 * 60);
    scheduled.Repeating = 1;
    scheduled.Interval = 1;
    scheduled.IntervalUnit = iuMinute;
    // The file name goes in coded double quotes, so a folder with blanks works too. The program
    // runs hidden (show code 3): its console window would take the keyboard from whatever the
    // user types into, every minute.
    scheduled.Steps = {"START: cmd.exe,/c echo Zentrova ran this task.>>\x02" + written + "\x02,3,\"\",1"};
    scheduled.StepCount = 1;
    scheduled.Details = {"Appends a line to " + written + " a minute after the start, then every minute."};
    scheduled.DetailsLineCount = 1;

    ZVTask& hotKey = *list.AddTask();
    hotKey.Name = "Say hello";
    hotKey.Enabled = true;
    hotKey.TriggerFlags = tfHotKey;
    hotKey.HotKey = "%^z"; // Ctrl+Alt+Z
    hotKey.Steps = {"MESSAGE: \"Hello from Zentrova.\",1"};
    hotKey.StepCount = 1;
    hotKey.Details = {"Shows a message on Ctrl+Alt+Z."};
    hotKey.DetailsLineCount = 1;

    const Status saved = list.SaveTaskFile();
    if (!saved.ok()) {
        std::fprintf(stderr, "Could not write the example task list %s: %s\n", taskFile.c_str(),
                     saved.message().c_str());
        return 1;
    }
    std::printf("Wrote the example task list %s\n", taskFile.c_str());
    return 0;
}
