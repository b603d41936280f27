#include "enterprise/receivedfiles.h"

#include <algorithm>
#include <filesystem>
#include <system_error>
#include <utility>

namespace zv {

std::string TransferResultText(TransferResult result) {
    switch (result) {
    case TransferResult::Received:
        return "received";
    case TransferResult::TooLarge:
        return "the file exceeded the size limit";
    case TransferResult::IdleTimeout:
        return "the sender went quiet for too long";
    case TransferResult::ReceiveError:
        return "the connection broke or the file could not be written";
    case TransferResult::Refused:
        return "too many transfers at once";
    case TransferResult::Stopped:
        return "the receiver was switched off";
    case TransferResult::NoTempFile:
        return "no temporary file could be made";
    }
    return "unknown result " + std::to_string(static_cast<int32_t>(result));
}

TReceivedFiles::TReceivedFiles(Clock clock, Remover remover, std::chrono::milliseconds lifetime, size_t maxWaiting)
    : clock_(std::move(clock)), remover_(std::move(remover)), lifetime_(lifetime),
      maxWaiting_(std::max<size_t>(maxWaiting, 1)) {
    if (!clock_)
        clock_ = [] {
            return std::chrono::duration_cast<std::chrono::milliseconds>(
                std::chrono::steady_clock::now().time_since_epoch());
        };
    if (!remover_)
        remover_ = [](const std::string& path) {
            std::error_code ignored;
            std::filesystem::remove(path, ignored);
        };
}

TReceivedFiles::~TReceivedFiles() {
    std::lock_guard<std::mutex> guard(lock_);
    while (!waiting_.empty())
        DropLocked(0);
}

uint64_t TReceivedFiles::Begin(const std::string& peerAddress) {
    std::lock_guard<std::mutex> guard(lock_);
    const uint64_t id = nextId_++;
    arriving_.emplace_back(id, peerAddress);
    return id;
}

void TReceivedFiles::Finish(uint64_t id, TransferResult result, const std::string& path) {
    std::lock_guard<std::mutex> guard(lock_);
    const auto it = std::find_if(arriving_.begin(), arriving_.end(), [id](const auto& a) { return a.first == id; });
    if (it == arriving_.end()) {
        // Not begun here (or finished twice): the file has no owner, so it goes.
        if (result == TransferResult::Received && !path.empty())
            remover_(path);
        return;
    }
    ReceivedFile file;
    file.PeerAddress = it->second;
    file.FinishedAt = clock_();
    file.Result = result;
    if (result == TransferResult::Received)
        file.Path = path;
    arriving_.erase(it);
    SweepLocked();
    waiting_.push_back(std::move(file));
    while (waiting_.size() > maxWaiting_) {
        // Failed receives go first: a flood of refused connections must not push out real files.
        const auto failed = std::find_if(waiting_.begin(), waiting_.end(),
                                         [](const ReceivedFile& f) { return f.Result != TransferResult::Received; });
        DropLocked(failed != waiting_.end() ? static_cast<size_t>(failed - waiting_.begin()) : 0);
    }
}

std::optional<ReceivedFile> TReceivedFiles::Claim(const std::string& peerAddress) {
    std::lock_guard<std::mutex> guard(lock_);
    SweepLocked();
    const auto it = std::find_if(waiting_.begin(), waiting_.end(),
                                 [&](const ReceivedFile& f) { return f.PeerAddress == peerAddress; });
    if (it == waiting_.end())
        return std::nullopt;
    ReceivedFile file = std::move(*it);
    waiting_.erase(it);
    return file;
}

bool TReceivedFiles::Arriving(const std::string& peerAddress) const {
    std::lock_guard<std::mutex> guard(lock_);
    return std::any_of(arriving_.begin(), arriving_.end(), [&](const auto& a) { return a.second == peerAddress; });
}

size_t TReceivedFiles::Sweep() {
    std::lock_guard<std::mutex> guard(lock_);
    return SweepLocked();
}

size_t TReceivedFiles::Waiting() const {
    std::lock_guard<std::mutex> guard(lock_);
    return waiting_.size();
}

void TReceivedFiles::DropLocked(size_t index) {
    if (!waiting_[index].Path.empty())
        remover_(waiting_[index].Path);
    waiting_.erase(waiting_.begin() + static_cast<std::ptrdiff_t>(index));
}

size_t TReceivedFiles::SweepLocked() {
    const auto now = clock_();
    size_t dropped = 0;
    // Oldest first, so the expired ones stand at the front.
    while (!waiting_.empty() && now - waiting_.front().FinishedAt >= lifetime_) {
        DropLocked(0);
        ++dropped;
    }
    return dropped;
}

} // namespace zv
