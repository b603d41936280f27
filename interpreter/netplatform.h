#pragma once
// What the network steps ask of the system besides the internet kit: a unique temporary
// file for a mail attachment package, and whether a download may write its local file.
#include <string>

#include "base/fileio.h"

namespace zv {

// Creates an empty file with the prefix in the system's temporary folder and answers its
// path; empty when none could be made.
std::string MakeTempFile(const std::string& prefix);

// Why a download may not write the local file, empty when it may: the task list (taskFile), its
// backup, their staged and link names, the constants file, the record of part files and every file
// beside the program (in the program folder itself) are never a download's, under any name or
// through any link, by the check pushed files get. The task service gives that check at its start
// (UseDownloadTargetCheck); without one every local file may be written. A download gives the
// folder it holds open to write in (`folder`): that very folder is judged.
using DownloadTargetCheck = std::string (*)(const std::string& taskFile, const std::string& localFile,
                                            const HeldFolder* folder);
void UseDownloadTargetCheck(DownloadTargetCheck check);
std::string DownloadTargetRefusal(const std::string& taskFile, const std::string& localFile,
                                  const HeldFolder* folder = nullptr);

} // namespace zv
