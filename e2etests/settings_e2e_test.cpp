// The configuration manager end to end: the real Settings.exe beside the real task service,
// driven from outside through its windows and menus, checked through the task list file, the
// registry and what the service does.
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <optional>

#include "base/datetime.h"
#include "base/fileio.h"
#include "base/handles_win32.h"
#include "taskmodel/tasklist.h"
#include "taskmodel/zvmessages.h"
#include "testsupport/input_win32.h"
#include "testsupport/servicefixture_win32.h"
#include "testsupport/servicesetup_win32.h"
#include "testsupport/settingsdriver_win32.h"
#include "testsupport/xinput_win32.h"
#include "uidriver/driver_win32.h"

using namespace zv;
using namespace zvtest;
namespace ui = zv::uidriver;

namespace {

constexpr const char* MainClass = "TfrmSettings";
constexpr const char* MainCaption = "Zentrova Configuration Manager";

// Places of the list's pop-up menu items, separators not counted.
enum PopupItem {
    popProperties,
    popToggle,
    popNew,
    popRun,
    popPrint,
    popShortcut,
    popRename,
    popDelete,
    popExport,
    popImport
};

struct TaskSpec {
    std::string Name;
    std::vector<std::string> Steps;
    double StartTime = 0; // 0: a day from now, not scheduled
    bool Enabled = true;
};

class SettingsE2E : public ::testing::Test {
protected:
    void SetUp() override {
        folder = std::string(ZV_TEST_WORK_DIR) + "\\settings-" +
                 ::testing::UnitTest::GetInstance()->current_test_info()->name();
        ASSERT_EQ(PrepareFolder(folder, SettingsPrograms,
                                {"TASKS.ZVD", "~TASKS.ZVD", "Zentrova.log", "note.txt", "copied.txt", "a.txt", "b.txt",
                                 "export.zvt", "attached.txt"}),
                  "");
        ui::PrepareWineWindows("Zentrova.exe");
        ui::PrepareWineWindows("Settings.exe");
    }
    void TearDown() override {
        for (UniqueHandle& process : settings)
            CloseSettings(process);
        settings.clear();
        service.Stop();
    }

    std::string Path(const std::string& name) const { return folder + "\\" + name; }
    static std::string Shot(const std::string& name) { return std::string(ZV_TEST_WORK_DIR) + "\\..\\" + name; }

    void WriteTasks(const std::vector<TaskSpec>& specs) {
        ZVTaskList list(Path("TASKS.ZVD"));
        for (const TaskSpec& spec : specs) {
            ZVTask* t = list.AddTask();
            t->Name = spec.Name;
            t->StartTime = spec.StartTime != 0 ? spec.StartTime : Now() + 1;
            if (spec.StartTime != 0)
                t->TriggerFlags = tfSchedule;
            t->Enabled = spec.Enabled;
            t->Steps = spec.Steps;
            t->StepCount = static_cast<int>(spec.Steps.size());
        }
        ASSERT_TRUE(list.SaveTaskFile().ok());
    }

    // The preferences both programs start with, on that task file; the service's scan paused where asked.
    void ResetPreferences(const std::string& taskFile, bool processing = true) {
        NumberValues values = {{"WarnNoZentrova", 0}, {"WarnOnDelete", 0}, {"ShowErrorsDialog", 1}, {"UseWizard", 0}};
        if (!processing)
            values.emplace_back("Processing", 0);
        ResetServiceKey(folder, {{"TaskFile", taskFile}}, values);
    }

    void StartService() {
        ASSERT_TRUE(service.Start(folder));
        ASSERT_NE(service.WaitWindow(), nullptr);
    }

    HANDLE StartSettings() {
        zv::UniqueHandle process = StartProgram(folder, "Settings.exe");
        if (!process)
            return nullptr;
        settings.push_back(std::move(process)); // closed by TearDown
        return settings.back().get();
    }

    // Starts the service and Settings on the task file; the main window, or null.
    HWND StartBoth(bool processing = true) {
        ResetPreferences(Path("TASKS.ZVD"), processing);
        StartService();
        if (!StartSettings())
            return nullptr;
        HWND main = ui::FindForm(MainClass, MainCaption, ProgramStartMs);
        if (main)
            list = ui::FindControl(main, "lstProcesses");
        return main;
    }

    std::vector<std::string> ShownNames() const {
        std::vector<std::string> names;
        for (const TStrings& row : ui::ListViewRows(list))
            names.push_back(row.empty() ? std::string() : row[0]);
        return names;
    }
    int RowOf(const std::string& name) const { return TaskRowOf(list, name); }

    // The task's status as the list shows it; empty when the task is not shown.
    std::string StatusOf(const std::string& name) const {
        const int row = RowOf(name);
        return row < 0 ? std::string() : ui::ListViewText(list, row, 5);
    }
    // Run on a task the list shows as running stops it: a person runs it again once the list
    // shows the last run ended, which may come after that run's error window.
    bool ShownEnded(const std::string& name) {
        return ui::WaitUntil([&] { return StatusOf(name) != "Running"; }, 15000);
    }

    // The service with its tray icon, and Settings, on a list of one task, without the help file
    // (Help's box is what choosing it from the tray menu shows).
    void StartWithTrayIcon() {
        WriteTasks({{"Alpha", {}}});
        (void)DeleteFileIfExists(Path("ZV4.hlp"));
        ResetServiceKey(folder, {{"TaskFile", Path("TASKS.ZVD")}},
                        {{"WarnNoZentrova", 0}, {"WarnOnDelete", 0}, {"UseWizard", 0}, {"ShowTrayIcon", 1}});
        StartService();
        ASSERT_NE(StartSettings(), nullptr);
    }

    // Selects the task's row alone and chooses the item of the list's pop-up menu.
    bool ChooseForTask(const std::string& name, PopupItem item) {
        return SelectTaskAlone(list, name) && ChooseTaskListMenuItem(list, item);
    }

    // A place that takes typing: how it opens (the box that takes the typing, or null) and how it
    // closes without a change.
    struct TypingPlace {
        const char* name;
        std::function<HWND()> open;
        std::function<void(HWND)> close;
    };
    // The Import dialog's file name, opened from the task's row with the keyboard.
    TypingPlace ImportFileNamePlace(const std::string& task) {
        return {"the Import dialog's file name",
                [this, task]() -> HWND {
                    if (!ChooseForTask(task, popImport))
                        return nullptr;
                    ui::PressKeyIn(list, VK_RETURN);
                    HWND dialog = ui::FindForm("#32770", "Open", 60000);
                    HWND box = nullptr;
                    return dialog && ui::WaitUntil([&] {
                        box = ui::FocusedWindow(dialog);
                        return box && GetForegroundWindow() == dialog;
                    }) ? box : nullptr;
                },
                [](HWND box) { PostMessageA(GetAncestor(box, GA_ROOT), WM_COMMAND, IDCANCEL, 0); }};
    }

    // The task list file as it stands; null while it cannot be read (being written).
    std::unique_ptr<ZVTaskList> ReadList() {
        auto read = std::make_unique<ZVTaskList>(Path("TASKS.ZVD"));
        if (!read->LoadTaskFile().ok())
            return nullptr;
        return read;
    }
    // The task list file once it can be read (the service may be writing it just now).
    std::unique_ptr<ZVTaskList> ReadListWhenReadable() {
        std::unique_ptr<ZVTaskList> read;
        (void)ui::WaitUntil([&] { return (read = ReadList()) != nullptr; }, 5000);
        return read;
    }
    // Whether the file holds the task enabled; empty when the task (or the file) is missing.
    std::optional<bool> EnabledInFile(const std::string& name) {
        auto read = ReadList();
        const ZVTask* task = read ? read->FindTask(name) : nullptr;
        return task ? std::optional<bool>(task->Enabled) : std::nullopt;
    }

    std::string folder;
    ServiceProcess service;
    std::vector<UniqueHandle> settings;
    HWND list = nullptr;
};

} // namespace

TEST_F(SettingsE2E, StartsOnItsTaskFileAndASecondStartBringsTheFirstForward) {
    WriteTasks({{"Alpha", {}}, {"Beta", {}}, {"Gamma", {}}});
    HWND main = StartBoth();
    ASSERT_NE(main, nullptr);
    ASSERT_NE(list, nullptr);
    ASSERT_TRUE(ui::WaitUntil([&] { return ui::ListViewCount(list) == 3; }, 10000));
    auto names = ShownNames();
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"Alpha", "Beta", "Gamma"}));
    EXPECT_TRUE(FileExists(Path("~TASKS.ZVD"))) << "the backup copy of the task file";
    EXPECT_TRUE(ui::SaveScreenshot(main, Shot("settings-e2e-main.png")).ok());

    // Another window in front, which the second start must put behind the first one.
    zv::UniqueWindow other(CreateWindowA("STATIC", "In front", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 50, 50, 300, 200,
                                         nullptr, nullptr, GetModuleHandleA(nullptr), nullptr));
    SetForegroundWindow(other.get());
    ASSERT_TRUE(WaitUntil([&] { return GetForegroundWindow() == other.get(); }, 5000));
    HANDLE second = StartSettings();
    ASSERT_NE(second, nullptr);
    // Waited for while this thread serves its window: the front passes from it to the first
    // Settings through messages to this thread.
    ASSERT_TRUE(WaitUntil([&] { return WaitForSingleObject(second, 0) == WAIT_OBJECT_0; }, 15000));
    DWORD code = STILL_ACTIVE;
    GetExitCodeProcess(second, &code);
    EXPECT_EQ(code, 0u);
    int windows = 0;
    for (HWND w = nullptr; (w = FindWindowExA(nullptr, w, MainClass, MainCaption)) != nullptr;)
        ++windows;
    EXPECT_EQ(windows, 1);
    EXPECT_TRUE(WaitUntil([&] { return GetForegroundWindow() == main; }, 5000)) << "brought forward";
    EXPECT_EQ(WaitForSingleObject(settings.front().get(), 0), static_cast<DWORD>(WAIT_TIMEOUT)) << "the first runs on";
}

TEST_F(SettingsE2E, DisablingAndDeletingChangeTheFileAndTheServiceActsOnTheNewList) {
    // Two tasks due while the service's scan is paused: once it goes on, the one disabled from
    // Settings meanwhile must not fire, its twin (late, set to run at once) must.
    const double due = Now() - 2.0 / 86400;
    const auto copyStep = [&](const char* to) { return "COPY: \"" + Path("note.txt") + "\",\"" + Path(to) + "\""; };
    ASSERT_TRUE(WriteFileReplacing(Path("note.txt"), "a note\r\n"));
    WriteTasks({{"Due A", {copyStep("a.txt")}, due}, {"Due B", {copyStep("b.txt")}, due}, {"Spare", {}}});
    HWND main = StartBoth(false);
    ASSERT_NE(main, nullptr);
    ASSERT_TRUE(ui::WaitUntil([&] { return ui::ListViewCount(list) == 3; }, 10000));

    ASSERT_TRUE(ChooseForTask("Due A", popToggle));
    ASSERT_TRUE(ui::WaitUntil([&] { return EnabledInFile("Due A") == false; }, 5000)) << "saved disabled";
    {
        auto read = ReadListWhenReadable();
        ASSERT_TRUE(read);
        ASSERT_EQ(read->Count, 3);
        EXPECT_EQ(EnabledInFile("Due B"), true);
        EXPECT_EQ(read->FindTask("Due A")->Steps, std::vector<std::string>{copyStep("a.txt")})
            << "nothing else changed";
    }

    // Settings has told the service of the change (its toggle handled) before the scan goes on.
    ASSERT_TRUE(ui::WaitUntilHandled(main));
    PostMessageA(FindService(), ZVM_STARTPROCESSING, 0, 0);
    ASSERT_TRUE(ui::WaitUntil([&] { return FileExists(Path("b.txt")); }, 30000)) << "the enabled twin ran";
    // The scan that started the twin would have started the disabled task first.
    ASSERT_TRUE(ui::WaitUntil(
        [&] { return ReadFileText(Path("Zentrova.log")).find("Due B::Task ended") != std::string::npos; }, 30000));
    EXPECT_EQ(ReadFileText(Path("Zentrova.log")).find("Due A::"), std::string::npos)
        << "the service heard of the disabled task";
    EXPECT_FALSE(FileExists(Path("a.txt")));
    EXPECT_EQ(EnabledInFile("Due A"), false) << "the service's own saves after the run kept the change";

    ASSERT_TRUE(ChooseForTask("Spare", popDelete));
    ASSERT_TRUE(ui::WaitUntil(
        [&] {
            auto read = ReadList();
            return read && read->FindTask("Spare") == nullptr;
        },
        5000));

    EXPECT_TRUE(ui::WaitUntil([&] { return ui::ListViewCount(list) == 2 && RowOf("Spare") < 0; }, 5000));
}

TEST_F(SettingsE2E, RunFromSettingsRunsTheTaskAndItsErrorOpensTheErrorWindow) {
    ASSERT_TRUE(WriteFileReplacing(Path("note.txt"), "a note\r\n"));
    WriteTasks({{"Copy the note", {"COPY: \"" + Path("note.txt") + "\",\"" + Path("copied.txt") + "\""}},
                {"Broken copy", {"COPY: \"" + Path("missing.txt") + "\",\"" + Path("nowhere\\x.txt") + "\""}}});
    HWND main = StartBoth();
    ASSERT_NE(main, nullptr);
    ASSERT_TRUE(ui::WaitUntil([&] { return ui::ListViewCount(list) == 2; }, 10000));

    ASSERT_TRUE(ChooseForTask("Copy the note", popRun));
    // The copy is there once it holds the note: the file exists, empty, while it is being written.
    EXPECT_TRUE(ui::WaitUntil([&] { return ReadFileText(Path("copied.txt")) == "a note\r\n"; }, 15000))
        << "the service ran the task: " << ReadFileText(Path("copied.txt"));

    ASSERT_TRUE(ChooseForTask("Broken copy", popRun));
    HWND error = ui::FindForm("TfrmTaskError", "Zentrova Task Could Not Run", 60000);
    ASSERT_NE(error, nullptr);
    EXPECT_EQ(ui::GetText(ui::FindControl(error, "lblTaskName")), "Broken copy");
    EXPECT_EQ(ui::GetText(ui::FindControl(error, "lblLineNo")), "1");
    EXPECT_NE(ui::GetText(ui::FindControl(error, "lblError")), "-");
    EXPECT_TRUE(ui::SaveScreenshot(error, Shot("settings-e2e-task-error.png")).ok());
    ui::Click(ui::FindControl(error, "comOK"));
    EXPECT_TRUE(ui::WaitUntilClosed(error));
    EXPECT_EQ(ReadProductDword("ShowErrorsDialog"), std::optional<DWORD>(1));

    // The next failure opens the window again; ticked "Do not show" there switches it off.
    ASSERT_TRUE(ShownEnded("Broken copy"));
    ASSERT_TRUE(ChooseForTask("Broken copy", popRun));
    error = ui::FindForm("TfrmTaskError", "Zentrova Task Could Not Run", 60000);
    ASSERT_NE(error, nullptr);
    HWND check = ui::FindControl(error, "chkShowErrors");
    EXPECT_FALSE(ui::IsChecked(check));
    ui::Click(check);
    ASSERT_TRUE(ui::WaitUntil([&] { return ui::IsChecked(check); }));
    ui::Click(ui::FindControl(error, "comOK"));
    EXPECT_TRUE(ui::WaitUntilClosed(error));
    EXPECT_TRUE(ui::WaitUntil([] { return ReadProductDword("ShowErrorsDialog") == std::optional<DWORD>(0); }));
    ASSERT_TRUE(ShownEnded("Broken copy"));
    ASSERT_TRUE(ChooseForTask("Broken copy", popRun));
    const auto failures = [&] {
        const std::string log = ReadFileText(Path("Zentrova.log"));
        const std::string line = "Task \"Broken copy\" failed at line 1";
        int n = 0;
        for (size_t at = log.find(line); at != std::string::npos; at = log.find(line, at + 1))
            ++n;
        return n;
    };
    ASSERT_TRUE(ui::WaitUntil([&] { return failures() == 3; }, 15000))
        << "the third run failed too; the list shows it " << StatusOf("Broken copy") << "\n"
        << ui::VisibleWindows();
    EXPECT_EQ(ui::FindForm("TfrmTaskError", "Zentrova Task Could Not Run", 3000), nullptr) << "switched off";
}

// A step that fails without a text of its own (MAKEDIR on a folder that exists) opens the error
// window like any other failed run while the preference to show errors is on.
TEST_F(SettingsE2E, AStepFailingWithoutATextStillOpensTheErrorWindow) {
    CreateDirectoryA(Path("existing").c_str(), nullptr);
    WriteTasks({{"Make existing", {"MAKEDIR: \"" + Path("existing") + "\""}}});
    HWND main = StartBoth();
    ASSERT_NE(main, nullptr);
    ASSERT_TRUE(ui::WaitUntil([&] { return ui::ListViewCount(list) == 1; }, 10000));
    ASSERT_TRUE(ChooseForTask("Make existing", popRun));
    HWND error = ui::FindForm("TfrmTaskError", "Zentrova Task Could Not Run", 60000);
    ASSERT_NE(error, nullptr) << ReadFileText(Path("Zentrova.log"));
    EXPECT_EQ(ui::GetText(ui::FindControl(error, "lblTaskName")), "Make existing");
    EXPECT_EQ(ui::GetText(ui::FindControl(error, "lblLineNo")), "1");
    EXPECT_NE(ui::GetText(ui::FindControl(error, "lblError")).find("MAKEDIR"), std::string::npos);
    EXPECT_TRUE(ui::SaveScreenshot(error, Shot("settings-e2e-makedir-error.png")).ok());
    ui::Click(ui::FindControl(error, "comOK"));
    EXPECT_TRUE(ui::WaitUntilClosed(error));
}

// The About box names the version of the task service beside Settings while the service runs.
TEST_F(SettingsE2E, TheAboutBoxShowsBothVersionsWhileTheServiceRuns) {
    WriteTasks({{"Alpha", {}}});
    HWND main = StartBoth();
    ASSERT_NE(main, nullptr);
    ASSERT_TRUE(ui::PickMenuItem(main, "&Help|&About..."));
    HWND about = ui::FindForm("TfrmAbout", "About Zentrova", 60000);
    ASSERT_NE(about, nullptr);
    HWND service = ui::FindControl(about, "lblZentrovaVer");
    EXPECT_TRUE(ui::WaitUntil([&] { return ui::GetText(service) == "4.0.0.1"; }, 5000)) << ui::GetText(service);
    EXPECT_TRUE(ui::IsVisible(service));
    EXPECT_EQ(ui::GetText(ui::FindControl(about, "lblExeVersion")), "4.0.0.1");
    EXPECT_TRUE(ui::SaveScreenshot(about, Shot("settings-e2e-about.png")).ok());
    ui::Click(ui::FindControl(about, "comOK"));
    EXPECT_TRUE(ui::WaitUntilClosed(about));
}

TEST_F(SettingsE2E, AWindowClosedMaximisedOpensMaximisedAndRestoresToItsSize) {
    WriteTasks({{"Alpha", {}}});
    HWND main = StartBoth();
    ASSERT_NE(main, nullptr);
    RECT normal{};
    GetWindowRect(main, &normal);
    PostMessageA(main, WM_SYSCOMMAND, SC_MAXIMIZE, 0);
    ASSERT_TRUE(ui::WaitUntil([&] { return IsZoomed(main) != FALSE; }));
    CloseSettings(settings.back());
    settings.clear();
    EXPECT_EQ(ReadProductDword("SettingsMaxed"), std::optional<DWORD>(1));
    EXPECT_EQ(ReadProductDword("SettingsWidth"), std::optional<DWORD>(normal.right - normal.left)) << "the size to restore";

    ASSERT_NE(StartSettings(), nullptr);
    main = ui::FindForm(MainClass, MainCaption, ProgramStartMs);
    ASSERT_NE(main, nullptr);
    EXPECT_TRUE(ui::WaitUntil([&] { return IsZoomed(main) != FALSE; })) << "opened maximised";
    EXPECT_TRUE(ui::SaveScreenshot(main, Shot("settings-e2e-maximised.png")).ok());
    PostMessageA(main, WM_SYSCOMMAND, SC_RESTORE, 0);
    ASSERT_TRUE(ui::WaitUntil([&] { return IsZoomed(main) == FALSE; }));
    // The window leaves the maximised state first and takes its size a moment later: on a
    // loaded machine the old size can still be read just after.
    RECT restored{};
    ui::WaitUntil(
        [&] {
            GetWindowRect(main, &restored);
            return restored.right - restored.left == normal.right - normal.left &&
                   restored.bottom - restored.top == normal.bottom - normal.top;
        },
        5000);
    EXPECT_EQ(restored.right - restored.left, normal.right - normal.left);
    EXPECT_EQ(restored.bottom - restored.top, normal.bottom - normal.top);
}

TEST_F(SettingsE2E, WithoutATaskFileTheChooserIsShown) {
    ResetPreferences(Path("absent.zvd"));
    StartService();
    HANDLE process = StartSettings();
    ASSERT_NE(process, nullptr);
    HWND chooser = ui::FindForm("TfrmGetTaskFile", "Task File Not Found", ProgramStartMs);
    ASSERT_NE(chooser, nullptr);
    EXPECT_TRUE(ui::SaveScreenshot(chooser, Shot("settings-e2e-chooser.png")).ok());
    EXPECT_EQ(FindWindowA(MainClass, MainCaption) == nullptr || !IsWindowVisible(FindWindowA(MainClass, MainCaption)),
              true);
    PostMessageA(chooser, WM_CLOSE, 0, 0);
    auto box = ui::FindMessageBox("No task file.", 60000);
    ASSERT_TRUE(box);
    EXPECT_EQ(box->text, "Zentrova cannot start without an active task file.  Zentrova will close.");
    EXPECT_TRUE(ui::AnswerMessageBox(*box, "OK"));
    ASSERT_EQ(WaitForSingleObject(process, 15000), WAIT_OBJECT_0);
}

// A task file whose header line carries 20 MB after its fields is damaged, however right its
// checksum: Settings asks the checksum question and leaves the good backup as it was.
TEST_F(SettingsE2E, ATaskFileWithMoreThanItsHeaderLeavesTheGoodBackupAlone) {
    WriteTasks({{"Alpha", {}}, {"Beta", {}}});
    const std::string good = *ReadFileBytes(Path("TASKS.ZVD"));
    ASSERT_TRUE(WriteFileReplacing(Path("~TASKS.ZVD"), good));
    std::string damaged = good;
    damaged.insert(damaged.find("\r\n"), std::string(20 << 20, 'x'));
    ASSERT_TRUE(WriteFileReplacing(Path("TASKS.ZVD"), damaged));
    ResetPreferences(Path("TASKS.ZVD"));
    ASSERT_NE(StartSettings(), nullptr);
    auto box = ui::FindMessageBox("Invalidate Passwords?", ProgramStartMs);
    ASSERT_TRUE(box) << "the damaged file is not taken as sound";
    EXPECT_TRUE(ui::AnswerMessageBox(*box, "Yes"));
    HWND main = ui::FindForm(MainClass, MainCaption, ProgramStartMs);
    ASSERT_NE(main, nullptr);
    list = ui::FindControl(main, "lstProcesses");
    ASSERT_TRUE(ui::WaitUntil([&] { return ui::ListViewCount(list) == 2; }, 10000));
    CloseSettings(settings.back());
    EXPECT_EQ(ReadFileBytes(Path("~TASKS.ZVD")), std::optional<std::string>(good));
    (void)DeleteFileIfExists(Path("TASKS.ZVD")); // 20 MB the test folder need not keep
}

namespace {

// Answers the common file dialog of that caption with the file name, as a person types it.
bool AnswerFileDialog(const std::string& caption, const std::string& fileName) {
    HWND dialog = ui::FindForm("#32770", caption, 60000);
    if (!dialog)
        return false;
    HWND name = nullptr;
    for (int id : {0x47c, 0x480}) // the file name combo box, or the plain edit box
        if (HWND control = GetDlgItem(dialog, id); control && IsWindowVisible(control)) {
            name = control;
            break;
        }
    if (!name)
        return false;
    if (HWND edit = FindWindowExA(name, nullptr, "Edit", nullptr))
        name = edit;
    ui::SetText(name, fileName);
    PostMessageA(GetDlgItem(dialog, IDOK), BM_CLICK, 0, 0);
    return ui::WaitUntilClosed(dialog, 10000);
}

} // namespace

TEST_F(SettingsE2E, ExportThenImportCarriesTheAttachedFile) {
    ASSERT_TRUE(WriteFileReplacing(Path("attached.txt"), "attached\r\n"));
    {
        ZVTaskList list(Path("TASKS.ZVD"));
        ZVTask* t = list.AddTask();
        t->Name = "Pack";
        t->StartTime = Now() + 1;
        t->Enabled = true;
        t->Steps = {"REM: \"||note||\""};
        t->StepCount = 1;
        ZVDeployable* d = t->AddDeployable();
        d->Name = "note";
        d->LocalPath = Path("attached.txt");
        d->RemotePath = Path("placed.txt");
        ASSERT_TRUE(list.SaveTaskFile().ok());
    }
    (void)DeleteFileIfExists(Path("placed.txt"));
    HWND main = StartBoth();
    ASSERT_NE(main, nullptr);
    ASSERT_TRUE(ui::WaitUntil([&] { return ui::ListViewCount(list) == 1; }, 10000));

    ASSERT_TRUE(ChooseForTask("Pack", popExport));
    ui::PressKeyIn(list, VK_RETURN); // the submenu's "Task..."
    ASSERT_TRUE(AnswerFileDialog("Save As", Path("export.zvt"))) << "the save dialog could not be driven";
    ASSERT_TRUE(ui::WaitUntil([&] { return FileExists(Path("export.zvt")); }, 5000));

    ASSERT_TRUE(ChooseForTask("Pack", popImport));
    ui::PressKeyIn(list, VK_RETURN);
    ASSERT_TRUE(AnswerFileDialog("Open", Path("export.zvt"))) << "the open dialog could not be driven";
    auto box = ui::FindMessageBox("Loaded Task", 60000);
    ASSERT_TRUE(box);
    EXPECT_EQ(box->text, "A task with the name \"Pack\" already exists in your taskfile.  Zentrova has changed the "
                         "name of this new task to \"Pack+\"");
    EXPECT_TRUE(ui::AnswerMessageBox(*box, "OK"));

    ASSERT_TRUE(ui::WaitUntil([&] { return EnabledInFile("Pack+").has_value(); }, 5000));
    EXPECT_EQ(ReadFileText(Path("placed.txt")), "attached\r\n") << "the attached file was placed";
    auto read = ReadListWhenReadable();
    ASSERT_TRUE(read);
    const ZVTask* copy = read->FindTask("Pack+");
    ASSERT_TRUE(copy);
    ASSERT_EQ(copy->Deployables.size(), 1u);
    EXPECT_EQ(copy->Deployables[0]->Name, "note");
    EXPECT_EQ(copy->Steps, std::vector<std::string>{"REM: \"||note||\""});
    EXPECT_TRUE(ui::WaitUntil([&] { return RowOf("Pack+") >= 0; }, 5000));
}

TEST_F(SettingsE2E, RenamedInPlaceTheTaskRunsUnderItsNewName) {
    ASSERT_TRUE(WriteFileReplacing(Path("note.txt"), "a note\r\n"));
    WriteTasks({{"Old name", {"COPY: \"" + Path("note.txt") + "\",\"" + Path("copied.txt") + "\""}}, {"Other", {}}});
    HWND main = StartBoth();
    ASSERT_NE(main, nullptr);
    ASSERT_TRUE(ui::WaitUntil([&] { return ui::ListViewCount(list) == 2; }, 10000));

    ASSERT_TRUE(ChooseForTask("Old name", popRename));
    HWND edit = nullptr;
    ASSERT_TRUE(ui::WaitUntil([&] { return (edit = FindWindowExA(list, nullptr, "Edit", nullptr)) != nullptr; }));
    ui::SetText(edit, "New name");
    ui::PressKeyIn(edit, VK_RETURN);
    ASSERT_TRUE(ui::WaitUntil([&] { return EnabledInFile("New name").has_value(); }, 5000));
    EXPECT_FALSE(EnabledInFile("Old name").has_value());
    EXPECT_TRUE(EnabledInFile("Other").has_value());
    EXPECT_TRUE(ui::WaitUntil([&] { return RowOf("New name") >= 0 && RowOf("Old name") < 0; }));

    // The service runs tasks by name: the run succeeds only on the list it reloaded.
    ASSERT_TRUE(ChooseForTask("New name", popRun));
    EXPECT_TRUE(ui::WaitUntil([&] { return FileExists(Path("copied.txt")); }, 15000)) << "the service knows the name";
}

// A right click anywhere on the toolbar's band, as a person's mouse makes it, opens the toolbar's
// style menu, whose item then applies: on a button, beside the buttons, on the empty part between
// them and the product picture, on the picture and on the strip at the window's edge. The list
// keeps the task menu, and the minimised window (under Wine without a window manager, its icon
// bar) has the system's window menu, as a title bar has.
TEST_F(SettingsE2E, ARightClickAnywhereOnTheToolbarOpensItsStyleMenu) {
    WriteTasks({{"Alpha", {}}});
    HWND main = StartBoth();
    ASSERT_NE(main, nullptr);
    ASSERT_TRUE(ui::WaitUntil([&] { return ui::ListViewCount(list) == 1; }, 10000));
    PostMessageA(main, WM_SYSCOMMAND, SC_MAXIMIZE, 0);
    // Maximised first, placed over the whole screen a moment later.
    ASSERT_TRUE(ui::WaitUntil([&] {
        RECT r{};
        GetWindowRect(main, &r);
        return IsZoomed(main) && r.right - r.left >= GetSystemMetrics(SM_CXSCREEN);
    }));
    HWND toolbar = ui::FindControl(main, "tlbMain");
    HWND panel = ui::FindControl(main, "pnlImage");
    HWND large = ui::FindControl(main, "imgZentrova4"), small = ui::FindControl(main, "lblZentrova4");
    ASSERT_TRUE(toolbar && panel && large && small);
    // Where a control lies in the main window's client area.
    const auto placeOf = [&](HWND control) {
        RECT r{};
        GetWindowRect(control, &r);
        MapWindowPoints(nullptr, main, reinterpret_cast<POINT*>(&r), 2);
        return r;
    };
    const auto menuOpen = [] { return ui::OpenPopupMenu() != nullptr; };
    const auto rightClick = [&](HWND window, POINT at) {
        return ui::RightClickAt(window, at.x, at.y) && ui::WaitUntil(menuOpen);
    };
    const auto shotWithMenu = [](RECT area, const std::string& name) {
        HWND open = ui::OpenPopupMenu();
        EXPECT_TRUE(ui::WaitUntilDrawn(open)) << name;
        RECT menu{};
        GetWindowRect(open, &menu);
        UnionRect(&area, &area, &menu);
        EXPECT_TRUE(ui::SaveScreenArea(area, Shot(name)).ok()) << name;
    };
    // The toolbar's height in the styles Text && Pictures, Pictures Only and Text Only: each case
    // chooses another style than the one before, and the points follow the toolbar as it stands.
    const int heights[] = {48, 35, 26};
    const struct {
        const char* where;
        std::function<POINT()> at;
        int style;
    } cases[] = {
        {"on the New button",
         [&] {
             const RECT b = placeOf(toolbar);
             return POINT{b.left + 12, b.top + 12};
         },
         1},
        {"beside View Log",
         [&] {
             const RECT b = placeOf(toolbar);
             return POINT{b.right - 4, b.top + 12};
         },
         2},
        {"on the empty part before the picture",
         [&] {
             const RECT p = placeOf(panel);
             return POINT{p.left + 40, p.top + 12};
         },
         0},
        {"on the picture",
         [&] {
             const RECT p = placeOf(IsWindowVisible(large) ? large : small);
             return POINT{(p.left + p.right) / 2, (p.top + p.bottom) / 2};
         },
         1},
        {"at the window's edge",
         [&] {
             RECT c{};
             GetClientRect(main, &c);
             return POINT{c.right - 4, 12};
         },
         0},
    };
    for (const auto& c : cases) {
        ASSERT_TRUE(rightClick(main, c.at())) << "no menu " << c.where;
        if (std::string(c.where) == "on the empty part before the picture") {
            RECT area{};
            GetWindowRect(panel, &area);
            shotWithMenu(area, "settings-e2e-toolbar-empty-part-menu.png");
        }
        EXPECT_TRUE(ui::ChoosePopupMenuItem(main, c.style));
        EXPECT_TRUE(ui::WaitUntil([&] {
            const RECT b = placeOf(toolbar);
            return b.bottom - b.top == heights[c.style];
        })) << c.where
            << ": not the toolbar's style menu";
        ASSERT_TRUE(ui::WaitUntil([&] { return !menuOpen(); }));
    }

    // The list: the task menu, whose Properties... opens the task's properties.
    ASSERT_TRUE(ui::RightClickListViewItem(list, 0) && ui::WaitUntil(menuOpen)) << "no menu on the list";
    EXPECT_TRUE(ui::ChoosePopupMenuItem(list, 0));
    HWND properties = ui::FindForm("TfrmProperties", "Task Properties - Alpha", 60000);
    ASSERT_NE(properties, nullptr) << "not the task menu";
    PostMessageA(properties, WM_CLOSE, 0, 0);
    ASSERT_TRUE(ui::WaitUntilClosed(properties));

    // The minimised window: the window menu, whose first item restores it.
    PostMessageA(main, WM_SYSCOMMAND, SC_MINIMIZE, 0);
    // Minimised first, its icon placed on the screen a moment later.
    RECT icon{};
    ASSERT_TRUE(ui::WaitUntil([&] {
        GetWindowRect(main, &icon);
        return IsIconic(main) && icon.left >= 0 && icon.top >= 0 && icon.right - icon.left < 300;
    }));
    POINT middle{(icon.left + icon.right) / 2, (icon.top + icon.bottom) / 2};
    ScreenToClient(main, &middle);
    // Under Wine without a window manager the first click on a window minimised for the first
    // time has been seen to go to the desktop now and then; a person clicks again.
    bool opened = false;
    for (int attempt = 0; attempt < 3 && !opened; ++attempt)
        opened = ui::RightClickAt(main, middle.x, middle.y) && ui::WaitUntil(menuOpen, 2000);
    ASSERT_TRUE(opened) << "no menu on the minimised window";
    shotWithMenu(icon, "settings-e2e-minimised-window-menu.png");
    EXPECT_TRUE(ui::ChoosePopupMenuItem(main, 0)); // "Restore"
    EXPECT_TRUE(ui::WaitUntil([&] { return IsIconic(main) == FALSE; })) << "not the window menu";
}

namespace {

BOOL CALLBACK CollectTrayIconWindows(HWND h, LPARAM found) {
    char cls[64] = {};
    GetClassNameA(h, cls, sizeof cls);
    if (std::string(cls).find("tray_icon") != std::string::npos && IsWindowVisible(h))
        reinterpret_cast<std::vector<HWND>*>(found)->push_back(h);
    return TRUE;
}

// The icons Wine's tray window shows (where no desktop's tray takes them).
std::vector<HWND> TrayIcons() {
    std::vector<HWND> icons;
    if (HWND tray = FindWindowA(nullptr, "Wine System Tray"))
        EnumChildWindows(tray, CollectTrayIconWindows, reinterpret_cast<LPARAM>(&icons));
    return icons;
}

// A point of the screen beside the menu, clear of it.
POINT OffTheMenu(HWND menu) {
    RECT area{};
    GetWindowRect(menu, &area);
    const int gap = 16;
    if (area.right + gap < GetSystemMetrics(SM_CXSCREEN))
        return {area.right + gap, (area.top + area.bottom) / 2};
    return {std::max(0L, area.left - gap), (area.top + area.bottom) / 2};
}

DWORD ProcessOf(HWND window) {
    DWORD process = 0;
    GetWindowThreadProcessId(window, &process);
    return process;
}

// A console program's window shows, takes the foreground and closes, as the console of a program
// a task starts does: the foreground is then nobody's.
::testing::AssertionResult FlashAConsole() {
    const std::vector<HWND> before = ui::VisibleTopLevelWindows();
    char line[] = "cmd.exe /k";
    STARTUPINFOA startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION started{};
    if (!CreateProcessA(nullptr, line, nullptr, nullptr, FALSE, CREATE_NEW_CONSOLE, nullptr, nullptr, &startup,
                        &started))
        return ::testing::AssertionFailure() << "cmd.exe did not start: error " << GetLastError();
    const UniqueHandle process(started.hProcess), thread(started.hThread);
    HWND console = nullptr;
    const bool shown = ui::WaitUntil([&] {
        // The new window with a title bar (not a tooltip).
        for (HWND h : ui::VisibleTopLevelWindows())
            if (std::find(before.begin(), before.end(), h) == before.end() &&
                (GetWindowLongA(h, GWL_STYLE) & WS_CAPTION) == WS_CAPTION)
                console = h;
        return console != nullptr;
    });
    // It takes the foreground as it shows, mostly: made sure of.
    const bool taken = shown && ui::BringToForeground(console);
    const std::string onScreen = ui::VisibleWindows();
    TerminateProcess(process.get(), 0);
    if (!taken)
        return ::testing::AssertionFailure() << "no console took the foreground; on the screen:\n" << onScreen;
    if (!ui::WaitUntil([&] { return !IsWindow(console); }))
        return ::testing::AssertionFailure() << "the console stays";
    return ::testing::AssertionSuccess();
}

} // namespace

// The tray menu, opened by a person's right click on the icon after Settings' own context menus,
// has the keyboard and the mouse: the service makes its window the foreground window before the
// menu is tracked, so the keys a person presses and a click on an item reach the menu.
TEST_F(SettingsE2E, TheTrayMenuTakesKeysAndClicksAfterSettingsContextMenus) {
    ASSERT_NO_FATAL_FAILURE(StartWithTrayIcon());
    HWND main = ui::FindForm(MainClass, MainCaption, ProgramStartMs);
    ASSERT_NE(main, nullptr);
    list = ui::FindControl(main, "lstProcesses");
    ASSERT_TRUE(ui::WaitUntil([&] { return ui::ListViewCount(list) == 1; }, 10000));
    const auto menuOpen = [] { return ui::OpenPopupMenu() != nullptr; };
    for (HWND control : {ui::FindControl(main, "tlbMain"), list}) {
        ASSERT_TRUE(ui::RightClickAt(control, 20, 30));
        ASSERT_TRUE(ui::WaitUntil(menuOpen)) << "Settings' menu";
        ASSERT_TRUE(ui::WaitUntilHandled(ui::OpenPopupMenu())) << "Settings' menu takes no message";
        zv::testing::TapKey(VK_ESCAPE);
        ASSERT_TRUE(ui::WaitUntil([&] { return !menuOpen(); })) << "Settings' menu stays open";
    }

    std::vector<HWND> icons;
    ASSERT_TRUE(ui::WaitUntil([&] { return (icons = TrayIcons()).size() == 1; }, 15000)) << ui::VisibleWindows();
    HWND icon = icons.front();
    const DWORD serviceProcess = GetProcessId(service.Process());
    // Each opening a few pixels beside the one before, so that two quick ones are no double click.
    int opened = 0;
    const auto openTrayMenu = [&] {
        // Opened once Settings has taken the front back from the last box or menu of the service
        // (it does a moment after they leave it to nobody), as a person's next click comes.
        (void)ui::WaitUntil([&] { return GetForegroundWindow() == main; }, 5000);
        const int at = 4 + 8 * (opened++ % 2);
        return ui::RightClickAt(icon, at, at) && ui::WaitUntil(menuOpen) &&
               ProcessOf(ui::OpenPopupMenu()) == serviceProcess;
    };
    ASSERT_TRUE(openTrayMenu()) << ui::VisibleWindows() << "menu of process " << ProcessOf(ui::OpenPopupMenu())
                                << ", service " << serviceProcess << ", foreground of "
                                << ProcessOf(GetForegroundWindow());
    EXPECT_EQ(ProcessOf(GetForegroundWindow()), serviceProcess) << "the service's window is not in front";
    RECT area{}, menuArea{};
    GetWindowRect(icon, &area);
    EXPECT_TRUE(ui::WaitUntilDrawn(ui::OpenPopupMenu()));
    GetWindowRect(ui::OpenPopupMenu(), &menuArea);
    UnionRect(&area, &area, &menuArea);
    EXPECT_TRUE(ui::SaveScreenArea(area, Shot("settings-e2e-tray-menu.png")).ok());
    zv::testing::TapKey(VK_ESCAPE);
    EXPECT_TRUE(ui::WaitUntil([&] { return !menuOpen(); })) << "Escape did not close the tray menu";

    // Open, Enable Automated Processing, Help: the third item chosen with the keys.
    ASSERT_TRUE(openTrayMenu());
    // Keys reach the menu once its own loop runs, which draws it, and once its program has the
    // keyboard. The menu opens at the pointer, which may light the item under it as the window
    // appears there: the pointer moves off and Home goes to the first item, as a person's hand
    // would leave the mouse and count from the top.
    const HWND keyedMenu = ui::OpenPopupMenu();
    ASSERT_TRUE(ui::WaitUntilDrawn(keyedMenu));
    ASSERT_TRUE(ui::WaitUntil([&] { return ProcessOf(GetForegroundWindow()) == serviceProcess; }))
        << "the menu's program never had the keyboard; in front: process " << ProcessOf(GetForegroundWindow());
    // The move and the keys in one input, in that order: a move that came after the first key
    // would leave the item the keys lit.
    std::vector<INPUT> inputs{ui::PointerMoveTo(OffTheMenu(keyedMenu))};
    for (WORD key : {VK_HOME, VK_DOWN, VK_DOWN, VK_RETURN}) {
        inputs.push_back(zv::testing::KeyInput(key, false));
        inputs.push_back(zv::testing::KeyInput(key, true));
    }
    ASSERT_EQ(SendInput(static_cast<UINT>(inputs.size()), inputs.data(), sizeof(INPUT)), inputs.size());
    auto box = ui::FindMessageBox("Help Not Available", 30000);
    ASSERT_TRUE(box) << "the keys chose nothing; the menu is " << (menuOpen() ? "open" : "closed")
                     << ", in front: process " << ProcessOf(GetForegroundWindow()) << " (service "
                     << serviceProcess << ", Settings " << ProcessOf(main) << ")\n"
                     << ui::VisibleWindows();
    EXPECT_TRUE(ui::AnswerMessageBox(*box, "OK"));

    // A click on the first item, Open, closes the menu and brings the configuration manager to
    // the front. It is made once the menu is drawn and is the window at that point: a click
    // beside it would bring Settings forward too, without choosing anything.
    ASSERT_TRUE(openTrayMenu());
    const HWND menuWindow = ui::OpenPopupMenu();
    EXPECT_TRUE(ui::WaitUntilDrawn(menuWindow));
    // As for the keys: the click comes once the menu's program is in front, as it is by the time
    // a person's hand reaches an item (until then the system may still be moving the front there).
    ASSERT_TRUE(ui::WaitUntil([&] { return ProcessOf(GetForegroundWindow()) == serviceProcess; }))
        << "the menu's program never came to the front; in front: process " << ProcessOf(GetForegroundWindow());
    GetWindowRect(menuWindow, &menuArea);
    const POINT openItem{menuArea.left + 20, menuArea.top + 10};
    ASSERT_TRUE(ui::WaitUntil([&] { return WindowFromPoint(openItem) == menuWindow; }))
        << "the menu is not the window at its first item";
    ASSERT_TRUE(ui::ClickAtScreen(openItem));
    EXPECT_TRUE(ui::WaitUntil([&] { return !menuOpen(); }, 10000))
        << "the click left the menu open; in front: a window of process " << ProcessOf(GetForegroundWindow())
        << ", Settings is process " << ProcessOf(main) << "; the menu's loop "
        << (menuOpen() && ui::WaitUntilHandled(ui::OpenPopupMenu(), 2000) ? "takes messages" : "takes none");
    EXPECT_TRUE(ui::WaitUntil([&] { return GetForegroundWindow() == main; }, 10000)) << "the click chose nothing";
}

// The tray menu opened from a right click takes the keyboard, its keys given as the X server's
// events (as a person's keyboard gives them, not posted to a window), every time: twenty times
// Down and Enter choose Help, and twenty times Escape closes it. In every other round a console
// program's window shows and closes while one of the two menus is open (a task's program does
// so every minute in the example list): the menu takes the keyboard back.
TEST_F(SettingsE2E, TheTrayMenuOpenedFromARightClickTakesTheKeysEveryTime) {
    if (!zv::testing::SendXKeys({}))
        GTEST_SKIP() << "no X display with the test extension to send input through";
    ASSERT_NO_FATAL_FAILURE(StartWithTrayIcon());
    HWND main = ui::FindForm(MainClass, MainCaption, ProgramStartMs);
    ASSERT_NE(main, nullptr);
    std::vector<HWND> icons;
    ASSERT_TRUE(ui::WaitUntil([&] { return (icons = TrayIcons()).size() == 1; }, 15000)) << ui::VisibleWindows();
    const HWND icon = icons.front();
    const DWORD serviceProcess = GetProcessId(service.Process());
    const auto menuOpen = [&] { return ProcessOf(ui::OpenPopupMenu()) == serviceProcess; };
    int opened = 0;
    const auto openMenu = [&] {
        // A person's next click comes once the programs have taken the last change of the front
        // window (a box closed, Settings given the front back). Settings takes the front back a
        // moment after a box or menu of the service leaves it to nobody: a menu opened within
        // that moment would lose the keyboard to it.
        EXPECT_TRUE(ui::WaitUntilHandled(main));
        (void)ui::WaitUntil([&] { return GetForegroundWindow() == main; }, 5000);
        RECT r{};
        GetWindowRect(icon, &r);
        // Each opening a few pixels beside the one before, so that two are never a double click.
        const int shift = 2 * (opened++ % 2);
        // A person types once the menu is there and in front: on a busy machine the menu's window
        // may show a moment before its program has the keyboard.
        // Keys reach the menu once its own loop runs, which has then taken a message of its thread.
        if (!zv::testing::SendXClick((r.left + r.right) / 2 - 1 + shift, (r.top + r.bottom) / 2, 3))
            return ::testing::AssertionFailure() << "the click was not sent";
        if (!ui::WaitUntil(menuOpen, 15000))
            return ::testing::AssertionFailure() << "no menu opened; in front: process "
                                                 << ProcessOf(GetForegroundWindow()) << " (service " << serviceProcess
                                                 << ", Settings " << ProcessOf(main) << ")\n"
                                                 << ui::VisibleWindows();
        if (!ui::WaitUntil([&] { return ProcessOf(GetForegroundWindow()) == serviceProcess; }, 15000))
            return ::testing::AssertionFailure() << "the menu's program never had the front; in front: process "
                                                 << ProcessOf(GetForegroundWindow());
        if (!ui::WaitUntilHandled(ui::OpenPopupMenu(), 15000))
            return ::testing::AssertionFailure() << "the menu's loop took no message";
        return ::testing::AssertionSuccess();
    };
    // The console takes the foreground and leaves it to nobody; the menu's window takes it back.
    const auto flashAConsole = [&] {
        EXPECT_TRUE(FlashAConsole());
        EXPECT_TRUE(ui::WaitUntil([&] { return ProcessOf(GetForegroundWindow()) == serviceProcess; }, 10000))
            << "the menu did not take the foreground back; in front: a window of process "
            << ProcessOf(GetForegroundWindow());
    };
    for (int round = 1; round <= 20; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        ASSERT_TRUE(openMenu());
        if (round % 4 == 1)
            flashAConsole();
        // The menu opens at the pointer, which may light the item under it: the pointer moves
        // off and Home counts from the first item, in one stream of events.
        const POINT off = OffTheMenu(ui::OpenPopupMenu());
        ASSERT_TRUE(zv::testing::MoveXPointerThenKeys(off.x, off.y, {"Home", "Down", "Down", "Return"}));
        auto box = ui::FindMessageBox("Help Not Available", 60000);
        ASSERT_TRUE(box) << "the keys chose nothing; on the screen:\n" << ui::VisibleWindows();
        ASSERT_TRUE(ui::AnswerMessageBox(*box, "OK"));
        ASSERT_TRUE(ui::WaitUntilClosed(box->window, 10000));

        ASSERT_TRUE(openMenu());
        if (round % 4 == 3)
            flashAConsole();
        ASSERT_TRUE(zv::testing::SendXKeys({"Escape"}));
        ASSERT_TRUE(ui::WaitUntil([&] { return !menuOpen(); }, 10000))
            << "Escape left the menu open; in front: process " << ProcessOf(GetForegroundWindow()) << " (service "
            << serviceProcess << ", Settings " << ProcessOf(main) << ")";
    }
}

// Where no window manager runs, a console that shows and closes (as the program of a task does)
// leaves the keyboard to nobody: the window of Settings being typed into takes it back, so that
// what a person types next, as the X server's key events, lands where it went before, after
// what was typed before it. Three consoles come and go while a dialog's box is typed into; not
// a character is lost. (A task's name being renamed in its row ends as the row loses the
// keyboard, as a list's row does wherever another program takes the keyboard.)
TEST_F(SettingsE2E, TheWindowBeingTypedIntoTakesTheKeyboardBackWhenAConsoleCloses) {
    if (!zv::testing::SendXKeys({}))
        GTEST_SKIP() << "no X display with the test extension to send input through";
    WriteTasks({{"Alpha", {}}});
    HWND main = StartBoth();
    ASSERT_NE(main, nullptr);
    ASSERT_TRUE(ui::WaitUntil([&] { return ui::ListViewCount(list) == 1; }, 10000));
    const TypingPlace places[] = {ImportFileNamePlace("Alpha")};
    for (const TypingPlace& place : places) {
        SCOPED_TRACE(place.name);
        const HWND box = place.open();
        ASSERT_NE(box, nullptr) << ui::VisibleWindows();
        const HWND window = GetAncestor(box, GA_ROOT);
        std::string typed;
        for (const char* letters : {"ab", "cd", "ef", "gh"}) {
            if (!typed.empty()) {
                ASSERT_TRUE(FlashAConsole());
                EXPECT_TRUE(ui::WaitUntil([&] { return GetForegroundWindow() == window; }, 10000))
                    << "the keyboard did not come back; in front: a window of process "
                    << ProcessOf(GetForegroundWindow());
            }
            ASSERT_TRUE(zv::testing::TypeXText(letters));
            typed += letters;
            EXPECT_TRUE(ui::WaitUntil([&] { return ui::GetText(box) == typed; }, 10000))
                << "typed " << typed << ", the box holds " << ui::GetText(box);
        }
        place.close(box);
        ASSERT_TRUE(ui::WaitUntil([&] { return !IsWindow(box) || !IsWindowVisible(box); }, 10000));
    }
}

// `make run`'s example list, its minute task due every few seconds, the service started as a
// person starts it: typing into a task's name being renamed in its row and into the Import
// dialog's file name, as the X server's key events, across three runs of the task loses not a
// character.
TEST_F(SettingsE2E, TypingGoesOnAcrossRunsOfTheExampleListsMinuteTask) {
    if (!zv::testing::SendXKeys({}))
        GTEST_SKIP() << "no X display with the test extension to send input through";
    const std::string written = Path("hello.txt");
    ASSERT_TRUE(DeleteFileIfExists(written));
    ASSERT_EQ(WriteExampleList(folder, written, 2, 3), "");
    ResetPreferences(Path("TASKS.ZVD"));
    ASSERT_TRUE(service.Start(folder, {}, true));
    ASSERT_NE(service.WaitWindow(), nullptr);
    ASSERT_TRUE(StartSettings());
    HWND main = ui::FindForm(MainClass, MainCaption, ProgramStartMs);
    ASSERT_NE(main, nullptr);
    list = ui::FindControl(main, "lstProcesses");
    ASSERT_TRUE(ui::WaitUntil([&] { return ui::ListViewCount(list) == 2; }, 10000));
    const auto runs = [&] { return ExampleRuns(written); };
    const TypingPlace places[] = {
        {"a task's name in its row",
         [&]() -> HWND {
             HWND edit = nullptr;
             return ChooseForTask("Say hello", popRename) && ui::WaitUntil([&] {
                 return (edit = FindWindowExA(list, nullptr, "Edit", nullptr)) != nullptr &&
                        ui::FocusedWindow(main) == edit && GetForegroundWindow() == main;
             }) ? edit : nullptr;
         },
         [](HWND box) { ui::PressKeyIn(box, VK_ESCAPE); }},
        ImportFileNamePlace("Say hello"),
    };
    for (const TypingPlace& place : places) {
        SCOPED_TRACE(place.name);
        const HWND box = place.open();
        ASSERT_NE(box, nullptr) << ui::VisibleWindows();
        EXPECT_EQ(TypeWhileRunsGoOn(box, runs, 3), "");
        place.close(box);
        ASSERT_TRUE(ui::WaitUntil([&] { return !IsWindow(box) || !IsWindowVisible(box); }, 10000));
    }
    EXPECT_TRUE(ui::WaitUntil([&] { return RowOf("Say hello") >= 0; })) << "the rename was kept";
}

// Notepad, opened on the log by Tools > Task Log..., leaves the tray icon in reach: it is placed
// clear of the notification area as it shows.
TEST_F(SettingsE2E, TheLogOpensInNotepadClearOfTheTray) {
    ASSERT_NO_FATAL_FAILURE(StartWithTrayIcon());
    HWND main = ui::FindForm(MainClass, MainCaption, ProgramStartMs);
    ASSERT_NE(main, nullptr);
    ASSERT_TRUE(ui::WaitUntil([] { return TrayIcons().size() == 1; }, 15000)) << ui::VisibleWindows();
    const HWND tray = FindWindowA(nullptr, "Wine System Tray");
    ASSERT_NE(tray, nullptr);
    // The tray in the middle of the screen, where a window shown at the system's default place
    // and size lies over it.
    RECT area{};
    GetWindowRect(tray, &area);
    const int x = (GetSystemMetrics(SM_CXSCREEN) - (area.right - area.left)) / 2;
    const int y = (GetSystemMetrics(SM_CYSCREEN) - (area.bottom - area.top)) / 2;
    SetWindowPos(tray, nullptr, x, y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    ASSERT_TRUE(ui::WaitUntil([&] { return GetWindowRect(tray, &area) && area.left == x && area.top == y; }));
    ASSERT_TRUE(ui::PickMenuItem(main, "&Tools|Task &Log..."));
    HWND notepad = nullptr;
    ASSERT_TRUE(ui::WaitUntil([&] { return (notepad = FindWindowA("Notepad", nullptr)) && IsWindowVisible(notepad); },
                              60000))
        << ui::VisibleWindows();
    const auto clear = [&] {
        RECT own{}, kept{}, both{};
        return GetWindowRect(notepad, &own) && GetWindowRect(tray, &kept) && !IntersectRect(&both, &own, &kept);
    };
    RECT own{};
    EXPECT_TRUE(ui::WaitUntil(clear, 10000))
        << "Notepad lies over the tray: " << (GetWindowRect(notepad, &own), own.left) << "," << own.top << "-"
        << own.right << "," << own.bottom << " over " << area.left << "," << area.top << "-" << area.right << ","
        << area.bottom;
    GetWindowRect(notepad, &own);
    EXPECT_GT(own.right - own.left, 200) << "Notepad kept its size";
    DWORD process = 0;
    GetWindowThreadProcessId(notepad, &process);
    PostMessageA(notepad, WM_CLOSE, 0, 0);
    if (const UniqueHandle opened{OpenProcess(SYNCHRONIZE | PROCESS_TERMINATE, FALSE, process)};
        opened && WaitForSingleObject(opened.get(), 10000) != WAIT_OBJECT_0)
        TerminateProcess(opened.get(), 1);
}

// The tray brings Settings back as a person asks for it, the input given as the X server's
// events: "Open" chosen with the keys and a double click on the icon each restore a minimised
// Settings and bring it to the front, three times over; with Settings closed, "Open" starts it
// and it comes up in front.
TEST_F(SettingsE2E, TrayOpenAndADoubleClickOnTheIconBringBackAMinimisedSettings) {
    if (!zv::testing::SendXKeys({}))
        GTEST_SKIP() << "no X display with the test extension to send input through";
    ASSERT_NO_FATAL_FAILURE(StartWithTrayIcon());
    HWND main = ui::FindForm(MainClass, MainCaption, ProgramStartMs);
    ASSERT_NE(main, nullptr);
    std::vector<HWND> icons;
    ASSERT_TRUE(ui::WaitUntil([&] { return (icons = TrayIcons()).size() == 1; }, 15000)) << ui::VisibleWindows();
    const HWND icon = icons.front();
    const DWORD serviceProcess = GetProcessId(service.Process());
    RECT r{};
    GetWindowRect(icon, &r);
    const int x = (r.left + r.right) / 2, y = (r.top + r.bottom) / 2;
    const auto chooseOpen = [&] {
        if (IsWindow(main)) {
            EXPECT_TRUE(ui::WaitUntilHandled(main));
        }
        return zv::testing::SendXClick(x, y, 3) &&
               ui::WaitUntil([&] { return ProcessOf(ui::OpenPopupMenu()) == serviceProcess; }, 15000) &&
               ui::WaitUntilHandled(ui::OpenPopupMenu(), 15000) && zv::testing::SendXKeys({"Down", "Return"});
    };
    const auto doubleClick = [&] {
        EXPECT_TRUE(ui::WaitUntilHandled(main));
        return zv::testing::SendXClick(x + 1, y, 1, 2);
    };
    const auto inFront = [&](HWND w) {
        return ui::WaitUntil([&] { return IsWindowVisible(w) && !IsIconic(w) && GetForegroundWindow() == w; }, 10000);
    };
    for (int round = 1; round <= 3; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        for (const auto& [way, ask] : {std::pair<const char*, std::function<bool()>>{"Open", chooseOpen},
                                       std::pair<const char*, std::function<bool()>>{"a double click", doubleClick}}) {
            PostMessageA(main, WM_SYSCOMMAND, SC_MINIMIZE, 0);
            ASSERT_TRUE(ui::WaitUntil([&] { return IsIconic(main) != FALSE; }, 10000));
            ASSERT_TRUE(ask()) << way;
            EXPECT_TRUE(inFront(main)) << way << " left Settings " << (IsIconic(main) ? "minimised" : "behind")
                                       << "; in front: a window of process " << ProcessOf(GetForegroundWindow())
                                       << "\n" << ui::VisibleWindows();
        }
    }

    CloseSettings(settings.back());
    ASSERT_TRUE(ui::WaitUntil([&] { return !IsWindow(main); }, 10000));
    ASSERT_TRUE(chooseOpen());
    HWND started = ui::FindForm(MainClass, MainCaption, ProgramStartMs);
    ASSERT_NE(started, nullptr);
    DWORD process = 0;
    GetWindowThreadProcessId(started, &process);
    settings.emplace_back(OpenProcess(SYNCHRONIZE | PROCESS_TERMINATE, FALSE, process)); // closed by TearDown
    EXPECT_TRUE(inFront(started)) << "the Settings Open started came up behind; in front: a window of process "
                                  << ProcessOf(GetForegroundWindow()) << "\n" << ui::VisibleWindows();
}
