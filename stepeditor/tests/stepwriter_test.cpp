/*
 * Checks the step-type table and BuildStepLine, which turns a filled dialog page into one step
 * line, against the interpreter that reads that line later. MakePage builds a page from a PageFill
 * of control texts, ticked controls and chosen indexes. Each WriterRow gives the exact line
 * expected and the values that ReadAsInterpreter must recover, using the interpreter's own field
 * cutter and decoders. The table test also demands a row for each type that has a page, so a new
 * page type needs a row here.
 */
#include "stepeditor/stepwriter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "interpreter/stepexpand.h"
#include "interpreter/steptable.h"
#include "stepeditor/steptypes.h"
#include "stepeditor/tests/pagefill.h"
#include "taskmodel/password.h"
#include "taskmodel/stepparams.h"

namespace zv {
namespace {

using test::MakePage;
using test::PageFill;

// 0x02 is what a double quote becomes inside a quoted field, and what a CRLF pair becomes in
// escaped text, as the escaping test below shows.
#define DQ "\x02"
// "pw" and "p\"w" as a P field writes them: "~", 0x08, the hexadecimal pairs, "0", 0x08, "0", quoted.
#define PW                                                                                                             \
    "\"~\x08"                                                                                                          \
    "7077"                                                                                                             \
    "0\x08"                                                                                                            \
    "0\""
#define PQW                                                                                                            \
    "\"~\x08"                                                                                                          \
    "702277"                                                                                                           \
    "0\x08"                                                                                                            \
    "0\""

// The types listed first have neither page nor keyword, including 1000, which lies past the table.
// Counting over 0 to LastStepType finds 64 types with a page, each with a keyword. Types 11 and 37
// have a help topic but no page.
TEST(StepTypes, KeywordsPagesFieldsAndTopics) {
    for (unsigned t : {2u, 11u, 29u, 31u, 37u, 39u, 48u, 53u, 71u, 73u, 1000u}) {
        EXPECT_FALSE(StepTypeHasPage(t)) << t;
        EXPECT_EQ(StepKeyword(t), "") << t;
    }
    unsigned pages = 0;
    for (unsigned t = 0; t <= LastStepType; ++t)
        if (StepTypeHasPage(t)) {
            ++pages;
            EXPECT_NE(StepKeyword(t), "") << t;
        }
    EXPECT_EQ(pages, 64u);
    struct Row {
        unsigned Type;
        const char *Keyword, *Page, *FileField, *Topic;
    } rows[] = {
        {0, "START", "pnlExecute", "edtCommandLine", "Starting_an_Application"},
        {3, "SCRIPT", "pnlBASIC", "edtBASIC", "Run_a_Basic_Script_Action"},
        {4, "SOUND", "pnlSound", "edtSound", "Playing_a_Sound"},
        {7, "OS", "pnlSystem", "", ""},
        {11, "", "", "", "Record_Events"},
        {13, "PRINT", "pnlExecute", "edtCommandLine", "Print_a_Document_Action"},
        {16, "POP", "pnlcheckMail", "", "Check_for_Mail_Action"},
        {20, "FTPUPLOAD", "pnlFTPUpload", "", ""},
        {21, "FTPDOWNLOAD", "pnlFTPUpload", "", "FTP_Receive"},
        {37, "", "", "", "Loop_Flow_Control_Action"},
        {52, "MOVEMOUSE", "pnlMouse", "", "Mouse_Mouse_To_Location_Action"},
        {63, "SETVAR", "pnlCreateVariable", "", "Variables"},
        {64, "SENDVAR", "pnlCreateVariable", "", ""},
        {69, "RECORDEX", "pnlRecord", "edtRFilename", "Record_Events"},
        {72, "SMTPEX", "pnlSMTP", "", ""},
    };
    for (const Row& r : rows) {
        EXPECT_EQ(StepKeyword(r.Type), r.Keyword) << r.Type;
        EXPECT_EQ(PageOfStepType(r.Type), r.Page) << r.Type;
        EXPECT_EQ(FileFieldOfStepType(r.Type), r.FileField) << r.Type;
        EXPECT_EQ(HelpTopicOfStepType(r.Type), r.Topic) << r.Type;
    }
}

// EscapeQuotes replaces every double quote with 0x02 and leaves line breaks alone;
// EscapeLineBreaks replaces only a CR directly followed by an LF.
TEST(StepWriter, EscapingReplacesOnlyWhatItShould) {
    EXPECT_EQ(EscapeQuotes("say \"hi\", \r\n"), "say " DQ "hi" DQ ", \r\n");
    EXPECT_EQ(EscapeLineBreaks("a\r\nb\r\nc"), "a" DQ "b" DQ "c");
    // A lone CR or LF, and LF CR, are no pair; quotes stay.
    EXPECT_EQ(EscapeLineBreaks("a\rb\nc\n\r\"d\"\r"), "a\rb\nc\n\r\"d\"\r");
    // The first CR has no LF after it and stays; the CRLF after it becomes a single 0x02.
    EXPECT_EQ(EscapeLineBreaks("\r\r\n"), "\r" DQ);
}

// One step type's page, its exact line and what the interpreter reads back from the line.
struct WriterRow {
    // Passed to BuildStepLine, which must give exactly Line.
    unsigned Type;
    PageFill Fill;
    std::string Line;
    std::vector<std::string> Read;      // each field as read: unquoted, 0x02 decoded, passwords decoded
    std::vector<size_t> Passwords = {}; // which read fields are coded passwords
    bool RestIsText = false;            // the last read value is the rest of the line (SEND, PASTEKEYS)
    bool WholeIsText = false;           // the whole parameter text is one value (REM)
};

// The file name that the SMTP row's save callback returns, which the writer puts into the line as
// the body file.
const std::string MailName = "20261213103571.zvm";

std::vector<WriterRow> WriterRows() {
    // Window steps share one layout: the window name keeps its comma, its quotes become 0x02, and
    // three numbers follow.
    auto window = [](unsigned type, const char* keyword) {
        return WriterRow{type,
                         {{{"cboWindows", "Calc, \"1\""}}, {"chkFocusExact"}},
                         std::string(keyword) + ": \"Calc, " DQ "1" DQ "\",1,0,0",
                         {"Calc, \"1\"", "1", "0", "0"}};
    };
    // File steps share two quoted paths; the comma inside D:\b,c.txt stays in its field when read
    // back.
    auto fileIO = [](unsigned type, const char* keyword) {
        return WriterRow{type,
                         {{{"edtSourceFile", "C:\\a.txt"}, {"edtDestFile", "D:\\b,c.txt"}}},
                         std::string(keyword) + ": \"C:\\a.txt\",\"D:\\b,c.txt\"",
                         {"C:\\a.txt", "D:\\b,c.txt"}};
    };
    // One quoted text field. The expected line escapes the value just as the writer does, so this
    // checks the layout and the read-back, not the escaping.
    auto single = [](unsigned type, const char* keyword, const char* control, std::string value) {
        return WriterRow{
            type, {{{control, value}}}, std::string(keyword) + ": \"" + EscapeQuotes(value) + "\"", {value}};
    };
    // Both FTP transfer types write the password p"w coded, read back at index 2. The overwrite
    // box gives the final 1, and the empty log file is still an empty quoted field.
    auto ftp = [](unsigned type, const char* keyword) {
        return WriterRow{type,
                         {{{"edtFTPHost", "ftp.example"},
                           {"edtFTPUsername", "bob"},
                           {"edtFTPPassword", "p\"w"},
                           {"edtFTPPort", "21"},
                           {"edtLocal", "l.txt"},
                           {"edtRemote", "/r.txt"},
                           {"edtFTPLogFile", ""}},
                          {"chkOverwrite"}},
                         std::string(keyword) + ": \"ftp.example\",\"bob\"," PQW ",21,\"l.txt\",\"/r.txt\",\"\",1",
                         {"ftp.example", "bob", "p\"w", "21", "l.txt", "/r.txt", "", "1"},
                         {2}};
    };
    // For the start, pause, stop and continue types the stop-first box is ticked but writes
    // nothing; only REMSERVICE (55) writes it.
    auto service = [](unsigned type, const char* keyword) {
        return WriterRow{type,
                         {{{"cboServices", "Print Spooler"}}, {"chkStopServiceFirst"}},
                         std::string(keyword) + ": \"Print Spooler\"",
                         {"Print Spooler"}};
    };
    // SOUND writes 1 for playing with the wait box ticked, 0 without it, and 2 for stopping. PAUSE
    // writes the number and unit unquoted as one field. SEND writes the pause flag, the quoted
    // pause, then the keystrokes unquoted with CRLF as 0x02. WAIT writes 0 for units only for the
    // exact lowercase seconds. An index with nothing chosen is written as -1. STARTTASK writes 1,1
    // or 0,0 by its choice. SMTPEX puts the saved file name sixth.
    return {
        {0,
         {{{"edtCommandLine", "C:\\Tools\\calc.exe"}, {"edtParams", "-x \"y\""}, {"edtDefaultDir", ""}},
          {"chkWaitForComplete"},
          {{"cboWindowState", 1}}},
         "START: \"C:\\Tools\\calc.exe\",\"-x " DQ "y" DQ "\",1,\"\",1,0",
         {"C:\\Tools\\calc.exe", "-x \"y\"", "1", "", "1", "0"}},
        // Nothing typed at all: every text field is still there, empty and quoted.
        {0, {{{"edtCommandLine", "a.exe"}}}, "START: \"a.exe\",\"\",-1,\"\",0,0", {"a.exe", "", "-1", "", "0", "0"}},
        {1,
         {{{"edtDDEName", "Excel"}, {"edtDDETopic", "Sheet1"}, {"edtDDEItem", "R1C1"}}, {"rdoExecute"}},
         "DDE: \"Excel\",\"Sheet1\",\"R1C1\",1",
         {"Excel", "Sheet1", "R1C1", "1"}},
        single(3, "SCRIPT", "edtBASIC", "||DEP1||"),
        {4,
         {{{"edtSound", "ding.wav"}}, {"rdoPlaySound", "chkWaitForSound"}},
         "SOUND: \"ding.wav\",1",
         {"ding.wav", "1"}},
        {4, {{{"edtSound", "ding.wav"}}, {"rdoPlaySound"}}, "SOUND: \"ding.wav\",0", {"ding.wav", "0"}},
        // Stopping ignores the file and the wait box.
        {4, {{{"edtSound", "ding.wav"}}, {"rdoStopPlay", "chkWaitForSound"}}, "SOUND: \"\",2", {"", "2"}},
        {5, {{{"edtScalar", "15"}, {"cboDivision", "milliseconds"}}}, "PAUSE: 15 milliseconds", {"15 milliseconds"}},
        window(6, "FOCUS"),
        {7,
         {{{"edtUsername", "bob"}, {"edtPassword", "pw"}, {"edtDomain", "HOME"}}, {}, {{"rdgWin", 0}}},
         "OS: Login,\"bob\"," PW ",\"HOME\"",
         {"Login", "bob", "pw", "HOME"},
         {2}},
        {7, {{{"edtUsername", "bob"}}, {}, {{"rdgWin", 1}}}, "OS: Logout", {"Logout"}},
        {8,
         {{{"edtPause", "50"}, {"edtKeystrokes", "a,\"b\"\r\nc\r\n%{F4}"}}, {"chkInsertPause"}},
         "SEND: 1,\"50\",a,\"b\"" DQ "c" DQ "%{F4}",
         {"1", "50", "a,\"b\"\r\nc\r\n%{F4}"},
         {},
         true},
        {9,
         {{{"cboWaitWindow", "Setup"},
           {"edtHowLong", "30"},
           {"cboUnits", "minutes"},
           {"edtCheckInterval", "5"},
           {"cboTaskToStart", "Backup"}},
          {"chkWaitMatchSubstring"},
          {{"cboIfNoWindow", 0}}},
         "WAIT: \"Setup\",30,1,5,0,\"Backup\",1,0",
         {"Setup", "30", "1", "5", "0", "Backup", "1", "0"}},
        // Any action but starting a task leaves the task field empty; "Seconds" is not "seconds".
        {9,
         {{{"cboWaitWindow", "Setup"},
           {"edtHowLong", "30"},
           {"cboUnits", "seconds"},
           {"edtCheckInterval", "5"},
           {"cboTaskToStart", "Backup"}},
          {"chkEnumAllWindows"},
          {{"cboIfNoWindow", 1}}},
         "WAIT: \"Setup\",30,0,5,1,\"\",0,1",
         {"Setup", "30", "0", "5", "1", "", "0", "1"}},
        {9,
         {{{"cboWaitWindow", "Setup"}, {"edtHowLong", "3"}, {"cboUnits", "Seconds"}, {"edtCheckInterval", "5"}},
          {},
          {{"cboIfNoWindow", 2}}},
         "WAIT: \"Setup\",3,1,5,2,\"\",0,0",
         {"Setup", "3", "1", "5", "2", "", "0", "0"}},
        {10, {{{"cboDialups", "Work"}}, {"rdoConnect"}}, "INTERNET: \"Work\",1", {"Work", "1"}},
        single(12, "OPEN", "edtCommandLine", "C:\\a,b.txt"),
        single(13, "PRINT", "edtCommandLine", "C:\\report \"final\".doc"),
        {14,
         {{{"edtMessage", "Hi \"you\""}}, {"chkWaitForAck"}},
         "MESSAGE: \"Hi " DQ "you" DQ "\",1",
         {"Hi \"you\"", "1"}},
        {15, {{{"edtReminder", "Call"}, {"edtRewaitFor", "2"}}}, "REMINDER: \"Call\",2", {"Call", "2"}},
        {16,
         {{{"edtServer", "mail"}, {"edtPOPUsername", "bob"}, {"edtPOPPassword", "pw"}},
          {},
          {{"rdgWaitingMail", 0}, {"rdgNoWaitingMail", 1}}},
         "POP: \"mail\",\"bob\"," PW ",0,1",
         {"mail", "bob", "pw", "0", "1"},
         {2}},
        fileIO(17, "COPY"),
        fileIO(18, "RENAME"),
        fileIO(19, "MOVE"),
        ftp(20, "FTPUPLOAD"),
        ftp(21, "FTPDOWNLOAD"),
        single(22, "DELETE", "edtSourceFile", "old.txt"),
        single(23, "MAKEDIR", "edtSourceFile", "C:\\New"),
        single(24, "REMDIR", "edtSourceFile", "C:\\Old"),
        {25, {{{"edtFTPSource", "a"}, {"edtFTPDest", "b"}}}, "FTPRENAME: \"a\",\"b\"", {"a", "b"}},
        single(26, "FTPDELETE", "edtFTPSource", "/a.txt"),
        single(27, "FTPMAKEDIR", "edtFTPSource", "/new"),
        single(28, "FTPREMDIR", "edtFTPSource", "/old"),
        {30,
         {{{"edtLoginHost", "ftp.example"},
           {"edtLoginUsername", "anonymous"},
           {"edtLoginPassword", "pw"},
           {"edtLoginPort", "2121"},
           {"edtFTPLogFilename", "ftp.log"}},
          {"chkFTPLogOverwrite", "chkUsePassive"}},
         "FTPLOGIN: \"ftp.example\",\"anonymous\"," PW ",2121,\"ftp.log\",1,1",
         {"ftp.example", "anonymous", "pw", "2121", "ftp.log", "1", "1"},
         {2}},
        {32,
         {{{"edtFTPSource", "a.txt"}, {"edtFTPDest", "/in"}}, {}, {{"rdoTransferType", 2}}},
         "FTPUPLOADEX: \"a.txt\",\"/in\",2",
         {"a.txt", "/in", "2"}},
        // No transfer type chosen: the index is -1.
        {33,
         {{{"edtFTPSource", "/out/a"}, {"edtFTPDest", "C:\\in"}}},
         "FTPDNLOADEX: \"/out/a\",\"C:\\in\",-1",
         {"/out/a", "C:\\in", "-1"}},
        single(34, "FTPCD", "edtDirectory", "/pub"),
        single(35, "CD", "edtDirectory", "C:\\Temp"),
        {36,
         {{{"edtComment", "say \"hi\", then go"}}},
         "REM: say \"hi\", then go",
         {"say \"hi\", then go"},
         {},
         false,
         true},
        {38, {{{"edtLoop", "3"}}}, "ENDLOOP: 3", {"3"}},
        window(40, "MAXIMIZE"),
        window(41, "MINIMIZE"),
        window(42, "RESTORE"),
        {43,
         {{{"cboFindTextWindow", "Notepad"}, {"edtTextToFind", "Total \"due\""}}, {"chkTextMatchExact"}},
         "FINDTEXT: \"Notepad\",0,0,0,\"Total " DQ "due" DQ "\",1",
         {"Notepad", "0", "0", "0", "Total \"due\"", "1"}},
        window(44, "CLOSEWIND"),
        window(45, "HIDE"),
        window(46, "UNHIDE"),
        {47,
         {{{"edtUsernameLogin", "bob"}, {"edtPasswordLogin", "pw"}, {"edtDomainLogin", "HOME"}},
          {"chkNewDesktop", "chkInteractive", "chkLockMouse"}},
         "LOGIN: \"bob\"," PW ",\"HOME\",1,1,0,1,0",
         {"bob", "pw", "HOME", "1", "1", "0", "1", "0"},
         {1}},
        {49,
         {{{"edtPasswordText", "Say it"},
           {"edtStepPassword", "pw"},
           {"edtConfirmStepPassword", "pw"},
           {"edtRetries", "3"}}},
         "PASSWORD: \"Say it\"," PW ",3",
         {"Say it", "pw", "3"},
         {1}},
        {50,
         {{{"edtPromptText", "Go?"}, {"cboPromptStartTask", "Next"}},
          {"chkPromptFailOnCancel"},
          {{"rdoPromptType", 3}, {"rdoPromptOnOK", 0}}},
         "PROMPT: \"Go?\",3,0,1,0,\"Next\"",
         {"Go?", "3", "0", "1", "0", "Next"}},
        // The task field is written whatever the action.
        {51,
         {{{"edtDisappearWait", "10"},
           {"edtDisappearInterval", "2"},
           {"cboDisappearWindows", "Setup"},
           {"cboDisappearTasks", "Other"}},
          {"chkDisappearCheck", "chkEnumDisappearWindows"},
          {{"cboDisappearUnits", 1}, {"cboWindowStillThere", 1}}},
         "DISAPPEAR: 1,\"10\",1,2,\"Setup\",0,1,\"Other\",1",
         {"1", "10", "1", "2", "Setup", "0", "1", "Other", "1"}},
        {52, {{{"edtX", "100"}, {"edtY", "2\"0"}}}, "MOVEMOUSE: 100,2\"0", {"100", "2\"0"}},
        {54,
         {{{"edtServiceExecutable", "C:\\svc.exe"},
           {"edtServiceDisplayName", "My Svc"},
           {"edtServiceUsername", ""},
           {"edtServicePassword", ""}},
          {"chkServiceInteractive"},
          {{"cboServiceError", 1}, {"cboServiceType", 0}, {"cboServiceRunType", 4}}},
         "INSTSERVICE: \"C:\\svc.exe\",\"My Svc\",\"\",\"~\x08"
         "0\x08"
         "0\",1,0,4,1",
         {"C:\\svc.exe", "My Svc", "", "", "1", "0", "4", "1"},
         {3}},
        {55,
         {{{"cboServices", "Print Spooler"}}, {"chkStopServiceFirst"}},
         "REMSERVICE: \"Print Spooler\",1",
         {"Print Spooler", "1"}},
        service(56, "STRTSERVICE"),
        service(57, "PAUSSERVICE"),
        service(58, "STOPSERVICE"),
        service(59, "CONTSERVICE"),
        {60,
         {{{"edtSenderName", "Bob"}, {"edtSenderAddress", "bob@example"}, {"edtRecipients", "a@x;b@x"}}},
         "MAPISEND: \"Bob\",\"bob@example\",\"a@x;b@x\",\"\"",
         {"Bob", "bob@example", "a@x;b@x", ""}},
        single(61, "WEBSITE", "edtWebsite", "http://example/?a=1,2"),
        {62,
         {{{"edtVarName", "COUNT"}, {"edtInitialValue", "{SHORTDATE}"}}},
         "CREATEVAR: \"COUNT\",\"{SHORTDATE}\"",
         {"COUNT", "{SHORTDATE}"}},
        {63,
         {{{"cboVarNameToSet", "COUNT"}, {"edtNewValue", "say \"5\""}}},
         "SETVAR: \"COUNT\",\"say " DQ "5" DQ "\"",
         {"COUNT", "say \"5\""}},
        single(64, "SENDVAR", "cboVarNameToSet", "COUNT"),
        {65,
         {{{"edtFTPServer", ""}, {"edtNetwork", "\\\\srv\\up.exe"}}, {"chkShowProgress"}, {{"rdgUpdateLocation", 1}}},
         "RUPDATE: 1,\"\",\"\\\\srv\\up.exe\",1,0",
         {"1", "", "\\\\srv\\up.exe", "1", "0"}},
        {66,
         {{{"edtITVTitle", "Name"}, {"edtITVText", "Your name?"}, {"cboVarNameToInput", "NAME"}},
          {},
          {{"cboITVIcon", 5}}},
         "INPUTTOVAR: \"Name\",\"Your name?\",\"NAME\",5",
         {"Name", "Your name?", "NAME", "5"}},
        {67,
         {{{"memPasteKeystrokes", "line \"1\"\r\nline,2\r\n\r\nend"}}},
         "PASTEKEYS: \"\",line \"1\"" DQ "line,2" DQ DQ "end",
         {"", "line \"1\"\r\nline,2\r\n\r\nend"},
         {},
         true},
        {68,
         {{{"cboStartAnotherTask", "Other"}}, {"chkFailTask", "cboWaitToFinish"}},
         "STARTTASK: 1,1,\"Other\"",
         {"1", "1", "Other"}},
        {68,
         {{{"cboStartAnotherTask", "Other"}}, {"rdoContinueThisTask"}},
         "STARTTASK: 0,0,\"Other\"",
         {"0", "0", "Other"}},
        {69, {{{"edtRFilename", "||DEP2||"}}, {"chkWaitUntilDone"}}, "RECORDEX: \"||DEP2||\",1", {"||DEP2||", "1"}},
        {70,
         {{{"edtMachine", "host.example"},
           {"edtPingTimeout", "1500"},
           {"cboPingVarNameToSet", "RTT"},
           {"cboPingTaskToStart", "Up"},
           {"cboNoPingTaskToStart", ""}},
          {},
          {{"cboPingAction", 0}, {"cboNoPingAction", 1}}},
         "PING: \"host.example\",1500,\"RTT\",0,\"Up\",1,\"\"",
         {"host.example", "1500", "RTT", "0", "Up", "1", ""}},
        {72,
         {{{"edtSMTPServer", "smtp"},
           {"edtSMTPUsername", "me@x"},
           {"edtSMTPTo", "you@x"},
           {"edtSMTPCC", ""},
           {"edtSMTPSubject", "Re: \"hi\""},
           {"edtSMTPAttachments", "a.txt"}}},
         "SMTPEX: \"smtp\",\"me@x\",\"you@x\",\"\",\"Re: " DQ "hi" DQ "\",\"" + MailName + "\",\"a.txt\"",
         {"smtp", "me@x", "you@x", "", "Re: \"hi\"", MailName, "a.txt"}},
    };
}

// The parameters of a line as the interpreter's step reader takes them apart.
std::vector<std::string> ReadAsInterpreter(const std::string& line, const WriterRow& row) {
    // The keyword and the parameter text are split off with the interpreter's own functions, so
    // each row is checked against what a running step would see.
    const std::string keyword = GetStepKeyword(line);
    std::string rest = GetStepParams(line, keyword);
    // For REM the whole parameter text is the value: nothing is cut and nothing is unquoted.
    if (row.WholeIsText)
        return {rest};
    std::vector<std::string> values;
    // For SEND and PASTEKEYS the last value is taken raw: SEND's Read has 3 entries, so two fields
    // are cut and the rest keeps its commas and quotes.
    const size_t cut = row.Read.size() - (row.RestIsText ? 1 : 0);
    for (size_t i = 0; i < cut; ++i) {
        // CutNextParam takes one field off the front of rest, and DecodeQuotes turns each 0x02
        // back into a quote; fields listed in Passwords are then decoded.
        std::string value = DecodeQuotes(CutNextParam(rest));
        for (size_t p : row.Passwords)
            if (p == i)
                value = DecodePassword(value);
        values.push_back(value);
    }
    if (row.RestIsText) {
        std::string text;
        // In the raw rest each 0x02 stands for a CRLF pair, so line,2 followed by two 0x02 and
        // then end reads back with an empty line between them.
        for (char c : rest)
            text += c == '\x02' ? std::string("\r\n") : std::string(1, c);
        values.push_back(text);
    }
    return values;
}

TEST(StepWriter, EveryTypeWritesItsLineAndReadsBack) {
    std::vector<unsigned> covered;
    for (const WriterRow& row : WriterRows()) {
        SCOPED_TRACE("step type " + std::to_string(row.Type));
        int saves = 0;
        const PageValues page = MakePage(row.Fill);
        // The save callback is counted: only SMTPEX (72) asks for the body file, exactly once, and
        // the name it returns appears in the line.
        const std::string line = BuildStepLine(row.Type, page, [&] {
            ++saves;
            return MailName;
        });
        EXPECT_EQ(line, row.Line);
        EXPECT_EQ(saves, row.Type == 72 ? 1 : 0);
        EXPECT_EQ(GetStepKeyword(line), StepKeyword(row.Type));
        EXPECT_EQ(ReadAsInterpreter(line, row), row.Read);
        covered.push_back(row.Type);
    }
    // Every type that has a page must appear in covered.
    for (unsigned t = 0; t <= LastStepType; ++t) {
        if (StepTypeHasPage(t)) {
            EXPECT_NE(std::find(covered.begin(), covered.end(), t), covered.end()) << "no row for step type " << t;
        }
    }
}

// Types without a layout, including a value far past the table, give an empty line even with
// fields filled in. So does the OS page with no rdgWin choice. None of them calls the empty save
// callback.
TEST(StepWriter, TypesWithoutALayoutAndTheOsPageWithoutAChoiceGiveNoLine) {
    PageValues page = MakePage({{{"edtCommandLine", "a.exe"}, {"edtUsername", "bob"}}});
    for (unsigned t : {2u, 11u, 29u, 31u, 37u, 39u, 48u, 53u, 71u, 73u, 4000000000u})
        EXPECT_EQ(BuildStepLine(t, page, {}), "") << t;
    EXPECT_EQ(BuildStepLine(7, page, {}), "");
}

// For LOGIN the password is the second field. After the user name is cut, the field must be coded
// and decode to exactly what was typed: empty text, quotes, commas, the coding's own ~ and 0x08
// characters, high-byte characters, and a lone 0.
TEST(StepWriter, ThePasswordAsTypedComesBackFromTheCodedField) {
    for (const std::string typed : {"", "p\"w", "a,b", "~\x08", "\xe9t\xe9", "0"}) {
        const PageValues page = MakePage({{{"edtUsernameLogin", "u"}, {"edtPasswordLogin", typed}}});
        const std::string line = BuildStepLine(47, page, {});
        std::string rest = GetStepParams(line, "LOGIN");
        CutNextParam(rest);
        const std::string field = DecodeQuotes(CutNextParam(rest));
        EXPECT_TRUE(IsCodedPassword(field)) << typed;
        EXPECT_EQ(DecodePassword(field), typed);
    }
}

// Without a body writer the file field is written empty, and so is each other field that wasn't
// filled in, each still quoted.
TEST(StepWriter, AnSmtpStepWithoutABodyWriterNamesNoFile) {
    const PageValues page = MakePage({{{"edtSMTPServer", "s"}}});
    EXPECT_EQ(BuildStepLine(72, page, {}), "SMTPEX: \"s\",\"\",\"\",\"\",\"\",\"\",\"\"");
}

// Every keyword the writer and the builder's fixed lines use is one the interpreter knows (REM lines
// it passes over without looking them up).
TEST(StepWriter, EveryWrittenKeywordIsAStepOfTheInterpreter) {
    for (unsigned t = 0; t <= LastStepType; ++t) {
        if (StepTypeHasPage(t) && StepKeyword(t) != "REM") {
            EXPECT_TRUE(FindStep(std::string(StepKeyword(t)))) << StepKeyword(t);
        }
    }
    // The fixed lines are checked the same way, and the count of 21 makes the test fail when a
    // fixed line is added until that count changes too.
    for (std::string_view line : fixedlines::All)
        EXPECT_TRUE(FindStep(GetStepKeyword(std::string(line)))) << line;
    EXPECT_EQ(std::size(fixedlines::All), 21u);
}

TEST(StepWriter, FixedLines) {
    // The fixed Logout line must be identical to what the writer gives for the OS page with rdgWin
    // 1.
    EXPECT_EQ(fixedlines::Logout, BuildStepLine(7, MakePage({{}, {}, {{"rdgWin", 1}}}), {}));
    EXPECT_EQ(fixedlines::BeginLoop, "BEGINLOOP: \"\"");
    EXPECT_EQ(fixedlines::MouseRightDoubleClick, "MOUSE: \"Right DblClick\"");
}

} // namespace
} // namespace zv
