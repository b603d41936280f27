// The portable build has no windows, registry or main thread to offer: a run posts nothing,
// marks nothing and runs its synchronised calls on its own thread under one lock.
#include <cstdlib>
#include <mutex>

#include "interpreter/fileops.h"
#include "interpreter/runplatform.h"
#include "taskmodel/logger.h"
#include "taskmodel/programfolder.h"

namespace zv {
namespace {

class NoRunPlatform : public RunPlatform {
public:
    bool GetEnvValue(const std::string& name, std::string& value) override {
        const char* v = std::getenv(name.c_str());
        value = v ? v : "";
        return v != nullptr;
    }
    bool GetBuiltinConstant(const std::string& upperName, std::string& value) override {
        return SystemBuiltinConstant(upperName, value);
    }
    TDateTime Now() override { return zv::Now(); }
    void Post(MainWindow, unsigned, uintptr_t, intptr_t) override {}
    void PostText(MainWindow, unsigned, const std::string&) override {}
    void PostTwoTexts(MainWindow, unsigned, const std::string&, const std::string&) override {}
    void MarkTaskRunning(const std::string&) override {}
    void ClearTaskRunning(const std::string&) override {}
    bool ReadSpeeds(int& taskSpeed, int& sendkeysSpeed) override {
        taskSpeed = sendkeysSpeed = 0;
        return true;
    }
    void SetChangeFlag(int, bool) override {}
    std::optional<PowerStatus> GetPowerStatus() override { return std::nullopt; }
    void SignalEvent(void*) override {}
    void Synchronize(const std::function<void()>& fn) override {
        std::lock_guard<std::recursive_mutex> hold(lock_);
        fn();
    }
    void ServeMainThread() override {}
    std::unique_ptr<MainThreadTimer> StartTimer(unsigned, std::function<void()>) override { return nullptr; }
    std::string ProgramDir() override { return GetProgramFolder(); }
    std::string ErrorText(uint32_t code) override { return "System error " + std::to_string(code) + "."; }
    void LogEvent(TZVLogger* logger, const std::string& line, int level) override {
        if (logger)
            logger->LogEvent(line, level);
    }

private:
    std::recursive_mutex lock_;
};

} // namespace

RunPlatform& DefaultRunPlatform() {
    static NoRunPlatform platform;
    return platform;
}

FileSystemApi* DefaultFileSystem() { return nullptr; }

} // namespace zv
