/*
 * Builds the rows of the constants list. The constructor lays down the built-in rows with fixed
 * descriptions, and AddFromFile appends the user rows parsed from a constants file. Apply and
 * Delete change user rows only, and UserFileText writes the user rows back in the same three-line
 * layout. Names are matched without regard to letter case.
 */
#include "taskmodel/constanttable.h"

#include <algorithm>

#include "base/textconv.h"
#include "taskmodel/constants.h"

namespace zv {

namespace {
struct SystemConstant {
    const char* name;
    const char* comment;
};
constexpr SystemConstant SystemConstants[] = {
    {"ZVWINDIR", "Returns the Windows directory"},
    {"ZVSYSDIR", "Returns the Windows System directory"},
    {"ZVWINVER", "Returns the Windows version"},
    {"ZVWINUSERNAME", "Returns the username of the currently logged in user"},
    {"ZVDIR", "Returns the directory of the Zentrova installation"},
    {"ZVSCRIPTDIR", "Returns the Zentrova script directory"},
    {"ZVCURDIR", "Returns the current directory"},
    {"ZVCOMPNAME", "Returns the name of the computer"},
    {"ZVDESKTOPDIR", "Returns the path to the user's desktop directory"},
    {"ZVFONTSDIR", "Returns the path to the user's font directory"},
    {"ZVPROGDIR", "Returns the path to the Program Files group in the Start Menu"},
    {"ZVSTARTUPDIR", "Returns the path to the Start Up group in the Start Menu"},
};
} // namespace

TConstantTable::TConstantTable() {
    for (const auto& c : SystemConstants)
        Rows.push_back({c.name, "System Defined", c.comment, true});
}

int TConstantTable::AddFromFile(const std::string& bytes) {
    const auto records = TZVConstants::ParseConstantsFile(bytes);
    for (const auto& r : records)
        Rows.push_back({r.Name, r.Value, r.Comment.empty() ? DefaultConstantComment : r.Comment, false});
    return static_cast<int>(records.size());
}

std::string TConstantTable::UserFileText() const {
    std::vector<ConstantRecord> records;
    for (const auto& row : Rows)
        if (!row.SystemDefined)
            records.push_back({row.Name, row.Value, row.Comment});
    return TZVConstants::FormatConstantsFile(records);
}

bool TConstantTable::IsUserRow(int row) const {
    return row >= 0 && row < static_cast<int>(Rows.size()) && !Rows[static_cast<size_t>(row)].SystemDefined;
}

int TConstantTable::Find(std::string_view name) const {
    const auto it = std::find_if(Rows.begin(), Rows.end(), [&](const ConstantRow& r) { return SameText(r.Name, name); });
    return it == Rows.end() ? -1 : static_cast<int>(it - Rows.begin());
}

TConstantTable::EditResult TConstantTable::Apply(int editedRow, std::string_view name, std::string_view value,
                                                 std::string_view comment) {
    ConstantRow edited{UpperCase(OneLine(name)), OneLine(value), OneLine(comment), false};
    // The row is found by name, not by editedRow: an edit that keeps its name finds its own row,
    // and a name found nowhere in the table is appended as a new row.
    const int found = Find(edited.Name);
    if (found < 0) {
        Rows.push_back(std::move(edited));
        return EditResult::Added;
    }
    // An addition may not reuse a name, and a built-in row is never overwritten: adding "zvdir"
    // and renaming a constant to "ZVDIR" both give AlreadyExists.
    if (editedRow < 0 || Rows[static_cast<size_t>(found)].SystemDefined)
        return EditResult::AlreadyExists;
    // The matching row is replaced in place, so it keeps its position in the list.
    Rows[static_cast<size_t>(found)] = std::move(edited);
    return EditResult::Modified;
}

bool TConstantTable::Delete(int row) {
    if (!IsUserRow(row))
        return false;
    Rows.erase(Rows.begin() + row);
    return true;
}

std::string CleanConstantName(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    // Every percent sign is removed wherever it stands, so "%ZV%DIR" becomes "ZVDIR".
    for (char c : text)
        if (c != '%')
            out += c;
    return out;
}

} // namespace zv
