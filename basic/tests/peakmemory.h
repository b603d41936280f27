#pragma once
// The most memory this test process has held at once, to check that a script's bound keeps
// the process well below what the machine has.
#include <cstdint>
#include <optional>

namespace zv::basic::testcases {

// The peak resident size in bytes; nullopt where it says nothing of the script's own memory
// (under the address sanitizer, whose shadow and quarantine come on top).
std::optional<uint64_t> PeakMemoryBytes();

} // namespace zv::basic::testcases
