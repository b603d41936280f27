#pragma once
// Deploying one task to many machines: the record Settings writes into the shared block before
// it posts ZVM_STARTDEPLOY, the targets it names with their ids, how a target is addressed, and
// the push notice each reached target is sent. Pure functions; the deployment thread does the
// sending.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "enterprise/entmessages.h"

namespace zv {

// Option bits of ZVM_STARTDEPLOY's wParam.
enum DeployOption : uint16_t {
    doRunImmediately = 1,
    doKeepCopy = 2,
    doAskPermission = 4,
    doLastTask = 8, // delete the package file when done
    doOverwrite = 16,
};

// The deployment record: status window index A, first row B, the task, the targets.
struct ZVDeployRecord {
    int32_t WindowIndex = 0;
    int32_t FirstRow = 0;
    std::string TaskName;
    std::vector<std::string> TargetNames;
    std::vector<std::string> TargetAddresses;
};

// One target to serve, in order.
struct DeployTarget {
    std::string Name;
    std::string Address;
    int32_t Id = 0;
    bool UseHostName = false; // else a dotted address
};

namespace deploy {

// The size of the shared block the record is read from.
constexpr size_t BlockSize = 8000;
// More targets than fit in the block as one-character lines cannot be in a record.
constexpr int32_t MaxTargets = static_cast<int32_t>(BlockSize / 6);

constexpr const char* MutexName = "ZentrovaMFMutex";
constexpr const char* EventName = "ZentrovaMFEvent";

// Texts of the deployment.
constexpr const char* AtomUnreadable = "Could not retrieve temporary deployable filename.";
constexpr const char* AlreadyRunning = "Task transfer already in progress.";
constexpr const char* AlreadyStopped = "Task transfer already terminated.";
constexpr const char* NoPackageFile = "Could not create temp. file.";

// The block's text up to its first NUL (or its end).
std::string RecordText(std::string_view block);

// The record in that text. None when it has one line or less, a number is not decimal, the
// count is negative or larger than the targets a block can hold, or fewer lines follow than
// the count asks for.
std::optional<ZVDeployRecord> ParseDeployRecord(std::string_view text);
// Settings' side: the record's text, each line followed by CR LF, ended by a NUL.
std::string BuildDeployRecord(const ZVDeployRecord& record);

// A + (k + B) * 65536 as a 32-bit value.
int32_t TargetId(int32_t windowIndex, int32_t firstRow, size_t k);
// "LOCALHOST" in any case, or an address without a dot, is a host name.
bool UseHostName(const std::string& address);

// The targets to serve in record order; an address shorter than two characters is skipped.
std::vector<DeployTarget> Targets(const ZVDeployRecord& record);

// The push notice's record for one reached target.
ZVPushRecord PushFor(const std::string& taskText, uint16_t options, const std::string& from,
                     const std::string& packagePath, int32_t targetId);

} // namespace deploy
} // namespace zv
