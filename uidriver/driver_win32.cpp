#include "uidriver/driver_win32.h"

#include <commctrl.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cstdio>
#include <cstring>

#include "base/fileio.h"
#include "base/handles_win32.h"
#include "base/win32error_win32.h"
#include "forms/form_win32.h"
#include "uidriver/png.h"

namespace zv::uidriver {

namespace {

constexpr UINT SendTimeoutMs = 5000;

LRESULT Send(HWND window, UINT msg, WPARAM wParam = 0, LPARAM lParam = 0) {
    DWORD_PTR result = 0;
    if (!SendMessageTimeoutA(window, msg, wParam, lParam, SMTO_NORMAL, SendTimeoutMs, &result))
        return 0;
    return static_cast<LRESULT>(result);
}

LRESULT SendWide(HWND window, UINT msg, WPARAM wParam = 0, LPARAM lParam = 0) {
    DWORD_PTR result = 0;
    if (!SendMessageTimeoutW(window, msg, wParam, lParam, SMTO_NORMAL, SendTimeoutMs, &result))
        return 0;
    return static_cast<LRESULT>(result);
}

std::string ClassOf(HWND window) {
    char name[64] = {};
    GetClassNameA(window, name, sizeof(name));
    return name;
}

// Caption as a person reads it: no "&" marks, no shortcut text after a tab.
std::string PlainCaption(const std::string& caption) {
    std::string plain;
    for (size_t i = 0; i < caption.size(); ++i) {
        if (caption[i] == '\t')
            break;
        if (caption[i] == '&') {
            if (i + 1 < caption.size() && caption[i + 1] == '&')
                plain.push_back(caption[++i]);
            continue;
        }
        plain.push_back(caption[i]);
    }
    return plain;
}

// Memory in the process that owns a window, for messages that carry pointers.
class RemoteBuffer {
public:
    RemoteBuffer(HWND owner, size_t size) : size_(size) {
        DWORD pid = 0;
        GetWindowThreadProcessId(owner, &pid);
        process_.reset(OpenProcess(PROCESS_VM_OPERATION | PROCESS_VM_READ | PROCESS_VM_WRITE | PROCESS_QUERY_INFORMATION,
                                   FALSE, pid));
        if (process_)
            address_ = static_cast<char*>(VirtualAllocEx(process_.get(), nullptr, size, MEM_COMMIT, PAGE_READWRITE));
    }
    ~RemoteBuffer() {
        if (address_)
            VirtualFreeEx(process_.get(), address_, 0, MEM_RELEASE);
    }
    RemoteBuffer(const RemoteBuffer&) = delete;
    RemoteBuffer& operator=(const RemoteBuffer&) = delete;

    explicit operator bool() const { return address_ != nullptr; }
    char* Address(size_t offset = 0) const { return address_ + offset; }
    LPARAM Param(size_t offset = 0) const { return reinterpret_cast<LPARAM>(Address(offset)); }
    bool Write(const void* data, size_t size, size_t offset = 0) {
        return offset + size <= size_ && WriteProcessMemory(process_.get(), Address(offset), data, size, nullptr);
    }
    bool Read(void* data, size_t size, size_t offset = 0) const {
        return offset + size <= size_ && ReadProcessMemory(process_.get(), Address(offset), data, size, nullptr);
    }

private:
    UniqueHandle process_;
    char* address_ = nullptr;
    size_t size_;
};

struct FindFormSearch {
    const std::string* className;
    const std::string* caption;
    HWND found = nullptr;
};

BOOL CALLBACK FindFormProc(HWND hwnd, LPARAM param) {
    auto* search = reinterpret_cast<FindFormSearch*>(param);
    if (!IsWindowVisible(hwnd))
        return TRUE;
    if (!search->className->empty() && ClassOf(hwnd) != *search->className)
        return TRUE;
    if (!search->caption->empty() && GetText(hwnd) != *search->caption)
        return TRUE;
    search->found = hwnd;
    return FALSE;
}

struct FindWideFormSearch {
    const std::string* className;
    const std::wstring* caption;
    HWND found = nullptr;
};

BOOL CALLBACK FindWideFormProc(HWND hwnd, LPARAM param) {
    auto* search = reinterpret_cast<FindWideFormSearch*>(param);
    if (!IsWindowVisible(hwnd))
        return TRUE;
    if (!search->className->empty() && ClassOf(hwnd) != *search->className)
        return TRUE;
    if (GetWideText(hwnd) != *search->caption)
        return TRUE;
    search->found = hwnd;
    return FALSE;
}

struct FindControlSearch {
    std::string property;
    HWND found = nullptr;
};

BOOL CALLBACK FindControlProc(HWND hwnd, LPARAM param) {
    auto* search = reinterpret_cast<FindControlSearch*>(param);
    if (GetPropA(hwnd, search->property.c_str())) {
        search->found = hwnd;
        return FALSE;
    }
    return TRUE;
}

BOOL CALLBACK CollectChildProc(HWND hwnd, LPARAM param) {
    reinterpret_cast<std::vector<HWND>*>(param)->push_back(hwnd);
    return TRUE;
}

UINT MessageBoxIcon(HICON shown) {
    struct Known {
        LPCSTR id;
        UINT flag;
    };
    const Known known[] = {{IDI_HAND, MB_ICONHAND},
                           {IDI_QUESTION, MB_ICONQUESTION},
                           {IDI_EXCLAMATION, MB_ICONEXCLAMATION},
                           {IDI_ASTERISK, MB_ICONASTERISK}};
    for (const Known& k : known) {
        if (shown && LoadIconA(nullptr, k.id) == shown)
            return k.flag;
    }
    return 0;
}

RECT ListViewItemRect(HWND list, int index) {
    RECT r{};
    RemoteBuffer buffer(list, sizeof(RECT));
    if (!buffer)
        return r;
    RECT request{LVIR_LABEL, 0, 0, 0};
    buffer.Write(&request, sizeof(request));
    if (Send(list, LVM_GETITEMRECT, static_cast<WPARAM>(index), buffer.Param()))
        buffer.Read(&r, sizeof(r));
    return r;
}

// The mnemonic of a caption ("E&xit": 'x'); 0 when it has none.
char Mnemonic(const std::string& caption) {
    for (size_t i = 0; i + 1 < caption.size(); ++i) {
        if (caption[i] != '&')
            continue;
        if (caption[i + 1] == '&') {
            ++i;
            continue;
        }
        return static_cast<char>(std::tolower(static_cast<unsigned char>(caption[i + 1])));
    }
    return 0;
}

// A menu of another process cannot be read here (Wine keeps menus in their process): the
// items are chosen with the keyboard by their mnemonics, as a person would with Alt.
bool PickMenuItemByKeys(HWND form, const std::string& path) {
    std::vector<char> keys;
    size_t start = 0;
    for (;;) {
        size_t bar = path.find('|', start);
        char key = Mnemonic(path.substr(start, bar == std::string::npos ? std::string::npos : bar - start));
        if (!key)
            return false;
        keys.push_back(key);
        if (bar == std::string::npos)
            break;
        start = bar + 1;
    }
    // Alt with the bar item's letter selects that item and opens its menu: the system does so by
    // posting itself Return once it has taken the letter. The item's own letters go only once that
    // menu is open: a key posted before could come between the letter and that Return (a busy
    // machine), which would then choose the menu's first item instead. A try whose menu never
    // opened chose nothing, and is made again, as a person would.
    for (int attempt = 0; attempt < 3; ++attempt) {
        if (!BringToForeground(form))
            return false;
        PostMessageA(form, WM_SYSCOMMAND, SC_KEYMENU, static_cast<LPARAM>(keys[0]));
        if (keys.size() == 1)
            return true;
        if (FindForm("#32768", "", 5000)) {
            for (size_t i = 1; i < keys.size(); ++i)
                PostMessageA(form, WM_CHAR, static_cast<WPARAM>(static_cast<unsigned char>(keys[i])), 1);
            return true;
        }
        PressKeyIn(form, VK_ESCAPE); // leaves a menu bar item selected without its menu
        PressKeyIn(form, VK_ESCAPE);
        WaitUntilHandled(form);
    }
    return false;
}

bool NothingToPaint(HWND window) {
    if (GetUpdateRect(window, nullptr, FALSE))
        return false;
    std::vector<HWND> children;
    EnumChildWindows(window, CollectChildProc, reinterpret_cast<LPARAM>(&children));
    return std::none_of(children.begin(), children.end(),
                        [](HWND child) { return GetUpdateRect(child, nullptr, FALSE) != FALSE; });
}

} // namespace

bool WaitUntilHandled(HWND window, DWORD timeoutMs) {
    const DWORD thread = GetWindowThreadProcessId(window, nullptr);
    // The hook library beside the program; Wine loads it into the window's process by its path.
    static const HMODULE library = LoadLibraryA("zvuidriverhook.dll");
    static const HOOKPROC hookProc =
        library ? reinterpret_cast<HOOKPROC>(reinterpret_cast<void*>(GetProcAddress(library, "ZvUiDriverMarkerHook")))
                : nullptr;
    static const UINT marker = RegisterWindowMessageA("ZentrovaUiDriverMarker");
    static std::atomic<unsigned long> markers{0};
    if (!thread || thread == GetCurrentThreadId() || !hookProc || !marker)
        return false;
    const unsigned long self = GetCurrentProcessId(), number = ++markers;
    char name[64];
    std::snprintf(name, sizeof name, "ZentrovaUiDriverMarker-%lu-%lu", self, number);
    const UniqueHandle seen(CreateEventA(nullptr, TRUE, FALSE, name));
    if (!seen)
        return false;
    const UniqueHook hook(SetWindowsHookExA(WH_GETMESSAGE, hookProc, library, thread));
    if (!hook || !PostMessageA(window, marker, self, static_cast<LPARAM>(number)))
        return false;
    return WaitForSingleObject(seen.get(), timeoutMs) == WAIT_OBJECT_0;
}

bool WaitUntilDrawn(HWND window, DWORD timeoutMs) {
    if (!WaitUntilHandled(window, timeoutMs))
        return false;
    const auto drawn = [&] {
        DWORD_PTR ignored = 0;
        if (!SendMessageTimeoutA(window, WM_NULL, 0, 0, SMTO_NORMAL, timeoutMs, &ignored))
            return false;
        // Its thread paints what is outstanding before this returns.
        RedrawWindow(window, nullptr, nullptr, RDW_UPDATENOW | RDW_ALLCHILDREN);
        if (!NothingToPaint(window))
            return false;
        // A paint its thread began on its own has taken its region already while it still draws:
        // that thread takes a message sent to it only once back in its loop, the paint done.
        return SendMessageTimeoutA(window, WM_NULL, 0, 0, SMTO_NORMAL, timeoutMs, &ignored) != 0 &&
               NothingToPaint(window);
    };
    return WaitUntil(drawn, timeoutMs);
}

HWND FindForm(const std::string& className, const std::string& caption, DWORD timeoutMs) {
    HWND found = nullptr;
    WaitUntil(
        [&] {
            FindFormSearch search{&className, &caption};
            EnumWindows(FindFormProc, reinterpret_cast<LPARAM>(&search));
            found = search.found;
            return found != nullptr;
        },
        timeoutMs);
    return found;
}

namespace {

BOOL CALLBACK AddVisibleWindow(HWND hwnd, LPARAM param) {
    if (IsWindowVisible(hwnd))
        reinterpret_cast<std::vector<HWND>*>(param)->push_back(hwnd);
    return TRUE;
}

} // namespace

std::vector<HWND> VisibleTopLevelWindows() {
    std::vector<HWND> windows;
    EnumWindows(AddVisibleWindow, reinterpret_cast<LPARAM>(&windows));
    return windows;
}

std::string VisibleWindows() {
    std::string lines;
    for (HWND window : VisibleTopLevelWindows())
        lines += ClassOf(window) + " \"" + GetText(window) + "\"\n";
    return lines;
}

bool WaitUntilClosed(HWND window, DWORD timeoutMs) {
    return WaitUntil([&] { return !IsWindow(window) || !IsWindowVisible(window); }, timeoutMs);
}

HWND FindControl(HWND form, const std::string& name, DWORD timeoutMs) {
    FindControlSearch search{forms::TControl::NameProperty(name)};
    WaitUntil(
        [&] {
            EnumChildWindows(form, FindControlProc, reinterpret_cast<LPARAM>(&search));
            return search.found != nullptr;
        },
        timeoutMs);
    return search.found;
}

HWND FocusedWindow(HWND form) {
    GUITHREADINFO info{};
    info.cbSize = sizeof(info);
    if (GetGUIThreadInfo(GetWindowThreadProcessId(form, nullptr), &info) && info.hwndFocus)
        return info.hwndFocus;
    return nullptr;
}

void Click(HWND control) {
    if (_stricmp(ClassOf(control).c_str(), "Button") == 0) {
        PostMessageA(control, BM_CLICK, 0, 0);
        return;
    }
    RECT r{};
    GetClientRect(control, &r);
    ClickAt(control, (r.right - r.left) / 2, (r.bottom - r.top) / 2);
}

void ClickAt(HWND window, int x, int y, WPARAM keys) {
    LPARAM at = MAKELPARAM(x, y);
    PostMessageA(window, WM_MOUSEMOVE, keys, at);
    PostMessageA(window, WM_LBUTTONDOWN, MK_LBUTTON | keys, at);
    PostMessageA(window, WM_LBUTTONUP, keys, at);
}

void DoubleClickAt(HWND window, int x, int y) {
    ClickAt(window, x, y);
    LPARAM at = MAKELPARAM(x, y);
    PostMessageA(window, WM_LBUTTONDBLCLK, MK_LBUTTON, at);
    PostMessageA(window, WM_LBUTTONUP, 0, at);
}

void PressKeyIn(HWND window, UINT vk) {
    UINT scan = MapVirtualKeyA(vk, MAPVK_VK_TO_VSC);
    PostMessageA(window, WM_KEYDOWN, vk, static_cast<LPARAM>(1 | (scan << 16)));
    PostMessageA(window, WM_KEYUP, vk, static_cast<LPARAM>(1 | (scan << 16) | 0xC0000000u));
}

void PressKey(HWND form, UINT vk) {
    HWND focus = FocusedWindow(form);
    PressKeyIn(focus ? focus : form, vk);
}

void TypeText(HWND control, const std::string& text) {
    for (char c : text)
        Send(control, WM_CHAR, static_cast<WPARAM>(static_cast<unsigned char>(c)), 1);
}

std::string GetText(HWND window) {
    LRESULT length = Send(window, WM_GETTEXTLENGTH);
    std::string text(static_cast<size_t>(length < 0 ? 0 : length) + 1, '\0');
    LRESULT got = Send(window, WM_GETTEXT, text.size(), reinterpret_cast<LPARAM>(text.data()));
    text.resize(static_cast<size_t>(got < 0 ? 0 : got));
    return text;
}

HWND FindFormWide(const std::string& className, const std::wstring& caption, DWORD timeoutMs) {
    HWND found = nullptr;
    WaitUntil(
        [&] {
            FindWideFormSearch search{&className, &caption};
            EnumWindows(FindWideFormProc, reinterpret_cast<LPARAM>(&search));
            found = search.found;
            return found != nullptr;
        },
        timeoutMs);
    return found;
}

std::wstring GetWideText(HWND window) {
    LRESULT length = SendWide(window, WM_GETTEXTLENGTH);
    std::wstring text(static_cast<size_t>(length < 0 ? 0 : length) + 1, L'\0');
    LRESULT got = SendWide(window, WM_GETTEXT, text.size(), reinterpret_cast<LPARAM>(text.data()));
    text.resize(static_cast<size_t>(got < 0 ? 0 : got));
    return text;
}

void TypeWideText(HWND control, const std::wstring& text) {
    for (wchar_t unit : text)
        PostMessageW(control, WM_CHAR, static_cast<WPARAM>(unit), 1);
}

std::wstring MessageBoxWideText(HWND box) {
    std::vector<HWND> children;
    EnumChildWindows(box, CollectChildProc, reinterpret_cast<LPARAM>(&children));
    for (HWND child : children) {
        if (GetParent(child) != box || !IsWindowVisible(child) || _stricmp(ClassOf(child).c_str(), "Static") != 0 ||
            (GetWindowLongA(child, GWL_STYLE) & SS_TYPEMASK) == SS_ICON)
            continue;
        std::wstring text = GetWideText(child);
        if (!text.empty())
            return text;
    }
    return {};
}

void SetText(HWND window, const std::string& text) {
    Send(window, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text.c_str()));
}

std::string StatusBarText(HWND bar, int part) {
    const size_t length = LOWORD(Send(bar, SB_GETTEXTLENGTHA, static_cast<WPARAM>(part)));
    std::string text(length + 1, '\0');
    RemoteBuffer buffer(bar, text.size());
    if (!buffer || !buffer.Write(text.data(), text.size()))
        return {};
    Send(bar, SB_GETTEXTA, static_cast<WPARAM>(part), buffer.Param());
    if (!buffer.Read(text.data(), text.size()))
        return {};
    text.resize(std::strlen(text.c_str()));
    return text;
}

bool IsChecked(HWND button) { return Send(button, BM_GETCHECK) == BST_CHECKED; }

bool IsEnabled(HWND window) { return IsWindowEnabled(window) != FALSE; }

bool IsVisible(HWND window) { return IsWindowVisible(window) != FALSE; }

char PasswordChar(HWND edit) { return static_cast<char>(Send(edit, EM_GETPASSWORDCHAR)); }

int ListViewCount(HWND list) { return static_cast<int>(Send(list, LVM_GETITEMCOUNT)); }

int ListViewColumnCount(HWND list) {
    HWND header = reinterpret_cast<HWND>(Send(list, LVM_GETHEADER));
    return header ? static_cast<int>(Send(header, HDM_GETITEMCOUNT)) : 1;
}

namespace {

constexpr size_t ListViewTextSize = 1024;

// One cell of a list view, read through a buffer of ListViewTextSize characters after an LVITEMA.
std::string ListViewCellText(HWND list, RemoteBuffer& buffer, int row, int column) {
    LVITEMA item{};
    item.iSubItem = column;
    item.pszText = buffer.Address(sizeof(LVITEMA));
    item.cchTextMax = ListViewTextSize;
    buffer.Write(&item, sizeof(item));
    LRESULT length = Send(list, LVM_GETITEMTEXTA, static_cast<WPARAM>(row), buffer.Param());
    std::string text(ListViewTextSize, '\0');
    buffer.Read(text.data(), ListViewTextSize, sizeof(LVITEMA));
    text.resize(static_cast<size_t>(std::clamp<LRESULT>(length, 0, ListViewTextSize - 1)));
    return text;
}

} // namespace

std::vector<TStrings> ListViewRows(HWND list) {
    std::vector<TStrings> rows;
    RemoteBuffer buffer(list, sizeof(LVITEMA) + ListViewTextSize);
    if (!buffer)
        return rows;
    const int count = ListViewCount(list);
    const int columns = std::max(1, ListViewColumnCount(list));
    for (int i = 0; i < count; ++i) {
        TStrings row;
        for (int c = 0; c < columns; ++c)
            row.push_back(ListViewCellText(list, buffer, i, c));
        rows.push_back(row);
    }
    return rows;
}

std::string ListViewText(HWND list, int row, int column) {
    RemoteBuffer buffer(list, sizeof(LVITEMA) + ListViewTextSize);
    return buffer ? ListViewCellText(list, buffer, row, column) : std::string();
}

std::vector<int> ListViewSelected(HWND list) {
    std::vector<int> selected;
    int i = -1;
    while ((i = static_cast<int>(Send(list, LVM_GETNEXTITEM, static_cast<WPARAM>(i), LVNI_SELECTED))) >= 0)
        selected.push_back(i);
    return selected;
}

bool ListViewChecked(HWND list, int index) {
    UINT state = static_cast<UINT>(Send(list, LVM_GETITEMSTATE, static_cast<WPARAM>(index), LVIS_STATEIMAGEMASK));
    return ((state & LVIS_STATEIMAGEMASK) >> 12) == 2;
}

void ClickListViewItem(HWND list, int index, bool ctrl) {
    Send(list, LVM_ENSUREVISIBLE, static_cast<WPARAM>(index), FALSE);
    RECT r = ListViewItemRect(list, index);
    ClickAt(list, r.left + 4, (r.top + r.bottom) / 2, ctrl ? MK_CONTROL : 0);
}

bool RightClickListViewItem(HWND list, int index) {
    Send(list, LVM_ENSUREVISIBLE, static_cast<WPARAM>(index), FALSE);
    RECT r = ListViewItemRect(list, index);
    return RightClickAt(list, r.left + 4, (r.top + r.bottom) / 2);
}

void DoubleClickListViewItem(HWND list, int index) {
    Send(list, LVM_ENSUREVISIBLE, static_cast<WPARAM>(index), FALSE);
    RECT r = ListViewItemRect(list, index);
    DoubleClickAt(list, r.left + 4, (r.top + r.bottom) / 2);
}

void ClickListViewColumn(HWND list, int column) {
    HWND header = reinterpret_cast<HWND>(Send(list, LVM_GETHEADER));
    if (!header)
        return;
    RECT r{};
    RemoteBuffer buffer(header, sizeof(RECT));
    if (!buffer || !Send(header, HDM_GETITEMRECT, static_cast<WPARAM>(column), buffer.Param()))
        return;
    buffer.Read(&r, sizeof(r));
    ClickAt(header, (r.left + r.right) / 2, (r.top + r.bottom) / 2);
}

namespace {

std::string TreeItemText(HWND tree, HTREEITEM item) {
    constexpr size_t TextSize = 512;
    RemoteBuffer buffer(tree, sizeof(TVITEMA) + TextSize);
    if (!buffer || !item)
        return {};
    TVITEMA request{};
    request.mask = TVIF_TEXT;
    request.hItem = item;
    request.pszText = buffer.Address(sizeof(TVITEMA));
    request.cchTextMax = TextSize;
    std::string text(TextSize, '\0');
    if (!buffer.Write(&request, sizeof(request)) || !Send(tree, TVM_GETITEMA, 0, buffer.Param()) ||
        !buffer.Read(text.data(), TextSize, sizeof(TVITEMA)))
        return {};
    text.resize(std::strlen(text.c_str()));
    return text;
}

HTREEITEM TreeNext(HWND tree, UINT relation, HTREEITEM item) {
    return reinterpret_cast<HTREEITEM>(Send(tree, TVM_GETNEXTITEM, relation, reinterpret_cast<LPARAM>(item)));
}

} // namespace

bool ClickTreeItem(HWND tree, const std::string& path) {
    HTREEITEM item = TreeNext(tree, TVGN_ROOT, nullptr);
    size_t start = 0;
    for (;;) {
        const size_t bar = path.find('|', start);
        const std::string part = path.substr(start, bar == std::string::npos ? std::string::npos : bar - start);
        while (item && TreeItemText(tree, item) != part)
            item = TreeNext(tree, TVGN_NEXT, item);
        if (!item)
            return false;
        if (bar == std::string::npos)
            break;
        Send(tree, TVM_EXPAND, TVE_EXPAND, reinterpret_cast<LPARAM>(item));
        item = TreeNext(tree, TVGN_CHILD, item);
        start = bar + 1;
    }
    Send(tree, TVM_ENSUREVISIBLE, 0, reinterpret_cast<LPARAM>(item));
    RemoteBuffer buffer(tree, sizeof(RECT));
    RECT r{};
    // TVM_GETITEMRECT takes the item's handle in the rectangle's place.
    if (!buffer || !buffer.Write(&item, sizeof(item)) || !Send(tree, TVM_GETITEMRECT, TRUE, buffer.Param()) ||
        !buffer.Read(&r, sizeof(r)))
        return false;
    ClickAt(tree, (r.left + r.right) / 2, (r.top + r.bottom) / 2);
    return true;
}

std::string TreeSelectedText(HWND tree) { return TreeItemText(tree, TreeNext(tree, TVGN_CARET, nullptr)); }

bool SelectComboItem(HWND combo, const std::string& item) {
    LRESULT count = Send(combo, CB_GETCOUNT);
    for (LRESULT i = 0; i < count; ++i) {
        LRESULT length = Send(combo, CB_GETLBTEXTLEN, static_cast<WPARAM>(i));
        if (length < 0 || static_cast<size_t>(length) != item.size())
            continue;
        RemoteBuffer buffer(combo, static_cast<size_t>(length) + 1);
        std::string text(static_cast<size_t>(length) + 1, '\0');
        if (!buffer || Send(combo, CB_GETLBTEXT, static_cast<WPARAM>(i), buffer.Param()) != length ||
            !buffer.Read(text.data(), text.size()))
            continue;
        text.resize(static_cast<size_t>(length));
        if (text != item)
            continue;
        Send(combo, CB_SETCURSEL, static_cast<WPARAM>(i));
        // A choice from the list tells the parent; setting the selection by message does not.
        PostMessageA(GetParent(combo), WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(combo), CBN_SELCHANGE),
                     reinterpret_cast<LPARAM>(combo));
        return true;
    }
    return false;
}

void ClickTab(HWND tabs, int index) {
    RECT r{};
    RemoteBuffer buffer(tabs, sizeof(RECT));
    if (!buffer || !Send(tabs, TCM_GETITEMRECT, static_cast<WPARAM>(index), buffer.Param()))
        return;
    buffer.Read(&r, sizeof(r));
    ClickAt(tabs, (r.left + r.right) / 2, (r.top + r.bottom) / 2);
}

bool PickMenuItem(HWND form, const std::string& path) {
    HMENU menu = GetMenu(form);
    if (menu && GetMenuItemCount(menu) < 0)
        return PickMenuItemByKeys(form, path);
    std::string rest = path;
    while (menu) {
        size_t bar = rest.find('|');
        std::string part = rest.substr(0, bar);
        int count = GetMenuItemCount(menu);
        int found = -1;
        for (int i = 0; i < count; ++i) {
            char text[256] = {};
            GetMenuStringA(menu, static_cast<UINT>(i), text, sizeof(text), MF_BYPOSITION);
            if (PlainCaption(text) == PlainCaption(part)) {
                found = i;
                break;
            }
        }
        if (found < 0)
            return false;
        if (bar == std::string::npos) {
            UINT state = GetMenuState(menu, static_cast<UINT>(found), MF_BYPOSITION);
            if (state & (MF_DISABLED | MF_GRAYED))
                return false;
            UINT id = GetMenuItemID(menu, found);
            PostMessageA(form, WM_COMMAND, MAKEWPARAM(id, 0), 0);
            return true;
        }
        // Opening the sub-menu is announced as when a person opens it.
        HMENU sub = GetSubMenu(menu, found);
        PostMessageA(form, WM_INITMENUPOPUP, reinterpret_cast<WPARAM>(sub), MAKELPARAM(found, FALSE));
        menu = sub;
        rest = rest.substr(bar + 1);
    }
    return false;
}

bool BringToForeground(HWND window, DWORD timeoutMs) {
    return WaitUntil(
        [&] {
            if (GetForegroundWindow() == window)
                return true;
            SetForegroundWindow(window);
            return false;
        },
        timeoutMs);
}

bool OpenContextMenu(HWND control, int screenX, int screenY) {
    const HWND form = GetAncestor(control, GA_ROOT);
    if (!BringToForeground(form))
        return false;
    PostMessageA(form, WM_CONTEXTMENU, reinterpret_cast<WPARAM>(control), MAKELPARAM(screenX, screenY));
    return true;
}

INPUT PointerMoveTo(POINT at) {
    const int width = GetSystemMetrics(SM_CXSCREEN), height = GetSystemMetrics(SM_CYSCREEN);
    INPUT event{};
    event.type = INPUT_MOUSE;
    event.mi.dx = MulDiv(at.x, 65535, width - 1);
    event.mi.dy = MulDiv(at.y, 65535, height - 1);
    event.mi.dwFlags = MOUSEEVENTF_ABSOLUTE | MOUSEEVENTF_MOVE;
    return event;
}

namespace {

// Real input for a press and release of a mouse button at a point of the screen. Every event
// carries the point: the pointer as the system last knew it may still move there, or back, while
// a busy machine delivers earlier moves.
bool PressMouseAt(POINT at, DWORD down, DWORD up) {
    SetCursorPos(at.x, at.y);
    INPUT events[3] = {PointerMoveTo(at), PointerMoveTo(at), PointerMoveTo(at)};
    events[1].mi.dwFlags |= down;
    events[2].mi.dwFlags |= up;
    return SendInput(3, events, sizeof(INPUT)) == 3;
}

} // namespace

bool ClickAtScreen(POINT at) { return PressMouseAt(at, MOUSEEVENTF_LEFTDOWN, MOUSEEVENTF_LEFTUP); }

bool RightClickAt(HWND window, int x, int y) {
    // A minimised window's icon is clicked where it lies: the click itself activates it.
    const HWND root = GetAncestor(window, GA_ROOT);
    if (!IsIconic(root) && !BringToForeground(root))
        return false;
    POINT at{x, y};
    ClientToScreen(window, &at);
    // The system gives the click to the window at the point as it stands then: a window that
    // has just come to the front may still lie behind another there for a moment.
    if (!WaitUntil([&] { return GetAncestor(WindowFromPoint(at), GA_ROOT) == root; }))
        return false;
    return PressMouseAt(at, MOUSEEVENTF_RIGHTDOWN, MOUSEEVENTF_RIGHTUP);
}

HWND OpenPopupMenu() {
    // "#32768" is the class of menu windows; a program may keep hidden ones.
    for (HWND window = nullptr; (window = FindWindowExA(nullptr, window, "#32768", nullptr)) != nullptr;)
        if (IsWindowVisible(window))
            return window;
    return nullptr;
}

bool ChoosePopupMenuItem(HWND owner, int position, DWORD timeoutMs) {
    // "#32768" is the class of menu windows.
    HWND menuWindow = FindForm("#32768", "", timeoutMs);
    if (!menuWindow)
        return false;
    // Keys pressed before the menu's own loop runs would reach the window behind it: the menu is
    // first drawn by that loop.
    if (!WaitUntilDrawn(menuWindow, timeoutMs))
        return false;
    // A menu opened at the pointer has the item under it lit, as it would be for a person whose
    // hand rests there: the pointer moves off, and Home goes to the first item whatever is lit
    // (which cannot be read from a menu of another process); the keys count from there.
    RECT area{};
    POINT pointer{};
    if (GetWindowRect(menuWindow, &area) && GetCursorPos(&pointer) && PtInRect(&area, pointer)) {
        SetCursorPos(area.right + 16, area.bottom + 16);
        Sleep(100);
    }
    PressKeyIn(owner, VK_HOME);
    for (int i = 0; i < position; ++i)
        PressKeyIn(owner, VK_DOWN);
    PressKeyIn(owner, VK_RETURN);
    return true;
}

std::optional<MessageBoxInfo> FindMessageBox(const std::string& caption, DWORD timeoutMs) {
    HWND box = FindForm("#32770", caption, timeoutMs);
    if (!box)
        return std::nullopt;
    MessageBoxInfo info;
    info.window = box;
    info.caption = caption;
    std::vector<HWND> children;
    EnumChildWindows(box, CollectChildProc, reinterpret_cast<LPARAM>(&children));
    for (HWND child : children) {
        if (GetParent(child) != box || !IsWindowVisible(child))
            continue;
        std::string cls = ClassOf(child);
        LONG style = GetWindowLongA(child, GWL_STYLE);
        if (_stricmp(cls.c_str(), "Static") == 0 && (style & SS_TYPEMASK) == SS_ICON) {
            info.icon = MessageBoxIcon(reinterpret_cast<HICON>(Send(child, STM_GETICON)));
        } else if (_stricmp(cls.c_str(), "Static") == 0) {
            std::string text = GetText(child);
            if (!text.empty() && info.text.empty())
                info.text = text;
        } else if (_stricmp(cls.c_str(), "Button") == 0) {
            std::string text = PlainCaption(GetText(child));
            info.buttons.push_back(text);
            if ((style & BS_TYPEMASK) == BS_DEFPUSHBUTTON)
                info.defaultButton = text;
        }
    }
    return info;
}

bool AnswerMessageBox(const MessageBoxInfo& box, const std::string& button) {
    std::vector<HWND> children;
    EnumChildWindows(box.window, CollectChildProc, reinterpret_cast<LPARAM>(&children));
    for (HWND child : children) {
        if (_stricmp(ClassOf(child).c_str(), "Button") == 0 && PlainCaption(GetText(child)) == button) {
            PostMessageA(child, BM_CLICK, 0, 0);
            return true;
        }
    }
    return false;
}

bool PrepareWineWindows(const std::string& exeName) {
    HMODULE ntdll = GetModuleHandleA("ntdll.dll");
    if (!ntdll || !GetProcAddress(ntdll, "wine_get_version"))
        return false;
    const std::string key = "Software\\Wine\\AppDefaults\\" + exeName + "\\X11 Driver";
    char value[8] = {};
    DWORD size = sizeof(value);
    if (RegGetValueA(HKEY_CURRENT_USER, key.c_str(), "Managed", RRF_RT_REG_SZ, nullptr, value, &size) ==
            ERROR_SUCCESS &&
        value[0] == 'N')
        return false;
    HKEY opened = nullptr;
    if (RegCreateKeyExA(HKEY_CURRENT_USER, key.c_str(), 0, nullptr, 0, KEY_SET_VALUE, nullptr, &opened, nullptr) !=
        ERROR_SUCCESS)
        return false;
    UniqueRegKey owner(opened);
    return RegSetValueExA(opened, "Managed", 0, REG_SZ, reinterpret_cast<const BYTE*>("N"), 2) == ERROR_SUCCESS;
}

Status SaveScreenshot(HWND window, const std::string& pngPath) {
    if (!IsWindow(window))
        return Status::Error(1, "no window to capture");
    SetForegroundWindow(window);
    SetWindowPos(window, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_SHOWWINDOW);
    RedrawWindow(window, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_FRAME | RDW_ALLCHILDREN | RDW_UPDATENOW);
    WaitUntilDrawn(window);
    return SaveScreenshotAsShown(window, pngPath);
}

Status SaveScreenshotAsShown(HWND window, const std::string& pngPath) {
    if (!IsWindow(window))
        return Status::Error(1, "no window to capture");
    RECT r{};
    GetWindowRect(window, &r);
    // A maximised window's frame lies beyond the screen's edges, where nothing can be copied.
    const RECT screen{GetSystemMetrics(SM_XVIRTUALSCREEN), GetSystemMetrics(SM_YVIRTUALSCREEN),
                      GetSystemMetrics(SM_XVIRTUALSCREEN) + GetSystemMetrics(SM_CXVIRTUALSCREEN),
                      GetSystemMetrics(SM_YVIRTUALSCREEN) + GetSystemMetrics(SM_CYVIRTUALSCREEN)};
    if (!IntersectRect(&r, &r, &screen))
        return Status::Error(2, "window has no area on the screen");
    return SaveScreenArea(r, pngPath);
}

Status SaveScreenArea(const RECT& r, const std::string& pngPath) {
    const int width = r.right - r.left;
    const int height = r.bottom - r.top;
    if (width <= 0 || height <= 0)
        return Status::Error(2, "the area is empty");

    const UniqueWindowDC screen = UniqueWindowDC::Get(nullptr);
    const UniqueMemoryDC memory(CreateCompatibleDC(screen.get()));
    BITMAPINFO bmi{};
    bmi.bmiHeader.biSize = sizeof(bmi.bmiHeader);
    bmi.bmiHeader.biWidth = width;
    bmi.bmiHeader.biHeight = -height; // top-down rows
    bmi.bmiHeader.biPlanes = 1;
    bmi.bmiHeader.biBitCount = 24;
    bmi.bmiHeader.biCompression = BI_RGB;
    void* bits = nullptr;
    const UniqueBitmap dib(CreateDIBSection(screen.get(), &bmi, DIB_RGB_COLORS, &bits, nullptr, 0));
    if (!dib)
        return Status::Error(3, Win32Failure("CreateDIBSection"));
    std::vector<std::uint8_t> rgb(static_cast<size_t>(width) * height * 3);
    {
        const SelectedObject selected(memory.get(), dib.get());
        BitBlt(memory.get(), 0, 0, width, height, screen.get(), r.left, r.top, SRCCOPY | CAPTUREBLT);
        GdiFlush();
        const size_t stride = (static_cast<size_t>(width) * 3 + 3) & ~static_cast<size_t>(3);
        const auto* source = static_cast<const std::uint8_t*>(bits);
        for (int y = 0; y < height; ++y) {
            for (int x = 0; x < width; ++x) {
                const std::uint8_t* p = source + y * stride + x * 3;
                std::uint8_t* q = rgb.data() + (static_cast<size_t>(y) * width + x) * 3;
                q[0] = p[2];
                q[1] = p[1];
                q[2] = p[0];
            }
        }
    }
    if (!WriteFileReplacing(pngPath, EncodePng(width, height, rgb)))
        return Status::Error(4, "could not write " + pngPath);
    return Status::Ok();
}

} // namespace zv::uidriver
