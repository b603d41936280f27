#include "testsupport/servicesetup_win32.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "base/fileio.h"
#include "base/handles_win32.h"
#include "base/registry_win32.h"
#include "base/registrypaths.h"
#include "taskmodel/logonrecords.h"
#include "taskmodel/password.h"
#include "taskmodel/tasklist.h"
#include "taskmodel/zvmessages.h"
#include "testsupport/pump_win32.h"
#include "testsupport/servicefixture_win32.h"

namespace zvtest {

namespace {

template <typename Value>
void Merge(std::vector<std::pair<std::string, Value>>& values,
           const std::vector<std::pair<std::string, Value>>& extra) {
    // Later entries win: a name already present gets the new value in its old place, and a new
    // name is appended. Example: {ScanTime:1} merged with {ScanTime:5, X:2} gives {ScanTime:5,
    // X:2}.
    for (const auto& [name, value] : extra) {
        auto same = std::find_if(values.begin(), values.end(), [&](const auto& v) { return v.first == name; });
        if (same != values.end())
            same->second = value;
        else
            values.emplace_back(name, value);
    }
}

} // namespace

void ResetServiceKey(const std::string& folder, const TextValues& extraTexts, const NumberValues& extraNumbers) {
    // The log and the task file are placed in the given data folder, so each test's files stay
    // apart.
    TextValues texts{{"LogFile", folder + "\\Zentrova.log"}, {"TaskFile", folder + "\\TASKS.ZVD"}};
    Merge(texts, extraTexts);
    // Defaults that extraNumbers may replace by name.
    NumberValues numbers{{"ScanTime", 1},     {"LogThreshold", 0}, {"LogEvents", 1},
                         {"ShowTrayIcon", 0}, {"FirstRun", 0},     {"AlreadyRan", 1}};
    Merge(numbers, extraNumbers);
    ResetProductKey(texts, numbers);
}

HWND StartAnnouncedService(ServiceProcess& service, const SettingsStandIn& settings, const std::string& programFolder,
                           const std::string& dataFolder, std::string& failure, const TextValues& extraTexts,
                           const NumberValues& extraNumbers) {
    ResetServiceKey(dataFolder, extraTexts, extraNumbers);
    // failure is cleared first, so a success leaves it empty even when the caller reuses the
    // string.
    failure.clear();
    if (!service.Start(programFolder)) {
        failure = "Zentrova.exe did not start from " + programFolder;
        return nullptr;
    }
    const HWND window = service.WaitWindow();
    if (!window) {
        failure = "the service showed no window";
        return nullptr;
    }
    if (!WaitUntil([&] { return settings.Has(zv::ZVM_STATUSTEXT, "Zentrova Launcher started."); }, 10000)) {
        failure = "the service did not announce its start";
        return nullptr;
    }
    return window;
}

bool PostRunTask(HWND service, const std::string& name) {
    const ATOM atom = GlobalAddAtomA(name.c_str());
    // An atom of 0 means the name could not be added, and then nothing is posted; lParam carries
    // the name's length counting the terminator.
    return atom != 0 && PostMessageA(service, zv::ZVM_RUNTASK, atom, static_cast<LPARAM>(name.size() + 1));
}

std::string PrepareFolder(const std::string& folder, const std::vector<std::string>& programs,
                          const std::vector<std::string>& removed) {
    CreateDirectoryA(folder.c_str(), nullptr);
    // Files listed as removed are deleted first, a missing one being no error; then programs are
    // copied, and the first copy that fails stops the rest.
    for (const std::string& name : removed)
        (void)zv::DeleteFileIfExists(folder + "\\" + name);
    for (const std::string& program : programs)
        if (!CopyProgram(program, folder))
            return "cannot copy " + program;
    return {};
}

std::string PrepareServiceFolder(const std::string& folder, const ServiceFolderOptions& options) {
    if (std::string failed = PrepareFolder(folder, options.Programs, options.Removed); !failed.empty())
        return failed;
    NumberValues numbers{{"SettingsOpen", 0}};
    // These come after SettingsOpen, so when the options set SettingsOpen too, the Merge in
    // ResetServiceKey keeps their value.
    numbers.insert(numbers.end(), options.ExtraNumbers.begin(), options.ExtraNumbers.end());
    ResetServiceKey(folder, options.ExtraTexts, numbers);
    zv::TRegistry client;
    // Failing to open the client key and failing to write FirstNetworkRun are reported with the
    // same text.
    if (!client.OpenKey(zv::regpath::Client, true) || !client.WriteBool("FirstNetworkRun", false))
        return "cannot write FirstNetworkRun";
    return {};
}

bool StartTestProcess(std::string commandLine, const std::string& folder, bool inheritHandles, DWORD flags,
                      STARTUPINFOA& startup, PROCESS_INFORMATION& started) {
    // Up to three tries with no pause between them; each failure is printed with its error before
    // the next try.
    for (int attempt = 1; attempt <= 3; ++attempt) {
        // started is cleared on each try, so a failed call hands back no stale handles.
        started = {};
        if (CreateProcessA(nullptr, commandLine.data(), nullptr, nullptr, inheritHandles ? TRUE : FALSE, flags, nullptr,
                           folder.empty() ? nullptr : folder.c_str(), &startup, &started))
            return true;
        const DWORD error = GetLastError(); // before anything else can set it
        // Only the first 200 characters of the command go into the message.
        std::fprintf(stderr, "%s did not start (try %d of 3, error %lu)\n", commandLine.substr(0, 200).c_str(),
                     attempt, error);
    }
    return false;
}

zv::UniqueHandle StartProgram(const std::string& folder, const std::string& program, const std::string& arguments,
                              std::optional<WORD> show) {
    std::string commandLine = "\"" + folder + "\\" + program + "\"";
    if (!arguments.empty())
        commandLine += " " + arguments;
    STARTUPINFOA si{};
    si.cb = sizeof si;
    if (show) {
        // A show state is passed only when show is given; otherwise the child starts in its own
        // default way.
        si.dwFlags = STARTF_USESHOWWINDOW;
        si.wShowWindow = *show;
    }
    PROCESS_INFORMATION pi{};
    if (!StartTestProcess(commandLine, folder, false, 0, si, pi))
        return {};
    const zv::UniqueHandle thread(pi.hThread);
    // The thread handle is closed on return; the caller owns only the process handle, which is
    // empty when the start failed.
    return zv::UniqueHandle(pi.hProcess);
}

bool WriteTaskFile(const std::string& path, const std::vector<std::string>& names, const std::string& step) {
    zv::ZVTaskList list(path);
    for (const std::string& name : names) {
        zv::ZVTask* t = list.AddTask();
        t->Name = name;
        // Every task gets the same single step.
        t->Steps = {step};
        t->StepCount = 1;
    }
    return list.SaveTaskFile().ok();
}

zv::UniqueHandle WaitEnterpriseBlock(DWORD access, DWORD timeoutMs) {
    zv::UniqueHandle mapping;
    WaitUntil(
        [&] {
            // Each try replaces mapping with the latest result, so after a time-out it holds the
            // null from the last failed open.
            mapping.reset(OpenFileMappingA(access, FALSE, "ZVEntMapFile"));
            return static_cast<bool>(mapping);
        },
        timeoutMs);
    return mapping;
}

zv::UniqueMappedView MapEnterpriseBlock(zv::UniqueHandle& mapping, DWORD timeoutMs) {
    mapping = WaitEnterpriseBlock(FILE_MAP_WRITE, timeoutMs);
    if (!mapping)
        return {};
    // mapping is handed back through the parameter so the caller holds the handle next to the
    // view; with no mapping the view is empty.
    return zv::UniqueMappedView(MapViewOfFile(mapping.get(), FILE_MAP_WRITE, 0, 0, zv::SharedBlockSize));
}

std::string EnterpriseServerHost() {
    const char* host = std::getenv("ZV_TEST_ENTSERVER_HOST");
    // An unset or empty ZV_TEST_ENTSERVER_HOST falls back to the built-in host.
    return host && *host ? host : "127.0.0.61";
}

zv::UniqueHandle StartKvHostClient(const std::string& alias, const std::vector<std::string>& commands,
                                   const std::string& folder, const std::string& outPath) {
    // The output handle is inheritable and serves as both stdout and stderr, which is why
    // StartTestProcess is asked below to inherit handles.
    SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
    zv::UniqueHandle out(CreateFileA(outPath.c_str(), GENERIC_WRITE, FILE_SHARE_READ, &inherit, CREATE_ALWAYS,
                                     FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!out) {
        std::fprintf(stderr, "kvhost.exe for %s: its output file %s could not be made (error %lu)\n", alias.c_str(),
                     outPath.c_str(), GetLastError());
        return {};
    }
    const auto quoted = [](const std::string& argument) {
        std::string text = "\"";
        for (char ch : argument)
            text += ch == '"' ? std::string("\\\"") : std::string(1, ch);
        return text + "\"";
    };
    // The alias is quoted too: one with blanks in it is one argument.
    std::string command = "\"" + zv::testing::ProgramFolder() + "kvhost.exe\" " + EnterpriseServerHost() + " 1024 " +
                          quoted(alias);
    for (const std::string& c : commands)
        command += " " + quoted(c);
    STARTUPINFOA si{};
    si.cb = sizeof si;
    si.dwFlags = STARTF_USESTDHANDLES;
    si.hStdOutput = si.hStdError = out.get();
    PROCESS_INFORMATION pi{};
    if (!StartTestProcess(command, folder, true, 0, si, pi))
        return {};
    // The file handle out closes when this returns; the child keeps its own inherited copy.
    CloseHandle(pi.hThread);
    return zv::UniqueHandle(pi.hProcess);
}

std::string RunKvHostClient(const std::string& alias, const std::vector<std::string>& commands,
                            const std::string& folder) {
    const std::string outPath = folder + "\\kvhost.out";
    const zv::UniqueHandle process = StartKvHostClient(alias, commands, folder, outPath);
    // Empty output also results when the client could not be started.
    if (!process)
        return {};
    // A client still running after 90 seconds is terminated, and whatever it wrote by then is
    // read.
    if (!WaitUntil([&] { return WaitForSingleObject(process.get(), 0) == WAIT_OBJECT_0; }, 90000))
        TerminateProcess(process.get(), 1);
    return ReadFileText(outPath);
}

bool WriteStoredLogOn(const TextValues& changes) {
    // The stored logon defaults; changes replace entries by name or add new ones, and Password
    // holds the encoded form.
    TextValues values{{"Username", "alice"},
                      {"Password", zv::EncodePassword("secret")},
                      {"Server", EnterpriseServerHost()},
                      {"Remember", "1"},
                      {"AttemptLogon", "0"},
                      {"ClientName", "Desk"}};
    Merge(values, changes);
    zv::TRegistry client;
    if (!client.OpenKey(zv::regpath::Client, true))
        return false;
    for (const auto& [name, value] : values)
        if (!client.WriteString(name, value))
            return false;
    return true;
}

std::string SettingsRequest(HWND service, SettingsStandIn& standIn, const char* block, UINT request, LPARAM lParam,
                            UINT reply) {
    // Replies already received are counted first, so an earlier reply with the same number does
    // not pass for the answer.
    const int before = standIn.Count(reply);
    PostMessageA(service, request, 0, lParam);
    if (!WaitUntil([&] { return standIn.Count(reply) > before; }, 60000))
        return "(no reply)";
    // The reply is read from the shared block up to its first null or SharedBlockSize bytes, so
    // the block must still be mapped.
    return std::string(block, strnlen(block, zv::SharedBlockSize));
}

bool LogOnThroughBlock(void* block, HWND service, SettingsStandIn& standIn, const std::string& clientName,
                       const std::string& server) {
    zv::ZVLogonRecord record;
    record.UserName = "alice";
    record.Password = "secret";
    record.Server = server;
    record.Remember = 1;
    record.ClientName = clientName;
    const zv::LogonRecordBytes bytes = zv::PackLogonRecord(record);
    // The packed record goes to the start of the block, which must hold at least bytes.size()
    // bytes.
    std::memcpy(block, bytes.data(), bytes.size());
    // Old messages are cleared so that only status sent after this request decides the result.
    standIn.Messages.clear();
    PostMessageA(service, zv::ZVM_ATTEMPTLOGONMANUAL, 0, 0);
    bool connected = false;
    WaitUntil(
        [&] {
            for (const ReceivedMessage& m : standIn.Messages)
                if (m.Msg == zv::ZVM_LOGONSTATUS && m.WParam != 1) {
                    connected = m.WParam == 2;
                    return true;
                }
            return false;
        },
        60000);
    // A time-out leaves connected false.
    return connected;
}

std::string WriteExampleList(const std::string& folder, const std::string& written, int firstRunSeconds,
                             int everySeconds) {
    if (!CopyProgram("zvexample.exe", folder))
        return "zvexample.exe could not be copied";
    const std::string taskFile = folder + "\\TASKS.ZVD";
    (void)zv::DeleteFileIfExists(taskFile);
    std::string line = "\"" + folder + "\\zvexample.exe\" \"" + taskFile + "\" \"" + written + "\"";
    STARTUPINFOA startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION made{};
    if (!CreateProcessA(nullptr, line.data(), nullptr, nullptr, FALSE, CREATE_NO_WINDOW, nullptr, folder.c_str(),
                        &startup, &made))
        return "zvexample.exe did not start";
    const zv::UniqueHandle example(made.hProcess), thread(made.hThread);
    DWORD code = 1;
    // Success needs the program to end within 60 seconds with exit code 0.
    if (WaitForSingleObject(example.get(), 60000) != WAIT_OBJECT_0 || !GetExitCodeProcess(example.get(), &code) ||
        code != 0)
        return "zvexample.exe did not write the list";
    zv::ZVTaskList list(taskFile);
    if (!list.LoadTaskFile().ok())
        return "the example list could not be read";
    zv::ZVTask* minute = list.FindTask("Write a line every minute");
    if (!minute)
        return "the example list has no minute task";
    // StartTime counts in days, so seconds are divided by 86400: 30 seconds gives about 0.000347
    // days from now.
    minute->StartTime = zv::Now() + firstRunSeconds / 86400.0;
    minute->LateFlags = zv::lfRunImmediately | zv::lfRescheduleFromSetTime;
    // A zero or negative everySeconds keeps the interval already in the example list.
    if (everySeconds > 0) {
        minute->Interval = everySeconds;
        minute->IntervalUnit = zv::iuSecond;
    }
    return list.SaveTaskFile().ok() ? std::string() : "the example list could not be written";
}

int ExampleRuns(const std::string& written) {
    const std::string text = zv::ReadFileBytes(written).value_or("");
    // Runs are counted as the line breaks in the written file; a missing file gives 0.
    return static_cast<int>(std::count(text.begin(), text.end(), '\n'));
}

} // namespace zvtest
