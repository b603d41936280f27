/*
 * Checks how the task service's text replies are read: the header of the first three lines and its
 * removal, "id/name#comment" entry lines split into fixed-size character fields, a NUL-ended block
 * split into lines, the connection list in groups of three lines, the ClientDirectory's handling
 * of group and client replies, the list rows for each view, and the collection of group members
 * through a callback that asks for one group at a time. Each test feeds literal lines or bytes and
 * compares the structures that come back.
 */
#include "console/pushreplies.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>

namespace zv {
namespace {

// A reply with the three header lines, with RESULT set as given, followed by the entry lines.
TStrings Reply(const TStrings& entries, const std::string& result = "1") {
    TStrings lines{"IDMESSAGE=12", "RESULT=" + result, "ERRORCODE=0"};
    lines.insert(lines.end(), entries.begin(), entries.end());
    return lines;
}

TEST(ReplyHeader, ParseReplyReadsTheFirstThreeLines) {
    struct Case {
        TStrings reply;
        bool result;
        int code;
        std::string text;
    };
    const Case cases[] = {
        {{"IDMESSAGE=12", "RESULT=1", "ERRORCODE=0", "1/a#b"}, true, 0, "Request was successful."},
        // Exactly three lines: empty, whatever the result says.
        {{"IDMESSAGE=12", "RESULT=1", "ERRORCODE=0"}, false, -999, "Return message was empty."},
        {{"IDMESSAGE=12", "ERRORCODE=7", "ERRORTEXT=x", "RESULT=1"}, false, -999, "Return message was empty."},
        {{"RESULT=0", "ERRORCODE=105", "ERRORTEXT=Bad password", "x"}, false, 105, "Bad password"},
        {{"RESULT=0", "ERRORCODE=abc", "ERRORTEXT=", "x"}, false, 0, ""},
        // A later line overrides what the result line set; names compare with case.
        {{"RESULT=1", "ERRORCODE=3", "ERRORTEXT=later", "x"}, true, 3, "later"},
        {{"result=1", "ERRORCODE=0", "IDMESSAGE=1", "x"}, false, -999, "Return message was empty."},
        {{"RESULT=1=2", "", "", ""}, false, 42, ""}, // not a success; nothing else set
    };
    for (const Case& c : cases) {
        // Starts at 42 so that the last case can show the code left untouched.
        int code = 42;
        std::string text;
        EXPECT_EQ(ParseReply(c.reply, code, text), c.result) << c.reply[0];
        EXPECT_EQ(code, c.code) << c.reply[0];
        EXPECT_EQ(text, c.text) << c.reply[0];
    }
}

TEST(ReplyHeader, StripReplyHeaderDeletesThreeLines) {
    TStrings reply = Reply({"1/a#b", "2/c#d"});
    StripReplyHeader(reply);
    EXPECT_EQ(reply, (TStrings{"1/a#b", "2/c#d"}));
    TStrings shortReply{"a", "b"};
    // With fewer than three lines, stripping empties the list instead of failing.
    StripReplyHeader(shortReply);
    EXPECT_TRUE(shortReply.empty());
}

TEST(EntryLine, SplitsIdNameAndComment) {
    struct Case {
        std::string line, id, name, comment;
    };
    const Case cases[] = {
        {"3/Sales#East wing", "3", "Sales", "East wing"},
        {"abc/text without hash", "abc", "", "text without hash"},
        {"no slash#here", "", "no slash", "here"},
        {"a/b/c#d#e", "a", "b/c", "d#e"},
        {"", "", "", ""},
    };
    for (const Case& c : cases) {
        const ClientEntryStruct e = ParseEntryLine(c.line);
        EXPECT_EQ(EntryField(e.Id), c.id) << c.line;
        EXPECT_EQ(EntryField(e.Name), c.name) << c.line;
        EXPECT_EQ(EntryField(e.Comment), c.comment) << c.line;
    }
}

TEST(EntryLine, TextsAreCutToTheirFieldsWithTheirTerminator) {
    const ClientEntryStruct e = ParseEntryLine(std::string(50, 'i') + "/" + std::string(150, 'n') + "#" +
                                               std::string(120, 'c'));
    // Cut texts keep 34 characters of the id and 99 of the name and of the comment, each followed
    // by a NUL inside its field; the address keeps 56.
    EXPECT_EQ(EntryField(e.Id), std::string(34, 'i'));
    EXPECT_EQ(EntryField(e.Name), std::string(99, 'n'));
    EXPECT_EQ(EntryField(e.Comment), std::string(99, 'c'));
    EXPECT_EQ(e.Id[34], '\0');
    EXPECT_EQ(e.Name[99], '\0');
    ClientEntryStruct f = MakeClientEntry("n", "c", "i", std::string(80, 'a'));
    EXPECT_EQ(EntryField(f.Address), std::string(56, 'a'));
    // A shorter text leaves nothing of the longer one behind.
    SetEntryField(f.Address, "N/A");
    // The bytes after "N/A" are zero where 'a' characters were before, so writing a field clears
    // what remains of the old text.
    EXPECT_EQ(std::memcmp(f.Address, "N/A\0\0\0", 6), 0);
}

TEST(BlockText, ReadsToTheNulAndCutsAnOverrunAtItsLastWholeLine) {
    char block[32] = {};
    std::memcpy(block, "RESULT=1\r\nA\r\n\0stale\r\n", 22);
    // Reading stops at the first NUL, so "stale" after it is ignored; lines are split at CRLF.
    EXPECT_EQ(ReadBlockLines(block, sizeof(block)), (TStrings{"RESULT=1", "A"}));
    char full[15];
    std::memcpy(full, "line one\r\nline ", sizeof(full)); // no NUL: the second line was cut
    // With no NUL in the whole block, the partial line at the end is dropped and only whole lines
    // are kept.
    EXPECT_EQ(ReadBlockLines(full, sizeof(full)), (TStrings{"line one"}));
    char none[4] = {'a', 'b', 'c', 'd'};
    // A block with no NUL and no line end gives no lines, and a null block gives none either.
    EXPECT_TRUE(ReadBlockLines(none, sizeof(none)).empty());
    EXPECT_TRUE(ReadBlockLines(nullptr, 10).empty());
}

TEST(ConnectionList, GroupsOfThreeWithLoopbackAsTheServer) {
    const TStrings lines{"NAME=alpha", "ADDRESS=10.0.0.5", "CLIENTID=id1",
                         "NAME=beta",  "ADDRESS=127.0.0.1", "CLIENTID=id2=x",
                         "NAME=gamma", "ADDRESS=10.0.0.9"};
    // The loopback address is replaced by the server name passed in; the value is everything after
    // the first "=", so "id2=x" stays whole.
    const auto list = ReadConnectionList(lines, "entserver.example");
    ASSERT_EQ(list.size(), 2u); // the incomplete last group is left out
    EXPECT_EQ(list[0].Address, "10.0.0.5");
    EXPECT_EQ(list[0].Id, "id1");
    EXPECT_EQ(list[1].Address, "entserver.example");
    EXPECT_EQ(list[1].Id, "id2=x");
}

TEST(ClientDirectory, GroupReplyDropsGroupZeroAndKeepsTheServersOrder) {
    ClientDirectory d;
    // Group 0 is left out and the other groups keep the order the server sent them in.
    EXPECT_TRUE(d.TakeGroupReply(Reply({"0/Everyone#all", "3/Sales#East wing", "1/Admins#"})));
    ASSERT_EQ(d.Groups.size(), 2u);
    EXPECT_EQ(EntryField(d.Groups[0].Name), "Sales");
    EXPECT_EQ(EntryField(d.Groups[0].Id), "3");
    EXPECT_EQ(EntryField(d.Groups[0].Comment), "East wing");
    EXPECT_EQ(EntryField(d.Groups[1].Name), "Admins");
    // A rejected reply returns false and clears the groups read earlier.
    EXPECT_FALSE(d.TakeGroupReply(Reply({"3/Sales#East wing"}, "0")));
    EXPECT_TRUE(d.Groups.empty());
}

TEST(ClientDirectory, ClientReplySortsLeavesOutItsOwnMachineAndDuplicates) {
    ClientDirectory d;
    EXPECT_TRUE(d.TakeClientReply(
        Reply({"zz/Last#", "OWN/Self#me", "aa/First#one", "AA/Again#dup", "mm/Mid#", "own/Other case#"}), "OWN"));
    TStrings ids;
    for (const auto& c : d.Clients)
        ids.push_back(EntryField(c.Id) + ":" + EntryField(c.Name));
    EXPECT_EQ(ids, (TStrings{"aa:First", "mm:Mid", "own:Other case", "zz:Last"}));
    // A rejected reply keeps the list as it was.
    EXPECT_FALSE(d.TakeClientReply(Reply({"q/Q#"}, "0"), "OWN"));
    EXPECT_EQ(d.Clients.size(), 4u);
    // A reply of just one line is refused as well, again without touching the list.
    EXPECT_FALSE(d.TakeClientReply({"RESULT=1"}, "OWN"));
    EXPECT_EQ(d.Clients.size(), 4u);
}

TEST(ClientRows, ViewsShowClientsWithTheirConnectionStateAndGroups) {
    ClientDirectory d;
    ASSERT_TRUE(d.TakeGroupReply(Reply({"3/Sales#East wing"})));
    ASSERT_TRUE(d.TakeClientReply(Reply({"c1/One#first", "c2/Two#second", "c3/Three#third"}), ""));
    // The connection for c3 is listed as "C3", a different letter case from the client's id.
    const std::vector<ConnectionEntry> connections{{"10.0.0.1", "c1"}, {"10.0.0.3", "C3"}};

    const auto summary = [](const std::vector<ClientRow>& rows) {
        TStrings out;
        for (const auto& r : rows)
            out.push_back(r.Caption + "|" + r.Ip + "|" + std::to_string(r.Image));
        return out;
    };
    EXPECT_EQ(summary(BuildClientRows(AllClientsView, d, connections)),
              (TStrings{"One|10.0.0.1|0", "Two|N/A|1", "Three||0", "Sales||2"}));
    // Building the rows also writes each client's Address back into the directory.
    EXPECT_EQ(EntryField(d.Clients[0].Address), "10.0.0.1");
    EXPECT_EQ(EntryField(d.Clients[1].Address), "N/A");
    EXPECT_EQ(EntryField(d.Clients[2].Address), ""); // a hit in another letter case gives no address
    // The connected view keeps only the rows with image 0, which includes Three.
    EXPECT_EQ(summary(BuildClientRows(ConnectedClientsView, d, connections)),
              (TStrings{"One|10.0.0.1|0", "Three||0"}));
    EXPECT_EQ(summary(BuildClientRows(GroupsOnlyView, d, connections)), (TStrings{"Sales||2"}));
    // A group's members (and no selection at all) show clients only.
    EXPECT_EQ(summary(BuildClientRows(FirstGroupView, d, connections)).size(), 3u);
    // With no view selected and no connections, every client shows as not connected and no group
    // rows appear.
    EXPECT_EQ(summary(BuildClientRows(-1, d, {})), (TStrings{"One|N/A|1", "Two|N/A|1", "Three|N/A|1"}));
}

TEST(GroupMembers, NamesAndIdsStayPairedWhateverEachGroupAnswers) {
    std::map<int, std::optional<TStrings>> answers{
        {1, Reply({"a/Alpha#", "b/Beta#"})},
        {2, TStrings{"IDMESSAGE=38", "ERRORCODE=5", "result=0", "x/Nobody#"}},
        {4, TStrings{"IDMESSAGE=38", "ERRORCODE=0", "Result=1", "d/Delta#"}},
    };
    TStrings asked;
    const auto ask = [&](int group) -> std::optional<TStrings> {
        asked.push_back(std::to_string(group));
        return answers.at(group);
    };
    // "two" is not a number, so that group is never asked for.
    const GroupMembers m = CollectGroupMembers({"1", "two", "2", "4"}, ask);
    EXPECT_EQ(asked, (TStrings{"1", "2", "4"}));
    // Group 2's answer adds nothing, while group 4's answer, with a mixed-case result line and
    // error code 0, adds Delta; names and ids stay paired by position.
    EXPECT_EQ(m.Names, (TStrings{"Alpha", "Beta", "Delta"}));
    EXPECT_EQ(m.Ids, (TStrings{"a", "b", "d"}));

    // A nullopt from the callback stops the asking at that group and throws away everything
    // collected so far, group 1's members included.
    answers[2] = std::nullopt; // a time-out ends the asking with nothing
    asked.clear();
    const GroupMembers none = CollectGroupMembers({"1", "2", "4"}, ask);
    EXPECT_EQ(asked, (TStrings{"1", "2"}));
    EXPECT_TRUE(none.Names.empty());
    EXPECT_TRUE(none.Ids.empty());
}

} // namespace
} // namespace zv
