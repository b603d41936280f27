// The task service as a resident program, measured under Wine beside a trivial windowed program
// built the same way (service_trivialwindow_win32.exe, in the same folder). Run by hand:
//
//   tools/wine-run build/win64/bin/service_host_bench_win32.exe           (the test build)
//   tools/wine-run build/win64-release/bin/service_host_bench_win32.exe   (as shipped)
//
// It reports, side by side in one run:
//   start-up   process creation until the main window exists (and, for the service, until it
//              announced its start to the configuration manager), median of 5 starts;
//   memory     resident set size (VmRSS) of each program 3 s after its start;
//   wake-ups   context switches per second of all the program's threads over 10 s while idle,
//              the service with its triggers armed (processing on, 50 scheduled tasks due a day
//              later, no window, idle or typed-text trigger), then with no scheduled task (no
//              timer armed); each timer tick costs several context switches (Wine's server round
//              trips), so the first figure shows how often the schedule scan wakes while nothing
//              comes due;
//   hooks      the answer time of the service's low-level mouse hook: the time SendInput takes
//              (the input waits for every low-level hook), idle and while 20 tasks start,
//              beside the same inputs before the service starts (no hook: the baseline);
//   scan       while the schedule scan finds D of N tasks due in the same second (100 of 10,000
//              unless said): the longest answer of the service's main thread to a message sent to
//              its window (the time the scan holds that thread), and the hooks' answer time
//              meanwhile; beside it the same list with no task due (the floor: what the service's
//              main thread answers while it only watches a list of that size).
//   runs       the longest answer of the service's main thread to a message sent to its window
//              every 3 ms while 100, then 1,000 of 100,000 tasks start and end at one time (until
//              the last has ended), beside the same list with none due (the floor), and when the
//              last run started; only with the argument "runs" (make bench runs it).
//   settings   the real configuration manager beside the real service (no stand-in), both main
//              threads pinged every 3 ms: for 30 s while one task of 10,000, then of 100,000, is
//              due every second, beside the same list with that task due daily (the baseline);
//              while 1,000 of 100,000 tasks start and end at one time, beside the same list with
//              none due (the floor); and again with each run held open 20 s, with the service's
//              resident memory per open run. Only with the argument "settings" (make bench runs
//              it); "settings N" sets the larger task count (the smaller is a tenth of it);
//              "settings N folder" measures only the 1,000 runs starting and ending, this build's
//              programs and those of the build in that bin folder (the baseline) in turns, after a
//              start of this build's programs whose figures are not counted (a warm-up);
//              "settings N held" this build alone, the runs starting and ending, then held open.
//              Each answer figure gives the longest answer and the 99th percentile of the
//              answers (steadier on a shared machine than one longest answer).
// With the argument "scan" only the scan is measured, with "hooks" only the hooks; "scan N D"
// sets the task count and the due count; "runs N folder" the task count and the bin folder of
// a baseline build, whose service is measured in turns with this build's, figure by figure:
//
//   tools/wine-run build/win64/bin/service_host_bench_win32.exe scan 100000 1000
//   tools/wine-run build/win64/bin/service_host_bench_win32.exe runs 100000 'Z:\work\main\build\win64\bin'
//
// The task files live in a folder of this run's own, removed at the end: two runs side by side
// never share a file.
// The Linux figures come from /proc, which Wine shows as Z:\proc.
#include <windows.h>

#include "base/handles_win32.h"
#include "base/registrypaths.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <cstdio>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "testsupport/servicefixture_win32.h"
#include "taskmodel/tasklist.h"
#include "taskmodel/zvmessages.h"
#include "uidriver/driver_win32.h"

using namespace zv;
using namespace zvtest;

namespace {

constexpr const char* TrivialClass = "ZvTrivialWindow";

double Ms(LARGE_INTEGER from, LARGE_INTEGER to) {
    LARGE_INTEGER f;
    QueryPerformanceFrequency(&f);
    return 1000.0 * static_cast<double>(to.QuadPart - from.QuadPart) / static_cast<double>(f.QuadPart);
}

LARGE_INTEGER Tick() {
    LARGE_INTEGER t;
    QueryPerformanceCounter(&t);
    return t;
}

double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

// The answer that `share` (0-1) of all answers are at most: one stray hold of a shared machine
// moves the longest answer, not this.
double Percentile(std::vector<double> v, double share) {
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    const auto at = static_cast<size_t>(std::ceil(share * static_cast<double>(v.size()))) - 1;
    return v[std::min(at, v.size() - 1)];
}

std::string ReadText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// The Linux process whose command line names the program and the folder: Wine keeps the
// Windows path of the program in its command line.
std::vector<std::string> LinuxPids(const std::string& program) {
    std::vector<std::string> pids;
    WIN32_FIND_DATAA fd;
    const zv::UniqueFindHandle find(FindFirstFileA("Z:\\proc\\*", &fd));
    if (!find)
        return pids;
    do {
        const std::string name = fd.cFileName;
        if (name.empty() || name.find_first_not_of("0123456789") != std::string::npos)
            continue;
        std::string cmd = ReadText("Z:\\proc\\" + name + "\\cmdline");
        std::transform(cmd.begin(), cmd.end(), cmd.begin(), [](unsigned char c) { return std::tolower(c); });
        if (cmd.find(program) != std::string::npos)
            pids.push_back(name);
    } while (FindNextFileA(find.get(), &fd));
    return pids;
}

long long StatusValue(const std::string& text, const std::string& key) {
    const size_t at = text.find(key + ":");
    return at == std::string::npos ? -1 : std::atoll(text.c_str() + at + key.size() + 1);
}

long long RssKb(const std::string& pid) { return StatusValue(ReadText("Z:\\proc\\" + pid + "\\status"), "VmRSS"); }

long long ContextSwitches(const std::string& pid) {
    long long total = 0;
    WIN32_FIND_DATAA fd;
    const zv::UniqueFindHandle find(FindFirstFileA(("Z:\\proc\\" + pid + "\\task\\*").c_str(), &fd));
    if (!find)
        return -1;
    do {
        const std::string tid = fd.cFileName;
        if (tid.empty() || tid[0] == '.')
            continue;
        const std::string status = ReadText("Z:\\proc\\" + pid + "\\task\\" + tid + "\\status");
        total += std::max(0LL, StatusValue(status, "voluntary_ctxt_switches")) +
                 std::max(0LL, StatusValue(status, "nonvoluntary_ctxt_switches"));
    } while (FindNextFileA(find.get(), &fd));
    return total;
}

struct Resident {
    double StartMs = 0;
    double ReadyMs = 0; // the service: its start announced
    long long RssKb = 0;
    double WakeupsPerSecond = 0;
};

// The service writes "SettingsOpen" when it stops and finds the stand-in configuration manager;
// its next start would then start the real one beside the bench. Every start begins without it.
void ForgetSettingsOpen() {
    const DWORD off = 0;
    RegSetKeyValueA(HKEY_CURRENT_USER, zv::regpath::Product, "SettingsOpen", REG_DWORD, &off, sizeof off);
}

bool StartProcess(const std::string& exe, const std::string& folder, PROCESS_INFORMATION& pi) {
    ForgetSettingsOpen();
    std::string command = "\"" + exe + "\"";
    STARTUPINFOA si = {};
    si.cb = sizeof si;
    return CreateProcessA(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr, folder.c_str(), &si, &pi) !=
           FALSE;
}

void EndProcess(PROCESS_INFORMATION& pi, HWND window, bool service) {
    if (service && window)
        PostMessageA(window, ZVM_KILLZENTROVA, 0, 0);
    else if (window)
        PostMessageA(window, WM_CLOSE, 0, 0);
    if (WaitForSingleObject(pi.hProcess, 10000) != WAIT_OBJECT_0)
        TerminateProcess(pi.hProcess, 1);
    const zv::UniqueHandle process(std::exchange(pi.hProcess, nullptr));
    const zv::UniqueHandle thread(std::exchange(pi.hThread, nullptr));
}

// One start of a program: times, and (when measure) the resident figures.
Resident MeasureOne(const std::string& bin, bool service, bool measure, SettingsStandIn& settings) {
    Resident r;
    const std::string exe = bin + (service ? "\\Zentrova.exe" : "\\service_trivialwindow_win32.exe");
    settings.Messages.clear();
    PROCESS_INFORMATION pi = {};
    const LARGE_INTEGER t0 = Tick();
    if (!StartProcess(exe, bin, pi))
        return r;
    HWND window = nullptr;
    WaitUntil(
        [&] {
            window = service ? FindService() : FindWindowA(TrivialClass, nullptr);
            return window != nullptr;
        },
        20000);
    r.StartMs = Ms(t0, Tick());
    if (service)
        WaitUntil([&] { return settings.Has(ZVM_STATUSTEXT, "Zentrova Launcher started."); }, 20000);
    r.ReadyMs = Ms(t0, Tick());
    if (measure) {
        Pump(3000);
        // The program of this folder only: other copies may run from elsewhere.
        std::string name = exe;
        std::transform(name.begin(), name.end(), name.begin(), [](unsigned char c) { return std::tolower(c); });
        const auto pids = LinuxPids(name);
        if (pids.size() == 1) {
            r.RssKb = RssKb(pids[0]);
            const long long before = ContextSwitches(pids[0]);
            const LARGE_INTEGER w0 = Tick();
            Pump(10000);
            const long long after = ContextSwitches(pids[0]);
            r.WakeupsPerSecond = static_cast<double>(after - before) / (Ms(w0, Tick()) / 1000.0);
        } else {
            std::printf("  (found %zu Linux processes of %s; resident figures left out)\n", pids.size(),
                        name.c_str());
        }
    }
    EndProcess(pi, window, service);
    Pump(500);
    return r;
}

void CompareResident(const std::string& bin, SettingsStandIn& settings) {
    std::vector<double> trivialStart, serviceStart, serviceReady;
    Resident trivial, service;
    for (int i = 0; i < 5; ++i) {
        const bool measure = i == 4;
        Resident t = MeasureOne(bin, false, measure, settings);
        Resident s = MeasureOne(bin, true, measure, settings);
        trivialStart.push_back(t.StartMs);
        serviceStart.push_back(s.StartMs);
        serviceReady.push_back(s.ReadyMs);
        if (measure) {
            trivial = t;
            service = s;
        }
    }
    const double ts = Median(trivialStart), ss = Median(serviceStart), sr = Median(serviceReady);
    std::printf("start-up (median of 5): trivial window %.0f ms; service window %.0f ms (%.2fx), start announced "
                "%.0f ms (%.2fx)\n",
                ts, ss, ss / ts, sr, sr / ts);
    std::printf("resident memory: trivial %lld KB, service %lld KB: +%.1f MB\n", trivial.RssKb, service.RssKb,
                static_cast<double>(service.RssKb - trivial.RssKb) / 1024.0);
    std::printf("idle wake-ups (context switches of all threads, 10 s): trivial %.1f/s, service %.1f/s (+%.1f/s)\n",
                trivial.WakeupsPerSecond, service.WakeupsPerSecond,
                service.WakeupsPerSecond - trivial.WakeupsPerSecond);
}

// Times of SendInput (one relative mouse move of zero), sent from a thread of their own so that
// this program's main thread keeps answering the service (the stand-in configuration manager
// lives there, and the service sends it texts).
struct Answer {
    LARGE_INTEGER At;
    double Ms;
};

struct SendJob {
    int Sends;
    std::vector<double> Ms;
    std::vector<Answer> Stamped;
};

DWORD WINAPI SendInputs(void* p) {
    auto* j = static_cast<SendJob*>(p);
    for (int i = 0; i < j->Sends; ++i) {
        INPUT in = {};
        in.type = INPUT_MOUSE;
        in.mi.dwFlags = MOUSEEVENTF_MOVE;
        const LARGE_INTEGER t0 = Tick();
        SendInput(1, &in, sizeof in);
        j->Ms.push_back(Ms(t0, Tick()));
        j->Stamped.push_back({t0, j->Ms.back()});
        Sleep(5);
    }
    return 0;
}

// The main thread's answer time: a message sent to the service's window waits until the main
// thread takes it, so its answer time is how long the thread was busy elsewhere.
struct PingJob {
    HWND Window;
    int Sends;
    std::vector<Answer> Stamped;
};

DWORD WINAPI PingWindow(void* p) {
    auto* j = static_cast<PingJob*>(p);
    for (int i = 0; i < j->Sends; ++i) {
        DWORD_PTR result = 0;
        const LARGE_INTEGER t0 = Tick();
        SendMessageTimeoutA(j->Window, WM_NULL, 0, 0, SMTO_NORMAL, 10000, &result);
        j->Stamped.push_back({t0, Ms(t0, Tick())});
        Sleep(5);
    }
    return 0;
}

std::vector<double> HookAnswerTimes(int sends, const std::function<void()>& atStart,
                                    std::vector<Answer>* stamped = nullptr) {
    SendJob job{sends, {}, {}};
    const zv::UniqueHandle thread(CreateThread(nullptr, 0, SendInputs, &job, 0, nullptr));
    atStart();
    WaitUntil([&] { return WaitForSingleObject(thread.get(), 0) == WAIT_OBJECT_0; }, 60000);
    if (stamped)
        *stamped = std::move(job.Stamped);
    return job.Ms;
}

// A scan that finds `dueCount` of `count` tasks due in the same second: the longest time the
// hook waits for the service's main thread from the moment they are due until the first run
// announces itself (the scan; the runs' own reloads come after), and over the next seconds.
// With no task due the same figures show the floor: the main thread's answers while the list
// is only watched.
struct ScanFigures {
    double FirstRunLateMs = -1;
    double MainScanMs = 0, MainAllMs = 0, HookScanMs = 0, HookAllMs = 0;
    double LastRunLateMs = -1;
    int Runs = 0;
    bool Measured = false;
};

// A list of `count` tasks of which `dueCount`, spread over the list, come due in the same second,
// a while after now (time enough for the service to load it); answers that second, 0 when the
// list could not be written. Each run creates a variable and ends.
TDateTime WriteDueList(const std::string& taskFile, int count, int dueCount) {
    const TDateTime second = 1.0 / 86400.0;
    const int every = dueCount > 0 ? std::max(count / dueCount, 1) : 0;
    const auto isDue = [&](int i) { return every > 0 && i % every == 0 && i / every < dueCount; };
    ZVTaskList list(taskFile);
    const TDateTime now = Now();
    const double lead = 12 + count / 10000.0;
    const TDateTime due = FileTextToDateTime(DateTimeToFileText(now + lead * second)).value_or(now + lead * second);
    for (int i = 0; i < count; ++i) {
        ZVTask* t = list.AddTask();
        t->Name = (isDue(i) ? "Due " : "Later ") + std::to_string(i);
        t->TriggerFlags = tfSchedule;
        t->Enabled = true;
        t->Repeating = true;
        t->Interval = 1;
        t->IntervalUnit = 2;
        t->LateFlags = lfRunImmediately | lfRescheduleFromSetTime;
        t->StartTime = isDue(i) ? due : now + 1.0;
        t->Steps = {"CREATEVAR: \"x\",\"1\""};
        t->StepCount = 1;
    }
    return list.SaveTaskFile().ok() ? due : 0;
}

// The performance counter's reading at a time of the clock.
LARGE_INTEGER TickAt(TDateTime at) {
    LARGE_INTEGER t = Tick(), f;
    QueryPerformanceFrequency(&f);
    t.QuadPart += static_cast<LONGLONG>((at - Now()) * 86400.0 * static_cast<double>(f.QuadPart));
    return t;
}

// Writes the list, starts the service of the bin folder on it and waits until half a second
// before the tasks come due; 0 (and says why) when the service did not start in time.
TDateTime StartBeforeDue(ServiceProcess& service, const std::string& bin, const std::string& taskFile,
                         SettingsStandIn& settings, int count, int dueCount, const char* what) {
    const TDateTime due = WriteDueList(taskFile, count, dueCount);
    if (due == 0)
        return 0;
    settings.Messages.clear();
    ForgetSettingsOpen();
    if (!service.Start(bin) || !service.WaitWindow() ||
        !WaitUntil([&] { return settings.Has(ZVM_STATUSTEXT, "Zentrova Launcher started."); }, 60000)) {
        std::printf("%s: the service did not start\n", what);
        return 0;
    }
    const double waitMs = (due - Now()) * 86400000.0;
    if (waitMs < 1000) {
        std::printf("%s: the service took too long to start (%.0f ms left)\n", what, waitMs);
        return 0;
    }
    Pump(static_cast<DWORD>(waitMs - 500));
    return due;
}

ScanFigures MeasureScan(const std::string& bin, const std::string& taskFile, SettingsStandIn& settings, int count,
                        int dueCount) {
    ScanFigures figures;
    ServiceProcess service;
    const TDateTime due = StartBeforeDue(service, bin, taskFile, settings, count, dueCount, "scan");
    if (due == 0)
        return figures;
    PingJob ping{FindService(), 900, {}};
    const zv::UniqueHandle pinger(CreateThread(nullptr, 0, PingWindow, &ping, 0, nullptr));
    std::vector<Answer> answers;
    LARGE_INTEGER firstStart{};
    const LARGE_INTEGER dueAt = TickAt(due);
    LARGE_INTEGER lastStart{};
    HookAnswerTimes(
        900,
        [&] {
            WaitUntil(
                [&] {
                    const int started = settings.Count(ZVM_TASKSTART);
                    if (!firstStart.QuadPart && started > 0)
                        firstStart = Tick();
                    if (!lastStart.QuadPart && dueCount > 0 && started >= dueCount)
                        lastStart = Tick();
                    return false;
                },
                5500);
        },
        &answers);
    WaitUntil([&] { return WaitForSingleObject(pinger.get(), 0) == WAIT_OBJECT_0; }, 60000);
    // The longest answer from the due time until the first run announced itself (the scan), and
    // over the whole time (the runs and their reloads too).
    const auto longest = [&](const std::vector<Answer>& all, double& scanMax, double& allMax) {
        scanMax = allMax = 0;
        for (const Answer& a : all) {
            allMax = std::max(allMax, a.Ms);
            if (a.At.QuadPart >= dueAt.QuadPart && (!firstStart.QuadPart || a.At.QuadPart <= firstStart.QuadPart))
                scanMax = std::max(scanMax, a.Ms);
        }
    };
    longest(answers, figures.HookScanMs, figures.HookAllMs);
    longest(ping.Stamped, figures.MainScanMs, figures.MainAllMs);
    WaitUntil(
        [&] {
            if (!lastStart.QuadPart && dueCount > 0 && settings.Count(ZVM_TASKSTART) >= dueCount)
                lastStart = Tick();
            return settings.Count(ZVM_TASKSTART) >= dueCount;
        },
        60000);
    figures.FirstRunLateMs = firstStart.QuadPart ? Ms(dueAt, firstStart) : -1.0;
    figures.LastRunLateMs = lastStart.QuadPart ? Ms(dueAt, lastStart) : -1.0;
    figures.Runs = settings.Count(ZVM_TASKSTART);
    figures.Measured = true;
    service.Stop();
    return figures;
}

void ReportScan(const ScanFigures& f, int count, int dueCount) {
    if (!f.Measured)
        return;
    std::printf("scan of %d tasks with %d due (first run %.0f ms after the due time, the last %.0f ms; %d runs "
                "started):\n"
                "  longest main-thread answer from the due time to the first run %.1f ms, over the next 5 s with "
                "the runs and their reloads %.1f ms\n"
                "  longest hook answer from the due time to the first run %.1f ms, over the next 5 s %.1f ms\n",
                count, dueCount, f.FirstRunLateMs, f.LastRunLateMs, f.Runs, f.MainScanMs, f.MainAllMs, f.HookScanMs,
                f.HookAllMs);
}

// The scan beside its floor, the same list with nothing due, in one run.
void CompareScan(const std::string& bin, const std::string& taskFile, SettingsStandIn& settings, int count,
                 int dueCount) {
    const ScanFigures floor = MeasureScan(bin, taskFile, settings, count, 0);
    const ScanFigures scan = MeasureScan(bin, taskFile, settings, count, dueCount);
    ReportScan(scan, count, dueCount);
    if (floor.Measured)
        std::printf("  floor, %d tasks with none due: longest main-thread answer %.1f ms, hook answer %.1f ms\n", count,
                    floor.MainAllMs, floor.HookAllMs);
}

// The main thread's answers while `dueCount` of `count` tasks start and end at one time: a null
// message sent to the service's window every 3 ms (10 s at most for each answer), from just
// before the due time until every run has ended (and 10 s at least). With none due, the same
// list shows the floor.
struct RunFigures {
    double LongestMs = 0;
    double LongestAtMs = 0; // when it was sent, after the due time
    int TimedOut = 0;      // answers that took the whole 10 s
    double LastStartMs = -1; // after the due time
    double LastEndMs = -1;
    int Started = 0, Ended = 0;
    bool Measured = false;
};

struct SteadyPing {
    HWND Window;
    volatile bool Stop = false;
    std::vector<Answer> Stamped;
};

DWORD WINAPI PingUntilStopped(void* p) {
    auto* j = static_cast<SteadyPing*>(p);
    while (!j->Stop) {
        DWORD_PTR result = 0;
        const LARGE_INTEGER t0 = Tick();
        SendMessageTimeoutA(j->Window, WM_NULL, 0, 0, SMTO_NORMAL, 10000, &result);
        j->Stamped.push_back({t0, Ms(t0, Tick())});
        Sleep(3);
    }
    return 0;
}

RunFigures MeasureRuns(const std::string& serviceBin, const std::string& taskFile, SettingsStandIn& settings,
                       int count, int dueCount) {
    RunFigures figures;
    ServiceProcess service;
    const TDateTime due = StartBeforeDue(service, serviceBin, taskFile, settings, count, dueCount, "runs");
    if (due == 0)
        return figures;
    const LARGE_INTEGER dueAt = TickAt(due);
    SteadyPing ping{FindService()};
    const zv::UniqueHandle pinger(CreateThread(nullptr, 0, PingUntilStopped, &ping, 0, nullptr));
    LARGE_INTEGER lastStart{}, lastEnd{};
    // Counted as they come: the stand-in's list grows by several messages a run.
    size_t seen = 0;
    const auto tally = [&] {
        for (; seen < settings.Messages.size(); ++seen) {
            const UINT msg = settings.Messages[seen].Msg;
            if (msg == ZVM_TASKSTART && ++figures.Started == dueCount)
                lastStart = Tick();
            if (msg == ZVM_TASKEND && ++figures.Ended == dueCount)
                lastEnd = Tick();
        }
        return figures.Ended >= dueCount && Ms(dueAt, Tick()) >= 10000;
    };
    WaitUntil(tally, 180000);
    ping.Stop = true;
    WaitForSingleObject(pinger.get(), 20000);
    for (const Answer& a : ping.Stamped) {
        if (a.Ms > figures.LongestMs) {
            figures.LongestMs = a.Ms;
            figures.LongestAtMs = Ms(dueAt, a.At);
        }
        figures.TimedOut += a.Ms >= 9999;
    }
    figures.LastStartMs = lastStart.QuadPart ? Ms(dueAt, lastStart) : -1.0;
    figures.LastEndMs = lastEnd.QuadPart ? Ms(dueAt, lastEnd) : -1.0;
    figures.Measured = true;
    service.Stop();
    return figures;
}

// The floor (nothing due), then 100 and 1,000 runs, in one run of the program; with a baseline
// (another build's bin folder) each figure is taken of both services in turn, side by side.
void CompareRuns(const std::vector<std::pair<std::string, std::string>>& services, const std::string& taskFile,
                 SettingsStandIn& settings, int count) {
    std::vector<RunFigures> floors;
    for (const auto& [name, bin] : services)
        floors.push_back(MeasureRuns(bin, taskFile, settings, count, 0));
    for (size_t i = 0; i < services.size(); ++i)
        if (floors[i].Measured)
            std::printf("runs (%s): %d tasks, none due (floor): longest main-thread answer %.1f ms\n",
                        services[i].first.c_str(), count, floors[i].LongestMs);
    for (const int due : {100, 1000}) {
        for (size_t i = 0; i < services.size(); ++i) {
            const RunFigures f = MeasureRuns(services[i].second, taskFile, settings, count, due);
            if (!f.Measured)
                continue;
            const double floor = floors[i].LongestMs;
            std::printf("runs (%s): %d tasks, %d due: longest main-thread answer %.1f ms (%.1fx the floor; asked "
                        "%.0f ms after the due time), %d answers timed out at 10 s; %d started, the last %.0f ms "
                        "after the due time; %d ended, the last %.0f ms after\n",
                        services[i].first.c_str(), count, due, f.LongestMs, floor > 0 ? f.LongestMs / floor : 0.0,
                        f.LongestAtMs, f.TimedOut, f.Started, f.LastStartMs, f.Ended, f.LastEndMs);
        }
    }
}

// A folder of this run's own under the temporary folder, removed with its files at the end.
class PrivateFolder {
public:
    PrivateFolder() {
        char temp[MAX_PATH] = {};
        GetTempPathA(MAX_PATH, temp);
        for (unsigned n = 0; n < 1000 && path_.empty(); ++n) {
            const std::string candidate = std::string(temp) + "zvhostbench-" + std::to_string(GetCurrentProcessId()) +
                                          "-" + std::to_string(GetTickCount() + n);
            if (CreateDirectoryA(candidate.c_str(), nullptr))
                path_ = candidate;
        }
    }
    ~PrivateFolder() {
        if (path_.empty())
            return;
        WIN32_FIND_DATAA fd;
        {
            const zv::UniqueFindHandle find(FindFirstFileA((path_ + "\\*").c_str(), &fd));
            if (find) {
                do {
                    if (!(fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY))
                        DeleteFileA((path_ + "\\" + fd.cFileName).c_str());
                } while (FindNextFileA(find.get(), &fd));
            }
        }
        RemoveDirectoryA(path_.c_str());
    }
    PrivateFolder(const PrivateFolder&) = delete;
    PrivateFolder& operator=(const PrivateFolder&) = delete;
    const std::string& Path() const { return path_; }

private:
    std::string path_;
};

// --- the configuration manager beside the service ------------------------------------------
// The real Settings.exe of the bin folder beside the real service, on one list: the longest
// answer of each program's main thread to a null message sent every 3 ms.

HWND FindSettings() { return FindWindowA("TfrmSettings", "Zentrova Configuration Manager"); }

// The values under the service's Running key: one per task with an open run.
int OpenMarks() {
    HKEY key = nullptr;
    if (RegOpenKeyExA(HKEY_CURRENT_USER, zv::regpath::Running, 0, KEY_READ, &key) != ERROR_SUCCESS)
        return 0;
    const zv::UniqueRegKey owned(key);
    DWORD values = 0;
    RegQueryInfoKeyA(key, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &values, nullptr, nullptr, nullptr,
                     nullptr);
    return static_cast<int>(values);
}

long long ServiceRssKb(const std::string& bin) {
    std::string name = bin + "\\zentrova.exe";
    std::transform(name.begin(), name.end(), name.begin(), [](unsigned char c) { return std::tolower(c); });
    const auto pids = LinuxPids(name);
    return pids.size() == 1 ? RssKb(pids[0]) : -1;
}

// The resident memory a thread that only waits costs under this Wine, in this process: the floor
// of a run's memory, every run being a thread of its own. -1 when it could not be read.
volatile LONG bareThreadsStarted = 0;

DWORD WINAPI BareThread(void* stop) {
    InterlockedIncrement(&bareThreadsStarted);
    WaitForSingleObject(stop, INFINITE);
    return 0;
}

double BareThreadRssKb() {
    char exe[MAX_PATH] = {};
    GetModuleFileNameA(nullptr, exe, MAX_PATH);
    // By the program's name alone: the command line Linux shows for this process is the one its
    // starter gave, a Linux path or a Windows one.
    std::string name(exe);
    name.erase(0, name.find_last_of('\\') + 1);
    std::transform(name.begin(), name.end(), name.begin(), [](unsigned char c) { return std::tolower(c); });
    auto pids = LinuxPids(name);
    // Not the scripts that started it, which name it among their arguments.
    std::erase_if(pids, [&](const std::string& pid) {
        std::string program = ReadText("Z:\\proc\\" + pid + "\\cmdline").c_str(); // the first argument
        std::transform(program.begin(), program.end(), program.begin(), [](unsigned char c) { return std::tolower(c); });
        return !program.ends_with(name);
    });
    if (pids.size() != 1) {
        std::printf("  (a thread's own memory not read: %zu processes named %s)\n", pids.size(), name.c_str());
        return -1;
    }
    constexpr int Threads = 200;
    const zv::UniqueHandle stop(CreateEventA(nullptr, TRUE, FALSE, nullptr));
    bareThreadsStarted = 0;
    const long long before = RssKb(pids[0]);
    std::vector<zv::UniqueHandle> threads;
    for (int i = 0; i < Threads; ++i)
        threads.emplace_back(CreateThread(nullptr, 0, BareThread, stop.get(), 0, nullptr));
    const bool started = WaitUntil([] { return bareThreadsStarted == Threads; }, 60000);
    const long long after = RssKb(pids[0]);
    SetEvent(stop.get());
    for (const zv::UniqueHandle& thread : threads)
        if (thread)
            WaitForSingleObject(thread.get(), INFINITE);
    return started && before > 0 && after > 0 ? static_cast<double>(after - before) / Threads : -1;
}

// The two programs started on the list; stopped (the configuration manager first) when it goes.
class BothPrograms {
public:
    bool Start(const std::string& bin) {
        ForgetSettingsOpen();
        if (!service_.Start(bin) || !service_.WaitWindow())
            return Say("the service did not start");
        STARTUPINFOA si = {};
        si.cb = sizeof si;
        PROCESS_INFORMATION pi = {};
        std::string command = "\"" + bin + "\\Settings.exe\"";
        if (!CreateProcessA(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr, bin.c_str(), &si, &pi))
            return Say("Settings did not start");
        settings_.reset(pi.hProcess);
        const zv::UniqueHandle thread(pi.hThread);
        if (!WaitUntil([] { return FindSettings() != nullptr; }, ProgramStartMs))
            return Say("Settings showed no window");
        // Settings has filled its list when it answers at once, five times in a row.
        int quick = 0;
        WaitUntil(
            [&] {
                DWORD_PTR result = 0;
                const LARGE_INTEGER t0 = Tick();
                SendMessageTimeoutA(FindSettings(), WM_NULL, 0, 0, SMTO_NORMAL, 10000, &result);
                quick = Ms(t0, Tick()) < 50 ? quick + 1 : 0;
                return quick >= 5;
            },
            ProgramStartMs);
        return true;
    }
    ~BothPrograms() {
        if (HWND window = FindSettings())
            PostMessageA(window, ZVM_CLOSESETTINGS, 0, 0);
        if (settings_ && !WaitUntil([&] { return WaitForSingleObject(settings_.get(), 0) == WAIT_OBJECT_0; }, 20000))
            TerminateProcess(settings_.get(), 1);
        service_.Stop();
        ForgetSettingsOpen();
    }

private:
    static bool Say(const char* what) {
        std::printf("  (%s)\n", what);
        return false;
    }
    ServiceProcess service_;
    zv::UniqueHandle settings_;
};

struct AnswerFigures {
    double LongestMs = 0, MedianMs = 0, P99Ms = 0;
    int Answers = 0, TimedOut = 0;
    LARGE_INTEGER LongestAt{}; // when the longest answer was asked for
};

AnswerFigures Summarise(const std::vector<Answer>& answers) {
    AnswerFigures f;
    std::vector<double> ms;
    for (const Answer& a : answers) {
        ms.push_back(a.Ms);
        if (a.Ms > f.LongestMs) {
            f.LongestMs = a.Ms;
            f.LongestAt = a.At;
        }
        f.TimedOut += a.Ms >= 9999;
    }
    f.Answers = static_cast<int>(ms.size());
    f.MedianMs = Median(ms);
    f.P99Ms = Percentile(ms, 0.99);
    return f;
}

// Pings both main windows while `until` answers false (checked every 100 ms by this thread).
std::pair<AnswerFigures, AnswerFigures> PingBoth(const std::function<bool()>& until, DWORD limitMs) {
    SteadyPing settings{FindSettings()}, service{FindService()};
    const zv::UniqueHandle a(CreateThread(nullptr, 0, PingUntilStopped, &settings, 0, nullptr));
    const zv::UniqueHandle b(CreateThread(nullptr, 0, PingUntilStopped, &service, 0, nullptr));
    WaitUntil(until, limitMs);
    settings.Stop = true;
    service.Stop = true;
    WaitForSingleObject(a.get(), 20000);
    WaitForSingleObject(b.get(), 20000);
    return {Summarise(settings.Stamped), Summarise(service.Stamped)};
}

// A list of `count` tasks, one of them scheduled every second (or, for the baseline, daily) from a
// while after now (time enough for both programs to open it); answers that time, 0 when the list
// could not be written.
TDateTime WriteListWithOneFrequentTask(const std::string& taskFile, int count, bool everySecond) {
    ZVTaskList list(taskFile);
    const TDateTime now = Now();
    const TDateTime first = now + (20.0 + count / 5000.0) / 86400.0;
    for (int i = 0; i < count; ++i) {
        ZVTask* t = list.AddTask();
        t->Name = (i == count / 2 ? "Frequent " : "Later ") + std::to_string(i);
        t->TriggerFlags = tfSchedule;
        t->Enabled = true;
        t->Repeating = true;
        t->Interval = 1;
        t->IntervalUnit = i == count / 2 && everySecond ? iuSecond : iuDay;
        t->LateFlags = lfRunImmediately | lfRescheduleFromSetTime;
        t->StartTime = i == count / 2 ? first : now + 1.0;
        t->Steps = {"CREATEVAR: \"x\",\"1\""};
        t->StepCount = 1;
    }
    return list.SaveTaskFile().ok() ? first : 0;
}

void MeasureSettingsBesideFrequentTask(const std::string& bin, const std::string& taskFile, int count) {
    AnswerFigures figures[2];
    for (const bool everySecond : {false, true}) {
        const TDateTime first = WriteListWithOneFrequentTask(taskFile, count, everySecond);
        if (first == 0)
            return;
        BothPrograms both;
        if (!both.Start(bin))
            return;
        // From the first due time on, 30 s.
        Pump(static_cast<DWORD>(std::max(0.0, (first - Now()) * 86400000.0)));
        const LARGE_INTEGER from = Tick();
        figures[everySecond] = PingBoth([&] { return Ms(from, Tick()) >= 30000; }, 40000).first;
    }
    const AnswerFigures& base = figures[0];
    const AnswerFigures& due = figures[1];
    std::printf("settings, %d tasks, one due every second, 30 s: longest answer %.1f ms (%.1fx the baseline), 99th "
                "percentile %.1f ms (%.1fx the baseline's), median %.1f ms, %d answers, %d timed out at 10 s\n"
                "  baseline, the same list with the task due daily: longest answer %.1f ms, 99th percentile %.1f ms, "
                "median %.1f ms, %d answers, %d timed out\n",
                count, due.LongestMs, base.LongestMs > 0 ? due.LongestMs / base.LongestMs : 0.0, due.P99Ms,
                base.P99Ms > 0 ? due.P99Ms / base.P99Ms : 0.0, due.MedianMs, due.Answers, due.TimedOut,
                base.LongestMs, base.P99Ms, base.MedianMs, base.Answers, base.TimedOut);
}

// Both programs' answers while `due` of `count` tasks start and end at one time (none due: the
// floor), from a second before the due time until every run has ended (10 s at least). With
// `hold` the runs stay open for a while: the service's resident memory is read before the due
// time and once every run is open. Answers false when the programs did not start in time.
struct RunsPhase {
    AnswerFigures Settings, Service;
    LARGE_INTEGER Due{};
    long long RssBefore = -1, RssOpen = -1;
    int OpenMost = 0;
};

bool MeasureRunsPhase(const std::string& bin, const std::string& taskFile, int count, int due, bool hold,
                      RunsPhase& phase) {
    const TDateTime dueAt = WriteDueList(taskFile, count, due);
    bool written = dueAt != 0;
    if (written && hold) {
        ZVTaskList list(taskFile);
        written = list.LoadTaskFile().ok();
        for (int i = 0; written && i < list.Count; ++i)
            list.GetTask(i)->Steps = {"PAUSE: 20 seconds"};
        written = written && list.SaveTaskFile().ok();
    }
    if (!written) {
        std::printf("  (the list of %d tasks could not be written to %s)\n", count, taskFile.c_str());
        return false;
    }
    BothPrograms both;
    if (!both.Start(bin))
        return false;
    const double leftMs = (dueAt - Now()) * 86400000.0;
    if (leftMs < 1500) {
        std::printf("  (the programs took too long to start: %.0f ms left before the due time)\n", leftMs);
        return false;
    }
    Pump(static_cast<DWORD>(leftMs - 1000));
    phase.Due = TickAt(dueAt);
    if (due > 0)
        phase.RssBefore = ServiceRssKb(bin);
    const LARGE_INTEGER from = Tick();
    std::tie(phase.Settings, phase.Service) = PingBoth(
        [&] {
            const int open = OpenMarks();
            if (due > 0 && hold && open > phase.OpenMost) {
                phase.OpenMost = open;
                if (open == due)
                    phase.RssOpen = ServiceRssKb(bin);
            }
            return Ms(from, Tick()) >= 11000 && open == 0;
        },
        180000);
    return true;
}

void ReportRuns(const char* build, int count, int dueCount, bool hold, const RunsPhase& floor, const RunsPhase& runs) {
    const AnswerFigures& settingsFloor = floor.Settings;
    const AnswerFigures& serviceFloor = floor.Service;
    const AnswerFigures& settings = runs.Settings;
    const AnswerFigures& service = runs.Service;
    const auto ratio = [](double a, double b) { return b > 0 ? a / b : 0.0; };
    std::printf("%s%d of %d tasks start and end at one time%s:\n"
                "  settings: longest answer %.1f ms (%.1fx its floor of %.1f ms with none due), 99th percentile "
                "%.1f ms (%.1fx its floor's %.1f ms), median %.1f ms, %d answers, %d timed out at 10 s\n"
                "  service: longest answer %.1f ms (%.1fx its floor of %.1f ms), 99th percentile %.1f ms (%.1fx its "
                "floor's %.1f ms), median %.1f ms, %d timed out\n",
                build, dueCount, count, hold ? ", each held open 20 s" : "", settings.LongestMs,
                ratio(settings.LongestMs, settingsFloor.LongestMs), settingsFloor.LongestMs, settings.P99Ms,
                ratio(settings.P99Ms, settingsFloor.P99Ms), settingsFloor.P99Ms, settings.MedianMs, settings.Answers,
                settings.TimedOut, service.LongestMs, ratio(service.LongestMs, serviceFloor.LongestMs),
                serviceFloor.LongestMs, service.P99Ms, ratio(service.P99Ms, serviceFloor.P99Ms), serviceFloor.P99Ms,
                service.MedianMs, service.TimedOut);
    // Where in the phase the longest answers came: with the runs held open, their starts and
    // their ends are 20 s apart.
    std::printf("  the longest answers came %.1f s (settings) and %.1f s (service) after the due time\n",
                Ms(runs.Due, settings.LongestAt) / 1000.0, Ms(runs.Due, service.LongestAt) / 1000.0);
    if (hold && runs.RssBefore > 0 && runs.RssOpen > 0) {
        const double perRun = static_cast<double>(runs.RssOpen - runs.RssBefore) / runs.OpenMost;
        std::printf("  service resident memory: %lld KB before the due time, %lld KB with %d runs open: %.1f KB per "
                    "open run\n",
                    runs.RssBefore, runs.RssOpen, runs.OpenMost, perRun);
        if (const double bare = BareThreadRssKb(); bare > 0)
            std::printf("  a thread that only waits: %.1f KB (this Wine); an open run beyond it: %.1f KB\n", bare,
                        perRun - bare);
    } else if (hold)
        std::printf("  (resident memory not read: %d of %d runs were open at most)\n", runs.OpenMost, dueCount);
}

// 1,000 of `count` tasks due at one time, beside the same list with none due.
void MeasureSettingsWhileRunsStartAndEnd(const std::string& bin, const std::string& taskFile, int count, int dueCount,
                                         bool hold) {
    RunsPhase floor, runs;
    if (MeasureRunsPhase(bin, taskFile, count, 0, hold, floor) &&
        MeasureRunsPhase(bin, taskFile, count, dueCount, hold, runs))
        ReportRuns("", count, dueCount, hold, floor, runs);
}

// The same for this build and a baseline build, in turns: first a start of this build's programs
// whose figures are not kept (the first programs started in the prefix answered slower for a
// while, which weighed on whichever build came first), then the floors in the order this build,
// the baseline, and the runs in the other order, so that neither build is always measured first.
void CompareSettingsWhileRunsStartAndEnd(const std::string& bin, const std::string& baselineBin,
                                         const std::string& taskFile, int count, int dueCount) {
    RunsPhase warmUp, floors[2], runs[2];
    const std::string bins[2] = {bin, baselineBin};
    if (!MeasureRunsPhase(bin, taskFile, count, 0, false, warmUp) ||
        !MeasureRunsPhase(bins[0], taskFile, count, 0, false, floors[0]) ||
        !MeasureRunsPhase(bins[1], taskFile, count, 0, false, floors[1]) ||
        !MeasureRunsPhase(bins[1], taskFile, count, dueCount, false, runs[1]) ||
        !MeasureRunsPhase(bins[0], taskFile, count, dueCount, false, runs[0]))
        return;
    std::printf("(warm-up, not counted: settings' longest answer %.1f ms, 99th percentile %.1f ms, the service's "
                "%.1f ms, none due)\n",
                warmUp.Settings.LongestMs, warmUp.Settings.P99Ms, warmUp.Service.LongestMs);
    ReportRuns("(this build) ", count, dueCount, false, floors[0], runs[0]);
    ReportRuns("(baseline) ", count, dueCount, false, floors[1], runs[1]);
    if (floors[1].Settings.LongestMs > 0 && runs[1].Settings.LongestMs > 0 && floors[1].Settings.P99Ms > 0 &&
        runs[1].Settings.P99Ms > 0)
        std::printf("this build against the baseline: settings' longest answer %.2fx (its floor %.2fx), 99th "
                    "percentile %.2fx (its floor's %.2fx)\n",
                    runs[0].Settings.LongestMs / runs[1].Settings.LongestMs,
                    floors[0].Settings.LongestMs / floors[1].Settings.LongestMs,
                    runs[0].Settings.P99Ms / runs[1].Settings.P99Ms, floors[0].Settings.P99Ms / floors[1].Settings.P99Ms);
}

void MeasureHooks(const std::string& bin, SettingsStandIn& settings) {
    // The baseline: the same inputs while no program holds a low-level hook (what SendInput
    // and Wine's input path cost alone).
    auto unhooked = HookAnswerTimes(300, [] {});
    ServiceProcess service;
    settings.Messages.clear();
    ForgetSettingsOpen();
    if (!service.Start(bin)) {
        std::printf("hooks: the service did not start\n");
        return;
    }
    HWND window = service.WaitWindow();
    if (!window || !WaitUntil([&] { return settings.Has(ZVM_STATUSTEXT, "Zentrova Launcher started."); }, 20000)) {
        std::printf("hooks: the service did not announce its start\n");
        return;
    }
    Pump(500);
    auto idle = HookAnswerTimes(100, [] {});
    // 20 starts posted at once as the sends begin; the sends go on while they start and run.
    const int before = settings.Count(ZVM_TASKSTART);
    auto busy = HookAnswerTimes(300, [&] {
        for (int n = 0; n < 20; ++n)
            PostMessageA(window, ZVM_RUNTASK, GlobalAddAtomA(("Start " + std::to_string(n)).c_str()),
                         static_cast<LPARAM>(("Start " + std::to_string(n)).size() + 1));
    });
    WaitUntil([&] { return settings.Count(ZVM_TASKSTART) - before >= 20; }, 20000);
    const int started = settings.Count(ZVM_TASKSTART) - before;
    auto report = [](const char* what, std::vector<double> v) {
        std::sort(v.begin(), v.end());
        std::printf("hook answer %s: median %.2f ms, 99th %.2f ms, max %.2f ms (%zu inputs)\n", what, v[v.size() / 2],
                    v[v.size() * 99 / 100], v.back(), v.size());
    };
    report("with no hook (baseline)", unhooked);
    report("idle", idle);
    report("while 20 tasks start", busy);
    std::printf("  (%d of 20 runs started)\n", started);
    Pump(1000);
    service.Stop();
}

} // namespace

int main(int argc, char** argv) {
    // "scan" measures the schedule scan alone, "hooks" the hooks' answer time alone; after
    // "scan" come the task count and the due count.
    const std::string only = argc > 1 ? argv[1] : "";
    const bool scanOnly = only == "scan";
    const bool runsOnly = only == "runs";
    const int taskCount = scanOnly && argc > 2 ? std::max(std::atoi(argv[2]), 1) : 10000;
    const int dueCount = scanOnly && argc > 3 ? std::clamp(std::atoi(argv[3]), 0, taskCount) : 100;
    const PrivateFolder privateFolder;
    if (privateFolder.Path().empty()) {
        std::printf("cannot make a folder of this run's own\n");
        return 1;
    }
    const std::string& folder = privateFolder.Path();
    const std::string taskFile = folder + "\\TASKS.ZVD";
    {
        ZVTaskList list(taskFile);
        for (int i = 0; i < 20; ++i) {
            ZVTask* t = list.AddTask();
            t->Name = "Start " + std::to_string(i);
            t->Steps = {"CREATEVAR: \"x\",\"1\""};
            t->StepCount = 1;
        }
        // Scheduled tasks a day ahead: the schedule scan is armed and finds nothing due.
        for (int i = 0; i < 50; ++i) {
            ZVTask* t = list.AddTask();
            t->Name = "Scheduled " + std::to_string(i);
            t->TriggerFlags = tfSchedule;
            t->Enabled = true;
            t->Repeating = true;
            t->Interval = 1;
            t->IntervalUnit = 2;
            t->StartTime = Now() + 1.0;
            t->Steps = {"REM: x"};
            t->StepCount = 1;
        }
        if (!list.SaveTaskFile().ok())
            return 1;
    }
    char exe[MAX_PATH] = {};
    GetModuleFileNameA(nullptr, exe, MAX_PATH);
    std::string bin(exe);
    bin.resize(bin.find_last_of('\\'));

    uidriver::PrepareWineWindows("Zentrova.exe");
    if (only == "settings") {
        // The real configuration manager beside the real service (no stand-in window).
        ResetProductKey({{"TaskFile", taskFile}, {"LogFile", folder + "\\Zentrova.log"}},
                        {{"ScanTime", 1}, {"LogThreshold", 1}, {"LogEvents", 0}, {"ShowTrayIcon", 0}, {"FirstRun", 0},
                         {"WarnNoZentrova", 0}, {"AlreadyRan", 1}, {"SettingsOpen", 0}});
        const int most = argc > 2 ? std::max(std::atoi(argv[2]), 1000) : 100000;
        if (argc > 3 && std::string(argv[3]) == "held") {
            MeasureSettingsWhileRunsStartAndEnd(bin, taskFile, most, 1000, false);
            MeasureSettingsWhileRunsStartAndEnd(bin, taskFile, most, 1000, true);
            return 0;
        }
        if (argc > 3) {
            // Another build's bin folder: the runs starting and ending alone, both builds in turns.
            CompareSettingsWhileRunsStartAndEnd(bin, argv[3], taskFile, most, 1000);
            return 0;
        }
        for (const int count : {most / 10, most})
            MeasureSettingsBesideFrequentTask(bin, taskFile, count);
        MeasureSettingsWhileRunsStartAndEnd(bin, taskFile, most, 1000, false);
        MeasureSettingsWhileRunsStartAndEnd(bin, taskFile, most, 1000, true);
        return 0;
    }
    SettingsStandIn settings;
    ResetProductKey({{"TaskFile", taskFile}, {"LogFile", folder + "\\Zentrova.log"}},
                    {{"ScanTime", 1}, {"LogThreshold", 1}, {"LogEvents", 0}, {"ShowTrayIcon", 0}, {"FirstRun", 0}});
    if (scanOnly) {
        CompareScan(bin, taskFile, settings, taskCount, dueCount);
        return 0;
    }
    if (runsOnly) {
        // Another build's service (its bin folder) is measured in turns with this build's.
        const int count = argc > 2 ? std::max(std::atoi(argv[2]), 1000) : 100000;
        std::vector<std::pair<std::string, std::string>> services{{"this build", bin}};
        if (argc > 3)
            services.emplace_back("baseline", argv[3]);
        CompareRuns(services, taskFile, settings, count);
        return 0;
    }
    if (only == "hooks") {
        MeasureHooks(bin, settings);
        return 0;
    }
    CompareResident(bin, settings);
    MeasureHooks(bin, settings);

    CompareScan(bin, taskFile, settings, taskCount, dueCount);

    // The same list without its scheduled tasks: no timer of the service is armed, so the
    // difference to the figure above is what the schedule scan's timer costs.
    {
        ZVTaskList list(taskFile);
        for (int i = 0; i < 20; ++i) {
            ZVTask* t = list.AddTask();
            t->Name = "Start " + std::to_string(i);
            t->Steps = {"REM: x"};
            t->StepCount = 1;
        }
        {
            if (list.SaveTaskFile().ok()) {
                const Resident quiet = MeasureOne(bin, true, true, settings);
                std::printf("idle wake-ups with nothing to watch (no scheduled task): %.1f/s\n",
                            quiet.WakeupsPerSecond);
            }
        }
    }
    return 0;
}
