// One side of a task-file transfer, for end-to-end runs between two machines (two network
// namespaces, each with a Wine prefix of its own):
//   zvtransferpeer receive <port> <folder> <seconds> <sender address>
//     listens until the first receive ends (or the time passes), claims the file for the sender's
//     address, copies it to <folder>\received.bin and writes <folder>\received.txt ("result=",
//     "stray=" 1 when a claim for 127.0.0.1 found it, "claimed=", "bytes=", one a line);
//     "<folder>\listening" appears once the port is open.
//   zvtransferpeer send <host or dotted address> <port> <file>
//     sends the file and prints every progress message and the outcome; exit code 0 when the
//     file was delivered.
#include <windows.h>
#include <winsock2.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "base/fileio.h"
#include "base/handles_win32.h"
#include "enterprise/taskclient_win32.h"
#include "enterprise/taskserver_win32.h"
#include "taskmodel/zvmessages.h"
#include "testsupport/packagebytes.h"

using namespace zv;

namespace {

UniqueWindow MessageWindow() {
    return UniqueWindow(
        CreateWindowA("STATIC", "transfer peer", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, nullptr, nullptr));
}

std::string AtomText(WPARAM atom) {
    char text[300] = "";
    GlobalGetAtomNameA(static_cast<ATOM>(atom), text, sizeof text);
    GlobalDeleteAtom(static_cast<ATOM>(atom));
    return text;
}

int Receive(uint16_t port, const std::string& folder, int seconds, const std::string& sender) {
    const UniqueWindow window = MessageWindow();
    TZVTaskServer server(port);
    server.NotifyWindow = window.get();
    if (!server.SetActive(true)) {
        std::printf("cannot listen on port %u\n", port);
        return 2;
    }
    std::printf("listening on %s:%u\n", server.LocalAddress().c_str(), server.Port());
    std::fflush(stdout);
    (void)CreateEmptyFile(folder + "\\listening");
    const ULONGLONG end = GetTickCount64() + static_cast<ULONGLONG>(seconds) * 1000;
    while (GetTickCount64() < end) {
        MsgWaitForMultipleObjects(0, nullptr, FALSE, 100, QS_ALLINPUT);
        MSG msg;
        while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
            if (msg.message != ZVM_TRANSFERCOMPLETE)
                continue;
            const std::string path = msg.wParam ? AtomText(msg.wParam) : std::string();
            std::printf("complete: result %d, file %s\n", static_cast<int>(msg.lParam), path.c_str());
            std::string report = "result=" + std::to_string(static_cast<int>(msg.lParam)) + "\r\n";
            // The file is paired by the sender's address, as a push notice from it would take it.
            const bool strayClaim = server.ReceivedFiles().Claim("127.0.0.1").has_value();
            const auto file = server.ReceivedFiles().Claim(sender);
            report += "stray=" + std::string(strayClaim ? "1" : "0") + "\r\n";
            report += "claimed=" + std::string(file && file->Path == path ? "1" : "0") + "\r\n";
            report += "bytes=" + std::to_string(ReadFileBytes(path).value_or("").size()) + "\r\n";
            if (!path.empty() && !CopyFileOverwrite(path, folder + "\\received.bin"))
                std::printf("cannot copy %s\n", path.c_str());
            if (!path.empty())
                (void)DeleteFileIfExists(path);
            (void)WriteFileReplacing(folder + "\\received.txt", report);
            return 0;
        }
    }
    std::printf("nothing arrived within %d s\n", seconds);
    return 1;
}

int Send(const std::string& host, uint16_t port, const std::string& file) {
    const UniqueWindow window = MessageWindow();
    const UniqueHandle done(CreateEventA(nullptr, FALSE, FALSE, nullptr));
    TDeployTaskSender sender(port);
    const bool dotted = host.find_first_not_of("0123456789.") == std::string::npos;
    (dotted ? sender.Client->Address : sender.Client->Host) = host;
    sender.Client->FileName = file;
    sender.Client->DoneEvent = done.get();
    sender.Client->RequestId = 0x20001;
    sender.RequestId = 0x20001;
    sender.Client->SettingsWindow = [w = window.get()] { return w; };
    sender.Resume();
    // The send ends by itself within its connect and write time-outs; the bound is a safety net.
    const ULONGLONG limit = GetTickCount64() + 300000;
    for (bool ended = false;;) {
        MSG msg;
        while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
            if (msg.message == ZVM_DEPLOYSTATUSTEXT)
                std::printf("status text: %s\n", AtomText(msg.wParam).c_str());
            else if (msg.message >= WM_USER)
                std::printf("message %u: %llu %lld\n", msg.message, static_cast<unsigned long long>(msg.wParam),
                            static_cast<long long>(msg.lParam));
        }
        if (ended)
            break;
        // The event resets itself when a wait takes it, so the wait that wakes on it ends the
        // loop (after the messages posted before it are shown).
        HANDLE event = done.get();
        ended = MsgWaitForMultipleObjects(1, &event, FALSE, 1000, QS_ALLINPUT) == WAIT_OBJECT_0 ||
                GetTickCount64() > limit;
    }
    const bool delivered = sender.Outcome() == SendOutcome::Delivered;
    std::printf("outcome: %s\n", delivered ? "delivered" : "not delivered");
    return delivered ? 0 : 1;
}

} // namespace

int main(int argc, char** argv) {
    const std::string mode = argc > 1 ? argv[1] : "";
    if (mode == "receive" && argc == 6)
        return Receive(static_cast<uint16_t>(std::atoi(argv[2])), argv[3], std::atoi(argv[4]), argv[5]);
    if (mode == "send" && argc == 5)
        return Send(argv[2], static_cast<uint16_t>(std::atoi(argv[3])), argv[4]);
    if (mode == "package" && argc == 4)
        return zv::WriteFileReplacing(argv[3], zvtest::PackageOfSize(std::strtoul(argv[2], nullptr, 10))) ? 0 : 1;
    std::printf("usage: zvtransferpeer receive <port> <folder> <seconds> <sender address>"
                " | send <host> <port> <file> | package <size> <file>\n");
    return 2;
}
