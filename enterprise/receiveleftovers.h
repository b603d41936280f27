#pragma once
// The temporary files of the task-file receiver are remembered with the process that made them:
// after an abrupt end (a crash, a killed process) nothing else would ever remove them. Only files
// of that kind, remembered so, whose process is gone, are removed at the next start; other
// programs' "zvt" files (a mail step's attachment package, say) are never touched.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace zv {

// The process that made a receive file: its id and its start time (which tells a reused id apart).
struct ReceiveOwner {
    uint32_t ProcessId = 0;
    uint64_t Started = 0; // the process's creation time in 100 ns units
    bool operator==(const ReceiveOwner&) const = default;
};

// "<id> <start time>", as the registry value holds it.
std::string FormatReceiveOwner(const ReceiveOwner& owner);
std::optional<ReceiveOwner> ParseReceiveOwner(std::string_view text);

// A name the system gives the receiver's temporary files: "zvt", one to four hexadecimal digits,
// ".tmp" (any case).
bool IsReceiveFileName(std::string_view fileName);

} // namespace zv
