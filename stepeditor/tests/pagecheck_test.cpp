/*
 * Tests AttachDeployable, which checks a step editor page for a step type. When chkDeployable is
 * ticked it instead registers a deployable in the task and writes "||name||" into that type's file
 * field. CheckRows is a table of page fills and the message each should produce. MakePage builds
 * the page from a PageFill's texts, ticked controls and combo indexes. Other tests cover step
 * types with no page, checks that fill in fields, adding and updating deployables, refusals, and
 * ProposeDeployableName.
 */
#include "stepeditor/pagecheck.h"

#include <gtest/gtest.h>

#include "stepeditor/tests/pagefill.h"
#include "taskmodel/task.h"

namespace zv {
namespace {

using test::MakePage;
using test::PageFill;

// Short aliases keep the long table rows readable.
constexpr auto Info = MessageIcon::Information;
constexpr auto Excl = MessageIcon::Exclamation;

// A row lists a step type, how its page is filled and the expected message. A null Text means the
// page must pass. Caption, Icon and Focus default to empty, Information and no focus, so rows
// spell out only what differs.
struct CheckRow {
    unsigned Type;
    PageFill Fill;
    const char* Text; // nullptr: the page passes
    const char* Caption = "";
    MessageIcon Icon = Info;
    const char* Focus = "";
};

// Two captions shared by many rows.
const char* const CantInsert = "Can't Insert Step";
const char* const CantAdd = "Can't add step.";

std::vector<CheckRow> CheckRows() {
    // A fully filled ping page (type 70) with both action indexes at 0, which passes as it stands.
    const PageFill ping = {{{"edtMachine", "host"},
                            {"edtPingTimeout", "1500"},
                            {"cboPingTaskToStart", "Up"},
                            {"cboNoPingTaskToStart", "Down"}},
                           {},
                           {{"cboPingAction", 0}, {"cboNoPingAction", 0}}};
    // Copies the ping page and appends overrides. The rows expect a later entry for the same
    // control to replace the base value, as when edtMachine "" follows "host".
    auto pingWith = [&](std::vector<std::pair<std::string, std::string>> texts,
                        std::vector<std::pair<std::string, int>> indexes) {
        PageFill f = ping;
        for (auto& t : texts)
            f.Texts.push_back(t);
        for (auto& i : indexes)
            f.Indexes.push_back(i);
        return f;
    };
    // A fully filled SMTP page (type 72); smtpWithout clears one control's text in place, so each
    // row lacks exactly one field.
    const PageFill smtp = {
        {{"edtSMTPServer", "smtp"}, {"edtSMTPUsername", "me"}, {"edtSMTPTo", "you"}, {"memBody", "x"}}};
    auto smtpWithout = [&](const char* control) {
        PageFill f = smtp;
        for (auto& t : f.Texts)
            if (t.first == control)
                t.second.clear();
        return f;
    };
    // Within a type, rows fill one more field each so the next check fires, which also pins the
    // order of checks. Type 0 trims the command line, so whitespace alone is refused. Type 5
    // refuses "1.5", "" and "99999999999" as non-whole and puts focus on edtScalar. Type 46 passes
    // with a blank title. Type 49 compares passwords case-sensitively. Type 51 needs times only
    // when chkDisappearCheck is ticked. Type 70 refuses "1.5s" as a timeout, and no-ping action 2
    // needs no task.
    return {
        {0, {{{"edtCommandLine", "  \t"}}}, "You must select an application to execute first.", CantInsert},
        {0, {{{"edtCommandLine", " a.exe "}}}, nullptr},
        {1, {{{"edtDDEName", " "}}}, "You must enter a DDE Name.", CantInsert},
        {1, {{{"edtDDEName", "a"}}}, "You must enter a DDE Topic.", CantInsert},
        {1, {{{"edtDDEName", "a"}, {"edtDDETopic", "b"}}}, "You must enter a DDE Item.", CantInsert},
        {1, {{{"edtDDEName", "a"}, {"edtDDETopic", "b"}, {"edtDDEItem", "c"}}}, nullptr},
        {3, {}, "You must select an existing script, or create a new one.", CantInsert},
        {4, {{}, {"rdoPlaySound"}}, "You must select a sound.", CantInsert},
        {4, {{}, {"rdoStopPlay"}}, nullptr},
        {5, {{{"edtScalar", "1"}}}, "You must choose either minutes, seconds or milliseconds.", CantInsert},
        {5,
         {{{"edtScalar", "0"}, {"cboDivision", "seconds"}}},
         "You must enter a total wait time greater than 0.",
         CantInsert},
        {5, {{{"edtScalar", "1"}, {"cboDivision", "seconds"}}}, nullptr},
        {5,
         {{{"edtScalar", "1.5"}, {"cboDivision", "seconds"}}},
         "You must enter the total wait time as a whole number.",
         CantInsert,
         Info,
         "edtScalar"},
        {5,
         {{{"edtScalar", ""}, {"cboDivision", "seconds"}}},
         "You must enter the total wait time as a whole number.",
         CantInsert,
         Info,
         "edtScalar"},
        {5,
         {{{"edtScalar", "99999999999"}, {"cboDivision", "seconds"}}},
         "You must enter the total wait time as a whole number.",
         CantInsert,
         Info,
         "edtScalar"},
        {6, {}, "You must enter a window name.", CantInsert},
        {46, {{{"cboWindows", " "}}}, nullptr}, // only an empty title is refused, not a blank one
        {7, {}, nullptr},
        {36, {}, nullptr},
        {50, {}, nullptr},
        {52, {}, nullptr},
        {67, {}, nullptr},
        {8, {{{"edtPause", "50"}}}, "You must enter a combination of keystrokes.", CantInsert},
        {9, {}, "You specify the window to wait for.", CantInsert},
        {9, {{{"cboWaitWindow", "w"}, {"cboUnits", " "}}}, "You must specify minutes or seconds to wait.", CantInsert},
        {9,
         {{{"cboWaitWindow", "w"}, {"cboUnits", "seconds"}, {"cboTaskToStart", " "}}, {}, {{"cboIfNoWindow", 0}}},
         "You must specify a task to start.",
         CantInsert},
        {9, {{{"cboWaitWindow", "w"}, {"cboUnits", "seconds"}}, {}, {{"cboIfNoWindow", 1}}}, nullptr},
        {10, {}, "You must enter a dialup name.", CantInsert},
        {12, {}, "You must select a document to open first.", CantInsert},
        {13, {}, "You must select a document to print first.", CantInsert},
        {14, {}, "You must enter a message to display.", CantInsert},
        {15, {}, "You must enter reminder text before continuing.", CantInsert},
        {16, {}, "You must supply your POP3 server address.", "Missing Password"},
        {16, {{{"edtServer", " "}}}, "You must supply your POP3 username.", "Missing Password"},
        {16,
         {{{"edtServer", " "}, {"edtPOPUsername", "u"}}},
         "You must supply your POP3 password.",
         "Missing Password"},
        {16, {{{"edtServer", " "}, {"edtPOPUsername", "u"}, {"edtPOPPassword", "p"}}}, nullptr},
        {17, {}, "You must specify a source file.", "Need a source file"},
        {18, {{{"edtSourceFile", "a"}}}, "You must specify a destination path or file.", "Need a destination."},
        {19, {{{"edtSourceFile", "a"}, {"edtDestFile", "b"}}}, nullptr},
        {20, {}, "You must specify a FTP server.", "Missing FTP Server.", Excl},
        {21, {{{"edtFTPHost", "h"}}}, "You must specify a username.", "Missing username.", Excl},
        {20,
         {{{"edtFTPHost", "h"}, {"edtFTPUsername", "u"}}},
         "You must specify an FTP port.",
         "Missing FTP Port.",
         Excl},
        {20,
         {{{"edtFTPHost", "h"}, {"edtFTPUsername", "u"}, {"edtFTPPort", "21"}}},
         "You must specify a local file.",
         "Missing local file.",
         Excl},
        {20,
         {{{"edtFTPHost", "h"}, {"edtFTPUsername", "u"}, {"edtFTPPort", "21"}, {"edtLocal", "l"}, {"edtRemote", "r"}}},
         nullptr},
        {22, {}, "You must specify a file to delete.", "Need a file."},
        {23, {}, "You must specify a path to the directory.", "Need a directory."},
        {24, {}, "You must specify a path to the directory.", "Need a directory."},
        {25, {}, "You must specify a source file.", "Need a source file"},
        {32, {{{"edtFTPSource", "s"}}}, "You must specify a destination path or file.", "Need a destination."},
        {33, {{{"edtFTPSource", "s"}, {"edtFTPDest", "d"}}}, nullptr},
        {26, {}, "You must specify a source path or file.", "Need a source."},
        {27, {}, "You must specify a path to the directory.", "Need a directory."},
        {28, {}, "You must specify a path to the directory.", "Need a directory."},
        {30, {}, "You must specify a FTP server.", "Missing FTP Server.", Excl},
        {30, {{{"edtLoginHost", "h"}}}, "You must specify a username.", "Missing username.", Excl},
        {30,
         {{{"edtLoginHost", "h"}, {"edtLoginUsername", "u"}}},
         "You must specify a port.",
         "Missing port number.",
         Excl},
        {30, {{{"edtLoginHost", "h"}, {"edtLoginUsername", "u"}, {"edtLoginPort", "21"}}}, nullptr},
        {34, {}, "You must specify a directory.", "Need a directory."},
        {35, {}, "You must specify a directory.", "Need a directory."},
        {38, {{{"edtLoop", "0"}}}, "You must specify a number of loops greater than 0.", "Invalid Parameter", Excl},
        {38, {{{"edtLoop", "1"}}}, nullptr},
        {38,
         {{{"edtLoop", "ten"}}},
         "You must enter the number of loops as a whole number.",
         "Invalid Parameter",
         Excl,
         "edtLoop"},
        {43, {}, "You must enter a window name.", CantInsert},
        {43, {{{"cboFindTextWindow", "w"}}}, "You must enter search text.", CantInsert},
        {47, {}, "You must supply a username.", "Missing Username"},
        {49, {{{"edtRetries", "3"}}}, "You must supply a password.", "Missing Password", Info, "edtStepPassword"},
        {49,
         {{{"edtStepPassword", "Secret"}, {"edtConfirmStepPassword", "secret"}, {"edtRetries", "3"}}},
         "The passwords do not match.  Ensure the password and confirmation passwords are indentical.",
         "Mismatch Passwords",
         Info,
         "edtStepPassword"},
        {49,
         {{{"edtStepPassword", "s"}, {"edtConfirmStepPassword", "s"}}},
         "You have not specified a number of retry attempts to allow.",
         "Missing Retries",
         Info,
         "edtRetries"},
        {49, {{{"edtStepPassword", "s"}, {"edtConfirmStepPassword", "s"}, {"edtRetries", "3"}}}, nullptr},
        {51, {}, "You must specify a window to watch for disappearance.", CantInsert},
        {51,
         {{{"cboDisappearWindows", "w"}}, {}, {{"cboWindowStillThere", 0}}},
         "You must specify a task to start.",
         CantInsert},
        {51,
         {{{"cboDisappearWindows", "w"}}, {"chkDisappearCheck"}},
         "You must specify how long to wait for.",
         CantInsert,
         Info,
         "edtDisappearWait"},
        {51,
         {{{"cboDisappearWindows", "w"}, {"edtDisappearWait", "5"}}, {"chkDisappearCheck"}},
         "You must specify units.",
         CantInsert,
         Info,
         "cboDisappearUnits"},
        {51,
         {{{"cboDisappearWindows", "w"}, {"edtDisappearWait", "5"}, {"cboDisappearUnits", "seconds"}},
          {"chkDisappearCheck"}},
         "You must specify a checking interval.",
         CantInsert,
         Info,
         "edtDisappearInterval"},
        {51, {{{"cboDisappearWindows", "w"}}}, nullptr}, // without waiting the times are not needed
        {54, {}, "You must specify the full path of the service's executable.", CantAdd},
        {54, {{{"edtServiceExecutable", "e"}}}, "You must specify a display name for the service.", CantAdd},
        {54,
         {{{"edtServiceExecutable", "e"}, {"edtServiceDisplayName", "d"}}},
         "You must specify an error control level for the service.",
         CantAdd},
        {54,
         {{{"edtServiceExecutable", "e"}, {"edtServiceDisplayName", "d"}, {"cboServiceError", "Normal Error"}}},
         "You must specify a service type for the service.",
         CantAdd},
        {54,
         {{{"edtServiceExecutable", "e"},
           {"edtServiceDisplayName", "d"},
           {"cboServiceError", "Normal Error"},
           {"cboServiceType", "Shared process"}}},
         "You must specify a run type for the service.",
         CantAdd},
        {55, {}, "You must supply a service name before adding the step.", "Missing Service Name"},
        {59, {}, "You must supply a service name before adding the step.", "Missing Service Name"},
        {60, {}, "You must specify your name.", CantAdd},
        {60, {{{"edtSenderName", "n"}}}, "You must specify your e-mail address.", CantAdd},
        {60,
         {{{"edtSenderName", "n"}, {"edtSenderAddress", "a"}}},
         "You must specify at least one recipient for your message.",
         CantAdd},
        {61, {}, "You must specify a web address.", CantAdd},
        {62, {}, "You must specify a name for the variable you wish to create.", CantAdd},
        {63, {}, "You must specify a variable.", CantAdd},
        {64, {}, "You must specify a variable.", CantAdd},
        {65,
         {{}, {}, {{"rdgUpdateLocation", 1}}},
         "You must enter a network path to install the update from.",
         "Invalid Network Path"},
        {65, {{}, {}, {{"rdgUpdateLocation", 0}}}, nullptr},
        {66, {}, "You must specify a title for the input box.", CantAdd},
        {66, {{{"edtITVTitle", "t"}}}, "You must specify some descriptive text for the input box.", CantAdd},
        {66, {{{"edtITVTitle", "t"}, {"edtITVText", "x"}}}, "You must specify a variable.", CantAdd},
        {68, {}, "You must select a task to start.", "Missing Task Name"},
        {69, {}, "You must specify a recording file.", "Need a record file"},
        {70, pingWith({{"edtMachine", ""}}, {}),
         "You must enter a hostname or IP address for the machine you want to ping.", "Parameter Error"},
        {70, pingWith({{"edtPingTimeout", ""}}, {}),
         "You must enter a number of milliseconds to wait for the machine to respond.", "Parameter Error"},
        {70, pingWith({}, {{"cboPingAction", -1}}),
         "You must specify an action to take if the machine responds to the ping.", "Parameter Error"},
        {70, pingWith({{"cboPingTaskToStart", ""}}, {}), "You must specify a task to run if the machine responds.",
         "Parameter Error"},
        {70, pingWith({}, {{"cboNoPingAction", -1}}), "You must specify a task to run if machine does not respond.",
         "Parameter Error"},
        {70, pingWith({{"cboNoPingTaskToStart", ""}}, {}),
         "You must specify a task to run if machine does not respond.", "Parameter Error"},
        {70, pingWith({{"edtPingTimeout", "1.5s"}}, {}),
         "You must enter a number of milliseconds to wait for the machine to respond.", "Parameter Error"},
        {70, pingWith({{"cboNoPingTaskToStart", ""}}, {{"cboNoPingAction", 2}}), nullptr},
        {72, smtpWithout("edtSMTPServer"), "Please specify the mail server to use to deliver the message.",
         "No SMTP Server Specified", Excl},
        {72, smtpWithout("edtSMTPUsername"), "You must specify a return address for your message.", "No Return Address",
         Excl},
        {72, smtpWithout("edtSMTPTo"), "No To: address specified.  Please select a message recipient.", "No Recipient",
         Excl},
        {72, smtpWithout("memBody"),
         "You have not entered anything in the message.  Please enter something in the message body.",
         "No Message Body", Excl},
        {72, smtp, nullptr},
    };
}

// No row ticks chkDeployable, so passing a null task is enough and only the page's own checks run.
TEST(PageCheck, EveryCheckGivesItsMessage) {
    for (const CheckRow& row : CheckRows()) {
        PageValues page = MakePage(row.Fill);
        // Many rows share a type, so the trace carries the expected text too to tell failures
        // apart.
        SCOPED_TRACE("step type " + std::to_string(row.Type) + (row.Text ? std::string(": ") + row.Text : ""));
        const PageCheck check = AttachDeployable(row.Type, page, nullptr);
        EXPECT_EQ(check.Passed, row.Text == nullptr);
        // ASSERT ends the row here so Message is never dereferenced when it is absent.
        ASSERT_EQ(check.Message.has_value(), row.Text != nullptr);
        if (!row.Text)
            continue;
        EXPECT_EQ(check.Message->Text, row.Text);
        EXPECT_EQ(check.Message->Caption, row.Caption);
        EXPECT_EQ(check.Message->Icon, row.Icon);
        EXPECT_EQ(check.Message->Focus, row.Focus);
    }
}

// These type numbers are absent from CheckRows. An empty page for them fails with no message at
// all, which is different from a failed check.
TEST(PageCheck, TypesWithoutAPageNeverPass) {
    for (unsigned t : {2u, 11u, 29u, 31u, 37u, 39u, 48u, 53u, 71u, 73u}) {
        PageValues page;
        const PageCheck check = AttachDeployable(t, page, nullptr);
        EXPECT_FALSE(check.Passed) << t;
        EXPECT_FALSE(check.Message) << t;
    }
}

// Type 8 with keystrokes and an empty pause writes "50" into the page and passes. "0" is kept, so
// only an empty pause takes the default.
TEST(PageCheck, SendFillsAnEmptyPauseAndPasses) {
    PageValues page = MakePage({{{"edtKeystrokes", "abc"}, {"edtPause", ""}}});
    EXPECT_TRUE(AttachDeployable(8, page, nullptr).Passed);
    EXPECT_EQ(page.Text("edtPause"), "50");
    page.SetText("edtPause", "0");
    EXPECT_TRUE(AttachDeployable(8, page, nullptr).Passed);
    EXPECT_EQ(page.Text("edtPause"), "0");
}

// Type 20 with an empty remote file copies the local path into it. That first call neither passes
// nor gives a message, so the user sees the filled field and a second OK passes.
TEST(PageCheck, AnEmptyFtpRemoteFileTakesTheLocalOneAndTheSecondOkPasses) {
    PageValues page = MakePage({{{"edtFTPHost", "h"},
                                 {"edtFTPUsername", "u"},
                                 {"edtFTPPort", "21"},
                                 {"edtLocal", "C:\\up.txt"},
                                 {"edtRemote", ""}}});
    const PageCheck first = AttachDeployable(20, page, nullptr);
    EXPECT_FALSE(first.Passed);
    EXPECT_FALSE(first.Message);
    EXPECT_EQ(page.Text("edtRemote"), "C:\\up.txt");
    EXPECT_TRUE(AttachDeployable(20, page, nullptr).Passed);
}

// The deployable section, ticked: the page's own checks are skipped.
class Deployables : public ::testing::Test {
protected:
    // Adds a deployable straight to the task, bypassing the page, to set up existing names.
    ZVDeployable& Add(const std::string& name, const std::string& local, const std::string& remote) {
        ZVDeployable* d = task_.AddDeployable();
        d->Name = name;
        d->LocalPath = local;
        d->RemotePath = remote;
        return *d;
    }
    // Builds a page with the deployable section ticked and an empty command line. Type 0 would
    // refuse that empty line, so a pass shows the page's own checks were skipped.
    PageValues Ticked(const std::string& name, const std::string& local, const std::string& remote) {
        PageValues page = MakePage(
            {{{"cboDepName", name}, {"edtLocalPath", local}, {"edtRemotePath", remote}, {"edtCommandLine", ""}},
             {"chkDeployable"}});
        return page;
    }
    ZVTask task_;
};

// A name not yet in the task adds one deployable with the page's paths and puts its reference into
// type 0's file field.
TEST_F(Deployables, ANewNameIsAddedAndTheFileFieldNamesIt) {
    PageValues page = Ticked("TOOL", "C:\\tool.exe", "%ZVDIR%\\tool.exe");
    const PageCheck check = AttachDeployable(0, page, &task_); // empty command line: not checked
    EXPECT_TRUE(check.Passed);
    EXPECT_FALSE(check.Message);
    EXPECT_EQ(page.Text("edtCommandLine"), "||TOOL||");
    ASSERT_EQ(task_.Deployables.size(), 1u);
    EXPECT_EQ(task_.Deployables[0]->Name, "TOOL");
    EXPECT_EQ(task_.Deployables[0]->LocalPath, "C:\\tool.exe");
    EXPECT_EQ(task_.Deployables[0]->RemotePath, "%ZVDIR%\\tool.exe");
}

// An existing name keeps its place and count and gets the page's paths; type 69's reference goes
// to edtRFilename.
TEST_F(Deployables, AnExistingNameChangesOnlyItsPaths) {
    Add("DEP1", "old", "old");
    Add("DEP2", "x", "y");
    PageValues page = Ticked("DEP1", "new local", "new remote");
    EXPECT_TRUE(AttachDeployable(69, page, &task_).Passed);
    ASSERT_EQ(task_.Deployables.size(), 2u);
    EXPECT_EQ(task_.Deployables[0]->LocalPath, "new local");
    EXPECT_EQ(task_.Deployables[0]->RemotePath, "new remote");
    EXPECT_EQ(page.Text("edtRFilename"), "||DEP1||");
    // The name is compared exactly: "dep1" is another deployable.
    page = Ticked("dep1", "l", "r");
    EXPECT_TRUE(AttachDeployable(4, page, &task_).Passed);
    EXPECT_EQ(task_.Deployables.size(), 3u);
    EXPECT_EQ(page.Text("edtSound"), "||dep1||");
}

// Types 0, 12 and 13 share edtCommandLine. Every iteration reuses the name "D", so the task ends
// with one deployable updated in place. Type 22 passes but has no file field here, so
// edtSourceFile keeps "a".
TEST_F(Deployables, EachFileFieldTakesTheReferenceAndOtherTypesWriteNone) {
    const std::pair<unsigned, const char*> fields[] = {{0, "edtCommandLine"},  {12, "edtCommandLine"},
                                                       {13, "edtCommandLine"}, {3, "edtBASIC"},
                                                       {4, "edtSound"},        {69, "edtRFilename"}};
    for (const auto& [type, field] : fields) {
        PageValues page = Ticked("D", "l", "r");
        EXPECT_TRUE(AttachDeployable(type, page, &task_).Passed);
        EXPECT_EQ(page.Text(field), "||D||") << type;
    }
    PageValues page = Ticked("D", "l", "r");
    page.SetText("edtSourceFile", "a");
    EXPECT_TRUE(AttachDeployable(22, page, &task_).Passed);
    EXPECT_EQ(page.Text("edtSourceFile"), "a");
    EXPECT_EQ(task_.Deployables.size(), 1u);
}

// Names are checked before paths, and a name may not hold "|" or a double quote. Each refusal
// leaves the command line as it was and adds nothing to the task.
TEST_F(Deployables, MissingOrUnusableValuesAreRefusedAndChangeNothing) {
    struct Case {
        std::string Name, Local, Remote;
        const char *Text, *Caption;
    } cases[] = {
        {"", "l", "r", "You must specify a name for the deployable.", "Missing name"},
        {"D", "", "r", "You must specify both a local and remote path for the deployable.", "Missing paths"},
        {"D", "l", "", "You must specify both a local and remote path for the deployable.", "Missing paths"},
        {"A||B", "l", "r", "A deployable name cannot contain \"|\" or a double quote.", "Invalid name"},
        {"A\"B", "l", "r", "A deployable name cannot contain \"|\" or a double quote.", "Invalid name"},
    };
    for (const Case& c : cases) {
        PageValues page = Ticked(c.Name, c.Local, c.Remote);
        page.SetText("edtCommandLine", "C:\\keep.exe");
        const PageCheck check = AttachDeployable(0, page, &task_);
        EXPECT_FALSE(check.Passed) << c.Text;
        ASSERT_TRUE(check.Message);
        EXPECT_EQ(check.Message->Text, c.Text);
        EXPECT_EQ(check.Message->Caption, c.Caption);
        EXPECT_EQ(page.Text("edtCommandLine"), "C:\\keep.exe");
    }
    EXPECT_TRUE(task_.Deployables.empty());
}

// With the section ticked but no task, the step is refused with an exclamation message and no
// reference is written.
TEST_F(Deployables, WithoutATaskToHoldItTheStepIsRefusedWithoutAReference) {
    PageValues page = Ticked("D", "l", "r");
    page.SetText("edtCommandLine", "C:\\keep.exe");
    const PageCheck check = AttachDeployable(0, page, nullptr);
    EXPECT_FALSE(check.Passed);
    ASSERT_TRUE(check.Message);
    EXPECT_EQ(check.Message->Text,
              "Could not add deployable to task.  Please make sure you have enough system resources available.");
    EXPECT_EQ(check.Message->Caption, "Cannot Add Deployable");
    EXPECT_EQ(check.Message->Icon, MessageIcon::Exclamation);
    EXPECT_EQ(page.Text("edtCommandLine"), "C:\\keep.exe");
}

// The proposal is "DEP" plus the smallest number from 1 not taken, compared exactly. With DEP1,
// DEP3 and dep2 present the answer is DEP2; once DEP2 is added it is DEP4.
TEST_F(Deployables, TheProposedNameIsTheFirstFreeOne) {
    EXPECT_EQ(ProposeDeployableName(task_), "DEP1");
    Add("DEP1", "a", "b");
    Add("DEP3", "a", "b");
    Add("dep2", "a", "b");
    EXPECT_EQ(ProposeDeployableName(task_), "DEP2");
    Add("DEP2", "a", "b");
    EXPECT_EQ(ProposeDeployableName(task_), "DEP4");
}

} // namespace
} // namespace zv
