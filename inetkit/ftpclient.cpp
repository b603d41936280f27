#include "inetkit/ftpclient.h"

#include <cstdio>
#include <exception>
#include <memory>
#include <vector>

#include "base/fileio.h"
#include "base/ownfilenames.h"
#include "guardedwrite/partfile.h"

namespace zv::inet {
namespace {

bool IsReplyCode(int code) { return code >= 100 && code < 600; }

struct FileCloser {
    void operator()(std::FILE* f) const { std::fclose(f); }
};
using UniqueFile = std::unique_ptr<std::FILE, FileCloser>;

constexpr size_t ChunkSize = 1024 * 1024;

constexpr int DataBufferBytes = 4 * 1024 * 1024;

} // namespace

// A failure that is not a server's reply (a time-out, a dropped or garbled connection, the
// end of the run) leaves the command connection out of step: it is closed.
template <typename Work> void FtpClient::Guard(Work&& work) {
    try {
        work();
    } catch (const NetError& e) {
        if (!IsReplyCode(e.Code) && e.Code != errBadArgument && e.Code != errLocalFile)
            channel_.Close();
        throw;
    }
}

void FtpClient::EnsureSession(bool mayLogOn) {
    if (channel_.IsOpen())
        return;
    if (mayLogOn && !everLoggedOn_)
        return Logon();
    throw NetError(everLoggedOn_ ? "The connection to the FTP server was closed." : "Not logged on to an FTP server.",
                   errNotConnected);
}

const ReplyReader& FtpClient::Expect(const std::string& command, const char* firstDigits) {
    const ReplyReader& reply = channel_.Command(command);
    for (const char* d = firstDigits; *d; ++d)
        if (reply.Code() / 100 == *d - '0')
            return reply;
    ThrowReply(reply);
}

void FtpClient::Logon() {
    channel_.Close();
    currentType_ = 0;
    everLoggedOn_ = true;
    try {
        channel_.Open(RemoteHost, RemotePort);
        const ReplyReader* greeting = &channel_.ReadReply();
        while (greeting->Code() / 100 == 1)
            greeting = &channel_.ReadReply();
        if (greeting->Code() / 100 != 2)
            ThrowReply(*greeting);
        const ReplyReader& user = channel_.Command("USER " + User);
        if (user.Code() == 331 || user.Code() == 332) {
            if (user.Code() == 332)
                ThrowReply(user);
            Expect("PASS " + Password, "2");
        } else if (user.Code() / 100 != 2) {
            ThrowReply(user);
        }
    } catch (...) {
        // A refused log-on leaves no half-open session behind.
        channel_.Close();
        throw;
    }
}

void FtpClient::Logoff() {
    if (!channel_.IsOpen())
        throw NetError("Not logged on to an FTP server.", errNotConnected);
    try {
        Expect("QUIT", "2");
    } catch (...) {
        channel_.Close();
        throw;
    }
    channel_.Close();
}

void FtpClient::ChangeDir(const std::string& folder) {
    EnsureSession(false);
    Guard([&] { Expect("CWD " + folder, "2"); });
}

void FtpClient::MakeDir(const std::string& folder) {
    EnsureSession(false);
    Guard([&] { Expect("MKD " + folder, "2"); });
}

void FtpClient::RemoveDir(const std::string& folder) {
    EnsureSession(false);
    Guard([&] { Expect("RMD " + folder, "2"); });
}

void FtpClient::DeleteFile(const std::string& file) {
    EnsureSession(false);
    Guard([&] { Expect("DELE " + file, "2"); });
}

void FtpClient::Rename(const std::string& from, const std::string& to) {
    EnsureSession(false);
    Guard([&] {
        Expect("RNFR " + from, "3");
        Expect("RNTO " + to, "2");
    });
}

void FtpClient::SetType() {
    const char wanted = Mode == TransferMode::Ascii ? 'A' : 'I';
    if (currentType_ == wanted)
        return;
    Expect(std::string("TYPE ") + wanted, "2");
    currentType_ = wanted;
}

TcpStream FtpClient::OpenData(const std::string& command, const std::function<void()>& meanwhile) {
    if (!IsSafeArgument(command))
        throw NetError("A name holds a line break and cannot be sent.", errBadArgument);
    // The first command goes, the local work is done while the server answers it, and its reply
    // is read whatever that work did.
    const auto exchange = [&](const std::string& first) -> const ReplyReader& {
        channel_.SendLine(first);
        std::exception_ptr failed;
        if (meanwhile) {
            try {
                meanwhile();
            } catch (...) {
                failed = std::current_exception();
            }
        }
        const ReplyReader& reply = channel_.ReadReply();
        if (failed)
            std::rethrow_exception(failed);
        if (reply.Code() / 100 != 2)
            ThrowReply(reply);
        return reply;
    };
    TcpStream data;
    if (Passive) {
        const ReplyReader& pasv = exchange("PASV");
        const auto where = ParsePasvReply(pasv.LastLine());
        if (pasv.Code() != 227 || !where)
            throw NetError("The server's passive-mode reply has no address: " + pasv.LastLine(), errProtocol);
        // The data connection goes to the server already connected to, never to an address
        // a reply names.
        data.Connect(channel_.Stream().PeerAddress(), where->Port, Wait);
        data.SetBufferSizes(DataBufferBytes);
        const ReplyReader& reply = channel_.Command(command);
        if (reply.Code() / 100 != 1)
            ThrowReply(reply);
        return data;
    }
    TcpStream listener;
    listener.Listen(channel_.Stream().LocalAddress());
    const std::string port = PortCommand(channel_.Stream().LocalAddress(), listener.LocalPort());
    if (port.empty())
        throw NetError("Active mode needs an IPv4 connection.", errProtocol);
    exchange(port);
    const ReplyReader& reply = channel_.Command(command);
    if (reply.Code() / 100 != 1)
        ThrowReply(reply);
    data = listener.Accept(Wait);
    data.SetBufferSizes(DataBufferBytes);
    return data;
}

void FtpClient::FinishData() {
    const ReplyReader& done = channel_.ReadReply();
    if (done.Code() / 100 != 2)
        ThrowReply(done);
    if (OnEndTransfer)
        OnEndTransfer();
}

void FtpClient::ListDirectory() {
    EnsureSession(false);
    Guard([&] {
        SetType();
        TcpStream data = OpenData("NLST");
        std::string listing;
        std::vector<char> buffer(64 * 1024);
        for (;;) {
            const size_t n = data.Read(buffer.data(), buffer.size(), Wait);
            if (n == 0)
                break;
            listing.append(buffer.data(), n);
            if (listing.size() > (64u << 20))
                throw NetError("The server's listing is too long.", errProtocol);
        }
        data.Close();
        const ReplyReader& done = channel_.ReadReply();
        if (done.Code() / 100 != 2)
            ThrowReply(done);
        for (const std::string& name : ParseNameList(listing))
            if (OnDirList)
                OnDirList(name);
        if (OnEndTransfer)
            OnEndTransfer();
    });
}

void FtpClient::Download(const std::string& remoteFile, const std::string& localFile) {
    // A file named like a part file would be taken for one a cut-off download left, and removed;
    // nor is any other of the names the program makes for itself written.
    if (IsPartFileName(localFile))
        throw NetError("The local file " + localFile + " is named like a download's part file.", errLocalFile);
    if (IsOwnFileName(localFile))
        throw NetError("The local file " + localFile + " is named like a file Zentrova makes for itself.",
                       errLocalFile);
    const auto refuse = [&](const std::string& why) {
        return NetError("The local file " + localFile + " may not be written: " + why + ".", errLocalFile);
    };
    const auto moved = [&] { return refuse("its folder was moved or replaced while it was written"); };
    // The bytes go to a part file in the target's folder; the target is replaced only by a whole
    // file, so a transfer that breaks off leaves the file that was there as it was. The folder is
    // held open from before the place is judged, the judgement is of that held folder, and the
    // target's path must still lead to it as the part file is made: the part file is made and
    // renamed by name in that very folder, so a folder on the way swapped for a link since leads
    // nothing elsewhere. Where the system renames by the path the held folder had (Wine), that
    // path must lead to it just before and just after the rename.
    PartFile part;
    const bool held = part.Hold(localFile);
    if (LocalFileRefusal)
        if (const std::string why = LocalFileRefusal(localFile, held ? &part.Folder() : nullptr); !why.empty())
            throw refuse(why);
    EnsureSession(true);
    Guard([&] {
        SetType();
        // The part file is made before the transfer is asked for, while the server answers the
        // data connection's first command: a folder that takes no file fails the download while
        // the session is still in step, and making the file adds no time of its own.
        TcpStream data = OpenData("RETR " + remoteFile, [&] {
            // A folder that could not be held at the first look (made since) is judged now.
            if (!part.Held() && part.Hold(localFile))
                if (LocalFileRefusal)
                    if (const std::string why = LocalFileRefusal(localFile, &part.Folder()); !why.empty())
                        throw refuse(why);
            switch (part.Begin()) {
            case PartFile::Start::Made:
                break;
            case PartFile::Start::FolderMoved:
                throw moved();
            case PartFile::Start::Failed:
                throw NetError("Cannot write the local file " + localFile + ".", errLocalFile);
            }
        });
        std::vector<char> buffer(ChunkSize);
        uint64_t total = 0;
        for (;;) {
            const size_t n = data.Read(buffer.data(), buffer.size(), Wait);
            if (n == 0)
                break;
            if (!part.Write(std::string_view(buffer.data(), n))) {
                // The server's closing reply is still to come: the session is out of step.
                channel_.Close();
                throw NetError("Cannot write the local file " + localFile + ".", errLocalFile);
            }
            total += n;
            if (OnTransferProgress)
                OnTransferProgress(total);
        }
        data.Close();
        part.Settle();
        // The server's last word decides whether the file is whole.
        const ReplyReader& done = channel_.ReadReply();
        if (done.Code() / 100 != 2)
            ThrowReply(done);
        if (!part.FolderAtItsPath())
            throw moved(); // the part file goes with its handle
        if (!part.Finish())
            throw NetError("Cannot write the local file " + localFile + ".", errLocalFile);
        if (OnEndTransfer)
            OnEndTransfer();
    });
}

void FtpClient::Upload(const std::string& localFile, const std::string& remoteFile) {
    EnsureSession(true);
    UniqueFile in(std::fopen(localFile.c_str(), "rb"));
    if (!in)
        throw NetError("Cannot open the local file " + localFile + ".", errLocalFile);
    Guard([&] {
        SetType();
        TcpStream data = OpenData("STOR " + remoteFile);
        std::vector<char> buffer(ChunkSize);
        uint64_t total = 0;
        for (;;) {
            const size_t n = std::fread(buffer.data(), 1, buffer.size(), in.get());
            if (n == 0) {
                if (std::ferror(in.get())) {
                    data.Close(); // the server sees a short file; the step fails
                    channel_.Close();
                    throw NetError("Cannot read the local file " + localFile + ".", errLocalFile);
                }
                break;
            }
            data.Write(buffer.data(), n, Wait);
            total += n;
            if (OnTransferProgress)
                OnTransferProgress(total);
        }
        data.ShutdownSend();
        data.Close();
        FinishData();
    });
}

} // namespace zv::inet
