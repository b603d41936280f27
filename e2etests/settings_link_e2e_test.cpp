// The link between the real configuration manager and the real task service: Settings starts
// the service for a run, shows the run's start, status texts and end, pauses and resumes the
// service, its edits reach the service, a run the service starts alone shows in its list, and
// it takes dropped files and its DDE macros.
#include <windows.h>

#include <commctrl.h>
#include <shellapi.h>
#include <shlobj.h>

#include <gtest/gtest.h>

#include <optional>

#include "base/datetime.h"
#include "base/ddeclient_win32.h"
#include "base/fileio.h"
#include "base/handles_win32.h"
#include "taskmodel/tasklist.h"
#include "taskmodel/zvmessages.h"
#include "testsupport/servicefixture_win32.h"
#include "testsupport/servicesetup_win32.h"
#include "testsupport/settingsdriver_win32.h"
#include "uidriver/driver_win32.h"

using namespace zv;
using namespace zvtest;
namespace ui = zv::uidriver;

namespace {

constexpr const char* MainClass = "TfrmSettings";
constexpr const char* MainCaption = "Zentrova Configuration Manager";
enum PopupItem { popProperties, popToggle, popNew, popRun };

// Memory in the process of a window, for the messages whose parameter points to a buffer.
class RemoteMemory {
public:
    RemoteMemory(HWND window, size_t size) : size_(size) {
        DWORD pid = 0;
        GetWindowThreadProcessId(window, &pid);
        process_.reset(OpenProcess(PROCESS_VM_OPERATION | PROCESS_VM_READ | PROCESS_VM_WRITE, FALSE, pid));
        if (process_)
            address_ = VirtualAllocEx(process_.get(), nullptr, size, MEM_COMMIT, PAGE_READWRITE);
    }
    ~RemoteMemory() {
        if (address_ && free_)
            VirtualFreeEx(process_.get(), address_, 0, MEM_RELEASE);
    }
    RemoteMemory(const RemoteMemory&) = delete;
    RemoteMemory& operator=(const RemoteMemory&) = delete;
    void* Address() const { return address_; }
    bool Write(const void* data, size_t size) {
        return address_ && size <= size_ && WriteProcessMemory(process_.get(), address_, data, size, nullptr);
    }
    bool Read(void* data, size_t size) const {
        return address_ && size <= size_ && ReadProcessMemory(process_.get(), address_, data, size, nullptr);
    }
    void Keep() { free_ = false; } // the other process owns it now

private:
    UniqueHandle process_;
    void* address_ = nullptr;
    size_t size_;
    bool free_ = true;
};

// A text the window writes into a buffer its message names.
std::string RemoteText(HWND window, UINT msg, WPARAM wParam) {
    RemoteMemory buffer(window, 1024);
    char text[1024] = {};
    if (!buffer.Write(text, sizeof text))
        return {};
    SendMessageA(window, msg, wParam, reinterpret_cast<LPARAM>(buffer.Address()));
    buffer.Read(text, sizeof text - 1);
    return text;
}

class SettingsLink : public ::testing::Test {
protected:
    void SetUp() override {
        folder =
            std::string(ZV_TEST_WORK_DIR) + "\\link-" + ::testing::UnitTest::GetInstance()->current_test_info()->name();
        ASSERT_EQ(PrepareFolder(folder, {"Zentrova.exe", "ZVNT.dll", "Settings.exe", "Zentrova.ico"},
                                {"TASKS.ZVD", "~TASKS.ZVD", "Zentrova.log", "note.txt", "copied.txt", "dropped.zvt"}),
                  "");
        ASSERT_TRUE(WriteFileReplacing(Path("note.txt"), "a note\r\n"));
        ui::PrepareWineWindows("Zentrova.exe");
        ui::PrepareWineWindows("Settings.exe");
        ResetServiceKey(folder, {}, {{"WarnNoZentrova", 0}, {"ShowErrorsDialog", 0}, {"UseWizard", 0}});
    }
    void TearDown() override {
        CloseSettings(settings);
        service.Stop();
        // A service that Settings started is ours to end as well.
        if (HWND started = FindService()) {
            DWORD pid = 0;
            GetWindowThreadProcessId(started, &pid);
            UniqueHandle process(OpenProcess(SYNCHRONIZE | PROCESS_TERMINATE, FALSE, pid));
            PostMessageA(started, ZVM_KILLZENTROVA, 0, 0);
            if (process && WaitForSingleObject(process.get(), 10000) != WAIT_OBJECT_0)
                TerminateProcess(process.get(), 1);
        }
    }

    std::string Path(const std::string& name) const { return folder + "\\" + name; }
    static std::string Shot(const std::string& name) { return std::string(ZV_TEST_WORK_DIR) + "\\..\\" + name; }
    std::string CopyStep() const { return "COPY: \"" + Path("note.txt") + "\",\"" + Path("copied.txt") + "\""; }

    void WriteTasks(const std::vector<std::pair<std::string, std::vector<std::string>>>& tasks) {
        ZVTaskList list(Path("TASKS.ZVD"));
        for (const auto& [name, steps] : tasks) {
            ZVTask* t = list.AddTask();
            t->Name = name;
            t->StartTime = Now() + 1;
            t->Enabled = true;
            t->Steps = steps;
            t->StepCount = static_cast<int>(steps.size());
        }
        ASSERT_TRUE(list.SaveTaskFile().ok());
    }

    // Starts Settings (and the service first unless told not to); the main window, or null.
    // Null, with the step that failed, when either program does not come up.
    HWND Start(bool withService = true, std::optional<WORD> show = std::nullopt) {
        if (withService && !service.Start(folder)) {
            ADD_FAILURE() << "Zentrova.exe did not start (error " << GetLastError() << ")";
            return nullptr;
        }
        if (withService && !service.WaitWindow()) {
            ADD_FAILURE() << "Zentrova.exe made no window; exit code " << service.WaitExit(0);
            return nullptr;
        }
        settings = StartProgram(folder, "Settings.exe", {}, show);
        if (!settings) {
            ADD_FAILURE() << "Settings.exe did not start (error " << GetLastError() << ")";
            return nullptr;
        }
        main = ui::FindForm(MainClass, MainCaption, ProgramStartMs);
        if (!main)
            ADD_FAILURE() << "Settings.exe showed no main window";
        if (main) {
            list = ui::FindControl(main, "lstProcesses");
            statusBar = ui::FindControl(main, "stbStatusBar");
            toolbar = ui::FindControl(main, "tlbMain");
        }
        return main;
    }

    int RowOf(const std::string& name) const { return TaskRowOf(list, name); }
    std::string StatusOf(const std::string& name) const {
        const auto rows = ui::ListViewRows(list);
        const int row = RowOf(name);
        return row >= 0 && rows[static_cast<size_t>(row)].size() > 5 ? rows[static_cast<size_t>(row)][5]
                                                                     : std::string();
    }
    bool Choose(const std::string& name, PopupItem item) {
        return SelectTaskAlone(list, name) && ChooseTaskListMenuItem(list, item);
    }
    // Asks the service to run the task until it copied the note (the service may still be
    // reloading the list when it is asked first); false when it never ran it.
    bool LaunchUntilCopied(const std::string& name) {
        for (int attempt = 0; attempt < 3; ++attempt) {
            (void)DdeExecute("LAUNCH: " + name);
            if (ui::WaitUntil([&] { return FileExists(Path("copied.txt")); }, 5000))
                return true;
        }
        return false;
    }
    std::string Panel() const { return ui::StatusBarText(statusBar, 1); }
    bool PanelHas(const std::string& part) const { return Panel().find(part) != std::string::npos; }
    // The caption of the toolbar button at that place.
    std::string ButtonText(int index) const {
        RemoteMemory button(toolbar, sizeof(TBBUTTON));
        TBBUTTON info{};
        if (!button.Write(&info, sizeof info) ||
            !SendMessageA(toolbar, TB_GETBUTTON, static_cast<WPARAM>(index),
                          reinterpret_cast<LPARAM>(button.Address())) ||
            !button.Read(&info, sizeof info))
            return {};
        return RemoteText(toolbar, TB_GETBUTTONTEXTA, static_cast<WPARAM>(info.idCommand));
    }

    std::string folder;
    ServiceProcess service;
    UniqueHandle settings;
    HWND main = nullptr, list = nullptr, statusBar = nullptr, toolbar = nullptr;
};

} // namespace

TEST_F(SettingsLink, RunStartsTheAbsentServiceWhichRunsTheTaskWhileSettingsShowsItsStartAndEnd) {
    WriteTasks({{"Slow copy", {"PAUSE: 3 seconds", CopyStep()}}, {"Other", {}}});
    ASSERT_EQ(FindService(), nullptr);
    ASSERT_NE(Start(false), nullptr);
    ASSERT_TRUE(ui::WaitUntil([&] { return ui::ListViewCount(list) == 2; }, 10000));

    ASSERT_TRUE(Choose("Slow copy", popRun));
    ASSERT_TRUE(ui::WaitUntil([] { return FindService() != nullptr; }, 15000)) << "Settings started the service";
    // The request goes once the service's window came within the pause; a slow start of the
    // service program may take longer, and then a second request is the user's.
    if (!ui::WaitUntil([&] { return StatusOf("Slow copy") == "Running"; }, 6000)) {
        ASSERT_TRUE(Choose("Slow copy", popRun));
    }
    EXPECT_TRUE(ui::WaitUntil([&] { return StatusOf("Slow copy") == "Running"; }, 10000)) << "the start shows";
    EXPECT_TRUE(ui::WaitUntil([&] { return PanelHas("Task \"Slow copy\" started."); }, 5000)) << Panel();
    EXPECT_FALSE(FileExists(Path("copied.txt")));

    ASSERT_TRUE(ui::WaitUntil([&] { return FileExists(Path("copied.txt")); }, 15000)) << "the service ran it";
    EXPECT_TRUE(ui::WaitUntil([&] { return PanelHas("Task \"Slow copy\" ended."); }, 5000)) << Panel();
    EXPECT_TRUE(ui::WaitUntil([&] { return StatusOf("Slow copy") == "Active"; }, 5000)) << StatusOf("Slow copy");
    EXPECT_EQ(ReadFileText(Path("copied.txt")), "a note\r\n");
}

TEST_F(SettingsLink, PauseAndResumeMakeTheRoundTripThroughTheService) {
    WriteTasks({{"Any", {}}});
    ASSERT_NE(Start(), nullptr);
    ASSERT_TRUE(ui::WaitUntil([&] { return ui::ListViewCount(list) == 1; }, 10000));
    constexpr int toggle = 5; // New, Run, Properties, Delete, Deploy, Pause
    ASSERT_EQ(ButtonText(toggle), "Pause");

    ASSERT_TRUE(ui::PickMenuItem(main, "&Tools|&Enable Automated Processing"));
    EXPECT_TRUE(ui::WaitUntil([] { return ReadProductDword("Processing") == std::optional<DWORD>(0); }, 5000))
        << "the service switched its processing off";
    EXPECT_TRUE(ui::WaitUntil([&] { return ButtonText(toggle) == "Resume"; }, 5000)) << "on the service's answer";
    EXPECT_TRUE(ui::WaitUntil([&] { return PanelHas("Zentrova Launcher disabled."); }, 5000)) << Panel();

    ASSERT_TRUE(ui::PickMenuItem(main, "&Tools|&Enable Automated Processing"));
    EXPECT_TRUE(ui::WaitUntil([] { return ReadProductDword("Processing") == std::optional<DWORD>(1); }, 5000));
    EXPECT_TRUE(ui::WaitUntil([&] { return ButtonText(toggle) == "Pause"; }, 5000));
    EXPECT_TRUE(ui::WaitUntil([&] { return PanelHas("Zentrova Launcher enabled."); }, 5000)) << Panel();
}

TEST_F(SettingsLink, ACopyMadeInSettingsIsRunByTheServiceUnderItsNewName) {
    WriteTasks({{"Copier", {CopyStep()}}});
    ASSERT_NE(Start(), nullptr);
    ASSERT_TRUE(ui::WaitUntil([&] { return ui::ListViewCount(list) == 1; }, 10000));
    ASSERT_TRUE(SelectTaskAlone(list, "Copier"));
    ASSERT_TRUE(ui::PickMenuItem(main, "&File|&Copy Task"));
    // The copy takes the task file's lock, saves, tells the service and shows the list again: a
    // tenth of a second, seconds when the machine crawls.
    ASSERT_TRUE(ui::WaitUntil([&] { return RowOf("Copier (1)") >= 0; }, 30000))
        << ui::VisibleWindows() << "the file holds the copy: "
        << (ReadFileText(Path("TASKS.ZVD")).find("Copier (1)") != std::string::npos);

    // The service knows the new task only from the list it reloaded on Settings' word.
    EXPECT_TRUE(LaunchUntilCopied("Copier (1)")) << "the service ran the copy";
}

TEST_F(SettingsLink, ARunTheServiceStartsAloneShowsAsRunningInSettings) {
    WriteTasks({{"Slow copy", {"PAUSE: 3 seconds", CopyStep()}}});
    ASSERT_NE(Start(), nullptr);
    ASSERT_TRUE(ui::WaitUntil([&] { return ui::ListViewCount(list) == 1; }, 10000));
    ASSERT_EQ(StatusOf("Slow copy"), "Active");

    ASSERT_TRUE(DdeExecute("LAUNCH: Slow copy"));
    EXPECT_TRUE(ui::WaitUntil([&] { return StatusOf("Slow copy") == "Running"; }, 5000)) << StatusOf("Slow copy");
    ASSERT_TRUE(ui::WaitUntil([&] { return FileExists(Path("copied.txt")); }, 15000));
    EXPECT_TRUE(ui::WaitUntil([&] { return StatusOf("Slow copy") == "Active"; }, 5000)) << StatusOf("Slow copy");
}

TEST_F(SettingsLink, AnExportedTaskDroppedOnTheWindowIsImported) {
    WriteTasks({{"Present", {}}});
    {
        ZVTaskList other;
        ZVTask* t = other.AddTask();
        t->Name = "Dropped in";
        t->Steps = {CopyStep()};
        t->StepCount = 1;
        ASSERT_TRUE(other.ExportTask(Path("dropped.zvt"), *t));
    }
    ASSERT_NE(Start(), nullptr);
    ASSERT_TRUE(ui::WaitUntil([&] { return ui::ListViewCount(list) == 1; }, 10000));

    // The shell drops while another window is in front (a drop on the active window is taken
    // for a drag inside it). The drop's memory is made in Settings' process, as the shell's is.
    UniqueWindow front(CreateWindowA("STATIC", "In front", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 50, 50, 300, 200, nullptr,
                                     nullptr, GetModuleHandleA(nullptr), nullptr));
    SetForegroundWindow(front.get());
    ASSERT_TRUE(WaitUntil([&] { return GetForegroundWindow() == front.get(); }, 5000));
    const std::string path = Path("dropped.zvt");
    std::string block(sizeof(DROPFILES), '\0');
    reinterpret_cast<DROPFILES*>(block.data())->pFiles = sizeof(DROPFILES);
    block += path;
    block.append(2, '\0');
    RemoteMemory drop(main, block.size());
    ASSERT_TRUE(drop.Write(block.data(), block.size()));
    drop.Keep();
    PostMessageA(main, WM_DROPFILES, reinterpret_cast<WPARAM>(drop.Address()), 0);

    EXPECT_TRUE(ui::WaitUntil([&] { return RowOf("Dropped in") >= 0; }, 10000)) << "imported into the list";
    ZVTaskList read(Path("TASKS.ZVD"));
    ASSERT_TRUE(read.LoadTaskFile().ok());
    ASSERT_NE(read.FindTask("Dropped in"), nullptr);
    EXPECT_EQ(read.FindTask("Dropped in")->Steps, std::vector<std::string>{CopyStep()});
    // ... and the service heard of it.
    EXPECT_TRUE(LaunchUntilCopied("Dropped in"));
}

TEST_F(SettingsLink, DdeMacrosReachSettingsAndOnlyAShutdownAtTheStartEndsIt) {
    WriteTasks({{"Any", {}}});
    ASSERT_NE(Start(), nullptr);
    ASSERT_TRUE(ui::WaitUntil([&] { return ui::ListViewCount(list) == 1; }, 10000));
    const auto execute = [](const std::string& macro) { return DdeExecute("Settings", "System", macro, 10000); };

    EXPECT_EQ(execute("MESSAGE: Backup finished"), "");
    EXPECT_TRUE(ui::WaitUntil([&] { return Panel() == "Backup finished"; }, 5000)) << Panel();
    EXPECT_EQ(execute("TASKSTART: Any"), "");
    EXPECT_TRUE(ui::WaitUntil([&] { return Panel() == "Task started: Any"; }, 5000)) << Panel();
    EXPECT_EQ(execute("MESSAGE: server SHUTDOWN at 5"), "");
    EXPECT_TRUE(ui::WaitUntil([&] { return Panel() == "server SHUTDOWN at 5"; }, 5000)) << Panel();
    EXPECT_EQ(WaitForSingleObject(settings.get(), 2000), static_cast<DWORD>(WAIT_TIMEOUT)) << "Settings ended";

    EXPECT_EQ(execute("SHUTDOWN"), "");
    EXPECT_EQ(WaitForSingleObject(settings.get(), 15000), WAIT_OBJECT_0) << "Settings did not end";
}

// Settings hears the service whatever state its window opens in: maximised (as it was left),
// minimised (a shortcut set to run minimised) or restored. A window shown straight into a state
// gets no WM_SHOWWINDOW, and Settings used to act on the service's messages only once that came.
TEST_F(SettingsLink, AWindowOpenedInAnyStateHearsTheServiceAndEndsWithIt) {
    struct Case {
        const char* state;
        bool maximised;
        std::optional<WORD> show;
    };
    for (const Case& c : {Case{"maximised", true, std::nullopt}, Case{"minimised", false, WORD{SW_SHOWMINNOACTIVE}},
                          Case{"minimised from maximised", true, WORD{SW_SHOWMINIMIZED}},
                          Case{"restored", false, std::nullopt}}) {
        SCOPED_TRACE(c.state);
        ResetServiceKey(folder, {},
                        {{"WarnNoZentrova", 0}, {"ShowErrorsDialog", 0}, {"UseWizard", 0},
                         {"SettingsMaxed", c.maximised ? 1u : 0u}});
        WriteTasks({{"Slow", {"PAUSE: 60 seconds"}}});
        ASSERT_NE(Start(true, c.show), nullptr);
        ASSERT_TRUE(ui::WaitUntil([&] { return ui::ListViewCount(list) == 1; }, 10000));
        EXPECT_EQ(IsZoomed(main) != FALSE, c.maximised && !c.show);
        EXPECT_EQ(IsIconic(main) != FALSE, c.show.has_value());

        // A status text as the service sends one.
        const std::string text = std::string("Heard while ") + c.state;
        PostMessageA(main, ZVM_STATUSTEXT, GlobalAddAtomA(text.c_str()), static_cast<LPARAM>(text.size() + 1));
        EXPECT_TRUE(ui::WaitUntil([&] { return Panel() == text; }, 5000)) << Panel();
        ASSERT_TRUE(DdeExecute("LAUNCH: Slow"));
        EXPECT_TRUE(ui::WaitUntil([&] { return StatusOf("Slow") == "Running"; }, 10000)) << StatusOf("Slow");
        if (c.maximised && !c.show) {
            EXPECT_TRUE(ui::SaveScreenshotAsShown(main, Shot("settings-link-maximised-running.png")).ok());
        }

        ASSERT_TRUE(DdeExecute("KILLZENTROVA"));
        EXPECT_EQ(service.WaitExit(20000), 0u);
        EXPECT_EQ(WaitForSingleObject(settings.get(), 20000), WAIT_OBJECT_0) << "Settings ended with the service";
        DWORD code = STILL_ACTIVE;
        GetExitCodeProcess(settings.get(), &code);
        EXPECT_EQ(code, 0u);
        EXPECT_EQ(ReadProductDword("SettingsMaxed"), std::optional<DWORD>(c.maximised ? 1 : 0)) << "its state saved";
        CloseSettings(settings);
    }
}
