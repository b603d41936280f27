// Any text as a script: it compiles or fails with a syntax error, runs or fails with a run-time
// error, and never crashes or hangs (endless scripts are stopped through the running flag).
// File statements run inside a scratch folder of their own, with a cap on what they write.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <system_error>
#include <unistd.h>

#include "basic/engine.h"

namespace {

// The folder of this fuzzing process, removed when it ends.
struct Scratch {
    std::filesystem::path Folder;
    Scratch() {
        Folder = std::filesystem::temp_directory_path() / ("zv_basic_fuzz_" + std::to_string(::getpid()));
        std::filesystem::create_directories(Folder);
    }
    ~Scratch() {
        std::error_code ec;
        std::filesystem::remove_all(Folder, ec);
    }
};
Scratch scratch;

const std::filesystem::path& ScratchFolder() { return scratch.Folder; }

class ScratchHost : public zv::basic::BasicHost {
public:
    std::string CurrentFolder() override { return ScratchFolder().string(); }
    // Scripts here reach no objects or programs: only the engine itself is under test.
    zv::basic::ObjectRef CreateObject(const std::string&) override { return nullptr; }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 64 * 1024) return 0;
    ScratchHost host;
    zv::basic::BasicEngine engine(&host);
    engine.FileRoot = ScratchFolder().string();
    engine.FileWriteLimit = 1 << 20;
    engine.DoEventsPeriod = std::chrono::milliseconds(0);
    int polls = 0;
    engine.OnDoEvents = [&] {
        if (++polls > 20) engine.SetRun(false);
    };
    engine.MaxCallDepth = 200;
    engine.RunThis(std::string(reinterpret_cast<const char*>(data), size));
    const auto& e = engine.LastError();
    if (e.Number != 0 && e.Text.empty()) __builtin_trap();
    // Each input starts from an empty folder.
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(ScratchFolder(), ec))
        std::filesystem::remove_all(entry.path(), ec);
    return 0;
}
