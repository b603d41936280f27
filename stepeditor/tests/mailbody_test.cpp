/*
 * Tests the store that keeps step mail bodies as files in the program's SmtpMail folder. They
 * cover how new files are named from the clock and count up on clashes, and how a saved name is
 * kept or given ".zvm". They also cover moving an older step's file into the folder, refusing
 * names that are not bare, reporting failed writes and normalising line breaks on load. The
 * fixture gives each test its own folder and a clock it can change between saves. Store() builds a
 * fresh store on every call, so saves share only what is on disk.
 */
#include "stepeditor/mailbody.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <vector>

#include "base/fileio.h"
#include "taskmodel/programfolder.h"

namespace zv {
namespace {

namespace fs = std::filesystem;

// The optional is dereferenced unchecked, so callers pass only valid date parts.
TDateTime At(int year, int month, int day, int hour, int minute, int second, int msec) {
    return *TryEncodeDateTime(DateParts{year, month, day, hour, minute, second, msec});
}

// Every part is written in decimal with no padding: 2027,1,2,10,3,5,7 gives
// "2027"+"1"+"2"+"10"+"3"+"5"+"7" = 20271210357, and each zero part becomes a single "0".
TEST(MailBodyName, DigitsOfEveryPartWithoutLeadingZeros) {
    EXPECT_EQ(MailBodyFileName({2027, 1, 2, 10, 3, 5, 7}), "20271210357.zvm");
    // The two adjacent literals join to "202669155742.zvm", from 2026, 6, 9, 15, 5, 7 and 42.
    EXPECT_EQ(MailBodyFileName({2026, 6, 9, 15, 5, 7, 42}), "2026691557"
                                                            "42.zvm");
    EXPECT_EQ(MailBodyFileName({2026, 12, 31, 0, 0, 0, 0}), "202612310000.zvm");
}

// A program folder of its own per test, and a clock the test sets.
class MailBody : public ::testing::Test {
protected:
    // The folder is named after the test so tests never share files, and remove_all first clears
    // anything left by a run that stopped early.
    void SetUp() override {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        root_ = fs::path(ZV_TEST_WORK_DIR) / (std::string("mail_") + info->name());
        fs::remove_all(root_);
        fs::create_directories(root_);
        // program_ ends in the path delimiter because InFolder appends "SmtpMail" to it directly.
        program_ = root_.string() + PathDelim;
    }
    void TearDown() override { fs::remove_all(root_); }

    // The clock reads now_ when it is called, not when the store is made, so a test can move time
    // between saves.
    TMailBodyStore Store() {
        return TMailBodyStore(program_, [this] { return now_; });
    }
    std::string InFolder(const std::string& name) const { return program_ + "SmtpMail" + PathDelim + name; }
    std::string Bytes(const std::string& path) const { return ReadFileBytes(path).value_or("<none>"); }
    // Stages a file under the test folder, creating its parent folders, and returns its full path.
    std::string Put(const std::string& relative, const std::string& bytes) {
        const fs::path p = root_ / relative;
        fs::create_directories(p.parent_path());
        EXPECT_TRUE(WriteFileReplacing(p.string(), bytes));
        return p.string();
    }

    fs::path root_;
    std::string program_;
    // The default clock, 2027-01-02 10:03:05.007, yields the name 20271210357.zvm.
    TDateTime now_ = At(2027, 1, 2, 10, 3, 5, 7);
};

// An empty name with the SmtpMailFolder origin asks for a new name; the body is written byte for
// byte, with CR LF kept and no line break added at the end.
TEST_F(MailBody, ANewBodyGetsTheDateTimeNameAndExactlyItsBytes) {
    const MailBodySave saved = Store().Save("", MailBodyOrigin::SmtpMailFolder, "abcde\r\nfghij");
    EXPECT_TRUE(saved.Written);
    EXPECT_FALSE(saved.Message);
    EXPECT_EQ(saved.FileName, "20271210357.zvm");
    EXPECT_EQ(saved.FullPath, InFolder("20271210357.zvm"));
    EXPECT_EQ(Bytes(saved.FullPath), "abcde\r\nfghij"); // 12 bytes, no line break at the end
    EXPECT_EQ(Bytes(saved.FullPath).size(), 12u);
}

// Saves at the same instant clash, so a counter is appended before the extension: none, then 1,
// then 2.
TEST_F(MailBody, NewNamesCountUpWhileTheNameIsTaken) {
    const MailBodySave first = Store().Save("", MailBodyOrigin::SmtpMailFolder, "one");
    const MailBodySave second = Store().Save("", MailBodyOrigin::SmtpMailFolder, "two");
    const MailBodySave third = Store().Save("", MailBodyOrigin::SmtpMailFolder, "three");
    EXPECT_EQ(first.FileName, "20271210357.zvm");
    EXPECT_EQ(second.FileName, "202712103571.zvm");
    EXPECT_EQ(third.FileName, "202712103572.zvm");
    EXPECT_EQ(Bytes(first.FullPath), "one");
    EXPECT_EQ(Bytes(second.FullPath), "two");
    // 11 January and 1 November run together to the same digits.
    now_ = At(2026, 1, 11, 1, 2, 3, 4);
    const MailBodySave january = Store().Save("", MailBodyOrigin::SmtpMailFolder, "jan");
    now_ = At(2026, 11, 1, 1, 2, 3, 4);
    const MailBodySave november = Store().Save("", MailBodyOrigin::SmtpMailFolder, "nov");
    // 11 January gives "2026"+"1"+"11"+"1"+"2"+"3"+"4"; 1 November gives
    // "2026"+"11"+"1"+"1"+"2"+"3"+"4", the same digits, so the second save must count up.
    EXPECT_EQ(january.FileName, "20261111234.zvm");
    EXPECT_NE(november.FileName, january.FileName);
    EXPECT_EQ(Bytes(january.FullPath), "jan");
}

// Passing back the name from the first save reuses it even though the clock has moved; the folder
// then holds exactly one file.
TEST_F(MailBody, ConfirmingAgainKeepsTheNameAndReplacesTheBody) {
    const MailBodySave first = Store().Save("", MailBodyOrigin::SmtpMailFolder, "old body");
    now_ = At(2027, 5, 5, 5, 5, 5, 5);
    const MailBodySave again = Store().Save(first.FileName, MailBodyOrigin::SmtpMailFolder, "new body");
    EXPECT_EQ(again.FileName, first.FileName);
    EXPECT_EQ(Bytes(first.FullPath), "new body");
    EXPECT_EQ(std::distance(fs::directory_iterator(root_ / "SmtpMail"), fs::directory_iterator()), 1);
}

// A bare name not ending in ".zvm" gets ".zvm" appended and is written as a separate file, leaving
// the file under the plain name as it was.
TEST_F(MailBody, ANameWithoutTheExtensionGetsItAndTheOldFileStays) {
    const std::string old = Put("SmtpMail/note", "shared by a copied step");
    const MailBodySave saved = Store().Save("note", MailBodyOrigin::SmtpMailFolder, "body");
    EXPECT_EQ(saved.FileName, "note.zvm");
    EXPECT_EQ(Bytes(InFolder("note.zvm")), "body");
    EXPECT_EQ(Bytes(old), "shared by a copied step");
    // "zvm" elsewhere in the name is no extension.
    EXPECT_EQ(Store().Save("zvm.txt", MailBodyOrigin::SmtpMailFolder, "b").FileName, "zvm.txt.zvm");
    // The extension check is case-sensitive, so ".ZVM" does not count.
    EXPECT_EQ(Store().Save("a.ZVM", MailBodyOrigin::SmtpMailFolder, "b").FileName, "a.ZVM.zvm");
}

// With the FullPath origin, Load reads the path as given. Save writes the file's base name plus
// ".zvm" into SmtpMail and then deletes the old file.
TEST_F(MailBody, AnOlderStepsBodyMovesIntoTheFolder) {
    const std::string old = Put("zvmail/note.txt", "from the old step");
    const MailBodyLoad loaded = Store().Load(old, MailBodyOrigin::FullPath);
    EXPECT_FALSE(loaded.Message);
    EXPECT_EQ(loaded.Body, "from the old step");
    const MailBodySave saved = Store().Save(old, MailBodyOrigin::FullPath, loaded.Body + " and more");
    EXPECT_TRUE(saved.Written);
    EXPECT_EQ(saved.FileName, "note.txt.zvm"); // "zvm" in the folder's name does not count
    EXPECT_EQ(Bytes(InFolder("note.txt.zvm")), "from the old step and more");
    EXPECT_FALSE(FileExists(old));
}

// A full path that already lies in SmtpMail with ".zvm" is overwritten in place and not deleted.
TEST_F(MailBody, AnOlderStepsFileAlreadyInTheFolderIsNotDeleted) {
    const std::string inside = Put("SmtpMail/old.zvm", "x");
    const MailBodySave saved = Store().Save(inside, MailBodyOrigin::FullPath, "y");
    EXPECT_TRUE(saved.Written);
    EXPECT_EQ(saved.FileName, "old.zvm");
    EXPECT_EQ(Bytes(inside), "y");
}

// Each of these is refused by both Save and Load: parent references with either separator, a
// subfolder, a drive-relative name, "." and "..". Save names no file and quotes the name in its
// message.
TEST_F(MailBody, NamesOutsideTheFolderAreRefusedAndNoFileIsTouched) {
    const std::string outside = Put("evil.zvm", "keep");
    const std::string sibling = Put("SmtpMail/keep.zvm", "keep too");
    for (const std::string name : {"..\\evil.zvm", "../evil.zvm", "sub/x.zvm", "C:x.zvm", "..", "."}) {
        const MailBodySave saved = Store().Save(name, MailBodyOrigin::SmtpMailFolder, "overwritten");
        EXPECT_FALSE(saved.Written) << name;
        EXPECT_EQ(saved.FileName, "") << name;
        ASSERT_TRUE(saved.Message) << name;
        EXPECT_EQ(saved.Message->Caption, "Mail file error");
        EXPECT_NE(saved.Message->Text.find(name), std::string::npos);
        const MailBodyLoad loaded = Store().Load(name, MailBodyOrigin::SmtpMailFolder);
        EXPECT_TRUE(loaded.Message) << name;
        EXPECT_EQ(loaded.Body, "") << name;
    }
    EXPECT_EQ(Bytes(outside), "keep");
    EXPECT_EQ(Bytes(sibling), "keep too");
    // Only keep.zvm is present, so no refused name created a file in the folder.
    EXPECT_EQ(std::distance(fs::directory_iterator(root_ / "SmtpMail"), fs::directory_iterator()), 1);
    // Dots inside a bare name lead nowhere.
    EXPECT_TRUE(Store().Save("a..b.zvm", MailBodyOrigin::SmtpMailFolder, "b").Written);
    // An older step's path that ends in ".." names no file: nothing is written and the folder stays.
    const MailBodySave dots = Store().Save((root_ / "..").string(), MailBodyOrigin::FullPath, "b");
    EXPECT_FALSE(dots.Written);
    EXPECT_TRUE(dots.Message);
    EXPECT_TRUE(fs::is_directory(root_));
}

// A plain file named SmtpMail stands where the folder should be, so every write into the folder
// fails.
TEST_F(MailBody, AFailedWriteReportsItAndStillNamesTheFile) {
    Put("SmtpMail", "a file where the folder should be");
    const std::string old = Put("Mail/note.txt", "old body");
    const MailBodySave fresh = Store().Save("", MailBodyOrigin::SmtpMailFolder, "body");
    EXPECT_FALSE(fresh.Written);
    // The name that would have been used is still returned, so the caller can keep it.
    EXPECT_EQ(fresh.FileName, "20271210357.zvm");
    ASSERT_TRUE(fresh.Message);
    EXPECT_EQ(fresh.Message->Text, "Could not successfully create temporary mail file.");
    EXPECT_EQ(fresh.Message->Caption, "Mail file error");
    EXPECT_EQ(fresh.Message->Icon, MessageIcon::Exclamation);
    // The older step's body is not lost when its copy could not be written.
    const MailBodySave moved = Store().Save(old, MailBodyOrigin::FullPath, "body");
    EXPECT_FALSE(moved.Written);
    EXPECT_EQ(moved.FileName, "note.txt.zvm");
    EXPECT_EQ(Bytes(old), "old body");
}

// Lone LF, lone CR and CR LF each become CR LF; "\n\r" is read as two breaks, so "d\n\re" becomes
// "d\r\n\r\ne".
TEST_F(MailBody, LoadingMakesEveryLineBreakCrLf) {
    Put("SmtpMail/b.zvm", "a\nb\rc\r\nd\n\re\r");
    const MailBodyLoad loaded = Store().Load("b.zvm", MailBodyOrigin::SmtpMailFolder);
    EXPECT_FALSE(loaded.Message);
    EXPECT_EQ(loaded.Body, "a\r\nb\r\nc\r\nd\r\n\r\ne\r\n");
}

// A missing file in the folder, a missing full path and an empty name all give the same message
// and an empty body.
TEST_F(MailBody, AMissingBodyIsReportedAndLeavesTheBodyEmpty) {
    for (const auto& [name, origin] :
         {std::pair<std::string, MailBodyOrigin>{"gone.zvm", MailBodyOrigin::SmtpMailFolder},
          {(root_ / "gone.txt").string(), MailBodyOrigin::FullPath},
          {"", MailBodyOrigin::SmtpMailFolder}}) {
        const MailBodyLoad loaded = Store().Load(name, origin);
        EXPECT_EQ(loaded.Body, "");
        ASSERT_TRUE(loaded.Message) << name;
        EXPECT_EQ(loaded.Message->Text, "Couldn't find temporary mail file.");
        EXPECT_EQ(loaded.Message->Caption, "Missing Mail File");
        EXPECT_EQ(loaded.Message->Icon, MessageIcon::Exclamation);
    }
}

// MakeMailBodySaver returns a callable that BuildStepLine calls while building the type 72 line.
// Its result becomes the sixth quoted field, and it also stores the name in state.
TEST_F(MailBody, TheSaverWritesTheLinesFileAndKeepsItsName) {
    const TMailBodyStore store = Store();
    MailBodyState state;
    std::vector<std::string> shown;
    auto show = [&](const PageMessage& m) { shown.push_back(m.Text); };
    PageValues page;
    page.SetText("edtSMTPServer", "smtp");
    const std::string line = BuildStepLine(72, page, MakeMailBodySaver(store, state, "body", show));
    EXPECT_EQ(line, "SMTPEX: \"smtp\",\"\",\"\",\"\",\"\",\"20271210357.zvm\",\"\"");
    EXPECT_EQ(state.MailFileName, "20271210357.zvm");
    EXPECT_EQ(Bytes(InFolder("20271210357.zvm")), "body");
    EXPECT_TRUE(shown.empty());

    // An older step's file: moved, and from then on the state names the copy in SmtpMail.
    const std::string old = Put("Mail/note.txt", "old");
    // CheckMailBodyState gives no message for a full-path origin. After saving, the state names
    // the copy and switches to the SmtpMailFolder origin, so later saves reuse it.
    state = {old, MailBodyOrigin::FullPath};
    EXPECT_FALSE(CheckMailBodyState(state));
    EXPECT_EQ(MakeMailBodySaver(store, state, "moved", show)(), "note.txt.zvm");
    EXPECT_EQ(state.MailFileName, "note.txt.zvm");
    EXPECT_EQ(state.Origin, MailBodyOrigin::SmtpMailFolder);
    EXPECT_FALSE(FileExists(old));

    // A name that is not a bare one is caught before the line is written, and the saver writes nothing.
    state = {"..\\x.zvm", MailBodyOrigin::SmtpMailFolder};
    // The saver returns an empty name, reports the single message through show and leaves the
    // state unchanged.
    ASSERT_TRUE(CheckMailBodyState(state));
    EXPECT_EQ(MakeMailBodySaver(store, state, "body", show)(), "");
    EXPECT_EQ(shown.size(), 1u);
    EXPECT_EQ(state.MailFileName, "..\\x.zvm");
}

} // namespace
} // namespace zv
