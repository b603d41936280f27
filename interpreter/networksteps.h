#pragma once
// The network step family (FTP, mail, PING) and the remote-name helpers it is built on.
#include <span>
#include <string>
#include <unordered_set>
#include <vector>

#include "interpreter/steptable.h"

namespace zv {

std::span<const StepEntry> NetworkSteps();

// The folder part of a remote path: up to and including its last "/", or else its last "\"
// or ":"; empty when it has none.
std::string RemoteDirOf(const std::string& path);
// The names that the pattern's mask (after its folder part) matches: "*" stands for any
// run of characters, letters in any case; "*" alone keeps all.
std::vector<std::string> FilterRemoteNames(const std::vector<std::string>& names, const std::string& pattern);
// Why a name from the server cannot become the name of a local file (a folder, a drive, "..",
// a character Windows refuses in names, nothing left once Windows drops the blanks and dots at
// its end, or a device such as NUL or COM1 with or without an extension); empty when it can.
std::string LocalNameFault(const std::string& name);
// What Windows makes of a file name for comparing: the blanks and dots at its end dropped and
// the letters in one case, so that two names with one key are one file.
std::string StoredNameKey(const std::string& path);
// The local files a transfer writes, as Windows stores them.
class StoredNames {
public:
    // False for a path that Windows would store as the same file as one added before.
    bool Add(const std::string& path) { return keys_.insert(StoredNameKey(path)).second; }

private:
    std::unordered_set<std::string> keys_;
};

} // namespace zv
