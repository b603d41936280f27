/*
 * Reads the deployment record Settings leaves in the shared block and turns it into targets and
 * push notices. RecordText cuts the block at its NUL, and ParseDeployRecord splits the rest into
 * lines: A, B, the task, a count, then count names and count addresses. Targets gives each usable
 * address an id made from A, B and its position, and PushFor maps the option bits onto the
 * notice's flags. BuildDeployRecord writes the same layout back, ended by a NUL.
 */
#include "enterprise/deployment.h"

#include <algorithm>

namespace zv::deploy {

std::string RecordText(std::string_view block) {
    const size_t nul = block.find('\0');
    return std::string(nul == std::string_view::npos ? block : block.substr(0, nul));
}

std::optional<ZVDeployRecord> ParseDeployRecord(std::string_view text) {
    const EntLines lines = entmsg::SplitLines(text);
    if (lines.size() < 4)
        return std::nullopt;
    const auto a = entmsg::ParseInt(lines[0]);
    const auto b = entmsg::ParseInt(lines[1]);
    const auto n = entmsg::ParseInt(lines[3]);
    if (!a || !b || !n || *n < 0 || *n > MaxTargets)
        return std::nullopt;
    const size_t count = static_cast<size_t>(*n);
    // At least four lines exist here, so the subtraction cannot wrap, and count is at most
    // MaxTargets, so 2 * count cannot overflow. Lines past the 2 * count entries are ignored.
    if (lines.size() - 4 < 2 * count)
        return std::nullopt;
    ZVDeployRecord record;
    record.WindowIndex = *a;
    record.FirstRow = *b;
    record.TaskName = lines[2];
    record.TargetNames.assign(lines.begin() + 4, lines.begin() + 4 + static_cast<std::ptrdiff_t>(count));
    record.TargetAddresses.assign(lines.begin() + 4 + static_cast<std::ptrdiff_t>(count),
                                  lines.begin() + 4 + static_cast<std::ptrdiff_t>(2 * count));
    return record;
}

std::string BuildDeployRecord(const ZVDeployRecord& record) {
    EntLines lines{std::to_string(record.WindowIndex), std::to_string(record.FirstRow), record.TaskName,
                   std::to_string(record.TargetNames.size())};
    lines.insert(lines.end(), record.TargetNames.begin(), record.TargetNames.end());
    lines.insert(lines.end(), record.TargetAddresses.begin(), record.TargetAddresses.end());
    std::string text = entmsg::JoinLines(lines);
    text.push_back('\0');
    return text;
}

int32_t TargetId(int32_t windowIndex, int32_t firstRow, size_t k) {
    // Computed unsigned so that large rows wrap as the 32-bit value the messages carry.
    const uint32_t id = static_cast<uint32_t>(windowIndex) +
                        (static_cast<uint32_t>(k) + static_cast<uint32_t>(firstRow)) * 65536u;
    return static_cast<int32_t>(id);
}

bool UseHostName(const std::string& address) {
    std::string upper = address;
    for (char& c : upper)
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
    return upper == "LOCALHOST" || address.find('.') == std::string::npos;
}

std::vector<DeployTarget> Targets(const ZVDeployRecord& record) {
    std::vector<DeployTarget> out;
    const size_t n = std::min(record.TargetNames.size(), record.TargetAddresses.size());
    for (size_t k = 0; k < n; ++k) {
        const std::string& address = record.TargetAddresses[k];
        // A skipped address still uses up its k, so the ids of later targets keep their record
        // position.
        if (address.size() < 2)
            continue;
        out.push_back({record.TargetNames[k], address, TargetId(record.WindowIndex, record.FirstRow, k),
                       UseHostName(address)});
    }
    return out;
}

ZVPushRecord PushFor(const std::string& taskText, uint16_t options, const std::string& from,
                     const std::string& packagePath, int32_t targetId) {
    ZVPushRecord r;
    r.TaskText = taskText;
    r.RunImmediately = (options & doRunImmediately) != 0;
    r.KeepCopy = (options & doKeepCopy) != 0;
    r.AskPermission = (options & doAskPermission) != 0;
    r.Overwrite = (options & doOverwrite) != 0;
    r.From = from;
    r.ReplyWindow = 0;
    r.ResponseItem = -1;
    // The target's id goes out here, and SendPushTask records it against the addressee before the
    // notice is sent.
    r.NotifyDeployParams = targetId;
    r.TempFile = packagePath;
    return r;
}

} // namespace zv::deploy
