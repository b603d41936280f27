// Editing an existing step under Wine: the line read back into the real dialog, shown on its page,
// and confirmed or cancelled through the real buttons.
#include <gtest/gtest.h>

#include "forms/application_win32.h"
#include "stepeditor/linereader_win32.h"
#include "testsupport/formdriver_win32.h"
#include "uidriver/driver_win32.h"

using namespace zv;
namespace ui = zv::uidriver;

namespace {

class EditStep : public testing::Test {
protected:
    void SetUp() override {
        ParameterCommands c = SystemParameterCommands();
        c.WindowTitles = [](bool) { return TStrings{"Calculator", "Notepad"}; };
        c.ServiceNames = [] { return TStrings{"Event Log", "Print Spooler"}; };
        c.TaskNames = [] { return TStrings{"Backup", "Report"}; };
        form = std::make_unique<TfrmParameters>(nullptr, nullptr, c);
    }

    // Edits the line with the script running against the dialog; answers the new line. The script
    // ends with OK or Cancel, after which the dialog must have closed (a refusal keeps it open); a
    // dialog left open is given up after a while, so a failing script cannot hang the program.
    std::string Edit(const std::string& line, const std::function<void(HWND)>& script) {
        forms::testing::DriverThread driver([&] {
            HWND dialog = ui::FindForm("TfrmParameters", "");
            ASSERT_TRUE(dialog);
            script(dialog);
            EXPECT_TRUE(ui::WaitUntilClosed(dialog)) << "the dialog refused to close";
        });
        forms::TTimer limit(20000, [this] { form->SetModalResult(forms::mrAbort); });
        limit.SetEnabled(true);
        const std::string result = EditStepLine(*form, line, &task, [] { return TStrings{"Backup", "Report"}; });
        EXPECT_TRUE(driver.Join());
        return result;
    }

    ZVTask task;
    std::unique_ptr<TfrmParameters> form;
};

TEST_F(EditStep, TheLineFillsItsPageAndOkWritesItAgain) {
    const std::string focus = "FOCUS: \"Calculator\",1,0,0";
    EXPECT_EQ(Edit(focus,
                   [](HWND dialog) {
                       EXPECT_EQ(ui::GetText(dialog), "Focus a Window");
                       EXPECT_EQ(ui::GetText(ui::FindControl(dialog, "cboWindows")), "Calculator");
                       EXPECT_TRUE(ui::IsChecked(ui::FindControl(dialog, "chkFocusExact")));
                       EXPECT_TRUE(
                           ui::SaveScreenshot(dialog, forms::testing::ScreenshotPath("stepeditor-edit-focus.png")));
                       ui::Click(ui::FindControl(dialog, "comOK"));
                   }),
              focus);
    EXPECT_EQ(form->StepType, 6);

    // The picked task is found in the list the page filled first; a changed field is written.
    const std::string wait = "WAIT: \"Calc\",10,1,5,0,\"Report\",1,0";
    EXPECT_EQ(Edit(wait,
                   [](HWND dialog) {
                       EXPECT_EQ(ui::GetText(ui::FindControl(dialog, "cboWaitWindow")), "Calc");
                       EXPECT_EQ(ui::GetText(ui::FindControl(dialog, "cboTaskToStart")), "Report");
                       ui::SetText(ui::FindControl(dialog, "cboWaitWindow"), "Notepad");
                       ui::Click(ui::FindControl(dialog, "comOK"));
                   }),
              "WAIT: \"Notepad\",10,1,5,0,\"Report\",1,0");
    EXPECT_EQ(form->Combo("cboTaskToStart").ItemIndex(), 1);
}

// The pages whose window list is refilled when the dialog shows keep the window read from the line.
TEST_F(EditStep, WindowPagesKeepTheWindowReadBack) {
    const struct {
        const char* line;
        const char* control;
    } cases[] = {
        {"CLOSEWIND: \"Calculator\",0,0,0", "cboWindows"},
        {"FINDTEXT: \"Calculator\",1,0,0,\"text\",1", "cboFindTextWindow"},
        {"DISAPPEAR: 1,\"10\",1,5,\"Calculator\",1,2,\"\",1", "cboDisappearWindows"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        EXPECT_EQ(Edit(c.line,
                       [&](HWND dialog) {
                           EXPECT_EQ(ui::GetText(ui::FindControl(dialog, c.control)), "Calculator");
                           ui::Click(ui::FindControl(dialog, "comOK"));
                       }),
                  c.line);
    }
}

// A step naming a deployable of the task opens with that deployable's paths, and OK keeps it.
TEST_F(EditStep, AStepsDeployableIsShownAndKept) {
    ZVDeployable* tool = task.AddDeployable();
    tool->Name = "TOOL";
    tool->LocalPath = "C:\\in\\tool.exe";
    tool->RemotePath = "C:\\out\\tool.exe";
    for (const char* line : {"START: \"||TOOL||\",\"\",0,\"\"", "OPEN: \"||TOOL||\"", "SCRIPT: \"||TOOL||\""}) {
        SCOPED_TRACE(line);
        const std::string edited = Edit(line, [](HWND dialog) {
            EXPECT_TRUE(ui::IsChecked(ui::FindControl(dialog, "chkDeployable")));
            EXPECT_EQ(ui::GetText(ui::FindControl(dialog, "cboDepName")), "TOOL");
            EXPECT_EQ(ui::GetText(ui::FindControl(dialog, "edtLocalPath")), "C:\\in\\tool.exe");
            EXPECT_EQ(ui::GetText(ui::FindControl(dialog, "edtRemotePath")), "C:\\out\\tool.exe");
            ui::Click(ui::FindControl(dialog, "comOK"));
        });
        EXPECT_NE(edited.find("\"||TOOL||\""), std::string::npos) << edited;
        ASSERT_EQ(task.Deployables.size(), 1u);
        EXPECT_EQ(task.Deployables[0]->LocalPath, "C:\\in\\tool.exe");
        EXPECT_EQ(task.Deployables[0]->RemotePath, "C:\\out\\tool.exe");
    }
}

TEST_F(EditStep, CancelGivesNoLine) {
    EXPECT_EQ(Edit("COPY: \"a,b.txt\",\"c.txt\"",
                   [](HWND dialog) {
                       EXPECT_EQ(ui::GetText(ui::FindControl(dialog, "edtSourceFile")), "a,b.txt");
                       ui::Click(ui::FindControl(dialog, "comCancel"));
                   }),
              "");
}

// A body name with a folder part is refused when read and again on OK, which then keeps the dialog
// open: the step never loses its body file to an empty field.
TEST_F(EditStep, AMailStepWhoseBodyNameIsAPathIsNotSavedWithoutItsBody) {
    for (const char* body : {"..\\outside.zvm", "C:\\mail\\body.zvm"}) {
        SCOPED_TRACE(body);
        const std::string line =
            std::string("SMTPEX: \"mail.example\",\"me@example\",\"you@example\",\"Hi\",\"\",\"") + body + "\",\"\"";
        std::string loadText;
        forms::testing::DriverThread driver([&] {
            auto loaded = ui::FindMessageBox("Mail file error", 5000);
            ASSERT_TRUE(loaded);
            loadText = loaded->text;
            EXPECT_TRUE(ui::AnswerMessageBox(*loaded, "OK"));
            HWND dialog = ui::FindForm("TfrmParameters", "");
            ASSERT_TRUE(dialog);
            // The body could not be read: the user types it again.
            ui::SetText(ui::FindControl(dialog, "memBody"), "Typed again");
            ui::Click(ui::FindControl(dialog, "comOK"));
            auto refused = ui::FindMessageBox("Mail file error", 5000);
            ASSERT_TRUE(refused) << "OK took the step without its body";
            EXPECT_TRUE(ui::AnswerMessageBox(*refused, "OK"));
            EXPECT_TRUE(ui::WaitUntilClosed(refused->window));
            ASSERT_TRUE(ui::WaitUntilHandled(dialog));
            EXPECT_TRUE(ui::IsVisible(dialog)) << "the dialog stays open";
            ui::Click(ui::FindControl(dialog, "comCancel"));
            EXPECT_TRUE(ui::WaitUntilClosed(dialog));
        });
        forms::TTimer limit(20000, [this] { form->SetModalResult(forms::mrAbort); });
        limit.SetEnabled(true);
        EXPECT_EQ(EditStepLine(*form, line, &task), "");
        EXPECT_TRUE(driver.Join());
        EXPECT_NE(loadText.find(body), std::string::npos) << loadText;
    }
}

TEST_F(EditStep, StepsWithoutParametersShowTheMessageAndOpenNothing) {
    forms::testing::DriverThread driver([] {
        auto box = ui::FindMessageBox("No Parameters", 5000);
        ASSERT_TRUE(box);
        EXPECT_EQ(box->text, "This step has no parameters to modify.");
        EXPECT_TRUE(ui::AnswerMessageBox(*box, "OK"));
    });
    EXPECT_EQ(EditStepLine(*form, "MOUSE: \"Left Click\"", &task), "");
    EXPECT_TRUE(driver.Join());
    EXPECT_FALSE(IsWindowVisible(form->Handle()));
}

} // namespace
