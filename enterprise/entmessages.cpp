/*
 * Builds and reads the line lists that the task service exchanges with the enterprise server and
 * with other clients. Requests get a three-line header put in front by AddRequestHeader, either
 * directly or through WithHeader. Notices begin with a command word, and most of them have a
 * "FROM=" line. Reading goes through FindValue, which takes the first line whose name matches; the
 * caller chooses case-blind or exact comparison. Joining and splitting of bodies are handed to
 * kelvash.
 */
#include "enterprise/entmessages.h"

#include <algorithm>
#include <cctype>
#include <charconv>

#include "kelvash/ipcmsg.h"

namespace zv::entmsg {

namespace {

// The sizes are compared first, so std::equal never reads past the end of b. Each char is cast to
// unsigned char before tolower, because a negative char value is undefined for tolower.
bool EqualNoCase(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
           });
}

// A strict weak ordering over lower-cased characters, used by stable_sort in BuildTaskListAnswer.
// A shorter prefix sorts first, so "ab" comes before "AbC".
bool LessNoCase(const std::string& a, const std::string& b) {
    return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
        return std::tolower(static_cast<unsigned char>(x)) < std::tolower(static_cast<unsigned char>(y));
    });
}

// Lines are scanned in order and the first match returns, so later lines with the same name are
// ignored. A line without "=" is a whole name with an empty value: a bare "ALIAS" line gives ""
// rather than none.
template <class Equal>
std::optional<std::string> FindValue(const EntLines& lines, std::string_view name, Equal equal) {
    for (const std::string& line : lines) {
        size_t eq = line.find('=');
        std::string_view lineName = eq == std::string::npos ? std::string_view(line) : std::string_view(line).substr(0, eq);
        if (equal(lineName, name))
            return eq == std::string::npos ? std::string() : line.substr(eq + 1);
    }
    return std::nullopt;
}

std::string Flag(bool value) { return value ? "1" : "0"; }

// The lines are taken by value, so the header goes into a copy and the caller's list is left
// unchanged.
EntLines WithHeader(int32_t requestNumber, const std::string& userName, EntLines lines) {
    AddRequestHeader(lines, requestNumber, userName);
    return lines;
}

} // namespace

std::string JoinLines(const EntLines& lines) { return kelvash::JoinBody(lines); }

EntLines SplitLines(std::string_view text) { return kelvash::SplitBody(text); }

std::optional<std::string> ValueByName(const EntLines& lines, std::string_view name) {
    return FindValue(lines, name, EqualNoCase);
}

std::optional<std::string> ValueByExactName(const EntLines& lines, std::string_view name) {
    return FindValue(lines, name, [](std::string_view a, std::string_view b) { return a == b; });
}

// from_chars accepts only a minus sign, so a leading "+" is stripped here, and "+" alone or "+-5"
// is refused. The whole text must be consumed and the value must fit: "+42" gives 42, while "12x",
// " 42" and "99999999999" give none.
std::optional<int32_t> ParseInt(std::string_view text) {
    if (!text.empty() && text.front() == '+') {
        text.remove_prefix(1);
        if (text.empty() || text.front() == '-')
            return std::nullopt;
    }
    int32_t value = 0;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size())
        return std::nullopt;
    return value;
}

ReplyResult ReadReply(const EntLines& reply) {
    ReplyResult result;
    // The service's rule: only a second line that is exactly "RESULT=0" is a refusal.
    result.Success = !(reply.size() >= 2 && reply[1] == "RESULT=0");
    // The code is read only for a refusal. A missing "ERRORCODE" line or a value such as "abc"
    // leaves it at 0.
    if (!result.Success)
        if (auto code = ValueByName(reply, "ERRORCODE"))
            result.ErrorCode = ParseInt(*code).value_or(0);
    return result;
}

// All three lines are inserted in one call in front of the existing first line. For example,
// request 12 for "admin" begins "IDMESSAGE=12", "USERNAME=admin", "VERSION=4.2".
void AddRequestHeader(EntLines& lines, int32_t requestNumber, const std::string& userName) {
    lines.insert(lines.begin(), {"IDMESSAGE=" + std::to_string(requestNumber), "USERNAME=" + userName,
                                 std::string("VERSION=") + VersionText});
}

EntLines BuildAuthorizeRequest(int32_t requestNumber, const std::string& userName, const std::string& clientId,
                               const std::string& password) {
    return WithHeader(requestNumber, userName, {"CLIENT=" + clientId, "PASSWD=" + password});
}

EntLines AddClientLines(const std::string& clientId, const std::string& hostName, const std::string& description) {
    return {"CLIENT=" + clientId, "HOSTNAME=" + hostName, "PREREGONLY=0", "REQUIREDPASSWD=1",
            "DESCRIPTION=" + description};
}

EntLines BuildAddClientRequest(const std::string& adminName, const EntLines& lines) {
    return WithHeader(ReqAddClient, adminName, lines);
}

EntLines AddUserLines(const std::string& userName, const std::string& password, const std::string& description) {
    return {"NEWUSERNAME=" + userName, "USERPARAM=" + userName, "PASSWD=" + password, "DESCRIPTION=" + description};
}

EntLines BuildAddUserRequest(const std::string& adminName, const EntLines& lines) {
    // "ENABLED=1" goes first here, so once the header is added it sits between the header and the
    // caller's lines.
    EntLines request{"ENABLED=1"};
    request.insert(request.end(), lines.begin(), lines.end());
    return WithHeader(ReqAddUser, adminName, std::move(request));
}

EntLines BuildDeployAuthorizationRequest(const std::string& userName, const EntLines& lines) {
    return WithHeader(ReqDeployAuthorization, userName, lines);
}

EntLines BuildClientListRequest(const std::string& userName) { return WithHeader(ReqClientList, userName, {}); }

EntLines BuildClientGroupsRequest(const std::string& userName) { return WithHeader(ReqClientGroups, userName, {}); }

EntLines BuildGroupMembersRequest(const std::string& userName, int32_t group) {
    return WithHeader(ReqGroupMembers, userName, {"CLIENTGROUP=" + std::to_string(group)});
}

std::string LoginText(const std::string& clientName, const std::string& displayName, const std::string& machineId) {
    return JoinLines({"ALIAS=" + clientName, "DISPLAYNAME=" + displayName, "TYPE=3", "CLIENTID=" + machineId});
}

EntLines BuildPingMyself(const std::string& ownAlias) { return {CmdPingMyself, "FROM=" + ownAlias}; }

EntLines BuildMachineInfoResult(const std::string& localIp, const std::string& ownAlias) {
    return {CmdMachineInfoRes, "IP=" + localIp, "FROM=" + ownAlias};
}

std::string MachineInfoRequester(const EntLines& request) { return ValueByName(request, "FROM").value_or(""); }

EntLines BuildPushTaskStatus(const std::string& from, const EntLines& lines) {
    EntLines notice{CmdPushTaskStatus, "FROM=" + from};
    notice.insert(notice.end(), lines.begin(), lines.end());
    return notice;
}

EntLines BuildPushTask(const ZVPushRecord& record) {
    EntLines notice{CmdPushTask,
                    "REPLYWINDOW=" + std::to_string(record.ReplyWindow),
                    "RESPONSEITEM=" + std::to_string(record.ResponseItem),
                    "RUNIMMEDIATELY=" + Flag(record.RunImmediately),
                    "KEEPCOPY=" + Flag(record.KeepCopy),
                    "OVERWRITE=" + Flag(record.Overwrite),
                    "ASKPERMISSION=" + Flag(record.AskPermission),
                    "FROM=" + record.From,
                    "TEMPFILE=" + record.TempFile,
                    "NOTIFYDEPLOYPARAMS=" + std::to_string(record.NotifyDeployParams)};
    // The hash line is added only when it is set, after the nine options and before the task
    // lines, so the options keep their fixed places.
    if (!record.PackageSha256.empty())
        notice.push_back("PACKAGESHA256=" + record.PackageSha256);
    EntLines task = SplitLines(record.TaskText);
    notice.insert(notice.end(), task.begin(), task.end());
    return notice;
}

// Only the second line is examined. A "FROM=" line anywhere else is ignored, and a second line
// without "=" gives the empty name.
std::string TaskListRequester(const EntLines& request) {
    if (request.size() < 2)
        return {};
    const std::string& second = request[1];
    size_t eq = second.find('=');
    if (eq == std::string::npos || !EqualNoCase(std::string_view(second).substr(0, eq), "FROM"))
        return {};
    return second.substr(eq + 1);
}

EntLines BuildTaskListAnswer(const std::string& ownAlias, std::vector<std::string> taskNames) {
    // COUNT is taken before duplicates are removed. Three names, two of them equal apart from
    // case, give "COUNT=3" followed by two listed names.
    size_t count = taskNames.size();
    // Sorted without regard to case, a name listed once; the first of equal names stays.
    std::stable_sort(taskNames.begin(), taskNames.end(), LessNoCase);
    taskNames.erase(std::unique(taskNames.begin(), taskNames.end(),
                                [](const std::string& a, const std::string& b) { return EqualNoCase(a, b); }),
                    taskNames.end());
    EntLines answer{CmdRequestTaskList, "COUNT=" + std::to_string(count), "FROM=" + ownAlias};
    answer.insert(answer.end(), taskNames.begin(), taskNames.end());
    return answer;
}

} // namespace zv::entmsg
