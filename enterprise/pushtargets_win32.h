#pragma once
// Where the files of a pushed package may go, and how they wait until the user has accepted them.
// A target is judged by what it is on the disk, not by how it is spelt: the program folder and the
// program's own files are refused also through another drive that shows the same folder (Wine's
// Z:, subst, a mapped drive), a folder link or junction, a short name, or letters in another case.
#include <windows.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "enterprise/pushtasks.h"
#include "enterprise/receivedfiles.h"

namespace zv {

// The target path of a pushed file as Windows will resolve it (push::CanonicalTargetPath, then
// the full path and the long form of every short name in the part that exists). None, with why
// set, when it is no plain file on a drive.
std::optional<std::string> ResolveTargetPath(const std::string& target, std::string& why);

// What an existing file or folder is: its volume and its file index there. Two paths with the
// same identity name one file, whatever drive, link or spelling each went through.
struct DiskIdentity {
    DWORD Volume = 0;
    uint64_t Index = 0;
    bool operator==(const DiskIdentity&) const = default;
};
struct DiskEntry {
    DiskIdentity Id;
    std::wstring FinalPath; // as the system names it once every link is followed, without "\\?\"
};
// None when nothing can be opened at that path.
std::optional<DiskEntry> OpenDiskEntry(const std::string& path);

// Whether two names of one folder name the same file, with the file system's case folding of
// every letter (not only a to z).
bool SameFileName(const std::string& a, const std::string& b);

// The places no pushed file may be written to: folders with everything in them, and single files,
// which need not exist yet (their folder and name then count).
class TProtectedPlaces {
public:
    TProtectedPlaces(const std::vector<std::string>& folders, const std::vector<std::string>& files);
    // The program folder; the task list file, its backup and the constants file.
    static TProtectedPlaces Own(const std::string& taskFileName);

    // Why a resolved target may not be written, empty when it may. Looked at on the disk as it is
    // now: call it again right before the write.
    std::string Refusal(const std::string& target) const;
    const push::ProtectedPaths& Paths() const { return paths_; }

private:
    struct Folder {
        std::string Shown;
        std::optional<DiskEntry> Entry;
    };
    struct File {
        std::string Shown;
        std::string Name;                     // its name in its folder, as on the disk when it exists
        std::optional<DiskIdentity> Id;       // when it exists
        std::optional<DiskIdentity> FolderId; // when its folder exists
    };
    push::ProtectedPaths paths_;
    std::vector<Folder> folders_;
    std::vector<File> files_;
};

// A private folder of the service in the temporary folder, where a pushed package's files wait
// until the user has accepted them: only this user and the system may open it or anything in it.
// Each file's fingerprint is kept, and a file is given back only with the bytes that were put
// there. The folder goes, with everything in it, at its end.
class TStagingFolder {
public:
    static constexpr const char* Prefix = "zvstage-";

    TStagingFolder();
    ~TStagingFolder();
    TStagingFolder(const TStagingFolder&) = delete;
    TStagingFolder& operator=(const TStagingFolder&) = delete;

    bool ok() const { return !path_.empty(); }
    const std::string& Path() const { return path_; }
    // Writes the bytes as the next file; false when it could not.
    [[nodiscard]] bool Add(const std::string& bytes);
    size_t Count() const { return files_.size(); }
    // The bytes of file j, none when it is gone or no longer holds what Add wrote.
    std::optional<std::string> Read(size_t j) const;

private:
    struct Staged {
        std::string Path;
        std::string Sha256;
    };
    std::string path_;
    std::vector<Staged> files_;
};

// Removes the staging folders in the temporary folder that a service which ended abruptly left
// (their process no longer runs); answers how many went.
size_t RemoveLeftoverStaging();

// The received package's bytes, read again and checked against the fingerprint its receive took:
// none, with why set, when the file is gone or its bytes changed since they arrived.
std::optional<std::string> ReadReceivedPackage(const ReceivedFile& file, std::string& why);

} // namespace zv
