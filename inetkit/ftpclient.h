#pragma once
// An FTP client: one logged-on session on a command connection, passive or active data
// connections, bare-name listings. Every call blocks on the calling thread, raises its
// events there, bounds each wait by the policy and fails with NetError (a reply's code and
// line, or a socket error).
#include <cstdint>
#include <functional>
#include <string>

#include "base/fileio.h"
#include "inetkit/channel.h"

namespace zv::inet {

enum class TransferMode { Default, Ascii, Binary };

class FtpClient {
public:
    FtpClient() = default;
    ~FtpClient() = default; // drops the connection without logging off
    FtpClient(const FtpClient&) = delete;
    FtpClient& operator=(const FtpClient&) = delete;

    std::string User;
    std::string Password;
    std::string RemoteHost;
    uint16_t RemotePort = 21;
    bool Passive = true;
    TransferMode Mode = TransferMode::Default;
    WaitPolicy Wait;

    TrailFunction OnPITrail;
    std::function<void(const std::string& name)> OnDirList;
    std::function<void()> OnEndTransfer;
    // Bytes moved so far in the transfer under way.
    std::function<void(uint64_t bytes)> OnTransferProgress;
    // Why a download may not write its local file (empty when it may); asked before anything is
    // written or asked of the server, with the folder the download holds open to write the file
    // in (none where it could not be opened), which is the one to judge. None: every local file
    // may be written.
    std::function<std::string(const std::string& localFile, const HeldFolder* folder)> LocalFileRefusal;

    void Logon();
    // QUIT; the connection is closed in any case.
    void Logoff();
    bool LoggedOn() const { return channel_.IsOpen(); }

    void ChangeDir(const std::string& folder);
    void MakeDir(const std::string& folder);
    void RemoveDir(const std::string& folder);
    void DeleteFile(const std::string& file);
    void Rename(const std::string& from, const std::string& to);
    // The names in the current remote folder, one OnDirList each, then OnEndTransfer.
    void ListDirectory();
    // A client that never logged on logs on first (a one-file transfer).
    void Download(const std::string& remoteFile, const std::string& localFile);
    void Upload(const std::string& localFile, const std::string& remoteFile);

private:
    void EnsureSession(bool mayLogOn);
    // Sends the command and fails unless the reply's first digit is one of the expected.
    const ReplyReader& Expect(const std::string& command, const char* firstDigits);
    void SetType();
    // Opens the data connection for the command and sends it: passive connects first,
    // active listens first and accepts after the preliminary reply. `meanwhile` (local work
    // that must be done before the command goes) runs while the first command of the exchange
    // is on its way; what it throws is thrown once that command's reply is read, the session
    // still in step.
    TcpStream OpenData(const std::string& command, const std::function<void()>& meanwhile = {});
    void FinishData();
    template <typename Work> void Guard(Work&& work);

    CommandChannel channel_{Wait, OnPITrail};
    bool everLoggedOn_ = false;
    char currentType_ = 0;
};

} // namespace zv::inet
