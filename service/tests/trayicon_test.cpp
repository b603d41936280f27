/*
 * Drives TTrayComp through FakeShell, which records every shell notification, menu pop-up, restore
 * and timer setting so each test can check what the component asked of the shell. The tests cover
 * the rules for hint length and change, the icon animation, how mouse messages are routed under
 * the restore and popup settings, and the icon's removal when the session ends.
 */
#include <gtest/gtest.h>

#include "service/trayicon.h"

using namespace zv;

namespace {

struct FakeShell : TrayShell {
    std::vector<std::pair<TrayNotify, TrayIconData>> Calls;
    int Menus = 0, Restores = 0;
    // Last interval and on/off pair passed to SetAnimationTimer; it starts off with a zero
    // interval, so a test can tell whether animation was ever switched on.
    std::pair<unsigned, bool> Timer{0, false};

    void Notify(TrayNotify what, const TrayIconData& data) override { Calls.push_back({what, data}); }
    void ShowMenu() override { ++Menus; }
    void MinimizeApplication(bool) override {}
    void RestoreApplication(bool) override { ++Restores; }
    void SetAnimationTimer(unsigned ms, bool on) override { Timer = {ms, on}; }
    IconHandle ApplicationIcon() override { return 7; }
};

} // namespace

TEST(TrayIcon, HintRules) {
    FakeShell shell;
    TTrayComp tray(shell);
    tray.SetHint("Zentrova (Enabled)");
    EXPECT_TRUE(tray.Data().HasTip);
    EXPECT_EQ(tray.Data().Tip, "Zentrova (Enabled)");
    size_t calls = shell.Calls.size();
    tray.SetHint("Zentrova (Enabled)"); // the same again: no update
    EXPECT_EQ(shell.Calls.size(), calls);
    tray.SetHint(std::string(64, 'x')); // too long: ignored
    EXPECT_EQ(tray.Hint(), "Zentrova (Enabled)");
    EXPECT_EQ(shell.Calls.size(), calls);
    // 63 characters is the longest hint accepted: the 64-character one above kept the old hint and
    // sent no notification.
    tray.SetHint(std::string(63, 'y'));
    EXPECT_EQ(tray.Data().Tip.size(), 63u);
    tray.SetHint("");
    EXPECT_FALSE(tray.Data().HasTip);
}

TEST(TrayIcon, AnimationCyclesItsImagesAndNeedsAnImageList) {
    FakeShell shell;
    TTrayComp tray(shell);
    tray.SetAnimate(true);
    // Without an image list, asking for animation starts no timer.
    EXPECT_FALSE(shell.Timer.second);
    tray.SetIcons({11, 12, 13});
    tray.SetAnimate(true);
    EXPECT_EQ(shell.Timer, (std::pair<unsigned, bool>{1000u, true}));
    std::vector<int> seen;
    for (int i = 0; i < 5; ++i) {
        tray.OnAnimation();
        seen.push_back(tray.IconIndex());
    }
    // The index steps by one and wraps at three images, so five ticks give 1, 2, 0, 1, 2, and the
    // final index 2 shows the third handle, 13.
    EXPECT_EQ(seen, (std::vector<int>{1, 2, 0, 1, 2}));
    EXPECT_EQ(tray.Data().Icon, 13u);
}

TEST(TrayIcon, ServiceSettingsPopTheMenuOnRightPressAndReportDoubleClicks) {
    FakeShell shell;
    TTrayComp tray(shell);
    tray.RestoreOn = arNone;
    tray.PopupMenuOn = arRightClick;
    tray.HasPopupMenu = true;
    int doubleClicks = 0;
    tray.OnLButtonDblClick = [&] { ++doubleClicks; };
    tray.OnMessage(TrayCallbackMessage, 0, 516); // right button down
    tray.OnMessage(TrayCallbackMessage, 0, 517);
    EXPECT_EQ(shell.Menus, 1);
    // With RestoreOn at arNone, the double click only reaches the handler: nothing is restored and
    // the menu count stays at the one from the right press.
    tray.OnMessage(TrayCallbackMessage, 0, 515); // left double click
    EXPECT_EQ(doubleClicks, 1);
    EXPECT_EQ(shell.Restores, 0);
    EXPECT_EQ(shell.Menus, 1);
}

TEST(TrayIcon, VisibilityAndTheEndOfTheSession) {
    FakeShell shell;
    TTrayComp tray(shell);
    tray.SetVisible(true);
    EXPECT_EQ(shell.Calls.back().first, TrayNotify::Add);
    EXPECT_EQ(tray.OnMessage(0x11, 0, 0), 1); // the session may end
    tray.OnMessage(0x16, 0, 0);               // another window refused: the icon stays
    EXPECT_EQ(shell.Calls.back().first, TrayNotify::Add);
    // Only a nonzero first argument, confirming that the session ends, deletes the icon.
    tray.OnMessage(0x16, 1, 0);
    EXPECT_EQ(shell.Calls.back().first, TrayNotify::Delete);
}
