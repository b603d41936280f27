#include <windows.h>

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>

#include "base/fileio.h"
#include "base/handles_win32.h"
#include "base/widetext_win32.h"
#include "enterprise/pushtargets_win32.h"
#include "interpreter/netplatform.h"
#include "taskmodel/programfolder.h"

namespace zv {

std::string MakeTempFile(const std::string& prefix) {
    char folder[MAX_PATH + 1] = "";
    const DWORD n = GetTempPathA(sizeof folder, folder);
    if (n == 0 || n > MAX_PATH)
        return {};
    char path[MAX_PATH + 1] = "";
    if (GetTempFileNameA(folder, prefix.c_str(), 0, path) == 0)
        return {};
    return path;
}

namespace {

// When a folder last changed (a file made, removed or renamed in it); none when it cannot be told.
std::optional<uint64_t> FolderChanged(const std::string& folder) {
    const UniqueHandle handle(CreateFileW(WideFromAnsi(folder).c_str(), FILE_READ_ATTRIBUTES,
                                          FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                          OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    FILETIME written{};
    if (!handle || !GetFileTime(handle.get(), nullptr, nullptr, &written))
        return std::nullopt;
    return (static_cast<uint64_t>(written.dwHighDateTime) << 32) | written.dwLowDateTime;
}

// The protected places, taken again only when the task file or the list of the program folder or
// the task file's folder changed (a save of the list replaces its file): taking them lists the
// program folder, which a download must not pay for each file.
std::shared_ptr<const TProtectedPlaces> OwnPlaces(const std::string& taskFile) {
    static std::mutex mutex;
    static std::shared_ptr<const TProtectedPlaces> places;
    static std::string placesTaskFile;
    static std::pair<std::optional<uint64_t>, std::optional<uint64_t>> placesChanged;
    const auto changed = std::make_pair(FolderChanged(GetProgramFolder()), FolderChanged(ExtractFilePath(taskFile)));
    std::lock_guard lock(mutex);
    if (!places || taskFile != placesTaskFile || !changed.first || !changed.second || changed != placesChanged) {
        places = std::make_shared<const TProtectedPlaces>(TProtectedPlaces::Own(taskFile));
        placesTaskFile = taskFile;
        placesChanged = changed;
    }
    return places;
}

} // namespace

std::string DownloadTargetRefusal(const std::string& taskFile, const std::string& localFile) {
    return OwnPlaces(taskFile)->TargetRefusal(localFile, TProtectedPlaces::Reach::FolderOnly);
}

} // namespace zv
