#pragma once
// Whole-file reads and writes. Paths are in the system code page.
#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace zv {

class StagedFile;

// The reads and writes of the whole-file functions below, behind an interface: the system's by
// default; a test's can make a write fail part way (a full disk) or let another program change a
// file between two calls, and then sees what the callers left behind.
class FileAccess {
public:
    virtual ~FileAccess() = default;
    virtual std::optional<std::string> ReadFileBytes(const std::string& path);
    // Appends the bytes to the staged file; false when the disk took less.
    [[nodiscard]] virtual bool Write(StagedFile& file, std::string_view bytes);
};
FileAccess& SystemFileAccess();

bool FileExists(const std::string& path);
// Size and last-write time of a file, to tell whether it changed since it was last seen.
struct FileStamp {
    int64_t Size = 0;
    int64_t Modified = 0; // in the system's own units
    bool operator==(const FileStamp&) const = default;
};
std::optional<FileStamp> GetFileStamp(const std::string& path);
// The first bytes of a file (at most maxBytes).
std::optional<std::string> ReadFileStart(const std::string& path, size_t maxBytes);
std::optional<std::string> ReadFileBytes(const std::string& path);
// Why a file that exists cannot be opened for reading just now, in words that can follow "could not
// be read: " ("another program holds it open", or the system's message); empty when it opens now.
std::string WhyFileCannotBeRead(const std::string& path);
// Why a write of `path` that has just failed on this thread failed, from the system's last error
// (read at once, before anything else runs on the thread), in words that can follow "could not be
// written: ": "the disk is full", "the disk or folder is read-only", "another program holds it
// open", "its folder does not exist", or the system's message.
std::string WhyWriteFailed(const std::string& path);
// Writes a new file beside the target and replaces the target with it in one step, so a crash or a
// full disk never leaves a truncated file. The new file is a staged file under a name of its own,
// "<target>.~zv<8 hex digits>.zvtmp" (or "~zv<8 hex digits>.zvtmp" in the target's folder where the
// longer name would not fit): made where no file is, so no file of anybody else's is ever opened or
// removed; where the system can, it goes with the handle when the program ends before the write
// is done. A target that another program holds open just then is waited for (up to two seconds)
// rather than counted as a failed write.
[[nodiscard]] bool WriteFileReplacing(const std::string& path, const std::string& bytes,
                                      FileAccess& files = SystemFileAccess());
// As WriteFileReplacing, and the file as it was before becomes `backup` (replacing it): the old
// file is linked under the backup's name rather than copied, so the bytes are not read and
// written again, and the file itself never goes missing. Where links cannot be made the old
// file is copied (as CopyFileOverwrite does). With no file at `path` yet, no backup is made.
[[nodiscard]] bool WriteFileKeepingBackup(const std::string& path, const std::string& bytes, const std::string& backup,
                                          FileAccess& files = SystemFileAccess());
// The bytes of `from` written to `to` as WriteFileReplacing writes them: `to` is replaced only by
// a whole copy.
[[nodiscard]] bool CopyFileOverwrite(const std::string& from, const std::string& to,
                                     FileAccess& files = SystemFileAccess());
[[nodiscard]] bool DeleteFileIfExists(const std::string& path);
// Creates an empty file when none exists; true when the file exists afterwards.
bool CreateEmptyFile(const std::string& path);

// The system clock in the units of FileStamp::Modified, and how many of them make a second.
int64_t FileClockNow();
int64_t FileClockTicksPerSecond();

// Which file a name leads to, whatever the name: its volume and its number there.
struct FileId {
    uint64_t Volume = 0;
    uint64_t Index = 0;
    bool operator==(const FileId&) const = default;
};

// A folder held open by its handle, for files made, looked up and renamed in it by their names
// (StagedFile::CreateIn, PutInPlaceIn): each name is taken in that very folder, wherever the folder
// went since it was opened and whatever lies at its old path now (where the system can: see
// RenamesFollowTheHeldFolder). On Windows it is held without delete sharing, so nobody renames or
// removes it through the system while it is held.
class HeldFolder {
public:
    HeldFolder() = default;
    HeldFolder(HeldFolder&& other) noexcept;
    HeldFolder& operator=(HeldFolder&& other) noexcept;
    HeldFolder(const HeldFolder&) = delete;
    HeldFolder& operator=(const HeldFolder&) = delete;
    ~HeldFolder();

    // The folder a path leads to now (empty: the current folder); empty when it cannot be opened.
    static HeldFolder Open(const std::string& folder);
    explicit operator bool() const { return handle_ != NoHandle; }
    // The path it was opened by, ending in a separator (or empty), as file paths are made of it.
    const std::string& Path() const { return path_; }
    // Its number on its volume; whether its path leads to this very folder now.
    std::optional<uint64_t> Index() const;
    bool AtItsPath() const;
    // The number of the file of that name in this folder (a link as itself); none when there is
    // none. No path is opened.
    std::optional<uint64_t> IndexOf(const std::string& name) const;
    // Whether a file of that name may be there: false only where the system says none is.
    bool MayHold(const std::string& name) const;
    intptr_t Handle() const { return handle_; }

private:
    static constexpr intptr_t NoHandle = -1;
    std::string path_;
    intptr_t handle_ = NoHandle;
};

// The full path the system makes of a path, as it stores what the path names: a relative one
// taken in the current folder, "." and ".." resolved and, on Windows, the trailing dots and blanks
// of its last part dropped. The path itself where it cannot be told (and elsewhere than Windows).
std::string SystemFullPath(const std::string& path);

// Whether a rename into a held folder lands in that folder wherever it is now: so on Windows and
// on Linux; Wine renames by the path the folder had when it was opened, so that a link put at that
// path since leads the rename elsewhere.
bool RenamesFollowTheHeldFolder();

// A file this program writes under a name of its own before it takes the place of another: made
// only where no file of that name exists (never opened over one, so never over another program's
// file or a second link to one), held open while it is written so that no other program can
// remove it (RemoveFileUnlessOpen), and put in place of its target through that same handle.
// Removed unless it took its target's place. A path longer than the system's plain form holds
// (MaxPlainPath) goes the long way, so such a file can lie in any folder that holds a file.
class StagedFile {
public:
    enum class Outcome { Made, NameTaken, Failed };
    StagedFile() = default;
    StagedFile(StagedFile&& other) noexcept;
    StagedFile& operator=(StagedFile&& other) noexcept;
    StagedFile(const StagedFile&) = delete;
    StagedFile& operator=(const StagedFile&) = delete;
    ~StagedFile() { Drop(); }

    // Makes the file; empty when it could not (`outcome` says whether the name was taken).
    static StagedFile Create(const std::string& path, Outcome* outcome = nullptr);
    // Makes the file by its name in the held folder (its path is the folder's path and the name).
    // It is removed through its handle and, where it is, by its name in that folder.
    static StagedFile CreateIn(const HeldFolder& folder, const std::string& name, Outcome* outcome = nullptr);
    // From now on the file goes as its handle closes, also when the program ends abruptly (where
    // the system can: on Windows), unless it takes its target's place first.
    void RemoveWithHandle();
    explicit operator bool() const { return handle_ != NoHandle; }
    const std::string& Path() const { return path_; }
    // Appends the bytes as the system takes them; false when it took less.
    [[nodiscard]] bool WriteBytes(std::string_view bytes);
    // Flushes what was written to the disk.
    [[nodiscard]] bool Flush();
    // Flushes the file to the disk (unless told not to) and puts it in place of `target` in one
    // step (a file there is replaced; one that another program holds open just then is waited for
    // up to two seconds). True when it took the target's place: the object then holds no file. On
    // failure the file stays this object's and the target as it was.
    [[nodiscard]] bool PutInPlaceOf(const std::string& target, bool flushFirst = true);
    // As PutInPlaceOf, for the file of that name in the held folder, renamed relative to it.
    [[nodiscard]] bool PutInPlaceIn(const HeldFolder& folder, const std::string& name, bool flushFirst = true) {
        return MoveInHeldFolder(folder, name, true, flushFirst) == Placed::Done;
    }
    // As PutInPlaceIn where no file is to be replaced, without a flush: the file takes the name in
    // the held folder only while no file has it (in one step). Taken when one has: the file then
    // stays this object's and that one as it was.
    enum class Placed { Done, Taken, Failed };
    [[nodiscard]] Placed PutInPlaceInIfFree(const HeldFolder& folder, const std::string& name) {
        return MoveInHeldFolder(folder, name, false, false);
    }
    // Empties, closes and removes the file now, through its handle: wherever it went meanwhile.
    void Drop();
    // Lets go of the file where it is, as an ordinary file (not for one marked by RemoveWithHandle).
    void Keep();
    std::optional<FileId> Id() const;
    // The two halves of Id(): the file's number on its volume, and the volume's. Under Wine the
    // volume's number costs milliseconds (Wine asks its mount manager, another process, each
    // time), the file's number a fraction of one.
    std::optional<uint64_t> Index() const;
    std::optional<uint64_t> Volume() const;

private:
    bool KeepOnceInPlace();
    // Both of the above: the file renamed relative to the held folder it was made in.
    Placed MoveInHeldFolder(const HeldFolder& folder, const std::string& name, bool replace, bool flushFirst);
    static constexpr intptr_t NoHandle = -1;
    std::string path_;
    intptr_t handle_ = NoHandle;
    bool removedWithHandle_ = false;
    intptr_t folder_ = NoHandle; // the held folder it was made in (not owned), or none
    std::string name_;           // its name there
};

// The number on its volume of the file the path leads to now (links followed), as
// StagedFile::Index gives it; none when nothing opens there.
std::optional<uint64_t> FileIndexAt(const std::string& path);

// The number on its volume of the file open as `file`, as FileIndexAt gives it; none when it
// cannot be told.
std::optional<uint64_t> OpenFileIndex(std::FILE* file);
// Cuts the file open as `file` to nothing, through that handle; false when it could not.
[[nodiscard]] bool CutOpenFile(std::FILE* file);

// A name of its own for a file that must not meet another's: a different value at every call,
// in this process and, with high likelihood, in any other.
uint32_t NewFileTag();

// The longest path (in characters) the system's plain form takes.
constexpr size_t MaxPlainPath = 259;
// The longest name of a file or folder (in characters).
constexpr size_t MaxFileName = 255;

// Removes the file unless a program has it open (a staged file under way); false when it stays.
bool RemoveFileUnlessOpen(const std::string& path);

// The files of a folder ("" for the current one; with or without its trailing separator) whose
// names end in `ending`, compared without case, with their last-write times.
struct FolderFile {
    std::string Name;
    int64_t Modified = 0; // as FileStamp::Modified
};
std::vector<FolderFile> FilesInFolder(const std::string& folder, std::string_view ending);

// A file this program holds alone while it has it open: no other program, nor another open of
// this one, takes it meanwhile (it is open to nobody else and locked: under Wine a program of
// another prefix may open it, but the lock, which Wine takes through the Unix system, keeps it
// out), and when the program ends, however it ends, the system lets go of it. So a file that can
// be taken over belongs to a program that has ended.
class HeldFile {
public:
    HeldFile() = default;
    HeldFile(HeldFile&& other) noexcept
        : path_(std::move(other.path_)), handle_(std::exchange(other.handle_, NoHandle)) {}
    HeldFile& operator=(HeldFile&& other) noexcept {
        if (this != &other) {
            Close();
            path_ = std::move(other.path_);
            handle_ = std::exchange(other.handle_, NoHandle);
        }
        return *this;
    }
    HeldFile(const HeldFile&) = delete;
    HeldFile& operator=(const HeldFile&) = delete;
    ~HeldFile() { Close(); }

    // Makes the file where no file is; empty when the name is taken or the folder takes no file.
    static HeldFile CreateNew(const std::string& path);
    // Opens a file no program holds; empty when one does or there is none.
    static HeldFile TakeOver(const std::string& path);
    explicit operator bool() const { return handle_ != NoHandle; }
    const std::string& Path() const { return path_; }
    [[nodiscard]] bool Append(std::string_view bytes);
    std::optional<std::string> ReadAll();
    // Cuts the file to nothing.
    [[nodiscard]] bool Clear();
    // Removes the file and lets go of it.
    void Remove();

private:
    static HeldFile Open(const std::string& path, bool createNew);
    void Close();
    static constexpr intptr_t NoHandle = -1;
    std::string path_;
    intptr_t handle_ = NoHandle;
};

// What RemoveRecordedFile found.
enum class RecordedFile { Removed, Gone, Another, InUse };
// Removes the file at `path` only when it is the file `id` names (without an id: an empty file)
// and no program has it open, through the handle it checked, never by the name again. A link at
// the path counts as itself, not as the file it leads to. `Another`: a file that is not the one
// recorded (left alone); `InUse`: a program has it open, or it could not be removed just now.
RecordedFile RemoveRecordedFile(const std::string& path, const std::optional<FileId>& id);

// "dir\name" -> "dir\" (with the separator); "name" -> "".
std::string ExtractFilePath(const std::string& path);
std::string ExtractFileName(const std::string& path);

} // namespace zv
