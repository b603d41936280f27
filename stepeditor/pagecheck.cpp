/*
 * Checks the step parameter dialog's values for one step type before the step is written, or
 * attaches a deployable file instead when chkDeployable is ticked. AttachDeployable is the entry
 * point: it sends the page either to AttachTo or to CheckPage. Both read the page through
 * PageReader and return a PageCheck that has passed or been refused, with an optional message
 * giving text, caption, icon and the control to focus. A few branches write values back into the
 * PageValues, and AttachTo may add a deployable to the task, so the caller has to copy the page
 * back to its controls after a check. ProposeDeployableName offers the first free DEPn name.
 */
#include "stepeditor/pagecheck.h"

#include "base/textconv.h"
#include "stepeditor/steptypes.h"
#include "taskmodel/task.h"

namespace zv {

namespace {

// The caption most refusals use. CantAdd is used by the service, mail sender, web, variable and
// input box types.
constexpr const char* CantInsert = "Can't Insert Step";
constexpr const char* CantAdd = "Can't add step.";

// A pass never carries a message. The message-less Refused below lets the caller refuse without
// showing anything, as the FTP remote-file branch does.
PageCheck Passed() {
    return PageCheck{true, std::nullopt};
}
PageCheck Refused() {
    return PageCheck{false, std::nullopt};
}
// Builds a refusal with a message. The icon defaults to Information. focus names the control to
// focus after the message, and "" means none.
PageCheck Refused(std::string text, std::string caption, MessageIcon icon = MessageIcon::Information,
                  std::string focus = {}) {
    return PageCheck{false, PageMessage{std::move(text), std::move(caption), icon, std::move(focus)}};
}

// Every byte from 0 to 32 counts as blank, so tab, CR and LF do too. The unsigned cast makes bytes
// of 128 and above count as text, not as blanks.
bool IsBlankChar(char c) {
    return static_cast<unsigned char>(c) <= ' ';
}

// The page's values as the checks read them.
class PageReader {
public:
    // Holds only a reference, so the PageValues must outlive the reader. CheckPage builds one per
    // call for this reason.
    explicit PageReader(const PageValues& page) : page_(page) {}
    // Looser than Blank below: a field holding only spaces is not empty, so the checks that use
    // Empty accept it.
    bool Empty(std::string_view control) const { return page_.Text(control).empty(); }
    // Nothing left once the blanks (and control characters) at both ends are dropped.
    bool Blank(std::string_view control) const {
        // The first non-blank byte ends the scan with false. An absent control reads as "" and so
        // counts as blank.
        for (char c : page_.Text(control))
            if (!IsBlankChar(c))
                return false;
        return true;
    }
    // Has no value when StrToIntOpt does not read the text as a whole number. The checks turn that
    // case into a message, not an exception.
    std::optional<int> Number(std::string_view control) const { return StrToIntOpt(page_.Text(control)); }
    // An absent control gives -1, which the checks treat the same as no selection.
    int Index(std::string_view control) const { return page_.ItemIndex(control); }
    bool Ticked(std::string_view control) const { return page_.Checked(control); }

private:
    const PageValues& page_;
};

// Shared by the window step types 6, 40 to 42 and 44 to 46; only a window name is required.
PageCheck CheckWindowPage(const PageReader& r) {
    if (r.Empty("cboWindows"))
        return Refused("You must enter a window name.", CantInsert);
    return Passed();
}

// Used by step types 17 to 19. The source is tested before the destination, so only the first
// missing one is reported.
PageCheck CheckFileIO(const PageReader& r) {
    if (r.Empty("edtSourceFile"))
        return Refused("You must specify a source file.", "Need a source file");
    if (r.Empty("edtDestFile"))
        return Refused("You must specify a destination path or file.", "Need a destination.");
    return Passed();
}

// The same two tests as CheckFileIO, on the FTP fields, for step types 25, 32 and 33.
PageCheck CheckFtpSourceAndDest(const PageReader& r) {
    if (r.Empty("edtFTPSource"))
        return Refused("You must specify a source file.", "Need a source file");
    if (r.Empty("edtFTPDest"))
        return Refused("You must specify a destination path or file.", "Need a destination.");
    return Passed();
}

// Runs the tests of one step type in order and returns at the first failure, so the message always
// names the first field that is missing. page is not const because some cases fill in a default
// value before passing.
PageCheck CheckPage(unsigned stepType, PageValues& page) {
    const PageReader r(page);
    const auto exclamation = MessageIcon::Exclamation;
    switch (stepType) {
    case 0:
        // Blank rather than Empty, so a command line made only of spaces is refused.
        if (r.Blank("edtCommandLine"))
            return Refused("You must select an application to execute first.", CantInsert);
        return Passed();
    case 1:
        if (r.Blank("edtDDEName"))
            return Refused("You must enter a DDE Name.", CantInsert);
        if (r.Blank("edtDDETopic"))
            return Refused("You must enter a DDE Topic.", CantInsert);
        if (r.Blank("edtDDEItem"))
            return Refused("You must enter a DDE Item.", CantInsert);
        return Passed();
    case 3:
        if (r.Blank("edtBASIC"))
            return Refused("You must select an existing script, or create a new one.", CantInsert);
        return Passed();
    case 4:
        if (r.Ticked("rdoPlaySound") && r.Blank("edtSound"))
            return Refused("You must select a sound.", CantInsert);
        return Passed();
    // The unit is tested first, then the amount. For example, "abc" gives the whole-number message
    // and focuses edtScalar, "0" or "-3" gives the greater-than-0 message, and "5" passes.
    case 5: {
        if (r.Empty("cboDivision"))
            return Refused("You must choose either minutes, seconds or milliseconds.", CantInsert);
        const std::optional<int> amount = r.Number("edtScalar");
        if (!amount)
            return Refused("You must enter the total wait time as a whole number.", CantInsert,
                           MessageIcon::Information, "edtScalar");
        if (*amount < 1)
            return Refused("You must enter a total wait time greater than 0.", CantInsert);
        return Passed();
    }
    case 6:
    case 40:
    case 41:
    case 42:
    case 44:
    case 45:
    case 46:
        return CheckWindowPage(r);
    // These step types have no required fields and always pass.
    case 7:
    case 36:
    case 50:
    case 52:
    case 67:
        return Passed();
    case 8:
        if (r.Empty("edtKeystrokes"))
            return Refused("You must enter a combination of keystrokes.", CantInsert);
        // An empty pause is set to "50" and the check still passes. The new value exists only in
        // the PageValues until the dialog writes it back.
        if (r.Empty("edtPause"))
            page.SetText("edtPause", "50");
        return Passed();
    case 9:
        if (r.Blank("cboWaitWindow"))
            return Refused("You specify the window to wait for.", CantInsert);
        if (r.Blank("cboUnits"))
            return Refused("You must specify minutes or seconds to wait.", CantInsert);
        // Only index 0 of cboIfNoWindow asks for a task. Any other index, including -1 for no
        // selection, skips the task test.
        if (r.Index("cboIfNoWindow") == 0 && r.Blank("cboTaskToStart"))
            return Refused("You must specify a task to start.", CantInsert);
        return Passed();
    case 10:
        if (r.Blank("cboDialups"))
            return Refused("You must enter a dialup name.", CantInsert);
        return Passed();
    case 12:
        if (r.Blank("edtCommandLine"))
            return Refused("You must select a document to open first.", CantInsert);
        return Passed();
    case 13:
        if (r.Blank("edtCommandLine"))
            return Refused("You must select a document to print first.", CantInsert);
        return Passed();
    case 14:
        if (r.Blank("edtMessage"))
            return Refused("You must enter a message to display.", CantInsert);
        return Passed();
    case 15:
        if (r.Blank("edtReminder"))
            return Refused("You must enter reminder text before continuing.", CantInsert);
        return Passed();
    case 16:
        if (r.Empty("edtServer"))
            return Refused("You must supply your POP3 server address.", "Missing Password");
        if (r.Empty("edtPOPUsername"))
            return Refused("You must supply your POP3 username.", "Missing Password");
        if (r.Empty("edtPOPPassword"))
            return Refused("You must supply your POP3 password.", "Missing Password");
        return Passed();
    case 17:
    case 18:
    case 19:
        return CheckFileIO(r);
    case 20:
    case 21:
        // Host, username, port and local file are tested in this order, each with an exclamation
        // icon.
        if (r.Empty("edtFTPHost"))
            return Refused("You must specify a FTP server.", "Missing FTP Server.", exclamation);
        if (r.Empty("edtFTPUsername"))
            return Refused("You must specify a username.", "Missing username.", exclamation);
        if (r.Empty("edtFTPPort"))
            return Refused("You must specify an FTP port.", "Missing FTP Port.", exclamation);
        if (r.Empty("edtLocal"))
            return Refused("You must specify a local file.", "Missing local file.", exclamation);
        if (r.Empty("edtRemote")) {
            // Filled in from the local file; the next OK confirms it.
            page.SetText("edtRemote", page.Text("edtLocal"));
            // No message is shown. The only visible effect is the remote name copied from
            // edtLocal. On the next check edtRemote is no longer empty, so the same values pass.
            return Refused();
        }
        return Passed();
    case 22:
        if (r.Empty("edtSourceFile"))
            return Refused("You must specify a file to delete.", "Need a file.");
        return Passed();
    case 23:
    case 24:
        if (r.Empty("edtSourceFile"))
            return Refused("You must specify a path to the directory.", "Need a directory.");
        return Passed();
    case 25:
    case 32:
    case 33:
        return CheckFtpSourceAndDest(r);
    case 26:
        if (r.Empty("edtFTPSource"))
            return Refused("You must specify a source path or file.", "Need a source.");
        return Passed();
    case 27:
    case 28:
        if (r.Empty("edtFTPSource"))
            return Refused("You must specify a path to the directory.", "Need a directory.");
        return Passed();
    case 30:
        if (r.Empty("edtLoginHost"))
            return Refused("You must specify a FTP server.", "Missing FTP Server.", exclamation);
        if (r.Empty("edtLoginUsername"))
            return Refused("You must specify a username.", "Missing username.", exclamation);
        if (r.Empty("edtLoginPort"))
            return Refused("You must specify a port.", "Missing port number.", exclamation);
        return Passed();
    case 34:
    case 35:
        if (r.Empty("edtDirectory"))
            return Refused("You must specify a directory.", "Need a directory.");
        return Passed();
    case 38: {
        // The same two-stage test as the Wait amount. Text that is not a number focuses edtLoop,
        // while a number below 1 gives a message with no focus.
        const std::optional<int> loops = r.Number("edtLoop");
        if (!loops)
            return Refused("You must enter the number of loops as a whole number.", "Invalid Parameter", exclamation,
                           "edtLoop");
        if (*loops < 1)
            return Refused("You must specify a number of loops greater than 0.", "Invalid Parameter", exclamation);
        return Passed();
    }
    case 43:
        if (r.Empty("cboFindTextWindow"))
            return Refused("You must enter a window name.", CantInsert);
        if (r.Empty("edtTextToFind"))
            return Refused("You must enter search text.", CantInsert);
        return Passed();
    case 47:
        if (r.Empty("edtUsernameLogin"))
            return Refused("You must supply a username.", "Missing Username");
        return Passed();
    case 49:
        if (r.Empty("edtStepPassword"))
            return Refused("You must supply a password.", "Missing Password", MessageIcon::Information,
                           "edtStepPassword");
        // Compared byte for byte, so a trailing space in one field makes the passwords differ. It
        // runs only after the password itself was found non-empty.
        if (page.Text("edtConfirmStepPassword") != page.Text("edtStepPassword"))
            return Refused(
                "The passwords do not match.  Ensure the password and confirmation passwords are indentical.",
                "Mismatch Passwords", MessageIcon::Information, "edtStepPassword");
        if (r.Empty("edtRetries"))
            return Refused("You have not specified a number of retry attempts to allow.", "Missing Retries",
                           MessageIcon::Information, "edtRetries");
        return Passed();
    case 51:
        if (r.Empty("cboDisappearWindows"))
            return Refused("You must specify a window to watch for disappearance.", CantInsert);
        // As in case 9, only index 0 of cboWindowStillThere requires a task.
        if (r.Index("cboWindowStillThere") == 0 && r.Empty("cboDisappearTasks"))
            return Refused("You must specify a task to start.", CantInsert);
        // The wait, units and interval are required only when chkDisappearCheck is ticked, and
        // each refusal focuses its own control.
        if (r.Ticked("chkDisappearCheck")) {
            if (r.Empty("edtDisappearWait"))
                return Refused("You must specify how long to wait for.", CantInsert, MessageIcon::Information,
                               "edtDisappearWait");
            if (r.Empty("cboDisappearUnits"))
                return Refused("You must specify units.", CantInsert, MessageIcon::Information, "cboDisappearUnits");
            if (r.Empty("edtDisappearInterval"))
                return Refused("You must specify a checking interval.", CantInsert, MessageIcon::Information,
                               "edtDisappearInterval");
        }
        return Passed();
    case 54:
        if (r.Empty("edtServiceExecutable"))
            return Refused("You must specify the full path of the service's executable.", CantAdd);
        if (r.Empty("edtServiceDisplayName"))
            return Refused("You must specify a display name for the service.", CantAdd);
        if (r.Empty("cboServiceError"))
            return Refused("You must specify an error control level for the service.", CantAdd);
        if (r.Empty("cboServiceType"))
            return Refused("You must specify a service type for the service.", CantAdd);
        if (r.Empty("cboServiceRunType"))
            return Refused("You must specify a run type for the service.", CantAdd);
        return Passed();
    case 55:
    case 56:
    case 57:
    case 58:
    case 59:
        if (r.Empty("cboServices"))
            return Refused("You must supply a service name before adding the step.", "Missing Service Name");
        return Passed();
    case 60:
        if (r.Empty("edtSenderName"))
            return Refused("You must specify your name.", CantAdd);
        if (r.Empty("edtSenderAddress"))
            return Refused("You must specify your e-mail address.", CantAdd);
        if (r.Empty("edtRecipients"))
            return Refused("You must specify at least one recipient for your message.", CantAdd);
        return Passed();
    case 61:
        if (r.Empty("edtWebsite"))
            return Refused("You must specify a web address.", CantAdd);
        return Passed();
    case 62:
        if (r.Empty("edtVarName"))
            return Refused("You must specify a name for the variable you wish to create.", CantAdd);
        return Passed();
    case 63:
    case 64:
        if (r.Empty("cboVarNameToSet"))
            return Refused("You must specify a variable.", CantAdd);
        return Passed();
    case 65:
        // Only index 1 of rdgUpdateLocation requires a network path; any other index passes
        // without one.
        if (r.Index("rdgUpdateLocation") == 1 && r.Empty("edtNetwork"))
            return Refused("You must enter a network path to install the update from.", "Invalid Network Path");
        return Passed();
    case 66:
        if (r.Empty("edtITVTitle"))
            return Refused("You must specify a title for the input box.", CantAdd);
        if (r.Empty("edtITVText"))
            return Refused("You must specify some descriptive text for the input box.", CantAdd);
        if (r.Empty("cboVarNameToInput"))
            return Refused("You must specify a variable.", CantAdd);
        return Passed();
    case 68:
        if (r.Empty("cboStartAnotherTask"))
            return Refused("You must select a task to start.", "Missing Task Name");
        return Passed();
    case 69:
        if (r.Empty("edtRFilename"))
            return Refused("You must specify a recording file.", "Need a record file");
        return Passed();
    // The timeout is tested twice with the same message: once for being empty, then, after the
    // action tests, for being a whole number. So text such as "abc" is reported only once both
    // actions are set.
    case 70: {
        constexpr const char* caption = "Parameter Error";
        constexpr const char* timeout = "You must enter a number of milliseconds to wait for the machine to respond.";
        if (r.Empty("edtMachine"))
            return Refused("You must enter a hostname or IP address for the machine you want to ping.", caption);
        if (r.Empty("edtPingTimeout"))
            return Refused(timeout, caption);
        // -1 means no action is picked. Index 0 is the action that needs a task name.
        if (r.Index("cboPingAction") < 0)
            return Refused("You must specify an action to take if the machine responds to the ping.", caption);
        if (r.Index("cboPingAction") == 0 && r.Empty("cboPingTaskToStart"))
            return Refused("You must specify a task to run if the machine responds.", caption);
        // No selection, and index 0 without a task, share one message here, unlike the responding
        // case above.
        if (r.Index("cboNoPingAction") < 0 || (r.Index("cboNoPingAction") == 0 && r.Empty("cboNoPingTaskToStart")))
            return Refused("You must specify a task to run if machine does not respond.", caption);
        if (!r.Number("edtPingTimeout"))
            return Refused(timeout, caption);
        return Passed();
    }
    case 72:
        if (r.Empty("edtSMTPServer"))
            return Refused("Please specify the mail server to use to deliver the message.", "No SMTP Server Specified",
                           exclamation);
        if (r.Empty("edtSMTPUsername"))
            return Refused("You must specify a return address for your message.", "No Return Address", exclamation);
        if (r.Empty("edtSMTPTo"))
            return Refused("No To: address specified.  Please select a message recipient.", "No Recipient",
                           exclamation);
        // memBody holds its lines joined by CR LF, so a body made only of line breaks is not empty
        // and passes.
        if (r.Empty("memBody"))
            return Refused("You have not entered anything in the message.  Please enter something in the message body.",
                           "No Message Body", exclamation);
        return Passed();
    // A step type with no case is refused without a message.
    default:
        return Refused();
    }
}

// Requires a name and both paths, finds or creates the deployable in the task, stores the paths on
// it and writes the reference into the step type's file field. The page's own checks for the step
// type are not run on this path.
PageCheck AttachTo(unsigned stepType, PageValues& page, ZVTask* task) {
    const std::string name = page.Text("cboDepName");
    if (name.empty())
        return Refused("You must specify a name for the deployable.", "Missing name");
    if (page.Text("edtLocalPath").empty() || page.Text("edtRemotePath").empty())
        return Refused("You must specify both a local and remote path for the deployable.", "Missing paths");
    // The step names the deployable as "||name||" in a quoted field: a "|" or a double quote in the name
    // would make a reference that finds no deployable.
    if (name.find_first_of("|\"") != std::string::npos)
        return Refused("A deployable name cannot contain \"|\" or a double quote.", "Invalid name",
                       MessageIcon::Information, "cboDepName");
    // An existing deployable of the same name is reused, and its paths are overwritten below with
    // this page's values.
    ZVDeployable* deployable = task ? task->FindDeployable(name) : nullptr;
    if (!deployable && task) {
        // AddDeployable may return null, so the name is set only when it succeeds.
        deployable = task->AddDeployable();
        if (deployable)
            deployable->Name = name;
    }
    // Reached with a null task, or when AddDeployable returned null. Either way the task is left
    // unchanged.
    if (!deployable)
        return Refused(
            "Could not add deployable to task.  Please make sure you have enough system resources available.",
            "Cannot Add Deployable", MessageIcon::Exclamation);
    deployable->LocalPath = page.Text("edtLocalPath");
    deployable->RemotePath = page.Text("edtRemotePath");
    // A step type with no file field gets an empty view, so no text is set but the paths are still
    // stored. For example, the name DEP1 writes "||DEP1||".
    const std::string_view field = FileFieldOfStepType(stepType);
    if (!field.empty())
        page.SetText(field, "||" + name + "||");
    return Passed();
}

} // namespace

// With chkDeployable ticked, the step type's own field tests are skipped entirely.
PageCheck AttachDeployable(unsigned stepType, PageValues& page, ZVTask* task) {
    if (page.Checked("chkDeployable"))
        return AttachTo(stepType, page, task);
    return CheckPage(stepType, page);
}

// Tries DEP1, DEP2 and so on, and scans every deployable for each candidate, skipping null
// entries. With DEP1 and DEP3 taken, it returns DEP2. The loop ends because only finitely many
// names can be in use.
std::string ProposeDeployableName(const ZVTask& task) {
    for (unsigned n = 1;; ++n) {
        std::string name = "DEP" + std::to_string(n);
        bool used = false;
        for (const auto& d : task.Deployables)
            if (d && d->Name == name)
                used = true;
        if (!used)
            return name;
    }
}

} // namespace zv
