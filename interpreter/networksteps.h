#pragma once
// The network step family (FTP, mail, PING) and the remote-name helpers it is built on.
#include <span>
#include <string>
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

} // namespace zv
