#pragma once
// How a file named or placed by someone else (a pushed package, a package a macro imports) is
// written: where its check looked. The target's folders are opened one at a time from the drive's
// root, each by its name in the one before (not by a path) and held open, and each is checked as
// what it is on the disk: no protected folder, no protected name, and the target's own folder no
// link or junction. The file is then made and put in place in the folder that was checked, through
// the handle held, so that a folder swapped for a link at any moment takes nothing of it elsewhere.
#include <windows.h>

#include <optional>
#include <string>

#include "base/relativefiles_win32.h"
#include "guardedwrite/protectedplaces_win32.h"

namespace zv {

// Whether a handle opened by a name in a held folder is the very entry the folder lists under that
// name now (the entry listed, ListEntry), and neither is a link or junction: under Wine an open
// follows a link whatever it is asked, so the folder's own listing tells.
bool IsTheListedEntry(const HandleFacts& facts, const std::optional<ListedEntry>& entry);

// Why a resolved target may not be pushed, empty when it may: what TProtectedPlaces::TargetRefusal
// says of it, then its folders walked from the drive's root as the writer walks them. Nothing is
// made. Call the writer all the same: the disk may change before the write.
std::string WriteTargetRefusal(const TProtectedPlaces& places, const std::string& target);

struct PushedFileWrite {
    std::string Refusal; // why the target may not be written (nothing was)
    std::string Failure; // what failed while it was written
    bool ok() const { return Refusal.empty() && Failure.empty(); }
};

// How a file that is there is replaced: as the system here allows safely, or by one of the two
// ways (a test's choice).
enum class ReplaceBy { System, Renaming, WritingOver };

// The writes of a pushed file's bytes, behind an interface: the system's by default; a test's can
// make one fail part way, as a full disk does.
class PushedFileDisk {
public:
    virtual ~PushedFileDisk() = default;
    // As WriteFile at the file's position: false, with the system's error set, when it failed.
    [[nodiscard]] virtual bool Write(HANDLE file, const char* bytes, DWORD size, DWORD& written);
};

// Writes bytes to a resolved target: makes its missing folders one at a time, each checked before
// it is made and once it is held, and replaces the file only with a whole new one where the system
// can rename into a held folder (Windows). Where it cannot (Wine, which renames by the path the
// folder had when it was opened), the file is written through a handle opened in the held folder
// and checked to be a file of its own there: made new when there is none, else written over so
// that a write that fails (a full disk) leaves it as it was: the room the new bytes need beyond
// the old end is taken first, and the old bytes they cover are written back when a write fails.
[[nodiscard]] PushedFileWrite WritePushedFile(const TProtectedPlaces& places, const std::string& target,
                                              const std::string& bytes, ReplaceBy way = ReplaceBy::System,
                                              PushedFileDisk* disk = nullptr);

// Writes an attached file of a package the task service imports (a macro names the package, the
// package the target) as a pushed file is written: refused in the places that hold the program's
// own files (TProtectedPlaces::Own, the service's lists included), its folders made and checked one
// at a time. Empty when written, else the refusal or the failure.
std::string WriteImportedAttachment(const std::string& target, const std::string& bytes);

} // namespace zv
