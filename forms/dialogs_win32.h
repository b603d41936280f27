#pragma once
// Message boxes, the common file dialogs, the folder browser and plain-text printing.
#include <windows.h>

#include <optional>
#include <string>

#include "base/status.h"
#include "base/textconv.h"

namespace zv::forms {

// A message box with exactly the caption, text and MB_* flags (icon, buttons, default
// button) given. owner null: the active window of this thread. Answers IDOK, IDYES, ...
int MessageBox(const std::string& text, const std::string& caption, UINT flags, HWND owner = nullptr);
// The system's message box with exactly that owner (null: none), made wide enough for its
// caption: a short text under a long caption would otherwise cut the caption under the close
// button (Wine sizes the box by its text and buttons alone).
int SystemMessageBox(HWND owner, const std::string& text, const std::string& caption, UINT flags);
// The same with wide texts, which keep every character.
int SystemMessageBox(HWND owner, const std::wstring& text, const std::wstring& caption, UINT flags);
// Information box captioned with the application's title.
void ShowMessage(const std::string& text);

// Filter texts as "Task files (*.zvt)|*.zvt|All files (*.*)|*.*".
class TOpenDialog {
public:
    std::string Title;
    std::string Filter;
    int FilterIndex = 1;
    std::string DefaultExt; // without the dot
    std::string InitialDir;
    std::string FileName;   // in: proposed name; out: the chosen file
    TStrings Files;         // out: every chosen file (multi-select)
    bool FileMustExist = true;
    bool PathMustExist = true;
    bool AllowMultiSelect = false;
    bool OverwritePrompt = false; // asks before an existing file is chosen
    bool Execute(HWND owner = nullptr);
};

class TSaveDialog {
public:
    std::string Title;
    std::string Filter;
    int FilterIndex = 1;
    std::string DefaultExt;
    std::string InitialDir;
    std::string FileName;
    bool OverwritePrompt = true;
    bool Execute(HWND owner = nullptr);
};

// The shell's folder browser; empty when cancelled.
std::optional<std::string> BrowseForFolder(HWND owner, const std::string& title);

// Prints lines of plain text on the default printer under a document title, in a fixed-pitch
// font ("Courier New", characters of fontHeight pixels at 96 dpi), one page after another.
[[nodiscard]] Status PrintText(const std::string& title, const TStrings& lines, int fontHeight = 12);
// Name of the default printer, empty when there is none.
std::string DefaultPrinterName();

} // namespace zv::forms
