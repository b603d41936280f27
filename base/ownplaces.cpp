/*
 * Keeps the process-wide list of the task lists the service has taken, guarded by one mutex, each
 * path once and in the order taken. ProtectedTaskFiles merges a copy of that list after the run's
 * own list.
 */
#include "base/ownplaces.h"

#include <algorithm>
#include <mutex>

namespace zv {

namespace {

std::mutex& ServiceListsMutex() {
    static std::mutex mutex;
    return mutex;
}

std::vector<std::string>& ServiceLists() {
    static std::vector<std::string> lists;
    return lists;
}

// Empty paths are dropped, and duplicates are found by exact text, so two spellings of one path
// both stay.
void AddOnce(std::vector<std::string>& files, const std::string& file) {
    if (!file.empty() && std::find(files.begin(), files.end(), file) == files.end())
        files.push_back(file);
}

} // namespace

void KeepServiceTaskFile(const std::string& path) {
    std::lock_guard lock(ServiceListsMutex());
    AddOnce(ServiceLists(), path);
}

std::vector<std::string> ServiceTaskFiles() {
    std::lock_guard lock(ServiceListsMutex());
    return ServiceLists();
}

std::vector<std::string> ProtectedTaskFiles(const std::string& runTaskFile) {
    std::vector<std::string> files;
    AddOnce(files, runTaskFile);
    for (const std::string& file : ServiceTaskFiles())
        AddOnce(files, file);
    return files;
}

} // namespace zv
