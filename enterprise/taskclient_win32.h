#pragma once
// The sending side of the task-file transfer: one connection per target. TDeployTaskSender
// connects, TZVTaskClient holds the connection, TZVTaskClientThread streams the file over it in
// blocks of 1000 bytes. Progress goes to the configuration manager's window whenever it is found
// (ZVM_DEPLOYSIZE, ZVM_DEPLOYPROGRESS, ZVM_DEPLOYUPDONE, ZVM_DEPLOYSTATUSTEXT, lParam the request
// id), and DoneEvent is set at the end of every send, whatever ended it.
//
// Calling order of one send: create a TDeployTaskSender; set its Client's Host (a name) or
// Address (a dotted address), FileName, DoneEvent and RequestId, and the sender's RequestId;
// Resume; wait on DoneEvent; read Outcome; destroy the sender (which ends and frees everything
// of the send).
#include <windows.h>
#include <winsock2.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include "base/handles_win32.h"
#include "enterprise/receivedfiles.h"
#include "enterprise/tasksocket_win32.h"
#include "taskmodel/mainwindows_win32.h"

namespace zv {


// The text sent before ZVM_DEPLOYUPDONE with wParam 1 when the target cannot be reached.
inline constexpr const char* ContactErrorPrefix = "Error contacting recipient: ";
// The status text when the file to send cannot be opened.
inline constexpr const char* NoPackageText = "Could not create temp. file.";

// How a send ended; set before DoneEvent.
enum class SendOutcome {
    Pending,
    Delivered,     // every byte was written and the receiver closed the connection in order
    ConnectFailed, // the target could not be reached
    StreamFailed,  // the file could not be read or the connection broke or stalled while sending
    Stopped,       // the send was stopped before its end
};

class TZVTaskClient;

// Streams one file over a connected client; created suspended.
class TZVTaskClientThread {
public:
    explicit TZVTaskClientThread(TZVTaskClient& client);
    // Stops the stream (when still running) and waits for the thread.
    ~TZVTaskClientThread();
    TZVTaskClientThread(const TZVTaskClientThread&) = delete;
    TZVTaskClientThread& operator=(const TZVTaskClientThread&) = delete;

    std::string FileName;
    HANDLE DoneEvent = nullptr;
    TZVTaskClient* Client;
    int32_t RequestId = 0;

    void Resume();
    void Terminate();

private:
    void Execute();
    SendOutcome Stream(std::string& errorText);

    UniqueHandle stop_;
    std::thread thread_;
};

class TZVTaskClient {
public:
    explicit TZVTaskClient(uint16_t port = TaskTransferPort);
    ~TZVTaskClient();
    TZVTaskClient(const TZVTaskClient&) = delete;
    TZVTaskClient& operator=(const TZVTaskClient&) = delete;

    std::string Host;    // a host name ("LOCALHOST", a machine name), or
    std::string Address; // a dotted address; used when Host is empty
    std::string FileName;
    HANDLE DoneEvent = nullptr;
    int32_t RequestId = 0;
    // Looked up before each message; tests put their own window here.
    std::function<HWND()> SettingsWindow = FindSettingsWindow;
    DWORD ConnectTimeoutMs = 60000;
    DWORD WriteTimeoutMs = 60000;

    // Connects (waiting until connected, refused, timed out or stopped) and, once connected,
    // starts the thread that streams the file. 0, or the socket error code.
    int Open(HANDLE stop);
    bool Active() const { return socket_.Connected(); }
    SendOutcome Outcome() const { return outcome_; }
    // Ends a stream still running and waits for it.
    void Stop();

    // Posts to the configuration manager's window when found; an atom of text when given.
    void PostToSettings(UINT message, WPARAM wParam);
    void PostTextToSettings(const std::string& text);
    // Outcome, then ZVM_DEPLOYUPDONE, then DoneEvent: the end of every send.
    void Finish(SendOutcome outcome);
    // Keeps a handle of its own to DoneEvent, so that a waiter that closes its handle as soon as
    // its wait ends (a stopped deployment) never has a closed or reused handle set later.
    void HoldDoneEvent();

private:
    friend class TZVTaskClientThread;
    // The connection is up: hands it to a new streaming thread.
    void TZVTaskClientConnect();

    const uint16_t port_;
    WinsockScope winsock_;
    TaskSocket socket_;
    std::atomic<SendOutcome> outcome_{SendOutcome::Pending};
    UniqueHandle done_;
    std::unique_ptr<TZVTaskClientThread> thread_;
};

// Owns the connection to one target; created suspended.
class TDeployTaskSender {
public:
    explicit TDeployTaskSender(uint16_t port = TaskTransferPort);
    // Stops a send still running (connecting or streaming) and waits for its threads.
    ~TDeployTaskSender();
    TDeployTaskSender(const TDeployTaskSender&) = delete;
    TDeployTaskSender& operator=(const TDeployTaskSender&) = delete;

    int32_t RequestId = 0;
    std::unique_ptr<TZVTaskClient> Client;

    void Resume();
    SendOutcome Outcome() const { return Client->Outcome(); }

private:
    void Execute();
    void ReportSocketError(const std::string& text);

    UniqueHandle stop_;
    std::thread thread_;
};

} // namespace zv
