#pragma once
// The keystroke menu popMenuBar and the field menu popFields of the step parameter dialog, and
// the one click handler that puts an item's token into the shown page's text.
//
// Wiring in the dialog (TfrmParameters holds a StepFieldMenus member made with *this):
//     menus_.StepType = [this] { return StepType; };
//     menus_.GetVariableNames = [this] { ...GetVariableNames... };
//     menus_.GetConstantNames = [this] { return ReadConstantNames(ProgramFolder); };
//     comInsert.OnClick = [this] { menus_.PopupFieldsMenu(comInsert, menus_.popMenuBar); };
//     comFields / BitBtn1 / comSetVarField: the same with menus_.popFields;
//     OnMessage: WM_CONTEXTMENU goes to menus_.ContextMenu(wParam, lParam) first (a right click on
//     those buttons opens their menu at the pointer).
// The tokens go into the dialog's controls found by name: edtKeystrokes (SEND), memPasteKeystrokes
// (PASTEKEYS), edtInitialValue (CREATEVAR) and edtNewValue (SETVAR, SENDVAR).
#include <windows.h>

#include <functional>
#include <optional>
#include <string>

#include "base/textconv.h"
#include "forms/menu_win32.h"
#include "stepeditor/selectvar_win32.h"

namespace zv::forms {
class TControl;
class TForm;
} // namespace zv::forms

namespace zv {

// Where a button's menu opens: X is the dialog's left edge plus the button's left plus 5, Y the
// dialog's top edge plus the button's top plus twice its height plus 1 (the button's position
// within its page, which lies at the top left of the dialog's client area).
POINT PopupFieldsPoint(const RECT& dialogWindow, const RECT& buttonInPage);

class StepFieldMenus {
public:
    explicit StepFieldMenus(forms::TForm& dialog);
    StepFieldMenus(const StepFieldMenus&) = delete;
    StepFieldMenus& operator=(const StepFieldMenus&) = delete;

    forms::TPopupMenu popMenuBar;
    forms::TPopupMenu popFields;

    // The dialog's current step type (-1 before a page is set up).
    std::function<int()> StepType;
    std::function<TStrings()> GetVariableNames;
    std::function<TStrings()> GetConstantNames;
    // The picker; PickName over the dialog unless a test answers it.
    std::function<std::optional<std::string>(PickerKind, const TStrings&)> Pick;

    // The field menu's OnPopup: which of "Delay", "Variable" and "Constant" show on the page.
    void popFieldsPopup();
    // The click handler of every item of both menus, known by its caption.
    void InsertKeystrokes(const std::string& caption);
    // Opens the menu just below the button (PopupFieldsPoint).
    void PopupFieldsMenu(forms::TControl& button, forms::TPopupMenu& menu);
    // A context-menu request of the dialog: a right click on a menu button opens its menu at the
    // pointer. Answers whether it was one.
    bool ContextMenu(WPARAM wParam, LPARAM lParam);

private:
    forms::TForm& dialog_;
};

} // namespace zv
