// FTP transfer times of the kit under Wine, over loopback against the server that run-ftp-bench
// started (its port in ZV_TEST_FTP_PORT), with the files run-ftp-bench made in the work folder:
// - "small": a 4 KB file downloaded 200 times, each to a target of its own ("new") and each over
//   the one target ("replace"), with where the time of each download goes, from the moments the
//   protocol trail shows its lines;
// - "large": a 50 MB file uploaded five times and downloaded five times to new targets and five
//   times over one (the median counts).
// One line per measure: "<label> <what> <bytes> <seconds> <MB/s> <ms per file>", then the
// shares of a small download. The same source is built against the kit as it was before
// downloads went through part files (ftp_bench_before_win32), so the two compare in one run.
#include <windows.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "inetkit/ftpclient.h"
#ifndef ZV_FTP_BENCH_BEFORE
#include "base/fileio.h"
#include "inetkit/partfile.h"
#endif

namespace {

using Clock = std::chrono::steady_clock;

double Seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

double FileBytes(const std::string& path) {
    WIN32_FILE_ATTRIBUTE_DATA data{};
    GetFileAttributesExA(path.c_str(), GetFileExInfoStandard, &data);
    return static_cast<double>((static_cast<uint64_t>(data.nFileSizeHigh) << 32) | data.nFileSizeLow);
}

double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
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
    void Print(const char* label, const char* what) const {
        double total = 0;
        for (const auto& [step, s] : spent_)
            total += s;
        for (const auto& [step, s] : spent_)
            std::printf("  %s %s: %-30s %7.3f ms per file (%4.1f%%)\n", label, what, step.c_str(), s * 1e3 / count_,
                        100 * s / total);
    }

private:
    Clock::time_point last_;
    std::string step_;
    std::map<std::string, double> spent_;
    int count_ = 0;
};

#ifndef ZV_FTP_BENCH_BEFORE
// The local steps a download takes before its first command, each timed alone over `rounds`
// part files in a folder of their own beside a record of their own: the record's line, the
// file's creation, its identity's two halves (the file's number, and its volume's, which a part
// file takes once per folder for a few seconds) and the identity's line; then, not before the
// first command, the file dropped and struck out. The figures are medians per file.
void PrintLocalSteps(const char* label, const std::string& folder, int rounds) {
    CreateDirectoryA(folder.c_str(), nullptr);
    zv::HeldFile record = zv::HeldFile::CreateNew(folder + "\\~zvbench.zvparts");
    std::vector<double> line, made, index, volume, idLine, dropped;
    for (int i = 0; i < rounds; ++i) {
        const std::string path = zv::inet::PartFilePath(folder + "\\" + std::to_string(i) + ".bin", zv::NewFileTag());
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
    std::printf("  %s local steps, median ms per file: record line %.3f, creation %.3f, identity: the file's number "
                "%.3f, its volume's %.3f (asked once per folder every 5 s), the identity's line %.3f; after the "
                "download: drop and strike %.3f\n",
                label, Median(line), Median(made), Median(index), Median(volume), Median(idLine), Median(dropped));
}
#endif

} // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: ftp_bench_win32 <label> <work folder>\n");
        return 2;
    }
    const char* port = std::getenv("ZV_TEST_FTP_PORT");
    if (!port) {
        std::fprintf(stderr, "ZV_TEST_FTP_PORT is not set\n");
        return 2;
    }
    const std::string label = argv[1];
    const std::string work = std::string(argv[2]) + "\\";
    const std::string mine = work + label;
    CreateDirectoryA(mine.c_str(), nullptr);
#ifndef ZV_FTP_BENCH_BEFORE
    // As the task service keeps it: every part file written into a record beside the program.
    zv::inet::KeepPartFileRecordIn(mine + "\\");
#endif
    constexpr int SmallFiles = 200;
    Phases phases;
    bool tracing = false;
    zv::inet::FtpClient ftp;
    ftp.RemoteHost = "127.0.0.1";
    ftp.RemotePort = static_cast<uint16_t>(std::atoi(port));
    ftp.User = "zv";
    ftp.Password = "secret";
    ftp.Passive = true;
    ftp.Mode = zv::inet::TransferMode::Binary;
    ftp.OnPITrail = [&](int direction, const std::string& message) {
        if (tracing)
            phases.Line(direction, message);
    };
    try {
        ftp.Logon();
        // The small file is on the server already (ftplib put it there); each side downloads it.
        const double small = FileBytes(work + "small.bin");
        auto smallRound = [&](const char* what, auto&& target) {
            phases = Phases();
            std::vector<double> times;
            for (int i = 0; i < SmallFiles; ++i) {
                const auto start = Clock::now();
                tracing = true;
                phases.Begin();
                ftp.Download("small.bin", target(i));
                phases.End();
                tracing = false;
                times.push_back(Seconds(Clock::now() - start));
            }
            const double s = Median(times);
            std::printf("%s small-%s %.0f %.6f %.2f %.3f\n", label.c_str(), what, small, s, small / s / 1e6, s * 1e3);
            phases.Print(label.c_str(), what);
        };
        CreateDirectoryA((mine + "\\new").c_str(), nullptr);
        smallRound("new", [&](int i) { return mine + "\\new\\" + std::to_string(i) + ".bin"; });
        smallRound("replace", [&](int) { return mine + "\\replaced.bin"; });
#ifndef ZV_FTP_BENCH_BEFORE
        PrintLocalSteps(label.c_str(), mine + "\\steps", SmallFiles);
#endif

        const double large = FileBytes(work + "bench.bin");
        auto timed = [&](const char* what, auto&& work) {
            std::vector<double> times;
            for (int round = 0; round < 5; ++round) {
                const auto start = Clock::now();
                work();
                times.push_back(Seconds(Clock::now() - start));
            }
            const double s = Median(times);
            std::printf("%s large-%s %.0f %.3f %.1f %.3f\n", label.c_str(), what, large, s, large / s / 1e6, s * 1e3);
        };
        const std::string remote = "bench-" + label + ".bin";
        timed("upload", [&] { ftp.Upload(work + "bench.bin", remote); });
        int round = 0;
        timed("download-new", [&] { ftp.Download(remote, mine + "\\copy-" + std::to_string(round++) + ".bin"); });
        timed("download-replace", [&] { ftp.Download(remote, mine + "\\copy-0.bin"); });
        ftp.Logoff();
    } catch (const zv::inet::NetError& e) {
        std::fprintf(stderr, "FTP failed: %s (%d)\n", e.what(), e.Code);
        return 1;
    }
    return 0;
}
