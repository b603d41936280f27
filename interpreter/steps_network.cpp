// Network steps: FTP sessions and transfers (FTPLOGIN ... FTPLOGOUT, FTPUPLOAD, FTPDOWNLOAD),
// mail (SMTP, SMTPEX, POP) and PING, on our internet kit. Every wait of the kit is bounded
// by a time-out and ends when the run is asked to end.
#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

#include "base/devicename.h"
#include "base/fileio.h"
#include "base/ownfilenames.h"
#include "base/textconv.h"
#include "inetkit/ftpclient.h"
#include "inetkit/mailclient.h"
#include "interpreter/fileops.h"
#include "interpreter/interpreter.h"
#include "interpreter/netplatform.h"
#include "interpreter/networksteps.h"
#include "interpreter/pingaction.h"
#include "interpreter/steptable.h"
#include "taskmodel/password.h"

namespace zv {

namespace {

using inet::NetError;

// The FTP state of one run.
class FtpRunState : public StepFamilyState {
public:
    std::unique_ptr<inet::FtpClient> Session;
    std::vector<std::string> Entries;
    bool EndOfTransfer = false;
    std::string TrailPath;
    int TrailOverwrite = 0;
    // The trail file judged at the latest path: its number on its volume, or refused.
    std::optional<uint64_t> TrailIndex;
    bool TrailRefused = false;
};

FtpRunState& FtpState(ZVTaskInterpreter& run) {
    if (!run.NetworkState)
        run.NetworkState = std::make_unique<FtpRunState>();
    return static_cast<FtpRunState&>(*run.NetworkState);
}

// Seconds from the environment variable ZENTROVA_NET_TIMEOUT (a stalled server fails the step
// after that long without progress); 60 unless set.
uint32_t NetTimeoutMs(ZVTaskInterpreter& run) {
    std::string value;
    if (run.Platform().GetEnvValue("ZENTROVA_NET_TIMEOUT", value))
        if (auto seconds = StrToIntOpt(value); seconds && *seconds > 0 && *seconds <= 3600)
            return static_cast<uint32_t>(*seconds) * 1000;
    return 60000;
}

inet::WaitPolicy RunWait(ZVTaskInterpreter& run) {
    inet::WaitPolicy wait;
    wait.TimeoutMs = NetTimeoutMs(run);
    wait.KeepGoing = [&run] { return !run.IsTerminated(); };
    return wait;
}

bool TrailOn(const FtpRunState& s) { return !s.TrailPath.empty() && s.TrailPath != "0"; }

struct TrailFileCloser {
    void operator()(std::FILE* f) const { std::fclose(f); }
};
using TrailFile = std::unique_ptr<std::FILE, TrailFileCloser>;

// Why the trail file may not be written at its path, empty when it may: a step names it, so it is
// held to the places a download may not write.
std::string TrailRefusal(ZVTaskInterpreter& run, const std::string& path) {
    if (IsOwnFileName(path))
        return "it is named like a file Zentrova makes for itself";
    return DownloadTargetRefusal(run.TaskFileName(), path);
}

// The trail file opened, never cut by its path: the place is judged, the file opened, the place
// judged again, and the path must still lead to the file opened. A file that is not there is made
// only where no file is, and removed again through its handle unless its place passes the check
// once it is there: a folder swapped for a link after the first look gets no file. Empty with
// `why` set when it may not be written; empty alone when it cannot be opened.
TrailFile OpenJudgedTrail(ZVTaskInterpreter& run, const std::string& path, std::string& why,
                          std::optional<uint64_t>& index) {
    if (why = TrailRefusal(run, path); !why.empty())
        return {};
    TrailFile file(std::fopen(path.c_str(), "r+"));
    if (!file) {
        StagedFile made = StagedFile::Create(path);
        if (!made)
            return {};
        if (why = TrailRefusal(run, path); !why.empty())
            return {}; // the file goes with its handle
        if (!made.Index() || FileIndexAt(path) != made.Index()) {
            why = "it was moved or replaced while it was opened";
            return {};
        }
        made.Keep();
        file.reset(std::fopen(path.c_str(), "r+"));
        if (!file)
            return {};
    }
    index = OpenFileIndex(file.get());
    if (why = TrailRefusal(run, path); !why.empty())
        return {};
    if (!index || FileIndexAt(path) != index) {
        why = "it was moved or replaced while it was opened";
        return {};
    }
    return file;
}

void RefuseTrail(ZVTaskInterpreter& run, FtpRunState& s, const std::string& why) {
    s.TrailRefused = true;
    s.TrailIndex.reset();
    run.ReportStep(run.AtStep("Warning") + ": The FTP trail file " + s.TrailPath + " is not written: " + why + ".",
                   90, 0);
}

void OpenTrailLog(ZVTaskInterpreter& run, FtpRunState& s) {
    s.TrailIndex.reset();
    s.TrailRefused = false;
    if (!TrailOn(s))
        return;
    std::string why;
    std::optional<uint64_t> index;
    const TrailFile file = OpenJudgedTrail(run, s.TrailPath, why, index);
    if (!why.empty())
        return RefuseTrail(run, s, why);
    // Overwriting empties the file through the handle that was judged.
    if (file && (s.TrailOverwrite == 0 || CutOpenFile(file.get())))
        s.TrailIndex = index;
}

// One trail line, written to the run's latest trail file (opened and closed for each line) when it
// is still the file that was judged; a file gone or replaced since is judged anew (and made only
// as OpenJudgedTrail makes it). Each line goes at the file's end.
void OnFtpTrail(ZVTaskInterpreter& run, FtpRunState& s, const std::string& message) {
    if (!TrailOn(s) || s.TrailRefused)
        return;
    TrailFile file(std::fopen(s.TrailPath.c_str(), "r+"));
    if (!file || !s.TrailIndex || OpenFileIndex(file.get()) != s.TrailIndex) {
        file.reset();
        std::string why;
        std::optional<uint64_t> index;
        file = OpenJudgedTrail(run, s.TrailPath, why, index);
        if (!why.empty())
            return RefuseTrail(run, s, why);
        if (!file)
            return;
        s.TrailIndex = index;
    }
    if (std::fseek(file.get(), 0, SEEK_END) == 0)
        std::fprintf(file.get(), "%s\n", message.c_str());
}

// A component as the three connecting steps make it: trail, account, port.
std::unique_ptr<inet::FtpClient> NewFtpClient(ZVTaskInterpreter& run, FtpRunState& s, const std::string& host,
                                              const std::string& user, const std::string& password,
                                              const std::string& port) {
    auto ftp = std::make_unique<inet::FtpClient>();
    OpenTrailLog(run, s);
    ftp->OnPITrail = [&run, &s](int, const std::string& m) { OnFtpTrail(run, s, m); };
    ftp->Wait = RunWait(run);
    ftp->User = user;
    ftp->Password = DecodePassword(password);
    ftp->RemoteHost = host;
    ftp->LocalFileRefusal = [&run](const std::string& local, const HeldFolder* folder) {
        return DownloadTargetRefusal(run.TaskFileName(), local, folder);
    };
    // A missing port parameter reads as 0: the default port, as an empty one.
    if (!port.empty() && port != "0") {
        const int n = StepParamToInt(port);
        if (n < 1 || n > 65535)
            throw NetError("The port " + port + " is not a port number.", inet::errBadArgument);
        ftp->RemotePort = static_cast<uint16_t>(n);
    }
    return ftp;
}

void ApplyTransferMode(inet::FtpClient& ftp, int mode) {
    switch (mode) {
    case 0: ftp.Mode = inet::TransferMode::Default; break;
    case 1: ftp.Mode = inet::TransferMode::Ascii; break;
    case 2: ftp.Mode = inet::TransferMode::Binary; break;
    default: break;
    }
}

// Session steps without a session fail with this text.
constexpr const char* NoSessionText = "No FTP session has been established using the FTPLOGIN command.";

inet::FtpClient* SessionOrFail(ZVTaskInterpreter& run, int& result) {
    FtpRunState& s = FtpState(run);
    if (s.Session)
        return s.Session.get();
    result = run.FailStep(NoSessionText);
    return nullptr;
}

// Reported at level 30 as "Task: <task> <what> failed:  <msg>", with the error text.
int KitFailed(ZVTaskInterpreter& run, const std::string& what, const std::string& errorText, const NetError& e) {
    run.ReportStep("Task: " + run.TaskName() + " " + what + " failed:  " + e.what(), 30, 0);
    run.SetStatusText(errorText + e.what(), stError);
    return rsFailed;
}

// --- remote names ---------------------------------------------------------------------

std::string LastSeparatorPart(const std::string& path, const char* separators) {
    const size_t at = path.find_last_of(separators);
    return at == std::string::npos ? std::string() : path.substr(0, at + 1);
}

// Case-insensitive match of a mask of literals and "*" ("?" is a literal).
bool MaskMatches(const std::string& name, const std::string& mask) {
    const std::string n = UpperCase(name), m = UpperCase(mask);
    size_t ni = 0, mi = 0, starMask = std::string::npos, starName = 0;
    while (ni < n.size()) {
        if (mi < m.size() && m[mi] == '*') {
            starMask = mi++;
            starName = ni;
        } else if (mi < m.size() && m[mi] == n[ni]) {
            ++mi;
            ++ni;
        } else if (starMask != std::string::npos) {
            mi = starMask + 1;
            ni = ++starName;
        } else {
            return false;
        }
    }
    while (mi < m.size() && m[mi] == '*')
        ++mi;
    return mi == m.size();
}

std::string WithoutTrailingDotsAndBlanks(std::string name) {
    while (!name.empty() && (name.back() == '.' || name.back() == ' '))
        name.pop_back();
    return name;
}

} // namespace

std::string RemoteDirOf(const std::string& path) {
    if (path.find('/') != std::string::npos)
        return LastSeparatorPart(path, "/");
    return LastSeparatorPart(path, "\\:");
}

std::string LocalNameFault(const std::string& name) {
    const auto refused = [](char c) {
        return static_cast<unsigned char>(c) < 32 || std::string_view("/\\:*?\"<>|").find(c) != std::string_view::npos;
    };
    if (name.empty() || std::any_of(name.begin(), name.end(), refused) || WithoutTrailingDotsAndBlanks(name).empty())
        return "The remote name '" + name + "' cannot be used as a local file name.";
    if (IsDeviceName(name))
        return "The remote name '" + name + "' names a device and cannot be used as a local file name.";
    return {};
}

namespace {
std::atomic<DownloadTargetCheck> downloadTargetCheck{nullptr};
} // namespace

void UseDownloadTargetCheck(DownloadTargetCheck check) { downloadTargetCheck.store(check); }

std::string DownloadTargetRefusal(const std::string& taskFile, const std::string& localFile,
                                  const HeldFolder* folder) {
    const DownloadTargetCheck check = downloadTargetCheck.load();
    return check ? check(taskFile, localFile, folder) : std::string();
}

std::string StoredNameKey(const std::string& path) { return UpperCase(WithoutTrailingDotsAndBlanks(path)); }

std::vector<std::string> FilterRemoteNames(const std::vector<std::string>& names, const std::string& pattern) {
    const std::string folder = RemoteDirOf(pattern);
    const std::string mask = pattern.substr(folder.size());
    std::vector<std::string> kept;
    for (const auto& name : names)
        if (mask == "*" || MaskMatches(name, mask))
            kept.push_back(name);
    return kept;
}

namespace {

// The remote entries a step works through: for a pattern with "*", the current remote folder
// becomes the pattern's folder and the matching names of its listing are addressed there;
// otherwise the parameter itself.
void BuildEntryList(ZVTaskInterpreter& run, FtpRunState& s, const std::string& pattern) {
    s.Entries.clear();
    if (pattern.find('*') == std::string::npos) {
        s.Entries.push_back(pattern);
        return;
    }
    inet::FtpClient& ftp = *s.Session;
    const std::string folder = RemoteDirOf(pattern);
    if (!folder.empty())
        ftp.ChangeDir(folder);
    std::vector<std::string> names;
    s.EndOfTransfer = false;
    ftp.OnDirList = [&names](const std::string& name) { names.push_back(name); };
    ftp.OnEndTransfer = [&s] { s.EndOfTransfer = true; };
    ftp.ListDirectory();
    ftp.OnDirList = nullptr;
    if (!s.EndOfTransfer || run.IsTerminated())
        throw NetError("The listing did not end.", inet::errProtocol);
    s.EndOfTransfer = false;
    // Inside the folder now: each name is addressed as it stands.
    s.Entries = FilterRemoteNames(names, pattern);
}

// --- FTP steps ------------------------------------------------------------------------

int DoFtpLogin(ZVTaskInterpreter& run, const std::string& params) {
    std::string rest = params;
    const std::string host = run.NextParam(rest);
    const std::string user = run.NextParam(rest);
    const std::string password = run.NextParam(rest);
    const std::string port = run.NextParam(rest);
    const std::string trail = run.NextParam(rest);
    const int overwrite = StepParamToInt(run.NextParam(rest));
    const std::string passiveText = run.NextParam(rest);
    bool passive = false;
    if (!passiveText.empty()) {
        if (auto n = StrToIntOpt(passiveText))
            passive = *n != 0;
        else
            run.ReportStep(run.AtStep("Warning") +
                               ": Syntax error at parameter 7.  Using default passive parameter.",
                           90, 0);
    }
    FtpRunState& s = FtpState(run);
    s.Session.reset();
    s.TrailPath = trail;
    s.TrailOverwrite = overwrite;
    try {
        s.Session = NewFtpClient(run, s, host, user, password, port);
        s.Session->Passive = passive;
        s.Session->Logon();
    } catch (const NetError& e) {
        run.SetStatusText(std::string("Server Login FAILED:") + e.what(), stError);
        return rsFailed;
    }
    run.SetStatusText("Logged on to FTP server.", stStatus);
    return rsGoOn;
}

int DoFtpLogout(ZVTaskInterpreter& run, const std::string&) {
    FtpRunState& s = FtpState(run);
    if (!s.Session)
        return rsGoOn;
    // A connection that a failed transfer already closed has nothing left to log off.
    if (s.Session->LoggedOn()) {
        try {
            s.Session->Logoff();
        } catch (const NetError& e) {
            run.SetStatusText(std::string("FTP Logout FAILED: ") + e.what(), stError);
            return rsFailed;
        }
    }
    s.Session.reset();
    run.SetStatusText("FTP Logout complete.", stStatus);
    return rsGoOn;
}

// One command on the open session; a failure fails the step with the step's name and reason.
template <class Command>
int OnSession(ZVTaskInterpreter& run, const char* step, const char* failure, Command command) {
    int result = rsGoOn;
    inet::FtpClient* ftp = SessionOrFail(run, result);
    if (!ftp)
        return result;
    try {
        command(*ftp);
    } catch (const NetError& e) {
        return KitFailed(run, step, failure, e);
    }
    return rsGoOn;
}

int DoFtpCd(ZVTaskInterpreter& run, const std::string& params) {
    return OnSession(run, "FTP Change Directory", "Could not change to the requested directory: ",
                     [&](inet::FtpClient& ftp) {
                         std::string rest = params;
                         ftp.ChangeDir(run.NextParam(rest));
                     });
}

int DoFtpRename(ZVTaskInterpreter& run, const std::string& params) {
    return OnSession(run, "FTP Rename", "Could not rename the requested file: ", [&](inet::FtpClient& ftp) {
        std::string rest = params;
        const std::string from = run.NextParam(rest);
        const std::string to = run.NextParam(rest);
        ftp.Rename(from, to);
    });
}

int DoFtpMakeDir(ZVTaskInterpreter& run, const std::string& params) {
    int result = rsGoOn;
    inet::FtpClient* ftp = SessionOrFail(run, result);
    if (!ftp)
        return result;
    std::string rest = params;
    const std::string folder = run.NextParam(rest);
    try {
        ftp->MakeDir(folder);
    } catch (const NetError& e) {
        // The run fails; the reason goes with it.
        run.SetStatusText(std::string("Could not create the requested directory: ") + e.what(), stError);
        return rsFailed;
    }
    return rsGoOn;
}

int DoFtpRemDir(ZVTaskInterpreter& run, const std::string& params) {
    return OnSession(run, "FTP Remove Directory", "Could not remove the requested directory: ",
                     [&](inet::FtpClient& ftp) {
                         std::string rest = params;
                         ftp.RemoveDir(run.NextParam(rest));
                     });
}

int DoFtpDelete(ZVTaskInterpreter& run, const std::string& params) {
    int result = rsGoOn;
    if (!SessionOrFail(run, result))
        return result;
    FtpRunState& s = FtpState(run);
    std::string rest = params;
    const std::string pattern = run.NextParam(rest);
    std::string entry;
    try {
        BuildEntryList(run, s, pattern);
        for (const std::string& e : s.Entries) {
            entry = e;
            s.Session->DeleteFile(e);
        }
    } catch (const NetError& e) {
        s.Entries.clear();
        run.SetStatusText("File: " + entry + ", FTP Error: " + e.what(), stError);
        return rsFailed;
    }
    s.Entries.clear();
    return rsGoOn;
}

int DoFtpUploadEx(ZVTaskInterpreter& run, const std::string& params) {
    int result = rsGoOn;
    inet::FtpClient* ftp = SessionOrFail(run, result);
    if (!ftp)
        return result;
    std::string rest = params;
    const std::string source = run.ResolvePath(run.NextParam(rest));
    const std::string target = run.NextParam(rest);
    const int mode = StepParamToInt(run.NextParam(rest));
    const size_t lastBackslash = source.rfind('\\');
    const bool isList = source.find('*') != std::string::npos &&
                        (lastBackslash == std::string::npos || lastBackslash + 1 < source.size());
    ApplyTransferMode(*ftp, mode);
    run.SetStatusText("Upload started.", stStatus);
    if (!isList) {
        try {
            ftp->Upload(source, target);
        } catch (const NetError& e) {
            run.ReportStep("Task: " + run.TaskName() + " FTP Upload failed:  " + e.what(), 30, 0);
            run.SetStatusText("Upload FAILED.", stError);
            return rsFailed;
        }
        run.SetStatusText("Upload complete.", stStatus);
        return rsGoOn;
    }
    FileSystemApi* fs = CurrentFileSystem();
    std::vector<FoundEntry> found;
    if (fs)
        (void)fs->FindEntries(source, found); // no match: nothing to upload
    const std::string folder = LastSeparatorPart(source, "\\:");
    const size_t targetCut = target.find_last_of("\\:");
    const std::string remoteFolder = targetCut == std::string::npos ? target : target.substr(targetCut + 1);
    bool anyFailed = false;
    for (const FoundEntry& entry : found) {
        // Folders that the pattern matches are not files to send.
        if (entry.Name == "." || entry.Name == ".." || entry.Directory)
            continue;
        if (run.IsTerminated())
            break;
        try {
            ftp->Upload(folder + entry.Name, remoteFolder + entry.Name);
        } catch (const NetError& e) {
            anyFailed = true;
            run.ReportStep("Task: " + run.TaskName() + " FTP Upload of " + folder + entry.Name + " failed:  " + e.what(),
                           30, 0);
            run.SetStatusText(std::string("FTP Error: ") + e.what() + ".", stError);
        }
    }
    if (anyFailed)
        return rsFailed; // the error text of the failed file stands
    run.SetStatusText("Upload complete.", stStatus);
    return rsGoOn;
}

int DoFtpDnloadEx(ZVTaskInterpreter& run, const std::string& params) {
    std::string rest = params;
    const std::string source = run.NextParam(rest);
    const std::string target = run.ResolvePath(run.NextParam(rest));
    const int mode = StepParamToInt(run.NextParam(rest));
    FtpRunState& s = FtpState(run);
    if (!s.Session) {
        run.SetStatusText("Download FAILED.  No FTP session has been established using the FTPLOGIN command.",
                          stError);
        return rsFailed;
    }
    inet::FtpClient& ftp = *s.Session;
    try {
        BuildEntryList(run, s, source);
    } catch (const NetError& e) {
        s.Entries.clear();
        run.ReportStep("Task: " + run.TaskName() + " FTP Download failed:  " + e.what(), 30, 0);
        run.SetStatusText("Download FAILED.", stError);
        return rsFailed;
    }
    ApplyTransferMode(ftp, mode);
    run.SetStatusText("Download started.", stStatus);

    // Every local name first: a server's name never leaves the target folder, and two remote
    // files never land on one local file; nothing is written unless all are fine.
    bool targetIsFolder = false;
    FileSystemApi* fs = CurrentFileSystem();
    if (fs && !target.empty())
        targetIsFolder = fs->Exists(target, targetIsFolder) && targetIsFolder;
    const std::string targetFolder = LastSeparatorPart(target, "\\:");
    const bool targetIsMask = target.substr(targetFolder.size()) == "*.*";
    std::vector<std::pair<std::string, std::string>> plan; // remote, local
    StoredNames locals;
    const bool listed = source.find('*') != std::string::npos;
    for (const std::string& entry : s.Entries) {
        const std::string dir = RemoteDirOf(entry);
        // A listed entry is the server's bare name, taken whole.
        const std::string name = listed ? entry : dir.empty() ? entry : entry.substr(dir.size());
        // A name that becomes the local file's name must be one Windows keeps as it is.
        if (targetIsFolder || targetIsMask) {
            if (const std::string fault = LocalNameFault(name); !fault.empty()) {
                s.Entries.clear();
                return run.FailStep(fault);
            }
        }
        std::string local;
        if (targetIsFolder)
            local = target + (target.back() == '\\' ? "" : "\\") + name;
        else
            local = targetIsMask ? targetFolder + name : target;
        // Compared as Windows stores them: "a.txt", "A.TXT" and "a.txt." are one file.
        if (!locals.Add(local)) {
            s.Entries.clear();
            return run.FailStep("Several remote files would be written to the same local file " + local + ".");
        }
        plan.emplace_back(entry, local);
    }
    bool anyFailed = false;
    s.EndOfTransfer = false;
    ftp.OnEndTransfer = [&s] { s.EndOfTransfer = true; };
    for (const auto& [remote, local] : plan) {
        if (run.IsTerminated())
            break;
        try {
            ftp.Download(remote, local);
            if (!s.EndOfTransfer)
                throw NetError("The transfer did not end.", inet::errProtocol);
            s.EndOfTransfer = false;
        } catch (const NetError& e) {
            anyFailed = true;
            run.ReportStep("Task: " + run.TaskName() + " FTP Download of " + remote + " failed:  " + e.what(), 30, 0);
            run.SetStatusText("File: " + remote + ", FTP Error: " + e.what(), stError);
        }
    }
    s.Entries.clear();
    if (anyFailed)
        return rsFailed;
    run.SetStatusText("Download complete.", stStatus);
    return rsGoOn;
}

// FTPUPLOAD and FTPDOWNLOAD: a connection of their own for one file.
int QuickTransfer(ZVTaskInterpreter& run, const std::string& params, bool upload) {
    std::string rest = params;
    const std::string host = run.NextParam(rest);
    const std::string user = run.NextParam(rest);
    const std::string password = run.NextParam(rest);
    const std::string port = run.NextParam(rest);
    const std::string localFile = run.ResolvePath(run.NextParam(rest));
    const std::string remoteFile = run.NextParam(rest);
    const std::string trail = run.NextParam(rest);
    const int overwrite = StepParamToInt(run.NextParam(rest));
    FtpRunState& s = FtpState(run);
    s.TrailPath = trail;
    s.TrailOverwrite = overwrite;
    try {
        auto ftp = NewFtpClient(run, s, host, user, password, port);
        if (upload)
            ftp->Upload(localFile, remoteFile);
        else
            ftp->Download(remoteFile, localFile);
        try {
            ftp->Logoff();
        } catch (const NetError&) {
            // The file has moved; the parting words do not matter.
        }
    } catch (const NetError& e) {
        return upload ? KitFailed(run, "FTP Quick Upload", "Could not upload the requested file: ", e)
                      : KitFailed(run, "FTP Quick Download", "Could not download the requested file: ", e);
    }
    return rsGoOn;
}

int DoFtpUpload(ZVTaskInterpreter& run, const std::string& params) { return QuickTransfer(run, params, true); }
int DoFtpDownload(ZVTaskInterpreter& run, const std::string& params) { return QuickTransfer(run, params, false); }

// --- mail -----------------------------------------------------------------------------

constexpr const char* MimeBoundary = "abcdfwefjsdvsdfg";

int MailFileMissing(ZVTaskInterpreter& run, const std::string& path) {
    run.SetStatusText("Could not locate mail file '" + path + "' to send.", stError);
    run.CriticalError("Could not locate mail file \"" + path + "\"");
    return rsFailed;
}

// The lines of a text file, each followed by CR LF.
std::string MailText(const std::string& bytes) {
    std::string text;
    for (const std::string& line : SplitLines(bytes))
        text += line + "\r\n";
    return text;
}

int DoSmtp(ZVTaskInterpreter& run, const std::string& params) {
    std::string rest = params;
    const std::string server = run.NextParam(rest);
    const std::string from = run.NextParam(rest);
    const std::string to = run.NextParam(rest);
    const std::string cc = run.NextParam(rest);
    const std::string subject = run.NextParam(rest);
    const std::string file = run.ResolvePath(run.NextParam(rest));
    const auto bytes = FileExists(file) ? ReadFileBytes(file) : std::nullopt;
    if (!bytes)
        return MailFileMissing(run, file);
    inet::SmtpClient smtp;
    smtp.Wait = RunWait(run);
    smtp.MailServer = server;
    smtp.From = from;
    smtp.To = to;
    if (!cc.empty())
        smtp.Cc = cc;
    smtp.Subject = subject;
    smtp.MessageText = MailText(*bytes);
    try {
        smtp.Send();
        smtp.Disconnect();
    } catch (const NetError& e) {
        run.SetStatusText(e.what(), stError);
        return rsFailed;
    }
    run.SetStatusText("Mail message sent. (Line " + run.StepNumber() + ")", stStatus);
    return rsGoOn;
}

// Removes the attachment package on every way out of the step.
struct PackageFile {
    std::string Path;
    ~PackageFile() {
        if (!Path.empty())
            std::remove(Path.c_str());
    }
};

int DoSmtpEx(ZVTaskInterpreter& run, const std::string& params) {
    std::string rest = params;
    const std::string server = run.NextParam(rest);
    const std::string from = run.NextParam(rest);
    const std::string to = run.NextParam(rest);
    const std::string cc = run.NextParam(rest);
    const std::string subject = run.NextParam(rest);
    const std::string bodyName = run.NextParam(rest);
    std::string attachment = run.NextParam(rest);
    // A missing last parameter reads as "0": no attachment.
    if (attachment == "0")
        attachment.clear();
    // The body file lies in the mail folder: its name names no other folder.
    if (bodyName.empty() || bodyName.find_first_of("\\/:") != std::string::npos || bodyName.find("..") != std::string::npos)
        return run.FailStep("The mail body file name '" + bodyName + "' must be a plain file name.",
                            "Critical Error at Step ");
    const std::string bodyPath = run.Platform().ProgramDir() + "SmtpMail\\" + bodyName;
    const auto bytes = FileExists(bodyPath) ? ReadFileBytes(bodyPath) : std::nullopt;
    if (!bytes)
        return MailFileMissing(run, bodyPath);
    const std::string body = run.ExpandReferences(MailText(*bytes));

    inet::SmtpClient smtp;
    smtp.Wait = RunWait(run);
    PackageFile package;
    try {
        smtp.MailServer = server;
        smtp.ResetHeaders();
        smtp.From = from;
        smtp.To = to;
        smtp.Subject = subject;
        smtp.Cc = cc;
        if (attachment.empty()) {
            smtp.MessageText = body;
        } else {
            const std::string attachmentPath = run.ResolvePath(attachment);
            const std::string name = inet::CleanHeaderValue(attachmentPath.substr(attachmentPath.find_last_of("\\:") + 1));
            smtp.OtherHeaders = std::string("MIME-Version: 1.0\r\n") +
                                "Content-Type: multipart/mixed; boundary=" + MimeBoundary + "\r\n";
            const std::string message = std::string("This is a multi-part message in MIME format.\r\n") + "--" +
                                        MimeBoundary + "\r\n\r\n" + body + "\r\n--" + MimeBoundary + "\r\n" +
                                        "Content-Type: application/octet-stream; name=" + name + "\r\n" +
                                        "Content-Transfer-Encoding: base64\r\n\r\n";
            const auto content = ReadFileBytes(attachmentPath);
            if (!content)
                throw NetError("Cannot open the attachment " + attachmentPath + ".", inet::errLocalFile);
            package.Path = MakeTempFile("zvt");
            if (package.Path.empty())
                throw NetError("No temporary file could be made for the attachment.", inet::errLocalFile);
            const std::string encoded = inet::Base64Encode(*content) + "--" + MimeBoundary + "--\r\n";
            if (!WriteFileReplacing(package.Path, encoded))
                throw NetError("Cannot write the attachment package " + package.Path + ".", inet::errLocalFile);
            smtp.AttachedFile = package.Path;
            smtp.MessageText = message;
        }
        smtp.Send();
        smtp.Disconnect();
    } catch (const NetError& e) {
        run.SetStatusText(e.what(), stError);
        return rsFailed;
    }
    return rsGoOn;
}

int DoPop(ZVTaskInterpreter& run, const std::string& params) {
    std::string rest = params;
    const std::string server = run.NextParam(rest);
    const std::string user = run.NextParam(rest);
    const std::string password = run.NextParam(rest);
    const int whenWaiting = StepParamToInt(run.NextParam(rest));
    const int whenNone = StepParamToInt(run.NextParam(rest));
    int result = rsGoOn;
    uint32_t count = 0;
    inet::PopClient pop;
    pop.Wait = RunWait(run);
    pop.MailServer = server;
    pop.User = user;
    pop.Password = DecodePassword(password);
    try {
        pop.Connect();
        count = pop.MessageCount; // the whole count: 65536 waiting messages are not none
    } catch (const NetError& e) {
        run.LogMessage(e.what(), 30);
        run.SetStatusText(std::string("Checking email failed: ") + e.what(), stError);
        result = rsFailed;
        count = 0;
    }
    pop.Disconnect();
    if ((count != 0 && whenWaiting == 0) || (count == 0 && whenNone == 0))
        return rsFailed;
    return result;
}

// --- PING -------------------------------------------------------------------------------

// Outcome 0 hands over to the task named, 1 stops the run with the text, anything else goes on.
int ApplyPingOutcome(ZVTaskInterpreter& run, int outcome, const std::string& task, const std::string& stopText) {
    if (outcome == 0) {
        run.RequestFollowUp(task);
        return rsStopped;
    }
    if (outcome == 1) {
        run.SetStatusText(stopText, stError);
        run.ReportStep(stopText, 20, 0);
        return rsStopped;
    }
    return rsGoOn;
}

int DoPing(ZVTaskInterpreter& run, const std::string& params) {
    std::string rest = params;
    const std::string host = run.NextParam(rest);
    int timeoutMs = StrToIntOpt(run.NextParam(rest)).value_or(1500);
    if (timeoutMs < 0)
        timeoutMs = 1500;
    const std::string variable = run.NextParam(rest);
    const auto onReply = StrToIntOpt(run.NextParam(rest));
    const std::string replyTask = run.NextParam(rest);
    const auto onNoReply = StrToIntOpt(run.NextParam(rest));
    const std::string noReplyTask = run.NextParam(rest);
    if (!onReply) {
        run.CriticalError("Invalid ping wait time specified.");
        run.SetStatusText("Invalid ping time specified", stError);
        return rsFailed;
    }
    if (!onNoReply) {
        run.CriticalError("Invalid action type.");
        run.SetStatusText("Invalid action type", stError);
        return rsFailed;
    }
    TZVPingAction ping;
    ping.Wait = RunWait(run);
    bool replied = false;
    try {
        replied = ping.Ping(host, timeoutMs);
    } catch (const ETZVPingAction& e) {
        if (e.Code == 2 || e.Code == inet::errHostNotFound)
            return ApplyPingOutcome(run, *onNoReply, noReplyTask,
                                    "Ping to " + host + " timed out.  Task has been stopped.");
        run.CriticalError("An error occured while pinging " + host + " - " + e.Text);
        run.SetStatusText("Error pinging " + host + " - " + e.Text, stError);
        return rsFailed;
    }
    if (!replied) {
        // No echo could be sent: no reply came, and that is no success.
        run.CriticalError("Could not create ping object.");
        run.SetStatusText("Could not create ping object.", stError);
        return rsFailed;
    }
    if (!variable.empty() && variable != "0") {
        NamedValue* v = FindNamedValue(run.Variables(), variable);
        if (!v) {
            const std::string text =
                "Could not set variable " + variable + " with ping response time.  Does variable exist?";
            run.SetStatusText(text, stError);
            run.ReportStep(text, 90, 0);
            return rsFailed;
        }
        v->Value = IntToStr(ping.RoundTrip);
    }
    return ApplyPingOutcome(run, *onReply, replyTask, "Received ping response from " + host + ".  Task has been stopped.");
}

const StepEntry NetworkEntries[] = {
    {"FTPLOGIN", DoFtpLogin},   {"FTPLOGOUT", DoFtpLogout},     {"FTPCD", DoFtpCd},
    {"FTPRENAME", DoFtpRename}, {"FTPDELETE", DoFtpDelete},     {"FTPMAKEDIR", DoFtpMakeDir},
    {"FTPREMDIR", DoFtpRemDir}, {"FTPUPLOADEX", DoFtpUploadEx}, {"FTPDNLOADEX", DoFtpDnloadEx},
    {"FTPUPLOAD", DoFtpUpload}, {"FTPDOWNLOAD", DoFtpDownload}, {"SMTP", DoSmtp},
    {"SMTPEX", DoSmtpEx},       {"POP", DoPop},                 {"PING", DoPing},
};

} // namespace

std::span<const StepEntry> NetworkSteps() { return NetworkEntries; }

} // namespace zv
