#include "base/fileio.h"

#include <windows.h>

#include <io.h>

#include "base/fileio_internal.h"
#include "base/ownfilenames.h"
#include "base/handles_win32.h"
#include "base/relativefiles_win32.h"
#include "base/textconv.h"
#include "base/widetext_win32.h"
#include "base/win32error_win32.h"

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <utility>

namespace zv {

bool FileExists(const std::string& path) {
    DWORD attributes = GetFileAttributesA(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

std::optional<FileStamp> GetFileStamp(const std::string& path) {
    WIN32_FILE_ATTRIBUTE_DATA data{};
    if (!GetFileAttributesExA(path.c_str(), GetFileExInfoStandard, &data) ||
        (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY))
        return std::nullopt;
    const auto join = [](DWORD high, DWORD low) {
        return static_cast<int64_t>((static_cast<uint64_t>(high) << 32) | low);
    };
    return FileStamp{join(data.nFileSizeHigh, data.nFileSizeLow),
                     join(data.ftLastWriteTime.dwHighDateTime, data.ftLastWriteTime.dwLowDateTime)};
}

// A reader shares every access: a writer that has just put a new file in place of this one still
// holds it open with delete access until it lets go, and a reader that did not share that would be
// refused the file (and take it for damaged).
constexpr DWORD ReadSharing = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

std::optional<std::string> ReadFileStart(const std::string& path, size_t maxBytes) {
    UniqueHandle file(CreateFileA(path.c_str(), GENERIC_READ, ReadSharing, nullptr,
                                  OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file)
        return std::nullopt;
    std::string out(maxBytes, '\0');
    size_t done = 0;
    while (done < maxBytes) {
        DWORD read = 0;
        const DWORD chunk = static_cast<DWORD>(std::min<size_t>(maxBytes - done, 1 << 20));
        if (!ReadFile(file.get(), out.data() + done, chunk, &read, nullptr))
            return std::nullopt;
        if (read == 0)
            break;
        done += read;
    }
    out.resize(done);
    return out;
}

std::string WhyFileCannotBeRead(const std::string& path) {
    UniqueHandle file(CreateFileA(path.c_str(), GENERIC_READ, ReadSharing, nullptr, OPEN_EXISTING,
                                  FILE_ATTRIBUTE_NORMAL, nullptr));
    if (file)
        return {};
    const DWORD error = GetLastError();
    if (error == ERROR_SHARING_VIOLATION || error == ERROR_LOCK_VIOLATION)
        return "another program holds it open";
    const std::string text = SystemErrorMessage(error);
    return text.empty() ? "error " + std::to_string(error) : text;
}

std::optional<std::string> ReadFileBytes(const std::string& path) {
    UniqueHandle file(CreateFileA(path.c_str(), GENERIC_READ, ReadSharing, nullptr,
                                  OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file)
        return std::nullopt;
    std::string out;
    LARGE_INTEGER size{};
    if (GetFileSizeEx(file.get(), &size) && size.QuadPart > 0)
        out.reserve(static_cast<size_t>(size.QuadPart));
    char buf[65536];
    for (;;) {
        DWORD read = 0;
        if (!ReadFile(file.get(), buf, sizeof buf, &read, nullptr))
            return std::nullopt;
        if (read == 0)
            break;
        out.append(buf, read);
    }
    return out;
}

namespace {

// The path as the wide functions take it: as it stands while the plain form holds it, else in the
// long form ("\\?\" and the full path), which the system takes at any length.
std::wstring SystemPath(const std::string& path) {
    std::wstring wide = WideFromAnsi(path);
    if (wide.size() <= MaxPlainPath || wide.starts_with(L"\\\\?\\"))
        return wide;
    const DWORD n = GetFullPathNameW(wide.c_str(), 0, nullptr, nullptr);
    if (n == 0)
        return wide;
    std::wstring full(n, L'\0');
    const DWORD written = GetFullPathNameW(wide.c_str(), n, full.data(), nullptr);
    if (written == 0 || written >= n)
        return wide;
    full.resize(written);
    if (full.starts_with(L"\\\\"))
        return L"\\\\?\\UNC\\" + full.substr(2);
    return L"\\\\?\\" + full;
}

HANDLE AsHandle(intptr_t value) { return reinterpret_cast<HANDLE>(value); }

bool Busy(DWORD error) { return error == ERROR_ACCESS_DENIED || error == ERROR_SHARING_VIOLATION; }

// The file goes when its last handle closes, wherever it is by then.
bool MarkForRemoval(HANDLE h) {
    FILE_DISPOSITION_INFO gone{};
    gone.DeleteFile = TRUE;
    return SetFileInformationByHandle(h, FileDispositionInfo, &gone, sizeof gone) != 0;
}

FileId IdFrom(const BY_HANDLE_FILE_INFORMATION& info) {
    return FileId{info.dwVolumeSerialNumber, (static_cast<uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow};
}

std::optional<FileId> IdOf(HANDLE h) {
    BY_HANDLE_FILE_INFORMATION info{};
    return GetFileInformationByHandle(h, &info) ? std::optional<FileId>(IdFrom(info)) : std::nullopt;
}

// Tries `attempt` again while it fails because another program has a file open just then (the
// other program reading the task list, a virus scanner): such a reader lets go within moments.
// Wine refuses to replace a file while any handle to it is open, Windows while one without delete
// sharing is.
template <typename Attempt> bool RetryWhileBusy(Attempt attempt) {
    constexpr DWORD GiveUpAfterMs = 2000;
    const DWORD start = GetTickCount();
    for (;;) {
        if (attempt())
            return true;
        if (!Busy(GetLastError()) || GetTickCount() - start >= GiveUpAfterMs)
            return false;
        Sleep(10);
    }
}

} // namespace

std::string WhyWriteFailed(const std::string& path) {
    using internal::WriteFailure;
    const DWORD error = GetLastError();
    switch (error) {
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
        return internal::WordsOf(WriteFailure::DiskFull);
    case ERROR_WRITE_PROTECT:
        return internal::WordsOf(WriteFailure::ReadOnly);
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
        return internal::WordsOf(WriteFailure::Held);
    case ERROR_PATH_NOT_FOUND:
        return internal::WordsOf(WriteFailure::NoFolder);
    case ERROR_ACCESS_DENIED: {
        // A file that another program has open cannot be replaced either (under Wine whatever its
        // sharing): it is held when it cannot be opened for deletion, which every other open keeps
        // out unless it shares deletion.
        UniqueHandle probe(CreateFileW(SystemPath(path).c_str(), DELETE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                       OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
        if (!probe && (GetLastError() == ERROR_SHARING_VIOLATION || GetLastError() == ERROR_LOCK_VIOLATION))
            return internal::WordsOf(WriteFailure::Held);
        return internal::WordsOf(WriteFailure::Denied);
    }
    default:
        break;
    }
    if (error == ERROR_SUCCESS)
        return "the write failed";
    const std::string text = SystemErrorMessage(error);
    return text.empty() ? "error " + std::to_string(error) : text;
}

int64_t FileClockNow() {
    FILETIME now{};
    GetSystemTimeAsFileTime(&now);
    return static_cast<int64_t>((static_cast<uint64_t>(now.dwHighDateTime) << 32) | now.dwLowDateTime);
}

int64_t FileClockTicksPerSecond() { return 10000000; }

StagedFile StagedFile::Create(const std::string& path, Outcome* outcome) {
    StagedFile file;
    // Delete access lets the file be renamed and removed through this handle; sharing no delete
    // keeps every other program from removing it meanwhile.
    HANDLE h = CreateFileW(SystemPath(path).c_str(), GENERIC_WRITE | DELETE, FILE_SHARE_READ, nullptr, CREATE_NEW,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
        const DWORD error = GetLastError();
        if (outcome)
            *outcome = error == ERROR_FILE_EXISTS || error == ERROR_ALREADY_EXISTS ? Outcome::NameTaken
                                                                                  : Outcome::Failed;
        SetLastError(error);
        return file;
    }
    file.path_ = path;
    file.handle_ = reinterpret_cast<intptr_t>(h);
    if (outcome)
        *outcome = Outcome::Made;
    return file;
}

bool StagedFile::WriteBytes(std::string_view bytes) {
    if (handle_ == NoHandle)
        return false;
    size_t done = 0;
    while (done < bytes.size()) {
        DWORD written = 0;
        const DWORD chunk = static_cast<DWORD>(std::min<size_t>(bytes.size() - done, 1 << 20));
        if (!WriteFile(AsHandle(handle_), bytes.data() + done, chunk, &written, nullptr) || written == 0)
            return false;
        done += written;
    }
    return true;
}

void StagedFile::RemoveWithHandle() {
    if (handle_ != NoHandle)
        removedWithHandle_ = MarkForRemoval(AsHandle(handle_));
}

bool StagedFile::Flush() { return handle_ != NoHandle && FlushFileBuffers(AsHandle(handle_)); }

bool StagedFile::KeepOnceInPlace() {
    if (removedWithHandle_) {
        // The file must stay once it is the target: the removal is taken back, and the file put
        // in place only when the system says none is pending.
        FILE_DISPOSITION_INFO keep{};
        keep.DeleteFile = FALSE;
        FILE_STANDARD_INFO standard{};
        if (!SetFileInformationByHandle(AsHandle(handle_), FileDispositionInfo, &keep, sizeof keep) ||
            !GetFileInformationByHandleEx(AsHandle(handle_), FileStandardInfo, &standard, sizeof standard) ||
            standard.DeletePending)
            return false;
        removedWithHandle_ = false;
    }
    return true;
}

StagedFile::Placed StagedFile::MoveInHeldFolder(const HeldFolder& folder, const std::string& name, bool replace,
                                                bool flushFirst) {
    if (handle_ == NoHandle || folder_ == NoHandle || folder.Handle() != folder_ ||
        (flushFirst && !FlushFileBuffers(AsHandle(handle_))) || !KeepOnceInPlace())
        return Placed::Failed;
    const std::wstring wide = WideFromAnsi(name);
    DWORD error = 0;
    if (!RetryWhileBusy([&] {
            const bool renamed = RenameInFolder(AsHandle(handle_), AsHandle(folder_), wide, replace, error);
            SetLastError(error);
            return renamed;
        })) {
        RemoveWithHandle(); // as it was before
        SetLastError(error);
        return !replace && (error == ERROR_ALREADY_EXISTS || error == ERROR_FILE_EXISTS) ? Placed::Taken
                                                                                         : Placed::Failed;
    }
    Keep(); // it is the target now
    return Placed::Done;
}

StagedFile StagedFile::CreateIn(const HeldFolder& folder, const std::string& name, Outcome* outcome) {
    StagedFile file;
    DWORD error = ERROR_INVALID_HANDLE;
    // As Create: shared for reading only, so nobody removes it meanwhile.
    UniqueHandle made = folder ? OpenInFolder(AsHandle(folder.Handle()), WideFromAnsi(name), false, true,
                                              GENERIC_WRITE | DELETE, error)
                               : UniqueHandle();
    if (!made) {
        if (outcome)
            *outcome = error == ERROR_FILE_EXISTS || error == ERROR_ALREADY_EXISTS ? Outcome::NameTaken
                                                                                  : Outcome::Failed;
        SetLastError(error);
        return file;
    }
    file.path_ = folder.Path() + name;
    file.handle_ = reinterpret_cast<intptr_t>(made.release());
    file.folder_ = folder.Handle();
    file.name_ = name;
    if (outcome)
        *outcome = Outcome::Made;
    return file;
}

bool StagedFile::PutInPlaceOf(const std::string& target, bool flushFirst) {
    if (handle_ == NoHandle || (flushFirst && !FlushFileBuffers(AsHandle(handle_))))
        return false;
    if (!KeepOnceInPlace())
        return false;
    const std::wstring name = SystemPath(target);
    // The structure ends in the name, NUL included.
    const size_t nameAt = offsetof(FILE_RENAME_INFO, FileName);
    std::vector<char> block(nameAt + (name.size() + 1) * sizeof(wchar_t), '\0');
    FILE_RENAME_INFO info{};
    info.ReplaceIfExists = TRUE;
    info.RootDirectory = nullptr;
    info.FileNameLength = static_cast<DWORD>(name.size() * sizeof(wchar_t));
    std::memcpy(block.data(), &info, nameAt);
    std::memcpy(block.data() + nameAt, name.c_str(), name.size() * sizeof(wchar_t));
    if (!RetryWhileBusy([&] {
            return SetFileInformationByHandle(AsHandle(handle_), FileRenameInfo, block.data(),
                                              static_cast<DWORD>(block.size())) != 0;
        })) {
        const DWORD error = GetLastError();
        RemoveWithHandle(); // as it was before
        SetLastError(error);
        return false;
    }
    CloseHandle(AsHandle(std::exchange(handle_, NoHandle)));
    path_.clear();
    folder_ = NoHandle;
    name_.clear();
    return true;
}

void StagedFile::Drop() {
    if (handle_ == NoHandle)
        return;
    const DWORD error = GetLastError();
    HANDLE h = AsHandle(std::exchange(handle_, NoHandle));
    removedWithHandle_ = false;
    // Emptied first: Wine removes a file at the name it was opened under only, so where another
    // program moved its folder meanwhile the file stays there, but without the bytes.
    FILE_END_OF_FILE_INFO empty{};
    SetFileInformationByHandle(h, FileEndOfFileInfo, &empty, sizeof empty);
    MarkForRemoval(h);
    CloseHandle(h);
    path_.clear();
    folder_ = NoHandle;
    name_.clear();
    SetLastError(error);
}

void StagedFile::Keep() {
    if (handle_ == NoHandle || removedWithHandle_)
        return;
    CloseHandle(AsHandle(std::exchange(handle_, NoHandle)));
    path_.clear();
    folder_ = NoHandle;
    name_.clear();
}

std::optional<FileId> StagedFile::Id() const {
    return handle_ == NoHandle ? std::nullopt : IdOf(AsHandle(handle_));
}

namespace {

// FileInternalInformation: the number GetFileInformationByHandle gives, without the volume's (which
// under Wine is a question to another process).
std::optional<uint64_t> IndexOf(HANDLE handle) {
    struct IoStatus {
        void* Status;
        ULONG_PTR Information;
    };
    using QueryFile = LONG(WINAPI*)(HANDLE, IoStatus*, void*, ULONG, int);
    static const auto query = reinterpret_cast<QueryFile>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleA("ntdll.dll"), "NtQueryInformationFile")));
    constexpr int FileInternalInformation = 6;
    IoStatus status{};
    LARGE_INTEGER index{};
    if (query && query(handle, &status, &index, sizeof index, FileInternalInformation) >= 0)
        return static_cast<uint64_t>(index.QuadPart);
    const auto id = IdOf(handle);
    return id ? std::optional<uint64_t>(id->Index) : std::nullopt;
}

} // namespace

std::optional<uint64_t> StagedFile::Index() const {
    if (handle_ == NoHandle)
        return std::nullopt;
    return IndexOf(AsHandle(handle_));
}

HeldFolder::~HeldFolder() {
    if (handle_ != NoHandle)
        CloseHandle(AsHandle(handle_));
}

HeldFolder HeldFolder::Open(const std::string& folder) {
    HeldFolder held;
    // Without delete sharing: while it is held nobody renames or removes it through the system.
    HANDLE h = CreateFileW(SystemPath(folder.empty() ? std::string(".") : folder).c_str(),
                           FILE_LIST_DIRECTORY | FILE_TRAVERSE | FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE,
                           nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (h == INVALID_HANDLE_VALUE)
        return held;
    held.handle_ = reinterpret_cast<intptr_t>(h);
    held.path_ = folder;
    if (!held.path_.empty() && held.path_.back() != '\\' && held.path_.back() != '/' && held.path_.back() != ':')
        held.path_ += '\\';
    return held;
}

std::optional<uint64_t> HeldFolder::Index() const {
    return handle_ == NoHandle ? std::nullopt : zv::IndexOf(AsHandle(handle_));
}

std::optional<uint64_t> HeldFolder::IndexOf(const std::string& name) const {
    DWORD error = 0;
    const UniqueHandle file = handle_ == NoHandle ? UniqueHandle()
                                                  : OpenInFolder(AsHandle(handle_), WideFromAnsi(name), false, false,
                                                                 FILE_READ_ATTRIBUTES, error);
    return file ? zv::IndexOf(file.get()) : std::nullopt;
}

bool HeldFolder::MayHold(const std::string& name) const {
    DWORD error = 0;
    const UniqueHandle file = handle_ == NoHandle ? UniqueHandle()
                                                  : OpenInFolder(AsHandle(handle_), WideFromAnsi(name), false, false,
                                                                 FILE_READ_ATTRIBUTES, error);
    return file || (error != ERROR_FILE_NOT_FOUND && error != ERROR_PATH_NOT_FOUND);
}

bool RenamesFollowTheHeldFolder() { return RenameFollowsTheHeldFolder(); }

std::string SystemFullPath(const std::string& path) {
    const std::wstring wide = WideFromAnsi(path);
    const DWORD n = GetFullPathNameW(wide.c_str(), 0, nullptr, nullptr);
    if (n == 0)
        return path;
    std::wstring full(n, L'\0');
    const DWORD written = GetFullPathNameW(wide.c_str(), n, full.data(), nullptr);
    if (written == 0 || written >= n)
        return path;
    full.resize(written);
    return AnsiFromWide(full);
}

std::optional<uint64_t> FileIndexAt(const std::string& path) {
    // Only the attributes: the open takes nothing from anyone using the file.
    const UniqueHandle h(CreateFileW(SystemPath(path).c_str(), FILE_READ_ATTRIBUTES,
                                     FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                     FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    return h ? IndexOf(h.get()) : std::nullopt;
}

std::optional<uint64_t> OpenFileIndex(std::FILE* file) {
    const intptr_t handle = file ? _get_osfhandle(_fileno(file)) : -1;
    return handle == -1 ? std::nullopt : IndexOf(reinterpret_cast<HANDLE>(handle));
}

bool CutOpenFile(std::FILE* file) {
    return file && std::fflush(file) == 0 && _chsize_s(_fileno(file), 0) == 0;
}

std::optional<uint64_t> StagedFile::Volume() const {
    DWORD serial = 0;
    if (handle_ == NoHandle ||
        !GetVolumeInformationByHandleW(AsHandle(handle_), nullptr, 0, &serial, nullptr, nullptr, nullptr, 0))
        return std::nullopt;
    return serial;
}

bool RemoveFileUnlessOpen(const std::string& path) {
    // A file another program has open without delete sharing (every staged file) cannot be deleted.
    return DeleteFileW(SystemPath(path).c_str()) != 0;
}

std::vector<FolderFile> FilesInFolder(const std::string& folder, std::string_view ending) {
    std::vector<FolderFile> out;
    std::string pattern = folder;
    if (!pattern.empty() && pattern.back() != '\\' && pattern.back() != '/' && pattern.back() != ':')
        pattern += '\\';
    pattern += '*';
    pattern += ending;
    WIN32_FIND_DATAW found{};
    HANDLE search = FindFirstFileExW(SystemPath(pattern).c_str(), FindExInfoBasic, &found, FindExSearchNameMatch,
                                     nullptr, 0);
    if (search == INVALID_HANDLE_VALUE)
        return out;
    do {
        if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
            continue;
        // Back to the system code page; a name it cannot hold exactly is none of ours.
        BOOL lossy = FALSE;
        const int n = WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, found.cFileName, -1, nullptr, 0, nullptr,
                                          &lossy);
        if (n <= 1 || lossy)
            continue;
        std::string name(static_cast<size_t>(n - 1), '\0');
        WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, found.cFileName, -1, name.data(), n, nullptr, nullptr);
        if (name.size() < ending.size() || !SameText(std::string_view(name).substr(name.size() - ending.size()), ending))
            continue;
        out.push_back({std::move(name), static_cast<int64_t>((static_cast<uint64_t>(found.ftLastWriteTime.dwHighDateTime)
                                                              << 32) |
                                                             found.ftLastWriteTime.dwLowDateTime)});
    } while (FindNextFileW(search, &found));
    FindClose(search);
    return out;
}

namespace {

HANDLE OpenHeld(const std::string& path, DWORD disposition) {
    // Shared with no one: a second open, here or in another program, fails while this one lasts.
    return CreateFileW(SystemPath(path).c_str(), GENERIC_READ | GENERIC_WRITE | DELETE, 0, nullptr, disposition,
                       FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
}

bool MoveTo(HANDLE h, LONGLONG offset, DWORD from) {
    LARGE_INTEGER at{};
    at.QuadPart = offset;
    return SetFilePointerEx(h, at, nullptr, from) != 0;
}

} // namespace

HeldFile HeldFile::Open(const std::string& path, bool createNew) {
    HeldFile file;
    HANDLE h = OpenHeld(path, createNew ? CREATE_NEW : OPEN_EXISTING);
    if (h == INVALID_HANDLE_VALUE)
        return file;
    // Locked as well, whole: the sharing mode keeps out the programs of this system (under Wine, of
    // this prefix), the lock every other (Wine locks through the Unix system, whatever the prefix).
    // The system lets go of it when the program ends, however it ends.
    OVERLAPPED from{};
    if (!LockFileEx(h, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, MAXDWORD, MAXDWORD, &from)) {
        if (createNew)
            MarkForRemoval(h);
        CloseHandle(h);
        return file;
    }
    file.path_ = path;
    file.handle_ = reinterpret_cast<intptr_t>(h);
    return file;
}

HeldFile HeldFile::CreateNew(const std::string& path) { return Open(path, true); }
HeldFile HeldFile::TakeOver(const std::string& path) { return Open(path, false); }

void HeldFile::Close() {
    if (handle_ != NoHandle)
        CloseHandle(AsHandle(std::exchange(handle_, NoHandle)));
    path_.clear();
}

bool HeldFile::Append(std::string_view bytes) {
    if (handle_ == NoHandle || !MoveTo(AsHandle(handle_), 0, FILE_END))
        return false;
    DWORD written = 0;
    return WriteFile(AsHandle(handle_), bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr) &&
           written == bytes.size();
}

std::optional<std::string> HeldFile::ReadAll() {
    if (handle_ == NoHandle || !MoveTo(AsHandle(handle_), 0, FILE_BEGIN))
        return std::nullopt;
    std::string out;
    char buf[65536];
    for (;;) {
        DWORD read = 0;
        if (!ReadFile(AsHandle(handle_), buf, sizeof buf, &read, nullptr))
            return std::nullopt;
        if (read == 0)
            return out;
        out.append(buf, read);
    }
}

bool HeldFile::Clear() {
    return handle_ != NoHandle && MoveTo(AsHandle(handle_), 0, FILE_BEGIN) && SetEndOfFile(AsHandle(handle_));
}

void HeldFile::Remove() {
    if (handle_ != NoHandle)
        MarkForRemoval(AsHandle(handle_));
    Close();
}

RecordedFile RemoveRecordedFile(const std::string& path, const std::optional<FileId>& id) {
    // Shared with no one, so a file that a program has open is not opened; the link itself where
    // the name is a link.
    UniqueHandle file(CreateFileW(SystemPath(path).c_str(), DELETE | FILE_READ_ATTRIBUTES, 0, nullptr, OPEN_EXISTING,
                                  FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
    if (!file) {
        const DWORD error = GetLastError();
        if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND)
            return RecordedFile::Gone;
        return error == ERROR_SHARING_VIOLATION || error == ERROR_ACCESS_DENIED ? RecordedFile::InUse
                                                                                 : RecordedFile::Another;
    }
    BY_HANDLE_FILE_INFORMATION info{};
    if (!GetFileInformationByHandle(file.get(), &info))
        return RecordedFile::InUse;
    const FileId found = IdFrom(info);
    const bool empty = info.nFileSizeHigh == 0 && info.nFileSizeLow == 0;
    if ((info.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) ||
        (id ? !(found == *id) : !empty))
        return RecordedFile::Another;
    return MarkForRemoval(file.get()) ? RecordedFile::Removed : RecordedFile::InUse;
}

bool internal::LinkAsBackup(const std::string& path, const std::string& backup) {
    std::string link;
    for (int attempt = 0;; ++attempt) {
        link = OwnSiblingPath(backup, OwnFileKind::BackupLink, NewFileTag());
        if (CreateHardLinkA(link.c_str(), path.c_str(), nullptr))
            break;
        if (GetLastError() != ERROR_ALREADY_EXISTS || attempt == 15)
            return false;
    }
    if (!RetryWhileBusy([&] { return MoveFileExA(link.c_str(), backup.c_str(), MOVEFILE_REPLACE_EXISTING) != 0; })) {
        DeleteFileA(link.c_str());
        return false;
    }
    return true;
}

bool DeleteFileIfExists(const std::string& path) {
    return DeleteFileA(path.c_str()) != 0 || GetLastError() == ERROR_FILE_NOT_FOUND;
}

bool CreateEmptyFile(const std::string& path) {
    UniqueHandle file(
        CreateFileA(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
    return static_cast<bool>(file);
}

} // namespace zv
