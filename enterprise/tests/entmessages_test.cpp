/*
 * Checks how entmsg builds and reads message bodies. Each body is a list of lines that begins with
 * an IDMESSAGE or keyword line. Requests then carry USERNAME and a VERSION line, and notices carry
 * a FROM line. Readers find values by name, parse integers strictly, decide whether a reply is a
 * refusal and find who asked for a notice. ErrorList turns server error codes into text and falls
 * back to "Transaction Refused". Expected line lists are compared whole, so line order matters as
 * much as content.
 */
#include <gtest/gtest.h>

#include <locale>

#include "enterprise/entmessages.h"
#include "enterprise/errorlist.h"

namespace zv {
namespace {

using namespace entmsg;

TEST(EntMessages, RequestsCarryTheHeaderAndTheirLinesInOrder) {
    struct Case {
        const char* name;
        EntLines built;
        EntLines expected;
    };
    // The two authorise requests differ only in the IDMESSAGE number passed in. The add requests
    // take the lines made by AddClientLines or AddUserLines and put them after the three common
    // lines, unchanged and in order. An empty user name or client ID still gives its line, with
    // nothing after the "=".
    const Case cases[] = {
        {"authorise user", BuildAuthorizeRequest(5, "ann", "0123456789ab", "s3cret"),
         {"IDMESSAGE=5", "USERNAME=ann", "VERSION=4.2", "CLIENT=0123456789ab", "PASSWD=s3cret"}},
        {"authorise admin", BuildAuthorizeRequest(43, "root", "", "pw"),
         {"IDMESSAGE=43", "USERNAME=root", "VERSION=4.2", "CLIENT=", "PASSWD=pw"}},
        {"add client", BuildAddClientRequest("root", AddClientLines("0123456789ab", "HOST1", "front desk")),
         {"IDMESSAGE=18", "USERNAME=root", "VERSION=4.2", "CLIENT=0123456789ab", "HOSTNAME=HOST1", "PREREGONLY=0",
          "REQUIREDPASSWD=1", "DESCRIPTION=front desk"}},
        {"add user", BuildAddUserRequest("root", AddUserLines("ann", "pw", "Ann B.")),
         {"IDMESSAGE=17", "USERNAME=root", "VERSION=4.2", "ENABLED=1", "NEWUSERNAME=ann", "USERPARAM=ann", "PASSWD=pw",
          "DESCRIPTION=Ann B."}},
        {"deploy authorisation", BuildDeployAuthorizationRequest("ann", {"TASK=t1", "TARGET=3"}),
         {"IDMESSAGE=6", "USERNAME=ann", "VERSION=4.2", "TASK=t1", "TARGET=3"}},
        {"client list", BuildClientListRequest("ann"), {"IDMESSAGE=12", "USERNAME=ann", "VERSION=4.2"}},
        {"client groups", BuildClientGroupsRequest(""), {"IDMESSAGE=13", "USERNAME=", "VERSION=4.2"}},
        {"group members", BuildGroupMembersRequest("ann", -7),
         {"IDMESSAGE=38", "USERNAME=ann", "VERSION=4.2", "CLIENTGROUP=-7"}},
        {"ping", BuildPingMyself("Box7"), {"PINGMYSELF", "FROM=Box7"}},
        {"machine info answer", BuildMachineInfoResult("127.0.0.1", "Box7"),
         {"MACHINEINFORES", "IP=127.0.0.1", "FROM=Box7"}},
        {"push status", BuildPushTaskStatus("Box7", {"REPLYWINDOW=1", "STATUS=0"}),
         {"PUSHTASKSTATUS", "FROM=Box7", "REPLYWINDOW=1", "STATUS=0"}},
    };
    // The case name is streamed so that a failure says which builder went wrong.
    for (const Case& c : cases)
        EXPECT_EQ(c.built, c.expected) << c.name;
}

// A locale whose decimal separator is a comma, as on many European systems.
struct CommaDecimal : std::numpunct<char> {
    // Only the decimal point is overridden; grouping and the other settings stay those of the
    // classic locale.
    char do_decimal_point() const override { return ','; }
};

TEST(EntMessages, VersionKeepsItsFullStopUnderACommaLocale) {
    // The locale takes ownership of the new facet. The old global locale is restored before the
    // check, so a failing expectation does not leave the comma locale in place for later tests.
    const std::locale saved = std::locale::global(std::locale(std::locale::classic(), new CommaDecimal));
    const EntLines request = BuildClientListRequest("u");
    std::locale::global(saved);
    // Index 2 is the VERSION line. Formatting 4.2 through the global locale would give
    // "VERSION=4,2" here.
    EXPECT_EQ(request[2], "VERSION=4.2");
}

TEST(EntMessages, LoginTextIsFourLinesEachEndedByCrLf) {
    // TYPE=3 is always written, and empty values still get their lines, each ended by CR LF.
    EXPECT_EQ(LoginText("EntClient", "Zentrova on BOX", "0123456789ab"),
              "ALIAS=EntClient\r\nDISPLAYNAME=Zentrova on BOX\r\nTYPE=3\r\nCLIENTID=0123456789ab\r\n");
    EXPECT_EQ(LoginText("", "", ""), "ALIAS=\r\nDISPLAYNAME=\r\nTYPE=3\r\nCLIENTID=\r\n");
}

TEST(EntMessages, PushTaskWritesTheRecordInOrderThenTheTaskLines) {
    ZVPushRecord record;
    // The task text is split at its line breaks and its lines come last. The trailing CR LF adds
    // no empty line.
    record.TaskText = "[Task]\r\nName=Backup\r\n";
    record.RunImmediately = true;
    record.KeepCopy = false;
    record.AskPermission = true;
    record.Overwrite = true;
    record.From = "Console";
    record.ReplyWindow = 1234;
    record.ResponseItem = -1;
    record.NotifyDeployParams = 42;
    record.TempFile = "C:\\tmp\\zv1.tmp";
    // The record's fields come out in a fixed order that differs from the order they were set in
    // above. The flags are written as 1 or 0.
    EXPECT_EQ(BuildPushTask(record),
              (EntLines{"PUSHTASK", "REPLYWINDOW=1234", "RESPONSEITEM=-1", "RUNIMMEDIATELY=1", "KEEPCOPY=0",
                        "OVERWRITE=1", "ASKPERMISSION=1", "FROM=Console", "TEMPFILE=C:\\tmp\\zv1.tmp",
                        "NOTIFYDEPLOYPARAMS=42", "[Task]", "Name=Backup"}));
}

TEST(EntMessages, ValuesAreReadFromTheFirstLineOfTheNameWhateverItsCase) {
    // The list holds a line without "=", a line with an empty value and a value that itself
    // contains "=", to test each reading rule.
    const EntLines lines{"PINGMYSELF", "from=first", "FROM=second", "NOVALUE", "EMPTY=", "X=a=b"};
    // The name is matched against the text before the first "=" whatever the case of its letters,
    // and the first matching line wins. That is why "from=first" beats "FROM=second".
    EXPECT_EQ(ValueByName(lines, "FROM"), "first");
    EXPECT_EQ(ValueByName(lines, "From"), "first");
    EXPECT_EQ(ValueByName(lines, "X"), "a=b");          // everything after the first "="
    EXPECT_EQ(ValueByName(lines, "EMPTY"), "");
    EXPECT_EQ(ValueByName(lines, "FRO"), std::nullopt); // whole names only
    // The exact-name reader compares case-sensitively, so it skips "from=first" and finds
    // "FROM=second".
    EXPECT_EQ(ValueByExactName(lines, "FROM"), "second");
    EXPECT_EQ(ValueByExactName({"alias=x"}, "ALIAS"), std::nullopt);
}

TEST(EntMessages, IntegersReadAsTheServiceReadsThem) {
    struct Case {
        const char* text;
        std::optional<int32_t> value;
    };
    // A valid number has an optional single sign and then only digits, with leading zeros allowed.
    // It must have no blanks and must fit in int32_t: 2147483648 is one more than the largest
    // int32_t and is rejected.
    const Case cases[] = {{"0", 0},           {"120", 120},        {"-102", -102}, {"+7", 7},
                          {"0000010000", 10000}, {"", std::nullopt}, {"1 ", std::nullopt}, {" 1", std::nullopt},
                          {"x1", std::nullopt}, {"2147483648", std::nullopt}, {"+-1", std::nullopt},
                          {"-", std::nullopt}};
    for (const Case& c : cases)
        EXPECT_EQ(ParseInt(c.text), c.value) << "'" << c.text << "'";
}

TEST(EntMessages, OnlyASecondLineOfExactlyResultZeroIsARefusal) {
    struct Case {
        EntLines reply;
        bool success;
        int32_t code;
    };
    // Only a second line of exactly "RESULT=0" is a refusal. The error code is then found by name
    // in any case; if it is missing or not a number the code is 0. In the last case RESULT=0 sits
    // in the third line, so the reply counts as a success.
    const Case cases[] = {
        {{"IDMESSAGE=5", "RESULT=1", "ERRORCODE=105"}, true, 0},
        {{"IDMESSAGE=5", "RESULT=0", "ERRORCODE=105"}, false, 105},
        {{"IDMESSAGE=5", "RESULT=0", "errorcode=-108"}, false, -108},
        {{"IDMESSAGE=5", "RESULT=0"}, false, 0},
        {{"IDMESSAGE=5", "RESULT=0", "ERRORCODE=abc"}, false, 0},
        {{"IDMESSAGE=5", "ERRORCODE=3", "RESULT=0"}, true, 0},
    };
    for (const Case& c : cases) {
        ReplyResult result = ReadReply(c.reply);
        EXPECT_EQ(result.Success, c.success) << JoinLines(c.reply);
        EXPECT_EQ(result.ErrorCode, c.code) << JoinLines(c.reply);
    }
}

TEST(EntMessages, RequestersAreReadWhereEachNoticeKeepsThem) {
    // The machine-info requester is the first FROM line anywhere in the body. The result is an
    // empty string, not a missing value, when there is no FROM line.
    EXPECT_EQ(MachineInfoRequester({"MACHINEINFO", "X=1", "FROM=first", "FROM=second"}), "first");
    EXPECT_EQ(MachineInfoRequester({"MACHINEINFO"}), "");
    // The task-list requester is read from the second line only, whatever the case of "FROM".
    EXPECT_EQ(TaskListRequester({"REQUESTTASKLIST", "FROM=Console"}), "Console");
    EXPECT_EQ(TaskListRequester({"REQUESTTASKLIST", "from=Console"}), "Console");
    // A "FROM" line in the third place is not looked at: the answer goes to the empty name.
    EXPECT_EQ(TaskListRequester({"REQUESTTASKLIST", "X=1", "FROM=Console"}), "");
    EXPECT_EQ(TaskListRequester({"REQUESTTASKLIST"}), "");
}

TEST(EntMessages, TaskListAnswerCountsEveryTaskAndListsEachNameOnceSortedWithoutCase) {
    // COUNT counts every name given, duplicates included, while the listed names are sorted
    // without regard to case and each is listed once. Of names that differ only in case, the first
    // one given is kept: "a" over "A", and "Alpha" over "ALPHA".
    EXPECT_EQ(BuildTaskListAnswer("Box7", {"B", "a", "A"}),
              (EntLines{"REQUESTTASKLIST", "COUNT=3", "FROM=Box7", "a", "B"}));
    EXPECT_EQ(BuildTaskListAnswer("Box7", {"zeta", "Alpha", "beta", "ALPHA"}),
              (EntLines{"REQUESTTASKLIST", "COUNT=4", "FROM=Box7", "Alpha", "beta", "zeta"}));
    EXPECT_EQ(BuildTaskListAnswer("Box7", {}), (EntLines{"REQUESTTASKLIST", "COUNT=0", "FROM=Box7"}));
}

TEST(ErrorList, LoadsTheServersTableAndFallsBackToTransactionRefused) {
    ErrorList list;
    // Before LoadErrors the list is empty, so every code falls back to "Transaction Refused".
    EXPECT_EQ(list.GetErrorText(101), "Transaction Refused");
    list.LoadErrors();
    // After LoadErrors the table holds 54 entries.
    EXPECT_EQ(list.Count(), 54u);
    struct Case {
        int32_t code;
        const char* text;
    };
    // Codes not in the table, such as 0, 106 and 143, fall back to "Transaction Refused". 65434
    // finds the entry for -102, so codes are compared as 16-bit signed values.
    const Case cases[] = {
        {101, "Incompatible version"},
        {105, "Password incorrect"},
        {124, "Insufficient rights.  You must be an administrator to run this application."},
        {142, "All the machines are already included. To include only specific groups, first remove ALL_MACHINES"},
        {-108, "A problem occured while creating the user"},
        {-109, "A problem occured while creating the machine"},
        {-120, "The transaction thread could not be started"},
        {65434, "An exception occured"}, // 16-bit signed: -102
        {0, "Transaction Refused"},
        {106, "Transaction Refused"},
        {109, "Transaction Refused"},
        {-104, "Transaction Refused"},
        {-116, "Transaction Refused"},
        {143, "Transaction Refused"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(list.GetErrorText(c.code), c.text) << c.code;
}

TEST(ErrorList, TheFirstEntryOfACodeWins) {
    ErrorList list;
    // A second AddError for the same code is kept in the list but never found, because lookup
    // stops at the first match.
    list.AddError(7, "first");
    list.AddError(7, "second");
    list.AddError(-1, "minus one");
    EXPECT_EQ(list.GetErrorText(7), "first");
    // 0xFFFF is read as the 16-bit signed value -1 and finds the entry added as -1.
    EXPECT_EQ(list.GetErrorText(0xFFFF), "minus one");
}

} // namespace
} // namespace zv
