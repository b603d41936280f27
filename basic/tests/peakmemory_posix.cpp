// The peak resident size of the test process without Windows.
#include <sys/resource.h>

#include "basic/tests/peakmemory.h"

namespace zv::basic::testcases {

std::optional<uint64_t> PeakMemoryBytes() {
#if defined(__SANITIZE_ADDRESS__)
    return std::nullopt;
#else
    rusage usage{};
    if (getrusage(RUSAGE_SELF, &usage) != 0) return std::nullopt;
    return static_cast<uint64_t>(usage.ru_maxrss) * 1024;  // kilobytes on Linux
#endif
}

} // namespace zv::basic::testcases
