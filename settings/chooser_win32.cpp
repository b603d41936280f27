/*
 * Two start-up dialogs and a version reader. TfrmGetTaskFile lets the user make a new task list
 * file or pick an existing one. Its buttons reach the file dialog only through PickFile, and a
 * chosen path ends in FileName with the modal result OK. A file counts as a task list when its
 * first ten characters are the marker that comNewClick writes. TfrmAbout fills its version labels
 * when shown, using ReadFileVersion on the running program and on the service program in the given
 * folder.
 */
#include "settings/chooser_win32.h"

#include <shellapi.h>

#include <vector>

#include "base/fileio.h"
#include "forms/artwork_win32.h"
#include "forms/dialogs_win32.h"
#include "forms/formstyle_win32.h"
#include "settings/settingstexts.h"

namespace zv {

using forms::TPlace;

namespace {
forms::TFormStyle ChooserStyle() {
    forms::TFormStyle style;
    style.className = "TfrmGetTaskFile";
    style.caption = text::ChooserCaption;
    style.clientWidth = 300;
    style.clientHeight = 168;
    style.borderStyle = forms::TBorderStyle::Dialog;
    style.position = forms::TFormPosition::ScreenCenter;
    style.minimizeBox = false;
    style.maximizeBox = false;
    style.alwaysOnTop = true;
    return style;
}

forms::TFormStyle AboutStyle() {
    return FixedFormStyle("TfrmAbout", "About Zentrova", 340, 200, forms::TBorderStyle::ToolWindow,
                          forms::TFormPosition::ScreenCenter);
}

std::optional<std::string> DialogPick(HWND owner, bool forNew) {
    forms::TOpenDialog dialog;
    dialog.Filter = text::TaskFileFilter;
    dialog.DefaultExt = "zvd";
    dialog.FileMustExist = !forNew;
    if (!dialog.Execute(owner))
        return std::nullopt;
    return dialog.FileName;
}
} // namespace

TfrmGetTaskFile::TfrmGetTaskFile(HWND owner)
    : forms::TForm(owner, ChooserStyle()),
      lblMessage(
          Add<forms::TLabel>("lblMessage", TPlace{12, 12, 276, 18}, "Zentrova cannot open or locate a task file.")),
      lblAction(Add<forms::TLabel>("lblAction", TPlace{12, 36, 276, 18}, "Please select an action:")),
      comNew(Add<forms::TButton>("comNew", TPlace{40, 62, 220, 28}, "Create a &New Task File")),
      comOpen(Add<forms::TButton>("comOpen", TPlace{40, 96, 220, 28}, "Open an &Existing Task File")),
      comCancel(Add<forms::TButton>("comCancel", TPlace{40, 130, 220, 28}, "&Close")) {
    SetDefaultButton(&comNew);
    SetCancelButton(&comCancel);
    comCancel.ModalResult = forms::mrCancel;
    // PickFile is a public member, so it can be replaced after construction; by default it shows
    // the open dialog owned by this window.
    PickFile = [this](bool forNew) { return DialogPick(Handle(), forNew); };
    comNew.OnClick = [this] { comNewClick(); };
    comOpen.OnClick = [this] { comOpenClick(); };
    comCancel.OnClick = [this] { comCancelClick(); };
}

bool TfrmGetTaskFile::IsTaskListFile(const std::string& fileName) {
    if (fileName.empty())
        return false;
    // At most ten characters are read. A file that is shorter, unreadable or starts differently is
    // refused.
    auto start = ReadFileStart(fileName, 10);
    return start && *start == "__ZVTLST__";
}

void TfrmGetTaskFile::comNewClick() {
    FileName.clear();
    auto path = PickFile(true);
    // Cancelling the dialog ends the whole chooser with Cancel. A declined replace or a failed
    // write below instead leaves the chooser open for another try.
    if (!path || path->empty()) {
        SetModalResult(forms::mrCancel);
        return;
    }
    // Overwriting needs a Yes. The default button is No, so pressing Enter keeps the existing
    // file.
    if (FileExists(*path) && forms::MessageBox(*path + text::ReplaceTaskFile, text::ReplaceTaskFileTitle,
                                               MB_ICONQUESTION | MB_YESNO | MB_DEFBUTTON2, Handle()) != IDYES)
        return; // the chooser stays open
    // The new file holds only the marker and a line break, which is what IsTaskListFile checks
    // for. FileName is set only after the write succeeds.
    if (!WriteFileReplacing(*path, "__ZVTLST__\r\n")) {
        forms::MessageBox(text::CannotWriteNewFile + *path, text::CannotWriteNewFileTitle, MB_ICONEXCLAMATION,
                          Handle());
        return;
    }
    FileName = *path;
    SetModalResult(forms::mrOk);
}

void TfrmGetTaskFile::comOpenClick() {
    FileName.clear();
    // The dialog comes back after each rejected file. Cancelling it returns with FileName empty
    // and no modal result, so the chooser stays open.
    for (;;) {
        auto path = PickFile(false);
        if (!path || path->empty())
            return;
        if (IsTaskListFile(*path)) {
            FileName = *path;
            SetModalResult(forms::mrOk);
            return;
        }
        forms::MessageBox(text::InvalidTaskFile, text::InvalidTaskFileTitle, MB_ICONINFORMATION, Handle());
    }
}

// The Close button already carries mrCancel, so this handler only clears FileName.
void TfrmGetTaskFile::comCancelClick() {
    FileName.clear();
}

// With no version resource the result is nullopt. A resource without the FileVersion entry in the
// queried block gives an empty string.
std::optional<std::string> ReadFileVersion(const std::string& path) {
    DWORD ignored = 0;
    const DWORD size = GetFileVersionInfoSizeA(path.c_str(), &ignored);
    if (size == 0)
        return std::nullopt;
    std::vector<char> buffer(size);
    if (!GetFileVersionInfoA(path.c_str(), 0, size, buffer.data()))
        return std::nullopt;
    char* value = nullptr;
    UINT length = 0;
    if (!VerQueryValueA(buffer.data(), "\\StringFileInfo\\040904E4\\FileVersion", reinterpret_cast<void**>(&value),
                        &length) ||
        !value)
        return std::string();
    // The reported length may include the terminating zero, which is dropped from the text.
    return std::string(value, length > 0 && value[length - 1] == 0 ? length - 1 : length);
}

TfrmAbout::TfrmAbout(HWND owner, std::string programFolder)
    : forms::TForm(owner, AboutStyle()), Image1(Add<forms::TImage>("Image1", TPlace{12, 12, 64, 64})),
      lblTitle(Add<forms::TLabel>("lblTitle", TPlace{90, 14, 238, 20}, "Zentrova 4")),
      lblExeVersion((Add<forms::TLabel>("lblExe", TPlace{90, 44, 150, 18}, "Configuration Manager:"),
                     Add<forms::TLabel>("lblExeVersion", TPlace{240, 44, 88, 18}, "0.0.0.0"))),
      lblZentrovaVer((Add<forms::TLabel>("lblZentrova", TPlace{90, 66, 150, 18}, "Task Service:"),
                      Add<forms::TLabel>("lblZentrovaVer", TPlace{240, 66, 88, 18}, "0.0.0.0"))),
      Label3(Add<forms::TLabel>("Label3", TPlace{90, 110, 238, 18}, "Visit Velisk on the web:")),
      lblWebHotspot(Add<forms::TLabel>("lblWebHotspot", TPlace{90, 130, 238, 18}, WebAddress)),
      folder_(std::move(programFolder)) {
    Image1.SetBitmap(forms::CreatePictureBitmap(forms::TPicture::Product, 64));
    lblTitle.SetBold(true);
    lblExeVersion.SetAlignment(SS_RIGHT);
    lblZentrovaVer.SetAlignment(SS_RIGHT);
    lblWebHotspot.SetLink(true);
    Label3.SetLink(true);
    auto& ok = Add<forms::TButton>("comOK", TPlace{253, 164, 75, 25}, "OK");
    ok.ModalResult = forms::mrOk;
    SetDefaultButton(&ok);
    SetCancelButton(&ok);
    OpenAddress = [](const std::string& address) {
        ShellExecuteA(nullptr, "open", address.c_str(), nullptr, nullptr, SW_SHOWNORMAL);
    };
    Image1.OnClick = [this] { SetModalResult(forms::mrOk); };
    Label3.OnClick = [this] { OpenAddress(WebAddress); };
    lblWebHotspot.OnClick = [this] { OpenAddress(WebAddress); };
    OnShow = [this] { ShowVersions(); };
}

void TfrmAbout::ShowVersions() {
    char path[MAX_PATH] = {};
    GetModuleFileNameA(nullptr, path, MAX_PATH);
    auto own = ReadFileVersion(path);
    if (!own)
        return;
    lblExeVersion.SetText(*own);
    // The service version is read only when its program exists in the folder given at
    // construction; otherwise its value label is hidden. folder_ is joined straight to the file
    // name, so it must end with a separator.
    auto service = FileExists(folder_ + "zentrova.exe") ? ReadFileVersion(folder_ + "zentrova.exe") : std::nullopt;
    if (service)
        lblZentrovaVer.SetText(*service);
    else
        lblZentrovaVer.SetVisible(false);
}

} // namespace zv
