/*
 * Carries a StepReading from ReadStepLine into the live dialog. The visible panel is hidden first.
 * Only when the reading is Open are the step type, caption, list fills, control changes, messages,
 * mail body, deployable section and handlers applied, in that order, before the reading's panel is
 * shown and remembered as CurrentPanel. EditStepLine wraps this with the deployable reset, the
 * message boxes for no parameters and errors, and the modal run that yields the new line. Each
 * control change finds its control by name and acts only on the control kinds it suits; anything
 * else is skipped silently.
 */
#include "stepeditor/linereader_win32.h"

#include "base/datetime.h"
#include "forms/dialogs_win32.h"
#include "stepeditor/mailbody.h"
#include "stepeditor/systemlists_win32.h"

namespace zv {

namespace {

// Only the TaskNames source uses the builder callback. DialogTaskNames, or TaskNames with an empty
// builder, falls back to the dialog's task controller, then to the commands' TaskNames, and
// otherwise to an empty list.
TStrings TaskNamesFor(TfrmParameters& dialog, StepList source, const BuilderTaskNames& builder) {
    if (source == StepList::TaskNames && builder)
        return builder();
    if (dialog.TaskController)
        return dialog.TaskController->GetTaskNames();
    return dialog.Commands.TaskNames ? dialog.Commands.TaskNames() : TStrings{};
}

void FillList(TfrmParameters& dialog, const StepListFill& fill, const BuilderTaskNames& builder) {
    // The combo is looked up for every source, even Services, where FillServiceList fills the list
    // itself.
    forms::TComboBox& combo = dialog.Combo(fill.Control);
    switch (fill.Source) {
    case StepList::TaskNames:
    case StepList::DialogTaskNames:
        combo.SetItems(TaskNamesFor(dialog, fill.Source, builder));
        break;
    case StepList::VariableNames: {
        TStrings names;
        dialog.GetVariableNames(names);
        combo.SetItems(names);
        break;
    }
    case StepList::Services:
        dialog.FillServiceList();
        break;
    case StepList::DialupEntries:
        combo.SetItems({});
        FillDialUpList(combo, dialog.Handle(), dialog.Commands.DialUpEntries);
        break;
    }
}

// Takes the first exact, case-sensitive match. The -1 for a missing text leaves a picked combo
// with no selection.
int IndexIn(const TStrings& items, const std::string& text) {
    for (size_t i = 0; i < items.size(); ++i)
        if (items[i] == text)
            return static_cast<int>(i);
    return -1;
}

// An unknown control name is ignored, as is a change the control's kind does not support, such as
// Checked on an edit.
void Apply(TfrmParameters& dialog, const ControlChange& c) {
    forms::TControl* control = dialog.FindControl(c.Control);
    if (!control)
        return;
    using K = ControlChange::Kind;
    switch (c.What) {
    case K::Text:
        // Tries combo, memo, edit and label in that order; the first type that matches takes the
        // text.
        if (auto* combo = dynamic_cast<forms::TComboBox*>(control))
            combo->SetText(c.Text);
        else if (auto* memo = dynamic_cast<forms::TMemo*>(control))
            memo->SetText(c.Text);
        else if (auto* edit = dynamic_cast<forms::TEdit*>(control))
            edit->SetText(c.Text);
        else if (auto* label = dynamic_cast<forms::TLabel*>(control))
            label->SetText(c.Text);
        break;
    case K::Pick:
        // Looks only in the combo's current items, so it depends on the list fills having run
        // before the changes.
        if (auto* combo = dynamic_cast<forms::TComboBox*>(control))
            combo->SetItemIndex(IndexIn(combo->Items(), c.Text));
        break;
    case K::ItemIndex:
        if (auto* combo = dynamic_cast<forms::TComboBox*>(control))
            combo->SetItemIndex(c.Value);
        else if (auto* group = dynamic_cast<forms::TRadioGroup*>(control))
            group->SetItemIndex(c.Value);
        break;
    case K::Checked:
        if (auto* check = dynamic_cast<forms::TCheckBox*>(control))
            check->SetChecked(c.Value != 0);
        else if (auto* radio = dynamic_cast<forms::TRadioButton*>(control))
            radio->SetChecked(c.Value != 0);
        break;
    case K::Enabled:
        // Works on any control; a Value of 0 clears the flag and any other value sets it.
        control->SetEnabled(c.Value != 0);
        break;
    case K::Visible:
        control->SetVisible(c.Value != 0);
        break;
    }
}

// Handlers are matched by exact name; a name not listed here is skipped without error.
void RunHandler(TfrmParameters& dialog, const std::string& name) {
    if (name == "chkNewDesktopClick")
        dialog.chkNewDesktopClick();
    else if (name == "rdoPromptTypeClick")
        dialog.rdoPromptTypeClick();
    else if (name == "chkDisappearCheckClick")
        dialog.chkDisappearCheckClick();
    else if (name == "cboWindowStillThereClick")
        dialog.cboWindowStillThereClick();
    else if (name == "cboPingActionChange")
        dialog.cboPingActionChange();
    else if (name == "cboNoPingActionChange")
        dialog.cboNoPingActionChange();
}

void LoadDeployableOfStep(TfrmParameters& dialog, const std::string& name) {
    // Checking the box and running its click handler sets up the section first. The fields are
    // filled only when a task is set and holds a deployable of that name; otherwise the section
    // stays checked but empty.
    dialog.chkDeployable.SetChecked(true);
    dialog.chkDeployableClick();
    if (!dialog.Task)
        return;
    if (const ZVDeployable* d = dialog.Task->FindDeployable(name)) {
        dialog.cboDepName.SetText(d->Name);
        dialog.edtLocalPath.SetText(d->LocalPath);
        dialog.edtRemotePath.SetText(d->RemotePath);
    }
}

void ShowMessage(TfrmParameters& dialog, const StepMessage& m) {
    forms::MessageBox(m.Text, m.Caption, MB_OK | (m.Exclamation ? MB_ICONEXCLAMATION : MB_ICONINFORMATION),
                      dialog.Handle());
}

} // namespace

StepReading FillParametersFromLine(TfrmParameters& dialog, std::string_view line,
                                   const BuilderTaskNames& builderTaskNames) {
    StepReading r = ReadStepLine(line);
    // Hidden before the outcome is checked, so a reading that is not Open leaves no panel visible.
    if (dialog.CurrentPanel)
        dialog.CurrentPanel->SetVisible(false);
    if (r.Result != StepReading::Outcome::Open)
        return r;
    dialog.StepType = static_cast<int>(r.StepType);
    if (!r.Caption.empty())
        dialog.SetCaption(r.Caption);
    for (const StepListFill& fill : r.Lists)
        FillList(dialog, fill, builderTaskNames);
    for (const ControlChange& c : r.Changes)
        Apply(dialog, c);
    for (const StepMessage& m : r.Messages)
        ShowMessage(dialog, m);
    if (r.MailFileName) {
        dialog.MailFileName = *r.MailFileName;
        // SMTPEX bodies are loaded by name from the SmtpMail folder, other bodies from the full
        // path in the line. A failed load leaves memBody empty and shows the store's exclamation
        // message.
        dialog.MailOrigin = r.MailBodyEx ? MailBodyOrigin::SmtpMailFolder : MailBodyOrigin::FullPath;
        const std::string folder = dialog.Commands.ProgramFolder ? dialog.Commands.ProgramFolder() : std::string();
        // Load never calls the clock; it is only used when a new file name is needed on save.
        const TMailBodyStore store(folder, [] { return Now(); });
        const MailBodyLoad load = store.Load(dialog.MailFileName, dialog.MailOrigin);
        dialog.Memo("memBody").SetText(load.Body);
        if (load.Message)
            forms::MessageBox(load.Message->Text, load.Message->Caption, MB_OK | MB_ICONEXCLAMATION, dialog.Handle());
    }
    if (r.DeployableName)
        LoadDeployableOfStep(dialog, *r.DeployableName);
    for (const std::string& h : r.Handlers)
        RunHandler(dialog, h);
    forms::TPanel& panel = dialog.Panel(r.Panel);
    panel.SetVisible(true);
    dialog.CurrentPanel = &panel;
    if (r.StartCursorTimer) {
        // Assigning the unique_ptr destroys any earlier timer. The 10 ms callback captures the
        // dialog by reference, so the timer must not outlive the dialog.
        dialog.CursorTimer = std::make_unique<forms::TTimer>();
        dialog.CursorTimer->SetInterval(10);
        dialog.CursorTimer->OnTimer = [&dialog] { dialog.ShowCursorPosition(); };
        dialog.CursorTimer->SetEnabled(true);
    }
    return r;
}

std::string EditStepLine(TfrmParameters& dialog, std::string_view line, ZVTask* task,
                         const BuilderTaskNames& builderTaskNames) {
    // Cleared before every read so that the previous step's deployable and names do not linger.
    dialog.ClearDeployable();
    dialog.Combo("cboDepName").SetItems({});
    // Set before the line is read: the reading looks the step's deployable up in this task.
    dialog.Task = task;
    const StepReading r = FillParametersFromLine(dialog, line, builderTaskNames);
    if (r.Result == StepReading::Outcome::NoParameters) {
        forms::MessageBox(std::string(NoParametersMessage), std::string(NoParametersCaption),
                          MB_OK | MB_ICONINFORMATION, dialog.Handle());
        return {};
    }
    if (r.Result == StepReading::Outcome::Error) {
        forms::MessageBox(r.ErrorText, "Error", MB_OK | MB_ICONERROR, dialog.Handle());
        return {};
    }
    // Cleared before the modal run; a result other than mrOk answers "" whatever the dialog built.
    dialog.ResultLine.clear();
    if (dialog.ShowModal() != forms::mrOk)
        return {};
    std::string result;
    dialog.GetStepLine(result);
    return result;
}

} // namespace zv
