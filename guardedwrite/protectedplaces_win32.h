#pragma once
// The files Zentrova never writes for someone else: whatever a server, a package, a macro or a
// script names as the file to write, the program folder with the files beside the program, the
// constants, the task lists with their backups and the names they are written through, and every
// name the program makes for itself are refused. A target is judged by what it is on the disk, not
// by how it is spelt: the program folder and the program's own files are refused also through
// another drive that shows the same folder (Wine's Z:, subst, a mapped drive), a folder link or
// junction, a short name, or letters in another case. Pushed files and downloads ask it alike; how
// such a file is then written is guardedwrite/guardedwriter_win32.h.
#include <windows.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "base/fileio.h"
#include "base/relativefiles_win32.h"
#include "guardedwrite/targetpath.h"

namespace zv {

// A target path another party names (a pushed file, a download's local file) as Windows will
// resolve it (CanonicalTargetPath, then the full path and the long form of every short name in the
// part that exists). None, with why set, when it is no plain file on a drive.
std::optional<std::string> ResolveTargetPath(const std::string& target, std::string& why);

struct DiskEntry {
    DiskIdentity Id;
    std::wstring FinalPath; // as the system names it once every link is followed, without "\\?\"
};
// None when nothing can be opened at that path.
std::optional<DiskEntry> OpenDiskEntry(const std::string& path);
// The path the system gives an open file or folder, every link followed, without "\\?\"; empty
// when it gives none.
std::wstring FinalPathOf(HANDLE handle);

// The folder of a resolved target: "C:\\a\\b.txt" -> "C:\\a", "C:\\b.txt" -> "C:\\".
std::string FolderOfTarget(const std::string& target);

// Whether two names of one folder name the same file, with the file system's case folding of
// every letter (not only a to z).
bool SameFileName(const std::string& a, const std::string& b);

// The places no pushed or downloaded file may be written to: folders with everything in them, and
// single files, which need not exist yet (their folder and name then count). A file is written
// through names of its own beside it (its staged copy, the link that makes the old file a backup):
// those names are the file's as well. Every file that lies in a protected folder when the places are
// taken is known by its identity too, so that it is refused under any name or link elsewhere.
class TProtectedPlaces {
public:
    TProtectedPlaces(const std::vector<std::string>& folders, const std::vector<std::string>& files);
    // The program folder; the constants file; the given task list file, every list the task
    // service keeps (base/ownplaces) and the backup of each.
    static TProtectedPlaces Own(const std::string& taskFileName);

    const ProtectedPaths& Paths() const { return paths_; }
    // Why a folder may not take a pushed file, by what it is: a protected folder. Empty when it may.
    std::string FolderRefusal(const DiskIdentity& folder) const;
    // Why a name in a folder may not be written: a protected file's own name or one it is written
    // through, in that file's folder. Empty when it may.
    std::string NameRefusal(const DiskIdentity& folder, const std::string& name) const;
    // Why an existing file may not be replaced: it is a protected file or one of a protected folder
    // (under another name, a hard link, a link that leads to it). Empty when it may.
    std::string FileRefusal(const DiskIdentity& file) const;
    // How far a protected folder reaches: a pushed file may go nowhere inside it; a download may
    // not write the files beside the program, and may write into folders below it.
    enum class Reach { WithSubfolders, FolderOnly };
    // Why the file or folder open at the handle may not be written: what FileRefusal says of it, or
    // the folder it really lies in (every link followed) is a protected folder or, with
    // WithSubfolders, lies in one, or its real name is a protected one there. Empty when it may.
    std::string OpenedFileRefusal(HANDLE opened, Reach reach = Reach::WithSubfolders) const;
    // Why a file may not be written at the path, judged on what is open there now, whatever name or
    // link leads to it: one of the names the program makes for itself, a protected place as spelt,
    // a folder that is a protected folder (or lies in one), a protected name in its folder, or a file
    // there that OpenedFileRefusal refuses. Empty when it may. Pushes and downloads ask it alike.
    std::string TargetRefusal(const std::string& target, Reach reach = Reach::WithSubfolders) const;

    // What a judgement of a target saw, so that a later look can tell whether the path still leads
    // to the same things: the folder the target's path led to and the file there (when one was), the
    // file's real path, each as the judgement took it. Taken only where the file, if any, really lay
    // in that folder (no link led elsewhere).
    struct Seen {
        std::string FolderPath, Path;
        DiskIdentity Folder;
        std::optional<DiskIdentity> File;
        std::wstring FileRealPath;
    };
    // TargetRefusal, and where the target may be written, what it saw in `seen` (none when the
    // judgement cannot be repeated by identity alone). Given the folder the writer holds open for
    // the target, that very folder is judged as the target's folder, not whatever its path leads to
    // at the moment of the look: the writer then makes sure the path leads to it.
    std::string TargetRefusal(const std::string& target, Reach reach, std::optional<Seen>& seen,
                              HANDLE heldFolder = nullptr) const;
    // Whether the paths a judgement saw lead to the very folder and file (or still to no file) it saw:
    // then the judgement stands as long as these places are the same.
    bool StillAsSeen(const Seen& seen) const;

private:
    // What the open file or folder is, as far as a judgement needs: its volume's number is asked
    // only when its number on the volume is one of a protected place's (otherwise it matches none
    // whatever its volume), so that judging an ordinary file asks no other process.
    // A path, where the handle was opened by one, lets a volume's number told for it stand for a few
    // seconds (see JudgedFacts).
    std::optional<HandleFacts> JudgedFacts(HANDLE opened, const std::string& path = {}) const;
    bool IsProtectedIdentity(const DiskIdentity& id) const;
    // OpenedFileRefusal of a file of that identity and real path; where its real folder is the
    // known folder's path, that folder's identity stands for it.
    struct KnownFolder {
        std::string Path;
        DiskIdentity Id;
    };
    std::string RefusalOfWhatLiesAt(const DiskIdentity& id, const std::wstring& realPath, Reach reach,
                                    const KnownFolder* known = nullptr) const;
    std::optional<DiskIdentity> JudgedIdentityAt(const std::string& path) const;
    struct Folder {
        std::string Shown;
        std::optional<DiskIdentity> Id;
    };
    struct File {
        std::string Shown;
        std::string Name;                     // its name in its folder, as on the disk when it exists
        std::optional<DiskIdentity> Id;       // when it exists
        std::optional<DiskIdentity> FolderId; // when its folder exists
    };
    ProtectedPaths paths_;
    std::vector<Folder> folders_;
    std::vector<File> files_;
    std::vector<File> folderFiles_; // the files of the protected folders, by identity
    std::vector<uint64_t> indexes_; // the numbers on their volumes of every identity above, sorted
};

// Why a target's name may not be written: it is one of the names this program makes for itself
// (base/ownfilenames), in any form and case. Empty when it may.
std::string OwnNameRefusal(const std::string& target);

// Whether a name is one through which a file of the given name is written: its staged copy
// ("<name>.~zv<8 hex>.zvtmp", or "<name>.zvtmp" as older versions named it) or the link that makes
// it a backup ("<name>.~zv<8 hex>.zvlink", or "<name>.zvlink"), letters in any case.
bool IsNameWrittenThrough(const std::string& name, const std::string& fileName);

// Why a download may not write the local file, empty when it may: TargetRefusal of the places the
// run's task list (taskFile, empty for a run of no list), the service's own lists and the program
// folder hold, within the program folder itself only. The places are taken again only when the
// program folder, a list or a list's backup is another file or folder than when they were taken
// (a save of the list replaces its file), told by their numbers on their volumes: a download, or
// the record of part files, written into one of those folders takes nothing again. Given the folder
// the download holds open to write in (`folder`), that folder is the one judged. The task service
// gives it to its network steps.
std::string OwnFileDownloadRefusal(const std::string& taskFile, const std::string& localFile,
                                   const HeldFolder* folder = nullptr);

} // namespace zv
