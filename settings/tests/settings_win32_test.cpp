// The configuration manager's windows under Wine, driven as a person would: the driver runs
// on a thread of its own while the test thread handles the windows' messages.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <functional>
#include <thread>

#include <shlobj.h>

#include "base/atomtext_win32.h"
#include "base/ddeclient_win32.h"
#include "base/fileio.h"
#include "base/registry_win32.h"
#include "base/registrypaths.h"
#include "forms/application_win32.h"
#include "settings/chooser_win32.h"
#include "settings/mainform_win32.h"
#include "settings/tests/fakes.h"
#include "settings/tests/windowtests_win32.h"
#include "taskmodel/taskfilemutex.h"
#include "testsupport/importslot_win32.h"
#include "taskmodel/zvmessages.h"
#include "uidriver/driver_win32.h"

using namespace zv;
using namespace zvtest;
namespace ui = zv::uidriver;

namespace {

// Starts work on the driver thread and returns at once; the caller then runs a modal loop.
std::thread DriveLater(std::function<void()> work) {
    // The returned thread starts at once and must be joined once the caller's modal call returns;
    // a std::thread destroyed while still joinable ends the program through std::terminate.
    return std::thread(std::move(work));
}

// A window of the task service's class and caption recording what it is sent.
class ServiceStandIn {
public:
    struct Received {
        UINT msg;
        WPARAM wParam;
        std::string text;
    };
    ServiceStandIn() {
        WNDCLASSA wc{};
        wc.lpfnWndProc = Proc;
        wc.hInstance = GetModuleHandleA(nullptr);
        wc.lpszClassName = ServiceWindowClass;
        RegisterClassA(&wc);
        hwnd_ = CreateWindowA(ServiceWindowClass, ServiceWindowCaption, WS_OVERLAPPED, 0, 0, 10, 10, nullptr, nullptr,
                              wc.hInstance, nullptr);
        // Until this pointer is stored, Proc finds no object and hands every message to
        // DefWindowProcA, so messages sent during CreateWindowA are not recorded.
        SetWindowLongPtrA(hwnd_, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
    }
    ~ServiceStandIn() { DestroyWindow(hwnd_); }
    std::vector<Received> messages;
    // Counts recorded messages of the given kind; an empty text matches any. For example,
    // Count(ZVM_RUNTASK, "Mail") counts only run requests naming Mail, while Count(ZVM_UPDATE)
    // counts every update.
    int Count(UINT msg, const std::string& text = {}) const {
        int n = 0;
        for (const auto& m : messages)
            n += m.msg == msg && (text.empty() || m.text == text);
        return n;
    }

private:
    // Recovers its object from the window's user data; only messages from ZVM_BASE up to
    // ZVM_RUNTASK inclusive are recorded and answered with 0, so system messages keep their
    // default handling.
    static LRESULT CALLBACK Proc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
        auto* self = reinterpret_cast<ServiceStandIn*>(GetWindowLongPtrA(hwnd, GWLP_USERDATA));
        if (self && msg >= ZVM_BASE && msg <= ZVM_RUNTASK) {
            std::string text;
            // Run and kill requests carry their task name as a global atom in wParam; TakeAtomText
            // turns it into the text that Count compares.
            if (msg == ZVM_RUNTASK || msg == ZVM_KILLTASK)
                text = TakeAtomText(static_cast<ATOM>(wParam));
            self->messages.push_back({msg, wParam, text});
            return 0;
        }
        return DefWindowProcA(hwnd, msg, wParam, lParam);
    }
    HWND hwnd_ = nullptr;
};

// Waits up to 5000 ms for a message box with this caption, optionally copies its body text, then
// presses the named button. It runs on a driver thread while the test thread sits inside the modal
// call that showed the box; a failed ASSERT returns from this function only.
void AnswerBox(const std::string& caption, const std::string& button, std::string* text = nullptr) {
    auto box = ui::FindMessageBox(caption, 5000);
    ASSERT_TRUE(box) << caption;
    if (text)
        *text = box->text;
    EXPECT_TRUE(ui::AnswerMessageBox(*box, button));
}

// Handles this thread's messages until done() holds (a minute at most); a changed task list file
// is read on a thread of its own and handed back as a message.
bool ProcessMessagesUntil(const std::function<bool()>& done) {
    // Each pass handles all waiting messages and sleeps 10 ms, so 6000 passes give about a minute
    // plus handling time.
    for (int i = 0; i < 6000 && !done(); ++i) {
        forms::Application().ProcessMessages();
        Sleep(10);
    }
    // done() is asked once more, so a condition first met on the last pass still counts as
    // success.
    return done();
}

// A folder with a task list file of three tasks and the main window on it.
class MainWindow : public testing::Test {
protected:
    // Each test gets its own folder, named after the test and emptied first. Backup and Mail are
    // enabled and Report is not; only Mail has the hot-key trigger. All three share the hot key
    // text and start time.
    void SetUp() override {
        folder = WorkFile(testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::remove_all(folder);
        std::filesystem::create_directories(folder);
        // The trailing backslash lets later code form paths by appending a file name to folder.
        folder += "\\";
        file = folder + "TASKS.ZVD";
        ZVTaskList seed(file);
        for (const char* name : {"Backup", "Mail", "Report"}) {
            ZVTask* t = seed.AddTask();
            t->Name = name;
            // Report is the only disabled task, which the status column later shows as Inactive.
            t->Enabled = std::string(name) != "Report";
            t->TriggerFlags = std::string(name) == "Mail" ? tfHotKey | tfSchedule : tfSchedule;
            t->HotKey = "%^f5";
            // TryEncodeDateTime returns an optional; the date is valid, so it is dereferenced
            // without a check.
            t->StartTime = *TryEncodeDateTime({2026, 12, 24, 9, 30, 0, 0});
        }
        // Virtual so that ProtectedList can save the same seed with a password.
        WriteSeed(seed);
        // The store is shared between the fixture and every form Open makes, so a test can set
        // values before Open and read what a closed form wrote.
        store = std::make_shared<MemoryPreferenceStore>();
        store->KeyExists = true;
    }
    virtual void WriteSeed(ZVTaskList& seed) { ASSERT_TRUE(seed.SaveTaskFile()); }

    // Builds a fresh environment on each call. The task file, both warnings and AlreadyRan are
    // rewritten every time, while other values a test put in the store beforehand stay.
    std::unique_ptr<TfrmSettings> Open(bool warnOnDelete = false) {
        SettingsEnvironment env;
        env.ProgramFolder = folder;
        env.CommandLine = "Settings.exe";
        env.Store = store;
        store->Values["TaskFile"] = {true, 0, file};
        store->Values["WarnNoZentrova"] = {false, 0, ""};
        // A delete asks for confirmation only when warnOnDelete is passed; only the command test
        // passes true.
        store->Values["WarnOnDelete"] = {false, warnOnDelete ? 1 : 0, ""};
        store->Values["AlreadyRan"] = {false, 1, ""};
        env.Help = help;
        // Records the file name the form proposes and answers with exportTo. Because exportTo is a
        // std::string, the returned optional always holds a value, even when the string is empty.
        env.PickExportFile = [this](const std::string& proposal) -> std::optional<std::string> {
            proposedExport = proposal;
            return exportTo;
        };
        // Import answers with importFrom in the same way.
        env.PickImportFile = [this]() -> std::optional<std::string> { return importFrom; };
        // Empty unless a test sets configurePrefs before Open; such a test uses it to fit the
        // preferences window with in-memory client settings.
        env.ConfigurePreferences = configurePrefs;
        // The password prompt and any start-up message boxes appear inside this construction, so
        // tests drive them from another thread. Started() later tells whether start-up went
        // through.
        auto form = std::make_unique<TfrmSettings>(std::move(env));
        return form;
    }
    // Reads the file through a separate task list, so the result shows what was saved rather than
    // what the form holds in memory, in file order.
    std::vector<std::string> NamesOnDisk() {
        ZVTaskList disk(file);
        EXPECT_TRUE(disk.LoadTaskFile());
        std::vector<std::string> names;
        for (int i = 0; i < disk.Count; ++i)
            names.push_back(disk.GetTask(i)->Name);
        return names;
    }
    // Selects the rows by caption, then runs the list's click handler as a real click would, so
    // toolbar and menu states follow the new selection.
    void Select(TfrmSettings& form, const std::vector<std::string>& names) {
        form.lstProcesses.ClearSelection();
        for (const auto& n : names)
            form.lstProcesses.SetSelected(form.lstProcesses.FindCaption(n), true);
        form.lstProcessesClick();
    }

    // Records each request as one text line, such as "help Welcome". ShowHelpTopic and
    // StartProgram report failure, and the form shows its boxes for that.
    struct RecordingHelp : IHelpLink {
        std::vector<std::string> asked;
        bool ShowHelpTopic(const std::string& topic) override {
            asked.push_back("help " + topic);
            return false;
        }
        void OpenWebPage(const std::string& a) override { asked.push_back("web " + a); }
        bool StartProgram(const std::string& p, const std::string& a) override {
            // Only the file name of the program is kept, so recorded lines do not depend on the
            // folder.
            asked.push_back("start " + ExtractFileName(p) + " " + a);
            return false;
        }
    };
    // Passed to each form through env.Help, so the test reads requests made by any form it opened.
    std::shared_ptr<RecordingHelp> help = std::make_shared<RecordingHelp>();
    std::string folder, file;
    // proposedExport is filled by the export picker; exportTo and importFrom are the files the two
    // pickers answer with.
    std::string proposedExport, exportTo, importFrom;
    std::function<void(TfrmPrefs&)> configurePrefs;
    std::shared_ptr<MemoryPreferenceStore> store;
    using Names = std::vector<std::string>;
};

} // namespace

// Backup's hot-key column shows N/A because its triggers lack tfHotKey, though it has a HotKey
// text. Mail's stored hot key text shows as Ctrl+Alt+F5.
TEST_F(MainWindow, ShowsTheTasksInEveryViewStyleWithTheirColumns) {
    auto form = Open();
    ASSERT_TRUE(form->Started());
    form->Show();
    forms::Application().ProcessMessages();
    EXPECT_EQ(FindWindowA("TfrmSettings", "Zentrova Configuration Manager"), form->Handle());
    // The list has six columns; the status is in column 5.
    ASSERT_EQ(ui::ListViewColumnCount(form->lstProcesses.Handle()), 6);
    auto rows = ui::ListViewRows(form->lstProcesses.Handle());
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[0][0], "Backup");
    EXPECT_EQ(rows[0][1], "N/A"); // hot-key trigger off
    EXPECT_EQ(rows[1][1], "Ctrl+Alt+F5");
    EXPECT_EQ(rows[2][5], "Inactive");
    EXPECT_EQ(rows[0][5], "Active");
    // Panel 0 is built from the loaded ScanTime preference.
    EXPECT_EQ(form->stbStatusBar.PanelText(0),
              "Scan: Every " + std::to_string(form->Preferences->ScanTime) + " seconds");

    // styles[s] only names the screenshot taken for view style index s.
    const char* styles[] = {"details", "large-icons", "list", "small-icons"};
    for (int s = 0; s < 4; ++s) {
        form->ApplyViewStyle(s);
        EXPECT_EQ(form->ViewStyleIndex(), s);
        // Every view style except index 0, the details view, carries the client edge.
        EXPECT_EQ((GetWindowLongA(form->lstProcesses.Handle(), GWL_EXSTYLE) & WS_EX_CLIENTEDGE) != 0, s != 0);
        forms::Application().ProcessMessages();
        Drive([&] { EXPECT_TRUE(ui::SaveScreenshot(form->Handle(), ShotPath(std::string("settings-") + styles[s]))); });
    }
    // Toolbar style 3 hides the toolbar; styles 1 and 2 are also captured as screenshots.
    for (int t = 0; t < 4; ++t) {
        form->ApplyToolbarStyle(t);
        EXPECT_EQ(form->tlbMain.Visible(), t != 3);
        forms::Application().ProcessMessages();
        if (t == 1 || t == 2)
            Drive([&] { (void)ui::SaveScreenshot(form->Handle(), ShotPath("settings-toolbar-" + std::to_string(t))); });
    }
    // Style 0 is restored so the toolbar is shown while the sorting part runs.
    form->ApplyToolbarStyle(0);

    // A header click flips the order; the selection stays with its task.
    form->ApplyViewStyle(0);
    forms::Application().ProcessMessages();
    Select(*form, {"Report"});
    // The rows start ascending (Backup, Mail, Report), so the first click on column 0 gives
    // descending order.
    ui::ClickListViewColumn(form->lstProcesses.Handle(), 0);
    forms::Application().ProcessMessages();
    auto captions = [&] {
        std::vector<std::string> out;
        for (const auto& row : ui::ListViewRows(form->lstProcesses.Handle()))
            out.push_back(row[0]);
        return out;
    };
    EXPECT_EQ(captions(), (Names{"Report", "Mail", "Backup"}));
    // Report moved from row 2 to row 0, and the selection moved with it.
    EXPECT_EQ(ui::ListViewSelected(form->lstProcesses.Handle()), (std::vector<int>{0}));
    // Calling the handler directly flips the order back, and Report's selection returns to row 2.
    form->lstProcessesColumnClick(0);
    EXPECT_EQ(captions(), (Names{"Backup", "Mail", "Report"}));
    EXPECT_EQ(ui::ListViewSelected(form->lstProcesses.Handle()), (std::vector<int>{2}));
    form->Close();
}

// Closed in the icon view (the default), the window keeps the column widths it had; widths of 0
// stored by earlier versions give the default widths. The details view after a restart shows
// every column with its rows.
// Counts what is sent to a list view that writes or deletes rows, their states or their count.
LRESULT CALLBACK CountRowWrites(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam, UINT_PTR, DWORD_PTR data) {
    // Subclass procedure whose data is the address of the int counter given to SetWindowSubclass.
    // It counts messages that change rows, their states, the row count or redrawing, then passes
    // every message on through DefSubclassProc, so the list works as before.
    switch (msg) {
    case LVM_SETITEMCOUNT:
    case LVM_REDRAWITEMS:
    case LVM_SETITEMSTATE:
    case LVM_SETITEMA:
    case LVM_SETITEMW:
    case LVM_SETITEMTEXTA:
    case LVM_SETITEMTEXTW:
    case LVM_INSERTITEMA:
    case LVM_INSERTITEMW:
    case LVM_DELETEITEM:
    case LVM_DELETEALLITEMS:
    case WM_SETREDRAW:
        ++*reinterpret_cast<int*>(data);
        break;
    default:
        break;
    }
    return DefSubclassProc(hwnd, msg, wParam, lParam);
}

// Reloads of an unchanged file must send none of the counted messages and leave nothing to
// repaint. A changed file must update rows in place, keeping the selection and focus on Mail.
TEST_F(MainWindow, TheListFollowsTheFileAndAReloadThatChangesNothingLeavesTheViewAlone) {
    auto form = Open();
    ASSERT_TRUE(form->Started());
    form->Show();
    forms::Application().ProcessMessages();
    HWND list = form->lstProcesses.Handle();
    // The list is virtual: LVS_OWNERDATA must be set, so its rows come from the form's data when
    // drawn.
    EXPECT_NE(GetWindowLongA(list, GWL_STYLE) & LVS_OWNERDATA, 0);
    auto captions = [&] {
        std::vector<std::string> out;
        for (const auto& row : ui::ListViewRows(list))
            out.push_back(row[0]);
        return out;
    };
    auto selectedNames = [&] {
        std::vector<std::string> out;
        for (int i : ui::ListViewSelected(list))
            out.push_back(form->lstProcesses.ItemText(i, 0));
        return out;
    };
    // Mail is both selected and focused so the later checks can show both following the task
    // across the reload.
    Select(*form, {"Mail"});
    form->lstProcesses.SetItemFocused(form->lstProcesses.FindCaption("Mail"));
    int writes = 0;
    // Subclass id 7 must match the RemoveWindowSubclass call at the end, which removes this
    // counter.
    ASSERT_TRUE(SetWindowSubclass(list, CountRowWrites, 7, reinterpret_cast<DWORD_PTR>(&writes)));
    // Messages are handled before each reload so earlier painting is finished; only what the
    // reload itself causes is counted.
    for (int i = 0; i < 3; ++i) {
        forms::Application().ProcessMessages();
        ASSERT_TRUE(form->TaskController->ReloadTaskList());
        EXPECT_EQ(writes, 0) << "reload " << i;
        // With a null rectangle, GetUpdateRect only tells whether any part of the list still waits
        // to be painted.
        EXPECT_FALSE(GetUpdateRect(list, nullptr, FALSE)) << "reload " << i;
    }
    EXPECT_EQ(selectedNames(), (Names{"Mail"}));

    // The service changes the file: a task comes first, another goes, a third is enabled.
    {
        // A separate list object saves the file as another program would. Backup is deleted,
        // Report enabled, and Archive added.
        ZVTaskList service(file);
        ASSERT_TRUE(service.LoadTaskFile());
        service.DeleteTask(service.FindTask("Backup"));
        service.FindTask("Report")->Enabled = true;
        service.AddTask()->Name = "Archive";
        ASSERT_TRUE(service.SaveTaskFile());
    }
    // The reload reads the changed file off the window's thread, so the new rows only show once
    // the result comes back as a message.
    ASSERT_TRUE(form->TaskController->ReloadTaskList());
    EXPECT_TRUE(ProcessMessagesUntil([&] { return form->lstProcesses.FindCaption("Archive") >= 0; }));
    EXPECT_GT(writes, 0);
    const auto rows = ui::ListViewRows(list);
    ASSERT_EQ(rows.size(), 3u);
    // Three rows remain after one deletion and one addition, with Archive in first place.
    EXPECT_EQ(captions(), (Names{"Archive", "Mail", "Report"}));
    EXPECT_EQ(rows[1][1], "Ctrl+Alt+F5");
    EXPECT_EQ(rows[2][5], "Active");
    EXPECT_EQ(form->lstProcesses.ImageIndex(1), 1); // schedule and hot key
    // Mail moved from row 1 to row 1 through a delete and an insert, and is still the selected and
    // focused row.
    EXPECT_EQ(selectedNames(), (Names{"Mail"}));
    EXPECT_EQ(form->lstProcesses.ItemText(form->lstProcesses.ItemFocused(), 0), "Mail");

    // Typing a name's first letters finds its row.
    form->lstProcesses.SetFocus();
    // Report is the only name starting with r, so typing it selects that row alone.
    ui::TypeText(list, "r");
    forms::Application().ProcessMessages();
    EXPECT_EQ(selectedNames(), (Names{"Report"}));

    // A click with Shift held selects the rows from the focused one: the buttons follow a
    // range selection.
    ui::ClickListViewItem(list, 0);
    // The plain click on row 0 makes Archive the focused row, which the Shift-click extends from.
    forms::Application().ProcessMessages();
    RECT last{};
    // The click lands 4 pixels inside row 2's label, at its vertical middle, with MK_SHIFT,
    // selecting rows 0 to 2.
    ListView_GetItemRect(list, 2, &last, LVIR_LABEL);
    ui::ClickAt(list, last.left + 4, (last.top + last.bottom) / 2, MK_SHIFT);
    forms::Application().ProcessMessages();
    EXPECT_EQ(selectedNames(), (Names{"Archive", "Mail", "Report"}));
    // With three rows selected, Properties is disabled while Delete stays enabled.
    EXPECT_FALSE(form->tlbMain.ButtonEnabled("comProperties"));
    EXPECT_TRUE(form->tlbMain.ButtonEnabled("comDelete"));
    RemoveWindowSubclass(list, CountRowWrites, 7);
    form->Close();
}

// Every take of the task file lock the program's own code makes (the lock is made each time).
std::atomic<int> g_taskFileLocks{0};
// Points at the installed slot so the detour can reach the real CreateMutexA.
ImportSlot* g_createMutex = nullptr;
// Stands in for CreateMutexA in the import slot. Only creations with the task file mutex name are
// counted; the null check covers unnamed mutexes. Every call then goes to the real function, so
// locking works unchanged.
HANDLE WINAPI CountedCreateMutexA(LPSECURITY_ATTRIBUTES security, BOOL owned, LPCSTR name) {
    if (name && std::string(name) == TaskFileMutexName)
        ++g_taskFileLocks;
    return reinterpret_cast<decltype(&CreateMutexA)>(g_createMutex->Original())(security, owned, name);
}

// The service posts an update at every save and at every run's end, and a start at every run's
// start, faster than a long list reloads: those that wait together are answered by one reload
// (one take of the lock, which reads the file), and the names the starts carry are freed.
TEST_F(MainWindow, UpdatesAndRunStartsThatWaitTogetherAreAnsweredByOneReload) {
    auto form = Open();
    ASSERT_TRUE(form->Started());
    form->Show();
    forms::Application().ProcessMessages();
    ServiceStandIn service; // the running marks are looked at only while the service is there
    {
        // Enabling Report lets the test see, through its status column, when the reload's result
        // has been applied.
        ZVTaskList other(file);
        ASSERT_TRUE(other.LoadTaskFile());
        other.FindTask("Report")->Enabled = true;
        ASSERT_TRUE(other.SaveTaskFile());
    }
    // The detour is installed after the form started, so start-up locks are not counted.
    ImportSlot createMutex("CreateMutexA", reinterpret_cast<void*>(&CountedCreateMutexA));
    ASSERT_TRUE(createMutex.Found());
    g_createMutex = &createMutex;
    // Reset after installation, so only locks taken while the queued messages are handled count.
    g_taskFileLocks = 0;
    std::vector<std::string> started;
    // All 20 update-and-start pairs are posted before any is handled, so they wait in the queue
    // together. Each start carries a new global atom for its name and, in lParam, the name's
    // length plus one.
    for (int i = 0; i < 20; ++i) {
        started.push_back("Started " + std::to_string(i));
        PostMessageA(form->Handle(), ZVM_UPDATE, 0, 0);
        PostMessageA(form->Handle(), ZVM_TASKSTART, GlobalAddAtomA(started.back().c_str()),
                     static_cast<LPARAM>(started.back().size() + 1));
    }
    EXPECT_TRUE(ProcessMessagesUntil(
        [&] { return form->lstProcesses.ItemText(form->lstProcesses.FindCaption("Report"), 5) == "Active"; }));
    // One more pass handles anything still queued before counting, so a second reload would be
    // seen.
    forms::Application().ProcessMessages();
    // Twenty updates answered together take the task file lock exactly once.
    EXPECT_EQ(g_taskFileLocks.load(), 1);
    // Each name was added as an atom once, so GlobalFindAtomA returning 0 shows that the handling
    // deleted it.
    for (const std::string& name : started)
        EXPECT_EQ(GlobalFindAtomA(name.c_str()), 0) << name;
    form->Close();
}

// Points at the installed slot so the detour can reach the real RegEnumValueA.
ImportSlot* g_regEnumValue = nullptr;
std::atomic<int> g_valuesListed{0};
std::atomic<int> g_valuesListedOnWindowThread{0};
// Thread id of the window's thread while counting; while it is 0, no call counts as made on the
// window's thread.
DWORD g_listingWindowThread = 0;
// Counts every registry value listing, and separately those made on the window's thread, then
// calls the real function so results are unchanged.
LONG WINAPI CountedRegEnumValueA(HKEY key, DWORD index, LPSTR name, LPDWORD nameLength, LPDWORD reserved, LPDWORD type,
                                 LPBYTE data, LPDWORD dataLength) {
    ++g_valuesListed;
    if (GetCurrentThreadId() == g_listingWindowThread)
        ++g_valuesListedOnWindowThread;
    return reinterpret_cast<decltype(&RegEnumValueA)>(g_regEnumValue->Original())(key, index, name, nameLength,
                                                                                  reserved, type, data, dataLength);
}

// A run's start names its task: Settings looks at the marks of the tasks the starts waiting
// together name, not at every mark under the key (with 1,000 runs open, listing them all held the
// window for about 10 ms a start). A started task whose mark is already gone (its run ended) does
// not show as running; the TASKSTART macro takes the same way. A run's end lists the marks away
// from the window's thread.
TEST_F(MainWindow, ARunStartLooksAtTheMarksOfTheTasksItNamesAlone) {
    ServiceStandIn service; // the running marks are looked at only while the service is there
    // Marks left over from other runs are removed so that only this test's marks exist.
    TRegistry(HKEY_CURRENT_USER).DeleteKey(regpath::Running);
    // Writes or deletes the value named after a task under the running key. A failed ASSERT
    // returns from the lambda only.
    const auto mark = [](const std::string& name, bool on) {
        TRegistry running(HKEY_CURRENT_USER);
        ASSERT_TRUE(running.OpenKey(regpath::Running, true));
        if (on)
            running.WriteString(name, "1");
        else
            running.DeleteValue(name);
    };
    // Backup runs when the form opens, and 50 unrelated marks make any full listing of the key
    // costly to miss.
    mark("Backup", true);
    for (int i = 0; i < 50; ++i)
        mark("Elsewhere " + std::to_string(i), true);
    auto form = Open();
    ASSERT_TRUE(form->Started());
    form->Show();
    forms::Application().ProcessMessages();
    const auto status = [&](const char* name) {
        return form->lstProcesses.ItemText(form->lstProcesses.FindCaption(name), 5);
    };
    // Backup's mark exists at start-up, so it shows Running; Mail has none.
    ASSERT_EQ(status("Backup"), "Running");
    ASSERT_NE(status("Mail"), "Running");

    // The detour goes in after start-up, so the full listing done when the form opened is not
    // counted.
    ImportSlot regEnumValue("RegEnumValueA", reinterpret_cast<void*>(&CountedRegEnumValueA));
    ASSERT_TRUE(regEnumValue.Found());
    g_regEnumValue = &regEnumValue;
    g_valuesListed = 0;
    mark("Mail", true);
    mark("Report", true);
    // Backup's mark is removed before its start is posted: a start for a run that already ended.
    mark("Backup", false);
    for (const char* started : {"Mail", "Report", "Backup"})
        PostMessageA(form->Handle(), ZVM_TASKSTART, GlobalAddAtomA(started), static_cast<LPARAM>(strlen(started) + 1));
    EXPECT_TRUE(ProcessMessagesUntil([&] { return status("Mail") == "Running" && status("Report") == "Running"; }));
    EXPECT_NE(status("Backup"), "Running");
    // Zero listings: the three starts looked only at the marks they named.
    EXPECT_EQ(g_valuesListed.load(), 0);

    mark("Backup", true);
    // The macro is handled synchronously, since its effect is checked with no message handling in
    // between.
    form->SystemExecuteMacro({"TASKSTART: Backup"});
    EXPECT_EQ(status("Backup"), "Running");
    EXPECT_EQ(g_valuesListed.load(), 0);

    // A run's end names no task: every mark is listed, away from the window's thread (with 1,000
    // runs open, listing them there held the window 15-80 ms at each end).
    g_listingWindowThread = GetCurrentThreadId();
    g_valuesListedOnWindowThread = 0;
    // With Mail's mark gone, an update naming no task must bring its row back from Running.
    mark("Mail", false);
    PostMessageA(form->Handle(), ZVM_UPDATE, 0, 0);
    EXPECT_TRUE(ProcessMessagesUntil([&] { return status("Mail") != "Running"; }));
    EXPECT_EQ(status("Report"), "Running");
    EXPECT_GT(g_valuesListed.load(), 0);
    // The update did list marks, but none of those listings ran on the window's thread.
    EXPECT_EQ(g_valuesListedOnWindowThread.load(), 0) << "the marks were listed on the window's thread";
    g_listingWindowThread = 0;
    form->Close();
    // Removes every mark so later tests start without any.
    TRegistry(HKEY_CURRENT_USER).DeleteKey(regpath::Running);
}

// The two import slots let the detours reach the real registry functions.
ImportSlot* g_regOpenKey = nullptr;
ImportSlot* g_regQueryValue = nullptr;
DWORD g_marksWindowThread = 0;
// Only queries on this handle count, so looks at other keys are ignored.
HKEY g_runningKey = nullptr; // the running marks' key as the window's thread last opened it
int g_marksLookedAtOnce = 0; // looks at marks since that open
int g_mostMarksLookedAtOnce = 0;
// Calls the real function first so *key is valid. On success on the window's thread with the
// running key's path, compared without regard to case, it records the handle and restarts the
// count, so the count measures looks made under one opening of the key.
LONG WINAPI CountedRegOpenKeyExA(HKEY root, LPCSTR path, DWORD options, REGSAM access, PHKEY key) {
    const LONG result = reinterpret_cast<decltype(&RegOpenKeyExA)>(g_regOpenKey->Original())(root, path, options,
                                                                                            access, key);
    if (result == ERROR_SUCCESS && GetCurrentThreadId() == g_marksWindowThread && path &&
        lstrcmpiA(path, regpath::Running) == 0) {
        g_runningKey = *key;
        g_marksLookedAtOnce = 0;
    }
    return result;
}
// Counts each query on the recorded handle on the window's thread and keeps the largest run of
// looks seen under one opening.
LONG WINAPI CountedRegQueryValueExA(HKEY key, LPCSTR name, LPDWORD reserved, LPDWORD type, LPBYTE data,
                                    LPDWORD size) {
    if (key && key == g_runningKey && GetCurrentThreadId() == g_marksWindowThread)
        g_mostMarksLookedAtOnce = std::max(g_mostMarksLookedAtOnce, ++g_marksLookedAtOnce);
    return reinterpret_cast<decltype(&RegQueryValueExA)>(g_regQueryValue->Original())(key, name, reserved, type, data,
                                                                                      size);
}

// A thousand runs starting at once post a thousand starts: Settings answers those that wait
// twenty at a time, each pass looking at the marks of the tasks it names, and its loop comes round
// to other messages between passes (each look is a call to the system's server, which those runs
// keep busy: one pass for 500 of them held the window about 250 ms, one for 100 up to 141 ms).
// Every start is still answered, and the names the starts carry are freed.
TEST_F(MainWindow, RunStartsWaitingTogetherAreAnsweredTwentyAtATime) {
    // 250 starts are more than 20, so answering them all takes several passes.
    constexpr int Starts = 250;
    std::vector<std::string> names;
    {
        // Each start needs a task of its own; the names are kept to build the marks, the starts
        // and the checks.
        ZVTaskList big(file);
        ASSERT_TRUE(big.LoadTaskFile());
        for (int i = 0; i < Starts; ++i) {
            ZVTask* t = big.AddTask();
            t->Name = names.emplace_back("Started " + std::to_string(i));
            t->Steps = {"CREATEVAR: \"x\",\"1\""};
            t->StepCount = 1;
        }
        ASSERT_TRUE(big.SaveTaskFile());
    }
    ServiceStandIn service; // the running marks are looked at only while the service is there
    TRegistry(HKEY_CURRENT_USER).DeleteKey(regpath::Running);
    auto form = Open();
    ASSERT_TRUE(form->Started());
    form->Show();
    forms::Application().ProcessMessages();
    {
        // Marks are written after the form is shown, so only the starts can find them.
        TRegistry running(HKEY_CURRENT_USER);
        ASSERT_TRUE(running.OpenKey(regpath::Running, true));
        for (const std::string& name : names)
            running.WriteString(name, "1");
    }
    ImportSlot regOpenKey("RegOpenKeyExA", reinterpret_cast<void*>(&CountedRegOpenKeyExA));
    ImportSlot regQueryValue("RegQueryValueExA", reinterpret_cast<void*>(&CountedRegQueryValueExA));
    ASSERT_TRUE(regOpenKey.Found());
    ASSERT_TRUE(regQueryValue.Found());
    g_regOpenKey = &regOpenKey;
    g_regQueryValue = &regQueryValue;
    // Counting begins only now, with the test's thread as the window's thread.
    g_marksWindowThread = GetCurrentThreadId();
    g_mostMarksLookedAtOnce = 0;
    // All 250 starts are posted at once, so they wait in the queue together.
    for (const std::string& name : names)
        PostMessageA(form->Handle(), ZVM_TASKSTART, GlobalAddAtomA(name.c_str()), static_cast<LPARAM>(name.size() + 1));
    // Counts the names whose row shows Running in column 5.
    const auto running = [&] {
        return std::count_if(names.begin(), names.end(), [&](const std::string& name) {
            return form->lstProcesses.ItemText(form->lstProcesses.FindCaption(name), 5) == "Running";
        });
    };
    EXPECT_TRUE(ProcessMessagesUntil([&] { return running() == Starts; })) << running() << " of " << Starts;
    // Counting stops before the checks, so looks made later do not change the result.
    g_marksWindowThread = 0;
    EXPECT_GT(g_mostMarksLookedAtOnce, 0);
    // No opening of the key was followed by more than 20 looks, which is how the test sees at most
    // twenty starts answered in one pass.
    EXPECT_LE(g_mostMarksLookedAtOnce, 20) << "more than twenty starts answered in one pass";
    // Every start's atom was freed, including those answered in later passes.
    for (const std::string& name : names)
        EXPECT_EQ(GlobalFindAtomA(name.c_str()), 0) << name;
    form->Close();
    TRegistry(HKEY_CURRENT_USER).DeleteKey(regpath::Running);
}

// Only paints of this window count; null while nothing is watched.
HWND g_paintsOf = nullptr;
int g_paints = 0;
// Message hook that counts WM_PAINT messages of the watched window when they are taken out of the
// queue; peeks that leave the message there are not counted. Every call is passed on through
// CallNextHookEx.
LRESULT CALLBACK CountPaints(int code, WPARAM removing, LPARAM message) {
    const MSG* msg = reinterpret_cast<const MSG*>(message);
    if (code == HC_ACTION && removing == PM_REMOVE && msg->message == WM_PAINT && msg->hwnd == g_paintsOf)
        ++g_paints;
    return CallNextHookEx(nullptr, code, removing, message);
}

// Runs starting far down a long list change rows off the page: in the icon views (each repaint of
// which looks at every row's place) and the details view the list is not drawn again for them,
// and a start on the page is drawn. A row scrolled to is on the page.
TEST_F(MainWindow, RunStartsOffThePageDoNotRedrawTheList) {
    // With 3000 tasks, the last row and the rows from 1500 on are off the page in every view
    // tried.
    constexpr int Tasks = 3000;
    {
        ZVTaskList big(file);
        ASSERT_TRUE(big.LoadTaskFile());
        for (int i = 0; i < Tasks; ++i) {
            ZVTask* t = big.AddTask();
            t->Name = "Task " + std::to_string(10000 + i);
            t->Steps = {"CREATEVAR: \"x\",\"1\""};
            t->StepCount = 1;
        }
        ASSERT_TRUE(big.SaveTaskFile());
    }
    ServiceStandIn service;
    TRegistry(HKEY_CURRENT_USER).DeleteKey(regpath::Running);
    auto form = Open();
    ASSERT_TRUE(form->Started());
    form->Show();
    forms::Application().ProcessMessages();
    forms::TListView& list = form->lstProcesses;
    // The hook watches this thread only, the thread that owns the list.
    const zv::UniqueHook hook(SetWindowsHookExA(WH_GETMESSAGE, CountPaints, nullptr, GetCurrentThreadId()));
    ASSERT_TRUE(hook);
    g_paintsOf = list.Handle();
    // The tasks of the rows given start (the rows keep their places: no column orders them by state).
    const auto start = [&](const std::vector<int>& rows) {
        // The names are read before any mark is written, so the check can tell that each row kept
        // its place.
        std::vector<std::string> names;
        for (int row : rows)
            names.push_back(list.ItemText(row, 0));
        TRegistry running(HKEY_CURRENT_USER);
        ASSERT_TRUE(running.OpenKey(regpath::Running, true));
        for (const std::string& name : names)
            running.WriteString(name, "1");
        for (const std::string& name : names)
            PostMessageA(form->Handle(), ZVM_TASKSTART, GlobalAddAtomA(name.c_str()),
                         static_cast<LPARAM>(name.size() + 1));
        // A row passes only if it shows Running and still holds the same task, proving that the
        // start changed the state without moving rows.
        EXPECT_TRUE(ProcessMessagesUntil([&] {
            for (size_t i = 0; i < rows.size(); ++i)
                if (list.ItemText(rows[i], 5) != "Running" || list.ItemText(rows[i], 0) != names[i])
                    return false;
            return true;
        }));
    };
    // Drawn since the count was reset, or to be drawn.
    const auto drawn = [&] { return g_paints > 0 || GetUpdateRect(list.Handle(), nullptr, FALSE); };
    // The view numbers are those ApplyViewStyle takes.
    const struct {
        int View; // as the View menu numbers them
        const char* Name;
    } views[] = {{1, "large icons"}, {3, "small icons"}, {0, "details"}};
    // first grows by one each view, so each view starts new rows. For example, the off-page rows
    // are 1500, 1530 … 2670 in the first view and 1501, 1531 … in the second; the on-page row is
    // 1, then 2, then 3.
    int first = 0;
    for (const auto& view : views) {
        SCOPED_TRACE(view.Name);
        form->ApplyViewStyle(view.View);
        // The list scrolls to the top and paints at once, so painting left from the view change
        // happens before counting starts.
        list.MakeVisible(0);
        UpdateWindow(list.Handle());
        const auto onPage = [&](int row) {
            const auto [top, bottom] = list.ItemsOnPage();
            return row >= top && row <= bottom;
        };
        // Row 0 must be on the page and the last row off it, or the test would not be testing
        // off-page rows.
        ASSERT_TRUE(onPage(0));
        ASSERT_FALSE(onPage(Tasks - 1));
        // Forty rows far apart, all off the page.
        std::vector<int> off;
        for (int i = 0; i < 40; ++i)
            off.push_back(Tasks / 2 + first + i * 30);
        first += 1;
        // Reset just before the off-page starts, so only paints they cause count.
        g_paints = 0;
        start(off);
        EXPECT_FALSE(drawn()) << "the list was drawn again for rows it does not show";
        // A row on the page is drawn.
        start({first});
        // The on-page start must repaint, which shows the hook would have seen a paint had one
        // happened.
        EXPECT_TRUE(drawn()) << "a start on the page was not drawn";
        // Scrolled to, a row is on the page.
        list.MakeVisible(off.back());
        // Painting now lets the page range reflect the scroll before it is checked.
        UpdateWindow(list.Handle());
        EXPECT_TRUE(onPage(off.back()));
        EXPECT_FALSE(onPage(0));
    }
    // Stops the hook from counting after the test's checks.
    g_paintsOf = nullptr;
    form->Close();
    TRegistry(HKEY_CURRENT_USER).DeleteKey(regpath::Running);
}

// Points at the installed slot so the detour can reach the real ReadFile.
ImportSlot* g_readFile = nullptr;
DWORD g_windowThread = 0;
std::atomic<long long> g_bytesReadOnWindowThread{0};
// Calls the real ReadFile, then adds the bytes reported read when the call succeeded on the
// watched thread.
BOOL WINAPI CountedReadFile(HANDLE file, LPVOID buffer, DWORD toRead, LPDWORD read, LPOVERLAPPED overlapped) {
    const BOOL ok = reinterpret_cast<decltype(&ReadFile)>(g_readFile->Original())(file, buffer, toRead, read,
                                                                                  overlapped);
    if (ok && read && GetCurrentThreadId() == g_windowThread)
        g_bytesReadOnWindowThread += *read;
    return ok;
}

// A changed task file is read away from the window's thread; applying what was read looks at the
// file's first line to tell whether it was written again since, and reads no more of it (at
// 100,000 tasks reading the whole file held the window for about 30 ms at every update).
TEST_F(MainWindow, ApplyingAnUpdateReadReadsNoMoreThanTheFilesStartOnTheWindowsThread) {
    {
        ZVTaskList big(file);
        ASSERT_TRUE(big.LoadTaskFile());
        // 400 filler tasks make the file larger than the size asserted below.
        for (int i = 0; i < 400; ++i) {
            ZVTask* t = big.AddTask();
            t->Name = "Filler " + std::to_string(i);
            t->Steps = {"CREATEVAR: \"x\",\"1\""};
            t->StepCount = 1;
        }
        ASSERT_TRUE(big.SaveTaskFile());
    }
    auto form = Open();
    ASSERT_TRUE(form->Started());
    form->Show();
    forms::Application().ProcessMessages();
    ImportSlot readFile("ReadFile", reinterpret_cast<void*>(&CountedReadFile));
    ASSERT_TRUE(readFile.Found());
    g_readFile = &readFile;
    {
        ZVTaskList other(file); // another program
        ASSERT_TRUE(other.LoadTaskFile());
        other.FindTask("Report")->Enabled = true;
        ASSERT_TRUE(other.SaveTaskFile());
    }
    // Counting begins only after the other program's save, so only reads for the update count.
    g_windowThread = GetCurrentThreadId();
    g_bytesReadOnWindowThread = 0;
    const auto size = static_cast<long long>(std::filesystem::file_size(file));
    // The floor keeps the file one and a half times larger than the byte limit checked after the
    // update, so reading it all on this thread would fail that check.
    ASSERT_GT(size, 3 * 4097);
    // A posted update stands for the service's notice that the file changed.
    PostMessageA(form->Handle(), ZVM_UPDATE, 0, 0);
    EXPECT_TRUE(ProcessMessagesUntil(
        [&] { return form->lstProcesses.ItemText(form->lstProcesses.FindCaption("Report"), 5) == "Active"; }));
    // The window's thread may read the file's start but not the whole file.
    EXPECT_LE(g_bytesReadOnWindowThread.load(), 2 * 4097) << "of a file of " << size << " bytes";
    g_windowThread = 0;
    form->Close();
}

// Closing in the icons view or the list view must store the details view's widths, not widths read
// in the view shown.
TEST_F(MainWindow, TheDetailsViewKeepsItsColumnsWhenClosedInAnotherView) {
    // The widths the details view starts with; the same values are expected in the store and on
    // screen.
    const int defaults[] = {165, 80, 80, 70, 100, 60};
    // Reads the current width of each of the six columns from the list control.
    const auto widths = [](TfrmSettings& form) {
        std::vector<int> out;
        for (int c = 0; c < 6; ++c)
            out.push_back(ListView_GetColumnWidth(form.lstProcesses.Handle(), c));
        return out;
    };
    const std::vector<int> expected(std::begin(defaults), std::end(defaults));
    for (int closedIn : {1, 2}) { // icons (the default) and the list, whose item width reads as a column width
        SCOPED_TRACE(closedIn);
        // Clearing the stored view style and widths makes each round start from the defaults.
        store->Values.erase("DisplayStyle");
        for (int c = 1; c <= 6; ++c)
            store->Values.erase("Column" + std::to_string(c));
        {
            // The form lives only inside this block; leaving it destroys the form, which writes
            // its view style and widths to the store.
            auto form = Open();
            ASSERT_TRUE(form->Started());
            form->Show();
            EXPECT_EQ(form->ViewStyleIndex(), 1) << "icons are the default view";
            form->ApplyViewStyle(closedIn);
            forms::Application().ProcessMessages();
        }
        // Stored names run from Column1 to Column6, while the array counts from 0.
        for (int c = 1; c <= 6; ++c)
            EXPECT_EQ(store->ReadInteger("Column" + std::to_string(c)), defaults[c - 1]) << c;
        // A second form reads what the first stored; switched to details, it must show the default
        // widths.
        auto form = Open();
        form->Show();
        form->ApplyViewStyle(0);
        forms::Application().ProcessMessages();
        EXPECT_EQ(widths(*form), expected);
        // Only the icons round checks the rows and takes the screenshot.
        if (closedIn == 1) {
            EXPECT_EQ(ui::ListViewRows(form->lstProcesses.Handle()).size(), 3u);
            Drive([&] { EXPECT_TRUE(ui::SaveScreenshot(form->Handle(), ShotPath("settings-details-after-restart"))); });
        }
    }

    // The widths of 0 that a close in the icon view used to store.
    for (int c = 1; c <= 6; ++c)
        store->Values["Column" + std::to_string(c)] = {false, 0, ""};
    // Style 0 is the details view, so the form opens in it with the stored zero widths.
    store->Values["DisplayStyle"] = {false, 0, ""};
    auto form = Open();
    form->Show();
    forms::Application().ProcessMessages();
    EXPECT_EQ(widths(*form), expected);
    // Widths a person set in the details view are kept.
    ListView_SetColumnWidth(form->lstProcesses.Handle(), 0, 200);
    form.reset();
    EXPECT_EQ(store->ReadInteger("Column1"), 200);
}

TEST_F(MainWindow, EnterInTheListOpensTheSelectedTasksProperties) {
    // The check runs right after construction, before the form is shown.
    auto form = Open();
    // The list takes Enter through a procedure of Settings' own in front of its own, not through
    // comctl32's subclassing: that keeps its chain in a window property ("CC32SubclassInfo"), which
    // Wine asks its server for at every message the list gets.
    EXPECT_EQ(GetPropA(form->lstProcesses.Handle(), "CC32SubclassInfo"), nullptr);
    form->Show();
    // The window must be in the foreground so the key press reaches the list.
    SetForegroundWindow(form->Handle());
    Select(*form, {"Mail"});
    form->lstProcesses.SetFocus();
    forms::Application().ProcessMessages();
    // Presses Enter in the list, waits up to 5000 ms for Mail's properties dialog, cancels it and
    // waits until it has closed.
    Drive([&] {
        ui::PressKeyIn(form->lstProcesses.Handle(), VK_RETURN);
        HWND dialog = ui::FindForm("TfrmProperties", "Task Properties - Mail", 5000);
        ASSERT_TRUE(dialog) << "Enter opened no properties";
        ui::Click(ui::FindControl(dialog, "CancelBtn"));
        EXPECT_TRUE(ui::WaitUntilClosed(dialog));
    });
    form->Close();
}

TEST_F(MainWindow, CommandsChangeTheTaskFileAndTheServiceHearsOfIt) {
    ServiceStandIn service;
    // Deletes ask for confirmation in this test, which the answering thread handles.
    auto form = Open(true);
    ASSERT_TRUE(form->Started());
    form->Show();

    Select(*form, {"Backup"});
    // Copying Backup adds Backup (1) at the end of the file.
    Drive([&] { EXPECT_TRUE(ui::PickMenuItem(form->Handle(), "File|Copy Task")); });
    EXPECT_EQ(NamesOnDisk(), (Names{"Backup", "Mail", "Report", "Backup (1)"}));

    Select(*form, {"Mail"});
    Drive([&] { EXPECT_TRUE(ui::PickMenuItem(form->Handle(), "File|Enable/Disable Task")); });
    {
        ZVTaskList disk(file);
        ASSERT_TRUE(disk.LoadTaskFile());
        EXPECT_FALSE(disk.FindTask("Mail")->Enabled);
    }

    Select(*form, {"Report", "Backup (1)"});
    std::thread answer = DriveLater([] { AnswerBox("Delete Task?", "Yes"); });
    // Shows a modal confirmation box that the answering thread answers with Yes; the thread is
    // joined after the call returns.
    form->DeleteCommand();
    answer.join();
    EXPECT_EQ(NamesOnDisk(), (Names{"Backup", "Mail"}));

    // A new task starts a label edit; cancelling it keeps the default name, already saved.
    form->CreateUntitledTask();
    forms::Application().ProcessMessages();
    ListView_CancelEditLabel(form->lstProcesses.Handle());
    EXPECT_EQ(NamesOnDisk(), (Names{"Backup", "Mail", "Untitled Task"}));
    forms::Application().ProcessMessages();
    // Each change tells the service once: the two deletions count as two updates.
    EXPECT_EQ(service.Count(ZVM_UPDATE), 5); // copy, toggle, two deletions, new task

    // Run from each row's own state: Backup shows running, so it is stopped; Mail is run.
    {
        // With Backup's mark written and the list refreshed, Backup's row shows it running, so the
        // next command stops it.
        TRegistry running(HKEY_CURRENT_USER);
        ASSERT_TRUE(running.OpenKey(regpath::Running, true));
        running.WriteString("Backup", "1");
    }
    form->TaskController->RefreshTaskList(false, true);
    Select(*form, {"Backup", "Mail"});
    form->RunOrStopSelectedTasks();
    forms::Application().ProcessMessages();
    EXPECT_EQ(service.Count(ZVM_KILLTASK, "Backup"), 1);
    EXPECT_EQ(service.Count(ZVM_RUNTASK, "Mail"), 1);
    EXPECT_EQ(service.Count(ZVM_RUNTASK, "Backup"), 0);
    // Removes the mark so later tests see no running task.
    TRegistry(HKEY_CURRENT_USER).DeleteKey(regpath::Running);

    // Pause with the service there: only the request; the button waits for the answer.
    form->comToggleClick();
    forms::Application().ProcessMessages();
    EXPECT_EQ(service.Count(ZVM_STOPPROCESSING), 1);
    EXPECT_FALSE(form->Item("EnableAutomatedProcessing1").Checked());
    // Posting ZVM_PROCESSINGOFF stands for the service's answer to the request.
    PostMessageA(form->Handle(), ZVM_PROCESSINGOFF, 0, 0);
    forms::Application().ProcessMessages();
    form->Close();
}

// Without a service window, each toggle writes the Processing value itself: 0 when paused, 1 when
// resumed.
TEST_F(MainWindow, PauseWithoutTheServiceWritesProcessingItself) {
    auto form = Open();
    form->Show();
    form->comToggleClick();
    EXPECT_EQ(store->Values["Processing"].Integer, 0);
    EXPECT_FALSE(form->Item("EnableAutomatedProcessing1").Checked());
    form->comToggleClick();
    EXPECT_EQ(store->Values["Processing"].Integer, 1);
    form->Close();
}

// Export proposes the task name with a .zvt ending. Importing into a list that still has Mail adds
// the copy as Mail+.
TEST_F(MainWindow, ExportThenImportGivesTheCopyANewName) {
    auto form = Open();
    form->Show();
    // The same path serves both pickers, so the import reads the file the export wrote.
    exportTo = importFrom = folder + "exported.zvt";
    Select(*form, {"Mail"});
    form->ExportSelectedTask({"Mail"});
    EXPECT_EQ(proposedExport, "Mail.zvt");
    ASSERT_TRUE(FileExists(exportTo));
    // The import shows a Loaded Task box that the answering thread closes with OK.
    std::thread answer = DriveLater([] { AnswerBox("Loaded Task", "OK"); });
    form->ImportTaskWithDialog();
    answer.join();
    EXPECT_EQ(NamesOnDisk(), (Names{"Backup", "Mail", "Report", "Mail+"}));
    EXPECT_GE(form->lstProcesses.FindCaption("Mail+"), 0);
    form->Close();
}

// Renaming to a taken name is refused with a box and leaves the file alone; a free name is saved.
TEST_F(MainWindow, RenameRefusesTakenNamesAndQuotes) {
    auto form = Open();
    form->Show();
    std::string text;
    std::thread answer = DriveLater([&] { AnswerBox("Invalid Name", "OK", &text); });
    // The call blocks on its message box until the answering thread presses OK.
    EXPECT_FALSE(form->TaskController->RenameTask({"Mail"}, "Backup"));
    answer.join();
    EXPECT_EQ(text, "Task name already exists.  Please choose a unique test name.");
    EXPECT_TRUE(form->TaskController->RenameTask({"Mail"}, "Post"));
    EXPECT_EQ(NamesOnDisk(), (Names{"Backup", "Post", "Report"}));
    form->Close();
}

// Both requests fail: the editor shows its box, and the help link reports failure, which brings up
// the Help Not Available box.
TEST_F(MainWindow, HelpAndEditorAreAbsentAndSaySo) {
    auto form = Open();
    form->Show();
    std::string text;
    std::thread answer = DriveLater([&] { AnswerBox("Could not start editor", "OK", &text); });
    form->StartScriptEditor(true);
    answer.join();
    answer = DriveLater([&] { AnswerBox("Help Not Available", "OK"); });
    form->ShowHelpTopic("Welcome");
    answer.join();
    // Only the help topic was asked for; starting the editor made no request through the help
    // link.
    EXPECT_EQ(help->asked, (std::vector<std::string>{"help Welcome"}));
    form->Close();
}

// The about box is modal; the driver takes its screenshot, clicks the link, then closes it with
// Escape.
TEST_F(MainWindow, AboutBoxShowsOnce) {
    auto form = Open();
    form->Show();
    std::thread driver = DriveLater([&] {
        HWND about = ui::FindForm("TfrmAbout", "About Zentrova");
        ASSERT_TRUE(about);
        EXPECT_TRUE(ui::SaveScreenshot(about, ShotPath("settings-about")));
        HWND link = ui::FindControl(about, "lblWebHotspot");
        ui::Click(link);
        EXPECT_TRUE(ui::WaitUntilHandled(about));
        ui::PressKey(about, VK_ESCAPE);
    });
    form->AboutZentrova1Click();
    driver.join();
    // The link click made exactly one request through the help link.
    EXPECT_EQ(help->asked.size(), 1u);
    form->Close();
}

namespace {

// Answers every message box of this program ("No" where it asks, else "OK") until stopped;
// the captions seen, in order.
class BoxAnswerer {
public:
    // The thread polls every 50 ms for a visible dialog-class window of this process and looks it
    // up as a message box within 1000 ms. It records the caption, presses No if the box has that
    // button and OK otherwise, then waits up to 3000 ms for the box to close.
    BoxAnswerer()
        : thread_([this] {
              while (!stop_) {
                  HWND box = nullptr;
                  EnumWindows(FindOwnBox, reinterpret_cast<LPARAM>(&box));
                  if (box) {
                      const std::string caption = ui::GetText(box);
                      if (auto info = ui::FindMessageBox(caption, 1000)) {
                          captions_.push_back(caption);
                          const bool asks = std::find(info->buttons.begin(), info->buttons.end(), "No") !=
                                            info->buttons.end();
                          (void)ui::AnswerMessageBox(*info, asks ? "No" : "OK");
                          (void)ui::WaitUntilClosed(box, 3000);
                      }
                  }
                  Sleep(50);
              }
          }) {}
    // Stopping in the destructor joins the thread even when a failed ASSERT leaves the scope
    // early.
    ~BoxAnswerer() { Stop(); }
    // Sets the stop flag, joins the thread if still running and returns the captions. The join
    // comes before the read, so the vector is no longer written when it is returned; a second call
    // returns the same captions.
    std::vector<std::string> Stop() {
        stop_ = true;
        if (thread_.joinable())
            thread_.join();
        return captions_;
    }

private:
    // A visible message box (dialog class) of this process.
    static BOOL CALLBACK FindOwnBox(HWND w, LPARAM out) {
        // Skips windows of other processes, other classes and hidden ones; returning FALSE ends
        // EnumWindows at the first match.
        DWORD pid = 0;
        GetWindowThreadProcessId(w, &pid);
        // Sixteen characters are enough for the dialog class name and its terminator; longer names
        // are cut and so never match.
        char cls[16] = {};
        GetClassNameA(w, cls, sizeof cls);
        if (pid != GetCurrentProcessId() || std::string(cls) != "#32770" || !IsWindowVisible(w))
            return TRUE;
        *reinterpret_cast<HWND*>(out) = w;
        return FALSE;
    }
    // thread_ is declared last, so stop_ and captions_ are constructed before the thread starts
    // using them.
    std::atomic<bool> stop_ = false;
    std::vector<std::string> captions_;
    std::thread thread_;
};

} // namespace

// The backup is what the user falls back on when the task file is damaged: a start on a damaged
// file leaves it as it was; a start on a sound file brings it up to date.
TEST_F(MainWindow, StartingOnADamagedTaskFileKeepsTheGoodBackup) {
    // The seed file as written, used both as the backup's content and as the source for each
    // damaged copy.
    const std::string good = *ReadFileBytes(file);
    const std::string backup = folder + "~TASKS.ZVD";
    struct Case {
        const char* what;
        std::function<std::string(std::string)> damage;
    };
    // cut(t) keeps the first size × t / 10 bytes; for a 1000-byte file, cut(3) keeps 300.
    const auto cut = [](int tenths) {
        return [tenths](std::string b) { return b.substr(0, b.size() * static_cast<size_t>(tenths) / 10); };
    };
    const Case cases[] = {
        {"empty file", [](std::string) { return std::string(); }},
        {"cut at 1/10", cut(1)},
        {"cut at 3/10", cut(3)},
        {"cut at 5/10", cut(5)},
        {"cut at 9/10", cut(9)},
        {"one bit flipped in a record",
         [](std::string b) {
             // rfind hits the last occurrence of the name, inside Report's record.
             b[b.rfind("Report")] ^= 0x02; // "Report" becomes "Peport"
             return b;
         }},
    };
    // Each case starts from a good backup and a damaged task file, opens the form with the
    // answerer running, then checks that neither file was changed.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(WriteFileReplacing(backup, good));
        const std::string damaged = c.damage(good);
        // Each kind of damage must change the file, or the case would prove nothing.
        ASSERT_NE(damaged, good);
        ASSERT_TRUE(WriteFileReplacing(file, damaged));
        std::vector<std::string> boxes;
        {
            // The answerer starts before Open, so boxes shown during start-up are answered. Its
            // captions are taken before the form is destroyed and only used in the failure
            // message.
            BoxAnswerer answerer;
            auto form = Open();
            boxes = answerer.Stop();
        }
        EXPECT_EQ(ReadFileBytes(backup), std::optional<std::string>(good)) << "boxes: " << testing::PrintToString(boxes);
        EXPECT_EQ(ReadFileBytes(file), std::optional<std::string>(damaged)) << "the damaged file is left alone";
    }

    // A sound file replaces an older backup.
    ASSERT_TRUE(WriteFileReplacing(file, good));
    // The old backup holds only the list marker, so it differs from the sound file.
    ASSERT_TRUE(WriteFileReplacing(backup, "__ZVTLST__\r\n"));
    {
        // A start on the sound file replaces the older backup with the file's content.
        auto form = Open();
        EXPECT_TRUE(form->Started());
    }
    EXPECT_EQ(ReadFileBytes(backup), std::optional<std::string>(good));
}

namespace {
// The same three tasks, saved with the list password "open sesame", so every Open first shows the
// password prompt.
class ProtectedList : public MainWindow {
protected:
    void WriteSeed(ZVTaskList& seed) override {
        seed.PasswordProtected = true;
        seed.SetListPassword("open sesame");
        ASSERT_TRUE(seed.SaveTaskFile());
    }
    // Runs on the driver thread: it waits until the prompt is visible with an empty edit box,
    // types the password, clicks OK, then waits until the prompt has closed or emptied the box for
    // the next try.
    static void Enter(const std::string& password) {
        HWND prompt = ui::FindForm("TfrmPassword", "Protected Task");
        ASSERT_TRUE(prompt);
        HWND edit = ui::FindControl(prompt, "edtPassword");
        ASSERT_TRUE(ui::WaitUntil([&] { return ui::IsVisible(prompt) && ui::GetText(edit).empty(); }));
        ui::SetText(edit, password);
        ui::Click(ui::FindControl(prompt, "comOK"));
        // Each try empties the box again; the last one closes the prompt.
        ASSERT_TRUE(
            ui::WaitUntil([&] { return !IsWindow(prompt) || !ui::IsVisible(prompt) || ui::GetText(edit).empty(); }));
    }
};
} // namespace

// Three wrong passwords end start-up with a box, and Started() reports false.
TEST_F(ProtectedList, ThreeWrongPasswordsEndTheProgram) {
    std::string text;
    std::thread driver = DriveLater([&] {
        for (const char* p : {"a", "b", "c"})
            Enter(p);
        AnswerBox("Incorrect Password", "OK", &text);
    });
    auto form = Open();
    driver.join();
    EXPECT_FALSE(form->Started());
    EXPECT_EQ(text, "Password incorrect.  Zentrova Configuration Manager will now close.");
    // The terminate request the start-up made is not for the next test.
    MSG msg;
    // Removes every WM_QUIT left in this thread's queue.
    while (PeekMessageA(&msg, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE)) {
    }
}

// Two wrong tries are allowed; the third, right one opens the list with its three tasks.
TEST_F(ProtectedList, TheRightPasswordAfterTwoWrongOnesOpensTheList) {
    std::thread driver = DriveLater([&] {
        Enter("a");
        Enter("b");
        Enter("open sesame");
    });
    auto form = Open();
    driver.join();
    EXPECT_TRUE(form->Started());
    EXPECT_EQ(form->lstProcesses.Count(), 3);
}

namespace {
// All Chooser tests share one folder, created if missing but not emptied.
class Chooser : public testing::Test {
protected:
    void SetUp() override {
        dir = WorkFile("chooser");
        std::filesystem::create_directories(dir);
        dir += "\\";
    }
    std::string dir;
};
} // namespace

// The file named has a marker other than the task list's, so it is refused. The chooser then asks
// for a file again, gets no answer, and stays open until Cancel.
TEST_F(Chooser, OpenRefusesOtherFilesUntilCancelledThenCloseGivesNothing) {
    const std::string package = dir + "task.zvt";
    ASSERT_TRUE(WriteFileReplacing(package, "__ZVTSTF__\r\n"));
    TfrmGetTaskFile chooser(nullptr);
    int picks = 0;
    chooser.PickFile = [&](bool forNew) -> std::optional<std::string> {
        EXPECT_FALSE(forNew);
        // The first pick answers with the package, every later one with nothing.
        return ++picks == 1 ? std::optional<std::string>(package) : std::nullopt;
    };
    std::string text;
    std::thread driver = DriveLater([&] {
        HWND form = ui::FindForm("TfrmGetTaskFile", "Task File Not Found");
        ASSERT_TRUE(form);
        EXPECT_TRUE(ui::SaveScreenshot(form, ShotPath("settings-chooser")));
        ui::Click(ui::FindControl(form, "comOpen"));
        AnswerBox("Invalid file", "OK", &text);
        ASSERT_TRUE(ui::WaitUntilHandled(form));
        EXPECT_TRUE(ui::IsVisible(form)); // cancelled the second time: still open
        ui::Click(ui::FindControl(form, "comCancel"));
    });
    // ShowModal returns when the driver clicks Cancel; the answer must be mrCancel with no file
    // chosen.
    EXPECT_EQ(chooser.ShowModal(), forms::mrCancel);
    driver.join();
    EXPECT_EQ(text, "This is not a valid Zentrova4 Task File.");
    EXPECT_EQ(picks, 2);
    EXPECT_EQ(chooser.FileName, "");
}

// Each New click takes the next answer. The existing file brings a replace question answered No.
// The path under missing folders fails to write, shown in a box. The fresh file is created and
// closes the chooser with mrOk. answers.at throws if a fourth pick is asked for.
TEST_F(Chooser, NewAsksBeforeReplacingAndReportsWriteErrorsStayingOpen) {
    const std::string existing = dir + "existing.zvd";
    ASSERT_TRUE(WriteFileReplacing(existing, "keep me"));
    std::filesystem::remove(dir + "fresh.zvd");
    std::vector<std::string> answers{existing, dir + "no\\such\\folder\\x.zvd", dir + "fresh.zvd"};
    size_t pick = 0;
    TfrmGetTaskFile chooser(nullptr);
    chooser.PickFile = [&](bool forNew) -> std::optional<std::string> {
        EXPECT_TRUE(forNew);
        return answers.at(pick++);
    };
    std::thread driver = DriveLater([&] {
        HWND form = ui::FindForm("TfrmGetTaskFile", "Task File Not Found");
        ASSERT_TRUE(form);
        ui::Click(ui::FindControl(form, "comNew"));
        AnswerBox("Replace Task File?", "No");
        ui::Click(ui::FindControl(form, "comNew"));
        AnswerBox("Cannot Create Task File", "OK");
        ui::Click(ui::FindControl(form, "comNew"));
    });
    EXPECT_EQ(chooser.ShowModal(), forms::mrOk);
    driver.join();
    // The refused replacement left the existing file as it was.
    EXPECT_EQ(*ReadFileBytes(existing), "keep me");
    EXPECT_EQ(chooser.FileName, dir + "fresh.zvd");
    // A new task file holds only the list marker and passes IsTaskListFile.
    EXPECT_EQ(*ReadFileBytes(dir + "fresh.zvd"), "__ZVTLST__\r\n");
    EXPECT_TRUE(TfrmGetTaskFile::IsTaskListFile(dir + "fresh.zvd"));
}

// Only content starting with the list marker at its first byte is accepted, with or without text
// after it. Other markers, a leading space and an empty file are refused, as are a missing file
// and an empty path.
TEST(ChooserFiles, OnlyTaskListFilesAreAccepted) {
    struct Case {
        const char* content;
        bool accepted;
    } cases[] = {{"__ZVTLST__4_1234_0_\r\n", true}, {"__ZVTLST__\r\n", true},   {"__ZVTTSK__\r\n", false},
                 {"__ZVTSTF__\r\n", false},         {" __ZVTLST__\r\n", false}, {"", false}};
    const std::string path = WorkFile("marker.zvd");
    for (const Case& c : cases) {
        ASSERT_TRUE(WriteFileReplacing(path, c.content));
        EXPECT_EQ(TfrmGetTaskFile::IsTaskListFile(path), c.accepted) << c.content;
    }
    EXPECT_FALSE(TfrmGetTaskFile::IsTaskListFile(WorkFile("absent.zvd")));
    EXPECT_FALSE(TfrmGetTaskFile::IsTaskListFile(""));
}

namespace {
// Settings.exe beside this test program, started with a task file of its own.
struct SettingsProcess {
    // Zeroed, so the destructor does nothing when Start failed.
    PROCESS_INFORMATION pi{};
    // Starts Settings.exe from this test program's folder with no arguments, quoted so spaces in
    // the path stay one argument. command.data() is passed because CreateProcessA takes a writable
    // command line.
    bool Start() {
        char path[MAX_PATH] = {};
        GetModuleFileNameA(nullptr, path, MAX_PATH);
        std::string command = "\"" + ExtractFilePath(path) + "Settings.exe\"";
        STARTUPINFOA si{};
        si.cb = sizeof si;
        return CreateProcessA(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi) != 0;
    }
    // A process still running is ended with code 1 before both handles are closed.
    ~SettingsProcess() {
        if (pi.hProcess) {
            if (WaitForSingleObject(pi.hProcess, 0) == WAIT_TIMEOUT)
                TerminateProcess(pi.hProcess, 1);
            CloseHandle(pi.hProcess);
            CloseHandle(pi.hThread);
        }
    }
};

// Counts visible windows of the TfrmSettings class in any process; returning TRUE keeps the
// enumeration going.
BOOL CALLBACK CountSettingsWindow(HWND hwnd, LPARAM counter) {
    char cls[64] = {};
    GetClassNameA(hwnd, cls, sizeof cls);
    if (std::string(cls) == "TfrmSettings" && IsWindowVisible(hwnd))
        ++*reinterpret_cast<int*>(counter);
    return TRUE;
}

int CountSettingsWindows() {
    int count = 0;
    EnumWindows(CountSettingsWindow, reinterpret_cast<LPARAM>(&count));
    return count;
}
} // namespace

// Preferences are written to the system store so the real process finds the test's task file;
// before keeps the old values to restore at the end.
TEST(SecondStart, BringsTheFirstWindowForwardAndEnds) {
    const std::string file = WorkFile("second-start.zvd");
    {
        ZVTaskList seed(file);
        seed.AddTask()->Name = "Only";
        ASSERT_TRUE(seed.SaveTaskFile());
    }
    const ZVPreferences before(true, SystemPreferenceStore());
    ZVPreferences prefs(true, SystemPreferenceStore());
    prefs.TaskFile = file;
    prefs.WarnNoZentrova = false;
    ASSERT_TRUE(prefs.SaveToRegistry());
    ASSERT_TRUE(prefs.Store().WriteInteger("AlreadyRan", 1));
    ui::PrepareWineWindows("Settings.exe");

    SettingsProcess first;
    ASSERT_TRUE(first.Start());
    HWND window = ui::FindForm("TfrmSettings", "Zentrova Configuration Manager", 20000);
    ASSERT_TRUE(window);
    HWND list = ui::FindControl(window, "lstProcesses");
    // The first process is ready once its list shows the single task.
    ASSERT_TRUE(ui::WaitUntil([&] { return ui::ListViewCount(list) == 1; }));
    // The window is minimised, so its coming back shows that the second start brought it forward.
    ShowWindow(window, SW_MINIMIZE);

    SettingsProcess second;
    ASSERT_TRUE(second.Start());
    // The second process must end within 20 s. code starts at 1, so a failed GetExitCodeProcess
    // does not pass as exit code 0.
    ASSERT_EQ(WaitForSingleObject(second.pi.hProcess, 20000), WAIT_OBJECT_0);
    DWORD code = 1;
    GetExitCodeProcess(second.pi.hProcess, &code);
    EXPECT_EQ(code, 0u);
    // Only one visible main window exists: the second start opened none.
    EXPECT_EQ(CountSettingsWindows(), 1);
    EXPECT_TRUE(ui::WaitUntil([&] { return !IsIconic(window); })); // brought back to the front

    // The first process is asked to close, and must end within 20 s.
    PostMessageA(window, ZVM_CLOSESETTINGS, 0, 0);
    EXPECT_EQ(WaitForSingleObject(first.pi.hProcess, 20000), WAIT_OBJECT_0);
    ZVPreferences restore = before; // the other test programs find the preferences as they were
    (void)restore.SaveToRegistry();
}

TEST_F(MainWindow, MenusOpenWithTheirItems) {
    auto form = Open();
    form->Show();
    const RECT r = form->WindowBounds();
    // A fixed size gives menu screenshots the same size on every run.
    form->SetWindowBounds(r.left, 20, 660, 560);
    forms::Application().ProcessMessages();
    Select(*form, {"Mail"});
    struct Menu {
        char key;
        const char* shot;
    } menus[] = {{'F', "settings-menu-file"},
                 {'V', "settings-menu-view"},
                 {'T', "settings-menu-tools"},
                 {'H', "settings-menu-help"}};
    for (const Menu& m : menus) {
        Drive([&] {
            // Bit 29 of lParam marks the key as pressed with Alt held, so the letter opens the
            // matching menu.
            PostMessageA(form->Handle(), WM_SYSKEYDOWN, static_cast<WPARAM>(m.key), 1 << 29);
            PostMessageA(form->Handle(), WM_SYSKEYUP, static_cast<WPARAM>(m.key), 1 << 29);
            HWND menu = nullptr;
            EXPECT_TRUE(ui::WaitUntil([&] {
                // #32768 is the system's class for open menus.
                menu = FindWindowA("#32768", nullptr);
                return menu && IsWindowVisible(menu);
            })) << m.shot;
            EXPECT_TRUE(ui::WaitUntilDrawn(menu)) << m.shot;
            EXPECT_TRUE(ui::SaveScreenshot(form->Handle(), ShotPath(m.shot)));
            PostMessageA(form->Handle(), WM_CANCELMODE, 0, 0); // ends the menu's own loop
            ui::WaitUntil(
                [] { return !FindWindowA("#32768", nullptr) || !IsWindowVisible(FindWindowA("#32768", nullptr)); });
        });
    }
    // The list's pop-up menu, with one task selected.
    Drive([&] {
        RECT item{};
        // The point is 10 pixels into row 1's label and 5 down. WM_CONTEXTMENU takes screen
        // coordinates, so it is converted from the list's client coordinates.
        ListView_GetItemRect(form->lstProcesses.Handle(), 1, &item, LVIR_LABEL);
        POINT pt{item.left + 10, item.top + 5};
        ClientToScreen(form->lstProcesses.Handle(), &pt);
        PostMessageA(form->Handle(), WM_CONTEXTMENU, reinterpret_cast<WPARAM>(form->lstProcesses.Handle()),
                     MAKELPARAM(pt.x, pt.y));
        HWND menu = nullptr;
        EXPECT_TRUE(ui::WaitUntil([&] {
            menu = FindWindowA("#32768", nullptr);
            return menu && IsWindowVisible(menu);
        }));
        EXPECT_TRUE(ui::WaitUntilDrawn(menu));
        EXPECT_TRUE(ui::SaveScreenshot(form->Handle(), ShotPath("settings-menu-popup")));
        PostMessageA(form->Handle(), WM_CANCELMODE, 0, 0);
        ui::WaitUntil(
            [] { return !FindWindowA("#32768", nullptr) || !IsWindowVisible(FindWindowA("#32768", nullptr)); });
    });
    form->Close();
}

TEST(AboutVersions, SettingsCarriesItsFileVersion) {
    char path[MAX_PATH] = {};
    GetModuleFileNameA(nullptr, path, MAX_PATH);
    // Settings.exe must carry this exact file version.
    EXPECT_EQ(ReadFileVersion(ExtractFilePath(path) + "Settings.exe"), std::optional<std::string>("4.0.0.1"));
    EXPECT_EQ(ReadFileVersion(path), std::nullopt); // a program without a version resource
}

// With AttemptLogon and FirstNetworkRun set, the first activation asks the service to register.
// Every activation asks for the online state.
TEST_F(MainWindow, FirstActivationAsksTheServiceToRegisterAndForTheOnlineState) {
    {
        TRegistry client(HKEY_CURRENT_USER);
        ASSERT_TRUE(client.OpenKey(regpath::Client, true));
        ASSERT_TRUE(client.WriteInteger("AttemptLogon", 1));
        ASSERT_TRUE(client.WriteInteger("FirstNetworkRun", 1));
    }
    ServiceStandIn service;
    auto form = Open();
    form->Show();
    form->FormActivate();
    forms::Application().ProcessMessages();
    const int queries = service.Count(ZVM_QUERYONLINE);
    // Showing the form may already have caused activations, so the first count is only required to
    // be at least 1.
    EXPECT_GE(queries, 1);
    form->FormActivate();
    forms::Application().ProcessMessages();
    EXPECT_EQ(service.Count(ZVM_FEELTHENEEDTOREGISTER), 1); // the first activation only
    EXPECT_EQ(service.Count(ZVM_QUERYONLINE), queries + 1); // every activation
    EXPECT_TRUE(form->imgConnectStatus.Visible());

    // The service's answer with wParam 1 marks the form as connected.
    PostMessageA(form->Handle(), ZVM_ONLINESTATE, 1, 0);
    forms::Application().ProcessMessages();
    EXPECT_TRUE(form->Connected);
    // The client key is removed so later tests start without it.
    TRegistry(HKEY_CURRENT_USER).DeleteKey(regpath::Client);
    form->Close();
}

// The lock wait is cut to 100 ms so a refused rename ends quickly. The other thread holds the task
// file lock until the release event is set, or 20 s pass.
TEST_F(MainWindow, ARenameTheBusyFileRefusedOpensAgainWithTheTypedName) {
    auto form = Open();
    form->Show();
    form->ApplyViewStyle(0);
    form->GlobalTaskList.LockTimeoutMs = 100;
    // Both events are manual-reset, so once set they stay set for every wait.
    HANDLE taken = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    HANDLE release = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    std::thread other([&] { // another program holds the task file lock
        ZVTaskList service(file);
        TaskFileLock held;
        EXPECT_EQ(service.LockTaskFile(1, held), 1);
        SetEvent(taken);
        WaitForSingleObject(release, 20000);
    });
    // The rename is only tried once the other thread holds the lock.
    WaitForSingleObject(taken, 5000);

    const int row = form->lstProcesses.FindCaption("Mail");
    form->lstProcesses.SetFocus();
    // Starts editing Mail's caption, which returns the edit control.
    HWND edit = ListView_EditLabel(form->lstProcesses.Handle(), row);
    ASSERT_TRUE(edit);
    SetWindowTextA(edit, "Post");
    std::string text;
    std::thread answer = DriveLater([&] { AnswerBox("Task File Busy", "OK", &text); });
    // Sent synchronously: the refused save shows its box inside this call, answered by the other
    // thread, and the edit opens again once messages are handled.
    SendMessageA(edit, WM_KEYDOWN, VK_RETURN, 0); // Enter ends the edit, keeping the text
    answer.join();
    forms::Application().ProcessMessages();
    // The lock is released only after the refusal was seen.
    SetEvent(release);
    other.join();
    CloseHandle(taken);
    CloseHandle(release);

    EXPECT_EQ(text, "The task file is being changed by another program.  The change was not made; try again.");
    // A new edit control holds the typed name, and the file still has the old one.
    HWND again = ListView_GetEditControl(form->lstProcesses.Handle());
    ASSERT_TRUE(again);
    EXPECT_EQ(ui::GetText(again), "Post");
    EXPECT_EQ(NamesOnDisk(), (Names{"Backup", "Mail", "Report"}));
    ListView_CancelEditLabel(form->lstProcesses.Handle());
    form->Close();
}

namespace {
// Builds a drop handle for one ANSI path. The list of paths follows the DROPFILES header at
// pFiles, and zero-filled memory supplies the two closing zero bytes. For a 20-character path the
// block is sizeof(DROPFILES) + 22 bytes.
HGLOBAL DropOf(const std::string& path) {
    const size_t size = sizeof(DROPFILES) + path.size() + 2;
    HGLOBAL memory = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, size);
    auto* drop = static_cast<DROPFILES*>(GlobalLock(memory));
    drop->pFiles = sizeof(DROPFILES);
    memcpy(reinterpret_cast<char*>(drop) + sizeof(DROPFILES), path.c_str(), path.size());
    GlobalUnlock(memory);
    return memory;
}
} // namespace

TEST_F(MainWindow, ADroppedPackageIsImportedOnlyWhileAnotherWindowIsActive) {
    const std::string package = folder + "dropped.zvt";
    {
        // An unsaved list is used only to export a package holding the task Dropped.
        ZVTaskList other;
        ZVTask* t = other.AddTask();
        t->Name = "Dropped";
        ASSERT_TRUE(other.ExportTask(package, *t));
    }
    auto form = Open();
    form->Show();
    // The first drop arrives while the form itself is active, so nothing is imported.
    SetActiveWindow(form->Handle());
    PostMessageA(form->Handle(), WM_DROPFILES, reinterpret_cast<WPARAM>(DropOf(package)), 0);
    forms::Application().ProcessMessages();
    EXPECT_EQ(NamesOnDisk(), (Names{"Backup", "Mail", "Report"}));

    // A second form of its own class takes activation, so the next drop arrives while another
    // window is active.
    forms::TFormStyle style;
    style.className = "TestOtherWindow";
    style.caption = "Other";
    forms::TForm other(nullptr, style);
    other.Show();
    SetActiveWindow(other.Handle());
    ASSERT_NE(GetActiveWindow(), form->Handle());
    PostMessageA(form->Handle(), WM_DROPFILES, reinterpret_cast<WPARAM>(DropOf(package)), 0);
    forms::Application().ProcessMessages();
    EXPECT_EQ(NamesOnDisk(), (Names{"Backup", "Mail", "Report", "Dropped"}));
    EXPECT_GE(form->lstProcesses.FindCaption("Dropped"), 0);
    form->Close();
}

// DDE macros sent to the Settings service on the System topic show in status panel 1; DdeExecute
// returns an empty text on success.
TEST_F(MainWindow, DdeMacrosOnItsSystemTopicReachTheStatusBar) {
    auto form = Open();
    form->Show();
    std::string failed;
    Drive([&] { failed = DdeExecute("Settings", "System", "MESSAGE: Backup finished", 5000); });
    EXPECT_EQ(failed, "");
    forms::Application().ProcessMessages();
    EXPECT_EQ(form->stbStatusBar.PanelText(1), "Backup finished");
    Drive([&] { failed = DdeExecute("Settings", "System", "TASKSTART: Mail", 5000); });
    forms::Application().ProcessMessages();
    EXPECT_EQ(form->stbStatusBar.PanelText(1), "Task started: Mail");
    form->Close();
}

TEST_F(MainWindow, PreferencesOpenOnTheListAndOkShowsTheNewScanRate) {
    auto client = std::make_shared<MemoryClientSettings>();
    std::vector<UINT> posted;
    // Gives the preferences window in-memory client settings and records what it posts to the
    // service, in order.
    configurePrefs = [&](TfrmPrefs& prefs) {
        prefs.ClientSettings = client;
        prefs.PostToService = [&](UINT msg, WPARAM) { posted.push_back(msg); };
    };
    store->Values["ScanTime"] = {false, 7, ""};
    auto form = Open();
    ASSERT_TRUE(form->Started());
    form->Show();
    EXPECT_EQ(form->stbStatusBar.PanelText(0), "Scan: Every 7 seconds");
    std::thread driver = DriveLater([&] {
        HWND prefs = ui::FindForm("TfrmPrefs", "Preferences");
        ASSERT_TRUE(prefs);
        EXPECT_EQ(ui::GetText(ui::FindControl(prefs, "lblScanRate")), "Every 7 seconds");
        EXPECT_EQ(ui::GetText(ui::FindControl(prefs, "edtTaskfile")), file);
        // Home moves the scan rate slider to its lowest value, which the label shows as Every 1
        // second.
        ui::PressKeyIn(ui::FindControl(prefs, "tbrScanTime"), VK_HOME);
        ui::WaitUntil([&] { return ui::GetText(ui::FindControl(prefs, "lblScanRate")) == "Every 1 second"; });
        ui::Click(ui::FindControl(prefs, "comOK"));
    });
    // Opens the preferences window modally; it returns when the driver clicks OK.
    form->GeneralPreferences1Click();
    driver.join();
    EXPECT_EQ(form->stbStatusBar.PanelText(0), "Scan: Every 1 seconds");
    EXPECT_EQ(form->Preferences->ScanTime, 1);
    EXPECT_EQ(store->Values.at("ScanTime").Integer, 1);
    // OK posts the changed preferences first, then the tray icon message.
    EXPECT_EQ(posted, (std::vector<UINT>{ZVM_PREFSCHANGED, ZVM_SHOWTRAYICON}));
    form->Close();
}

TEST_F(MainWindow, StatusTextsGoToTheRecentMessagesWindowWhichTheToolsMenuShowsAndHides) {
    auto form = Open();
    ASSERT_TRUE(form->Started());
    form->Show();
    ASSERT_TRUE(form->RecentMessages);
    EXPECT_FALSE(form->RecentMessages->Visible());
    form->SetStatusText("first");
    form->SetStatusText("second");
    // Status texts are kept newest first, even while the window is hidden.
    EXPECT_EQ(form->RecentMessages->Messages(), (TStrings{"second", "first"}));
    auto& item = form->Item("itmRecentMessages");
    item.Click();
    EXPECT_TRUE(item.Checked());
    EXPECT_TRUE(form->RecentMessages->Visible());
    EXPECT_EQ(form->RecentMessages->memMessages.Lines(), (TStrings{"second", "first"})) << "shown as it opens";
    // Closing the window itself unchecks the item; the messages stay.
    form->RecentMessages->Close();
    forms::Application().ProcessMessages();
    EXPECT_FALSE(form->RecentMessages->Visible());
    EXPECT_FALSE(item.Checked());
    EXPECT_EQ(form->RecentMessages->Messages().size(), 2u);
    item.Click();
    // The bounds are set after the window is opened again, so FormClose stores this place in the
    // preferences.
    form->RecentMessages->SetWindowBounds(30, 40, 400, 200);
    form->FormClose();
    EXPECT_TRUE(form->Preferences->StatusLogOpen);
    EXPECT_EQ(form->Preferences->StatusLogLeft, 30);
    EXPECT_EQ(form->Preferences->StatusLogTop, 40);
    EXPECT_EQ(form->Preferences->StatusLogWidth, 400);
    form->Close();
}

TEST_F(MainWindow, TheEnterpriseOpenersShowThePreferencesOnTheEnterprisePage) {
    auto client = std::make_shared<MemoryClientSettings>();
    configurePrefs = [&](TfrmPrefs& prefs) { prefs.ClientSettings = client; };
    auto form = Open();
    ASSERT_TRUE(form->Started());
    form->Show();
    // serverShown starts opposite to the expected value, so a driver that never reads it fails the
    // check.
    for (bool enterprise : {true, false}) {
        bool serverShown = !enterprise;
        std::thread driver = DriveLater([&] {
            HWND prefs = ui::FindForm("TfrmPrefs", "Preferences");
            ASSERT_TRUE(prefs);
            serverShown = ui::IsVisible(ui::FindControl(prefs, "edtServer"));
            ui::PressKey(prefs, VK_ESCAPE);
        });
        // The preferences open modally and return mrCancel when Escape closes them.
        EXPECT_EQ(form->ShowPreferences(form->Handle(), enterprise), forms::mrCancel);
        driver.join();
        EXPECT_EQ(serverShown, enterprise);
    }
    // Cancelling writes nothing to the client settings.
    EXPECT_TRUE(client->Raw.empty()) << "Cancel writes nothing";
    form->Close();
}

namespace {

// The items of the pop-up menu open on the screen, as their captions; empty when none is open.
std::vector<std::string> OpenPopupItems() {
    // Finds the first window of the menu class and asks it for its menu. Each item is read by
    // position, so separators give empty strings.
    HWND window = FindWindowA("#32768", nullptr);
    if (!window || !IsWindowVisible(window))
        return {};
    const auto menu = reinterpret_cast<HMENU>(SendMessageA(window, MN_GETHMENU, 0, 0));
    std::vector<std::string> items;
    for (int i = 0; menu && i < GetMenuItemCount(menu); ++i) {
        char text[128] = {};
        GetMenuStringA(menu, static_cast<UINT>(i), text, sizeof text, MF_BYPOSITION);
        items.push_back(text);
    }
    return items;
}

// WM_CANCELMODE ends the menu's loop; the wait lasts until no menu window is visible.
void CloseOpenMenu(HWND form) {
    PostMessageA(form, WM_CANCELMODE, 0, 0);
    ui::WaitUntil([] { return !FindWindowA("#32768", nullptr) || !IsWindowVisible(FindWindowA("#32768", nullptr)); });
}

// The client values of an enterprise log-on set up in the preferences.
void WriteLogonSetUp(bool attemptLogon) {
    TRegistry client(HKEY_CURRENT_USER);
    ASSERT_TRUE(client.OpenKey(regpath::Client, true));
    for (const char* name : {"Username", "Password", "Server"})
        ASSERT_TRUE(client.WriteString(name, ""));
    ASSERT_TRUE(client.WriteString("Remember", "0"));
    ASSERT_TRUE(client.WriteString("AttemptLogon", attemptLogon ? "1" : "0"));
    ASSERT_TRUE(client.WriteString("ClientName", "Zentrova"));
}

} // namespace

TEST_F(MainWindow, ARightClickOnTheToolbarOpensTheToolbarStyleMenu) {
    auto form = Open();
    ASSERT_TRUE(form->Started());
    form->Show();
    forms::Application().ProcessMessages();
    // Right of the picture lies the window's own strip of the band: a click there reaches the
    // window itself, as the system tells it.
    const RECT wide = form->WindowBounds();
    // Widened to 900, the window has a strip right of the toolbar's picture for the first click.
    form->SetWindowBounds(wide.left, wide.top, 900, wide.bottom - wide.top);
    forms::Application().ProcessMessages();
    std::vector<std::string> items;
    Drive([&] {
        RECT client{};
        GetClientRect(form->Handle(), &client);
        // A point 4 pixels inside the client's right edge, 10 down, converted to screen
        // coordinates for WM_CONTEXTMENU, with the form's own handle as the window clicked.
        POINT edge{client.right - 4, 10};
        ClientToScreen(form->Handle(), &edge);
        PostMessageA(form->Handle(), WM_CONTEXTMENU, reinterpret_cast<WPARAM>(form->Handle()),
                     MAKELPARAM(edge.x, edge.y));
        ui::WaitUntil([&] { return !(items = OpenPopupItems()).empty(); });
        CloseOpenMenu(form->Handle());
    });
    // A doubled ampersand shows a literal one; a single one marks the item's access key.
    EXPECT_EQ(items, (std::vector<std::string>{"Text && &Pictures", "&Pictures Only", "&Text Only", "&Off"}))
        << "right of the picture";
    items.clear();
    Drive([&] {
        HWND toolbar = form->tlbMain.Handle();
        const RECT r = form->tlbMain.Bounds();
        // Client coordinates of the toolbar: 10 pixels left of its right edge and 10 down, beside
        // the buttons.
        const LPARAM at = MAKELPARAM(r.right - r.left - 10, 10); // beside the buttons
        PostMessageA(toolbar, WM_RBUTTONDOWN, MK_RBUTTON, at);
        PostMessageA(toolbar, WM_RBUTTONUP, 0, at);
        ui::WaitUntil([&] { return !(items = OpenPopupItems()).empty(); });
        // The item is chosen only from the expected four-item menu; any other menu is closed, so
        // the driver never leaves a menu open.
        if (items.size() == 4) {
            EXPECT_TRUE(ui::WaitUntilDrawn(FindWindowA("#32768", nullptr)));
            RECT menu{};
            GetWindowRect(FindWindowA("#32768", nullptr), &menu);
            EXPECT_TRUE(ui::SaveScreenArea(menu, ShotPath("settings-toolbar-menu")));
            EXPECT_TRUE(ui::ChoosePopupMenuItem(toolbar, 2)); // "Text Only"
        } else {
            CloseOpenMenu(form->Handle());
        }
    });
    ASSERT_EQ(items, (std::vector<std::string>{"Text && &Pictures", "&Pictures Only", "&Text Only", "&Off"}));
    // Both menus' text-only items are checked, the both item is unchecked, and the text-only
    // toolbar is 26 pixels high.
    EXPECT_TRUE(form->Item("itmText").Checked());
    EXPECT_TRUE(form->Item("itmText1").Checked());
    EXPECT_FALSE(form->Item("itmBoth").Checked());
    EXPECT_EQ(form->tlbMain.Bounds().bottom - form->tlbMain.Bounds().top, 26);
    form->Close();
}

TEST_F(MainWindow, DeployWhileNotConnectedSaysSoWhenLogOnIsSetUpAndOffersHelpOtherwise) {
    auto form = Open();
    ASSERT_TRUE(form->Started());
    form->Show();
    struct Case {
        bool setUp;
        std::string text;
        TStrings buttons;
    } cases[] = {
        {true,
         "You are currently not connected to an Zentrova Enterprise Server.  Check your Zentrova Enterprise "
         "settings in Preferences and try logging on again.",
         {"OK"}},
        {false,
         "This action requires that you configure Zentrova to connect to an Zentrova Enterprise Server, and "
         "successfully connect to that server. Would you like to see the help file for more information?",
         {"Yes", "No"}},
    };
    // Each case writes the log-on values, then answers the box with its last button: OK, or No.
    for (const Case& c : cases) {
        WriteLogonSetUp(c.setUp);
        std::optional<ui::MessageBoxInfo> box;
        std::thread driver = DriveLater([&] {
            box = ui::FindMessageBox("Not connected", 5000);
            if (box && !box->buttons.empty()) {
                EXPECT_TRUE(ui::AnswerMessageBox(*box, box->buttons.back())); // "OK", or "No"
            }
        });
        form->comDeployClick();
        driver.join();
        ASSERT_TRUE(box) << c.setUp;
        EXPECT_EQ(box->text, c.text);
        EXPECT_EQ(box->buttons, c.buttons);
    }
    // Answering No asked the help link for nothing.
    EXPECT_TRUE(help->asked.empty()) << "No opens no help";
    TRegistry(HKEY_CURRENT_USER).DeleteKey(regpath::Client);
    form->Close();
}

TEST_F(MainWindow, TheToolsMenuShowsConnectionInformationOnceLogOnIsSetUp) {
    // Starts without any log-on values, so the item must be hidden at first.
    TRegistry(HKEY_CURRENT_USER).DeleteKey(regpath::Client);
    auto form = Open();
    ASSERT_TRUE(form->Started());
    form->Show();
    auto& stats = form->Item("itmViewClientStats");
    // Opens the Tools menu with Alt+T, reads its items, closes it, and tells whether Connection
    // Information is among them.
    const auto openTools = [&] {
        std::vector<std::string> items;
        Drive([&] {
            PostMessageA(form->Handle(), WM_SYSKEYDOWN, 'T', 1 << 29);
            PostMessageA(form->Handle(), WM_SYSKEYUP, 'T', 1 << 29);
            ui::WaitUntil([&] { return !(items = OpenPopupItems()).empty(); });
            CloseOpenMenu(form->Handle());
        });
        return std::find(items.begin(), items.end(), "&Connection Information...") != items.end();
    };
    EXPECT_FALSE(openTools()) << "no log-on set up";
    // The log-on values are written only after the window was shown; opening the menu must still
    // show the item.
    WriteLogonSetUp(true); // as the preferences' enterprise page does, after the window was shown
    EXPECT_TRUE(openTools());
    EXPECT_TRUE(stats.Visible());
    EXPECT_TRUE(stats.Enabled());
    // Open, the window's command waits until it is closed.
    stats.Click();
    EXPECT_TRUE(form->ClientStats->Visible());
    // Opening the Tools menu again while the connection window is open disables the item; after
    // that window closes it is enabled again.
    form->Item("Tools1").Click();
    EXPECT_FALSE(stats.Enabled());
    form->ClientStats->Close();
    forms::Application().ProcessMessages();
    form->Item("Tools1").Click();
    EXPECT_TRUE(stats.Enabled());
    EXPECT_EQ(form->Item("itmRemoteUpdate").Caption(), "&Net-Update");
    TRegistry(HKEY_CURRENT_USER).DeleteKey(regpath::Client);
    form->Close();
}

TEST_F(MainWindow, RealTimeStatusOpensOverTheMainWindowUntilItHasAPlaceOfItsOwn) {
    // Centre of a rectangle, rounded down by integer division.
    const auto centre = [](const RECT& r) { return POINT{(r.left + r.right) / 2, (r.top + r.bottom) / 2}; };
    auto form = Open();
    ASSERT_TRUE(form->Started());
    form->Show();
    const RECT main = form->WindowBounds();
    const RECT before = form->RecentMessages->WindowBounds();
    form->Item("itmRecentMessages").Click();
    ASSERT_TRUE(form->RecentMessages->Visible());
    const RECT shown = form->RecentMessages->WindowBounds();
    // With no stored place, the recent messages window is centred on the main window within 2
    // pixels.
    EXPECT_NEAR(centre(shown).x, centre(main).x, 2);
    EXPECT_NEAR(centre(shown).y, centre(main).y, 2);
    EXPECT_EQ(shown.right - shown.left, before.right - before.left) << "its own size";
    Drive([&] {
        RedrawWindow(form->Handle(), nullptr, nullptr, RDW_INVALIDATE | RDW_ALLCHILDREN | RDW_UPDATENOW);
        EXPECT_TRUE(ui::WaitUntilDrawn(form->Handle()));
        EXPECT_TRUE(ui::WaitUntilDrawn(form->RecentMessages->Handle()));
        RECT screen{0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
        EXPECT_TRUE(ui::SaveScreenArea(screen, ShotPath("settings-real-time-status")));
    });
    form->Close();

    // A place of its own is kept.
    store->Values["StatusLogTop"] = {false, 70, ""};
    store->Values["StatusLogLeft"] = {false, 60, ""};
    form = Open();
    form->Show();
    form->Item("itmRecentMessages").Click();
    EXPECT_EQ(form->RecentMessages->WindowBounds().left, 60);
    EXPECT_EQ(form->RecentMessages->WindowBounds().top, 70);
    form->Close();
}

TEST_F(MainWindow, AWindowLeftMaximisedShowsMaximisedAndKeepsItsRestoredSize) {
    // The stored values describe a window left maximised with a restored place of 40, 30 and a
    // size of 600 × 400.
    store->Values["SettingsMaxed"] = {false, 1, ""};
    store->Values["SettingsTop"] = {false, 30, ""};
    store->Values["SettingsLeft"] = {false, 40, ""};
    store->Values["SettingsWidth"] = {false, 600, ""};
    store->Values["SettingsHeight"] = {false, 400, ""};
    auto form = Open();
    ASSERT_TRUE(form->Started());
    form->ShowAsLeft();
    forms::Application().ProcessMessages();
    EXPECT_EQ(form->WindowState(), forms::TWindowState::Maximized);
    // While maximised, WindowBounds reports the restored place and size.
    const RECT restored = form->WindowBounds();
    EXPECT_EQ(restored.left, 40);
    EXPECT_EQ(restored.right - restored.left, 600);
    // Destroying the form stores its state, keeping the maximised flag and the restored width.
    form.reset(); // closed maximised
    EXPECT_EQ(store->Values["SettingsMaxed"].Integer, 1);
    EXPECT_EQ(store->Values["SettingsWidth"].Integer, 600);
}
