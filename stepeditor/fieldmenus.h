#pragma once
// The keystroke and field menus of the step parameter dialog: the token of each item, which field-menu
// items show on a page, inserting a token into a page's text, and the variable and constant names the
// pickers offer.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "stepeditor/pagevalues.h"

namespace zv {

class TConstantTable;

enum class MenuItemAction {
    Token,        // inserts Token
    PickVariable, // opens the variable picker: "{VAR " + name + "}"
    PickConstant, // opens the constant picker: "{CONST " + name + "}"
};

struct MenuItem {
    std::string_view Caption;
    std::string_view Token;   // "" for the pickers
    std::string_view Submenu; // caption of the submenu the item lies in; "" for the menu itself
    MenuItemAction Action = MenuItemAction::Token;
};

// The keystroke menu popMenuBar, in menu order; the submenu items follow the plain items.
const std::vector<MenuItem>& KeystrokeMenuItems();
// The submenu captions of the keystroke menu: "Function Keys", "Arrow Keys", "Quick Press".
const std::vector<std::string_view>& KeystrokeSubmenus();
// The field menu popFields, in menu order.
const std::vector<MenuItem>& FieldMenuItems();

// The item of either menu with exactly this caption; null when none.
const MenuItem* FindMenuItem(std::string_view caption);
// The token of a caption's item; none for an unknown caption and for the picker items.
std::optional<std::string> TokenOfCaption(std::string_view caption);
std::string VariableToken(std::string_view name);
std::string ConstantToken(std::string_view name);

// Which optional items of the field menu show while the page is shown (the date and time items always do).
struct FieldMenuShown {
    bool Delay = true;
    bool Variable = true;
    bool Constant = true;
};
FieldMenuShown FieldMenuItemsShown(std::string_view shownPage);

// A text with its selection, as an edit control holds it (positions in characters, one byte each).
struct TextSelection {
    std::string Text;
    size_t SelStart = 0;
    size_t SelLength = 0;
};
// The token replaces the selection (at the caret when nothing is selected); the selection collapses
// behind the inserted text. Positions beyond the text are taken as its end.
TextSelection InsertToken(std::string_view text, size_t selStart, size_t selLength, std::string_view token);

// The field of the shown page that a token goes into: "edtKeystrokes" (SEND page), "memPasteKeystrokes"
// (PASTEKEYS page), "edtInitialValue" (CREATEVAR) or "edtNewValue" (other types of the variable page);
// "" on other pages.
std::string_view TokenFieldOfPage(std::string_view shownPage, unsigned stepType);
// Whether the token replaces the whole text of that field (the variable page) rather than the selection.
bool TokenReplacesWholeText(std::string_view shownPage);
// Inserts the token into the page's field: the whole text on the variable page, the selection otherwise
// (the field's new selection is returned). Nothing changes on another page.
std::optional<TextSelection> InsertTokenIntoPage(PageValues& page, std::string_view shownPage, unsigned stepType,
                                                 std::string_view token, size_t selStart, size_t selLength);

// The names of the variables the step lines create, in line order, duplicates kept, upper case.
std::vector<std::string> VariableNames(const std::vector<std::string>& stepLines);
// The user constants' names, upper case, in list order.
std::vector<std::string> ConstantNames(const TConstantTable& table);
std::vector<std::string> ConstantNames(const std::vector<std::string>& names);

} // namespace zv
