#include "enterprise/enterpriseside_win32.h"

#include <shellapi.h>

#include <algorithm>
#include <cstring>
#include <utility>

#include "base/atomtext_win32.h"
#include "base/registry_win32.h"
#include "base/registrypaths.h"
#include "base/usersecurity_win32.h"
#include "enterprise/blockreply.h"
#include "enterprise/pushstaging_win32.h"
#include "enterprise/recentservers.h"
#include "forms/application_win32.h"
#include "service/atoms_win32.h"
#include "service/commandline_win32.h"
#include "service/serviceparts_win32.h"
#include "service/servicepreferences_win32.h"
#include "taskmodel/logger.h"
#include "taskmodel/logonrecords.h"
#include "taskmodel/password.h"
#include "taskmodel/programfolder.h"
#include "taskmodel/task.h"
#include "taskmodel/tasklist.h"
#include "taskmodel/zvmessages.h"

namespace zv {

namespace {

namespace text {
constexpr const char* MapFileErrorTitle = "Mapfile Error";
constexpr const char* MapFileFailed =
    "Could not create mapped file.  Zentrova's network communication may be disrupted.";
constexpr const char* MapFileSecondViewFailed =
    "Could not create mapped file for deployables.  Zentrova's network communication may be disrupted.";
constexpr const char* NoBlockForGroups = "No jObjHandle.";
constexpr const char* FirstRunQuestion =
    "Zentrova has determined that this is the first time this machine has connected to an Zentrova Enterprise "
    "Network.  Zentrova will ask for some information necessary to register you with the network.  Would you like "
    "to do this now?";
constexpr const char* FirstRunTitle = "Zentrova Machine Registration";
constexpr const char* CannotStartSettings =
    "Could not start the Zentrova Configuration Manager.  Machine Registration cannot continue.";
constexpr const char* CannotStartSettingsTitle = "Cannot Start Configuration Manager";
constexpr const char* NotRegistered =
    "This machine has not been registered with the Zentrova Enterprise Network.  The Registration Wizard will now "
    "start to allow you to register your machine.";
constexpr const char* NotRegisteredTitle = "Machine Not Registered";
constexpr const char* ReplyCut = "A reply from the enterprise server was longer than the shared block; its last lines "
                                 "were left out.";
constexpr const char* ClientIncoming = "frmMain: CatchUserMessages () ENT_INCOMING_MSG";
} // namespace text

constexpr DWORD ReplyWaitMs = 15000;
// How long the wait handles messages before it looks at its events again.
constexpr DWORD ReplyWaitSliceMs = 100;
constexpr ULONGLONG DropLogIntervalMs = 10000;

// The stored texts of the log-on are read at whatever length they have.
std::optional<std::string> ReadText(const TRegistry& registry, const char* name) { return registry.ReadString(name); }

void WipeText(std::string& text) {
    WipeBytes(text.data(), text.size());
    text.clear();
}

std::string ComputerName() {
    char name[260] = {};
    DWORD size = sizeof name;
    if (!GetComputerNameA(name, &size))
        return {};
    return std::string(name, size);
}

} // namespace

TEnterpriseSide::TEnterpriseSide(EnterpriseLinks links)
    : Session(*this, *this), Registration(Session, *this, *this, *this), links_(std::move(links)) {
    ReplyEvent.reset(CreateEventA(nullptr, FALSE, FALSE, nullptr));
    TimeoutEvent.reset(CreateEventA(nullptr, FALSE, FALSE, nullptr));
    PushTaskLinks push;
    push.Client = [this] { return UsableClient(); };
    push.Logger = [this] { return links_.Logger ? links_.Logger() : nullptr; };
    push.TaskList = [this] { return links_.TaskList ? links_.TaskList() : nullptr; };
    push.Files = [this] { return &zvtsServer.ReceivedFiles(); };
    push.Run = [this](std::unique_ptr<ZVTask> task) {
        if (TaskRunner* runner = links_.Runner ? links_.Runner() : nullptr)
            runner->RunTemporaryReported(std::move(task));
    };
    push.Ask = [this](const std::string& details, std::string& reason, bool explicitYes) {
        return AskAcceptPushedTask(zvtsServer.NotifyWindow, details, reason, explicitYes);
    };
    push.FileWaitLimit = ReadPushedFileWait();
    push.OwnWindow = [this] { return zvtsServer.NotifyWindow; };
    push.ServerAddresses = [this]() -> std::optional<std::vector<std::string>> {
        ZVEntClient* client = Client0();
        if (!client)
            return std::vector<std::string>{};
        return ServerNames.Addresses(client->Server);
    };
    push.SettingsWindow = [] { return FindSettingsWindow(); };
    PushTasks = std::make_unique<TPushTaskReceiver>(std::move(push));
    DeployLinks deploy;
    deploy.Client = [this] { return UsableClient(); };
    deploy.Logger = [this] { return links_.Logger ? links_.Logger() : nullptr; };
    deploy.TaskFileName = [this] {
        ZVTaskList* list = links_.TaskList ? links_.TaskList() : nullptr;
        return list ? list->FileName : std::string();
    };
    deploy.SettingsWindow = [] { return FindSettingsWindow(); };
    Deployments = std::make_unique<TDeployments>(std::move(deploy));
    tmrCheckReg.OnTimer = [this] { forms::Application().Guard([this] { WatchdogTimer(); }); };
    // Staged files of a service that ended abruptly would otherwise stay in the temporary folder.
    RemoveLeftoverStaging([this](const std::string& folder, const std::string& failure) {
        stagingLeftovers_.push_back(failure.empty() ? "Removed the staging folder " + folder +
                                                          " that an earlier run left behind."
                                                    : "Could not remove the staging folder " + folder +
                                                          " that an earlier run left behind: " + failure);
    });
    // A package that waits for its notice is never dropped without a line in the log; a sender
    // that floods the port gets one line every few seconds with the count of the rest.
    zvtsServer.ReceivedFiles().SetOnDropped([this](const ReceivedFile& file, const std::string& why) {
        // The package a waiting notice awaits is named by itself, however many others are dropped.
        if (const auto pusher = PushTasks->PackageDropped(file, why)) {
            Log("Dropped the package from " + file.PeerAddress + " (" + std::to_string(file.Size) +
                    " bytes) that the pushed task notice of " + *pusher + " waits for: " + why + ".",
                llWarning);
            return;
        }
        std::string line;
        {
            std::lock_guard<std::mutex> guard(dropLog_.Lock);
            const ULONGLONG now = GetTickCount64();
            // One that waited out its whole lifetime is named by itself: at most the waiting places
            // of a lifetime can expire in it.
            const bool expired = why.rfind(ExpiredPackageReason, 0) == 0;
            if (!expired && dropLog_.Last != 0 && now - dropLog_.Last < DropLogIntervalMs) {
                ++dropLog_.Unlogged;
                return;
            }
            line = "Dropped a package from " + file.PeerAddress + " (" + std::to_string(file.Size) +
                   " bytes) before any notice claimed it: " + why + ".";
            if (dropLog_.Unlogged > 0)
                line += " " + std::to_string(dropLog_.Unlogged) + " more were dropped since the last such line.";
            dropLog_.Last = now;
            dropLog_.Unlogged = 0;
        }
        Log(line, llWarning);
    });
}

TEnterpriseSide::~TEnterpriseSide() {
    // A deployment still running sends through the client list that Shutdown frees.
    Deployments.reset();
    Shutdown();
    // Receives still ending report to this side's log, which goes before the receiver does.
    zvtsServer.ReceivedFiles().SetOnDropped({});
}

// --- the shared block ----------------------------------------------------------------------------

void TEnterpriseSide::MapFileMemory(int size) {
    const auto failed = [](const char* message, UINT extra) {
        MessageBoxA(nullptr, message, text::MapFileErrorTitle, MB_OK | MB_ICONWARNING | extra);
    };
    // The block carries log-on passwords: only this user and the system may open it.
    const auto create = [size](const char* name) { return CreateUserMapping(name, static_cast<DWORD>(size)); };
    if (!EntMapFile) {
        EntMapFile = create("ZVEntMapFile");
        if (!EntMapFile)
            return failed(text::MapFileFailed, MB_SETFOREGROUND);
    }
    if (!view_) {
        view_.reset(MapViewOfFile(EntMapFile.get(), FILE_MAP_WRITE, 0, 0, static_cast<SIZE_T>(size)));
        EntMapView = static_cast<char*>(view_.get());
        if (!view_) {
            EntMapFile.reset();
            return failed(text::MapFileFailed, MB_SETFOREGROUND);
        }
    }
    if (!EntMapFile2) {
        EntMapFile2 = create("ZVEntMapFile2");
        if (!EntMapFile2)
            return failed(text::MapFileFailed, 0);
    }
    if (!view2_) {
        view2_.reset(MapViewOfFile(EntMapFile.get(), FILE_MAP_WRITE, 0, 0, static_cast<SIZE_T>(size)));
        EntMapView2 = static_cast<char*>(view2_.get());
        if (!view2_) {
            // Without the reply view the block is not used at all.
            view_.reset();
            EntMapView = nullptr;
            EntMapFile.reset();
            return failed(text::MapFileSecondViewFailed, 0);
        }
    }
}

void TEnterpriseSide::EnMapFileMemory() {
    view2_.reset();
    view_.reset();
    EntMapView = EntMapView2 = nullptr;
    EntMapFile2.reset();
    EntMapFile.reset();
}

void TEnterpriseSide::WriteReply(const EntLines& lines, UINT replyMessage) {
    if (!EntMapView2)
        return;
    bool cut = false;
    const std::string reply = BlockReplyText(lines, SharedBlockSize, &cut);
    std::memcpy(EntMapView2, reply.data(), reply.size());
    if (cut)
        Log(text::ReplyCut, llWarning);
    if (HWND settings = FindSettingsWindow())
        PostMessageA(settings, replyMessage, 0, 0);
}

// --- Settings' requests ----------------------------------------------------------------------------

ZVEntClient* TEnterpriseSide::Client0() const {
    return EntClientList ? EntClientList->GetClient(0) : nullptr;
}

ZVEntClient* TEnterpriseSide::UsableClient() const {
    // A client that is not logged on would only wait out its requests' time for no answer.
    ZVEntClient* client = Client0();
    return client && client->Bound() && Session.Connected ? client : nullptr;
}

void TEnterpriseSide::EnumerateClients() {
    EntLines reply;
    if (ZVEntClient* client = UsableClient())
        client->RequestClientList(reply);
    WriteReply(reply, ZVM_ENUMCLIENTSREPLY);
}

void TEnterpriseSide::EnumerateClientGroups() {
    if (!EntMapView2) {
        MessageBoxA(nullptr, text::NoBlockForGroups, "Zentrova", MB_OK);
        return;
    }
    EntLines reply;
    if (ZVEntClient* client = UsableClient())
        client->RequestClientGroups(reply);
    WriteReply(reply, ZVM_ENUMERATECLIENTGROUPSREPLY);
}

void TEnterpriseSide::EnumerateGroupMembers(int32_t group) {
    EntLines reply;
    if (ZVEntClient* client = UsableClient())
        client->RequestGroupMembers(reply, group);
    WriteReply(reply, ZVM_ENUMERATEGROUPMEMBERSREPLY);
}

void TEnterpriseSide::EnumerateConnections() {
    EntLines reply;
    if (ZVEntClient* client = UsableClient())
        reply = client->FetchConnectionList();
    WriteReply(reply, ZVM_ENUMCONNECTIONSREPLY);
}

void TEnterpriseSide::AutorizeDeploy(EntLines& lines) {
    // Without a usable client Settings finds its own request lines as the reply.
    if (ZVEntClient* client = UsableClient())
        client->RequestDeployAuthorization(lines);
    WriteReply(lines, ZVM_AUTHORIZEDEPLOYREPLY);
}

// --- log-on -------------------------------------------------------------------------------------------

bool TEnterpriseSide::GetLogonPreferences(LogonPrefsStruct& out) {
    TRegistry registry;
    if (!registry.OpenKeyReadOnly(regpath::Client)) {
        out.UserName.clear();
        out.Password.clear();
        out.Server.clear();
        out.Remember = out.AttemptLogon = false;
        return false;
    }
    const auto user = ReadText(registry, "Username");
    const auto password = user ? ReadText(registry, "Password") : std::nullopt;
    const auto server = password ? ReadText(registry, "Server") : std::nullopt;
    const auto remember = server ? ReadText(registry, "Remember") : std::nullopt;
    const auto attempt = remember ? ReadText(registry, "AttemptLogon") : std::nullopt;
    if (!attempt)
        return false;
    out.AttemptLogon = *attempt != "0";
    const std::optional<int> connection = registry.ReadInteger("ConnectionType");
    out.DialUp = connection && *connection != 0 ? 1 : 0;
    if (out.DialUp)
        if (const auto ras = ReadText(registry, "RASName"))
            out.RasName = *ras;
    out.UserName = *user;
    out.Password = password->empty() ? std::string() : DecodePassword(*password);
    out.Server = *server;
    out.Remember = *remember != "0";
    const auto clientName = ReadText(registry, "ClientName");
    out.ClientName = clientName ? *clientName : "Zentrova";
    return true;
}

bool TEnterpriseSide::IsRASConnected() {
    // A dial-up log-on waits until its connection is up.
    LogonPrefsStruct settings;
    if (!GetLogonPreferences(settings) || !settings.DialUp)
        return true;
    const TStrings active = GetRASConnections();
    if (std::find(active.begin(), active.end(), settings.RasName) != active.end())
        return true;
    const std::string line = wdmsg::NotLoggingOnBefore + settings.RasName + wdmsg::NotLoggingOnAfter;
    Log(line, llNotice);
    (void)SendStatusText(line);
    return false;
}

void TEnterpriseSide::LogonMain() {
    LogonPrefsStruct settings;
    if (GetLogonPreferences(settings) && settings.AttemptLogon && !Session.AttemptConnect(settings, false, false))
        Log(logontext::LoginFailed, llError);
}

void TEnterpriseSide::AttemptManualLogon(bool answerYes) {
    if (!EntMapView)
        return;
    if (Session.Attempting()) {
        // Refused, but the record still leaves the block at once.
        WipeBytes(EntMapView, LogonRecordSize);
        Log(logontext::AlreadyAttempting, llWarning);
        return;
    }
    // Copy the record out and clear it in the block at once: the password must not stay readable there.
    LogonRecordBytes copy{};
    std::memcpy(copy.data(), EntMapView, copy.size());
    WipeBytes(EntMapView, LogonRecordSize);
    auto settings = std::make_shared<LogonPrefsStruct>(LogonPrefsFromRecord(UnpackLogonRecord(copy.data())));
    WipeBytes(copy.data(), copy.size());
    AfterServerWaits([this, settings, answerYes] {
        Session.AttemptConnect(*settings, answerYes, false);
        WipeText(settings->Password);
    });
}

bool TEnterpriseSide::AttemptDisconnect() {
    return Session.AttemptDisconnect();
}

void TEnterpriseSide::SetConnectedToRegistry() {
    WriteConnected(Session.Connected);
}

void TEnterpriseSide::GetWatchdogPrefs() {
    const int period = zv::GetWatchdogPrefs();
    if (period <= 0) {
        tmrCheckReg.SetEnabled(false);
        return;
    }
    watchdogPeriodMs_ = period;
    tmrCheckReg.SetInterval(static_cast<UINT>(period));
    tmrCheckReg.SetEnabled(true);
}

void TEnterpriseSide::WatchdogTimer() {
    // A tick inside an attempt's wait would only be refused a second attempt, after reporting
    // the connection lost and reading the settings that the attempt still uses.
    if (Session.Attempting())
        return;
    // A tick inside another wait for the server (a request of Settings) would start its own
    // inside it: it comes once that wait is over.
    if (forms::Application().Waiting(ServerReplyWait)) {
        if (!watchdogHeld_) {
            watchdogHeld_ = true;
            AfterServerWaits([this] {
                watchdogHeld_ = false;
                WatchdogTimer();
            });
        }
        return;
    }
    ConnectionState state{Session.Connected, Session.PingAnswered, Session.ReconnectPending};
    reconnected_ = false;
    WatchdogTick(state, *this);
    // A reconnection kept the session's own flags up to date (the log-on answer sets them).
    if (!reconnected_) {
        Session.PingAnswered = state.PingAnswered;
        Session.ReconnectPending = state.ReconnectPending;
    }
}

bool TEnterpriseSide::GetLogonPreferences(WatchedLogonSettings& out) {
    if (!GetLogonPreferences(watched_))
        return false;
    out.AttemptLogon = watched_.AttemptLogon;
    out.DialUp = watched_.DialUp != 0;
    out.RasName = watched_.RasName;
    return true;
}

bool TEnterpriseSide::AttemptConnect(bool answerYes, bool useRegistration) {
    if (useRegistration) {
        TakeRegistrationFromBlock();
    } else {
        // The watchdog's reconnection; the flags it set before calling are the session's.
        ++Session.ReconnectCount;
        reconnected_ = true;
        Session.ReconnectPending = true;
        Session.PingAnswered = false;
    }
    const bool result = Session.AttemptConnect(watched_, answerYes, useRegistration);
    WipeText(watched_.Password);
    return result;
}

bool TEnterpriseSide::ReconnectDue() {
    if (Session.Backoff.TryAtTick(LogonSettingsFingerprint(watched_), watchdogPeriodMs_))
        return true;
    WipeText(watched_.Password); // not used before the next tick reads the settings again
    return false;
}

void TEnterpriseSide::SendPingMyself() {
    if (ZVEntClient* client = Client0())
        (void)client->SendPingMyself();
}

void TEnterpriseSide::SendStatusText(const std::string& line) {
    (void)zv::SendStatusText(line);
}

TStrings TEnterpriseSide::GetRASConnections() {
    return zv::GetRASConnections();
}

TDateTime TEnterpriseSide::Now() {
    return zv::Now();
}

bool TEnterpriseSide::GetCommandLineParams() {
    // Stores the command line's settings, hands its record to the block and registers with it.
    return zv::GetCommandLineParams(GetCommandLineA(), EntMapView, this);
}

void TEnterpriseSide::TakeRegistrationFromBlock() {
    WipeText(record_.UserPassword);
    WipeText(record_.AdminPassword);
    record_ = {};
    if (EntMapView)
        record_ = TakeRegistrationRecord(reinterpret_cast<uint8_t*>(EntMapView));
}

void TEnterpriseSide::SetNetworkPrefs(bool answerYes) {
    // The registration record was taken from the block when Settings' message came.
    (void)WriteFirstNetworkRun(false);
    LogonPrefsStruct settings;
    if (!GetLogonPreferences(settings))
        return;
    Session.AttemptConnect(settings, answerYes, true);
    WipeText(settings.Password);
}

void TEnterpriseSide::Shutdown() {
    SetReceiver(false);
    if (Session.Attempting()) {
        // Asked from inside an attempt's wait, whose frame below still uses the client: the
        // attempt ends at its next test and the client goes with this side.
        Session.AbortLogon = true;
        return;
    }
    // Runs of pushed tasks go on until the runner ends them, later: they report through nothing now.
    PushTasks->DetachRuns();
    EntClientList.reset(); // logs the client off and unloads the library
}

void TEnterpriseSide::AfterServerWaits(std::function<void()> work) {
    // Held work may outlast this side (the service ends while a wait is on the stack).
    forms::Application().AfterWaits(ServerReplyWait, [alive = std::weak_ptr<int>(alive_), work = std::move(work)] {
        if (!alive.expired())
            work();
    });
}

bool TEnterpriseSide::HandleMessage(MSG& msg) {
    if (ZVEntClient::IsServerNotification(msg.message)) {
        OutputDebugStringA(text::ClientIncoming);
        ZVEntClient* client = Client0();
        return client ? client->HandleServerMessage(msg) : false;
    }
    // Requests that wait for the server are answered one after the other, never one inside
    // another's wait: what they take from the shared block is taken now, the rest waits its turn.
    const auto afterWaits = [this](std::function<void()> work) { AfterServerWaits(std::move(work)); };
    switch (msg.message) {
    case ZVM_ATTEMPTLOGON:
        afterWaits([this, answerYes = msg.wParam != 0] {
            LogonPrefsStruct settings;
            if (GetLogonPreferences(settings))
                Session.AttemptConnect(settings, answerYes, false);
            WipeText(settings.Password);
        });
        return false;
    case ZVM_ATTEMPTLOGONMANUAL:
        AttemptManualLogon(msg.wParam != 0);
        return false;
    case ZVM_ATTEMPTLOGOFF:
        Session.AttemptDisconnect();
        return false;
    case ZVM_ABORTLOGONATTEMPT:
        Session.AbortLogon = true;
        return false;
    case ZVM_SETNETWORKPREFS:
        TakeRegistrationFromBlock();
        afterWaits([this, answerYes = msg.wParam != 0] { SetNetworkPrefs(answerYes); });
        return false;
    case ZVM_FEELTHENEEDTOREGISTER:
        NeedToGetNetworkPrefs();
        return false;
    case ZVM_ENUMCLIENTS:
        afterWaits([this] { EnumerateClients(); });
        return false;
    case ZVM_ENUMERATECLIENTGROUPS:
        afterWaits([this] { EnumerateClientGroups(); });
        return false;
    case ZVM_ENUMERATEGROUPMEMBERS:
        afterWaits([this, group = static_cast<int32_t>(msg.lParam)] { EnumerateGroupMembers(group); });
        return false;
    case ZVM_ENUMCONNECTIONS:
        afterWaits([this] { EnumerateConnections(); });
        return false;
    case ZVM_AUTHORIZEDEPLOY:
        if (EntMapView)
            afterWaits([this, lines = BlockLines(EntMapView, SharedBlockSize)]() mutable { AutorizeDeploy(lines); });
        return false;
    case ZVM_REMOTEUPDATE:
        StartRemoteUpdate(msg);
        return false;
    case ZVM_STARTDEPLOY:
        Deployments->DeployTask(static_cast<uint16_t>(msg.wParam & 0xFFFF), static_cast<ATOM>(msg.lParam), EntMapView,
                                EntMapView ? SharedBlockSize : 0);
        return false;
    case ZVM_ABORTTRANSFER:
        Deployments->StopTransfer();
        return false;
    default:
        return EnterpriseSide::HandleMessage(msg);
    }
}

// --- the client, as the log-on session uses it ----------------------------------------------------

bool TEnterpriseSide::Prepare(const LogonPrefsStruct& settings) {
    const std::string computer = ComputerName();
    if (!EntClientList) {
        EntClientList = std::make_unique<ZVEntClientList>();
        EntClientList->AddClient(false);
    }
    ZVEntClient* client = Client0();
    if (!client)
        return false;
    client->LocalIP = zvtsServer.LocalAddress();
    client->UserName = settings.UserName;
    client->Server = settings.Server;
    client->ClientName = settings.ClientName;
    client->DisplayName = "Zentrova on " + computer;
    client->OnLoginResponse = [this](const EntLines* lines, const std::string& server) {
        Session.LoginResponse(lines, server);
    };
    client->OnRequestTaskList = [this](const EntLines& lines) { Session.RequestTaskListResponse(lines); };
    client->OnAuthorize = [this](const EntLines& lines) { Session.AuthorizeResponse(lines); };
    client->OnServerShutdown = [this](const EntLines& lines) { Session.ServerShutdownResponse(lines); };
    client->OnPingMyself = [this] { Session.GotResponseFromPingMyself(); };
    client->OnPushTask = [this](const EntLines& lines, const std::optional<std::string>& sender) {
        PushTasks->PushTaskResponse(lines, sender);
    };
    client->OnPushTaskStatus = [this](const EntLines& lines) { PushTasks->PushTaskStatusResponse(lines); };
    client->OnAddClient = [this](const EntLines& lines) { Registration.AddClientResponse(lines); };
    client->OnAddUser = [this](const EntLines& lines) { Registration.AddUserResponse(lines); };
    // Dropped messages and answered machine-information requests (with the asker's alias).
    client->OnLog = [this](const std::string& line) { Log(line, llNotice); };
    return true;
}

void TEnterpriseSide::StartLogIn() {
    auto thread = std::make_unique<TZVLoginThread>(true, EntClientList.get());
    TZVLoginThread::StartFreeOnTerminate(std::move(thread));
}

bool TEnterpriseSide::LogOut() {
    ZVEntClient* client = Client0();
    return client && client->LogOutClient();
}

std::string TEnterpriseSide::LoginAnswerDroppedFrom() const {
    ZVEntClient* client = Client0();
    return client ? client->LoginAnswerDroppedFrom : std::string();
}

std::string TEnterpriseSide::Alias() const {
    ZVEntClient* client = Client0();
    return client ? client->Alias : std::string();
}

bool TEnterpriseSide::Authorized() const {
    ZVEntClient* client = Client0();
    return client && client->Authorized;
}

void TEnterpriseSide::SetAuthorized(bool on) {
    if (ZVEntClient* client = Client0())
        client->Authorized = on;
}

bool TEnterpriseSide::SendListToServer(const TStrings& lines) {
    ZVEntClient* client = Client0();
    return client && client->SendListToServer(lines);
}

bool TEnterpriseSide::SendToClient(const TStrings& lines, const std::string& addressee) {
    ZVEntClient* client = Client0();
    return client && client->SendToClient(lines, addressee);
}

std::string TEnterpriseSide::ReadClientID() {
    return ZVEntClient::ReadClientID();
}

std::string TEnterpriseSide::GetServerErrorText(int code) {
    return ZVEntClient::GetServerErrorText(code);
}

// --- the main window and the system, as the log-on session uses them ---------------------------

void TEnterpriseSide::PostLogonStatus(int state, const std::string& statusText) {
    HWND settings = FindSettingsWindow();
    if (!settings)
        return;
    UniqueGlobalAtom atom = AddExactAtom(statusText.substr(0, 255));
    if (!atom)
        return;
    if (PostMessageA(settings, ZVM_LOGONSTATUS, static_cast<WPARAM>(state), static_cast<LPARAM>(atom.get())))
        (void)atom.release(); // Settings deletes it
}

void TEnterpriseSide::PostOnlineState(bool connected) {
    if (HWND settings = FindSettingsWindow())
        PostMessageA(settings, ZVM_ONLINESTATE, connected ? 1 : 0, 0);
}

void TEnterpriseSide::PostShowLogon() {
    if (HWND settings = FindSettingsWindow())
        PostMessageA(settings, ZVM_SHOWLOGON, 0, 0);
}

void TEnterpriseSide::StartRemoteUpdate(const MSG& msg) {
    const std::string location = TakeAtomText(static_cast<ATOM>(msg.lParam));
    if (!RemoteUpdate) {
        ent::SelfUpdateLinks links;
        links.Log = [this](int level, const std::string& text) { Log(text, level); };
        links.SendStatusText = [](const std::string& text) { (void)zv::SendStatusText(text); };
        RemoteUpdate = std::make_unique<ent::TRemoteUpdate>(std::move(links));
    }
    ent::SelfUpdateRequest request;
    request.Location = location;
    request.Options = static_cast<uint32_t>(msg.wParam) & ~ent::UpdateFromPushedTask;
    request.FromPushedTask = (msg.wParam & ent::UpdateFromPushedTask) != 0;
    request.UpdateServer = ent::ReadUpdateServerSetting();
    request.PublicKey = ent::ReadUpdateKeySetting();
    if (!RemoteUpdate->Start(std::move(request), ent::ProgramFolder())) {
        MessageBoxA(nullptr, "The Remote Update is already in progress.", "Remote Update In Progress",
                    MB_OK | MB_ICONINFORMATION | MB_SETFOREGROUND);
        (void)zv::SendStatusText("Zentrova Remote Updater starting...");
    }
}

void TEnterpriseSide::Log(const std::string& line, int level) {
    if (TZVLogger* logger = links_.Logger ? links_.Logger() : nullptr)
        logger->LogEvent(line, level);
}

void TEnterpriseSide::SetReceiver(bool on) {
    if (on == zvtsServer.Active())
        return;
    if (on) {
        // Set while the receiver is off: the main window's parts exist by the first log-on.
        zvtsServer.NotifyWindow = forms::Application().Handle();
        zvtsServer.LogFile = links_.Logger ? links_.Logger() : nullptr;
        for (const std::string& line : std::exchange(stagingLeftovers_, {}))
            Log(line, llNotice);
    }
    (void)zvtsServer.SetActive(on); // a port that cannot be had is logged by the receiver
}

void TEnterpriseSide::WriteConnected(bool connected) {
    TRegistry registry;
    if (registry.OpenKey(regpath::Client, false))
        (void)registry.WriteBool("Connected", connected);
}

void TEnterpriseSide::ResetEvents() {
    ResetEvent(ReplyEvent.get());
    ResetEvent(TimeoutEvent.get());
}

void TEnterpriseSide::SetReplyEvent() {
    SetEvent(ReplyEvent.get());
}

void TEnterpriseSide::SetTimeoutEvent() {
    SetEvent(TimeoutEvent.get());
}

int TEnterpriseSide::WaitForReply() {
    const int result = WaitForReplyEvents();
    // The request this wait was for is answered or given up: a reply to it that comes later, or a
    // second one, is not taken.
    if (ZVEntClient* client = Client0())
        client->WithdrawSlotRequests();
    return result;
}

int TEnterpriseSide::WaitForReplyEvents() {
    // The answers arrive as window messages of this thread: the wait handles them as they come,
    // and ends by the clock whatever those messages do.
    const HANDLE events[] = {ReplyEvent.get(), TimeoutEvent.get()};
    const forms::TApplication::TWaitScope scope(ServerReplyWait);
    const ULONGLONG deadline = GetTickCount64() + ReplyWaitMs;
    for (;;) {
        const ULONGLONG now = GetTickCount64();
        if (now >= deadline)
            return 2;
        const DWORD slice = static_cast<DWORD>(std::min<ULONGLONG>(deadline - now, 10000));
        const DWORD woke = MsgWaitForMultipleObjectsEx(2, events, slice, QS_ALLINPUT, MWMO_INPUTAVAILABLE);
        if (woke == WAIT_OBJECT_0)
            return 1;
        if (woke == WAIT_OBJECT_0 + 1)
            return 2;
        // In budgets, so that a steady flow of messages cannot hold the wait past its events.
        forms::Application().ProcessMessagesUntil({}, ReplyWaitSliceMs);
        // A message handled just now may have set an event.
        if (WaitForSingleObject(events[0], 0) == WAIT_OBJECT_0)
            return 1;
        if (WaitForSingleObject(events[1], 0) == WAIT_OBJECT_0)
            return 2;
    }
}

void TEnterpriseSide::Sleep(int ms) {
    ::Sleep(static_cast<DWORD>(ms));
}

bool TEnterpriseSide::FirstNetworkRun() {
    TRegistry registry;
    if (!registry.OpenKeyReadOnly(regpath::Client))
        return false;
    return registry.ReadBool("FirstNetworkRun").value_or(false);
}

LogonHost::FirstRunAnswer TEnterpriseSide::AskFirstRun(bool answerYes) {
    const bool yes = answerYes || MessageBoxA(nullptr, text::FirstRunQuestion, text::FirstRunTitle,
                                              MB_YESNO | MB_ICONINFORMATION | MB_SETFOREGROUND) == IDYES;
    if (!yes)
        return FirstRunAnswer::No;
    HWND settings = FindSettingsWindow();
    if (!settings) {
        const std::string folder = GetProgramFolder();
        ShellExecuteA(nullptr, "open", (folder + "settings.exe").c_str(), nullptr, folder.c_str(), SW_SHOWNORMAL);
        ::Sleep(3500);
        settings = FindSettingsWindow();
    }
    if (!settings) {
        MessageBoxA(nullptr, text::CannotStartSettings, text::CannotStartSettingsTitle, MB_OK | MB_ICONINFORMATION);
        return FirstRunAnswer::SettingsMissing;
    }
    PostMessageA(settings, ZVM_SHOWNETWORKWIZARD, 0, 0);
    return FirstRunAnswer::WizardShown;
}

bool TEnterpriseSide::SetupNewClient(const LogonPrefsStruct& settings) {
    const bool registered = Registration.SetupNewClient(settings, record_);
    WipeText(record_.UserPassword);
    WipeText(record_.AdminPassword);
    return registered;
}

bool TEnterpriseSide::RequestAddClient(const TStrings& lines, const std::string& adminName) {
    ZVEntClient* client = Client0();
    return client && client->RequestAddClient(lines, adminName);
}

bool TEnterpriseSide::RequestAddUser(const TStrings& lines, const std::string& adminName) {
    ZVEntClient* client = Client0();
    return client && client->RequestAddUser(lines, adminName);
}

bool TEnterpriseSide::WriteFirstNetworkRun(bool value) {
    TRegistry registry;
    return registry.OpenKey(regpath::Client, false) && registry.WriteBool("FirstNetworkRun", value);
}

void TEnterpriseSide::ShowAdminLoginFailed(const std::string& message) {
    MessageBoxA(nullptr, message.c_str(), regtext::AdminFailedTitle, MB_OK | MB_ICONINFORMATION | MB_SETFOREGROUND);
}

bool TEnterpriseSide::OfferRegistration() {
    return MessageBoxA(nullptr, text::NotRegistered, text::NotRegisteredTitle,
                       MB_OKCANCEL | MB_ICONINFORMATION | MB_SETFOREGROUND) == IDOK;
}

void TEnterpriseSide::NeedToGetNetworkPrefs() {
    if (HWND settings = FindSettingsWindow())
        PostMessageA(settings, ZVM_SHOWNETWORKWIZARD, 0, 0);
}

void TEnterpriseSide::SetLastServers(const std::string& server) {
    {
        TRegistry servers;
        if (servers.OpenKey(regpath::Servers, true)) {
            TStrings current;
            for (const std::string& name : servers.GetValueNames())
                if (const auto value = servers.ReadString(name))
                    current.push_back(*value);
            if (const std::optional<TStrings> updated = AddRecentServer(current, server)) {
                // Values beyond the list (left by other writers) go with the rewrite.
                for (const std::string& name : servers.GetValueNames())
                    (void)servers.DeleteValue(name);
                for (size_t j = 0; j < updated->size(); ++j)
                    (void)servers.WriteString(RecentServerValueName(static_cast<int>(j) + 1), (*updated)[j]);
            }
        }
    }
    TRegistry registry;
    if (registry.OpenKey(regpath::Client, false))
        (void)registry.WriteString("Server", server);
}

TStrings TEnterpriseSide::TaskNames() {
    TStrings names;
    if (ZVTaskList* list = links_.TaskList ? links_.TaskList() : nullptr)
        for (int i = 0; i < list->Count; ++i)
            if (const ZVTask* task = list->GetTask(i))
                names.push_back(task->Name);
    return names;
}

std::unique_ptr<EnterpriseSide> MakeServiceEnterpriseSide() {
    EnterpriseLinks links;
    links.Logger = [] { return ServiceLinks().Logger ? ServiceLinks().Logger() : nullptr; };
    links.TaskList = [] { return ServiceLinks().TaskList ? ServiceLinks().TaskList() : nullptr; };
    links.Runner = [] { return ServiceLinks().Runner; };
    return std::make_unique<TEnterpriseSide>(std::move(links));
}

} // namespace zv
