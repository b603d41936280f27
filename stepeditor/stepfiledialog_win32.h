#pragma once
// The browse buttons of the step parameter dialog on the real file dialog and folder browser.
//
// Wiring in the dialog: one BrowseDialogState member (the shared dialog's settings) and one
// WindowsStepFileDialog made with the dialog's window; each browse button's click handler calls
//     BrowseInto(*this, "comSBrowse", StepType, browseState_, fileDialog_, prefs.DefaultScriptPath);
// which writes a confirmed choice into the button's target control and answers whether it did
// (the deployable local browse then runs edtLocalPathExit).
#include <windows.h>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "stepeditor/browsetable.h"

namespace zv::forms {
class TForm;
}

namespace zv {

// The open-file dialog of the window layer and the shell's folder browser (rooted at the
// desktop), both owned by one window so that they are modal to it.
class WindowsStepFileDialog : public StepFileDialog {
public:
    explicit WindowsStepFileDialog(HWND owner = nullptr) : owner_(owner) {}
    void SetOwner(HWND owner) { owner_ = owner; }
    std::optional<std::vector<std::string>> OpenFiles(FileDialogRequest& request) override;
    std::optional<std::string> BrowseFolder(const std::string& title) override;

private:
    HWND owner_;
};

// Runs the browse button of the step type on the form's controls: reads the target control's
// text, runs the dialog and writes the choice into the target. False when cancelled, when the
// button does not browse on that type or when the form has no such target.
bool BrowseInto(forms::TForm& form, std::string_view button, unsigned stepType, BrowseDialogState& state,
                StepFileDialog& dialogs, std::string_view defaultScriptPath);

} // namespace zv
