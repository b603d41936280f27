/*
 * Tests for the task package format and its neighbours: exporting a task with its attachment files
 * into one file and importing it back, refusing damaged packages, reading single-task files of old
 * and new versions, keeping a long list password in the header, and deciding whether received
 * bytes form a whole package or header. PackageFixture builds a task with two attachments, a
 * source folder and an output folder. ExportTask writes the package; ImportTask reads it, writes
 * each attachment to its target and returns a new task. ScriptedPrompt stands in for the user by
 * recording every message and question and giving one fixed answer.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#ifdef _WIN32
#include <windows.h>
#endif

#include "base/fileio.h"
#include "taskmodel/crc16.h"
#include "taskmodel/folders.h"
#include "taskmodel/password.h"
#include "taskmodel/programfolder.h"
#include "taskmodel/taskpackage.h"
#include "taskmodel/tasklist.h"
#include "testfiles.h"

using namespace zv;

namespace {

// Records each message as "title: text" and each question's text. Every question gets Answer,
// which is false by default, the same No the model uses when no prompt is passed.
struct ScriptedPrompt : UserPrompt {
    bool Answer = false;
    std::vector<std::string> Shown, Asked;
    void Show(const std::string& text, const std::string& title, PromptIcon) override { Shown.push_back(title + ": " + text); }
    bool AskYesNo(const std::string& text, const std::string&) override {
        Asked.push_back(text);
        return Answer;
    }
};

// Sets the variable for this process and replaces any old value, so a target path can name a
// folder through %NAME%.
void SetEnv(const char* name, const std::string& value) {
#ifdef _WIN32
    SetEnvironmentVariableA(name, value.c_str());
#else
    setenv(name, value.c_str(), 1);
#endif
}

// Returns the four bytes of v, least significant first: Le32(2) gives 02 00 00 00 and Le32(0x0102)
// gives 02 01 00 00.
std::string Le32(uint32_t v) {
    std::string out;
    for (int i = 0; i < 4; ++i)
        out += static_cast<char>((v >> (8 * i)) & 0xFF);
    return out;
}

// A work folder of the test's own, emptied first.
struct Folder {
    std::string Path;
    // Path always ends in the delimiter, so Path + name and operator/ both name a file inside the
    // folder.
    explicit Folder(const std::string& name) : Path(zvtest::WorkFile(name) + PathDelim) {
        EXPECT_TRUE(ForceDirectories(Path));
    }
    std::string operator/(const std::string& name) const { return Path + name; }
};

// These are eleven bytes, among them a zero, a CR LF pair, 0x0B and 0xFF. The length must be given
// because a plain C string would stop at the first zero.
const std::string BinaryBytes = std::string("\x00\x01\r\n\x0B\xff tail", 11);

// A task with two attachments; the second goes to a folder named through an environment constant.
struct PackageFixture {
    Folder Source, Out;
    ZVTaskList List;
    ZVTask* Task;
    // Both targets are deleted first, so later checks see only what this test's import writes.
    // %ZVPKGTEST% is set to the output folder without its trailing delimiter, so appending
    // PathDelim does not double it.
    explicit PackageFixture(const std::string& name) : Source(name + "-src"), Out(name + "-out") {
        (void)DeleteFileIfExists(Out / "a.bin");
        (void)DeleteFileIfExists(Out / "renamed.txt");
        EXPECT_TRUE(WriteFileReplacing(Source / "a.bin", BinaryBytes));
        EXPECT_TRUE(WriteFileReplacing(Source / "b.txt", "second file\r\n"));
        SetEnv("ZVPKGTEST", Out.Path.substr(0, Out.Path.size() - 1));
        Task = List.AddTask();
        Task->Name = "Deploy tools";
        Task->StartTime = zvtest::At(2024, 3, 5, 14, 30, 7);
        // The first step names the deployable "tool" as ||tool||.
        Task->Steps = {"RUN: \"||tool||\"", "REM: \"x\""};
        Task->PasswordEnabled = true;
        Task->Password = "s3cret";
        ZVDeployable* a = Task->AddDeployable();
        a->Name = "tool";
        a->LocalPath = Source / "a.bin";
        a->RemotePath = Out.Path; // an existing folder: the file keeps its name
        ZVDeployable* b = Task->AddDeployable();
        b->Name = "notes";
        b->LocalPath = Source / "b.txt";
        b->RemotePath = std::string("%ZVPKGTEST%") + PathDelim + "renamed.txt";
    }
    std::string Package() const { return Source / "task.zvt"; }
    // Exports the task to Package() and returns the package's bytes, or an empty string if the
    // file cannot be read.
    std::string Export() {
        EXPECT_TRUE(List.ExportTask(Package(), *Task));
        return ReadFileBytes(Package()).value_or("");
    }
};

} // namespace

TEST(TaskPackage, LayoutIsTextThenLittleEndianAttachments) {
    PackageFixture f("pkg-layout");
    const std::string bytes = f.Export();

    // Rebuilds the expected task text from the same fields, with the password coded as the export
    // stores it.
    ZVTask coded;
    CopyTaskFields(*f.Task, coded);
    coded.Password = EncodePassword("s3cret");
    const std::string text = coded.ToText();
    const size_t textLines = SplitLines(text).size();
    // The expected layout is the header line, then a line count one higher than the task text's
    // line count, then a line holding only 0x0B, then the task text, then the attachment count 2
    // as four little-endian bytes.
    std::string expected = f.List.BuildHeaderLine(text, fmPackage) + "\r\n" + std::to_string(textLines + 1) +
                           "\r\n\x0B\r\n" + text + Le32(2);
    // Each attachment is the length and bytes of its source path, then the length and bytes of the
    // file, then one filler byte. Here the filler repeats the file's last byte: "l" for a.bin and
    // LF for b.txt.
    expected += Le32(static_cast<uint32_t>((f.Source / "a.bin").size())) + (f.Source / "a.bin");
    expected += Le32(11) + BinaryBytes + "l";
    expected += Le32(static_cast<uint32_t>((f.Source / "b.txt").size())) + (f.Source / "b.txt");
    expected += Le32(13) + "second file\r\n" + "\n";
    EXPECT_EQ(bytes, expected);
    // The header starts with "__ZVTSTF__4_", followed by the task text's CRC-16 in decimal and
    // then "_0_".
    EXPECT_EQ(bytes.rfind("__ZVTSTF__4_" + std::to_string(Crc16OfText(text)) + "_0_", 0), 0u);
    EXPECT_EQ(bytes.find("s3cret"), std::string::npos); // the password travels coded
}

TEST(TaskPackage, ImportWritesEachAttachmentAndPointsTheTaskAtIt) {
    PackageFixture f("pkg-roundtrip");
    f.Export();
    int code = -1;
    // Passing false shows no messages; the outcome arrives through code only.
    auto task = f.List.ImportTask(f.Package(), false, &code);
    ASSERT_TRUE(task);
    EXPECT_EQ(code, icImported);
    // The imported task is returned without being added to any list.
    EXPECT_EQ(task->Owner, nullptr);
    EXPECT_EQ(task->Name, "Deploy tools");
    EXPECT_EQ(task->StartTime, f.Task->StartTime);
    EXPECT_EQ(task->Steps, f.Task->Steps);
    // The password that travelled coded comes back plain.
    EXPECT_EQ(task->Password, "s3cret");
    EXPECT_EQ(ReadFileBytes(f.Out / "a.bin").value_or("?"), BinaryBytes);
    EXPECT_EQ(ReadFileBytes(f.Out / "renamed.txt").value_or("?"), "second file\r\n");
    ASSERT_EQ(task->Deployables.size(), 2u);
    // The local path is the file written here, so "||tool||" names the file, not the folder.
    EXPECT_EQ(task->Deployables[0]->LocalPath, f.Out / "a.bin");
    EXPECT_EQ(task->Deployables[1]->LocalPath, f.Out / "renamed.txt");
    // The remote path keeps its environment constant unexpanded; only the file written used the
    // expanded folder.
    EXPECT_EQ(task->Deployables[1]->RemotePath, f.Task->Deployables[1]->RemotePath);
}

TEST(TaskPackage, TaskWithoutAttachmentsAndEmptyAttachment) {
    PackageFixture f("pkg-small");
    f.Task->Deployables.clear();
    std::string bytes = f.Export();
    // With no deployables the package ends with a count of 0, four zero bytes.
    EXPECT_EQ(bytes.substr(bytes.size() - 4), Le32(0));

    // An empty source file still gets its own entry; since it has no file bytes, the filler
    // expected for it is a zero byte.
    ASSERT_TRUE(WriteFileReplacing(f.Source / "empty.dat", ""));
    ZVDeployable* d = f.Task->AddDeployable();
    d->Name = "empty";
    d->LocalPath = f.Source / "empty.dat";
    d->RemotePath = f.Out / "empty.dat";
    (void)DeleteFileIfExists(d->RemotePath);
    bytes = f.Export();
    // L, the path, S = 0 and one filler byte.
    EXPECT_EQ(bytes.substr(bytes.size() - 5 - d->LocalPath.size() - 4),
              Le32(static_cast<uint32_t>(d->LocalPath.size())) + d->LocalPath + Le32(0) + std::string(1, '\0'));
    int code = -1;
    auto task = f.List.ImportTask(f.Package(), false, &code);
    ASSERT_TRUE(task);
    // The import creates the target even though it has zero length.
    EXPECT_EQ(ReadFileBytes(f.Out / "empty.dat").value_or("?"), "");
}

TEST(TaskPackage, DamagedPackagesAreRefusedAndWriteNothing) {
    PackageFixture f("pkg-damaged");
    const std::string good = f.Export();
    // The attachment block starts at the count 2, followed by the first path length. Searching for
    // all eight bytes makes a match inside the task text unlikely.
    const size_t attachmentsAt = good.find(Le32(2) + Le32(static_cast<uint32_t>((f.Source / "a.bin").size())));
    ASSERT_NE(attachmentsAt, std::string::npos);
    // Skips the count, the path length and the path, which lands on the first file-size field.
    const size_t firstSizeAt = attachmentsAt + 8 + (f.Source / "a.bin").size();
    // Returns a copy of the good package with the four bytes at position at replaced by value in
    // little-endian order.
    auto patched = [&](size_t at, uint32_t value) {
        std::string b = good;
        b.replace(at, 4, Le32(value));
        return b;
    };
    std::string oneByteChanged = good;
    // Lowercases the first letter of the name, which keeps the format valid, so only the checksum
    // can catch the change.
    oneByteChanged[oneByteChanged.find("Deploy tools")] = 'd';
    std::string countNotANumber = good;
    // Replaces the first character of the line after the header line, which holds the line count.
    countNotANumber.replace(countNotANumber.find("\r\n") + 2, 1, "x");
    struct Case {
        const char* What;
        std::string Bytes;
        int Code;
    };
    // Values of 0x80000000 and above are expected to be refused as negative counts or lengths.
    // "Path length just past the end" claims two bytes more than remain after the count and length
    // fields.
    const Case cases[] = {
        {"truncated attachment", good.substr(0, good.size() - 3), icInvalidFormat},
        {"no filler byte", good.substr(0, good.size() - 1), icInvalidFormat},
        {"negative path length", patched(attachmentsAt + 4, 0xFFFFFFFFu), icInvalidFormat},
        {"path length just past the end",
         patched(attachmentsAt + 4, static_cast<uint32_t>(good.size() - attachmentsAt - 8 + 2)), icInvalidFormat},
        {"huge file size", patched(firstSizeAt, 0x7FFFFFFFu), icInvalidFormat},
        {"more attachments than deployables", patched(attachmentsAt, 3), icInvalidFormat},
        {"fewer attachments than deployables", patched(attachmentsAt, 1), icInvalidFormat},
        {"negative attachment count", patched(attachmentsAt, 0x80000000u), icInvalidFormat},
        {"no attachment block", good.substr(0, attachmentsAt), icInvalidFormat},
        {"task text changed by one byte", oneByteChanged, icChecksum},
        {"line count not a number", countNotANumber, icInvalidFormat},
        {"line count beyond the file", "__ZVTSTF__4_0_0_\r\n999999\r\n\x0B\r\nx\r\n", icInvalidFormat},
        {"empty file", "", icInvalidFormat},
        {"no header version", "garbage\r\n", icInvalidFormat},
    };
    // Every case must fail with its own code, show exactly one message through the prompt and
    // leave both targets unwritten.
    for (const Case& c : cases) {
        ASSERT_TRUE(WriteFileReplacing(f.Package(), c.Bytes));
        ScriptedPrompt prompt;
        int code = -1;
        EXPECT_FALSE(f.List.ImportTask(f.Package(), true, &code, &prompt)) << c.What;
        EXPECT_EQ(code, c.Code) << c.What;
        EXPECT_EQ(prompt.Shown.size(), 1u) << c.What;
        EXPECT_FALSE(FileExists(f.Out / "a.bin")) << c.What;
        EXPECT_FALSE(FileExists(f.Out / "renamed.txt")) << c.What;
    }
    int code = -1;
    // A package file that does not exist also yields icInvalidFormat.
    EXPECT_FALSE(f.List.ImportTask(f.Source / "missing.zvt", false, &code));
    EXPECT_EQ(code, icInvalidFormat);
}

TEST(TaskPackage, TargetProblemsStopTheImport) {
    PackageFixture f("pkg-targets");
    // Only the second deployable loses its target; the first one's target stays writable.
    f.Task->Deployables[1]->RemotePath.clear();
    f.Export();
    ScriptedPrompt prompt;
    int code = -1;
    EXPECT_FALSE(f.List.ImportTask(f.Package(), true, &code, &prompt));
    EXPECT_EQ(code, icEmptyTarget);
    EXPECT_FALSE(FileExists(f.Out / "a.bin")); // checked before anything is written
    ASSERT_EQ(prompt.Shown.size(), 1u);
    EXPECT_EQ(prompt.Shown[0], "Deployable Error: Invalid filename in deployable.  The deployable will not be extracted.");

    // A target below a plain file cannot be written.
    ASSERT_TRUE(WriteFileReplacing(f.Out / "plain", "x"));
    // The target lies in a folder inside the plain file, so that folder cannot be created.
    f.Task->Deployables[1]->RemotePath = f.Out / "plain" + PathDelim + "sub" + PathDelim + "x.txt";
    f.Export();
    prompt.Shown.clear();
    EXPECT_FALSE(f.List.ImportTask(f.Package(), false, &code, &prompt));
    EXPECT_EQ(code, icCannotWriteTarget);
    EXPECT_TRUE(prompt.Shown.empty()); // not asked for messages: none shown
}

TEST(TaskPackage, PlainPasswordOfOlderPackagesIsAccepted) {
    PackageFixture f("pkg-plain");
    f.Task->Deployables.clear();
    // The task text comes from ToText without EncodePassword, so the password is stored plain. The
    // import must still return it unchanged.
    TaskPackage package;
    package.TaskText = f.Task->ToText();
    package.Header = f.List.BuildHeaderLine(package.TaskText, fmPackage);
    ASSERT_TRUE(WriteFileReplacing(f.Package(), BuildPackageBytes(package)));
    int code = -1;
    auto task = f.List.ImportTask(f.Package(), false, &code);
    ASSERT_TRUE(task);
    EXPECT_EQ(task->Password, "s3cret");
}

TEST(TaskPackage, MissingAttachmentIsAskedAbout) {
    PackageFixture f("pkg-missing");
    // Points the first attachment at a file that does not exist. Any package left from an earlier
    // run is removed so FileExists reflects only this export.
    f.Task->Deployables[0]->LocalPath = f.Source / "gone.bin";
    (void)DeleteFileIfExists(f.Package());

    ScriptedPrompt no;
    // Answering No stops the export before the package file is created.
    EXPECT_FALSE(f.List.ExportTask(f.Package(), *f.Task, &no));
    ASSERT_EQ(no.Asked.size(), 1u);
    EXPECT_EQ(no.Asked[0], "The file '" + (f.Source / "gone.bin") + "' does not exist.  Continue with the export?");
    EXPECT_FALSE(FileExists(f.Package()));
    EXPECT_FALSE(f.List.ExportTask(f.Package(), *f.Task)); // nobody to ask: the default No
    EXPECT_FALSE(FileExists(f.Package()));

    // Yes leaves that file and its deployable out; the rest still travels.
    ScriptedPrompt yes;
    yes.Answer = true;
    // Answering Yes lets the export go on without that attachment.
    ASSERT_TRUE(f.List.ExportTask(f.Package(), *f.Task, &yes));
    int code = -1;
    auto task = f.List.ImportTask(f.Package(), false, &code);
    ASSERT_TRUE(task);
    // Only "notes" remains; the deployable "tool" is dropped together with its file.
    ASSERT_EQ(task->Deployables.size(), 1u);
    EXPECT_EQ(task->Deployables[0]->Name, "notes");
    EXPECT_EQ(ReadFileBytes(f.Out / "renamed.txt").value_or("?"), "second file\r\n");
}

TEST(TaskPackage, FailedExportLeavesNoFile) {
    PackageFixture f("pkg-nowrite");
    ScriptedPrompt prompt;
    // The folder does not exist; the export does not create it, so opening the file fails.
    const std::string target = f.Source / "no-such-folder" + PathDelim + "task.zvt";
    EXPECT_FALSE(f.List.ExportTask(target, *f.Task, &prompt));
    EXPECT_FALSE(FileExists(target));
    ASSERT_EQ(prompt.Shown.size(), 1u);
    // Only the beginning of the message is compared.
    EXPECT_EQ(prompt.Shown[0].rfind("Cannot open file: Could not create STFF.", 0), 0u);
}

TEST(TaskPackage, TargetFolderCompletion) {
    Folder dir("pkg-complete");
    const std::string bare = dir.Path.substr(0, dir.Path.size() - 1);
    // For an existing folder, with or without a trailing delimiter, the source's file name is
    // appended. The name is taken after the last backslash even where PathDelim is different.
    EXPECT_EQ(ZVTaskList::CompleteTargetPath(bare, "C:\\tools\\tool.exe"), bare + PathDelim + "tool.exe");
    EXPECT_EQ(ZVTaskList::CompleteTargetPath(dir.Path, "C:\\tools\\tool.exe"), dir.Path + "tool.exe");
    // A path that is not an existing folder is kept as it is.
    EXPECT_EQ(ZVTaskList::CompleteTargetPath(dir / "new.exe", "C:\\tools\\tool.exe"), dir / "new.exe");
}

TEST(PackageLines, EndAtCarriageReturnAndSkipOneByte) {
    // Each line ends at CR, and the byte after it is skipped whatever it is: LF after "one", X
    // after "two". "three" ends at the end of the bytes, and one more call returns false.
    const std::string bytes = "one\r\ntwo\rXthree";
    size_t pos = 0;
    std::string line;
    ASSERT_TRUE(ReadPackageLine(bytes, pos, line));
    EXPECT_EQ(line, "one");
    ASSERT_TRUE(ReadPackageLine(bytes, pos, line));
    EXPECT_EQ(line, "two");
    ASSERT_TRUE(ReadPackageLine(bytes, pos, line));
    EXPECT_EQ(line, "three");
    EXPECT_FALSE(ReadPackageLine(bytes, pos, line));
}

// --- the single-task file ----------------------------------------------------------------

namespace {

// A single-task file of the given version over the task's text (no deployable block).
std::string SingleTaskFile(const ZVTask& task, int version, bool goodChecksum = true) {
    std::string coded;
    task.AppendText(coded, true);
    TStrings lines = SplitLines(coded);
    lines.pop_back(); // the deployable count
    // Version 1 files lack the last six lines, the fields added later. The test below expects
    // IdleMinutes and LogonUserName among them.
    if (version < 2)
        lines.erase(lines.end() - 6, lines.end());
    // The body starts with a comment line before the task lines, and the checksum covers the whole
    // body.
    const std::string body = "comment\r\n" + JoinLines(lines);
    // A bad checksum flips only the lowest bit; for example, 4660 becomes 4661.
    const unsigned crc = Crc16OfText(body) ^ (goodChecksum ? 0 : 1);
    // The header is "__ZVTTSK__", the version, "_", the checksum in decimal, then "_0_" and CR LF.
    return "__ZVTTSK__" + std::to_string(version) + "_" + std::to_string(crc) + "_0_\r\n" + body;
}

} // namespace

TEST(SingleTaskFile, VersionOneKeepsTheLaterFieldsAtTheirDefaults) {
    Folder dir("single-task");
    ZVTask source;
    source.Name = "Old task";
    source.Steps = {"REM: \"a\""};
    source.Password = "pw";
    source.PasswordEnabled = true;
    source.Running = true;
    source.IdleMinutes = 9;
    source.LogonUserName = "bob";
    ASSERT_TRUE(WriteFileReplacing(dir / "v1.zvt", SingleTaskFile(source, 1)));
    ASSERT_TRUE(WriteFileReplacing(dir / "v4.zvt", SingleTaskFile(source, 4)));
    ZVTaskList list;
    ScriptedPrompt prompt;
    auto v1 = list.LoadTaskFromFile(dir / "v1.zvt", &prompt);
    ASSERT_TRUE(v1);
    EXPECT_EQ(v1->Name, "Old task");
    EXPECT_EQ(v1->Password, "pw");
    // Running lies in the lines that version 1 keeps.
    EXPECT_TRUE(v1->Running);
    // The fields in the dropped lines keep their defaults.
    EXPECT_EQ(v1->IdleMinutes, 0);
    EXPECT_EQ(v1->LogonUserName, "");
    auto v4 = list.LoadTaskFromFile(dir / "v4.zvt", &prompt);
    ASSERT_TRUE(v4);
    EXPECT_EQ(v4->IdleMinutes, 9);
    EXPECT_EQ(v4->LogonUserName, "bob");
    // Neither load shows a message.
    EXPECT_TRUE(prompt.Shown.empty());
}

TEST(SingleTaskFile, BadChecksumIsReportedAndDamageRefused) {
    Folder dir("single-task-bad");
    ZVTask source;
    source.Name = "Task";
    ASSERT_TRUE(WriteFileReplacing(dir / "crc.zvt", SingleTaskFile(source, 4, false)));
    // Cuts the file short after 60 bytes.
    ASSERT_TRUE(WriteFileReplacing(dir / "cut.zvt", SingleTaskFile(source, 4).substr(0, 60)));
    ASSERT_TRUE(WriteFileReplacing(dir / "nohdr.zvt", "nothing here"));
    ZVTaskList list;
    struct Case {
        const char* File;
        bool Loaded;
        const char* Message;
    };
    // A bad checksum is reported while the task still loads. A cut file and a file without a
    // header are refused. Each case shows exactly one message.
    const Case cases[] = {
        {"crc.zvt", true, "Bad checksum: Cannot load task.  Bad checksum."},
        {"cut.zvt", false, "Cannot load task: There has been a File I/O error.  The task cannot be loaded."},
        {"nohdr.zvt", false, "Corrupt Task File: Could not load task file.  The file may be corrupt."},
    };
    for (const Case& c : cases) {
        ScriptedPrompt prompt;
        EXPECT_EQ(static_cast<bool>(list.LoadTaskFromFile(dir / c.File, &prompt)), c.Loaded) << c.File;
        ASSERT_EQ(prompt.Shown.size(), 1u) << c.File;
        EXPECT_EQ(prompt.Shown[0], c.Message);
    }
}

TEST(TaskFileHeader, LongListPasswordStillUnlocks) {
    Folder dir("long-password");
    const std::string password(300, 'p'); // coded, far longer than a 255-byte header buffer
    ZVTaskList list(dir / "tasks.zvd");
    list.PasswordProtected = true;
    list.SetListPassword(password);
    list.AddTask()->Name = "Guarded";
    ASSERT_TRUE(list.SaveTaskFile());
    // The saved file is still recognised as a task list from its header.
    EXPECT_TRUE(ZVTaskList::IsTaskListFile(list.FileName));
    ZVTaskList reread(list.FileName);
    ASSERT_TRUE(reread.LoadTaskFile());
    EXPECT_TRUE(reread.PasswordProtected);
    // All 300 bytes of the password come back.
    EXPECT_EQ(reread.GetListPassword(), password);

    // A package exported from that list carries the same header and imports.
    ZVTask* task = reread.GetTask(0);
    const std::string package = dir / "guarded.zvt";
    // A package exported from the reread list must import again with icImported.
    ASSERT_TRUE(reread.ExportTask(package, *task));
    int code = -1;
    EXPECT_TRUE(reread.ImportTask(package, false, &code));
    EXPECT_EQ(code, icImported);
}

TEST(TaskPackage, OnlyTheWholePackageIsWholeNotACutOrLengthenedOne) {
    PackageFixture f("pkg-whole");
    const std::string good = f.Export();
    EXPECT_TRUE(PackageIsWhole(good));
    // A transfer that ends early, at any byte, is not taken for a package.
    for (size_t cut = 0; cut < good.size(); ++cut)
        ASSERT_FALSE(PackageIsWhole(std::string_view(good).substr(0, cut))) << "cut at " << cut;
    // One extra byte after the last filler also makes the package not whole.
    EXPECT_FALSE(PackageIsWhole(good + "x"));
    EXPECT_FALSE(PackageIsWhole("garbage\r\n"));

    // Its header is whole once the header line and the line count have come, ended.
    const size_t header = good.find("\r\n", good.find("\r\n") + 2) + 2;
    for (size_t cut = 0; cut < header; ++cut)
        ASSERT_FALSE(PackageHeaderIsWhole(std::string_view(good).substr(0, cut))) << "cut at " << cut;
    EXPECT_TRUE(PackageHeaderIsWhole(std::string_view(good).substr(0, header)));
    EXPECT_TRUE(PackageHeaderIsWhole(good));
    // A first line that is not a package header is refused, and so is a line count that is not a
    // number.
    EXPECT_FALSE(PackageHeaderIsWhole("garbage\r\n12\r\n"));
    EXPECT_FALSE(PackageHeaderIsWhole(good.substr(0, good.find("\r\n") + 2) + "x\r\n"));

    // Every beginning of a real header may still become one; bytes no header begins with may not.
    for (size_t cut = 0; cut <= header; ++cut)
        ASSERT_TRUE(PackageHeaderMayFollow(std::string_view(good).substr(0, cut))) << "cut at " << cut;
    // The header line without its CR LF.
    const std::string line = good.substr(0, good.find("\r\n"));
    // The rejected beginnings are a long run with no line end, another protocol's request, the
    // header prefix with no version or a non-digit version, a non-number after the header line,
    // and lines ended by LF alone.
    for (const std::string& bytes : {std::string(130, 'x'), std::string("GET / HTTP/1.1\r\n"),
                                     line.substr(0, 10) + "_", line + "\r\nx", line + "\n", line + "\r\n12\n",
                                     line.substr(0, 10) + "x1_", std::string("abc\ndef")})
        EXPECT_FALSE(PackageHeaderMayFollow(bytes)) << bytes;
}
