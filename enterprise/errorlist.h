#pragma once
// The server's result codes and their message texts.
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace zv {

class ErrorList {
public:
    ErrorList() = default;

    // Appends the server's table, in its order.
    void LoadErrors();
    void AddError(int32_t code, std::string text);
    // The text of the first entry with the code, codes compared as 16-bit signed values (65434
    // finds -102); "Transaction Refused" when none has it.
    std::string GetErrorText(int32_t code) const;

    size_t Count() const { return entries_.size(); }

private:
    std::vector<std::pair<int16_t, std::string>> entries_;
};

} // namespace zv
