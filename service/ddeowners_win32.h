#pragma once
// Owners for a DDEML instance and its string handles.
#include <windows.h>
#include <ddeml.h>

#include <utility>

#include "base/handles_win32.h"

namespace zv {

struct DdeInstanceTraits {
    using Type = DWORD;
    static Type Invalid() { return 0; }
    static bool IsValid(Type id) { return id != 0; }
    static void Close(Type id) { DdeUninitialize(id); }
};
using UniqueDdeInstance = UniqueResource<DdeInstanceTraits>;

// A string handle of one DDEML instance, freed against that instance.
class UniqueDdeString {
public:
    UniqueDdeString() = default;
    UniqueDdeString(DWORD instance, HSZ handle) : instance_(instance), handle_(handle) {}
    static UniqueDdeString Create(DWORD instance, const char* text) {
        return UniqueDdeString(instance, DdeCreateStringHandleA(instance, text, CP_WINANSI));
    }
    UniqueDdeString(const UniqueDdeString&) = delete;
    UniqueDdeString& operator=(const UniqueDdeString&) = delete;
    UniqueDdeString(UniqueDdeString&& other) noexcept
        : instance_(std::exchange(other.instance_, 0)), handle_(std::exchange(other.handle_, nullptr)) {}
    UniqueDdeString& operator=(UniqueDdeString&& other) noexcept {
        if (this != &other) {
            reset();
            instance_ = std::exchange(other.instance_, 0);
            handle_ = std::exchange(other.handle_, nullptr);
        }
        return *this;
    }
    ~UniqueDdeString() { reset(); }
    HSZ get() const { return handle_; }
    explicit operator bool() const { return handle_ != nullptr; }
    void reset() {
        if (handle_)
            DdeFreeStringHandle(instance_, handle_);
        instance_ = 0;
        handle_ = nullptr;
    }

private:
    DWORD instance_ = 0;
    HSZ handle_ = nullptr;
};

} // namespace zv
