/*
 * Runs jobs on one worker thread that is made on first use. Post queues a job under the lock and
 * signals the wake event. The thread's loop drains the queue in order, dispatches its windows'
 * messages, then sleeps until the wake event or new input. Call posts a job and makes the owning
 * thread wait on the done event, answering only sent messages meanwhile. The destructor sets the
 * stop flag, wakes the loop and waits for the thread, which returns only once the queue is empty.
 */
#include "service/servicethread_win32.h"

namespace zv {

// Both events auto-reset and start unsignalled. owner_ records the creating thread, the only one
// on which Call hands jobs over.
TServiceThread::TServiceThread()
    : wake_(CreateEventA(nullptr, FALSE, FALSE, nullptr)), done_(CreateEventA(nullptr, FALSE, FALSE, nullptr)),
      owner_(GetCurrentThreadId()) {}

bool TServiceThread::Start() {
    std::lock_guard<std::mutex> hold(lock_);
    // Made once: under Wine a new thread costs milliseconds.
    if (!tried_) {
        tried_ = true;
        // A failed event or thread is never retried: from then on every job runs on its caller.
        if (wake_ && done_)
            thread_.reset(CreateThread(nullptr, 0, &TServiceThread::Main, this, 0, nullptr));
    }
    return static_cast<bool>(thread_);
}

bool TServiceThread::Started() {
    std::lock_guard<std::mutex> hold(lock_);
    return static_cast<bool>(thread_);
}

TServiceThread::~TServiceThread() {
    // A thread that was never made leaves nothing to stop.
    if (!Started())
        return;
    {
        std::lock_guard<std::mutex> hold(lock_);
        // Jobs queued before the stop still run, because the loop checks stop_ only when the queue
        // is empty.
        stop_ = true;
    }
    SetEvent(wake_.get());
    WaitForSingleObject(thread_.get(), INFINITE);
}

bool TServiceThread::Call(const std::function<bool()>& job) {
    auto guarded = [&job] {
        try {
            return job();
        } catch (...) {
            return false;
        }
    };
    // calling_ catches a Call made while the owner already waits, such as from a sent message it
    // is answering. Handing that job over would mean waiting twice on the one done event.
    if (calling_ || GetCurrentThreadId() != owner_ || !Start())
        return guarded();
    calling_ = true;
    bool result = false;
    // result is captured by reference, which holds because this frame waits until done_ is set.
    Post([&] {
        result = guarded();
        SetEvent(done_.get());
    });
    HANDLE done = done_.get();
    for (;;) {
        // WAIT_OBJECT_0 + 1 means a message was sent to this thread. Any other answer, such as a
        // failure, falls back to a plain wait without messages.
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
    calling_ = false;
    return result;
}

void TServiceThread::Post(std::function<void()> job) {
    if (!Start()) {
        try {
            job();
        } catch (...) {
        }
        return;
    }
    {
        std::lock_guard<std::mutex> hold(lock_);
        queue_.push_back(std::move(job));
    }
    SetEvent(wake_.get());
}

DWORD WINAPI TServiceThread::Main(void* param) {
    static_cast<TServiceThread*>(param)->Loop();
    return 0;
}

void TServiceThread::Loop() {
    HANDLE wake = wake_.get();
    for (;;) {
        // Jobs first, in order; then the messages of the thread's windows.
        for (;;) {
            std::function<void()> job;
            {
                std::lock_guard<std::mutex> hold(lock_);
                if (queue_.empty()) {
                    if (stop_)
                        return;
                    break;
                }
                job = std::move(queue_.front());
                queue_.pop_front();
            }
            try {
                job();
            } catch (...) {
            }
        }
        MSG msg;
        while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&msg);
            DispatchMessageA(&msg);
        }
        // The wake event auto-resets, so a Post made during the job loop leaves it set and this
        // wait returns at once. No job is left waiting.
        MsgWaitForMultipleObjects(1, &wake, FALSE, INFINITE, QS_ALLINPUT);
    }
}

} // namespace zv
