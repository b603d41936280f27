/*
 * Shows message boxes that widen themselves to fit their caption, runs the ANSI open and save
 * dialogs and the shell folder browser, finds the default printer and prints plain text on it line
 * by line. SystemMessageBox sets a thread-local CBT hook before calling MessageBoxW. The hook
 * subclasses the first "#32770" dialog created, and the subclass procedure calls FitCaption on
 * WM_INITDIALOG and then puts the original procedure back. All of this shares t_captionFit, which
 * SystemMessageBox saves and restores around each box so a nested box gets its own state. Both
 * file dialogs fill OPENFILENAMEA through RunFileDialog, which writes the chosen name and filter
 * index back into the dialog object.
 */
#include "forms/dialogs_win32.h"

#include <commdlg.h>
#include <winspool.h>
#include <shlobj.h>

#include <algorithm>
#include <iterator>
#include <vector>

#include "base/handles_win32.h"
#include "base/widetext_win32.h"
#include "base/win32error_win32.h"
#include "forms/application_win32.h"
#include "forms/formtext.h"

namespace zv::forms {

namespace {

// A null owner falls back to the thread's active window, which may itself be null.
HWND OwnerOr(HWND owner) { return owner ? owner : GetActiveWindow(); }

// The message box being shown on this thread, whose caption is fitted once the box has laid out
// its text and buttons (its WM_INITDIALOG), before it is first shown.
struct CaptionFit {
    // Set by SystemMessageBox and unhooked there once MessageBoxW returns.
    HHOOK hook = nullptr;
    // Points at SystemMessageBox's caption argument, so it is valid only while that call runs.
    const std::wstring* caption = nullptr;
    // The first dialog the hook claimed; once set, later dialogs created during the same box are
    // left alone.
    HWND box = nullptr;
    // The procedure the box had before subclassing, reset to null once it is put back.
    WNDPROC boxProc = nullptr;
};
// Thread-local because the hook, the box and its messages all run on the calling thread.
thread_local CaptionFit t_captionFit;

// EnumChildWindows also visits grandchildren, so this collects every descendant and FitCaption
// keeps only the direct children.
BOOL CALLBACK CollectOwnChild(HWND child, LPARAM param) {
    auto& children = *reinterpret_cast<std::vector<HWND>*>(param);
    children.push_back(child);
    return TRUE;
}

// Widens the box to hold its caption beside the close button, keeping its contents centred.
void FitCaption(HWND box) {
    // Sixteen characters hold "#32770"; a longer class name is cut short and fails the match.
    char className[16] = {};
    GetClassNameA(box, className, sizeof className);
    if (std::string(className) != "#32770")
        return;
    const std::wstring& caption = *t_captionFit.caption;
    wchar_t shown[512] = {};
    GetWindowTextW(box, shown, static_cast<int>(std::size(shown)));
    // Fits only a box whose shown title matches the requested caption, compared up to the buffer's
    // 511 characters; an empty caption is never fitted.
    if (caption.empty() || caption.compare(0, std::size(shown) - 1, shown) != 0)
        return;
    NONCLIENTMETRICSW metrics{};
    metrics.cbSize = sizeof metrics;
    if (!SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, sizeof metrics, &metrics, 0))
        return;
    SIZE text{};
    {
        // The caption font is measured in its own block, so the DC is released before any window
        // moves.
        const UniqueFont font(CreateFontIndirectW(&metrics.lfCaptionFont));
        HDC dc = GetDC(box);
        if (!dc)
            return;
        HGDIOBJ old = SelectObject(dc, font.get());
        GetTextExtentPoint32W(dc, caption.c_str(), static_cast<int>(caption.size()), &text);
        SelectObject(dc, old);
        ReleaseDC(box, dc);
    }
    RECT window{}, client{};
    GetWindowRect(box, &window);
    GetClientRect(box, &client);
    const int width = window.right - window.left;
    // The width of the left and right borders together, since the client rectangle starts at zero.
    const int frame = width - client.right;
    // The text, its margins and the close button with room to spare beside it.
    const int needed = text.cx + frame + 2 * metrics.iCaptionWidth + 16;
    HMONITOR monitor = MonitorFromWindow(box, MONITOR_DEFAULTTONEAREST);
    MONITORINFO info{};
    info.cbSize = sizeof info;
    if (!GetMonitorInfoA(monitor, &info))
        return;
    const RECT& area = info.rcWork;
    // The box never grows wider than the monitor's work area.
    const int target = std::min<int>(needed, area.right - area.left);
    // A box that is already wide enough is never shrunk.
    if (target <= width)
        return;
    const int grow = target - width;
    std::vector<HWND> children;
    // The list is gathered first and the children are moved afterwards, so no window moves while
    // the enumeration is running.
    EnumChildWindows(box, CollectOwnChild, reinterpret_cast<LPARAM>(&children));
    for (HWND child : children) {
        if (GetParent(child) != box)
            continue;
        RECT r{};
        GetWindowRect(child, &r);
        // Turns the child's screen rectangle into the box's client coordinates, which SetWindowPos
        // expects for a child.
        MapWindowPoints(nullptr, box, reinterpret_cast<POINT*>(&r), 2);
        // Each direct child moves right by half the growth, so a growth of 80 shifts it 40 and
        // keeps the contents centred.
        SetWindowPos(child, nullptr, r.left + grow / 2, r.top, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    }
    // Moves the box left by half the growth but keeps it inside the work area; the max keeps the
    // clamp's upper bound from falling below its lower bound.
    const int left = std::clamp<int>(window.left - grow / 2, area.left, std::max<int>(area.left, area.right - target));
    SetWindowPos(box, nullptr, left, window.top, target, window.bottom - window.top, SWP_NOZORDER | SWP_NOACTIVATE);
}

LRESULT CALLBACK FitCaptionProc(HWND box, UINT msg, WPARAM wParam, LPARAM lParam) {
    const WNDPROC original = t_captionFit.boxProc;
    // The A or W CallWindowProc and SetWindowLongPtr are chosen to match the window's character
    // set.
    const bool unicode = IsWindowUnicode(box) != FALSE;
    const LRESULT result = unicode ? CallWindowProcW(original, box, msg, wParam, lParam)
                                   : CallWindowProcA(original, box, msg, wParam, lParam);
    // WM_INITDIALOG comes after the box has laid out its text and buttons. WM_NCDESTROY
    // unsubclasses a box that is destroyed without one.
    if (msg == WM_INITDIALOG || msg == WM_NCDESTROY) {
        // Laid out (or gone): the box's own procedure takes over again.
        if (msg == WM_INITDIALOG)
            FitCaption(box);
        if (unicode)
            SetWindowLongPtrW(box, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(original));
        else
            SetWindowLongPtrA(box, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(original));
        t_captionFit.boxProc = nullptr;
    }
    return result;
}

LRESULT CALLBACK FitCaptionHook(int code, WPARAM wParam, LPARAM lParam) {
    const auto window = reinterpret_cast<HWND>(wParam);
    char className[16] = {};
    // HCBT_CREATEWND arrives before the new window gets any WM_INITDIALOG, so subclassing it here
    // catches that message.
    if (code == HCBT_CREATEWND && t_captionFit.caption && !t_captionFit.box &&
        GetClassNameA(window, className, sizeof className) && std::string(className) == "#32770") {
        t_captionFit.box = window;
        const auto proc = reinterpret_cast<LONG_PTR>(FitCaptionProc);
        t_captionFit.boxProc = reinterpret_cast<WNDPROC>(IsWindowUnicode(window)
                                                             ? SetWindowLongPtrW(window, GWLP_WNDPROC, proc)
                                                             : SetWindowLongPtrA(window, GWLP_WNDPROC, proc));
    }
    return CallNextHookEx(nullptr, code, wParam, lParam);
}

// Fills the fields both file dialogs share, runs the dialog and answers the file buffer.
template <typename Dialog>
std::optional<std::vector<char>> RunFileDialog(Dialog& d, OPENFILENAMEA& ofn, BOOL(WINAPI* show)(LPOPENFILENAMEA)) {
    // The filter string must outlive the call to show, because ofn points into it.
    std::string filter = FilterToWindows(d.Filter);
    // 64 KiB gives room for multi-select results. At most size minus 2 bytes of the proposed name
    // are copied, so at least two NULs always follow it.
    std::vector<char> buffer(65536, '\0');
    d.FileName.copy(buffer.data(), std::min(d.FileName.size(), buffer.size() - 2));
    ofn.lStructSize = sizeof(ofn);
    ofn.Flags |= OFN_HIDEREADONLY | OFN_EXPLORER;
    ofn.lpstrFilter = filter.empty() ? nullptr : filter.c_str();
    // OPENFILENAME counts filters from 1, which matches FilterIndex's default.
    ofn.nFilterIndex = static_cast<DWORD>(d.FilterIndex);
    ofn.lpstrFile = buffer.data();
    ofn.nMaxFile = static_cast<DWORD>(buffer.size());
    ofn.lpstrInitialDir = d.InitialDir.empty() ? nullptr : d.InitialDir.c_str();
    ofn.lpstrTitle = d.Title.empty() ? nullptr : d.Title.c_str();
    ofn.lpstrDefExt = d.DefaultExt.empty() ? nullptr : d.DefaultExt.c_str();
    // On cancel or error the dialog object is left unchanged.
    if (!show(&ofn))
        return std::nullopt;
    d.FilterIndex = static_cast<int>(ofn.nFilterIndex);
    // Takes the text up to the first NUL: the chosen path, or the folder when several files came
    // back.
    d.FileName = buffer.data();
    return buffer;
}

} // namespace

int MessageBox(const std::string& text, const std::string& caption, UINT flags, HWND owner) {
    return SystemMessageBox(OwnerOr(owner), text, caption, flags);
}

int SystemMessageBox(HWND owner, const std::string& text, const std::string& caption, UINT flags) {
    return SystemMessageBox(owner, WideFromAnsi(text), WideFromAnsi(caption), flags);
}

int SystemMessageBox(HWND owner, const std::wstring& text, const std::wstring& caption, UINT flags) {
    // A box shown from inside another one's message loop has a fit of its own; the outer one's
    // comes back after it.
    const CaptionFit outer = t_captionFit;
    // A fresh state means this box's hook never sees the outer box's window or caption.
    t_captionFit = CaptionFit{};
    t_captionFit.caption = &caption;
    // If the hook cannot be set, the box is still shown, only without the caption fit.
    t_captionFit.hook = SetWindowsHookExA(WH_CBT, FitCaptionHook, nullptr, GetCurrentThreadId());
    const int answer = MessageBoxW(owner, text.c_str(), caption.c_str(), flags);
    if (t_captionFit.hook)
        UnhookWindowsHookEx(t_captionFit.hook);
    t_captionFit = outer;
    return answer;
}

void ShowMessage(const std::string& text) {
    (void)MessageBox(text, Application().Title(), MB_OK | MB_ICONINFORMATION);
}

// Files is emptied first, so after a cancel it is empty while FileName keeps its proposed value.
bool TOpenDialog::Execute(HWND owner) {
    OPENFILENAMEA ofn{};
    ofn.hwndOwner = OwnerOr(owner);
    ofn.Flags = (FileMustExist ? OFN_FILEMUSTEXIST : 0) | (PathMustExist ? OFN_PATHMUSTEXIST : 0) |
                (AllowMultiSelect ? OFN_ALLOWMULTISELECT : 0) |
                (OverwritePrompt ? OFN_OVERWRITEPROMPT : 0);
    Files.clear();
    auto buffer = RunFileDialog(*this, ofn, GetOpenFileNameA);
    if (!buffer)
        return false;
    // Several files come as the folder, then each name, NUL-separated.
    std::string first = buffer->data();
    // Points past the first string's NUL. For example, "C:\dir\0a.txt\0b.txt\0\0" gives
    // "C:\dir\a.txt" and "C:\dir\b.txt".
    const char* next = buffer->data() + first.size() + 1;
    // One file chosen with multi-select on comes back as a full path followed by an empty string,
    // so the else branch keeps it whole.
    if (AllowMultiSelect && *next) {
        std::string folder = first;
        // A drive root such as "C:\" already ends in a backslash and gets none added.
        if (!folder.empty() && folder.back() != '\\')
            folder += '\\';
        while (*next) {
            std::string name = next;
            Files.push_back(folder + name);
            next += name.size() + 1;
        }
    } else {
        Files.push_back(first);
    }
    // Both branches push at least one entry, so front() always has an element.
    FileName = Files.front();
    return true;
}

bool TSaveDialog::Execute(HWND owner) {
    OPENFILENAMEA ofn{};
    ofn.hwndOwner = OwnerOr(owner);
    // The save dialog always requires the folder to exist, whatever the object's flags say.
    ofn.Flags = OFN_PATHMUSTEXIST | (OverwritePrompt ? OFN_OVERWRITEPROMPT : 0);
    return RunFileDialog(*this, ofn, GetSaveFileNameA).has_value();
}

std::optional<std::string> BrowseForFolder(HWND owner, const std::string& title) {
    char display[MAX_PATH] = {};
    BROWSEINFOA info{};
    info.hwndOwner = OwnerOr(owner);
    info.pszDisplayName = display;
    info.lpszTitle = title.c_str();
    info.ulFlags = BIF_RETURNONLYFSDIRS;
    const UniqueCoTaskMem<PIDLIST_ABSOLUTE> list(SHBrowseForFolderA(&info));
    // Null when the browser is cancelled.
    if (!list)
        return std::nullopt;
    char path[MAX_PATH] = {};
    // Fails for a chosen item that has no file-system path.
    if (!SHGetPathFromIDListA(list.get(), path))
        return std::nullopt;
    return std::string(path);
}

std::string DefaultPrinterName() {
    DWORD size = 0;
    // The first call only asks for the size in characters, including the terminating NUL; zero
    // means no default printer.
    GetDefaultPrinterA(nullptr, &size);
    if (size == 0)
        return {};
    std::string name(size, '\0');
    if (!GetDefaultPrinterA(name.data(), &size))
        return {};
    // Cuts the string at the terminating NUL so its size is the name's length.
    name.resize(lstrlenA(name.c_str()));
    return name;
}

Status PrintText(const std::string& title, const TStrings& lines, int fontHeight) {
    std::string printer = DefaultPrinterName();
    if (printer.empty())
        return Status::Error(1, "There is no default printer.");
    const UniqueMemoryDC printerDc(CreateDCA(nullptr, printer.c_str(), nullptr, nullptr));
    if (!printerDc)
        return Status::Error(2, Win32Failure("CreateDC") + " for printer " + printer);
    const HDC dc = printerDc.get();
    // Scale the screen-pixel height of the font to the printer's resolution.
    const int dpi = GetDeviceCaps(dc, LOGPIXELSY);
    LOGFONTA lf{};
    // The negative height asks for the character height rather than the cell height. For example,
    // 12 at 600 dpi gives -MulDiv(12, 600, 96) = -75.
    lf.lfHeight = -MulDiv(fontHeight, dpi, 96);
    lf.lfPitchAndFamily = FIXED_PITCH | FF_MODERN;
    lstrcpynA(lf.lfFaceName, "Courier New", LF_FACESIZE);
    const UniqueFont font(CreateFontIndirectA(&lf));
    const SelectedObject selected(dc, font.get());
    TEXTMETRICA tm{};
    GetTextMetricsA(dc, &tm);
    const int lineHeight = tm.tmHeight + tm.tmExternalLeading;
    // Half an inch at the printer's resolution, used for the left, top and bottom margins.
    const int margin = dpi / 2;
    // The printable height in device pixels.
    const int pageHeight = GetDeviceCaps(dc, VERTRES);

    DOCINFOA doc{};
    doc.cbSize = sizeof(doc);
    doc.lpszDocName = title.c_str();
    Status status = Status::Ok();
    // If StartDoc fails, no pages are started and the error is returned.
    if (StartDocA(dc, &doc) <= 0) {
        status = Status::Error(3, Win32Failure("StartDoc"));
    } else {
        int y = margin;
        bool pageOpen = false;
        for (const std::string& line : lines) {
            // A page is opened only when a line is about to be printed, so empty lines give a
            // document with no pages.
            if (!pageOpen) {
                StartPage(dc);
                pageOpen = true;
                y = margin;
            }
            TextOutA(dc, margin, y, line.c_str(), static_cast<int>(line.size()));
            y += lineHeight;
            // The page closes when one more line would cross the bottom margin, and the next line
            // opens a new page at the top margin.
            if (y + lineHeight > pageHeight - margin) {
                EndPage(dc);
                pageOpen = false;
            }
        }
        if (pageOpen)
            EndPage(dc);
        EndDoc(dc);
    }
    return status;
}

} // namespace zv::forms
