#pragma once
// Automation objects as the engine sees them: IDispatch behind the engine's object interface,
// and the conversions between VARIANT and the engine's values.
#include <windows.h>
#include <oaidl.h>

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/handles_win32.h"
#include "basic/value.h"

namespace zv::basic {

// One reference to a COM interface, released on scope exit.
template <typename T> class ComRef {
public:
    ComRef() = default;
    // Takes over a reference the caller owns.
    explicit ComRef(T* p) : p_(p) {}
    ComRef(const ComRef& o) : p_(o.p_) { if (p_) p_->AddRef(); }
    ComRef(ComRef&& o) noexcept : p_(std::exchange(o.p_, nullptr)) {}
    ComRef& operator=(ComRef o) noexcept { std::swap(p_, o.p_); return *this; }
    ~ComRef() { if (p_) p_->Release(); }
    T* get() const { return p_; }
    T* operator->() const { return p_; }
    T** put() { reset(); return &p_; }
    void reset() { if (p_) std::exchange(p_, nullptr)->Release(); }
    explicit operator bool() const { return p_ != nullptr; }

private:
    T* p_ = nullptr;
};

// A VARIANT cleared on scope exit.
class UniqueVariant {
public:
    UniqueVariant() { VariantInit(&v_); }
    UniqueVariant(const UniqueVariant&) = delete;
    UniqueVariant& operator=(const UniqueVariant&) = delete;
    ~UniqueVariant() { VariantClear(&v_); }
    VARIANT* get() { return &v_; }
    const VARIANT& operator*() const { return v_; }

private:
    VARIANT v_;
};

// The argument VARIANTs of one call, cleared on scope exit.
class VariantList {
public:
    explicit VariantList(size_t count) : list_(count) {
        for (VARIANT& v : list_) VariantInit(&v);
    }
    VariantList(const VariantList&) = delete;
    VariantList& operator=(const VariantList&) = delete;
    ~VariantList() {
        for (VARIANT& v : list_) VariantClear(&v);
    }
    VARIANT& operator[](size_t i) { return list_[i]; }
    size_t size() const { return list_.size(); }
    bool empty() const { return list_.empty(); }
    VARIANT* data() { return list_.empty() ? nullptr : list_.data(); }

private:
    std::vector<VARIANT> list_;
};

// Wraps an IDispatch (adding a reference) as an engine object; null gives Nothing.
ObjectRef WrapDispatch(IDispatch* dispatch);
// The IDispatch of an engine object made by WrapDispatch, else null (no reference added).
IDispatch* DispatchOf(const ObjectRef& object);

// Conversions; both throw BasicError (13) for what has no counterpart.
void ValueToVariant(const Value& value, VARIANT& out);
Value VariantToValue(const VARIANT& in);

// A script's text for the system's wide calls and a BSTR, with the characters the text functions
// see, and a wide text of the system or an object as a script's text (systemtext.h). Where the
// ANSI code page is a double-byte one, texts go through it whole.
std::wstring TextToWide(std::string_view text);
std::string TextFromWide(std::wstring_view wide);

} // namespace zv::basic
