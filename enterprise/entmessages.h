#pragma once
// The texts the task service exchanges with the enterprise server and, through it, with other
// clients: requests with their "IDMESSAGE=" header, the log-in text, the notices that begin
// with a command word, and the reading of named values and reply results. Pure functions.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "taskmodel/clientalias.h"

namespace zv {

// A message body as its lines (no line breaks inside).
using EntLines = std::vector<std::string>;

namespace entmsg {

// Message types on the connection.
constexpr int32_t TypeShutdown = 2;
constexpr int32_t TypeFive = 5;
constexpr int32_t TypeLoginAnswer = 7;
constexpr int32_t TypeConnectionList = 8;
constexpr int32_t TypeNine = 9;
constexpr int32_t TypeEleven = 11;
constexpr int32_t TypeText = 10000;

// The server's client name, the addressee of every request.
constexpr const char* ServerName = EnterpriseServerName;

// Request numbers.
constexpr int32_t ReqAuthorizeUser = 5;
constexpr int32_t ReqDeployAuthorization = 6;
constexpr int32_t ReqClientList = 12;
constexpr int32_t ReqClientGroups = 13;
constexpr int32_t ReqAddUser = 17;
constexpr int32_t ReqAddClient = 18;
constexpr int32_t ReqGroupMembers = 38;
constexpr int32_t ReqAuthorizeAdmin = 43;

// Command words of the notices between clients (first line, compared exactly).
constexpr const char* CmdPingMyself = "PINGMYSELF";
constexpr const char* CmdMachineInfo = "MACHINEINFO";
constexpr const char* CmdMachineInfoRes = "MACHINEINFORES";
constexpr const char* CmdPushTask = "PUSHTASK";
constexpr const char* CmdPushTaskStatus = "PUSHTASKSTATUS";
constexpr const char* CmdRequestTaskList = "REQUESTTASKLIST";
constexpr const char* CmdMessageBox = "MESSAGEBOX";

// "4.2": always with a full stop, whatever the user's locale.
constexpr const char* VersionText = "4.2";

// The lines, each followed by CR LF.
std::string JoinLines(const EntLines& lines);
// A body split at CR LF, lone CR or lone LF; a final line break makes no empty line.
EntLines SplitLines(std::string_view text);

// The value of the first line whose name (the text before its first "=") equals name
// without regard to case; none when no line has that name.
std::optional<std::string> ValueByName(const EntLines& lines, std::string_view name);
// The same with the name compared exactly (the log-in answer's "ALIAS").
std::optional<std::string> ValueByExactName(const EntLines& lines, std::string_view name);
// A decimal integer as the class library reads one (optional sign, digits, fits 32 bits);
// none for anything else, the empty text included.
std::optional<int32_t> ParseInt(std::string_view text);

// A server reply's outcome: success when the second line is "RESULT=1" (read by name as
// 1 also counts); the code of its "ERRORCODE" line, 0 when missing or not a number.
struct ReplyResult {
    bool Success = false;
    int32_t ErrorCode = 0;
};
ReplyResult ReadReply(const EntLines& reply);

// "IDMESSAGE=" n, "USERNAME=" userName, "VERSION=4.2" put in front of lines.
void AddRequestHeader(EntLines& lines, int32_t requestNumber, const std::string& userName);
// Request 5 (a user) or 43 (the administrator).
EntLines BuildAuthorizeRequest(int32_t requestNumber, const std::string& userName, const std::string& clientId,
                               const std::string& password);
// Request 18: the caller's part (after the header) and the whole request.
EntLines AddClientLines(const std::string& clientId, const std::string& hostName, const std::string& description);
EntLines BuildAddClientRequest(const std::string& adminName, const EntLines& lines);
// Request 17: the caller's part ("NEWUSERNAME=", "USERPARAM=", "PASSWD=", "DESCRIPTION=") and
// the whole request, which puts "ENABLED=1" between the header and the caller's part.
EntLines AddUserLines(const std::string& userName, const std::string& password, const std::string& description);
EntLines BuildAddUserRequest(const std::string& adminName, const EntLines& lines);
// Requests 6 (the console's lines after the header), 12, 13 and 38 ("CLIENTGROUP=" group).
EntLines BuildDeployAuthorizationRequest(const std::string& userName, const EntLines& lines);
EntLines BuildClientListRequest(const std::string& userName);
EntLines BuildClientGroupsRequest(const std::string& userName);
EntLines BuildGroupMembersRequest(const std::string& userName, int32_t group);

// The log-in text: "ALIAS=", "DISPLAYNAME=", "TYPE=3", "CLIENTID=", each followed by CR LF.
std::string LoginText(const std::string& clientName, const std::string& displayName, const std::string& machineId);

// Notices.
EntLines BuildPingMyself(const std::string& ownAlias);
EntLines BuildMachineInfoResult(const std::string& localIp, const std::string& ownAlias);
// The alias to answer a machine-information request: the value of its first "FROM" line
// (empty when it has none).
std::string MachineInfoRequester(const EntLines& request);
// "PUSHTASKSTATUS", "FROM=" from, then the caller's lines.
EntLines BuildPushTaskStatus(const std::string& from, const EntLines& lines);

} // namespace entmsg

// What a push notice carries (see entmsg::BuildPushTask for the line order).
struct ZVPushRecord {
    std::string TaskText;
    bool RunImmediately = false;
    bool KeepCopy = false;
    bool AskPermission = false;
    bool Overwrite = false;
    std::string From;
    int32_t ReplyWindow = 0;
    int32_t ResponseItem = 0;
    int32_t NotifyDeployParams = 0;
    std::string TempFile;
    // Lower-case hex SHA-256 of the package sent on the transfer port; when set, the notice
    // carries it as "PACKAGESHA256=" after the nine options (a receiver that reads only the nine
    // skips it).
    std::string PackageSha256;
};

namespace entmsg {

// "PUSHTASK", "REPLYWINDOW=", "RESPONSEITEM=", "RUNIMMEDIATELY=", "KEEPCOPY=", "OVERWRITE=",
// "ASKPERMISSION=", "FROM=", "TEMPFILE=", "NOTIFYDEPLOYPARAMS=", then the task text's lines.
EntLines BuildPushTask(const ZVPushRecord& record);

// A task-list request is answered to the value of its second line when that is a "FROM="
// line (names compared without regard to case), else to the empty name.
std::string TaskListRequester(const EntLines& request);
// The answer: "REQUESTTASKLIST", "COUNT=" n, "FROM=" own alias, then the names sorted
// ascending without regard to case.
EntLines BuildTaskListAnswer(const std::string& ownAlias, std::vector<std::string> taskNames);

} // namespace entmsg

} // namespace zv
