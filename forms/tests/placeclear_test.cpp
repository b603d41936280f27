// A window placed clear of a part of the screen.
#include <gtest/gtest.h>

#include "forms/placeclear.h"

using namespace zv::forms;

// Each case places a window against a kept box on a 1024 by 768 screen: a window already clear
// comes back unchanged, and one over the box is moved just clear of it, or cut to the largest part
// of the screen the box leaves free.
TEST(PlaceClearOf, AWindowOverTheKeptPlaceMovesBesideItAsLittleAsItCan) {
    const ScreenBox screen{0, 0, 1024, 768};
    struct Case {
        const char* name;
        ScreenBox window, kept, placed;
    };
    // In the second case the window 0,0,640,480 covers the tray 0,0,200,40, so it moves down by
    // the tray's 40 to 0,40,640,520.
    const Case cases[] = {
        {"clear already", {300, 300, 700, 600}, {0, 0, 200, 40}, {300, 300, 700, 600}},
        {"over a tray at the top left: below it", {0, 0, 640, 480}, {0, 0, 200, 40}, {0, 40, 640, 520}},
        {"over a tray at the bottom right: above it", {500, 400, 1000, 760}, {900, 740, 1024, 768},
         {500, 380, 1000, 740}},
        {"as tall as the screen: beside it", {0, 0, 600, 768}, {0, 0, 200, 40}, {200, 0, 800, 768}},
        {"larger than any side: the largest part", {0, 0, 1024, 768}, {0, 0, 200, 40}, {0, 40, 1024, 768}},
    };
    // The case name goes into the failure message, so a mismatch shows which case failed.
    for (const Case& c : cases)
        EXPECT_EQ(PlaceClearOf(c.window, c.kept, screen), c.placed) << c.name;
}
