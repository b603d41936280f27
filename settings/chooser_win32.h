#pragma once
// The task file chooser, shown at start-up when no usable task list file is set, and the
// About box.
#include <functional>
#include <optional>

#include "forms/controls_win32.h"

namespace zv {

class TfrmGetTaskFile : public forms::TForm {
public:
    explicit TfrmGetTaskFile(HWND owner);

    static bool IsTaskListFile(const std::string& fileName);

    forms::TLabel& lblMessage;
    forms::TLabel& lblAction;
    forms::TButton& comNew;
    forms::TButton& comOpen;
    forms::TButton& comCancel;
    // The chosen task list file; empty while none was chosen.
    std::string FileName;
    // The file dialog: the chosen path, empty when cancelled. forNew: the file need not exist.
    std::function<std::optional<std::string>(bool forNew)> PickFile;

    void comNewClick();
    void comOpenClick();
    void comCancelClick();
};

class TfrmAbout : public forms::TForm {
public:
    TfrmAbout(HWND owner, std::string programFolder);
    forms::TImage& Image1;
    forms::TLabel& lblTitle;
    forms::TLabel& lblExeVersion;
    forms::TLabel& lblZentrovaVer;
    forms::TLabel& Label3;
    forms::TLabel& lblWebHotspot;
    void ShowVersions();
    // Opens the maker's web site (the shell's "open" of the address).
    std::function<void(const std::string&)> OpenAddress;
    static constexpr const char* WebAddress = "https://www.velisk.example/zentrova";

private:
    std::string folder_;
};

// The FileVersion string of a program's version resource; empty when it has none.
std::optional<std::string> ReadFileVersion(const std::string& path);

} // namespace zv
