// Program and system steps: START a program, OPEN and PRINT a document, open a WEBSITE,
// OS (restart, shut down, stop the task service, log off, log on) and LOGIN.
#include "base/fileio.h"
#include "base/textconv.h"
#include "interpreter/desktop.h"
#include "interpreter/desktopsteps.h"
#include "interpreter/interpreter.h"

namespace zv {
namespace {

// ShellExecuteEx masks of the steps.
constexpr uint32_t OpenMask = 0x440, PrintMask = 0x7C0, WebsiteMask = 0x640;
// ExitWindowsEx flags: programs with unsaved work are never forced closed.
constexpr unsigned ewxLogoff = 0, ewxShutdown = 1, ewxReboot = 2, ewxForceIfHung = 0x10;

int Critical(ZVTaskInterpreter& run, const std::string& logText, const std::string& errorText) {
    run.LogMessage(run.AtStep("Critical Error") + ": " + logText, 90);
    run.SetStatusText(errorText, stError);
    return rsFailed;
}

int ShowValue(int code) {
    switch (code) {
    case 0: return 5; // SW_SHOW
    case 1: return 3; // SW_SHOWMAXIMIZED
    case 2: return 6; // SW_MINIMIZE
    default: return 0; // SW_HIDE
    }
}

int DoStart(ZVTaskInterpreter& run, const std::string& params) {
    std::string rest = params;
    const std::string command = run.NextParam(rest);
    const std::string arguments = run.NextParam(rest);
    const int show = StepParamToInt(run.NextParam(rest));
    std::string folder = run.NextParam(rest);
    bool waitForEnd = false, waitForIdle = false;
    if (!rest.empty())
        waitForEnd = StrToIntOpt(run.NextParam(rest)).value_or(0) != 0;
    if (!rest.empty())
        waitForIdle = StrToIntOpt(run.NextParam(rest)).value_or(0) != 0;
    if (folder.empty())
        folder = ExtractFilePath(command);
    if (!folder.empty() && folder.back() == '\\')
        folder.pop_back();
    Desktop& d = CurrentDesktop();
    if (d.StartProcess("\"" + command + "\" " + arguments, folder, ShowValue(show), waitForEnd, waitForIdle))
        return rsGoOn;
    const std::string error = run.ErrorText(d.LastError());
    return Critical(run, "Could not start process. " + error, "Could not start process: " + error);
}

int DoOpen(ZVTaskInterpreter& run, const std::string& params) {
    const std::string file = run.ExpandParam(StripEnclosing(params));
    const std::string folder = file.find('\\') != std::string::npos ? ExtractFilePath(file) : std::string();
    if (CurrentDesktop().RunShell("open", file, folder, OpenMask))
        return rsGoOn;
    run.CriticalError("Could not find the file specified.");
    run.SetStatusText("Could not find the file specified.", stError);
    return rsFailed;
}

int DoPrint(ZVTaskInterpreter& run, const std::string& params) {
    const std::string file = run.ExpandParam(StripEnclosing(params));
    Desktop& d = CurrentDesktop();
    if (d.RunShell("print", file, "", PrintMask))
        return rsGoOn;
    const std::string error = run.ErrorText(d.LastError());
    run.ReportStep("Task: " + run.TaskName() + " did not print the document " + params + " because the " + error, 30,
                   0);
    run.SetStatusText("Could not print document because the " + error, stError);
    return rsFailed;
}

int DoWebsite(ZVTaskInterpreter& run, const std::string& params) {
    std::string rest = params;
    const std::string address = run.NextParam(rest);
    Desktop& d = CurrentDesktop();
    if (d.RunShell("open", address, "", WebsiteMask))
        return rsGoOn;
    const std::string message = "Could not open the web site " + address + ": " + run.ErrorText(d.LastError());
    return Critical(run, message, message);
}

// A failed session call: which stage failed and the system's reason.
int SessionFailed(ZVTaskInterpreter& run, const SessionResult& result, const std::string& what) {
    const std::string error = run.ErrorText(result.Error);
    std::string message;
    switch (result.Failed) {
    case SessionResult::OpenToken: message = "Privileges for process adjustment denied: " + error; break;
    case SessionResult::AdjustPrivilege: message = "Could not adjust privileges: " + error; break;
    default: message = what + error; break;
    }
    return Critical(run, message, message);
}

int EndSystem(ZVTaskInterpreter& run, bool reboot) {
    SessionControl& session = CurrentSession();
    const SessionResult result = session.IsWindowsNT()
                                     ? session.ShutdownSystem(reboot, false)
                                     : session.EndSession((reboot ? ewxReboot : ewxShutdown) | ewxForceIfHung);
    if (result.Ok())
        return rsGoOn;
    return SessionFailed(run, result, reboot ? "Could not restart the computer: " : "Could not shut down Windows: ");
}

int DoOs(ZVTaskInterpreter& run, const std::string& params) {
    if (params == "Reboot Computer")
        return EndSystem(run, true);
    if (params == "Shutdown Windows")
        return EndSystem(run, false);
    if (params == "Shutdown Zentrova")
        return CurrentDesktop().PostKillService() ? rsGoOn : rsFailed;
    if (params == "Logout") {
        const SessionResult result = CurrentSession().EndSession(ewxLogoff | ewxForceIfHung);
        return result.Ok() ? rsGoOn : SessionFailed(run, result, "Could not log off: ");
    }
    if (params == "Login")
        return CurrentSession().TryLogon() ? rsGoOn : rsFailed;
    return rsGoOn;
}

int DoLogin(ZVTaskInterpreter& run, const std::string&) {
    const std::string text = run.AtStep("Warning") + ": Command is available only on Tarnholt Edition.";
    run.ReportStep(text, 90, 0);
    run.SetStatusText(text, stStatus);
    return rsGoOn;
}

const StepEntry ProgramsEntries[] = {
    {"START", DoStart}, {"OPEN", DoOpen}, {"PRINT", DoPrint}, {"WEBSITE", DoWebsite}, {"OS", DoOs}, {"LOGIN", DoLogin},
};

} // namespace

std::span<const StepEntry> ProgramSteps() { return ProgramsEntries; }

} // namespace zv
