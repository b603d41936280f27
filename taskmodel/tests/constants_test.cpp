/*
 * Tests the constants store: reading and writing constants.ini as three-line records of name,
 * value and comment, and expanding %NAME% references. FakeSources supplies the program folder, the
 * environment and the built-in values, so these tests decide every source. MakeStore writes an ini
 * of its own into a work folder and points the fake's folder at it, because the store reads
 * constants.ini from the program folder. The last test uses the system sources instead.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <map>

#include "base/fileio.h"
#include "taskmodel/constants.h"
#include "taskmodel/folders.h"
#include "taskmodel/programfolder.h"
#include "testfiles.h"

using namespace zv;

namespace {

struct FakeSources : ConstantSources {
    std::string Folder = "C:\\Prog\\";
    std::map<std::string, std::string> Env;
    std::map<std::string, std::string> Builtins;
    std::string ProgramFolder() const override { return Folder; }
    std::optional<std::string> Environment(const std::string& name) const override {
        auto it = Env.find(name);
        return it == Env.end() ? std::nullopt : std::optional<std::string>(it->second);
    }
    // ZVDIR is answered from Folder, so it follows MakeStore's folder. A name missing from
    // Builtins gives an empty string, which is what lets a built-in be found while empty.
    std::string Builtin(const std::string& name) const override {
        if (name == "ZVDIR")
            return Folder;
        auto it = Builtins.find(name);
        return it == Builtins.end() ? std::string() : it->second;
    }
};

// A store over a constants.ini of its own in the work folder.
TZVConstants MakeStore(const std::string& folderName, const std::string& ini, std::shared_ptr<FakeSources> sources) {
    // The folder ends in PathDelim, as a program folder does; the %ZVDIR% case expects the store
    // to drop that separator.
    const std::string folder = zvtest::WorkFile(folderName) + PathDelim;
    EXPECT_TRUE(ForceDirectories(folder));
    EXPECT_TRUE(WriteFileReplacing(folder + "constants.ini", ini));
    // The store is built only after the ini is written and Folder is set, so it reads this file.
    sources->Folder = folder;
    return TZVConstants(sources);
}

} // namespace

TEST(ConstantsFile, ReadsWholeThreeLineRecords) {
    // The trailing "half" line starts a record that is never completed, so it is dropped and one
    // record remains.
    EXPECT_EQ(TZVConstants::ParseConstantsFile("Target\r\nD:\\Drop\r\ncomment\r\nhalf\r\n").size(), 1u);
    EXPECT_EQ(TZVConstants::ParseConstantsFile("").size(), 0u);
    const auto records = TZVConstants::ParseConstantsFile("a\r\n1\r\n\r\nb\r\n2\r\nsecond\r\n");
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[1].Name, "b");
    EXPECT_EQ(records[1].Value, "2");
    EXPECT_EQ(records[1].Comment, "second");
    // Formatting gives back the same bytes: an empty comment still takes its own CR LF line.
    EXPECT_EQ(TZVConstants::FormatConstantsFile(records), "a\r\n1\r\n\r\nb\r\n2\r\nsecond\r\n");
}

TEST(Constants, ExpandsReferencesAsTheyAreMeant) {
    auto sources = std::make_shared<FakeSources>();
    sources->Env = {{"FOO", "bar"}, {"Shared", "from env"}, {"EMPTY", ""}};
    sources->Builtins = {{"ZVWINDIR", "C:\\Windows\\"}, {"ZVWINVER", "5.1"}};
    // Shared is both a file constant and an environment variable, so one case can show which
    // source wins.
    const TZVConstants store =
        MakeStore("constants-expand", "Target\r\nD:\\Drop\r\n\r\nShared\r\nfrom file\r\n\r\n", sources);
    // The folder without its trailing separator, which is what %ZVDIR% expands to.
    const std::string dir = sources->Folder.substr(0, sources->Folder.size() - 1);
    struct Case {
        const char* In;
        std::string Out;
    };
    const Case cases[] = {
        {"%target%\\a.txt", "D:\\Drop\\a.txt"},  // user constant, any case
        {"%ZVDIR%\\x", dir + "\\x"},              // program folder without its separator
        {"%zvwindir%", "C:\\Windows"},            // built-in in lower case
        {"%ZVWINVER%", "5.1"},
        {"%Shared%", "from env"},                 // the environment wins
        {"%FOO%%FOO%", "barbar"},
        {"%EMPTY%!", "!"},
        {"100%% done", "100%% done"},             // a doubled sign stays doubled
        {"%%FOO%%", "%%FOO%%"},                   // and never opens a reference
        {"50% of", "50% of"},                     // a lone sign stays
        {"%NOBODY% knows", "%NOBODY% knows"},     // unknown names stay
        {"a%NOBODY%b%FOO%", "a%NOBODY%bbar"},
        {"plain", "plain"},
        {"", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(store.ExpandConstants(c.In), c.Out) << c.In;
}

TEST(Constants, BuiltinsAreFoundEvenWhenEmpty) {
    auto sources = std::make_shared<FakeSources>();
    const TZVConstants store = MakeStore("constants-builtins", "", sources);
    // The value is preset to "x" so the test can see it overwritten by the empty built-in value.
    std::string value = "x";
    EXPECT_TRUE(store.GetConstantValue("zvfontsdir", value));
    EXPECT_EQ(value, "");
    EXPECT_FALSE(store.GetConstantValue("NOTHING", value));
    EXPECT_FALSE(store.GetEnvironmentValue("NOTHING", value));
}

TEST(Constants, MissingFileGivesNoUserConstants) {
    auto sources = std::make_shared<FakeSources>();
    sources->Folder = zvtest::WorkFile("no-such-folder") + PathDelim;
    // No constants.ini is written here, so the folder does not exist at all.
    const TZVConstants store(sources);
    EXPECT_TRUE(store.Constants().empty());
}

TEST(Constants, SystemSourcesKnowTheProgramFolderAndTheEnvironment) {
    const TZVConstants store;
    const std::string folder = GetProgramFolder();
    EXPECT_EQ(store.ExpandConstants("%ZVDIR%"), folder.substr(0, folder.size() - 1));
    const char* path = std::getenv("PATH");
    ASSERT_NE(path, nullptr);
    EXPECT_EQ(store.ExpandConstants("%PATH%"), path);
#ifdef _WIN32
    // On Windows, the Windows folder must be non-empty and have no trailing backslash, ZVSYSDIR
    // must begin with it, and the version must not be 0.0.
    const std::string windows = store.ExpandConstants("%zvwindir%");
    EXPECT_FALSE(windows.empty());
    EXPECT_NE(windows.back(), '\\');
    EXPECT_EQ(store.ExpandConstants("%ZVSYSDIR%").rfind(windows, 0), 0u);
    EXPECT_NE(store.ExpandConstants("%ZVWINVER%"), "0.0");
#endif
}
