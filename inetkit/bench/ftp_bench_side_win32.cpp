// One side of the FTP benchmark: an FTP session of the kit, built as a DLL of its own, once with
// today's kit (ftp_bench_kit_win32.dll) and once with the kit as it was before downloads went
// through part files (ftp_bench_before_win32.dll). The two kits share their names, so only DLLs
// let one program (ftp_bench_win32) load both and take their transfers in turns. The DLL
// exports a few C functions; each download also counts where its time went, from the moments
// the protocol trail shows its lines.
#include <windows.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "inetkit/ftpclient.h"
#ifndef ZV_FTP_BENCH_BEFORE
#include "base/fileio.h"
#include "base/ownplaces.h"
#include "guardedwrite/partfile.h"
#include "guardedwrite/protectedplaces_win32.h"
#endif

namespace {

using Clock = std::chrono::steady_clock;

double Seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

using Print = void (*)(const char* line);

std::string Format(const char* format, auto... values) {
    char line[512];
    std::snprintf(line, sizeof line, format, values...);
    return line;
}

// Where a download's time goes: the steps between the trail lines of its commands and replies.
class Phases {
public:
    void Begin() {
        last_ = Clock::now();
        step_ = "before the first command";
    }
    void Line(int direction, const std::string& message) {
        const auto now = Clock::now();
        spent_[step_] += Seconds(now - last_);
        last_ = now;
        const std::string word = message.substr(0, message.find(' '));
        if (direction == zv::inet::trailClient)
            step_ = word + " until its reply";
        else if (word == "150" || word == "125")
            step_ = "data until the closing reply";
        else if (word == "226" || word == "250")
            step_ = "after the closing reply";
        else
            step_ = "after reply " + word;
    }
    void End() {
        spent_[step_] += Seconds(Clock::now() - last_);
        ++count_;
    }
    int Count() const { return count_; }
    void Print(::Print print, const char* label, const char* what) const {
        double total = 0;
        for (const auto& [step, s] : spent_)
            total += s;
        for (const auto& [step, s] : spent_)
            print(Format("  %s %s: %-30s %7.3f ms per file (%4.1f%%)", label, what, step.c_str(), s * 1e3 / count_,
                         100 * s / total)
                      .c_str());
    }

private:
    Clock::time_point last_;
    std::string step_;
    std::map<std::string, double> spent_;
    int count_ = 0;
};

} // namespace

struct BenchSide {
    zv::inet::FtpClient Ftp;
    Phases Steps;
    bool Tracing = false;
    std::string Error;
    // The place check's own time in the counted downloads: its first look at each, and the looks again.
    double FirstCheck = 0, LaterChecks = 0;
    int Checks = 0;
};

#define BENCH_EXPORT extern "C" __declspec(dllexport)

// A session with the server, logged on; `folder` is the side's own, where the kit keeps the
// record of its part files as the task service keeps it beside the program.
BENCH_EXPORT BenchSide* BenchOpen(const char* host, int port, const char* folder) {
    auto side = std::make_unique<BenchSide>();
    zv::inet::FtpClient& ftp = side->Ftp;
#ifndef ZV_FTP_BENCH_BEFORE
    zv::KeepPartFileRecordIn(folder);
    // Each download judged as the task service judges it, with a task list of the service's in the
    // side's folder.
    const std::string list = std::string(folder) + "\\TASKS.ZVD";
    if (!zv::FileExists(list) && !zv::WriteFileReplacing(list, "[bench]\r\n"))
        return nullptr;
    zv::KeepServiceTaskFile(list);
#else
    (void)folder;
#endif
    BenchSide* s = side.get();
#ifndef ZV_FTP_BENCH_BEFORE
    ftp.LocalFileRefusal = [s](const std::string& local, const zv::HeldFolder* held) {
        const auto t = Clock::now();
        std::string why = zv::OwnFileDownloadRefusal("", local, held);
        if (s->Tracing)
            (s->Checks++ == 0 ? s->FirstCheck : s->LaterChecks) += Seconds(Clock::now() - t);
        return why;
    };
#endif
    ftp.RemoteHost = host;
    ftp.RemotePort = static_cast<uint16_t>(port);
    ftp.User = "zv";
    ftp.Password = "secret";
    ftp.Passive = true;
    ftp.Mode = zv::inet::TransferMode::Binary;
    ftp.OnPITrail = [s](int direction, const std::string& message) {
        if (s->Tracing)
            s->Steps.Line(direction, message);
    };
    try {
        ftp.Logon();
    } catch (const zv::inet::NetError& e) {
        std::fprintf(stderr, "FTP logon failed: %s (%d)\n", e.what(), e.Code);
        return nullptr;
    }
    return side.release();
}

BENCH_EXPORT void BenchClose(BenchSide* side) {
    std::unique_ptr<BenchSide> owned(side);
    try {
        owned->Ftp.Logoff();
    } catch (const zv::inet::NetError&) {
    }
}

BENCH_EXPORT const char* BenchError(BenchSide* side) { return side->Error.c_str(); }

// 1 when the file came; its steps count into the phases.
BENCH_EXPORT int BenchDownload(BenchSide* side, const char* remote, const char* local, int counted) {
    side->Tracing = counted != 0;
    side->Checks = 0;
    if (counted)
        side->Steps.Begin();
    try {
        side->Ftp.Download(remote, local);
    } catch (const zv::inet::NetError& e) {
        side->Error = Format("%s (%d)", e.what(), e.Code);
        side->Tracing = false;
        return 0;
    }
    if (counted)
        side->Steps.End();
    side->Tracing = false;
    return 1;
}

BENCH_EXPORT int BenchUpload(BenchSide* side, const char* local, const char* remote) {
    try {
        side->Ftp.Upload(local, remote);
    } catch (const zv::inet::NetError& e) {
        side->Error = Format("%s (%d)", e.what(), e.Code);
        return 0;
    }
    return 1;
}

// Prints where the counted downloads' time went since the last call, and starts counting anew.
BENCH_EXPORT void BenchPhases(BenchSide* side, const char* label, const char* what, Print print) {
    side->Steps.Print(print, label, what);
    if (const int files = side->Steps.Count(); files > 0 && side->FirstCheck + side->LaterChecks > 0)
        print(Format("  %s %s: the place check, its first look %.3f ms per file, its looks again %.3f ms per file", label,
                     what, side->FirstCheck * 1e3 / files, side->LaterChecks * 1e3 / files)
                  .c_str());
    side->Steps = Phases();
    side->FirstCheck = side->LaterChecks = 0;
}

#ifndef ZV_FTP_BENCH_BEFORE
namespace {
double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}
} // namespace

// The local steps a download takes before its first command, each timed alone over `rounds`
// part files in a folder of their own beside a record of their own: the record's line, the
// file's creation, its identity's two halves (the file's number, and its volume's, which a part
// file takes once per folder for a few seconds, while the download's first commands go out) and
// the identity's line; then, not before the first command, the file dropped and struck out. The
// figures are medians per file.
BENCH_EXPORT void BenchLocalSteps(const char* label, const char* folderName, int rounds, Print print) {
    const std::string folder = folderName;
    CreateDirectoryA(folder.c_str(), nullptr);
    zv::HeldFile record = zv::HeldFile::CreateNew(folder + "\\~zvbench.zvparts");
    std::vector<double> line, made, index, volume, idLine, dropped;
    for (int i = 0; i < rounds; ++i) {
        const std::string path = zv::PartFilePath(folder + "\\" + std::to_string(i) + ".bin", zv::NewFileTag());
        auto t = Clock::now();
        const auto lap = [&](std::vector<double>& into) {
            const auto now = Clock::now();
            into.push_back(Seconds(now - t) * 1e3);
            t = now;
        };
        (void)record.Append("+ " + path + "\n");
        lap(line);
        zv::StagedFile file = zv::StagedFile::Create(path);
        lap(made);
        const auto number = file.Index();
        lap(index);
        const auto serial = file.Volume();
        lap(volume);
        (void)record.Append("= " + std::to_string(serial.value_or(0)) + ":" + std::to_string(number.value_or(0)) +
                            " " + path + "\n");
        lap(idLine);
        file.Drop();
        (void)record.Append("- " + path + "\n");
        lap(dropped);
    }
    record.Remove();
    print(Format("  %s local steps, median ms per file: record line %.3f, creation %.3f, identity: the file's number "
                 "%.3f, its volume's %.3f (asked once per folder every 5 s, beside the first commands), the identity's "
                 "line %.3f; after the download: drop and strike %.3f",
                 label, Median(line), Median(made), Median(index), Median(volume), Median(idLine), Median(dropped))
              .c_str());
}
#endif
