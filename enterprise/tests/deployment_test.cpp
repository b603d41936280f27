/*
 * Tests the deployment helpers. A deploy record is round-tripped through its text block, and
 * damaged records are refused. Record rows become target ids, each address decides between host
 * name and dotted address, and option bits are mapped onto a push record.
 */
#include <gtest/gtest.h>

#include <string>

#include "enterprise/deployment.h"

using namespace zv;

TEST(DeployRecord, ReadsBackWhatSettingsWritesUpToTheNul) {
    ZVDeployRecord r{2, 3, "Backup", {"PC1", "PC2"}, {"pc1.corp", "10.0.0.2"}};
    // The stale lines after the record and the NUL padding to BlockSize must leave what is read
    // back unchanged.
    std::string block = deploy::BuildDeployRecord(r) + "left over from an earlier reply\r\n9\r\n";
    block.resize(deploy::BlockSize, '\0');
    const auto back = deploy::ParseDeployRecord(deploy::RecordText(block));
    ASSERT_TRUE(back);
    EXPECT_EQ(back->WindowIndex, 2);
    EXPECT_EQ(back->FirstRow, 3);
    EXPECT_EQ(back->TaskName, "Backup");
    EXPECT_EQ(back->TargetNames, r.TargetNames);
    EXPECT_EQ(back->TargetAddresses, r.TargetAddresses);
}

TEST(DeployRecord, DamagedRecordsAreRefused) {
    const char* bad[] = {
        "",
        "0\r\n",
        "0\r\n0\r\nTask\r\n",                         // no count
        "x\r\n0\r\nTask\r\n1\r\nPC\r\nPC\r\n",        // window not a number
        "0\r\n0\r\nTask\r\n-1\r\n",                   // negative count
        "0\r\n0\r\nTask\r\n2\r\nPC1\r\nPC2\r\npc1\r\n", // one address short
        "0\r\n0\r\nTask\r\n2147483647\r\nPC\r\n",     // count far past the lines present
        "0\r\n0\r\nTask\r\n99999999999\r\n",          // count past 32 bits
    };
    for (const char* text : bad)
        EXPECT_FALSE(deploy::ParseDeployRecord(text)) << text;
    // A count of zero with no names is a valid record that yields no targets.
    const auto empty = deploy::ParseDeployRecord("0\r\n0\r\nTask\r\n0\r\n");
    ASSERT_TRUE(empty);
    EXPECT_TRUE(deploy::Targets(*empty).empty());
}

TEST(DeployTargets, IdsFollowWindowAndRowAndShortAddressesAreSkipped) {
    // The empty and one-character addresses of B and C are skipped; A at row 3 gets 5 + 3 × 65536,
    // and D at row 6 gets 5 + 6 × 65536.
    ZVDeployRecord r{5, 3, "T", {"A", "B", "C", "D"}, {"pc-a", "", "x", "LocalHost"}};
    const auto t = deploy::Targets(r);
    ASSERT_EQ(t.size(), 2u);
    EXPECT_EQ(t[0].Name, "A");
    EXPECT_EQ(t[0].Id, 5 + 196608);
    EXPECT_EQ(t[1].Name, "D");
    EXPECT_EQ(t[1].Id, 5 + 6 * 65536);
    // Both cases fit Id = window + (row + third argument) × 65536; (32767 + 1) × 65536 = 2^31,
    // which reads as the lowest int32_t.
    EXPECT_EQ(deploy::TargetId(7, 0, 1), 7 + 65536);
    EXPECT_EQ(deploy::TargetId(0, 32767, 1), static_cast<int32_t>(0x80000000u)); // wraps as the 32-bit lParam
}

TEST(DeployTargets, HostNamesAndDottedAddresses) {
    struct Case {
        const char* Address;
        bool Host;
    } cases[] = {{"localhost", true}, {"LOCALHOST", true}, {"pc-7", true}, {"10.1.2.3", false},
                 {"pc7.corp.example", false}};
    // Names without a dot count as host names, in any letter case; anything with a dot does not.
    for (const Case& c : cases)
        EXPECT_EQ(deploy::UseHostName(c.Address), c.Host) << c.Address;
}

TEST(DeployPush, OptionBitsBecomeTheNoticeKeys) {
    // Of the four flags checked, doKeepCopy | doLastTask sets only KeepCopy. The last argument
    // becomes NotifyDeployParams, and ResponseItem comes out as -1.
    const auto r = deploy::PushFor("T\r\n", doKeepCopy | doLastTask, "HQ", "C:\\p.zvt", 65536);
    EXPECT_FALSE(r.RunImmediately);
    EXPECT_TRUE(r.KeepCopy);
    EXPECT_FALSE(r.AskPermission);
    EXPECT_FALSE(r.Overwrite);
    EXPECT_EQ(r.From, "HQ");
    EXPECT_EQ(r.TempFile, "C:\\p.zvt");
    EXPECT_EQ(r.NotifyDeployParams, 65536);
    EXPECT_EQ(r.ResponseItem, -1);
}
