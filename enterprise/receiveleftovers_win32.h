#pragma once
// The receiver's temporary files in the registry (regpath::Receives): remembered when made,
// forgotten when the receiver deletes them, and removed at the next start when the process that
// made them has ended without doing so.
#include <functional>
#include <string>

namespace zv {

// Remembers a file this process made for a receive; forgets, on the way, the files that are gone.
void RememberReceiveFile(const std::string& path);
// The receiver deleted the file itself.
void ForgetReceiveFile(const std::string& path);
// Deletes a receive file that is done with (a failed receive's, a dropped or a claimed package's)
// and forgets it; one that cannot be deleted now stays remembered for the next start.
void DeleteReceiveFile(const std::string& path);
// Removes the remembered receive files whose process has ended (with their registry values) and
// answers how many files went; each removed file's path goes to removed. Files of a process that
// still runs stay: its receives may be running.
size_t RemoveLeftoverReceiveFiles(const std::function<void(const std::string& path)>& removed = {});

} // namespace zv
