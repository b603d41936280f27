#pragma once
// The DDE server of the service: service "Zentrova", topic "System". Macros arrive on the
// DDE callback and are handed on through a posted message, so that a macro that shuts the
// service down never runs inside the DDE library's own call.
#include <windows.h>
#include <ddeml.h>

#include <deque>
#include <functional>
#include <mutex>
#include <string>

#include "base/textconv.h"
#include "base/handles_win32.h"

namespace zv {

class DdeMacroServer {
public:
    DdeMacroServer() = default;
    ~DdeMacroServer() { Stop(); }
    DdeMacroServer(const DdeMacroServer&) = delete;
    DdeMacroServer& operator=(const DdeMacroServer&) = delete;

    // Registers the service name; macros are announced to `window` with `notifyMsg`.
    bool Start(const std::string& service, const std::string& topic, HWND window, UINT notifyMsg);
    void Stop();
    // The macro lines that arrived, oldest first; empty when none waits.
    bool TakeMacro(TStrings& lines);

private:
    static HDDEDATA CALLBACK Callback(UINT type, UINT fmt, HCONV conv, HSZ hsz1, HSZ hsz2, HDDEDATA data,
                                      ULONG_PTR data1, ULONG_PTR data2);
    HDDEDATA OnExecute(HDDEDATA data);

    UniqueDdeInstance instance_; // outlives the string handles below
    UniqueDdeString service_;
    UniqueDdeString topic_;
    HWND window_ = nullptr;
    UINT notifyMsg_ = 0;
    std::mutex lock_;
    std::deque<TStrings> waiting_;
};

} // namespace zv
