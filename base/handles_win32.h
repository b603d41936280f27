/*
 * Gives each Windows resource (kernel, registry, GDI, window, DDE, COM memory and more) a single
 * owner that frees it on scope exit. Most kinds are just a traits struct (sentinel, validity test,
 * close call) plugged into UniqueResource plus an alias. Kinds whose release needs a second value
 * (window DC, DDE string) or whose empty state is a DWORD zero get their own move-only classes.
 * SelectedObject, CriticalSectionLock and ComInitScope are non-movable and do their work in
 * constructor and destructor. The last-error save and restore lives only in UniqueResource::reset.
 */
#pragma once
// One owner per Windows handle: move-only, closes on scope exit, keeps GetLastError intact.
#include <windows.h>
#include <commctrl.h>
#include <ddeml.h>
#include <objbase.h>
#include <ole2.h>
#include <oleauto.h>

#include <utility>

namespace zv {

// Traits must supply Type, Invalid(), IsValid() and Close(); the empty state is whatever Invalid()
// returns, which is not always null (find handles use INVALID_HANDLE_VALUE).
template <typename Traits> class UniqueResource {
public:
    using T = typename Traits::Type;
    UniqueResource() = default;
    explicit UniqueResource(T value) : value_(value) {}
    UniqueResource(const UniqueResource&) = delete;
    UniqueResource& operator=(const UniqueResource&) = delete;
    // Takes the value through release(), so the source is left at Invalid() and only one object
    // ever closes it.
    UniqueResource(UniqueResource&& other) noexcept : value_(other.release()) {}
    UniqueResource& operator=(UniqueResource&& other) noexcept {
        if (this != &other)
            reset(other.release());
        return *this;
    }
    ~UniqueResource() { reset(); }

    T get() const { return value_; }
    // Closes any held value before handing out its address, so an out-parameter API such as
    // RegOpenKeyExW(..., key.put()) cannot overwrite and leak an open handle.
    T* put() {
        reset();
        return &value_;
    }
    // The caller becomes the owner and must close the value; nodiscard flags a dropped result,
    // which would leak it.
    [[nodiscard]] T release() { return std::exchange(value_, Traits::Invalid()); }
    // The new value is stored before the old one is closed, so value_ never names a closed
    // resource, even while Close runs.
    void reset(T value = Traits::Invalid()) {
        T old = std::exchange(value_, value);
        if (Traits::IsValid(old)) {
            // Close can change the thread's last error; restoring it lets a caller reset an owner
            // after a failed call and still read that call's error code.
            DWORD error = GetLastError();
            Traits::Close(old);
            SetLastError(error);
        }
    }
    // Goes through IsValid, so for kernel handles both null and INVALID_HANDLE_VALUE test false.
    explicit operator bool() const { return Traits::IsValid(value_); }

private:
    T value_ = Traits::Invalid();
};

struct KernelHandleTraits {
    using Type = HANDLE;
    static Type Invalid() { return nullptr; }
    // CreateFile reports failure with INVALID_HANDLE_VALUE while most other kernel calls return
    // null; rejecting both means either failure result can be stored without being passed to
    // CloseHandle.
    static bool IsValid(Type h) { return h != nullptr && h != INVALID_HANDLE_VALUE; }
    static void Close(Type h) { CloseHandle(h); }
};
using UniqueHandle = UniqueResource<KernelHandleTraits>;

struct RegKeyTraits {
    using Type = HKEY;
    static Type Invalid() { return nullptr; }
    static bool IsValid(Type h) { return h != nullptr; }
    static void Close(Type h) { RegCloseKey(h); }
};
using UniqueRegKey = UniqueResource<RegKeyTraits>;

struct ModuleTraits {
    using Type = HMODULE;
    static Type Invalid() { return nullptr; }
    static bool IsValid(Type h) { return h != nullptr; }
    static void Close(Type h) { FreeLibrary(h); }
};
using UniqueModule = UniqueResource<ModuleTraits>;

struct WindowTraits {
    using Type = HWND;
    static Type Invalid() { return nullptr; }
    static bool IsValid(Type h) { return h != nullptr; }
    static void Close(Type h) { DestroyWindow(h); }
};
using UniqueWindow = UniqueResource<WindowTraits>;

struct GlobalAtomTraits {
    using Type = ATOM;
    static Type Invalid() { return 0; }
    static bool IsValid(Type a) { return a != 0; }
    static void Close(Type a) { GlobalDeleteAtom(a); }
};
using UniqueGlobalAtom = UniqueResource<GlobalAtomTraits>;

// A held mutex: released (not closed) on scope exit.
struct HeldMutexTraits {
    using Type = HANDLE;
    static Type Invalid() { return nullptr; }
    static bool IsValid(Type h) { return h != nullptr; }
    // Only gives up ownership of the mutex; the mutex handle itself still needs its own
    // UniqueHandle.
    static void Close(Type h) { ReleaseMutex(h); }
};
using HeldMutex = UniqueResource<HeldMutexTraits>;

// A DC from GetDC/GetWindowDC: released against its window.
class UniqueWindowDC {
public:
    UniqueWindowDC() = default;
    // ReleaseDC needs the window the DC came from, so both are kept together.
    UniqueWindowDC(HWND window, HDC dc) : window_(window), dc_(dc) {}
    // GetDC(nullptr) gives the screen DC and keeps a null window, which is the matching ReleaseDC
    // argument; if GetDC fails the result tests false.
    static UniqueWindowDC Get(HWND window) { return UniqueWindowDC(window, GetDC(window)); }
    UniqueWindowDC(const UniqueWindowDC&) = delete;
    UniqueWindowDC& operator=(const UniqueWindowDC&) = delete;
    UniqueWindowDC(UniqueWindowDC&& other) noexcept
        : window_(std::exchange(other.window_, nullptr)), dc_(std::exchange(other.dc_, nullptr)) {}
    UniqueWindowDC& operator=(UniqueWindowDC&& other) noexcept {
        if (this != &other) {
            // The current DC is released against its own window before this object takes the
            // other's pair.
            reset();
            window_ = std::exchange(other.window_, nullptr);
            dc_ = std::exchange(other.dc_, nullptr);
        }
        return *this;
    }
    ~UniqueWindowDC() { reset(); }
    HDC get() const { return dc_; }
    explicit operator bool() const { return dc_ != nullptr; }
    void reset() {
        if (dc_)
            ReleaseDC(window_, dc_);
        window_ = nullptr;
        dc_ = nullptr;
    }

private:
    HWND window_ = nullptr;
    HDC dc_ = nullptr;
};

// A DC made by CreateCompatibleDC or CreateDC.
struct MemoryDCTraits {
    using Type = HDC;
    static Type Invalid() { return nullptr; }
    static bool IsValid(Type h) { return h != nullptr; }
    static void Close(Type h) { DeleteDC(h); }
};
using UniqueMemoryDC = UniqueResource<MemoryDCTraits>;

// Any GDI object (bitmap, brush, pen, font, region).
template <typename H> struct GdiObjectTraits {
    using Type = H;
    static Type Invalid() { return nullptr; }
    static bool IsValid(Type h) { return h != nullptr; }
    static void Close(Type h) { DeleteObject(h); }
};
// One traits type per handle type, so a UniqueBitmap and a UniqueBrush are distinct types and
// cannot be assigned to each other.
template <typename H> using UniqueGdiObject = UniqueResource<GdiObjectTraits<H>>;
using UniqueBitmap = UniqueGdiObject<HBITMAP>;
using UniqueBrush = UniqueGdiObject<HBRUSH>;
using UniquePen = UniqueGdiObject<HPEN>;
using UniqueFont = UniqueGdiObject<HFONT>;

// Selects an object into a DC and puts the previous one back on scope exit.
class SelectedObject {
public:
    // SelectObject returns the object it replaced; putting it back in the destructor unselects
    // ours. Declare this after the owning UniqueGdiObject so that, by reverse destruction order,
    // the object is unselected before DeleteObject runs on it.
    SelectedObject(HDC dc, HGDIOBJ object) : dc_(dc), previous_(SelectObject(dc, object)) {}
    SelectedObject(const SelectedObject&) = delete;
    SelectedObject& operator=(const SelectedObject&) = delete;
    ~SelectedObject() {
        // A null or HGDI_ERROR result means the selection failed, so there is nothing to put back.
        if (previous_ && previous_ != HGDI_ERROR)
            SelectObject(dc_, previous_);
    }

private:
    HDC dc_;
    HGDIOBJ previous_;
};

struct IconTraits {
    using Type = HICON;
    static Type Invalid() { return nullptr; }
    static bool IsValid(Type h) { return h != nullptr; }
    static void Close(Type h) { DestroyIcon(h); }
};
using UniqueIcon = UniqueResource<IconTraits>;

struct MenuTraits {
    using Type = HMENU;
    static Type Invalid() { return nullptr; }
    static bool IsValid(Type h) { return h != nullptr; }
    static void Close(Type h) { DestroyMenu(h); }
};
using UniqueMenu = UniqueResource<MenuTraits>;

struct AcceleratorTraits {
    using Type = HACCEL;
    static Type Invalid() { return nullptr; }
    static bool IsValid(Type h) { return h != nullptr; }
    static void Close(Type h) { DestroyAcceleratorTable(h); }
};
using UniqueAccelerators = UniqueResource<AcceleratorTraits>;

// A critical section entered for the scope.
class CriticalSectionLock {
public:
    // Holds a reference, so the section must already be initialised and must outlive the lock, for
    // example the one from CriticalSection::get().
    explicit CriticalSectionLock(CRITICAL_SECTION& section) : section_(section) { EnterCriticalSection(&section_); }
    CriticalSectionLock(const CriticalSectionLock&) = delete;
    CriticalSectionLock& operator=(const CriticalSectionLock&) = delete;
    ~CriticalSectionLock() { LeaveCriticalSection(&section_); }

private:
    CRITICAL_SECTION& section_;
};

// COM (or OLE) initialised for the calling thread's scope; uninitialised only when the start succeeded.
class ComInitScope {
public:
    enum class Kind { Com, Ole };
    // SUCCEEDED also counts S_FALSE (already initialised on this thread), which still needs its
    // matching uninitialise; RPC_E_CHANGED_MODE fails, so no uninitialise follows.
    explicit ComInitScope(Kind kind = Kind::Com)
        : kind_(kind), ok_(SUCCEEDED(kind == Kind::Ole ? OleInitialize(nullptr) : CoInitialize(nullptr))) {}
    ComInitScope(const ComInitScope&) = delete;
    ComInitScope& operator=(const ComInitScope&) = delete;
    ~ComInitScope() {
        if (!ok_)
            return;
        if (kind_ == Kind::Ole)
            OleUninitialize();
        else
            CoUninitialize();
    }
    // Lets the caller skip COM work on threads where initialisation failed.
    bool ok() const { return ok_; }

private:
    Kind kind_;
    bool ok_;
};

// A critical section that lives as long as its owner (InitializeCriticalSection/DeleteCriticalSection).
class CriticalSection {
public:
    // Copying is deleted, which also suppresses moves, so the initialised CRITICAL_SECTION never
    // changes address.
    CriticalSection() { InitializeCriticalSection(&section_); }
    CriticalSection(const CriticalSection&) = delete;
    CriticalSection& operator=(const CriticalSection&) = delete;
    ~CriticalSection() { DeleteCriticalSection(&section_); }
    CRITICAL_SECTION& get() { return section_; }

private:
    CRITICAL_SECTION section_;
};

struct ImageListTraits {
    using Type = HIMAGELIST;
    static Type Invalid() { return nullptr; }
    static bool IsValid(Type h) { return h != nullptr; }
    static void Close(Type h) { ImageList_Destroy(h); }
};
using UniqueImageList = UniqueResource<ImageListTraits>;

struct FindHandleTraits {
    using Type = HANDLE;
    // FindFirstFile signals failure with INVALID_HANDLE_VALUE, so that is the empty state here;
    // null is also rejected by IsValid.
    static Type Invalid() { return INVALID_HANDLE_VALUE; }
    static bool IsValid(Type h) { return h != nullptr && h != INVALID_HANDLE_VALUE; }
    static void Close(Type h) { FindClose(h); }
};
using UniqueFindHandle = UniqueResource<FindHandleTraits>;

// A view from MapViewOfFile (the mapping itself is a UniqueHandle).
struct MappedViewTraits {
    using Type = void*;
    static Type Invalid() { return nullptr; }
    static bool IsValid(Type p) { return p != nullptr; }
    // UnmapViewOfFile wants the base address, so store exactly the pointer MapViewOfFile returned,
    // not an offset into the view.
    static void Close(Type p) { UnmapViewOfFile(p); }
};
using UniqueMappedView = UniqueResource<MappedViewTraits>;

struct HookTraits {
    using Type = HHOOK;
    static Type Invalid() { return nullptr; }
    static bool IsValid(Type h) { return h != nullptr; }
    static void Close(Type h) { UnhookWindowsHookEx(h); }
};
using UniqueHook = UniqueResource<HookTraits>;

struct ServiceHandleTraits {
    using Type = SC_HANDLE;
    static Type Invalid() { return nullptr; }
    static bool IsValid(Type h) { return h != nullptr; }
    static void Close(Type h) { CloseServiceHandle(h); }
};
using UniqueServiceHandle = UniqueResource<ServiceHandleTraits>;

// Memory the shell or COM handed over (CoTaskMemAlloc).
template <typename P> struct CoTaskMemTraits {
    using Type = P;
    static Type Invalid() { return nullptr; }
    static bool IsValid(Type p) { return p != nullptr; }
    static void Close(Type p) { CoTaskMemFree(p); }
};
// P is the pointer type itself, for example PWSTR filled by SHGetKnownFolderPath through put().
template <typename P> using UniqueCoTaskMem = UniqueResource<CoTaskMemTraits<P>>;

struct DdeConversationTraits {
    using Type = HCONV;
    static Type Invalid() { return nullptr; }
    static bool IsValid(Type h) { return h != nullptr; }
    static void Close(Type h) { DdeDisconnect(h); }
};
using UniqueDdeConversation = UniqueResource<DdeConversationTraits>;

// A DDEML instance (DdeInitialize/DdeUninitialize); 0 when none.
class UniqueDdeInstance {
public:
    UniqueDdeInstance() = default;
    // DdeInitialize requires the instance value to be 0 on first use; put() resets to 0 before
    // handing out the address, which meets that.
    explicit UniqueDdeInstance(DWORD instance) : instance_(instance) {}
    UniqueDdeInstance(const UniqueDdeInstance&) = delete;
    UniqueDdeInstance& operator=(const UniqueDdeInstance&) = delete;
    UniqueDdeInstance(UniqueDdeInstance&& other) noexcept : instance_(std::exchange(other.instance_, 0)) {}
    UniqueDdeInstance& operator=(UniqueDdeInstance&& other) noexcept {
        if (this != &other)
            reset(std::exchange(other.instance_, 0));
        return *this;
    }
    ~UniqueDdeInstance() { reset(); }
    DWORD get() const { return instance_; }
    DWORD* put() {
        reset();
        return &instance_;
    }
    void reset(DWORD instance = 0) {
        if (instance_)
            DdeUninitialize(instance_);
        instance_ = instance;
    }
    explicit operator bool() const { return instance_ != 0; }

private:
    DWORD instance_ = 0;
};

// A DDE string handle, freed against the instance that made it.
class UniqueDdeString {
public:
    UniqueDdeString() = default;
    // Freeing uses instance_, so that instance must still be initialised when reset runs;
    // declaring this after the UniqueDdeInstance makes destruction free the string first.
    UniqueDdeString(DWORD instance, HSZ string) : instance_(instance), string_(string) {}
    static UniqueDdeString Create(DWORD instance, const char* text) {
        // Text is read as ANSI (CP_WINANSI); a failed create leaves a null handle, so the result
        // tests false.
        return UniqueDdeString(instance, DdeCreateStringHandleA(instance, text, CP_WINANSI));
    }
    UniqueDdeString(const UniqueDdeString&) = delete;
    UniqueDdeString& operator=(const UniqueDdeString&) = delete;
    UniqueDdeString(UniqueDdeString&& other) noexcept
        : instance_(std::exchange(other.instance_, 0)), string_(std::exchange(other.string_, nullptr)) {}
    UniqueDdeString& operator=(UniqueDdeString&& other) noexcept {
        if (this != &other) {
            reset();
            instance_ = std::exchange(other.instance_, 0);
            string_ = std::exchange(other.string_, nullptr);
        }
        return *this;
    }
    ~UniqueDdeString() { reset(); }
    HSZ get() const { return string_; }
    explicit operator bool() const { return string_ != nullptr; }
    void reset() {
        if (string_)
            DdeFreeStringHandle(instance_, string_);
        string_ = nullptr;
        instance_ = 0;
    }

private:
    DWORD instance_ = 0;
    HSZ string_ = nullptr;
};

struct GlobalMemoryTraits {
    using Type = HGLOBAL;
    static Type Invalid() { return nullptr; }
    static bool IsValid(Type h) { return h != nullptr; }
    // After SetClipboardData succeeds the system owns the memory, so call release() then rather
    // than letting this free it.
    static void Close(Type h) { GlobalFree(h); }
};
using UniqueGlobalMemory = UniqueResource<GlobalMemoryTraits>;

// Memory the system handed out with LocalAlloc (SID texts, security descriptors, messages).
template <typename T> struct LocalMemoryTraits {
    using Type = T;
    static Type Invalid() { return nullptr; }
    static bool IsValid(Type p) { return p != nullptr; }
    static void Close(Type p) { LocalFree(p); }
};
// T is the pointer type, for example LPWSTR from ConvertSidToStringSidW or from FormatMessage with
// FORMAT_MESSAGE_ALLOCATE_BUFFER.
template <typename T> using UniqueLocalMemory = UniqueResource<LocalMemoryTraits<T>>;

struct BstrTraits {
    using Type = BSTR;
    static Type Invalid() { return nullptr; }
    static bool IsValid(Type s) { return s != nullptr; }
    static void Close(Type s) { SysFreeString(s); }
};
using UniqueBstr = UniqueResource<BstrTraits>;

} // namespace zv
