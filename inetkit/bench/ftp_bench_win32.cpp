// FTP transfer rate of the kit under Wine: one file uploaded and downloaded over loopback
// against the server that run-ftp-bench started (its port in ZV_TEST_FTP_PORT). Prints one
// line per direction: "kit upload <bytes> <seconds> <MB/s>".
#include <windows.h>

#include <algorithm>
#include <chrono>
#include <iterator>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "inetkit/ftpclient.h"

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: ftp_bench_win32 <local file> <local copy>\n");
        return 2;
    }
    const char* port = std::getenv("ZV_TEST_FTP_PORT");
    if (!port) {
        std::fprintf(stderr, "ZV_TEST_FTP_PORT is not set\n");
        return 2;
    }
    zv::inet::FtpClient ftp;
    ftp.RemoteHost = "127.0.0.1";
    ftp.RemotePort = static_cast<uint16_t>(std::atoi(port));
    ftp.User = "zv";
    ftp.Password = "secret";
    ftp.Passive = true;
    ftp.Mode = zv::inet::TransferMode::Binary;
    try {
        ftp.Logon();
        WIN32_FILE_ATTRIBUTE_DATA data{};
        GetFileAttributesExA(argv[1], GetFileExInfoStandard, &data);
        const double bytes = static_cast<double>((static_cast<uint64_t>(data.nFileSizeHigh) << 32) | data.nFileSizeLow);
        // The median of five rounds: one transfer of 50 MB over loopback takes well under a
        // second, so a single one says more about the machine's other work than about the kit.
        auto timed = [&](const char* what, auto&& work) {
            double times[5];
            for (double& t : times) {
                const auto start = std::chrono::steady_clock::now();
                work();
                t = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
            }
            std::sort(std::begin(times), std::end(times));
            const double s = times[2];
            std::printf("kit %s %.0f %.3f %.1f\n", what, bytes, s, bytes / s / 1e6);
        };
        timed("upload", [&] { ftp.Upload(argv[1], "bench-kit.bin"); });
        timed("download", [&] { ftp.Download("bench-kit.bin", argv[2]); });
        ftp.Logoff();
    } catch (const zv::inet::NetError& e) {
        std::fprintf(stderr, "FTP failed: %s (%d)\n", e.what(), e.Code);
        return 1;
    }
    return 0;
}
