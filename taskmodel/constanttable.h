#pragma once
// The rows of the preferences dialog's constants list: the built-in constants, shown only, and
// the user constants of "constants.ini", which the dialog adds, changes, deletes and writes back.
#include <string>
#include <string_view>
#include <vector>

namespace zv {

struct ConstantRow {
    std::string Name;
    std::string Value;
    std::string Comment;
    bool SystemDefined = false;
};

class TConstantTable {
public:
    // What an edit of the constant dialog did to the table.
    enum class EditResult { Added, Modified, AlreadyExists };

    // The built-in rows, in the order the list shows them.
    TConstantTable();

    std::vector<ConstantRow> Rows;

    // Appends a row per record of the file's bytes (an empty comment shows as
    // "Zentrova Constant"); answers how many.
    int AddFromFile(const std::string& bytes);
    // The user rows as "constants.ini" holds them.
    std::string UserFileText() const;

    bool IsUserRow(int row) const;
    // The first row of that name, letter case ignored as the lookup of constants ignores it; -1
    // when none.
    int Find(std::string_view name) const;
    // An edit confirmed in the constant dialog: editedRow is the row being modified, -1 when a
    // constant is added. The name is stored in upper case; a row of the same name already
    // there refuses an addition. Line breaks become blanks, since the file keeps one line per
    // field.
    EditResult Apply(int editedRow, std::string_view name, std::string_view value, std::string_view comment);
    // False for a built-in row or no row.
    bool Delete(int row);
};

// The comment shown for a user constant stored without one.
inline constexpr const char* DefaultConstantComment = "Zentrova Constant";

// A constant name as typed or pasted: without "%", which would end the reference in a text.
std::string CleanConstantName(std::string_view text);

} // namespace zv
