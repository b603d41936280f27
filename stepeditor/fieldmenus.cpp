/*
 * Holds the fixed items of the keystroke menu and the field menu as caption and token pairs, each
 * built once into a static vector, and finds an item's token by caption across both menus. The
 * shown page name decides which optional field items appear and which control receives a token.
 * InsertTokenIntoPage reads that control's text from PageValues, splices the token in, or replaces
 * the whole text on the variable page, and writes the result back. The picker lists come from
 * CREATEVAR step lines and from a constant table's user rows, all upper-cased.
 */
#include "stepeditor/fieldmenus.h"

#include <algorithm>

#include "base/textconv.h"
#include "taskmodel/constanttable.h"

namespace zv {

namespace {

constexpr std::string_view KeystrokesPage = "pnlKeystrokes";
constexpr std::string_view PasteKeysPage = "pnlPasteKeystrokes";
constexpr std::string_view VariablePage = "pnlCreateVariable";
// The step type of CREATEVAR, whose variable page takes the token into the initial value rather
// than the new value.
constexpr unsigned CreateVarType = 62;

std::vector<MenuItem> MakeKeystrokeItems() {
    std::vector<MenuItem> items = {
        {"ALT", "%"},
        {"CTRL", "^"},
        {"SHIFT", "+"},
        {"ESC", "{ESC}"},
        {"Enter", "~"},
        {"Backspace", "{BS}"},
        {"TAB", "{TAB}"},
        {"Space", "{SPACE}"},
        {"Caps Lock Toggle", "{CAPSLOCK}"},
        {"Caps Lock On", "{CAPSON}"},
        {"Caps Lock Off", "{CAPSOFF}"},
        {"Insert", "{INSERT}"},
        {"Delete", "{DEL}"},
        {"Home", "{HOME}"},
        {"End", "{END}"},
        {"Page Up", "{PGUP}"},
        {"Page Down", "{PGDN}"},
        {"Help", "{HELP}"},
        {"Scroll Lock", "{SCROLLLOCK}"},
        {"Print Screen", "{PRTSC}"},
        {"Break", "{BREAK}"},
    };
    // The function keys, then the arrow and quick-press items, go into their submenus after the 21
    // plain items, in the same order as KeystrokeSubmenus.
    static constexpr std::string_view FunctionKeys[][2] = {
        {"F1", "{F1}"}, {"F2", "{F2}"}, {"F3", "{F3}"}, {"F4", "{F4}"},   {"F5", "{F5}"},   {"F6", "{F6}"},
        {"F7", "{F7}"}, {"F8", "{F8}"}, {"F9", "{F9}"}, {"F10", "{F10}"}, {"F11", "{F11}"}, {"F12", "{F12}"}};
    for (const auto& key : FunctionKeys)
        items.push_back({key[0], key[1], "Function Keys"});
    items.push_back({"Up Arrow", "{UP}", "Arrow Keys"});
    items.push_back({"Down Arrow", "{DOWN}", "Arrow Keys"});
    items.push_back({"Left Arrow", "{LEFT}", "Arrow Keys"});
    items.push_back({"Right Arrow", "{RIGHT}", "Arrow Keys"});
    items.push_back({"Quick ALT", "{QUICKALT}", "Quick Press"});
    items.push_back({"Quick CTRL", "{QUICKCTRL}", "Quick Press"});
    items.push_back({"Quick SHIFT", "{QUICKSHIFT}", "Quick Press"});
    return items;
}

} // namespace

const std::vector<MenuItem>& KeystrokeMenuItems() {
    // Built once on first call; the returned reference, and the pointers FindMenuItem hands out
    // into it, stay valid for the rest of the run.
    static const std::vector<MenuItem> items = MakeKeystrokeItems();
    return items;
}

const std::vector<std::string_view>& KeystrokeSubmenus() {
    static const std::vector<std::string_view> submenus = {"Function Keys", "Arrow Keys", "Quick Press"};
    return submenus;
}

const std::vector<MenuItem>& FieldMenuItems() {
    static const std::vector<MenuItem> items = {
        {"Short Date", "{SHORTDATE}"},
        {"Long Date", "{LONGDATE}"},
        {"Time (12 hour format)", "{TIME}"},
        {"Time (24 hour format)", "{TIME24}"},
        {"Custom DateTime", "{FORMATDATETIME \"MMDDYY HH:MM\"}"},
        {"Delay", "{DELAY 500}"},
        {"Variable", "", "", MenuItemAction::PickVariable},
        {"Constant", "", "", MenuItemAction::PickConstant},
    };
    return items;
}

const MenuItem* FindMenuItem(std::string_view caption) {
    // The keystroke menu is searched first, so a caption in both menus would give its keystroke
    // item; the comparison is exact and case-sensitive.
    for (const auto* menu : {&KeystrokeMenuItems(), &FieldMenuItems()})
        for (const MenuItem& item : *menu)
            if (item.Caption == caption)
                return &item;
    return nullptr;
}

std::optional<std::string> TokenOfCaption(std::string_view caption) {
    const MenuItem* item = FindMenuItem(caption);
    // Pickers carry an empty token, so they give none here just as unknown captions do: "Variable"
    // gives none, "Delay" gives "{DELAY 500}".
    if (!item || item->Action != MenuItemAction::Token)
        return std::nullopt;
    return std::string(item->Token);
}

std::string VariableToken(std::string_view name) {
    return "{VAR " + std::string(name) + "}";
}
std::string ConstantToken(std::string_view name) {
    return "{CONST " + std::string(name) + "}";
}

FieldMenuShown FieldMenuItemsShown(std::string_view shownPage) {
    // The paste-keys page hides only Delay; the variable page hides Delay, Variable and Constant;
    // every other page shows all three.
    if (shownPage == PasteKeysPage)
        return {false, true, true};
    if (shownPage == VariablePage)
        return {false, false, false};
    return {};
}

TextSelection InsertToken(std::string_view text, size_t selStart, size_t selLength, std::string_view token) {
    // Both positions are clamped: with text "abcdef", selStart 2, selLength 2 and token "{TAB}"
    // the result is "ab{TAB}ef" with the caret at 7; selStart 10 would give start 6, length 0, and
    // the token is appended.
    const size_t start = std::min(selStart, text.size());
    const size_t length = std::min(selLength, text.size() - start);
    TextSelection out;
    out.Text.reserve(text.size() - length + token.size());
    out.Text.append(text.substr(0, start));
    out.Text.append(token);
    out.Text.append(text.substr(start + length));
    out.SelStart = start + token.size();
    out.SelLength = 0;
    return out;
}

std::string_view TokenFieldOfPage(std::string_view shownPage, unsigned stepType) {
    if (shownPage == KeystrokesPage)
        return "edtKeystrokes";
    if (shownPage == PasteKeysPage)
        return "memPasteKeystrokes";
    // CREATEVAR writes the initial value; SETVAR and SENDVAR, which share the page, write the new
    // value.
    if (shownPage == VariablePage)
        return stepType == CreateVarType ? "edtInitialValue" : "edtNewValue";
    return {};
}

bool TokenReplacesWholeText(std::string_view shownPage) {
    return shownPage == VariablePage;
}

std::optional<TextSelection> InsertTokenIntoPage(PageValues& page, std::string_view shownPage, unsigned stepType,
                                                 std::string_view token, size_t selStart, size_t selLength) {
    const std::string_view field = TokenFieldOfPage(shownPage, stepType);
    // An empty field name (any other page) or an empty token changes nothing and gives none.
    if (field.empty() || token.empty())
        return std::nullopt;
    // On the variable page the field becomes the token alone, with the caret after its last
    // character.
    TextSelection result = TokenReplacesWholeText(shownPage)
                               ? TextSelection{std::string(token), token.size(), 0}
                               : InsertToken(page.Text(field), selStart, selLength, token);
    page.SetText(field, result.Text);
    return result;
}

std::vector<std::string> VariableNames(const std::vector<std::string>& stepLines) {
    constexpr std::string_view Prefix = "CREATEVAR: ";
    constexpr size_t NameStart = 12; // the 13th character, behind the opening quote of the name
    std::vector<std::string> names;
    for (const std::string& line : stepLines) {
        if (line.compare(0, Prefix.size(), Prefix) != 0)
            continue;
        // A line shorter than the name start, or one with no closing quote, still adds an entry,
        // an empty name; CREATEVAR: "count" followed by more parameters gives COUNT.
        const size_t close = NameStart <= line.size() ? line.find('"', NameStart) : std::string::npos;
        names.push_back(close == std::string::npos ? std::string()
                                                   : UpperCase(line.substr(NameStart, close - NameStart)));
    }
    return names;
}

std::vector<std::string> ConstantNames(const TConstantTable& table) {
    std::vector<std::string> names;
    for (size_t row = 0; row < table.Rows.size(); ++row)
        if (table.IsUserRow(static_cast<int>(row)))
            names.push_back(UpperCase(table.Rows[row].Name));
    return names;
}

std::vector<std::string> ConstantNames(const std::vector<std::string>& names) {
    // Upper-cases a ready list of names, keeping their order and duplicates.
    std::vector<std::string> out;
    out.reserve(names.size());
    for (const std::string& name : names)
        out.push_back(UpperCase(name));
    return out;
}

} // namespace zv
