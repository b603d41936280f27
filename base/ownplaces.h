#pragma once
// The files Zentrova never writes for someone else (a server, a package, a macro, a script, an
// automation caller), whatever kind of run asks: the task list the task service keeps and its
// backup (with the names they are written through), the constants file, every file beside the
// program and every name the program makes for itself. A run need not come from that list (a
// task of no list, played steps, a pushed task run without being kept): the service's list is
// known here, set by the service whenever it takes a list, and every check asks for it.
#include <string>
#include <vector>

namespace zv {

// The task service's own task list from now on; the lists it kept before stay known too (a list
// it left may be taken again, and what a run began under it still ends).
void KeepServiceTaskFile(const std::string& path);
// Every task list the service has kept, in the order it took them (none in any other program).
std::vector<std::string> ServiceTaskFiles();

// The task lists whose files a write for someone else must leave alone: the run's own list (when
// it has one) and every list of the service, each once.
std::vector<std::string> ProtectedTaskFiles(const std::string& runTaskFile);

} // namespace zv
