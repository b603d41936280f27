/*
 * Pure helpers for receiving a pushed task. They read a notice laid out as a first line, nine
 * option lines, an optional fingerprint line and then the task text. They also build the report
 * lines and user texts, and decide file waiting, pairing addresses, sender attribution and
 * consent. NoticeTaskText and AnnouncedTaskName both call NoticeFingerprint to find where the task
 * text starts, so the fingerprint line's position governs all three. The functions share no state.
 */
#include "enterprise/pushtasks.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <string_view>

#include "taskmodel/task.h"

namespace zv::push {

namespace {

// With no '=' the whole line is the name; "FROM=a=b" gives "FROM", since only the first '='
// splits.
std::string NameOf(const std::string& line) {
    const size_t eq = line.find('=');
    return eq == std::string::npos ? line : line.substr(0, eq);
}

// Empty when the line has no '=', so a bare "FROM" and "FROM=" both read as an empty value.
std::string ValueOf(const std::string& line) {
    const size_t eq = line.find('=');
    return eq == std::string::npos ? std::string() : line.substr(eq + 1);
}

// ASCII-only case-insensitive comparison: only a–z are folded to upper case, every other byte must
// match exactly, and differing lengths never match.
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

// Option lines follow index 0, so the fingerprint or task text begins at index 1 + OptionLines,
// that is 10.
constexpr size_t OptionLines = 9;

} // namespace

std::optional<PushTaskParams> DecodePushTaskParams(const EntLines& notice) {
    // At least ten lines are needed: the first line plus nine options.
    if (notice.size() < 1 + OptionLines)
        return std::nullopt;
    PushTaskParams p;
    // Options may come in any order. A name not matched here is ignored, a repeated name sets its
    // field again (the last wins), and fields never named keep the struct's defaults.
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
        // Each name maps to exactly one target, a flag or an integer field; a flag is true for any
        // nonzero number.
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
            // A recognised option whose value ParseInt rejects drops the whole notice, for example
            // "KEEPCOPY=yes".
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
    // ReplyWindow and ResponseItem echo the notice's own values, or the defaults 9999 and -1 when
    // it sent none.
    return {"REPLYWINDOW=" + std::to_string(params.ReplyWindow), "RESPONSEITEM=" + std::to_string(params.ResponseItem),
            "TASKNAME=" + taskName, "STATUS=" + std::to_string(status), "TAG=" + tag};
}

// The DEPLOYPARAMS value is the target id that ReadPushTaskStatus reads back as TargetId.
EntLines BuildPushProgress(const std::string& text, int32_t targetId, int32_t state) {
    return {"DEPLOYPARAMS=" + std::to_string(targetId), "ICON=0", "STATE=" + std::to_string(state), "TEXT=" + text};
}

std::string PushDetailsText(const PushTaskParams& params, const std::vector<std::string>& stepLines,
                            const std::vector<std::string>& files) {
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
    // The files heading and its blank separator appear only when the task writes at least one
    // file.
    if (!files.empty()) {
        lines.push_back("");
        lines.push_back("Files Written On This Machine:");
        for (const std::string& file : files)
            lines.push_back("  " + file);
    }
    return entmsg::JoinLines(lines);
}

std::string AskMessage(bool untied) {
    // For an untied package the warning comes first, then a blank line, then the question.
    return untied ? std::string(UntiedPackageText) + "\r\n\r\n" + AskText : std::string(AskText);
}

std::optional<std::string> NoticeFingerprint(const EntLines& notice) {
    // The fingerprint counts only at index 10 exactly, under a case-insensitive name, and only
    // when the line has '='. An empty value still yields an empty string, not none.
    if (notice.size() <= 1 + OptionLines || !SameText(NameOf(notice[1 + OptionLines]), FingerprintKey) ||
        notice[1 + OptionLines].find('=') == std::string::npos)
        return std::nullopt;
    std::string value = ValueOf(notice[1 + OptionLines]);
    for (char& c : value)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return value;
}

std::string NoticeTaskText(const EntLines& notice) {
    // Task text starts at index 10, or 11 after a fingerprint line; a notice with nothing after
    // its options gives an empty string.
    size_t first = 1 + OptionLines + (NoticeFingerprint(notice) ? 1 : 0);
    std::string text;
    for (size_t i = first; i < notice.size(); ++i)
        text += notice[i] + "\r\n";
    return text;
}

std::string AnnouncedTaskName(const EntLines& notice) {
    const size_t first = 1 + OptionLines + (NoticeFingerprint(notice) ? 1 : 0);
    // "0" marks "no name". FailureTag tests for exactly this value to leave the quoted name out.
    return first < notice.size() && !notice[first].empty() ? notice[first] : std::string("0");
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

std::string FailureTag(const std::string& ownAlias, const std::string& taskName, const std::string& why) {
    // With taskName "0" this gives "<alias> could not take your pushed task: <why>."
    return ownAlias + " could not take your pushed task" + (taskName == "0" ? std::string() : " '" + taskName + "'") +
           ": " + why + ".";
}

std::string PartlyWrittenText(const std::vector<std::string>& written, const std::string& failed,
                              const std::string& why, const std::vector<std::string>& notWritten) {
    // Joins names as "a", "a and b" or "a, b and c": "and" goes only before the last of two or
    // more.
    const auto list = [](const std::vector<std::string>& files) {
        std::string text;
        for (size_t i = 0; i < files.size(); ++i)
            text += (i == 0 ? "" : i + 1 == files.size() ? " and " : ", ") + files[i];
        return text;
    };
    std::string text = "the file " + failed + " could not be written: " + why;
    // An empty written list is stated outright, so the pusher learns that nothing reached disk.
    text += written.empty() ? "; no file was written" : "; written before it: " + list(written);
    if (!notWritten.empty())
        text += "; not written: " + list(notWritten);
    return text;
}

// No task of that name gives kept. An existing one gives replaced when overwrite is on, otherwise
// exists.
int32_t KeepStatus(bool nameExists, bool overwrite) {
    if (!nameExists)
        return psKept;
    return overwrite ? psReplaced : psExists;
}

std::optional<PushProgressReport> ReadPushTaskStatus(const EntLines& notice) {
    // Final status reports carry no "DEPLOYPARAMS=" and are skipped. Both numbers must then parse,
    // or the report is ignored.
    if (entmsg::JoinLines(notice).find("DEPLOYPARAMS=") == std::string::npos)
        return std::nullopt;
    const auto id = entmsg::ParseInt(entmsg::ValueByName(notice, "DEPLOYPARAMS").value_or(""));
    const auto state = entmsg::ParseInt(entmsg::ValueByName(notice, "STATE").value_or(""));
    if (!id || !state)
        return std::nullopt;
    return PushProgressReport{entmsg::ValueByName(notice, "TEXT").value_or(""), *id, *state};
}

// A ready file is taken even past the limit. Waiting continues only while a file is arriving and
// waited < limit, so waited == limit gives up.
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
    // Only the first two lines of each group of three are read. A trailing group without its
    // address line is never looked at, and an empty alias never matches.
    for (size_t i = 0; i + 1 < connectionList.size(); i += 3) {
        if (SameText(ValueOf(connectionList[i]), alias) && !alias.empty())
            return ValueOf(connectionList[i + 1]);
    }
    return std::nullopt;
}

bool IsLoopbackAddress(const std::string& address) {
    return address.rfind("127.", 0) == 0;
}

std::vector<std::string> PairingAddresses(const std::string& listed, const std::vector<std::string>& serverAddresses) {
    // A listed address that is not loopback is used alone. Otherwise the server's non-empty
    // addresses are kept once each, in order: server list {A, A, ""} gives {A}.
    if (!IsLoopbackAddress(listed))
        return {listed};
    std::vector<std::string> addresses;
    for (const std::string& a : serverAddresses)
        if (!a.empty() && std::find(addresses.begin(), addresses.end(), a) == addresses.end())
            addresses.push_back(a);
    // A server on this very machine (reached through a loopback address) has its pushers here too:
    // their packages come over the loopback as well.
    if (std::any_of(serverAddresses.begin(), serverAddresses.end(), IsLoopbackAddress) &&
        std::find(addresses.begin(), addresses.end(), listed) == addresses.end())
        addresses.push_back(listed);
    return addresses;
}

std::string NoticeSenderRefusal(const std::string& from, const std::optional<std::string>& relaySender) {
    // Without a relay header any FROM passes. The comparison with the relay sender ignores case.
    if (!relaySender || SameText(from, *relaySender))
        return {};
    return from.empty() ? std::string("it names no sender") : "it names " + from + " as its sender";
}

std::optional<EntLines> AttributeReport(const EntLines& report, const std::optional<std::string>& relaySender,
                                        std::string& why) {
    // Without a relay sender nothing is checked or added.
    if (!relaySender)
        return report;
    const std::optional<std::string> from = entmsg::ValueByName(report, "FROM");
    if (!from) {
        EntLines attributed = report;
        // FROM goes right after the first line, or becomes the only line of an empty report.
        attributed.insert(attributed.begin() + (attributed.empty() ? 0 : 1), "FROM=" + *relaySender);
        return attributed;
    }
    // Every FROM line counts: a second one must not name the client the checks look at.
    for (const std::string& line : report)
        if (SameText(NameOf(line), "FROM") && !SameText(ValueOf(line), *relaySender)) {
            why = "it names " + ValueOf(line) + " as its sender";
            return std::nullopt;
        }
    return report;
}

std::string AnnouncedTaskRefusal(const EntLines& notice, const ZVTask& packaged, int version) {
    ZVTask announced;
    // The announced task is read with the package's version, and both tasks are compared by their
    // serialized text, so any difference in that text refuses.
    if (!announced.FromText(NoticeTaskText(notice), version, false).ok())
        return "the notice carries no task that can be read";
    if (announced.ToText() != packaged.ToText())
        return "the task " + packaged.Name + " is not the task " + entmsg::ValueByName(notice, "FROM").value_or("") +
               " announced";
    return {};
}

Consent PushConsent(bool askPermission, bool autoAccept, bool tiedToNotice, bool writesFiles) {
    // Files written without a fingerprint tie always need an explicit yes, whatever askPermission
    // and autoAccept say.
    if (writesFiles && !tiedToNotice)
        return Consent::AskedExplicitly;
    return askPermission || !autoAccept ? Consent::Asked : Consent::NotAsked;
}
} // namespace zv::push
