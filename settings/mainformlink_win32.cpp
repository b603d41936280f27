// The main window's side of the link to the task service: the shared block, and what the
// window does with the messages the service posts or sends to it.
#include "settings/mainform_win32.h"
#include "settings/propertiestexts.h"

#include <shellapi.h>

#include <utility>

#include "base/atomtext_win32.h"
#include "base/datetime.h"
#include "forms/application_win32.h"
#include "forms/dialogs_win32.h"
#include "forms/inputquery_win32.h"
#include "settings/servicelinkrules.h"
#include "settings/settingstexts.h"
#include "base/usersecurity_win32.h"
#include "taskmodel/zvmessages.h"

namespace zv {

void TfrmSettings::MapFileMemory(int size) {
    const auto failed = [this](const char* text) {
        forms::MessageBox(text, text::MapFileErrorTitle, MB_ICONEXCLAMATION, Handle());
    };
    // The block carries log-on passwords: only this user and the system may open it.
    const auto create = [size](const char* name) { return CreateUserMapping(name, static_cast<DWORD>(size)); };
    if (!EntMapFile) {
        EntMapFile = create("ZVEntMapFile");
        if (!EntMapFile)
            return failed(text::MapFileFailed);
    }
    if (!EntMapView) {
        entMapViewOwner_.reset(MapViewOfFile(EntMapFile.get(), FILE_MAP_WRITE, 0, 0, static_cast<SIZE_T>(size)));
        EntMapView = static_cast<char*>(entMapViewOwner_.get());
    }
    if (!EntMapView) {
        EntMapFile.reset();
        return failed(text::MapFileFailed);
    }
    if (!EntMapFile2) {
        EntMapFile2 = create("ZVEntMapFile2");
        if (!EntMapFile2)
            return failed(text::MapFileFailed);
    }
    if (!EntMapView2) {
        entMapView2Owner_.reset(MapViewOfFile(EntMapFile.get(), FILE_MAP_WRITE, 0, 0, static_cast<SIZE_T>(size)));
        EntMapView2 = static_cast<char*>(entMapView2Owner_.get());
    }
    if (!EntMapView2) {
        // Without its second view the block is not used at all.
        entMapViewOwner_.reset();
        EntMapView = nullptr;
        EntMapFile.reset();
        return failed(text::MapFileSecondViewFailed);
    }
}

void TfrmSettings::EnMapFileMemory() {
    entMapView2Owner_.reset();
    entMapViewOwner_.reset();
    EntMapView2 = EntMapView = nullptr;
    EntMapFile2.reset();
    EntMapFile.reset();
}

bool TfrmSettings::HandleServiceMessage(MSG& msg) {
    // Only what is sent to this program: the hook also sees the messages of other windows of
    // this thread.
    if (msg.hwnd && msg.hwnd != Handle() && msg.hwnd != forms::Application().Handle())
        return false;
    if (!IsSettingsLinkMessage(msg.message) || takingQueued_)
        return false;
    if (!Ready && msg.hwnd == Handle())
        return false; // the window procedure takes it (and deletes its atoms) as the class library hands it on
    (void)ServiceMessageToWindow(msg.message, msg.wParam, msg.lParam);
    return true;
}

LRESULT TfrmSettings::ServiceMessageToWindow(UINT msg, WPARAM wParam, LPARAM lParam) {
    if (Ready)
        return ActOnServiceMessage(msg, wParam, lParam) ? 1 : 0;
    // Not acted on before the window is shown; what the message carries is still freed.
    if (msg == WM_DROPFILES) {
        DragFinish(reinterpret_cast<HDROP>(wParam));
        return 0;
    }
    const CarriedAtoms atoms = AtomsCarriedBy(msg, lParam);
    if (atoms.InWParam)
        UniqueGlobalAtom(static_cast<ATOM>(wParam)).reset();
    if (atoms.InLParam)
        UniqueGlobalAtom(static_cast<ATOM>(lParam)).reset();
    return 0;
}

void TfrmSettings::AddRecentMessages(const std::vector<std::string>& texts) {
    if (LinkWindows.AddRecentMessage) {
        for (const std::string& text : texts)
            LinkWindows.AddRecentMessage(text);
    } else if (RecentMessages) {
        RecentMessages->AddMessages(texts);
    }
}

void TfrmSettings::TakeQueuedMessages(UINT msg, std::vector<std::string>* texts, size_t most) {
    // The thread's message hook sees what is taken here too: it leaves these to this loop.
    const bool wasTaking = std::exchange(takingQueued_, true);
    MSG queued;
    for (HWND to : {Handle(), forms::Application().Handle()}) {
        if (!to)
            continue;
        while ((!texts || texts->size() < most) && PeekMessageA(&queued, to, msg, msg, PM_REMOVE | PM_NOYIELD)) {
            const CarriedAtoms atoms = AtomsCarriedBy(queued.message, queued.lParam);
            if (atoms.InWParam && texts)
                texts->push_back(TakeAtomText(static_cast<ATOM>(queued.wParam)));
            else if (atoms.InWParam)
                UniqueGlobalAtom(static_cast<ATOM>(queued.wParam)).reset();
            if (atoms.InLParam)
                UniqueGlobalAtom(static_cast<ATOM>(queued.lParam)).reset();
        }
    }
    takingQueued_ = wasTaking;
}

namespace {
// Status texts taken from the queue with the one at its front, at most: a steady stream still
// lets the loop come round to other messages. Each text taken is a few calls to the system's
// server (the message, its atom's text, the atom freed): 500 of them held the window about 47 ms
// while a thousand runs started.
constexpr size_t StatusTextsTakenTogether = 100;
// Run starts answered together, at most: each looks at its task's mark, a call to the system's
// server, which a thousand runs starting at once keep busy (a hundred looks then took 29-141 ms,
// against 4 when it is idle); the rest wait for the next pass, and the loop comes round to other
// messages between. Twenty to a pass halved the longest answer of fifty to a pass while 1,000 runs
// started, and answered as many messages.
constexpr size_t StartsTakenTogether = 20;
} // namespace

bool TfrmSettings::ActOnServiceMessage(UINT msg, WPARAM wParam, LPARAM lParam) {
    switch (msg) {
    case WM_DROPFILES:
        DropFiles(reinterpret_cast<HDROP>(wParam));
        return true;
    case ZVM_SHOWLOGON:
        if (LinkWindows.RequestLogon)
            LinkWindows.RequestLogon(true, true);
        return true;
    case ZVM_SHOWNETWORKWIZARD:
        if (LinkWindows.ShowNetworkWizard)
            (void)LinkWindows.ShowNetworkWizard(true, true);
        return true;
    case ZVM_ONLINESTATE:
        if (wParam) {
            Connected = true;
            SetConnectStatus(0, "");
            ConnectTime = Now();
            if (LinkWindows.RefreshClientStats)
                LinkWindows.RefreshClientStats();
        } else if (AttemptLogonSet()) {
            Connected = false;
            SetConnectStatus(1, "");
        }
        imgConnectStatus.SetVisible(true);
        return true;
    case ZVM_DEPLOYSTATUSTEXT:
    case ZVM_DEPLOYPROGRESS:
    case ZVM_DEPLOYSIZE:
    case ZVM_DEPLOYSTATE:
    case ZVM_DEPLOYUPDONE:
        // The deploy window reads (and deletes) a text it is given; without it the text goes here.
        if (!LinkWindows.DeployMessage || !LinkWindows.DeployMessage(msg, wParam, lParam)) {
            if (AtomsCarriedBy(msg, lParam).InWParam)
                UniqueGlobalAtom(static_cast<ATOM>(wParam)).reset();
        }
        return true;
    case ZVM_STARTDEPLOYREPLY:
        return true;
    case ZVM_ENUMERATEGROUPMEMBERSREPLY:
    case ZVM_ENUMCLIENTSREPLY:
    case ZVM_ENUMCONNECTIONSREPLY:
    case ZVM_ENUMERATECLIENTGROUPSREPLY:
        if (EntMapFile && ReplyEvent)
            SetEvent(ReplyEvent.get());
        return true;
    case ZVM_AUTHORIZEDEPLOY:
    case ZVM_AUTHORIZEDEPLOYREPLY:
        if (EntMapFile && NetworkWaitEvent)
            SetEvent(NetworkWaitEvent.get());
        return true;
    case ZVM_TASKSTART: {
        // A thousand runs starting at once post a thousand of these: those that wait are answered
        // together, twenty at a time, looking at the marks of the tasks they name (a name too
        // long for its atom comes empty, and every mark is read).
        std::vector<std::string> started{TakeAtomText(static_cast<ATOM>(wParam))};
        TakeQueuedMessages(ZVM_TASKSTART, &started, StartsTakenTogether);
        TaskController->RunsStarted(started);
        return true;
    }
    case ZVM_TASKERROR: {
        const std::string lineAndName = TakeAtomText(static_cast<ATOM>(wParam));
        const std::string error = TakeAtomText(static_cast<ATOM>(lParam));
        if (Preferences->ShowErrorsDialog)
            ShowTaskError(lineAndName, error);
        return true;
    }
    case ZVM_STATUSTEXT: {
        // Every run's start and end posts one: the texts waiting behind this one are taken with
        // it, and the status bar and the recent messages are written once for them all (each
        // write costs the window's thread several milliseconds under Wine). A text sent (not
        // posted) may be newer than those waiting: it is shown alone.
        std::vector<std::string> texts{TakeAtomText(static_cast<ATOM>(wParam))};
        if (!InSendMessage())
            TakeQueuedMessages(ZVM_STATUSTEXT, &texts, StatusTextsTakenTogether);
        SetStatusTexts(texts);
        return true;
    }
    case ZVM_SHOWENTERPRISEPREFS:
        if (LinkWindows.ShowEnterprisePreferences) {
            LinkWindows.ShowEnterprisePreferences();
        } else {
            ShowPreferences(Handle(), true);
        }
        return true;
    case ZVM_LOGONSTATUS:
        ShowLogonStatus(wParam, lParam);
        return true;
    case ZVM_UPDATE:
        // Every save of the service and every run's end posts one; the updates and run starts
        // that came meanwhile (also while the last reload was under way) are answered by this one.
        TakeQueuedMessages(ZVM_UPDATE);
        TakeQueuedMessages(ZVM_TASKSTART);
        if (Status loaded = TaskController->ReloadTaskList(); !loaded)
            SetStatusText(loaded.message());
        return true;
    case ZVM_CLOSESETTINGS:
        forms::Application().Terminate();
        return true;
    case ZVM_PROCESSINGON:
    case ZVM_PROCESSINGOFF:
        SetProcessingButton(msg == ZVM_PROCESSINGON);
        return true;
    default:
        return false;
    }
}

void TfrmSettings::ShowLogonStatus(WPARAM status, LPARAM textAtom) {
    imgConnectStatus.SetVisible(true);
    // Read (and deleted) before anything can show a box that lets other messages in.
    const std::string text = textAtom ? TakeAtomText(static_cast<ATOM>(textAtom)) : std::string();
    const LogonStatusPlan plan = PlanLogonStatus(static_cast<std::intptr_t>(status));
    if (plan.MessageBox)
        forms::MessageBox(text, "Zentrova Message", MB_ICONINFORMATION, Handle());
    if (plan.StatusPanel)
        SetStatusText(text);
    if (plan.Connected)
        Connected = *plan.Connected;
    if (plan.StampConnectTime)
        ConnectTime = Now();
    if (plan.ConnectStatus)
        SetConnectStatus(*plan.ConnectStatus, text);
    if (plan.RefreshInfo && LinkWindows.RefreshClientStats)
        LinkWindows.RefreshClientStats();
    if (plan.ListClick)
        lstProcessesClick();
    if (plan.PendingText && LinkWindows.LogonPending)
        LinkWindows.LogonPending(text, plan.PendingCancelEnabled, plan.PendingFinish);
}

void TfrmSettings::DropFiles(HDROP drop) {
    // The names are read and the drop released before anything can show a window.
    std::vector<std::string> files;
    const UINT count = DragQueryFileA(drop, 0xFFFFFFFF, nullptr, 0);
    for (UINT i = 0; i < count; ++i) {
        char name[260] = {};
        if (DragQueryFileA(drop, i, name, sizeof name) > 0)
            files.emplace_back(name);
    }
    DragFinish(drop);
    PropertiesDialogState dialog = PropertiesDialogState::None;
    if (LinkWindows.PropertiesState)
        dialog = LinkWindows.PropertiesState();
    else if (TaskController->PropertiesOpen)
        dialog = PropertiesDialogState::OtherPage;
    switch (PlanDrop(GetActiveWindow() == Handle(), dialog)) {
    case DropAction::Ignore:
        break;
    case DropAction::ImportPackages:
        for (const std::string& file : files)
            if (ZVTaskList::HasFileMarker(file, fmPackage))
                ImportTaskFile(file);
        break;
    case DropAction::ImportTaskFiles:
        // A single-task file is read as one (the package reader would refuse it).
        for (const std::string& file : files) {
            if (!ZVTaskList::HasFileMarker(file, fmSingleTask))
                continue;
            if (auto task = GlobalTaskList.LoadTaskFromFile(file, this);
                task && !TaskController->AddTaskCopy(*task, false, true).empty())
                (void)TaskController->ReloadTaskList();
        }
        break;
    case DropAction::AddDeployables: {
        if (files.empty() || !LinkWindows.AddDeployables)
            break;
        const std::optional<std::string> path = forms::InputQuery(
            Handle(), text::AddDeployablesTitle, text::AddDeployablesPrompt, ProposedRemoteFolder(files.front()));
        if (path)
            LinkWindows.AddDeployables(DeployableRowsFor(files, *path));
        break;
    }
    }
}

} // namespace zv
