/*
 * Checks the step editor's step-list model and its helpers through their results alone. These
 * cover the icon chosen for a step line, the shown form of a stored line, the action tree, and the
 * list's load, add, move, clipboard, edit and change tracking, along with loop checking, builder
 * texts and limits, and which SMTP body file may be removed. A TStepList is filled by Load and
 * then driven with selection calls. Each test reads Lines, Items, DisabledSteps and Changed back
 * to check both the text and each step's state.
 */
#include "stepeditor/steplist.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace zv {
namespace {

// Gives the lines in list order, so expected texts read as plain string lists.
TStrings Texts(const TStepList& list) {
    return list.Lines();
}

// No disabled entries and a count of 0, so every step starts checked and the list starts
// unchanged.
TStepList Loaded(const TStrings& lines) {
    TStepList list;
    list.Load(lines, {}, 0);
    return list;
}

// An unknown or empty keyword gives 48. OS and MOUSE lines that match none of their fixed lines
// give 0 instead.
TEST(StepIcons, KeywordsFixedLinesAndFallbacks) {
    struct Case {
        const char* Line;
        int Image;
    } cases[] = {
        {"SEND: \"abc\"", 58},
        {"DISABLETASK: \"\"", 123},
        {"ENDLOOP: \"\"", 50},
        {"send: \"abc\"", 48},   // case-sensitive
        {"no colon at all", 48}, // empty keyword
        {"OS: Reboot Computer", 79},
        {"OS: Login, \"x\", \"y\"", 0}, // an OS line with parameters matches no fixed line
        {"MOUSE: \"Left DblClick\"", 94},
        {"MOUSE: \"left dblclick\"", 0},
        {"CLIPBOARD: \"Clear\"", 111},
        {"SECURITY: \"Unlock Mouse\"", 85},
        {"SECURITYX: \"Lock Mouse\"", 48},
    };
    for (const auto& c : cases)
        EXPECT_EQ(StepLineIcon(c.Line), c.Image) << c.Line;
}

// In a stored line, byte 0x02 stands for a quote. In SEND and PASTEKEYS lines, only the quoted
// pause keeps that meaning, and each later 0x02 is a keystroke line break.
TEST(StepLineShown, QuotesStoredAsByte2ShowAsQuotesAndKeystrokeLineBreaksAsTheSign) {
    struct Case {
        const char* Stored;
        const char* Shown;
    } cases[] = {
        {"MESSAGE: \"Say \x02hi\x02\",1", "MESSAGE: \"Say \"hi\"\",1"},
        {"CREATEVAR: \"v\",\"\x02yes, no\x02\"", "CREATEVAR: \"v\",\"\"yes, no\"\""},
        {"SENDVAR: \"a\x02z\"", "SENDVAR: \"a\"z\""}, // not a SEND line
        // The pause is a quoted text; the keys keep their quotes and commas, their 0x02 is a line break.
        {"SEND: 1,\"5\x02\",say \"x\",y\x02next", "SEND: 1,\"5\"\",say \"x\",y<CR LF>next"},
        {"PASTEKEYS: \"\",one\x02two\x02", "PASTEKEYS: \"\",one<CR LF>two<CR LF>"},
        {"SEND: 0", "SEND: 0"},
        {"SEND:", "SEND:"},
        {"REM: nothing stored differently", "REM: nothing stored differently"},
        {"no colon \x02", "no colon \""},
    };
    // The second argument is the sign shown in place of each keystroke line break.
    for (const auto& c : cases)
        EXPECT_EQ(StepLineShown(c.Stored, "<CR LF>"), c.Shown) << c.Stored;
}

// The tree starts with the General group. Groups are exactly the depth-0 rows, 13 in all, and
// caption lookups are case-sensitive.
TEST(ActionTable, GroupsFixedLinesAndPages) {
    const auto tree = ActionTree();
    EXPECT_STREQ(tree[0].Caption, "General");
    EXPECT_TRUE(IsActionGroup(0));
    EXPECT_FALSE(IsActionGroup(1));
    int groups = 0;
    for (std::size_t i = 0; i < tree.size(); ++i) {
        if (tree[i].Depth == 0) {
            ++groups;
            EXPECT_TRUE(IsActionGroup(i)) << tree[i].Caption;
        }
        // Every action either adds a fixed line or opens a page.
        if (!IsActionGroup(i)) {
            // Comparing the two has_value results with NE requires exactly one of a fixed line or
            // a page.
            EXPECT_NE(FixedActionLine(tree[i].Caption).has_value(), ActionPage(tree[i].Caption).has_value())
                << tree[i].Caption;
        }
    }
    EXPECT_EQ(groups, 13);
    EXPECT_EQ(FixedActionLine("FTP Logout"), "FTPLOGOUT: \"Current\"");
    EXPECT_EQ(FixedActionLine("Quit Zentrova"), "OS: Shutdown Zentrova");
    EXPECT_EQ(ActionPage("Loop"), 38);
    EXPECT_EQ(ActionPage("Send Message"), 72);
    EXPECT_FALSE(ActionPage("loop").has_value());
    EXPECT_FALSE(ActionPage("FTP").has_value()); // a group adds nothing
}

TEST(StepListLoad, DisabledIndicesInAndOut) {
    TStepList list;
    list.Load({"A: 1", "B: 2", "C: 3"}, {"2", "7", "0"}, 2);
    EXPECT_TRUE(list.Items()[0].Checked); // only the first two entries count; 7 names no step
    EXPECT_FALSE(list.Items()[2].Checked);
    EXPECT_FALSE(list.Changed());
    // Unchecked steps are reported as index strings; here only step 2 is disabled.
    EXPECT_EQ(list.DisabledSteps(), (TStrings{"2"}));
    // A non-numeric entry makes Load throw.
    EXPECT_THROW(list.Load({"A: 1"}, {"x1"}, 1), std::invalid_argument);
    EXPECT_EQ(list.Count(), 3u); // a refused load leaves the list as it was
}

TEST(StepListAdd, InsertAppendAndLoopWrap) {
    TStepList list;
    // Empty text adds nothing and gives -1.
    EXPECT_EQ(list.AddLine("", false), -1);
    // An ENDLOOP added to an empty list is wrapped: BEGINLOOP goes on top and ENDLOOP at the end.
    // The returned 0 is the index of the added BEGINLOOP, which takes the loop icon 50.
    EXPECT_EQ(list.AddLine("ENDLOOP: \"3\"", false), 0);
    EXPECT_EQ(Texts(list), (TStrings{"BEGINLOOP: \"\"", "ENDLOOP: \"3\""}));
    EXPECT_EQ(list.Items()[0].Image, 50);
    EXPECT_TRUE(list.Changed());
    EXPECT_TRUE(ValidateLoops(list.Lines()).Ok);
    // A second loop wraps everything again, which the loop check refuses as nested.
    list.Select(1, true);
    list.AddLine("ENDLOOP: \"2\"", true);
    EXPECT_EQ(Texts(list), (TStrings{"BEGINLOOP: \"\"", "BEGINLOOP: \"\"", "ENDLOOP: \"3\"", "ENDLOOP: \"2\""}));
    EXPECT_FALSE(ValidateLoops(list.Lines()).Ok);

    auto plain = Loaded({"A: 0", "A: 1", "A: 2", "A: 3", "A: 4", "A: 5"});
    // With true, the line goes above the first selected step, or at the end when nothing is
    // selected.
    EXPECT_EQ(plain.AddLine("X: 1", true), 6); // nothing selected: appended
    plain.Select(3, true);
    plain.Select(5, true);
    // Steps 3 and 5 are selected, so X: 2 goes to index 3 and the old step 3 moves to 4.
    EXPECT_EQ(plain.AddLine("X: 2", true), 3);
    EXPECT_EQ(plain.Lines()[3], "X: 2");
    EXPECT_TRUE(plain.Items()[4].Selected); // the selection stays on its steps
    // With false the line is appended whatever is selected; 8 steps so far give index 8.
    EXPECT_EQ(plain.AddLine("X: 3", false), 8);
}

TEST(StepListMove, UpDownAndDrop) {
    auto list = Loaded({"0", "1", "2", "3", "4"});
    list.Select(0, true);
    list.Select(2, true);
    // A refused move changes nothing, so Changed stays false.
    EXPECT_FALSE(list.MoveUp()); // the first step is among the selected
    EXPECT_FALSE(list.Changed());
    list.Select(0, false);
    list.Select(4, true);
    EXPECT_FALSE(list.MoveDown()); // the last step is among the selected
    // Steps 2 and 4 each swap with the step above, and their selection moves with them to 1 and 3.
    EXPECT_TRUE(list.MoveUp());
    EXPECT_EQ(Texts(list), (TStrings{"0", "2", "1", "4", "3"}));
    EXPECT_TRUE(list.Items()[1].Selected && list.Items()[3].Selected);
    EXPECT_TRUE(list.MoveDown());
    EXPECT_EQ(Texts(list), (TStrings{"0", "1", "2", "3", "4"}));

    // A disabled step dropped elsewhere stays disabled and its stored index follows it.
    auto drop = Loaded({"0", "1", "2", "3"});
    drop.SetChecked(0, false);
    drop.ClearChanged();
    drop.SelectOnly(0);
    drop.MoveSteps(3); // lands just above the step under the drop point
    // Step 0, dropped on index 3, lands above "3"; its disabled index changes from 0 to 2.
    EXPECT_EQ(Texts(drop), (TStrings{"1", "2", "0", "3"}));
    EXPECT_EQ(drop.DisabledSteps(), (TStrings{"2"}));
    EXPECT_TRUE(drop.Changed());
    drop.SelectOnly(0);
    drop.MoveSteps(4); // below the last step: to the end
    EXPECT_EQ(Texts(drop), (TStrings{"2", "0", "3", "1"}));
    drop.Select(2, true);
    drop.Select(3, true);
    // Steps 2 and 3 ("3" and "1") go to the top in their order, and the move leaves no step
    // selected.
    drop.MoveSteps(0); // upwards every selected step moves by the same distance
    EXPECT_EQ(Texts(drop), (TStrings{"3", "1", "2", "0"}));
    EXPECT_EQ(drop.SelectedCount(), 0u);
}

TEST(StepListClipboard, LoginLinesNeverReachTheClipboardOrTheList) {
    auto list = Loaded({"LOGIN: \"u\", \"coded\"", "SEND: \"a\"", "REM: \"b\""});
    list.Select(0, true);
    list.Select(2, true);
    // Step 0 is a login line, so only REM is copied, with CRLF after it, and a note is returned.
    const auto copy = list.CopySelected();
    EXPECT_EQ(copy.Text, "REM: \"b\"\r\n");
    ASSERT_TRUE(copy.Note.has_value());
    EXPECT_EQ(copy.Note->Caption, "Login Paste Not Supported");

    // A paste made only of login lines is refused and gives no lines.
    auto one = PlanPaste("LOGIN: \"u\", \"p\"\r\n");
    EXPECT_TRUE(one.Refused);
    EXPECT_TRUE(one.Lines.empty());
    EXPECT_EQ(one.Box->Caption, "Cannot Paste Commands");
    // Mixed text drops the login line and asks whether to continue, without refusing.
    auto two = PlanPaste("SEND: \"x\"\r\nLOGIN: \"u\", \"p\"\r\n");
    EXPECT_FALSE(two.Refused);
    EXPECT_EQ(two.Box->Caption, "Continue Paste");
    EXPECT_EQ(two.Lines, (TStrings{"SEND: \"x\""}));
    // Empty lines become steps; a final break adds none.
    EXPECT_EQ(PlanPaste("A: 1\r\n\r\nB: 2").Lines, (TStrings{"A: 1", "", "B: 2"}));
    // Nothing was dropped here, so no box is shown.
    EXPECT_FALSE(PlanPaste("A: 1\n").Box.has_value());

    list.ClearSelection();
    list.Select(1, true);
    // The pasted lines go in at the selected step 1 in their order, and OS: Logout takes icon 76.
    list.PasteLines({"X: 1", "OS: Logout"});
    EXPECT_EQ(list.Lines()[1], "X: 1");
    EXPECT_EQ(list.Lines()[2], "OS: Logout");
    EXPECT_EQ(list.Items()[2].Image, 76);
}

TEST(StepListChanged, DeletingAndTogglingCountAsChanges) {
    auto list = Loaded({"A: 1", "B: 2", "C: 3"});
    list.SetChecked(1, true); // no change of state
    EXPECT_FALSE(list.Changed());
    list.SetChecked(1, false);
    EXPECT_TRUE(list.Changed());
    list.ClearChanged();
    list.Select(0, true);
    list.Select(2, true);
    // The deleted lines are returned. Disabled B moves from index 1 to 0, so its stored index
    // follows it.
    EXPECT_EQ(list.DeleteSelected(), (TStrings{"A: 1", "C: 3"}));
    EXPECT_TRUE(list.Changed());
    EXPECT_EQ(list.DisabledSteps(), (TStrings{"0"}));
}

TEST(StepListEdit, AnEditedStepKeepsItsBoxAndTakesTheIconOfItsKeyword) {
    auto list = Loaded({"A: 1", "OS: Logout", "C: 3"});
    list.SetChecked(1, false);
    list.ClearChanged();
    list.SelectOnly(1);
    // Step 1 is disabled and selected before the edit.
    list.Replace(1, "OS: Login, \"u\", \"p\", \"\"");
    EXPECT_EQ(list.Lines()[1], "OS: Login, \"u\", \"p\", \"\"");
    EXPECT_FALSE(list.Items()[1].Checked);
    EXPECT_FALSE(list.Items()[1].Selected);
    EXPECT_EQ(list.Items()[1].Image, 9); // the keyword's icon, not the fixed line's 0
    EXPECT_TRUE(list.Changed());
    list.ClearChanged();
    list.Replace(1, ""); // a cancelled edit
    // An index past the end is ignored and adds no step.
    list.Replace(7, "X: 1");
    EXPECT_FALSE(list.Changed());
    EXPECT_EQ(list.Count(), 3u);
}

TEST(LoopCheck, MessagesInOrder) {
    struct Case {
        TStrings Lines;
        bool Ok;
        std::vector<std::string> Captions;
    } cases[] = {
        {{"BEGINLOOP: \"\"", "SEND: \"a\"", "ENDLOOP: \"2\""}, true, {}},
        {{"BEGINLOOP: \"\"", "BEGINLOOP: \"\"", "BEGINLOOP: \"\"", "ENDLOOP: \"2\""},
         false,
         {"Nested Loop Detected", "Nested Loop Detected"}},
        {{"SEND: \"a\"", "BEGINLOOP: \"\""}, false, {"Illegal Block"}},
        {{"ENDLOOP: \"2\""}, false, {"Illegal Block"}},
    };
    for (const auto& c : cases) {
        // Ok and the captions of the messages, in the order they were made, are checked for each
        // case.
        const auto check = ValidateLoops(c.Lines);
        EXPECT_EQ(check.Ok, c.Ok);
        std::vector<std::string> captions;
        for (const auto& m : check.Messages)
            captions.push_back(m.Caption);
        EXPECT_EQ(captions, c.Captions);
    }
    // Extra ENDLOOPs and an unclosed BEGINLOOP share the Illegal Block caption but give different
    // texts.
    EXPECT_EQ(ValidateLoops(TStrings{"ENDLOOP: \"2\""}).Messages[0].Text,
              "There are more EndLoops than BeginLoops.  Please check your task again.");
    EXPECT_EQ(ValidateLoops(TStrings{"BEGINLOOP: \"\""}).Messages[0].Text,
              "The block is illegal.  Please ensure all BEGINLOOPs have a corresponding ENDLOOP.");
}

TEST(StepBuilderTexts, CloseQuestionAndLimits) {
    EXPECT_EQ(SaveChangesQuestion("Backup"), "Save changes made to \"Backup\" ?");
    // Without a name, the question names Untitled and puts the question mark inside the quotes.
    EXPECT_EQ(SaveChangesQuestion(""), "Save changes made to: \"Untitled?\"");
    // Too small sizes are raised: 500 by 300 becomes 579 by 344, a width of 800 stays, and the
    // splitter position 60 becomes 124.
    const auto size = ClampBuilderSize({500, 300});
    EXPECT_EQ(size.Width, 579);
    EXPECT_EQ(size.Height, 344);
    EXPECT_EQ(ClampBuilderSize({800, 600}).Width, 800);
    EXPECT_EQ(ClampSplitter(60), 124);
}

TEST(SmtpBodyFile, OnlyOlderStepsAndOnlyInsideTheMailFolder) {
    const std::string folder = "C:\\Zv\\SmtpMail\\";
    // Only an SMTP line's sixth parameter counts, and the folder prefix is matched without regard
    // to case. The path comes back in its own case.
    EXPECT_EQ(SmtpBodyFileToRemove("SMTP: \"h\", \"f\", \"t\", \"s\", \"c\", \"C:\\Zv\\SmtpMail\\1.zvm\"", folder),
              "C:\\Zv\\SmtpMail\\1.zvm");
    EXPECT_EQ(SmtpBodyFileToRemove("SMTP: \"h\", \"f\", \"t\", \"s\", \"c\", \"c:\\zv\\smtpmail\\1.zvm\"", folder),
              "c:\\zv\\smtpmail\\1.zvm");
    // SMTPEX, a path outside the folder or leaving it by "..", too few parameters, and a REM line
    // all give nothing.
    const char* kept[] = {
        "SMTPEX: \"h\", \"f\", \"t\", \"s\", \"c\", \"1.zvm\"",
        "SMTP: \"h\", \"f\", \"t\", \"s\", \"c\", \"C:\\Windows\\win.ini\"",
        "SMTP: \"h\", \"f\", \"t\", \"s\", \"c\", \"C:\\Zv\\SmtpMail\\..\\Settings.exe\"",
        "SMTP: \"h\", \"f\"",
        "REM: SMTP: \"h\", \"f\", \"t\", \"s\", \"c\", \"C:\\Zv\\SmtpMail\\1.zvm\"",
    };
    for (const char* line : kept)
        EXPECT_FALSE(SmtpBodyFileToRemove(line, folder).has_value()) << line;
}

} // namespace
} // namespace zv
