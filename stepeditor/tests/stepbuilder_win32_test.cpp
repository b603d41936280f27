// The step builder under Wine: a script on a thread of its own uses the window through its real
// controls, keys and messages while the test thread runs the builder's modal loop for a task.
#include <gtest/gtest.h>

#include <windows.h>

#include <commctrl.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <utility>
#include <vector>

#include "base/registry_win32.h"
#include "forms/application_win32.h"
#include "stepeditor/stepbuilder_win32.h"
#include "testsupport/formdriver_win32.h"
#include "testsupport/input_win32.h"
#include "testsupport/xinput_win32.h"
#include "uidriver/driver_win32.h"

using namespace zv;
namespace ui = zv::uidriver;

namespace {

// Each test gets its own registry key, deleted in SetUp and TearDown. Stored window geometry from
// one test therefore never reaches the next, and the geometry test can tell whether the builder
// created the key at all.
constexpr char RegistryKey[] = "Software\\Velisk\\ZentrovaStepBuilderTest";

// The help and the script editor, recorded.
class RecordingHelp : public IHelpLink {
public:
    // Prefixes the topic with "help:" so a help request can be told apart from a program start in
    // the shared log, and reports success.
    bool ShowHelpTopic(const std::string& topic) override {
        asked.push_back("help:" + topic);
        return true;
    }
    // Logged with a "web:" prefix. No test here expects one, so an unexpected entry shows up as a
    // wrong count in asked.
    void OpenWebPage(const std::string& address) override { asked.push_back("web:" + address); }
    // Joins program and arguments with a bar. For example, folder + "OSTREVAN.EXE" with
    // "\"C:\\s\\x.bas\"" becomes the single entry the script-editing test compares.
    bool StartProgram(const std::string& program, const std::string& arguments) override {
        asked.push_back(program + "|" + arguments);
        return true;
    }
    // Every request in call order, one entry each; tests wait on its size and then compare entries
    // by index.
    std::vector<std::string> asked;
};

// Looks up a control by its name within the given form, through the driver.
HWND Control(HWND form, const std::string& name) {
    return ui::FindControl(form, name);
}

// The tree node of that caption, searched in tree order.
HTREEITEM FindNode(HWND tree, const std::string& caption, HTREEITEM from = nullptr) {
    // Wraps TVM_GETNEXTITEM. With a null item and TVGN_ROOT it yields the first root node; with
    // TVGN_NEXT it yields the next sibling, or null after the last.
    auto next = [tree](HTREEITEM item, WPARAM how) {
        return reinterpret_cast<HTREEITEM>(SendMessageA(tree, TVM_GETNEXTITEM, how, reinterpret_cast<LPARAM>(item)));
    };
    // Depth first: each node's children are searched before its next sibling, so the first match
    // in tree order wins. A null from starts at the roots; otherwise the search covers only the
    // children of from.
    for (HTREEITEM n = from ? next(from, TVGN_CHILD) : next(nullptr, TVGN_ROOT); n; n = next(n, TVGN_NEXT)) {
        char text[128] = {};
        TVITEMA item{};
        item.mask = TVIF_TEXT;
        item.hItem = n;
        item.pszText = text;
        // The 128-byte buffer caps the caption read back, so a longer caption is cut short and can
        // never equal the one sought.
        item.cchTextMax = sizeof text;
        SendMessageA(tree, TVM_GETITEMA, 0, reinterpret_cast<LPARAM>(&item));
        if (caption == text)
            return n;
        // The recursion returns the first match found below n before the loop moves to n's next
        // sibling.
        if (HTREEITEM found = FindNode(tree, caption, n))
            return found;
    }
    // Null when no node in the searched part of the tree has that caption; callers assert on it.
    return nullptr;
}

void PickAction(HWND tree, const std::string& caption) {
    // ASSERT_TRUE in a void helper returns only from this helper; the script that called it
    // carries on with the failure recorded.
    HTREEITEM node = FindNode(tree, caption);
    ASSERT_TRUE(node) << caption;
    // TVGN_CARET makes the node the tree's selection, the same state a click leaves, and the
    // builder acts on that selection for Add, Insert and F8.
    SendMessageA(tree, TVM_SELECTITEM, TVGN_CARET, reinterpret_cast<LPARAM>(node));
}

// Same read as in FindNode. The zeroed buffer gives an empty string if the node cannot be read.
std::string NodeText(HWND tree, HTREEITEM node) {
    char text[128] = {};
    TVITEMA item{};
    item.mask = TVIF_TEXT;
    item.hItem = node;
    item.pszText = text;
    item.cchTextMax = sizeof text;
    SendMessageA(tree, TVM_GETITEMA, 0, reinterpret_cast<LPARAM>(&item));
    return text;
}

// With no item, TVGN_CARET returns the selected node, or null when nothing is selected.
HTREEITEM SelectedNode(HWND tree) {
    return reinterpret_cast<HTREEITEM>(SendMessageA(tree, TVM_GETNEXTITEM, TVGN_CARET, 0));
}

// TVM_GETITEMSTATE returns only the bits asked for in the mask, so the test is whether
// TVIS_EXPANDED is among them.
bool Expanded(HWND tree, HTREEITEM node) {
    return (SendMessageA(tree, TVM_GETITEMSTATE, reinterpret_cast<WPARAM>(node), TVIS_EXPANDED) & TVIS_EXPANDED) != 0;
}

// Only the first column of each row is kept, which holds the step line; a row with no cells gives
// "".
TStrings Steps(HWND list) {
    TStrings out;
    for (const TStrings& row : ui::ListViewRows(list))
        out.push_back(row.empty() ? "" : row[0]);
    return out;
}

// The image index of a row. Tests compare it against fixed indices that the builder gives each
// kind of step.
int ImageOf(HWND list, int index) {
    LVITEMA item{};
    item.mask = LVIF_IMAGE;
    item.iItem = index;
    SendMessageA(list, LVM_GETITEMA, 0, reinterpret_cast<LPARAM>(&item));
    return item.iImage;
}

// In a list view with check boxes, state image 2 is ticked and 1 is clear. Changing it through
// LVM_SETITEMSTATE lets the builder see it as a change.
void SetCheck(HWND list, int index, bool checked) {
    LVITEMA item{};
    item.stateMask = LVIS_STATEIMAGEMASK;
    item.state = INDEXTOSTATEIMAGEMASK(checked ? 2 : 1);
    SendMessageA(list, LVM_SETITEMSTATE, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(&item));
}

// Selects exactly the given steps, as clicks with Ctrl held would.
void SelectSteps(HWND list, std::initializer_list<int> indices) {
    // Index -1 applies the state to every row, so this clears the whole selection before the
    // clicks.
    LVITEMA none{};
    none.stateMask = LVIS_SELECTED;
    SendMessageA(list, LVM_SETITEMSTATE, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(&none));
    bool first = true;
    for (int i : indices) {
        // The first click is plain and the rest are made with Ctrl, so each later click adds a row
        // rather than replacing the selection.
        ui::ClickListViewItem(list, i, !first);
        first = false;
    }
    // Clicks arrive as input later than this call returns, hence the wait. The selection is
    // compared as an ordered list, so indices are given ascending, as in every call here.
    std::vector<int> want(indices);
    EXPECT_TRUE(ui::WaitUntil([&] { return ui::ListViewSelected(list) == want; }));
}

// Selects the steps by the list's own messages, with no click whose button may still be on its
// way when a drag begins (a late release ends the drag where the click was).
void SetSelectedSteps(HWND form, HWND list, std::initializer_list<int> indices) {
    // With state left at zero, the mask clears both selection and focus from every row (index -1).
    LVITEMA item{};
    item.stateMask = LVIS_SELECTED | LVIS_FOCUSED;
    SendMessageA(list, LVM_SETITEMSTATE, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(&item));
    for (int i : indices) {
        // Only the first index given also takes the focus; for {3, 4} row 3 is focused and both
        // are selected.
        item.state = LVIS_SELECTED | (i == *indices.begin() ? LVIS_FOCUSED : 0);
        SendMessageA(list, LVM_SETITEMSTATE, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(&item));
    }
    // Sent messages are handled before SendMessageA returns, so the selection can be checked at
    // once, without waiting.
    EXPECT_EQ(ui::ListViewSelected(list), std::vector<int>(indices));
    // Lets the form handle the notifications these state changes queued before the caller starts a
    // drag.
    EXPECT_TRUE(ui::WaitUntilHandled(form));
}

// Polls until the list matches, then checks once more so a mismatch is reported with both lists.
// The result lets a caller ASSERT and stop the script there.
bool WaitSteps(HWND list, const TStrings& want) {
    const bool same = ui::WaitUntil([&] { return Steps(list) == want; });
    EXPECT_EQ(Steps(list), want);
    return same;
}

// A message box answered with a button; its text and caption.
ui::MessageBoxInfo Answer(const std::string& caption, const std::string& button = "OK") {
    // Waits up to 5000 ms for a message box with that caption.
    auto box = ui::FindMessageBox(caption, 5000);
    EXPECT_TRUE(box) << caption;
    // An empty result on a missing box lets callers' text checks fail rather than read through a
    // null.
    if (!box)
        return {};
    EXPECT_TRUE(ui::AnswerMessageBox(*box, button));
    // Waiting for the box to close keeps the next scripted step from racing the box's own message
    // loop.
    EXPECT_TRUE(ui::WaitUntilClosed(box->window));
    return *box;
}

// The parameter dialog of a new or edited step, filled and confirmed.
void ConfirmDialog(const std::string& control, const std::string& text) {
    // The parameter dialog is found by its class; the script expects exactly the dialog that the
    // builder just opened.
    HWND dialog = ui::FindForm("TfrmParameters", "");
    ASSERT_TRUE(dialog);
    ui::SetText(Control(dialog, control), text);
    ui::Click(Control(dialog, "comOK"));
    EXPECT_TRUE(ui::WaitUntilClosed(dialog));
}

std::string ClipboardText() {
    std::string text;
    // An empty string both when the clipboard cannot be opened and when it holds no CF_TEXT.
    if (!OpenClipboard(nullptr))
        return text;
    if (HANDLE data = GetClipboardData(CF_TEXT)) {
        if (const char* p = static_cast<const char*>(GlobalLock(data))) {
            // The text is copied before the memory is unlocked, since the pointer is valid only
            // while locked.
            text = p;
            GlobalUnlock(data);
        }
    }
    CloseClipboard();
    return text;
}

void SetClipboardText(const std::string& text) {
    ASSERT_TRUE(OpenClipboard(nullptr));
    EmptyClipboard();
    // One byte more than the text, for the terminating zero that CF_TEXT needs.
    HGLOBAL memory = GlobalAlloc(GMEM_MOVEABLE, text.size() + 1);
    memcpy(GlobalLock(memory), text.c_str(), text.size() + 1);
    GlobalUnlock(memory);
    // After SetClipboardData succeeds the system owns the memory, so it is not freed here.
    SetClipboardData(CF_TEXT, memory);
    CloseClipboard();
}

class StepBuilder : public ::testing::Test {
protected:
    void SetUp() override {
        folder = std::string(ZV_TEST_WORK_DIR) + "\\stepbuilder\\";
        // The SmtpMail folder holds the body files that the list-command test writes and expects
        // the older mail step to delete.
        std::filesystem::create_directories(folder + "SmtpMail");
        TRegistry reg;
        // Removes geometry left by an earlier run, so the builder starts from its defaults or from
        // what the test writes.
        reg.DeleteKey(RegistryKey);
        StepBuilderServices services;
        ParameterCommands& c = services.Parameters;
        // Fixed answers for the parameter pages' lists, so the dialogs show the same choices on
        // every machine.
        c.WindowTitles = [](bool) { return TStrings{"Calculator", "Notepad"}; };
        c.ServiceNames = [] { return TStrings{"Event Log"}; };
        c.DialUpEntries = [] { return std::vector<std::string>{"Office"}; };
        c.TaskNames = [] { return TStrings{"Backup", "Report"}; };
        services.ProgramFolder = folder;
        services.RegistryKey = RegistryKey;
        // Each test run is recorded and reported as sent. Tests then compare the PLAYSTEPS text
        // that the builder built.
        services.SendTestRun = [this](const std::string& macro) {
            macros.push_back(macro);
            return true;
        };
        // One builder per test. Edit may open it several times, as the close-question test does,
        // and each opening edits the same task.
        builder = std::make_unique<TfrmStepBuilder>(nullptr, services);
        builder->Help = &help;
        // The task name appears in the save question; the close-question test clears it to get the
        // "Untitled?" wording.
        task.Name = "Backup";
    }
    void TearDown() override {
        TRegistry reg;
        // Removes whatever geometry the builder wrote, so nothing stays behind after the test.
        reg.DeleteKey(RegistryKey);
    }

    // Opens the builder for the task with the script running against it; the script ends with the
    // window closed. A script that failed leaves it open: the time limit then ends the opening.
    void Edit(const std::function<void(HWND form, HWND tree, HWND list)>& script) {
        // The script runs on a thread of its own, since this thread is held in the builder's modal
        // loop until the window closes.
        forms::testing::DriverThread driver([&] {
            HWND form = ui::FindForm("TfrmStepBuilder", "Step Builder");
            ASSERT_TRUE(form);
            script(form, Control(form, "trvCommands"), Control(form, "lstSteps"));
            EXPECT_TRUE(ui::WaitUntilClosed(form));
        });
        // After 40 seconds the timer sets Saved and ends the modal loop with mrAbort, so a script
        // that failed before closing the window cannot hold the test.
        forms::TTimer limit(40000, [this] {
            builder->Saved = true;
            builder->SetModalResult(forms::mrAbort);
        });
        limit.SetEnabled(true);
        // Runs the builder modally on this thread for the task and returns once the window has
        // closed.
        EXPECT_TRUE(builder->EditTaskSteps(&task));
        // Joined after the modal loop, so all of the script's expectations are in before the test
        // reads the task.
        EXPECT_TRUE(driver.Join());
    }

    std::string folder;
    ZVTask task;
    RecordingHelp help;
    std::vector<std::string> macros;
    std::unique_ptr<TfrmStepBuilder> builder;
};

TEST_F(StepBuilder, TheTreeHoldsTheGroupsAndAddsFixedLinesAndDialogSteps) {
    Edit([&](HWND form, HWND tree, HWND list) {
        // The window opens with "Start an application" chosen in the open group "General".
        EXPECT_EQ(NodeText(tree, SelectedNode(tree)), "Start an application");
        EXPECT_TRUE(Expanded(tree, FindNode(tree, "General")));
        // The thirteen root groups in tree order. The walk below compares each root in turn and
        // then expects no fourteenth.
        const char* groups[] = {"General", "Window",    "Internet",      "Mouse",        "File I/O",
                                "Clipboard", "System",  "Control Panel", "Flow Control", "Security",
                                "Recorder",  "BASIC Scripting", "Variables"};
        HTREEITEM node = reinterpret_cast<HTREEITEM>(SendMessageA(tree, TVM_GETNEXTITEM, TVGN_ROOT, 0));
        for (const char* group : groups) {
            ASSERT_TRUE(node);
            EXPECT_EQ(NodeText(tree, node), group);
            node = reinterpret_cast<HTREEITEM>(
                SendMessageA(tree, TVM_GETNEXTITEM, TVGN_NEXT, reinterpret_cast<LPARAM>(node)));
        }
        EXPECT_FALSE(node);

        // A fixed line through Add, then F8, then one press of Insert above the selected step.
        PickAction(tree, "Left click");
        // Add appends the fixed line at the end of the list, with no dialog, since the action has
        // no page.
        ui::Click(Control(form, "comToRight"));
        ASSERT_TRUE(WaitSteps(list, {"MOUSE: \"Left Click\""}));
        EXPECT_EQ(ImageOf(list, 0), 93);
        PickAction(tree, "Lock Mouse");
        // F8 in the tree also appends; the new step lands after the left click.
        ui::PressKeyIn(tree, VK_F8);
        ASSERT_TRUE(WaitSteps(list, {"MOUSE: \"Left Click\"", "SECURITY: \"Lock Mouse\""}));
        SelectSteps(list, {1});
        PickAction(tree, "Quit Zentrova");
        ui::PressKeyIn(tree, VK_INSERT);
        // Insert puts the new line above the selected step at index 1, so the lock step moves down
        // to index 2.
        ASSERT_TRUE(WaitSteps(list, {"MOUSE: \"Left Click\"", "OS: Shutdown Zentrova", "SECURITY: \"Lock Mouse\""}));
        // Lets the tree handle anything the key press queued; a second added step would show as a
        // count of 4.
        ASSERT_TRUE(ui::WaitUntilHandled(tree)); // a second step would have come with the key
        EXPECT_EQ(ui::ListViewCount(list), 3);
        EXPECT_EQ(ImageOf(list, 1), 78);

        // A group adds nothing: its buttons are off, and the keys give the message.
        PickAction(tree, "FTP");
        // With a group selected, both Add and Insert are disabled; only the keys still reach the
        // handler.
        EXPECT_TRUE(ui::WaitUntil([&] { return !ui::IsEnabled(Control(form, "comToRight")); }));
        EXPECT_FALSE(ui::IsEnabled(Control(form, "comInsert")));
        ui::PressKeyIn(tree, VK_F8);
        const auto group = Answer("Cannot add group.");
        // The key on a group gives this message with the asterisk icon; afterwards the group is
        // open and its first child, "FTP Quick Send", is selected.
        EXPECT_NE(group.text.find("You can only add individual actions."), std::string::npos);
        EXPECT_EQ(group.icon, static_cast<UINT>(MB_ICONASTERISK));
        EXPECT_TRUE(ui::WaitUntil([&] { return NodeText(tree, SelectedNode(tree)) == "FTP Quick Send"; }));
        EXPECT_TRUE(Expanded(tree, FindNode(tree, "FTP")));
        EXPECT_EQ(ui::ListViewCount(list), 3);

        // An action with a page opens the dialog; its line goes above the first selected step.
        SelectSteps(list, {0, 2});
        PickAction(tree, "Comment");
        ui::Click(Control(form, "comInsert"));
        ConfirmDialog("edtComment", "first, of all");
        ASSERT_TRUE(WaitSteps(list, {"REM: first, of all", "MOUSE: \"Left Click\"", "OS: Shutdown Zentrova",
                                     "SECURITY: \"Lock Mouse\""}));
        EXPECT_EQ(ImageOf(list, 0), 62);
        // The comment went in above row 0, so the rows selected before, 0 and 2, are now at 1 and
        // 3, and the selection followed them.
        EXPECT_EQ(ui::ListViewSelected(list), (std::vector<int>{1, 3})); // the selection stays on its steps

        // A cancelled dialog adds nothing; a double-click on an action inserts it.
        PickAction(tree, "Message");
        ui::Click(Control(form, "comToRight"));
        HWND dialog = ui::FindForm("TfrmParameters", "");
        ASSERT_TRUE(dialog);
        // Cancelling the page adds no step: the count stays at 4.
        ui::Click(Control(dialog, "comCancel"));
        ASSERT_TRUE(ui::WaitUntilClosed(dialog));
        EXPECT_EQ(ui::ListViewCount(list), 4);

        // The loop wraps the whole list, whatever is selected.
        PickAction(tree, "Loop");
        // Whatever is selected, the loop wraps the whole list: BEGINLOOP first and "ENDLOOP: 3"
        // last, with the count typed into the page.
        ui::Click(Control(form, "comInsert"));
        ConfirmDialog("edtLoop", "3");
        ASSERT_TRUE(WaitSteps(list, {"BEGINLOOP: \"\"", "REM: first, of all", "MOUSE: \"Left Click\"",
                                     "OS: Shutdown Zentrova", "SECURITY: \"Lock Mouse\"", "ENDLOOP: 3"}));
        EXPECT_EQ(ImageOf(list, 0), 50);
        EXPECT_EQ(ImageOf(list, 5), 50);
        EXPECT_TRUE(ui::ListViewChecked(list, 0));
        // OK writes the list back into the task, which the checks after Edit read.
        ui::Click(Control(form, "comOK"));
    });
    EXPECT_EQ(task.Steps, (TStrings{"BEGINLOOP: \"\"", "REM: first, of all", "MOUSE: \"Left Click\"",
                                    "OS: Shutdown Zentrova", "SECURITY: \"Lock Mouse\"", "ENDLOOP: 3"}));
    EXPECT_EQ(task.StepCount, 6);
    EXPECT_EQ(task.DisabledStepCount, 0);
}

TEST_F(StepBuilder, ListCommandsMoveDisableAndDeleteAndSaveKeepsTheDisabledSteps) {
    const std::string oldBody = folder + "SmtpMail\\old.zvm";
    const std::string newBody = folder + "SmtpMail\\new.zvm";
    std::ofstream(oldBody) << "old";
    std::ofstream(newBody) << "new";
    // The older mail step holds the full path of its body file. The newer SMTPEX form holds only
    // "new.zvm", which the delete below leaves in place.
    const std::string smtp = "SMTP: \"h\", \"f\", \"t\", \"s\", \"c\", \"" + oldBody + "\"";
    const std::string smtpex = "SMTPEX: \"h\", \"f\", \"t\", \"s\", \"c\", \"new.zvm\", \"\"";
    task.Steps = {"A: 0", smtp, smtpex, "B: 3", "C: 4"};
    // Disabled steps are stored as the indices of their rows, as text: "4" marks "C: 4" clear.
    task.DisabledSteps = {"4"};
    task.DisabledStepCount = 1;
    Edit([&](HWND form, HWND, HWND list) {
        ASSERT_TRUE(WaitSteps(list, {"A: 0", smtp, smtpex, "B: 3", "C: 4"}));
        EXPECT_TRUE(ui::ListViewChecked(list, 0));
        EXPECT_FALSE(ui::ListViewChecked(list, 4));
        EXPECT_EQ(ImageOf(list, 1), 26);
        // With nothing selected, moving is disabled, while Paste stays available.
        EXPECT_FALSE(ui::IsEnabled(Control(form, "comUp"))); // nothing selected
        EXPECT_TRUE(ui::IsEnabled(Control(form, "comPaste")));

        SelectSteps(list, {0, 3});
        EXPECT_TRUE(ui::WaitUntil([&] { return ui::IsEnabled(Control(form, "comUp")); }));
        // The first row is among those selected, so Up moves nothing at all; waiting for handling
        // stands in for a list that never changes.
        ui::Click(Control(form, "comUp")); // the first step is among the selected: nothing moves
        ASSERT_TRUE(ui::WaitUntilHandled(form));
        EXPECT_EQ(Steps(list), (TStrings{"A: 0", smtp, smtpex, "B: 3", "C: 4"}));
        SelectSteps(list, {3});
        ui::Click(Control(form, "comUp"));
        ASSERT_TRUE(WaitSteps(list, {"A: 0", smtp, "B: 3", smtpex, "C: 4"}));
        // Row 3 moved up to 2, and the selection moved with it.
        EXPECT_EQ(ui::ListViewSelected(list), std::vector<int>{2});
        SelectSteps(list, {2, 4});
        ui::Click(Control(form, "comDown")); // the last step is among the selected: nothing moves
        ASSERT_TRUE(ui::WaitUntilHandled(form));
        EXPECT_EQ(Steps(list), (TStrings{"A: 0", smtp, "B: 3", smtpex, "C: 4"}));

        // Delete in the list: the older mail step takes its body file along, the newer one does not.
        SelectSteps(list, {1, 3});
        // Delete in the list removes both mail steps. The older one also deletes the file at its
        // stored path; the newer one's body file stays.
        ui::PressKeyIn(list, VK_DELETE);
        ASSERT_TRUE(WaitSteps(list, {"A: 0", "B: 3", "C: 4"}));
        EXPECT_FALSE(std::filesystem::exists(oldBody));
        EXPECT_TRUE(std::filesystem::exists(newBody));

        // A disabled step keeps its box when it moves.
        SetCheck(list, 0, false);
        SelectSteps(list, {0});
        ui::Click(Control(form, "comDown"));
        // The cleared "A: 0" moves from row 0 to row 1 and keeps its clear box; "B: 3" moves up,
        // still ticked.
        ASSERT_TRUE(WaitSteps(list, {"B: 3", "A: 0", "C: 4"}));
        EXPECT_FALSE(ui::ListViewChecked(list, 1));
        EXPECT_TRUE(ui::ListViewChecked(list, 0));

        ui::Click(Control(form, "comEraseAll"));
        const auto erase = Answer("Remove all steps?", "No");
        EXPECT_EQ(erase.text, "Are you sure you want to destroy all the steps?");
        // Erase All asks first, with No as the default, and No keeps all three steps.
        EXPECT_EQ(erase.defaultButton, "No");
        EXPECT_EQ(ui::ListViewCount(list), 3);
        ui::Click(Control(form, "comOK"));
    });
    EXPECT_EQ(task.Steps, (TStrings{"B: 3", "A: 0", "C: 4"}));
    // The indices are taken from the final positions. "A: 0" is clear at row 1, and "C: 4",
    // disabled from the start at row 4, is now at row 2, giving {"1", "2"}.
    EXPECT_EQ(task.DisabledSteps, (TStrings{"1", "2"}));
    EXPECT_EQ(task.DisabledStepCount, 2);
}

TEST_F(StepBuilder, ClipboardCopiesCutsAndPastesButNeverLoginSteps) {
    const std::string login = "LOGIN: \"u\", \"coded\", \"\"";
    task.Steps = {login, "SEND: \"a\"", "REM: b"};
    Edit([&](HWND form, HWND, HWND list) {
        ASSERT_TRUE(WaitSteps(list, {login, "SEND: \"a\"", "REM: b"}));
        SelectSteps(list, {0, 2});
        ui::Click(Control(form, "comCopy"));
        // Copying a selection that includes a LOGIN step shows this note; only the other steps
        // reach the clipboard.
        const auto note = Answer("Login Paste Not Supported");
        EXPECT_EQ(note.text,
                  "Please note that, for security reasons, Zentrova does not support the pasting of LOGIN steps into "
                  "tasks.");
        // Each copied step ends with CR LF, including the last.
        EXPECT_EQ(ClipboardText(), "REM: b\r\n");

        // Ctrl+V in the list pastes above the first selected step.
        SelectSteps(list, {1});
        // SendChord sends real key input, which goes to the foreground window, hence bringing the
        // builder to the front first.
        SetForegroundWindow(form);
        zv::testing::SendChord({VK_CONTROL}, 'V');
        // Ctrl+V pastes above the first selected step, row 1.
        ASSERT_TRUE(WaitSteps(list, {login, "REM: b", "SEND: \"a\"", "REM: b"}));

        SelectSteps(list, {3});
        ui::Click(Control(form, "comCut"));
        ASSERT_TRUE(WaitSteps(list, {login, "REM: b", "SEND: \"a\""}));
        // Cut removes the step from the list and leaves it on the clipboard in the same form as
        // Copy.
        EXPECT_EQ(ClipboardText(), "REM: b\r\n");

        SetClipboardText("LOGIN: \"x\", \"y\"\r\n");
        ui::Click(Control(form, "comPaste"));
        // A clipboard holding only a LOGIN step is refused outright, and the list keeps its three
        // steps.
        EXPECT_EQ(Answer("Cannot Paste Commands").text,
                  "For security reasons, LOGIN steps cannot be pasted, and must be added manually.");
        ASSERT_TRUE(ui::WaitUntilHandled(form));
        EXPECT_EQ(ui::ListViewCount(list), 3);

        SetClipboardText("SEND: \"x\"\r\nLOGIN: \"x\", \"y\"\r\n");
        ui::Click(Control(form, "comPaste"));
        // A mix asks whether to continue. Yes pastes the other steps and leaves out the LOGIN
        // line.
        Answer("Continue Paste", "Yes");
        ASSERT_TRUE(WaitSteps(list, {login, "REM: b", "SEND: \"a\"", "SEND: \"x\""}));

        // Closing without saving asks, and No leaves the task as it was.
        PostMessageA(form, WM_CLOSE, 0, 0);
        Answer("Save Changes?", "No");
    });
    EXPECT_EQ(task.Steps, (TStrings{login, "SEND: \"a\"", "REM: b"}));
}

TEST_F(StepBuilder, SaveRefusesIllFormedLoopsAndKeepsTheWindowOpen) {
    // Two BEGINLOOP steps before their ends are nested loops, which the save refuses.
    task.Steps = {"BEGINLOOP: \"\"", "BEGINLOOP: \"\"", "ENDLOOP: 2", "ENDLOOP: 2"};
    Edit([&](HWND form, HWND, HWND list) {
        ASSERT_TRUE(WaitSteps(list, task.Steps));
        ui::Click(Control(form, "comOK"));
        const auto nested = Answer("Nested Loop Detected");
        EXPECT_EQ(nested.text, "Zentrova does not currently support nested loops.");
        ASSERT_TRUE(ui::WaitUntilHandled(form));
        // A timeout of 0 looks once, at once: the nested-loop message is the only one shown.
        EXPECT_FALSE(ui::FindMessageBox("Illegal Block", 0)); // no further message after a nested loop
        // A refused save keeps the builder open for correction.
        EXPECT_TRUE(IsWindowVisible(form));

        SelectSteps(list, {1});
        ui::Click(Control(form, "comDeleteStep"));
        ASSERT_TRUE(WaitSteps(list, {"BEGINLOOP: \"\"", "ENDLOOP: 2", "ENDLOOP: 2"}));
        ui::Click(Control(form, "comOK"));
        const auto more = Answer("Illegal Block");
        // With the inner BEGINLOOP gone, one BEGINLOOP faces two ENDLOOPs, which gives this
        // message with the exclamation icon.
        EXPECT_EQ(more.text, "There are more EndLoops than BeginLoops.  Please check your task again.");
        EXPECT_EQ(more.icon, static_cast<UINT>(MB_ICONEXCLAMATION));
        EXPECT_TRUE(IsWindowVisible(form));

        SelectSteps(list, {2});
        ui::Click(Control(form, "comDeleteStep"));
        ASSERT_TRUE(WaitSteps(list, {"BEGINLOOP: \"\"", "ENDLOOP: 2"}));
        // A single BEGINLOOP and ENDLOOP pair passes the check, and OK saves and closes.
        ui::Click(Control(form, "comOK"));
    });
    EXPECT_EQ(task.Steps, (TStrings{"BEGINLOOP: \"\"", "ENDLOOP: 2"}));
}

TEST_F(StepBuilder, TheCloseQuestionAsksAfterChangesAndYesSavesThroughTheLoopCheck) {
    task.Steps = {"REM: a", "BEGINLOOP: \"\""};
    // Unchanged: Esc closes without a question.
    Edit([&](HWND, HWND, HWND list) {
        ASSERT_TRUE(WaitSteps(list, task.Steps));
        // With no change made, Esc closes at once, with no question.
        ui::PressKeyIn(list, VK_ESCAPE);
    });
    // Only a box ticked off: the question comes; Cancel stays, No closes and keeps the task.
    Edit([&](HWND form, HWND, HWND list) {
        ASSERT_TRUE(WaitSteps(list, task.Steps));
        // Clearing one box is the only change, and it is enough for the question to come.
        SetCheck(list, 0, false);
        PostMessageA(form, WM_CLOSE, 0, 0);
        auto box = ui::FindMessageBox("Save Changes?", 5000);
        ASSERT_TRUE(box);
        EXPECT_EQ(box->text, "Save changes made to \"Backup\" ?");
        EXPECT_EQ(box->buttons, (TStrings{"Yes", "No", "Cancel"}));
        EXPECT_EQ(box->icon, static_cast<UINT>(MB_ICONQUESTION));
        EXPECT_TRUE(ui::SaveScreenArea(
            [&] {
                RECT r{};
                GetWindowRect(box->window, &r);
                return r;
            }(),
            forms::testing::ScreenshotPath("stepbuilder-close-question.png")));
        // Cancel answers the question but keeps the builder open, as the visibility check after it
        // shows.
        EXPECT_TRUE(ui::AnswerMessageBox(*box, "Cancel"));
        ASSERT_TRUE(ui::WaitUntilHandled(form));
        EXPECT_TRUE(IsWindowVisible(form));
        PostMessageA(form, WM_CLOSE, 0, 0);
        Answer("Save Changes?", "No");
    });
    // No closed without saving, so the cleared box was not written to the task.
    EXPECT_EQ(task.DisabledStepCount, 0);
    // Yes runs the loop check first; once the loop is whole, Yes saves.
    task.Name = "";
    Edit([&](HWND form, HWND, HWND list) {
        ASSERT_TRUE(WaitSteps(list, task.Steps));
        SetCheck(list, 0, false);
        ui::Click(Control(form, "comCancel"));
        // With the name empty the question reads "Untitled?". Yes runs the loop check before
        // anything is saved, and the lone BEGINLOOP fails it.
        EXPECT_EQ(Answer("Save Changes?", "Yes").text, "Save changes made to: \"Untitled?\"");
        Answer("Illegal Block");
        // The failed check keeps the window open, and the change is still unsaved.
        EXPECT_TRUE(IsWindowVisible(form));
        SelectSteps(list, {1});
        ui::Click(Control(form, "comDeleteStep"));
        ASSERT_TRUE(WaitSteps(list, {"REM: a"}));
        ui::Click(Control(form, "comCancel"));
        Answer("Save Changes?", "Yes");
    });
    EXPECT_EQ(task.Steps, (TStrings{"REM: a"}));
    // The saved task records the cleared REM step at row 0 as disabled.
    EXPECT_EQ(task.DisabledSteps, (TStrings{"0"}));
    // A new opening after a save asks again after a change.
    Edit([&](HWND form, HWND, HWND list) {
        ASSERT_TRUE(WaitSteps(list, {"REM: a"}));
        EXPECT_FALSE(ui::ListViewChecked(list, 0));
        // A new opening starts unchanged again; ticking the box back counts as a change, and No
        // keeps the saved state.
        SetCheck(list, 0, true);
        PostMessageA(form, WM_CLOSE, 0, 0);
        Answer("Save Changes?", "No");
    });
    EXPECT_EQ(task.DisabledSteps, (TStrings{"0"}));
}

// Window bounds in screen coordinates.
RECT BoundsOf(HWND window) {
    RECT r{};
    GetWindowRect(window, &r);
    return r;
}

int SplitterLeft(HWND form) {
    RECT r = BoundsOf(Control(form, "Splitter"));
    // Converts both corners of the rectangle, two points, from screen coordinates to the form's
    // client coordinates.
    MapWindowPoints(nullptr, form, reinterpret_cast<POINT*>(&r), 2);
    return r.left;
}

TEST_F(StepBuilder, TheGeometryIsKeptInTheRegistryWithinItsLimits) {
    {
        TRegistry reg;
        ASSERT_TRUE(reg.OpenKey(RegistryKey, true));
        // Stored geometry that the builder should use on opening: top 50, left 60, 700 by 500,
        // splitter at 300.
        reg.WriteInteger("SBTop", 50);
        reg.WriteInteger("SBLeft", 60);
        reg.WriteInteger("SBWidth", 700);
        reg.WriteInteger("SBHeight", 500);
        reg.WriteInteger("SBSplitter", 300);
    }
    Edit([&](HWND form, HWND, HWND) {
        EXPECT_TRUE(ui::WaitUntil([&] {
            const RECT r = BoundsOf(form);
            // Left 60 plus width 700 gives right 760; top 50 plus height 500 gives bottom 550.
            return r.left == 60 && r.top == 50 && r.right == 760 && r.bottom == 550;
        }));
        EXPECT_EQ(SplitterLeft(form), 300);
        // Too small a window comes back to the least size; the splitter stops at 124.
        SetWindowPos(form, nullptr, 0, 0, 500, 300, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
        EXPECT_TRUE(ui::WaitUntil([&] {
            const RECT r = BoundsOf(form);
            return r.right - r.left == 595 && r.bottom - r.top == 344;
        }));
        EXPECT_TRUE(ui::SaveScreenshot(form, forms::testing::ScreenshotPath("stepbuilder-least-size.png")));
        HWND splitter = Control(form, "Splitter");
        // The drag runs in the splitter's own coordinates, from x 1 to x -240. The negative x
        // travels through the low word of lParam, and the splitter stops at 124.
        SendMessageA(splitter, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(1, 10));
        SendMessageA(splitter, WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(static_cast<WORD>(-240), 10));
        SendMessageA(splitter, WM_LBUTTONUP, 0, MAKELPARAM(static_cast<WORD>(-240), 10));
        EXPECT_TRUE(ui::WaitUntil([&] { return SplitterLeft(form) == 124; }));
        // Cancel still stores the geometry: the least size and the stopped splitter are written
        // back.
        ui::Click(Control(form, "comCancel"));
    });
    {
        TRegistry reg;
        ASSERT_TRUE(reg.OpenKeyReadOnly(RegistryKey));
        EXPECT_EQ(reg.ReadInteger("SBTop"), 50);
        EXPECT_EQ(reg.ReadInteger("SBLeft"), 60);
        EXPECT_EQ(reg.ReadInteger("SBWidth"), 595);
        EXPECT_EQ(reg.ReadInteger("SBHeight"), 344);
        EXPECT_EQ(reg.ReadInteger("SBSplitter"), 124);
        // The flag reads false both when it is written as false and when it is absent.
        EXPECT_EQ(reg.ReadBool("SBMaximized"), false);
    }
    // Maximised, only that is written back.
    {
        TRegistry reg;
        ASSERT_TRUE(reg.OpenKey(RegistryKey, true));
        reg.WriteBool("SBMaximized", true);
        // SBWidth is set to 650 here only to show it is left alone while the window is maximised.
        reg.WriteInteger("SBWidth", 650);
    }
    Edit([&](HWND form, HWND, HWND) {
        EXPECT_TRUE(ui::WaitUntil([&] { return IsZoomed(form) != FALSE; }));
        ui::Click(Control(form, "comCancel"));
    });
    {
        TRegistry reg;
        ASSERT_TRUE(reg.OpenKeyReadOnly(RegistryKey));
        EXPECT_EQ(reg.ReadBool("SBMaximized"), true);
        // Only the maximised flag was written back; the width stays at 650.
        EXPECT_EQ(reg.ReadInteger("SBWidth"), 650);
    }
    // Without the key: the defaults, within the least size, and nothing is stored.
    TRegistry().DeleteKey(RegistryKey);
    Edit([&](HWND form, HWND, HWND) {
        EXPECT_TRUE(ui::WaitUntil([&] {
            const RECT r = BoundsOf(form);
            // With no key, the builder opens at its default place and size, not maximised: 595 by
            // 345 at 203, 142.
            return IsZoomed(form) == FALSE && r.left == 203 && r.top == 142 && r.right - r.left == 595 &&
                   r.bottom - r.top == 345;
        }));
        // The default splitter position when nothing is stored.
        EXPECT_EQ(SplitterLeft(form), 250);
        ui::Click(Control(form, "comCancel"));
    });
    // Cancel without a stored key writes nothing, so the key still does not exist afterwards.
    EXPECT_FALSE(TRegistry().KeyExists(RegistryKey));
}

// The pixels of a window as it has drawn them, read from its own device context: the screen
// shows them only once the window's thread has flushed its drawing, in a moment of its own.
std::vector<COLORREF> DrawnPixels(HWND window) {
    RECT r{};
    GetWindowRect(window, &r);
    // The whole window, borders included, since GetWindowDC covers the non-client area.
    const int w = r.right - r.left, h = r.bottom - r.top;
    // std::max keeps a window with no size from giving a negative pixel count.
    std::vector<COLORREF> pixels(static_cast<size_t>(std::max(w, 0)) * static_cast<size_t>(std::max(h, 0)));
    HDC drawn = GetWindowDC(window);
    HDC memory = CreateCompatibleDC(drawn);
    HBITMAP bitmap = CreateCompatibleBitmap(drawn, w, h);
    // The bitmap is taken back out of the memory DC before GetDIBits, which needs the bitmap not
    // selected into any DC.
    HGDIOBJ old = SelectObject(memory, bitmap);
    BitBlt(memory, 0, 0, w, h, drawn, 0, 0, SRCCOPY);
    SelectObject(memory, old);
    BITMAPINFO info{};
    // A negative height asks for rows top down. With 32 bits per pixel, each pixel fills one
    // COLORREF of the vector.
    info.bmiHeader = {sizeof(BITMAPINFOHEADER), w, -h, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
    GetDIBits(memory, bitmap, 0, static_cast<UINT>(h), pixels.data(), &info, DIB_RGB_COLORS);
    DeleteObject(bitmap);
    DeleteDC(memory);
    ReleaseDC(window, drawn);
    return pixels;
}

TEST_F(StepBuilder, ALongStepLineScrollsIntoViewAndMaximisedTheTopTextIsDrawnOnce) {
    // Sixty w's and more make the line wider than the list at the builder's first size.
    const std::string longLine = "REM: " + std::string(60, 'w') + " the end of a long comment";
    task.Steps = {"REM: short", longLine};
    Edit([&](HWND form, HWND, HWND list) {
        ASSERT_TRUE(ui::WaitUntil([&] { return ui::ListViewCount(list) == 2; }));
        // At the builder's first size the line is wider than the list: the list scrolls sideways to it.
        const int lineWidth =
            static_cast<int>(SendMessageA(list, LVM_GETSTRINGWIDTHA, 0, reinterpret_cast<LPARAM>(longLine.c_str())));
        RECT client{};
        GetClientRect(list, &client);
        ASSERT_GT(lineWidth, client.right);
        // The column is made wider than the line, so the whole text can be scrolled to.
        EXPECT_GT(static_cast<int>(SendMessageA(list, LVM_GETCOLUMNWIDTH, 0, 0)), lineWidth);
        EXPECT_NE(GetWindowLongA(list, GWL_STYLE) & WS_HSCROLL, 0);
        EXPECT_TRUE(ui::SaveScreenshot(form, forms::testing::ScreenshotPath("stepbuilder-long-line.png")));

        // Posted as the system menu would send it; the wait below covers the time until the window
        // is maximised.
        PostMessageA(form, WM_SYSCOMMAND, SC_MAXIMIZE, 0);
        ASSERT_TRUE(ui::WaitUntil([&] { return IsZoomed(form) != FALSE; }));
        // The text as the maximised window drew it, against the text drawn anew from scratch.
        HWND top = Control(form, "lblTop");
        // The top text's pixels are taken once everything has drawn after the resize, then again
        // after a full forced redraw. Equal pixels mean nothing was left over from the old width.
        ASSERT_TRUE(ui::WaitUntilDrawn(form));
        const std::vector<COLORREF> shown = DrawnPixels(top);
        RedrawWindow(form, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN | RDW_UPDATENOW);
        ASSERT_TRUE(ui::WaitUntilDrawn(form));
        EXPECT_TRUE(shown == DrawnPixels(top)) << "the top text kept lines of its earlier width";
        EXPECT_TRUE(ui::SaveScreenshot(form, forms::testing::ScreenshotPath("stepbuilder-maximised.png")));
        // Maximised, the line fits: no sideways scrolling for nothing.
        GetClientRect(list, &client);
        // Only when the line fits with 60 pixels to spare must the horizontal scroll bar be gone.
        if (lineWidth + 60 < client.right) {
            EXPECT_EQ(GetWindowLongA(list, GWL_STYLE) & WS_HSCROLL, 0);
        }
        ui::Click(Control(form, "comCancel"));
    });
}

TEST_F(StepBuilder, EditingAStepReplacesItInPlaceAndStepsWithoutParametersSaySo) {
    task.Steps = {"REM: old", "MOUSE: \"Left Click\"", "CHECKMAIL: x"};
    task.DisabledSteps = {"0"};
    task.DisabledStepCount = 1;
    Edit([&](HWND form, HWND, HWND list) {
        ASSERT_TRUE(WaitSteps(list, task.Steps));
        SelectSteps(list, {0});
        RECT r{};
        // LVIR_LABEL in left selects the label's rectangle as the part that LVM_GETITEMRECT
        // returns.
        r.left = LVIR_LABEL;
        SendMessageA(list, LVM_GETITEMRECT, 0, reinterpret_cast<LPARAM>(&r));
        // A double-click 10 pixels into the label, halfway down, opens the step's page filled from
        // the step.
        ui::DoubleClickAt(list, r.left + 10, (r.top + r.bottom) / 2);
        HWND dialog = ui::FindForm("TfrmParameters", "");
        ASSERT_TRUE(dialog);
        EXPECT_EQ(ui::GetText(Control(dialog, "edtComment")), "old");
        ui::SetText(Control(dialog, "edtComment"), "new");
        ui::Click(Control(dialog, "comOK"));
        ASSERT_TRUE(ui::WaitUntilClosed(dialog));
        ASSERT_TRUE(WaitSteps(list, {"REM: new", "MOUSE: \"Left Click\"", "CHECKMAIL: x"}));
        // The edited step replaces the old one in place and keeps its cleared box.
        EXPECT_FALSE(ui::ListViewChecked(list, 0)); // the edited step keeps its box
        EXPECT_EQ(ImageOf(list, 0), 62);

        // Cancel leaves the step as it was.
        SelectSteps(list, {0});
        // F4 opens the page for the selected step, and Cancel leaves it unchanged.
        ui::PressKeyIn(list, VK_F4);
        dialog = ui::FindForm("TfrmParameters", "");
        ASSERT_TRUE(dialog);
        ui::Click(Control(dialog, "comCancel"));
        ASSERT_TRUE(ui::WaitUntilClosed(dialog));

        // A fixed step and a keyword the reader does not know open nothing.
        for (int step : {1, 2}) {
            SelectSteps(list, {step});
            // A fixed step and a line with a keyword the reader does not know both give this
            // message and open no page; the FindForm with a timeout of 0 checks at once.
            ui::Click(Control(form, "comProperties"));
            EXPECT_EQ(Answer("No Parameters").text, "This step has no parameters to modify.");
            ASSERT_TRUE(ui::WaitUntilHandled(form));
            EXPECT_FALSE(ui::FindForm("TfrmParameters", "", 0));
        }
        ui::Click(Control(form, "comOK"));
    });
    EXPECT_EQ(task.Steps, (TStrings{"REM: new", "MOUSE: \"Left Click\"", "CHECKMAIL: x"}));
    EXPECT_EQ(task.DisabledSteps, (TStrings{"0"}));
}

// A drag as the controls report it: the start notification from the control, then the mouse
// released over a point of the step list.
void Drag(HWND form, HWND from, UINT code, HTREEITEM node, HWND list, POINT inList) {
    NMTREEVIEWA start{};
    start.hdr.hwndFrom = from;
    start.hdr.idFrom = static_cast<UINT_PTR>(GetDlgCtrlID(from));
    start.hdr.code = code;
    start.itemNew.hItem = node;
    // The start notification is sent to the form, as from the control itself, with that control's
    // id. The node is left null for a list drag.
    SendMessageA(form, WM_NOTIFY, start.hdr.idFrom, reinterpret_cast<LPARAM>(&start));
    // The drop point is turned from the list's client coordinates into the form's, since the form
    // gets the mouse messages.
    MapWindowPoints(list, form, &inList, 1);
    SendMessageA(form, WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(inList.x, inList.y));
    // The release is posted, so Drag returns before the drop is handled; callers wait on the list
    // or on the form.
    PostMessageA(form, WM_LBUTTONUP, 0, MAKELPARAM(inList.x, inList.y));
}

POINT StepPoint(HWND list, int index) {
    RECT r{};
    r.left = LVIR_LABEL;
    // The label rectangle of the row; the point is 10 pixels into it, halfway down.
    SendMessageA(list, LVM_GETITEMRECT, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(&r));
    return {r.left + 10, (r.top + r.bottom) / 2};
}

POINT BelowLastStep(HWND list) {
    RECT r{};
    GetClientRect(list, &r);
    // Five pixels above the bottom of the list's client area. This is below the last row only
    // while the rows do not fill the list.
    return {20, r.bottom - 5};
}

TEST_F(StepBuilder, DragAndDropAddsActionsAndMovesSteps) {
    task.Steps = {"A: 0", "B: 1", "C: 2"};
    Edit([&](HWND form, HWND tree, HWND list) {
        ASSERT_TRUE(WaitSteps(list, task.Steps));
        // Dropping an action on row 1 inserts it above that row and selects the new step.
        Drag(form, tree, TVN_BEGINDRAGA, FindNode(tree, "Left click"), list, StepPoint(list, 1));
        ASSERT_TRUE(WaitSteps(list, {"A: 0", "MOUSE: \"Left Click\"", "B: 1", "C: 2"}));
        EXPECT_EQ(ui::ListViewSelected(list), std::vector<int>{1});

        // Below the last step: appended, and the step that was last before is the one selected.
        Drag(form, tree, TVN_BEGINDRAGA, FindNode(tree, "Copy"), list, BelowLastStep(list));
        ASSERT_TRUE(WaitSteps(list, {"A: 0", "MOUSE: \"Left Click\"", "B: 1", "C: 2", "CLIPBOARD: \"Copy\""}));
        // Appended below "C: 2", the step that was last before is the one selected.
        EXPECT_EQ(ui::ListViewSelected(list), std::vector<int>{3});

        // A group dropped adds nothing and is opened instead.
        HTREEITEM security = FindNode(tree, "Security");
        Drag(form, tree, TVN_BEGINDRAGA, security, list, StepPoint(list, 0));
        // Answered with Enter once it is on the screen with the focus, as a person answers it. A box
        // answered sooner leaves the X server's word of the focus moving to it to reach Wine after the
        // box has gone, the builder in front again: Wine then cancels the builder's mode
        // (WM_CANCELMODE), and with it the next drag.
        const auto box = ui::FindMessageBox("Cannot add group.");
        ASSERT_TRUE(box);
        ASSERT_TRUE(zv::testing::SendXKeysOnceFocused(box->window, {"Return"})) << ui::VisibleWindows();
        ASSERT_TRUE(ui::WaitUntilClosed(box->window));
        // The drop ends when the box's loop returns: the next drag starts after it.
        ASSERT_TRUE(ui::WaitUntilHandled(form));
        EXPECT_TRUE(Expanded(tree, security));
        // The group was opened instead, and the list keeps its five steps.
        EXPECT_EQ(ui::ListViewCount(list), 5);

        // The list's own steps, after a group drag: one step dropped on a step lands just above it.
        SetSelectedSteps(form, list, {0});
        // "A: 0" dropped on "C: 2", row 3, lands just above it: A moves between B and C.
        Drag(form, list, LVN_BEGINDRAG, nullptr, list, StepPoint(list, 3));
        ASSERT_TRUE(WaitSteps(list, {"MOUSE: \"Left Click\"", "B: 1", "A: 0", "C: 2", "CLIPBOARD: \"Copy\""}));
        SetSelectedSteps(form, list, {3, 4});
        Drag(form, list, LVN_BEGINDRAG, nullptr, list, StepPoint(list, 0));
        // The two selected steps, C and Copy, dropped on row 0 go above it in their own order.
        ASSERT_TRUE(WaitSteps(list, {"C: 2", "CLIPBOARD: \"Copy\"", "MOUSE: \"Left Click\"", "B: 1", "A: 0"}));
        ui::Click(Control(form, "comOK"));
    });
    // The steps moved but none were lost: five are saved.
    EXPECT_EQ(task.Steps.size(), 5u);
}

TEST_F(StepBuilder, TestRunsScriptEditingAndHelp) {
    task.Steps = {"REM: a", "SCRIPT: \"C:\\s\\x.bas\"", "REM: c"};
    task.DisabledSteps = {"2"};
    task.DisabledStepCount = 1;
    Edit([&](HWND form, HWND, HWND list) {
        ASSERT_TRUE(WaitSteps(list, task.Steps));
        ui::Click(Control(form, "comTest"));
        // Test plays only the ticked steps; "REM: c" is disabled through "2" and is left out.
        EXPECT_TRUE(ui::WaitUntil([&] { return macros.size() == 1; }));
        SelectSteps(list, {2});
        // A selected step runs even with its box clear.
        ui::Click(Control(form, "comRunSelected")); // a selected step runs even with its box clear
        EXPECT_TRUE(ui::WaitUntil([&] { return macros.size() == 2; }));
        SetCheck(list, 0, false);
        SetCheck(list, 1, false);
        ui::PressKeyIn(list, VK_F5); // nothing ticked: nothing runs
        ASSERT_TRUE(ui::WaitUntilHandled(list));
        EXPECT_EQ(macros.size(), 2u);

        SelectSteps(list, {1});
        // The right-click is posted, so the context menu opens in the form's loop while the script
        // goes on to choose from it.
        PostMessageA(list, WM_RBUTTONDOWN, MK_RBUTTON, MAKELPARAM(StepPoint(list, 1).x, StepPoint(list, 1).y));
        PostMessageA(list, WM_RBUTTONUP, 0, MAKELPARAM(StepPoint(list, 1).x, StepPoint(list, 1).y));
        // Item 3 starts the script editor, OSTREVAN.EXE in the program folder, with the quoted
        // script path as its argument.
        EXPECT_TRUE(ui::ChoosePopupMenuItem(form, 3)); // Cut, Copy, Paste, Edit Script
        EXPECT_TRUE(ui::WaitUntil([&] { return help.asked.size() == 1; }));
        // F1 asks for the builder's help topic.
        ui::PressKeyIn(list, VK_F1);
        EXPECT_TRUE(ui::WaitUntil([&] { return help.asked.size() == 2; }));
        ui::Click(Control(form, "comCancel"));
        Answer("Save Changes?", "No");
    });
    ASSERT_EQ(macros.size(), 2u);
    // Each macro starts with "PLAYSTEPS: " and then the steps, one per line, each ending with CR
    // LF.
    EXPECT_EQ(macros[0], "PLAYSTEPS: REM: a\r\nSCRIPT: \"C:\\s\\x.bas\"\r\n");
    EXPECT_EQ(macros[1], "PLAYSTEPS: REM: c\r\n");
    ASSERT_EQ(help.asked.size(), 2u);
    EXPECT_EQ(help.asked[0], folder + "OSTREVAN.EXE|\"C:\\s\\x.bas\"");
    EXPECT_EQ(help.asked[1], "help:Step_Builder");
}

TEST_F(StepBuilder, ScreenshotsOfEveryGroupOpen) {
    {
        TRegistry reg;
        ASSERT_TRUE(reg.OpenKey(RegistryKey, true));
        // A window at 0, 0 that is 640 pixels high; the check below waits for its bottom to reach
        // 640.
        reg.WriteInteger("SBTop", 0);
        reg.WriteInteger("SBLeft", 0);
        reg.WriteInteger("SBWidth", 700);
        reg.WriteInteger("SBHeight", 640);
    }
    task.Steps = {"START: \"notepad.exe\",\"\",0,\"\",0,0", "PAUSE: 2 seconds", "MOUSE: \"Left Click\"",
                  "OS: Logout", "REM: a comment with a rather long text that runs past the edge of the list"};
    task.DisabledSteps = {"1"};
    task.DisabledStepCount = 1;
    Edit([&](HWND form, HWND tree, HWND list) {
        ASSERT_TRUE(WaitSteps(list, task.Steps));
        EXPECT_TRUE(ui::WaitUntil([&] { return BoundsOf(form).bottom == 640; }));
        EXPECT_TRUE(ui::SaveScreenshot(form, forms::testing::ScreenshotPath("stepbuilder-window.png")));
        int n = 0;
        for (HTREEITEM group = reinterpret_cast<HTREEITEM>(SendMessageA(tree, TVM_GETNEXTITEM, TVGN_ROOT, 0)); group;
             group = reinterpret_cast<HTREEITEM>(
                 SendMessageA(tree, TVM_GETNEXTITEM, TVGN_NEXT, reinterpret_cast<LPARAM>(group)))) {
            // Each group starts from everything collapsed; the wait on "General" shows the
            // collapse has been handled.
            ui::Click(Control(form, "comCollapseAll"));
            EXPECT_TRUE(ui::WaitUntil([&] { return !Expanded(tree, FindNode(tree, "General")); }));
            // The group and each of its children are expanded, so the screenshot shows two levels.
            SendMessageA(tree, TVM_EXPAND, TVE_EXPAND, reinterpret_cast<LPARAM>(group));
            for (HTREEITEM child = reinterpret_cast<HTREEITEM>(
                     SendMessageA(tree, TVM_GETNEXTITEM, TVGN_CHILD, reinterpret_cast<LPARAM>(group)));
                 child; child = reinterpret_cast<HTREEITEM>(
                            SendMessageA(tree, TVM_GETNEXTITEM, TVGN_NEXT, reinterpret_cast<LPARAM>(child))))
                SendMessageA(tree, TVM_EXPAND, TVE_EXPAND, reinterpret_cast<LPARAM>(child));
            // TVGN_FIRSTVISIBLE scrolls the group to the top of the tree before it is selected.
            SendMessageA(tree, TVM_SELECTITEM, TVGN_FIRSTVISIBLE, reinterpret_cast<LPARAM>(group));
            SendMessageA(tree, TVM_SELECTITEM, TVGN_CARET, reinterpret_cast<LPARAM>(group));
            ++n;
            std::string name = NodeText(tree, group);
            // Every character other than a letter or digit becomes '-' in the file name, so "File
            // I/O" gives "File-I-O".
            for (char& c : name)
                if (!isalnum(static_cast<unsigned char>(c)))
                    c = '-';
            EXPECT_TRUE(ui::SaveScreenshot(
                form, forms::testing::ScreenshotPath("stepbuilder-group-" + std::to_string(n) + "-" + name + ".png")));
        }
        // One screenshot for each of the thirteen root groups listed in the first test.
        EXPECT_EQ(n, 13);
        ui::Click(Control(form, "comCancel"));
    });
}

} // namespace
