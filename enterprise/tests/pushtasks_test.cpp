#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "enterprise/deployment.h"
#include "enterprise/pushtasks.h"
#include "taskmodel/task.h"

using namespace zv;
using namespace std::chrono_literals;

TEST(PushTaskParams, ANoticeBuiltByTheDeployerReadsBackWithItsOptions) {
    ZVPushRecord sent = deploy::PushFor("Task line 1\r\nTask line 2\r\n",
                                        doRunImmediately | doAskPermission | doOverwrite, "PUSHER", "C:\\t\\p.zvt",
                                        65539);
    const auto p = push::DecodePushTaskParams(entmsg::BuildPushTask(sent));
    ASSERT_TRUE(p);
    EXPECT_TRUE(p->RunImmediately);
    EXPECT_FALSE(p->KeepCopy);
    EXPECT_TRUE(p->AskPermission);
    EXPECT_TRUE(p->Overwrite);
    EXPECT_EQ(p->From, "PUSHER");
    EXPECT_EQ(p->ResponseItem, -1);
    EXPECT_EQ(p->NotifyDeployParams, 65539);
}

TEST(PushTaskParams, OnlyTheNineLinesAfterTheCommandAreReadAndMissingKeysKeepTheirDefaults) {
    // The task text after the options may hold lines that look like options.
    EntLines notice{"PUSHTASK", "from=A", "X=1", "X=2", "X=3", "X=4", "X=5", "X=6", "X=7", "X=8",
                    "KEEPCOPY=1", "REPLYWINDOW=zzz"};
    const auto p = push::DecodePushTaskParams(notice);
    ASSERT_TRUE(p);
    EXPECT_EQ(p->From, "A");
    EXPECT_FALSE(p->KeepCopy);
    EXPECT_EQ(p->ReplyWindow, 9999);
    EXPECT_EQ(p->ResponseItem, -1);
    EXPECT_EQ(p->NotifyDeployParams, 0);
}

TEST(PushTaskParams, AShortNoticeOrANonNumericOptionIsDropped) {
    EXPECT_FALSE(push::DecodePushTaskParams({"PUSHTASK", "FROM=A", "KEEPCOPY=1"}));
    EXPECT_FALSE(push::DecodePushTaskParams({}));
    EntLines notice{"PUSHTASK", "RUNIMMEDIATELY=yes", "", "", "", "", "", "", "", ""};
    EXPECT_FALSE(push::DecodePushTaskParams(notice));
    notice[1] = "RUNIMMEDIATELY=99999999999"; // past 32 bits
    EXPECT_FALSE(push::DecodePushTaskParams(notice));
    notice[1] = "RUNIMMEDIATELY=-2";
    ASSERT_TRUE(push::DecodePushTaskParams(notice));
    EXPECT_TRUE(push::DecodePushTaskParams(notice)->RunImmediately);
}

TEST(PushReports, StatusAndProgressLinesAreInTheirOrder) {
    PushTaskParams p;
    p.ReplyWindow = 12;
    EXPECT_EQ(push::BuildPushStatusReport(p, "Backup", "", psKept),
              (EntLines{"REPLYWINDOW=12", "RESPONSEITEM=-1", "TASKNAME=Backup", "STATUS=130", "TAG="}));
    EXPECT_EQ(push::BuildPushProgress(push::TransferCompleteText, -65536, prsDone),
              (EntLines{"DEPLOYPARAMS=-65536", "ICON=0", "STATE=1", "TEXT=Transfer complete."}));
}

TEST(PushReports, RefusalTagAndKeepStatuses) {
    EXPECT_EQ(push::RefusalTag("DESK7", "Backup", push::NoReason),
              "DESK7 has refused your pushed task 'Backup' because no reason.");
    EXPECT_EQ(push::KeepStatus(false, false), psKept);
    EXPECT_EQ(push::KeepStatus(false, true), psKept);
    EXPECT_EQ(push::KeepStatus(true, true), psReplaced);
    EXPECT_EQ(push::KeepStatus(true, false), psExists);
}

// A failure's tag names the task when one is known, and a package written part way says which of
// its files were written and which not.
TEST(PushReports, FailureTagsSayWhyAndWhichFilesWereWritten) {
    EXPECT_EQ(push::FailureTag("DESK7", "0", "file format is invalid"),
              "DESK7 could not take your pushed task: file format is invalid.");
    EXPECT_EQ(push::FailureTag("DESK7", "Backup", "why"), "DESK7 could not take your pushed task 'Backup': why.");
    EXPECT_EQ(push::PartlyWrittenText({}, "C:\\a", "Disk full", {}),
              "the file C:\\a could not be written: Disk full; no file was written");
    EXPECT_EQ(push::PartlyWrittenText({"C:\\a", "C:\\b", "C:\\c"}, "C:\\d", "Disk full", {"C:\\e"}),
              "the file C:\\d could not be written: Disk full; written before it: C:\\a, C:\\b and C:\\c; "
              "not written: C:\\e");
}

TEST(PushReports, ImportReasonsNameEachCode) {
    struct Case {
        int Code;
        const char* Reason;
    } cases[] = {{0, "operation completed successfully"}, {1, "file format is invalid"},
                 {2, "output file could not be opened"},  {3, "invalid output filename"},
                 {4, "invalid STFF checksum"},            {5, "5"},
                 {6, "Unknown error"},                    {-1, "Unknown error"}};
    for (const Case& c : cases)
        EXPECT_EQ(push::ImportFailureReason(c.Code), c.Reason) << c.Code;
}

TEST(PushReports, DetailsListOptionsAndIndentedSteps) {
    PushTaskParams p;
    p.From = "HQ";
    p.KeepCopy = true;
    EXPECT_EQ(push::PushDetailsText(p, {"Run Program", "Wait 5"}),
              "Task Pushed From:\r\n  HQ\r\n\r\nRun Immediately?\r\n  No\r\n\r\nKeep Copy On This Machine?\r\n  Yes\r\n"
              "\r\nTask Steps Being Pushed:\r\n  Run Program\r\n  Wait 5\r\n");
}

TEST(PushStatusRelay, ProgressIsRelayedWithItsTargetAndFinalStatusesAreNot) {
    const auto r = push::ReadPushTaskStatus(entmsg::BuildPushTaskStatus(
        "TARGET", push::BuildPushProgress("Step 1 running", 196611, prsRunning)));
    ASSERT_TRUE(r);
    EXPECT_EQ(r->Text, "Step 1 running");
    EXPECT_EQ(r->TargetId, 196611);
    EXPECT_EQ(r->State, prsRunning);

    PushTaskParams p;
    EXPECT_FALSE(push::ReadPushTaskStatus(
        entmsg::BuildPushTaskStatus("TARGET", push::BuildPushStatusReport(p, "T", "", psAccepted))));
    EXPECT_FALSE(push::ReadPushTaskStatus({"PUSHTASKSTATUS", "DEPLOYPARAMS=x", "STATE=1", "TEXT=a"}));
    EXPECT_FALSE(push::ReadPushTaskStatus({"PUSHTASKSTATUS", "DEPLOYPARAMS=1", "TEXT=a"}));
}

TEST(PushFileWait, TakesAReadyFileWaitsBoundedWhileOneArrivesElseRefuses) {
    EXPECT_EQ(push::NextFileWait(true, true, 999s), push::FileWait::Take);
    EXPECT_EQ(push::NextFileWait(false, true, 1s), push::FileWait::Wait);
    EXPECT_EQ(push::NextFileWait(false, true, push::DefaultFileWaitLimit), push::FileWait::GiveUp);
    EXPECT_EQ(push::NextFileWait(false, false, 0s), push::FileWait::GiveUp);
}

TEST(PushPairing, TheNoticesAliasIsFoundInTheConnectionList) {
    const EntLines list{"NAME=HQ",      "ADDRESS=10.0.0.1", "CLIENTID=1", "NAME=desk7",
                        "ADDRESS=10.0.0.7", "CLIENTID=2", "NAME=SHORT"};
    EXPECT_EQ(push::PeerAddressOf(list, "DESK7"), "10.0.0.7");
    EXPECT_EQ(push::PeerAddressOf(list, "HQ"), "10.0.0.1");
    EXPECT_FALSE(push::PeerAddressOf(list, "SHORT"));
    EXPECT_FALSE(push::PeerAddressOf(list, "10.0.0.1"));
    EXPECT_FALSE(push::PeerAddressOf(list, ""));
}

TEST(PushPairing, TheNoticeNamesItsPackageAfterTheNineOptionsWhereOlderReceiversSkipIt) {
    ZVPushRecord sent = deploy::PushFor("Task line 1\r\nTask line 2\r\n", doKeepCopy, "PUSHER", "C:\\p.zvt", 3);
    const EntLines older = entmsg::BuildPushTask(sent);
    EXPECT_FALSE(push::NoticeFingerprint(older));
    EXPECT_EQ(push::NoticeTaskText(older), "Task line 1\r\nTask line 2\r\n");

    sent.PackageSha256 = "00ff";
    const EntLines notice = entmsg::BuildPushTask(sent);
    ASSERT_EQ(notice.size(), older.size() + 1);
    EXPECT_EQ(notice[10], "PACKAGESHA256=00ff");
    EXPECT_EQ(push::NoticeFingerprint(notice), "00ff");
    EXPECT_EQ(push::NoticeTaskText(notice), "Task line 1\r\nTask line 2\r\n");
    // Every status names the task the notice announces, with or without a fingerprint; "0" only
    // for a notice that carries no task.
    EXPECT_EQ(push::AnnouncedTaskName(notice), "Task line 1");
    EXPECT_EQ(push::AnnouncedTaskName(older), "Task line 1");
    EXPECT_EQ(push::AnnouncedTaskName(EntLines(notice.begin(), notice.begin() + 11)), "0");
    // The options read as before: the key lies past the nine lines.
    const auto p = push::DecodePushTaskParams(notice);
    ASSERT_TRUE(p);
    EXPECT_TRUE(p->KeepCopy);
    EXPECT_EQ(p->NotifyDeployParams, 3);
    // A task whose first line looks like the key is still task text in an older notice only when
    // it is not right after the options; there it is taken as the key, which then matches nothing.
    EXPECT_EQ(push::NoticeFingerprint({"PUSHTASK", "1", "2", "3", "4", "5", "6", "7", "8", "9", "packagesha256=AB"}),
              "ab");
}

TEST(PushPairing, APusherListedAsLoopbackSendsFromTheServersAddresses) {
    EXPECT_EQ(push::PairingAddresses("10.0.0.7", {"10.0.0.1"}), (std::vector<std::string>{"10.0.0.7"}));
    // Only the server's addresses: a program on this machine's own loopback is no pusher.
    EXPECT_EQ(push::PairingAddresses("127.0.0.1", {"10.0.0.1", "10.0.1.1"}),
              (std::vector<std::string>{"10.0.0.1", "10.0.1.1"}));
    EXPECT_EQ(push::PairingAddresses("127.0.0.1", {}), (std::vector<std::string>{}));
    // A server on this machine: its pushers are here, and send over the loopback.
    EXPECT_EQ(push::PairingAddresses("127.0.0.1", {"127.0.0.1", ""}), (std::vector<std::string>{"127.0.0.1"}));
    EXPECT_EQ(push::PairingAddresses("127.0.0.1", {"127.0.0.61"}),
              (std::vector<std::string>{"127.0.0.61", "127.0.0.1"}));
}

TEST(PushReports, DetailsListEveryFileWithItsFullPath) {
    PushTaskParams p;
    p.From = "BOSS";
    const std::string details = push::PushDetailsText(p, {"REM: \"x\""}, {"C:\\Data\\a.txt", "D:\\b.bin"});
    EXPECT_NE(details.find("Files Written On This Machine:\r\n  C:\\Data\\a.txt\r\n  D:\\b.bin"), std::string::npos)
        << details;
    EXPECT_EQ(push::PushDetailsText(p, {"REM: \"x\""}).find("Files"), std::string::npos);
}

TEST(PushTrust, ANoticeIsTakenOnlyFromTheSenderTheRelayHeaderNames) {
    EXPECT_EQ(push::NoticeSenderRefusal("Boss", std::string("Boss")), "");
    EXPECT_EQ(push::NoticeSenderRefusal("BOSS", std::string("boss")), "");
    EXPECT_EQ(push::NoticeSenderRefusal("Boss", std::nullopt), ""); // the header names nobody
    EXPECT_EQ(push::NoticeSenderRefusal("Boss", std::string("Mallory")), "it names Boss as its sender");
    EXPECT_EQ(push::NoticeSenderRefusal("", std::string("Mallory")), "it names no sender");
}

TEST(PushTrust, AReportIsTheRelaySendersOwnOrRefused) {
    const EntLines named{"PUSHTASKSTATUS", "FROM=Boss", "DEPLOYPARAMS=7", "STATE=1"};
    const EntLines unnamed{"PUSHTASKSTATUS", "DEPLOYPARAMS=7", "STATE=1"};
    std::string why;
    EXPECT_EQ(push::AttributeReport(named, std::string("Boss"), why), named);
    EXPECT_EQ(push::AttributeReport(named, std::nullopt, why), named);
    EXPECT_EQ(push::AttributeReport(unnamed, std::nullopt, why), unnamed);
    EXPECT_EQ(push::AttributeReport(unnamed, std::string("Mallory"), why),
              (EntLines{"PUSHTASKSTATUS", "FROM=Mallory", "DEPLOYPARAMS=7", "STATE=1"}));
    EXPECT_FALSE(push::AttributeReport(named, std::string("Mallory"), why));
    EXPECT_EQ(why, "it names Boss as its sender");
    // A second FROM line may not name another client either.
    EXPECT_FALSE(push::AttributeReport({"PUSHTASKSTATUS", "FROM=Mallory", "FROM=Boss", "DEPLOYPARAMS=7"},
                                       std::string("Mallory"), why));
}

TEST(PushTrust, AnUntiedPackageThatWritesFilesIsAlwaysAskedAboutExplicitly) {
    struct Case {
        bool Ask, AutoAccept, Tied, Files;
        push::Consent Consent;
    } cases[] = {
        {false, true, true, true, push::Consent::NotAsked},
        {false, true, true, false, push::Consent::NotAsked},
        {true, true, true, true, push::Consent::Asked},
        {false, false, true, true, push::Consent::Asked},
        {false, true, false, false, push::Consent::NotAsked},
        {false, true, false, true, push::Consent::AskedExplicitly},
        {true, false, false, true, push::Consent::AskedExplicitly},
    };
    for (const Case& c : cases)
        EXPECT_EQ(push::PushConsent(c.Ask, c.AutoAccept, c.Tied, c.Files), c.Consent)
            << c.Ask << c.AutoAccept << c.Tied << c.Files;
    PushTaskParams p;
    p.From = "OldBoss";
    // The warning comes first in the question's own text, which keeps its question at the end.
    const std::string untied = push::AskMessage(true);
    EXPECT_EQ(untied.rfind(push::UntiedPackageText, 0), 0u) << untied;
    EXPECT_EQ(untied.substr(untied.size() - std::strlen(push::AskText)), push::AskText);
    EXPECT_EQ(push::AskMessage(false), push::AskText);
    EXPECT_EQ(push::PushDetailsText(p, {"REM: \"x\""}, {"C:\\a.txt"}).find("Warning"), std::string::npos);
}

TEST(PushTrust, AnOlderPushersPackageMustHoldTheTaskItsNoticeCarries) {
    // Each task as the package holds it: its text read back as the receiver reads a package.
    const int version = TaskTextForm{}.Version;
    auto packaged = [&](const std::string& name, const std::string& step) {
        ZVTask sent;
        sent.Name = name;
        sent.Steps = {step};
        sent.StepCount = 1;
        auto read = std::make_unique<ZVTask>();
        EXPECT_TRUE(read->FromText(sent.ToText(), version, false).ok());
        return read;
    };
    const auto announced = packaged("Pushed", "REM: \"pushed\"");
    ZVPushRecord record = deploy::PushFor(announced->ToText(), doKeepCopy, "OldBoss", "C:\\p.zvt", 3);
    const EntLines notice = entmsg::BuildPushTask(record);
    EXPECT_EQ(push::AnnouncedTaskRefusal(notice, *announced, version), "");
    EXPECT_EQ(push::AnnouncedTaskRefusal(notice, *packaged("Evil", "REM: \"pushed\""), version),
              "the task Evil is not the task OldBoss announced");
    EXPECT_NE(push::AnnouncedTaskRefusal(notice, *packaged("Pushed", "MAKEDIR: \"C:\\x\""), version), "");
}
