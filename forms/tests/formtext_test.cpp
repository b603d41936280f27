// Texts of the window layer: shortcuts, hints and dialog filters.
#include <gtest/gtest.h>

#include "forms/formtext.h"
#include "forms/shortcut.h"

using namespace zv::forms;

// Each case parses a text, compares the key and the Shift, Ctrl and Alt flags, then writes the
// shortcut back. The written form is fixed whatever the input: the modifiers come out in the order
// Shift, Ctrl, Alt, their case is normalised, and "Delete" comes back as "Del".
TEST(ShortCut, TextsParseToKeysAndBack) {
    struct Case {
        const char* text;
        TShortCut shortcut;
        const char* written; // ShortCutToText of the parsed shortcut
    };
    const Case cases[] = {
        {"Ctrl+O", {'O', false, true, false}, "Ctrl+O"},
        {"ctrl+alt+f1", {0x70, false, true, true}, "Ctrl+Alt+F1"},
        {"Alt+Ctrl+Shift+S", {'S', true, true, true}, "Shift+Ctrl+Alt+S"},
        {"Del", {0x2E, false, false, false}, "Del"},
        {"Delete", {0x2E, false, false, false}, "Del"},
        {"F24", {0x87, false, false, false}, "F24"},
        {"Shift+PgDn", {0x22, true, false, false}, "Shift+PgDn"},
        {"Ctrl+5", {'5', false, true, false}, "Ctrl+5"},
    };
    for (const Case& c : cases) {
        auto parsed = ParseShortCut(c.text);
        // ASSERT ends the test at the first text that fails to parse, because the two checks below
        // dereference the result.
        ASSERT_TRUE(parsed) << c.text;
        EXPECT_EQ(*parsed, c.shortcut) << c.text;
        EXPECT_EQ(ShortCutToText(*parsed), c.written) << c.text;
    }
}

TEST(ShortCut, TextsThatAreNoShortcut) {
    // The rejected texts cover an empty text, an unknown modifier, function keys outside 1 to 24,
    // a plus with no key after it, a key of two letters, junk after a key name and a minus given
    // as the key.
    for (const char* text : {"", "Hyper+X", "F25", "F0", "Ctrl+", "+", "Ctrl+OO", "F1x", "Ctrl+-"})
        EXPECT_FALSE(ParseShortCut(text)) << text;
    EXPECT_EQ(ShortCutToText({0x91, false, true, false}), "") << "a key without a name";
}

TEST(Hints, ShortAndLongParts) {
    struct Case {
        const char* hint;
        const char* shortPart;
        const char* longPart;
    };
    // A hint splits at its first bar only. The text before the bar is the short part and
    // everything after it is the long part, so "a|b|c" keeps "b|c" whole. Without a bar, both
    // parts are the whole hint.
    for (const Case& c : {Case{"Run|Runs the selected task now", "Run", "Runs the selected task now"},
                          Case{"Plain hint", "Plain hint", "Plain hint"}, Case{"|Only long", "", "Only long"},
                          Case{"a|b|c", "a", "b|c"}, Case{"", "", ""}}) {
        EXPECT_EQ(ShortHint(c.hint), c.shortPart) << c.hint;
        EXPECT_EQ(LongHint(c.hint), c.longPart) << c.hint;
    }
}

TEST(DialogFilter, BarsBecomeNulsWithAFinalDoubleNul) {
    // The length 26 is passed because the literal holds NULs and would otherwise end at the first
    // one. It counts 18 caption characters, one separating NUL, 5 pattern characters and the two
    // closing NULs. An empty filter gives an empty string, not a lone double NUL.
    EXPECT_EQ(FilterToWindows("Task files (*.zvt)|*.zvt"), std::string("Task files (*.zvt)\0*.zvt\0\0", 26));
    EXPECT_EQ(FilterToWindows(""), "");
}
