#include "stepeditor/fieldmenus.h"

#include "settings/constanttable.h"

namespace zv {

const std::vector<MenuItem>& KeystrokeMenuItems() { static const std::vector<MenuItem> items; return items; }
const std::vector<std::string_view>& KeystrokeSubmenus() { static const std::vector<std::string_view> s; return s; }
const std::vector<MenuItem>& FieldMenuItems() { static const std::vector<MenuItem> items; return items; }
const MenuItem* FindMenuItem(std::string_view) { return nullptr; }
std::optional<std::string> TokenOfCaption(std::string_view) { return std::nullopt; }
std::string VariableToken(std::string_view name) { return "{VAR " + std::string(name) + "}"; }
std::string ConstantToken(std::string_view name) { return "{CONST " + std::string(name) + "}"; }
FieldMenuShown FieldMenuItemsShown(std::string_view) { return {}; }
TextSelection InsertToken(std::string_view text, size_t, size_t, std::string_view) { return {std::string(text), 0, 0}; }
std::string_view TokenFieldOfPage(std::string_view, unsigned) { return {}; }
bool TokenReplacesWholeText(std::string_view) { return false; }
std::optional<TextSelection> InsertTokenIntoPage(PageValues&, std::string_view, unsigned, std::string_view, size_t,
                                                 size_t) { return std::nullopt; }
std::vector<std::string> VariableNames(const std::vector<std::string>&) { return {}; }
std::vector<std::string> ConstantNames(const TConstantTable&) { return {}; }
std::vector<std::string> ConstantNames(const std::vector<std::string>&) { return {}; }

} // namespace zv
