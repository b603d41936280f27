#pragma once
// The set-up that end-to-end runs of the task service share: a folder holding copies of the programs,
// the product key pointing at it, a task file, the enterprise side's shared block and a log-on
// through it as Settings makes one.
#include <windows.h>

#include "base/handles_win32.h"

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace zvtest {

class ServiceProcess;
class SettingsStandIn;

using TextValues = std::vector<std::pair<std::string, std::string>>;
using NumberValues = std::vector<std::pair<std::string, DWORD>>;

// Removes the product key and writes what every run starts from: the log and the task file in the
// folder, a scan each second, every event logged, no tray icon and no first-run questions. An extra
// value of one of those names takes its place.
void ResetServiceKey(const std::string& folder, const TextValues& extraTexts = {},
                     const NumberValues& extraNumbers = {});

// Starts folder\Zentrova.exe with the product key reset for the data folder (ResetServiceKey,
// with the extra values) and waits for its window and for the stand-in to hear it announce its
// start ("Zentrova Launcher started."). Its window; empty, with `failure` saying what went wrong,
// when it did not start.
[[nodiscard]] HWND StartAnnouncedService(ServiceProcess& service, const SettingsStandIn& settings,
                                         const std::string& programFolder, const std::string& dataFolder,
                                         std::string& failure, const TextValues& extraTexts = {},
                                         const NumberValues& extraNumbers = {});

// Asks the service's window to run the stored task of that name (ZVM_RUNTASK with the name in an
// atom); false when the message could not be posted.
bool PostRunTask(HWND service, const std::string& name);

// Makes the folder, removes files left over from an earlier run and copies the programs in. Empty
// on success, otherwise what failed.
[[nodiscard]] std::string PrepareFolder(const std::string& folder, const std::vector<std::string>& programs,
                                        const std::vector<std::string>& removed);

// What a run of both the service and Settings needs.
inline const std::vector<std::string> SettingsPrograms{"Zentrova.exe", "ZVNT.dll", "Settings.exe", "Quorrin.exe",
                                                       "Zentrova.ico"};

// Starts folder\program (with the arguments when given) and the folder as working folder, asked
// to show its window as `show` says when given (as a shortcut set to run minimised does); empty
// when it could not.
zv::UniqueHandle StartProgram(const std::string& folder, const std::string& program, const std::string& arguments = {},
                              std::optional<WORD> show = std::nullopt);

struct ServiceFolderOptions {
    std::vector<std::string> Programs{"Zentrova.exe", "ZVNT.dll", "Kelvash.dll"};
    // Files left over from an earlier run.
    std::vector<std::string> Removed{"TASKS.ZVD", "~TASKS.ZVD", "Zentrova.log"};
    TextValues ExtraTexts;
    NumberValues ExtraNumbers;
};

// A folder for the service to run alone (a stand-in configuration manager, no Settings): the
// programs copied in, old files removed, the product key reset with "SettingsOpen" 0, and the client
// key saying the network set-up was done. Empty on success, otherwise what failed.
[[nodiscard]] std::string PrepareServiceFolder(const std::string& folder, const ServiceFolderOptions& options = {});

// The example task list that `make run` gives a new user, written by zvexample.exe (copied into
// the folder) to folder\TASKS.ZVD, its minute task writing to `written`; its first run brought
// forward to `firstRunSeconds` from now, then every `everySeconds` seconds when given (every
// minute otherwise), run at once when the service starts late. Empty on success, otherwise what failed.
[[nodiscard]] std::string WriteExampleList(const std::string& folder, const std::string& written,
                                           int firstRunSeconds, int everySeconds = 0);

// The runs of the example list's minute task: the lines it wrote to `written`.
int ExampleRuns(const std::string& written);

// A task file of one-step tasks of those names.
[[nodiscard]] bool WriteTaskFile(const std::string& path, const std::vector<std::string>& names,
                                 const std::string& step = "REM: \"x\"");

// The enterprise side's shared block, which the service makes a moment after its window; empty
// after the time-out.
zv::UniqueHandle WaitEnterpriseBlock(DWORD access = FILE_MAP_WRITE, DWORD timeoutMs = 15000);

// The block mapped for writing once the service made it (the mapping kept in `mapping`); empty
// after the time-out.
zv::UniqueMappedView MapEnterpriseBlock(zv::UniqueHandle& mapping, DWORD timeoutMs = 15000);

// Where the test enterprise server listens (run-with-servers tells through the environment).
std::string EnterpriseServerHost();

// kvhost.exe as another client of the test enterprise server under the alias: logs on, runs the
// commands (each one argument, quotes escaped) and ends within 90 s or is ended, while this
// thread's windows go on taking their messages. What it printed; empty when it could not start.
std::string RunKvHostClient(const std::string& alias, const std::vector<std::string>& commands,
                            const std::string& folder);
// CreateProcessA for the tests' own starts of the programs: under a heavy load Wine has now and
// then failed one (the service's at a group's start, the 22nd of thirty test clients started
// together), so a failed start is tried twice more, and the system's reason is printed for each
// failed try. False when every try failed.
bool StartTestProcess(std::string commandLine, const std::string& folder, bool inheritHandles, DWORD flags,
                      STARTUPINFOA& startup, PROCESS_INFORMATION& started);
// The same started and left running, printing into outPath: its process, none when it could not start.
zv::UniqueHandle StartKvHostClient(const std::string& alias, const std::vector<std::string>& commands,
                                   const std::string& folder, const std::string& outPath);

// The log-on settings as Settings keeps them under the client key: "alice" with password "secret"
// on the test enterprise server, remembered, no log-on at start, client name "Desk"; a change of
// the same name takes a value's place.
[[nodiscard]] bool WriteStoredLogOn(const TextValues& changes = {});

// One of Settings' requests that the service answers through the shared block: posted to the
// service, then the wait (up to 30 s) for one more reply message at the stand-in. The block's
// text then; "(no reply)" when none came.
std::string SettingsRequest(HWND service, SettingsStandIn& standIn, const char* block, UINT request, LPARAM lParam,
                            UINT reply);

// Settings' log-on as "alice": the record into the block, ZVM_ATTEMPTLOGONMANUAL to the service,
// then the wait for a status other than "attempting". True when it said connected.
bool LogOnThroughBlock(void* block, HWND service, SettingsStandIn& standIn, const std::string& clientName,
                       const std::string& server = EnterpriseServerHost());

} // namespace zvtest
