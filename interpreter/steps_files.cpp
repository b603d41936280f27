// File steps: CD (the run's own current folder), COPY, MOVE, RENAME and DELETE by wildcard,
// MAKEDIR and REMDIR. Relative paths resolve against the run's current folder.
#include "interpreter/fileops.h"
#include "interpreter/interpreter.h"
#include "interpreter/steptable.h"

namespace zv {
namespace {

// Each step takes its paths from NextParam and passes them through the run's ResolvePath, so
// relative names are taken against the folder CD last set. The file system comes from
// CurrentFileSystem; when there is none, every step fails with the same message. COPY, MOVE,
// RENAME and DELETE share WildcardStep, which hands the work to a clsFileIO2 held on the run for
// the length of the operation. CD, MAKEDIR and REMDIR call the file system directly.
FileSystemApi* FileSystemOrFail(ZVTaskInterpreter& run, int& result) {
    FileSystemApi* fs = CurrentFileSystem();
    // A null file system sets result to FailStep's outcome, and each caller returns that value
    // unchanged.
    result = fs ? rsGoOn : run.FailStep("File steps are not available in this version.");
    return fs;
}

int WildcardStep(ZVTaskInterpreter& run, const std::string& params, clsFileIO2::Operation op) {
    int result = rsGoOn;
    FileSystemApi* fs = FileSystemOrFail(run, result);
    if (!fs)
        return result;
    std::string rest = params;
    const std::string source = run.NextParam(rest);
    // DELETE takes no target parameter, but the empty target still goes through ResolvePath.
    const std::string target = op == clsFileIO2::Operation::Delete ? std::string() : run.NextParam(rest);
    // A wildcard pattern whose folder expanded to nothing is refused before it is resolved
    // against the current folder.
    if (std::string why = clsFileIO2::WildcardRefusal(op, source); !why.empty())
        return run.FailStep(why);
    // The operation sits on the run only while ProcessFiles works; the success path and the error
    // path both reset it.
    run.FileOperation = std::make_unique<clsFileIO2>(*fs);
    try {
        run.FileOperation->ProcessFiles(op, run.ResolvePath(source), run.ResolvePath(target));
    } catch (const FileOpError& e) {
        run.FileOperation.reset();
        // A nonzero code is turned into the system's text; a zero code uses the exception's own
        // message.
        return run.FailStep(e.Code ? run.ErrorText(e.Code) : e.Message);
    }
    run.FileOperation.reset();
    return rsGoOn;
}

int DoCopy(ZVTaskInterpreter& run, const std::string& p) { return WildcardStep(run, p, clsFileIO2::Operation::Copy); }
int DoMove(ZVTaskInterpreter& run, const std::string& p) { return WildcardStep(run, p, clsFileIO2::Operation::Move); }
// RENAME performs the same Move operation as MOVE.
int DoRename(ZVTaskInterpreter& run, const std::string& p) { return WildcardStep(run, p, clsFileIO2::Operation::Move); }
int DoDelete(ZVTaskInterpreter& run, const std::string& p) {
    return WildcardStep(run, p, clsFileIO2::Operation::Delete);
}

// CD and REMDIR failures: reported at level 30 with the system's message.
int FolderStepFailed(ZVTaskInterpreter& run, const char* what, uint32_t code) {
    const std::string message = std::string(what) + " command failed: " + run.ErrorText(code);
    run.ReportStep("Task: " + run.TaskName() + " " + message, 30, 0);
    run.SetStatusText(message, stError);
    return rsFailed;
}

int DoCd(ZVTaskInterpreter& run, const std::string& params) {
    int result = rsGoOn;
    FileSystemApi* fs = FileSystemOrFail(run, result);
    if (!fs)
        return result;
    std::string rest = params;
    const std::string folder = run.ResolvePath(run.NextParam(rest));
    bool isDir = false;
    // The step fails on an empty path, a path that does not exist, and one that is not a folder.
    // The code passed is 3 when the path is empty or isDir was set, otherwise 267.
    if (folder.empty() || !fs->Exists(folder, isDir) || !isDir)
        return FolderStepFailed(run, "Change Directory", isDir || folder.empty() ? 3 : 267);
    // The stored folder is the full path, so later relative paths do not depend on how CD was
    // written.
    run.SetCurrentDir(fs->FullPath(folder));
    return rsGoOn;
}

int DoMakeDir(ZVTaskInterpreter& run, const std::string& params) {
    int result = rsGoOn;
    FileSystemApi* fs = FileSystemOrFail(run, result);
    if (!fs)
        return result;
    std::string rest = params;
    // A failing CreateDir fails the step without setting a status text or writing a log entry.
    return fs->CreateDir(run.ResolvePath(run.NextParam(rest))) == 0 ? rsGoOn : rsFailed;
}

int DoRemDir(ZVTaskInterpreter& run, const std::string& params) {
    int result = rsGoOn;
    FileSystemApi* fs = FileSystemOrFail(run, result);
    if (!fs)
        return result;
    std::string rest = params;
    // A nonzero code from RemoveDir is reported with its system text at level 30.
    const uint32_t code = fs->RemoveDir(run.ResolvePath(run.NextParam(rest)));
    return code == 0 ? rsGoOn : FolderStepFailed(run, "Remove Directory", code);
}

const StepEntry FilesEntries[] = {
    {"CD", DoCd},         {"MOVE", DoMove},       {"RENAME", DoRename}, {"COPY", DoCopy},
    {"DELETE", DoDelete}, {"MAKEDIR", DoMakeDir}, {"REMDIR", DoRemDir},
};

} // namespace

std::span<const StepEntry> FileSteps() { return FilesEntries; }

} // namespace zv
