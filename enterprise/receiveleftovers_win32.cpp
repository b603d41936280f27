/*
 * Keeps one value per receive file in the regpath::Receives key, with the file's path as the name
 * and FormatReceiveOwner of the process that made it as the data. RememberReceiveFile adds the
 * value, and ForgetReceiveFile and DeleteReceiveFile drop it. RemoveLeftoverReceiveFiles walks all
 * the values at start and uses StillRuns and IsReceiveFileName to decide which files to delete.
 */
#include "enterprise/receiveleftovers_win32.h"

#include <windows.h>

#include <vector>

#include "base/handles_win32.h"
#include "base/registry_win32.h"
#include "base/registrypaths.h"
#include "enterprise/receiveleftovers.h"

namespace zv {

namespace {

// Joins the creation FILETIME into one 64-bit count of 100 ns units, the form that
// ReceiveOwner::Started holds.
std::optional<uint64_t> StartTime(HANDLE process) {
    FILETIME created, exited, kernel, user;
    if (!GetProcessTimes(process, &created, &exited, &kernel, &user))
        return std::nullopt;
    return (static_cast<uint64_t>(created.dwHighDateTime) << 32) | created.dwLowDateTime;
}

ReceiveOwner ThisProcess() {
    // When the time cannot be read, 0 is recorded as the start time, and StillRuns compares
    // against that.
    return {GetCurrentProcessId(), StartTime(GetCurrentProcess()).value_or(0)};
}

// The process still runs: the same id, started at the same time.
bool StillRuns(const ReceiveOwner& owner) {
    // The own id needs no handle; a start time that differs means an earlier process had this id.
    if (owner.ProcessId == GetCurrentProcessId())
        return owner == ThisProcess();
    const UniqueHandle process(OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, owner.ProcessId));
    if (!process)
        return false;
    DWORD code = 0;
    // When the exit code cannot be read, the start time alone decides.
    if (GetExitCodeProcess(process.get(), &code) && code != STILL_ACTIVE)
        return false;
    return StartTime(process.get()) == owner.Started;
}

bool FileGone(const std::string& path) {
    // Only a confirmed not-found error counts as gone; access denied or a missing directory keeps
    // the entry.
    return GetFileAttributesA(path.c_str()) == INVALID_FILE_ATTRIBUTES && GetLastError() == ERROR_FILE_NOT_FOUND;
}

std::string FileNameOf(const std::string& path) {
    const size_t slash = path.find_last_of("\\/");
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

} // namespace

void RememberReceiveFile(const std::string& path) {
    TRegistry reg;
    if (!reg.OpenKey(regpath::Receives, true))
        return;
    // Drops the values whose files no longer exist before this one is added.
    for (const std::string& name : reg.GetValueNames())
        if (FileGone(name))
            (void)reg.DeleteValue(name);
    (void)reg.WriteString(path, FormatReceiveOwner(ThisProcess()));
}

void ForgetReceiveFile(const std::string& path) {
    TRegistry reg;
    if (reg.OpenKey(regpath::Receives, false))
        (void)reg.DeleteValue(path);
}

void DeleteReceiveFile(const std::string& path) {
    if (DeleteFileA(path.c_str()) || FileGone(path))
        ForgetReceiveFile(path);
}

size_t RemoveLeftoverReceiveFiles(const std::function<void(const std::string& path)>& removed) {
    TRegistry reg;
    if (!reg.OpenKey(regpath::Receives, false))
        return 0;
    size_t count = 0;
    for (const std::string& path : reg.GetValueNames()) {
        // An owner value that cannot be read counts as an ended process, so its file is still
        // considered for removal.
        const std::optional<ReceiveOwner> owner = ParseReceiveOwner(reg.ReadString(path).value_or(""));
        if (owner && StillRuns(*owner))
            continue;
        // Only a file of the receiver's kind of name is ever deleted, whatever the value says; one
        // that cannot be deleted now is tried again at the next start.
        if (IsReceiveFileName(FileNameOf(path)) && !FileGone(path)) {
            if (!DeleteFileA(path.c_str()))
                continue;
            ++count;
            if (removed)
                removed(path);
        }
        (void)reg.DeleteValue(path);
    }
    return count;
}

} // namespace zv
