// The step builder end to end: the real Settings.exe beside the real task service. A task's
// steps are put together in the builder window opened from the task properties dialog, saved
// into the task list file, edited again, test-run on the service against a recorder window of
// this test, and a recording of real input made on the recording page is played back.
#include <windows.h>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/datetime.h"
#include "base/fileio.h"
#include "base/handles_win32.h"
#include "taskmodel/tasklist.h"
#include "testsupport/input_win32.h"
#include "testsupport/recorderclient_win32.h"
#include "testsupport/servicefixture_win32.h"
#include "testsupport/servicesetup_win32.h"
#include "testsupport/settingsdriver_win32.h"
#include "testsupport/xinput_win32.h"
#include "uidriver/driver_win32.h"

using namespace zv;
using namespace zvtest;
using namespace std::chrono_literals;
namespace ui = zv::uidriver;

namespace {

constexpr const char* BuilderClass = "TfrmStepBuilder";
constexpr const char* DialogClass = "TfrmParameters";

// The class and title of the window in front, for a failure's message.
std::string InFront() {
    HWND w = GetForegroundWindow();
    char cls[64] = {}, title[128] = {};
    GetClassNameA(w, cls, sizeof cls);
    GetWindowTextA(w, title, sizeof title);
    return std::string(cls) + " \"" + title + "\"";
}

// Key downs of letters and the characters typed, as the recorder wrote them down.
std::vector<std::string> Letters(const std::vector<std::string>& lines) {
    std::vector<std::string> out;
    for (const std::string& l : lines) {
        if (l.rfind("CHAR ", 0) == 0) {
            out.push_back(l);
        } else if (l.rfind("KEYDOWN ", 0) == 0) {
            const int vk = std::stoi(l.substr(8));
            if (vk >= 'A' && vk <= 'Z')
                out.push_back(l);
        }
    }
    return out;
}

class StepBuilderE2E : public ::testing::Test {
protected:
    void SetUp() override {
        folder = std::string(ZV_TEST_WORK_DIR) + "\\stepbuilder-" +
                 ::testing::UnitTest::GetInstance()->current_test_info()->name();
        ASSERT_EQ(PrepareFolder(folder,
                                {"Zentrova.exe", "ZVNT.dll", "ZVJR.dll", "Settings.exe", "Quorrin.exe", "Zentrova.ico"},
                                {"TASKS.ZVD", "~TASKS.ZVD", "Zentrova.log", "recording.dat"}),
                  "");
        ui::PrepareWineWindows("Zentrova.exe");
        ui::PrepareWineWindows("Settings.exe");
        ui::PrepareWineWindows("zvrecorder.exe");
    }
    void TearDown() override {
        CloseSettings(process, {"TfrmRecordMouse", DialogClass, BuilderClass, "TfrmProperties"});
        service.Stop();
    }

    std::string Path(const std::string& name) const { return folder + "\\" + name; }

    // The task file: "Target" with the steps given, and "Other".
    void WriteTarget(const TStrings& steps = {}) {
        ZVTaskList list(Path("TASKS.ZVD"));
        for (const char* name : {"Target", "Other"}) {
            ZVTask* t = list.AddTask();
            t->Name = name;
            t->StartTime = Now() + 1;
        }
        ZVTask* target = list.FindTask("Target");
        target->Steps = steps;
        target->StepCount = static_cast<int32_t>(steps.size());
        ASSERT_TRUE(list.SaveTaskFile().ok());
    }

    // Starts the service and Settings; the main window, or null.
    HWND StartBoth() {
        ResetServiceKey(folder, {}, {{"WarnNoZentrova", 0}, {"WarnOnDelete", 0}, {"UseWizard", 0}});
        HWND main = StartServiceAndSettings(service, folder, process);
        if (main)
            tasks = ui::FindControl(main, "lstProcesses");
        return main;
    }

    // Opens the properties of "Target" from the task list's pop-up menu; the dialog, or null.
    HWND OpenTarget() { return OpenTaskProperties(tasks, "Target", 2); }

    // "&Edit Steps" of the properties dialog; the builder, or null.
    HWND OpenBuilder(HWND properties) {
        ui::Click(C(properties, "comEditTask"));
        HWND builder = ui::FindForm(BuilderClass, "Step Builder", 60000);
        if (builder) {
            tree = C(builder, "trvCommands");
            steps = C(builder, "lstSteps");
        }
        return builder;
    }

    // The screen point in the middle of Current Steps' first line: below the column header,
    // where the list has one.
    POINT FirstStepLine() const {
        RECT list{}, header{};
        GetWindowRect(steps, &list);
        HWND head = FindWindowExA(steps, nullptr, "SysHeader32", nullptr);
        const int top = head && IsWindowVisible(head) && GetWindowRect(head, &header) ? header.bottom : list.top + 2;
        return {list.left + 40, top + 8};
    }

    // Picks the action of the tree path and adds it with the button ("comToRight" at the end,
    // "comInsert" above the selected step); fill then fills the dialog of the given caption,
    // which is confirmed. True when the list grew by the step(s) added.
    bool AddAction(HWND builder, const std::string& path, const char* button, const std::string& caption,
                   const std::function<void(HWND)>& fill, int added = 1) {
        const int before = ui::ListViewCount(steps);
        const std::string action = path.substr(path.rfind('|') + 1);
        if (!ui::ClickTreeItem(tree, path) ||
            !ui::WaitUntil([&] { return ui::TreeSelectedText(tree) == action && ui::IsEnabled(C(builder, button)); })) {
            ADD_FAILURE() << "cannot pick " << path;
            return false;
        }
        ui::Click(C(builder, button));
        HWND dialog = ui::FindForm(DialogClass, caption, 60000);
        if (!dialog) {
            ADD_FAILURE() << "no dialog " << caption;
            return false;
        }
        fill(dialog);
        ui::Click(C(dialog, "comOK"));
        if (!ui::WaitUntilClosed(dialog, 10000)) {
            ADD_FAILURE() << caption << " stays open";
            return false;
        }
        return ui::WaitUntil([&] { return ui::ListViewCount(steps) == before + added; });
    }

    // The step list's texts as the builder shows them.
    std::vector<std::string> Shown() const {
        std::vector<std::string> out;
        for (const TStrings& row : ui::ListViewRows(steps))
            out.push_back(row.empty() ? std::string() : row[0]);
        return out;
    }

    bool Select(int row) {
        ui::ClickListViewItem(steps, row);
        return ui::WaitUntil([&] { return ui::ListViewSelected(steps) == std::vector<int>{row}; });
    }

    // Ticks or clears the check box of a step with the space bar; true when it took.
    bool Toggle(int row) {
        const bool before = ui::ListViewChecked(steps, row);
        if (!Select(row))
            return false;
        if (ui::ListViewChecked(steps, row) == before)
            ui::PressKeyIn(steps, VK_SPACE);
        return ui::WaitUntil([&] { return ui::ListViewChecked(steps, row) != before; });
    }

    // Saves the builder and confirms the properties dialog; true when both closed.
    bool SaveAndConfirm(HWND builder, HWND properties) {
        ui::Click(C(builder, "comOK"));
        if (!ui::WaitUntilClosed(builder, 10000))
            return false;
        ui::Click(C(properties, "OKBtn"));
        return ui::WaitUntilClosed(properties, 10000);
    }

    // "Target" as the task file holds it; empty while the file or task cannot be read.
    struct StoredSteps {
        TStrings Steps, Disabled;
    };
    std::optional<StoredSteps> Stored() {
        ZVTaskList read(Path("TASKS.ZVD"));
        if (!read.LoadTaskFile().ok())
            return std::nullopt;
        const ZVTask* task = read.FindTask("Target");
        if (!task)
            return std::nullopt;
        StoredSteps s{task->Steps, {}};
        for (int i = 0; i < task->DisabledStepCount && i < static_cast<int>(task->DisabledSteps.size()); ++i)
            s.Disabled.push_back(task->DisabledSteps[static_cast<size_t>(i)]);
        return s;
    }
    // Waits until the file holds these steps and disabled-step indices.
    bool StoredAre(const TStrings& lines, const TStrings& disabled) {
        const bool done = ui::WaitUntil(
            [&] {
                const auto s = Stored();
                return s && s->Steps == lines && s->Disabled == disabled;
            },
            10000);
        if (!done) {
            const auto s = Stored();
            ADD_FAILURE() << "the file holds "
                          << (s ? ::testing::PrintToString(s->Steps) + " disabled " +
                                      ::testing::PrintToString(s->Disabled)
                                : std::string("nothing readable"));
        }
        return done;
    }

    static HWND C(HWND form, const std::string& name) { return ui::FindControl(form, name); }

    // A picture of the window for a person to look at, beside the build's programs.
    static void Screenshot(HWND window, const std::string& name) {
        CreateDirectoryA(ZV_SCREENSHOT_DIR, nullptr);
        EXPECT_TRUE(ui::SaveScreenshot(window, std::string(ZV_SCREENSHOT_DIR) + "\\" + name)) << name;
    }

    std::string folder;
    ServiceProcess service;
    UniqueHandle process;
    HWND tasks = nullptr;
    HWND tree = nullptr;
    HWND steps = nullptr;
};

} // namespace

// Steps put together in the builder reach the task file with the disabled step's index; the
// service plays the enabled ones on the test run; a step changed through a double-click is saved.
TEST_F(StepBuilderE2E, BuiltStepsAreSavedRunOnTheServiceAndEditedAgain) {
    const std::string target = "ZV Builder Target";
    WriteTarget();
    ASSERT_NE(StartBoth(), nullptr);
    HWND properties = OpenTarget();
    ASSERT_NE(properties, nullptr);
    HWND builder = OpenBuilder(properties);
    ASSERT_NE(builder, nullptr);
    EXPECT_EQ(ui::ListViewCount(steps), 0);

    const auto typeKeys = [](const char* keys) {
        return [keys](HWND dialog) { ui::SetText(C(dialog, "edtKeystrokes"), keys); };
    };
    ASSERT_TRUE(AddAction(builder, "General|Send keystrokes", "comToRight", "Send keystrokes", typeKeys("ab")));
    ASSERT_TRUE(
        AddAction(builder, "Flow Control|Wait for a window", "comToRight", "Wait for a window", [&](HWND dialog) {
            ui::SetText(C(dialog, "cboWaitWindow"), target);
            ui::SetText(C(dialog, "edtHowLong"), "10");
            ui::SetText(C(dialog, "edtCheckInterval"), "1");
        }));
    ASSERT_TRUE(AddAction(builder, "Window|Focus", "comToRight", "Focus a Window",
                          [&](HWND dialog) { ui::SetText(C(dialog, "cboWindows"), target); }));
    ASSERT_TRUE(AddAction(builder, "General|Send keystrokes", "comToRight", "Send keystrokes", typeKeys("zz")));
    const std::vector<std::string> added = Shown();
    ASSERT_EQ(added.size(), 4u);
    const std::string sendAb = added[0], wait = added[1], focus = added[2], sendZz = added[3];
    EXPECT_EQ(sendAb, "SEND: 1,\"50\",ab");
    EXPECT_EQ(wait, "WAIT: \"" + target + "\",10,0,1,2,\"\",0,0");
    EXPECT_EQ(focus, "FOCUS: \"" + target + "\",0,0,0");

    // The first SEND goes down twice, below the WAIT and the FOCUS.
    ASSERT_TRUE(Select(0));
    ASSERT_TRUE(ui::WaitUntil([&] { return ui::IsEnabled(C(builder, "comDown")); }));
    ui::Click(C(builder, "comDown"));
    ASSERT_TRUE(ui::WaitUntil([&] { return Shown() == std::vector<std::string>{wait, sendAb, focus, sendZz}; }));
    ui::Click(C(builder, "comDown"));
    ASSERT_TRUE(ui::WaitUntil([&] { return Shown() == std::vector<std::string>{wait, focus, sendAb, sendZz}; }));

    // A loop wraps the whole list; the last SEND is disabled.
    ASSERT_TRUE(AddAction(
        builder, "Flow Control|Loop", "comToRight", "Loop", [](HWND dialog) { ui::SetText(C(dialog, "edtLoop"), "2"); },
        2));
    const TStrings lines = {"BEGINLOOP: \"\"", wait, focus, sendAb, sendZz, "ENDLOOP: 2"};
    EXPECT_EQ(Shown(), lines);
    ASSERT_TRUE(Toggle(4));
    for (int row = 0; row < 6; ++row)
        EXPECT_EQ(ui::ListViewChecked(steps, row), row != 4) << row;
    Screenshot(builder, "stepbuilder-e2e-built.png");

    ASSERT_TRUE(SaveAndConfirm(builder, properties));
    EXPECT_TRUE(StoredAre(lines, {"4"}));

    // Opened again: the same steps, the fifth disabled. Run plays the enabled ones, twice, into
    // the recorder window; the disabled SEND types nothing.
    zv::testing::TestRecorder recorder(Path("recorder.log"), target);
    ASSERT_TRUE(recorder.Started());
    properties = OpenTarget();
    ASSERT_NE(properties, nullptr);
    builder = OpenBuilder(properties);
    ASSERT_NE(builder, nullptr);
    ASSERT_TRUE(ui::WaitUntil([&] { return Shown() == lines; }));
    EXPECT_FALSE(ui::ListViewChecked(steps, 4));
    const size_t before = recorder.Lines().size();
    const auto typedSinceRun = [&] {
        const std::vector<std::string> all = recorder.Lines();
        if (all.size() < before)
            return std::vector<std::string>{};
        return Letters(std::vector<std::string>(all.begin() + static_cast<std::ptrdiff_t>(before), all.end()));
    };
    const auto runsEnded = [&] {
        const std::string log = ReadFileText(Path("Zentrova.log"));
        size_t ends = 0;
        for (size_t at = log.find("::Task ended: "); at != std::string::npos; at = log.find("::Task ended: ", at + 1))
            ++ends;
        return ends;
    };
    const size_t endedBefore = runsEnded();
    // The target in front before the run: under Wine without a window manager, Settings giving up
    // the front to a window that another process brings forward has at times taken it back.
    ASSERT_TRUE(recorder.Activate());
    ui::Click(C(builder, "comTest"));
    const std::vector<std::string> typed = {"KEYDOWN 65", "CHAR 97", "KEYDOWN 66", "CHAR 98",
                                            "KEYDOWN 65", "CHAR 97", "KEYDOWN 66", "CHAR 98"};
    EXPECT_TRUE(ui::WaitUntil([&] { return typedSinceRun().size() >= typed.size(); }, 20000));
    // Once the run has ended, nothing more is typed.
    EXPECT_TRUE(ui::WaitUntil([&] { return runsEnded() > endedBefore; }, 20000)) << ReadFileText(Path("Zentrova.log"));
    recorder.Settle();
    EXPECT_EQ(typedSinceRun(), typed) << "in front: " << InFront() << "\n" << ReadFileText(Path("Zentrova.log"));

    // A double-click on the WAIT opens its page with the line's values; a changed field is the
    // new line, in the same place.
    ASSERT_TRUE(Select(1));
    ui::DoubleClickListViewItem(steps, 1);
    HWND dialog = ui::FindForm(DialogClass, "Wait for a window", 60000);
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(ui::GetText(C(dialog, "cboWaitWindow")), target);
    EXPECT_EQ(ui::GetText(C(dialog, "edtHowLong")), "10");
    ui::SetText(C(dialog, "edtHowLong"), "25");
    ui::Click(C(dialog, "comOK"));
    ASSERT_TRUE(ui::WaitUntilClosed(dialog, 10000));
    TStrings edited = lines;
    edited[1] = "WAIT: \"" + target + "\",25,0,1,2,\"\",0,0";
    ASSERT_TRUE(ui::WaitUntil([&] { return Shown() == edited; }));
    EXPECT_FALSE(ui::ListViewChecked(steps, 4)) << "the other step stays disabled";
    ASSERT_TRUE(SaveAndConfirm(builder, properties));
    EXPECT_TRUE(StoredAre(edited, {"4"}));
}

// A double-click on a step that uses a deployable opens it with the deployable's paths, and OK
// keeps them; after the builder's Save the properties dialog is back in front of the main window.
TEST_F(StepBuilderE2E, AStepsDeployableSurvivesEditingAndThePropertiesComeBackInFront) {
    const std::string open = "OPEN: \"||TOOL||\"";
    {
        ZVTaskList list(Path("TASKS.ZVD"));
        for (const char* name : {"Target", "Other"}) {
            ZVTask* t = list.AddTask();
            t->Name = name;
            t->StartTime = Now() + 1;
        }
        ZVTask* target = list.FindTask("Target");
        target->Steps = {open};
        target->StepCount = 1;
        ZVDeployable* tool = target->AddDeployable();
        tool->Name = "TOOL";
        tool->LocalPath = "C:\\in\\tool.exe";
        tool->RemotePath = "C:\\out\\tool.exe";
        ASSERT_TRUE(list.SaveTaskFile().ok());
    }
    HWND main = StartBoth();
    ASSERT_NE(main, nullptr);
    HWND properties = OpenTarget();
    ASSERT_NE(properties, nullptr);
    HWND builder = OpenBuilder(properties);
    ASSERT_NE(builder, nullptr);
    ASSERT_TRUE(ui::WaitUntil([&] { return Shown() == std::vector<std::string>{open}; }));

    // Maximised with its caption button: Save and Cancel are drawn where the layout moved them,
    // and a task's message asked to the front comes in front of it.
    PostMessageA(builder, WM_SYSCOMMAND, SC_MAXIMIZE, 0);
    ASSERT_TRUE(ui::WaitUntil([&] { return IsZoomed(builder) != FALSE; }));
    EXPECT_TRUE(ui::WaitUntilDrawn(builder, 10000));
    CreateDirectoryA(ZV_SCREENSHOT_DIR, nullptr);
    EXPECT_TRUE(ui::SaveScreenshotAsShown(builder, std::string(ZV_SCREENSHOT_DIR) + "\\stepbuilder-e2e-maximised.png"));
    ASSERT_TRUE(DdeExecute("PLAYSTEPS: MESSAGE: \"In front\",1\r"));
    auto box = ui::FindMessageBox("Zentrova Message", 60000);
    ASSERT_TRUE(box);
    HWND boxWindow = FindWindowA("#32770", "Zentrova Message");
    bool boxAbove = false;
    for (HWND w = boxWindow; w; w = GetWindow(w, GW_HWNDNEXT))
        boxAbove = boxAbove || w == builder;
    EXPECT_TRUE(boxAbove) << "the message is behind the step builder; in front: " << InFront();
    RECT screen{0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
    EXPECT_TRUE(ui::SaveScreenArea(screen, std::string(ZV_SCREENSHOT_DIR) + "\\stepbuilder-e2e-message-in-front.png"));
    EXPECT_TRUE(ui::AnswerMessageBox(*box, "OK"));
    PostMessageA(builder, WM_SYSCOMMAND, SC_RESTORE, 0);
    ASSERT_TRUE(ui::WaitUntil([&] { return IsZoomed(builder) == FALSE; }));

    ASSERT_TRUE(Select(0));
    ui::DoubleClickListViewItem(steps, 0);
    HWND dialog = ui::FindForm(DialogClass, "Open A Document", 60000);
    ASSERT_NE(dialog, nullptr);
    EXPECT_TRUE(ui::IsChecked(C(dialog, "chkDeployable")));
    EXPECT_EQ(ui::GetText(C(dialog, "cboDepName")), "TOOL");
    EXPECT_EQ(ui::GetText(C(dialog, "edtLocalPath")), "C:\\in\\tool.exe");
    EXPECT_EQ(ui::GetText(C(dialog, "edtRemotePath")), "C:\\out\\tool.exe");

    // The section folded and unfolded again: OK and Cancel are drawn where the grown dialog put them.
    HWND check = C(dialog, "chkDeployable");
    ui::Click(check);
    ASSERT_TRUE(ui::WaitUntil([&] { return !ui::IsChecked(check); }));
    ui::Click(check);
    ASSERT_TRUE(ui::WaitUntil([&] { return ui::IsChecked(check); }));
    EXPECT_TRUE(ui::WaitUntilDrawn(dialog, 10000));
    EXPECT_TRUE(
        ui::SaveScreenshotAsShown(dialog, std::string(ZV_SCREENSHOT_DIR) + "\\stepbuilder-e2e-deployable-unfolded.png"));

    // The deployable chosen from the name's list with the mouse shows its paths, as when typed.
    HWND name = C(dialog, "cboDepName");
    ui::SetText(name, "");
    ui::SetText(C(dialog, "edtLocalPath"), "");
    ui::SetText(C(dialog, "edtRemotePath"), "");
    SendMessageA(name, CB_SHOWDROPDOWN, TRUE, 0);
    HWND dropped = nullptr;
    ASSERT_TRUE(ui::WaitUntil([&] {
        dropped = FindWindowA("ComboLBox", nullptr);
        return dropped && IsWindowVisible(dropped);
    }));
    const int itemHeight = static_cast<int>(SendMessageA(dropped, LB_GETITEMHEIGHT, 0, 0));
    ui::ClickAt(dropped, 10, itemHeight / 2); // "TOOL", the list's one item
    EXPECT_TRUE(ui::WaitUntil([&] { return ui::GetText(C(dialog, "edtLocalPath")) == "C:\\in\\tool.exe"; }, 5000))
        << ui::GetText(C(dialog, "edtLocalPath"));
    EXPECT_EQ(ui::GetText(C(dialog, "edtRemotePath")), "C:\\out\\tool.exe");
    EXPECT_EQ(ui::GetText(name), "TOOL");
    ui::Click(C(dialog, "comOK"));
    if (!ui::WaitUntilClosed(dialog, 5000)) {
        if (auto box = ui::FindMessageBox("Missing name", 1000))
            ADD_FAILURE() << box->text;
        FAIL() << "the step was refused";
    }
    EXPECT_EQ(Shown(), std::vector<std::string>{open});

    ui::Click(C(builder, "comOK"));
    ASSERT_TRUE(ui::WaitUntilClosed(builder, 10000));
    EXPECT_TRUE(ui::WaitUntil([&] { return GetForegroundWindow() == properties; }, 5000)) << "in front: " << InFront();
    bool aboveMain = false;
    for (HWND w = properties; w; w = GetWindow(w, GW_HWNDNEXT))
        aboveMain = aboveMain || w == main;
    EXPECT_TRUE(aboveMain) << "the properties dialog is in front of the main window";
    RECT area{};
    GetWindowRect(main, &area);
    RECT dialogArea{};
    GetWindowRect(properties, &dialogArea);
    UnionRect(&area, &area, &dialogArea);
    CreateDirectoryA(ZV_SCREENSHOT_DIR, nullptr);
    EXPECT_TRUE(ui::SaveScreenArea(area, std::string(ZV_SCREENSHOT_DIR) + "\\stepbuilder-e2e-properties-in-front.png"));

    ui::Click(C(properties, "OKBtn"));
    ASSERT_TRUE(ui::WaitUntilClosed(properties, 10000));
    ASSERT_TRUE(StoredAre({open}, {}));
    ZVTaskList read(Path("TASKS.ZVD"));
    ASSERT_TRUE(read.LoadTaskFile().ok());
    const ZVTask* target = read.FindTask("Target");
    ASSERT_EQ(target->Deployables.size(), 1u);
    EXPECT_EQ(target->Deployables[0]->Name, "TOOL");
    EXPECT_EQ(target->Deployables[0]->LocalPath, "C:\\in\\tool.exe");
    EXPECT_EQ(target->Deployables[0]->RemotePath, "C:\\out\\tool.exe");
}

// A recording of real input made on the recording page while Settings is minimised and the
// indicator shows, ended with Ctrl+Alt+F12, becomes a RECORDEX step that the service plays back
// whole into the window that received the input.
TEST_F(StepBuilderE2E, ARecordingMadeOnTheRecordingPageIsPlayedBackWhole) {
    const std::string target = "ZV Recording Target";
    WriteTarget();
    ASSERT_NE(StartBoth(), nullptr);
    zv::testing::TestRecorder recorder(Path("recorder.log"), target);
    ASSERT_TRUE(recorder.Started());
    HWND properties = OpenTarget();
    ASSERT_NE(properties, nullptr);
    HWND builder = OpenBuilder(properties);
    ASSERT_NE(builder, nullptr);

    const std::string file = Path("recording.dat");
    std::vector<std::string> recorded;
    ASSERT_TRUE(AddAction(builder, "Recorder|Record events", "comToRight", "Record events", [&](HWND dialog) {
        ui::SetText(C(dialog, "edtRFilename"), file);
        ui::Click(C(dialog, "comStart"));
        HWND indicator = ui::FindForm("TfrmRecordMouse", "Recording", 60000);
        ASSERT_NE(indicator, nullptr);
        EXPECT_EQ(ui::GetText(C(indicator, "lblStop")), "Press Control-Alt-F12 to stop recording.");
        EXPECT_TRUE(IsIconic(builder) || !ui::IsVisible(builder)) << "Settings leaves the screen";
        Screenshot(indicator, "stepbuilder-e2e-recording.png");
        ASSERT_TRUE(recorder.Activate());
        recorder.TakeNew();
        for (WORD vk : {WORD('Q'), WORD('W'), WORD('E')}) {
            zv::testing::TapKey(vk);
            Sleep(120);
        }
        ASSERT_TRUE(recorder.WaitForNew("KEYUP 69"));
        zv::testing::SendChord({VK_CONTROL, VK_MENU}, VK_F12);
        ASSERT_TRUE(ui::WaitUntilClosed(indicator, 10000)) << "the hot key ends the recording";
        ASSERT_TRUE(ui::WaitUntil([&] { return ui::IsVisible(dialog) && !IsIconic(dialog); }, 10000));
        recorder.Settle();
        recorded = Letters(recorder.TakeNew());
        EXPECT_TRUE(ui::WaitUntil([&] { return ui::IsEnabled(C(dialog, "comPlayback")); }));
    }));
    ASSERT_EQ(recorded,
              (std::vector<std::string>{"KEYDOWN 81", "CHAR 113", "KEYDOWN 87", "CHAR 119", "KEYDOWN 69", "CHAR 101"}));
    const std::string recordLine = Shown().at(0);
    EXPECT_EQ(recordLine.rfind("RECORDEX: \"" + file + "\",", 0), 0u) << recordLine;

    // A FOCUS on the recorder window inserted above it, then the test run of both.
    ASSERT_TRUE(Select(0));
    ASSERT_TRUE(AddAction(builder, "Window|Focus", "comInsert", "Focus a Window",
                          [&](HWND dialog) { ui::SetText(C(dialog, "cboWindows"), target); }));
    const TStrings lines = {"FOCUS: \"" + target + "\",0,0,0", recordLine};
    ASSERT_EQ(Shown(), lines);
    ASSERT_TRUE(recorder.Activate());
    recorder.TakeNew();
    ui::Click(C(builder, "comTest"));
    EXPECT_TRUE(recorder.WaitForNew("KEYUP 69", 20s));
    recorder.Settle();
    EXPECT_EQ(Letters(recorder.TakeNew()), recorded) << "the playback, whole and in order";

    ASSERT_TRUE(SaveAndConfirm(builder, properties));
    EXPECT_TRUE(StoredAre(lines, {}));
}

// A double quote inside a step's text is stored as the byte 0x02, and a line break in keystrokes
// likewise: the Steps page of the properties and the builder's list show the quote as the step's
// dialog does, and the line break as the code page's paragraph sign; the file keeps the bytes.
TEST_F(StepBuilderE2E, QuotesStoredInStepLinesShowAsQuotesInBothListsAndStayStored) {
    const TStrings stored = {"MESSAGE: \"Say \x02hello\x02 twice\",1", "SEND: 0,\"0\",one \"two\"\x02three"};
    WriteTarget(stored);
    // The paragraph sign in the code page both programs run with.
    const wchar_t paragraph = 0x00B6;
    char sign[8] = {};
    BOOL usedDefault = FALSE;
    const int signLength =
        WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, &paragraph, 1, sign, sizeof sign, nullptr, &usedDefault);
    const std::string lineBreak = signLength > 0 && !usedDefault ? std::string(sign, signLength) : " ";
    const TStrings shown = {"MESSAGE: \"Say \"hello\" twice\",1", "SEND: 0,\"0\",one \"two\"" + lineBreak + "three"};

    ASSERT_NE(StartBoth(), nullptr);
    HWND properties = OpenTarget();
    ASSERT_NE(properties, nullptr);
    HWND memo = C(properties, "edtMacroView");
    EXPECT_TRUE(ui::WaitUntil([&] { return ui::GetText(memo) == shown[0] + "\r\n" + shown[1]; })) << ui::GetText(memo);
    Screenshot(properties, "stepbuilder-e2e-quotes-steps-page.png");

    HWND builder = OpenBuilder(properties);
    ASSERT_NE(builder, nullptr);
    EXPECT_TRUE(ui::WaitUntil([&] { return Shown() == shown; })) << ::testing::PrintToString(Shown());
    Screenshot(builder, "stepbuilder-e2e-quotes-list.png");
    ASSERT_TRUE(Select(0));
    ui::DoubleClickListViewItem(steps, 0);
    HWND dialog = ui::FindForm(DialogClass, "Display a message", 60000);
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(ui::GetText(C(dialog, "edtMessage")), "Say \"hello\" twice") << "as the list shows it";
    ui::Click(C(dialog, "comCancel"));
    ASSERT_TRUE(ui::WaitUntilClosed(dialog, 10000));

    // Saved unchanged through both windows: the file keeps the lines as they were stored.
    ASSERT_TRUE(SaveAndConfirm(builder, properties));
    EXPECT_TRUE(StoredAre(stored, {}));
}

// A step's dialog opened by a double-click on its line in Current Steps, made as the X server's
// events (as a person's mouse makes it), takes what the keyboard types: it opens in front with
// the focus in it.
TEST_F(StepBuilderE2E, AStepDialogOpenedByADoubleClickTakesTypedText) {
    if (!zv::testing::SendXKeys({}))
        GTEST_SKIP() << "no X display with the test extension to send input through";
    WriteTarget({"MESSAGE: \"Hi\",1"});
    ASSERT_NE(StartBoth(), nullptr);
    HWND properties = OpenTarget();
    ASSERT_NE(properties, nullptr);
    HWND builder = OpenBuilder(properties);
    ASSERT_NE(builder, nullptr);
    ASSERT_TRUE(ui::WaitUntil([&] { return ui::ListViewCount(steps) == 1; }));
    ASSERT_TRUE(ui::WaitUntilDrawn(builder));
    // The second press is held while the dialog opens, as a person's finger may hold it.
    const POINT line = FirstStepLine();
    ASSERT_TRUE(zv::testing::SendXClick(line.x, line.y, 1, 2, 1500));
    HWND dialog = ui::FindForm(DialogClass, "Display a message", 60000);
    ASSERT_NE(dialog, nullptr) << ui::VisibleWindows();
    // The keys go to the box that holds the focus in the dialog, the message's.
    HWND message = C(dialog, "edtMessage");
    ASSERT_TRUE(ui::WaitUntil([&] { return ui::FocusedWindow(dialog) == message; }))
        << "the focus is not in the message's box";
    ASSERT_TRUE(zv::testing::SendXKeys({"End"}));
    ASSERT_TRUE(zv::testing::TypeXText(" there"));
    EXPECT_TRUE(ui::WaitUntil([&] { return ui::GetText(message) == "Hi there"; }, 10000))
        << "the dialog took no typing: " << ui::GetText(message) << "; in front: " << ui::VisibleWindows();
    Screenshot(dialog, "stepbuilder-e2e-double-click-dialog-typed.png");
    ui::Click(C(dialog, "comCancel"));
    ASSERT_TRUE(ui::WaitUntilClosed(dialog, 10000));
}

// `make run`'s example list, its minute task due every few seconds and the service started as a
// person starts it: the text of a step's dialog, typed as the X server's key events, loses not a
// character across three runs of the task.
TEST_F(StepBuilderE2E, AStepDialogTakesTypingAcrossRunsOfTheExampleListsMinuteTask) {
    if (!zv::testing::SendXKeys({}))
        GTEST_SKIP() << "no X display with the test extension to send input through";
    const std::string written = Path("hello.txt");
    ASSERT_TRUE(DeleteFileIfExists(written));
    ASSERT_EQ(WriteExampleList(folder, written, 2, 3), "");
    ResetServiceKey(folder, {}, {{"WarnNoZentrova", 0}, {"WarnOnDelete", 0}, {"UseWizard", 0}});
    ASSERT_TRUE(service.Start(folder, {}, true));
    ASSERT_NE(service.WaitWindow(), nullptr);
    process = StartProgram(folder, "Settings.exe");
    ASSERT_TRUE(process);
    HWND main = ui::FindForm(SettingsWindowClass, SettingsWindowCaption, ProgramStartMs);
    ASSERT_NE(main, nullptr);
    tasks = ui::FindControl(main, "lstProcesses");
    HWND properties = OpenTaskProperties(tasks, "Say hello", 2);
    ASSERT_NE(properties, nullptr);
    HWND builder = OpenBuilder(properties);
    ASSERT_NE(builder, nullptr);
    ASSERT_TRUE(ui::WaitUntil([&] { return ui::ListViewCount(steps) == 1; }));
    ASSERT_TRUE(ui::WaitUntilDrawn(builder));
    const POINT line = FirstStepLine();
    ASSERT_TRUE(zv::testing::SendXClick(line.x, line.y, 1, 2));
    HWND dialog = ui::FindForm(DialogClass, "Display a message", 60000);
    ASSERT_NE(dialog, nullptr) << ui::VisibleWindows();
    HWND message = C(dialog, "edtMessage");
    ASSERT_TRUE(ui::WaitUntil([&] { return ui::FocusedWindow(dialog) == message && GetForegroundWindow() == dialog; }));
    EXPECT_EQ(TypeWhileRunsGoOn(message, [&] { return ExampleRuns(written); }, 3), "");
    Screenshot(dialog, "stepbuilder-e2e-typed-across-runs.png");
    ui::Click(C(dialog, "comCancel"));
    ASSERT_TRUE(ui::WaitUntilClosed(dialog, 10000));
}
