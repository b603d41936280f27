/*
 * Exercises the planning steps of a deployment with no window or service involved: gathering
 * chosen clients and groups without duplicates, the authorisation request lines, and packing lines
 * into a size-limited block. It also covers matching the service's connection list to the chosen
 * machines and the deploy record with its round trip through the service's parser. Option bits,
 * reply lookup and the rows a task's status window passes through complete the set.
 */
#include "console/deployplan.h"

#include <gtest/gtest.h>

#include "enterprise/deployment.h"

namespace zv {
namespace {

// Builds a set from name and identifier pairs. The address passed in does not survive Add, as the
// first test's " " shows.
ChosenMachines Machines(std::initializer_list<std::pair<const char*, const char*>> nameAndId) {
    ChosenMachines chosen;
    for (const auto& [name, id] : nameAndId)
        chosen.Add(MakeClientEntry(name, "", id, "10.0.0.9"));
    return chosen;
}

// Entries are kept sorted by identifier without regard to case, so "Alpha" comes before "beta".
// "BETA" duplicates "beta" and is refused, and the first entry's name "b" stays.
TEST(ChosenMachines, SortsWithoutRegardToCaseAndIgnoresDuplicates) {
    ChosenMachines chosen;
    EXPECT_TRUE(chosen.Add(MakeClientEntry("b", "", "beta", "1.2.3.4")));
    EXPECT_TRUE(chosen.Add(MakeClientEntry("a", "", "Alpha", "")));
    EXPECT_FALSE(chosen.Add(MakeClientEntry("b2", "", "BETA", "")));
    ASSERT_EQ(chosen.Size(), 2u);
    EXPECT_EQ(EntryField(chosen[0].Id), "Alpha");
    EXPECT_EQ(EntryField(chosen[1].Name), "b");
    EXPECT_EQ(EntryField(chosen[1].Address), " "); // not seen connected until the list says so
    EXPECT_NE(chosen.Find("ALPHA"), nullptr);
}

TEST(ChosenMachines, ClientChosenDirectlyAndAsGroupMemberIsServedOnce) {
    ChosenMachines chosen;
    std::vector<std::string> groups;
    // Kind 2 rows go to groups by number; the other kinds become chosen machines.
    CollectChosenRows({{0, MakeClientEntry("Desk", "", "c7")}, {2, MakeClientEntry("Sales", "", "3")},
                       {1, MakeClientEntry("Lab", "", "c2")}},
                      chosen, groups);
    EXPECT_EQ(groups, std::vector<std::string>{"3"});
    // A member list longer than its identifiers leaves the name without one out.
    AddGroupMembers({"Desk again", "Hall", "NoId"}, {"C7", "c9"}, chosen);
    // Sorted by identifier the set is c2 Lab, c7 Desk, c9 Hall. C7 duplicates the directly chosen
    // c7, so "Desk again" is dropped, and "NoId" has no third identifier.
    ASSERT_EQ(chosen.Size(), 3u);
    EXPECT_EQ(EntryField(chosen[0].Name), "Lab");
    EXPECT_EQ(EntryField(chosen[1].Name), "Desk");
    EXPECT_EQ(EntryField(chosen[2].Name), "Hall");
}

TEST(DeployPlan, AuthorizationRequestNamesClientsSortedThenGroupsInSelectionOrder) {
    struct Case {
        ChosenMachines Chosen;
        std::vector<std::string> Groups;
        std::vector<std::string> Lines;
    };
    // Empty sections are left out whole. Clients are sorted without regard to case ("A" before
    // "b"); groups keep the order given (5, 2).
    const Case cases[] = {
        {Machines({{"x", "b"}, {"y", "A"}}), {"5", "2"},
         {"LSTEPS=1", "ALLSTEP", "LCLIENTS=2", "A", "b", "LCLIENTGROUPS=2", "5", "2"}},
        {Machines({{"x", "b"}}), {}, {"LSTEPS=1", "ALLSTEP", "LCLIENTS=1", "b"}},
        {ChosenMachines{}, {"4"}, {"LSTEPS=1", "ALLSTEP", "LCLIENTGROUPS=1", "4"}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(AuthorizationRequestLines(c.Chosen, c.Groups), c.Lines);
}

TEST(DeployPlan, BlockTextFitsWithItsNulOrIsRefused) {
    // 1 + 2 + 2 + 2 + 1 = 8 bytes: each line ends in CR LF, followed by one NUL.
    EXPECT_EQ(*BlockText({"A", "bc"}, 100), std::string("A\r\nbc\r\n\0", 8));
    const std::string line(7995, 'x'); // 7995 + CR LF + NUL = 7998
    // The limit counts the NUL and is inclusive: 7998 fits in 7998 but not in 7997.
    EXPECT_TRUE(BlockText({line}, 7998).has_value());
    EXPECT_FALSE(BlockText({line}, 7997).has_value());
    // A request for many clients grows past the block instead of being cut.
    ChosenMachines many;
    for (int i = 0; i < 900; ++i)
        many.Add(MakeClientEntry("m", "", "client-" + std::to_string(i)));
    // 900 identifiers of 8–10 characters plus CR LF exceed 8000 bytes, so no text is returned at
    // all rather than a shortened list.
    EXPECT_FALSE(BlockText(AuthorizationRequestLines(many, {}), 8000).has_value());
}

TEST(DeployPlan, ConnectionListAddressesChosenMachines) {
    ChosenMachines chosen;
    for (const char* id : {"c1", "c2", "c3", "c4"})
        chosen.Add(MakeClientEntry(std::string("n") + id, "", id));
    // The service sends groups of NAME, ADDRESS and ID lines; a group is used only when its ID
    // matches a chosen machine.
    const std::vector<std::string> connections = {
        "NAME=n1", "ADDRESS=10.1.1.1", "ID=C1",          // identifiers compared without regard to case
        "NAME=n2", "ADDRESS=127.0.0.1", "ID=c2",         // on the server's own machine
        "NAME=zz", "ADDRESS=10.9.9.9", "ID=unknown",     // not chosen
        "NAME=n4", "ADDRESS=a=b", "ID=c4",               // the text after the first "="
        "NAME=n3", "ADDRESS=10.3.3.3",                   // incomplete last group
    };
    ApplyConnections(connections, "server.example", chosen);
    const DeployTargets targets = TargetsOf(chosen);
    // Targets follow the chosen order by identifier. c3's group has no ID line, so n3 gets no
    // target.
    EXPECT_EQ(targets.Names, (std::vector<std::string>{"nc1", "nc2", "nc4"}));
    EXPECT_EQ(targets.Addresses, (std::vector<std::string>{"10.1.1.1", "server.example", "a=b"}));
    // The record holds window index 3, first row 0, the task name, the count 3, the three names
    // and then the three addresses.
    EXPECT_EQ(DeployRecordLines(3, "Backup", targets),
              (std::vector<std::string>{"3", "0", "Backup", "3", "nc1", "nc2", "nc4", "10.1.1.1", "server.example",
                                        "a=b"}));
}

TEST(DeployPlan, TheServiceReadsTheRecordAsWritten) {
    DeployTargets targets{{"Desk", "Hall"}, {"10.0.0.1", "hall.example"}};
    // Written the same way the assembler writes it, then parsed back with the service's own
    // reader.
    const auto text = BlockText(DeployRecordLines(5, "Nightly backup", targets), deploy::BlockSize);
    ASSERT_TRUE(text);
    const auto record = deploy::ParseDeployRecord(deploy::RecordText(*text));
    ASSERT_TRUE(record);
    EXPECT_EQ(record->WindowIndex, 5);
    EXPECT_EQ(record->FirstRow, 0);
    EXPECT_EQ(record->TaskName, "Nightly backup");
    EXPECT_EQ(record->TargetNames, targets.Names);
    EXPECT_EQ(record->TargetAddresses, targets.Addresses);
    // Row k of window 5 is the target id the service's progress messages carry.
    EXPECT_EQ(deploy::Targets(*record)[1].Id, 5 + 65536);
}

TEST(DeployPlan, OnlyTheLastTaskCarriesTheDeleteBit) {
    // Bit 8 is added only for the last task: 17 | 8 = 25. The 8 and 32 passed in are both dropped.
    EXPECT_EQ(DeployOptionBits(1 | 16, false), 17);
    EXPECT_EQ(DeployOptionBits(1 | 16, true), 25);
    EXPECT_EQ(DeployOptionBits(8 | 32, false), 0); // only the check boxes' bits pass
}

TEST(DeployPlan, ReplyValueIsTheFirstMatchWithoutRegardToCase) {
    // "result=1" matches RESULT before "RESULT=0" is reached. The value is the text after the
    // first "=", so "a=b" stays whole.
    EXPECT_EQ(ReplyValue({"X=1", "result=1", "RESULT=0", "ERRORTEXT=a=b"}, "RESULT"), "1");
    EXPECT_EQ(ReplyValue({"X=1", "ERRORTEXT=a=b"}, "ErrorText"), "a=b");
    // A line without "=" yields an empty value.
    EXPECT_EQ(ReplyValue({"RESULT"}, "RESULT"), "");
}

TEST(StatusRows, StepsOfOneTaskFromOpeningToQueued) {
    using namespace deploytext;
    // StatusRowsAfter takes the step, the previous rows, the time, an error text and the connected
    // machines, and returns the window's next rows.
    std::vector<StatusRow> rows = StatusRowsAfter(StatusStepKind::Opened, {}, "t1", "", {});
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].Machine, Initializing);
    EXPECT_EQ(rows[0].State, Verifying);
    EXPECT_EQ(rows[0].Status, VerifyingStatus);
    EXPECT_EQ(rows[0].Image, 4);
    rows = StatusRowsAfter(StatusStepKind::Authorizing, rows, "t2", "", {});
    EXPECT_EQ(rows[0].Machine, Initializing);
    EXPECT_EQ(rows[0].State, "Authorizing...");
    EXPECT_EQ(rows[0].Time, "t2");
    EXPECT_EQ(rows[0].Image, 5);
    // Building replaces the single initial row with one row per machine.
    rows = StatusRowsAfter(StatusStepKind::Building, rows, "t3", "", {"Desk", "Lab"});
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[1].Machine, "Lab");
    EXPECT_EQ(rows[1].Status, BuildingStatus);
    EXPECT_EQ(rows[1].Image, 12);
    // From the building rows, a package failure marks every row Failed and keeps the machine
    // names.
    const auto failed = StatusRowsAfter(StatusStepKind::PackageFailed, rows, "t4", "", {"Desk", "Lab"});
    EXPECT_EQ(failed[0].Machine, "Desk");
    EXPECT_EQ(failed[1].State, "Failed");
    EXPECT_EQ(failed[1].Status, PackageFailedStatus);
    rows = StatusRowsAfter(StatusStepKind::Queued, rows, "t4", "", {"Desk", "Lab"});
    EXPECT_EQ(rows[0].State, "Queued...");
    EXPECT_EQ(rows[0].Status, "Waiting in queue...");
    EXPECT_EQ(rows[0].Image, 6);
    // No connected target: the window ends with no rows.
    EXPECT_TRUE(StatusRowsAfter(StatusStepKind::Building, rows, "t5", "", {}).empty());
}

TEST(StatusRows, RefusalAndTimeOut) {
    const auto opened = StatusRowsAfter(StatusStepKind::Authorizing,
                                        StatusRowsAfter(StatusStepKind::Opened, {}, "t", "", {}), "t", "", {});
    // A refusal keeps the row's State and puts the server's error text into Status; a time-out
    // sets State to Failed.
    const auto refused = StatusRowsAfter(StatusStepKind::Refused, opened, "t", "No rights", {});
    EXPECT_EQ(refused[0].State, "Authorizing..."); // kept
    EXPECT_EQ(refused[0].Status, "A authorization error has occured: No rights");
    EXPECT_EQ(refused[0].Image, 11);
    const auto timedOut = StatusRowsAfter(StatusStepKind::TimedOut, opened, "t", "", {});
    EXPECT_EQ(timedOut[0].State, "Failed");
    EXPECT_EQ(timedOut[0].Status, "Authorization failed.  The server request timed out.");
    EXPECT_EQ(StatusCaption("Backup", "1/2/2026 10:00"), "Deploying: Backup.  (Started: 1/2/2026 10:00)");
}

} // namespace
} // namespace zv
