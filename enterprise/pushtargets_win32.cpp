#include "enterprise/pushtargets_win32.h"

#include <algorithm>
#include <chrono>
#include <map>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>
#include <cstdio>
#include <cwctype>
#include <string>
#include <string_view>

#include "base/devicename.h"
#include "base/fileio.h"
#include "base/handles_win32.h"
#include "base/relativefiles_win32.h"
#include "base/ownfilenames.h"
#include "base/ownplaces.h"
#include "base/usersecurity_win32.h"
#include "base/widetext_win32.h"
#include "base/win32error_win32.h"
#include "enterprise/selfupdate.h"
#include "taskmodel/constants.h"
#include "taskmodel/programfolder.h"
#include "taskmodel/tasklist.h"

namespace zv {

namespace {

// The folder as the file system names it, without its trailing separator.
std::string TargetFolderWithoutSeparator(std::string folder) {
    while (folder.size() > 3 && (folder.back() == '\\' || folder.back() == '/'))
        folder.pop_back();
    return folder;
}

// When a process started, in the system's file time; none when it cannot be told (it has ended).
std::optional<uint64_t> ProcessStart(DWORD process) {
    const UniqueHandle handle(OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, process));
    DWORD code = 0;
    FILETIME created{}, exited{}, kernel{}, user{};
    if (!handle || !GetExitCodeProcess(handle.get(), &code) || code != STILL_ACTIVE ||
        !GetProcessTimes(handle.get(), &created, &exited, &kernel, &user))
        return std::nullopt;
    return (static_cast<uint64_t>(created.dwHighDateTime) << 32) | created.dwLowDateTime;
}

// A running process told apart from every other that had or will have its number: "<number>.<the
// time it started, 16 hex digits>".
std::string ProcessMark(DWORD process) {
    char start[17] = "";
    std::snprintf(start, sizeof start, "%016llx",
                  static_cast<unsigned long long>(ProcessStart(process).value_or(0)));
    return std::to_string(process) + "." + start;
}

// The mark a staging folder holds while its service uses it: a folder without it, or whose mark
// does not name that very folder, is none of ours.
constexpr const char* StagingMarkName = TStagingFolder::MarkName;

// The files a staging folder holds: "<n>.part".
bool IsStagedFileName(const std::wstring& name) {
    const size_t dot = name.size() >= 6 ? name.size() - 5 : 0;
    return dot > 0 && name.compare(dot, 5, L".part") == 0 &&
           std::all_of(name.begin(), name.begin() + static_cast<std::ptrdiff_t>(dot), iswdigit);
}

// The entry of that name in the held folder, opened as itself, when it is what the listing shows
// there (no link or junction, not swapped meanwhile).
UniqueHandle OpenListedEntry(HANDLE folder, const std::wstring& name, bool directory, ACCESS_MASK access) {
    DWORD error = 0;
    const auto entry = ListEntry(folder, name, error);
    if (!entry || ((entry->Attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) != directory ||
        IsNameSurrogate(entry->Attributes, entry->ReparseTag))
        return {};
    UniqueHandle opened = OpenInFolder(folder, name, directory, false, access, error);
    const auto facts = opened ? FactsOf(opened.get()) : std::nullopt;
    if (!facts || IsNameSurrogate(facts->Attributes, facts->ReparseTag) ||
        (entry->FileId != 0 && entry->FileId != facts->Id.Index))
        return {};
    return opened;
}

// Whether the held folder is a staging folder of a service that has ended: its mark is there, says
// so, and no service holds it (the sharing mode keeps out those of this prefix, the lock those of
// any other).
bool IsEndedStaging(HANDLE folder) {
    const UniqueHandle mark =
        OpenListedEntry(folder, WideFromAnsi(StagingMarkName), false, GENERIC_READ | GENERIC_WRITE);
    OVERLAPPED from{};
    if (!mark || !LockFileEx(mark.get(), LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, MAXDWORD, MAXDWORD,
                             &from))
        return false;
    // The text names this very folder: a mark copied from another folder, or of the fixed text alone,
    // does not make a folder ours.
    const std::string expected = TStagingFolder::MarkOf(folder);
    std::string text(expected.size() + 1, '\0');
    DWORD read = 0;
    const bool ours = !expected.empty() &&
                      ReadFile(mark.get(), text.data(), static_cast<DWORD>(text.size()), &read, nullptr) &&
                      read == expected.size() && text.compare(0, read, expected) == 0;
    UnlockFileEx(mark.get(), 0, MAXDWORD, MAXDWORD, &from);
    return ours;
}

// Removes the staged files and the mark in the held folder, each through a handle opened as itself.
// Anything else stays (and the folder with it).
void RemoveStagedFiles(HANDLE folder, const std::string& path) {
    std::vector<std::wstring> names;
    WIN32_FIND_DATAW found;
    {
        const UniqueFindHandle files(FindFirstFileW(WideFromAnsi(path + "\\*").c_str(), &found));
        if (files)
            do
                if (IsStagedFileName(found.cFileName) || WideFromAnsi(StagingMarkName) == found.cFileName)
                    names.emplace_back(found.cFileName);
            while (FindNextFileW(files.get(), &found));
    }
    for (const std::wstring& name : names) {
        const UniqueHandle file = OpenListedEntry(folder, name, false, DELETE | FILE_READ_ATTRIBUTES);
        FILE_DISPOSITION_INFO gone{};
        gone.DeleteFile = TRUE;
        if (file)
            SetFileInformationByHandle(file.get(), FileDispositionInfo, &gone, sizeof gone);
    }
}

} // namespace

std::string FolderOfTarget(const std::string& path) {
    const size_t slash = path.find_last_of('\\');
    if (slash == std::string::npos)
        return {};
    return path.substr(0, slash == 2 ? 3 : slash);
}

std::wstring FinalPathOf(HANDLE handle) {
    std::wstring final(32768, L'\0');
    const DWORD length = GetFinalPathNameByHandleW(handle, final.data(), static_cast<DWORD>(final.size()),
                                                   FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
    if (length == 0 || length >= final.size())
        return {};
    final.resize(length);
    if (final.rfind(L"\\\\?\\UNC\\", 0) == 0)
        return L"\\" + final.substr(7);
    if (final.rfind(L"\\\\?\\", 0) == 0)
        return final.substr(4);
    return final;
}

std::optional<DiskEntry> OpenDiskEntry(const std::string& path) {
    // Only the attributes are read: the open takes nothing from anyone using the file, and folders
    // open too. Links and junctions are followed, so the identity is that of what they lead to.
    const UniqueHandle handle(CreateFileW(WideFromAnsi(path).c_str(), FILE_READ_ATTRIBUTES,
                                          FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                          OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    const auto facts = handle ? FactsOf(handle.get()) : std::nullopt;
    if (!facts)
        return std::nullopt;
    return DiskEntry{facts->Id, FinalPathOf(handle.get())};
}

bool SameFileName(const std::string& a, const std::string& b) {
    const std::wstring wa = WideFromAnsi(a), wb = WideFromAnsi(b);
    return CompareStringOrdinal(wa.c_str(), static_cast<int>(wa.size()), wb.c_str(), static_cast<int>(wb.size()),
                                TRUE) == CSTR_EQUAL;
}

std::optional<std::string> ResolveTargetPath(const std::string& target, std::string& why) {
    auto canonical = push::CanonicalTargetPath(target, why);
    if (!canonical)
        return std::nullopt;
    char full[32768] = "";
    const DWORD length = GetFullPathNameA(canonical->c_str(), sizeof full, full, nullptr);
    if (length == 0 || length >= sizeof full) {
        why = "it cannot be made a full path";
        return std::nullopt;
    }
    canonical = push::CanonicalTargetPath(full, why);
    if (!canonical)
        return std::nullopt;
    // Short (8.3) names are expanded on the longest part of the path that exists; what does not
    // exist yet cannot stand for an existing file under another name.
    std::string existing = *canonical, rest;
    while (existing.size() > 3 && GetFileAttributesA(existing.c_str()) == INVALID_FILE_ATTRIBUTES) {
        const size_t slash = existing.rfind('\\');
        rest = existing.substr(slash) + rest;
        existing.resize(slash == 2 ? 3 : slash);
    }
    // Only a name with a tilde is taken for a short one, as Windows' own expansion does: under Wine
    // the expansion looks every part of the path up in its folder, at a cost that grows with the
    // folder, for nothing where no part is short.
    if (existing.find('~') != std::string::npos) {
        char longName[32768] = "";
        const DWORD longLength = GetLongPathNameA(existing.c_str(), longName, sizeof longName);
        if (longLength > 0 && longLength < sizeof longName)
            existing = longName;
    }
    return push::CanonicalTargetPath(TargetFolderWithoutSeparator(existing) + rest, why);
}

TProtectedPlaces::TProtectedPlaces(const std::vector<std::string>& folders, const std::vector<std::string>& files) {
    std::string why;
    for (const std::string& folder : folders) {
        const auto resolved = ResolveTargetPath(TargetFolderWithoutSeparator(folder), why);
        if (!resolved)
            continue;
        paths_.Folders.push_back(*resolved);
        const auto entry = OpenDiskEntry(*resolved);
        folders_.push_back({*resolved, entry ? std::optional<DiskIdentity>(entry->Id) : std::nullopt});
        // Its files as what they are: under Wine a link to a file is listed as that file, so the
        // program's files, linked from anywhere, are told only by their identity.
        WIN32_FIND_DATAW found;
        const UniqueFindHandle find(FindFirstFileW((WideFromAnsi(*resolved) + L"\\*").c_str(), &found));
        if (find)
            do {
                if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
                    continue;
                const std::string shown = *resolved + "\\" + AnsiFromWide(found.cFileName);
                if (const auto file = OpenDiskEntry(shown))
                    folderFiles_.push_back({shown, AnsiFromWide(found.cFileName), file->Id,
                                            entry ? std::optional<DiskIdentity>(entry->Id) : std::nullopt});
            } while (FindNextFileW(find.get(), &found));
    }
    for (const std::string& file : files) {
        const auto resolved = ResolveTargetPath(file, why);
        if (!resolved)
            continue;
        paths_.Files.push_back(*resolved);
        File place{*resolved, ExtractFileName(*resolved), std::nullopt, std::nullopt};
        if (const auto entry = OpenDiskEntry(*resolved)) {
            place.Id = entry->Id;
            if (!entry->FinalPath.empty())
                place.Name = ExtractFileName(AnsiFromWide(entry->FinalPath));
        }
        if (const auto folder = OpenDiskEntry(FolderOfTarget(*resolved)))
            place.FolderId = folder->Id;
        files_.push_back(std::move(place));
    }
    for (const Folder& folder : folders_)
        if (folder.Id)
            indexes_.push_back(folder.Id->Index);
    for (const std::vector<File>* list : {&files_, &folderFiles_})
        for (const File& file : *list)
            for (const auto& id : {file.Id, file.FolderId})
                if (id)
                    indexes_.push_back(id->Index);
    std::sort(indexes_.begin(), indexes_.end());
}

namespace {

// The volumes of paths whose file or folder proved to be a protected place's (its number on its
// volume and the volume both): under Wine each question costs milliseconds, and a download into the
// list's folder would ask it at every look. Kept a few seconds, as the part files keep theirs. An
// answer kept only ever says "that protected place": a file or folder put at the path meanwhile
// with the same number on another volume is refused as that place would be, never let through.
class ProtectedVolumes {
public:
    std::optional<DWORD> Known(const std::string& path, uint64_t index) {
        const auto now = std::chrono::steady_clock::now();
        std::lock_guard lock(mutex_);
        const auto at = known_.find({path, index});
        if (at == known_.end() || now - at->second.Asked >= KeptFor)
            return std::nullopt;
        return at->second.Volume;
    }
    void Learn(const std::string& path, const DiskIdentity& id) {
        const auto now = std::chrono::steady_clock::now();
        std::lock_guard lock(mutex_);
        if (known_.size() >= 64)
            std::erase_if(known_, [&](const auto& k) { return now - k.second.Asked >= KeptFor; });
        known_[{path, id.Index}] = {id.Volume, now};
    }

private:
    static constexpr std::chrono::seconds KeptFor{5};
    struct Answer {
        DWORD Volume;
        std::chrono::steady_clock::time_point Asked;
    };
    std::mutex mutex_;
    std::map<std::pair<std::string, uint64_t>, Answer> known_;
};

ProtectedVolumes& VolumesOfProtectedPlaces() {
    static ProtectedVolumes volumes;
    return volumes;
}

} // namespace

bool TProtectedPlaces::IsProtectedIdentity(const DiskIdentity& id) const {
    for (const Folder& folder : folders_)
        if (folder.Id && *folder.Id == id)
            return true;
    for (const std::vector<File>* list : {&files_, &folderFiles_})
        for (const File& file : *list)
            if ((file.Id && *file.Id == id) || (file.FolderId && *file.FolderId == id))
                return true;
    return false;
}

std::optional<HandleFacts> TProtectedPlaces::JudgedFacts(HANDLE opened, const std::string& path) const {
    auto facts = FactsOf(opened, false);
    if (!facts || !std::binary_search(indexes_.begin(), indexes_.end(), facts->Id.Index))
        return facts;
    if (!path.empty())
        if (const auto volume = VolumesOfProtectedPlaces().Known(path, facts->Id.Index)) {
            facts->Id.Volume = *volume;
            return facts;
        }
    facts = FactsOf(opened);
    if (facts && !path.empty() && IsProtectedIdentity(facts->Id))
        VolumesOfProtectedPlaces().Learn(path, facts->Id);
    return facts;
}

std::optional<DiskIdentity> TProtectedPlaces::JudgedIdentityAt(const std::string& path) const {
    const UniqueHandle handle(CreateFileW(WideFromAnsi(path).c_str(), FILE_READ_ATTRIBUTES,
                                          FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                          OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    const auto facts = handle ? JudgedFacts(handle.get(), path) : std::nullopt;
    return facts ? std::optional<DiskIdentity>(facts->Id) : std::nullopt;
}

TProtectedPlaces TProtectedPlaces::Own(const std::string& taskFileName) {
    std::vector<std::string> files{TZVConstants::ConstantsFileName(*SystemConstantSources())};
    for (const std::string& list : ProtectedTaskFiles(taskFileName)) {
        files.push_back(list);
        files.push_back(ZVTaskList::BackupFileName(list));
    }
    return TProtectedPlaces({GetProgramFolder()}, files);
}

std::string TProtectedPlaces::FolderRefusal(const DiskIdentity& folder) const {
    for (const Folder& place : folders_)
        if (place.Id && *place.Id == folder)
            return "it lies in Zentrova's program folder " + place.Shown;
    return {};
}

std::string TProtectedPlaces::NameRefusal(const DiskIdentity& folder, const std::string& name) const {
    for (const File& file : files_) {
        if (!file.FolderId || !(*file.FolderId == folder))
            continue;
        if (SameFileName(name, file.Name))
            return "it would replace Zentrova's file " + file.Shown;
        if (IsNameWrittenThrough(name, file.Name))
            return "it takes a name through which Zentrova writes its file " + file.Shown;
    }
    return {};
}

std::string TProtectedPlaces::FileRefusal(const DiskIdentity& id) const {
    for (const std::vector<File>* list : {&files_, &folderFiles_})
        for (const File& file : *list)
            if (file.Id && *file.Id == id)
                return "it would replace Zentrova's file " + file.Shown;
    return {};
}

std::string TProtectedPlaces::OpenedFileRefusal(HANDLE opened, Reach reach) const {
    const auto facts = JudgedFacts(opened);
    if (!facts)
        return "what it is on the disk cannot be told: " + SystemErrorMessage(GetLastError());
    if (std::string why = FileRefusal(facts->Id); !why.empty())
        return why;
    // Where it really lies: its real folder and every folder above it, each by what it is.
    const std::string real = AnsiFromWide(FinalPathOf(opened));
    if (real.empty())
        return {};
    std::string folder = FolderOfTarget(real);
    const auto realFolder = folder.empty() ? std::nullopt : JudgedIdentityAt(folder);
    if (realFolder)
        if (std::string why = NameRefusal(*realFolder, ExtractFileName(real)); !why.empty())
            return why;
    for (bool first = true; !folder.empty();
         first = false,
              folder = folder.size() > 3 && reach == Reach::WithSubfolders ? FolderOfTarget(folder) : std::string())
        if (const auto entry = first ? realFolder : JudgedIdentityAt(folder))
            if (std::string why = FolderRefusal(*entry); !why.empty())
                return why;
    return {};
}

std::string TProtectedPlaces::TargetRefusal(const std::string& target, Reach reach) const {
    std::optional<Seen> seen;
    return TargetRefusal(target, reach, seen);
}

namespace {

UniqueHandle OpenToJudge(const std::string& at) {
    return UniqueHandle(CreateFileW(WideFromAnsi(at).c_str(), FILE_READ_ATTRIBUTES,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                    FILE_FLAG_BACKUP_SEMANTICS, nullptr));
}

} // namespace

std::string TProtectedPlaces::TargetRefusal(const std::string& target, Reach reach, std::optional<Seen>& seen) const {
    seen.reset();
    if (std::string refusal = OwnNameRefusal(target); !refusal.empty())
        return refusal;
    std::string why;
    const auto resolved = ResolveTargetPath(target, why);
    const std::string path = resolved ? *resolved : target;
    if (resolved && reach == Reach::WithSubfolders)
        if (std::string refusal = push::ProtectedTargetReason(*resolved, paths_); !refusal.empty())
            return refusal;
    if (resolved && reach == Reach::FolderOnly) {
        for (const std::string& folder : paths_.Folders)
            if (SameFileName(FolderOfTarget(*resolved), folder))
                return "it lies in Zentrova's program folder " + folder;
        if (std::string refusal = push::ProtectedTargetReason(*resolved, {{}, paths_.Files}); !refusal.empty())
            return refusal;
    }
    Seen saw{FolderOfTarget(path), path, {}, std::nullopt, {}};
    bool folderSeen = false;
    if (const std::string& folderPath = saw.FolderPath; !folderPath.empty())
        if (const UniqueHandle folder = OpenToJudge(folderPath)) {
            const auto facts = JudgedFacts(folder.get(), folderPath);
            if (!facts)
                return "what its folder is on the disk cannot be told";
            saw.Folder = facts->Id;
            folderSeen = true;
            if (std::string refusal = FolderRefusal(facts->Id); !refusal.empty())
                return refusal;
            if (reach == Reach::WithSubfolders)
                if (std::string refusal = OpenedFileRefusal(folder.get()); !refusal.empty())
                    return refusal;
            if (std::string refusal = NameRefusal(facts->Id, std::string(StoredFileName(path))); !refusal.empty())
                return refusal;
        }
    if (const UniqueHandle file = OpenToJudge(path)) {
        if (std::string refusal = OpenedFileRefusal(file.get(), reach); !refusal.empty())
            return refusal;
        // Only a file that really lies in the folder seen can be judged again by identity alone.
        const auto facts = JudgedFacts(file.get(), path);
        saw.FileRealPath = FinalPathOf(file.get());
        if (!facts || saw.FileRealPath.empty() ||
            !SameFileName(FolderOfTarget(AnsiFromWide(saw.FileRealPath)), saw.FolderPath))
            return {};
        saw.File = facts->Id;
    }
    if (folderSeen)
        seen = std::move(saw);
    return {};
}

bool TProtectedPlaces::StillAsSeen(const Seen& seen) const {
    const UniqueHandle folder = OpenToJudge(seen.FolderPath);
    const auto folderFacts = folder ? JudgedFacts(folder.get(), seen.FolderPath) : std::nullopt;
    if (!folderFacts || !(folderFacts->Id == seen.Folder))
        return false;
    const UniqueHandle file = OpenToJudge(seen.Path);
    if (!file)
        return !seen.File && GetLastError() == ERROR_FILE_NOT_FOUND;
    const auto fileFacts = JudgedFacts(file.get(), seen.Path);
    return seen.File && fileFacts && fileFacts->Id == *seen.File && FinalPathOf(file.get()) == seen.FileRealPath;
}

std::string OwnNameRefusal(const std::string& target) {
    return IsOwnFileName(target) ? "it is named like a file Zentrova makes for itself" : std::string();
}

bool IsNameWrittenThrough(const std::string& name, const std::string& fileName) {
    for (const OwnFileKind kind : {OwnFileKind::Staged, OwnFileKind::BackupLink})
        if (SameFileName(name, fileName + std::string(OwnFileEnding(kind))))
            return true;
    const auto own = ParseOwnFileName(name);
    return own && (own->Kind == OwnFileKind::Staged || own->Kind == OwnFileKind::BackupLink) &&
           !own->Owner.empty() && SameFileName(std::string(own->Owner), fileName);
}

TStagingFolder::TStagingFolder() {
    char temp[MAX_PATH + 1] = "";
    const DWORD length = GetTempPathA(MAX_PATH, temp);
    if (length == 0 || length > MAX_PATH)
        return;
    // The list goes on to the files made in the folder: they are never readable by other accounts.
    UserAndSystemSecurity security(true);
    if (!security.get())
        return;
    static LONG counter = 0;
    for (int attempt = 0; attempt < 100 && path_.empty(); ++attempt) {
        const std::string candidate = std::string(temp) + Prefix + ProcessMark(GetCurrentProcessId()) + "-" +
                                      std::to_string(InterlockedIncrement(&counter)) + "-" +
                                      std::to_string(GetTickCount64());
        if (CreateDirectoryA(candidate.c_str(), security.get()))
            path_ = candidate;
    }
    // The mark says the folder is this service's, held while the folder is in use: a start after an
    // abrupt end removes only folders whose mark nobody holds.
    std::string markText;
    if (!path_.empty()) {
        const UniqueHandle folder(CreateFileA(path_.c_str(), FILE_READ_ATTRIBUTES,
                                              FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                              OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
        if (folder)
            markText = MarkOf(folder.get());
    }
    if (!path_.empty() && (markText.empty() || !(mark_ = HeldFile::CreateNew(path_ + "\\" + StagingMarkName)) ||
                           !mark_.Append(markText))) {
        mark_.Remove();
        RemoveDirectoryA(path_.c_str());
        path_.clear();
    }
}

std::string TStagingFolder::MarkOf(HANDLE folder) {
    const auto facts = FactsOf(folder);
    if (!facts)
        return {};
    char identity[64] = "";
    std::snprintf(identity, sizeof identity, "folder %08lx:%016llx\n", static_cast<unsigned long>(facts->Id.Volume),
                  static_cast<unsigned long long>(facts->Id.Index));
    return std::string(MarkText) + identity;
}

TStagingFolder::~TStagingFolder() {
    if (path_.empty())
        return;
    for (const Staged& file : files_)
        (void)DeleteFileIfExists(file.Path);
    mark_.Remove();
    RemoveDirectoryA(path_.c_str());
}

bool TStagingFolder::Add(const std::string& bytes) {
    if (path_.empty())
        return false;
    Staged file{path_ + "\\" + std::to_string(files_.size()) + ".part", ent::Sha256Hex(bytes)};
    files_.push_back(file);
    // Made with the folder's list itself as well: where a file system does not pass lists on, the
    // file still lets nobody else in.
    UserAndSystemSecurity security;
    if (!security.get())
        return false;
    const UniqueHandle handle(
        CreateFileA(file.Path.c_str(), GENERIC_WRITE, 0, security.get(), CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!handle)
        return false;
    size_t done = 0;
    while (done < bytes.size()) {
        const DWORD chunk = static_cast<DWORD>(std::min<size_t>(bytes.size() - done, 1u << 20));
        DWORD written = 0;
        if (!WriteFile(handle.get(), bytes.data() + done, chunk, &written, nullptr) || written == 0)
            return false;
        done += written;
    }
    return true;
}

std::optional<std::string> TStagingFolder::Read(size_t j) const {
    if (j >= files_.size())
        return std::nullopt;
    auto bytes = ReadFileBytes(files_[j].Path);
    if (!bytes || ent::Sha256Hex(*bytes) != files_[j].Sha256)
        return std::nullopt;
    return bytes;
}

void RemoveLeftoverStaging(const std::function<void(const std::string& folder, const std::string& failure)>& done) {
    char temp[MAX_PATH + 1] = "";
    const DWORD length = GetTempPathA(MAX_PATH, temp);
    if (length == 0 || length > MAX_PATH)
        return;
    const std::string folder(temp);
    const UniqueHandle tempFolder(CreateFileA(folder.c_str(), FILE_LIST_DIRECTORY | FILE_TRAVERSE,
                                              FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                              OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    if (!tempFolder)
        return;
    std::vector<std::string> names;
    WIN32_FIND_DATAA found;
    {
        const UniqueFindHandle find(FindFirstFileA((folder + TStagingFolder::Prefix + "*").c_str(), &found));
        if (!find)
            return;
        do
            if ((found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) &&
                !(found.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT))
                names.push_back(found.cFileName);
        while (FindNextFileA(find.get(), &found));
    }
    // Only folders this program made and no service uses now: told by their mark, never by the
    // name alone; a link or junction is neither followed nor removed.
    for (const std::string& name : names) {
        const std::string leftover = folder + name;
        {
            const UniqueHandle held = OpenListedEntry(tempFolder.get(), WideFromAnsi(name), true, 0);
            if (!held || !IsEndedStaging(held.get()))
                continue;
            RemoveStagedFiles(held.get(), leftover);
        }
        const bool removed = RemoveDirectoryA(leftover.c_str()) != 0;
        if (done)
            done(leftover, removed ? std::string() : SystemErrorMessage(GetLastError()));
    }
}

std::optional<std::string> ReadReceivedPackage(const ReceivedFile& file, std::string& why) {
    auto bytes = ReadFileBytes(file.Path);
    if (!bytes) {
        why = "it is gone";
        return std::nullopt;
    }
    // The fingerprint was taken when the receive ended; the file has lain in the temporary
    // folder since, where other programs may write.
    if (file.Sha256.empty() || ent::Sha256Hex(*bytes) != file.Sha256) {
        why = "its bytes changed after they arrived";
        return std::nullopt;
    }
    return bytes;
}

namespace {

// The protected places, taken again only when the task lists are others, or the program folder, the
// constants file, a list or a list's backup is another folder or file than when they were taken
// (each told by its number on its volume, which asks no other process). Those numbers are looked
// at only when what the paths show without opening them (their times, including the time their
// entries last changed, sizes and attributes) changed: a file put in another's place, or a folder
// in another's, shows a change there. The generation counts the changes seen.
struct OwnPlacesNow {
    std::shared_ptr<const TProtectedPlaces> Places;
    uint64_t Generation = 0;
};

OwnPlacesNow OwnPlaces(const std::string& taskFile) {
    static std::mutex mutex;
    static std::shared_ptr<const TProtectedPlaces> places;
    static std::vector<std::string> placesTaskFiles;
    static std::vector<std::optional<uint64_t>> placesKey;
    static std::vector<std::optional<PathStamp>> placesStamps;
    static uint64_t generation = 0;
    const std::vector<std::string> taskFiles = ProtectedTaskFiles(taskFile);
    std::vector<std::string> watched{TargetFolderWithoutSeparator(GetProgramFolder()),
                                     TZVConstants::ConstantsFileName(*SystemConstantSources())};
    for (const std::string& list : taskFiles) {
        watched.push_back(list);
        watched.push_back(ZVTaskList::BackupFileName(list));
    }
    // A path that is not a full one cannot be looked at without opening: then the numbers count.
    bool stamped = true;
    std::vector<std::optional<PathStamp>> stamps;
    for (const std::string& path : watched) {
        char full[MAX_PATH * 4] = "";
        const DWORD length = GetFullPathNameA(path.c_str(), sizeof full, full, nullptr);
        stamped = stamped && length > 0 && length < sizeof full && path == full;
        stamps.push_back(stamped ? StampAt(path) : std::nullopt);
    }
    {
        std::lock_guard lock(mutex);
        if (places && stamped && taskFiles == placesTaskFiles && stamps == placesStamps)
            return {places, generation};
    }
    std::vector<std::optional<uint64_t>> key;
    for (const std::string& path : watched)
        key.push_back(FileIndexAt(path));
    std::lock_guard lock(mutex);
    if (!places || taskFiles != placesTaskFiles || !key.front() || key != placesKey) {
        places = std::make_shared<const TProtectedPlaces>(TProtectedPlaces::Own(taskFile));
        placesTaskFiles = taskFiles;
        placesKey = key;
    }
    placesStamps = stamps;
    ++generation;
    return {places, generation};
}

// What the last judgement of a download on this thread saw, where it let the file be written: a
// download judges its target again once its part file is made and before the rename, and those
// looks need only tell that the paths still lead to what was judged, while the places are the same.
struct JudgedDownload {
    std::string TaskFile, LocalFile;
    std::shared_ptr<const TProtectedPlaces> Places;
    uint64_t Generation = 0;
    TProtectedPlaces::Seen Seen;
};

} // namespace

std::string OwnFileDownloadRefusal(const std::string& taskFile, const std::string& localFile) {
    thread_local std::optional<JudgedDownload> last;
    const OwnPlacesNow now = OwnPlaces(taskFile);
    if (last && last->TaskFile == taskFile && last->LocalFile == localFile && last->Places == now.Places &&
        last->Generation == now.Generation && now.Places->StillAsSeen(last->Seen))
        return {};
    last.reset();
    std::optional<TProtectedPlaces::Seen> seen;
    std::string why = now.Places->TargetRefusal(localFile, TProtectedPlaces::Reach::FolderOnly, seen);
    if (why.empty() && seen)
        last = JudgedDownload{taskFile, localFile, now.Places, now.Generation, std::move(*seen)};
    return why;
}

} // namespace zv
