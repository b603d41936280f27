/*
 * Joins the family tables into one map from keyword to entry, built once on the first FindStep
 * call. Every keyword of the language is entered first with a null handler. Each family's entries
 * then overwrite their own keywords, so a keyword whose family is empty (such as SCRIPT without
 * COM) keeps the null handler that the header reads as not available. Look-ups compare the exact,
 * case-sensitive keyword.
 */
#include "interpreter/steptable.h"

#include "interpreter/desktopsteps.h"
#include "interpreter/networksteps.h"
#include "interpreter/systemsteps.h"

#include <unordered_map>

namespace zv {

SendKeysFunction SendKeysEntry = SendKeys;

namespace {

// Every keyword of the step language, in the order the dispatcher has always tested them.
const char* const AllKeywords[] = {
    "PING",        "DISABLETASK", "PASTEKEYS",   "INPUTTOVAR",  "RUPDATE",     "SENDVAR",    "SETVAR",
    "CREATEVAR",   "WEBSITE",     "MOUSE",       "REMSERVICE",  "INSTSERVICE", "STOPSERVICE", "PAUSSERVICE",
    "CONTSERVICE", "STRTSERVICE", "MOVEMOUSE",   "CLIPBOARD",   "DISAPPEAR",   "PASSWORD",   "PROMPT",
    "MAXIMIZE",    "MINIMIZE",    "RESTORE",     "HIDE",        "UNHIDE",      "CLOSEWIND",  "SMTP",
    "SMTPEX",      "BEGINLOOP",   "ENDLOOP",     "FTPCD",       "CD",          "RECORD",     "RECORDEX",
    "FOCUS",       "DDE",         "START",       "OS",          "LOGIN",       "SEND",       "SOUND",
    "PAUSE",       "WAIT",        "INTERNET",    "SCRIPT",      "OPEN",        "PRINT",      "MESSAGE",
    "REMINDER",    "POP",         "MOVE",        "RENAME",      "COPY",        "DELETE",     "MAKEDIR",
    "REMDIR",      "FTPUPLOAD",   "FTPDOWNLOAD", "FTPUPLOADEX", "FTPDNLOADEX", "FTPDELETE",  "FTPRENAME",
    "FTPMAKEDIR",  "FTPREMDIR",   "FTPLOGIN",    "FTPLOGOUT",   "FINDTEXT",    "SECURITY",   "MAPISEND",
    "STARTTASK",
};

class StepTable {
public:
    StepTable() {
        for (const char* keyword : AllKeywords)
            entries_[keyword] = StepEntry{keyword, nullptr};
        // A keyword in two families keeps the entry of the later one; a family keyword missing
        // from the list above is still added.
        for (auto family : {ControlSteps(), FileSteps(), KeySteps(), WindowSteps(), MouseSteps(), DialogSteps(),
                            ProgramSteps(), NetworkSteps(), OutsideSteps(), ServiceSteps(), RecordingSteps(),
                            ScriptSteps()})
            for (const StepEntry& entry : family)
                entries_[entry.Keyword] = entry;
    }
    const StepEntry* Find(const std::string& keyword) const {
        auto it = entries_.find(keyword);
        return it == entries_.end() ? nullptr : &it->second;
    }

private:
    std::unordered_map<std::string, StepEntry> entries_;
};

} // namespace

const StepEntry* FindStep(const std::string& keyword) {
    // Built on first use. The table is never changed afterwards, so pointers into it stay valid
    // for the rest of the program.
    static const StepTable table;
    return table.Find(keyword);
}

} // namespace zv
