#pragma once
// TSharedString: one text in a named page-file section. Kelvash writes a received message's
// body into the section named by its header; the caller opens the same name and reads it.
#include <windows.h>

#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>

#include "base/handles_win32.h"
#include "kelvash/owners_win32.h"

namespace zv::kelvash {

class SharedStringError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class TSharedString {
public:
    // Creates the section, or opens it when it exists (keeping its size and content).
    // Throws SharedStringError.
    TSharedString(std::string_view name, uint32_t size);
    virtual ~TSharedString();
    TSharedString(const TSharedString&) = delete;
    TSharedString& operator=(const TSharedString&) = delete;

    // The text and its NUL; a text longer than the section is cut so that the NUL still fits.
    void SetText(std::string_view text);
    // The text up to the first NUL, never reading past the mapped section.
    std::string GetText() const;

    const std::string& Name() const { return name_; }
    uint32_t Size() const { return size_; }
    bool CreatedNew() const { return createdNew_; }
    // What the view really holds: the section's size, rounded up to whole pages.
    size_t MappedSize() const { return mapped_; }

private:
    void Check() const;

    std::string name_;
    UniqueHandle section_;
    uint32_t size_ = 0;
    bool createdNew_ = false;
    UniqueMappedView view_;
    char* text_ = nullptr; // the view's bytes
    size_t mapped_ = 0;
};

} // namespace zv::kelvash
