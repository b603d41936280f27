/*
 * Tests the reading of a saved step line back into edits for its page. The keyword and parameter
 * parsing is checked piece by piece: quoted fields, the marker byte and integer conversion. Every
 * step type with a page is then checked by a round trip through BuildStepLine, which must
 * reproduce the line exactly. Other tests cover what a reading carries besides its control
 * changes: caption, panel, lists to fill, messages, the mail body file, the deployable name,
 * handlers to run and a cursor timer. They also cover the three outcomes (Open, NoParameters,
 * Error) and the defaults that guarded groups fall back to on bad input.
 */
#include "stepeditor/linereader.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "stepeditor/steptypes.h"
#include "stepeditor/stepwriter.h"
#include "taskmodel/password.h"

namespace zv {
namespace {

// The marker byte that saved lines use instead of a double quote inside quoted fields and instead
// of CRLF in keystroke text, as DecodeQuotes and DecodeLineBreaks show.
#define DQ "\x02"

// Builds a password field as it appears in a line: encoded, quotes escaped, then wrapped in
// quotes, so that the round trip reproduces the field byte for byte.
std::string Pw(std::string_view plain) {
    return "\"" + EscapeQuotes(EncodePassword(plain)) + "\"";
}

// Reads the line onto a page that already holds `before`, then writes it again.
std::string ReadAndWrite(const std::string& line, PageValues page = {}) {
    const StepReading r = ReadStepLine(line);
    EXPECT_EQ(r.Result, StepReading::Outcome::Open) << line << " " << r.ErrorText;
    ApplyStepChanges(page, r.Changes);
    // BuildStepLine asks for the mail body file name through the callback; lines without one give
    // it "".
    return BuildStepLine(r.StepType, page, [&] { return r.MailFileName.value_or(""); });
}

// Scans every change, so the last change recorded for that control and kind is returned; nullptr
// means the reading never set that property.
const ControlChange* LastChange(const StepReading& r, std::string_view control, ControlChange::Kind kind) {
    const ControlChange* found = nullptr;
    for (const ControlChange& c : r.Changes)
        if (c.Control == control && c.What == kind)
            found = &c;
    return found;
}

TEST(LineReader, KeywordParamsAndDecoding) {
    EXPECT_EQ(GetStepKeyword("FOCUS: \"x\""), "FOCUS");
    EXPECT_EQ(GetStepKeyword("no colon"), "");
    // The parameters are what follows the keyword's colon and one space; with nothing after the
    // colon they are "".
    EXPECT_EQ(GetStepParams("FOCUS: \"x\"", "FOCUS"), "\"x\"");
    EXPECT_EQ(GetStepParams("FOCUS:", "FOCUS"), "");
    EXPECT_EQ(DecodeQuotes("a" DQ "b" DQ), "a\"b\"");
    EXPECT_EQ(DecodeLineBreaks("a" DQ "b"), "a\r\nb");

    struct Case {
        std::string Rest, Value, After;
    } cases[] = {
        {"", "0", ""},
        {"0", "0", "0"},
        {"\"a,b\",c", "a,b", "c"},
        {"a,\"b\",c", "a", "\"b\",c"},
        {"\"a,b\"", "a,b", ""}, // a quoted last field keeps its comma
        {"a,b", "a", "b"},
        {"\"x" DQ "y\"", "x\"y", ""},
        {"plain", "plain", ""},
    };
    for (const Case& c : cases) {
        std::string rest = c.Rest;
        EXPECT_EQ(NextParam(rest), c.Value) << c.Rest;
        EXPECT_EQ(rest, c.After) << c.Rest;
    }
    EXPECT_EQ(StepValueToInt("-12"), -12);
    EXPECT_EQ(StepValueToInt("+3"), 3);
    // Conversion is strict: no empty string, junk after the digits, lone sign, leading space or
    // value that overflows int; each of these throws StepConversionError.
    for (const char* bad : {"", "x", "1x", "-", "99999999999", " 1"})
        EXPECT_THROW(StepValueToInt(bad), StepConversionError) << bad;
}

// Every step type with a page, as the writer writes it: reading it back and writing it again gives the
// identical line.
TEST(LineReader, WriteReadWriteGivesTheSameLineForEveryType) {
    // One line per page type, including two variants of SOUND, WAIT and STARTTASK. Password fields
    // are built with Pw, and DQ embeds quotes and line breaks where the line format needs them.
    const std::vector<std::string> lines = {
        "START: \"c:\\app.exe\",\"-a,b " DQ "q" DQ "\",2,\"c:\\work\",1,0",
        "DDE: \"srv\",\"topic\",\"item\",1",
        "SCRIPT: \"c:\\s,1" DQ ".bas\"",
        "SOUND: \"ding.wav\",1",
        "SOUND: \"\",2",
        "PAUSE: 5 seconds",
        "FOCUS: \"Calculator\",1,0,0",
        "MAXIMIZE: \"A, b\",0,0,0",
        "MINIMIZE: \"x\",1,0,0",
        "RESTORE: \"x\",1,0,0",
        "CLOSEWIND: \"x\",1,0,0",
        "HIDE: \"x\",1,0,0",
        "UNHIDE: \"x\",0,0,0",
        "OS: Login,\"user\"," + Pw("se,cr\"et") + ",\"DOM\"",
        "SEND: 1,\"250\",ab,c\"d\"" DQ "next",
        "WAIT: \"Calc\",10,1,5,0,\"Other task\",1,0",
        "WAIT: \"Calc\",10,0,5,2,\"\",0,1",
        "INTERNET: \"Office\",1",
        "OPEN: \"c:\\doc,1.txt\"",
        "PRINT: \"c:\\doc.txt\"",
        "MESSAGE: \"Hello, world\",1",
        "REMINDER: \"Call " DQ "Bob" DQ "\",15",
        "POP: \"mail\",\"me\"," + Pw("pw") + ",1,2",
        "COPY: \"a,b.txt\",\"c.txt\"",
        "RENAME: \"a\",\"b\"",
        "MOVE: \"a\",\"b\"",
        "FTPUPLOAD: \"host\",\"me\"," + Pw("pw") + ",21,\"l\",\"r\",\"log\",1",
        "FTPDOWNLOAD: \"host\",\"me\"," + Pw("") + ",21,\"l\",\"r\",\"log\",0",
        "DELETE: \"a\"",
        "MAKEDIR: \"a\"",
        "REMDIR: \"a\"",
        "FTPRENAME: \"a\",\"b\"",
        "FTPDELETE: \"a\"",
        "FTPMAKEDIR: \"a\"",
        "FTPREMDIR: \"a\"",
        "FTPLOGIN: \"host\",\"me\"," + Pw("pw") + ",21,\"log\",1,1",
        "FTPUPLOADEX: \"a\",\"b\",1",
        "FTPDNLOADEX: \"a\",\"b\",0",
        "FTPCD: \"/pub\"",
        "CD: \"c:\\\"",
        "REM: a, \"comment\" here",
        "ENDLOOP: 3",
        "FINDTEXT: \"Window\",1,0,0,\"text\",1",
        "LOGIN: \"me\"," + Pw("pw") + ",\"DOM\",1,0,1,0,1",
        "PASSWORD: \"Enter it\"," + Pw("pw") + ",3",
        "PROMPT: \"Go on?\",1,0,1,0,\"Next task\"",
        "DISAPPEAR: 1,\"10\",1,5,\"Calc\",1,0,\"Task\",1",
        "MOVEMOUSE: 100,200",
        "INSTSERVICE: \"c:\\svc.exe\",\"Svc\",\"me\"," + Pw("pw") + ",1,2,0,1",
        "REMSERVICE: \"Svc\",1",
        "STRTSERVICE: \"Svc\"",
        "PAUSSERVICE: \"Svc\"",
        "STOPSERVICE: \"Svc\"",
        "CONTSERVICE: \"Svc\"",
        "MAPISEND: \"Me\",\"me@x\",\"you@x\",\"a.txt\"",
        "WEBSITE: \"http://x/\"",
        "CREATEVAR: \"V\",\"a, " DQ "b" DQ "\"",
        "SETVAR: \"V\",\"a,b\"",
        "SENDVAR: \"V\"",
        "RUPDATE: 1,\"ftp\",\"net\",0,1",
        "INPUTTOVAR: \"T\",\"Text\",\"V\",2",
        "PASTEKEYS: \"\",line one, \"x\"" DQ "line two",
        "STARTTASK: 1,1,\"Other\"",
        "STARTTASK: 0,0,\"Other\"",
        "RECORDEX: \"rec.zvr\",0",
        "PING: \"host\",1500,\"V\",0,\"T1\",1,\"\"",
        "SMTPEX: \"smtp\",\"me\",\"you\",\"cc\",\"Subject, " DQ "x" DQ "\",\"body1.txt\",\"a.txt\"",
    };
    std::vector<unsigned> seen;
    for (const std::string& line : lines) {
        // The page starts empty for each line, so every field that is written must come from the
        // reading itself.
        EXPECT_EQ(ReadAndWrite(line), line);
        seen.push_back(ReadStepLine(line).StepType);
    }
    // Coverage guard: each type up to LastStepType that has a page must appear among the lines
    // above, so a new page type fails this test until a line for it is added.
    for (unsigned t = 0; t <= LastStepType; ++t) {
        if (StepTypeHasPage(t)) {
            EXPECT_NE(std::find(seen.begin(), seen.end(), t), seen.end()) << "type " << t << " not covered";
        }
    }
}

TEST(LineReader, CaptionPanelAndTitles) {
    const StepReading r = ReadStepLine("FOCUS: \"Calculator\",1,0,0");
    // FOCUS is step type 6. Its second field 1 checks chkFocusExact, and the quoted window title
    // fills the cboWindows text.
    EXPECT_EQ(r.StepType, 6u);
    EXPECT_EQ(r.Caption, "Focus a Window");
    EXPECT_EQ(r.Panel, "pnlFocus");
    PageValues page;
    ApplyStepChanges(page, r.Changes);
    EXPECT_EQ(page.Text("cboWindows"), "Calculator");
    EXPECT_TRUE(page.Checked("chkFocusExact"));

    const StepReading open = ReadStepLine("OPEN: \"a.txt\"");
    PageValues p2;
    ApplyStepChanges(p2, open.Changes);
    // OPEN shares the execute page and relabels its title and field label through text changes on
    // those labels.
    EXPECT_EQ(p2.Text("lblExecuteTitle"), "Open A Document");
    EXPECT_EQ(p2.Text("lblExecute3"), "&Document:");
    // Some types, such as REMINDER here, set no caption.
    EXPECT_EQ(ReadStepLine("REMINDER: \"x\",1").Caption, "");

    const StepReading svc = ReadStepLine("PAUSSERVICE: \"Svc\"");
    PageValues p3;
    ApplyStepChanges(p3, svc.Changes);
    EXPECT_EQ(p3.Text("lblServiceName"), "&Service To Pause:");
    // The service page asks for one list fill from the Services source, besides relabelling its
    // name field for the pause action.
    ASSERT_EQ(svc.Lists.size(), 1u);
    EXPECT_EQ(svc.Lists[0].Source, StepList::Services);
}

TEST(LineReader, StepsWithoutParametersAndUnknownKeywordsOpenNothing) {
    for (std::string_view line : fixedlines::All)
        EXPECT_EQ(ReadStepLine(line).Result, StepReading::Outcome::NoParameters) << line;
    // Keywords match case-sensitively: an upper-case keyword without a page, text without a colon
    // and a lower-case keyword all give NoParameters.
    for (const char* line : {"CHECKMAIL: \"x\"", "FTPLISTDIR: \"x\"", "no keyword", "start: \"lower case\""})
        EXPECT_EQ(ReadStepLine(line).Result, StepReading::Outcome::NoParameters) << line;
    // A log-on whose user is called Logout is still a log-on.
    const StepReading login = ReadStepLine("OS: Login,\"Logout\"," + Pw("x") + ",\"D\"");
    // The Login/Logout choice comes from the first field, not from a search of the whole line, so
    // a user named Logout still opens the log-on page.
    EXPECT_EQ(login.Result, StepReading::Outcome::Open);
    EXPECT_EQ(login.Panel, "pnlSystem");
}

TEST(LineReader, ShorterOlderLines) {
    PageValues page;
    page.SetChecked("chkWaitForComplete", true);
    page.SetChecked("chkWaitMatchSubstring", true);
    page.SetChecked("chkEnumAllWindows", true);
    PageValues start = page;
    // A four-field START line stops before the wait flag, so the existing check on
    // chkWaitForComplete is left untouched.
    ApplyStepChanges(start, ReadStepLine("START: \"a.exe\",\"\",0,\"c:\\w\"").Changes);
    EXPECT_TRUE(start.Checked("chkWaitForComplete")); // not in the line: kept
    EXPECT_EQ(start.Text("edtDefaultDir"), "c:\\w");
    ApplyStepChanges(start, ReadStepLine("START: \"a.exe\",\"\",0,0,1,1").Changes);
    // In the six-field form the fourth field "0" means no folder, so the default folder text is
    // cleared.
    EXPECT_EQ(start.Text("edtDefaultDir"), ""); // "0" is no folder

    PageValues wait = page;
    // This shorter WAIT line leaves the substring box as it was but sets the enumerate box to
    // false, and sets the units text from field 5.
    ApplyStepChanges(wait, ReadStepLine("WAIT: \"Calc\",10,0,5,1,\"\"").Changes);
    EXPECT_TRUE(wait.Checked("chkWaitMatchSubstring"));
    EXPECT_FALSE(wait.Checked("chkEnumAllWindows"));
    EXPECT_EQ(wait.Text("cboUnits"), "seconds");

    // A missing field reads as "0".
    PageValues dde;
    // Only the server is given; the topic reads the "0" of an exhausted parameter string instead
    // of an empty text.
    ApplyStepChanges(dde, ReadStepLine("DDE: \"srv\"").Changes);
    EXPECT_EQ(dde.Text("edtDDETopic"), "0");
}

TEST(LineReader, CommasQuotesAndLineBreaks) {
    PageValues page;
    ApplyStepChanges(page, ReadStepLine("MAPISEND: \"a\",\"b\",\"c\",x,y").Changes);
    // The attachments field is unquoted, so it ends at its comma and "y" is dropped.
    EXPECT_EQ(page.Text("edtAttachments"), "x"); // an unquoted last field splits at its comma
    PageValues send;
    ApplyStepChanges(send, ReadStepLine("SEND: 0,\"\",a,\"b\"" DQ "c").Changes);
    // The keystroke text is the unquoted rest of the line: its commas and quotes are kept, and DQ
    // becomes CRLF.
    EXPECT_EQ(send.Text("edtKeystrokes"), "a,\"b\"\r\nc");
    // The pause field holds "" with the first field 0, and the reading disables edtPause.
    EXPECT_FALSE(send.Find("edtPause")->Enabled);
}

TEST(LineReader, ConversionErrorsOutsideGroupsOpenNothing) {
    // A non-integer in a numeric field outside any guarded group makes the whole reading an Error
    // whose text names the invalid integer value.
    for (const char* line : {"DDE: \"a\",\"b\",\"c\",x", "START: \"a\",\"\",max,\"\"", "SEND: y,\"\",abc",
                             "WAIT: \"w\",1,0,1,x,\"\"", "FTPUPLOADEX: \"a\",\"b\",z"}) {
        const StepReading r = ReadStepLine(line);
        EXPECT_EQ(r.Result, StepReading::Outcome::Error) << line;
        EXPECT_NE(r.ErrorText.find("is not a valid integer value"), std::string::npos);
    }
}

// Fields in a guarded group that fail to convert do not fail the reading: the step still opens and
// the group's controls take defaults, with or without one message box.
TEST(LineReader, GuardedGroupsRunTheirFailureAction) {
    struct Case {
        std::string Line;
        std::string Message; // "" when the group shows none
        std::vector<std::pair<std::string, bool>> Boxes;
        std::vector<std::pair<std::string, int>> Indexes = {};
    } cases[] = {
        {"LOGIN: \"me\"," + Pw("p") + ",\"D\",1,x,1,1,1",
         "Zentrova has detected a syntax error on this step.  Defaults will be used.",
         {{"chkNewDesktop", false}, {"chkLaunchExplorer", false}, {"chkLockKeyboard", false}}},
        {"PROMPT: \"?\",1,x,1,1,\"T\"",
         "Zentrova has deteced a syntax error at this step.  Defaults will be used.",
         {{"chkPromptFailOnCancel", false}},
         {{"rdoPromptType", 0}, {"rdoPromptOnOK", 2}}},
        {"DISAPPEAR: 1,\"10\",x", "Cannot edit step.  Syntax error in step.", {{"chkDisappearCheck", true}}},
        {"INSTSERVICE: \"e\",\"n\",\"u\"," + Pw("p") + ",1,x,0,1",
         "There is a syntax error at this step.  Zentrova cannot read the service options.  Defaults will be used.",
         {},
         {{"cboServiceError", 1}}},
        {"REMSERVICE: \"Svc\",x", "Syntax error in step.  Cannot read the 'Attempt to stop service' flag.", {}},
        {"FOCUS: \"w\",x,0,0", "", {{"chkFocusExact", false}}},
        {"FINDTEXT: \"w\",1,0,0,\"t\",x", "", {{"chkFindTextExact", false}}},
        {"RUPDATE: x,\"f\",\"n\",0,y",
         "",
         {{"chkShowProgress", true}, {"chkForceReboot", true}},
         {{"rdgUpdateLocation", 0}}},
        {"RECORDEX: \"r.zvr\",x", "", {{"chkWaitUntilDone", true}}},
        {"FTPLOGIN: \"h\",\"u\"," + Pw("p") + ",21,\"l\",1,x",
         "",
         {{"chkUsePassive", false}, {"chkFTPLogOverwrite", true}}},
        {"PING: \"h\",1500,\"V\",x,\"T\"", "", {}, {{"cboPingAction", 0}, {"cboPingTaskToStart", -1}}},
        {"PING: \"h\",1500,\"V\",2,\"T\",x,\"U\"",
         "",
         {},
         {{"cboPingAction", 2}, {"cboNoPingAction", 0}, {"cboNoPingTaskToStart", -1}}},
    };
    // Each case has its own page, with some boxes checked in advance, so an expected false proves
    // that the group's default overwrote the box.
    for (const Case& c : cases) {
        const StepReading r = ReadStepLine(c.Line);
        EXPECT_EQ(r.Result, StepReading::Outcome::Open) << c.Line;
        if (c.Message.empty()) {
            EXPECT_TRUE(r.Messages.empty()) << c.Line;
        } else {
            ASSERT_EQ(r.Messages.size(), 1u) << c.Line;
            EXPECT_EQ(r.Messages[0].Text, c.Message);
            EXPECT_EQ(r.Messages[0].Caption, "Syntax Error");
        }
        PageValues page;
        page.SetChecked("chkNewDesktop", true);
        page.SetChecked("chkFocusExact", true);
        page.SetChecked("chkFindTextExact", true);
        page.SetChecked("chkUsePassive", true);
        ApplyStepChanges(page, r.Changes);
        for (const auto& [box, on] : c.Boxes)
            EXPECT_EQ(page.Checked(box), on) << c.Line << " " << box;
        for (const auto& [list, index] : c.Indexes)
            EXPECT_EQ(page.ItemIndex(list), index) << c.Line << " " << list;
    }
}

TEST(LineReader, OlderKeywordsDeployablesMailAndHandlers) {
    // RECORD opens the recording page and is written anew as RECORDEX, keeping the box's state.
    PageValues page;
    page.SetChecked("chkWaitUntilDone", true);
    // The box checked on the page supplies the RECORDEX flag, so the old RECORD line comes back
    // with ",1".
    EXPECT_EQ(ReadAndWrite("RECORD: \"r.zvr\"", page), "RECORDEX: \"r.zvr\",1");
    const StepReading smtp = ReadStepLine("SMTP: \"s\",\"u\",\"t\",\"c\",\"subj\",\"body.txt\"");
    EXPECT_EQ(smtp.MailFileName, "body.txt");
    EXPECT_FALSE(smtp.MailBodyEx);
    // The older SMTP line has no attachments field, so no text change for it is recorded at all.
    EXPECT_EQ(LastChange(smtp, "edtSMTPAttachments", ControlChange::Kind::Text), nullptr);
    EXPECT_TRUE(ReadStepLine("SMTPEX: \"s\",\"u\",\"t\",\"c\",\"subj\",\"b.txt\",\"a\"").MailBodyEx);

    // A deployable is named between "||" pairs at the start of the path field of START and SCRIPT;
    // COPY paths are not checked for one.
    EXPECT_EQ(ReadStepLine("START: \"||Tool||c:\\x.exe\",\"\",0,\"\"").DeployableName, "Tool");
    EXPECT_EQ(ReadStepLine("SCRIPT: \"||Lib||\"").DeployableName, "Lib");
    EXPECT_FALSE(ReadStepLine("COPY: \"||a||\",\"b\"").DeployableName.has_value());
    // DeployableNameOf returns the text after the "||" marker, here "open".
    EXPECT_EQ(DeployableNameOf("x||open"), "open");

    EXPECT_TRUE(ReadStepLine("MOVEMOUSE: 1,2").StartCursorTimer);
    // Readings can list page handlers to run after the changes: here one for each of the two PING
    // action lists.
    EXPECT_EQ(ReadStepLine("PING: \"h\",1,\"\",2,\"\",1,\"\"").Handlers,
              (std::vector<std::string>{"cboPingActionChange", "cboNoPingActionChange"}));
    const StepReading prompt = ReadStepLine("PROMPT: \"?\",0,1,0,0,\"T\"");
    // With the second PROMPT field 0, no item is picked in the start-task list.
    EXPECT_EQ(LastChange(prompt, "cboPromptStartTask", ControlChange::Kind::Pick), nullptr);
}

} // namespace
} // namespace zv
