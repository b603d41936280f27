#include "guardedwrite/guardedwriter_win32.h"

#include <windows.h>

#include <algorithm>
#include <cstddef>
#include <cstdio>
#include <cwctype>
#include <optional>
#include <string_view>
#include <vector>

#include "base/fileio.h"
#include "base/ownfilenames.h"
#include "base/relativefiles_win32.h"
#include "base/widetext_win32.h"
#include "base/win32error_win32.h"

namespace zv {

namespace {

// Links on the way to a target's folder are followed by walking the real path they lead to anew;
// a way that keeps leading through links is given up.
constexpr int MostLinksOnTheWay = 8;

bool NotFound(DWORD error) { return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND; }
bool Taken(DWORD error) { return error == ERROR_ALREADY_EXISTS || error == ERROR_FILE_EXISTS; }
bool Busy(DWORD error) { return error == ERROR_ACCESS_DENIED || error == ERROR_SHARING_VIOLATION; }

// A path of the system's own as a drive and its folders: "C:\a\b" -> "C:", {"a", "b"}. None for
// anything but a path on a drive.
struct DrivePath {
    std::wstring Drive;
    std::vector<std::wstring> Parts;
};
std::optional<DrivePath> SplitDrivePath(const std::wstring& path) {
    if (path.size() < 3 || !iswalpha(path[0]) || path[1] != L':' || path[2] != L'\\')
        return std::nullopt;
    DrivePath split{path.substr(0, 2), {}};
    for (size_t start = 3; start < path.size();) {
        const size_t end = std::min(path.find(L'\\', start), path.size());
        if (end > start)
            split.Parts.push_back(path.substr(start, end - start));
        start = end + 1;
    }
    return split;
}

std::string Shown(const DrivePath& path, size_t parts) {
    std::wstring shown = path.Drive + L"\\";
    for (size_t i = 0; i < parts; ++i)
        shown += (i ? L"\\" : L"") + path.Parts[i];
    return AnsiFromWide(shown);
}

// The folders of a target, from its drive's root to its own folder, each held open.
struct TargetFolders {
    std::vector<UniqueHandle> Held;
    DiskIdentity Last; // of the last folder held
    std::string Refusal;
    std::string Failure;
    bool Reached = false; // every folder exists and is held; the last is the target's own
    HANDLE Folder() const { return Held.back().get(); }
};

// Opens, and with make makes, the folders of a target's folder one at a time, each by its name in
// the one before. Each name is checked before anything is opened or made under it, each folder once
// it is held. A link on the way is followed by starting again along the real path it leads to; the
// target's own folder may be none.
TargetFolders WalkTo(const TProtectedPlaces& places, const std::string& folder, bool make) {
    TargetFolders walk;
    std::optional<DrivePath> path = SplitDrivePath(WideFromAnsi(folder));
    if (!path) {
        walk.Refusal = "its folder is on no drive";
        return walk;
    }
    // No folder on the way takes a name the program makes for its own files: none is made so, and
    // none is taken for one of the user's.
    for (size_t i = 0; i < path->Parts.size(); ++i)
        if (IsOwnFileName(AnsiFromWide(path->Parts[i]))) {
            walk.Refusal = "its folder " + Shown(*path, i + 1) + " is named like a file Zentrova makes for itself";
            return walk;
        }
    for (int links = 0; links <= MostLinksOnTheWay; ++links) {
        walk.Held.clear();
        UniqueHandle root(CreateFileW((path->Drive + L"\\").c_str(),
                                      FILE_LIST_DIRECTORY | FILE_TRAVERSE | FILE_READ_ATTRIBUTES,
                                      FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                                      FILE_FLAG_BACKUP_SEMANTICS, nullptr));
        const auto rootFacts = root ? FactsOf(root.get()) : std::nullopt;
        if (!rootFacts) {
            walk.Failure = "the drive " + AnsiFromWide(path->Drive) + " cannot be opened: " +
                           SystemErrorMessage(GetLastError());
            return walk;
        }
        if (!(walk.Refusal = places.FolderRefusal(rootFacts->Id)).empty())
            return walk;
        walk.Held.push_back(std::move(root));
        walk.Last = rootFacts->Id;
        std::optional<DrivePath> detour;
        for (size_t i = 0; i < path->Parts.size() && !detour; ++i) {
            const std::wstring& name = path->Parts[i];
            const std::string shown = Shown(*path, i + 1);
            if (!(walk.Refusal = places.NameRefusal(walk.Last, AnsiFromWide(name))).empty())
                return walk;
            DWORD error = 0;
            UniqueHandle next = OpenInFolder(walk.Folder(), name, true, false, 0, error);
            if (!next && NotFound(error)) {
                if (!make)
                    return walk; // the rest is new: nothing in it is anybody's yet
                next = OpenInFolder(walk.Folder(), name, true, true, 0, error);
                if (!next && Taken(error))
                    next = OpenInFolder(walk.Folder(), name, true, false, 0, error);
            }
            if (!next) {
                walk.Failure = "the folder " + shown + " cannot be opened: " + SystemErrorMessage(error);
                return walk;
            }
            const auto facts = FactsOf(next.get());
            const auto entry = ListEntry(walk.Folder(), name, error);
            if (facts && IsTheListedEntry(*facts, entry)) {
                // By the name it has on the disk as well (a short name, another case).
                if (!(walk.Refusal = places.NameRefusal(walk.Last, AnsiFromWide(entry->Name))).empty() ||
                    !(walk.Refusal = places.FolderRefusal(facts->Id)).empty())
                    return walk;
                walk.Held.push_back(std::move(next));
                walk.Last = facts->Id;
                continue;
            }
            if (i + 1 == path->Parts.size()) {
                walk.Refusal = "its folder " + shown + " is a link or junction, or changed while it was checked";
                return walk;
            }
            // A link on the way: the walk starts again along the real path of the folder it leads to.
            const UniqueHandle followed = OpenInFolder(walk.Folder(), name, true, false, 0, error, true);
            detour = followed ? SplitDrivePath(FinalPathOf(followed.get())) : std::nullopt;
            if (!detour) {
                walk.Refusal = "the link " + shown + " on its way leads to no folder on a drive";
                return walk;
            }
            detour->Parts.insert(detour->Parts.end(), path->Parts.begin() + static_cast<std::ptrdiff_t>(i) + 1,
                                 path->Parts.end());
        }
        if (!detour) {
            walk.Reached = true;
            return walk;
        }
        path = std::move(detour);
    }
    walk.Refusal = "its way leads through more than " + std::to_string(MostLinksOnTheWay) + " links";
    return walk;
}

// What lies at the name in the held folder now, as far as a pushed file goes: why it may not be
// replaced (a protected file under another name, a folder), empty when it may or nothing is there.
std::string ExistingRefusal(const TProtectedPlaces& places, const TargetFolders& folders, const std::wstring& name,
                            bool& exists) {
    DWORD error = 0;
    const auto entry = ListEntry(folders.Folder(), name, error);
    exists = entry.has_value();
    if (!entry)
        return {};
    if (std::string why = places.NameRefusal(folders.Last, AnsiFromWide(entry->Name)); !why.empty())
        return why;
    if ((entry->Attributes & FILE_ATTRIBUTE_DIRECTORY) && !IsNameSurrogate(entry->Attributes, entry->ReparseTag))
        return "a folder has its name";
    // What it leads to when it is a link, and itself when it is not.
    const UniqueHandle file = OpenInFolder(folders.Folder(), name, false, false, FILE_READ_ATTRIBUTES, error, true);
    return file ? places.OpenedFileRefusal(file.get()) : std::string();
}

// A name of its own for the new file beside the target; the file is made only where no file has
// the name.
std::wstring StagedName(const std::wstring& name) {
    return WideFromAnsi(ExtractFileName(OwnSiblingPath(AnsiFromWide(name), OwnFileKind::Pushed, NewFileTag())));
}

PushedFileDisk& SystemDisk() {
    static PushedFileDisk disk;
    return disk;
}

// Writes the bytes at the file's position; `done` says how many the disk took. A write that takes
// nothing fails with the system's error set.
bool WriteAll(PushedFileDisk& disk, HANDLE file, std::string_view bytes, size_t& done) {
    for (done = 0; done < bytes.size();) {
        DWORD written = 0;
        const DWORD chunk = static_cast<DWORD>(std::min<size_t>(bytes.size() - done, 1u << 20));
        if (!disk.Write(file, bytes.data() + done, chunk, written))
            return false;
        if (written == 0) {
            SetLastError(ERROR_DISK_FULL);
            return false;
        }
        done += written;
    }
    return true;
}
bool WriteAll(PushedFileDisk& disk, HANDLE file, std::string_view bytes) {
    size_t done = 0;
    return WriteAll(disk, file, bytes, done);
}

bool MoveTo(HANDLE file, uint64_t offset) {
    LARGE_INTEGER at{};
    at.QuadPart = static_cast<LONGLONG>(offset);
    return SetFilePointerEx(file, at, nullptr, FILE_BEGIN) != 0;
}

bool CutAt(HANDLE file, uint64_t size) { return MoveTo(file, size) && SetEndOfFile(file); }

// The first `size` bytes of the open file.
std::optional<std::string> ReadStart(HANDLE file, size_t size) {
    std::string bytes(size, '\0');
    if (!MoveTo(file, 0))
        return std::nullopt;
    for (size_t done = 0; done < size;) {
        DWORD read = 0;
        const DWORD chunk = static_cast<DWORD>(std::min<size_t>(size - done, 1u << 20));
        if (!ReadFile(file, bytes.data() + done, chunk, &read, nullptr) || read == 0)
            return std::nullopt;
        done += read;
    }
    return bytes;
}

// Writes the bytes over the open file, which held `oldSize` bytes, so that a failure leaves it as it
// was: first the part of the new bytes beyond the old end (which takes all the room the file needs
// more; cut off again when it fails), then the rest over the old bytes, which are kept meanwhile and
// written back over what a failing write reached (room the file already had). Empty, or what failed.
std::string WriteOverKeeping(PushedFileDisk& disk, HANDLE file, const std::string& bytes, uint64_t oldSize) {
    const size_t covered = static_cast<size_t>(std::min<uint64_t>(oldSize, bytes.size()));
    const auto old = ReadStart(file, covered);
    if (!old)
        return "its old bytes cannot be read: " + SystemErrorMessage(GetLastError()) + " (the file is as it was)";
    // Whether the file holds its old bytes, and no more, whatever the writes back did: those fail as
    // well where the old bytes need room of their own (a sparse file's holes on a full disk).
    const auto asItWas = [&] {
        LARGE_INTEGER size{};
        if (!GetFileSizeEx(file, &size) || static_cast<uint64_t>(size.QuadPart) != oldSize)
            return false;
        const auto now = ReadStart(file, covered);
        return now && *now == *old;
    };
    const auto failed = [&](DWORD error, bool kept) {
        return SystemErrorMessage(error) + (kept || asItWas() ? " (the file is as it was)"
                                                              : " (the file could not be put back as it was)");
    };
    if (bytes.size() > covered) {
        if (!MoveTo(file, oldSize) || !WriteAll(disk, file, std::string_view(bytes).substr(covered))) {
            const DWORD error = GetLastError();
            return failed(error, CutAt(file, oldSize));
        }
    }
    size_t done = 0;
    if (!MoveTo(file, 0) || !WriteAll(disk, file, std::string_view(bytes).substr(0, covered), done) ||
        (bytes.size() < oldSize && !CutAt(file, bytes.size()))) {
        const DWORD error = GetLastError();
        // What the failed write may have reached, at most the next chunk, goes back to the old bytes.
        const size_t reached = std::min(covered, done + (1u << 20));
        const bool kept = MoveTo(file, 0) && WriteAll(disk, file, std::string_view(*old).substr(0, reached)) &&
                          CutAt(file, oldSize);
        return failed(error, kept);
    }
    if (!FlushFileBuffers(file))
        return SystemErrorMessage(GetLastError()) + " (the new bytes may not have reached the disk)";
    return {};
}

// Tries the step again while another program has the file open just then (up to two seconds).
template <typename Step> bool WhileBusy(Step step, DWORD& error) {
    const DWORD start = GetTickCount();
    while (!step(error)) {
        if (!Busy(error) || GetTickCount() - start >= 2000)
            return false;
        Sleep(10);
    }
    return true;
}

// Where the system renames into a held folder: the bytes go to a new file of a name of its own in
// the folder, which replaces the target in one step once it is whole, and once it is shown to be a
// file of its own in that folder.
PushedFileWrite WriteByRename(const TProtectedPlaces& places, const TargetFolders& folders, const std::wstring& name,
                              const std::string& bytes, PushedFileDisk& disk) {
    DWORD error = 0;
    std::wstring stagedName;
    UniqueHandle staged;
    for (int attempt = 0; attempt < 8 && !staged; ++attempt) {
        stagedName = StagedName(name);
        staged = OpenInFolder(folders.Folder(), stagedName, false, true, GENERIC_WRITE | DELETE | FILE_READ_ATTRIBUTES,
                              error);
        if (!staged && !Taken(error))
            break;
    }
    if (!staged)
        return {{}, "its new file cannot be made: " + SystemErrorMessage(error)};
    bool placed = false;
    // Removed through its handle unless it took the target's place.
    const auto drop = [&] {
        if (placed)
            return;
        FILE_DISPOSITION_INFO gone{};
        gone.DeleteFile = TRUE;
        SetFileInformationByHandle(staged.get(), FileDispositionInfo, &gone, sizeof gone);
    };
    if (!WriteAll(disk, staged.get(), bytes) || !FlushFileBuffers(staged.get())) {
        error = GetLastError();
        drop();
        return {{}, SystemErrorMessage(error)};
    }
    const auto facts = FactsOf(staged.get());
    if (!facts || facts->Links != 1 || !IsTheListedEntry(*facts, ListEntry(folders.Folder(), stagedName, error))) {
        drop();
        return {{}, "its new file is not where it was made"};
    }
    if (std::string why = places.OpenedFileRefusal(staged.get()); !why.empty()) {
        drop();
        return {why, {}};
    }
    bool exists = false;
    if (std::string why = ExistingRefusal(places, folders, name, exists); !why.empty()) {
        drop();
        return {why, {}};
    }
    placed = WhileBusy([&](DWORD& e) { return RenameInFolder(staged.get(), folders.Folder(), name, true, e); }, error);
    if (!placed) {
        drop();
        return {{}, SystemErrorMessage(error)};
    }
    return {};
}

// Where a rename goes by the folder's old path (Wine): the file is written through a handle opened
// by its name in the held folder, once it is shown to be the folder's own entry of that name, no
// link and no other name of another file. A new file is made where there is none (never over a name
// that is taken); an existing one is written over.
PushedFileWrite WriteInPlace(const TProtectedPlaces& places, const TargetFolders& folders, const std::wstring& name,
                             const std::string& bytes, PushedFileDisk& disk) {
    bool exists = false;
    if (std::string why = ExistingRefusal(places, folders, name, exists); !why.empty())
        return {why, {}};
    DWORD error = 0;
    UniqueHandle file;
    bool made = false;
    if (!exists) {
        file = OpenInFolder(folders.Folder(), name, false, true, GENERIC_WRITE | FILE_READ_ATTRIBUTES, error);
        made = static_cast<bool>(file);
        if (!file && !Taken(error))
            return {{}, SystemErrorMessage(error)};
    }
    if (!file &&
        !WhileBusy(
            [&](DWORD& e) {
                file = OpenInFolder(folders.Folder(), name, false, false, GENERIC_READ | GENERIC_WRITE, e);
                return static_cast<bool>(file);
            },
            error))
        return {{}, SystemErrorMessage(error)};
    const auto facts = FactsOf(file.get());
    if (!facts || !IsTheListedEntry(*facts, ListEntry(folders.Folder(), name, error)))
        return {"it is a link, or changed while it was checked", {}};
    if (facts->Links != 1)
        return {"the file has other names on the disk (hard links)", {}};
    // Judged as the very file that is open for the write, whatever name or link led to it.
    if (std::string why = places.OpenedFileRefusal(file.get()); !why.empty())
        return {why, {}};
    if (!made) {
        LARGE_INTEGER size{};
        if (!GetFileSizeEx(file.get(), &size))
            return {{}, SystemErrorMessage(GetLastError()) + " (the file is as it was)"};
        std::string failure = WriteOverKeeping(disk, file.get(), bytes, static_cast<uint64_t>(size.QuadPart));
        return {{}, std::move(failure)};
    }
    if (!WriteAll(disk, file.get(), bytes) || !FlushFileBuffers(file.get())) {
        error = GetLastError();
        // A new file cannot be removed safely here (a removal goes by its path): it stays, empty.
        CutAt(file.get(), 0);
        return {{}, SystemErrorMessage(error) + " (the new file stays, empty)"};
    }
    return {};
}

} // namespace

std::string WriteTargetRefusal(const TProtectedPlaces& places, const std::string& target) {
    if (std::string why = places.TargetRefusal(target); !why.empty())
        return why;
    const TargetFolders folders = WalkTo(places, FolderOfTarget(target), false);
    if (!folders.Refusal.empty() || !folders.Reached)
        return folders.Refusal;
    const std::wstring name = WideFromAnsi(ExtractFileName(target));
    if (std::string why = places.NameRefusal(folders.Last, AnsiFromWide(name)); !why.empty())
        return why;
    bool exists = false;
    return ExistingRefusal(places, folders, name, exists);
}

bool IsTheListedEntry(const HandleFacts& facts, const std::optional<ListedEntry>& entry) {
    return entry && !IsNameSurrogate(facts.Attributes, facts.ReparseTag) &&
           !IsNameSurrogate(entry->Attributes, entry->ReparseTag) &&
           (entry->FileId == 0 || entry->FileId == facts.Id.Index);
}

bool PushedFileDisk::Write(HANDLE file, const char* bytes, DWORD size, DWORD& written) {
    return WriteFile(file, bytes, size, &written, nullptr) != 0;
}

PushedFileWrite WritePushedFile(const TProtectedPlaces& places, const std::string& target, const std::string& bytes,
                                ReplaceBy way, PushedFileDisk* disk) {
    if (std::string why = places.TargetRefusal(target); !why.empty())
        return {why, {}};
    const TargetFolders folders = WalkTo(places, FolderOfTarget(target), true);
    if (!folders.Refusal.empty() || !folders.Failure.empty())
        return {folders.Refusal, folders.Failure};
    const std::wstring name = WideFromAnsi(ExtractFileName(target));
    if (std::string why = places.NameRefusal(folders.Last, AnsiFromWide(name)); !why.empty())
        return {why, {}};
    if (way == ReplaceBy::System)
        way = RenameFollowsTheHeldFolder() ? ReplaceBy::Renaming : ReplaceBy::WritingOver;
    PushedFileDisk& writes = disk ? *disk : SystemDisk();
    return way == ReplaceBy::Renaming ? WriteByRename(places, folders, name, bytes, writes)
                                      : WriteInPlace(places, folders, name, bytes, writes);
}

std::string WriteImportedAttachment(const std::string& target, const std::string& bytes) {
    std::string why;
    const auto resolved = ResolveTargetPath(target, why);
    if (!resolved)
        return why;
    const PushedFileWrite written = WritePushedFile(TProtectedPlaces::Own({}), *resolved, bytes);
    return written.Refusal.empty() ? written.Failure : written.Refusal;
}

} // namespace zv
