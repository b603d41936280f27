#pragma once
// Result of a fallible call between layers: success, or a code with the text to show.
#include <string>
#include <utility>

namespace zv {

class [[nodiscard]] Status {
public:
    Status() = default;
    static Status Ok() { return {}; }
    static Status Error(int code, std::string message, std::string title = {}) {
        Status s;
        s.code_ = code;
        s.message_ = std::move(message);
        s.title_ = std::move(title);
        return s;
    }

    bool ok() const { return code_ == 0; }
    explicit operator bool() const { return ok(); }
    int code() const { return code_; }
    const std::string& message() const { return message_; }
    const std::string& title() const { return title_; }

private:
    int code_ = 0;
    std::string message_;
    std::string title_;
};

} // namespace zv
