#include "service/filewriter_win32.h"

#include <windows.h>

#include <atomic>
#include <memory>

#include "base/handles_win32.h"

namespace zv {
namespace {

class BackgroundWriter {
public:
    BackgroundWriter()
        : wake_(CreateEventA(nullptr, FALSE, FALSE, nullptr)), done_(CreateEventA(nullptr, FALSE, FALSE, nullptr)),
          owner_(GetCurrentThreadId()) {
        // Made once: under Wine a new thread costs milliseconds.
        if (wake_ && done_)
            thread_.reset(CreateThread(nullptr, 0, &BackgroundWriter::Main, this, 0, nullptr));
    }
    ~BackgroundWriter() {
        if (thread_) {
            stop_ = true;
            SetEvent(wake_.get());
            WaitForSingleObject(thread_.get(), INFINITE);
        }
    }
    BackgroundWriter(const BackgroundWriter&) = delete;
    BackgroundWriter& operator=(const BackgroundWriter&) = delete;

    bool Run(const std::function<bool()>& write) {
        if (!thread_ || busy_ || GetCurrentThreadId() != owner_)
            return write();
        busy_ = true;
        job_ = &write;
        SetEvent(wake_.get());
        HANDLE done = done_.get();
        for (;;) {
            const DWORD woke = MsgWaitForMultipleObjects(1, &done, FALSE, INFINITE, QS_SENDMESSAGE);
            if (woke == WAIT_OBJECT_0)
                break;
            if (woke != WAIT_OBJECT_0 + 1) {
                WaitForSingleObject(done, INFINITE);
                break;
            }
            // Delivers the messages sent to this thread; posted ones stay queued.
            MSG msg;
            PeekMessageA(&msg, nullptr, 0, 0, PM_NOREMOVE | PM_QS_SENDMESSAGE);
        }
        job_ = nullptr;
        busy_ = false;
        return result_;
    }

private:
    static DWORD WINAPI Main(void* param) {
        auto* self = static_cast<BackgroundWriter*>(param);
        for (;;) {
            WaitForSingleObject(self->wake_.get(), INFINITE);
            if (self->stop_)
                return 0;
            bool ok = false;
            try {
                ok = (*self->job_)();
            } catch (...) {
                ok = false;
            }
            self->result_ = ok;
            SetEvent(self->done_.get());
        }
    }

    UniqueHandle wake_, done_, thread_;
    const DWORD owner_;
    const std::function<bool()>* job_ = nullptr;
    bool result_ = false;
    bool busy_ = false;
    std::atomic<bool> stop_{false};
};

} // namespace

FileWriteRunner MakeBackgroundFileWriter() {
    auto writer = std::make_shared<BackgroundWriter>();
    return [writer](const std::function<bool()>& write) { return writer->Run(write); };
}

} // namespace zv
