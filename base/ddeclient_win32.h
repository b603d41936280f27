#pragma once
// A DDE client conversation: executes one macro on a server's topic, as another program would.
#include <functional>
#include <string>

namespace zv {

// Empty on success, else what failed. Runs its own conversation on the calling thread.
std::string DdeExecute(const std::string& service, const std::string& topic, const std::string& macro,
                       unsigned timeoutMs = 10000);

struct DdeExecuteResult {
    enum Outcome { Accepted, NotStarted, NoServer, Refused, TimedOut, Stopped } Result = Accepted;
    std::string Text; // what failed, empty when accepted
};
// The same with a wait that also ends when stop() answers true (asked every 50 ms); the
// calling thread's messages are served meanwhile.
DdeExecuteResult DdeExecuteUntil(const std::string& service, const std::string& topic, const std::string& macro,
                                 unsigned timeoutMs, const std::function<bool()>& stop);

} // namespace zv
