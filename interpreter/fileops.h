#pragma once
// Wildcard file operations of the file steps (COPY, MOVE, RENAME, DELETE): target names by
// mask, a walk over the matched entries and folder trees that first plans every action and
// checks it, then carries it out, and the file system behind a small interface.
#include <cstdint>
#include <string>
#include <vector>

namespace zv {

struct FoundEntry {
    std::string Name;
    bool Directory = false;
    bool ReparsePoint = false; // a junction or symbolic link: never descended into
    bool ReadOnly = false;
};

// The calls answer 0 or the system's error code.
class FileSystemApi {
public:
    virtual ~FileSystemApi() = default;
    // The entries a pattern matches ("." and ".." included when the system lists them).
    virtual uint32_t FindEntries(const std::string& pattern, std::vector<FoundEntry>& out) = 0;
    // 0 when nothing is there; isDirectory tells what is.
    virtual bool Exists(const std::string& path, bool& isDirectory) = 0;
    virtual std::string FullPath(const std::string& path) = 0;
    virtual uint32_t CreateDir(const std::string& path) = 0;
    virtual uint32_t RemoveDir(const std::string& path) = 0;
    virtual uint32_t CopyOneFile(const std::string& from, const std::string& to) = 0;
    // Replaces an existing target; may copy across volumes.
    virtual uint32_t MoveOne(const std::string& from, const std::string& to) = 0;
    // Clears the read-only attribute first when asked.
    virtual uint32_t DeleteOneFile(const std::string& path, bool readOnly) = 0;
};

// The file system of this process (Windows); null where there is none to offer.
FileSystemApi* CurrentFileSystem();
void SetFileSystem(FileSystemApi* fs);

// The name a found entry gets from a target mask of literals, "*" and "?".
std::string ApplyFileMask(const std::string& name, const std::string& mask);
// "C:\a\*.txt" -> "C:\a\" and "*.txt": the folder part ends at the last "\" or ":".
void SplitFilePattern(const std::string& pattern, std::string& folder, std::string& mask);
bool HasWildcards(const std::string& text);
// An empty folder part or a drive root ("C:\", "C:", "\").
bool IsEmptyOrRootFolder(const std::string& folder);

// A failed operation: the system's error code, or 0 with a message of our own.
struct FileOpError {
    uint32_t Code = 0;
    std::string Message;
};

class clsFileIO2 {
public:
    enum class Operation { Copy, Move, Delete };
    explicit clsFileIO2(FileSystemApi& fs) : fs_(fs) {}

    // Each answers 1 or throws FileOpError; nothing is changed unless every check passed.
    int CopyFiles(const std::string& source, const std::string& target);
    int MoveFiles(const std::string& source, const std::string& target);
    int RenameFiles(const std::string& source, const std::string& target) { return MoveFiles(source, target); }
    int DeleteFiles(const std::string& source);
    int ProcessFiles(Operation op, const std::string& source, const std::string& target);
    // Why a wildcard DELETE or MOVE in an empty folder or a drive root is refused; empty when
    // the pattern is fine.
    static std::string WildcardRefusal(Operation op, const std::string& source);

private:
    struct Action {
        enum Kind { MakeDir, RemoveDir, CopyFile, MoveFile, DeleteFile } What;
        std::string From, To;
        bool ReadOnly = false;
    };
    // Answers how many entries the mask matched in the folder.
    size_t Plan(Operation op, const std::string& srcFolder, const std::string& srcMask, const std::string& dstFolder,
              const std::string& dstMask, bool top);
    bool IsInside(const std::string& inner, const std::string& outer);

    FileSystemApi& fs_;
    std::vector<Action> plan_;
};

} // namespace zv
