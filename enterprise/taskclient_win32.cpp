#include "enterprise/taskclient_win32.h"

#include <algorithm>
#include <array>

#include "base/atomtext_win32.h"
#include "taskmodel/zvmessages.h"

namespace zv {
namespace {

constexpr DWORD BlockSize = 1000;

} // namespace

// ---- streaming thread ----

TZVTaskClientThread::TZVTaskClientThread(TZVTaskClient& client)
    : Client(&client), stop_(CreateEventA(nullptr, TRUE, FALSE, nullptr)) {}

TZVTaskClientThread::~TZVTaskClientThread() {
    Terminate();
    if (thread_.joinable())
        thread_.join();
}

void TZVTaskClientThread::Resume() {
    if (!thread_.joinable())
        thread_ = std::thread([this] { Execute(); });
}

void TZVTaskClientThread::Terminate() {
    if (stop_)
        SetEvent(stop_.get());
}

void TZVTaskClientThread::Execute() {
    SendOutcome outcome = SendOutcome::StreamFailed;
    std::string errorText;
    try {
        outcome = Stream(errorText);
    } catch (...) {
        errorText.clear();
    }
    if (!errorText.empty())
        Client->PostTextToSettings(errorText);
    // Only a delivered file ends in order; any other end resets the connection, so that the
    // receiver does not take a cut file for a whole one.
    if (outcome == SendOutcome::Delivered)
        Client->socket_.Close();
    else
        Client->socket_.Abort();
    Client->Finish(outcome);
}

SendOutcome TZVTaskClientThread::Stream(std::string& errorText) {
    TaskSocket& socket = Client->socket_;
    const UniqueHandle file(CreateFileA(FileName.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                        FILE_ATTRIBUTE_NORMAL, nullptr));
    LARGE_INTEGER size{};
    if (!file || !GetFileSizeEx(file.get(), &size)) {
        errorText = NoPackageText;
        return SendOutcome::StreamFailed;
    }
    const auto total = static_cast<uint64_t>(size.QuadPart);
    Client->PostToSettings(ZVM_DEPLOYSIZE, static_cast<WPARAM>(static_cast<uint32_t>(total)));
    uint64_t position = 0;
    std::array<char, BlockSize> block;
    while (position < total) {
        if (WaitForSingleObject(stop_.get(), 0) == WAIT_OBJECT_0)
            return SendOutcome::Stopped;
        if (!Client->Active())
            return SendOutcome::StreamFailed;
        DWORD read = 0;
        const auto want = static_cast<DWORD>(std::min<uint64_t>(BlockSize, total - position));
        if (!ReadFile(file.get(), block.data(), want, &read, nullptr) || read == 0) {
            // The file shrank or cannot be read: the receiver must not get a short copy.
            errorText = NoPackageText;
            return SendOutcome::StreamFailed;
        }
        const SocketIo w = socket.Send(block.data(), static_cast<int>(read), Client->WriteTimeoutMs, stop_.get());
        if (w.State == SocketWait::Stopped)
            return SendOutcome::Stopped;
        if (w.State != SocketWait::Done) {
            // A block that cannot be written ends the send: skipping it would hand on a corrupt file.
            errorText = ContactErrorPrefix + SocketErrorText(w.Error ? w.Error : WSAETIMEDOUT);
            return SendOutcome::StreamFailed;
        }
        position += read;
        Client->PostToSettings(ZVM_DEPLOYPROGRESS, static_cast<WPARAM>(static_cast<uint32_t>(position)));
    }
    // The receiver closes its side once it has the whole file; waiting for that means the file is
    // in its store before the push notice that follows this send can reach it.
    const SocketIo end = socket.FinishSending(Client->WriteTimeoutMs, stop_.get());
    switch (end.State) {
    case SocketWait::Closed:
        return SendOutcome::Delivered;
    case SocketWait::Stopped:
        return SendOutcome::Stopped;
    default:
        errorText = ContactErrorPrefix + SocketErrorText(end.Error ? end.Error : WSAETIMEDOUT);
        return SendOutcome::StreamFailed;
    }
}

// ---- the connection ----

TZVTaskClient::TZVTaskClient(uint16_t port) : port_(port) {}

TZVTaskClient::~TZVTaskClient() {
    Stop();
}

int TZVTaskClient::Open(HANDLE stop) {
    if (!winsock_.ok())
        return WSASYSNOTREADY;
    const bool byName = !Host.empty();
    if (const int error = socket_.Connect(byName ? Host : Address, byName, port_, ConnectTimeoutMs, stop); error != 0)
        return error;
    TZVTaskClientConnect();
    return 0;
}

void TZVTaskClient::TZVTaskClientConnect() {
    thread_ = std::make_unique<TZVTaskClientThread>(*this);
    thread_->FileName = FileName;
    thread_->DoneEvent = DoneEvent;
    thread_->RequestId = RequestId;
    thread_->Resume();
}

void TZVTaskClient::Stop() {
    thread_.reset();
}

void TZVTaskClient::PostToSettings(UINT message, WPARAM wParam) {
    if (const HWND settings = SettingsWindow ? SettingsWindow() : nullptr)
        PostMessageA(settings, message, wParam, static_cast<LPARAM>(RequestId));
}

void TZVTaskClient::PostTextToSettings(const std::string& text) {
    const HWND settings = SettingsWindow ? SettingsWindow() : nullptr;
    if (!settings)
        return;
    UniqueGlobalAtom atom = AddExactAtom(text.substr(0, 255));
    if (atom &&
        PostMessageA(settings, ZVM_DEPLOYSTATUSTEXT, static_cast<WPARAM>(atom.get()), static_cast<LPARAM>(RequestId)))
        (void)atom.release(); // the receiver deletes it
}

void TZVTaskClient::HoldDoneEvent() {
    HANDLE copy = nullptr;
    if (DoneEvent &&
        DuplicateHandle(GetCurrentProcess(), DoneEvent, GetCurrentProcess(), &copy, 0, FALSE, DUPLICATE_SAME_ACCESS))
        done_.reset(copy);
}

void TZVTaskClient::Finish(SendOutcome outcome) {
    outcome_ = outcome;
    const bool failed = outcome == SendOutcome::ConnectFailed || outcome == SendOutcome::StreamFailed;
    PostToSettings(ZVM_DEPLOYUPDONE, failed ? 1 : 0);
    if (done_)
        SetEvent(done_.get());
    else if (DoneEvent)
        SetEvent(DoneEvent);
}

// ---- the sender of one target ----

TDeployTaskSender::TDeployTaskSender(uint16_t port)
    : Client(std::make_unique<TZVTaskClient>(port)), stop_(CreateEventA(nullptr, TRUE, FALSE, nullptr)) {}

TDeployTaskSender::~TDeployTaskSender() {
    if (stop_)
        SetEvent(stop_.get());
    if (thread_.joinable())
        thread_.join();
    Client->Stop();
}

void TDeployTaskSender::Resume() {
    if (thread_.joinable())
        return;
    Client->HoldDoneEvent();
    thread_ = std::thread([this] { Execute(); });
}

void TDeployTaskSender::Execute() {
    // A package that cannot be read is reported before any connection: an empty connection would
    // reach the target as an empty file.
    if (!UniqueHandle(CreateFileA(Client->FileName.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                  FILE_ATTRIBUTE_NORMAL, nullptr))) {
        Client->PostTextToSettings(NoPackageText);
        Client->Finish(SendOutcome::StreamFailed);
        return;
    }
    int error = WSAEINVAL;
    try {
        error = Client->Open(stop_.get());
    } catch (...) {
    }
    if (error == 0)
        return; // the streaming thread goes on and ends the send
    if (error == WSAEINTR && WaitForSingleObject(stop_.get(), 0) == WAIT_OBJECT_0) {
        Client->Finish(SendOutcome::Stopped);
        return;
    }
    ReportSocketError(ContactErrorPrefix + SocketErrorText(error));
}

void TDeployTaskSender::ReportSocketError(const std::string& text) {
    Client->PostTextToSettings(text);
    Client->Finish(SendOutcome::ConnectFailed);
}

} // namespace zv
