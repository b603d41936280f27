// A form with every kind of control, photographed for a person to look at, and the
// behaviour of the controls that the driver cannot show by clicking alone.
#include <windows.h>
#include <commctrl.h>

#include <gtest/gtest.h>

#include <cstring>

#include "base/fileio.h"
#include "forms/artwork_win32.h"
#include "forms/formtable_win32.h"
#include "forms/menu_win32.h"
#include "testsupport/formdriver_win32.h"
#include "uidriver/driver_win32.h"

using namespace zv;
using namespace zv::forms;
using namespace zv::forms::testing;
namespace ui = zv::uidriver;

namespace {

// The form builds each control kind from one table and then fills each control with sample values,
// so the screenshot and the driver have something to show and read. Its controls are given
// pointers to the member image lists and menu.
struct Gallery : TForm {
    static TFormStyle Style() {
        TFormStyle s;
        s.className = "TZVGallery";
        s.caption = "Control Gallery";
        s.clientWidth = 640;
        s.clientHeight = 530;
        s.position = TFormPosition::ScreenCenter;
        return s;
    }
    // The image lists are made in the initializer list because the body hands their addresses to
    // the toolbar, list view and tree view. small and large hold 17 glyphs each. The three toolbar
    // lists hold 6 each, drawn normal, hot and disabled.
    Gallery() : TForm(nullptr, Style()), small(16, 16), large(32, 32), cold(24, 24), hot(24, 24), grey(24, 24) {
        AddGlyphs(small, 17);
        AddGlyphs(large, 17);
        AddGlyphs(cold, 6);
        AddGlyphs(hot, 6, TArtState::Hot);
        AddGlyphs(grey, 6, TArtState::Disabled);
        // Each row gives kind, name, left, top, width, height and, where present, caption,
        // options, modal result and the name of a parent control. The two radio buttons name
        // "grpLate" as their parent.
        BuildControls(
            *this,
            {
                {TControlKind::ToolBar, "tlbMain", 0, 0, 640, 48},
                {TControlKind::Label, "lblTitle", 8, 56, 200, 16, "Bold label", coBold},
                {TControlKind::Label, "lblLink", 8, 74, 200, 16, "Link-like label", coLink},
                {TControlKind::Label, "lblWrap", 8, 92, 200, 30,
                 "A word-wrapped label whose text runs over two lines.", coWordWrap},
                {TControlKind::Edit, "edtName", 8, 126, 200, 21},
                {TControlKind::Edit, "edtPassword", 8, 150, 95, 21, "", coPassword},
                {TControlKind::Edit, "edtDigits", 113, 150, 95, 21, "", coDigits},
                {TControlKind::Memo, "memDetails", 8, 176, 200, 60, "", coWordWrap},
                {TControlKind::CheckBox, "chkEnabled", 8, 240, 200, 20, "Enabled"},
                {TControlKind::GroupBox, "grpLate", 8, 262, 200, 64, "If late"},
                {TControlKind::RadioButton, "rdoRun", 10, 18, 180, 18, "Run at once", coFirstOfGroup, 0, "grpLate"},
                {TControlKind::RadioButton, "rdoSkip", 10, 38, 180, 18, "Skip", coNone, 0, "grpLate"},
                {TControlKind::ComboBox, "cboUnit", 8, 332, 200, 21},
                {TControlKind::ListBox, "lstFiles", 8, 358, 200, 100},
                {TControlKind::ListView, "lstTasks", 216, 56, 416, 120, "", coCheckBoxes | coRowSelect},
                {TControlKind::PageControl, "pgcPages", 216, 182, 416, 150},
                {TControlKind::DatePicker, "dtpDate", 216, 338, 120, 22},
                {TControlKind::TimePicker, "dtpTime", 342, 338, 110, 22},
                {TControlKind::HotKey, "hkyKey", 458, 338, 174, 22},
                {TControlKind::TrackBar, "trkSpeed", 216, 364, 200, 30},
                {TControlKind::Label, "lblTransparent", 216, 400, 200, 16, "Transparent label"},
                {TControlKind::Image, "imgLogo", 424, 364, 32, 32},
                {TControlKind::Image, "imgLock", 464, 364, 32, 32},
                {TControlKind::ProgressBar, "prbProgress", 504, 368, 128, 18},
                {TControlKind::TreeView, "trvCommands", 424, 396, 208, 74},
                {TControlKind::Splitter, "splSplitter", 210, 56, 4, 120},
                {TControlKind::Panel, "pnlBottom", 0, 472, 640, 34, "Panel with a caption"},
                {TControlKind::Button, "comOK", 476, 476, 75, 25, "OK", coDefault, mrOk, ""},
                {TControlKind::Button, "comCancel", 557, 476, 75, 25, "Cancel", coCancel, mrCancel, ""},
            });
        // Toolbar buttons take glyph indexes into the cold, hot and grey lists. "tbSep" gets
        // caption "-", glyph -1 and no action.
        auto& tlb = Control<TToolBar>("tlbMain");
        tlb.SetImages(&cold, &hot, &grey);
        tlb.SetButtonSize(54, 42);
        tlb.AddButton("tbNew", "New", 0, [] {}, "New task");
        tlb.AddButton("tbEdit", "Edit", 1, [] {}, "Edit the task");
        tlb.AddButton("tbSep", "-", -1, {});
        tlb.AddButton("tbRun", "Run", 2, [] {}, "Run now");
        tlb.AddButton("tbStop", "Stop", 3, [] {}, "Stop");
        // Stop starts disabled, and the second test reads this back through ButtonEnabled.
        tlb.SetButtonEnabled("tbStop", false);
        Control<TLabel>("lblLink").SetHint("Opens the web page");
        Control<TEdit>("edtName").SetText("Daily backup");
        Control<TEdit>("edtPassword").SetText("secret");
        Control<TMemo>("memDetails").SetLines({"First line of details", "Second line"});
        Control<TCheckBox>("chkEnabled").SetChecked(true);
        Control<TRadioButton>("rdoRun").SetChecked(true);
        auto& cbo = Control<TComboBox>("cboUnit");
        cbo.SetItems({"Minutes", "Hours", "Days"});
        cbo.SetItemIndex(1);
        Control<TListBox>("lstFiles").SetItems({"report.txt", "data.csv"});
        auto& lst = Control<TListView>("lstTasks");
        lst.SetSmallImages(&small);
        lst.SetLargeImages(&large);
        lst.AddColumn("Task Name", 160);
        lst.AddColumn("Hot Key", 80);
        lst.AddColumn("Status", 150);
        lst.AddItem("Daily backup", {"Ctrl+Alt+B", "Enabled"}, 12);
        lst.AddItem("Weekly report", {"", "Disabled"}, 0);
        lst.AddItem("Watch window", {"", "Running"}, 15);
        // Row 0 is checked, and the driver reads it back with ListViewChecked. The last argument
        // of each item stays below 17, the glyph count of both item image lists.
        lst.SetChecked(0, true);
        auto& pgc = Control<TPageControl>("pgcPages");
        TPanel& general = pgc.AddPage("tabGeneral", "General");
        pgc.AddPage("tabHidden", "Hidden");
        TPanel& advanced = pgc.AddPage("tabAdvanced", "Advanced");
        // After tab 1 is hidden, only "General" and "Advanced" show tabs. So the driver's click on
        // tab index 1 reaches "Advanced", which is stored at page index 2.
        pgc.SetTabVisible(1, false);
        // A TPlace that names a page puts the control on that page's panel, so the control is
        // shown only while its page is.
        Add<TLabel>("lblOnPage", TPlace{8, 8, 200, 16, &general}, "A control on the first page");
        // ItemIndex 1 selects "Normal". The driver later clicks item 2, and the test expects
        // ItemIndex 2 once the form has closed.
        Add<TRadioGroup>("rgpPriority", TPlace{8, 28, 250, 80, &general}, "Priority",
                         TStrings{"Low", "Normal", "High", "Realtime"}, 2)
            .SetItemIndex(1);
        Add<TCheckBox>("chkOnAdvanced", TPlace{8, 8, 200, 20, &advanced}, "On the third page");
        // Both results are dereferenced without a check, which holds only because the given values
        // are a valid calendar date and clock time.
        Control<TDateTimePicker>("dtpDate").SetValue(*TryEncodeDate(2026, 12, 24));
        Control<TDateTimePicker>("dtpTime").SetValue(*TryEncodeTime(9, 30, 0, 0));
        // Key and modifier flags are set together here, and the second test reads them back one by
        // one.
        Control<THotKey>("hkyKey").SetHotKey(VK_F1, HOTKEYF_CONTROL | HOTKEYF_ALT);
        auto& trk = Control<TTrackBar>("trkSpeed");
        trk.SetRange(0, 10);
        trk.SetPosition(7);
        Control<TImage>("imgLogo").SetBitmap(CreatePictureBitmap(TPicture::Product, 32));
        Control<TImage>("imgLock").SetBitmap(CreatePictureBitmap(TPicture::Security, 32));
        // The status bar docks at the bottom; the panel ends above it.
        Control<TProgressBar>("prbProgress").SetPosition(60);
        Control<TLabel>("lblTransparent").SetTransparent(true);
        auto& trv = Control<TTreeView>("trvCommands");
        trv.SetImages(&small);
        auto keys = trv.AddNode(nullptr, "Keys and mouse", 3);
        trv.AddNode(keys, "Send keystrokes", 4, 41);
        trv.AddNode(keys, "Move the mouse", 5, 42);
        trv.AddNode(nullptr, "Files", 6);
        trv.Expand(keys);
        auto& stb = Add<TStatusBar>("stbStatus");
        stb.SetPanels({130, -1});
        stb.SetPanelText(0, "Scan: Every 30 seconds");
        stb.SetPanelText(1, "Welcome");
        auto& file = menu.Add("mnuFile", "&File");
        file.Add("itmNew", "&New Task", [] {}).SetShortCut("Ctrl+N");
        file.Add("itmDefault", "&Properties", [] {}).SetDefault(true);
        auto& view = menu.Add("mnuView", "&View");
        view.Add("itmReport", "&Report").SetRadioGroup(1);
        view.Add("itmIcons", "&Icons").SetRadioGroup(1);
        view.Find("itmReport")->SetChecked(true);
        menu.AttachTo(*this);
        // In Win32, attaching a menu bar takes its height out of the client area, so the size
        // given in Style() is set again.
        SetClientSize(640, 530);
    }
    TImageList small, large, cold, hot, grey;
    TMainMenu menu;
};

} // namespace

// The form runs modally on this thread while DriverThread works it from another thread, as a user
// would. shot is written on the driver thread and is read only after Join.
TEST(Gallery, EveryControlKindIsPhotographedAndReadable) {
    Gallery gallery;
    std::string path = ScreenshotPath("forms_gallery.png");
    // The old screenshot is deleted first, so the PNG check at the end cannot pass on a file from
    // an earlier run.
    DeleteFileA(path.c_str());
    Status shot = Status::Ok();
    int unitChanges = 0;
    // The counter is hooked before the driver starts. Waiting for it to reach 1 after "Days" is
    // picked shows that the choice reaches the form's handler, not only the window.
    gallery.Control<TComboBox>("cboUnit").OnChange = [&] { ++unitChanges; };
    DriverThread driver([&] {
        HWND form = ui::FindForm("TZVGallery", "Control Gallery");
        ASSERT_TRUE(form);
        shot = ui::SaveScreenshot(form, path);
        // Every item of the tree stands whole inside it.
        HWND tree = ui::FindControl(form, "trvCommands");
        RECT client{};
        GetClientRect(tree, &client);
        int items = 0;
        // Only visible items are walked, from the first visible one through each next visible one.
        // With "Keys and mouse" expanded, these are the two top nodes and its two children, four
        // in all.
        for (auto item = reinterpret_cast<HTREEITEM>(SendMessageA(tree, TVM_GETNEXTITEM, TVGN_FIRSTVISIBLE, 0)); item;
             item = reinterpret_cast<HTREEITEM>(
                 SendMessageA(tree, TVM_GETNEXTITEM, TVGN_NEXTVISIBLE, reinterpret_cast<LPARAM>(item)))) {
            RECT r{};
            std::memcpy(&r, &item, sizeof item); // the item goes in, its rectangle comes out
            // FALSE asks for the whole row rather than the text alone. A zero result means no
            // rectangle came back, which fails the test.
            ASSERT_TRUE(SendMessageA(tree, TVM_GETITEMRECT, FALSE, reinterpret_cast<LPARAM>(&r)));
            // Only the bottom edge is compared, so a row that ends below the client area is the
            // one reported.
            EXPECT_LE(r.bottom, client.bottom) << "tree item " << items << " is cut off";
            ++items;
        }
        EXPECT_EQ(items, 4);
        // The time shows without a gap between the hour and its colon.
        EXPECT_EQ(ui::GetText(ui::FindControl(form, "dtpTime")).find(" :"), std::string::npos);
        // What a test of a later window reads through the driver.
        EXPECT_EQ(ui::GetText(ui::FindControl(form, "edtName")), "Daily backup");
        EXPECT_EQ(ui::PasswordChar(ui::FindControl(form, "edtPassword")), '*');
        EXPECT_TRUE(ui::IsChecked(ui::FindControl(form, "chkEnabled")));
        EXPECT_TRUE(ui::ListViewChecked(ui::FindControl(form, "lstTasks"), 0));
        EXPECT_EQ(ui::ListViewRows(ui::FindControl(form, "lstTasks")).at(0),
                  (TStrings{"Daily backup", "Ctrl+Alt+B", "Enabled"}));
        EXPECT_TRUE(ui::IsVisible(ui::FindControl(form, "tabGeneral")));
        EXPECT_FALSE(ui::IsVisible(ui::FindControl(form, "tabAdvanced")));
        HWND unit = ui::FindControl(form, "cboUnit");
        // "Weeks" is not in the list, so the pick fails. Only the "Days" pick is expected to move
        // the counter.
        EXPECT_FALSE(ui::SelectComboItem(unit, "Weeks"));
        EXPECT_TRUE(ui::SelectComboItem(unit, "Days"));
        EXPECT_TRUE(ui::WaitUntil([&] { return unitChanges == 1; })) << "the form hears of the choice";
        ui::ClickTab(ui::FindControl(form, "pgcPages"), 1); // "Advanced": the hidden page has no tab
        // The click is handled on the form's thread, so the test polls. The old page is checked as
        // hidden only once the new one shows.
        EXPECT_TRUE(ui::WaitUntil([&] { return ui::IsVisible(ui::FindControl(form, "tabAdvanced")); }));
        EXPECT_FALSE(ui::IsVisible(ui::FindControl(form, "tabGeneral")));
        ui::ClickTab(ui::FindControl(form, "pgcPages"), 0);
        EXPECT_TRUE(ui::WaitUntil([&] { return ui::IsVisible(ui::FindControl(form, "tabGeneral")); }));
        // A radio group item is found by the group's name, a dot and the item's index.
        HWND high = ui::FindControl(form, "rgpPriority.2");
        ASSERT_TRUE(high);
        ui::Click(high);
        // The form is expected to close with mrCancel, the modal result given to comCancel.
        ui::PressKey(form, VK_ESCAPE);
        EXPECT_TRUE(ui::WaitUntilClosed(form));
    });
    EXPECT_EQ(ShowModalAtMost(gallery), mrCancel);
    // The test joins the driver thread before reading shot, so the driver's write to it is
    // finished.
    driver.Join();
    EXPECT_TRUE(shot.ok()) << shot.message();
    auto bytes = ReadFileBytes(path);
    ASSERT_TRUE(bytes);
    // A PNG file starts with one byte followed by the letters "PNG", so bytes 1 to 3 show the
    // screenshot was written in that format.
    EXPECT_EQ(bytes->substr(1, 3), "PNG");
    // Choices made through the driver are read from the control objects after the window has
    // closed.
    EXPECT_EQ(gallery.Control<TRadioGroup>("rgpPriority").ItemIndex(), 2);
    EXPECT_EQ(gallery.Control<TComboBox>("cboUnit").Text(), "Days");
}

// ShowHint hands only the long part to OnHint and passes no empty hint on. The handler is cleared
// afterwards so that a lambda holding a reference to the local vector does not outlive the test.
TEST(Hints, OnHintGetsTheLongPartOfAHintShown) {
    std::vector<std::string> shown;
    Application().OnHint = [&](const std::string& text) { shown.push_back(text); };
    Application().ShowHint("New|Creates a new task");
    Application().ShowHint("");
    Application().OnHint = {};
    EXPECT_EQ(shown, (std::vector<std::string>{"Creates a new task"})) << "an empty hint is not passed on";
}

// The form is never shown here; every check goes through the control objects alone.
TEST(Gallery, PagesHideWithTheirTabsAndControlsKeepTheirValues) {
    Gallery g;
    auto& pgc = g.Control<TPageControl>("pgcPages");
    EXPECT_EQ(pgc.ActivePage(), 0);
    pgc.SetActivePage(2);
    EXPECT_EQ(pgc.ActivePage(), 2);
    pgc.SetTabVisible(2, false);
    // Page 1 is still hidden at this point, so hiding page 2 while it is active falls back to page
    // 0.
    EXPECT_EQ(pgc.ActivePage(), 0) << "hiding the active page shows the first visible one";
    // Page 1 is made visible again before it is activated.
    pgc.SetTabVisible(1, true);
    pgc.SetActivePage(1);
    EXPECT_EQ(pgc.ActivePage(), 1);

    auto& cbo = g.Control<TComboBox>("cboUnit");
    EXPECT_EQ(cbo.Text(), "Hours");
    // SetText on a fixed list selects the matching item, so "Days" becomes index 2. An unknown
    // text leaves no selection, which is -1.
    cbo.SetText("Days");
    EXPECT_EQ(cbo.ItemIndex(), 2);
    cbo.SetText("Weeks");
    EXPECT_EQ(cbo.ItemIndex(), -1) << "a fixed list has no such item";

    EXPECT_EQ(g.Control<TMemo>("memDetails").Lines(), (TStrings{"First line of details", "Second line"}));
    EXPECT_EQ(g.Control<THotKey>("hkyKey").Key(), VK_F1);
    EXPECT_EQ(g.Control<THotKey>("hkyKey").Modifiers(), HOTKEYF_CONTROL | HOTKEYF_ALT);
    EXPECT_EQ(g.Control<TTrackBar>("trkSpeed").Position(), 7);
    DateParts d = DecodeDateTime(g.Control<TDateTimePicker>("dtpDate").Value());
    // The date parts are packed into one number, year times 10000 plus month times 100 plus day,
    // so one comparison checks all three.
    EXPECT_EQ(d.Year * 10000 + d.Month * 100 + d.Day, 20261224);

    auto& tlb = g.Control<TToolBar>("tlbMain");
    EXPECT_FALSE(tlb.ButtonEnabled("tbStop"));
    // The caption is read from the toolbar window itself with TB_GETBUTTONINFOA, looking the
    // button up by its command id, so the check sees what the window holds. The zeroed buffer
    // makes a button with no text read as "".
    auto buttonText = [&](const char* name) {
        char text[64] = {};
        TBBUTTONINFOA info{};
        info.cbSize = sizeof(info);
        info.dwMask = TBIF_TEXT;
        info.pszText = text;
        info.cchText = sizeof(text);
        SendMessageA(tlb.Handle(), TB_GETBUTTONINFOA, static_cast<WPARAM>(tlb.ButtonCommand(name)),
                     reinterpret_cast<LPARAM>(&info));
        return std::string(text);
    };
    tlb.SetButtonCaption("tbRun", "Start");
    EXPECT_EQ(buttonText("tbRun"), "Start");
    // Hiding captions empties the window's text, while the control still keeps "Start" for when
    // captions are shown again.
    tlb.SetShowCaptions(false);
    EXPECT_EQ(buttonText("tbRun"), "") << "pictures only";
    tlb.SetShowCaptions(true);
    EXPECT_EQ(buttonText("tbRun"), "Start") << "the caption set while hidden comes back";

    auto& lst = g.Control<TListView>("lstTasks");
    for (TViewStyle view : {TViewStyle::Icon, TViewStyle::List, TViewStyle::SmallIcon, TViewStyle::Report}) {
        lst.SetViewStyle(view);
        EXPECT_EQ(lst.ViewStyle(), view);
    }
    int runs = 0;
    // The action captures runs by reference. The second ClickButton comes after the button is
    // disabled, so it must leave the count at 1.
    tlb.AddButton("tbCount", "Count", 4, [&] { ++runs; });
    tlb.ClickButton("tbCount");
    tlb.SetButtonEnabled("tbCount", false);
    tlb.ClickButton("tbCount");
    EXPECT_EQ(runs, 1) << "a disabled button does nothing";

    auto& trv = g.Control<TTreeView>("trvCommands");
    // Children(nullptr) lists the top nodes with "Keys and mouse" first, which is why top[0] is
    // taken as the parent of the two key nodes.
    auto top = trv.Children(nullptr);
    ASSERT_EQ(top.size(), 2u);
    auto keys = trv.Children(top[0]);
    ASSERT_EQ(keys.size(), 2u);
    EXPECT_EQ(trv.NodeText(keys[1]), "Move the mouse");
    EXPECT_EQ(trv.NodeData(keys[1]), 42);
    EXPECT_EQ(trv.NodeImage(keys[1]), 5);
    EXPECT_EQ(trv.NodeParent(keys[1]), top[0]);
    int changes = 0;
    trv.OnChange = [&] { ++changes; };
    // Selecting a node from code raises OnChange exactly once.
    trv.Select(keys[0]);
    EXPECT_EQ(trv.Selected(), keys[0]);
    EXPECT_EQ(changes, 1);

    auto& spl = g.Control<TSplitter>("splSplitter");
    // MinLeft limits MoveTo: a request for 60 lands at 124, and OnMoved reports 124. A request for
    // 250 is above the minimum and is taken as it is.
    spl.MinLeft = 124;
    int movedTo = -1;
    spl.OnMoved = [&](int left) { movedTo = left; };
    spl.MoveTo(60);
    EXPECT_EQ(movedTo, 124) << "never nearer the edge than its minimum";
    spl.MoveTo(250);
    EXPECT_EQ(spl.Bounds().left, 250);

    auto& edt = g.Control<TEdit>("edtDigits");
    edt.SetMaxLength(3);
    // Control<T> throws std::logic_error when the named control exists but is of another type. Add
    // throws the same error when the name is already in use.
    EXPECT_THROW(g.Control<TButton>("edtDigits"), std::logic_error) << "wrong kind";
    EXPECT_THROW(g.Add<TButton>("edtDigits", TPlace{}, "dup"), std::logic_error) << "names are unique";
}
