// SEND against one plain SendInput call: the same characters typed into the recorder window
// in another process, timed from the start of typing until the recorder has taken the last
// character, and checked character by character. Run by hand under Wine:
//   sendkeys_bench_win32.exe [work folder]
#include <windows.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "forms/application_win32.h"
#include "interpreter/interpreter.h"
#include "testsupport/input_win32.h"
#include "testsupport/pump_win32.h"
#include "testsupport/recorderclient_win32.h"

using namespace std::chrono;
using zv::testing::KeyInput;
using zv::testing::TestRecorder;

namespace {

// Letters of both cases, digits and blanks, so that about a third of the keys need Shift.
std::string Text(size_t n) {
    const std::string alphabet = "abcdefghijKLMNOPQRSTuvwxyz 0123456789ABCDEfghij";
    std::string text;
    for (size_t i = 0; i < n; ++i)
        text += alphabet[(i * 7 + i / 3) % alphabet.size()];
    return text;
}

// The characters the recorder took, in order.
std::string Received(const TestRecorder& recorder) {
    std::string got;
    for (const auto& line : recorder.Lines())
        if (line.rfind("CHAR ", 0) == 0)
            got += static_cast<char>(std::stoi(line.substr(5)));
    return got;
}

double WaitForAll(const TestRecorder& recorder, size_t count, steady_clock::time_point start, std::string& got) {
    (void)zv::testing::WaitUntilTrue(
        [&] {
            got = Received(recorder);
            return got.size() >= count;
        },
        duration_cast<milliseconds>(start + seconds(120) - steady_clock::now()));
    return duration<double>(steady_clock::now() - start).count();
}

void PlainSendInput(const std::string& text) {
    std::vector<INPUT> inputs;
    auto key = [&](WORD vk, bool up) { inputs.push_back(KeyInput(vk, up)); };
    for (char c : text) {
        const SHORT code = VkKeyScanA(c);
        const bool shift = (code >> 8) & 1;
        if (shift)
            key(VK_SHIFT, false);
        key(static_cast<WORD>(code & 0xFF), false);
        key(static_cast<WORD>(code & 0xFF), true);
        if (shift)
            key(VK_SHIFT, true);
    }
    SendInput(static_cast<UINT>(inputs.size()), inputs.data(), sizeof(INPUT));
}

} // namespace

int main(int argc, char** argv) {
    zv::forms::Application(); // SEND reads the keyboard layout through the main thread
    const std::string folder = argc > 1 ? argv[1] : ".";
    std::printf("%-8s %-10s %12s %14s %s\n", "chars", "method", "seconds", "chars/second", "check");
    for (size_t n : {size_t(1000), size_t(5000)}) {
        const std::string text = Text(n);
        for (const char* method : {"SEND", "SendInput"}) {
            TestRecorder recorder(folder + "\\sendkeys_bench.log", "ZV Bench Target");
            if (!recorder.Started() || !recorder.Activate()) {
                std::printf("the recorder window did not start\n");
                return 1;
            }
            const auto start = steady_clock::now();
            if (std::string(method) == "SEND") {
                zv::ZVTask task;
                task.Name = "Bench";
                zv::ZVTaskInterpreter run(true, task, nullptr, nullptr, false);
                run.SendkeysSpeed = 0;
                run.DispatchStep("SEND", "SEND: 0,0," + text);
            } else {
                PlainSendInput(text);
            }
            std::string got;
            const double secs = WaitForAll(recorder, n, start, got);
            std::printf("%-8zu %-10s %12.3f %14.0f %s\n", n, method, secs, n / secs,
                        got == text ? "all characters, in order" : "LOST OR REORDERED");
        }
    }
    return 0;
}
