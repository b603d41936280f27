/*
 * Holds one NUL-terminated text in a named section backed by the page file, so other processes can
 * open the same name. The constructor trims the name, then creates or opens the section and maps
 * all of it. VirtualQuery then records how many bytes the view really spans, and that count, not
 * the requested size, bounds every later write and read. SetText and GetText call Check first, so
 * they throw when the section or view is missing.
 */
#include "kelvash/sharedstring_win32.h"

#include <algorithm>
#include <cstring>

#include "kelvash/namedobjects_win32.h"

namespace zv::kelvash {

namespace {

// Strips spaces only, not tabs or line breaks; a name made only of spaces becomes empty, and the
// constructor rejects it.
std::string_view Trim(std::string_view text) {
    const size_t first = text.find_first_not_of(' ');
    if (first == std::string_view::npos)
        return {};
    return text.substr(first, text.find_last_not_of(' ') - first + 1);
}

// Built once: reading the user's identity for every message costs more than the section.
OwnerOnlySecurity& SectionSecurity() {
    static OwnerOnlySecurity security;
    return security;
}

} // namespace

TSharedString::TSharedString(std::string_view name, uint32_t size) : name_(Trim(name)), size_(size) {
    if (name_.empty())
        throw SharedStringError("Name required.");
    // A section backed by the page file cannot be created with size zero, hence the one-byte
    // minimum.
    section_.reset(CreateFileMappingA(INVALID_HANDLE_VALUE, SectionSecurity().get(), PAGE_READWRITE, 0,
                                      std::max<DWORD>(size, 1), name_.c_str()));
    if (!section_)
        throw SharedStringError(SysErrorText(GetLastError()));
    // Read straight after the successful create, while the last error still tells whether the name
    // already existed.
    createdNew_ = GetLastError() != ERROR_ALREADY_EXISTS;
    view_.reset(MapViewOfFile(section_.get(), FILE_MAP_WRITE, 0, 0, 0));
    text_ = static_cast<char*>(view_.get());
    if (!view_) {
        // Saved before the reset, because closing the handle may overwrite the last error.
        const DWORD error = GetLastError();
        section_.reset();
        throw SharedStringError(SysErrorText(error));
    }
    MEMORY_BASIC_INFORMATION info{};
    // RegionSize counts whole pages, so a request for 10 bytes spans 4096 on 4 KB pages; a failed
    // query leaves 0, which Check reports.
    mapped_ = VirtualQuery(text_, &info, sizeof(info)) ? info.RegionSize : 0;
    // A new section of the page file comes zero-filled from the system: nothing to clear.
}

TSharedString::~TSharedString() = default;

void TSharedString::Check() const {
    if (!section_)
        throw SharedStringError("TShareString.Handle is invalid.");
    if (!view_ || mapped_ == 0)
        throw SharedStringError("TShareString.Buffer is invalid.");
}

void TSharedString::SetText(std::string_view text) {
    Check();
    // One byte stays free for the NUL: with 4096 bytes mapped, a 5000-byte text is cut to 4095.
    const size_t count = std::min(text.size(), mapped_ - 1);
    std::memcpy(text_, text.data(), count);
    text_[count] = '\0';
}

std::string TSharedString::GetText() const {
    Check();
    const void* end = std::memchr(text_, '\0', mapped_);
    return std::string(text_, end ? static_cast<const char*>(end) - text_ : mapped_);
}

} // namespace zv::kelvash
