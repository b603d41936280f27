/*
 * Carries out the enterprise requests on top of a LogonRequestHost: the log-on menu item, log-off,
 * log-on with or without the dialog, and the registration wizard. A log-on builds a record from
 * the dialog's answer and the saved preferences, packs it, writes it to the shared block and then
 * posts ZVM_ATTEMPTLOGONMANUAL or ZVM_ATTEMPTLOGON to the service; the wizard does the same with
 * its registration record and ZVM_SETNETWORKPREFS. The record always reaches the block before the
 * message is posted. Password texts and packed record bytes are wiped with WipeBytes once they
 * have been used.
 */
#include "settings/logonrequests.h"

#include "taskmodel/zvmessages.h"

namespace zv {

using namespace logontext;

namespace {
// Wipes a password text when the request ends, on every path.
class WipedOnExit {
public:
    explicit WipedOnExit(std::string& text) : text_(text) {}
    ~WipedOnExit() { WipeBytes(text_.data(), text_.size()); }
    // Not copyable, so only one destructor wipes the referenced text.
    WipedOnExit(const WipedOnExit&) = delete;
    WipedOnExit& operator=(const WipedOnExit&) = delete;

private:
    std::string& text_;
};
} // namespace

void EnterpriseRequests::itmLogonClick(const std::string& caption) {
    // Any caption other than the log-on one, such as "&Logout..." set by the File menu while
    // connected, asks for a log-off with the confirmation box.
    if (caption != LogonCaption) {
        RequestLogoff(true);
        return;
    }
    // A stopped service is started first with the menu's 3000 ms pause; the log-on is given up
    // with a box only when that start fails.
    if (!host_.ServiceRunning() && !host_.StartService(LogonMenuStartPauseMs)) {
        host_.Box(MenuStartFailed, MenuStartFailedTitle, BoxKind::Information);
        return;
    }
    // Asks and shows the dialog; the service normally runs by now, so RequestLogon posts at once.
    RequestLogon(true, true);
}

void EnterpriseRequests::RequestLogoff(bool ask) {
    if (ask) {
        // Without a connection there is nothing to log off; with ask false the message is posted
        // even then.
        if (!host_.Connected()) {
            host_.Box(NotLoggedIn, NotLoggedInTitle, BoxKind::Information);
            return;
        }
        // The question defaults to No, so Enter keeps the connection.
        if (host_.Box(LogoffQuestion, LogoffTitle, BoxKind::QuestionYesNoDefaultNo) != BoxAnswer::Yes)
            return;
    }
    host_.PostToService(ZVM_ATTEMPTLOGOFF);
}

// Remember is always 1 in the record sent. The stored client name, log-on switch, connection type
// and dial-up name are copied only when the settings were read; otherwise those fields keep
// ZVLogonRecord's defaults.
ZVLogonRecord EnterpriseRequests::MakeLogonRecord(const LogonDialogAnswer& answer, const LogonPrefsStruct& stored,
                                                  bool storedRead) {
    ZVLogonRecord r;
    r.UserName = answer.UserName;
    r.Password = answer.Password;
    r.Server = answer.Server;
    r.Remember = 1;
    if (storedRead) {
        r.ClientName = stored.ClientName;
        // The service logs on at once either way; the stored switch is passed on as it is.
        r.AttemptLogon = stored.AttemptLogon ? 1 : 0;
        r.ConnectionType = stored.DialUp ? ConnectionDialUp : ConnectionLan;
        r.DialUpName = stored.RasName;
    }
    return r;
}

bool EnterpriseRequests::HandOver(const uint8_t* data, std::size_t size, const std::vector<CutField>& cut) {
    // Only a missing block gets a box here; the size check belongs to WriteSharedBlock.
    if (!host_.SharedBlockExists()) {
        host_.Box(NoSharedBlock, NoSharedBlockTitle, BoxKind::Exclamation);
        return false;
    }
    // Fields the packing had to shorten are listed in a box, but the shortened record is still
    // handed over.
    if (!cut.empty())
        host_.Box(CutFieldsText(cut), ShortenedTitle, BoxKind::Information);
    return host_.WriteSharedBlock(data, size);
}

void EnterpriseRequests::RequestLogon(bool ask, bool withDialog) {
    LogonPrefsStruct stored;
    // Declared right after stored, so the stored password is wiped on every return below,
    // including the early ones.
    const WipedOnExit wipeStored(stored.Password);
    const bool storedRead = GetLogonPreferences(values_, stored);
    if (withDialog) {
        LogonDialogFill fill;
        if (storedRead) {
            fill.Filled = true;
            fill.UserName = stored.UserName;
            fill.Server = stored.Server;
            // With a remembered password the dialog opens fully filled with the focus on the user
            // name; otherwise the password box stays empty and gets the focus.
            if (stored.Remember) {
                fill.Password = stored.Password;
                fill.FocusEdit = LogonDialogFill::Focus::UserName;
            } else {
                fill.FocusEdit = LogonDialogFill::Focus::Password;
            }
        }
        LogonDialogAnswer answer;
        const DialogOutcome outcome = host_.ShowLogonDialog(fill, answer);
        // Wiped before the outcome is checked, so the fill's copy goes whatever the outcome.
        WipeBytes(fill.Password.data(), fill.Password.size());
        if (outcome == DialogOutcome::Failed) {
            host_.Box(NoDialog, NoDialogTitle, BoxKind::Exclamation);
            return;
        }
        // Cancel ends the request silently: nothing is written or posted.
        if (outcome != DialogOutcome::Ok)
            return;
        std::vector<CutField> cut;
        // The record is built and packed in one step; the answer's password is wiped right after,
        // before the bytes are handed over.
        LogonRecordBytes work = PackLogonRecord(MakeLogonRecord(answer, stored, storedRead), &cut);
        WipeBytes(answer.Password.data(), answer.Password.size());
        const bool handed = HandOver(work.data(), work.size(), cut);
        WipeBytes(work.data(), work.size());
        if (!handed)
            return;
        // The progress window appears only after the record is in the block.
        host_.ShowLogonPending(Initializing);
    } else {
        // Without the dialog and without saved settings, the user is offered the preferences in a
        // box not tied to the main window, and the request ends whatever the answer.
        if (!storedRead) {
            if (host_.Box(Unconfigured, UnconfiguredTitle, BoxKind::QuestionYesNoCancel, true) == BoxAnswer::Yes)
                host_.ShowEnterprisePreferences();
            return;
        }
        // Saved settings with the log-on switch off mean no automatic log-on: nothing is posted.
        if (!stored.AttemptLogon)
            return;
    }
    const unsigned request = withDialog ? ZVM_ATTEMPTLOGONMANUAL : ZVM_ATTEMPTLOGON;
    if (host_.ServiceRunning()) {
        host_.PostToService(request);
        return;
    }
    // With ask false the service is started without a question.
    if (ask && host_.Box(StartForLogon, UnconfiguredTitle, BoxKind::QuestionYesNo) != BoxAnswer::Yes) {
        host_.Box(StartDeclined, StartDeclinedTitle, BoxKind::Information);
        host_.FinishLogonPending();
        return;
    }
    if (!host_.StartService(LogonStartPauseMs)) {
        host_.Box(StartFailed, StartFailedTitle, BoxKind::Information);
        // Nobody will report on the attempt: the progress window must not wait for it.
        host_.FinishLogonPending();
        return;
    }
    // A service started with "AttemptLogon" set logs on by itself: without the dialog there is
    // nothing to send.
    if (withDialog)
        host_.PostToService(request);
}

int EnterpriseRequests::ShowNetworkWizard(bool post, bool prefill) {
    LogonPrefsStruct stored;
    const WipedOnExit wipeStored(stored.Password);
    const bool storedRead = GetLogonPreferences(values_, stored);
    // A password not marked to be remembered is not offered to the wizard.
    if (!stored.Remember)
        stored.Password.clear();
    RegistrationChoice choice;
    // Prefilled only when asked and when the settings were read; any result but 1 is returned with
    // nothing stored or sent.
    const int result = host_.ShowRegistrationWizard(prefill && storedRead ? &stored : nullptr, choice);
    if (result != 1)
        return result;
    ZVRegistrationRecord& r = choice.Record;
    // Stored before the connection type is set, and whether or not the record is posted
    // afterwards.
    StoreRegistrationSettings(values_, r);
    r.ConnectionType = choice.Lan ? ConnectionLan : ConnectionDialUp;
    // Posted only when the block exists and the service runs; otherwise the wizard's choice is
    // only stored.
    if (post && host_.SharedBlockExists() && host_.ServiceRunning()) {
        std::vector<CutField> cut;
        RegistrationRecordBytes work = PackRegistrationRecord(r, &cut);
        host_.ShowLogonPending(Initializing);
        if (HandOver(work.data(), work.size(), cut))
            host_.PostToService(ZVM_SETNETWORKPREFS);
        WipeBytes(work.data(), work.size());
    }
    WipeBytes(r.UserPassword.data(), r.UserPassword.size());
    WipeBytes(r.AdminPassword.data(), r.AdminPassword.size());
    return result;
}

} // namespace zv
