// Window tests of the step parameter dialog's browse buttons and system lists.
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "forms/edits_win32.h"
#include "forms/lists_win32.h"
#include "stepeditor/commandtexts.h"
#include "stepeditor/stepfiledialog_win32.h"
#include "stepeditor/systemlists_win32.h"
#include "stepeditor/tests/recordingfiledialog.h"
#include "testsupport/formdriver_win32.h"
#include "uidriver/driver_win32.h"

namespace zv {
namespace {

using forms::testing::DriverThread;

std::unique_ptr<forms::TForm> MakeForm(const std::string& className) {
    forms::TFormStyle style;
    style.className = className;
    style.caption = "Step commands test";
    return std::make_unique<forms::TForm>(nullptr, style);
}

TEST(StepBrowse, ChoiceGoesIntoTheTargetControlAndCancelLeavesIt) {
    auto form = MakeForm("TestStepBrowse");
    auto& sound = form->Add<forms::TEdit>("edtSound", forms::TPlace{8, 8, 200, 21});
    auto& local = form->Add<forms::TEdit>("edtLocalPath", forms::TPlace{8, 40, 200, 21});
    sound.SetText("C:\\Old\\tada.wav");
    RecordingFileDialog dialogs;
    BrowseDialogState state;
    dialogs.AnswerFile("C:\\Windows\\Media\\ding.wav");

    EXPECT_TRUE(BrowseInto(*form, "comSBrowse", 4, state, dialogs, ""));
    EXPECT_EQ(sound.Text(), "C:\\Windows\\Media\\ding.wav");
    EXPECT_EQ(dialogs.Requests.at(0).InitialDir, "C:\\Old\\");

    local.SetText("kept");
    EXPECT_FALSE(BrowseInto(*form, "comBrowseLocal", 4, state, dialogs, ""));
    EXPECT_EQ(local.Text(), "kept");
    // Not a browse button of this type, or its target is not on the form: nothing is shown.
    EXPECT_FALSE(BrowseInto(*form, "comSBrowse", 5, state, dialogs, ""));
    EXPECT_FALSE(BrowseInto(*form, "comRUFile", 65, state, dialogs, ""));
    EXPECT_EQ(dialogs.Requests.size(), 2u);
}

// The real open-file dialog: found by its title, given a file name and confirmed as a person
// would.
std::optional<std::vector<std::string>> ChooseInRealDialog(FileDialogRequest& request, const std::string& typed,
                                                           bool& shown) {
    // The form is shown, and its handle becomes the owner passed to the real file dialog.
    auto form = MakeForm("TestStepBrowseReal");
    form->Show();
    WindowsStepFileDialog dialogs(form->Handle());
    shown = false;
    // OpenFiles blocks this thread in the modal dialog, so a second thread must find the dialog,
    // type the name and confirm it. It looks for a window of the standard dialog class #32770
    // whose title is the request's title, with a limit of 10000.
    DriverThread driver([&] {
        HWND box = uidriver::FindForm("#32770", request.Title, 10000);
        // Returning early leaves shown false, and the test then reports that no dialog appeared.
        if (!box)
            return;
        // The file name box: a combo box (cmb13) or a plain edit (edt1).
        HWND name = GetDlgItem(box, 1148);
        if (!name)
            name = GetDlgItem(box, 1152);
        if (!name)
            return;
        shown = true;
        // WM_SETTEXT is sent, not posted, so the name is already in the box when the posted IDOK
        // reaches the dialog's own message loop, as if Open had been pressed.
        SendMessageA(name, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(typed.c_str()));
        PostMessageA(box, WM_COMMAND, IDOK, 0);
    });
    auto chosen = dialogs.OpenFiles(request);
    // Joined only after OpenFiles returns, so the thread, which holds request, typed and shown by
    // reference, is done before they go out of scope.
    driver.Join();
    return chosen;
}

TEST(StepBrowse, RealDialogAnswersTheChosenFile) {
    const std::string folder = std::string(ZV_TEST_WORK_DIR) + "\\browse\\";
    std::filesystem::create_directories(folder);
    const std::string file = folder + "chosen.wav";
    // CREATE_ALWAYS creates or empties the file and the handle is closed at once, because only its
    // existence matters for FileMustExist.
    CloseHandle(CreateFileA(file.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr));

    FileDialogRequest request;
    request.Title = "Select Sound";
    request.Filter = "WAV Files (*.wav)|*.wav|All Files (*.*)|*.*";
    request.DefaultExt = "*.wav";
    request.InitialDir = folder;
    request.PathMustExist = request.FileMustExist = true;
    bool shown = false;
    auto chosen = ChooseInRealDialog(request, "chosen.wav", shown);
    ASSERT_TRUE(shown);
    ASSERT_TRUE(chosen);
    ASSERT_EQ(chosen->size(), 1u);
    // Both sides are upper-cased, so a difference only in letter case between the reported path
    // and the built path does not fail the test.
    EXPECT_EQ(UpperCase(chosen->front()), UpperCase(file));
    // The chosen path is also written back into the request.
    EXPECT_EQ(request.FileName, chosen->front());
}

// Top-level windows of this test, one visible and one hidden, and two with one title.
class TitledWindow {
public:
    // A parentless STATIC window is top-level. WS_VISIBLE is added only when visible is true, and
    // the title is kept exactly as given.
    TitledWindow(const std::string& title, bool visible)
        : hwnd_(CreateWindowExA(0, "STATIC", title.c_str(), WS_OVERLAPPED | (visible ? WS_VISIBLE : 0), 0, 0, 120, 60,
                                nullptr, nullptr, nullptr, nullptr)) {}
    // Destroying the window with the object keeps these titles from staying on the desktop after
    // the test.
    ~TitledWindow() { DestroyWindow(hwnd_); }
    HWND get() const { return hwnd_; }

private:
    HWND hwnd_;
};

TEST(StepLists, WindowListHoldsEachTitleOnceSortedAndHiddenOnesOnlyWhenAskedAndKeepsTheTypedTitle) {
    // The process id in the prefix lets ours() tell this run's windows from every other window on
    // the desktop.
    const std::string stem = "ZvListTest " + std::to_string(GetCurrentProcessId()) + " ";
    TitledWindow shown(stem + "b shown", true), again(stem + "b shown", true), hidden(stem + "a hidden", false);
    // This window's 300-character title is expected in the list cut to its first 254 characters.
    TitledWindow longTitle(stem + std::string(300, 'x'), true);

    auto form = MakeForm("TestStepWindowList");
    auto& list =
        form->Add<forms::TComboBox>("cboWindows", forms::TPlace{8, 8, 300, 200}, forms::TComboBox::Style::DropDown);
    list.AddItem("left over");
    list.SetText("typed title");
    // ours keeps only this test's titles, in the order the list holds them.
    const auto ours = [&] {
        TStrings mine;
        for (const std::string& t : list.Items())
            if (t.starts_with(stem))
                mine.push_back(t);
        return mine;
    };

    // With true, the hidden window is left out and the two windows sharing a title give one item.
    FillWindowList(list, true);
    EXPECT_EQ(ours(), (TStrings{stem + "b shown", (stem + std::string(300, 'x')).substr(0, 254)}));
    // With false the hidden window is added, and the list is filled afresh, not appended to: each
    // title still appears once.
    FillWindowList(list, false);
    EXPECT_EQ(ours(), (TStrings{stem + "a hidden", stem + "b shown", (stem + std::string(300, 'x')).substr(0, 254)}));
    const TStrings all = list.Items();
    EXPECT_EQ(std::count(all.begin(), all.end(), "left over"), 0);
    EXPECT_EQ(list.Text(), "typed title") << "the edit field is the page's value, not part of the list";
    // The whole list, not just this test's items, must be ordered case-insensitively by lstrcmpiA.
    EXPECT_TRUE(std::is_sorted(all.begin(), all.end(), [](const std::string& a, const std::string& b) {
        return lstrcmpiA(a.c_str(), b.c_str()) < 0;
    }));
}

TEST(StepLists, ServiceListHasTheManagersServicesOnceEachAndStopsAtTheBuffer) {
    const TStrings names = ServiceDisplayNames();
    ASSERT_FALSE(names.empty());
    // No two neighbouring names are equal.
    EXPECT_EQ(std::adjacent_find(names.begin(), names.end()), names.end());

    auto form = MakeForm("TestStepServiceList");
    auto& list = form->Add<forms::TComboBox>("cboServices", forms::TPlace{8, 8, 300, 200});
    list.AddItem("left over");
    FillServiceList(list);
    // The fill drops "left over" and holds exactly the names, in the same order.
    EXPECT_EQ(list.Items(), names);

    // A buffer with room for a few records lists no more than those (Windows answers the
    // records that fit, Wine none at all), and is not taken for a failure to list.
    const TStrings few = ServiceDisplayNames(1024);
    // The argument is the buffer size; it must give fewer names than the full list, possibly none,
    // and still not fail.
    EXPECT_LT(few.size(), names.size());
    for (const std::string& name : few)
        EXPECT_NE(std::find(names.begin(), names.end(), name), names.end()) << name;
}

TEST(StepLists, DialUpListTakesNamedEntriesInOrder) {
    auto form = MakeForm("TestStepDialUp");
    auto& list = form->Add<forms::TComboBox>("cboDialups", forms::TPlace{8, 8, 300, 200});
    list.AddItem("left over");
    // The empty name is skipped and the rest keep their order. True means there were named
    // entries.
    EXPECT_TRUE(FillDialUpList(list, form->Handle(), [] { return std::vector<std::string>{"Office", "", "Home"}; }));
    EXPECT_EQ(list.Items(), (TStrings{"Office", "Home"}));
}

TEST(StepLists, NoDialUpEntriesTellTheUser) {
    auto form = MakeForm("TestStepNoDialUp");
    form->Show();
    auto& list = form->Add<forms::TComboBox>("cboDialups", forms::TPlace{8, 8, 300, 200});
    list.AddItem("left over");
    std::optional<uidriver::MessageBoxInfo> box;
    // FillDialUpList shows a modal box on this thread, so the driver thread finds it by its title
    // and presses OK.
    DriverThread driver([&] {
        box = uidriver::FindMessageBox(cmdtext::NoDialUpTitle);
        if (box)
            uidriver::AnswerMessageBox(*box, "OK");
    });
    // A list holding only an empty name counts as having no entries: the call returns false, tells
    // the user and leaves the list empty.
    EXPECT_FALSE(FillDialUpList(list, form->Handle(), [] { return std::vector<std::string>{""}; }));
    driver.Join();
    ASSERT_TRUE(box);
    EXPECT_EQ(box->text, cmdtext::NoDialUp);
    EXPECT_EQ(box->icon, static_cast<UINT>(MB_ICONINFORMATION));
    EXPECT_EQ(list.Count(), 0);
}

} // namespace
} // namespace zv
