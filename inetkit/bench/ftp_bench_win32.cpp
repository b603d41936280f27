// FTP transfer times of the kit under Wine, beside the kit as it was before downloads went
// through part files, in one program and in turns, over loopback against the server that
// run-ftp-bench started (its port in ZV_TEST_FTP_PORT), with the files run-ftp-bench made in the
// work folder. Each kit is a DLL of its own (ftp_bench_side_win32.cpp) with a session of its own.
//
// A small file's time is mostly the server's and the machine's, so on a shared machine two
// series taken one after the other differ by more than the kits do. Here every small download of
// one kit is paired with one of the other, taken right after it, the two taking turns at going
// first; the pairs come in rounds, and each round gives the ratio of its medians. The figures:
// - "small": a 4 KB file, to a target of its own in one folder ("new"), over one target
//   ("replace"), and each to a new folder of its own ("folder": a folder's first download, as a
//   task's single download is), 9 rounds of 40 pairs each;
// - "large": a 50 MB file uploaded, downloaded to new targets and over one, 5 pairs each.
// Lines: "<label> <what> <bytes> <seconds> <MB/s> <ms per file>" (the median per side), then
// where a small download's time went, and a summary: the ratio of today's kit to the old one's
// per round (median, least and most) and per pair (median and the middle half).
#include <windows.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "base/handles_win32.h"

namespace {

using Clock = std::chrono::steady_clock;

using Print = void (*)(const char* line);
void PrintLine(const char* line) {
    std::printf("%s\n", line);
    std::fflush(stdout);
}

// The exports of a side's DLL.
struct Side {
    std::string Label;
    zv::UniqueModule Module;
    void* Session = nullptr;
    void* (*Open)(const char* host, int port, const char* folder) = nullptr;
    void (*Close)(void* side) = nullptr;
    const char* (*Error)(void* side) = nullptr;
    int (*Download)(void* side, const char* remote, const char* local, int counted) = nullptr;
    int (*Upload)(void* side, const char* local, const char* remote) = nullptr;
    void (*Phases)(void* side, const char* label, const char* what, Print print) = nullptr;
    void (*LocalSteps)(const char* label, const char* folder, int rounds, Print print) = nullptr;

    std::string Folder(const std::string& work) const { return work + Label; }
};

template <typename F> void Take(HMODULE module, const char* name, F& into) {
    into = reinterpret_cast<F>(reinterpret_cast<void*>(GetProcAddress(module, name)));
}

// The side's DLL beside this program; false when it was not built.
bool Load(Side& side, const std::string& dll) {
    char me[MAX_PATH] = {};
    GetModuleFileNameA(nullptr, me, MAX_PATH);
    std::string path = me;
    path = path.substr(0, path.find_last_of('\\') + 1) + dll;
    side.Module.reset(LoadLibraryA(path.c_str()));
    if (!side.Module)
        return false;
    const HMODULE m = side.Module.get();
    Take(m, "BenchOpen", side.Open);
    Take(m, "BenchClose", side.Close);
    Take(m, "BenchError", side.Error);
    Take(m, "BenchDownload", side.Download);
    Take(m, "BenchUpload", side.Upload);
    Take(m, "BenchPhases", side.Phases);
    Take(m, "BenchLocalSteps", side.LocalSteps); // today's kit only
    if (!side.Open || !side.Close || !side.Error || !side.Download || !side.Upload || !side.Phases)
        throw std::runtime_error(dll + " lacks an export");
    return true;
}

std::string Format(const char* format, auto... values) {
    char line[512];
    std::snprintf(line, sizeof line, format, values...);
    return line;
}

double FileBytes(const std::string& path) {
    WIN32_FILE_ATTRIBUTE_DATA data{};
    GetFileAttributesExA(path.c_str(), GetFileExInfoStandard, &data);
    return static_cast<double>((static_cast<uint64_t>(data.nFileSizeHigh) << 32) | data.nFileSizeLow);
}

// The value below which the given share of the values lie.
double Quantile(std::vector<double> v, double share) {
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    return v[std::min(v.size() - 1, static_cast<size_t>(share * static_cast<double>(v.size())))];
}
double Median(const std::vector<double>& v) { return Quantile(v, 0.5); }

// One timed step of a side; throws with the side's reason when it failed.
double Timed(Side& side, const std::function<int()>& step) {
    const auto start = Clock::now();
    const int ok = step();
    const double ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
    if (!ok)
        throw std::runtime_error(side.Label + ": " + side.Error(side.Session));
    return ms;
}

// The times of one measure, per side and per round, in ms.
struct Series {
    std::vector<std::vector<double>> All;                 // per side
    std::vector<std::vector<std::vector<double>>> Rounds; // per side, per round
};

// `rounds` rounds of `pairs` pairs, the sides taking turns at going first; `step` does one
// side's transfer number i of round r.
Series InTurns(std::vector<Side>& sides, int rounds, int pairs,
               const std::function<int(Side&, int r, int i)>& step,
               const std::function<void(int r)>& beforeRound = nullptr) {
    Series s;
    s.All.resize(sides.size());
    s.Rounds.assign(sides.size(), std::vector<std::vector<double>>(rounds));
    for (int r = 0; r < rounds; ++r) {
        if (beforeRound)
            beforeRound(r);
        for (int i = 0; i < pairs; ++i)
            for (size_t k = 0; k < sides.size(); ++k) {
                const size_t who = (k + static_cast<size_t>(r + i)) % sides.size();
                const double ms = Timed(sides[who], [&] { return step(sides[who], r, i); });
                s.All[who].push_back(ms);
                s.Rounds[who][r].push_back(ms);
            }
    }
    return s;
}

void PrintMedians(const std::vector<Side>& sides, const Series& s, const char* what, double bytes) {
    for (size_t k = 0; k < sides.size(); ++k) {
        const double ms = Median(s.All[k]);
        std::printf("%s %s %.0f %.6f %.2f %.3f\n", sides[k].Label.c_str(), what, bytes, ms / 1e3,
                    bytes / ms / 1e3, ms);
    }
}

// Today's kit (side 0) against the old one (side 1): per round the ratio of the medians, per
// pair the ratio of its two times.
std::string RatioSummary(const Series& s) {
    if (s.All.size() < 2)
        return "";
    std::vector<double> perRound, perPair;
    for (size_t r = 0; r < s.Rounds[0].size(); ++r)
        perRound.push_back(Median(s.Rounds[0][r]) / Median(s.Rounds[1][r]));
    for (size_t i = 0; i < s.All[0].size(); ++i)
        perPair.push_back(s.All[0][i] / s.All[1][i]);
    return Format("kit/before per round %.2f (%.2f-%.2f over %zu rounds), per pair %.2f (middle half %.2f-%.2f)",
                  Median(perRound), *std::min_element(perRound.begin(), perRound.end()),
                  *std::max_element(perRound.begin(), perRound.end()), perRound.size(), Median(perPair),
                  Quantile(perPair, 0.25), Quantile(perPair, 0.75));
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: ftp_bench_win32 <work folder>\n");
        return 2;
    }
    const char* port = std::getenv("ZV_TEST_FTP_PORT");
    if (!port) {
        std::fprintf(stderr, "ZV_TEST_FTP_PORT is not set\n");
        return 2;
    }
    const std::string work = std::string(argv[1]) + "\\";
    try {
        std::vector<Side> sides(1);
        sides[0].Label = "kit";
        if (!Load(sides[0], "ftp_bench_kit_win32.dll"))
            throw std::runtime_error("ftp_bench_kit_win32.dll is not built");
        Side before;
        before.Label = "before";
        if (Load(before, "ftp_bench_before_win32.dll"))
            sides.push_back(std::move(before));
        else
            std::printf("The old kit is not built: today's kit alone.\n");
        for (Side& side : sides) {
            CreateDirectoryA(side.Folder(work).c_str(), nullptr);
            for (const char* sub : {"\\new", "\\folders", "\\warm"})
                CreateDirectoryA((side.Folder(work) + sub).c_str(), nullptr);
            side.Session = side.Open("127.0.0.1", std::atoi(port), (side.Folder(work) + "\\").c_str());
            if (!side.Session)
                throw std::runtime_error(side.Label + ": no session");
        }
        // Each side's first transfers warm its code and the server's session up.
        for (Side& side : sides)
            for (int i = 0; i < 5; ++i)
                Timed(side, [&] {
                    return side.Download(side.Session, "small.bin",
                                         (side.Folder(work) + "\\warm\\" + std::to_string(i) + ".bin").c_str(), 0);
                });

        constexpr int Rounds = 9, Pairs = 40;
        const double small = FileBytes(work + "small.bin");
        std::vector<std::string> summary;
        const auto smallMeasure = [&](const char* what, auto target,
                                      const std::function<void(int r)>& beforeRound = nullptr) {
            const Series s = InTurns(
                sides, Rounds, Pairs,
                [&](Side& side, int r, int i) {
                    return side.Download(side.Session, "small.bin", target(side, r, i).c_str(), 1);
                },
                beforeRound);
            PrintMedians(sides, s, (std::string("small-") + what).c_str(), small);
            for (Side& side : sides)
                side.Phases(side.Session, side.Label.c_str(), what, PrintLine);
            std::string line = Format("%-14s ms per file: kit %.2f", ("small-" + std::string(what)).c_str(),
                                      Median(s.All[0]));
            if (sides.size() > 1)
                line += Format(", before %.2f; ", Median(s.All[1])) + RatioSummary(s);
            summary.push_back(line);
        };
        const auto id = [](int r, int i) { return std::to_string(r) + "-" + std::to_string(i); };
        smallMeasure("new", [&](const Side& side, int r, int i) {
            return side.Folder(work) + "\\new\\" + id(r, i) + ".bin";
        });
        smallMeasure("replace", [&](const Side& side, int, int) { return side.Folder(work) + "\\replaced.bin"; });
        smallMeasure(
            "folder",
            [&](const Side& side, int r, int i) { return side.Folder(work) + "\\folders\\" + id(r, i) + "\\small.bin"; },
            [&](int r) {
                for (const Side& side : sides)
                    for (int i = 0; i < Pairs; ++i)
                        CreateDirectoryA((side.Folder(work) + "\\folders\\" + id(r, i)).c_str(), nullptr);
            });
        if (sides[0].LocalSteps)
            sides[0].LocalSteps("kit", (sides[0].Folder(work) + "\\steps").c_str(), 200, PrintLine);

        const double large = FileBytes(work + "bench.bin");
        const auto largeMeasure = [&](const char* what, const std::function<int(Side&, int)>& step) {
            const Series s = InTurns(sides, 1, 5, [&](Side& side, int, int i) { return step(side, i); });
            PrintMedians(sides, s, (std::string("large-") + what).c_str(), large);
        };
        largeMeasure("upload", [&](Side& side, int) {
            return side.Upload(side.Session, (work + "bench.bin").c_str(), ("bench-" + side.Label + ".bin").c_str());
        });
        largeMeasure("download-new", [&](Side& side, int i) {
            return side.Download(side.Session, ("bench-" + side.Label + ".bin").c_str(),
                                 (side.Folder(work) + "\\copy-" + std::to_string(i) + ".bin").c_str(), 0);
        });
        largeMeasure("download-replace", [&](Side& side, int) {
            return side.Download(side.Session, ("bench-" + side.Label + ".bin").c_str(),
                                 (side.Folder(work) + "\\copy-0.bin").c_str(), 0);
        });
        for (Side& side : sides)
            side.Close(std::exchange(side.Session, nullptr));
        std::printf("\n");
        for (const std::string& line : summary)
            std::printf("%s\n", line.c_str());
    } catch (const std::exception& e) {
        std::fprintf(stderr, "FTP benchmark failed: %s\n", e.what());
        return 1;
    }
    return 0;
}
