#pragma once
// What the deployment messages of the task service do to a row of a push-status window: the
// row they name, the percentage of a transfer and the texts, state words and images they set.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace zv {

// Images of the push-status window's rows.
enum DeployImage : int {
    InitializingImage = 4,
    AuthorizingImage = 5,
    QueuedImage = 6,
    TransferringImage = 7,
    TransferredImage = 8,
    RunningImage = 9,
    DoneImage = 10,
    FailedImage = 11,
    BuildingImage = 12,
};
inline constexpr int DeployImageCount = 13;

// The row a deploy target id names: the status window's index in the push window's list (low
// 16 bits) and the row in that window (high 16 bits).
struct DeployRowRef {
    int Window = 0;
    int Row = 0;
};
DeployRowRef DecodeDeployTarget(std::intptr_t lParam);
std::uint32_t EncodeDeployTarget(int window, int row);

// What one message changes in a row; an empty member is kept. SetsTime: the Time column
// becomes now.
struct RowChange {
    bool SetsTime = false;
    std::optional<int> Image;
    std::optional<std::string> State;
    std::optional<std::string> Status;
    std::optional<std::int32_t> Size; // the row's size record
    bool CheckComplete = false;       // run the window's close-when-complete check afterwards
};

// 0 when the size is 0 or less, 100 once all bytes went, else the truncated fraction.
int TransferPercent(std::uint32_t bytes, std::int32_t size);

RowChange DeploySizeChange(std::uintptr_t wParam);
// size: the row's size record, when it has one.
RowChange DeployProgressChange(std::uintptr_t wParam, std::optional<std::int32_t> size);
RowChange DeployStatusTextChange(const std::string& text);
RowChange DeployDoneChange(std::uintptr_t wParam, const std::string& now);
RowChange DeployStateChange(std::uintptr_t wParam);

// Whether a deployment window's rows have all ended: every row done, failed or stopped (and at
// least one row).
bool DeploymentComplete(const std::vector<int>& rowImages);

} // namespace zv
