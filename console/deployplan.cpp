/*
 * Works out, without Windows calls, each piece of a deployment: the chosen machines, the
 * authorisation request, the addresses from the connection list, the targets, the deployment
 * record, the option bits and the status rows per step. Rows and group members are collected into
 * ChosenMachines, whose entries all start with a blank address. ApplyConnections then gives
 * addresses to machines seen connected, and TargetsOf keeps only those. Texts meant for the shared
 * block pass through BlockText, which refuses any text longer than the block.
 */
#include "console/deployplan.h"

#include <algorithm>

#include "base/textconv.h"

namespace zv {

namespace {

// Identifiers are ordered and compared without regard to case.
int CompareIds(std::string_view a, std::string_view b) {
    // Both sides are upper-cased copies, so "abc" and "ABC" compare equal (0), and the sign gives
    // the same order that Add's lower_bound and Find rely on.
    const std::string ua = UpperCase(a), ub = UpperCase(b);
    return ua.compare(ub);
}

std::string AfterFirstEquals(const std::string& line) {
    const size_t at = line.find('=');
    return at == std::string::npos ? std::string() : line.substr(at + 1);
}

} // namespace

bool ChosenMachines::Add(const ClientEntryStruct& record) {
    const std::string id = EntryField(record.Id);
    // Binary search for the first entry not less than id; it needs entries_ kept sorted in this
    // same case-blind order, which the sorted insert below keeps.
    const auto at = std::lower_bound(entries_.begin(), entries_.end(), id, [](const ClientEntryStruct& e, const std::string& key) {
        return CompareIds(EntryField(e.Id), key) < 0;
    });
    // An id already present in any case, such as "pc1" after "PC1", is refused and the stored
    // record is left unchanged.
    if (at != entries_.end() && CompareIds(EntryField(at->Id), id) == 0)
        return false;
    ClientEntryStruct copy = record;
    // The copy's address is reset to a single blank whatever the record carried, so a machine
    // becomes a target only once ApplyConnections gives it an address.
    SetEntryField(copy.Address, NotConnectedAddress);
    entries_.insert(at, copy);
    return true;
}

// Linear scan with the same case-blind comparison; the returned pointer is valid only until the
// next Add or Clear, because insert can move the vector's elements.
ClientEntryStruct* ChosenMachines::Find(std::string_view id) {
    for (auto& e : entries_)
        if (CompareIds(EntryField(e.Id), id) == 0)
            return &e;
    return nullptr;
}

void CollectChosenRows(const std::vector<ChosenRow>& rows, ChosenMachines& chosen, std::vector<std::string>& groupIds) {
    // Images 0 and 1 both become chosen machines, image 2 adds only the group's identifier for the
    // request, and any other image is skipped.
    for (const ChosenRow& row : rows) {
        if (row.Image == 0 || row.Image == 1)
            chosen.Add(row.Record);
        else if (row.Image == 2)
            groupIds.push_back(EntryField(row.Record.Id));
    }
}

void AddGroupMembers(const std::vector<std::string>& names, const std::vector<std::string>& ids,
                     ChosenMachines& chosen) {
    // Pairs names and ids by position and stops at the shorter list, so three names and two ids
    // add two members; Add drops machines already chosen.
    const size_t n = std::min(names.size(), ids.size());
    for (size_t i = 0; i < n; ++i)
        chosen.Add(MakeClientEntry(names[i], "", ids[i], NotConnectedAddress));
}

std::vector<std::string> AuthorizationRequestLines(const ChosenMachines& chosen, const std::vector<std::string>& groupIds) {
    // Example: two chosen ids and one group give LSTEPS=1, ALLSTEP, LCLIENTS=2, id1, id2,
    // LCLIENTGROUPS=1, group; a count line is left out when its list is empty.
    std::vector<std::string> lines{"LSTEPS=1", "ALLSTEP"};
    if (!chosen.Empty()) {
        lines.push_back("LCLIENTS=" + std::to_string(chosen.Size()));
        for (size_t i = 0; i < chosen.Size(); ++i)
            lines.push_back(EntryField(chosen[i].Id));
    }
    if (!groupIds.empty()) {
        lines.push_back("LCLIENTGROUPS=" + std::to_string(groupIds.size()));
        lines.insert(lines.end(), groupIds.begin(), groupIds.end());
    }
    return lines;
}

std::optional<std::string> BlockText(const std::vector<std::string>& lines, size_t blockSize) {
    std::string text;
    for (const std::string& line : lines) {
        text += line;
        text += "\r\n";
    }
    // The terminating NUL counts toward the size: lines "A" and "BC" give 3 + 4 + 1 = 8 bytes,
    // which fit a block of 8 but not one of 7.
    text.push_back('\0');
    if (text.size() > blockSize)
        return std::nullopt;
    return text;
}

void ApplyConnections(const std::vector<std::string>& connections, const std::string& serverAddress,
                      ChosenMachines& chosen) {
    // The i + 2 < size test keeps every read inside the list: seven lines give groups at 0 and 3,
    // and the seventh line is skipped. A group's first line is never read.
    for (size_t i = 0; i + 2 < connections.size(); i += 3) {
        std::string address = AfterFirstEquals(connections[i + 1]);
        const std::string id = AfterFirstEquals(connections[i + 2]);
        // Loopback is replaced, so the target is recorded with the server's address rather than
        // 127.0.0.1.
        if (address == "127.0.0.1")
            address = serverAddress;
        // Ids not chosen are ignored; when one id appears in several groups, the last address
        // wins.
        if (ClientEntryStruct* entry = chosen.Find(id))
            SetEntryField(entry->Address, address);
    }
}

std::string ReplyValue(const std::vector<std::string>& lines, std::string_view name) {
    for (const std::string& line : lines) {
        const size_t at = line.find('=');
        // Lines without "=" are skipped; a missing name gives an empty string, the same result as
        // an empty value.
        if (at != std::string::npos && SameText(std::string_view(line).substr(0, at), name))
            return line.substr(at + 1);
    }
    return {};
}

DeployTargets TargetsOf(const ChosenMachines& chosen) {
    DeployTargets targets;
    for (size_t i = 0; i < chosen.Size(); ++i) {
        const std::string address = EntryField(chosen[i].Address);
        // Machines still holding the blank were not in the connection list and are left out; Names
        // and Addresses stay parallel, index for index.
        if (address == NotConnectedAddress)
            continue;
        targets.Names.push_back(EntryField(chosen[i].Name));
        targets.Addresses.push_back(address);
    }
    return targets;
}

std::vector<std::string> DeployRecordLines(int32_t statusIndex, const std::string& taskName,
                                           const DeployTargets& targets) {
    // Example: index 3, task "T", and targets n1 and n2 at a1 and a2 give 3, 0, T, 2, n1, n2, a1,
    // a2; all names come before all addresses.
    std::vector<std::string> lines{std::to_string(statusIndex), "0", taskName, std::to_string(targets.Names.size())};
    lines.insert(lines.end(), targets.Names.begin(), targets.Names.end());
    lines.insert(lines.end(), targets.Addresses.begin(), targets.Addresses.end());
    return lines;
}

uint16_t DeployOptionBits(uint16_t checkBoxBits, bool lastTask) {
    // Only bits 1, 2, 4 and 16 pass from the check boxes. Bit 8 is cleared there and set only for
    // the last task, so 31 gives 23, or 31 on the last task.
    uint16_t bits = checkBoxBits & static_cast<uint16_t>(1 | 2 | 4 | 16);
    if (lastTask)
        bits |= 8;
    return bits;
}

std::vector<StatusRow> StatusRowsAfter(StatusStepKind kind, const std::vector<StatusRow>& rows, const std::string& now,
                                       const std::string& errorText, const std::vector<std::string>& targets) {
    using namespace deploytext;
    std::vector<StatusRow> out = rows;
    // perTarget discards the previous rows and shows one row per target name; everyRow updates
    // time, status and image on each existing row, and the state only when one is given.
    const auto perTarget = [&](const char* state, const char* status, int image) {
        out.clear();
        for (const std::string& name : targets)
            out.push_back(StatusRow{name, now, state, status, image});
    };
    const auto everyRow = [&](const std::string* state, const std::string& status, int image) {
        for (StatusRow& row : out) {
            row.Time = now;
            if (state)
                row.State = *state;
            row.Status = status;
            row.Image = image;
        }
    };
    switch (kind) {
    case StatusStepKind::Opened:
        // The initializing row goes in front, so it is the first row that the Authorizing,
        // TimedOut and RequestTooLong steps overwrite; on an empty list those steps change
        // nothing.
        out.insert(out.begin(), StatusRow{Initializing, now, Verifying, VerifyingStatus, 4});
        break;
    case StatusStepKind::Authorizing:
        if (!out.empty())
            out[0] = StatusRow{out[0].Machine, now, Authorizing, Authorizing, 5};
        break;
    case StatusStepKind::Refused:
        // A refusal keeps each row's state and appends the reply's error text to the status.
        everyRow(nullptr, RefusedStatus + errorText, 11);
        break;
    case StatusStepKind::TimedOut:
        if (!out.empty())
            out[0] = StatusRow{out[0].Machine, now, Failed, TimedOutStatus, 11};
        break;
    case StatusStepKind::Building:
        perTarget(Building, BuildingStatus, 12);
        break;
    case StatusStepKind::PackageFailed: {
        const std::string failed = Failed;
        everyRow(&failed, PackageFailedStatus, 11);
        break;
    }
    case StatusStepKind::Queued:
        perTarget(Queued, QueuedStatus, 6);
        break;
    case StatusStepKind::RequestTooLong:
        if (!out.empty())
            out[0] = StatusRow{out[0].Machine, now, Failed, RequestTooLong, 11};
        break;
    case StatusStepKind::RecordTooLong: {
        const std::string failed = Failed;
        everyRow(&failed, RecordTooLong, 11);
        break;
    }
    }
    return out;
}

std::string StatusCaption(const std::string& taskName, const std::string& now) {
    return "Deploying: " + taskName + ".  (Started: " + now + ")";
}

} // namespace zv
