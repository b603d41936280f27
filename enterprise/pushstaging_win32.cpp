#include "enterprise/pushstaging_win32.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cwctype>
#include <optional>
#include <string>

#include "base/fileio.h"
#include "base/handles_win32.h"
#include "base/relativefiles_win32.h"
#include "base/usersecurity_win32.h"
#include "base/widetext_win32.h"
#include "base/win32error_win32.h"
#include "enterprise/selfupdate.h"
#include "guardedwrite/guardedwriter_win32.h"

namespace zv {

namespace {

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
    if (!facts || !IsTheListedEntry(*facts, entry))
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

} // namespace zv
