/*
 * Turns the values of one page of the step parameter dialog into a step line. BuildStepLine first
 * checks that the type has a page, then starts a LineBuilder with the type's keyword and appends
 * that type's fields in a fixed order. Each field's FieldKind decides which PageValues accessor
 * reads the control and how the value is escaped or quoted. LineBuilder puts a comma before every
 * field but the first. Types that share a layout share one constexpr Field array.
 */
#include "stepeditor/stepwriter.h"

#include <initializer_list>

#include "stepeditor/steptypes.h"
#include "taskmodel/password.h"

namespace zv {

// Each quote is swapped for one byte, so the length never changes: say "hi" (8 bytes) stays 8
// bytes, with two 0x02 bytes where the quotes were.
std::string EscapeQuotes(std::string_view text) {
    std::string out(text);
    for (char& c : out)
        if (c == '"')
            c = '\x02';
    return out;
}

// Worked case: "a\r\nb" (4 bytes) becomes 'a', 0x02, 'b' (3 bytes), while "a\rb" and "a\n" are
// copied unchanged.
std::string EscapeLineBreaks(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        // The i + 1 < size test keeps the lookahead inside the text when a CR is the last byte.
        if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') {
            out += '\x02';
            // Skips the LF of the pair so the next pass does not copy it.
            ++i;
        } else {
            out += text[i];
        }
    }
    return out;
}

namespace {

// How one field is written.
enum class FieldKind : char {
    Q, // quoted, double quotes replaced
    q, // quoted as it is
    E, // unquoted, double quotes replaced
    R, // unquoted as it is
    F, // "1" ticked or selected, else "0"
    I, // selected index, "-1" for none
    P, // password: coded, then quoted
    K, // fixed text
};

// One entry of a field list: for K the Source is the literal text, for every other kind it is the
// control name looked up in the page.
struct Field {
    FieldKind Kind;
    std::string_view Source; // the control, or the text of a K field
};

// Holds only a reference to the page, so it must not outlive the PageValues it reads. The line is
// complete only after the last Add, Raw or QuotedText.
class LineBuilder {
public:
    LineBuilder(std::string_view keyword, const PageValues& page) : page_(page) {
        line_ = keyword;
        line_ += ": ";
    }

    // The kind picks the accessor: Text for Q, q, E, R and P; Checked for F; ItemIndex for I. K
    // never reads the page.
    LineBuilder& Add(FieldKind kind, std::string_view source) {
        Separate();
        switch (kind) {
        case FieldKind::Q:
            Quoted(EscapeQuotes(page_.Text(source)));
            break;
        case FieldKind::q:
            Quoted(page_.Text(source));
            break;
        case FieldKind::E:
            line_ += EscapeQuotes(page_.Text(source));
            break;
        case FieldKind::R:
            line_ += page_.Text(source);
            break;
        case FieldKind::F:
            line_ += page_.Checked(source) ? '1' : '0';
            break;
        case FieldKind::I:
            // An index of -1 (nothing selected) is written as "-1".
            line_ += std::to_string(page_.ItemIndex(source));
            break;
        case FieldKind::P:
            // The password is coded first and the coded text is escaped afterwards, so a double
            // quote produced by the coding is replaced like any other.
            Quoted(EscapeQuotes(EncodePassword(page_.Text(source))));
            break;
        case FieldKind::K:
            // Written verbatim; the comma from Separate still comes before it.
            line_ += source;
            break;
        }
        return *this;
    }
    // Appends the fields in list order. Returning *this lets calls chain, as in
    // b.Add(...).Raw(...).
    LineBuilder& Add(std::initializer_list<Field> fields) {
        for (const Field& f : fields)
            Add(f.Kind, f.Source);
        return *this;
    }
    // A field written as it is given (the keystroke texts, the PAUSE amount with its unit).
    LineBuilder& Raw(std::string_view text) {
        Separate();
        line_ += text;
        return *this;
    }
    // Writes the text in quotes without replacing its quotes; the step cases use it for empty
    // placeholder fields and for the mail body's file name.
    LineBuilder& QuotedText(std::string_view text) {
        Separate();
        Quoted(text);
        return *this;
    }
    // Rvalue-qualified, so the line is moved out rather than copied, and only through
    // std::move(b).Line().
    std::string Line() && { return std::move(line_); }

private:
    // The first field goes straight after the ": ", and every later one gets a leading comma,
    // giving "KEY: a,b,c".
    void Separate() {
        if (!first_)
            line_ += ',';
        first_ = false;
    }
    void Quoted(std::string_view text) {
        line_ += '"';
        line_ += text;
        line_ += '"';
    }

    const PageValues& page_;
    std::string line_;
    bool first_ = true;
};

// Window title and exact-match flag, then two fixed "0" fields. Types 6, 40–42 and 44–46 write
// exactly this layout.
constexpr Field WindowFields[] = {
    {FieldKind::Q, "cboWindows"}, {FieldKind::F, "chkFocusExact"}, {FieldKind::K, "0"}, {FieldKind::K, "0"}};
constexpr Field FileIOFields[] = {{FieldKind::Q, "edtSourceFile"}, {FieldKind::Q, "edtDestFile"}};
constexpr Field FtpTransferFields[] = {{FieldKind::Q, "edtFTPHost"},     {FieldKind::Q, "edtFTPUsername"},
                                       {FieldKind::P, "edtFTPPassword"}, {FieldKind::E, "edtFTPPort"},
                                       {FieldKind::Q, "edtLocal"},       {FieldKind::Q, "edtRemote"},
                                       {FieldKind::Q, "edtFTPLogFile"},  {FieldKind::F, "chkOverwrite"}};
constexpr Field FtpExFields[] = {
    {FieldKind::Q, "edtFTPSource"}, {FieldKind::Q, "edtFTPDest"}, {FieldKind::I, "rdoTransferType"}};

// Same as the initializer-list Add but over a constexpr array; N is deduced from the array, so no
// count is passed.
template <size_t N> LineBuilder& AddAll(LineBuilder& b, const Field (&fields)[N]) {
    for (const Field& f : fields)
        b.Add(f.Kind, f.Source);
    return b;
}

} // namespace

// The line is built in memory and returned; nothing is written to the page. The only outside
// effect is the saveMailBody call for type 72.
std::string BuildStepLine(unsigned stepType, const PageValues& page, const MailBodySaver& saveMailBody) {
    if (!StepTypeHasPage(stepType))
        return {};
    LineBuilder b(StepKeyword(stepType), page);
    using enum FieldKind;
    switch (stepType) {
    case 0:
        b.Add({{Q, "edtCommandLine"},
               {Q, "edtParams"},
               {I, "cboWindowState"},
               {Q, "edtDefaultDir"},
               {F, "chkWaitForComplete"},
               {F, "chkWaitForInput"}});
        break;
    case 1:
        b.Add({{Q, "edtDDEName"}, {Q, "edtDDETopic"}, {Q, "edtDDEItem"}, {F, "rdoExecute"}});
        break;
    case 3:
        b.Add(Q, "edtBASIC");
        break;
    case 4:
        // Playing a sound writes its file and a wait flag of 1 or 0. Otherwise an empty quoted
        // name and the fixed value 2 fill the same two places, giving `KEY: "",2`.
        if (page.Checked("rdoPlaySound"))
            b.Add(Q, "edtSound").Add(K, page.Checked("chkWaitForSound") ? "1" : "0");
        else
            b.QuotedText("").Add(K, "2");
        break;
    case 5:
        // Amount and unit form one field joined by a space: amount 5 with unit text u gives `5 u`.
        // Only the amount has its quotes replaced.
        b.Raw(EscapeQuotes(page.Text("edtScalar")) + " " + page.Text("cboDivision"));
        break;
    case 6:
    case 40:
    case 41:
    case 42:
    case 44:
    case 45:
    case 46:
        AddAll(b, WindowFields);
        break;
    case 7:
        // Index 0 writes Login with its credentials and index 1 writes Logout. Any other index (no
        // choice) returns "" from the whole function, not a partial line.
        switch (page.ItemIndex("rdgWin")) {
        case 0:
            b.Add({{K, "Login"}, {Q, "edtUsername"}, {P, "edtPassword"}, {Q, "edtDomain"}});
            break;
        case 1:
            b.Add(K, "Logout");
            break;
        default:
            return {};
        }
        break;
    case 8:
        // The keystrokes go out unquoted with CR LF pairs collapsed; their double quotes are not
        // replaced.
        b.Add({{F, "chkInsertPause"}, {Q, "edtPause"}}).Raw(EscapeLineBreaks(page.Text("edtKeystrokes")));
        break;
    case 9:
        b.Add({{Q, "cboWaitWindow"}, {E, "edtHowLong"}});
        // Only the exact text "seconds" gives "0"; any other text, including an empty one, gives
        // "1".
        b.Add(K, page.Text("cboUnits") == "seconds" ? "0" : "1");
        b.Add({{R, "edtCheckInterval"}, {I, "cboIfNoWindow"}});
        // Both branches write one field, so the two flags that follow always stay at the same
        // position in the line.
        if (page.ItemIndex("cboIfNoWindow") == 0)
            b.Add(Q, "cboTaskToStart");
        else
            b.QuotedText("");
        b.Add({{F, "chkWaitMatchSubstring"}, {F, "chkEnumAllWindows"}});
        break;
    case 10:
        b.Add({{Q, "cboDialups"}, {F, "rdoConnect"}});
        break;
    case 12:
    case 13:
        b.Add(Q, "edtCommandLine");
        break;
    case 14:
        b.Add({{Q, "edtMessage"}, {F, "chkWaitForAck"}});
        break;
    case 15:
        b.Add({{Q, "edtReminder"}, {E, "edtRewaitFor"}});
        break;
    case 16:
        b.Add({{Q, "edtServer"},
               {Q, "edtPOPUsername"},
               {P, "edtPOPPassword"},
               {I, "rdgWaitingMail"},
               {I, "rdgNoWaitingMail"}});
        break;
    case 17:
    case 18:
    case 19:
        AddAll(b, FileIOFields);
        break;
    case 20:
    case 21:
        AddAll(b, FtpTransferFields);
        break;
    case 22:
    case 23:
    case 24:
        b.Add(Q, "edtSourceFile");
        break;
    case 25:
        b.Add({{Q, "edtFTPSource"}, {Q, "edtFTPDest"}});
        break;
    case 26:
    case 27:
    case 28:
        b.Add(Q, "edtFTPSource");
        break;
    case 30:
        b.Add({{Q, "edtLoginHost"},
               {Q, "edtLoginUsername"},
               {P, "edtLoginPassword"},
               {E, "edtLoginPort"},
               {Q, "edtFTPLogFilename"},
               {F, "chkFTPLogOverwrite"},
               {F, "chkUsePassive"}});
        break;
    case 32:
    case 33:
        AddAll(b, FtpExFields);
        break;
    case 34:
    case 35:
        b.Add(Q, "edtDirectory");
        break;
    case 36:
        // The comment is written unquoted and unescaped.
        b.Add(R, "edtComment");
        break;
    case 38:
        b.Add(E, "edtLoop");
        break;
    case 43:
        b.Add({{Q, "cboFindTextWindow"},
               {F, "chkFindTextExact"},
               {K, "0"},
               {K, "0"},
               {Q, "edtTextToFind"},
               {F, "chkTextMatchExact"}});
        break;
    case 47:
        b.Add({{Q, "edtUsernameLogin"},
               {P, "edtPasswordLogin"},
               {Q, "edtDomainLogin"},
               {F, "chkNewDesktop"},
               {F, "chkInteractive"},
               {F, "chkLaunchExplorer"},
               {F, "chkLockMouse"},
               {F, "chkLockKeyboard"}});
        break;
    case 49:
        b.Add({{Q, "edtPasswordText"}, {P, "edtStepPassword"}, {E, "edtRetries"}});
        break;
    case 50:
        b.Add({{Q, "edtPromptText"},
               {I, "rdoPromptType"},
               {I, "rdoPromptOnOK"},
               {F, "chkPromptFailOnCancel"},
               {F, "chkPromptFailOnNo"},
               {Q, "cboPromptStartTask"}});
        break;
    case 51:
        b.Add({{F, "chkDisappearCheck"},
               {Q, "edtDisappearWait"},
               {I, "cboDisappearUnits"},
               {E, "edtDisappearInterval"},
               {Q, "cboDisappearWindows"},
               {F, "chkDisappearSubstring"},
               {I, "cboWindowStillThere"},
               {Q, "cboDisappearTasks"},
               {F, "chkEnumDisappearWindows"}});
        break;
    case 52:
        b.Add({{R, "edtX"}, {R, "edtY"}});
        break;
    case 54:
        b.Add({{Q, "edtServiceExecutable"},
               {Q, "edtServiceDisplayName"},
               {Q, "edtServiceUsername"},
               {P, "edtServicePassword"},
               {I, "cboServiceError"},
               {I, "cboServiceType"},
               {I, "cboServiceRunType"},
               {F, "chkServiceInteractive"}});
        break;
    case 55:
        b.Add({{Q, "cboServices"}, {F, "chkStopServiceFirst"}});
        break;
    case 56:
    case 57:
    case 58:
    case 59:
        b.Add(Q, "cboServices");
        break;
    case 60:
        b.Add({{Q, "edtSenderName"}, {Q, "edtSenderAddress"}, {Q, "edtRecipients"}, {Q, "edtAttachments"}});
        break;
    case 61:
        b.Add(Q, "edtWebsite");
        break;
    case 62:
        b.Add({{Q, "edtVarName"}, {Q, "edtInitialValue"}});
        break;
    case 63:
        b.Add({{Q, "cboVarNameToSet"}, {Q, "edtNewValue"}});
        break;
    case 64:
        b.Add(Q, "cboVarNameToSet");
        break;
    case 65:
        b.Add({{I, "rdgUpdateLocation"},
               {Q, "edtFTPServer"},
               {Q, "edtNetwork"},
               {F, "chkShowProgress"},
               {F, "chkForceReboot"}});
        break;
    case 66:
        b.Add({{Q, "edtITVTitle"}, {Q, "edtITVText"}, {Q, "cboVarNameToInput"}, {I, "cboITVIcon"}});
        break;
    case 67:
        // An empty quoted field comes first, then the pasted keystrokes raw with line breaks
        // collapsed.
        b.QuotedText("").Raw(EscapeLineBreaks(page.Text("memPasteKeystrokes")));
        break;
    case 68:
        // The leading value is inverted from the radio button: "continue this task" ticked gives
        // "0", anything else "1".
        b.Add(K, page.Checked("rdoContinueThisTask") ? "0" : "1").Add({{F, "chkFailTask"}, {Q, "cboStartAnotherTask"}});
        break;
    case 69:
        b.Add({{Q, "edtRFilename"}, {F, "chkWaitUntilDone"}});
        break;
    case 70:
        // The ping fields use q and R, so quotes inside their values are kept as typed.
        b.Add({{q, "edtMachine"},
               {R, "edtPingTimeout"},
               {q, "cboPingVarNameToSet"},
               {I, "cboPingAction"},
               {q, "cboPingTaskToStart"},
               {I, "cboNoPingAction"},
               {q, "cboNoPingTaskToStart"}});
        break;
    case 72:
        b.Add(
            {{Q, "edtSMTPServer"}, {Q, "edtSMTPUsername"}, {Q, "edtSMTPTo"}, {Q, "edtSMTPCC"}, {Q, "edtSMTPSubject"}});
        // The saver is called only here. With an empty function an empty quoted field is written;
        // the returned name goes in quoted but unescaped.
        b.QuotedText(saveMailBody ? saveMailBody() : std::string());
        b.Add(Q, "edtSMTPAttachments");
        break;
    // Reached by any type the cases above do not list.
    default:
        return {};
    }
    // For example, type 12 with edtCommandLine set to calc.exe yields the keyword, then `:
    // "calc.exe"`.
    return std::move(b).Line();
}

} // namespace zv
