// The step parameter dialog under Wine: every page as it is set up for a new step, OK through
// the real controls, refusals, Cancel and the close box, the deployable section, the FTP file
// pages and the window lists. A script on a thread of its own uses the dialog as a person would
// while the test thread runs its modal loop.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <set>

#include "base/fileio.h"
#include "forms/application_win32.h"
#include "stepeditor/parametersdialog_win32.h"
#include "stepeditor/steptypes.h"
#include "taskmodel/password.h"
#include "testsupport/formdriver_win32.h"
#include "uidriver/driver_win32.h"

using namespace zv;
namespace ui = zv::uidriver;

namespace {

// The file and folder dialogs, answered at once and recorded.
class RecordingFileDialogs : public StepFileDialog {
public:
    // Records each request as Title|Filter|DefaultExt, so tests can compare against asked.back().
    // It answers with two paths and sets FileName to the first; the browse buttons below end up
    // with C:\picked\file.txt.
    std::optional<std::vector<std::string>> OpenFiles(FileDialogRequest& request) override {
        asked.push_back(request.Title + "|" + request.Filter + "|" + request.DefaultExt);
        request.FileName = "C:\\picked\\file.txt";
        return std::vector<std::string>{"C:\\picked\\file.txt", "C:\\picked\\second.txt"};
    }
    // Only the title is recorded, and every browse gets the same fixed folder.
    std::optional<std::string> BrowseFolder(const std::string& title) override {
        asked.push_back(title);
        return std::string("C:\\picked");
    }
    // Grows across a whole test in call order, so checks read the latest entry with back().
    std::vector<std::string> asked;
};

// The dialog with the system's answers replaced by fixed ones, and what it asked recorded.
class ParametersDialog : public testing::Test {
protected:
    // Each test gets its own form, wired to the fixture's task and recording dialogs before any
    // page is set up.
    void SetUp() override {
        folder = std::string(ZV_TEST_WORK_DIR) + "\\paramdialog\\";
        // The folder must exist because ProgramFolder answers it: the mail test writes SmtpMail
        // under it. The trailing backslash lets the help test append OSTREVAN.EXE directly.
        std::filesystem::create_directories(folder);
        form = std::make_unique<TfrmParameters>(nullptr, nullptr, Commands());
        form->Task = &task;
        form->FileDialogs = &dialogs;
    }

    // Starts from the system commands and replaces each query with fixed answers, so page lists
    // don't depend on the machine.
    ParameterCommands Commands() {
        ParameterCommands c = SystemParameterCommands();
        // With visibleOnly set, the answer drops "Hidden Tool". The window page test expects only
        // Calculator and Notepad, which shows that the default setup asks for visible windows
        // only.
        c.WindowTitles = [this](bool visibleOnly) {
            return visibleOnly ? TStrings{"Calculator", "Notepad"} : TStrings{"Calculator", "Hidden Tool", "Notepad"};
        };
        c.ServiceNames = [] { return TStrings{"Event Log", "Print Spooler"}; };
        // The empty middle entry checks filtering: the dial-up combo must end up as
        // {"Office","Home"}.
        c.DialUpEntries = [] { return std::vector<std::string>{"Office", "", "Home"}; };
        c.TaskNames = [] { return TStrings{"Backup", "Report"}; };
        c.ProgramFolder = [this] { return folder; };
        // Always reports failure, so comPlayClick takes its error path and shows the "Can't play
        // sound." box; each requested file is kept in played.
        c.Sound = [this](const std::string& file, DWORD) {
            played.push_back(file);
            return false;
        };
        return c;
    }

    // Shows the dialog modally with the script running against it; answers the modal result.
    int RunModal(const std::function<void(HWND)>& script) {
        const std::string caption = form->Caption();
        // The script runs on its own thread and finds the dialog by window class. A failed ASSERT
        // only leaves the lambda, so the script never runs and the dialog stays up.
        forms::testing::DriverThread driver([&] {
            HWND dialog = ui::FindForm("TfrmParameters", "");
            ASSERT_TRUE(dialog);
            script(dialog);
        });
        // Blocks in the dialog's modal loop on the test thread. The script must close the dialog
        // (OK, Cancel, Escape or WM_CLOSE) for this to return; only then is the driver joined.
        const int result = forms::testing::ShowModalAtMost(*form);
        EXPECT_TRUE(driver.Join());
        return result;
    }

    // Sets the page up and confirms it with OK as given controls were typed; answers the line.
    std::string LineOf(unsigned type, const std::function<void(HWND)>& fill) {
        // The page must be set up before the dialog is shown, because the script looks its
        // controls up by name.
        form->SetupPage(type);
        RunModal([&](HWND dialog) {
            fill(dialog);
            ui::Click(ui::FindControl(dialog, "comOK"));
        });
        std::string line;
        // Read after the modal loop has ended; after Cancel or the close box this yields an empty
        // line.
        form->GetStepLine(line);
        return line;
    }

    std::string folder;
    ZVTask task;
    std::unique_ptr<TfrmParameters> form;
    RecordingFileDialogs dialogs;
    std::vector<std::string> played;
};

// A message box answered with OK; its text, caption and icon.
ui::MessageBoxInfo TakeMessage(const std::string& caption) {
    // Waits a bounded time for a box with this caption. On a miss it answers an empty info, so the
    // caller's text and icon checks fail visibly instead of crashing.
    auto box = ui::FindMessageBox(caption, 5000);
    EXPECT_TRUE(box) << caption;
    if (!box)
        return {};
    EXPECT_TRUE(ui::AnswerMessageBox(*box, "OK"));
    // Waiting for the box to go keeps the script's next action from landing on the box rather than
    // the dialog.
    EXPECT_TRUE(ui::WaitUntilClosed(box->window));
    return *box;
}

// Shown by its own state, whether or not its page or the dialog is shown now.
bool Shown(const forms::TControl& control) {
    // Tests the style bit rather than IsWindowVisible, which would also require every parent, and
    // the form itself, to be visible.
    return (GetWindowLongA(control.Handle(), GWL_STYLE) & WS_VISIBLE) != 0;
}

// For type 5 and keyword K this gives "stepeditor-page-5-K.png"; an empty keyword drops the dash,
// giving "stepeditor-page-5.png".
std::string ScreenshotName(unsigned type) {
    std::string keyword(StepKeyword(type));
    return "stepeditor-page-" + std::to_string(type) + (keyword.empty() ? "" : "-" + keyword) + ".png";
}

} // namespace

// These folded sizes (433×292, OK at top 237) are the baseline the deployable test returns to
// after folding.
TEST_F(ParametersDialog, StartsUnsetUpWithTheDeployableSectionFolded) {
    EXPECT_EQ(form->Caption(), "---");
    EXPECT_EQ(form->StepType, -1);
    EXPECT_EQ(form->CurrentPanel, nullptr);
    EXPECT_TRUE(form->ResultLine.empty());
    const RECT r = form->WindowBounds();
    EXPECT_EQ(r.right - r.left, 433);
    EXPECT_EQ(r.bottom - r.top, 292);
    EXPECT_FALSE(form->chkDeployable.Visible());
    EXPECT_FALSE(form->cboDepName.Enabled());
    EXPECT_FALSE(form->edtLocalPath.Enabled());
    EXPECT_EQ(form->comOK.Bounds().top, 237);
}

// Every page is shown once, alone, as a new step of its type finds it; each is captured for a
// person to look at.
TEST_F(ParametersDialog, EveryPageShowsAloneAndIsCaptured) {
    // One form serves every type in turn. A type without a page must reset CurrentPanel to null
    // even right after a type that set it.
    for (unsigned type = 0; type <= LastStepType; ++type) {
        SCOPED_TRACE(type);
        form->SetupPage(type);
        if (!StepTypeHasPage(type)) {
            EXPECT_EQ(form->CurrentPanel, nullptr);
            continue;
        }
        ASSERT_NE(form->CurrentPanel, nullptr);
        EXPECT_EQ(form->CurrentPanel->Name(), PageOfStepType(type));
        // Each page is captured while shown modally, then Escape must give mrCancel.
        const int result = RunModal([&](HWND dialog) {
            EXPECT_TRUE(ui::SaveScreenshot(dialog, forms::testing::ScreenshotPath(ScreenshotName(type))));
            ui::PressKey(dialog, VK_ESCAPE);
        });
        EXPECT_EQ(result, forms::mrCancel);
        // The page panel left from the previous type must be hidden. pnlOSCommands1 is left out
        // because it is a sub-panel that page 7's rdgWin toggles, not a page.
        int shown = 0;
        for (const auto& c : form->Controls())
            if (c->Name().rfind("pnl", 0) == 0 && c->Name() != "pnlOSCommands1" && Shown(*c))
                ++shown;
        EXPECT_EQ(shown, 1);
        // The deployable check appears exactly for types whose page has a file field.
        EXPECT_EQ(Shown(form->chkDeployable), !FileFieldOfStepType(type).empty());
    }
}

TEST_F(ParametersDialog, NewStepsGetTheirCaptionsDefaultsAndLists) {
    struct Case {
        unsigned type;
        const char* caption;
        std::vector<std::pair<const char*, const char*>> texts;
    };
    const Case cases[] = {
        {0, "Start an application", {{"lblExecute3", "&Command Line:"}, {"cboWindowState", "Normal"}}},
        {12, "Open a document", {{"lblExecuteTitle", "Open a document"}, {"lblExecute3", "&Document:"}}},
        {3, "Run an Zentrova Basic Script", {{"edtBASIC", ""}}},
        {5, "Wait", {{"edtScalar", "1"}, {"cboDivision", "seconds"}}},
        {8, "Send keystrokes", {{"edtPause", "50"}, {"edtKeystrokes", ""}}},
        {9, "Wait for a window", {{"cboUnits", "seconds"}, {"cboIfNoWindow", "Continue the current task"}}},
        {15, "Display a reminder", {{"edtRewaitFor", "2"}}},
        {20, "FTP Upload", {{"lblFTPTitle", "FTP Upload"}, {"edtFTPPort", "21"}}},
        {30, "FTP Login", {{"edtLoginUsername", "anonymous"}, {"edtLoginPort", "21"}}},
        {33, "FTP Download Files(s)", {{"lblFTPFileIO", "FTP Download File(s)"}}},
        {34,
         "Change FTP Directory",
         {{"lblCDText", "Use this command to change the current working directory of the connected FTP server."}}},
        {38, "Loop", {{"edtLoop", "1"}}},
        {49, "Password", {{"edtRetries", "3"}}},
        {54, "Install a service", {{"cboServiceError", "Normal Error"}, {"cboServiceRunType", "Automatic"}}},
        {57, "Pause a service", {{"lblServiceName", "&Service To Pause:"}}},
        {66, "Input Value To Variable", {{"cboITVIcon", "Question"}}},
        {70,
         "Ping Machine",
         {{"edtPingTimeout", "1500"},
          {"cboPingAction", "Continue the current task"},
          {"cboNoPingAction", "Stop the current task"}}},
        {72, "Send An SMTP Message", {{"memBody", ""}}},
    };
    // Captions and texts are checked straight after SetupPage, without showing the dialog, so
    // SetupPage itself must fill them.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        form->SetupPage(c.type);
        EXPECT_EQ(form->Caption(), c.caption);
        for (const auto& [name, text] : c.texts)
            EXPECT_EQ(form->FindControl(name)->Text(), text) << name;
    }
    form->SetupPage(8);
    EXPECT_TRUE(form->Check("chkInsertPause").Checked());
    form->SetupPage(14);
    EXPECT_TRUE(form->Check("chkWaitForAck").Checked());
    form->SetupPage(47);
    EXPECT_FALSE(form->Check("chkInteractive").Enabled());
    form->SetupPage(50);
    EXPECT_FALSE(form->Check("chkPromptFailOnCancel").Enabled());
    // The prompt page's task list comes from the fixture's TaskNames answer, unsorted and
    // unchanged.
    EXPECT_EQ(form->Combo("cboPromptStartTask").Items(), (TStrings{"Backup", "Report"}));
    form->SetupPage(68);
    // With tasks available, the start-task page preselects the first one, "Backup", which the OK
    // test later sees in its STARTTASK line.
    EXPECT_EQ(form->Combo("cboStartAnotherTask").Text(), "Backup");
    EXPECT_TRUE(form->Radio("rdoContinueThisTask").Checked());
    EXPECT_FALSE(form->Check("chkFailTask").Enabled());
    form->SetupPage(10);
    // The blank dial-up entry is dropped, so three answers become two items.
    EXPECT_EQ(form->Combo("cboDialups").Items(), (TStrings{"Office", "Home"}));
    form->SetupPage(58);
    EXPECT_EQ(form->Combo("cboServices").Items(), (TStrings{"Event Log", "Print Spooler"}));
    form->SetupPage(65);
    EXPECT_FALSE(form->Edit("edtNetwork").Enabled());
    EXPECT_TRUE(form->Check("chkForceReboot").Checked());
}

// Page 45's title, picture and focus are set when the dialog is shown, not at SetupPage, so they
// are checked from inside the script.
TEST_F(ParametersDialog, TheWindowPagesTakeTheirTitlesWhenShown) {
    form->SetupPage(45);
    RunModal([](HWND dialog) {
        EXPECT_EQ(ui::GetText(ui::FindControl(dialog, "lblFocusTitle")), "Hide a Window");
        EXPECT_TRUE(ui::IsVisible(ui::FindControl(dialog, "imgHide")));
        EXPECT_FALSE(ui::IsVisible(ui::FindControl(dialog, "imgFocus")));
        // The focus goes to the combo's child edit, which GetWindow with GW_CHILD reaches from the
        // combo's handle.
        EXPECT_EQ(ui::FocusedWindow(dialog), GetWindow(ui::FindControl(dialog, "cboWindows"), GW_CHILD));
        ui::PressKey(dialog, VK_ESCAPE);
    });
    EXPECT_EQ(form->Caption(), "Hide a Window");
    EXPECT_EQ(form->Combo("cboWindows").Items(), (TStrings{"Calculator", "Notepad"}));
    // The close handler puts the picture away again.
    EXPECT_FALSE(Shown(form->Image("imgHide")));
}

// The lines of a handful of types, typed into the real controls and confirmed with OK.
TEST_F(ParametersDialog, OkWritesTheLineOfTheShownPage) {
    // START fields are: command, parameters, 0, "", wait-for-complete, 0. A quote inside a
    // parameter becomes \x02; with the box ticked the fifth field is 1, against 0 in the refusal
    // test's line.
    EXPECT_EQ(LineOf(0,
                     [](HWND d) {
                         ui::SetText(ui::FindControl(d, "edtCommandLine"), "C:\\Tools\\run.exe");
                         ui::SetText(ui::FindControl(d, "edtParams"), "say \"hi\"");
                         ui::Click(ui::FindControl(d, "chkWaitForComplete"));
                     }),
              "START: \"C:\\Tools\\run.exe\",\"say \x02hi\x02\",0,\"\",1,0");
    EXPECT_EQ(LineOf(6,
                     [](HWND d) {
                         ui::SetText(ui::FindControl(d, "cboWindows"), "Calculator");
                         ui::Click(ui::FindControl(d, "chkFocusExact"));
                     }),
              "FOCUS: \"Calculator\",1,0,0");
    // SEND writes the insert-pause flag (ticked by default), the pause "50" and the raw keys: CRLF
    // becomes \x02 while quotes stay. The literal is split because \x02c would read c as a further
    // hex digit.
    EXPECT_EQ(LineOf(8, [](HWND d) { ui::SetText(ui::FindControl(d, "edtKeystrokes"), "a,\"b\"\r\nc"); }),
              "SEND: 1,\"50\",a,\"b\"\x02"
              "c");
    EXPECT_EQ(LineOf(5,
                     [](HWND d) {
                         ui::SetText(ui::FindControl(d, "edtScalar"), "3");
                         ui::SelectComboItem(ui::FindControl(d, "cboDivision"), "minutes");
                     }),
              "PAUSE: 3 minutes");
    // The password is stored only through EncodePassword, quote included; the trailing 3 is the
    // default retries.
    EXPECT_EQ(LineOf(49,
                     [](HWND d) {
                         ui::SetText(ui::FindControl(d, "edtPasswordText"), "Key?");
                         ui::SetText(ui::FindControl(d, "edtStepPassword"), "se\"cret");
                         ui::SetText(ui::FindControl(d, "edtConfirmStepPassword"), "se\"cret");
                     }),
              "PASSWORD: \"Key?\",\"" + EncodePassword("se\"cret") + "\",3");
    // chkFailTask starts disabled, so cboWaitToFinish is clicked first; both then show as 1 in the
    // line.
    EXPECT_EQ(LineOf(68,
                     [](HWND d) {
                         ui::Click(ui::FindControl(d, "cboWaitToFinish"));
                         ui::Click(ui::FindControl(d, "chkFailTask"));
                     }),
              "STARTTASK: 1,1,\"Backup\"");
    // Unlike START, REM keeps quotes as typed.
    EXPECT_EQ(LineOf(36, [](HWND d) { ui::SetText(ui::FindControl(d, "edtComment"), "say \"so\""); }),
              "REM: say \"so\"");
}

// A command line of blanks counts as empty. The refusal leaves the dialog up, and a second OK with
// a real command closes it with mrOk.
TEST_F(ParametersDialog, ARefusedStepKeepsTheDialogOpenWithTheMessage) {
    form->SetupPage(0);
    ui::MessageBoxInfo refusal;
    const int result = RunModal([&](HWND dialog) {
        ui::SetText(ui::FindControl(dialog, "edtCommandLine"), "   ");
        ui::Click(ui::FindControl(dialog, "comOK"));
        refusal = TakeMessage("Can't Insert Step");
        EXPECT_TRUE(ui::IsVisible(dialog));
        ui::SetText(ui::FindControl(dialog, "edtCommandLine"), "notepad.exe");
        ui::Click(ui::FindControl(dialog, "comOK"));
    });
    EXPECT_EQ(result, forms::mrOk);
    EXPECT_EQ(refusal.text, "You must select an application to execute first.");
    EXPECT_EQ(refusal.icon, static_cast<UINT>(MB_ICONASTERISK));
    EXPECT_EQ(form->ResultLine, "START: \"notepad.exe\",\"\",0,\"\",0,0");

    // An FTP upload without a remote file: the local name is filled in, a second OK confirms it.
    form->SetupPage(20);
    // The FTP page takes three OKs: the first is refused for the host, the second copies the local
    // name into the empty remote field and stays open, and the third confirms.
    ui::MessageBoxInfo ftp;
    RunModal([&](HWND dialog) {
        ui::Click(ui::FindControl(dialog, "comOK"));
        ftp = TakeMessage("Missing FTP Server.");
        ui::SetText(ui::FindControl(dialog, "edtFTPHost"), "ftp.example");
        ui::SetText(ui::FindControl(dialog, "edtFTPUsername"), "me");
        ui::SetText(ui::FindControl(dialog, "edtLocal"), "C:\\out.txt");
        ui::Click(ui::FindControl(dialog, "comOK"));
        EXPECT_TRUE(ui::WaitUntil([&] { return ui::GetText(ui::FindControl(dialog, "edtRemote")) == "C:\\out.txt"; }));
        EXPECT_TRUE(ui::IsVisible(dialog));
        ui::Click(ui::FindControl(dialog, "comOK"));
    });
    EXPECT_EQ(ftp.text, "You must specify a FTP server.");
    EXPECT_EQ(ftp.icon, static_cast<UINT>(MB_ICONEXCLAMATION));
    // Only the start is checked; the rest of the FTPUPLOAD line depends on page defaults.
    EXPECT_EQ(form->ResultLine.rfind("FTPUPLOAD: \"ftp.example\",\"me\",", 0), 0u) << form->ResultLine;

    // The password page moves the focus to the field the message names.
    form->SetupPage(49);
    ui::MessageBoxInfo mismatch;
    // "Open" and "open" are refused as a mismatch, so the comparison is case-sensitive.
    RunModal([&](HWND dialog) {
        ui::SetText(ui::FindControl(dialog, "edtStepPassword"), "Open");
        ui::SetText(ui::FindControl(dialog, "edtConfirmStepPassword"), "open");
        ui::Click(ui::FindControl(dialog, "comOK"));
        mismatch = TakeMessage("Mismatch Passwords");
        EXPECT_TRUE(
            ui::WaitUntil([&] { return ui::FocusedWindow(dialog) == ui::FindControl(dialog, "edtStepPassword"); }));
        ui::PressKey(dialog, VK_ESCAPE);
    });
    EXPECT_EQ(mismatch.text,
              "The passwords do not match.  Ensure the password and confirmation passwords are indentical.");
}

TEST_F(ParametersDialog, CancelAndTheCloseBoxLeaveNoLine) {
    // Each cancel follows a confirmed step, showing that Cancel and the close box clear a line
    // left by an earlier OK rather than just leaving it unset.
    EXPECT_EQ(LineOf(38, [](HWND) {}), "ENDLOOP: 1");
    form->SetupPage(38);
    EXPECT_EQ(RunModal([](HWND dialog) { ui::Click(ui::FindControl(dialog, "comCancel")); }), forms::mrCancel);
    EXPECT_EQ(form->ResultLine, "");

    EXPECT_EQ(LineOf(38, [](HWND) {}), "ENDLOOP: 1");
    form->SetupPage(38);
    // WM_CLOSE stands for the close box; GetStepLine must overwrite "not asked" with an empty
    // line.
    RunModal([](HWND dialog) { PostMessageA(dialog, WM_CLOSE, 0, 0); });
    std::string line = "not asked";
    form->GetStepLine(line);
    EXPECT_EQ(line, "");
}

TEST_F(ParametersDialog, TheDeployableSectionGrowsProposesAFreeNameAndAttachesTheFile) {
    // DEP1 and DEP3 leave DEP2 as the lowest free name, which the dialog must propose.
    for (const char* name : {"DEP1", "DEP3"}) {
        ZVDeployable* d = task.AddDeployable();
        d->Name = name;
        d->LocalPath = std::string("C:\\old\\") + name;
        d->RemotePath = "%WINDIR%\\old";
    }
    form->SetupPage(0);
    int foldedOk = 0, unfoldedOk = 0, unfoldedHeight = 0, foldedHeight = 0;
    const int result = RunModal([&](HWND dialog) {
        HWND check = ui::FindControl(dialog, "chkDeployable");
        EXPECT_TRUE(ui::IsVisible(check));
        ui::SetText(ui::FindControl(dialog, "edtCommandLine"), "C:\\Tools\\tool.exe");
        // Unfolding must copy the command line into both paths and propose DEP2.
        ui::Click(check);
        // The click handler enables the section before it moves the buttons and fills the names:
        // wait for the whole change, not its first sign.
        EXPECT_TRUE(ui::WaitUntil([&] {
            return ui::IsEnabled(ui::FindControl(dialog, "edtLocalPath")) && form->comOK.Bounds().top == 469 &&
                   !ui::GetText(ui::FindControl(dialog, "edtRemotePath")).empty();
        }));
        RECT r;
        GetWindowRect(dialog, &r);
        unfoldedHeight = r.bottom - r.top;
        unfoldedOk = form->comOK.Bounds().top;
        EXPECT_EQ(ui::GetText(ui::FindControl(dialog, "cboDepName")), "DEP2");
        EXPECT_EQ(ui::GetText(ui::FindControl(dialog, "edtLocalPath")), "C:\\Tools\\tool.exe");
        EXPECT_EQ(ui::GetText(ui::FindControl(dialog, "edtRemotePath")), "C:\\Tools\\tool.exe");
        EXPECT_TRUE(ui::SaveScreenshot(dialog, forms::testing::ScreenshotPath("stepeditor-deployable.png")));
        // Folding again keeps the values; unfolding again proposes nothing new.
        ui::Click(check);
        EXPECT_TRUE(ui::WaitUntil([&] {
            return !ui::IsEnabled(ui::FindControl(dialog, "edtLocalPath")) && form->comOK.Bounds().top == 237;
        }));
        GetWindowRect(dialog, &r);
        foldedHeight = r.bottom - r.top;
        foldedOk = form->comOK.Bounds().top;
        // The third click unfolds again, keeping DEP2 and the paths; only the remote path is
        // retyped before OK.
        ui::Click(check);
        ui::SetText(ui::FindControl(dialog, "edtRemotePath"), "%WINDIR%\\tool.exe");
        ui::Click(ui::FindControl(dialog, "comOK"));
    });
    EXPECT_EQ(result, forms::mrOk);
    // Unfolding adds 232 pixels: height 292→524, and OK moves by the same amount, 237→469.
    EXPECT_EQ(unfoldedHeight, 524);
    EXPECT_EQ(unfoldedOk, 469);
    EXPECT_EQ(foldedHeight, 292);
    EXPECT_EQ(foldedOk, 237);
    // The command line is replaced by the ||DEP2|| token, and the task gains DEP2 with the typed
    // paths.
    EXPECT_EQ(form->ResultLine, "START: \"||DEP2||\",\"\",0,\"\",0,0");
    ZVDeployable* added = task.FindDeployable("DEP2");
    ASSERT_TRUE(added);
    EXPECT_EQ(added->LocalPath, "C:\\Tools\\tool.exe");
    EXPECT_EQ(added->RemotePath, "%WINDIR%\\tool.exe");

    // A known name shows its paths; a typed name becomes upper case on leaving the box.
    form->SetupPage(4);
    // Outside the modal loop, each handler is called by hand after its control is changed.
    form->chkDeployable.SetChecked(true);
    form->chkDeployableClick();
    form->cboDepName.SetText("DEP1");
    form->cboDepNameChange();
    EXPECT_EQ(form->edtLocalPath.Text(), "C:\\old\\DEP1");
    EXPECT_EQ(form->edtRemotePath.Text(), "%WINDIR%\\old");
    form->cboDepName.SetText("sounds");
    form->cboDepNameExit();
    EXPECT_EQ(form->cboDepName.Text(), "SOUNDS");
    // Folded with an empty file field, the local path goes back into it.
    form->chkDeployable.SetChecked(false);
    form->chkDeployableClick();
    // Page 4's file field is edtSound; being empty, it gets the local path back when the section
    // folds.
    EXPECT_EQ(form->Edit("edtSound").Text(), "C:\\old\\DEP1");
    // The local browse fills an empty remote path too.
    form->chkDeployable.SetChecked(true);
    form->chkDeployableClick();
    form->edtRemotePath.SetText("");
    // Only the first of the two picked files is used, and it fills the cleared remote path too.
    form->comBrowseLocal.Click();
    EXPECT_EQ(form->edtLocalPath.Text(), "C:\\picked\\file.txt");
    EXPECT_EQ(form->edtRemotePath.Text(), "C:\\picked\\file.txt");
    EXPECT_EQ(dialogs.asked.back(), "Select Local File|All files (*.*)|*.*|*.*");
}

// A browse button shows only where a local file is involved: the source on 32, the destination on
// 33, neither on 25–28. A field with a button is 40 pixels narrower (386→346).
TEST_F(ParametersDialog, TheFtpFilePagesShowOneBrowseButtonOrNone) {
    struct Case {
        unsigned type;
        bool sourceBrowse, destBrowse;
        int sourceWidth, destWidth;
    };
    const Case cases[] = {{32, true, false, 346, 386},  {33, false, true, 386, 346},  {25, false, false, 386, 386},
                          {26, false, false, 386, 386}, {27, false, false, 386, 386}, {28, false, false, 386, 386}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        form->SetupPage(c.type);
        RunModal([&](HWND dialog) {
            EXPECT_EQ(ui::IsVisible(ui::FindControl(dialog, "comFTPFileIOSourceBrowse")), c.sourceBrowse);
            EXPECT_EQ(ui::IsVisible(ui::FindControl(dialog, "comFTPFileIODestBrowse")), c.destBrowse);
            ui::PressKey(dialog, VK_ESCAPE);
        });
        const RECT s = form->Edit("edtFTPSource").Bounds();
        const RECT d = form->Edit("edtFTPDest").Bounds();
        EXPECT_EQ(s.right - s.left, c.sourceWidth);
        EXPECT_EQ(d.right - d.left, c.destWidth);
    }
    form->SetupPage(32);
    form->Button("comFTPFileIOSourceBrowse").Click();
    EXPECT_EQ(form->Edit("edtFTPSource").Text(), "C:\\picked\\file.txt");
    // The source browse asks with default extension "*", not the "*.*" of the local browse.
    EXPECT_EQ(dialogs.asked.back(), "Select Source File|All files (*.*)|*.*|*");
}

// The window pages list the titles of real top-level windows: the visible ones only while the box
// says so, hidden ones too once it is cleared.
TEST(ParametersDialogWindows, TheWindowListsComeFromTheDesktop) {
    // This test uses no fixture, so the lists reflect real desktop windows. One window is shown;
    // the other is created but never shown.
    forms::TForm shown(nullptr, forms::TFormStyle{"ZVParamTestShown", "Param Test Visible Window"});
    shown.Show();
    forms::TForm hidden(nullptr, forms::TFormStyle{"ZVParamTestHidden", "Param Test Hidden Window"});
    TfrmParameters form(nullptr, nullptr);
    form.SetupPage(6);
    auto has = [](const TStrings& items, const std::string& title) {
        return std::find(items.begin(), items.end(), title) != items.end();
    };
    TStrings items = form.Combo("cboWindows").Items();
    EXPECT_TRUE(has(items, "Param Test Visible Window"));
    EXPECT_FALSE(has(items, "Param Test Hidden Window"));
    // The list is sorted and free of duplicates, whatever order the desktop gives.
    EXPECT_TRUE(std::is_sorted(items.begin(), items.end()));
    EXPECT_EQ(std::set<std::string>(items.begin(), items.end()).size(), items.size());

    // The box keeps its state across SetupPage calls, so cleared here it makes the next window
    // pages list hidden windows too.
    form.Check("chkFShowOnlyOpen").SetChecked(false);
    form.SetupPage(40);
    items = form.Combo("cboWindows").Items();
    EXPECT_TRUE(has(items, "Param Test Visible Window"));
    EXPECT_TRUE(has(items, "Param Test Hidden Window"));
    form.SetupPage(9);
    // Page 9's wait combo follows the same box as the focus pages.
    EXPECT_TRUE(has(form.Combo("cboWaitWindow").Items(), "Param Test Hidden Window"));
}

TEST_F(ParametersDialog, KeyFiltersDropQuotesAndLettersAndInsertCapturesThePointer) {
    form->SetupPage(17);
    RunModal([&](HWND dialog) {
        HWND source = ui::FindControl(dialog, "edtSourceFile");
        // Source and destination file edits drop typed quotes.
        ui::TypeText(source, "a\"b");
        ui::TypeText(ui::FindControl(dialog, "edtDestFile"), "\"x");
        ui::PressKey(dialog, VK_ESCAPE);
    });
    EXPECT_EQ(form->Edit("edtSourceFile").Text(), "ab");
    EXPECT_EQ(form->Edit("edtDestFile").Text(), "x");

    form->SetupPage(15);
    RunModal([&](HWND dialog) {
        // The field is cleared first because it defaults to "2"; its filter then drops the letter,
        // leaving "15".
        ui::SetText(ui::FindControl(dialog, "edtRewaitFor"), "");
        ui::TypeText(ui::FindControl(dialog, "edtRewaitFor"), "1x5");
        ui::PressKey(dialog, VK_ESCAPE);
    });
    EXPECT_EQ(form->Edit("edtRewaitFor").Text(), "15");

    form->SetupPage(52);
    // Page 52 starts a cursor timer at setup, which shows the pointer's position while the dialog
    // is up.
    ASSERT_TRUE(form->CursorTimer);
    SetCursorPos(123, 77);
    RunModal([&](HWND dialog) {
        HWND x = ui::FindControl(dialog, "edtX");
        EXPECT_TRUE(
            ui::WaitUntil([&] { return ui::GetText(ui::FindControl(dialog, "lblCurrentLocation")) == "123, 77"; }));
        // The typed letter is dropped, and Insert copies the pointer position into X and Y, giving
        // "123" and "77".
        ui::TypeText(x, "q");
        ui::PressKeyIn(x, VK_INSERT);
        EXPECT_TRUE(ui::WaitUntil([&] { return ui::GetText(ui::FindControl(dialog, "edtY")) == "77"; }));
        ui::PressKey(dialog, VK_ESCAPE);
    });
    EXPECT_EQ(form->Edit("edtX").Text(), "123");
    // Escape leaves no line, and closing must also stop and clear the timer.
    EXPECT_EQ(form->ResultLine, "");
    // The close handler ends the timer.
    EXPECT_FALSE(form->CursorTimer);
}

TEST_F(ParametersDialog, PageTogglesFollowTheirControls) {
    form->SetupPage(4);
    form->Radio("rdoStopPlay").SetChecked(true);
    // rdoPlaySoundClick serves both radios; it reads their state to enable or disable the sound
    // field and the play button.
    form->rdoPlaySoundClick();
    EXPECT_FALSE(form->Edit("edtSound").Enabled());
    EXPECT_FALSE(form->Button("comPlay").Enabled());
    form->Radio("rdoPlaySound").SetChecked(true);
    form->rdoPlaySoundClick();
    EXPECT_TRUE(form->Edit("edtSound").Enabled());
    form->Edit("edtSound").SetText("C:\\ding.wav");
    ui::MessageBoxInfo box;
    {
        // comPlayClick blocks in its message box on the test thread, so the driver thread must
        // answer it.
        forms::testing::DriverThread driver([&] { box = TakeMessage("Can't play sound."); });
        form->comPlayClick();
    }
    // The fake Sound fails, so the error text shows, and played confirms the file that was asked
    // for.
    EXPECT_EQ(box.text, "Couldn't play sound!");
    EXPECT_EQ(played, (std::vector<std::string>{"C:\\ding.wav"}));

    form->SetupPage(7);
    // Index 1 hides pnlOSCommands1, the sub-panel left out of the page count above.
    form->Group("rdgWin").SetItemIndex(1);
    form->rdgWinClick();
    EXPECT_FALSE(Shown(form->Panel("pnlOSCommands1")));

    form->SetupPage(0);
    form->Check("chkWaitForInput").SetChecked(true);
    form->chkWaitForInputClick();
    EXPECT_FALSE(form->Check("chkWaitForComplete").Enabled());

    form->SetupPage(50);
    // Prompt type 2 relabels the OK group "On Yes: " and swaps fail-on-cancel for fail-on-no.
    form->Group("rdoPromptType").SetItemIndex(2);
    form->rdoPromptTypeClick();
    EXPECT_EQ(form->Group("rdoPromptOnOK").Text(), "On Yes: ");
    EXPECT_FALSE(form->Check("chkPromptFailOnCancel").Enabled());
    EXPECT_TRUE(form->Check("chkPromptFailOnNo").Enabled());

    form->SetupPage(70);
    // The task combo shows only for the action at index 0.
    form->Combo("cboNoPingAction").SetItemIndex(0);
    form->cboNoPingActionChange();
    EXPECT_TRUE(Shown(form->Combo("cboNoPingTaskToStart")));

    form->SetupPage(51);
    form->Check("chkDisappearCheck").SetChecked(false);
    form->chkDisappearCheckClick();
    EXPECT_FALSE(form->Edit("edtDisappearWait").Enabled());
}

TEST_F(ParametersDialog, AMailStepWritesItsBodyFileAndKeepsItsNameOnTheNextOk) {
    // The folder is removed first, so the body file is written fresh and its name comes from this
    // run.
    std::filesystem::remove_all(folder + "SmtpMail");
    const std::string first = LineOf(72, [](HWND d) {
        ui::SetText(ui::FindControl(d, "edtSMTPServer"), "mail.example");
        ui::SetText(ui::FindControl(d, "edtSMTPUsername"), "me@example");
        ui::SetText(ui::FindControl(d, "edtSMTPTo"), "you@example");
        ui::SetText(ui::FindControl(d, "memBody"), "Hello\r\nWorld");
    });
    const std::string prefix = "SMTPEX: \"mail.example\",\"me@example\",\"you@example\",\"\",\"\",\"";
    ASSERT_EQ(first.rfind(prefix, 0), 0u) << first;
    // The file name is the quoted field after the prefix; it must end in ".zvm" and hold the body
    // byte for byte, CRLF included.
    const std::string name = first.substr(prefix.size(), first.find('"', prefix.size()) - prefix.size());
    EXPECT_EQ(name.substr(name.size() - 4), ".zvm");
    EXPECT_EQ(*ReadFileBytes(folder + "SmtpMail\\" + name), "Hello\r\nWorld");

    // Confirmed again (as the read-back leaves it), the same file takes the new body.
    form->Memo("memBody").SetText("Again");
    // Calling comOKClick directly repeats OK on the read-back page. The same name is kept, so the
    // line is unchanged while the file takes the new body.
    form->comOKClick();
    EXPECT_EQ(form->ResultLine, first);
    EXPECT_EQ(*ReadFileBytes(folder + "SmtpMail\\" + name), "Again");
}

TEST_F(ParametersDialog, MenuTokensGoIntoTheShownPagesText) {
    form->SetupPage(8);
    auto& keys = form->Edit("edtKeystrokes");
    keys.SetText("abcd");
    // With the caret at 2, "Enter" inserts "~" there and leaves the caret after it at 3.
    SendMessageA(keys.Handle(), EM_SETSEL, 2, 2);
    form->Menus.InsertKeystrokes("Enter");
    EXPECT_EQ(keys.Text(), "ab~cd");
    DWORD start = 0, end = 0;
    SendMessageA(keys.Handle(), EM_GETSEL, reinterpret_cast<WPARAM>(&start), reinterpret_cast<LPARAM>(&end));
    EXPECT_EQ(start, 3u);
    EXPECT_EQ(end, 3u);

    // The variable picker offers the builder's variables, duplicates kept; a cancelled pick inserts nothing.
    form->BuilderLines = [] {
        return TStrings{"CREATEVAR: \"count\",\"1\"", "SEND: 0,\"\",x", "CREATEVAR: \"Count\",\"2\""};
    };
    TStrings offered;
    std::optional<std::string> answer = "COUNT";
    // The fake picker puts the kind it was asked for at the front of the list, so the test can
    // check it along with the names.
    form->Menus.Pick = [&](PickerKind kind, const TStrings& names) {
        offered = names;
        offered.insert(offered.begin(), kind == PickerKind::Variable ? "variable" : "constant");
        return answer;
    };
    form->SetupPage(63);
    form->Edit("edtNewValue").SetText("old");
    // Here the inserted token takes the place of "old" rather than being added to it.
    form->Menus.InsertKeystrokes("Variable");
    EXPECT_EQ(offered, (TStrings{"variable", "COUNT", "COUNT"}));
    EXPECT_EQ(form->Edit("edtNewValue").Text(), "{VAR COUNT}");
    // An empty answer stands for a cancelled pick and must leave the text as it was.
    answer.reset();
    form->Menus.InsertKeystrokes("Variable");
    EXPECT_EQ(form->Edit("edtNewValue").Text(), "{VAR COUNT}");
    // Menu items such as Short Date insert their token without calling the picker.
    form->Menus.InsertKeystrokes("Short Date");
    EXPECT_EQ(form->Edit("edtNewValue").Text(), "{SHORTDATE}");
}

// The help and the script editor, recorded.
class RecordingHelp : public IHelpLink {
public:
    bool ShowHelpTopic(const std::string& topic) override {
        asked.push_back("help " + topic);
        return true;
    }
    void OpenWebPage(const std::string& address) override { asked.push_back("web " + address); }
    bool StartProgram(const std::string& program, const std::string& arguments) override {
        asked.push_back("start " + program + " " + arguments);
        return true;
    }
    std::vector<std::string> asked;
};

// Help goes through the help link. Pages without a topic, like 7, record nothing, and the script
// buttons start OSTREVAN.EXE from the program folder.
TEST_F(ParametersDialog, HelpOpensTheTopicOfTheStepTypeAndTheScriptEditorStarts) {
    RecordingHelp help;
    form->Help = &help;
    form->SetupPage(0);
    form->tdf1Click();
    form->SetupPage(8);
    form->comReferenceClick();
    // The reference button must not change the step type it was opened for.
    EXPECT_EQ(form->StepType, 8);
    form->SetupPage(7);
    form->tdf1Click(); // no topic
    form->SetupPage(3);
    // Create starts the editor with empty arguments, which leaves the trailing space in the
    // record, while Edit passes the script path in quotes.
    form->comCreateClick();
    form->Edit("edtBASIC").SetText("C:\\Scripts\\go.bas");
    form->comEditScriptClick();
    EXPECT_EQ(help.asked,
              (std::vector<std::string>{"help Starting_an_Application", "help Special_Keys_and_Their_Equivalents",
                                        "start " + folder + "OSTREVAN.EXE ",
                                        "start " + folder + "OSTREVAN.EXE \"C:\\Scripts\\go.bas\""}));
}
