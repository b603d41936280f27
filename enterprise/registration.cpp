/*
 * Runs the registration steps of a log-on attempt: the administrator's authorisation, then the
 * add-machine and add-user requests, each sent through the client and awaited through the host.
 * The reply handlers AddClientResponse and AddUserResponse run when the answers arrive. They fill
 * LastResult and RegistrationOk through ReadResult and set the host's reply event, which ends the
 * wait in the method that sent the request.
 */
#include "enterprise/registration.h"

#include "enterprise/entmessages.h"

namespace zv {

bool TRegistration::AuthorizeAdmin(const LogonPrefsStruct& /*settings*/, const std::string& adminName,
                                   const std::string& adminPassword) {
    // Set first, so that a timeout or a refusal leaves this text unless the reply replaces it.
    session_.LastErrorText = logontext::NotAuthorized;
    // The password travels as typed: the connection has no encryption.
    const TStrings lines{"IDMESSAGE=43", "USERNAME=" + adminName, "VERSION=4.2", "CLIENT=" + client_.ReadClientID(),
                         "PASSWD=" + adminPassword};
    // The events are reset before sending, so a reply event left over from an earlier request
    // cannot end this wait.
    host_.ResetEvents();
    client_.SendListToServer(lines);
    // Only a wait result of 1 counts as an answer; the client's authorised flag then decides.
    if (host_.WaitForReply() == 1)
        return client_.Authorized();
    client_.SetAuthorized(false);
    return false;
}

bool TRegistration::SetupNewClient(const LogonPrefsStruct& settings, const ZVRegistrationRecord& record) {
    host_.PostLogonStatus(lsAttempting, regtext::SettingUp);
    if (!AuthorizeAdmin(settings, record.AdminName, record.AdminPassword)) {
        regHost_.ShowAdminLoginFailed(regtext::AdminFailedBefore + session_.LastErrorText + regtext::AdminFailedAfter);
        host_.PostLogonStatus(lsFailed, logontext::SetupNotCompleted);
        return false;
    }

    // Both are cleared before each request, because the response handler fills them in while this
    // method waits.
    RegistrationOk = false;
    LastResult = {};
    host_.ResetEvents();
    client_.RequestAddClient(entmsg::AddClientLines(client_.ReadClientID(), record.MachineName,
                                                    record.MachineDescription),
                             record.AdminName);
    if (host_.WaitForReply() != 1) {
        host_.PostLogonStatus(lsFailed, regtext::AddMachineTimedOut);
        return false;
    }
    if (RegistrationOk) {
        host_.PostLogonStatus(lsAttempting, regtext::MachineRegistered);
    } else if (LastResult.Code == MachineAlreadyRegistered) {
        host_.PostLogonStatus(lsAttempting, regtext::MachineAlready);
        RegistrationOk = true;
    } else {
        host_.PostLogonStatus(lsFailed, regtext::MachineRefused + session_.LastErrorText);
        return false;
    }

    RegistrationOk = false;
    LastResult = {};
    host_.ResetEvents();
    client_.RequestAddUser(entmsg::AddUserLines(settings.UserName, settings.Password, record.UserDescription),
                           record.AdminName);
    if (host_.WaitForReply() != 1) {
        host_.PostLogonStatus(lsFailed, regtext::AddUserTimedOut);
        return false;
    }
    // ReadResult writes 1 here for every answer that is not a refusal.
    if (LastResult.Code == 1) {
        RegistrationOk = true;
    } else if (LastResult.Code == UserAlreadyRegistered) {
        host_.PostLogonStatus(lsAttempting, regtext::UserAlready);
        RegistrationOk = true;
    } else {
        host_.PostLogonStatus(lsAttempting, regtext::UserRefused);
        return false;
    }
    return regHost_.WriteFirstNetworkRun(false);
}

bool TRegistration::ReadResult(const TStrings& lines) {
    // Only a second line that is exactly "RESULT=0" marks a refusal, so a one-line answer counts
    // as success. For {"IDMESSAGE=18", "RESULT=0", "ERRORCODE=114"} the code is 114.
    const bool failed = lines.size() >= 2 && lines[1] == "RESULT=0";
    if (failed) {
        // A code that is no number still ends the wait, as a refusal the table does not name.
        const int code = StrToIntOpt(LineValue(lines, "ERRORCODE")).value_or(0);
        session_.LastErrorText = client_.GetServerErrorText(code);
        LastResult = {code, session_.LastErrorText};
    } else {
        LastResult = {1, regtext::Succeeded};
    }
    return failed;
}

void TRegistration::AddClientResponse(const TStrings& lines) {
    RegistrationOk = !ReadResult(lines);
    host_.SetReplyEvent();
}

void TRegistration::AddUserResponse(const TStrings& lines) {
    (void)ReadResult(lines);
    host_.SetReplyEvent();
}

} // namespace zv
