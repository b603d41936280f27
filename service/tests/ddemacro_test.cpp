#include <gtest/gtest.h>

#include "service/ddemacro.h"

using namespace zv;
using K = MacroActionKind;

TEST(ServiceMacro, EachTestOfTheFirstLineAddsItsAction) {
    struct Case {
        TStrings Lines;
        std::vector<MacroAction> Actions;
    };
    const Case cases[] = {
        {{"[[IMPORT] \"C:\\in\\a.zvt\"]"}, {{K::Import, "C:\\in\\a.zvt"}}},
        {{"[[import] \"C:\\a.zvt\"]"}, {{K::Import, "C:\\a.zvt"}}},
        {{"[[RUN] \"C:\\one.zvt\"]"}, {{K::RunFile, "C:\\one.zvt"}}},
        {{"[[IMPORT]]"}, {{K::Import, ""}}},
        {{"["}, {}},
        {{"CLEARLOG"}, {{K::ClearLog, ""}}},
        {{"LAUNCH: Nightly backup"}, {{K::Launch, "Nightly backup"}}},
        // Each keyword is looked for on its own: a name holding UPDATE also reloads.
        {{"LAUNCH: UPDATE files"}, {{K::Launch, "UPDATE files"}, {K::Update, ""}}},
        {{"UPDATE"}, {{K::Update, ""}}},
        {{"KILL: Nightly backup"}, {{K::Kill, "Nightly backup"}}},
        {{"KILLZENTROVA"}, {{K::KillZentrova, ""}}},
        {{"PLAYSTEPS: REM: \"a\"", "REM: \"b\""}, {{K::PlaySteps, "REM: \"a\"\r\nREM: \"b\""}}},
        {{"update"}, {}},
        {{}, {}},
        // Only the first line is read, except by PLAYSTEPS.
        {{"REM", "KILLZENTROVA"}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Lines.empty() ? std::string("<none>") : c.Lines.front());
        EXPECT_EQ(ParseServiceMacro(c.Lines), c.Actions);
    }
}

TEST(ServiceMacro, ClearLogAndShutDownActOnlyAsTheWholeLine) {
    EXPECT_EQ(ParseServiceMacro({"LAUNCH: Nightly CLEARLOG"}), (std::vector<MacroAction>{{K::Launch, "Nightly CLEARLOG"}}));
    EXPECT_EQ(ParseServiceMacro({"LAUNCH: KILLZENTROVA now"}),
              (std::vector<MacroAction>{{K::Launch, "KILLZENTROVA now"}}));
    EXPECT_EQ(ParseServiceMacro({"[CLEARLOG]"}), (std::vector<MacroAction>{{K::ClearLog, ""}}));
}

TEST(ServiceMacro, NothingFollowsTheShutDown) {
    // The outer brackets go, so the line is exactly KILLZENTROVA; no step may run afterwards.
    EXPECT_EQ(ParseServiceMacro({"[KILLZENTROVA]", "PLAYSTEPS: REM: \"x\""}),
              (std::vector<MacroAction>{{K::KillZentrova, ""}}));
}
