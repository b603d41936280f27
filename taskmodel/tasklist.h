#pragma once
// The tasks of one task list file, and the file itself: reader, writer, header, checksum,
// backup and the cross-process lock under which both programs change it.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "base/fileio.h"
#include "base/status.h"
#include "taskmodel/task.h"
#include "taskmodel/taskfilemutex.h"
#include "taskmodel/userprompt.h"

namespace zv {

class ZVTaskList;

// Status codes of the task list file operations.
enum TaskFileCode : int {
    tfOk = 0,
    tfUnreadableHeader = 1, // "Could not load task file."
    tfCorruptRecords = 2,   // "Could not read task file."
    tfConversion = 3,       // a number or date that does not convert
    tfCannotCreate = 4,
    tfChecksumRefused = 5,  // checksum mismatch and the offer was declined (or nobody was asked)
    tfWriteFailed = 6,
    tfLockTimedOut = 7,
    tfNoMutex = 8,
    tfChanging = 9, // the file did not read whole and is read again (never handed to a caller)
    tfCannotRead = 10, // the file is there but cannot be opened (another program holds it, no access)
};

// The longest list password the preferences dialog takes (its edit control's limit), and with it
// the longest header line this program writes: a longer header line makes the file damaged.
inline constexpr size_t MaxListPasswordLength = 32767;

// Marker kinds of the first line.
enum FileMarkerKind : int { fmTaskList = 0, fmSingleTask = 1, fmPackage = 2 };

// A task chosen in a list, by its name and how many tasks before it bear that name: a file another
// program wrote may give two tasks one name, and a reload keeps the tasks of a name in their order.
struct TaskRef {
    std::string Name;
    int Nth = 0;
    bool operator==(const TaskRef&) const = default;
    bool operator<(const TaskRef& other) const { return Name != other.Name ? Name < other.Name : Nth < other.Nth; }
};

// Holds the task file lock; unlocks on every path out of the scope that took it.
class TaskFileLock {
public:
    TaskFileLock() = default;
    TaskFileLock(const TaskFileLock&) = delete;
    TaskFileLock& operator=(const TaskFileLock&) = delete;
    TaskFileLock(TaskFileLock&& other) noexcept;
    TaskFileLock& operator=(TaskFileLock&& other) noexcept;
    ~TaskFileLock() { reset(); }

    explicit operator bool() const { return mutex_ != nullptr; }
    void reset();

private:
    friend class ZVTaskList;
    ZVTaskList* list_ = nullptr;
    std::unique_ptr<TaskFileMutex> mutex_;
};

class ZVTaskList {
public:
    ZVTaskList();
    explicit ZVTaskList(std::string fileName);
    ~ZVTaskList();
    ZVTaskList(const ZVTaskList&) = delete;
    ZVTaskList& operator=(const ZVTaskList&) = delete;

    ZVTask* First = nullptr;
    ZVTask* Last = nullptr;
    int FileVersion = -1;
    int Reserved16 = 1;
    bool Locked = false;
    std::string ListPassword; // coded
    int Count = 0;
    std::string FileName;
    bool PasswordProtected = false;
    unsigned LockTimeoutMs = 5000;

    // Asked when the checksum does not match: true blanks the step passwords and goes on,
    // false abandons the read (the program then ends). Without a handler the read is refused.
    std::function<bool()> OnChecksumMismatch;

    // The reads and writes of the file and its backup (a test's can fail a write part way).
    FileAccess* Files = &SystemFileAccess();

    // Runs the write of the file (its bytes put together, its backup) and answers whether it succeeded;
    // returns only once done, and nothing may change the tasks meanwhile (the write reads them). Without
    // a runner the list writes at once; the service writes on a thread of its own while its main thread answers.
    std::function<bool(const std::function<bool()>& write)> RunWrite;

    // Told what a read or save did beyond its result, for the program's log: the tasks kept where a
    // reload found no file or an empty one, the file written anew.
    std::function<void(const std::string&)> OnNotice;

    ZVTask* AddTask();
    ZVTask* GetTask(int index) const;
    // The first task of the name (names compare exactly), through an index of the names:
    // constant time on average, for a name the list holds and for one it does not. The index
    // follows every change of the list: added, deleted and read tasks, and names changed in
    // place (a task tells its list). The first search after a deletion, a clear or a change of
    // a name already indexed builds the index anew (time linear in the number of tasks).
    ZVTask* FindTask(const std::string& name) const;
    int IndexOfTask(const std::string& name) const;
    // A file another program wrote may hold a name more than once: the index holds every task.
    // The task that is the nth (from 0) of the name in list order, or null / -1.
    ZVTask* FindTask(const std::string& name, int nth) const;
    int IndexOfTask(const std::string& name, int nth) const;
    // How many tasks before this one bear its name: FindTask(task->Name, that) is the task. -1
    // when it is not a task of this list.
    int OrdinalOfTask(const ZVTask* task) const;
    // The task the reference names, or null; the reference of a task of this list (Nth -1 when
    // the task is not one of this list).
    ZVTask* FindTask(const TaskRef& ref) const { return FindTask(ref.Name, ref.Nth); }
    TaskRef RefOf(const ZVTask& task) const { return {task.Name, OrdinalOfTask(&task)}; }
    void DeleteTaskAt(int index);
    void DeleteTask(ZVTask* task);
    void Clear();
    static void CopyTask(const ZVTask& source, ZVTask& target, bool extracted);
    // Takes from `read`, a later read of this list's file with as many tasks, the values of the
    // tasks at `places` (each place once; the names there alike in both; every other task equal
    // in its values) and what it remembers of the file (FileIsAsWritten, the records the next save
    // copies). What this list held instead goes to `read`, to be freed with it: nothing is copied
    // or freed here. False, changing nothing, when `read` remembers no file, or another one, or
    // holds another number of tasks, or a place is outside the list or names another task.
    bool TakeReadTasks(ZVTaskList& read, const std::vector<int>& places);
    // The places at which the tasks of `read` differ in their values from this list's, told by
    // the fingerprints of the records both lists remember of the file they read or wrote, without
    // looking at a task: this list's record of each task is the one its values were last read
    // from or written as (no unsaved change since), and `read`'s records are those of its tasks.
    // Nothing when either list remembers no record of each of its tasks at its place, or another
    // file, or they hold another number of tasks: the caller then compares the tasks themselves.
    std::optional<std::vector<int>> PlacesDifferingFrom(const ZVTaskList& read) const;

    // 1 locked (mode 1), 0 locked (mode 0), -1 no mutex or an unknown mode, -2 timed out,
    // -3 the reload failed. Only on 1 or 0 is the lock held; the caller abandons its change
    // otherwise. `why` receives the reason.
    [[nodiscard]] int LockTaskFile(int mode, TaskFileLock& lock, Status* why = nullptr);
    // True while SaveTaskFile's write runs (inside RunWrite): the writer reads the tasks then, so
    // nothing may change them until it returns.
    bool Writing() const { return writing_; }
    void UnlockTaskFile(TaskFileLock& lock);

    // A failure carries the task file's name and the system's reason in its reason() (the message is
    // the fixed text a user is shown).
    Status SaveTaskFile();
    // True from a reload that found the file gone or empty while the list held the tasks it last
    // read from it or wrote to it, until a save writes them or a read takes a file: the tasks are
    // kept (never an empty list in their place) and the next save writes every one of them.
    bool FileWasLost() const { return fileLost_; }
    // For a writer that adds to the file through a list of its own: when the file is gone or holds
    // nothing while this list holds the tasks it last had from it, writes them anew first (under
    // the lock), so that the other list's save joins them rather than taking their place. Ok when
    // there was nothing to write.
    Status WriteAnewIfLost();
    // True after a save failed, until a save succeeds or the file is loaded anew: tasks hold
    // changes the file lacks. A reload by merging keeps such a change wherever the file still
    // holds the task's record as this list last read or wrote it; where the other program
    // changed that record meanwhile, its change is taken.
    bool HasUnsavedChanges() const { return unsaved_; }
    // The tasks were changed while the file could not even be locked or read (another program holds
    // it, its folder is gone): as after a failed save, reloads keep the changes until a save writes them.
    void KeepUnsavedChanges() {
        unsaved_ = true;
        ++changeCount_;
    }
    // Goes up with every change the list may have had: a save (written or not), KeepUnsavedChanges,
    // a read or reload that changed a task or the protection, a task added or deleted, a clear. A
    // value set in a task directly counts with the save or KeepUnsavedChanges that follows it.
    // While it stays and the file stays as this list last read or wrote it (FileIsAsWritten), a
    // reload would find nothing, and what was built from the tasks still holds.
    uint64_t ChangeCount() const { return changeCount_; }
    // True when the file on disk is still the one this list last read or wrote (size, time, header).
    bool FileIsAsWritten() const;
    // Copies the file to its backup name when it is a sound task list (header well formed,
    // checksum right) and would not put a list without tasks over a backup with tasks. After
    // a checksum mismatch was accepted this list never replaces the backup. The backup is
    // written from the bytes that were checked, as the file itself is (a new file that takes the
    // backup's place only when whole). Ok when copied or deliberately left; an error only when
    // the copy failed (the backup then stays as it was).
    [[nodiscard]] Status BackUpTaskFile();
    // What the last successful load, reload or read did to the tasks. A window that shows the
    // list touches no row when nothing changed, and only the rows of Changed while nothing was
    // rearranged.
    struct ReadChanges {
        bool Any = true;        // the tasks or the list's protection may differ from before the read
        bool Rearranged = true; // tasks were deleted or the list was read anew: every place may differ
        // With Rearranged false: the places of the tasks whose values changed and of the tasks
        // added at the end, in ascending order.
        std::vector<int> Changed;
    };
    const ReadChanges& LastReadChanges() const { return readChanges_; }

    // The reads of the file. A file that does not read whole (it cannot be opened, or its header,
    // records or checksum are damaged) is read again for a while, as another program may be
    // writing it just then: it counts as damaged, and the checksum question is asked, only when
    // the same bytes read twice or it stays so for SettleMs.
    Status LoadTaskFile();
    Status ReloadTaskFile(const std::string& unused = {});
    Status ReadTaskFile(bool merge);
    // LoadTaskFile under the task file lock, so that no write of the other program falls into the
    // read; a lock that is not had in time does not stop the read.
    Status LoadTaskFileLocked();
    unsigned SettleMs = 1000;

    static std::string ReadFirstLine(const std::string& fileName);
    static bool IsTaskListFile(const std::string& fileName);
    static bool HasFileMarker(const std::string& fileName, int kind);
    static int ReadFileVersion(const std::string& fileName, int kind = fmTaskList);
    static int ReadFileCrc(const std::string& fileName);
    static const char* MarkerOf(int kind);
    static std::string BackupFileName(const std::string& fileName);

    std::string BuildHeaderLine(const std::string& recordText, int kind) const;
    // The same line for a record text whose checksum is known.
    std::string HeaderLineWithCrc(uint16_t crc, int kind) const;
    void ReadHeaderProtection();
    std::string GetListPassword() const;
    void SetListPassword(const std::string& password);

    // Puts an empty quoted text in place of the password parameter of every log-on step.
    void InvalidateStepPasswords();
    static std::string BlankStepPassword(const std::string& step);
    // The step line as logs and status texts show it: the password of every step that
    // carries one (the log-on form of OS included) replaced by an empty quoted text.
    static std::string MaskStepPassword(const std::string& step);

    // The whole file as written by SaveTaskFile.
    std::string BuildFileText() const;
    // How many records the last save formatted anew rather than copied from the file as this
    // list last read or wrote it.
    size_t FormattedInLastSave() const { return formattedInLastSave_; }

    // --- the single-task file and the task package (taskpackage.cpp) ---
    // Messages go through the prompt when there is one; without one nothing is shown and
    // every question gets its default answer.

    // A single-task file ("__ZVTTSK__"): a new task, or null when it cannot be read. A
    // checksum mismatch is reported and the task still returned.
    std::unique_ptr<ZVTask> LoadTaskFromFile(const std::string& fileName, UserPrompt* prompt = nullptr);
    std::unique_ptr<ZVTask> ReadTaskFromFile(const std::string& fileName, int version, UserPrompt* prompt = nullptr);

    // Writes the task and its attached files as a package; true when it was written whole.
    // A missing attached file is asked about (default No: nothing written); Yes leaves that
    // file and its deployable out of the package. A failed export leaves no file behind.
    bool ExportTask(const std::string& fileName, const ZVTask& task, UserPrompt* prompt = nullptr);

    // Reads a package and writes its attached files to their deployables' remote paths
    // (constants expanded, completed when they name a folder). The new task belongs to no
    // list; each deployable's LocalPath is the file written on this machine, so a caller
    // copies it into its list as it is (CopyTask with extracted false: re-extracting would
    // point LocalPath back at the unexpanded target). `code` receives the ImportCode.
    // Messages only when showMessages is true.
    std::unique_ptr<ZVTask> ImportTask(const std::string& fileName, bool showMessages, int* code,
                                       UserPrompt* prompt = nullptr);

    // The target, completed with the source's file name when it names an existing folder.
    static std::string CompleteTargetPath(const std::string& target, const std::string& sourcePath);

private:
    // The file as this list last read or wrote it: its stamp and header line, the bytes, and
    // for each task the record that holds it, the fingerprint the task had then and the
    // record's checksum.
    struct FileImage {
        std::string FileName;
        FileStamp Stamp;
        std::string Header; // the first line, without its line end
        std::string Bytes;
        bool Sound = false;      // a task list whose header reads and whose checksum is right
        bool HoldsTasks = false; // at least one record
        struct Record {
            const ZVTask* Task;
            uint64_t Fingerprint;
            size_t Begin, End; // the record in Bytes, its separator line included
            uint16_t Crc;      // CRC-16 from 0 of the record's bytes
            bool Reusable;     // the bytes are what formatting the task gives
            size_t Lines;      // how many lines the record has
        };
        std::vector<Record> Records;
    };

    void Link();
    // The bytes SaveTaskFile writes, put together in `out` (whose memory is the file before
    // last's), and the image that remembers them.
    std::unique_ptr<FileImage> AssembleFile(std::string& out);
    // Reads the whole file into the list; the stamp, when the file did not change while it was
    // read, lets the list remember the bytes.
    // Unless settled, a file that does not read whole answers tfChanging and leaves everything as
    // it was (the bytes included), so that the caller reads again.
    Status ApplyFile(std::string&& bytes, bool merge, const std::optional<FileStamp>& stamp, bool settled = true);
    // Load: a file that cannot be opened or whose header does not read is refused. Reload: the
    // same, except that a missing file is made empty. Read: the header is not looked at.
    enum class ReadMode { Load, Reload, Read };
    // Reads the file until it reads whole or counts as damaged (see LoadTaskFile).
    Status ReadSettled(ReadMode mode, bool merge);
    // True when the file is byte for byte what this list last read or wrote and no task changed
    // since: a reload by merging would then change nothing.
    bool UnchangedSinceWritten() const;
    // Reads the file with the stamp it had throughout the read (none when it changed meanwhile).
    std::optional<std::string> ReadWholeFile(std::optional<FileStamp>& stamp) const;
    // The place of every task by its name. Tasks from indexed_ on were appended since it
    // was built (their names come after AddTask); a deletion, a clear, a read that drops or
    // reorders tasks, or a new name of an indexed task marks it stale.
    // An open table in one block of (hash of the name, place + 1) pairs, 0 marking a free slot:
    // building it for a large list allocates nothing per name, and a name is compared only with
    // tasks whose names had the same hash.
    friend class ZVTaskName;
    // A task of this list has a new name.
    void NameChanged(const ZVTaskName& name) const;
    int LookUpName(const std::string& name, int nth) const;
    // Brings the index up to date with the list.
    void RefreshNameIndex() const;
    void RebuildNameIndex() const;
    void IndexAppendedTasks() const;
    void InsertName(size_t hash, size_t place) const;
    mutable std::vector<std::pair<size_t, size_t>> nameSlots_;
    mutable size_t nameSlotsUsed_ = 0;
    mutable size_t indexed_ = 0;
    mutable bool nameIndexStale_ = true;
    std::vector<std::unique_ptr<ZVTask>> tasks_;
    std::unique_ptr<FileImage> written_;
    std::string spare_; // the bytes of the image before, whose memory the next save reuses
    bool writing_ = false; // inside RunWrite
    struct ReaderMemory;
    std::unique_ptr<ReaderMemory> readerMemory_;
    // Answers true, after keeping the tasks, when the read found the file gone or holding no task
    // while the list holds the tasks it last had from that file: the read then leaves the list as
    // it is.
    bool KeepTasksOfLostFile(const char* found);
    void Notice(const std::string& text) const;
    std::string tasksFrom_; // the file the tasks were last read from or written to
    bool fileLost_ = false;
    bool keepBackup_ = false;
    bool unsaved_ = false;
    uint64_t changeCount_ = 0;
    size_t formattedInLastSave_ = 0;
    ReadChanges readChanges_;
};

// Header line parts (the line without its line end): a marker of HeaderMarkerLength characters,
// then the version and the rest, "_"-separated.
inline constexpr size_t HeaderMarkerLength = 10;
int HeaderVersion(const std::string& line);
int HeaderCrc(const std::string& line);

} // namespace zv
