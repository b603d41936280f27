/*
 * Turns one saved step line, "KEYWORD: parameters", into a StepReading: the step's type, caption
 * and panel, plus an ordered list of control changes, lists to fill, messages, handler names and
 * file facts for the step parameter dialog. ReadStepLine splits off the keyword, handles the OS
 * login form itself, and otherwise looks the keyword up in a table built once, whose read function
 * consumes the comma parameters through a Reader that appends every change to the same
 * StepReading. A StepConversionError either ends a guarded group locally, with its fallback, or
 * reaches ReadStepLine and marks the reading failed. ApplyStepChanges replays the changes onto a
 * page in order, so later changes win.
 */
#include "stepeditor/linereader.h"

#include <charconv>
#include <functional>
#include <map>

#include "taskmodel/password.h"
#include "taskmodel/stepparams.h"

namespace zv {

// The keyword is everything before the first colon, e.g. "COPY: a,b" gives "COPY"; a line without
// a colon gives "", which matches no table row and so reads as a step without parameters.
std::string GetStepKeyword(std::string_view line) {
    const size_t colon = line.find(':');
    return colon == std::string_view::npos ? std::string() : std::string(line.substr(0, colon));
}

std::string GetStepParams(std::string_view line, std::string_view keyword) {
    // Skips the keyword and the two characters after it, whatever they are: with keyword "COPY",
    // "COPY: a,b" gives "a,b". A line no longer than the keyword plus two gives "".
    const size_t start = keyword.size() + 2;
    return start >= line.size() ? std::string() : std::string(line.substr(start));
}

// Every byte 0x02 becomes a double quote, one for one, so positions do not shift.
std::string DecodeQuotes(std::string_view text) {
    std::string out(text);
    for (char& c : out)
        if (c == '\x02')
            c = '"';
    return out;
}

// Here the same byte 0x02 becomes CR LF instead; the SEND and PASTEKEYS texts read this way never
// go through DecodeQuotes.
std::string DecodeLineBreaks(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        if (c == '\x02')
            out += "\r\n";
        else
            out += c;
    }
    return out;
}

// Removes the next parameter from rest through CutNextParam and decodes its quotes; every reading
// helper of Reader goes through here.
std::string NextParam(std::string& rest) {
    return DecodeQuotes(CutNextParam(rest));
}

// Accepts an optional leading plus and a whole decimal number that fits an int: "+5" gives 5 and
// "-7" gives -7, while "", "-", "12a", " 3" and out-of-range numbers throw StepConversionError
// quoting the original text. The empty check comes first in the condition, so digits[0] is never
// read on an empty view.
int StepValueToInt(std::string_view value) {
    std::string_view digits = value;
    if (!digits.empty() && digits[0] == '+')
        digits.remove_prefix(1);
    int number = 0;
    const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), number);
    if (digits.empty() || ec != std::errc() || end != digits.data() + digits.size() ||
        (digits[0] == '-' && digits.size() == 1))
        throw StepConversionError("'" + std::string(value) + "' is not a valid integer value");
    return number;
}

// Takes the name between the first "||" and the next one: "a||pkg||b" gives "pkg"; without a
// closing pair the name runs to the end, and "x||" gives an empty name rather than none.
std::optional<std::string> DeployableNameOf(std::string_view text) {
    const size_t open = text.find("||");
    if (open == std::string_view::npos)
        return std::nullopt;
    const size_t start = open + 2;
    const size_t close = text.find("||", start);
    return std::string(text.substr(start, close == std::string_view::npos ? std::string_view::npos : close - start));
}

// Changes apply in list order, so a later change to the same control and property overrides an
// earlier one; Text and Pick both set the control's text.
void ApplyStepChanges(PageValues& page, const std::vector<ControlChange>& changes) {
    using K = ControlChange::Kind;
    for (const ControlChange& c : changes) {
        ControlState& s = page[c.Control];
        switch (c.What) {
        case K::Text:
        case K::Pick:
            s.Text = c.Text;
            break;
        case K::ItemIndex:
            s.ItemIndex = c.Value;
            break;
        case K::Checked:
            s.Checked = c.Value != 0;
            break;
        case K::Enabled:
            s.Enabled = c.Value != 0;
            break;
        case K::Visible:
            s.Visible = c.Value != 0;
            break;
        }
    }
}

namespace {

using K = ControlChange::Kind;

// Strips the first and the last character ("" when shorter than two).
std::string Inner(std::string_view text) {
    return text.size() < 2 ? std::string() : std::string(text.substr(1, text.size() - 2));
}

// Cursor over the parameters not yet read, writing into one StepReading. Each reading helper
// consumes its parameter before converting it, so when Index or Flag throw, the bad parameter is
// already gone from the rest.
class Reader {
public:
    Reader(StepReading& r, std::string rest) : r_(r), rest_(std::move(rest)) {}

    bool Remains() const { return !rest_.empty(); }
    std::string& Rest() { return rest_; }
    std::string Next() { return NextParam(rest_); }

    void Set(std::string control, K what, std::string text, int value = 0) {
        r_.Changes.push_back({std::move(control), what, std::move(text), value});
    }
    void SetText(std::string control, std::string text) { Set(std::move(control), K::Text, std::move(text)); }
    void SetChecked(std::string control, bool on) { Set(std::move(control), K::Checked, {}, on ? 1 : 0); }
    void SetIndex(std::string control, int index) { Set(std::move(control), K::ItemIndex, {}, index); }
    void SetEnabled(std::string control, bool on) { Set(std::move(control), K::Enabled, {}, on ? 1 : 0); }

    void Text(std::string control) { SetText(std::move(control), Next()); }
    void Pick(std::string control) { Set(std::move(control), K::Pick, Next()); }
    void Index(std::string control) { SetIndex(std::move(control), StepValueToInt(Next())); }
    // Any nonzero integer checks the box; a non-integer throws.
    void Flag(std::string control) { SetChecked(std::move(control), StepValueToInt(Next()) != 0); }
    void Password(std::string control) { SetText(std::move(control), DecodePassword(Next())); }
    void Skip() { Next(); }
    // The file field, with its deployable reference.
    void FileText(std::string control, std::string value) {
        // An earlier deployable name is kept when this value holds none.
        if (auto name = DeployableNameOf(value))
            r_.DeployableName = std::move(name);
        SetText(std::move(control), std::move(value));
    }

    // A guarded group: a conversion error ends it, keeps what was read and runs the failure action.
    void Guarded(const std::function<void()>& group, const std::function<void()>& failure) {
        // Only StepConversionError is caught: changes pushed and parameters consumed before the
        // throw stay, and the failure action's changes come after them, so they win where both
        // touch the same control.
        try {
            group();
        } catch (const StepConversionError&) {
            failure();
        }
    }
    void Message(std::string text, bool exclamation) {
        // Every message carries the title "Syntax Error"; the flag is passed through as the
        // exclamation choice.
        r_.Messages.push_back({std::move(text), "Syntax Error", exclamation});
    }
    void List(std::string control, StepList source) { r_.Lists.push_back({std::move(control), source}); }

private:
    StepReading& r_;
    std::string rest_;
};

// One table entry: the numeric step type, the dialog caption, the panel to show and the function
// that reads the parameters.
struct Row {
    unsigned Type;
    const char* Caption;
    const char* Panel;
    void (*Read)(Reader&, std::string_view keyword);
};

// The exact-match flag is optional: when absent nothing is recorded for it; when unreadable it is
// unchecked.
void ReadWindow(Reader& in, std::string_view) {
    in.Text("cboWindows");
    if (in.Remains())
        in.Guarded([&] { in.Flag("chkFocusExact"); }, [&] { in.SetChecked("chkFocusExact", false); });
}

void ReadFileIO(Reader& in, std::string_view) {
    in.Text("edtSourceFile");
    in.Text("edtDestFile");
}

void ReadFtpTransfer(Reader& in, std::string_view) {
    in.Text("edtFTPHost");
    in.Text("edtFTPUsername");
    in.Password("edtFTPPassword");
    in.Text("edtFTPPort");
    in.Text("edtLocal");
    in.Text("edtRemote");
    in.Text("edtFTPLogFile");
    in.Flag("chkOverwrite");
}

void ReadFtpEx(Reader& in, std::string_view) {
    in.Text("edtFTPSource");
    in.Text("edtFTPDest");
    in.Index("rdoTransferType");
}

// Takes the whole remaining text with its first and last characters stripped, so commas inside the
// quoted name stay: a rest of a,b.doc in quotes gives a,b.doc. No quote decoding is applied.
void ReadWholeFile(Reader& in, std::string_view) {
    in.FileText("edtCommandLine", Inner(in.Rest()));
}

// Fills the three labels from the entry matching the keyword, records the services list, then
// reads the service name; only REMSERVICE has a further flag, and a bad one there adds a message
// and leaves the box untouched.
void ReadService(Reader& in, std::string_view keyword) {
    struct Texts {
        std::string_view Keyword, Title, Desc, Label;
    };
    static constexpr Texts texts[] = {
        {"REMSERVICE", "Remove a service",
         "Use this step to remove a service on an NT Workstation.  Note that you must have administrator "
         "priveleges to remove a service.",
         "&Service To Remove:"},
        {"STRTSERVICE", "Start a service",
         "Use this step to start a service on an NT Workstation.  Note that you must have administrator "
         "priveleges to start a service.",
         "&Service To Start:"},
        {"PAUSSERVICE", "Pause a service",
         "Use this step to pause a service on an NT Workstation.  Note that you usually must have administrator "
         "priveleges to pause a running service.",
         "&Service To Pause:"},
        {"STOPSERVICE", "Stop a service",
         "Use this step to stop a service on an NT Workstation.  Note that you usually must have administrator "
         "priveleges to stop a running service.",
         "&Service To Stop:"},
        {"CONTSERVICE", "Continue a service",
         "Use this step to continue a service that has been paused on an NT Workstation.  Note that you usually "
         "must have administrator priveleges to continue a paused service.",
         "&Service To Continue:"},
    };
    for (const Texts& t : texts) {
        if (t.Keyword == keyword) {
            in.SetText("lblServicesTitle", std::string(t.Title));
            in.SetText("lblServicesDesc", std::string(t.Desc));
            in.SetText("lblServiceName", std::string(t.Label));
        }
    }
    in.List("cboServices", StepList::Services);
    in.Text("cboServices");
    if (keyword == "REMSERVICE")
        in.Guarded([&] { in.Flag("chkStopServiceFirst"); },
                   [&] { in.Message("Syntax error in step.  Cannot read the 'Attempt to stop service' flag.", true); });
}

// Built on first use and kept; the std::less<> comparator lets find take the std::string keyword
// directly. RECORD and RECORDEX, and SMTP and SMTPEX, share type and read function; the keyword
// passed to the function tells them apart.
const std::map<std::string_view, Row, std::less<>>& Rows() {
    static const std::map<std::string_view, Row, std::less<>> rows = [] {
        std::map<std::string_view, Row, std::less<>> m;
        auto add = [&](std::string_view k, unsigned type, const char* caption, const char* panel,
                       void (*read)(Reader&, std::string_view)) {
            m.emplace(k, Row{type, caption, panel, read});
        };
        // A directory parameter of "0" gives an empty default directory. Each wait flag is read
        // only while parameters remain, and a bad one unchecks its own box without stopping the
        // other.
        add("START", 0, "Start An Application", "pnlExecute", [](Reader& in, std::string_view) {
            in.SetText("lblExecuteTitle", "Start An Application");
            in.SetText("lblExecute3", "&Command Line:");
            in.FileText("edtCommandLine", in.Next());
            in.Text("edtParams");
            in.Index("cboWindowState");
            std::string dir = in.Next();
            in.SetText("edtDefaultDir", dir == "0" ? std::string() : dir);
            for (const char* box : {"chkWaitForComplete", "chkWaitForInput"})
                if (in.Remains())
                    in.Guarded([&] { in.Flag(box); }, [&] { in.SetChecked(box, false); });
        });
        add("DDE", 1, "DDE Commands", "pnlDDE", [](Reader& in, std::string_view) {
            in.Text("edtDDEName");
            in.Text("edtDDETopic");
            in.Text("edtDDEItem");
            in.Flag("rdoExecute");
        });
        add("SCRIPT", 3, "BASIC Scripting", "pnlBASIC",
            [](Reader& in, std::string_view) { in.FileText("edtBASIC", Inner(in.Rest())); });
        // The play form is set first; the second parameter then decides: "0" or "1" set the wait
        // box, "2" switches to stop-play with the sound controls disabled, and any other value
        // leaves the play form as set.
        add("SOUND", 4, "Play a sound", "pnlSound", [](Reader& in, std::string_view) {
            in.FileText("edtSound", in.Next());
            in.SetEnabled("edtSound", true);
            for (const char* c : {"comSBrowse", "comPlay", "comStopPlay", "chkWaitForSound"})
                in.SetEnabled(c, true);
            in.SetChecked("rdoPlaySound", true);
            in.SetChecked("rdoStopPlay", false);
            const std::string form = in.Next();
            if (form == "0" || form == "1") {
                in.SetChecked("chkWaitForSound", form == "1");
            } else if (form == "2") {
                for (const char* c : {"edtSound", "comSBrowse", "comPlay", "comStopPlay", "chkWaitForSound"})
                    in.SetEnabled(c, false);
                in.SetChecked("rdoStopPlay", true);
                in.SetChecked("rdoPlaySound", false);
            }
        });
        // Reads the whole rest, not comma parameters: "5 minutes" gives scalar "5" and division
        // "minutes"; with no blank the whole rest is the scalar and the division pick is empty.
        add("PAUSE", 5, "Pause", "pnlWait", [](Reader& in, std::string_view) {
            const std::string& rest = in.Rest();
            const size_t blank = rest.find(' ');
            in.SetText("edtScalar", rest.substr(0, blank));
            in.Set("cboDivision", K::Pick, blank == std::string::npos ? std::string() : rest.substr(blank + 1));
        });
        const std::pair<const char*, const char*> windows[] = {
            {"FOCUS", "Focus a Window"},     {"MAXIMIZE", "Maximize a Window"}, {"MINIMIZE", "Minimize a Window"},
            {"RESTORE", "Restore a Window"}, {"CLOSEWIND", "Close a Window"},   {"HIDE", "Hide a Window"},
            {"UNHIDE", "Unhide a Window"}};
        const unsigned windowTypes[] = {6, 40, 41, 42, 44, 45, 46};
        // windows and windowTypes are parallel, seven entries each, and every one of them uses
        // ReadWindow and the focus panel.
        for (size_t i = 0; i < 7; ++i)
            add(windows[i].first, windowTypes[i], windows[i].second, "pnlFocus", ReadWindow);
        // The pause flag is parsed outside any guard, so a bad one fails the whole step;
        // everything after the pause value is the keystroke text, with 0x02 turned into line
        // breaks.
        add("SEND", 8, "Send keystrokes", "pnlKeystrokes", [](Reader& in, std::string_view) {
            const bool pause = StepValueToInt(in.Next()) != 0;
            in.SetChecked("chkInsertPause", pause);
            in.SetEnabled("edtPause", pause);
            in.Text("edtPause");
            in.SetText("edtKeystrokes", DecodeLineBreaks(in.Rest()));
        });
        // The task list is recorded before the values. A units parameter of "0" picks seconds,
        // anything else minutes. The substring flag is optional, and the enumerate flag is
        // unchecked whenever it is missing.
        add("WAIT", 9, "Wait for a window", "pnlCondition", [](Reader& in, std::string_view) {
            in.List("cboTaskToStart", StepList::TaskNames);
            in.Text("cboWaitWindow");
            in.Text("edtHowLong");
            in.Set("cboUnits", K::Pick, in.Next() == "0" ? "seconds" : "minutes");
            in.Text("edtCheckInterval");
            in.Index("cboIfNoWindow");
            in.Pick("cboTaskToStart");
            if (in.Remains())
                in.Flag("chkWaitMatchSubstring");
            if (in.Remains())
                in.Flag("chkEnumAllWindows");
            else
                in.SetChecked("chkEnumAllWindows", false);
        });
        // Connect is checked only for the exact value "1"; the pick is the dial-up entry's name.
        add("INTERNET", 10, "Internet Commands", "pnlInternet", [](Reader& in, std::string_view) {
            in.List("cboDialups", StepList::DialupEntries);
            in.Pick("cboDialups");
            in.SetChecked("rdoConnect", in.Next() == "1");
        });
        add("OPEN", 12, "Open A Document", "pnlExecute", [](Reader& in, std::string_view k) {
            in.SetText("lblExecuteTitle", "Open A Document");
            in.SetText("lblExecute3", "&Document:");
            ReadWholeFile(in, k);
        });
        add("PRINT", 13, "Print a document", "pnlExecute", [](Reader& in, std::string_view k) {
            in.SetText("lblExecuteTitle", "Print a document");
            in.SetText("lblExecute3", "&Document:");
            ReadWholeFile(in, k);
        });
        add("MESSAGE", 14, "Display a message", "pnlMessage", [](Reader& in, std::string_view) {
            in.Text("edtMessage");
            in.Flag("chkWaitForAck");
        });
        // The only row with an empty caption.
        add("REMINDER", 15, "", "pnlReminder", [](Reader& in, std::string_view) {
            in.Text("edtReminder");
            in.Text("edtRewaitFor");
        });
        add("POP", 16, "Check for mail", "pnlcheckMail", [](Reader& in, std::string_view) {
            in.Text("edtServer");
            in.Text("edtPOPUsername");
            in.Password("edtPOPPassword");
            in.Index("rdgWaitingMail");
            in.Index("rdgNoWaitingMail");
        });
        add("COPY", 17, "Copy a file", "pnlFileIO", ReadFileIO);
        add("RENAME", 18, "Rename a file", "pnlFileIO", ReadFileIO);
        add("MOVE", 19, "Move a file", "pnlFileIO", ReadFileIO);
        add("FTPUPLOAD", 20, "FTP Upload", "pnlFTPUpload", ReadFtpTransfer);
        add("FTPDOWNLOAD", 21, "FTP Download", "pnlFTPUpload", ReadFtpTransfer);
        for (auto [k, t, c] :
             {std::tuple{"DELETE", 22u, "Delete a file"}, std::tuple{"MAKEDIR", 23u, "Create a directory"},
              std::tuple{"REMDIR", 24u, "Remove a directory"}})
            add(k, t, c, "pnlFileIO", [](Reader& in, std::string_view) { in.Text("edtSourceFile"); });
        add("FTPRENAME", 25, "FTP Rename File", "pnlFTPFileIO", [](Reader& in, std::string_view) {
            in.Text("edtFTPSource");
            in.Text("edtFTPDest");
        });
        for (auto [k, t, c] :
             {std::tuple{"FTPDELETE", 26u, "FTP Delete File(s)"}, std::tuple{"FTPMAKEDIR", 27u, "FTP Create Directory"},
              std::tuple{"FTPREMDIR", 28u, "FTP Remove Directory"}})
            add(k, t, c, "pnlFTPFileIO", [](Reader& in, std::string_view) { in.Text("edtFTPSource"); });
        add("FTPLOGIN", 30, "FTP Login", "pnlFTPLogin", [](Reader& in, std::string_view) {
            in.Text("edtLoginHost");
            in.Text("edtLoginUsername");
            in.Password("edtLoginPassword");
            in.Text("edtLoginPort");
            in.Text("edtFTPLogFilename");
            in.Flag("chkFTPLogOverwrite");
            in.Guarded([&] { in.Flag("chkUsePassive"); }, [&] { in.SetChecked("chkUsePassive", false); });
        });
        add("FTPUPLOADEX", 32, "FTP Upload File(s)", "pnlFTPFileIO", ReadFtpEx);
        add("FTPDNLOADEX", 33, "FTP Download File(s)", "pnlFTPFileIO", ReadFtpEx);
        add("FTPCD", 34, "Change FTP Directory", "pnlChangeDir", [](Reader& in, std::string_view) {
            in.SetText("lblChangeDirTitle", "Change FTP Directory");
            in.SetText("lblCDText",
                       "Use this command to change the current working directory of the connected FTP server.");
            in.Text("edtDirectory");
        });
        add("CD", 35, "Change Current Directory", "pnlChangeDir", [](Reader& in, std::string_view) {
            in.SetText("lblChangeDirTitle", "Change Current Directory");
            in.SetText("lblCDText", "Use this command to change the current working directory of the system.");
            in.Text("edtDirectory");
        });
        // The whole rest is the comment, taken as it stands, without quote decoding.
        add("REM", 36, "Comment Your Task", "pnlComment",
            [](Reader& in, std::string_view) { in.SetText("edtComment", in.Rest()); });
        add("ENDLOOP", 38, "Loop", "pnlLoop", [](Reader& in, std::string_view) { in.Text("edtLoop"); });
        // The two skipped parameters sit between the window flag and the text to find. A
        // conversion error anywhere in the group unchecks only the window-exact box; what was read
        // before it stays.
        add("FINDTEXT", 43, "Focus Window Containing", "pnlFindText", [](Reader& in, std::string_view) {
            in.Text("cboFindTextWindow");
            if (in.Remains())
                in.Guarded(
                    [&] {
                        in.Flag("chkFindTextExact");
                        in.Skip();
                        in.Skip();
                        in.Text("edtTextToFind");
                        in.Flag("chkTextMatchExact");
                    },
                    [&] { in.SetChecked("chkFindTextExact", false); });
        });
        add("LOGIN", 47, "Login", "pnlLogin", [](Reader& in, std::string_view) {
            in.Text("edtUsernameLogin");
            in.Password("edtPasswordLogin");
            in.Text("edtDomainLogin");
            static constexpr const char* boxes[] = {"chkNewDesktop", "chkInteractive", "chkLaunchExplorer",
                                                    "chkLockMouse", "chkLockKeyboard"};
            // On failure all five boxes are unchecked, including those already read, because the
            // fallback's changes come after them in the list.
            in.Guarded(
                [&] {
                    for (const char* b : boxes)
                        in.Flag(b);
                },
                [&] {
                    in.Message("Zentrova has detected a syntax error on this step.  Defaults will be used.", true);
                    for (const char* b : boxes)
                        in.SetChecked(b, false);
                });
        });
        add("PASSWORD", 49, "Password", "pnlPassword", [](Reader& in, std::string_view) {
            in.Text("edtPasswordText");
            std::string password = DecodePassword(in.Next());
            in.SetText("edtStepPassword", password);
            in.SetText("edtConfirmStepPassword", password);
            in.Text("edtRetries");
        });
        // onOk stays 0 only when the OK action reads as 0, and only then is the task picked; the
        // fallback sets 2, so a damaged step picks no task. The task list is recorded after the
        // group either way.
        add("PROMPT", 50, "Prompt User", "pnlPrompt", [](Reader& in, std::string_view) {
            in.Text("edtPromptText");
            int onOk = 0;
            in.Guarded(
                [&] {
                    in.Index("rdoPromptType");
                    onOk = StepValueToInt(in.Next());
                    in.SetIndex("rdoPromptOnOK", onOk);
                    in.Flag("chkPromptFailOnCancel");
                    in.Flag("chkPromptFailOnNo");
                },
                [&] {
                    in.Message("Zentrova has deteced a syntax error at this step.  Defaults will be used.", false);
                    in.SetIndex("rdoPromptType", 0);
                    onOk = 2;
                    in.SetIndex("rdoPromptOnOK", 2);
                    in.SetChecked("chkPromptFailOnCancel", false);
                    in.SetChecked("chkPromptFailOnNo", false);
                    in.SetText("cboPromptStartTask", "");
                });
            in.List("cboPromptStartTask", StepList::TaskNames);
            if (onOk == 0)
                in.Pick("cboPromptStartTask");
        });
        add("DISAPPEAR", 51, "Wait for a window to disappear", "pnlDisappear", [](Reader& in, std::string_view) {
            in.List("cboDisappearTasks", StepList::TaskNames);
            // The whole reading is guarded; on error only a message is added, so values read
            // before the error stay and nothing is recorded for the rest.
            in.Guarded(
                [&] {
                    in.Flag("chkDisappearCheck");
                    in.Text("edtDisappearWait");
                    in.Index("cboDisappearUnits");
                    in.Text("edtDisappearInterval");
                    in.Text("cboDisappearWindows");
                    in.Flag("chkDisappearSubstring");
                    in.Index("cboWindowStillThere");
                    in.Pick("cboDisappearTasks");
                    if (in.Remains())
                        in.Flag("chkEnumDisappearWindows");
                    else
                        in.SetChecked("chkEnumDisappearWindows", false);
                },
                [&] { in.Message("Cannot edit step.  Syntax error in step.", true); });
        });
        add("MOVEMOUSE", 52, "Move Mouse To Location", "pnlMouse", [](Reader& in, std::string_view) {
            in.Text("edtX");
            in.Text("edtY");
        });
        add("INSTSERVICE", 54, "Install a service", "pnlInstallService", [](Reader& in, std::string_view) {
            in.Text("edtServiceExecutable");
            in.Text("edtServiceDisplayName");
            in.Text("edtServiceUsername");
            in.Password("edtServicePassword");
            // The four options are guarded together; a bad one adds a message and records nothing
            // more, so options read before it keep their values.
            in.Guarded(
                [&] {
                    in.Index("cboServiceError");
                    in.Index("cboServiceType");
                    in.Index("cboServiceRunType");
                    in.Flag("chkServiceInteractive");
                },
                [&] {
                    in.Message("There is a syntax error at this step.  Zentrova cannot read the service options.  "
                               "Defaults will be used.",
                               true);
                });
        });
        add("REMSERVICE", 55, "Remove a service", "pnlServices", ReadService);
        add("STRTSERVICE", 56, "Start a service", "pnlServices", ReadService);
        add("PAUSSERVICE", 57, "Pause a service", "pnlServices", ReadService);
        add("STOPSERVICE", 58, "Stop a service", "pnlServices", ReadService);
        add("CONTSERVICE", 59, "Continue a service", "pnlServices", ReadService);
        add("MAPISEND", 60, "MAPI Mail Send", "pnlMAPISend", [](Reader& in, std::string_view) {
            for (const char* c : {"edtSenderName", "edtSenderAddress", "edtRecipients", "edtAttachments"})
                in.Text(c);
        });
        add("WEBSITE", 61, "Open Webpage", "pnlWebsite", [](Reader& in, std::string_view) { in.Text("edtWebsite"); });
        add("CREATEVAR", 62, "Create Variable", "pnlCreateVariable", [](Reader& in, std::string_view) {
            in.Text("edtVarName");
            in.SetText("edtInitialValue", Inner(in.Rest()));
        });
        add("SETVAR", 63, "Set Variable", "pnlCreateVariable", [](Reader& in, std::string_view) {
            in.Text("cboVarNameToSet");
            in.SetText("edtNewValue", Inner(in.Rest()));
        });
        add("SENDVAR", 64, "Send Variable", "pnlCreateVariable",
            [](Reader& in, std::string_view) { in.Text("cboVarNameToSet"); });
        add("RUPDATE", 65, "Update Zentrova", "pnlRemoteUpdate", [](Reader& in, std::string_view) {
            // Location falls back to index 0; the two flags fall back to checked together, even
            // when only the second one is bad.
            in.Guarded([&] { in.Index("rdgUpdateLocation"); }, [&] { in.SetIndex("rdgUpdateLocation", 0); });
            in.Text("edtFTPServer");
            in.Text("edtNetwork");
            in.Guarded(
                [&] {
                    in.Flag("chkShowProgress");
                    in.Flag("chkForceReboot");
                },
                [&] {
                    in.SetChecked("chkShowProgress", true);
                    in.SetChecked("chkForceReboot", true);
                });
        });
        add("INPUTTOVAR", 66, "Input Value To Variable", "pnlInputToVar", [](Reader& in, std::string_view) {
            in.Text("edtITVTitle");
            in.Text("edtITVText");
            in.Text("cboVarNameToInput");
            in.Guarded([&] { in.Index("cboITVIcon"); }, [&] { in.SetIndex("cboITVIcon", 0); });
        });
        add("PASTEKEYS", 67, "Paste Keys", "pnlPasteKeystrokes", [](Reader& in, std::string_view) {
            // The first parameter is discarded; the rest is the pasted text with 0x02 turned into
            // line breaks.
            in.Skip();
            in.SetText("memPasteKeystrokes", DecodeLineBreaks(in.Rest()));
        });
        add("STARTTASK", 68, "Start Another Task", "pnlStartAnotherTask", [](Reader& in, std::string_view) {
            in.List("cboStartAnotherTask", StepList::TaskNames);
            // The wait parameter is compared as text, so anything but "0" means wait: "1,0,Backup"
            // checks wait, unchecks continue, enables the fail box unchecked and picks Backup.
            const bool wait = in.Next() != "0";
            in.SetChecked("rdoContinueThisTask", !wait);
            in.SetChecked("cboWaitToFinish", wait);
            in.SetEnabled("chkFailTask", wait);
            in.SetChecked("chkFailTask", in.Next() != "0");
            in.Pick("cboStartAnotherTask");
        });
        // Only RECORDEX has the wait flag, which falls back to checked when unreadable.
        auto record = [](Reader& in, std::string_view keyword) {
            in.SetEnabled("comPlayback", true);
            in.FileText("edtRFilename", in.Next());
            if (keyword == "RECORDEX")
                in.Guarded([&] { in.Flag("chkWaitUntilDone"); }, [&] { in.SetChecked("chkWaitUntilDone", true); });
        };
        add("RECORD", 69, "Record Events", "pnlRecord", record);
        add("RECORDEX", 69, "Record Events", "pnlRecord", record);
        add("PING", 70, "Ping Machine", "pnlPingMachine", [](Reader& in, std::string_view) {
            in.List("cboPingTaskToStart", StepList::DialogTaskNames);
            in.List("cboNoPingTaskToStart", StepList::DialogTaskNames);
            in.List("cboPingVarNameToSet", StepList::VariableNames);
            // Defaults are recorded first and the read values after them, so read values win. Each
            // action and its task are guarded as a pair: a bad one resets the action to 0 and the
            // task to -1.
            for (const char* c : {"cboPingTaskToStart", "cboNoPingTaskToStart", "cboPingVarNameToSet"})
                in.SetIndex(c, -1);
            in.SetIndex("cboPingAction", 2);
            in.SetIndex("cboNoPingAction", 1);
            in.SetText("edtPingTimeout", "1500");
            in.SetText("edtMachine", "");
            in.Text("edtMachine");
            in.Text("edtPingTimeout");
            in.Pick("cboPingVarNameToSet");
            for (auto [action, task] : {std::pair{"cboPingAction", "cboPingTaskToStart"},
                                        std::pair{"cboNoPingAction", "cboNoPingTaskToStart"}})
                in.Guarded(
                    [&] {
                        in.Index(action);
                        in.Pick(task);
                    },
                    [&] {
                        in.SetIndex(action, 0);
                        in.SetIndex(task, -1);
                    });
        });
        // The body is cleared here; the mail file name and SMTPEX's attachments are read by
        // ReadStepLine after this function returns.
        auto smtp = [](Reader& in, std::string_view) {
            for (const char* c : {"edtSMTPServer", "edtSMTPUsername", "edtSMTPTo", "edtSMTPCC", "edtSMTPSubject"})
                in.Text(c);
            in.SetText("memBody", "");
        };
        add("SMTP", 72, "Send An SMTP Message", "pnlSMTP", smtp);
        add("SMTPEX", 72, "Send An SMTP Message", "pnlSMTP", smtp);
        return m;
    }();
    return rows;
}

// Known keywords with nothing to edit, and OS lines whose rest contains one of the listed commands
// anywhere.
bool HasNoParameters(std::string_view keyword, std::string_view rest) {
    for (std::string_view k : {"FTPLOGOUT", "BEGINLOOP", "SECURITY", "CLIPBOARD", "MOUSE", "DISABLETASK"})
        if (keyword == k)
            return true;
    if (keyword == "OS")
        for (std::string_view w : {"Reboot Computer", "Shutdown Windows", "Shutdown Zentrova", "Logout"})
            if (rest.find(w) != std::string_view::npos)
                return true;
    return false;
}

} // namespace

StepReading ReadStepLine(std::string_view line) {
    StepReading r;
    const std::string keyword = GetStepKeyword(line);
    std::string rest = GetStepParams(line, keyword);
    // An OS login line reads user, password and domain after skipping its first parameter. The
    // panel is hidden before the values and shown after them, and since changes apply in order it
    // ends up visible.
    if (keyword == "OS" && rest.starts_with("Login,")) {
        r.StepType = 7;
        r.Caption = "OS Commands";
        r.Panel = "pnlSystem";
        Reader in(r, rest);
        in.Set("pnlOSCommands1", K::Visible, {}, 0);
        in.SetIndex("rdgWin", 0);
        in.Skip();
        in.Text("edtUsername");
        in.Password("edtPassword");
        in.Text("edtDomain");
        in.Set("pnlOSCommands1", K::Visible, {}, 1);
        return r;
    }
    const auto& rows = Rows();
    const auto row = rows.find(keyword);
    // Such readings keep the StepReading's default type, caption and panel.
    if (row == rows.end() || HasNoParameters(keyword, rest)) {
        // Unknown keywords are treated as steps without parameters: nothing to edit, nothing lost.
        r.Result = StepReading::Outcome::NoParameters;
        return r;
    }
    r.StepType = row->second.Type;
    r.Caption = row->second.Caption;
    r.Panel = row->second.Panel;
    Reader in(r, std::move(rest));
    // A conversion error outside every guard marks the reading failed with the error's text; the
    // changes recorded before it stay in the reading.
    try {
        row->second.Read(in, keyword);
    } catch (const StepConversionError& e) {
        r.Result = StepReading::Outcome::Error;
        r.ErrorText = e.what();
        return r;
    }
    // The parameter after the five SMTP texts is the mail file name; only SMTPEX has an
    // attachments parameter after it.
    if (keyword == "SMTP" || keyword == "SMTPEX") {
        r.MailFileName = in.Next();
        r.MailBodyEx = keyword == "SMTPEX";
        if (r.MailBodyEx)
            in.Text("edtSMTPAttachments");
    }
    // Only MOVEMOUSE sets StartCursorTimer.
    if (keyword == "MOVEMOUSE")
        r.StartCursorTimer = true;
    // Dialog handler names recorded for four keywords; every other keyword leaves Handlers empty.
    static const std::map<std::string_view, std::vector<std::string>, std::less<>> handlers = {
        {"LOGIN", {"chkNewDesktopClick"}},
        {"PROMPT", {"rdoPromptTypeClick"}},
        {"DISAPPEAR", {"chkDisappearCheckClick", "cboWindowStillThereClick"}},
        {"PING", {"cboPingActionChange", "cboNoPingActionChange"}},
    };
    if (const auto h = handlers.find(keyword); h != handlers.end())
        r.Handlers = h->second;
    return r;
}

} // namespace zv
