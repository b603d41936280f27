/*
 * Tests StepExpander, which splits step parameters one at a time and expands %name%, !!name!!,
 * ||deployable|| and {TOKEN} references against a fake source, variables, constants and a task. It
 * also tests the step-line, file-mask, file-operation and date-format helpers. The fixture gives
 * names that clash between the environment, the variables and the constants, so each case shows
 * which lookup wins. MemoryFileSystem stands in for FileSystemApi and logs each call, so a test
 * can compare the exact order of finds, deletes and removals that clsFileIO2 makes.
 */
#include <gtest/gtest.h>

#include <map>

#include "interpreter/dateformat.h"
#include "interpreter/fileops.h"
#include "interpreter/stepexpand.h"
#include "taskmodel/task.h"
#include "tests/fakesource.h"

namespace zv {
namespace {

using test::At;

struct ExpandFixture : ::testing::Test {
    test::FakeSource source;
    // X is also in the environment and MYCONST is also a constant below. The cases show the
    // environment winning for %...% and !!...!!, while {VAR X} still reads the variable's value 1.
    NamedValues variables{{"X", "1"}, {"PATH2", "D:\\v"}};
    // ZVDIR is also a built-in constant, and every lookup here returns the built-in value instead
    // of this one.
    NamedValues constants{{"MYCONST", "fromini"}, {"ZVDIR", "never"}};
    ZVTask task;
    // SetUp changes the environment, the variables and the task after the expander is built, and
    // the cases expect those changes, so the expander reads them when expanding.
    StepExpander expander{source, variables, constants, &task};

    void SetUp() override {
        // EMPTY exists with an empty value, so %EMPTY% expands to nothing rather than staying as
        // written.
        source.Env = {{"TEMP", "C:\\Tmp"}, {"X", "env-x"}, {"MYCONST", "env-wins"}, {"EMPTY", ""}};
        // 28 February of a leap year at 23:59:30: {SHORTDATE+1} lands on 29 February, +2 on 1
        // March, and the 12-hour time is 11:59 PM.
        source.Clock = At(2024, 2, 28, 23, 59, 30);
        variables.push_back({"ONLYVAR", "v"});
        auto* d = task.AddDeployable();
        d->Name = "Report";
        d->LocalPath = "C:\\Out\\r.txt";
    }
};

// Each NextParam call removes one parameter from rest and returns it with its quotes stripped,
// \x02 turned into a double quote and references expanded. Once rest is used up it returns "0", so
// "1,2,3" gives 1, 2, 3, then 0.
TEST_F(ExpandFixture, ParametersSplitOneAtATime) {
    struct Case {
        std::string params;
        std::vector<std::string> expected; // read in order; the rest must end empty or "0"
    };
    const Case cases[] = {
        {"", {"0", "0"}},
        {"0", {"0", "0"}},
        {"\"a,b\",5", {"a,b", "5"}},
        // A quoted last parameter keeps its comma.
        {"5,\"a,b\"", {"5", "a,b"}},
        {"1,2,3", {"1", "2", "3", "0"}},
        {"\"\",\"x\"", {"", "x"}},
        {"\"say \x02hi\x02\",7", {"say \"hi\"", "7"}},
        {"\"unclosed", {"unclosed", "0"}},
        {"\"%TEMP%\\f.txt\",\"!!X!!\"", {"C:\\Tmp\\f.txt", "env-x"}},
    };
    for (const auto& c : cases) {
        std::string rest = c.params;
        for (const auto& want : c.expected)
            EXPECT_EQ(expander.NextParam(rest), want) << "params: " << c.params;
    }
}

// Unknown names, a lone % or !!, and %% are left as they stand, and names match without regard to
// case. A ||name|| that finds a deployable replaces the whole string, which is why x||Report||y
// loses its x and y.
TEST_F(ExpandFixture, ReferencesExpandInThreePasses) {
    struct Case {
        std::string in, out;
    };
    const Case cases[] = {
        {"50%% of %ZVWINDIR%", "50%% of C:\\WINDOWS"},
        {"%NOSUCH%", "%NOSUCH%"},
        {"100%", "100%"},
        {"%zvdir%\\x", "C:\\Zentrova\\x"},
        {"%MYCONST%", "env-wins"},
        {"%EMPTY%|", "|"},
        {"!!NOSUCH!! and !!ONLYVAR!!", "!!NOSUCH!! and v"},
        {"!!X!!", "env-x"},
        {"C:\\Tmp\\Hello!!.txt", "C:\\Tmp\\Hello!!.txt"},
        {"||Report||", "C:\\Out\\r.txt"},
        {"x||Report||y", "C:\\Out\\r.txt"},
        {"||Other||", "||Other||"},
        {"%TEMP%%TEMP%", "C:\\TmpC:\\Tmp"},
        {"{TIME} stays", "{TIME} stays"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(expander.ExpandParam(c.in), c.out) << c.in;
}

// With MYCONST gone from the environment, the user constant is found despite the lower-case name,
// while ZVDIR still yields the built-in value.
TEST_F(ExpandFixture, UserConstantsAreReachedAfterTheBuiltIns) {
    source.Env.erase("MYCONST");
    std::string v;
    EXPECT_TRUE(expander.GetConstantValue("myconst", v));
    EXPECT_EQ(v, "fromini");
    EXPECT_TRUE(expander.GetConstantValue("ZVDIR", v));
    EXPECT_EQ(v, "C:\\Zentrova");
    EXPECT_FALSE(expander.GetConstantValue("NOSUCH", v));
}

// A date offset is a sign followed by digits, so -28 from 28 February gives 31 January, and a
// blank or a non-number leaves the date unchanged.
TEST_F(ExpandFixture, BraceTokens) {
    struct Case {
        std::string in, out;
        bool ok;
    };
    const Case cases[] = {
        {"{TIME}", "11:59 PM", true},
        {"{time}", "11:59 PM", true},
        {"{TIME24}", "23:59", true},
        {"{SHORTDATE}", "02/28/2024", true},
        {"{SHORTDATE+1}", "02/29/2024", true},
        {"{SHORTDATE+2}", "03/01/2024", true},
        {"{SHORTDATE-28}", "01/31/2024", true},
        {"{SHORTDATE 1}", "02/28/2024", true},
        {"{SHORTDATE+x}", "02/28/2024", true},
        {"{LONGDATE}", "Wednesday, February 28, 2024", true},
        {"{FORMATDATETIME \"yyyy-mm-dd hh:nn:ss\"}", "2024-02-28 23:59:30", true},
        {"{FORMATDATETIME \x02" "dddd\x02}", "Wednesday", true},
        {"x={VAR ONLYVAR}.", "x=v.", true},
        {"{VAR NOSUCH}", "", true},
        {"{CONST ZVWINVER}", "5.1", true},
        {"{NOSUCH}", "{NOSUCH}", true},
        {"a{b", "a{b", false},
        {"{TIME24} and {b", "23:59 and {b", false},
        {"%TEMP% {VAR X}", "%TEMP% 1", true},
    };
    for (const auto& c : cases) {
        // ok starts opposite to the expected value, so each case proves ExpandBraces sets it. An
        // unclosed brace sets it false but keeps the text and any token already expanded.
        bool ok = !c.ok;
        EXPECT_EQ(expander.ExpandBraces(c.in, ok), c.out) << c.in;
        EXPECT_EQ(ok, c.ok) << c.in;
    }
}

TEST(StepLine, KeywordAndParameterText) {
    EXPECT_EQ(GetStepKeyword("SETVAR: \"x\",\"1\""), "SETVAR");
    EXPECT_EQ(GetStepKeyword("no colon"), "");
    EXPECT_EQ(GetStepParams("SETVAR: \"x\",\"1\"", "SETVAR"), "\"x\",\"1\"");
    // Without the blank after the colon the first character is lost.
    EXPECT_EQ(GetStepParams("PAUSE:2 seconds", "PAUSE"), " seconds");
    EXPECT_EQ(GetStepParams("BEGINLOOP:", "BEGINLOOP"), "");
}

// A * copies the name up to its first dot, so "a.b.c" with "*.c" gives "a.c". A mask without
// wildcards replaces the name outright.
TEST(FileMask, TargetNames) {
    struct Case {
        const char *name, *mask, *out;
    };
    const Case cases[] = {
        {"report.txt", "*.bak", "report.bak"}, {"report.txt", "*.*", "report.txt"}, {"README", "*.*", "README"},
        {"sub", "*.*", "sub"},                 {"abc.txt", "x?z.txt", "xbz.txt"},  {"abc", "??x", "ax"},
        {"a.txt", "new.txt", "new.txt"},       {"abc", "*", "abc"},             {"ab", "????", "a"},
        {"a.b.c", "*.c", "a.c"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ApplyFileMask(c.name, c.mask), c.out) << c.name << " " << c.mask;
}

// A non-empty WildcardRefusal message means the operation is refused. A bare *.* delete and a
// wildcard move at a drive root are refused, while a root copy, a delete in a subfolder and a
// single-file delete are not.
TEST(FileMask, PatternsAndRefusals) {
    std::string folder, mask;
    SplitFilePattern("C:\\a\\*.txt", folder, mask);
    EXPECT_EQ(folder, "C:\\a\\");
    EXPECT_EQ(mask, "*.txt");
    SplitFilePattern("C:x.txt", folder, mask);
    EXPECT_EQ(folder, "C:");
    for (const char* root : {"", "C:\\", "C:", "\\", "c:/"})
        EXPECT_TRUE(IsEmptyOrRootFolder(root)) << root;
    EXPECT_FALSE(IsEmptyOrRootFolder("C:\\tmp\\"));
    using Op = clsFileIO2::Operation;
    EXPECT_FALSE(clsFileIO2::WildcardRefusal(Op::Delete, "*.*").empty());
    EXPECT_FALSE(clsFileIO2::WildcardRefusal(Op::Move, "C:\\*.txt").empty());
    EXPECT_TRUE(clsFileIO2::WildcardRefusal(Op::Copy, "C:\\*.txt").empty());
    EXPECT_TRUE(clsFileIO2::WildcardRefusal(Op::Delete, "C:\\tmp\\*.*").empty());
    EXPECT_TRUE(clsFileIO2::WildcardRefusal(Op::Delete, "C:\\one.txt").empty());
}

// A file system of folders and files in memory; masks are "*" or "*.*" only.
struct MemoryFileSystem : FileSystemApi {
    std::map<std::string, std::vector<FoundEntry>> folders; // folder with trailing "\\"
    std::vector<std::string> calls;

    // Only the folder part of the pattern is used, so every entry of the folder is returned. An
    // unknown folder and an empty one give different nonzero codes, and 0 means entries were
    // found.
    uint32_t FindEntries(const std::string& pattern, std::vector<FoundEntry>& out) override {
        std::string folder, mask;
        SplitFilePattern(pattern, folder, mask);
        calls.push_back("find " + folder);
        auto it = folders.find(folder);
        if (it == folders.end())
            return 3;
        out = it->second;
        return out.empty() ? 2 : 0;
    }
    // Only folders exist here, so a file path reports false.
    bool Exists(const std::string& path, bool& isDirectory) override {
        isDirectory = folders.count(path + "\\") > 0;
        return isDirectory;
    }
    std::string FullPath(const std::string& path) override { return path; }
    uint32_t CreateDir(const std::string& p) override { return Record("mkdir " + p); }
    uint32_t RemoveDir(const std::string& p) override { return Record("rmdir " + p); }
    uint32_t CopyOneFile(const std::string& f, const std::string& t) override { return Record("copy " + f + " " + t); }
    uint32_t MoveOne(const std::string& f, const std::string& t) override { return Record("move " + f + " " + t); }
    uint32_t DeleteOneFile(const std::string& p, bool) override { return Record("del " + p); }
    // Each change succeeds and is only logged, so a test sees the order of operations rather than
    // their effects.
    uint32_t Record(const std::string& what) {
        calls.push_back(what);
        return 0;
    }
};

// The link is removed with rmdir but its folder is never searched, so precious.txt gets no delete.
// sub has its file deleted before the folder itself.
TEST(FileOperation, LinksAreNeverFollowed) {
    MemoryFileSystem fs;
    fs.folders["C:\\a\\"] = {{"f.txt"}, {"link", true, true}, {"sub", true}};
    fs.folders["C:\\a\\sub\\"] = {{"g.txt"}};
    fs.folders["C:\\a\\link\\"] = {{"precious.txt"}};
    clsFileIO2 op(fs);
    op.DeleteFiles("C:\\a\\*.*");
    const std::vector<std::string> deleted = {"find C:\\a\\",        "find C:\\a\\sub\\", "find C:\\a\\sub\\",
                                              "del C:\\a\\f.txt",     "rmdir C:\\a\\link",  "del C:\\a\\sub\\g.txt",
                                              "rmdir C:\\a\\sub"};
    EXPECT_EQ(fs.calls, deleted);

    fs.calls.clear();
    fs.folders["D:\\b\\"] = {};
    op.CopyFiles("C:\\a\\*.*", "D:\\b\\");
    for (const auto& call : fs.calls)
        EXPECT_EQ(call.find("link"), std::string::npos) << call;
}

TEST(DateFormat, Patterns) {
    // 89 milliseconds prints as 089 under zzz, and single letters print without padding.
    const TDateTime t = At(2007, 3, 4, 5, 6, 7, 89);
    EXPECT_EQ(FormatDateTime("m/d/yy h:n:s", t), "3/4/07 5:6:7");
    EXPECT_EQ(FormatDateTime("ddd mmm zzz", t), "Sun Mar 089");
    // After hh, mm means minutes, and with am/pm noon prints as 12.
    EXPECT_EQ(FormatDateTime("hh:mm am/pm", At(2007, 3, 4, 12, 30)), "12:30 pm");
    // Text in single quotes is copied without the quotes.
    EXPECT_EQ(FormatDateTime("'at' hh", t), "at 05");
}

} // namespace
} // namespace zv
