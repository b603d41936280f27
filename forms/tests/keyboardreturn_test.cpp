// When a window of ours takes the keyboard back from nobody.
#include <gtest/gtest.h>

#include <set>
#include <vector>

#include "forms/keyboardreturn.h"

using namespace zv::forms;

TEST(KeyboardReturn, OursTakesTheKeyboardBackFromNobodySeenTwiceAfterTheOthersClosed) {
    // Windows numbered below 10 count as ours, as the ours lambda below decides, and Menu is the
    // only window flagged as a menu.
    constexpr uintptr_t Ours = 1, Dialog = 2, Console = 10, Menu = 11;
    struct Step {
        uintptr_t front; // 0: nobody
        std::set<uintptr_t> closed;
        uintptr_t back; // the window told to take the keyboard back, or 0
    };
    struct Case {
        const char* name;
        std::vector<Step> steps;
        std::set<uintptr_t> unusable; // minimised or gone
    };
    const auto ours = [&](uintptr_t w) { return w < 10; };
    // The keyboard goes back to the last of ours that was in front only once nobody is in front on
    // two looks in a row. It is not given back when another program's menu came in between, when
    // that window of ours is unusable, or when another program's window is still open.
    const Case cases[] = {
        {"a console shows and closes",
         {{Ours, {}, 0}, {Console, {}, 0}, {0, {Console}, 0}, {0, {}, Ours}, {Ours, {}, 0}},
         {}},
        {"a console too quick to be seen", {{Ours, {}, 0}, {0, {}, 0}, {0, {}, Ours}}, {}},
        {"the last of ours that held it",
         {{Ours, {}, 0}, {Dialog, {}, 0}, {Console, {}, 0}, {0, {Console}, 0}, {0, {}, Dialog}},
         {}},
        {"a menu of another program opened: the keyboard is left to what comes after it",
         {{Ours, {}, 0}, {Menu, {}, 0}, {Console, {}, 0}, {0, {Console}, 0}, {0, {}, 0}, {Menu, {}, 0},
          {0, {Menu}, 0}, {0, {}, 0}},
         {}},
        {"a menu that opens between two looks", {{Ours, {}, 0}, {0, {}, 0}, {Menu, {}, 0}, {0, {}, 0}, {0, {}, 0}}, {}},
        {"another program's window still shown", {{Ours, {}, 0}, {Console, {}, 0}, {0, {}, 0}, {0, {}, 0}}, {}},
        {"ours minimised", {{Ours, {}, 0}, {0, {}, 0}, {0, {}, 0}}, {Ours}},
        {"ours minimised, then the other closes",
         {{Ours, {}, 0}, {Console, {}, 0}, {0, {Console}, 0}, {0, {}, 0}},
         {Ours}},
        {"never ours", {{Console, {}, 0}, {0, {Console}, 0}, {0, {}, 0}}, {}},
        {"taken back again while nobody holds it",
         {{Ours, {}, 0}, {Console, {}, 0}, {0, {Console}, 0}, {0, {}, Ours}, {0, {}, 0}, {0, {}, Ours}},
         {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets a fresh KeyboardReturn, because the keeper remembers what earlier looks
        // saw.
        KeyboardReturn keeper;
        std::set<uintptr_t> closed;
        int at = 0;
        for (const Step& step : c.steps) {
            // closed gathers windows across steps, so a window that has closed stays closed for
            // both callbacks in every later step.
            closed.insert(step.closed.begin(), step.closed.end());
            // Look gets the front window, whether it is ours and whether it is a menu, and two
            // callbacks. The first says whether a window can take the keyboard, meaning it is
            // neither unusable nor closed. The second says only whether the window still exists.
            const uintptr_t back = keeper.Look(
                {step.front, ours(step.front), step.front == Menu}, [&](uintptr_t w) { return !c.unusable.count(w) && !closed.count(w); },
                [&](uintptr_t w) { return !closed.count(w); });
            EXPECT_EQ(back, step.back) << "step " << at;
            ++at;
        }
    }
}
