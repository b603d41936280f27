/*
 * Maps a numeric step type to its keyword, its page in the parameter dialog and its help topic
 * through one table indexed by the type. A separate switch gives the edit control that holds a
 * step's file name. Every table lookup goes through RowOf, so a type past LastStepType reads as an
 * empty keyword, page and topic rather than indexing past the table. A row with an empty page
 * marks a type that has no dialog page of its own; several such rows still carry a help topic.
 * Several pages are shared by more than one type.
 */
#include "stepeditor/steptypes.h"

#include <array>

namespace zv {

namespace {

// One row per step type. An empty view stands for none, which is how StepTypeHasPage tells a type
// without a page.
struct StepTypeRow {
    std::string_view Keyword;
    std::string_view Page;
    std::string_view HelpTopic;
};

// Indexed by step type; a type without a page has neither keyword nor page.
constexpr std::array<StepTypeRow, LastStepType + 1> Rows{{
    {"START", "pnlExecute", "Starting_an_Application"},                // 0
    {"DDE", "pnlDDE", "DDE_Commands"},                                 // 1
    {"", "", ""},                                                      // 2
    {"SCRIPT", "pnlBASIC", "Run_a_Basic_Script_Action"},               // 3
    {"SOUND", "pnlSound", "Playing_a_Sound"},                          // 4
    {"PAUSE", "pnlWait", "Pause_Action"},                              // 5
    {"FOCUS", "pnlFocus", "Focusing_a_Window"},                        // 6
    {"OS", "pnlSystem", ""},                                           // 7
    {"SEND", "pnlKeystrokes", "Sending_Keystrokes"},                   // 8
    {"WAIT", "pnlCondition", "Wait_for_a_Window"},                     // 9
    {"INTERNET", "pnlInternet", "Dial_Up_Action"},                     // 10
    {"", "", "Record_Events"},                                         // 11
    {"OPEN", "pnlExecute", "Open_a_Document_Action"},                  // 12
    {"PRINT", "pnlExecute", "Print_a_Document_Action"},                // 13
    {"MESSAGE", "pnlMessage", "Message"},                              // 14
    {"REMINDER", "pnlReminder", "Reminder_Action"},                    // 15
    {"POP", "pnlcheckMail", "Check_for_Mail_Action"},                  // 16
    {"COPY", "pnlFileIO", "Copy_File_Action"},                         // 17
    {"RENAME", "pnlFileIO", "Rename_File_Action"},                     // 18
    {"MOVE", "pnlFileIO", "Move_File_Action"},                         // 19
    {"FTPUPLOAD", "pnlFTPUpload", ""},                                 // 20
    {"FTPDOWNLOAD", "pnlFTPUpload", "FTP_Receive"},                    // 21
    {"DELETE", "pnlFileIO", "Delete_File_Action"},                     // 22
    {"MAKEDIR", "pnlFileIO", "Create_a_Directory_Action"},             // 23
    {"REMDIR", "pnlFileIO", "Remove_a_Directory_Action"},              // 24
    {"FTPRENAME", "pnlFTPFileIO", "FTP_Rename_Action"},                // 25
    {"FTPDELETE", "pnlFTPFileIO", "FTP_Delete_Action"},                // 26
    {"FTPMAKEDIR", "pnlFTPFileIO", "FTP_Make_Directory"},              // 27
    {"FTPREMDIR", "pnlFTPFileIO", "FTP_Remove_Directory"},             // 28
    {"", "", ""},                                                      // 29
    {"FTPLOGIN", "pnlFTPLogin", "FTP_Login_Action"},                   // 30
    {"", "", "FTP_Logout_Action"},                                     // 31
    {"FTPUPLOADEX", "pnlFTPFileIO", "FTP_Upload_Action"},              // 32
    {"FTPDNLOADEX", "pnlFTPFileIO", "FTP_Download_Action"},            // 33
    {"FTPCD", "pnlChangeDir", ""},                                     // 34
    {"CD", "pnlChangeDir", "Change_Directory_Action"},                 // 35
    {"REM", "pnlComment", "Comment_Action"},                           // 36
    {"", "", "Loop_Flow_Control_Action"},                              // 37
    {"ENDLOOP", "pnlLoop", "Loop_Flow_Control_Action"},                // 38
    {"", "", "Send_SMTP_Mail"},                                        // 39
    {"MAXIMIZE", "pnlFocus", "Maximize"},                              // 40
    {"MINIMIZE", "pnlFocus", "Minimize"},                              // 41
    {"RESTORE", "pnlFocus", "Restore"},                                // 42
    {"FINDTEXT", "pnlFindText", "Find_Text"},                          // 43
    {"CLOSEWIND", "pnlFocus", "Close"},                                // 44
    {"HIDE", "pnlFocus", "Hide"},                                      // 45
    {"UNHIDE", "pnlFocus", "Unhide"},                                  // 46
    {"LOGIN", "pnlLogin", ""},                                         // 47
    {"", "", "Security"},                                              // 48
    {"PASSWORD", "pnlPassword", "Password_Action"},                    // 49
    {"PROMPT", "pnlPrompt", "Prompt_Action"},                          // 50
    {"DISAPPEAR", "pnlDisappear", "Wait_For_Window_To_Disappear"},     // 51
    {"MOVEMOUSE", "pnlMouse", "Mouse_Mouse_To_Location_Action"},       // 52
    {"", "", "Mouse_Clicking"},                                        // 53
    {"INSTSERVICE", "pnlInstallService", "Install_A_Service_Action"},  // 54
    {"REMSERVICE", "pnlServices", "Remove_A_Service"},                 // 55
    {"STRTSERVICE", "pnlServices", "Start_A_Service_Action"},          // 56
    {"PAUSSERVICE", "pnlServices", "Pause_A_Service_Action"},          // 57
    {"STOPSERVICE", "pnlServices", "Stop_A_Service_Action"},           // 58
    {"CONTSERVICE", "pnlServices", "Continue_a_Service"},              // 59
    {"MAPISEND", "pnlMAPISend", ""},                                   // 60
    {"WEBSITE", "pnlWebsite", "Goto_Website_Action"},                  // 61
    {"CREATEVAR", "pnlCreateVariable", "Variables"},                   // 62
    {"SETVAR", "pnlCreateVariable", "Variables"},                      // 63
    {"SENDVAR", "pnlCreateVariable", ""},                              // 64
    {"RUPDATE", "pnlRemoteUpdate", "Net_Update"},                      // 65
    {"INPUTTOVAR", "pnlInputToVar", ""},                               // 66
    {"PASTEKEYS", "pnlPasteKeystrokes", "Paste_Action"},               // 67
    {"STARTTASK", "pnlStartAnotherTask", "Start_Another_Task_Action"}, // 68
    {"RECORDEX", "pnlRecord", "Record_Events"},                        // 69
    {"PING", "pnlPingMachine", ""},                                    // 70
    {"", "", ""},                                                      // 71
    {"SMTPEX", "pnlSMTP", ""},                                         // 72
}};

// Step types are unsigned, so this one upper bound also rejects a negative int converted to
// unsigned: -1 becomes the largest unsigned value and gets nullptr.
const StepTypeRow* RowOf(unsigned stepType) {
    return stepType <= LastStepType ? &Rows[stepType] : nullptr;
}

} // namespace

// Rows 2, 11, 29, 31, 37, 39, 48, 53 and 71 have no page and answer false, as does any type past
// the table.
bool StepTypeHasPage(unsigned stepType) {
    return !PageOfStepType(stepType).empty();
}

// Empty for a type without a keyword, such as 37, whose row holds only a help topic, and for a
// type past the table.
std::string_view StepKeyword(unsigned stepType) {
    const StepTypeRow* row = RowOf(stepType);
    return row ? row->Keyword : std::string_view();
}

// Pages are shared: pnlExecute serves types 0, 12 and 13, pnlFileIO six file types and pnlFocus
// seven window types, so a page name alone does not give back the type.
std::string_view PageOfStepType(unsigned stepType) {
    const StepTypeRow* row = RowOf(stepType);
    return row ? row->Page : std::string_view();
}

std::string_view FileFieldOfStepType(unsigned stepType) {
    switch (stepType) {
    // Types 0, 12 and 13 share the pnlExecute page and therefore the same command-line field.
    case 0:
    case 12:
    case 13:
        return "edtCommandLine";
    case 3:
        return "edtBASIC";
    case 4:
        return "edtSound";
    // Type 69 keeps its file name in edtRFilename on the pnlRecord page.
    case 69:
        return "edtRFilename";
    // Every other type, including any out-of-range one, has no file field and gets an empty view.
    default:
        return {};
    }
}

// Some types with a page have no topic (7, 20, 34, 47, 60, 64, 66, 70, 72) and get an empty view,
// as does a type past the table. Types 37 and 38 share Loop_Flow_Control_Action, 11 and 69 share
// Record_Events, and 62 and 63 share Variables.
std::string_view HelpTopicOfStepType(unsigned stepType) {
    const StepTypeRow* row = RowOf(stepType);
    return row ? row->HelpTopic : std::string_view();
}

} // namespace zv
