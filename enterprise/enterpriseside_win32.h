#pragma once
// The task service's enterprise side: the shared block with Settings, Settings' requests that go
// to the enterprise server and come back through the block, the log-on from Settings' record,
// the server's answers to the log-on, log-off and the server's shut-down notice, and the answers
// to other clients' task-list requests. The main window reaches it through EnterpriseSide.
#include <windows.h>

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "base/handles_win32.h"
#include "enterprise/deployment_win32.h"
#include "enterprise/entclient_win32.h"
#include "enterprise/logonsession.h"
#include "enterprise/namelookup.h"
#include "enterprise/selfupdate_win32.h"
#include "enterprise/pushtasks_win32.h"
#include "enterprise/registration.h"
#include "enterprise/taskserver_win32.h"
#include "forms/form_win32.h"
#include "service/hostparts_win32.h"
#include "service/watchdog.h"

namespace zv {

class TZVLogger;
class ZVTaskList;

// What the enterprise side needs of the main window, read when used.
struct EnterpriseLinks {
    std::function<TZVLogger*()> Logger;
    std::function<ZVTaskList*()> TaskList;
    std::function<TaskRunner*()> Runner;
};

class TEnterpriseSide final : public EnterpriseSide,
                              private LogonClient,
                              private LogonHost,
                              private RegistrationHost,
                              private EnterpriseLink {
public:
    explicit TEnterpriseSide(EnterpriseLinks links);
    ~TEnterpriseSide() override;

    // EnterpriseSide
    void MapFileMemory(int size) override;
    void EnMapFileMemory() override;
    void SetConnectedToRegistry() override;
    void GetWatchdogPrefs() override;
    bool GetCommandLineParams() override;
    bool IsRASConnected() override;
    void LogonMain() override;
    bool AttemptDisconnect() override;
    void Shutdown() override;
    bool Connected() const override { return Session.Connected; }
    bool HandleMessage(MSG& msg) override;

    // Reads the stored log-on settings of the Client key; false when they cannot be read.
    static bool GetLogonPreferences(LogonPrefsStruct& out);

    // Settings' requests answered through the block.
    void EnumerateClients();
    void EnumerateClientGroups();
    void EnumerateGroupMembers(int32_t group);
    void EnumerateConnections();
    // The request lines Settings wrote into the block; the reply on return.
    void AutorizeDeploy(EntLines& lines);

    TLogonSession Session;
    TRegistration Registration;
    // The connection watchdog: pings the service's own connection, logs on again when lost.
    forms::TTimer tmrCheckReg;
    std::unique_ptr<ZVEntClientList> EntClientList;
    // The task-file receiver on port 14001: on from the start of each log-on attempt, off when
    // the service is not logged on.
    TZVTaskServer zvtsServer;
    // The self-update thread of ZVM_REMOTEUPDATE, made at the first request.
    std::unique_ptr<ent::TRemoteUpdate> RemoteUpdate;
    void StartRemoteUpdate(const MSG& msg);
    // The enterprise server's addresses, for pushers on its machine: looked up off the main thread.
    TNameLookup ServerNames{ResolveHostAddresses};
    // Tasks pushed to this machine and the reports about its own pushes.
    std::unique_ptr<TPushTaskReceiver> PushTasks;
    // Deployments Settings starts with ZVM_STARTDEPLOY.
    std::unique_ptr<TDeployments> Deployments;
    UniqueHandle EntMapFile;
    UniqueHandle EntMapFile2;
    char* EntMapView = nullptr;  // where requests are read
    char* EntMapView2 = nullptr; // where replies are written

private:
    ZVEntClient* Client0() const;
    // Packages dropped before their notice: logged at most once in a while, with a count.
    struct DropLog {
        std::mutex Lock;
        ULONGLONG Last = 0;
        size_t Unlogged = 0;
    } dropLog_;
    // What the clean-up of staging folders at start did, said once the log is there.
    std::vector<std::string> stagingLeftovers_;
    // Client 0 when it is bound and logged on; none otherwise.
    ZVEntClient* UsableClient() const;
    // Writes the reply at offset 0 (when the block exists) and posts the reply message (when
    // Settings' window is found).
    void WriteReply(const EntLines& lines, UINT replyMessage);
    void AttemptManualLogon(bool answerYes);
    // ZVM_SETNETWORKPREFS: a registration with Settings' record and the stored settings.
    void SetNetworkPrefs(bool answerYes);
    // Copies the registration record out of the block (its passwords wiped there) for the
    // registration of the coming attempt.
    void TakeRegistrationFromBlock();
    void WatchdogTimer();
    // 1 when the reply event was set, 2 when the time-out event was or the time ran out.
    int WaitForReplyEvents();

    // LogonClient
    bool Prepare(const LogonPrefsStruct& settings) override;
    void StartLogIn() override;
    bool LogOut() override;
    std::string LoginAnswerDroppedFrom() const override;
    std::string Alias() const override;
    bool Authorized() const override;
    void SetAuthorized(bool on) override;
    bool SendListToServer(const TStrings& lines) override;
    bool SendToClient(const TStrings& lines, const std::string& addressee) override;
    std::string ReadClientID() override;
    std::string GetServerErrorText(int code) override;

    // LogonHost
    void PostLogonStatus(int state, const std::string& text) override;
    void PostOnlineState(bool connected) override;
    void PostShowLogon() override;
    void Log(const std::string& text, int level) override;
    void SetReceiver(bool on) override;
    void WriteConnected(bool connected) override;
    void ResetEvents() override;
    void SetReplyEvent() override;
    void SetTimeoutEvent() override;
    int WaitForReply() override;
    void Sleep(int ms) override;
    bool FirstNetworkRun() override;
    FirstRunAnswer AskFirstRun(bool answerYes) override;
    bool SetupNewClient(const LogonPrefsStruct& settings) override;
    bool OfferRegistration() override;
    void NeedToGetNetworkPrefs() override;
    void SetLastServers(const std::string& server) override;
    TStrings TaskNames() override;
    bool RequestAddClient(const TStrings& lines, const std::string& adminName) override;
    bool RequestAddUser(const TStrings& lines, const std::string& adminName) override;

    // RegistrationHost
    bool WriteFirstNetworkRun(bool value) override;
    void ShowAdminLoginFailed(const std::string& text) override;

    // EnterpriseLink (the watchdog and the command line)
    bool GetLogonPreferences(WatchedLogonSettings& out) override;
    bool AttemptConnect(bool answerYes, bool useRegistration) override;
    bool ReconnectDue() override;
    void SendPingMyself() override;
    void SendStatusText(const std::string& text) override;
    TStrings GetRASConnections() override;
    TDateTime Now() override;

    EnterpriseLinks links_;
    UniqueMappedView view_;
    UniqueMappedView view2_;
    UniqueHandle ReplyEvent;
    UniqueHandle TimeoutEvent;
    // The settings the watchdog or the command line read last.
    LogonPrefsStruct watched_;
    ZVRegistrationRecord record_;
    bool reconnected_ = false;
    bool watchdogHeld_ = false; // a tick waits for a wait for the server to end
    // Runs work now, or once the main thread's waits for the server have ended; nothing once this
    // side is gone.
    void AfterServerWaits(std::function<void()> work);
    std::shared_ptr<int> alive_ = std::make_shared<int>(0);
    int watchdogPeriodMs_ = DefaultWatchdogPeriod;
};

// The enterprise side of Zentrova.exe.
std::unique_ptr<EnterpriseSide> MakeServiceEnterpriseSide();

} // namespace zv
