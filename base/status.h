#pragma once
// Result of a fallible call between layers: success, or a code with the text to show.
#include <string>
#include <utility>

namespace zv {

class [[nodiscard]] Status {
public:
    Status() = default;
    static Status Ok() { return {}; }
    static Status Error(int code, std::string message, std::string title = {}, std::string reason = {}) {
        Status s;
        s.code_ = code;
        s.message_ = std::move(message);
        s.title_ = std::move(title);
        s.reason_ = std::move(reason);
        return s;
    }

    bool ok() const { return code_ == 0; }
    explicit operator bool() const { return ok(); }
    int code() const { return code_; }
    const std::string& message() const { return message_; }
    const std::string& title() const { return title_; }
    // What exactly failed and the system's reason for it, where the message a user is shown keeps a
    // fixed text; empty when nothing more is known.
    const std::string& reason() const { return reason_; }
    // The text a log line gives: the reason where there is one, else the message.
    const std::string& logText() const { return reason_.empty() ? message_ : reason_; }

private:
    int code_ = 0;
    std::string message_;
    std::string title_;
    std::string reason_;
};

} // namespace zv
