// Forms, controls, menus and message boxes driven through the UI driver, as a person would.
#include <gtest/gtest.h>

#include <windows.h>

#include <commctrl.h>

#include <vector>

#include "base/handles_win32.h"
#include "forms/artwork_win32.h"
#include "forms/dialogs_win32.h"
#include "forms/formtable_win32.h"
#include "forms/menu_win32.h"
#include "testsupport/formdriver_win32.h"
#include "uidriver/driver_win32.h"

using namespace zv;
using namespace zv::forms;
using namespace zv::forms::testing;
namespace ui = zv::uidriver;

namespace {

// Builds the fixed-border, screen-centred 300 by 120 style that most tests start from; a test that
// needs a bigger or sizeable form changes fields on the returned copy before making the form.
TFormStyle DialogStyle(const char* className, const char* caption) {
    TFormStyle style;
    style.className = className;
    style.caption = caption;
    style.clientWidth = 300;
    style.clientHeight = 120;
    style.borderStyle = TBorderStyle::Dialog;
    style.position = TFormPosition::ScreenCenter;
    return style;
}

// A name box with OK (default) and Cancel (cancel) whose OK refuses an empty name.
struct NameDialog : TForm {
    // Every form of this class finds its window by the class name and caption given here, so the
    // driver's FindForm calls below must use the same two strings.
    NameDialog() : TForm(nullptr, DialogStyle("TZVNameDialog", "Task Name")) {
        // coDefault lets Enter click OK and coCancel lets Esc click Cancel; each button's mrOk or
        // mrCancel becomes the dialog's modal result when it is clicked, unless its handler sets
        // another.
        BuildControls(*this, {
                                 {TControlKind::Label, "lblName", 10, 12, 100, 14, "&Name:"},
                                 {TControlKind::Edit, "edtName", 10, 30, 280, 21},
                                 {TControlKind::Button, "comOK", 134, 80, 75, 23, "OK", coDefault, mrOk},
                                 {TControlKind::Button, "comCancel", 215, 80, 75, 23, "Cancel", coCancel, mrCancel},
                             });
        // The click handler runs before the dialog closes: with an empty edit it sets mrNone, so
        // ShowModal keeps looping and a second click with text is needed.
        Control<TButton>("comOK").OnClick = [this] {
            ++okClicks;
            if (Control<TEdit>("edtName").Text().empty())
                SetModalResult(mrNone); // stays open
        };
    }
    // Read by the driver's wait to tell that a click has been handled on the form's thread.
    int okClicks = 0;
};

// Takes over the application's hook: swallows the service's update message and notes
// whether a window of the given caption (a message box, a common dialog) was open then.
struct PostedMessageProbe {
    // Must match the message the tests post to the form; any other message is left to the previous
    // handling.
    static constexpr UINT ZVM_UPDATE = WM_USER + 10000;
    explicit PostedMessageProbe(const char* boxCaption) {
        // The hook is installed on construction and the old one kept, so only the probe's lifetime
        // decides how long ZVM_UPDATE is swallowed.
        previous = Application().SetMessageHook([this, boxCaption](MSG& msg) {
            if (msg.message != ZVM_UPDATE)
                return false;
            // The window is looked up while the hook runs, so true means the posted message was
            // dispatched by the box's or common dialog's own modal loop, not after it closed.
            seenWhileOpen = FindWindowA("#32770", boxCaption) != nullptr;
            // Returning true marks the message as handled, so it goes no further.
            return true;
        });
    }
    // Puts the saved hook back; a probe must be destroyed before any later code that relies on the
    // application's earlier hook.
    ~PostedMessageProbe() { Application().SetMessageHook(previous); }
    MessageHook previous;
    bool seenWhileOpen = false;
};

} // namespace

TEST(ModalForm, EnterClicksTheDefaultButtonAndEscTheCancelButton) {
    struct Case {
        UINT key;
        int result;
        std::string typed;
    };
    // Two rounds on a fresh dialog each: Enter must give mrOk with the typed name, Esc mrCancel
    // even though text was typed.
    for (const Case& c : {Case{VK_RETURN, mrOk, "Daily backup"}, Case{VK_ESCAPE, mrCancel, "ignored"}}) {
        NameDialog dialog;
        // The driver works alongside the main thread, which is blocked in ShowModalAtMost until
        // the form closes.
        DriverThread driver([&] {
            HWND form = ui::FindForm("TZVNameDialog", "Task Name");
            ASSERT_TRUE(form);
            HWND edit = ui::FindControl(form, "edtName");
            ASSERT_TRUE(edit);
            // Typing starts only once focus sits in the edit, the first control that takes it, so
            // no keystroke is lost to another window.
            ASSERT_TRUE(ui::WaitUntil([&] { return ui::FocusedWindow(form) == edit; })) << "first control focused";
            ui::TypeText(edit, c.typed);
            ui::PressKey(form, c.key);
            EXPECT_TRUE(ui::WaitUntilClosed(form));
        });
        // ShowModalAtMost returns the modal result the closing key set; the key is streamed so a
        // failure names which round broke.
        EXPECT_EQ(ShowModalAtMost(dialog), c.result) << c.key;
        driver.Join();
        // The edit's text is still readable after the modal loop ends, in the Esc round too,
        // because the dialog object outlives its showing.
        EXPECT_EQ(dialog.Control<TEdit>("edtName").Text(), c.typed);
    }
}

TEST(ModalForm, OkClosesOnlyWhenItsHandlerAllows) {
    NameDialog dialog;
    DriverThread driver([&] {
        HWND form = ui::FindForm("TZVNameDialog", "Task Name");
        ASSERT_TRUE(form);
        HWND ok = ui::FindControl(form, "comOK");
        ui::Click(ok);
        // The first click, with the edit still empty, must run the handler once before anything is
        // checked.
        ASSERT_TRUE(ui::WaitUntil([&] { return dialog.okClicks == 1; }));
        // Waits until the form has handled its pending messages, so the visibility check sees the
        // refusal and not a close still in flight.
        ASSERT_TRUE(ui::WaitUntilHandled(form));
        EXPECT_TRUE(ui::IsVisible(form)) << "refused with an empty name";
        ui::TypeText(ui::FindControl(form, "edtName"), "x");
        ui::Click(ok);
        EXPECT_TRUE(ui::WaitUntilClosed(form));
    });
    EXPECT_EQ(ShowModalAtMost(dialog), mrOk);
    // Two clicks in all: the refused one and the one that closed the dialog.
    EXPECT_EQ(dialog.okClicks, 2);
}

TEST(ModalForm, CloseBoxGivesCancelUnlessCloseQueryRefuses) {
    NameDialog dialog;
    int asked = 0;
    // The first ask sets canClose to false (asked 1 is not above 1); the second sets it to true
    // (asked 2), so only the second WM_CLOSE closes.
    dialog.OnCloseQuery = [&](bool& canClose) { canClose = ++asked > 1; };
    DriverThread driver([&] {
        HWND form = ui::FindForm("TZVNameDialog", "Task Name");
        ASSERT_TRUE(form);
        PostMessageA(form, WM_CLOSE, 0, 0);
        ASSERT_TRUE(ui::WaitUntil([&] { return asked == 1; }));
        EXPECT_TRUE(ui::IsVisible(form));
        PostMessageA(form, WM_CLOSE, 0, 0);
        EXPECT_TRUE(ui::WaitUntilClosed(form));
    });
    // Closing through WM_CLOSE without a button gives mrCancel.
    EXPECT_EQ(ShowModalAtMost(dialog), mrCancel);
}

// A form made for wide texts keeps characters the code page has not: its caption, a label's and
// an edit's text, and characters typed into it, which reach it through its modal loop.
TEST(ModalForm, AWideTextFormKeepsEveryCharacterShownAndTyped) {
    TFormStyle style = DialogStyle("TZVWideDialog", "Grüße 日本");
    // wideText makes the form's windows keep characters the narrow code page cannot show; without
    // it the caption and texts below would not compare equal as wide strings.
    style.wideText = true;
    TForm form(nullptr, style);
    BuildControls(form, {
                            {TControlKind::Label, "lblText", 10, 12, 280, 14, "Grüße, 日本?"},
                            {TControlKind::Edit, "edtValue", 10, 30, 280, 21},
                            {TControlKind::Button, "comOK", 215, 80, 75, 23, "OK", coDefault, mrOk},
                        });
    form.Control<TEdit>("edtValue").SetText("日本");
    DriverThread driver([&] {
        // The caption has to be matched as a wide string, since its characters may not survive a
        // narrow lookup.
        HWND hwnd = ui::FindFormWide("TZVWideDialog", L"Grüße 日本");
        ASSERT_TRUE(hwnd);
        EXPECT_EQ(ui::GetWideText(ui::FindControl(hwnd, "lblText")), L"Grüße, 日本?");
        HWND edit = ui::FindControl(hwnd, "edtValue");
        EXPECT_EQ(ui::GetWideText(edit), L"日本");
        ui::SetText(edit, "");
        // Typed characters reach the edit through the form's modal loop; the wait below checks
        // that all three arrived intact.
        ui::TypeWideText(edit, L"ü日€");
        EXPECT_TRUE(ui::WaitUntil([&] { return ui::GetWideText(edit) == L"ü日€"; })) << ui::GetText(edit);
        ui::PressKey(hwnd, VK_RETURN);
        EXPECT_TRUE(ui::WaitUntilClosed(hwnd));
    });
    EXPECT_EQ(ShowModalAtMost(form), mrOk);
    driver.Join();
    // Back in narrow strings, the typed text and the caption match the source's own literals.
    EXPECT_EQ(form.Control<TEdit>("edtValue").Text(), "ü日€");
    EXPECT_EQ(form.Caption(), "Grüße 日本");
}

// A modal window opened from another modal window (the step builder from the task properties,
// both made with the main window as owner) is owned by the window that opened it while it is up,
// and hands the front back to that window, not to the disabled main window.
TEST(ModalForm, ClosingGivesTheFrontBackToTheWindowThatOpenedIt) {
    TFormStyle mainStyle = DialogStyle("TZVModalMain", "Main");
    mainStyle.clientWidth = 500;
    mainStyle.clientHeight = 400;
    // The main form is shown and brought to the front first, so that the later foreground checks
    // start from it.
    TForm main(nullptr, mainStyle);
    main.Show();
    SetForegroundWindow(main.Handle());
    // Opener and inner are both made with the main window as owner; the test checks that inner is
    // owned by the opener only while it is shown.
    TForm opener(main.Handle(), DialogStyle("TZVModalOpener", "Opener"));
    TForm inner(main.Handle(), DialogStyle("TZVModalInner", "Inner"));
    constexpr UINT OpenInner = WM_APP + 7;
    HWND ownerWhileUp = nullptr, frontAfter = nullptr;
    bool openerAboveMain = false;
    // Inner is opened from inside the opener's message handling, so inner's modal loop runs nested
    // in the opener's.
    opener.OnMessage = [&](UINT msg, WPARAM, LPARAM, LRESULT& result) {
        if (msg != OpenInner)
            return false;
        inner.ShowModal();
        frontAfter = GetForegroundWindow();
        // Walks the z-order downward from the opener; meeting the main window on the way means the
        // main window lies behind the opener.
        for (HWND w = opener.Handle(); w; w = GetWindow(w, GW_HWNDNEXT))
            openerAboveMain = openerAboveMain || w == main.Handle();
        // Setting the opener's result after inner has returned ends the opener's modal loop with
        // mrOk.
        opener.SetModalResult(mrOk);
        result = 0;
        return true;
    };
    DriverThread driver([&] {
        HWND o = ui::FindForm("TZVModalOpener", "Opener");
        ASSERT_TRUE(o);
        PostMessageA(o, OpenInner, 0, 0);
        HWND i = ui::FindForm("TZVModalInner", "Inner");
        ASSERT_TRUE(i);
        ASSERT_TRUE(ui::WaitUntil([&] { return ui::IsVisible(i); }));
        // Read on the driver thread while inner is visible, before the WM_CLOSE that ends it.
        ownerWhileUp = GetWindow(i, GW_OWNER);
        PostMessageA(i, WM_CLOSE, 0, 0);
        EXPECT_TRUE(ui::WaitUntilClosed(o));
    });
    EXPECT_EQ(ShowModalAtMost(opener), mrOk);
    driver.Join();
    EXPECT_EQ(ownerWhileUp, opener.Handle());
    EXPECT_EQ(frontAfter, opener.Handle());
    EXPECT_TRUE(openerAboveMain) << "the opener is in front of the main window";
    // Once closed, inner's owner is the main window again.
    EXPECT_EQ(GetWindow(inner.Handle(), GW_OWNER), main.Handle()) << "the owner it was made with, once closed";
    // With both modal windows gone, the front goes to the main window.
    EXPECT_EQ(GetForegroundWindow(), main.Handle());
}

TEST(ListView, FilledSortedMultiSelectedAndReadBack) {
    TFormStyle style = DialogStyle("TZVListForm", "Task List");
    style.clientWidth = 400;
    style.clientHeight = 220;
    TForm form(nullptr, style);
    // MultiSelect allows several rows to be selected at once and RowSelect selects whole rows.
    auto& list = form.Add<TListView>("lstTasks", TPlace{8, 8, 384, 170}, TViewStyle::Report,
                                     TListView::MultiSelect | TListView::RowSelect);
    auto& close = form.Add<TButton>("comClose", TPlace{317, 188, 75, 23}, "Close");
    close.ModalResult = mrOk;
    list.AddColumn("Task Name", 200);
    list.AddColumn("Runs", 80);
    struct Row {
        const char* name;
        const char* runs;
    };
    // Runs are given as text, and 9, 10 and 100 are chosen so that sorting by value and sorting as
    // text give different orders.
    for (Row r : {Row{"Weekly report", "10"}, Row{"backup", "9"}, Row{"Archive", "100"}, Row{"Cleanup", "0"}})
        list.AddItem(r.name, {r.runs}, -1, 0);
    // With SortOnColumnClick a header click sorts on that column and a second click on the same
    // column reverses it; OnColumnClick still fires, and the driver waits on its count.
    list.SortOnColumnClick = true;
    int columnClicks = 0;
    list.OnColumnClick = [&](int) { ++columnClicks; };

    // Keeps only the first column of each row, since the order checks compare task names.
    auto names = [](const std::vector<TStrings>& rows) {
        TStrings n;
        for (auto& r : rows)
            n.push_back(r.at(0));
        return n;
    };
    std::vector<int> selectedSeen;
    DriverThread driver([&] {
        HWND hwnd = ui::FindForm("TZVListForm", "Task List");
        ASSERT_TRUE(hwnd);
        HWND lst = ui::FindControl(hwnd, "lstTasks");
        ASSERT_EQ(ui::ListViewCount(lst), 4);
        EXPECT_EQ(ui::ListViewColumnCount(lst), 2);

        ui::ClickListViewColumn(lst, 0);
        ASSERT_TRUE(ui::WaitUntil([&] { return columnClicks == 1; }));
        // Ascending and case-insensitive: "backup" falls between "Archive" and "Cleanup" instead
        // of after every capitalised name.
        EXPECT_EQ(names(ui::ListViewRows(lst)), (TStrings{"Archive", "backup", "Cleanup", "Weekly report"}))
            << "case does not matter";
        ui::ClickListViewColumn(lst, 0);
        ASSERT_TRUE(ui::WaitUntil([&] { return columnClicks == 2; }));
        EXPECT_EQ(names(ui::ListViewRows(lst)), (TStrings{"Weekly report", "Cleanup", "backup", "Archive"}));
        // Sorting on Runs compares numbers: 0, 9, 10, 100 gives Cleanup, backup, Weekly report,
        // Archive, where text order would have put "100" before "9".
        ui::ClickListViewColumn(lst, 1);
        ASSERT_TRUE(ui::WaitUntil([&] { return columnClicks == 3; }));
        auto rows = ui::ListViewRows(lst);
        EXPECT_EQ(names(rows), (TStrings{"Cleanup", "backup", "Weekly report", "Archive"})) << "numbers by value";
        EXPECT_EQ(rows.at(3), (TStrings{"Archive", "100"})) << "sub-items travel with their rows";

        ui::ClickListViewItem(lst, 1);
        ASSERT_TRUE(ui::WaitUntil([&] { return ui::ListViewSelected(lst) == std::vector<int>{1}; }));
        // The true argument adds row 3 to the selection instead of replacing it, which the
        // expected {1, 3} shows.
        ui::ClickListViewItem(lst, 3, true);
        EXPECT_TRUE(ui::WaitUntil([&] { return ui::ListViewSelected(lst) == std::vector<int>{1, 3}; }));
        selectedSeen = ui::ListViewSelected(lst);
        ui::Click(ui::FindControl(hwnd, "comClose"));
        EXPECT_TRUE(ui::WaitUntilClosed(hwnd));
    });
    EXPECT_EQ(ShowModalAtMost(form), mrOk);
    driver.Join();
    EXPECT_EQ(selectedSeen, (std::vector<int>{1, 3}));
    // The indices refer to the sorted order, as does ItemText(1), which is "backup" (runs 9) on
    // the form's side too.
    EXPECT_EQ(list.SelectedIndices(), (std::vector<int>{1, 3}));
    EXPECT_EQ(list.ItemText(1), "backup");
}

TEST(ListView, CheckBoxesAndDataSurviveSorting) {
    TForm form(nullptr, DialogStyle("TZVCheckList", "Steps"));
    auto& list = form.Add<TListView>("lstSteps", TPlace{8, 8, 280, 100}, TViewStyle::Report, TListView::CheckBoxes);
    list.AddColumn("Step", 250);
    std::vector<std::pair<int, bool>> changes;
    list.OnCheck = [&](int index, bool checked) { changes.emplace_back(index, checked); };
    // The last argument is each row's data, kept apart from its text: c has 3, a has 1, b has 2.
    list.AddItem("c", {}, -1, 3);
    list.AddItem("a", {}, -1, 1);
    list.AddItem("b", {}, -1, 2);
    // Checking row 1 ("a") from code fires OnCheck once, with (1, true).
    list.SetChecked(1, true);
    EXPECT_EQ(changes, (std::vector<std::pair<int, bool>>{{1, true}}));
    // After sorting, a, b and c stand at 0, 1 and 2: the check moves with "a" to row 0, "c" at row
    // 2 stays unchecked, and data 3 is found at row 2.
    list.SortByColumn(0);
    EXPECT_EQ(list.ItemText(0), "a");
    EXPECT_TRUE(list.Checked(0));
    EXPECT_FALSE(list.Checked(2));
    EXPECT_EQ(list.ItemData(0), 1);
    EXPECT_EQ(list.FindData(3), 2);
    EXPECT_EQ(changes.size(), 1u) << "sorting is no user change";
}

TEST(ListView, LabelEditIsCheckedByOnEditedBeforeItStands) {
    TForm form(nullptr, DialogStyle("TZVRenameForm", "Rename"));
    auto& list = form.Add<TListView>("lstTasks", TPlace{8, 8, 280, 70}, TViewStyle::Report, TListView::EditLabels);
    form.Add<TButton>("comOK", TPlace{215, 88, 75, 23}, "OK").ModalResult = mrOk;
    form.SetDefaultButton(&form.Control<TButton>("comOK"));
    list.AddColumn("Task Name", 250);
    list.AddItem("Old name");
    list.AddItem("Other");
    // OnEdited may refuse the new label or change it: "Other" would duplicate the second row and
    // is refused, any other text is stored with "Renamed: " in front.
    list.OnEdited = [](int, std::string& text, bool& accept) {
        if (text == "Other")
            accept = false; // names are unique
        else
            text = "Renamed: " + text;
    };
    DriverThread driver([&] {
        HWND hwnd = ui::FindForm("TZVRenameForm", "Rename");
        ASSERT_TRUE(hwnd);
        HWND lst = ui::FindControl(hwnd, "lstTasks");
        // "Other" is refused and row 0 keeps "Old name"; "New" is then accepted as "Renamed: New".
        for (const char* typed : {"Other", "New"}) {
            // With wParam 0 the list opens its label editor on row 0 and returns the editor's
            // window, which closes again when Enter ends the edit.
            HWND edit = reinterpret_cast<HWND>(SendMessageA(lst, LVM_EDITLABELA, 0, 0));
            ASSERT_TRUE(edit);
            ui::SetText(edit, typed);
            ui::PressKeyIn(edit, VK_RETURN);
            EXPECT_TRUE(ui::WaitUntil([&] { return !IsWindow(edit); })) << typed;
        }
        // Enter while the label editor is open ends the edit only; the default OK button set above
        // is not pressed.
        EXPECT_TRUE(ui::IsVisible(hwnd)) << "Enter in the label editor is no default-button press";
        EXPECT_EQ(ui::ListViewRows(lst).at(0).at(0), "Renamed: New");
        // Only now, with no editor open, Enter presses the default button and closes the form with
        // mrOk.
        ui::PressKey(hwnd, VK_RETURN);
        EXPECT_TRUE(ui::WaitUntilClosed(hwnd));
    });
    EXPECT_EQ(ShowModalAtMost(form), mrOk);
    driver.Join();
    EXPECT_EQ(list.ItemText(0), "Renamed: New");
}

// The answers a list gives to "the next selected item after i": its own, or none at all (a list
// that has stopped answering gives 0 to every message).
LRESULT CALLBACK NextItemAnswer(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam, UINT_PTR, DWORD_PTR mute) {
    // With reference data 1 every LVM_GETNEXTITEM is answered with 0; with 0 the message passes
    // through unchanged.
    if (msg == LVM_GETNEXTITEM && mute)
        return 0;
    return DefSubclassProc(hwnd, msg, wParam, lParam);
}

TEST(ListView, TheSelectedRowsAreReadOnceEvenFromAListThatDoesNotAnswer) {
    TForm form(nullptr, DialogStyle("TZVSelectList", "Tasks"));
    auto& list = form.Add<TListView>("lstTasks", TPlace{8, 8, 280, 100}, TViewStyle::Report, TListView::MultiSelect);
    list.AddColumn("Task", 250);
    for (const char* name : {"a", "b", "c", "d"})
        list.AddItem(name, {}, -1, 0);
    list.SetSelected(1, true);
    list.SetSelected(3, true);
    // Reference data 0 passes everything through, so the selection reads back as the rows set
    // above.
    ASSERT_TRUE(SetWindowSubclass(list.Handle(), NextItemAnswer, 1, 0));
    EXPECT_EQ(list.SelectedIndices(), (std::vector<int>{1, 3}));
    // Before, the read asked for ever: row 0, then row 0 again.
    ASSERT_TRUE(SetWindowSubclass(list.Handle(), NextItemAnswer, 1, 1));
    // Installing the same subclass again replaces its reference data with 1; every answer is then
    // row 0, and the read must stop once the answer does not move past the last row, giving {0}.
    EXPECT_EQ(list.SelectedIndices(), (std::vector<int>{0}));
    RemoveWindowSubclass(list.Handle(), NextItemAnswer, 1);
}

TEST(Menu, PickedItemRunsItsHandlerAndHiddenOrDisabledItemsCannotBePicked) {
    TFormStyle style = DialogStyle("TZVMenuForm", "Menu Test");
    style.borderStyle = TBorderStyle::Sizeable;
    TForm form(nullptr, style);
    TMainMenu menu;
    int opened = 0, filePopped = 0;
    // The File item has a handler of its own, which runs when its sub-menu is opened.
    auto& file = menu.Add("mnuFile", "&File", [&] { ++filePopped; });
    auto& open = file.Add("itmOpen", "&Open...", [&] { ++opened; });
    open.SetShortCut("Ctrl+O");
    int refreshed = 0;
    file.Add("itmRefresh", "&Refresh", [&] { ++refreshed; }).SetShortCut("F5");
    auto& secret = file.Add("itmSecret", "&Secret", [&] { ADD_FAILURE() << "hidden item ran"; });
    secret.SetVisible(false);
    auto& print = file.Add("itmPrint", "&Print", [&] { ADD_FAILURE() << "disabled item ran"; });
    print.SetEnabled(false);
    file.Add("sep", "-");
    file.Add("itmExit", "E&xit", [&] { form.SetModalResult(mrOk); });
    auto& view = menu.Add("mnuView", "&View");
    auto& report = view.Add("itmReport", "&Report");
    auto& icons = view.Add("itmIcons", "&Icons");
    report.SetRadioGroup(1);
    icons.SetRadioGroup(1);
    report.SetChecked(true);
    // Both items are in radio group 1, so checking Icons clears Report.
    icons.SetChecked(true);
    EXPECT_FALSE(report.Checked()) << "radio items exclude each other";
    menu.AttachTo(form);
    // The caption is changed after AttachTo, and the driver must find only the new one.
    open.SetCaption("&Open Task...");

    DriverThread driver([&] {
        HWND hwnd = ui::FindForm("TZVMenuForm", "Menu Test");
        ASSERT_TRUE(hwnd);
        EXPECT_TRUE(ui::PickMenuItem(hwnd, "File|Open Task..."));
        EXPECT_TRUE(ui::WaitUntil([&] { return opened == 1; }));
        // Hidden and disabled items cannot be picked, so neither handler, each of which fails the
        // test, may run.
        EXPECT_FALSE(ui::PickMenuItem(hwnd, "File|Secret"));
        EXPECT_FALSE(ui::PickMenuItem(hwnd, "File|Print"));
        EXPECT_FALSE(ui::PickMenuItem(hwnd, "File|Open..."))
            << "the old caption is gone";
        ui::PressKeyIn(hwnd, VK_F5);
        EXPECT_TRUE(ui::WaitUntil([&] { return refreshed == 1; })) << "the shortcut runs the item";
        // Paths match with or without the ampersands of the captions.
        EXPECT_TRUE(ui::PickMenuItem(hwnd, "&File|E&xit"));
        EXPECT_TRUE(ui::WaitUntilClosed(hwnd));
    });
    EXPECT_EQ(ShowModalAtMost(form), mrOk);
    driver.Join();
    EXPECT_EQ(opened, 1);
    EXPECT_GE(filePopped, 1) << "opening the sub-menu ran the File item's handler";
}

TEST(Menu, PopupMenuItemChosenWithTheKeyboardSkipsHiddenItems) {
    TForm form(nullptr, DialogStyle("TZVPopupForm", "Popup Test"));
    form.Show();
    TPopupMenu popup;
    std::string ran;
    popup.Add("itmRun", "&Run Now", [&] { ran = "run"; });
    popup.Add("itmStop", "&Stop", [&] { ran = "stop"; }).SetVisible(false);
    popup.Add("sep", "-");
    popup.Add("itmProperties", "&Properties", [&] { ran = "properties"; }).SetDefault(true);
    int popped = 0;
    popup.OnPopup = [&] { ++popped; };
    // The driver chooses item 1 from the keyboard; because Stop is hidden, that choice must land
    // on Properties.
    DriverThread driver([&] { EXPECT_TRUE(ui::ChoosePopupMenuItem(form.Handle(), 1)); });
    RECT r{};
    GetWindowRect(form.Handle(), &r);
    // Popup blocks until the menu closes and returns the chosen item, whose handler has run by
    // then.
    TMenuItem* chosen = popup.Popup(r.left + 20, r.top + 40, form.Handle());
    driver.Join();
    EXPECT_EQ(popped, 1);
    ASSERT_TRUE(chosen);
    EXPECT_EQ(chosen->Name(), "itmProperties");
    EXPECT_EQ(ran, "properties");
}

// A program sets its menu's items again while the menu is open (the tray menu's check, each time
// a task starts and ends): the open menu keeps its items where it drew them, so the light still
// moves with the keys, and a click on an item chooses it (one enabled meanwhile too).
TEST(Menu, AnOpenPopupMenuKeepsItsItemsInPlaceWhenTheyAreSetAgain) {
    TForm form(nullptr, DialogStyle("TZVPopupAgainForm", "Popup Again"));
    form.Show();
    TPopupMenu popup;
    std::string ran;
    TMenuItem& run = popup.Add("itmRun", "&Run Now", [&] { ran = "run"; });
    TMenuItem& enable = popup.Add("itmEnable", "&Enable", [&] { ran = "enable"; });
    enable.SetChecked(true);
    TMenuItem& properties = popup.Add("itmProperties", "&Properties", [&] { ran = "properties"; });
    properties.SetEnabled(false);
    // Reads where the open menu has drawn each of its three items, in screen coordinates.
    const auto places = [&] {
        std::vector<RECT> places(3);
        for (int i = 0; i < 3; ++i)
            GetMenuItemRect(nullptr, popup.Handle(), i, &places[i]);
        return places;
    };
    std::vector<RECT> before, after;
    // Written on the menu's thread and read by the driver, so both sides use interlocked calls.
    volatile LONG set = 0;
    // On the menu's own thread, through its message loop, once the menu shows.
    TTimer setAgain(50);
    // The timer keeps firing until the popup is open, then turns itself off so the items are set
    // again only once.
    setAgain.OnTimer = [&] {
        if (!ui::OpenPopupMenu())
            return;
        setAgain.SetEnabled(false);
        before = places();
        // Setting the state an item already has comes first, then real changes to Enable and
        // Properties; the places before and after must be equal.
        enable.SetChecked(true); // as it was
        run.SetEnabled(true);    // as it was
        enable.SetChecked(false);
        properties.SetEnabled(true);
        after = places();
        InterlockedExchange(&set, 1);
    };
    setAgain.SetEnabled(true);
    DriverThread driver([&] {
        ASSERT_TRUE(ui::WaitUntil([&] { return InterlockedCompareExchange(&set, 0, 0) == 1; }));
        // The click goes to where Properties was drawn before it was enabled; it must still choose
        // Properties.
        const RECT item = before[2];
        EXPECT_TRUE(ui::ClickAtScreen({(item.left + item.right) / 2, (item.top + item.bottom) / 2}));
        // If the click did not close the menu within five seconds, Esc closes it so Popup returns
        // and the test can report.
        if (!ui::WaitUntil([] { return ui::OpenPopupMenu() == nullptr; }, 5000))
            ui::PressKeyIn(form.Handle(), VK_ESCAPE);
    });
    RECT r{};
    GetWindowRect(form.Handle(), &r);
    TMenuItem* chosen = popup.Popup(r.left + 20, r.top + 40, form.Handle());
    ASSERT_TRUE(driver.Join());
    ASSERT_EQ(after.size(), 3u);
    for (int i = 0; i < 3; ++i) {
        EXPECT_FALSE(IsRectEmpty(&before[i])) << i;
        EXPECT_TRUE(EqualRect(&before[i], &after[i])) << "item " << i << " lost its place";
    }
    EXPECT_EQ(chosen ? chosen->Name() : "", "itmProperties");
    EXPECT_EQ(ran, "properties");
    EXPECT_FALSE(enable.Checked());
    // The menu's own item states, read by position, must show the changes made while it was open.
    EXPECT_EQ(GetMenuState(popup.Handle(), 1, MF_BYPOSITION) & MF_CHECKED, 0u) << "the check shows as set";
    EXPECT_EQ(GetMenuState(popup.Handle(), 2, MF_BYPOSITION) & MF_GRAYED, 0u) << "the item shows as set";
}

TEST(ModalForm, FocusReturnsToTheLastControlWhenShownAgainAndTopmostStaysOnTop) {
    TFormStyle style = DialogStyle("TZVAgainDialog", "Shown Twice");
    // alwaysOnTop gives the window WS_EX_TOPMOST, checked once the form exists.
    style.alwaysOnTop = true;
    TForm form(nullptr, style);
    BuildControls(form, {
                            {TControlKind::Edit, "edtFirst", 10, 10, 280, 21},
                            {TControlKind::Edit, "edtSecond", 10, 40, 280, 21},
                            {TControlKind::Button, "comOK", 215, 80, 75, 23, "OK", coDefault, mrOk},
                        });
    EXPECT_TRUE(GetWindowLongA(form.Handle(), GWL_EXSTYLE) & WS_EX_TOPMOST);
    // First showing: focus starts in edtFirst and Tab moves it on; second showing: it must begin
    // in edtSecond, the control focused when the form last closed.
    for (const char* expected : {"edtFirst", "edtSecond"}) {
        DriverThread driver([&] {
            HWND hwnd = ui::FindForm("TZVAgainDialog", "Shown Twice");
            ASSERT_TRUE(hwnd);
            HWND want = ui::FindControl(hwnd, expected);
            EXPECT_TRUE(ui::WaitUntil([&] { return ui::FocusedWindow(hwnd) == want; })) << expected;
            if (std::string(expected) == "edtFirst")
                ui::PressKey(hwnd, VK_TAB); // on to the second box, where the next showing begins
            ui::WaitUntil([&] { return ui::FocusedWindow(hwnd) == ui::FindControl(hwnd, "edtSecond"); });
            // Enter presses the default OK button although focus is in an edit.
            ui::PressKey(hwnd, VK_RETURN);
            EXPECT_TRUE(ui::WaitUntilClosed(hwnd));
        });
        EXPECT_EQ(ShowModalAtMost(form), mrOk);
    }
}

TEST(MessageBoxes, DriverReadsTheExactTextAndAnswersIt) {
    const std::string caption = "Remove all steps?";
    const std::string text = "Are you sure you want to destroy all the steps?";
    ui::MessageBoxInfo seen;
    DriverThread driver([&] {
        auto box = ui::FindMessageBox(caption);
        ASSERT_TRUE(box);
        seen = *box;
        EXPECT_TRUE(ui::AnswerMessageBox(*box, "No"));
    });
    // MB_DEFBUTTON2 makes "No" the default, which the driver must read back along with the text,
    // the buttons and the icon.
    int answer = forms::MessageBox(text, caption, MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2);
    driver.Join();
    EXPECT_EQ(answer, IDNO);
    EXPECT_EQ(seen.text, text);
    EXPECT_EQ(seen.buttons, (TStrings{"Yes", "No"}));
    EXPECT_EQ(seen.defaultButton, "No");
    EXPECT_EQ(seen.icon, static_cast<UINT>(MB_ICONQUESTION));
}

TEST(MessageBoxes, PostedMessageReachesTheHookWhileTheBoxIsOpen) {
    TForm form(nullptr, DialogStyle("TZVHookForm", "Hook Form"));
    PostedMessageProbe probe("Hook Box");
    DriverThread driver([&] {
        auto box = ui::FindMessageBox("Hook Box");
        ASSERT_TRUE(box);
        // The message is posted to the form while the box is open; the probe records whether the
        // box was still up when the hook saw it.
        PostMessageA(form.Handle(), PostedMessageProbe::ZVM_UPDATE, 0, 0);
        // The box is answered whether or not the hook fired in time, so the test cannot hang on
        // it; the outcome is checked after Join.
        ui::WaitUntil([&] { return probe.seenWhileOpen; }, 3000);
        EXPECT_TRUE(ui::AnswerMessageBox(*box, "OK"));
    });
    forms::MessageBox("Waiting for a posted message.", "Hook Box", MB_OK);
    driver.Join();
    EXPECT_TRUE(probe.seenWhileOpen);
}

TEST(CommonDialogs, OpenDialogReturnsTheChosenFileAndTheHookSeesMessagesMeanwhile) {
    TForm form(nullptr, DialogStyle("TZVDialogOwner", "Dialog Owner"));
    PostedMessageProbe probe("Choose Task File");
    const std::string file = std::string(ZV_TEST_WORK_DIR) + "\\chosen.zvt";
    // Creates the file empty and closes the handle at once, so the file exists for the open dialog
    // to accept.
    UniqueHandle(CreateFileA(file.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr)).reset();
    TOpenDialog dialog;
    dialog.Title = "Choose Task File";
    dialog.Filter = "Task files (*.zvt)|*.zvt|All files (*.*)|*.*";
    DriverThread driver([&] {
        HWND box = ui::FindForm("#32770", "Choose Task File");
        ASSERT_TRUE(box);
        PostMessageA(form.Handle(), PostedMessageProbe::ZVM_UPDATE, 0, 0);
        ui::WaitUntil([&] { return probe.seenWhileOpen; }, 3000);
        // The file name box (a combo box with an edit inside in the explorer style).
        HWND name = GetDlgItem(box, 0x47C);
        if (HWND edit = FindWindowExA(name, nullptr, "Edit", nullptr))
            name = edit;
        ASSERT_TRUE(name);
        ui::SetText(name, file);
        // Posting IDOK stands in for pressing the dialog's OK button.
        PostMessageA(box, WM_COMMAND, IDOK, 0);
        EXPECT_TRUE(ui::WaitUntilClosed(box));
    });
    bool chosen = dialog.Execute(form.Handle());
    driver.Join();
    EXPECT_TRUE(probe.seenWhileOpen);
    EXPECT_TRUE(chosen);
    // Compared without regard to case, since the dialog may hand back the path in another case
    // than was typed.
    EXPECT_EQ(_stricmp(dialog.FileName.c_str(), file.c_str()), 0) << dialog.FileName;
    EXPECT_EQ(dialog.Files.size(), 1u);
}

TEST(Printing, WithoutADefaultPrinterPrintingSaysSoAndPrintsNothing) {
    // Runs only where no default printer is set, since it checks the message for that case.
    if (!DefaultPrinterName().empty())
        GTEST_SKIP() << "a printer is installed here";
    Status printed = PrintText("Zentrova Task List", {"Report Generated On: now"});
    EXPECT_FALSE(printed.ok());
    EXPECT_EQ(printed.message(), "There is no default printer.");
}

// An icon drawn on a light and on a dark back shows its picture in its own colours and the
// back around it: the tray's green disc is green on either, its corners the back's colour.
TEST(Artwork, IconsKeepTheirColoursAndShowTheBackAroundThem) {
    for (COLORREF back : {RGB(240, 240, 240), RGB(20, 20, 40)}) {
        // A fresh icon for each back colour; the same icon has to hold its colours on both.
        const zv::UniqueIcon icon(zv::forms::CreatePictureIcon(zv::forms::TPicture::TrayEnabled, 16));
        ASSERT_TRUE(icon);
        const auto screen = zv::UniqueWindowDC::Get(nullptr);
        const zv::UniqueMemoryDC dc(CreateCompatibleDC(screen.get()));
        const zv::UniqueBitmap canvas(CreateCompatibleBitmap(screen.get(), 16, 16));
        const zv::UniqueBrush brush(CreateSolidBrush(back));
        COLORREF centre = 0, corner = 0;
        {
            // The canvas stays selected into the memory DC only while drawing and reading pixels.
            const zv::SelectedObject selected(dc.get(), canvas.get());
            RECT all{0, 0, 16, 16};
            FillRect(dc.get(), &all, brush.get());
            DrawIconEx(dc.get(), 0, 0, icon.get(), 16, 16, 0, nullptr, DI_NORMAL);
            // The centre pixel lies on the disc and the corner pixel outside it.
            centre = GetPixel(dc.get(), 8, 8);
            corner = GetPixel(dc.get(), 0, 0);
        }
        // The corner shows exactly the back colour, so nothing around the disc has been painted
        // over it.
        EXPECT_EQ(corner, back);
        // A high green and a low red part tell the disc's green on both backs.
        EXPECT_GT(GetGValue(centre), 120) << std::hex << centre; // the green of the disc
        EXPECT_LT(GetRValue(centre), 100) << std::hex << centre;
    }
}

// A window shown straight into another state (the placement of a window left maximised, a
// start asked minimised) gets no WM_SHOWWINDOW from the system: the form hears of its showing
// all the same, once per showing, and of its hiding.
TEST(Form, ItsShowingIsHeardOnceWhateverStateItOpensIn) {
    for (const UINT command : {SW_SHOWNORMAL, SW_SHOWMAXIMIZED, SW_SHOWMINIMIZED, SW_SHOWMINNOACTIVE}) {
        TFormStyle style = DialogStyle("TZVShownDialog", "Shown In A State");
        style.borderStyle = TBorderStyle::Sizeable;
        TForm form(nullptr, style);
        int shows = 0, hides = 0;
        form.OnShow = [&] { ++shows; };
        form.OnHide = [&] { ++hides; };
        WINDOWPLACEMENT placement{};
        placement.length = sizeof placement;
        ASSERT_TRUE(GetWindowPlacement(form.Handle(), &placement));
        // Setting the placement with this command, then calling Show, must together raise OnShow
        // exactly once.
        placement.showCmd = command;
        ASSERT_TRUE(SetWindowPlacement(form.Handle(), &placement));
        form.Show(); // as a program does after placing its window
        EXPECT_EQ(shows, 1) << "show command " << command;
        form.Hide();
        EXPECT_EQ(hides, 1) << "show command " << command;
        // Showing straight through ShowWindow, not through the form's Show, is heard as a second
        // showing.
        ShowWindow(form.Handle(), static_cast<int>(command));
        EXPECT_EQ(shows, 2) << "shown again with " << command;
    }
}

// A right click on a panel, or on a control that lies on one, reaches the form as the form's own
// context menu request: OnMessage sees it first, as it sees one from a control on the form itself.
TEST(Form, AContextMenuRequestFromAPanelOrItsControlsReachesOnMessage) {
    TForm form(nullptr, DialogStyle("TZVPanelMenu", "Panel Menu"));
    auto& panel = form.Add<TPanel>("pnlOptions", TPlace{10, 10, 200, 80});
    // The check box is placed on the panel, while chkOther sits on the form itself.
    auto& box = form.Add<TCheckBox>("chkOption", TPlace{10, 10, 120, 20, &panel}, "Option");
    auto& onForm = form.Add<TCheckBox>("chkOther", TPlace{10, 95, 120, 20}, "Other");
    std::vector<HWND> heard;
    form.OnMessage = [&](UINT msg, WPARAM wParam, LPARAM, LRESULT& result) {
        if (msg != WM_CONTEXTMENU)
            return false;
        // wParam is the window that was right-clicked, which lets the test tell the three requests
        // apart.
        heard.push_back(reinterpret_cast<HWND>(wParam));
        result = 0;
        return true;
    };
    for (HWND clicked : {box.Handle(), panel.Handle(), onForm.Handle()})
        SendMessageA(clicked, WM_RBUTTONUP, 0, MAKELPARAM(4, 4));
    EXPECT_EQ(heard, (std::vector<HWND>{box.Handle(), panel.Handle(), onForm.Handle()}));
}

// The rows of a virtual list come from the program in the list's own notification: a text fits
// the buffer the list gives, cut to it, and nothing is written past its end.
TEST(ListView, AVirtualRowsTextIsCutToTheListsBufferAndNeverWrittenPastIt) {
    TForm form(nullptr, DialogStyle("TZVVirtualList", "Tasks"));
    // OwnerData makes the list virtual: it keeps no texts and asks OnItemText for each one it
    // shows.
    auto& list = form.Add<TListView>("lstTasks", TPlace{8, 8, 280, 100}, TViewStyle::Report, TListView::OwnerData);
    list.AddColumn("Task", 250);
    list.OnItemText = [](int, int) { return std::string("Copy the monthly figures"); };
    list.SetVirtualCount(1);
    struct Case {
        int room; // characters the list's buffer holds, the terminating zero included
        std::wstring shown;
    };
    // With room for 1, only the terminating zero fits and nothing shows; 2 gives "C"; 9 gives the
    // eight characters "Copy the"; 64 holds all 24.
    for (const Case& c : {Case{1, L""}, Case{2, L"C"}, Case{9, L"Copy the"}, Case{64, L"Copy the monthly figures"}}) {
        // Filled with '#' past any room given, so any write past the buffer's end shows up in the
        // second check.
        std::wstring buffer(70, L'#');
        NMLVDISPINFOW info{};
        info.hdr.hwndFrom = list.Handle();
        info.hdr.idFrom = static_cast<UINT_PTR>(GetDlgCtrlID(list.Handle()));
        info.hdr.code = LVN_GETDISPINFOW;
        info.item.mask = LVIF_TEXT;
        info.item.iItem = 0;
        info.item.pszText = buffer.data();
        info.item.cchTextMax = c.room;
        // The notification is built and sent to the form as the list would send it, so the form
        // answers from OnItemText into the given buffer.
        SendMessageW(form.Handle(), WM_NOTIFY, info.hdr.idFrom, reinterpret_cast<LPARAM>(&info));
        EXPECT_EQ(std::wstring(buffer.c_str()), c.shown) << c.room;
        // Every character from index room onward must still be '#'.
        EXPECT_EQ(buffer.substr(static_cast<size_t>(c.room)), std::wstring(70 - static_cast<size_t>(c.room), L'#'))
            << "written past a buffer of " << c.room;
    }
}
