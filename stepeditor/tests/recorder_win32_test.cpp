// The recording page of the step parameter dialog under Wine: the browse dialog's request, the
// enabled states of Start, Stop and Playback, the "Recording" indicator, the hot key that ends a
// recording, the message hook handed back afterwards, and a recording of real input written by
// ZVJR.dll and played back.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>

#include "forms/application_win32.h"
#include "stepeditor/parametersdialog_win32.h"
#include "stepeditor/recordmouse_win32.h"
#include "stepeditor/tests/recordingfiledialog.h"
#include "taskmodel/winjournal_win32.h"
#include "testsupport/formdriver_win32.h"
#include "uidriver/driver_win32.h"

using namespace zv;
namespace ui = zv::uidriver;

namespace {

constexpr UINT ServiceMessage = WM_APP + 77;

class Recorder : public testing::Test {
protected:
    void SetUp() override {
        folder = std::string(ZV_TEST_WORK_DIR) + "\\recorder\\";
        std::filesystem::create_directories(folder);
        ParameterCommands c = SystemParameterCommands();
        c.ProgramFolder = [this] { return folder; };
        form = std::make_unique<TfrmParameters>(nullptr, nullptr, c);
        form->FileDialogs = &dialogs;
        form->RecorderMessage = [this](const PageMessage& m) { messages.push_back(m); };
        form->SetupPage(69);
        form->SetRecorderButtons(true, false, false); // as the program starts
        // The main window's handler of the application's messages.
        previous = forms::Application().SetMessageHook([this](MSG& msg) {
            if (msg.message != ServiceMessage)
                return false;
            ++serviceMessages;
            return true;
        });
    }
    void TearDown() override {
        form.reset();
        forms::Application().SetMessageHook(previous);
        std::filesystem::remove_all(folder);
    }

    struct Buttons {
        bool start, stop, playback;
        bool operator==(const Buttons&) const = default;
    };
    Buttons Enabled() const {
        return {form->Button("comStart").Enabled(), form->Button("comStop").Enabled(),
                form->Button("comPlayback").Enabled()};
    }

    // Whether the main window's handler gets the application's messages.
    bool ServiceHandled() {
        const int before = serviceMessages;
        PostMessageA(forms::Application().Handle(), ServiceMessage, 0, 0);
        forms::Application().ProcessMessages();
        return serviceMessages == before + 1;
    }

    std::string folder;
    std::unique_ptr<TfrmParameters> form;
    RecordingFileDialog dialogs;
    std::vector<PageMessage> messages;
    forms::MessageHook previous;
    int serviceMessages = 0;
};

std::int32_t RecordedCount(const std::string& file) {
    std::ifstream in(file, std::ios::binary);
    std::int32_t count = -1;
    in.read(reinterpret_cast<char*>(&count), sizeof count);
    return in ? count : -1;
}

} // namespace

TEST_F(Recorder, BrowseAsksForARecordingFileAndSwitchesTheOverwriteQuestionOffAgain) {
    dialogs.AnswerFile("C:\\rec\\first.dat");
    form->comRBrowseClick();
    ASSERT_EQ(dialogs.Requests.size(), 1u);
    const FileDialogRequest& r = dialogs.Requests[0];
    EXPECT_EQ(r.Title, "Enter Zentrova Recording Filename");
    EXPECT_EQ(r.Filter, "Zentrova Recording (*.dat)|*.dat|All files (*.*)|*.*");
    EXPECT_EQ(r.DefaultExt, "*.dat");
    EXPECT_EQ(r.FileName, "ZVRecording.dat");
    EXPECT_EQ(r.InitialDir, folder);
    EXPECT_TRUE(r.PathMustExist);
    EXPECT_FALSE(r.FileMustExist);
    EXPECT_TRUE(r.OverwritePrompt);
    EXPECT_FALSE(form->odlBrowse.OverwritePrompt);
    EXPECT_EQ(form->Edit("edtRFilename").Text(), "C:\\rec\\first.dat");

    // The next browse starts in the file's folder; cancelling keeps the name.
    dialogs.CancelFile();
    form->comRBrowseClick();
    ASSERT_EQ(dialogs.Requests.size(), 2u);
    EXPECT_EQ(dialogs.Requests[1].InitialDir, "C:\\rec\\");
    EXPECT_EQ(form->Edit("edtRFilename").Text(), "C:\\rec\\first.dat");
}

TEST_F(Recorder, StartingWithoutANameOrEngineStartsNothing) {
    // No name and the browse cancelled: nothing happens.
    form->comStartClick();
    EXPECT_EQ(dialogs.Requests.size(), 1u);
    EXPECT_TRUE(messages.empty());
    EXPECT_EQ(Enabled(), (Buttons{true, false, false}));
    EXPECT_EQ(form->frmRecordMouse, nullptr);

    // A name but no journal library: the engine message, for Start and for Playback.
    form->Journal = nullptr;
    form->Edit("edtRFilename").SetText(folder + "rec.dat");
    form->comStartClick();
    form->comPlaybackClick();
    ASSERT_EQ(messages.size(), 2u);
    for (const PageMessage& m : messages) {
        EXPECT_EQ(m.Text, "Cannot start the mouse recording engine.  Please ensure ZVJR.DLL is present in your "
                          "System directory.");
        EXPECT_EQ(m.Caption, "Cannot Initialize Engine");
        EXPECT_EQ(m.Icon, MessageIcon::Information);
    }
    EXPECT_EQ(Enabled(), (Buttons{true, false, false}));

    // Playback without a name does nothing at all.
    form->Edit("edtRFilename").SetText("");
    form->comPlaybackClick();
    EXPECT_EQ(messages.size(), 2u);
}

TEST_F(Recorder, AHotKeyHeldElsewhereLeavesOnlyStopAndStopEndsIt) {
    TWinJournal journal; // not bound: nothing is recorded
    form->Journal = &journal;
    form->Edit("edtRFilename").SetText(folder + "rec.dat");
    ASSERT_TRUE(RegisterHotKey(nullptr, 4711, MOD_CONTROL | MOD_ALT, VK_F12));
    form->comStartClick();
    UnregisterHotKey(nullptr, 4711);
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].Text, "Zentrova couldn't start recording because another task or application is using "
                                "the Control-Alt-F12 hotkey.");
    EXPECT_EQ(messages[0].Caption, "Couldn't Register Hotkey");
    EXPECT_EQ(messages[0].Icon, MessageIcon::Exclamation);
    EXPECT_EQ(Enabled(), (Buttons{false, true, false}));
    EXPECT_EQ(form->frmRecordMouse, nullptr);
    EXPECT_TRUE(ServiceHandled());

    form->comStopClick();
    EXPECT_EQ(Enabled(), (Buttons{true, false, true}));
    form->Journal = nullptr;
}

// A recording ended by the hot key or by the indicator's close box: the indicator in the corner
// with its text, the buttons while recording and afterwards, the hook handed back, the file
// written by ZVJR.dll from real input and played back; Playback stays enabled for the next
// showing of the dialog.
TEST_F(Recorder, ARecordingEndsByHotKeyOrCloseBoxAndIsPlayedBack) {
    const HWND app = forms::Application().Handle();
    for (const bool byHotKey : {true, false}) {
        SCOPED_TRACE(byHotKey ? "hot key" : "close box");
        const std::string file = folder + (byHotKey ? "hotkey.dat" : "closebox.dat");
        form->Edit("edtRFilename").SetText(file);
        bool hookedWhileShown = false;
        bool serviceWhileShown = true;
        form->OnRecordingShown = [&](TfrmRecordMouse& indicator) {
            hookedWhileShown = indicator.HookInstalled();
            serviceWhileShown = ServiceHandled();
        };
        RECT window{}, client{};
        std::string text;
        Buttons recording{};
        forms::testing::DriverThread driver([&] {
            HWND dialog = ui::FindForm("TfrmParameters", "");
            ASSERT_TRUE(dialog);
            if (byHotKey) {
                EXPECT_TRUE(ui::SaveScreenshot(dialog, forms::testing::ScreenshotPath("recorder-page-fresh.png")));
            }
            ui::Click(ui::FindControl(dialog, "comStart"));
            HWND indicator = ui::FindForm("TfrmRecordMouse", "Recording");
            ASSERT_TRUE(indicator);
            ASSERT_TRUE(ui::WaitUntil([&] { return ui::IsVisible(indicator); }));
            GetWindowRect(indicator, &window);
            GetClientRect(indicator, &client);
            text = ui::GetText(ui::FindControl(indicator, "lblStop"));
            recording = {ui::IsEnabled(ui::FindControl(dialog, "comStart")),
                         ui::IsEnabled(ui::FindControl(dialog, "comStop")),
                         ui::IsEnabled(ui::FindControl(dialog, "comPlayback"))};
            if (byHotKey) {
                EXPECT_TRUE(ui::SaveScreenshot(indicator, forms::testing::ScreenshotPath("recorder-indicator.png")));
            }
            // Real input for the library's hooks.
            for (int i = 0; i < 5; ++i) {
                INPUT move{};
                move.type = INPUT_MOUSE;
                move.mi.dx = 10;
                move.mi.dy = 5;
                move.mi.dwFlags = MOUSEEVENTF_MOVE;
                SendInput(1, &move, sizeof move);
                Sleep(30);
            }
            for (WORD vk : {WORD('A'), WORD('B')}) {
                INPUT keys[2]{};
                keys[0].type = keys[1].type = INPUT_KEYBOARD;
                keys[0].ki.wVk = keys[1].ki.wVk = vk;
                keys[1].ki.dwFlags = KEYEVENTF_KEYUP;
                SendInput(2, keys, sizeof(INPUT));
                Sleep(30);
            }
            if (byHotKey)
                PostMessageA(app, WM_HOTKEY, TfrmRecordMouse::HotKeyId, MAKELPARAM(MOD_CONTROL | MOD_ALT, VK_F12));
            else
                PostMessageA(indicator, WM_CLOSE, 0, 0);
            EXPECT_TRUE(ui::WaitUntilClosed(indicator));
            EXPECT_TRUE(ui::WaitUntil([&] { return ui::IsEnabled(ui::FindControl(dialog, "comPlayback")); }));
            ASSERT_TRUE(ui::WaitUntil([&] { return !IsIconic(dialog) && ui::IsVisible(dialog); }));
            if (byHotKey) {
                EXPECT_TRUE(ui::SaveScreenshot(dialog, forms::testing::ScreenshotPath("recorder-page-recorded.png")));
            }
            ui::Click(ui::FindControl(dialog, "comPlayback"));
            ASSERT_TRUE(ui::WaitUntilHandled(dialog)); // the playback has begun
            EXPECT_TRUE(ui::WaitUntil([&] { return ui::IsEnabled(ui::FindControl(dialog, "comStart")); }, 20000));
            ui::Click(ui::FindControl(dialog, "comCancel"));
        });
        forms::testing::ShowModalAtMost(*form, 40000);
        EXPECT_TRUE(driver.Join(45000));

        const int width = GetSystemMetrics(SM_CXSCREEN), height = GetSystemMetrics(SM_CYSCREEN);
        EXPECT_EQ(window.left, width - 175);
        EXPECT_EQ(window.top, height - 90);
        EXPECT_EQ(client.right, 147);
        EXPECT_EQ(client.bottom, 43);
        EXPECT_EQ(text, "Press Control-Alt-F12 to stop recording.");
        EXPECT_EQ(recording, (Buttons{false, true, false}));
        EXPECT_TRUE(hookedWhileShown);
        EXPECT_FALSE(serviceWhileShown);
        EXPECT_TRUE(ServiceHandled());
        EXPECT_EQ(Enabled(), (Buttons{true, false, true}));
        EXPECT_EQ(form->frmRecordMouse, nullptr);
        EXPECT_EQ(form->Journal, nullptr);
        EXPECT_GT(RecordedCount(file), 0);
        // Another later hot key is not the recorder's any more.
        EXPECT_TRUE(RegisterHotKey(nullptr, 4712, MOD_CONTROL | MOD_ALT, VK_F12));
        UnregisterHotKey(nullptr, 4712);
    }

    // A new dialog for another recording step finds Playback enabled.
    ParameterCommands c = SystemParameterCommands();
    TfrmParameters next(nullptr, nullptr, c);
    next.SetupPage(69);
    EXPECT_TRUE(next.Button("comStart").Enabled());
    EXPECT_FALSE(next.Button("comStop").Enabled());
    EXPECT_TRUE(next.Button("comPlayback").Enabled());
}
