// The peak working set of the test process on Windows.
#include <windows.h>

#include <psapi.h>

#include "basic/tests/peakmemory.h"

namespace zv::basic::testcases {

std::optional<uint64_t> PeakMemoryBytes() {
    PROCESS_MEMORY_COUNTERS counters{};
    counters.cb = sizeof counters;
    if (!K32GetProcessMemoryInfo(GetCurrentProcess(), &counters, sizeof counters)) return std::nullopt;
    return static_cast<uint64_t>(counters.PeakWorkingSetSize);
}

} // namespace zv::basic::testcases
