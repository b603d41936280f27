#include "enterprise/pushtasks.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <string_view>

namespace zv::push {

namespace {

std::string NameOf(const std::string& line) {
    const size_t eq = line.find('=');
    return eq == std::string::npos ? line : line.substr(0, eq);
}

std::string ValueOf(const std::string& line) {
    const size_t eq = line.find('=');
    return eq == std::string::npos ? std::string() : line.substr(eq + 1);
}

bool SameText(std::string_view a, std::string_view b) {
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i) {
        auto up = [](char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; };
        if (up(a[i]) != up(b[i]))
            return false;
    }
    return true;
}

constexpr size_t OptionLines = 9;

} // namespace

std::optional<PushTaskParams> DecodePushTaskParams(const EntLines& notice) {
    if (notice.size() < 1 + OptionLines)
        return std::nullopt;
    PushTaskParams p;
    for (size_t i = 1; i <= OptionLines; ++i) {
        const std::string name = NameOf(notice[i]);
        const std::string value = ValueOf(notice[i]);
        if (SameText(name, "FROM")) {
            p.From = value;
            continue;
        }
        if (SameText(name, "TEMPFILE"))
            continue; // the pusher's own path: the file is the one the transfer delivered
        struct Key {
            const char* Name;
            bool* Flag;
            int32_t* Number;
        };
        const std::array<Key, 7> keys{{{"RUNIMMEDIATELY", &p.RunImmediately, nullptr},
                                       {"KEEPCOPY", &p.KeepCopy, nullptr},
                                       {"ASKPERMISSION", &p.AskPermission, nullptr},
                                       {"OVERWRITE", &p.Overwrite, nullptr},
                                       {"REPLYWINDOW", nullptr, &p.ReplyWindow},
                                       {"RESPONSEITEM", nullptr, &p.ResponseItem},
                                       {"NOTIFYDEPLOYPARAMS", nullptr, &p.NotifyDeployParams}}};
        for (const Key& key : keys) {
            if (!SameText(name, key.Name))
                continue;
            const auto number = entmsg::ParseInt(value);
            if (!number)
                return std::nullopt;
            if (key.Flag)
                *key.Flag = *number != 0;
            else
                *key.Number = *number;
        }
    }
    return p;
}

EntLines BuildPushStatusReport(const PushTaskParams& params, const std::string& taskName, const std::string& tag,
                               int32_t status) {
    return {"REPLYWINDOW=" + std::to_string(params.ReplyWindow), "RESPONSEITEM=" + std::to_string(params.ResponseItem),
            "TASKNAME=" + taskName, "STATUS=" + std::to_string(status), "TAG=" + tag};
}

EntLines BuildPushProgress(const std::string& text, int32_t targetId, int32_t state) {
    return {"DEPLOYPARAMS=" + std::to_string(targetId), "ICON=0", "STATE=" + std::to_string(state), "TEXT=" + text};
}

std::string PushDetailsText(const PushTaskParams& params, const std::vector<std::string>& stepLines) {
    auto yesNo = [](bool on) { return std::string(on ? "  Yes" : "  No"); };
    EntLines lines{"Task Pushed From:",
                   "  " + params.From,
                   "",
                   "Run Immediately?",
                   yesNo(params.RunImmediately),
                   "",
                   "Keep Copy On This Machine?",
                   yesNo(params.KeepCopy),
                   "",
                   "Task Steps Being Pushed:"};
    for (const std::string& step : stepLines)
        lines.push_back("  " + step);
    return entmsg::JoinLines(lines);
}

std::string ImportFailureReason(int code) {
    switch (code) {
    case 0: return "operation completed successfully";
    case 1: return "file format is invalid";
    case 2: return "output file could not be opened";
    case 3: return "invalid output filename";
    case 4: return "invalid STFF checksum";
    case 5: return "5";
    default: return "Unknown error";
    }
}

std::string RefusalTag(const std::string& ownAlias, const std::string& taskName, const std::string& reason) {
    return ownAlias + " has refused your pushed task '" + taskName + "' because " + reason + ".";
}

int32_t KeepStatus(bool nameExists, bool overwrite) {
    if (!nameExists)
        return psKept;
    return overwrite ? psReplaced : psExists;
}

std::optional<PushProgressReport> ReadPushTaskStatus(const EntLines& notice) {
    if (entmsg::JoinLines(notice).find("DEPLOYPARAMS=") == std::string::npos)
        return std::nullopt;
    const auto id = entmsg::ParseInt(entmsg::ValueByName(notice, "DEPLOYPARAMS").value_or(""));
    const auto state = entmsg::ParseInt(entmsg::ValueByName(notice, "STATE").value_or(""));
    if (!id || !state)
        return std::nullopt;
    return PushProgressReport{entmsg::ValueByName(notice, "TEXT").value_or(""), *id, *state};
}

FileWait NextFileWait(bool fileReady, bool arriving, std::chrono::milliseconds waited,
                      std::chrono::milliseconds limit) {
    if (fileReady)
        return FileWait::Take;
    if (arriving && waited < limit)
        return FileWait::Wait;
    return FileWait::GiveUp;
}

} // namespace zv::push

namespace zv::push {
std::optional<std::string> PeerAddressOf(const EntLines& connectionList, const std::string& alias) {
    for (size_t i = 0; i + 1 < connectionList.size(); i += 3) {
        if (SameText(ValueOf(connectionList[i]), alias) && !alias.empty())
            return ValueOf(connectionList[i + 1]);
    }
    return std::nullopt;
}
} // namespace zv::push

namespace zv::push {
namespace {
std::string Upper(std::string text) {
    for (char& c : text)
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
    return text;
}
} // namespace

std::string UnsafeTargetReason(const std::string& target, const std::string& serviceFolder) {
    std::string path = target;
    for (char& c : path)
        if (c == '/')
            c = '\\';
    if (path.rfind("\\\\", 0) == 0)
        return "it names a device or a network share";
    const bool drive = path.size() >= 3 && std::isalpha(static_cast<unsigned char>(path[0])) && path[1] == ':' &&
                       path[2] == '\\';
    if (!drive)
        return "it is not a full path";
    if (path.find(':', 2) != std::string::npos)
        return "it holds a \":\" past the drive";
    size_t start = 0;
    while (start <= path.size()) {
        const size_t end = std::min(path.find('\\', start), path.size());
        if (path.compare(start, end - start, "..") == 0)
            return "it holds \"..\"";
        start = end + 1;
    }
    const size_t slash = path.rfind('\\');
    const std::string folder = Upper(path.substr(0, slash + 1));
    const std::string name = Upper(path.substr(slash + 1));
    std::string own = Upper(serviceFolder);
    for (char& c : own)
        if (c == '/')
            c = '\\';
    if (!own.empty() && own.back() != '\\')
        own += '\\';
    const size_t dot = name.rfind('.');
    const std::string ext = dot == std::string::npos ? std::string() : name.substr(dot);
    if (!own.empty() && folder == own &&
        (ext == ".EXE" || ext == ".DLL" || ext == ".OCX" || ext == ".COM" || ext == ".SYS" || ext == ".SCR"))
        return "it would replace a program or library of Zentrova";
    // Device names are devices in every folder ("C:\x\NUL.txt" opens the null device).
    const std::string base = Upper(name.substr(0, name.find('.')));
    static constexpr const char* devices[] = {"CON", "PRN", "AUX", "NUL", "CONIN$", "CONOUT$"};
    for (const char* d : devices)
        if (base == d)
            return "it names a device or a network share";
    if (base.size() == 4 && (base.rfind("COM", 0) == 0 || base.rfind("LPT", 0) == 0) && base[3] >= '0' &&
        base[3] <= '9')
        return "it names a device or a network share";
    return {};
}
} // namespace zv::push
