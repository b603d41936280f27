/*
 * Tests the text built for a test run and the constant expander without any windows. Each test
 * gets a fresh folder under the work directory. StepConstants reads its folder, built-in names and
 * warnings through the fixture, and the fixture's task holds two deployables. PlayStepsMacro and
 * TestRunText turn step lines into CRLF-ended text and replace each ||name|| reference with the
 * deployable's local path. QuoteScriptFile uses the remote path instead and expands constants.
 * EditScriptOfStep starts the script editor through an IHelpLink.
 */
#include "stepeditor/steprun.h"

#include "stepeditor/editorhelp.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>

namespace zv {
namespace {

namespace fs = std::filesystem;

// Serves ConstantSources from plain fields: ProgramFolder is the folder where the fixture writes
// constants.ini, Environment has no values, and Builtin gives the mapped value or empty text for a
// name not in the map.
class FakeSources : public ConstantSources {
public:
    std::string folder;
    std::map<std::string, std::string> builtins;
    std::string ProgramFolder() const override { return folder; }
    std::optional<std::string> Environment(const std::string&) const override { return std::nullopt; }
    // Keys are looked up as given, so the map holds upper-case names; %zvwindir% below still
    // expands, which shows that the caller upper-cases first.
    std::string Builtin(const std::string& upperName) const override {
        const auto it = builtins.find(upperName);
        return it == builtins.end() ? std::string() : it->second;
    }
};

class StepRun : public testing::Test {
protected:
    // Each test's folder is named after the test and emptied first, so files from an earlier run
    // can't change its results.
    void SetUp() override {
        root = fs::path(ZV_TEST_WORK_DIR) /
               ("steprun_" + std::string(testing::UnitTest::GetInstance()->current_test_info()->name()));
        fs::remove_all(root);
        fs::create_directories(root);
        sources = std::make_shared<FakeSources>();
        sources->folder = root.string() + "/";
        // In the cases below ZVWINDIR and ZVDIR expand without their trailing backslash, while
        // ZVCOMPNAME keeps its own.
        sources->builtins = {{"ZVWINDIR", "C:\\WINDOWS\\"},
                             {"ZVDIR", "C:\\Zentrova\\"},
                             {"ZVSCRIPTDIR", "D:\\Scripts"},
                             {"ZVWINVER", "4.10"},
                             {"ZVCOMPNAME", "HOST\\"}};
        AddDeployable("Setup", "C:\\local\\setup.exe", "%ZVDIR%\\setup.exe");
        AddDeployable("Report", "C:\\local\\report.bas", "%ZVSCRIPTDIR%\\report.bas");
    }
    void TearDown() override { fs::remove_all(root); }

    void AddDeployable(const std::string& name, const std::string& local, const std::string& remote) {
        ZVDeployable* d = task.AddDeployable();
        d->Name = name;
        d->LocalPath = local;
        d->RemotePath = remote;
    }
    // Written in binary so that the CRLF pairs reach the file exactly as given.
    void WriteConstants(const std::string& text) { std::ofstream(root / "constants.ini", std::ios::binary) << text; }
    // The warning callback stores each warning as caption, colon, text, so tests can compare the
    // whole message.
    StepConstants Constants() {
        return StepConstants(sources, [this](std::string_view text, std::string_view caption) {
            warnings.push_back(std::string(caption) + ": " + std::string(text));
        });
    }

    fs::path root;
    std::shared_ptr<FakeSources> sources;
    ZVTask task;
    std::vector<std::string> warnings;
};

// An empty list gives empty text without the PLAYSTEPS prefix. Otherwise only the first line gets
// PLAYSTEPS: and each line ends in CRLF.
TEST_F(StepRun, TestRunTextReplacesDeployablesByLocalPaths) {
    EXPECT_EQ(PlayStepsMacro({}, &task), "");
    EXPECT_EQ(PlayStepsMacro({"START: \"||Setup||\",\"\",0,\"\",0,0", "REM: x"}, &task),
              "PLAYSTEPS: START: \"C:\\local\\setup.exe\",\"\",0,\"\",0,0\r\nREM: x\r\n");
    // A missing deployable leaves an empty field; a reference mid-field is replaced in place.
    EXPECT_EQ(TestRunText({"START: \"||Gone||\"", "COPY: \"a||Setup||b\",\"c\""}, &task),
              "START: \"\"\r\nCOPY: \"aC:\\local\\setup.exeb\",\"c\"\r\n");
    // A lone "||" goes with the two characters after it.
    EXPECT_EQ(TestRunText({"REM: a||bcd"}, &task), "REM: ad\r\n");
    // Without a task the reference still drops out, but the line ends in LF alone.
    EXPECT_EQ(TestRunText({"REM: ||x"}, nullptr), "REM: \n");
}

TEST_F(StepRun, ConstantsExpandFromBuiltinsAndTheConstantsFile) {
    // Read as groups of three lines, name, value and comment, so MINE is my value and OTHER is
    // other; the blank line at the end adds nothing.
    WriteConstants("MINE\r\nmy value\r\ncomment\r\nOTHER\r\nother\r\n\r\n");
    const StepConstants c = Constants();
    struct Case {
        std::string In, Out;
    } cases[] = {
        {"%ZVWINDIR%\\notepad.exe", "C:\\WINDOWS\\notepad.exe"},
        {"%zvwindir%\\notepad.exe", "C:\\WINDOWS\\notepad.exe"},
        {"a %ZVDIR% b %ZVSCRIPTDIR% c", "a C:\\Zentrova b D:\\Scripts c"},
        {"%ZVWINVER%|%ZVCOMPNAME%", "4.10|HOST\\"},
        {"x%mine%y", "xmy valuey"},
        {"%UNKNOWN%", "%UNKNOWN%"},
        {"%ZVFONTSDIR%", "%ZVFONTSDIR%"}, // an empty built-in value stays
        {"100%", "100%%"},
        {"%%", "%%"},
        {"no constants", "no constants"},
    };
    // Names match without regard to case. Unknown names and a built-in with an empty value keep
    // their percent signs; a lone percent sign comes out doubled, while %% is kept as it is.
    for (const Case& k : cases)
        EXPECT_EQ(c.ExpandConstants(k.In), k.Out) << k.In;
    EXPECT_TRUE(warnings.empty());
}

TEST_F(StepRun, AConstantsFileEndingInTheNameWarns) {
    // LAST has no value line after it, so the whole file is treated as unreadable: no constant
    // expands, and exactly one warning is raised.
    WriteConstants("MINE\r\nv\r\nc\r\nLAST");
    const StepConstants c = Constants();
    EXPECT_EQ(c.ExpandConstants("%last%"), "%last%");
    ASSERT_EQ(warnings.size(), 1u);
    EXPECT_EQ(warnings[0],
              "Could Not Get Constants: The 'Constants' file could not be read.  Constants are unavailable.");
}

TEST_F(StepRun, ScriptFilesAreQuotedWithRemotePathsAndConstants) {
    const StepConstants c = Constants();
    // ScriptFileOfStep gives a SCRIPT line's first field unquoted, and empty text for any other
    // step.
    EXPECT_EQ(ScriptFileOfStep("SCRIPT: \"||Report||\""), "||Report||");
    EXPECT_EQ(ScriptFileOfStep("REM: x"), "");
    // QuoteScriptFile swaps a deployable reference for its remote path, expands constants in it
    // and quotes the result; an unknown reference is quoted as written.
    EXPECT_EQ(QuoteScriptFile("||Report||", &task, c), "\"D:\\Scripts\\report.bas\"");
    EXPECT_EQ(QuoteScriptFile("||Gone||", &task, c), "\"||Gone||\"");
    EXPECT_EQ(QuoteScriptFile("%ZVDIR%\\a.bas", nullptr, c), "\"C:\\Zentrova\\a.bas\"");
    // DeployableLocalPath finds a reference anywhere in the text and gives empty text when there
    // is none.
    EXPECT_EQ(DeployableLocalPath("x||Setup||y", &task), "C:\\local\\setup.exe");
    EXPECT_EQ(DeployableLocalPath("plain", &task), "");

    // Records each program started and reports failure; the help calls do nothing.
    struct Link : IHelpLink {
        std::vector<std::string> started;
        bool ShowHelpTopic(const std::string&) override { return false; }
        void OpenWebPage(const std::string&) override {}
        bool StartProgram(const std::string& program, const std::string& arguments) override {
            started.push_back(program + " " + arguments);
            return false; // the editor is missing: nothing more happens
        }
    } link;
    // The step with a script reports true even though starting the editor failed; the REM step has
    // no script and starts nothing.
    EXPECT_TRUE(EditScriptOfStep(link, "C:\\Zentrova\\", "SCRIPT: \"||Report||\"", &task, c));
    EXPECT_FALSE(EditScriptOfStep(link, "C:\\Zentrova\\", "REM: x", &task, c));
    ASSERT_EQ(link.started.size(), 1u);
    // The program is the folder joined with ScriptEditorPath(""), and the argument is the quoted
    // remote script path.
    EXPECT_EQ(link.started[0], "C:\\Zentrova\\" + ScriptEditorPath("").substr(0) + " \"D:\\Scripts\\report.bas\"");
}

} // namespace
} // namespace zv
