/*
 * Checks the atom helpers that carry text between windows: reading an atom's text also deletes the
 * atom, a post that fails deletes the atom it made, a long text is cut to 255 characters, and a
 * send to a window whose thread no longer reads its queue gives up within its time-out.
 */
#include <gtest/gtest.h>

#include <thread>

#include "base/handles_win32.h"
#include "service/atoms_win32.h"

using namespace zv;

namespace {

// A window whose thread stops serving its queue: a hung configuration manager.
struct HungWindow {
    HWND Window = nullptr;
    UniqueHandle Release{CreateEventA(nullptr, TRUE, FALSE, nullptr)};
    std::thread Thread;
    // The window is made on its own thread, which then blocks on Release without pumping messages,
    // so sends get no answer; the constructor waits on the ready event so Window is set before
    // use, and the destructor signals Release before joining.
    HungWindow() {
        UniqueHandle ready(CreateEventA(nullptr, TRUE, FALSE, nullptr));
        Thread = std::thread([this, r = ready.get()] {
            const UniqueWindow own(CreateWindowA("STATIC", "hung", 0, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr));
            Window = own.get();
            SetEvent(r);
            WaitForSingleObject(Release.get(), 10000);
        });
        WaitForSingleObject(ready.get(), 5000);
    }
    ~HungWindow() {
        SetEvent(Release.get());
        Thread.join();
    }
};

} // namespace

TEST(AtomTexts, ReadingTakesAtMost255CharactersAndDeletesTheAtom) {
    const std::string text(255, 'x');
    const ATOM atom = GlobalAddAtomA(text.c_str());
    ASSERT_NE(atom, 0);
    EXPECT_EQ(TakeAtomText(atom), text);
    EXPECT_EQ(GlobalFindAtomA(text.c_str()), 0);
    EXPECT_EQ(TakeAtomText(0), "");
}

TEST(AtomTexts, APostThatFailsDeletesItsAtom) {
    const std::string text = "atom of a failed post";
    // The post fails on this handle, and the test then checks that no atom with the text remains.
    EXPECT_FALSE(PostTextAtom(reinterpret_cast<HWND>(static_cast<uintptr_t>(0x7ffe)), 11026, text));
    EXPECT_EQ(GlobalFindAtomA(text.c_str()), 0);
}

TEST(AtomTexts, ALongTextTravelsCutTo255Characters) {
    const UniqueWindow target(CreateWindowA("STATIC", "target", 0, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr));
    ASSERT_TRUE(target);
    ASSERT_TRUE(PostTextAtom(target.get(), WM_APP + 5, std::string(300, 'y')));
    MSG msg;
    ASSERT_TRUE(PeekMessageA(&msg, target.get(), WM_APP + 5, WM_APP + 5, PM_REMOVE));
    // lParam comes through as 256 for the 255 characters that travel.
    EXPECT_EQ(msg.lParam, 256);
    EXPECT_EQ(TakeAtomText(static_cast<ATOM>(msg.wParam)), std::string(255, 'y'));
}

TEST(AtomTexts, ASendToAHungWindowGivesUpAfterItsTimeOut) {
    HungWindow hung;
    ASSERT_NE(hung.Window, nullptr);
    const DWORD start = GetTickCount();
    EXPECT_FALSE(SendTextAtom(hung.Window, WM_APP + 6, "status", 300));
    // The send must keep to its 300 ms time-out: it returns well under 3 s.
    EXPECT_LT(GetTickCount() - start, 3000u);
}
