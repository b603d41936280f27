#pragma once
// The configuration manager's enterprise requests to the task service: log on (with or
// without the log-on dialog), log off, and register the machine. The service holds the
// connection; these requests hand it the records through the shared block and post the
// message that tells it to take them. Portable: the windows, boxes and the service are
// reached through LogonRequestHost.
#include <cstddef>
#include <cstdint>
#include <string>

#include "settings/enterpriselogon.h"

namespace zv {

enum class BoxKind { Information, Exclamation, QuestionYesNo, QuestionYesNoDefaultNo, QuestionYesNoCancel };
enum class BoxAnswer { Ok, Yes, No, Cancel };

// What the log-on dialog starts with.
struct LogonDialogFill {
    bool Filled = false; // from the saved settings
    std::string UserName, Password, Server;
    enum class Focus { None, UserName, Password } FocusEdit = Focus::None;
};
struct LogonDialogAnswer {
    std::string UserName, Password, Server;
};
enum class DialogOutcome { Ok, Cancel, Failed };

class LogonRequestHost {
public:
    virtual ~LogonRequestHost() = default;
    virtual bool Connected() = 0;
    // ownerless: a system box not tied to the main window.
    virtual BoxAnswer Box(const std::string& text, const std::string& caption, BoxKind kind,
                          bool ownerless = false) = 0;
    virtual bool ServiceRunning() = 0;
    // Starts the service, waits at most pauseMs and answers whether its window is there.
    virtual bool StartService(unsigned pauseMs) = 0;
    // Posts the message with 0, 0 to the service's window when it exists.
    virtual void PostToService(unsigned msg) = 0;
    virtual bool SharedBlockExists() = 0;
    // Copies the bytes to offset 0 of the shared block; false when there is none.
    virtual bool WriteSharedBlock(const uint8_t* data, std::size_t size) = 0;
    virtual DialogOutcome ShowLogonDialog(const LogonDialogFill& fill, LogonDialogAnswer& answer) = 0;
    // The log-on progress window, shown without waiting, and its end.
    virtual void ShowLogonPending(const std::string& text) = 0;
    virtual void FinishLogonPending() = 0;
    virtual void ShowEnterprisePreferences() = 0;
    // The registration wizard, prefilled when prefill is given; 1 when finished.
    virtual int ShowRegistrationWizard(const LogonPrefsStruct* prefill, RegistrationChoice& choice) = 0;
};

namespace logontext {
inline constexpr const char* LogonCaption = "&Logon...";
inline constexpr const char* LogoutCaption = "&Logout...";
inline constexpr const char* LogoffQuestion = "Logoff from the Enterprise Server?";
inline constexpr const char* LogoffTitle = "Logoff?";
inline constexpr const char* NotLoggedIn = "You are not currently connected to an Zentrova Enterprise Server.";
inline constexpr const char* NotLoggedInTitle = "Not logged in";
inline constexpr const char* NoDialog = "Cannot display logon preferences dialog.  Ensure you have sufficient system "
                                        "resources available by closing any unnecessary windows on your system.";
inline constexpr const char* NoDialogTitle = "Cannot display dialog";
inline constexpr const char* Unconfigured = "Could not logon to the server because the preferences have not been "
                                            "properly configured.  Would you like to do this now?";
inline constexpr const char* UnconfiguredTitle = "Unconfigured Client";
inline constexpr const char* StartForLogon = "The Zentrova Task Service must be started to logon to an Zentrova "
                                             "Enterprise Server.  Would you like to do this now?";
inline constexpr const char* StartDeclined =
    "Zentrova cannot logon unless the Zentrova Task Service is running. The logon cannot continue.";
inline constexpr const char* StartDeclinedTitle = "Logon Aborted";
inline constexpr const char* StartFailed = "Couldn't start Zentrova Task Service.  Logon could not be completed.";
inline constexpr const char* StartFailedTitle = "Error Starting Task Service";
inline constexpr const char* MenuStartFailed =
    "Cannot start the Zentrova Task Service.  Zentrova cannot connect to the server.";
inline constexpr const char* MenuStartFailedTitle = "Cannot Start Task Service";
inline constexpr const char* Initializing = "Initializing...";
inline constexpr const char* ShortenedTitle = "Entries Shortened";
inline constexpr const char* NoSharedBlock = "The request could not be handed to the Zentrova Task Service because "
                                             "the shared memory of the two programs is not available.";
inline constexpr const char* NoSharedBlockTitle = "Request Not Sent";
} // namespace logontext

// The pauses after starting the service.
inline constexpr unsigned LogonMenuStartPauseMs = 3000;
inline constexpr unsigned LogonStartPauseMs = 3500;

class EnterpriseRequests {
public:
    EnterpriseRequests(LogonRequestHost& host, ProductValues& values) : host_(host), values_(values) {}

    // The File menu's log-on item, by its caption.
    void itmLogonClick(const std::string& caption);
    void RequestLogoff(bool ask);
    void RequestLogon(bool ask, bool withDialog);
    // Answers the wizard's result (1 = finished).
    int ShowNetworkWizard(bool post, bool prefill);

    // The record a log-on dialog's answer makes with the saved settings (read or not).
    static ZVLogonRecord MakeLogonRecord(const LogonDialogAnswer& answer, const LogonPrefsStruct& stored,
                                         bool storedRead);

private:
    bool HandOver(const uint8_t* data, std::size_t size, const std::vector<CutField>& cut);
    LogonRequestHost& host_;
    ProductValues& values_;
};

} // namespace zv
