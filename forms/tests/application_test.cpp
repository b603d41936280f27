// The application object under a real message queue: hook, synchronise, waits, timers.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "base/handles_win32.h"
#include "forms/application_win32.h"
#include "forms/form_win32.h"

using namespace zv::forms;
using zv::UniqueHandle;

namespace {

struct WorkerArgs {
    int value = 0;
    HANDLE started = nullptr;
};

DWORD WINAPI SyncWorker(LPVOID param) {
    auto* args = static_cast<WorkerArgs*>(param);
    SetEvent(args->started);
    Application().Synchronize([&] { args->value = Application().IsMainThread() ? 42 : -1; });
    return 0;
}

DWORD WINAPI ThrowingWorker(LPVOID param) {
    auto* caught = static_cast<bool*>(param);
    try {
        Application().Synchronize([] { throw std::runtime_error("from main"); });
    } catch (const std::runtime_error& e) {
        *caught = std::string(e.what()) == "from main";
    }
    return 0;
}

// A thread that posts to the main thread without a pause, holding a few hundred messages in its
// queue all along: the queue never empties, so no timer's tick comes while it lasts.
class MessageFlood {
public:
    static constexpr UINT FloodMessage = WM_APP + 0x177;
    MessageFlood() {
        previous_ = Application().SetMessageHook([this](MSG& msg) {
            if (msg.message != FloodMessage)
                return false;
            ++taken;
            return true;
        });
        const DWORD mainThread = GetCurrentThreadId();
        poster_ = std::thread([this, mainThread] {
            while (!stop_) {
                if (posted - taken < 500 && PostThreadMessageA(mainThread, FloodMessage, 0, 0))
                    ++posted;
                else
                    std::this_thread::yield();
            }
        });
        for (int i = 0; i < 5000 && taken < 300; ++i)
            Application().ProcessMessagesUntil([&] { return taken >= 300; }, 10);
    }
    ~MessageFlood() {
        stop_ = true;
        poster_.join();
        Application().ProcessMessages();
        Application().SetMessageHook(previous_);
    }
    MessageFlood(const MessageFlood&) = delete;
    MessageFlood& operator=(const MessageFlood&) = delete;
    long Backlog() const { return posted - taken; }
    std::atomic<long> posted{0}, taken{0};

private:
    std::atomic<bool> stop_{false};
    MessageHook previous_;
    std::thread poster_;
};

} // namespace

TEST(Application, SynchronizeRunsOnMainThreadWhileItWaitsForTheWorker) {
    WorkerArgs args;
    const UniqueHandle started(CreateEventA(nullptr, TRUE, FALSE, nullptr));
    args.started = started.get();
    const UniqueHandle thread(CreateThread(nullptr, 0, SyncWorker, &args, 0, nullptr));
    // Waiting on the worker without serving messages would deadlock; WaitFor serves the call.
    DWORD result = Application().WaitFor({thread.get()}, 10000);
    EXPECT_EQ(result, WAIT_OBJECT_0);
    EXPECT_EQ(args.value, 42);
}

TEST(Application, SynchronizeRethrowsInTheWorker) {
    bool caught = false;
    const UniqueHandle thread(CreateThread(nullptr, 0, ThrowingWorker, &caught, 0, nullptr));
    EXPECT_EQ(Application().WaitFor({thread.get()}, 10000), WAIT_OBJECT_0);
    EXPECT_TRUE(caught);
}

TEST(Application, HookSeesPostedMessagesAndCanSwallowThem) {
    TForm form(nullptr, {"TZVHookTestForm", "Hook test"});
    UINT seen = 0;
    bool reachedWindow = false;
    form.OnMessage = [&](UINT msg, WPARAM, LPARAM, LRESULT&) {
        if (msg == WM_USER + 10001)
            reachedWindow = true;
        return false;
    };
    MessageHook previous = Application().SetMessageHook([&](MSG& msg) {
        if (msg.message == WM_USER + 10000 || msg.message == WM_USER + 10001)
            seen = msg.message;
        return msg.message == WM_USER + 10000;
    });
    PostMessageA(form.Handle(), WM_USER + 10000, 0, 0);
    Application().ProcessMessages();
    EXPECT_EQ(seen, WM_USER + 10000u);
    PostMessageA(form.Handle(), WM_USER + 10001, 0, 0);
    Application().ProcessMessages();
    EXPECT_EQ(seen, WM_USER + 10001u);
    EXPECT_TRUE(reachedWindow);
    Application().SetMessageHook(previous);
}

TEST(Application, QueuedCallsRunLaterOnTheMainThreadInOrder) {
    std::vector<int> order;
    Application().Queue([&] { order.push_back(Application().IsMainThread() ? 1 : -1); });
    Application().Queue([&] { throw std::runtime_error("reported, not lost"); });
    Application().Queue([&] { order.push_back(2); });
    EXPECT_TRUE(order.empty()) << "nothing runs before the loop turns";
    std::string reported;
    Application().SetOnException([&](const std::string& what) { reported = what; });
    Application().ProcessMessages();
    Application().SetOnException({});
    EXPECT_EQ(order, (std::vector<int>{1, 2}));
    EXPECT_EQ(reported, "reported, not lost");
}

TEST(Application, ACallQueuedByAQueuedCallWaitsForTheMessagesPostedMeanwhile) {
    // Work that goes on in steps, each queued by the one before (the schedule's run starts),
    // lets the messages that came meanwhile through between its steps.
    std::vector<std::string> order;
    const MessageHook previous = Application().SetMessageHook([&](MSG& msg) {
        if (msg.message == WM_USER + 10002)
            order.push_back("message");
        return msg.message == WM_USER + 10002;
    });
    Application().Queue([&] {
        order.push_back("first step");
        PostMessageA(Application().Handle(), WM_USER + 10002, 0, 0);
        Application().Queue([&] { order.push_back("second step"); });
    });
    for (int turn = 0; turn < 10 && order.size() < 3; ++turn)
        Application().ProcessMessages();
    Application().SetMessageHook(previous);
    EXPECT_EQ(order, (std::vector<std::string>{"first step", "message", "second step"}));
}

TEST(Application, WaitsEndWhenTheirStateChangesWhileMessagesKeepComing) {
    // Each message handled posts the next until Limit: a flood that never leaves the queue empty,
    // which would hold ProcessMessages until it ends. A wait ends as soon as its state changed.
    constexpr UINT flood = WM_USER + 10003;
    constexpr int Limit = 20000;
    int handled = 0;
    const auto floodGoesOn = [&] { return handled < Limit; };
    const MessageHook previous = Application().SetMessageHook([&](MSG& msg) {
        if (msg.message != flood)
            return false;
        if (++handled < Limit)
            PostMessageA(Application().Handle(), flood, 0, 0);
        return true;
    });
    PostMessageA(Application().Handle(), flood, 0, 0);

    EXPECT_TRUE(Application().ProcessMessagesUntil([&] { return handled >= 50; }, 60000));
    EXPECT_EQ(handled, 50) << "ends right after the message that changed the state";

    int before = handled;
    EXPECT_FALSE(Application().ProcessMessagesUntil({}, 100));
    EXPECT_GT(handled, before);
    EXPECT_TRUE(floodGoesOn()) << "nothing to wait for: ends once its time is spent";

    const UniqueHandle ended(CreateEventA(nullptr, TRUE, FALSE, nullptr));
    before = handled;
    std::thread setter([&] { SetEvent(ended.get()); });
    EXPECT_EQ(Application().WaitFor({ended.get()}, 60000, true), WAIT_OBJECT_0);
    setter.join();
    EXPECT_TRUE(floodGoesOn()) << "a wait for a handle that serves messages";

    while (floodGoesOn())
        Application().ProcessMessagesUntil({}, 1000);
    Application().ProcessMessages();
    Application().SetMessageHook(previous);
}

TEST(Application, WorkThatWouldWaitInsideAWaitOfItsKindRunsAfterItInTheOrderItCame) {
    // A wait marked with its kind; messages handled inside it ask for work that would start
    // another wait of that kind. The work is held, and runs one at a time after the last wait of
    // the kind ends; work of another kind, or asked for with no wait on, runs at once.
    constexpr UINT ask = WM_USER + 10004;
    const std::string kind = "reply", other = "question";
    std::vector<std::string> order;
    int depthSeen = -1;
    const MessageHook previous = Application().SetMessageHook([&](MSG& msg) {
        if (msg.message != ask)
            return false;
        const std::string name = "work " + std::to_string(msg.wParam);
        Application().AfterWaits(kind, [&, name] {
            order.push_back(name);
            depthSeen = Application().Waiting(kind) ? 1 : 0;
            if (name == "work 1") {
                // Held work that waits in its turn: what comes meanwhile waits for it again.
                const TApplication::TWaitScope inner(kind);
                PostMessageA(Application().Handle(), ask, 3, 0);
                Application().ProcessMessagesUntil({}, 200);
                order.push_back("work 1 ends");
            }
        });
        Application().AfterWaits(other, [&, name] { order.push_back("other " + name); });
        return true;
    });
    {
        const TApplication::TWaitScope outer(kind);
        EXPECT_TRUE(Application().Waiting(kind));
        EXPECT_FALSE(Application().Waiting(other));
        PostMessageA(Application().Handle(), ask, 1, 0);
        PostMessageA(Application().Handle(), ask, 2, 0);
        Application().ProcessMessagesUntil([&] { return Application().HeldAfterWaits(kind) == 2; }, 5000);
        EXPECT_EQ(order, (std::vector<std::string>{"other work 1", "other work 2"})) << "held until the wait ends";
    }
    EXPECT_FALSE(Application().Waiting(kind));
    for (int turn = 0; turn < 50 && order.size() < 7; ++turn)
        Application().ProcessMessagesUntil({}, 100);
    Application().SetMessageHook(previous);
    EXPECT_EQ(order, (std::vector<std::string>{"other work 1", "other work 2", "work 1", "other work 3", "work 1 ends",
                                               "work 2", "work 3"}));
    EXPECT_EQ(depthSeen, 0) << "held work runs outside every wait of its kind";
    EXPECT_EQ(Application().HeldAfterWaits(kind), 0u);

    bool atOnce = false;
    Application().AfterWaits(kind, [&] { atOnce = true; });
    EXPECT_TRUE(atOnce) << "no wait of the kind: the work runs at once";
}

TEST(Forms, AWindowThatFreesItselfIsDestroyedAfterItCloses) {
    struct NoticeForm : TForm {
        explicit NoticeForm(bool& destroyed)
            : TForm(nullptr, {"TZVNoticeForm", "Task Error"}), destroyed_(destroyed) {}
        ~NoticeForm() override { destroyed_ = true; }
        bool& destroyed_;
    };
    bool destroyed = false;
    TForm& notice = TForm::KeepUntilFreed(std::make_unique<NoticeForm>(destroyed));
    notice.Show();
    HWND hwnd = notice.Handle();
    PostMessageA(hwnd, WM_CLOSE, 0, 0);
    Application().ProcessMessages();
    Application().ProcessMessages();
    EXPECT_TRUE(destroyed);
    EXPECT_FALSE(IsWindow(hwnd));
}

TEST(Forms, BoundsAndStateAsAProgramSavesThem) {
    TForm form(nullptr, {"TZVBoundsForm", "Bounds"});
    form.SetWindowBounds(40, 50, 500, 300);
    RECT r = form.WindowBounds();
    EXPECT_EQ(r.left, 40);
    EXPECT_EQ(r.top, 50);
    EXPECT_EQ(r.right - r.left, 500);
    EXPECT_EQ(r.bottom - r.top, 300);
    form.SetWindowState(TWindowState::Maximized);
    EXPECT_EQ(form.WindowState(), TWindowState::Maximized);
    r = form.WindowBounds();
    EXPECT_EQ(r.right - r.left, 500) << "the normal bounds while maximised";
    form.SetWindowState(TWindowState::Normal);
    EXPECT_EQ(form.WindowState(), TWindowState::Normal);
}

TEST(Application, TimerFiresWhileTheMainThreadWaits) {
    int ticks = 0;
    TTimer timer(20, [&] { ++ticks; });
    timer.SetEnabled(true);
    for (int i = 0; i < 1000 && ticks < 3; ++i)
        Application().Sleep(20);
    timer.SetEnabled(false);
    EXPECT_GE(ticks, 3);
}

// A thread that posts to the main thread without a pause keeps its queue from ever emptying, and a
// timer's tick comes only when it is empty: the timer still runs about once a period, not more.
TEST(Application, TimerRunsAtItsPeriodWhileMessagesComeWithoutAPause) {
    MessageFlood flood;
    int ticks = 0;
    TTimer timer(50, [&] { ++ticks; });
    timer.SetEnabled(true);
    const ULONGLONG begun = GetTickCount64();
    while (ticks < 10 && GetTickCount64() - begun < 5000)
        Application().ProcessMessagesUntil([&] { return ticks >= 10; }, 100);
    const ULONGLONG took = GetTickCount64() - begun;
    timer.SetEnabled(false);

    EXPECT_GT(flood.Backlog(), 0) << "the queue emptied during the flood";
    EXPECT_EQ(ticks, 10) << "in " << took << " ms, " << flood.taken << " messages taken";
    EXPECT_GE(took, 9u * 50u - 20u) << "ran more often than its period";
}

// Two timers due together while messages keep coming: the first one's handler waits, and the
// second runs inside it; it does not run once more as the first returns, within its period.
TEST(Application, ATimerThatRanInsideAnothersHandlerIsNotRunAgainAsThatReturns) {
    MessageFlood flood;
    std::vector<ULONGLONG> runsOf[2];
    bool waited = false;
    TTimer timers[2];
    for (int t = 0; t < 2; ++t) {
        timers[t].SetInterval(50);
        timers[t].OnTimer = [&, t] {
            runsOf[t].push_back(GetTickCount64());
            if (std::exchange(waited, true))
                return;
            // The first run of either waits until the other has run inside it.
            const size_t before = runsOf[1 - t].size();
            for (int i = 0; i < 500 && runsOf[1 - t].size() == before; ++i)
                Application().ProcessMessagesUntil([&] { return runsOf[1 - t].size() > before; }, 10);
        };
    }
    timers[0].SetEnabled(true);
    timers[1].SetEnabled(true);
    Sleep(120); // both are due at the next message
    const ULONGLONG begun = GetTickCount64();
    while (GetTickCount64() - begun < 300)
        Application().ProcessMessagesUntil({}, 50);
    timers[0].SetEnabled(false);
    timers[1].SetEnabled(false);

    EXPECT_GT(flood.Backlog(), 0) << "the queue emptied during the flood";
    for (const auto& runs : runsOf) {
        ASSERT_GE(runs.size(), 2u);
        for (size_t i = 1; i < runs.size(); ++i)
            EXPECT_GE(runs[i] - runs[i - 1], 25u) << "run " << i << " of " << runs.size();
    }
}

// A handler that waits (a modal box) has its own timer run again inside it, as its ticks do, once
// a period whether or not messages keep coming; and runs on once it has returned.
TEST(Application, ATimersHandlerThatWaitsHasItsTimerRunInsideAtItsPeriod) {
    constexpr UINT NudgeMessage = WM_APP + 0x179;
    MessageHook previous = Application().SetMessageHook([](MSG& msg) { return msg.message == NudgeMessage; });
    int depth = 0, deepest = 0, runs = 0, inside = 0;
    TTimer timer(40);
    timer.OnTimer = [&] {
        ++runs;
        deepest = std::max(deepest, ++depth);
        if (depth > 1)
            ++inside;
        if (runs == 1) {
            // Ten periods, a message taken every few milliseconds.
            const ULONGLONG until = GetTickCount64() + 400;
            while (GetTickCount64() < until) {
                PostThreadMessageA(GetCurrentThreadId(), NudgeMessage, 0, 0);
                Application().ProcessMessages();
                Sleep(2);
            }
        }
        --depth;
    };
    timer.SetEnabled(true);
    for (int i = 0; i < 1000 && runs <= inside + 1; ++i)
        Application().Sleep(20);
    timer.SetEnabled(false);
    Application().SetMessageHook(previous);
    EXPECT_EQ(deepest, 2);
    EXPECT_GE(inside, 3);
    EXPECT_LE(inside, 11) << "ran more often than its period";
    EXPECT_GT(runs, inside + 1) << "runs on after the handler that waited";
}

// A timer disabled by another thread than the one it runs on is off for that thread too, while
// messages keep coming there.
TEST(Application, ATimerDisabledFromAnotherThreadRunsNoMore) {
    constexpr UINT NudgeMessage = WM_APP + 0x178;
    MessageHook previous = Application().SetMessageHook([](MSG& msg) { return msg.message == NudgeMessage; });
    std::atomic<int> runs{0};
    TTimer timer(20, [&] { ++runs; });
    timer.SetEnabled(true);
    for (int i = 0; i < 1000 && runs < 1; ++i)
        Application().Sleep(10);
    ASSERT_GE(runs, 1);
    std::thread([&] { timer.SetEnabled(false); }).join();
    const int before = runs;
    // Ten periods with a message taken every few milliseconds.
    const ULONGLONG until = GetTickCount64() + 200;
    while (GetTickCount64() < until) {
        PostThreadMessageA(GetCurrentThreadId(), NudgeMessage, 0, 0);
        Application().ProcessMessages();
        Sleep(2);
    }
    Application().SetMessageHook(previous);
    EXPECT_EQ(runs, before);
    EXPECT_FALSE(timer.Enabled());
}

TEST(Application, ExceptionInHandlerGoesToTheHandler) {
    std::string reported;
    Application().SetOnException([&](const std::string& what) { reported = what; });
    EXPECT_FALSE(Application().Guard([] { throw std::runtime_error("boom"); }));
    EXPECT_EQ(reported, "boom");
    Application().SetOnException({});
}
