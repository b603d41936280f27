#pragma once
// What the deployment package assembler works out without touching Windows: the record of a
// chosen machine, the chosen set, the authorisation request, the connection list, the targets,
// the deployment record and the status rows each step shows. Every text written into the
// shared block is checked against the block's size before it is written.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "console/pushreplies.h"

namespace zv {

// A selected row of the push-tasks window's client list.
struct ChosenRow {
    int Image = 0; // 0 connected client, 1 client not connected, 2 group
    ClientEntryStruct Record;
};

// The machines chosen for a deployment, kept sorted by identifier without regard to case, with
// duplicates ignored. Each entry carries a copy of its record whose address starts as a single
// blank, meaning not seen connected.
class ChosenMachines {
public:
    // False when an entry with that identifier (in any case) is already there.
    bool Add(const ClientEntryStruct& record);
    bool Empty() const { return entries_.empty(); }
    size_t Size() const { return entries_.size(); }
    const ClientEntryStruct& operator[](size_t i) const { return entries_[i]; }
    // The entry with that identifier, or null.
    ClientEntryStruct* Find(std::string_view id);
    void Clear() { entries_.clear(); }

private:
    std::vector<ClientEntryStruct> entries_;
};

// The address meaning "not seen connected".
inline constexpr const char* NotConnectedAddress = " ";

// The chosen rows in their order: clients copied into `chosen` (address a blank), group
// identifiers appended to `groupIds`.
void CollectChosenRows(const std::vector<ChosenRow>& rows, ChosenMachines& chosen, std::vector<std::string>& groupIds);
// The members a group fetch gave: names and identifiers in the same order; a member already
// chosen is ignored. A name without an identifier (shorter list) is left out.
void AddGroupMembers(const std::vector<std::string>& names, const std::vector<std::string>& ids,
                     ChosenMachines& chosen);

// The authorisation request's lines: "LSTEPS=1", "ALLSTEP", the chosen identifiers in sorted
// order after "LCLIENTS=n" (when any), the groups after "LCLIENTGROUPS=m" (when any).
std::vector<std::string> AuthorizationRequestLines(const ChosenMachines& chosen, const std::vector<std::string>& groupIds);

// Lines as one text, each followed by CR LF, ended by a NUL; none when it does not fit into a
// block of blockSize bytes (a cut request or record would name other machines than chosen).
std::optional<std::string> BlockText(const std::vector<std::string>& lines, size_t blockSize);

// The connection list in groups of three lines: the text after the first "=" of a group's
// second line is the address, of its third line the client identifier. An address
// "127.0.0.1" becomes serverAddress. Each identifier found in `chosen` gets that address (cut to
// its field). A trailing incomplete group is ignored.
void ApplyConnections(const std::vector<std::string>& connections, const std::string& serverAddress,
                      ChosenMachines& chosen);

// The value of NAME=VALUE lines (the first line whose name matches without regard to case).
std::string ReplyValue(const std::vector<std::string>& lines, std::string_view name);

// The targets: every chosen entry whose address is not a single blank, in sorted order.
struct DeployTargets {
    std::vector<std::string> Names;
    std::vector<std::string> Addresses;
};
DeployTargets TargetsOf(const ChosenMachines& chosen);

// The deployment record's lines: index, "0", task name, target count, names, addresses.
std::vector<std::string> DeployRecordLines(int32_t statusIndex, const std::string& taskName,
                                           const DeployTargets& targets);

// ZVM_STARTDEPLOY's option bits: the check boxes' bits, plus 8 on the last task.
uint16_t DeployOptionBits(uint16_t checkBoxBits, bool lastTask);

// The status window's rows and what each step of the sequence shows.
struct StatusRow {
    std::string Machine;
    std::string Time;
    std::string State;
    std::string Status;
    int Image = 0;
};

// RequestTooLong (first row) and RecordTooLong (every row) end a task whose request or record
// does not fit into the shared block.
enum class StatusStepKind { Opened, Authorizing, Refused, TimedOut, Building, PackageFailed, Queued, RequestTooLong, RecordTooLong };

// The rows after a step: `rows` are the window's rows before it, `now` the short date-time
// text, `errorText` the reply's ERRORTEXT (refusal only), `targets` the target names (building
// and queued).
std::vector<StatusRow> StatusRowsAfter(StatusStepKind kind, const std::vector<StatusRow>& rows, const std::string& now,
                                       const std::string& errorText, const std::vector<std::string>& targets);

// "Deploying: " + task + ".  (Started: " + now + ")".
std::string StatusCaption(const std::string& taskName, const std::string& now);

namespace deploytext {
inline constexpr const char* NoService =
    "Could not contact the Zentrova Task Service.  Please check that the Task Service is running.";
inline constexpr const char* NoServiceCaption = "Cannot Establish Connection";
inline constexpr const char* NoTask = "Could not find reference to task object.  Task cannot be deployed.";
inline constexpr const char* NoTaskCaption = "No reference";
inline constexpr const char* Initializing = "<< Initializing >>";
inline constexpr const char* Verifying = "Verifying";
inline constexpr const char* VerifyingStatus = "Verifying client online status...";
inline constexpr const char* Authorizing = "Authorizing...";
inline constexpr const char* RefusedStatus = "A authorization error has occured: ";
inline constexpr const char* Failed = "Failed";
inline constexpr const char* TimedOutStatus = "Authorization failed.  The server request timed out.";
inline constexpr const char* Building = "Building";
inline constexpr const char* BuildingStatus = "Authorized.  Creating package...";
inline constexpr const char* PackageFailedStatus = "Could not create package.";
inline constexpr const char* Queued = "Queued...";
inline constexpr const char* QueuedStatus = "Waiting in queue...";
// Our own texts for a request or record that does not fit into the shared block.
inline constexpr const char* RequestTooLong = "Authorization failed.  Too many clients and groups were chosen.";
inline constexpr const char* RecordTooLong = "Too many targets for one deployment.";
} // namespace deploytext

} // namespace zv
