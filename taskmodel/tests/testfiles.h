/*
 * Helpers shared by the task model tests. They build paths inside the work and data folders named
 * by ZV_TEST_WORK_DIR and ZV_TEST_DATA_DIR and make date-times from their parts. They also fill a
 * list with two sample tasks whose fields differ from their defaults, so save and load tests can
 * compare every field.
 */
#pragma once
// Shared helpers of the task model tests: work files and a sample list that covers every field.
#include <string>

#include "base/datetime.h"
#include "taskmodel/tasklist.h"

namespace zvtest {

inline std::string WorkFile(const std::string& name) {
#ifdef _WIN32
    // Joins with the platform's separator; ZV_TEST_WORK_DIR must be defined as a string literal
    // before this header is included.
    return std::string(ZV_TEST_WORK_DIR) + "\\" + name;
#else
    return std::string(ZV_TEST_WORK_DIR) + "/" + name;
#endif
}

// The same join, under ZV_TEST_DATA_DIR.
inline std::string DataFile(const std::string& name) {
#ifdef _WIN32
    return std::string(ZV_TEST_DATA_DIR) + "\\" + name;
#else
    return std::string(ZV_TEST_DATA_DIR) + "/" + name;
#endif
}

// Milliseconds are zero. The parts must form a valid date, because the optional result is
// dereferenced without a check.
inline zv::TDateTime At(int y, int mo, int d, int h, int mi, int s) { return *zv::TryEncodeDateTime({y, mo, d, h, mi, s, 0}); }

// Two tasks with every field set to something other than its default.
inline void FillSampleList(zv::ZVTaskList& list) {
    zv::ZVTask* a = list.AddTask();
    a->Name = "Backup documents";
    a->StartTime = At(2024, 3, 5, 14, 30, 0);
    a->Repeating = 1;
    a->Interval = 2;
    a->IntervalUnit = zv::iuWeek;
    a->Enabled = true;
    a->Reserved28 = 7;
    a->LateFlags = zv::lfPrompt | zv::lfRescheduleFromLaunch | zv::lfEndTimeInForce;
    a->EndTime = At(2025, 1, 1, 0, 0, 0);
    a->Holding = true;
    a->TriggerFlags = zv::tfSchedule | zv::tfHotKey | zv::tfPartialTitle;
    a->Steps = {"COPY: \"C:\\docs\\*.*\",\"D:\\backup\",1", "FTPLOGIN: \"ftp.example.com\",\"me\",\"" +
                                                          std::string("~\x08" "414243" "0\x08" "0") + "\",21",
                "REM: \"done\""};
    a->DisabledSteps = {"2"};
    a->Details = {"Copies the documents", "", "every other week"};
    a->EventFlags = zv::efLogOff | zv::efScreenSaver;
    a->HotKey = "%^f5";
    a->WindowTitle = "Untitled - Notepad";
    a->PasswordEnabled = true;
    a->Password = "s3cret\xe9";
    a->AllowReadAccess = false;
    a->ManualPassword = true;
    a->Reserved110 = true;
    a->IdleMinutes = 15;
    a->LogonUserName = "alice";
    a->AutoKeys = "bkp!";
    a->EraseAutoKeys = true;
    // Adds two bits beyond the named option flags, so bits outside them are covered too.
    a->Options = zv::opRunAlone | zv::opWaitForOthers | (1 << 8) | (1 << 20);
    zv::ZVDeployable* d = a->AddDeployable();
    d->Name = "tool";
    d->LocalPath = "C:\\tools\\tool.exe";
    d->RemotePath = "%TEMP%\\tool.exe";

    zv::ZVTask* b = list.AddTask();
    // The second task has a name made of a digit and is disabled but running, with a single
    // trigger; its other fields keep their defaults.
    b->Name = "0";
    b->StartTime = At(1999, 12, 31, 0, 0, 0);
    b->Enabled = false;
    b->TriggerFlags = zv::tfServiceStart;
    b->Running = true;
}

} // namespace zvtest
