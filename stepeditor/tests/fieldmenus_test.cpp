/*
 * Tests the insertion menus of the step editor. Menu captions map exactly to keystroke tokens, and
 * the Variable and Constant items start pickers instead of giving a token. The tests count the
 * keystroke and field menus by submenu and check which optional field items each page shows.
 * InsertToken replaces a selection and moves the caret after the token, and InsertTokenIntoPage
 * picks the target control from the shown page and the step type. Variable names are taken from
 * CREATEVAR lines and constant names from the user rows of a constant table.
 */
#include "stepeditor/fieldmenus.h"

#include <gtest/gtest.h>

#include "taskmodel/constanttable.h"

namespace zv {
namespace {

// Every menu caption that gives a token, with the exact token text it must produce.
TEST(FieldMenus, EveryCaptionGivesItsToken) {
    const std::pair<const char*, const char*> tokens[] = {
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
        {"F1", "{F1}"},
        {"F10", "{F10}"},
        {"F12", "{F12}"},
        {"Up Arrow", "{UP}"},
        {"Down Arrow", "{DOWN}"},
        {"Left Arrow", "{LEFT}"},
        {"Right Arrow", "{RIGHT}"},
        {"Quick ALT", "{QUICKALT}"},
        {"Quick CTRL", "{QUICKCTRL}"},
        {"Quick SHIFT", "{QUICKSHIFT}"},
        {"Short Date", "{SHORTDATE}"},
        {"Long Date", "{LONGDATE}"},
        {"Time (12 hour format)", "{TIME}"},
        {"Time (24 hour format)", "{TIME24}"},
        {"Custom DateTime", "{FORMATDATETIME \"MMDDYY HH:MM\"}"},
        {"Delay", "{DELAY 500}"},
    };
    for (const auto& [caption, token] : tokens)
        EXPECT_EQ(TokenOfCaption(caption), token) << caption;
    // Captions compare exactly; the pickers and unknown captions give no token.
    for (const char* caption : {"enter", "Enter ", "F13", "Function Keys", "Variable", "Constant", ""})
        EXPECT_EQ(TokenOfCaption(caption), std::nullopt) << caption;
    EXPECT_EQ(FindMenuItem("Variable")->Action, MenuItemAction::PickVariable);
    EXPECT_EQ(FindMenuItem("Constant")->Action, MenuItemAction::PickConstant);
    EXPECT_EQ(VariableToken("COUNT"), "{VAR COUNT}");
    // An empty constant name still gives the token with its space: "{CONST }".
    EXPECT_EQ(ConstantToken(""), "{CONST }");
}

TEST(FieldMenus, MenuShapes) {
    size_t plain = 0, functionKeys = 0, arrows = 0, quick = 0;
    // Each item is counted by its Submenu field: empty means top level, otherwise the item is
    // filed under the named submenu.
    for (const MenuItem& item : KeystrokeMenuItems()) {
        plain += item.Submenu.empty();
        functionKeys += item.Submenu == "Function Keys";
        arrows += item.Submenu == "Arrow Keys";
        quick += item.Submenu == "Quick Press";
    }
    // 21 top-level items plus 12 + 4 + 3 in the three submenus make 40 keystroke items in all.
    EXPECT_EQ(plain, 21u);
    EXPECT_EQ(functionKeys, 12u);
    EXPECT_EQ(arrows, 4u);
    EXPECT_EQ(quick, 3u);
    EXPECT_EQ(KeystrokeSubmenus().size(), 3u);
    ASSERT_EQ(FieldMenuItems().size(), 8u);
    EXPECT_EQ(FieldMenuItems().front().Caption, "Short Date");
    EXPECT_EQ(FieldMenuItems().back().Caption, "Constant");
}

// Which optional items of the field menu each page shows; an empty or unlisted page name shows all
// three.
TEST(FieldMenus, OptionalFieldItemsByPage) {
    struct Row {
        const char* Page;
        bool Delay, Variable, Constant;
    } rows[] = {
        {"pnlKeystrokes", true, true, true},
        {"pnlPasteKeystrokes", false, true, true},
        {"pnlCreateVariable", false, false, false},
        {"", true, true, true},
    };
    for (const Row& r : rows) {
        const FieldMenuShown shown = FieldMenuItemsShown(r.Page);
        EXPECT_EQ(shown.Delay, r.Delay) << r.Page;
        EXPECT_EQ(shown.Variable, r.Variable) << r.Page;
        EXPECT_EQ(shown.Constant, r.Constant) << r.Page;
    }
}

TEST(FieldMenus, ATokenReplacesTheSelectionAndTheCaretFollowsIt) {
    struct Row {
        const char* Text;
        size_t Start, Length;
        const char* Token;
        const char* Result;
        size_t Caret;
    } rows[] = {
        {"abcdef", 3, 0, "~", "abc~def", 4},      // at the caret in the middle
        {"abcdef", 1, 3, "{TAB}", "a{TAB}ef", 6}, // over a selection
        {"", 0, 0, "%", "%", 1},                  // into an empty field
        {"abc", 3, 0, "{F4}", "abc{F4}", 7},      // at the end
        {"abc", 9, 4, "^", "abc^", 4},            // a position beyond the text is its end
        {"abc", 1, 99, "+", "a+", 2},             // a selection beyond the text ends with it
    };
    for (const Row& r : rows) {
        const TextSelection out = InsertToken(r.Text, r.Start, r.Length, r.Token);
        EXPECT_EQ(out.Text, r.Result) << r.Text << " " << r.Token;
        EXPECT_EQ(out.SelStart, r.Caret) << r.Text << " " << r.Token;
        // The selection always collapses after an insert: the length is 0 and the caret sits just
        // past the token.
        EXPECT_EQ(out.SelLength, 0u);
    }
}

TEST(FieldMenus, TheShownPageChoosesTheFieldAndHowTheTokenGoesIn) {
    PageValues page;
    page.SetText("edtKeystrokes", "ab");
    page.SetText("memPasteKeystrokes", "line1\r\nline2");
    page.SetText("edtInitialValue", "old initial");
    page.SetText("edtNewValue", "old new");

    // The arguments after the token are the selection start and length within that field: 1 and 0
    // put "~" between a and b.
    auto send = InsertTokenIntoPage(page, "pnlKeystrokes", 8, "~", 1, 0);
    ASSERT_TRUE(send);
    EXPECT_EQ(page.Text("edtKeystrokes"), "a~b");
    EXPECT_EQ(send->SelStart, 2u);

    // "line1\r\n" is 7 characters, so start 7 with length 5 replaces exactly "line2", and the CRLF
    // is kept.
    auto paste = InsertTokenIntoPage(page, "pnlPasteKeystrokes", 67, "{TIME}", 7, 5);
    ASSERT_TRUE(paste);
    EXPECT_EQ(page.Text("memPasteKeystrokes"), "line1\r\n{TIME}");

    // The variable page replaces the whole value: CREATEVAR's initial value, every other type's new value.
    EXPECT_TRUE(InsertTokenIntoPage(page, "pnlCreateVariable", 62, "{VAR COUNT}", 2, 0));
    EXPECT_EQ(page.Text("edtInitialValue"), "{VAR COUNT}");
    EXPECT_EQ(page.Text("edtNewValue"), "old new");
    EXPECT_TRUE(InsertTokenIntoPage(page, "pnlCreateVariable", 63, "{SHORTDATE}", 0, 0));
    EXPECT_EQ(page.Text("edtNewValue"), "{SHORTDATE}");

    // No token (a cancelled picker) or a page without a token field: nothing changes.
    EXPECT_FALSE(InsertTokenIntoPage(page, "pnlCreateVariable", 62, "", 0, 0));
    EXPECT_EQ(page.Text("edtInitialValue"), "{VAR COUNT}");
    // The execute page has no token field: nothing is inserted, and no control such as
    // edtCommandLine is created in the page values.
    EXPECT_FALSE(InsertTokenIntoPage(page, "pnlExecute", 0, "~", 0, 0));
    EXPECT_FALSE(page.Find("edtCommandLine"));
}

TEST(FieldMenus, VariableNamesComeFromTheCreatingLines) {
    const std::vector<std::string> lines = {
        "CREATEVAR: \"count\",\"1\"",
        "SETVAR: \"OTHER\",\"2\"",
        "REM: CREATEVAR: \"no\"",
        "CREATEVAR: \"Count\",\"3\"", // a second creation is listed again
        "CREATEVAR: \"broken",        // no closing quote
        "CREATEVAR: ",
        "createvar: \"lower\",\"\"",
        "CREATEVAR: \"\",\"\"",
    };
    // Only lines that begin with the upper-case keyword "CREATEVAR: " count, so the SETVAR,
    // REM-prefixed and lower-case lines are skipped. The name between the first pair of quotes is
    // upper-cased, and an unclosed quote, a missing name or an empty name each give "". Duplicates
    // are kept in line order, which yields five entries.
    EXPECT_EQ(VariableNames(lines), (std::vector<std::string>{"COUNT", "COUNT", "", "", ""}));
    EXPECT_TRUE(VariableNames({}).empty());
}

TEST(FieldMenus, ConstantNamesAreTheUserConstantsInUpperCase) {
    TConstantTable table;
    // The rows already in a new table are the built-in constants; only the rows added after them
    // are listed.
    const size_t builtIn = table.Rows.size();
    table.Rows.push_back({"server", "s1", "", false});
    table.Rows.push_back({"Path", "C:\\", "", false});
    const std::vector<std::string> names = ConstantNames(table);
    EXPECT_EQ(names, (std::vector<std::string>{"SERVER", "PATH"})) << builtIn << " built-in rows";
    // The overload that takes plain names only upper-cases them and keeps their order.
    EXPECT_EQ(ConstantNames(std::vector<std::string>{"a", "B"}), (std::vector<std::string>{"A", "B"}));
}

} // namespace
} // namespace zv
