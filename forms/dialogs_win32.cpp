#include "forms/dialogs_win32.h"

#include <commdlg.h>
#include <winspool.h>
#include <shlobj.h>

#include <algorithm>
#include <vector>

#include "base/handles_win32.h"
#include "base/win32error_win32.h"
#include "forms/application_win32.h"
#include "forms/formtext.h"

namespace zv::forms {

namespace {

HWND OwnerOr(HWND owner) { return owner ? owner : GetActiveWindow(); }

// Fills the fields both file dialogs share, runs the dialog and answers the file buffer.
template <typename Dialog>
std::optional<std::vector<char>> RunFileDialog(Dialog& d, OPENFILENAMEA& ofn, BOOL(WINAPI* show)(LPOPENFILENAMEA)) {
    std::string filter = FilterToWindows(d.Filter);
    std::vector<char> buffer(65536, '\0');
    d.FileName.copy(buffer.data(), std::min(d.FileName.size(), buffer.size() - 2));
    ofn.lStructSize = sizeof(ofn);
    ofn.Flags |= OFN_HIDEREADONLY | OFN_EXPLORER;
    ofn.lpstrFilter = filter.empty() ? nullptr : filter.c_str();
    ofn.nFilterIndex = static_cast<DWORD>(d.FilterIndex);
    ofn.lpstrFile = buffer.data();
    ofn.nMaxFile = static_cast<DWORD>(buffer.size());
    ofn.lpstrInitialDir = d.InitialDir.empty() ? nullptr : d.InitialDir.c_str();
    ofn.lpstrTitle = d.Title.empty() ? nullptr : d.Title.c_str();
    ofn.lpstrDefExt = d.DefaultExt.empty() ? nullptr : d.DefaultExt.c_str();
    if (!show(&ofn))
        return std::nullopt;
    d.FilterIndex = static_cast<int>(ofn.nFilterIndex);
    d.FileName = buffer.data();
    return buffer;
}

} // namespace

int MessageBox(const std::string& text, const std::string& caption, UINT flags, HWND owner) {
    return MessageBoxA(OwnerOr(owner), text.c_str(), caption.c_str(), flags);
}

void ShowMessage(const std::string& text) {
    (void)MessageBox(text, Application().Title(), MB_OK | MB_ICONINFORMATION);
}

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
    const char* next = buffer->data() + first.size() + 1;
    if (AllowMultiSelect && *next) {
        std::string folder = first;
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
    FileName = Files.front();
    return true;
}

bool TSaveDialog::Execute(HWND owner) {
    OPENFILENAMEA ofn{};
    ofn.hwndOwner = OwnerOr(owner);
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
    if (!list)
        return std::nullopt;
    char path[MAX_PATH] = {};
    if (!SHGetPathFromIDListA(list.get(), path))
        return std::nullopt;
    return std::string(path);
}

std::string DefaultPrinterName() {
    DWORD size = 0;
    GetDefaultPrinterA(nullptr, &size);
    if (size == 0)
        return {};
    std::string name(size, '\0');
    if (!GetDefaultPrinterA(name.data(), &size))
        return {};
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
    lf.lfHeight = -MulDiv(fontHeight, dpi, 96);
    lf.lfPitchAndFamily = FIXED_PITCH | FF_MODERN;
    lstrcpynA(lf.lfFaceName, "Courier New", LF_FACESIZE);
    const UniqueFont font(CreateFontIndirectA(&lf));
    const SelectedObject selected(dc, font.get());
    TEXTMETRICA tm{};
    GetTextMetricsA(dc, &tm);
    const int lineHeight = tm.tmHeight + tm.tmExternalLeading;
    const int margin = dpi / 2;
    const int pageHeight = GetDeviceCaps(dc, VERTRES);

    DOCINFOA doc{};
    doc.cbSize = sizeof(doc);
    doc.lpszDocName = title.c_str();
    Status status = Status::Ok();
    if (StartDocA(dc, &doc) <= 0) {
        status = Status::Error(3, Win32Failure("StartDoc"));
    } else {
        int y = margin;
        bool pageOpen = false;
        for (const std::string& line : lines) {
            if (!pageOpen) {
                StartPage(dc);
                pageOpen = true;
                y = margin;
            }
            TextOutA(dc, margin, y, line.c_str(), static_cast<int>(line.size()));
            y += lineHeight;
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
