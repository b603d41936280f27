// A stand-in for the task service's enterprise side, in a process of its own: a window of
// the service's class and caption that takes the log-on and registration records from the
// shared block as the service does, keeps each record's bytes in a file of the folder given
// on the command line, and answers the configuration manager with the log-on states.
//   logonservice_standin.exe <folder>
// A log-on as the user "baduser" fails; every message taken is appended to messages.txt.
#include <windows.h>

#include <cstdio>
#include <fstream>
#include <string>

#include "base/atomtext_win32.h"
#include "base/handles_win32.h"
#include "taskmodel/logonrecords.h"
#include "taskmodel/zvmessages.h"
#include "testsupport/standinwindow_win32.h"

using namespace zv;

namespace {

std::string folder;
uint8_t* block = nullptr;

void Append(const std::string& line) {
    std::ofstream(folder + "\\messages.txt", std::ios::app | std::ios::binary) << line << "\n";
}

void WriteBytes(const std::string& name, const uint8_t* data, std::size_t size) {
    // Written whole under another name first, so the test never reads half a file.
    const std::string path = folder + "\\" + name;
    {
        std::ofstream out(path + ".tmp", std::ios::binary);
        out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    }
    MoveFileExA((path + ".tmp").c_str(), path.c_str(), MOVEFILE_REPLACE_EXISTING);
}

HWND Settings() {
    return FindWindowA(SettingsWindowClass, SettingsWindowCaption);
}

void Status(int status, const std::string& text) {
    HWND settings = Settings();
    if (!settings)
        return;
    UniqueGlobalAtom atom = AddExactAtom(text);
    if (atom && PostMessageA(settings, ZVM_LOGONSTATUS, static_cast<WPARAM>(status), atom.get()))
        static_cast<void>(atom.release());
}

void Online(bool connected) {
    if (HWND settings = Settings())
        PostMessageA(settings, ZVM_ONLINESTATE, connected ? 1 : 0, 0);
}

// The answers of a log-on, the "connected" one a little later so the progress shows.
void AnswerLogon(HWND self, const std::string& user, const std::string& server) {
    Status(1, "Logging on to " + server + " as " + user + "...");
    SetTimer(self, user == "baduser" ? 2 : 1, 1500, nullptr);
}

LRESULT CALLBACK Proc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    switch (msg) {
    case ZVM_ATTEMPTLOGONMANUAL: {
        Append("logon-manual");
        if (!block)
            return 0;
        WriteBytes("logon.bin", block, LogonRecordSize);
        const ZVLogonRecord record = TakeLogonRecord(block);
        AnswerLogon(hwnd, record.UserName, record.Server);
        return 0;
    }
    case ZVM_SETNETWORKPREFS: {
        Append("register");
        if (!block)
            return 0;
        WriteBytes("registration.bin", block, RegistrationRecordSize);
        const ZVRegistrationRecord record = TakeRegistrationRecord(block);
        AnswerLogon(hwnd, record.UserName, record.Server);
        return 0;
    }
    case ZVM_ATTEMPTLOGON:
        Append("logon");
        return 0;
    case ZVM_ATTEMPTLOGOFF:
        Append("logoff");
        Status(3, "Logged out of server.");
        Online(false);
        return 0;
    case ZVM_ABORTLOGONATTEMPT:
        Append("abort");
        KillTimer(hwnd, 1);
        KillTimer(hwnd, 2);
        return 0;
    case WM_TIMER:
        KillTimer(hwnd, wParam);
        if (wParam == 1) {
            Status(2, "Connected to server.");
            Online(true);
        } else {
            Status(3, "Login failed: the user name or password is not valid.");
            Online(false);
        }
        return 0;
    case ZVM_KILLZENTROVA:
        PostQuitMessage(0);
        return 0;
    default:
        break;
    }
    if (msg >= ZVM_BASE && msg < ZVM_RUNTASK)
        Append("other " + std::to_string(msg));
    return DefWindowProcA(hwnd, msg, wParam, lParam);
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 2)
        return 2;
    folder = argv[1];
    UniqueHandle mapping(OpenFileMappingA(FILE_MAP_WRITE, FALSE, "ZVEntMapFile"));
    if (!mapping)
        mapping.reset(
            CreateFileMappingA(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, SharedBlockSize, "ZVEntMapFile"));
    UniqueMappedView view(mapping ? MapViewOfFile(mapping.get(), FILE_MAP_WRITE, 0, 0, SharedBlockSize) : nullptr);
    block = static_cast<uint8_t*>(view.get());
    UniqueWindow window = testing::StandInWindow(ServiceWindowClass, ServiceWindowCaption, Proc);
    if (!window)
        return 3;
    Append("ready");
    MSG msg;
    while (GetMessageA(&msg, nullptr, 0, 0) > 0) {
        TranslateMessage(&msg);
        DispatchMessageA(&msg);
    }
    return 0;
}
