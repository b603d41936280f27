#pragma once
// How the files of a pushed package wait until the user has accepted them: a private folder of the
// service that holds them, the removal of such folders a service that ended abruptly left, and the
// received package read again with the bytes its receive fingerprinted. Where the files then go is
// judged and written by guardedwrite/.
#include <windows.h>

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/fileio.h"
#include "enterprise/receivedfiles.h"

namespace zv {

// A private folder of the service in the temporary folder, where a pushed package's files wait
// until the user has accepted them: only this user and the system may open it or anything in it.
// Each file's fingerprint is kept, and a file is given back only with the bytes that were put
// there. The folder goes, with everything in it, at its end.
class TStagingFolder {
public:
    static constexpr const char* Prefix = "zvstage-";
    // The mark in the folder, held while the folder is in use, and the line its text begins with.
    static constexpr const char* MarkName = "zvstage.mark";
    static constexpr std::string_view MarkText = "Zentrova staging folder\n";
    // The whole text of the mark of the folder open at the handle: MarkText, then the folder's own
    // identity ("folder <volume>:<index>", in hex), so that a copy of a mark in another folder
    // says nothing of that folder. Empty when the folder's identity cannot be told.
    static std::string MarkOf(HANDLE folder);

    TStagingFolder();
    ~TStagingFolder();
    TStagingFolder(const TStagingFolder&) = delete;
    TStagingFolder& operator=(const TStagingFolder&) = delete;

    bool ok() const { return !path_.empty(); }
    const std::string& Path() const { return path_; }
    // Writes the bytes as the next file; false when it could not.
    [[nodiscard]] bool Add(const std::string& bytes);
    size_t Count() const { return files_.size(); }
    // The bytes of file j, none when it is gone or no longer holds what Add wrote.
    std::optional<std::string> Read(size_t j) const;

private:
    struct Staged {
        std::string Path;
        std::string Sha256;
    };
    std::string path_;
    HeldFile mark_; // held while the folder is in use: it tells this program's folders at a later start
    std::vector<Staged> files_;
};

// Removes the staging folders in the temporary folder that a service which ended abruptly left:
// those whose mark names that very folder and which no service holds now (in any Wine
// prefix), with the files it put there. A folder without that mark, whatever its name, a link or
// a junction is left alone, and so is anything else a folder holds. Says each folder removed, or kept
// because it could not be removed, with why.
void RemoveLeftoverStaging(const std::function<void(const std::string& folder, const std::string& failure)>& done);

// The received package's bytes, read again and checked against the fingerprint its receive took:
// none, with why set, when the file is gone or its bytes changed since they arrived.
std::optional<std::string> ReadReceivedPackage(const ReceivedFile& file, std::string& why);

} // namespace zv
