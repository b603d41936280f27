// The main window's side of the enterprise requests: its boxes, its log-on dialog and
// progress window, the service's window and the shared block.
#include <cstring>

#include "console/netsettingswizard_win32.h"
#include "forms/dialogs_win32.h"
#include "settings/clientstats_win32.h"
#include "settings/logondialog_win32.h"
#include "settings/logonpending_win32.h"
#include "settings/logonrequests.h"
#include "settings/mainform_win32.h"
#include "settings/productvalues_win32.h"
#include "settings/remoteupdateparams_win32.h"
#include "taskmodel/zvmessages.h"

namespace zv {

namespace {

// Implements LogonRequestHost over the settings window: boxes owned by it, its service link, its
// mapped view EntMapView of the shared block and its progress window. A new one is made on the
// stack for each request by the TfrmSettings wrappers below and holds nothing but the window.
class MainWindowLogonHost : public LogonRequestHost {
public:
    explicit MainWindowLogonHost(TfrmSettings& form) : form_(form) {}

    bool Connected() override { return form_.Connected; }

    // Each BoxKind becomes icon and button flags; an ownerless box has no owner and is task-modal
    // instead.
    BoxAnswer Box(const std::string& text, const std::string& caption, BoxKind kind, bool ownerless) override {
        UINT flags = MB_ICONINFORMATION;
        switch (kind) {
        case BoxKind::Information:
            flags = MB_ICONINFORMATION;
            break;
        case BoxKind::Exclamation:
            flags = MB_ICONEXCLAMATION;
            break;
        case BoxKind::QuestionYesNo:
            flags = MB_ICONQUESTION | MB_YESNO;
            break;
        case BoxKind::QuestionYesNoDefaultNo:
            flags = MB_ICONQUESTION | MB_YESNO | MB_DEFBUTTON2;
            break;
        case BoxKind::QuestionYesNoCancel:
            flags = MB_ICONQUESTION | MB_YESNOCANCEL;
            break;
        }
        const int answer = ownerless ? MessageBoxA(nullptr, text.c_str(), caption.c_str(), flags | MB_TASKMODAL)
                                     : forms::MessageBox(text, caption, flags, form_.Handle());
        // Any answer other than Yes, No or Cancel, such as the OK of the one-button boxes, maps to
        // Ok.
        switch (answer) {
        case IDYES:
            return BoxAnswer::Yes;
        case IDNO:
            return BoxAnswer::No;
        case IDCANCEL:
            return BoxAnswer::Cancel;
        default:
            return BoxAnswer::Ok;
        }
    }

    bool ServiceRunning() override { return form_.Service().ServiceRunning(); }
    bool StartService(unsigned pauseMs) override { return form_.Service().StartService(pauseMs, true); }

    // The window is looked up by class and caption on every post; nothing is posted while the
    // service window is absent.
    void PostToService(unsigned msg) override {
        if (HWND service = FindWindowA(ServiceWindowClass, ServiceWindowCaption))
            PostMessageA(service, msg, 0, 0);
    }

    bool SharedBlockExists() override { return form_.EntMapView != nullptr; }
    bool WriteSharedBlock(const uint8_t* data, std::size_t size) override {
        // Refuses data larger than SharedBlockSize, the size mapped in FormCreate, and writes
        // nothing then.
        if (!form_.EntMapView || size > SharedBlockSize)
            return false;
        std::memcpy(form_.EntMapView, data, size);
        return true;
    }

    DialogOutcome ShowLogonDialog(const LogonDialogFill& fill, LogonDialogAnswer& answer) override {
        std::unique_ptr<TfrmLogon> dialog;
        // Only an exception while the dialog is built counts as Failed; unique_ptr frees the
        // dialog on every return.
        try {
            // Made without values, so the dialog reads its recent servers from the registry.
            dialog = std::make_unique<TfrmLogon>(form_.Handle());
        } catch (const std::exception&) {
            return DialogOutcome::Failed;
        }
        // The server is set before the dialog shows; LoadServerList then puts this text back over
        // the reloaded list.
        if (fill.Filled) {
            dialog->edtUsername.SetText(fill.UserName);
            dialog->cboServer.SetText(fill.Server);
            dialog->edtPassword.SetText(fill.Password);
        }
        if (fill.FocusEdit == LogonDialogFill::Focus::UserName)
            dialog->FocusEdit = &dialog->edtUsername;
        else if (fill.FocusEdit == LogonDialogFill::Focus::Password)
            dialog->FocusEdit = &dialog->edtPassword;
        // Anything but OK, closing the window included, counts as Cancel and leaves answer empty.
        if (dialog->ShowModal() != forms::mrOk)
            return DialogOutcome::Cancel;
        answer.UserName = dialog->edtUsername.Text();
        answer.Password = dialog->edtPassword.Text();
        answer.Server = dialog->cboServer.Text();
        return DialogOutcome::Ok;
    }

    // Does nothing before CreateConnectionWindows has made the window.
    void ShowLogonPending(const std::string& text) override {
        if (!form_.LogonPending)
            return;
        form_.LogonPending->lblStatusText.SetText(text);
        form_.LogonPending->Show();
    }
    void FinishLogonPending() override {
        // Only a visible window is finished, so a hidden one is not closed again.
        if (form_.LogonPending && form_.LogonPending->Visible())
            form_.LogonPending->LogonFinished();
    }

    void ShowEnterprisePreferences() override {
        (void)form_.ShowPreferences(form_.Handle(), true);
    }

    int ShowRegistrationWizard(const LogonPrefsStruct* prefill, RegistrationChoice& choice) override {
        // Placed 25 pixels right of and below the main window's corner, keeping the wizard's own
        // width and height.
        TfrmNetSettingsWizard wizard(form_.Handle());
        const RECT r = form_.WindowBounds();
        const RECT w = wizard.WindowBounds();
        wizard.SetWindowBounds(r.left + 25, r.top + 25, w.right - w.left, w.bottom - w.top);
        if (prefill) {
            wizard.edtUserName.SetText(prefill->UserName);
            wizard.edtUserPassword.SetText(prefill->Password);
            wizard.edtMachineName.SetText(prefill->ClientName);
            wizard.edtServer.SetText(prefill->Server);
        }
        wizard.ShowModal();
        // The choice is copied out only when the wizard ended with 1.
        if (wizard.WizardResult != 1)
            return wizard.WizardResult;
        choice = wizard.Choice();
        return wizard.WizardResult;
    }

private:
    TfrmSettings& form_;
};

} // namespace

// Called from FormCreate; creates the two connection windows, points the globals at them and gives
// the service link its callbacks, all of which capture this.
void TfrmSettings::CreateConnectionWindows() {
    ClientStats = std::make_unique<TfrmClientStats>(
        Handle(),
        [this] {
            // The stats window reads the connection state through this callback each time it
            // refreshes.
            return TfrmClientStats::ConnectionState{Connected, ConnectTime};
        },
        ProductRegistry());
    // ShowConnectionInformation disables the menu item while the window is shown; closing it
    // enables the item again.
    ClientStats->OnClosed = [this] { Item("itmViewClientStats").SetEnabled(true); };
    frmClientStats = ClientStats.get();
    LogonPending = std::make_unique<TfrmLogonPending>(Handle());
    frmLogonPending = LogonPending.get();

    // What the service link drives in these windows and requests.
    LinkWindows.RefreshClientStats = [this] { RefreshConnectionInformation(); };
    // The service link's updates of the progress window: the status text always, the Cancel button
    // only when a value is given, and LogonFinished when finish is set.
    LinkWindows.LogonPending = [this](const std::string& text, std::optional<bool> cancelEnabled, bool finish) {
        if (!LogonPending)
            return;
        LogonPending->lblStatusText.SetText(text);
        if (cancelEnabled)
            LogonPending->comCancel.SetEnabled(*cancelEnabled);
        if (finish)
            LogonPending->LogonFinished();
    };
    LinkWindows.RequestLogon = [this](bool ask, bool withDialog) { RequestLogon(ask, withDialog); };
    LinkWindows.ShowNetworkWizard = [this](bool post, bool prefill) { return ShowNetworkWizard(post, prefill); };
    LinkWindows.IsAttemptLogonSet = [this] { return IsAttemptLogonSet(); };
    // nullopt when the Net-Update dialog is cancelled; itmRemoteUpdateClick then sends nothing.
    LinkWindows.RemoteUpdateOptions = [this]() -> std::optional<RemoteUpdateOptionsStruct> {
        RemoteUpdateOptionsStruct options;
        TfrmRemoteUpdateParams dialog(Handle(), &options, &ProductRegistry());
        if (dialog.ShowModal() != forms::mrOk)
            return std::nullopt;
        return options;
    };
}

// The globals are cleared before the windows are freed, so they never point to a freed window.
void TfrmSettings::DestroyConnectionWindows() {
    frmClientStats = nullptr;
    frmLogonPending = nullptr;
    ClientStats.reset();
    LogonPending.reset();
}

// Created on first use and kept for the window's life; every request and dialog shares this one.
ProductValues& TfrmSettings::ProductRegistry() {
    if (!productValues_)
        productValues_ = std::make_unique<RegistryProductValues>();
    return *productValues_;
}

// The item's caption decides between log-on and log-off; mnuFileClick sets it from Connected each
// time the File menu opens.
void TfrmSettings::itmLogonClick() {
    MainWindowLogonHost host(*this);
    EnterpriseRequests(host, ProductRegistry()).itmLogonClick(Item("itmLogon").Caption());
}

void TfrmSettings::RequestLogoff(bool ask) {
    MainWindowLogonHost host(*this);
    EnterpriseRequests(host, ProductRegistry()).RequestLogoff(ask);
}

void TfrmSettings::RequestLogon(bool ask, bool withDialog) {
    MainWindowLogonHost host(*this);
    EnterpriseRequests(host, ProductRegistry()).RequestLogon(ask, withDialog);
}

int TfrmSettings::ShowNetworkWizard(bool post, bool prefill) {
    MainWindowLogonHost host(*this);
    return EnterpriseRequests(host, ProductRegistry()).ShowNetworkWizard(post, prefill);
}

bool TfrmSettings::GetLogonPreferences(LogonPrefsStruct& out) {
    return zv::GetLogonPreferences(ProductRegistry(), out);
}

bool TfrmSettings::IsAttemptLogonSet() {
    return zv::IsAttemptLogonSet(ProductRegistry());
}

bool TfrmSettings::IsFirstNetworkRun() {
    return zv::IsFirstNetworkRun(ProductRegistry());
}

// Nothing happens before the window exists; the menu item stays disabled until the window closes.
void TfrmSettings::ShowConnectionInformation() {
    if (!ClientStats)
        return;
    Item("itmViewClientStats").SetEnabled(false);
    ClientStats->Show();
    ClientStats->RefreshInfo();
}

void TfrmSettings::RefreshConnectionInformation() {
    if (ClientStats)
        ClientStats->RefreshInfo();
}

} // namespace zv
