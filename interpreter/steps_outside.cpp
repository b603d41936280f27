// Steps that talk to other programs and devices: DDE (a command to another program's DDE
// server), SOUND (play or stop a wave file), INTERNET (dial or hang up a dial-up entry) and
// RUPDATE (ask the running task service to update itself).
#include "base/fileio.h"
#include "base/textconv.h"
#include "interpreter/interpreter.h"
#include "interpreter/systemlinks.h"
#include "interpreter/systemsteps.h"

namespace zv {
namespace {

// RUPDATE's option flags (the wParam of ZVM_REMOTEUPDATE).
// ufFromPushedTask tells the service that a task the enterprise server pushed asks for the update.
enum : uint32_t { ufFromFile = 1, ufShowProgress = 4, ufRestart = 8, ufNoRestart = 32, ufFromPushedTask = 0x100 };

std::string Quoted(const std::string& text) { return "\"" + text + "\""; }

int DoDde(ZVTaskInterpreter& run, const std::string& params) {
    std::string rest = params;
    const std::string service = run.NextParam(rest);
    const std::string topic = run.NextParam(rest);
    const std::string command = run.NextParam(rest);
    // The fourth parameter (execute rather than request) is written by the step editor and
    // not read: the command always goes as an execute.
    switch (CurrentLink<DdeLink>().Execute(service, topic, command, [&run] { return run.IsTerminated(); })) {
    case DdeOutcome::Accepted: return rsGoOn;
    case DdeOutcome::Stopped: return rsStopped;
    case DdeOutcome::Refused: {
        const std::string text = "DDE command could not be passed to destination application " + service + ".";
        run.ReportStep("Task: " + run.TaskName() + " " + text, 30, 0);
        run.SetStatusText(text, stError);
        return rsFailed;
    }
    case DdeOutcome::Failed: break;
    }
    run.ReportStep("Task: " + run.TaskName() + " DDE command failed.", 30, 0);
    run.SetStatusText("Task's DDE step failed.", stError);
    return rsFailed;
}

// The parameter text "file",m: the file between the first character and the next double
// quote, the mode the character two places after that quote.
void SplitQuotedAndFlag(const std::string& params, std::string& text, std::string& flag) {
    const size_t close = params.size() > 1 ? params.find('"', 1) : std::string::npos;
    if (params.empty() || close == std::string::npos)
        throw StepError("The step's parameters " + Quoted(params) + " are not a quoted text and a flag.");
    text = params.substr(1, close - 1);
    flag = close + 2 < params.size() ? params.substr(close + 2) : std::string();
}

int DoSound(ZVTaskInterpreter& run, const std::string& params) {
    std::string file, flag;
    SplitQuotedAndFlag(params, file, flag);
    const int mode = StepParamToInt(flag.substr(0, 1));
    file = run.ExpandParam(file);
    if (mode != 2 && !FileExists(run.ResolvePath(file))) {
        const std::string text = "File " + Quoted(file) + " not found.";
        run.ReportStep(run.AtStep("Error") + ": " + text, 90, 0);
        run.SetStatusText(text, stError);
        return rsFailed;
    }
    SoundOutput& sound = CurrentLink<SoundOutput>();
    switch (mode) {
    case 0:
        if (sound.Play(run.ResolvePath(file), sndFileName | sndNoWait | sndAsync))
            return rsGoOn;
        break;
    case 1:
        if (sound.Play(run.ResolvePath(file), sndFileName | sndNoWait))
            return rsGoOn;
        break;
    case 2:
        if (sound.Play({}, sndPurge))
            return rsGoOn;
        return run.FailStep("The playing sound could not be stopped.");
    default: return run.FailStep("Unknown sound mode " + IntToStr(mode) + ".");
    }
    // Nothing to hear is no success: no sound device, or a file that is no wave sound.
    return run.FailStep("The sound " + Quoted(file) + " could not be played.");
}

int DoInternet(ZVTaskInterpreter& run, const std::string& params) {
    std::string entry, flag;
    SplitQuotedAndFlag(params, entry, flag);
    DialUpLink& dial = CurrentLink<DialUpLink>();
    const DialResult result = flag == "1" ? dial.Dial(entry) : dial.HangUp(entry);
    if (result.Ok)
        return rsGoOn;
    run.SetStatusText("Dial-up error: " + result.Message, stError);
    return rsFailed;
}

int RUpdateSyntaxError(ZVTaskInterpreter& run) {
    run.CriticalError("Syntax error.");
    run.SetStatusText("Syntax error", stError);
    return rsFailed;
}

int RUpdateFailed(ZVTaskInterpreter& run, const std::string& text) {
    run.CriticalError(text);
    run.SetStatusText(text, stError);
    return rsFailed;
}

int DoRUpdate(ZVTaskInterpreter& run, const std::string& params) {
    std::string rest = params;
    const auto source = StrToIntOpt(run.NextParam(rest));
    if (!source)
        return RUpdateSyntaxError(run);
    (void)run.NextParam(rest); // the FTP server: the update service knows its own
    const std::string path = run.ResolvePath(run.NextParam(rest));
    const auto progress = StrToIntOpt(run.NextParam(rest));
    const auto restart = StrToIntOpt(run.NextParam(rest));
    if (!progress || !restart)
        return RUpdateSyntaxError(run);
    std::string atomText;
    uint32_t flags = 0;
    if (*source == 0) {
        atomText = " ";
    } else if (*source == 1) {
        atomText = path;
        flags = ufFromFile;
        if (!FileExists(path)) {
            const std::string text = "Update file " + path + " not found  Net-Update cannot continue";
            run.CriticalError(text + ".");
            run.SetStatusText(text, stError);
            return rsFailed;
        }
    } else {
        return RUpdateFailed(run, "Unknown update source " + IntToStr(*source) +
                                      " (0 the update service, 1 an update file).  Net-Update cannot continue.");
    }
    flags |= *progress ? uint32_t{ufShowProgress} : 0u;
    flags |= *restart ? uint32_t{ufRestart} : uint32_t{ufNoRestart};
    flags |= run.Task().Pushed ? uint32_t{ufFromPushedTask} : 0u;
    switch (CurrentLink<ServiceWindowLink>().PostRemoteUpdate(flags, atomText)) {
    case UpdatePost::Posted: return rsGoOn;
    case UpdatePost::NoWindow:
        return RUpdateFailed(run, "The Zentrova Task Service is not running.  Net-Update cannot continue.");
    case UpdatePost::NoAtom: break;
    }
    return RUpdateFailed(run, "The update request could not be passed to the Zentrova Task Service.  Net-Update "
                              "cannot continue.");
}

const StepEntry OutsideEntries[] = {
    {"DDE", DoDde}, {"SOUND", DoSound}, {"INTERNET", DoInternet}, {"RUPDATE", DoRUpdate},
};

} // namespace

std::span<const StepEntry> OutsideSteps() { return OutsideEntries; }

} // namespace zv
