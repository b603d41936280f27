/*
 * Runs the step dialog's browse requests on the window layer's open-file dialog and the shell
 * folder browser, both owned by owner_. BrowseInto ties a browse button to the browse table: it
 * looks up the action for the button and step type, finds the target control by name, runs the
 * action on that control's current text and writes back only a confirmed result.
 */
#include "stepeditor/stepfiledialog_win32.h"

#include "forms/dialogs_win32.h"
#include "forms/form_win32.h"

namespace zv {

std::optional<std::vector<std::string>> WindowsStepFileDialog::OpenFiles(FileDialogRequest& request) {
    forms::TOpenDialog dialog;
    dialog.Title = request.Title;
    dialog.Filter = request.Filter;
    dialog.DefaultExt = DialogDefaultExtension(request.DefaultExt);
    dialog.InitialDir = request.InitialDir;
    dialog.FileName = request.FileName;
    dialog.PathMustExist = request.PathMustExist;
    dialog.FileMustExist = request.FileMustExist;
    dialog.AllowMultiSelect = request.AllowMultiSelect;
    dialog.OverwritePrompt = request.OverwritePrompt;
    // The window layer's dialog always hides the read-only box, as every browse here asks.
    if (!dialog.Execute(owner_))
        return std::nullopt;
    // The chosen name goes back into the request for the caller; a cancelled dialog returns before
    // this point and leaves the request as it was.
    request.FileName = dialog.FileName;
    return dialog.Files;
}

std::optional<std::string> WindowsStepFileDialog::BrowseFolder(const std::string& title) {
    return forms::BrowseForFolder(owner_, title);
}

bool BrowseInto(forms::TForm& form, std::string_view button, unsigned stepType, BrowseDialogState& state,
                StepFileDialog& dialogs, std::string_view defaultScriptPath) {
    const BrowseAction* action = FindBrowseAction(button, stepType);
    if (!action)
        return false;
    forms::TControl* target = form.FindControl(std::string(action->Target));
    if (!target)
        return false;
    auto text = RunBrowseAction(*action, target->Text(), state, dialogs, defaultScriptPath);
    if (!text)
        return false;
    target->SetText(*text);
    return true;
}

} // namespace zv
