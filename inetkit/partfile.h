#pragma once
// The file a download writes before it takes its target's place.
#include <cstdint>
#include <string>
#include <string_view>

#include "base/fileio.h"

namespace zv::inet {

// A download's part file, in the target's folder: "<target>.~zv<8 hex digits>.zvpart", or
// "~zv<8 hex digits>.zvpart" where the target's path or name leaves no room for the longer name
// (so every target the system takes has a part file). It is a staged file: made under a name no
// file has, never opened over one, held open while the download runs, put in place of the target
// only when whole and removed on every other way out.
// Before it is made, the part files a cut-off download of this program left in that folder (its
// program ended mid-download) are removed: only files named by the pattern above, that no program
// has open and that were last written before every download of this program still under way
// began (two downloads in two tasks, to one folder, never remove each other's).
class PartFile {
public:
    PartFile() = default;
    PartFile(const PartFile&) = delete;
    PartFile& operator=(const PartFile&) = delete;
    ~PartFile(); // removes a part file that did not take its target's place

    // Makes the part file of a download to `target`; false (nothing made) when the folder takes
    // no new file.
    [[nodiscard]] bool Begin(const std::string& target);
    const std::string& Path() const { return file_.Path(); }
    [[nodiscard]] bool Write(std::string_view bytes) { return file_.WriteBytes(bytes); }
    // The whole file takes the target's place.
    [[nodiscard]] bool Finish();

private:
    void EndRunning();
    std::string target_;
    StagedFile file_;
    int64_t started_ = 0; // counted among the downloads under way while not 0
};

// Whether a name (without its folder) is one this program gives its part files.
bool IsPartFileName(std::string_view name);
// The part file's path for a download to the target, with the given tag.
std::string PartFilePath(const std::string& target, uint32_t tag);
// Removes the part files a cut-off download left in the folder, last written before `before`
// (FileStamp time); answers how many.
size_t RemoveLeftPartFiles(const std::string& folder, int64_t before);

} // namespace zv::inet
