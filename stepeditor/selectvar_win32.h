#pragma once
// The variable and constant picker TfrmSelectVar: a small dialog with one drop-down list, made for
// one choice and destroyed afterwards.
//
// Wiring in the dialog: the field menu's "Variable" and "Constant" items call PickName through
// StepFieldMenus (stepeditor/stepmenus_win32.h); TfrmParameters::GetConstantNames is
// ReadConstantNames(ProgramFolder).
#include <windows.h>

#include <optional>
#include <string>

#include "base/textconv.h"
#include "forms/buttons_win32.h"
#include "forms/label_win32.h"
#include "forms/lists_win32.h"

namespace zv {

class TfrmSelectVar : public forms::TForm {
public:
    explicit TfrmSelectVar(HWND owner);
    forms::TLabel& lblChoose;
    forms::TComboBox& cboChoose;
    forms::TButton& comOK;
    forms::TButton& comCancel;
};

enum class PickerKind { Variable, Constant };

// Shows the picker modally over owner with the names: "Select Variable" / "&Variable:" or
// "Select Constant" / "&Constant:". Answers the chosen name (empty when OK was pressed without a
// choice) or none when cancelled.
std::optional<std::string> PickName(HWND owner, PickerKind kind, const TStrings& names);

// The names of the user constants of "constants.ini" in the program folder (which ends with its
// separator), upper case, in file order; empty when the file is missing or unreadable.
TStrings ReadConstantNames(const std::string& programFolder);

} // namespace zv
