#pragma once
// Files and folders reached by their names in a folder that is held open, not by paths: a name is
// looked up in that very folder, wherever the folder has gone since it was opened and whatever lies
// at its old path now. Through the system's own calls (a root folder in the object attributes of
// NtCreateFile and NtSetInformationFile, NtQueryDirectoryFile), which the Win32 functions offer only
// for paths.
#include <windows.h>

#include <cstdint>
#include <optional>
#include <string>

#include "base/handles_win32.h"

namespace zv {

// What an existing file or folder is: its volume and its file index there. Two paths with the
// same identity name one file, whatever drive, link or spelling each went through.
struct DiskIdentity {
    DWORD Volume = 0;
    uint64_t Index = 0;
    bool operator==(const DiskIdentity&) const = default;
};

// What an open handle shows of its file: identity, attributes, the number of names it has, and
// its reparse tag when it is a reparse point opened as itself.
struct HandleFacts {
    DiskIdentity Id;
    DWORD Attributes = 0;
    DWORD Links = 0;
    DWORD ReparseTag = 0;
};
// Without `volume` the volume's number is not asked (Id.Volume is 0): under Wine that question goes
// to another process and costs milliseconds, the others a fraction of one.
std::optional<HandleFacts> FactsOf(HANDLE handle, bool volume = true);

// Opens `name` (one name, no separator) in `folder`: an existing one, or with `create` only a new
// one (it fails where the name is taken, a link included). A link or junction at the name is opened
// as itself unless `follow`, where the system can (Windows; Wine follows it). A folder is opened
// for listing and without delete sharing: while it is held, nobody renames, moves or removes it
// through the system. `error` has the system's error code of a failure.
UniqueHandle OpenInFolder(HANDLE folder, const std::wstring& name, bool directory, bool create, ACCESS_MASK access,
                          DWORD& error, bool follow = false);
// The held folder itself, opened once more (for a listing of its own).
UniqueHandle ReopenFolder(HANDLE folder, DWORD& error);

// A name's entry as the folder lists it now: the name as stored, its attributes, its reparse tag
// (when the attributes say it has one) and its file index (0 where the file system gives none).
struct ListedEntry {
    std::wstring Name;
    DWORD Attributes = 0;
    DWORD ReparseTag = 0;
    uint64_t FileId = 0;
};
// None when the folder holds no such name (error 0) or could not be listed (error set).
std::optional<ListedEntry> ListEntry(HANDLE folder, const std::wstring& name, DWORD& error);

// Whether an entry or a handle's reparse point stands for another name: a link or a junction (any
// reparse point whose tag says so, and under Wine, which gives no tag, every one).
bool IsNameSurrogate(DWORD attributes, DWORD reparseTag);

// What a path shows without opening it (one look, no handle, under Wine no question to another
// process): its times, including when its entry last changed, its size and attributes. A file put
// at the path in place of another, or a folder in place of another, shows other facts. None when
// nothing is there.
struct PathStamp {
    int64_t Created = 0, Written = 0, Changed = 0, Size = 0;
    DWORD Attributes = 0;
    bool operator==(const PathStamp&) const = default;
};
std::optional<PathStamp> StampAt(const std::string& fullPath);

// Gives the open file the name `name` in the held folder, replacing a file of that name with
// `replace`. Needs the file opened with delete access.
[[nodiscard]] bool RenameInFolder(HANDLE file, HANDLE folder, const std::wstring& name, bool replace, DWORD& error);

// Whether a rename into a held folder lands in that folder wherever it is now. So on Windows; Wine
// goes by the path the folder had when it was opened, so that a link put at that path since leads
// the rename elsewhere.
bool RenameFollowsTheHeldFolder();

} // namespace zv
