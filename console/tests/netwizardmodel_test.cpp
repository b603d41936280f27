/*
 * Checks the wizard's logic without any window: the order of each page's checks and which failure
 * is reported first, the typing-limit rule and the field limits against the packed registration
 * record, the dial-up list for each state of the library, and how entry names are read from a
 * buffer of fixed-size records. Each test builds plain values, calls one function and compares
 * what it returns.
 */
#include "console/netwizardmodel.h"

#include <gtest/gtest.h>

#include <cstring>

#include "taskmodel/logonrecords.h"

namespace zv {
namespace {

// Texts that every page accepts; two of them are empty, and since every page still passes with
// Filled, no check requires those two fields.
NetWizardTexts Filled() {
    return {"ent.example", "Desk", "", "joe", "Pw", "Pw", "", "admin", "secret"};
}

TEST(NetWizardPages, ChecksRunInOrderAndTheFirstFailureIsReported) {
    // Change turns Filled into the texts under test; a null Text means the page is expected to
    // pass, in which case Caption is not read.
    struct Case {
        int Page;
        void (*Change)(NetWizardTexts&);
        const char* Text; // null: the page passes
        const char* Caption;
    };
    const Case cases[] = {
        {nwIntroduction, [](NetWizardTexts& t) { t = {}; }, nullptr, nullptr},
        {nwConnectionType, [](NetWizardTexts& t) { t.Server.clear(); },
         "You must enter a server that this machine will connect to.", "Missing Server Name"},
        {nwMachineName, [](NetWizardTexts& t) { t.MachineName.clear(); }, "You must enter a machine name.",
         "Missing Machine Name"},
        {nwMachineName, [](NetWizardTexts& t) { t.MachineName = "Desk "; },
         "The machine name \"Desk \" cannot be used to log on to a Zentrova Enterprise Server: it begins or ends "
         "with a blank.",
         "Invalid Machine Name"},
        // Pasted past the typing limit.
        {nwMachineName, [](NetWizardTexts& t) { t.MachineName = "Desk                            Z"; },
         "The machine name \"Desk                            Z\" cannot be used to log on to a Zentrova Enterprise "
         "Server: it is longer than 32 characters.",
         "Invalid Machine Name"},
        {nwUserName, [](NetWizardTexts& t) { t.UserName.clear(), t.UserPassword.clear(), t.UserConfirmPassword = "x"; },
         "You must enter a user name.", "Missing User Name"},
        {nwUserName, [](NetWizardTexts& t) { t.UserPassword.clear(); }, "You must enter a password for the user.",
         "Missing Password"},
        {nwUserName, [](NetWizardTexts& t) { t.UserConfirmPassword = "pw"; },
         "The two passwords you entered do not match.  Try typing in the passwords again.", "Mismatched Passwords"},
        {nwAdminDetails, [](NetWizardTexts& t) { t.AdminName.clear(), t.AdminPassword.clear(); },
         "You must enter a valid adminstrator user name.", "Missing User Name"},
        {nwAdminDetails, [](NetWizardTexts& t) { t.AdminPassword.clear(); },
         "You must enter a valid password for the administrator.", "Missing Password"},
        {nwFinished, [](NetWizardTexts& t) { t = {}; }, nullptr, nullptr},
    };
    for (const Case& c : cases) {
        // Filled alone must pass on each page, so any failure seen afterwards comes from that
        // case's Change only.
        EXPECT_FALSE(ValidateNetPage(c.Page, Filled())) << c.Page;
        NetWizardTexts texts = Filled();
        c.Change(texts);
        const auto problem = ValidateNetPage(c.Page, texts);
        if (!c.Text) {
            EXPECT_FALSE(problem) << c.Page;
            continue;
        }
        // Asserted, so that the text is never read from an empty result.
        ASSERT_TRUE(problem) << c.Text;
        EXPECT_EQ(problem->Text, c.Text);
        EXPECT_EQ(problem->Caption, c.Caption);
    }
}

TEST(NetWizardFields, TypingStopsAtTheLimitAndTheLimitFitsTheRecord) {
    // A key is refused only when the length already equals the limit and the key is not a
    // backspace: 19 of 20 is accepted, 20 of 20 is refused, and 25 of 20 is accepted because it is
    // not exactly the limit.
    EXPECT_FALSE(KeyRefused('a', 19, 20));
    EXPECT_TRUE(KeyRefused('a', 20, 20));
    EXPECT_FALSE(KeyRefused('\b', 20, 20));
    EXPECT_FALSE(KeyRefused('a', 25, 20)); // pasted past the limit: only exactly the limit refuses
    EXPECT_EQ(FieldLimit(NetWizardField::MachineName), 20u);
    EXPECT_EQ(FieldLimit(NetWizardField::UserPassword), 14u);

    // Every field typed full reaches the record whole, with its terminator.
    ZVRegistrationRecord r;
    // Fills each field with exactly its limit of 'x' characters; packing reports no cut, so every
    // limit leaves room for the terminator in its record field.
    const auto full = [](NetWizardField f) { return std::string(FieldLimit(f), 'x'); };
    r.Server = full(NetWizardField::Server);
    r.MachineName = full(NetWizardField::MachineName);
    r.MachineDescription = full(NetWizardField::MachineDescription);
    r.UserName = full(NetWizardField::UserName);
    r.UserPassword = full(NetWizardField::UserPassword);
    r.UserDescription = full(NetWizardField::UserDescription);
    r.AdminName = full(NetWizardField::AdminName);
    r.AdminPassword = full(NetWizardField::AdminPassword);
    std::vector<CutField> cut;
    const RegistrationRecordBytes bytes = PackRegistrationRecord(r, &cut);
    EXPECT_TRUE(cut.empty());
    for (const RecordField& f : {regrec::Server, regrec::MachineDescription, regrec::UserDescription})
        EXPECT_EQ(bytes[f.Offset + f.Width - 1], 0) << f.Name;
    // Server survives a pack and unpack unchanged at its full length.
    EXPECT_EQ(UnpackRegistrationRecord(bytes.data()).Server, r.Server);
}

TEST(NetWizardDialUps, ListFollowsWhatTheLibraryOffers) {
    // No library: a single placeholder item, the list disabled, RasAvailable false.
    const DialUpList none = DialUpListFor({false, false, {}});
    EXPECT_EQ(none.Items, std::vector<std::string>{"( RAS Not Installed )"});
    EXPECT_FALSE(none.Enabled);
    EXPECT_FALSE(none.RasAvailable);
    // Library present but enumeration failed: a different placeholder, the list still disabled,
    // RasAvailable true.
    const DialUpList noEnum = DialUpListFor({true, false, {}});
    EXPECT_EQ(noEnum.Items, std::vector<std::string>{"( Could Not Enumerate RAS )"});
    EXPECT_FALSE(noEnum.Enabled);
    EXPECT_TRUE(noEnum.RasAvailable);
    const DialUpList entries = DialUpListFor({true, true, {"Office ISP", "Backup"}});
    // With entries, the select prompt comes first and the list is enabled.
    EXPECT_EQ(entries.Items, (std::vector<std::string>{"( Select Dial-Up Name Here )", "Office ISP", "Backup"}));
    EXPECT_TRUE(entries.Enabled);
}

TEST(NetWizardDialUps, EntryNamesAreReadWithinTheirRecords) {
    // Two 264-byte records, each with its name starting 4 bytes in.
    constexpr size_t Record = 264;
    std::vector<char> buffer(Record * 2, '\0');
    std::strcpy(buffer.data() + 4, "Office ISP");
    std::memset(buffer.data() + Record + 4, 'n', Record - 4); // no NUL in the whole record
    // The count of 3 asks for more records than the buffer holds; only the 2 records that fit are
    // read.
    const auto names = EntryNamesOf(buffer.data(), buffer.size(), Record, 3); // a count past the buffer
    ASSERT_EQ(names.size(), 2u);
    EXPECT_EQ(names[0], "Office ISP");
    // The second record has no NUL anywhere, and the name read from it stops at 132 characters
    // instead of running to the end of the buffer.
    EXPECT_EQ(names[1], std::string(132, 'n'));
}

} // namespace
} // namespace zv
