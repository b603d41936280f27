// Window tests of the keystroke and field menus, the variable and constant picker and the sound
// preview of the step parameter dialog.
#include <windows.h>

#include <gtest/gtest.h>

#include <mmsystem.h>

#include <filesystem>

#include "base/fileio.h"
#include "forms/buttons_win32.h"
#include "forms/edits_win32.h"
#include "stepeditor/commandtexts.h"
#include "stepeditor/selectvar_win32.h"
#include "stepeditor/soundpreview_win32.h"
#include "stepeditor/stepmenus_win32.h"
#include "taskmodel/constants.h"
#include "testsupport/formdriver_win32.h"
#include "uidriver/driver_win32.h"

namespace zv {
namespace {

using forms::TPlace;
using forms::testing::DriverThread;
using forms::testing::ScreenshotPath;

// The dialog's controls the menus write into, and the menus over them.
class MenuDialog : public ::testing::Test {
protected:
    // Builds a 420 by 200 form holding the four text controls and the Insert button under the
    // names the menus write into, then gives the menus their callbacks. StepType reads the
    // fixture's stepType on each call, so a test switches pages by assigning it. Pick records each
    // request in picks and answers with pickAnswer.
    MenuDialog() {
        forms::TFormStyle style;
        style.className = "TestStepMenus";
        style.caption = "Step menus test";
        style.clientWidth = 420;
        style.clientHeight = 200;
        form = std::make_unique<forms::TForm>(nullptr, style);
        keys = &form->Add<forms::TEdit>("edtKeystrokes", TPlace{8, 8, 300, 21});
        paste = &form->Add<forms::TMemo>("memPasteKeystrokes", TPlace{8, 36, 300, 60});
        initial = &form->Add<forms::TEdit>("edtInitialValue", TPlace{8, 104, 300, 21});
        newValue = &form->Add<forms::TEdit>("edtNewValue", TPlace{8, 132, 300, 21});
        insert = &form->Add<forms::TButton>("comInsert", TPlace{316, 8, 90, 25}, "&Insert   ");
        menus = std::make_unique<StepFieldMenus>(*form);
        menus->StepType = [this] { return stepType; };
        // COUNT is listed twice so that a test can see the names reach the picker exactly as
        // given, duplicates included.
        menus->GetVariableNames = [] { return TStrings{"COUNT", "COUNT", "NAME"}; };
        menus->GetConstantNames = [] { return TStrings{"PATH"}; };
        menus->Pick = [this](PickerKind kind, const TStrings& names) {
            picks.push_back({kind, names});
            return pickAnswer;
        };
    }

    // Gathers the captions of the menu's visible direct items in order, skipping hidden ones, so
    // after popFieldsPopup the list is what that page shows; submenu items are not descended into.
    std::vector<std::string> Captions(const forms::TMenuItem& menu) {
        std::vector<std::string> out;
        for (const auto& item : menu.Items())
            if (item->Visible())
                out.push_back(item->Caption());
        return out;
    }

    std::unique_ptr<forms::TForm> form;
    forms::TEdit* keys = nullptr;
    forms::TMemo* paste = nullptr;
    forms::TEdit* initial = nullptr;
    forms::TEdit* newValue = nullptr;
    forms::TButton* insert = nullptr;
    std::unique_ptr<StepFieldMenus> menus;
    int stepType = 8; // SEND
    // Each Pick call in order: the picker kind asked for and the names it was offered.
    std::vector<std::pair<PickerKind, TStrings>> picks;
    // What Pick answers; when empty the picker counts as cancelled and the tests expect the field
    // to keep its text.
    std::optional<std::string> pickAnswer;
};

// The keystroke menu has 24 visible top items: ALT at 0, Break at 20, and the last three opening
// submenus; Function Keys holds 12 items ending in F12. Before any popup the field menu shows all
// eight of its items.
TEST_F(MenuDialog, MenusHoldTheItemsWithTheirSubmenus) {
    const auto top = Captions(menus->popMenuBar);
    ASSERT_EQ(top.size(), 24u);
    EXPECT_EQ(top.front(), "ALT");
    EXPECT_EQ(top[20], "Break");
    EXPECT_EQ((std::vector<std::string>(top.begin() + 21, top.end())),
              (std::vector<std::string>{"Function Keys", "Arrow Keys", "Quick Press"}));
    const auto& functionKeys = *menus->popMenuBar.Items()[21];
    ASSERT_EQ(functionKeys.Items().size(), 12u);
    EXPECT_EQ(functionKeys.Items()[11]->Caption(), "F12");
    EXPECT_EQ(Captions(*menus->popMenuBar.Items()[23]),
              (std::vector<std::string>{"Quick ALT", "Quick CTRL", "Quick SHIFT"}));
    EXPECT_EQ(Captions(menus->popFields),
              (std::vector<std::string>{"Short Date", "Long Date", "Time (12 hour format)", "Time (24 hour format)",
                                        "Custom DateTime", "Delay", "Variable", "Constant"}));
}

// popFieldsPopup hides the tail of the field menu by the page that StepType reports: SEND (8)
// keeps Delay, Variable and Constant, 67 drops only Delay, and 62, 63 and 64 keep just the five
// date and time items.
TEST_F(MenuDialog, FieldMenuShowsItsOptionalItemsByPage) {
    struct Case {
        int type;
        std::vector<std::string> lastItems; // after "Custom DateTime"
    };
    const Case cases[] = {
        {8, {"Delay", "Variable", "Constant"}}, {67, {"Variable", "Constant"}}, {62, {}}, {63, {}}, {64, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        stepType = c.type;
        menus->popFieldsPopup();
        auto shown = Captions(menus->popFields);
        // On every page listed the five date and time items stay visible, so index 4 is Custom
        // DateTime in each case.
        ASSERT_GE(shown.size(), 5u);
        EXPECT_EQ(shown[4], "Custom DateTime");
        EXPECT_EQ(std::vector<std::string>(shown.begin() + 5, shown.end()), c.lastItems);
    }
}

TEST_F(MenuDialog, TokensGoIntoThePagesFields) {
    form->Show();
    // SEND: at the caret, which stays behind the token; a selection is replaced.
    keys->SetText("abcd");
    // An empty selection at 2 puts the caret between b and c, so the Enter token ~ lands there:
    // abcd becomes ab~cd, and the caret ends at 3, just after the token.
    SendMessageA(keys->Handle(), EM_SETSEL, 2, 2);
    menus->InsertKeystrokes("Enter");
    EXPECT_EQ(keys->Text(), "ab~cd");
    DWORD start = 0, end = 0;
    // EM_GETSEL writes the selection's start and end through the pointers passed in wParam and
    // lParam.
    SendMessageA(keys->Handle(), EM_GETSEL, reinterpret_cast<WPARAM>(&start), reinterpret_cast<LPARAM>(&end));
    EXPECT_EQ(start, 3u);
    EXPECT_EQ(end, 3u);
    EXPECT_TRUE(keys->Focused());
    // Selecting 1 to 4 in ab~cd covers b~c, which {F5} replaces, giving a{F5}d.
    SendMessageA(keys->Handle(), EM_SETSEL, 1, 4);
    menus->InsertKeystrokes("F5");
    EXPECT_EQ(keys->Text(), "a{F5}d");
    // The caret was left after {F5}, so the custom date token goes in before d.
    menus->InsertKeystrokes("Custom DateTime");
    EXPECT_EQ(keys->Text(), "a{F5}{FORMATDATETIME \"MMDDYY HH:MM\"}d");

    // PASTEKEYS: the memo.
    stepType = 67;
    paste->SetText("x");
    SendMessageA(paste->Handle(), EM_SETSEL, 1, 1);
    // On page 67 the token goes into the memo at its caret, after x.
    menus->InsertKeystrokes("Long Date");
    EXPECT_EQ(paste->Text(), "x{LONGDATE}");

    // The variable page: the whole value, of the initial value for CREATEVAR only.
    stepType = 63;
    // On page 63 the token replaces the whole text of the new value rather than going in at a
    // caret: old value becomes {SHORTDATE}.
    newValue->SetText("old value");
    menus->InsertKeystrokes("Short Date");
    EXPECT_EQ(newValue->Text(), "{SHORTDATE}");
    // Page 62 writes into the initial value and leaves the new value as page 63 left it.
    stepType = 62;
    initial->SetText("old");
    menus->InsertKeystrokes("Time (24 hour format)");
    EXPECT_EQ(initial->Text(), "{TIME24}");
    EXPECT_EQ(newValue->Text(), "{SHORTDATE}");

    // A caption of no item, and a page without a token field, change nothing.
    stepType = 8;
    // An unknown caption, lowercase alt (captions match with case) and ALT on page 5, which has no
    // token field, all leave the SEND field as it was.
    const std::string before = keys->Text();
    menus->InsertKeystrokes("Nothing Like It");
    menus->InsertKeystrokes("alt");
    stepType = 5;
    menus->InsertKeystrokes("ALT");
    EXPECT_EQ(keys->Text(), before);
}

// With pickAnswer empty, Pick is still asked once, with the variable names as given, but the
// initial value keeps its text.
TEST_F(MenuDialog, PickersGiveVariableAndConstantTokensAndCancelChangesNothing) {
    stepType = 62;
    initial->SetText("kept");
    pickAnswer.reset();
    menus->InsertKeystrokes("Variable");
    EXPECT_EQ(initial->Text(), "kept");
    ASSERT_EQ(picks.size(), 1u);
    EXPECT_EQ(picks[0].first, PickerKind::Variable);
    EXPECT_EQ(picks[0].second, (TStrings{"COUNT", "COUNT", "NAME"}));

    // A chosen name becomes {VAR name}. An empty answer still counts as a choice and gives {CONST
    // } with its space, replacing the whole field on page 62.
    pickAnswer = "COUNT";
    menus->InsertKeystrokes("Variable");
    EXPECT_EQ(initial->Text(), "{VAR COUNT}");
    pickAnswer = "";
    menus->InsertKeystrokes("Constant");
    EXPECT_EQ(initial->Text(), "{CONST }");
    EXPECT_EQ(picks.back().first, PickerKind::Constant);
    EXPECT_EQ(picks.back().second, TStrings{"PATH"});
}

// For a form rectangle starting at 100,50 and a button from 316,8 to 406,33, which is 25 high, the
// menu opens at x 421 and y 109, each expression spelling out the offsets the function applies.
TEST(StepMenuPlace, MenuOpensJustBelowTheButton) {
    const POINT at = PopupFieldsPoint(RECT{100, 50, 533, 342}, RECT{316, 8, 406, 33});
    EXPECT_EQ(at.x, 100 + 316 + 5);
    EXPECT_EQ(at.y, 50 + 8 + 2 * 25 + 1);
}

// The menus as a person sees and uses them: opened from the button, an item chosen with the keyboard.
TEST_F(MenuDialog, OpenMenusAreChosenFromAsAPersonWould) {
    form->Show();
    // Active first, so that the menu's owner is not raised over the open menu.
    SetForegroundWindow(form->Handle());
    // Lets the showing and the activation finish before any menu opens.
    forms::Application().ProcessMessages();
    keys->SetText("");
    bool shotBar = false, shotFields = false;
    // The dialog with every open menu window on it.
    const auto shoot = [this](const std::string& name) {
        RECT area{};
        GetWindowRect(form->Handle(), &area);
        bool open = uidriver::WaitUntil([] { return FindWindowA("#32768", nullptr) != nullptr; });
        for (HWND menu = FindWindowA("#32768", nullptr); menu; menu = FindWindowExA(nullptr, menu, "#32768", nullptr)) {
            RECT r{};
            if (IsWindowVisible(menu) && GetWindowRect(menu, &r)) {
                open = uidriver::WaitUntilDrawn(menu) && open;
                UnionRect(&area, &area, &r);
            }
        }
        return open && uidriver::SaveScreenArea(area, ScreenshotPath(name)).ok();
    };
    {
        // The driver presses keys from its own thread while PopupFieldsMenu runs on the test
        // thread; Join then waits for the driver to finish.
        DriverThread driver([&] {
            if (!FindWindowA("#32768", nullptr))
                uidriver::WaitUntil([] { return FindWindowA("#32768", nullptr) != nullptr; });
            // "Function Keys", its submenu opened, then "F5".
            for (int i = 0; i < 22; ++i)
                uidriver::PressKeyIn(form->Handle(), VK_DOWN);
            uidriver::PressKeyIn(form->Handle(), VK_RIGHT);
            shotBar = shoot("stepeditor_keystroke_menu.png");
            for (int i = 0; i < 4; ++i)
                uidriver::PressKeyIn(form->Handle(), VK_DOWN);
            uidriver::PressKeyIn(form->Handle(), VK_RETURN);
        });
        // The keystroke menu is opened from the Insert button, so the chosen token goes into the
        // SEND field at its caret.
        menus->PopupFieldsMenu(*insert, menus->popMenuBar);
        driver.Join();
    }
    EXPECT_TRUE(shotBar);
    EXPECT_EQ(keys->Text(), "{F5}");
    {
        DriverThread driver([&] {
            shotFields = shoot("stepeditor_field_menu.png");
            uidriver::ChoosePopupMenuItem(form->Handle(), 5); // "Delay"
        });
        menus->PopupFieldsMenu(*insert, menus->popFields);
        driver.Join();
    }
    EXPECT_TRUE(shotFields);
    // Delay goes in after {F5}, where the caret was left, as {DELAY 500}.
    EXPECT_EQ(keys->Text(), "{F5}{DELAY 500}");

    // A right click on the button opens its menu at the pointer; elsewhere it is not the menus'.
    EXPECT_FALSE(menus->ContextMenu(reinterpret_cast<WPARAM>(keys->Handle()), MAKELPARAM(50, 50)));
    // The pointer rests where the menu opens, so the item under it is chosen before any key.
    SetCursorPos(70, 60);
    {
        // Choosing item 0, ALT, in the SEND field adds % after the earlier tokens.
        DriverThread driver([&] { uidriver::ChoosePopupMenuItem(form->Handle(), 0); }); // "ALT"
        EXPECT_TRUE(menus->ContextMenu(reinterpret_cast<WPARAM>(insert->Handle()), MAKELPARAM(50, 50)));
        driver.Join();
    }
    EXPECT_EQ(keys->Text(), "{F5}{DELAY 500}%");
}

// PickName opens a form of class TfrmSelectVar captioned by kind. The driver reads its label,
// checks that the combo box is a drop-down list, chooses a name, and clicks OK or Cancel. OK with
// NAME answers NAME, OK with an empty choice answers an empty string, and Cancel answers nothing.
TEST(StepPicker, ShowsTheNamesAndAnswersTheChoice) {
    struct Case {
        PickerKind kind;
        const char* caption;
        const char* label;
        const char* choose; // null: cancel
        std::optional<std::string> answer;
    };
    const Case cases[] = {
        {PickerKind::Variable, "Select Variable", "&Variable:", "NAME", "NAME"},
        {PickerKind::Constant, "Select Constant", "&Constant:", "", ""},
        {PickerKind::Constant, "Select Constant", "&Constant:", nullptr, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.caption);
        std::string label, shot;
        bool dropDownList = false;
        DriverThread driver([&] {
            HWND picker = uidriver::FindForm("TfrmSelectVar", c.caption);
            // If no picker appears, the label stays empty and the checks below fail for this case.
            if (!picker)
                return;
            label = uidriver::GetText(uidriver::FindControl(picker, "lblChoose"));
            HWND list = uidriver::FindControl(picker, "cboChoose");
            // The low two style bits hold the combo box type, and they equal CBS_DROPDOWNLIST only
            // for a list that can't be typed into.
            dropDownList = (GetWindowLongA(list, GWL_STYLE) & 3) == CBS_DROPDOWNLIST;
            if (c.kind == PickerKind::Variable) {
                uidriver::SelectComboItem(list, c.choose);
                shot =
                    uidriver::SaveScreenshot(picker, ScreenshotPath("stepeditor_select_variable.png")).ok() ? "ok" : "";
            }
            uidriver::Click(uidriver::FindControl(picker, c.choose ? "comOK" : "comCancel"));
        });
        const auto answer = PickName(nullptr, c.kind, {"COUNT", "NAME"});
        driver.Join();
        EXPECT_EQ(label, c.label);
        EXPECT_TRUE(dropDownList);
        EXPECT_EQ(answer, c.answer);
        if (c.kind == PickerKind::Variable) {
            EXPECT_EQ(shot, "ok");
        }
    }
}

// ReadConstantNames reads constants.ini in the given folder and returns the names upper-cased in
// file order: Path and count become PATH and COUNT. A folder without the file gives an empty list.
TEST(StepPicker, ConstantNamesAreTheUserConstantsInUpperCase) {
    const std::string folder = std::string(ZV_TEST_WORK_DIR) + "\\constants\\";
    std::filesystem::create_directories(folder);
    ASSERT_TRUE(WriteFileReplacing(folder + "constants.ini",
                                   TZVConstants::FormatConstantsFile({{"Path", "C:\\", "where"}, {"count", "1", ""}})));
    EXPECT_EQ(ReadConstantNames(folder), (TStrings{"PATH", "COUNT"}));
    EXPECT_TRUE(ReadConstantNames(folder + "missing\\").empty());
}

TEST(StepSound, SoundPlaysInTheBackgroundAndARefusalTellsTheUser) {
    std::vector<std::pair<std::string, DWORD>> asked;
    const auto player = [&](bool answer) {
        // Each player records the file and flags it was handed and returns a fixed answer. It
        // holds asked by reference, so it is used only inside this test.
        return [&asked, answer](const std::string& file, DWORD flags) {
            asked.push_back({file, flags});
            return answer;
        };
    };
    EXPECT_TRUE(PlaySoundPreview("C:\\ding.wav", nullptr, player(true)));
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0].first, "C:\\ding.wav");
    // Sound is asked for by file name, played without waiting, with no default sound and without
    // cutting into a sound already playing.
    EXPECT_EQ(asked[0].second, static_cast<DWORD>(SND_ASYNC | SND_FILENAME | SND_NODEFAULT | SND_NOWAIT));

    std::optional<uidriver::MessageBoxInfo> box;
    DriverThread driver([&] {
        box = uidriver::FindMessageBox(cmdtext::CannotPlaySoundTitle);
        if (box)
            uidriver::AnswerMessageBox(*box, "OK");
    });
    // A player that refuses makes PlaySoundPreview show an information box with the cannot-play
    // title and text, then return false.
    EXPECT_FALSE(PlaySoundPreview("C:\\broken.wav", nullptr, player(false)));
    driver.Join();
    ASSERT_TRUE(box);
    EXPECT_EQ(box->text, cmdtext::CannotPlaySound);
    EXPECT_EQ(box->icon, static_cast<UINT>(MB_ICONINFORMATION));

    // The system's player with a file that is not there, and stopping: whatever the system
    // answers, nothing hangs (a message box it may cause is closed by the driver).
    DriverThread closer([] {
        // Without a player argument the system's player is used; the closer waits up to 1000 ms
        // for a box it might cause and answers it.
        if (auto b = uidriver::FindMessageBox(cmdtext::CannotPlaySoundTitle, 1000))
            uidriver::AnswerMessageBox(*b, "OK");
    });
    (void)PlaySoundPreview(std::string(ZV_TEST_WORK_DIR) + "\\no such sound.wav", nullptr);
    closer.Join();
    // Ends any preview still playing, so no sound outlives the test.
    StopSoundPreview();
}

} // namespace
} // namespace zv
