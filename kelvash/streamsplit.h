#pragma once
// Splits the received byte stream into message texts at each end character 25. A message that
// a read cuts off is kept in a bounded carry-over buffer and joined with the next read.
#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

namespace zv::kelvash {

// A stream that runs this far without an end character is not ours: the connection is closed.
constexpr size_t ReceiveCap = 1024 * 1024;

class StreamSplitter {
public:
    explicit StreamSplitter(size_t cap = ReceiveCap) : cap_(cap) {}

    // Calls onMessage for every complete, non-empty message text (without its end character).
    // False when the carried-over text has grown past the cap; the splitter is then empty and
    // the caller closes the connection.
    [[nodiscard]] bool Feed(std::string_view bytes, const std::function<void(std::string_view)>& onMessage);
    size_t Carried() const { return carry_.size(); }
    void Reset() { carry_.clear(); }

private:
    size_t cap_;
    std::string carry_;
};

} // namespace zv::kelvash
