/*
 * Builds the step parameter dialog's two popup menus and puts the token of a clicked item into the
 * edit control of the page being shown. The constructor fills popMenuBar from the keystroke table,
 * with loose items first and then one submenu per entry of KeystrokeSubmenus, and fills popFields
 * from the field table. Each leaf item gets InsertKeystrokes bound to its caption. The callbacks
 * StepType, GetVariableNames, GetConstantNames and Pick are read when a menu opens or an item is
 * clicked, so they may be set after construction. Items are found again by the names ItemName
 * makes, so the constructor and popFieldsPopup must name them the same way.
 */
#include "stepeditor/stepmenus_win32.h"

#include <windowsx.h>

#include <cctype>

#include "forms/edits_win32.h"
#include "forms/form_win32.h"
#include "stepeditor/fieldmenus.h"
#include "stepeditor/steptypes.h"

namespace zv {

namespace {

// A menu item's name made from its caption ("Caps Lock On" -> "itmCapsLockOn").
std::string ItemName(std::string_view caption) {
    // Only ASCII letters and digits are kept, so "Ctrl+C" gives "itmCtrlC". Two captions that
    // differ only in spaces or punctuation get the same name.
    std::string name = "itm";
    for (char c : caption)
        if (std::isalnum(static_cast<unsigned char>(c)))
            name += c;
    return name;
}

// The field menu's items that show on some pages only.
constexpr std::string_view DelayCaption = "Delay";
constexpr std::string_view VariableCaption = "Variable";
constexpr std::string_view ConstantCaption = "Constant";

} // namespace

POINT PopupFieldsPoint(const RECT& dialogWindow, const RECT& buttonInPage) {
    // Example: a dialog at left 100, top 50 and a button at left 10, top 20, bottom 41 (height 21)
    // give the point (115, 113).
    const LONG height = buttonInPage.bottom - buttonInPage.top;
    return POINT{dialogWindow.left + buttonInPage.left + 5, dialogWindow.top + buttonInPage.top + 2 * height + 1};
}

StepFieldMenus::StepFieldMenus(forms::TForm& dialog) : dialog_(dialog) {
    // The picker is called at click time, so a test can replace this default at any point before a
    // click.
    Pick = [this](PickerKind kind, const TStrings& names) { return PickName(dialog_.Handle(), kind, names); };
    const auto add = [this](forms::TMenuItem& parent, std::string_view caption) {
        const std::string text(caption);
        parent.Add(ItemName(caption), text, [this, text] { InsertKeystrokes(text); });
    };
    for (const MenuItem& item : KeystrokeMenuItems())
        if (item.Submenu.empty())
            add(popMenuBar, item.Caption);
    for (std::string_view submenu : KeystrokeSubmenus()) {
        forms::TMenuItem& parent = popMenuBar.Add(ItemName(submenu), std::string(submenu));
        for (const MenuItem& item : KeystrokeMenuItems())
            if (item.Submenu == submenu)
                add(parent, item.Caption);
    }
    for (const MenuItem& item : FieldMenuItems())
        add(popFields, item.Caption);
    popFields.OnPopup = [this] { popFieldsPopup(); };
}

void StepFieldMenus::popFieldsPopup() {
    // Without a StepType callback, or before a page is set up, the visibility lookup is made for
    // an empty page name.
    const int type = StepType ? StepType() : -1;
    const std::string_view page = type >= 0 ? PageOfStepType(static_cast<unsigned>(type)) : std::string_view();
    const FieldMenuShown shown = FieldMenuItemsShown(page);
    for (const auto& [caption, visible] :
         {std::pair{DelayCaption, shown.Delay}, std::pair{VariableCaption, shown.Variable},
          std::pair{ConstantCaption, shown.Constant}})
        if (forms::TMenuItem* item = popFields.Find(ItemName(caption)))
            item->SetVisible(visible);
}

void StepFieldMenus::InsertKeystrokes(const std::string& caption) {
    const MenuItem* item = FindMenuItem(caption);
    if (!item)
        return;
    std::optional<std::string> token;
    switch (item->Action) {
    case MenuItemAction::Token:
        token = std::string(item->Token);
        break;
    case MenuItemAction::PickVariable:
        // A cancelled picker leaves the token empty and nothing is inserted. A missing names
        // callback offers an empty list.
        if (auto name = Pick(PickerKind::Variable, GetVariableNames ? GetVariableNames() : TStrings()))
            token = VariableToken(*name);
        break;
    case MenuItemAction::PickConstant:
        if (auto name = Pick(PickerKind::Constant, GetConstantNames ? GetConstantNames() : TStrings()))
            token = ConstantToken(*name);
        break;
    }
    if (!token)
        return;

    const int type = StepType ? StepType() : -1;
    if (type < 0)
        return;
    const std::string_view page = PageOfStepType(static_cast<unsigned>(type));
    // Several step types share one page, so the field is chosen by page and type together.
    const std::string_view fieldName = TokenFieldOfPage(page, static_cast<unsigned>(type));
    if (fieldName.empty())
        return;
    auto* field = dynamic_cast<forms::TEdit*>(dialog_.FindControl(std::string(fieldName)));
    if (!field)
        return;
    // On these pages the token becomes the field's whole text instead of going in at the caret.
    if (TokenReplacesWholeText(page)) {
        field->SetText(*token);
        return;
    }
    // The control replaces its selection (the caret when nothing is selected) and leaves the
    // caret behind the inserted text.
    field->SetFocus();
    // A wParam of TRUE lets the user undo the insert.
    SendMessageA(field->Handle(), EM_REPLACESEL, TRUE, reinterpret_cast<LPARAM>(token->c_str()));
}

void StepFieldMenus::PopupFieldsMenu(forms::TControl& button, forms::TPopupMenu& menu) {
    const POINT at = PopupFieldsPoint(dialog_.WindowBounds(), button.Bounds());
    menu.Popup(at.x, at.y, dialog_.Handle());
}

bool StepFieldMenus::ContextMenu(WPARAM wParam, LPARAM lParam) {
    const HWND from = reinterpret_cast<HWND>(wParam);
    forms::TPopupMenu* menu = nullptr;
    // comInsert opens the keystroke menu; the other three buttons open the field menu.
    for (const char* name : {"comInsert", "comFields", "BitBtn1", "comSetVarField"}) {
        const forms::TControl* button = dialog_.FindControl(name);
        if (button && button->Handle() == from)
            menu = std::string_view(name) == "comInsert" ? &popMenuBar : &popFields;
    }
    // Returning false leaves every other context-menu request to the dialog's own handling.
    if (!menu)
        return false;
    // The signed macros keep the negative screen coordinates of monitors placed left of or above
    // the primary one.
    POINT at{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
    if (at.x == -1 && at.y == -1) { // from the keyboard: at the button
        RECT r{};
        GetWindowRect(from, &r);
        at = {r.left, r.bottom};
    }
    menu->Popup(at.x, at.y, dialog_.Handle());
    return true;
}

} // namespace zv
