#include "enterprise/pushtargets_win32.h"

#include <algorithm>
#include <cstdlib>
#include <string>

#include "base/fileio.h"
#include "base/handles_win32.h"
#include "base/usersecurity_win32.h"
#include "base/widetext_win32.h"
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

// "C:\a\b" -> "C:\a"; "C:\a" -> "C:\"; none for a drive's root.
std::optional<std::wstring> ParentOfWide(const std::wstring& path) {
    const size_t slash = path.find_last_of(L'\\');
    if (slash == std::wstring::npos || (slash + 1 == path.size() && slash <= 2))
        return std::nullopt;
    return path.substr(0, slash == 2 ? 3 : slash);
}

std::string FolderOfTarget(const std::string& path) {
    const size_t slash = path.find_last_of('\\');
    if (slash == std::string::npos)
        return {};
    return path.substr(0, slash == 2 ? 3 : slash);
}

std::optional<DiskEntry> OpenWideEntry(const std::wstring& path) {
    // Only the attributes are read: the open takes nothing from anyone using the file, and folders
    // open too. Links and junctions are followed, so the identity is that of what they lead to.
    const UniqueHandle handle(CreateFileW(path.c_str(), FILE_READ_ATTRIBUTES,
                                          FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                          OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    if (!handle)
        return std::nullopt;
    BY_HANDLE_FILE_INFORMATION info{};
    if (!GetFileInformationByHandle(handle.get(), &info))
        return std::nullopt;
    DiskEntry entry;
    entry.Id.Volume = info.dwVolumeSerialNumber;
    entry.Id.Index = (static_cast<uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow;
    std::wstring final(32768, L'\0');
    const DWORD length = GetFinalPathNameByHandleW(handle.get(), final.data(), static_cast<DWORD>(final.size()),
                                                   FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
    if (length > 0 && length < final.size()) {
        final.resize(length);
        if (final.rfind(L"\\\\?\\UNC\\", 0) == 0)
            final = L"\\" + final.substr(7);
        else if (final.rfind(L"\\\\?\\", 0) == 0)
            final = final.substr(4);
        entry.FinalPath = final;
    }
    return entry;
}

// The nearest part of the path that exists: the path itself, or its folder, or that one's folder.
std::optional<DiskEntry> NearestExisting(const std::wstring& path) {
    std::optional<std::wstring> at = path;
    while (at) {
        if (auto entry = OpenWideEntry(*at))
            return entry;
        at = ParentOfWide(*at);
    }
    return std::nullopt;
}

// Whether the entry is the folder or lies anywhere in it: the entry and every folder above it,
// as the system names them once links are followed, compared by identity.
bool WithinFolder(const DiskEntry& entry, const DiskEntry& folder) {
    if (entry.Id == folder.Id)
        return true;
    std::optional<std::wstring> above = entry.FinalPath.empty() ? std::nullopt : ParentOfWide(entry.FinalPath);
    while (above) {
        if (const auto parent = OpenWideEntry(*above); parent && parent->Id == folder.Id)
            return true;
        above = ParentOfWide(*above);
    }
    return false;
}

} // namespace

std::optional<DiskEntry> OpenDiskEntry(const std::string& path) {
    return OpenWideEntry(WideFromAnsi(path));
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
    char longName[32768] = "";
    const DWORD longLength = GetLongPathNameA(existing.c_str(), longName, sizeof longName);
    if (longLength > 0 && longLength < sizeof longName)
        existing = longName;
    return push::CanonicalTargetPath(TargetFolderWithoutSeparator(existing) + rest, why);
}

TProtectedPlaces::TProtectedPlaces(const std::vector<std::string>& folders, const std::vector<std::string>& files) {
    std::string why;
    for (const std::string& folder : folders) {
        const auto resolved = ResolveTargetPath(TargetFolderWithoutSeparator(folder), why);
        if (!resolved)
            continue;
        paths_.Folders.push_back(*resolved);
        folders_.push_back({*resolved, OpenDiskEntry(*resolved)});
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
}

TProtectedPlaces TProtectedPlaces::Own(const std::string& taskFileName) {
    std::vector<std::string> files{TZVConstants::ConstantsFileName(*SystemConstantSources())};
    if (!taskFileName.empty()) {
        files.push_back(taskFileName);
        files.push_back(ZVTaskList::BackupFileName(taskFileName));
    }
    return TProtectedPlaces({GetProgramFolder()}, files);
}

std::string TProtectedPlaces::Refusal(const std::string& target) const {
    // As spelt first: that needs no disk.
    if (std::string why = push::ProtectedTargetReason(target, paths_); !why.empty())
        return why;
    // Then as what it is: the part of it that exists now, followed through every link.
    const std::wstring wide = WideFromAnsi(target);
    if (const auto nearest = NearestExisting(wide)) {
        for (const Folder& folder : folders_)
            if (folder.Entry && WithinFolder(*nearest, *folder.Entry))
                return "it lies in Zentrova's program folder " + folder.Shown;
    }
    const auto self = OpenWideEntry(wide);
    const std::string parentPath = FolderOfTarget(target);
    const auto parent = parentPath.empty() ? std::nullopt : OpenDiskEntry(parentPath);
    const std::string name = ExtractFileName(target);
    for (const File& file : files_) {
        const bool sameFile = self && file.Id && self->Id == *file.Id;
        const bool sameName = parent && file.FolderId && parent->Id == *file.FolderId && SameFileName(name, file.Name);
        if (sameFile || sameName)
            return "it would replace Zentrova's file " + file.Shown;
    }
    return {};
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
        const std::string candidate = std::string(temp) + Prefix + std::to_string(GetCurrentProcessId()) + "-" +
                                      std::to_string(InterlockedIncrement(&counter)) + "-" +
                                      std::to_string(GetTickCount64());
        if (CreateDirectoryA(candidate.c_str(), security.get()))
            path_ = candidate;
    }
}

TStagingFolder::~TStagingFolder() {
    if (path_.empty())
        return;
    for (const Staged& file : files_)
        (void)DeleteFileIfExists(file.Path);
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

size_t RemoveLeftoverStaging() {
    char temp[MAX_PATH + 1] = "";
    const DWORD length = GetTempPathA(MAX_PATH, temp);
    if (length == 0 || length > MAX_PATH)
        return 0;
    const std::string folder(temp);
    std::vector<std::string> leftovers;
    WIN32_FIND_DATAA found;
    {
        const UniqueFindHandle find(FindFirstFileA((folder + TStagingFolder::Prefix + "*").c_str(), &found));
        if (!find)
            return 0;
        do {
            if (!(found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY))
                continue;
            // "zvstage-<process>-...": a folder of a process that still runs is in use.
            const std::string name = found.cFileName;
            const std::string digits = name.substr(std::char_traits<char>::length(TStagingFolder::Prefix));
            const unsigned long pid = std::strtoul(digits.c_str(), nullptr, 10);
            if (pid == GetCurrentProcessId())
                continue;
            const UniqueHandle process(OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, pid));
            DWORD code = 0;
            if (pid != 0 && process && GetExitCodeProcess(process.get(), &code) && code == STILL_ACTIVE)
                continue;
            leftovers.push_back(folder + name);
        } while (FindNextFileA(find.get(), &found));
    }
    size_t removed = 0;
    for (const std::string& leftover : leftovers) {
        {
            const UniqueFindHandle files(FindFirstFileA((leftover + "\\*").c_str(), &found));
            if (files)
                do
                    if (!(found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY))
                        (void)DeleteFileIfExists(leftover + "\\" + found.cFileName);
                while (FindNextFileA(files.get(), &found));
        }
        removed += RemoveDirectoryA(leftover.c_str()) ? 1 : 0;
    }
    return removed;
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

} // namespace zv
