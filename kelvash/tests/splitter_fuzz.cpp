// libFuzzer target: the stream splitter gives the same messages however a stream is cut into
// reads, and never carries more than its cap.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "kelvash/streamsplit.h"

using namespace zv::kelvash;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2)
        return 0;
    // The first byte chooses the cap, the second the cut pattern; the rest is the stream.
    const size_t cap = 1 + data[0] % 64;
    const unsigned pattern = data[1];
    const std::string_view stream(reinterpret_cast<const char*>(data + 2), size - 2);

    std::vector<std::string> whole;
    StreamSplitter reference(cap);
    const bool wholeOk = reference.Feed(stream, [&](std::string_view m) { whole.emplace_back(m); });

    std::vector<std::string> cut;
    StreamSplitter splitter(cap);
    bool cutOk = true;
    size_t pos = 0;
    unsigned step = pattern;
    while (pos < stream.size() && cutOk) {
        step = step * 1103515245u + 12345u;
        const size_t len = std::min<size_t>(stream.size() - pos, 1 + (step >> 16) % 17);
        cutOk = splitter.Feed(stream.substr(pos, len), [&](std::string_view m) { cut.emplace_back(m); });
        if (splitter.Carried() > cap)
            __builtin_trap();
        pos += len;
    }
    for (const auto& m : cut)
        if (m.empty() || m.size() > cap || m.find(char(25)) != std::string::npos)
            __builtin_trap();
    if (wholeOk && cutOk && cut != whole)
        __builtin_trap();
    // Whichever way it is read, a stream is either split alike or found overlong.
    if (wholeOk != cutOk)
        __builtin_trap();
    return 0;
}
