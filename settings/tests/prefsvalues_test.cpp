// The preferences dialog apart from its windows: the constants list, the slider texts and
// threshold mapping, the checks of OK, the saved log-on settings; and the recent messages.
#include <gtest/gtest.h>

#include "settings/prefsvalues.h"
#include "settings/recentmessages.h"
#include "taskmodel/constanttable.h"
#include "taskmodel/password.h"

using namespace zv;

namespace {

// Collects the row names in list order, so a test can check which constant sits at an index
// without comparing whole rows.
std::vector<std::string> Names(const TConstantTable& t) {
    std::vector<std::string> out;
    for (const auto& r : t.Rows)
        out.push_back(r.Name);
    return out;
}

// The number of rows a fresh TConstantTable holds before any file text is added. Appended rows
// start at this index, so the tests use it as the index of the first user row.
constexpr int SystemRows = 12;

} // namespace

// AddFromFile returns how many records it parsed and appends them after the built-in rows.
// IsUserRow is true only for the index of an appended row: 0 is built-in, SystemRows + 1 is past
// the end, and -1 is out of range.
TEST(ConstantTable, StartsWithTheBuiltInRowsAndAppendsTheFileRecords) {
    TConstantTable t;
    // ASSERT rather than EXPECT, because the front and back reads below need a non-empty list.
    ASSERT_EQ(t.Rows.size(), size_t(SystemRows));
    EXPECT_EQ(t.Rows.front().Name, "ZVWINDIR");
    EXPECT_EQ(t.Rows.back().Name, "ZVSTARTUPDIR");
    EXPECT_EQ(t.Rows.front().Value, "System Defined");
    // Four lines make one record; the name keeps its letter case; an empty comment shows the default.
    EXPECT_EQ(t.AddFromFile("Target\r\nD:\\Drop\r\n\r\nhalf\r\n"), 1);
    // The lone trailing "half" line does not complete a record, so only one row is appended and
    // the count is 1.
    ASSERT_EQ(t.Rows.size(), size_t(SystemRows + 1));
    EXPECT_EQ(t.Rows.back().Name, "Target");
    EXPECT_EQ(t.Rows.back().Comment, "Zentrova Constant");
    EXPECT_FALSE(t.Rows.back().SystemDefined);
    EXPECT_TRUE(t.IsUserRow(SystemRows));
    EXPECT_FALSE(t.IsUserRow(0));
    EXPECT_FALSE(t.IsUserRow(SystemRows + 1));
    EXPECT_FALSE(t.IsUserRow(-1));
}

TEST(ConstantTable, WritesOnlyTheUserRowsInListOrder) {
    TConstantTable t;
    t.AddFromFile("A\r\n1\r\nfirst\r\nB\r\n2\r\n\r\n");
    // Each user row is written as name, value and comment, each ended by CRLF, and the built-in
    // rows are not written. B's empty comment comes out as the default comment it was given when
    // read. A table with no user rows gives an empty string.
    EXPECT_EQ(t.UserFileText(), "A\r\n1\r\nfirst\r\nB\r\n2\r\nZentrova Constant\r\n");
    EXPECT_EQ(TConstantTable().UserFileText(), "");
}

// Apply with index -1 adds a row; with a row index it modifies that row. Names are compared
// without regard to case, against user and built-in rows alike.
TEST(ConstantTable, AddsModifiesAndRefusesByNameWithoutRegardToCase) {
    TConstantTable t;
    t.AddFromFile("Target\r\nD:\\Drop\r\nold\r\n");
    const int target = SystemRows;

    // A new name is stored in upper case.
    EXPECT_EQ(t.Apply(-1, "outbox", "C:\\Out", "mail"), TConstantTable::EditResult::Added);
    EXPECT_EQ(t.Rows.back().Name, "OUTBOX");

    // Adding a name already there, in any case, is refused and changes nothing.
    const auto before = t.Rows.size();
    // "zvwindir" matches the built-in ZVWINDIR, so a new user constant cannot take a built-in
    // name.
    for (const char* name : {"TARGET", "target", "Outbox", "zvwindir"})
        EXPECT_EQ(t.Apply(-1, name, "x", "y"), TConstantTable::EditResult::AlreadyExists) << name;
    // The unchanged size and value show that a refused add writes nothing.
    EXPECT_EQ(t.Rows.size(), before);
    EXPECT_EQ(t.Rows[target].Value, "D:\\Drop");

    // Modifying keeps the row in place with its new value and comment.
    EXPECT_EQ(t.Apply(target, "TARGET", "E:\\In", "new comment"), TConstantTable::EditResult::Modified);
    EXPECT_EQ(t.Rows[target].Name, "TARGET");
    EXPECT_EQ(t.Rows[target].Value, "E:\\In");
    EXPECT_EQ(t.Rows[target].Comment, "new comment");
    EXPECT_FALSE(t.Rows[target].SystemDefined);
    // Find matches without regard to case and returns -1 when no row has the name.
    EXPECT_EQ(t.Find("tArGeT"), target);
    EXPECT_EQ(t.Find("nothing"), -1);
}

TEST(ConstantTable, NeverChangesOrDeletesABuiltInRow) {
    TConstantTable t;
    t.AddFromFile("Mine\r\nv\r\nc\r\n");
    // Delete refuses built-in index 0 and out-of-range index 99, returning false for both.
    EXPECT_FALSE(t.Delete(0));
    EXPECT_FALSE(t.Delete(99));
    // An edit that names a built-in constant while modifying another row leaves the built-in alone.
    EXPECT_EQ(t.Apply(SystemRows, "ZVDIR", "x", "y"), TConstantTable::EditResult::AlreadyExists);
    // Row 4 is ZVDIR, as the last check shows, and it keeps its built-in value after the refused
    // edit.
    EXPECT_EQ(t.Rows[4].Value, "System Defined");
    // Deleting the only user row leaves exactly the built-in rows, with their order unchanged.
    EXPECT_TRUE(t.Delete(SystemRows));
    EXPECT_EQ(t.Rows.size(), size_t(SystemRows));
    EXPECT_EQ(Names(t)[4], "ZVDIR");
}

// Apply turns line breaks in the value and comment into blanks: "\r\n" becomes two blanks and "\n"
// becomes one. The written text therefore still parses as exactly one three-line record.
TEST(ConstantTable, KeepsEachFieldOnOneLineSoTheFileKeepsItsRecords) {
    TConstantTable t;
    t.Apply(-1, "multi", "line one\r\nline two", "a\nb");
    TConstantTable reread;
    EXPECT_EQ(reread.AddFromFile(t.UserFileText()), 1);
    EXPECT_EQ(reread.Rows.back().Name, "MULTI");
    EXPECT_EQ(reread.Rows.back().Value, "line one  line two");
    EXPECT_EQ(reread.Rows.back().Comment, "a b");
}

// CleanConstantName removes every '%' wherever it stands. A name made only of percent signs, or an
// empty name, becomes empty.
TEST(ConstantName, LosesEveryPercentSign) {
    struct Case {
        const char* typed;
        const char* clean;
    } cases[] = {{"path%x", "pathx"}, {"%PATH%", "PATH"}, {"%%", ""}, {"plain", "plain"}, {"", ""}};
    for (const auto& c : cases)
        EXPECT_EQ(CleanConstantName(c.typed), c.clean) << c.typed;
}

// Slider positions 0 to 5 map one-to-one onto these six thresholds, so the same table checks both
// directions. Position 0 maps to threshold 1, while threshold 0 is position 5, "All".
TEST(PrefsValues, LoggingLevelsMapToThresholdsBothWays) {
    struct Case {
        int position, threshold;
        const char* caption;
    } cases[] = {{0, 1, "None"},          {1, 90, "Critical Errors"}, {2, 30, "High Priority"},
                 {3, 20, "Medium Priority"}, {4, 10, "Low Priority"},  {5, 0, "All"}};
    for (const auto& c : cases) {
        EXPECT_EQ(ThresholdOfLoggingLevel(c.position), c.threshold) << c.position;
        EXPECT_EQ(LoggingLevelOfThreshold(c.threshold), c.position) << c.threshold;
        EXPECT_EQ(LoggingLevelCaption(c.position), c.caption);
    }
    // A threshold the slider does not offer opens at "None".
    for (int odd : {15, -1, 91, 1000})
        EXPECT_EQ(LoggingLevelOfThreshold(odd), 0) << odd;
}

// ScanRateCaption uses "second" for 1 and "seconds" otherwise, but ScanStatusText keeps "seconds"
// even for 1. DelayCaption puts "ms" right after the number.
TEST(PrefsValues, SliderAndStatusTexts) {
    EXPECT_EQ(ScanRateCaption(1), "Every 1 second");
    EXPECT_EQ(ScanRateCaption(2), "Every 2 seconds");
    EXPECT_EQ(ScanRateCaption(120), "Every 120 seconds");
    EXPECT_EQ(DelayCaption(0), "0ms Delay");
    EXPECT_EQ(DelayCaption(100), "100ms Delay");
    EXPECT_EQ(ScanStatusText(1), "Scan: Every 1 seconds");
}

// CheckPrefs fills empty paths from the folder it is given and collects one message per failed
// check. Ok is true only when no message was raised.
TEST(PrefsValues, ChecksFillInFoldersAndRefuseBadPasswordsAndDialUps) {
    const std::string folder = "C:\\Zentrova\\";
    PrefsCheckInput base;
    base.LogFile = "C:\\x.log";
    base.ScriptPath = "C:\\scripts";

    {
        PrefsCheckInput in = base;
        in.LoggingLevel = 3;
        in.LogFile.clear();
        in.ScriptPath.clear();
        // With logging on at level 3, an empty log file becomes a fixed file name inside the
        // folder, and an empty script path becomes the folder itself.
        const auto r = CheckPrefs(in, folder);
        EXPECT_TRUE(r.Ok);
        EXPECT_EQ(r.LogFile, "C:\\Zentrova\\zentrova.log");
        EXPECT_EQ(r.ScriptPath, "C:\\Zentrova\\");
        EXPECT_TRUE(r.Messages.empty());
    }
    {
        // Logging off leaves an empty log file name alone.
        PrefsCheckInput in = base;
        in.LogFile.clear();
        // With LoggingLevel left at its default, the result's LogFile tests false: no name is
        // filled in.
        EXPECT_FALSE(CheckPrefs(in, folder).LogFile);
    }
    // The dial-up check applies only when Connect, RasAvailable and OnlyIfConnection are all true,
    // and it fails for index 0 or -1. The password check applies only when ProtectList is set: an
    // empty password gives "Missing Password" before any comparison, and a differing confirmation
    // gives "Mismatched Passwords". ShowSecurityPage is set only by a password message. When both
    // checks fail, the dial-up title comes first.
    struct Case {
        const char* what;
        bool connect, ras, only;
        int dialUp;
        bool protect;
        const char* password;
        const char* confirm;
        std::vector<std::string> titles;
        bool securityPage;
    } cases[] = {
        {"all fine", true, true, true, 1, true, "pw", "pw", {}, false},
        {"placeholder dial-up", true, true, true, 0, false, "", "", {"Invalid Dial-Up Connection"}, false},
        {"no dial-up chosen", true, true, true, -1, false, "", "", {"Invalid Dial-Up Connection"}, false},
        {"dial-up not asked for", true, true, false, 0, false, "", "", {}, false},
        {"standalone", false, true, true, 0, false, "", "", {}, false},
        {"no dial-up library", true, false, true, 0, false, "", "", {}, false},
        {"empty password", false, false, false, 0, true, "", "", {"Missing Password"}, true},
        {"mismatch", false, false, false, 0, true, "a", "b", {"Mismatched Passwords"}, true},
        {"both", true, true, true, 0, true, "", "x", {"Invalid Dial-Up Connection", "Missing Password"}, true},
        {"unprotected keeps the page", true, true, true, 0, false, "a", "b", {"Invalid Dial-Up Connection"}, false},
    };
    for (const auto& c : cases) {
        PrefsCheckInput in = base;
        in.Connect = c.connect;
        in.RasAvailable = c.ras;
        in.OnlyIfConnection = c.only;
        in.DialUpIndex = c.dialUp;
        in.ProtectList = c.protect;
        in.ListPassword = c.password;
        in.ConfirmPassword = c.confirm;
        const auto r = CheckPrefs(in, folder);
        std::vector<std::string> titles;
        for (const auto& m : r.Messages)
            titles.push_back(m.Title);
        EXPECT_EQ(titles, c.titles) << c.what;
        EXPECT_EQ(r.Ok, c.titles.empty()) << c.what;
        EXPECT_EQ(r.ShowSecurityPage, c.securityPage) << c.what;
    }
}

// The display name is checked only when Connect is true, and an empty name passes. A bad name sets
// ShowClientName and gives one message that quotes the name and gives the reason.
TEST(PrefsValues, ADisplayNameThatCannotBeLoggedOnUnderKeepsTheDialogOpenAndSaysWhy) {
    PrefsCheckInput in;
    in.LogFile = "C:\\x.log";
    in.ScriptPath = "C:\\scripts";
    in.Connect = true;
    for (const char* fine : {"Desk", "", "Front desk 2"}) {
        in.ClientName = fine;
        const auto r = CheckPrefs(in, "C:\\");
        EXPECT_TRUE(r.Ok) << fine;
        EXPECT_FALSE(r.ShowClientName) << fine;
    }
    // A leading blank fails. The message text covers a blank at either end.
    in.ClientName = " Desk";
    auto r = CheckPrefs(in, "C:\\");
    EXPECT_FALSE(r.Ok);
    EXPECT_TRUE(r.ShowClientName);
    ASSERT_EQ(r.Messages.size(), 1u);
    EXPECT_EQ(r.Messages[0].Title, "Invalid Display Name");
    EXPECT_EQ(r.Messages[0].Text, "The display name \" Desk\" cannot be used to log on to a Zentrova Enterprise "
                                  "Server: it begins or ends with a blank.");
    in.ClientName = "Desk\tTwo";
    r = CheckPrefs(in, "C:\\");
    ASSERT_EQ(r.Messages.size(), 1u);
    // The tab is shown as '?' inside the quoted name.
    EXPECT_EQ(r.Messages[0].Text, "The display name \"Desk?Two\" cannot be used to log on to a Zentrova Enterprise "
                                  "Server: it holds a control character.");
    // A standalone machine logs on under no name.
    in.Connect = false;
    EXPECT_TRUE(CheckPrefs(in, "C:\\").Ok);
}

// The test never sets Remember, yet the store shows "1", so its default is on, and the password is
// stored through EncodePassword. Connect gives "1" for AttemptLogon and a four-byte ConnectionType
// value. FirstNetworkRun is written as four zero bytes because it was absent.
TEST(LogonSettings, RoundTripWithThePasswordCodedOnlyWhenRemembered) {
    MemoryClientSettings store;
    LogonSettings s;
    s.Username = "operator";
    s.Password = "secret";
    s.Server = "ent.example";
    s.ClientName = "";
    s.Connect = true;
    s.OnlyIfConnection = true;
    s.DialUpName = "Office";
    ASSERT_TRUE(WriteLogonSettings(store, s));
    EXPECT_EQ(store.Text("Password"), EncodePassword("secret"));
    EXPECT_EQ(store.Text("Remember"), "1");
    EXPECT_EQ(store.Text("AttemptLogon"), "1");
    EXPECT_EQ(store.Raw.at("ConnectionType"), std::string("\1\0\0\0", 4));
    EXPECT_EQ(store.Raw.at("FirstNetworkRun"), std::string(4, '\0'));

    // ReadLogonSettings takes the names of the available dial-up connections and matches the
    // stored name without regard to case. DialUpName comes back in the list's spelling, "OFFICE".
    auto loaded = ReadLogonSettings(store, {"Home", "OFFICE"});
    ASSERT_TRUE(loaded);
    EXPECT_EQ(loaded->Settings.Username, "operator");
    EXPECT_EQ(loaded->Settings.Password, "secret");
    EXPECT_EQ(loaded->Settings.Server, "ent.example");
    EXPECT_EQ(loaded->Settings.ClientName, "");
    EXPECT_TRUE(loaded->Settings.Remember);
    EXPECT_TRUE(loaded->Settings.Connect);
    EXPECT_TRUE(loaded->Settings.OnlyIfConnection);
    EXPECT_TRUE(loaded->DialUpFound);
    EXPECT_EQ(loaded->Settings.DialUpName, "OFFICE");

    // Not remembered: one blank in place of the password, which reads back as that blank.
    s.Remember = false;
    s.Connect = false;
    s.OnlyIfConnection = false;
    // A value is put in FirstNetworkRun beforehand to show that the write leaves an existing one
    // alone.
    store.Raw["FirstNetworkRun"] = std::string("\1\0\0\0", 4);
    ASSERT_TRUE(WriteLogonSettings(store, s));
    EXPECT_EQ(store.Text("Password"), " ");
    EXPECT_EQ(store.Text("Remember"), "0");
    EXPECT_EQ(store.Raw.at("ConnectionType"), std::string(4, '\0'));
    EXPECT_EQ(store.Raw.at("FirstNetworkRun"), std::string("\1\0\0\0", 4)) << "written only when absent";
    loaded = ReadLogonSettings(store, {"Office"});
    ASSERT_TRUE(loaded);
    // The stored blank is returned as it stands, not decoded.
    EXPECT_EQ(loaded->Settings.Password, " ");
    EXPECT_FALSE(loaded->Settings.Remember);
    EXPECT_FALSE(loaded->Settings.Connect);
    EXPECT_FALSE(loaded->Settings.OnlyIfConnection);
    // DialUpFound is false here, even though the list holds "Office", with Connect and
    // OnlyIfConnection both off.
    EXPECT_FALSE(loaded->DialUpFound);
}

// Values longer than twenty characters read back whole. A missing ClientName falls back to a
// default name.
TEST(LogonSettings, ReadsLongValuesWholeAndFallsBackOnlyWhenOneIsMissing) {
    MemoryClientSettings store;
    LogonSettings s;
    s.Username = std::string(40, 'u');
    s.Server = "a-server-name-longer-than-twenty-characters.example";
    s.Password = std::string(40, 'p');
    s.Connect = true;
    ASSERT_TRUE(WriteLogonSettings(store, s));
    store.Raw.erase("ClientName");
    auto loaded = ReadLogonSettings(store, {});
    ASSERT_TRUE(loaded);
    EXPECT_EQ(loaded->Settings.Username, s.Username);
    EXPECT_EQ(loaded->Settings.Server, s.Server);
    EXPECT_EQ(loaded->Settings.Password, s.Password);
    EXPECT_EQ(loaded->Settings.ClientName, "Zentrova");

    // Losing any one of these five values makes the whole read fail.
    for (const char* needed : {"Username", "Password", "Server", "Remember", "AttemptLogon"}) {
        // Each pass copies the full store, so it drops exactly one value.
        MemoryClientSettings partial = store;
        partial.Raw.erase(needed);
        EXPECT_FALSE(ReadLogonSettings(partial, {})) << needed;
    }
    MemoryClientSettings none;
    EXPECT_FALSE(ReadLogonSettings(none, {}));
    // A read against an empty store fails and leaves KeyExists false.
    EXPECT_FALSE(none.KeyExists) << "reading never creates the key";
}

TEST(LogonSettings, AFailedWriteStopsAndKeepsWhatWasWritten) {
    MemoryClientSettings store;
    // Two writes succeed before the store fails. Username and Server are written in that order,
    // ahead of Password, and the failure stops the sequence while keeping the earlier values.
    store.WritesBeforeFailure = 2;
    LogonSettings s;
    s.Username = "u";
    s.Server = "srv";
    EXPECT_FALSE(WriteLogonSettings(store, s));
    EXPECT_EQ(store.Text("Username"), "u");
    EXPECT_EQ(store.Text("Server"), "srv");
    EXPECT_EQ(store.Raw.count("Password"), 0u);

    MemoryClientSettings locked;
    // When the key cannot be created, the write fails.
    locked.CanCreate = false;
    EXPECT_FALSE(WriteLogonSettings(locked, s));
}

// AddRecentMessage inserts at the front and trims the oldest lines from the back to keep fifty.
// After sixty messages, 60 down to 11 remain.
TEST(RecentMessages, KeepsTheFiftyNewestLinesNewestFirst) {
    TStrings lines;
    for (int i = 1; i <= 60; ++i)
        AddRecentMessage(lines, "message " + std::to_string(i));
    ASSERT_EQ(lines.size(), 50u);
    EXPECT_EQ(lines.front(), "message 60");
    EXPECT_EQ(lines.back(), "message 11");

    // A text with a line break takes two lines, and the limit still holds.
    AddRecentMessage(lines, "first\r\nsecond");
    ASSERT_EQ(lines.size(), 50u);
    EXPECT_EQ(lines[0], "first");
    EXPECT_EQ(lines[1], "second");
    EXPECT_EQ(lines[2], "message 60");
    EXPECT_EQ(lines.back(), "message 13");

    TStrings one;
    // An empty text still adds one empty line.
    AddRecentMessage(one, "");
    EXPECT_EQ(one, TStrings{""});
}
