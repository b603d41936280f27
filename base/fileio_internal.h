#pragma once
// What the portable file functions need of each system's.
#include <string>

namespace zv::internal {

// The file at `path` also under the name `backup` (replacing it), as a second link to it put in
// place in one step; false where links cannot be made. The link is made new under a name of its
// own ("<backup>.~zv<8 hex digits>.zvlink"), apart from the staged files of writes of the backup:
// another program may write the backup meanwhile, and a write must never open the link, which is
// the file itself; a file found under such a name is nobody's to remove.
bool LinkAsBackup(const std::string& path, const std::string& backup);

// The kinds of failed write a user can act on, in the words of WhyWriteFailed.
enum class WriteFailure { DiskFull, ReadOnly, Held, NoFolder, Denied };
const char* WordsOf(WriteFailure kind);

} // namespace zv::internal
