#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <string_view>
#include <thread>
#include <utility>

#include "base/fileio.h"
#include "taskmodel/crc16.h"
#include "taskmodel/messages.h"
#include "taskmodel/password.h"
#include "taskmodel/tasklist.h"
#include "testfiles.h"

using namespace zv;
using zvtest::At;
using zvtest::WorkFile;

namespace {

std::string UniqueFile(const std::string& stem) {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    return WorkFile(std::string(info->test_suite_name()) + "-" + info->name() + "-" + stem);
}

// The base group of one task, as every file version holds it.
TStrings BaseLines(const std::string& name, const std::string& step) {
    return {name, "3/5/2024 2:30:0 PM", "1", "2", "3", "1", "0", "9", "0", "0", "1", step, "0", "1", "0", "0", "", ""};
}

// A file of the given version with one task, checksum correct.
std::string FileOfVersion(int version, const std::string& name, const std::string& step) {
    TStrings records;
    if (version >= 1)
        records.push_back("\x0B");
    TStrings base = BaseLines(name, step);
    records.insert(records.end(), base.begin(), base.end());
    if (version >= 1) {
        records.push_back("1");
        records.push_back(EncodePassword("pw"));
        records.insert(records.end(), {"1", "0", "0"});
    }
    if (version >= 2)
        records.insert(records.end(), {"5", "bob", "typed", "128", "1/1/2030 12:0:0 AM", "0"});
    if (version >= 3)
        records.insert(records.end(), {"1", "dep", "C:\\dep.txt", "%TEMP%\\dep.txt"});
    const std::string body = JoinLines(records);
    if (version == 0)
        return "__ZVTLST__\r\n" + body;
    std::string header = "__ZVTLST__" + IntToStr(version) + "_" + IntToStr(Crc16OfText(body));
    if (version < 4)
        return header + "\r\n" + body;
    return header + "_0_\r\n******\r\n*\r\n*  THIS IS A MACHINE GENERATED FILE - DO NOT MODIFY!!\r\n*\r\n******\r\n" +
           body;
}

void Write(const std::string& path, const std::string& bytes) { ASSERT_TRUE(WriteFileReplacing(path, bytes)); }

std::string Read(const std::string& path) { return ReadFileBytes(path).value_or("<missing>"); }

} // namespace

TEST(TaskList, EmptyListFileHasChecksumZeroAndTheComments) {
    ZVTaskList list(UniqueFile("empty.zvd"));
    ASSERT_TRUE(list.SaveTaskFile());
    EXPECT_EQ(Read(list.FileName), "__ZVTLST__4_0_0_\r\n******\r\n*\r\n*  THIS IS A MACHINE GENERATED FILE - DO NOT "
                                   "MODIFY!!\r\n*\r\n******\r\n");
    ZVTaskList back(list.FileName);
    ASSERT_TRUE(back.LoadTaskFile());
    EXPECT_EQ(back.Count, 0);
    EXPECT_EQ(back.FileVersion, 4);
}

TEST(TaskList, SaveThenLoadReproducesEveryTask) {
    ZVTaskList list(UniqueFile("tasks.zvd"));
    zvtest::FillSampleList(list);
    list.PasswordProtected = true;
    list.SetListPassword("list pw");
    ASSERT_TRUE(list.SaveTaskFile());

    ZVTaskList back(list.FileName);
    ASSERT_TRUE(back.LoadTaskFile());
    ASSERT_EQ(back.Count, 2);
    EXPECT_TRUE(back.PasswordProtected);
    EXPECT_EQ(back.GetListPassword(), "list pw");
    const ZVTask* a = back.GetTask(0);
    EXPECT_EQ(a->Name, "Backup documents");
    EXPECT_EQ(a->Password, "s3cret\xe9");
    EXPECT_EQ(a->Steps, list.GetTask(0)->Steps);
    EXPECT_FALSE(a->Running);
    EXPECT_TRUE(a->Holding);
    EXPECT_EQ(a->Options, list.GetTask(0)->Options);
    EXPECT_EQ(DateTimeToFileText(a->EndTime), "1/1/2025 12:0:0 AM");
    ASSERT_EQ(a->Deployables.size(), 1u);
    EXPECT_EQ(a->Deployables[0]->RemotePath, "%TEMP%\\tool.exe");
    EXPECT_TRUE(back.GetTask(1)->Running);
    EXPECT_EQ(back.GetTask(0)->Next, back.GetTask(1));
    EXPECT_EQ(back.GetTask(1)->Prev, back.GetTask(0));
    EXPECT_EQ(back.Last, back.GetTask(1));
    EXPECT_EQ(back.GetTask(0)->Owner, &back);
}

TEST(TaskList, FileStoresTheCodedPasswordAndTheHeaderFields) {
    ZVTaskList list(UniqueFile("header.zvd"));
    zvtest::FillSampleList(list);
    list.PasswordProtected = true;
    list.SetListPassword("abc");
    ASSERT_TRUE(list.SaveTaskFile());
    const TStrings lines = SplitLines(Read(list.FileName));
    const std::string body = JoinLines(TStrings(lines.begin() + 6, lines.end()));
    EXPECT_EQ(lines[0], "__ZVTLST__4_" + IntToStr(Crc16OfText(body)) + "_1_" + EncodePassword("abc"));
    EXPECT_EQ(lines[6], "\x0B");
    EXPECT_NE(std::find(lines.begin(), lines.end(), EncodePassword("s3cret\xe9")), lines.end());
    EXPECT_EQ(std::find(lines.begin(), lines.end(), "s3cret\xe9"), lines.end());
    EXPECT_EQ(ZVTaskList::ReadFileVersion(list.FileName), 4);
    EXPECT_EQ(ZVTaskList::ReadFileCrc(list.FileName), Crc16OfText(body));
    EXPECT_TRUE(ZVTaskList::IsTaskListFile(list.FileName));
    EXPECT_FALSE(ZVTaskList::HasFileMarker(list.FileName, fmPackage));
    EXPECT_FALSE(ZVTaskList::HasFileMarker(list.FileName, 7));
}

TEST(TaskList, HeaderParts) {
    EXPECT_EQ(HeaderVersion("__ZVTLST__"), 0);
    EXPECT_EQ(HeaderVersion("__ZVTLST__3_123"), 3);
    EXPECT_EQ(HeaderVersion("__ZVTLST__x_1"), -1);
    EXPECT_EQ(HeaderVersion("__ZVTLST__4"), -1);
    EXPECT_EQ(HeaderVersion(""), -1);
    EXPECT_EQ(HeaderCrc("__ZVTLST__3_123"), 123);
    EXPECT_EQ(HeaderCrc("__ZVTLST__4_65535_0_"), 65535);
    EXPECT_EQ(HeaderCrc("__ZVTLST__"), 0);
    EXPECT_EQ(HeaderCrc("__ZVTLST__4_abc_0_"), -1);
}

TEST(TaskList, WritesTheSameBytesOnEveryBuildAndReadsThemBack) {
    // The fixture was written by the Windows build; the native build must agree with it
    // byte for byte, and both must read it back field by field.
    ZVTaskList list(UniqueFile("sample.zvd"));
    zvtest::FillSampleList(list);
    list.PasswordProtected = true;
    list.SetListPassword("list pw");
    const std::string fixture = Read(zvtest::DataFile("sample.zvd"));
    if (list.BuildFileText() != fixture) {
        Write(WorkFile("sample.zvd.actual"), list.BuildFileText()); // for a look at the difference
        FAIL() << "the written file differs from the fixture";
    }

    Write(list.FileName, fixture);
    ZVTaskList back(list.FileName);
    ASSERT_TRUE(back.LoadTaskFile());
    ASSERT_EQ(back.Count, 2);
    ZVTask copy;
    ZVTaskList::CopyTask(*back.GetTask(0), copy, false);
    EXPECT_EQ(copy.ToText(), [&] {
        ZVTask expected;
        ZVTaskList::CopyTask(*list.GetTask(0), expected, false);
        return expected.ToText();
    }());
    EXPECT_EQ(back.BuildFileText(), fixture);
}

TEST(TaskList, ReadsEveryFileVersion) {
    for (int version = 0; version <= 4; ++version) {
        SCOPED_TRACE(version);
        ZVTaskList list(UniqueFile("v" + IntToStr(version) + ".zvd"));
        Write(list.FileName, FileOfVersion(version, "task", "REM: \"hi\""));
        ASSERT_TRUE(list.LoadTaskFile());
        EXPECT_EQ(list.FileVersion, version);
        ASSERT_EQ(list.Count, 1);
        const ZVTask* t = list.GetTask(0);
        EXPECT_EQ(t->Name, "task");
        EXPECT_EQ(t->Steps, TStrings{"REM: \"hi\""});
        EXPECT_EQ(t->IntervalUnit, 3);
        EXPECT_EQ(t->PasswordEnabled, version >= 1);
        EXPECT_EQ(t->Password, version >= 1 ? "pw" : "");
        EXPECT_EQ(t->IdleMinutes, version >= 2 ? 5 : 0);
        EXPECT_EQ(t->LogonUserName, version >= 2 ? "bob" : "");
        EXPECT_EQ(t->Deployables.size(), version >= 3 ? 1u : 0u);
        EXPECT_FALSE(list.PasswordProtected);
    }
}

TEST(TaskList, WrongChecksumIsRefusedUnlessTheUserAgrees) {
    const std::string ftp = "FTPLOGIN: \"host\",\"user\",\"" + EncodePassword("pw") + "\",21,1";
    ZVTaskList source(UniqueFile("crc.zvd"));
    ZVTask* t = source.AddTask();
    t->Name = "ftp";
    t->Steps = {ftp, "REM: \"LOGIN: here\"", "LOGIN: \"me\",\"secret\"", "PASSWORD: \"a\",\"b\",\"c\""};
    ASSERT_TRUE(source.SaveTaskFile());
    std::string bytes = Read(source.FileName);
    bytes[bytes.find("ftp")] = 'F'; // one character of a record
    Write(source.FileName, bytes);

    ZVTaskList refused(source.FileName);
    refused.AddTask()->Name = "kept";
    Status s = refused.LoadTaskFile();
    EXPECT_EQ(s.code(), tfChecksumRefused);
    EXPECT_EQ(s.message(), msg::InvalidatePasswords);
    ASSERT_EQ(refused.Count, 1);
    EXPECT_EQ(refused.GetTask(0)->Name, "kept");

    ZVTaskList declined(source.FileName);
    declined.OnChecksumMismatch = [] { return false; };
    EXPECT_EQ(declined.LoadTaskFile().code(), tfChecksumRefused);
    EXPECT_EQ(declined.Reserved16, 0);

    ZVTaskList agreed(source.FileName);
    int asked = 0;
    agreed.OnChecksumMismatch = [&] { return ++asked > 0; };
    ASSERT_TRUE(agreed.LoadTaskFile());
    EXPECT_EQ(asked, 1);
    ASSERT_EQ(agreed.Count, 1);
    EXPECT_EQ(agreed.GetTask(0)->Steps,
              (TStrings{"FTPLOGIN: \"host\",\"user\",\"\",21,1", "REM: \"LOGIN: here\"", "LOGIN: \"me\",\"\"",
                        "PASSWORD: \"a\",\"\",\"c\""}));
}

TEST(TaskList, BlankStepPasswordRebuildsOnlyThePasswordParameter) {
    struct Case {
        const char* step;
        const char* expected;
    } cases[] = {
        {"LOGIN: \"u\",\"p\",1", "LOGIN: \"u\",\"\",1"},
        {"LOGIN: \"u\",\"p\"", "LOGIN: \"u\",\"\""},
        {"FTPDOWNLOAD: \"h\",u,\"p\",\"a,b\",2", "FTPDOWNLOAD: \"h\",\"u\",\"\",\"a,b\",2"},
        {"FTPUPLOAD: \"h\",\"u\",\"p\"", "FTPUPLOAD: \"h\",\"u\",\"\""},
        {"POP: \"h\",\"u\",\"p\",110", "POP: \"h\",\"u\",\"\",110"},
        {"FTPLOGIN: \"h\"", "FTPLOGIN: \"h\""},
        {"SEND: \"LOGIN: x\"", "SEND: \"LOGIN: x\""},
        {" LOGIN: \"u\",\"p\"", " LOGIN: \"u\",\"p\""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ZVTaskList::BlankStepPassword(c.step), c.expected) << c.step;
}

TEST(TaskList, MergeKeepsTaskObjectsAndFollowsTheFile) {
    const std::string file = UniqueFile("merge.zvd");
    ZVTaskList mine(file);
    for (const char* name : {"A", "B", "C", "D"})
        mine.AddTask()->Name = name;
    ASSERT_TRUE(mine.SaveTaskFile());
    ZVTask* a = mine.GetTask(0);
    ZVTask* d = mine.GetTask(3);

    ZVTaskList other(file);
    ASSERT_TRUE(other.LoadTaskFile());
    other.DeleteTaskAt(2);
    other.DeleteTaskAt(1);
    other.GetTask(1)->Steps = {"REM: \"changed\""};
    other.AddTask()->Name = "E";
    ASSERT_TRUE(other.SaveTaskFile());

    ASSERT_TRUE(mine.ReloadTaskFile());
    ASSERT_EQ(mine.Count, 3);
    EXPECT_EQ(mine.GetTask(0), a);
    EXPECT_EQ(mine.GetTask(1), d);
    EXPECT_EQ(d->Steps, TStrings{"REM: \"changed\""});
    EXPECT_EQ(mine.GetTask(2)->Name, "E");
    EXPECT_EQ(a->Next, d);
    EXPECT_EQ(d->Prev, a);
    EXPECT_EQ(mine.Last->Name, "E");
    EXPECT_FALSE(a->Seen);
}

TEST(TaskList, DamagedFilesAreRejectedAndTheListStays) {
    const std::string good = FileOfVersion(4, "new", "REM: \"x\"");
    TStrings lines = SplitLines(good);
    auto recrc = [](TStrings l) {
        // Keep the checksum right so that only the structure is wrong.
        const std::string body = JoinLines(TStrings(l.begin() + 6, l.end()));
        l[0] = "__ZVTLST__4_" + IntToStr(Crc16OfText(body)) + "_0_";
        return JoinLines(l);
    };
    struct Case {
        const char* what;
        std::string bytes;
        int code;
    };
    std::vector<Case> cases;
    cases.push_back({"not a task list", "hello\r\n", tfUnreadableHeader});
    cases.push_back({"empty", "", tfUnreadableHeader});
    cases.push_back({"cut to the bare marker", "__ZVTLST__", tfUnreadableHeader});
    cases.push_back({"cut inside the marker", "__ZVTL", tfUnreadableHeader});
    cases.push_back({"single-task marker", "__ZVTTSK__4_0_0_\r\n", tfUnreadableHeader});
    cases.push_back({"future version", "__ZVTLST__5_0_0_\r\n", tfUnreadableHeader});
    cases.push_back({"no comment lines", "__ZVTLST__4_0_0_\r\n", tfCorruptRecords});
    cases.push_back({"short", recrc(TStrings(lines.begin(), lines.begin() + 14)), tfConversion});
    TStrings missingSeparator = lines;
    missingSeparator[6] = "not a separator";
    cases.push_back({"missing separator", recrc(missingSeparator), tfCorruptRecords});
    TStrings wrongCount = lines;
    wrongCount[17] = "50"; // step count
    cases.push_back({"step count", recrc(wrongCount), tfConversion});
    TStrings badNumber = lines;
    badNumber[9] = "two";
    cases.push_back({"number", recrc(badNumber), tfConversion});
    TStrings trailing = lines;
    trailing.push_back("garbage");
    cases.push_back({"trailing line", recrc(trailing), tfCorruptRecords});

    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ZVTaskList list(UniqueFile("damaged.zvd"));
        Write(list.FileName, c.bytes);
        list.AddTask()->Name = "kept";
        ZVTask* kept = list.GetTask(0);
        Status load = list.LoadTaskFile();
        EXPECT_EQ(load.code(), c.code);
        EXPECT_FALSE(load.message().empty());
        Status reload = list.ReloadTaskFile();
        EXPECT_FALSE(reload.ok());
        ASSERT_EQ(list.Count, 1);
        EXPECT_EQ(list.GetTask(0), kept);
        EXPECT_EQ(Read(list.FileName), c.bytes); // nothing saved over it
    }
}

TEST(TaskList, LookupsStayInsideTheList) {
    ZVTaskList list;
    list.AddTask()->Name = "first";
    list.AddTask()->Name = "0";
    EXPECT_EQ(list.GetTask(2), nullptr);
    EXPECT_EQ(list.GetTask(-1), nullptr);
    EXPECT_EQ(list.FindTask("0"), list.GetTask(1));
    EXPECT_EQ(list.IndexOfTask("0"), 1);
    EXPECT_EQ(list.IndexOfTask("First"), -1);
    list.DeleteTaskAt(5);
    EXPECT_EQ(list.Count, 2);
    list.DeleteTask(list.GetTask(0));
    EXPECT_EQ(list.Count, 1);
    EXPECT_EQ(list.First, list.Last);
    EXPECT_EQ(list.First->Prev, nullptr);
    list.Clear();
    EXPECT_EQ(list.First, nullptr);
    EXPECT_EQ(list.Count, 0);
}

// The search by name answers as a walk over the list would, whatever changed since the last search:
// names are public and change in place, and tasks come and go through every path of the list.
TEST(TaskList, SearchByNameFollowsEveryChangeOfTheList) {
    const std::string file = UniqueFile("names.zvd");
    ZVTaskList list(file);
    ZVTaskList other(file);
    const std::vector<std::string> names = {"A", "B", "C", "D", "E", "a", "Z", "", "New"};
    auto walk = [&](const std::string& name, int nth) {
        for (int i = 0; i < list.Count; ++i)
            if (list.GetTask(i)->Name == name && nth-- == 0)
                return i;
        return -1;
    };
    const std::vector<std::pair<const char*, std::function<void()>>> steps = {
        {"add, named after", [&] { for (const char* n : {"A", "B", "C", "D"}) list.AddTask()->Name = n; }},
        {"rename in place to the name of a later task", [&] { list.GetTask(0)->Name = "C"; }},
        {"rename the later of two in place", [&] { list.GetTask(2)->Name = "A"; }},
        {"copy a later task over an earlier one", [&] { ZVTaskList::CopyTask(*list.GetTask(3), *list.GetTask(1), false); }},
        {"rename it back", [&] { list.GetTask(1)->Name = "B"; }},
        {"rename in place to the name of a later task", [&] { list.GetTask(0)->Name = "A"; }},
        {"rename to a new name", [&] { list.GetTask(1)->Name = "New"; }},
        {"rename to the freed name", [&] { list.GetTask(2)->Name = "B"; }},
        {"swap two names", [&] { std::swap(list.GetTask(0)->Name, list.GetTask(3)->Name); }},
        {"add a second of a name", [&] { list.AddTask()->Name = "D"; }},
        {"delete at the top", [&] { list.DeleteTaskAt(0); }},
        {"delete by task", [&] { list.DeleteTask(list.GetTask(1)); }},
        {"add after a delete", [&] { list.AddTask()->Name = "E"; }},
        {"clear", [&] { list.Clear(); }},
        {"add again", [&] { for (const char* n : {"A", "B", "C"}) list.AddTask()->Name = n; }},
        {"save and load", [&] { ASSERT_TRUE(list.SaveTaskFile()); ASSERT_TRUE(list.LoadTaskFile()); }},
        {"merge a delete at the top and an add",
         [&] {
             ASSERT_TRUE(other.LoadTaskFile());
             other.DeleteTaskAt(0);
             other.AddTask()->Name = "Z";
             ASSERT_TRUE(other.SaveTaskFile());
             ASSERT_TRUE(list.ReloadTaskFile());
         }},
        {"merge an add only",
         [&] {
             other.AddTask()->Name = "a";
             ASSERT_TRUE(other.SaveTaskFile());
             ASSERT_TRUE(list.ReloadTaskFile());
         }},
        {"rename, then reload the file as written",
         [&] {
             ASSERT_TRUE(list.SaveTaskFile());
             list.GetTask(0)->Name = "A";
             ASSERT_TRUE(list.ReloadTaskFile());
         }},
    };
    for (const auto& [what, step] : steps) {
        step();
        for (const std::string& name : names) {
            const int expected = walk(name, 0);
            EXPECT_EQ(list.IndexOfTask(name), expected) << what << ": " << name;
            EXPECT_EQ(list.FindTask(name), list.GetTask(expected)) << what << ": " << name;
            for (int nth = 1; nth < 3; ++nth)
                EXPECT_EQ(list.IndexOfTask(name, nth), walk(name, nth)) << what << ": " << name << " #" << nth;
        }
        for (int i = 0; i < list.Count; ++i) {
            const ZVTask* task = list.GetTask(i);
            const int nth = list.OrdinalOfTask(task);
            EXPECT_EQ(walk(task->Name, nth), i) << what << ": the task at " << i;
        }
    }
}

namespace {

// The tasks of a list as (name, interval) pairs in list order: the intervals tell the records apart.
std::vector<std::pair<std::string, int>> Records(const ZVTaskList& list) {
    std::vector<std::pair<std::string, int>> out;
    for (const ZVTask* t = list.First; t; t = t->Next)
        out.emplace_back(t->Name, t->Interval);
    return out;
}

} // namespace

// Another program may give two tasks one name (a script renaming a task in place): a merge keeps
// every record of the file in the file's order, the tasks of a name take its records in order, so
// the first task of a name holds the file's first of it as a fresh load has it; the saves after
// keep them all, in that order, in the file and in its backup.
TEST(TaskList, AMergeKeepsEveryRecordOfANameTheFileHoldsMoreThanOnceInTheFilesOrder) {
    struct Case {
        const char* What;
        std::vector<std::string> Names; // the names the other program gives the four tasks, in order
    };
    const Case cases[] = {
        {"the first given the second's name", {"B", "B", "C", "D"}},
        {"the second given the first's name", {"A", "A", "C", "D"}},
        {"two names given twice", {"B", "B", "D", "D"}},
        {"one name for all four", {"C", "C", "C", "C"}},
        {"new names, one of them twice", {"X", "B", "X", "D"}},
        {"one task renamed", {"A", "X", "C", "D"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.What);
        const std::string file = UniqueFile("TASKS.ZVD");
        {
            ZVTaskList first(file);
            int interval = 0;
            for (const char* name : {"A", "B", "C", "D"}) {
                ZVTask* t = first.AddTask();
                t->Name = name;
                t->Interval = ++interval;
            }
            ASSERT_TRUE(first.SaveTaskFile());
        }
        ZVTaskList list(file);
        ASSERT_TRUE(list.LoadTaskFile());
        ZVTaskList other(file);
        ASSERT_TRUE(other.LoadTaskFile());
        for (int i = 0; i < 4; ++i)
            other.GetTask(i)->Name = c.Names[static_cast<size_t>(i)];
        ASSERT_TRUE(other.SaveTaskFile());
        const auto written = Records(other);

        ASSERT_TRUE(list.ReloadTaskFile());
        EXPECT_EQ(Records(list), written);
        EXPECT_TRUE(list.LastReadChanges().Rearranged); // a window showing the list redraws every row
        for (const std::string& name : c.Names) {
            int nth = 0;
            for (const auto& [recordName, interval] : written) {
                if (recordName != name)
                    continue;
                const ZVTask* task = list.FindTask(name, nth++);
                ASSERT_NE(task, nullptr) << name << " #" << nth;
                EXPECT_EQ(task->Interval, interval) << name << " #" << nth;
            }
        }
        // Two saves, each under the lock as the service saves, with a reload before each.
        for (int save = 0; save < 2; ++save) {
            TaskFileLock lock;
            ASSERT_EQ(list.LockTaskFile(1, lock), 1);
            ASSERT_TRUE(list.SaveTaskFile());
        }
        for (const std::string& path : {file, ZVTaskList::BackupFileName(file)}) {
            ZVTaskList back(path);
            ASSERT_TRUE(back.LoadTaskFile());
            EXPECT_EQ(Records(back), written) << path;
        }
        // The names given back as they were: the tasks follow the file again.
        ASSERT_TRUE(other.LoadTaskFile());
        for (ZVTask* t = other.First; t; t = t->Next)
            t->Name = std::string(1, static_cast<char>('A' + t->Interval - 1));
        ASSERT_TRUE(other.SaveTaskFile());
        ASSERT_TRUE(list.ReloadTaskFile());
        EXPECT_EQ(Records(list), Records(other));
    }
}

TEST(TaskList, SaveKeepsThePreviousFileAsBackup) {
    const std::string name = "TaskList-Backup-TASKS.ZVD";
    ZVTaskList list(WorkFile(name));
    (void)DeleteFileIfExists(list.FileName);
    (void)DeleteFileIfExists(WorkFile("~" + name));
    list.AddTask()->Name = "one";
    ASSERT_TRUE(list.SaveTaskFile());
    EXPECT_FALSE(FileExists(WorkFile("~" + name))); // nothing to back up yet
    const std::string first = Read(list.FileName);
    list.AddTask()->Name = "two";
    ASSERT_TRUE(list.SaveTaskFile());
    EXPECT_EQ(Read(WorkFile("~" + name)), first);
}

TEST(TaskList, FileVersionOfACutHeaderIsUnreadable) {
    const std::string file = UniqueFile("cut.zvd");
    Write(file, "__ZVTLST__");
    EXPECT_EQ(ZVTaskList::ReadFileVersion(file), -1);
    Write(file, "__ZVTLST__\r\n");
    EXPECT_EQ(ZVTaskList::ReadFileVersion(file), 0);
}

// The backup is what the user is told to fall back on: only a sound file with tasks replaces
// one with tasks.
TEST(TaskList, BackupIsNeverReplacedByADamagedOrVanishedFile) {
    const std::string file = UniqueFile("TASKS.ZVD");
    const std::string backup = ZVTaskList::BackupFileName(file);
    auto start = [&] {
        (void)DeleteFileIfExists(backup);
        ZVTaskList list(file);
        list.AddTask()->Name = "one";
        ASSERT_TRUE(list.SaveTaskFile());
        list.AddTask()->Name = "two";
        ASSERT_TRUE(list.SaveTaskFile());
        ASSERT_TRUE(list.SaveTaskFile()); // the backup now holds both tasks
    };

    {
        SCOPED_TRACE("checksum mismatch accepted");
        start();
        const std::string good = Read(backup);
        std::string bytes = Read(file);
        bytes[bytes.find("two")] = 'T';
        Write(file, bytes);
        ZVTaskList list(file);
        list.OnChecksumMismatch = [] { return true; };
        ASSERT_TRUE(list.LoadTaskFile());
        ASSERT_TRUE(list.BackUpTaskFile());
        EXPECT_EQ(Read(backup), good);
        ASSERT_TRUE(list.SaveTaskFile());
        ASSERT_TRUE(list.SaveTaskFile());
        EXPECT_EQ(Read(backup), good);
    }
    {
        SCOPED_TRACE("damaged file saved over by another list");
        start();
        const std::string good = Read(backup);
        std::string bytes = Read(file);
        bytes[bytes.find("two")] = 'T';
        Write(file, bytes);
        ZVTaskList other(file);
        other.AddTask()->Name = "fresh";
        ASSERT_TRUE(other.SaveTaskFile());
        EXPECT_EQ(Read(backup), good);
    }
    {
        SCOPED_TRACE("file vanished while the list was open");
        start();
        const std::string good = Read(backup);
        ZVTaskList list(file);
        ASSERT_TRUE(list.LoadTaskFile());
        ASSERT_TRUE(DeleteFileIfExists(file));
        TaskFileLock lock;
        ASSERT_EQ(list.LockTaskFile(1, lock), 1);
        EXPECT_EQ(list.Count, 2); // the tasks are kept, and no empty file is made in the list's place
        EXPECT_FALSE(FileExists(file));
        ASSERT_TRUE(list.SaveTaskFile());
        lock.reset();
        EXPECT_EQ(Read(backup), good);
        {
            ZVTaskList emptied(file); // a list without tasks saved over it
            ASSERT_TRUE(emptied.SaveTaskFile());
        }
        ASSERT_EQ(list.LockTaskFile(1, lock), 1);
        EXPECT_EQ(list.Count, 0);
        ASSERT_TRUE(list.SaveTaskFile()); // a sound list without tasks
        lock.reset();
        EXPECT_EQ(Read(backup), good);
        list.AddTask()->Name = "new";
        ASSERT_TRUE(list.SaveTaskFile());
        ASSERT_TRUE(list.SaveTaskFile());
        EXPECT_NE(Read(backup).find("new"), std::string::npos); // sound files with tasks go on as before
    }
}

TEST(TaskList, SaveFailureReportsTheMessageAndKeepsTheFile) {
    ZVTaskList list(WorkFile("no-such-folder") + "/x/TASKS.ZVD");
    list.AddTask()->Name = "one";
    Status s = list.SaveTaskFile();
    EXPECT_EQ(s.code(), tfWriteFailed);
    EXPECT_EQ(s.title(), msg::CantWriteTaskFileTitle);
    EXPECT_EQ(s.message(), msg::CantWriteTaskFile);
    // The log's text names the file and the system's reason.
    EXPECT_EQ(s.logText(), "The task file " + list.FileName + " could not be written: its folder does not exist.");
}

// The tasks in memory stay the truth while the file is gone or holds nothing: a reload keeps them
// (said once), and the next save writes every one of them, with its next time, into a file made
// anew. Only a sound file another program wrote replaces them, even one without tasks.
TEST(TaskList, AReloadThatFindsNoFileOrAnEmptyOneKeepsTheTasksAndTheNextSaveWritesThemAnew) {
    namespace fs = std::filesystem;
    struct Case {
        const char* What;
        std::function<void(const std::string& folder, const std::string& file)> Lose;
        bool FolderGoneAtFirst; // the save fails until the folder is made again
    };
    const Case cases[] = {
        {"file deleted", [](const std::string&, const std::string& f) { ASSERT_TRUE(DeleteFileIfExists(f)); }, false},
        {"file emptied", [](const std::string&, const std::string& f) { Write(f, ""); }, false},
        {"only line ends", [](const std::string&, const std::string& f) { Write(f, "\r\n\r\n"); }, false},
        {"a bare marker", [](const std::string&, const std::string& f) { Write(f, "__ZVTLST__\r\n"); }, false},
        {"folder moved away, made again empty",
         [](const std::string& d, const std::string&) { fs::rename(d, d + "-away"); }, true},
    };
    const TDateTime next = At(2026, 7, 1, 9, 0, 0), later = At(2026, 7, 1, 9, 1, 0);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.What);
        const std::string folder = UniqueFile(std::to_string(&c - cases));
        const std::string file = folder + (folder.find('\\') != std::string::npos ? "\\" : "/") + "TASKS.ZVD";
        fs::remove_all(folder);
        fs::remove_all(folder + "-away");
        fs::create_directory(folder);
        std::vector<std::string> notices;
        ZVTaskList list(file);
        list.OnNotice = [&](const std::string& text) { notices.push_back(text); };
        for (const char* name : {"A", "B", "C"}) {
            ZVTask* t = list.AddTask();
            t->Name = name;
            t->StartTime = next;
        }
        ASSERT_TRUE(list.SaveTaskFile());
        list.GetTask(1)->StartTime = later; // moved on in memory, as a schedule does before its save

        c.Lose(folder, file);
        for (int round = 0; round < 2; ++round) {
            TaskFileLock lock;
            ASSERT_EQ(list.LockTaskFile(1, lock), 1);
            ASSERT_EQ(list.Count, 3);
            EXPECT_EQ(list.GetTask(1)->StartTime, later);
            EXPECT_TRUE(list.FileWasLost());
            EXPECT_TRUE(list.HasUnsavedChanges());
            if (c.FolderGoneAtFirst) {
                const Status failed = list.SaveTaskFile();
                EXPECT_NE(failed.logText().find("its folder does not exist"), std::string::npos) << failed.logText();
            }
        }
        ASSERT_EQ(notices.size(), 1u);
        EXPECT_NE(notices[0].find("the 3 tasks in memory are kept"), std::string::npos) << notices[0];
        if (c.FolderGoneAtFirst)
            fs::create_directory(folder);
        {
            TaskFileLock lock;
            ASSERT_EQ(list.LockTaskFile(1, lock), 1);
            ASSERT_EQ(list.Count, 3);
            ASSERT_TRUE(list.SaveTaskFile());
        }
        EXPECT_FALSE(list.FileWasLost());
        ASSERT_EQ(notices.size(), 2u);
        EXPECT_EQ(notices[1], "The task file " + file + " was written anew with all 3 tasks.");
        ZVTaskList onDisk(file);
        ASSERT_TRUE(onDisk.LoadTaskFile());
        ASSERT_EQ(onDisk.Count, 3);
        EXPECT_EQ(onDisk.GetTask(1)->StartTime, later);

        // A sound file another program wrote replaces them, one without tasks too.
        {
            ZVTaskList other(file);
            ASSERT_TRUE(other.SaveTaskFile());
        }
        ASSERT_TRUE(list.ReloadTaskFile());
        EXPECT_EQ(list.Count, 0);
        EXPECT_EQ(notices.size(), 2u);
    }

    // Tasks that came from another file are not kept for this one: a new list file starts empty.
    const std::string first = UniqueFile("first.zvd"), second = UniqueFile("second.zvd");
    (void)DeleteFileIfExists(second);
    ZVTaskList list(first);
    list.AddTask()->Name = "A";
    ASSERT_TRUE(list.SaveTaskFile());
    list.FileName = second;
    ASSERT_TRUE(list.ReloadTaskFile());
    EXPECT_EQ(list.Count, 0);
    EXPECT_TRUE(FileExists(second));
}

// A writer that adds a task through a list of its own (a pushed task kept) would make a file of
// that one task where the list's file is gone or empty: the list that holds the tasks writes them
// anew first, and only then.
TEST(TaskList, AListWhoseFileIsLostWritesItAnewBeforeAnotherListAddsToIt) {
    const std::string file = UniqueFile("TASKS.ZVD");
    ZVTaskList list(file);
    for (const char* name : {"A", "B", "C"})
        list.AddTask()->Name = name;
    ASSERT_TRUE(list.SaveTaskFile());
    const auto stamp = GetFileStamp(file);
    ASSERT_TRUE(list.WriteAnewIfLost());
    EXPECT_EQ(GetFileStamp(file), stamp) << "a sound file is left as it is";

    for (const char* lost : {"deleted", "emptied"}) {
        SCOPED_TRACE(lost);
        if (std::string(lost) == "deleted") {
            ASSERT_TRUE(DeleteFileIfExists(file));
        } else {
            Write(file, "");
        }
        ASSERT_TRUE(list.WriteAnewIfLost());
        ZVTaskList adder(file);
        {
            TaskFileLock lock;
            ASSERT_EQ(adder.LockTaskFile(0, lock), 0);
            adder.AddTask()->Name = lost;
            ASSERT_TRUE(adder.SaveTaskFile());
        }
        ASSERT_TRUE(list.ReloadTaskFile());
        EXPECT_EQ(list.IndexOfTask("C"), 2);
        EXPECT_GE(list.IndexOfTask(lost), 3);
    }
    EXPECT_EQ(list.Count, 5);
}

TEST(TaskList, CopyTaskKeepsExactDateTimes) {
    ZVTask source;
    source.Name = "src";
    source.StartTime = At(2024, 1, 2, 3, 4, 5) + 0.123 / 86400;
    source.EndTime = At(2024, 2, 2, 3, 4, 5) + 0.5 / 86400;
    source.AddDeployable()->RemotePath = "%TEMP%\\f";
    ZVTask target;
    ZVTaskList::CopyTask(source, target, true);
    EXPECT_EQ(target.StartTime, source.StartTime);
    EXPECT_EQ(target.EndTime, source.EndTime);
    EXPECT_TRUE(target.Running);
    EXPECT_EQ(target.Deployables[0]->LocalPath, "%TEMP%\\f");
}

TEST(TaskList, ReloadOfTheFileAsWrittenChangesNothingAndPutsBackUnsavedChanges) {
    const std::string file = UniqueFile("written.zvd");
    ZVTaskList list(file);
    for (const char* name : {"A", "B", "C"}) {
        ZVTask* t = list.AddTask();
        t->Name = name;
        t->Steps = {"REM: \"step\""};
        t->Password = "secret";
        t->StartTime = At(2024, 1, 2, 3, 4, 5); // fixed, so that the checksums below have as many digits
    }
    list.SetListPassword("list");
    list.PasswordProtected = true;
    ASSERT_TRUE(list.SaveTaskFile());
    ZVTask* b = list.GetTask(1);

    ASSERT_TRUE(list.ReloadTaskFile());
    EXPECT_EQ(list.GetTask(1), b);
    EXPECT_TRUE(list.PasswordProtected);
    EXPECT_EQ(list.GetListPassword(), "list");
    EXPECT_EQ(list.FileVersion, 4);

    // A change not saved is put back from the file, as a merge does.
    b->Steps = {"REM: \"unsaved\""};
    list.PasswordProtected = false;
    ASSERT_TRUE(list.ReloadTaskFile());
    EXPECT_EQ(b->Steps, TStrings{"REM: \"step\""});
    EXPECT_TRUE(list.PasswordProtected);

    // Another list rewrites the file at once with a change of the same size.
    ZVTaskList other(file);
    ASSERT_TRUE(other.LoadTaskFile());
    other.GetTask(2)->Steps = {"REM: \"stop\""};
    ASSERT_TRUE(other.SaveTaskFile());
    ASSERT_EQ(Read(file).size(), list.BuildFileText().size());
    ASSERT_TRUE(list.ReloadTaskFile());
    EXPECT_EQ(list.GetTask(2)->Steps, TStrings{"REM: \"stop\""});
}

// A read of the file made elsewhere (on another thread) gives the list its changed tasks: the
// list holds what the file holds and saves it as it stands, and what the list held goes with the
// read. A read whose task at a place is another task gives nothing.
TEST(TaskList, TakingTheChangedTasksOfALaterReadLeavesTheListAsTheFile) {
    const std::string file = UniqueFile("taken.zvd");
    ZVTaskList list(file);
    for (const char* name : {"A", "B", "C"}) {
        ZVTask* t = list.AddTask();
        t->Name = name;
        t->Steps = {"REM: \"step\""};
        t->StartTime = At(2024, 1, 2, 3, 4, 5);
    }
    ASSERT_TRUE(list.SaveTaskFile());
    ZVTaskList other(file);
    ASSERT_TRUE(other.LoadTaskFile());
    {
        ZVTask& t = *other.GetTask(1); // every stored field changed
        t.StartTime = At(2030, 6, 7, 8, 9, 10);
        t.EndTime = At(2031, 1, 1, 0, 0, 0);
        t.Repeating = 1;
        t.Interval = 7;
        t.IntervalUnit = iuHour;
        t.Enabled = true;
        t.Reserved28 = 3;
        t.LateFlags = lfDontRun;
        t.Running = true;
        t.Holding = true;
        t.TriggerFlags = tfSchedule | tfHotKey;
        t.Steps = {"REM: \"changed\"", "BEEP"};
        t.StepCount = 2;
        t.DisabledSteps = {"BEEP"};
        t.DisabledStepCount = 1;
        t.Details = {"what it does"};
        t.DetailsLineCount = 1;
        t.EventFlags = efTimeChange;
        t.HotKey = "Ctrl+Alt+Q";
        t.WindowTitle = "Notepad";
        t.IdleMinutes = 5;
        t.LogonUserName = "someone";
        t.AutoKeys = "abc";
        t.EraseAutoKeys = true;
        t.PasswordEnabled = true;
        t.Password = "pw";
        t.AllowReadAccess = false;
        t.ManualPassword = true;
        t.Reserved110 = true;
        t.Options = opRunAlone;
        *t.AddDeployable() = {"d", "C:\\local.txt", "%TEMP%\\remote.txt"};
    }
    ASSERT_TRUE(other.SaveTaskFile());

    ZVTaskList renamed(file); // the same file, as a read in which B stands at another place
    ASSERT_TRUE(renamed.LoadTaskFile());
    renamed.GetTask(1)->Name = "Other";
    EXPECT_FALSE(list.TakeReadTasks(renamed, {1}));
    EXPECT_EQ(list.GetTask(1)->Steps, TStrings{"REM: \"step\""});
    EXPECT_FALSE(list.FileIsAsWritten());

    auto read = std::make_unique<ZVTaskList>(file);
    ASSERT_TRUE(read->LoadTaskFile());
    const ZVTask* b = list.GetTask(1);
    const uint64_t fileValues = read->GetTask(1)->TextFingerprint(), listValues = b->TextFingerprint();
    ASSERT_TRUE(list.TakeReadTasks(*read, {1}));
    EXPECT_EQ(list.GetTask(1), b);
    EXPECT_EQ(b->TextFingerprint(), fileValues) << "a field was not taken";
    EXPECT_EQ(read->GetTask(1)->TextFingerprint(), listValues);
    EXPECT_EQ(b->Steps, (TStrings{"REM: \"changed\"", "BEEP"}));
    EXPECT_EQ(b->StartTime, At(2030, 6, 7, 8, 9, 10));
    ASSERT_EQ(b->Deployables.size(), 1u);
    EXPECT_EQ(read->GetTask(1)->Steps, TStrings{"REM: \"step\""}); // the list's, to go with the read
    read.reset();
    EXPECT_TRUE(list.FileIsAsWritten());
    EXPECT_EQ(Read(file), list.BuildFileText());
    list.GetTask(0)->Enabled = true;
    ASSERT_TRUE(list.SaveTaskFile());
    EXPECT_EQ(Read(file), list.BuildFileText());
    ZVTaskList again(file);
    ASSERT_TRUE(again.LoadTaskFile());
    EXPECT_EQ(again.GetTask(1)->Steps, (TStrings{"REM: \"changed\"", "BEEP"}));
    EXPECT_TRUE(again.GetTask(0)->Enabled);
}

TEST(TaskList, SavingAgainWritesWhatAFullFormatWrites) {
    const std::string file = UniqueFile("again.zvd");
    ZVTaskList list(file);
    for (const char* name : {"T0", "T1", "T2", "T3", "T4"}) {
        ZVTask* t = list.AddTask();
        t->Name = name;
        t->Details = {"two\r\nlines"};
        t->AddDeployable()->Name = "d";
    }
    ASSERT_TRUE(list.SaveTaskFile());
    struct Change {
        const char* What;
        std::function<void(ZVTaskList&)> Apply;
    };
    const Change changes[] = {
        {"a field of one task", [](ZVTaskList& l) { l.GetTask(2)->Enabled = true; }},
        {"a start time", [](ZVTaskList& l) { l.GetTask(0)->StartTime = At(2031, 1, 2, 3, 4, 5); }},
        {"a deployable", [](ZVTaskList& l) { l.GetTask(4)->Deployables[0]->RemotePath = "%TEMP%\\x"; }},
        {"a task removed", [](ZVTaskList& l) { l.DeleteTaskAt(1); }},
        {"a task added", [](ZVTaskList& l) { l.AddTask()->Name = "new"; }},
        {"the list password", [](ZVTaskList& l) { l.SetListPassword("pw"); }},
        {"nothing", [](ZVTaskList&) {}},
    };
    for (const Change& c : changes) {
        SCOPED_TRACE(c.What);
        c.Apply(list);
        ASSERT_TRUE(list.SaveTaskFile());
        EXPECT_EQ(Read(file), list.BuildFileText());
    }
}

// The other program reloads without the lock, so it may be reading the file just as this one
// saves: a delete made meanwhile still reaches the file instead of failing and being read back.
TEST(TaskList, ADeleteIsSavedWhileAnotherProgramReadsTheFile) {
    ZVTaskList list(UniqueFile("read-meanwhile.zvd"));
    zvtest::FillSampleList(list);
    ASSERT_TRUE(list.SaveTaskFile());
    const std::string gone = list.GetTask(0)->Name;
    TaskFileLock lock;
    ASSERT_EQ(list.LockTaskFile(1, lock), 1);
    list.DeleteTaskAt(0);
    auto reader = std::make_unique<std::ifstream>(list.FileName, std::ios::binary);
    ASSERT_TRUE(reader->is_open());
    std::thread letGo([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(150));
        reader.reset();
    });
    const Status saved = list.SaveTaskFile();
    letGo.join();
    list.UnlockTaskFile(lock);
    EXPECT_TRUE(saved.ok()) << saved.message();
    ZVTaskList other(list.FileName);
    ASSERT_TRUE(other.LoadTaskFile());
    EXPECT_EQ(other.Count, list.Count);
    EXPECT_EQ(other.FindTask(gone), nullptr);
}

TEST(TaskList, WriteRunnerWritesTheFileAndItsFailureIsReported) {
    ZVTaskList list(UniqueFile("runner.zvd"));
    zvtest::FillSampleList(list);
    int writes = 0;
    bool fail = false;
    list.RunWrite = [&](const std::function<bool()>& write) {
        ++writes;
        // What a message answered during the write may try: the file is busy meanwhile.
        TaskFileLock lock;
        EXPECT_EQ(list.LockTaskFile(1, lock), -2);
        EXPECT_FALSE(list.ReloadTaskFile());
        EXPECT_FALSE(list.SaveTaskFile());
        return !fail && write();
    };
    ASSERT_TRUE(list.SaveTaskFile());
    EXPECT_EQ(Read(list.FileName), list.BuildFileText());
    const std::string before = Read(list.FileName);
    list.GetTask(0)->Enabled ^= true;
    fail = true;
    EXPECT_EQ(list.SaveTaskFile().code(), tfWriteFailed);
    EXPECT_EQ(Read(list.FileName), before);
    fail = false;
    ASSERT_TRUE(list.SaveTaskFile());
    EXPECT_EQ(Read(list.FileName), list.BuildFileText());
    EXPECT_EQ(writes, 3);
}

TEST(TaskList, LockReloadsAndUnlocksOnEveryPath) {
    const std::string file = UniqueFile("lock.zvd");
    ZVTaskList writer(file);
    writer.AddTask()->Name = "T";
    ASSERT_TRUE(writer.SaveTaskFile());

    ZVTaskList list(file);
    ASSERT_TRUE(list.LoadTaskFile());
    writer.GetTask(0)->Steps = {"REM: \"new\""};
    ASSERT_TRUE(writer.SaveTaskFile());
    {
        TaskFileLock lock;
        ASSERT_EQ(list.LockTaskFile(1, lock), 1);
        EXPECT_TRUE(list.Locked);
        EXPECT_EQ(list.GetTask(0)->Steps, TStrings{"REM: \"new\""});
    }
    EXPECT_FALSE(list.Locked);
    TaskFileLock lock;
    EXPECT_EQ(list.LockTaskFile(0, lock), 0);
    lock.reset();
    EXPECT_EQ(list.LockTaskFile(3, lock), -1);
    EXPECT_FALSE(lock);
}

TEST(TaskList, LockTimeOutChangesNothing) {
    const std::string file = UniqueFile("busy.zvd");
    ZVTaskList holder(file);
    holder.AddTask()->Name = "T";
    ASSERT_TRUE(holder.SaveTaskFile());
    TaskFileLock held;
    ASSERT_EQ(holder.LockTaskFile(1, held), 1);

    int result = 0;
    Status why;
    ZVTaskList other(file);
    other.LockTimeoutMs = 100;
    other.AddTask()->Name = "unsaved";
    // A second thread stands in for the other program (the named mutex belongs to a thread).
    std::thread t([&] {
        TaskFileLock lock;
        result = other.LockTaskFile(1, lock, &why);
    });
    t.join();
    EXPECT_EQ(result, -2);
    EXPECT_EQ(why.code(), tfLockTimedOut);
    EXPECT_FALSE(other.Locked);
    EXPECT_EQ(other.GetTask(0)->Name, "unsaved");
}

TEST(TaskList, LockWithADamagedFileFailsAndReleases) {
    const std::string file = UniqueFile("bad.zvd");
    Write(file, "garbage\r\n");
    ZVTaskList list(file);
    list.AddTask()->Name = "kept";
    TaskFileLock lock;
    Status why;
    EXPECT_EQ(list.LockTaskFile(1, lock, &why), -3);
    EXPECT_EQ(why.code(), tfUnreadableHeader);
    EXPECT_FALSE(lock);
    EXPECT_FALSE(list.Locked);
    EXPECT_EQ(list.Count, 1);
    // The lock was released: taking it again works (and fails the same way on the reload).
    EXPECT_EQ(list.LockTaskFile(1, lock, &why), -3);
}

namespace {

// The reader as it was before the records were read as views: one line at a time through the
// task text reader, the checksum line by line. Kept here to hold the list's reader to it.
struct ReferenceRead {
    int Code = tfOk;
    std::string Message;
    std::vector<std::unique_ptr<ZVTask>> Tasks;
};

ReferenceRead ReadLikeBefore(const std::string& bytes) {
    ReferenceRead out;
    const size_t firstEnd = bytes.find_first_of("\r\n");
    const std::string header = firstEnd == std::string::npos ? bytes : bytes.substr(0, firstEnd);
    int version = header.size() == bytes.size() && header.size() <= 10 ? -1 : HeaderVersion(header);
    if (version < 0 || version > 4 || header.compare(0, 10, "__ZVTLST__") != 0) {
        out.Code = tfUnreadableHeader;
        return out;
    }
    LineCursor cursor(bytes);
    cursor.Next();
    if (version > 3) {
        for (int i = 0; i < 5; ++i) {
            if (cursor.AtEnd()) {
                out.Code = tfCorruptRecords;
                return out;
            }
            cursor.Next();
        }
    }
    const std::string_view records = std::string_view(bytes).substr(cursor.Offset());
    uint16_t crc = 0;
    LineCursor lines(records);
    while (!lines.AtEnd()) {
        crc = Crc16Bytes(lines.Next(), crc);
        crc = Crc16Bytes("\r\n", crc);
    }
    crc = Crc16Bytes(std::string_view("\0", 1), crc);
    try {
        TaskTextReader reader(records);
        while (!reader.AtEnd()) {
            if (version >= 1 && reader.View().find('\x0B') == std::string_view::npos) {
                out.Code = tfCorruptRecords;
                out.Message = msg::UnreadableTaskFile;
                return out;
            }
            auto task = std::make_unique<ZVTask>();
            ReadTaskFields(reader, *task, TaskTextForm{version, false, true});
            out.Tasks.push_back(std::move(task));
        }
    } catch (const TaskTextError& e) {
        out.Code = tfConversion;
        out.Message = msg::UnreadableTaskFile + std::string("  (") + e.Message + ")";
        return out;
    }
    if (version >= 1 && (HeaderCrc(header) < 0 || static_cast<uint16_t>(HeaderCrc(header)) != crc))
        out.Code = tfChecksumRefused;
    return out;
}

// Every stored field of a task, the exact date-times included.
std::string Fields(const ZVTask& t) {
    return t.ToText() + "|" + (t.Running ? "running" : "") + "|" + std::to_string(t.StartTime) + "|" +
           std::to_string(t.EndTime) + "|" + std::to_string(t.StepCount) + "/" + std::to_string(t.DisabledStepCount) +
           "/" + std::to_string(t.DetailsLineCount);
}

std::string WithChecksum(std::string bytes) {
    // The checksum counts every line with CR LF whatever its line end, as the reader does.
    LineCursor cursor(bytes);
    const std::string header(cursor.Next());
    for (int i = 0; i < 5; ++i)
        cursor.Next();
    const size_t at = cursor.Offset();
    const std::string body = JoinLines(SplitLines(bytes.substr(at)));
    const size_t bar = header.find('_', 12);
    const std::string fixed = "__ZVTLST__4_" + IntToStr(Crc16OfText(body)) + header.substr(bar);
    const size_t lineEnd = bytes.find_first_of("\r\n");
    return fixed + bytes.substr(lineEnd);
}

std::string Replace(std::string text, const std::string& from, const std::string& to) {
    const size_t at = text.find(from);
    return at == std::string::npos ? text : text.replace(at, from.size(), to);
}

std::string ReplaceAll(std::string text, const std::string& from, const std::string& to) {
    for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
    return text;
}

// The text with one line (0 = the header) replaced.
std::string WithLine(const std::string& text, size_t index, const std::string& line) {
    TStrings lines = SplitLines(text);
    lines.at(index) = line;
    return JoinLines(lines);
}

} // namespace

TEST(TaskList, ReaderAgreesWithTheLineByLineReaderOnOddAndDamagedFiles) {
    ZVTaskList source(UniqueFile("source.zvd"));
    zvtest::FillSampleList(source);
    ZVTask* old = source.AddTask();
    old->Name = "Before 1900";
    old->StartTime = zvtest::At(1899, 12, 29, 12, 0, 59);
    old->EndTime = zvtest::At(1700, 2, 28, 0, 0, 1);
    old->Interval = -2147483647 - 1;
    old->Options = 2147483647;
    ASSERT_TRUE(source.SaveTaskFile());
    const std::string good = Read(source.FileName);

    struct Case {
        const char* What;
        std::string Bytes;
    };
    std::vector<Case> cases = {
        {"as written", good},
        {"LF line ends", ReplaceAll(good, "\r\n", "\n")},
        {"CR line ends", ReplaceAll(good, "\r\n", "\r")},
        {"last line end missing", good.substr(0, good.size() - 2)},
        {"number with blanks and sign", WithChecksum(Replace(good, "\r\n1\r\n2\r\n", "\r\n 1\r\n+2\r\n"))},
        {"number with a leading zero", WithChecksum(Replace(good, "\r\n1\r\n2\r\n", "\r\n01\r\n-0\r\n"))},
        {"flag other than 0 or 1", WithChecksum(Replace(good, "\r\n1\r\n2\r\n3\r\n1\r\n", "\r\n1\r\n2\r\n3\r\n7\r\n"))},
        {"date with leading zeros", WithChecksum(Replace(good, "3/5/2024 2:30:0 PM", "03/05/2024 02:30:00 PM"))},
        {"date without its marker", WithChecksum(Replace(good, "3/5/2024 2:30:0 PM", "3/5/2024 14:30:0"))},
        {"date at hour 0", WithChecksum(Replace(good, "3/5/2024 2:30:0 PM", "3/5/2024 0:30:0 AM"))},
        {"date in the short form", WithChecksum(Replace(good, "3/5/2024 2:30:0 PM", "3/5/24"))},
        {"impossible date", WithChecksum(Replace(good, "3/5/2024 2:30:0 PM", "2/30/2024 1:0:0 AM"))},
        {"end date in the short form", WithChecksum(Replace(good, "1/1/2025 12:0:0 AM", "1/1/25"))},
        {"plain password", WithChecksum(Replace(good, EncodePassword("s3cret\xe9"), "plain"))},
        {"lower-case coded password", WithChecksum(Replace(good, EncodePassword("s3cret\xe9"), "~\x08" "7a0\x08" "0"))},
        {"separator with more on its line", WithChecksum(Replace(good, "\r\n\x0B\r\n", "\r\nx\x0By\r\n"))},
        {"missing separator", WithChecksum(Replace(good, "\r\n\x0B\r\n", "\r\nx\r\n"))},
        {"step count beyond the file", WithChecksum(WithLine(good, 17, "500000"))},
        {"step count beyond the record", WithChecksum(WithLine(good, 17, "40"))},
        {"deployable count not a number", WithChecksum(ReplaceAll(good, "\r\n1\r\ntool\r\n", "\r\nx\r\ntool\r\n"))},
        {"deployable count too large", WithChecksum(Replace(good, "\r\n1\r\ntool\r\n", "\r\n99999\r\ntool\r\n"))},
        {"negative count", WithChecksum(Replace(good, "\r\n0\r\n0\r\n0\r\n", "\r\n0\r\n0\r\n-1\r\n"))},
        {"name twice", WithChecksum(ReplaceAll(good, "Before 1900", "Backup documents"))},
        {"wrong checksum", Replace(good, "Backup documents", "Backup Documents")},
        {"empty line after the last record", good + "\r\n"},
    };
    for (int version = 0; version <= 3; ++version)
        cases.push_back({"older version", FileOfVersion(version, "old", "REM: \"x\"")});
    // Cut anywhere: every cut is refused the same way (the checksum or a line that is missing).
    for (size_t cut = 0; cut < good.size(); cut += 13)
        cases.push_back({"cut", good.substr(0, cut)});

    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.What) + " (" + std::to_string(c.Bytes.size()) + " bytes)");
        const ReferenceRead expected = ReadLikeBefore(c.Bytes);
        ZVTaskList list(UniqueFile("odd.zvd"));
        Write(list.FileName, c.Bytes);
        const Status load = list.LoadTaskFile();
        ASSERT_EQ(load.code(), expected.Code) << load.message();
        if (!expected.Message.empty()) {
            EXPECT_EQ(load.message(), expected.Message);
        }
        if (!load.ok())
            continue;
        ASSERT_EQ(static_cast<size_t>(list.Count), expected.Tasks.size());
        for (int i = 0; i < list.Count; ++i)
            EXPECT_EQ(Fields(*list.GetTask(i)), Fields(*expected.Tasks[static_cast<size_t>(i)]));

        // Merged into tasks of the same names (in another order) and one that is gone: each task
        // of a name takes the record of its place among the tasks of that name, and the tasks
        // stand in the file's order.
        ZVTaskList merged(list.FileName);
        merged.AddTask()->Name = "gone";
        std::vector<ZVTask*> kept;
        for (int i = list.Count - 1; i >= 0; --i) {
            kept.push_back(merged.AddTask());
            kept.back()->Name = list.GetTask(i)->Name;
            kept.back()->Steps = {"REM: \"stale\""};
        }
        ASSERT_TRUE(merged.ReloadTaskFile());
        ASSERT_EQ(merged.Count, list.Count);
        for (int i = 0; i < merged.Count; ++i)
            EXPECT_EQ(merged.GetTask(i)->Name, list.GetTask(i)->Name);
        for (const ZVTask* task : kept) {
            const int nth = merged.OrdinalOfTask(task);
            ASSERT_GE(nth, 0) << task->Name << ": the task object is kept";
            EXPECT_EQ(Fields(*task), Fields(*list.FindTask(task->Name, nth)));
        }

        // The first save copies what it can of the file read: the bytes are still those of a
        // full format, and so is every save after a change.
        ASSERT_TRUE(list.SaveTaskFile());
        EXPECT_EQ(Read(list.FileName), list.BuildFileText());
        if (list.Count > 0) {
            list.GetTask(0)->Enabled ^= true;
            ASSERT_TRUE(list.SaveTaskFile());
            EXPECT_EQ(Read(list.FileName), list.BuildFileText());
        }
    }
}

TEST(TaskList, MergeOfAFileAnotherListSavedEqualsAFreshRead) {
    // The merge passes over the records that did not change since this list last read or wrote
    // them; the tasks must still end up as a full read of the file leaves them.
    struct Change {
        const char* What;
        std::function<void(ZVTaskList&)> Apply;
    };
    const Change changes[] = {
        {"one field", [](ZVTaskList& l) { l.GetTask(1)->Enabled ^= true; }},
        {"a task's length", [](ZVTaskList& l) { l.GetTask(0)->Steps.push_back("REM: \"more\""); }},
        {"a task deleted", [](ZVTaskList& l) { l.DeleteTaskAt(1); }},
        {"a task added", [](ZVTaskList& l) { l.AddTask()->Name = "new"; }},
        {"a name given to an earlier task", [](ZVTaskList& l) { l.GetTask(0)->Name = "T2"; }},
        {"a name given to a later task", [](ZVTaskList& l) { l.GetTask(3)->Name = "T1"; }},
        {"nothing", [](ZVTaskList&) {}},
    };
    for (const Change& c : changes) {
        SCOPED_TRACE(c.What);
        ZVTaskList list(UniqueFile("merge.zvd"));
        for (const char* name : {"T0", "T1", "T2", "T3"}) {
            ZVTask* t = list.AddTask();
            t->Name = name;
            t->Steps = {std::string("REM: \"") + name + "\""};
        }
        ASSERT_TRUE(list.SaveTaskFile());
        std::vector<ZVTask*> before;
        for (int i = 0; i < list.Count; ++i)
            before.push_back(list.GetTask(i));
        ZVTaskList other(list.FileName);
        ASSERT_TRUE(other.LoadTaskFile());
        c.Apply(other);
        ASSERT_TRUE(other.SaveTaskFile());

        ASSERT_TRUE(list.ReloadTaskFile());
        ZVTaskList fresh(list.FileName);
        ASSERT_TRUE(fresh.LoadTaskFile());
        // Each task of a name holds the record of its place among the file's records of that name.
        ASSERT_EQ(list.Count, fresh.Count);
        // (As for a file unchanged since it was written, a task that did not change keeps what the
        // text leaves out: the fractions of a second.)
        for (int i = 0; i < list.Count; ++i) {
            const ZVTask* t = list.GetTask(i);
            const ZVTask* expected = fresh.FindTask(t->Name, list.OrdinalOfTask(t));
            ASSERT_NE(expected, nullptr) << t->Name;
            EXPECT_EQ(t->ToText() + (t->Running ? "running" : ""),
                      expected->ToText() + (expected->Running ? "running" : ""))
                << t->Name;
        }
        if (const ZVTask* t3 = list.FindTask("T3")) {
            EXPECT_EQ(t3, before[3]); // kept its object
        }
        ASSERT_TRUE(list.SaveTaskFile());
        EXPECT_EQ(Read(list.FileName), list.BuildFileText());
    }
}

TEST(TaskList, MergeTakesUnchangedRecordsWhereverTheyNowStand) {
    // Another program rewrote the file with tasks inserted, deleted or moved. The records of the
    // tasks that did not change are taken as they were: their tasks keep even what the text
    // leaves out (the fractions of a second), which a record read anew would drop.
    const double fraction = 0.3 / 86400;
    struct Change {
        const char* What;
        std::vector<std::string> Order; // the names as the other program writes them
    };
    const Change changes[] = {
        {"inserted at the top", {"new", "T0", "T1", "T2", "T3"}},
        {"deleted at the top", {"T1", "T2", "T3"}},
        {"moved", {"T3", "T2", "T1", "T0"}},
        {"deleted and inserted", {"T0", "new", "T2", "T3"}},
    };
    for (const Change& c : changes) {
        SCOPED_TRACE(c.What);
        ZVTaskList list(UniqueFile("moved.zvd"));
        for (const char* name : {"T0", "T1", "T2", "T3"}) {
            ZVTask* t = list.AddTask();
            t->Name = name;
            t->Steps = {std::string("REM: \"") + name + "\""};
            t->StartTime = 45000.5 + fraction;
        }
        ASSERT_TRUE(list.SaveTaskFile());
        ZVTaskList other(list.FileName);
        for (const std::string& name : c.Order) {
            ZVTask* t = other.AddTask();
            if (const ZVTask* mine = list.FindTask(name)) {
                ZVTaskList::CopyTask(*mine, *t, false);
                t->Running = mine->Running; // the copy is marked as running
            } else
                t->Name = name;
        }
        ASSERT_TRUE(other.SaveTaskFile());

        ASSERT_TRUE(list.ReloadTaskFile());
        ASSERT_EQ(static_cast<size_t>(list.Count), c.Order.size());
        for (size_t i = 0; i < c.Order.size(); ++i) {
            const std::string& name = c.Order[i];
            const ZVTask* t = list.FindTask(name);
            ASSERT_NE(t, nullptr) << name;
            EXPECT_EQ(list.GetTask(static_cast<int>(i)), t) << name << " stands where the file has it";
            if (name != "new") {
                EXPECT_EQ(t->StartTime, 45000.5 + fraction) << name;
            }
        }
        // Local tasks deleted here since the last save: the records of the others still count.
        const std::string deletedHere = list.GetTask(0)->Name; // read anew from the file
        list.DeleteTaskAt(0);
        other.GetTask(0)->Enabled ^= true;
        ASSERT_TRUE(other.SaveTaskFile());
        ASSERT_TRUE(list.ReloadTaskFile());
        ASSERT_EQ(list.Count, other.Count);
        for (int i = 1; i < other.Count; ++i) {
            const std::string& name = other.GetTask(i)->Name;
            if (name != "new" && name != deletedHere) {
                EXPECT_EQ(list.FindTask(name)->StartTime, 45000.5 + fraction) << name;
            }
        }
        ASSERT_TRUE(list.SaveTaskFile());
        EXPECT_EQ(Read(list.FileName), list.BuildFileText());
    }
}

TEST(TaskList, SaveAfterEditsPairsRecordsByNameAndWritesWhatAFullFormatWrites) {
    // A task deleted, inserted, renamed or moved: the records of the others are copied wherever
    // they now stand, and the file is byte for byte what formatting the whole list gives.
    struct Edit {
        const char* What;
        std::function<void(ZVTaskList&)> Apply;
        size_t Formatted; // records the save formats anew
    };
    // The list rebuilt from copies in another order (the list itself only appends); the list
    // object keeps its memory of the file.
    auto rebuild = [](ZVTaskList& l, const std::function<void(std::vector<std::unique_ptr<ZVTask>>&)>& arrange) {
        std::vector<std::unique_ptr<ZVTask>> copies;
        for (ZVTask* t = l.First; t; t = t->Next) {
            copies.push_back(std::make_unique<ZVTask>());
            ZVTaskList::CopyTask(*t, *copies.back(), false);
            copies.back()->Running = t->Running; // the copy is marked as running
        }
        arrange(copies);
        l.Clear();
        for (const auto& c : copies) {
            ZVTask* t = l.AddTask();
            ZVTaskList::CopyTask(*c, *t, false);
            t->Running = c->Running;
        }
    };
    const Edit edits[] = {
        {"nothing", [](ZVTaskList&) {}, 0},
        {"delete near the top", [](ZVTaskList& l) { l.DeleteTaskAt(1); }, 0},
        {"delete the first and the last",
         [](ZVTaskList& l) {
             l.DeleteTaskAt(0);
             l.DeleteTaskAt(l.Count - 1);
         },
         0},
        {"insert near the top",
         [&](ZVTaskList& l) {
             rebuild(l, [](auto& tasks) {
                 tasks.insert(tasks.begin() + 1, std::make_unique<ZVTask>());
                 tasks[1]->Name = "inserted";
             });
         },
         1},
        {"rename", [](ZVTaskList& l) { l.GetTask(3)->Name = "renamed"; }, 1},
        // The two of one name swap too: the first record of the name serves neither.
        {"reorder", [&](ZVTaskList& l) { rebuild(l, [](auto& tasks) { std::reverse(tasks.begin(), tasks.end()); }); },
         2},
        {"delete one of two of a name", [](ZVTaskList& l) { l.DeleteTaskAt(5); }, 1},
        {"delete near the top and change one below", [](ZVTaskList& l) {
             l.DeleteTaskAt(0);
             l.GetTask(4)->Enabled = !l.GetTask(4)->Enabled;
         }, 1},
    };
    for (const Edit& e : edits) {
        SCOPED_TRACE(e.What);
        const std::string file = UniqueFile("pairs.zvd");
        ZVTaskList list(file);
        for (const char* name : {"T0", "T1", "T2", "T3", "T4", "dup", "dup", "T7"}) {
            ZVTask* t = list.AddTask();
            t->Name = name;
            t->Steps = {std::string("REM: \"") + name + "\""};
            t->StartTime = 45000.5 + list.Count / 1440.0;
        }
        list.GetTask(6)->Enabled = true; // the second "dup" differs from the first
        ASSERT_TRUE(list.SaveTaskFile());
        EXPECT_EQ(list.FormattedInLastSave(), 8u);
        e.Apply(list);
        ASSERT_TRUE(list.SaveTaskFile());
        EXPECT_EQ(Read(file), list.BuildFileText());
        EXPECT_EQ(list.FormattedInLastSave(), e.Formatted);
        // What a list that never saw the file before writes.
        ZVTaskList fresh(UniqueFile("pairs-fresh.zvd"));
        for (ZVTask* t = list.First; t; t = t->Next) {
            ZVTask* copy = fresh.AddTask();
            ZVTaskList::CopyTask(*t, *copy, false);
            copy->Running = t->Running;
        }
        ASSERT_TRUE(fresh.SaveTaskFile());
        EXPECT_EQ(Read(file), Read(fresh.FileName));
    }
}

TEST(TaskList, ReloadReportsWhichTasksChanged) {
    using Changes = ZVTaskList::ReadChanges;
    struct Case {
        const char* What;
        std::function<void(ZVTaskList& mine, ZVTaskList& other)> Apply; // other saves afterwards
        bool Any, Rearranged;
        std::vector<int> Changed;
    };
    const Case cases[] = {
        {"the file as this list wrote it", nullptr, false, false, {}},
        {"the same tasks written again by another list", [](ZVTaskList&, ZVTaskList&) {}, false, false, {}},
        {"one task changed by another list", [](ZVTaskList&, ZVTaskList& o) { o.GetTask(2)->Enabled = true; }, true,
         false, {2}},
        {"a task appended by another list", [](ZVTaskList&, ZVTaskList& o) { o.AddTask()->Name = "T4"; }, true, false,
         {4}},
        {"a task deleted by another list", [](ZVTaskList&, ZVTaskList& o) { o.DeleteTaskAt(1); }, true, true, {}},
        {"an unsaved change here is put back", [](ZVTaskList& m, ZVTaskList&) { m.GetTask(3)->Interval = 9; }, true,
         false, {3}},
        {"the list password set by another list",
         [](ZVTaskList&, ZVTaskList& o) {
             o.PasswordProtected = true;
             o.SetListPassword("pw");
         },
         true, false, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.What);
        ZVTaskList list(UniqueFile("changes.zvd"));
        for (const char* name : {"T0", "T1", "T2", "T3"})
            list.AddTask()->Name = name;
        ASSERT_TRUE(list.SaveTaskFile());
        ASSERT_TRUE(list.LoadTaskFile());
        EXPECT_TRUE(list.LastReadChanges().Rearranged); // a load reads every task anew
        if (c.Apply) {
            ZVTaskList other(list.FileName);
            ASSERT_TRUE(other.LoadTaskFile());
            c.Apply(list, other);
            if (c.What != std::string("an unsaved change here is put back")) {
                ASSERT_TRUE(other.SaveTaskFile());
            }
        }
        ASSERT_TRUE(list.ReloadTaskFile());
        const Changes& got = list.LastReadChanges();
        EXPECT_EQ(got.Any, c.Any);
        EXPECT_EQ(got.Rearranged, c.Rearranged);
        if (!got.Rearranged) {
            EXPECT_EQ(got.Changed, c.Changed);
        }
    }
}

// A header line with more than its fields, or longer than any header this program writes, is
// damaged as a record whose checksum fails is: loading the file asks the checksum question, and
// the file never becomes the backup, whichever list looks at it.
TEST(TaskList, AHeaderWithMoreThanItsFieldsMakesTheFileDamaged) {
    const std::string file = UniqueFile("TASKS.ZVD");
    const std::string backup = ZVTaskList::BackupFileName(file);
    ZVTaskList seed(file);
    seed.AddTask()->Name = "one";
    ASSERT_TRUE(seed.SaveTaskFile());
    const std::string good = Read(file);
    const size_t lineEnd = good.find("\r\n");
    const std::string header = good.substr(0, lineEnd); // "__ZVTLST__4_<checksum>_0_"
    const std::string records = good.substr(lineEnd);
    const std::string protectedHeader = Replace(header, "_0_", "_1_");
    struct Case {
        const char* what;
        std::string bytes;
    };
    const Case cases[] = {
        {"20 MB after the fields", header + std::string(20 << 20, 'x') + records},
        {"a field after the protection flag", header + "x" + records},
        {"a password after the flag 0", header + EncodePassword("pw") + records},
        {"a password not in its coded form", protectedHeader + "plain" + records},
        {"a field after the password", protectedHeader + EncodePassword("pw") + "_x" + records},
        {"a flag other than 0 or 1", Replace(good, "_0_\r\n", "_2_\r\n")},
        {"a blank before the version", Replace(good, "__ZVTLST__4", "__ZVTLST__ 4")},
        {"a sign before the checksum", Replace(good, "__ZVTLST__4_", "__ZVTLST__4_+")},
        {"a field after the checksum of version 3", Replace(FileOfVersion(3, "old", "REM: \"x\""), "\r\n", "_0\r\n")},
        {"longer than any header written",
         protectedHeader + EncodePassword(std::string(MaxListPasswordLength + 1, 'p')) + records},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Write(backup, good);
        Write(file, c.bytes);
        ZVTaskList other(file); // a list that never read the file
        ASSERT_TRUE(other.BackUpTaskFile());
        EXPECT_EQ(Read(backup), good);
        ZVTaskList list(file);
        int asked = 0;
        list.OnChecksumMismatch = [&] { return ++asked > 0; };
        ASSERT_TRUE(list.LoadTaskFile());
        EXPECT_EQ(asked, 1);
        ASSERT_TRUE(list.BackUpTaskFile());
        EXPECT_EQ(Read(backup), good);
    }

    // The longest header this program writes is sound: it loads without a question and becomes
    // the backup.
    ZVTaskList longest(file);
    longest.AddTask()->Name = "one";
    longest.PasswordProtected = true;
    longest.SetListPassword(std::string(MaxListPasswordLength, 'p'));
    ASSERT_TRUE(longest.SaveTaskFile());
    ZVTaskList reader(file);
    int asked = 0;
    reader.OnChecksumMismatch = [&] { return ++asked > 0; };
    ASSERT_TRUE(reader.LoadTaskFile());
    EXPECT_EQ(asked, 0);
    EXPECT_EQ(reader.GetListPassword(), std::string(MaxListPasswordLength, 'p'));
    ASSERT_TRUE(reader.BackUpTaskFile());
    EXPECT_EQ(Read(backup), Read(file));
}

namespace {

// The task list's files as the system has them, with two faults a test can switch on: another
// program's save of the task file right after this program has read it, and writes that stop
// half way (a full disk).
class FaultyFiles : public FileAccess {
public:
    std::string SaveAfterRead; // the file the other program saves after the first read of Target
    std::string Target;
    bool WritesFail = false;

    std::optional<std::string> ReadFileBytes(const std::string& path) override {
        auto bytes = FileAccess::ReadFileBytes(path);
        if (path == Target && !SaveAfterRead.empty()) {
            EXPECT_TRUE(WriteFileReplacing(path, std::exchange(SaveAfterRead, std::string())));
        }
        return bytes;
    }
    bool Write(StagedFile& file, std::string_view bytes) override {
        if (!WritesFail)
            return FileAccess::Write(file, bytes);
        (void)FileAccess::Write(file, bytes.substr(0, bytes.size() / 2));
        return false;
    }
};

// The staged files a write left beside the file (none once every write finished or was undone).
size_t StagedFilesBeside(const std::string& path) {
    size_t n = 0;
    for (const FolderFile& f : FilesInFolder(ExtractFilePath(path), ".zvtmp"))
        n += f.Name.rfind(ExtractFileName(path), 0) == 0;
    return n;
}

} // namespace

// The backup is written from the bytes that were checked, to a new file that takes the backup's
// place only when whole: another program's save between the check and the write never reaches
// it, and a write that fails part way leaves it as it was.
TEST(TaskList, TheBackupIsWrittenWholeFromTheBytesThatWereChecked) {
    const std::string file = UniqueFile("TASKS.ZVD");
    const std::string backup = ZVTaskList::BackupFileName(file);
    auto saved = [&](std::vector<std::string> names) {
        ZVTaskList list(UniqueFile("source.zvd"));
        for (const std::string& name : names)
            list.AddTask()->Name = name;
        EXPECT_TRUE(list.SaveTaskFile());
        return Read(list.FileName);
    };
    const std::string older = saved({"one"});
    const std::string sound = saved({"one", "two"});
    std::string damaged = saved({"one", "two", "three"});
    damaged[damaged.find("three")] = 'T';
    auto start = [&] {
        Write(backup, older);
        Write(file, sound);
    };

    {
        SCOPED_TRACE("another program saves a damaged file just after the check");
        start();
        FaultyFiles files;
        files.Target = file;
        files.SaveAfterRead = damaged;
        ZVTaskList list(file);
        list.Files = &files;
        ASSERT_TRUE(list.BackUpTaskFile());
        EXPECT_EQ(Read(backup), sound);
    }
    {
        SCOPED_TRACE("the write of the backup fails half way");
        start();
        FaultyFiles files;
        files.WritesFail = true;
        ZVTaskList list(file);
        list.Files = &files;
        EXPECT_EQ(list.BackUpTaskFile().code(), tfWriteFailed);
        EXPECT_EQ(Read(backup), older);
        EXPECT_EQ(StagedFilesBeside(backup), 0u);
    }
    {
        SCOPED_TRACE("the writes of a save fail half way");
        start();
        FaultyFiles files;
        ZVTaskList list(file);
        list.Files = &files;
        ASSERT_TRUE(list.LoadTaskFile());
        list.AddTask()->Name = "new";
        files.WritesFail = true;
        EXPECT_EQ(list.SaveTaskFile().code(), tfWriteFailed);
        EXPECT_EQ(Read(file), sound);
        EXPECT_EQ(Read(backup), older);
        EXPECT_EQ(StagedFilesBeside(file), 0u);
        EXPECT_EQ(StagedFilesBeside(backup), 0u);
    }
}

// A save that cannot write (a full disk) leaves its changes in the list: the reloads that follow
// keep them wherever the file still holds the task as it was, take the other program's changes
// everywhere else, and the first save that can write writes them. Also for a list another program
// wrote in a form of its own (line ends without CR), which it then writes back in ours.
TEST(TaskList, ChangesASaveCouldNotWriteOutliveReloadsUntilASaveWritesThem) {
    for (const bool crLf : {true, false}) {
        SCOPED_TRACE(crLf ? "written by this program" : "written with LF line ends");
        const std::string file = UniqueFile("TASKS.ZVD");
        const TDateTime before = At(2026, 6, 1, 9, 0, 0), after = At(2026, 6, 1, 9, 1, 0);
        {
            ZVTaskList first(file);
            for (const char* name : {"X", "Y", "Z"}) {
                ZVTask* t = first.AddTask();
                t->Name = name;
                t->StartTime = before;
            }
            ASSERT_TRUE(first.SaveTaskFile());
        }
        if (!crLf)
            Write(file, ReplaceAll(Read(file), "\r\n", "\n"));
        FaultyFiles files;
        ZVTaskList list(file);
        list.Files = &files;
        ASSERT_TRUE(list.LoadTaskFile());
        ZVTaskList other(file);
        ASSERT_TRUE(other.LoadTaskFile());

        files.WritesFail = true;
        {
            TaskFileLock lock;
            ASSERT_EQ(list.LockTaskFile(1, lock), 1);
            list.FindTask("X")->StartTime = after;
            list.FindTask("Y")->StartTime = after;
            EXPECT_EQ(list.SaveTaskFile().code(), tfWriteFailed);
        }
        EXPECT_TRUE(list.HasUnsavedChanges());
        ASSERT_TRUE(list.ReloadTaskFile()); // the file as it was
        EXPECT_EQ(list.FindTask("X")->StartTime, after);
        // The other program changes Y and Z meanwhile.
        other.FindTask("Y")->Interval = 7;
        other.FindTask("Z")->Interval = 8;
        ASSERT_TRUE(other.SaveTaskFile());
        for (int reload = 0; reload < 2; ++reload) {
            ASSERT_TRUE(list.ReloadTaskFile());
            EXPECT_EQ(list.FindTask("X")->StartTime, after);
            EXPECT_EQ(list.FindTask("Y")->StartTime, before); // the other program's change is taken
            EXPECT_EQ(list.FindTask("Y")->Interval, 7);
            EXPECT_EQ(list.FindTask("Z")->Interval, 8);
        }

        files.WritesFail = false;
        {
            TaskFileLock lock;
            ASSERT_EQ(list.LockTaskFile(1, lock), 1);
            ASSERT_TRUE(list.SaveTaskFile());
        }
        EXPECT_FALSE(list.HasUnsavedChanges());
        ASSERT_TRUE(other.LoadTaskFile());
        EXPECT_EQ(other.FindTask("X")->StartTime, after);
        EXPECT_EQ(other.FindTask("Y")->Interval, 7);
    }
}

namespace {

// The file as the system has it, except for the first reads: each answers the next of the bytes
// given (none: the file could not be opened just then), as while another program writes it.
class WrittenMeanwhile : public FileAccess {
public:
    std::vector<std::optional<std::string>> First;
    int Reads = 0;
    std::optional<std::string> ReadFileBytes(const std::string& path) override {
        if (static_cast<size_t>(Reads++) < First.size())
            return First[static_cast<size_t>(Reads - 1)];
        return FileAccess::ReadFileBytes(path);
    }
};

} // namespace

// A file another program is writing just then is read again: it is called damaged, and the
// checksum question asked, only when it stays so.
TEST(TaskList, AFileIsCalledDamagedOnlyWhenItStaysDamaged) {
    const std::string file = UniqueFile("TASKS.ZVD");
    ZVTaskList source(file);
    zvtest::FillSampleList(source);
    ASSERT_TRUE(source.SaveTaskFile());
    const std::string whole = Read(file);
    std::string otherRecord = whole; // a record changed and the header not yet
    otherRecord[otherRecord.find("Backup documents")] = 'b';
    const std::string cut = whole.substr(0, whole.size() / 2);
    struct Case {
        const char* What;
        std::vector<std::optional<std::string>> First;
    };
    const Case cases[] = {
        {"not to be opened for a moment", {std::nullopt, std::nullopt}},
        {"cut short", {cut}},
        {"the header cut short", {whole.substr(0, 8)}},
        {"a record changed before the header", {otherRecord}},
    };
    for (const bool merge : {false, true}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.What) + (merge ? ", reloaded" : ", loaded"));
            WrittenMeanwhile files;
            ZVTaskList list(file);
            list.Files = &files;
            int asked = 0;
            list.OnChecksumMismatch = [&] { return ++asked, true; };
            if (merge) {
                ASSERT_TRUE(list.LoadTaskFile());
                Write(file, whole); // saved again since: the reload reads it
            }
            files.First = c.First;
            files.Reads = 0;
            ASSERT_TRUE(merge ? list.ReloadTaskFile() : list.LoadTaskFile());
            EXPECT_EQ(files.Reads, static_cast<int>(c.First.size()) + 1);
            EXPECT_EQ(asked, 0);
            EXPECT_EQ(list.Count, 2);
            EXPECT_EQ(list.GetTask(0)->Name, "Backup documents");
        }
    }
    // Damaged for good: asked once, after the same bytes were read twice.
    Write(file, otherRecord);
    WrittenMeanwhile files;
    ZVTaskList list(file);
    list.Files = &files;
    int asked = 0;
    list.OnChecksumMismatch = [&] { return ++asked, false; };
    EXPECT_EQ(list.LoadTaskFile().code(), tfChecksumRefused);
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(files.Reads, 2);
    Write(file, whole.substr(0, 8));
    files.Reads = 0;
    EXPECT_EQ(list.LoadTaskFile().code(), tfUnreadableHeader);
    EXPECT_EQ(files.Reads, 2);
}
