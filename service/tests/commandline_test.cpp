/*
 * Checks the service command line and the registration record built from it. Switches are read
 * only when the line holds " /r", values end at the next blank, and only some switches may be
 * quoted. Each value is cut to its record field, and the record puts every field at a fixed
 * offset.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "service/commandline.h"

using namespace zv;

namespace {
std::string Text(const RegistrationRecord& r, size_t offset) { return std::string(r.data() + offset); }
} // namespace

TEST(ServiceCommandLine, WithoutTheRegistrationSwitchNothingIsRead) {
    EXPECT_FALSE(ParseCommandLine("C:\\Zentrova\\zentrova.exe /sn=server /un=joe"));
    EXPECT_FALSE(ParseCommandLine(""));
    // " /rn=" holds " /r": a dial-up entry alone makes the switches count.
    auto s = ParseCommandLine("zentrova.exe /rn=Office");
    ASSERT_TRUE(s);
    EXPECT_EQ(s->RasName, "Office");
}

TEST(ServiceCommandLine, SwitchesTheirQuotesAndDefaults) {
    auto s = ParseCommandLine("\"C:\\Zen\\zentrova.exe\" /r /sn=ent.example.com /un=joe /up=secret "
                              "/mn=\"Front Desk\" /md=\"Reception PC\" /ud=\"Joe Bloggs\" /an=admin /ap=pw");
    ASSERT_TRUE(s);
    EXPECT_EQ(s->Server, "ent.example.com");
    EXPECT_EQ(s->UserName, "joe"); // ends at the blank before the next switch
    EXPECT_EQ(s->UserPassword, "secret");
    EXPECT_EQ(s->MachineName, "Front Desk");
    EXPECT_EQ(s->MachineDescription, "Reception PC");
    EXPECT_EQ(s->UserDescription, "Joe Bloggs");
    EXPECT_EQ(s->AdminName, "admin");
    EXPECT_EQ(s->AdminPassword, "pw");
    // Switches not given take their defaults: AttemptLogon "1" and ConnectionType "0".
    EXPECT_EQ(s->AttemptLogon, "1");
    EXPECT_EQ(s->ConnectionType, "0");

    // A quote with no closing quote leaves the value empty instead of taking the rest of the line.
    auto unclosed = ParseCommandLine("z.exe /r /mn=\"Front Desk");
    ASSERT_TRUE(unclosed);
    EXPECT_EQ(unclosed->MachineName, "");
    // Only the three description-like switches take quotes.
    EXPECT_EQ(ParseCommandLine("z.exe /r /un=\"joe smith\"")->UserName, "\"joe");
}

// Traced limits: a 60-character user name keeps 24, a 30-character password keeps 15 and a
// 60-character server keeps 44.
TEST(ServiceCommandLine, ValuesAreCutToTheirRecordFields) {
    std::string longName(60, 'n');
    std::string longPassword(30, 'p');
    auto s = ParseCommandLine("z.exe /r /un=" + longName + " /up=" + longPassword + " /sn=" + longName);
    ASSERT_TRUE(s);
    EXPECT_EQ(s->UserName.size(), 24u);
    EXPECT_EQ(s->UserPassword.size(), 15u);
    EXPECT_EQ(s->Server.size(), 44u);
}

// Each field is one byte longer than the longest value it keeps: the 24-character user name puts
// the password at 25, the 15-character password puts the user description at 41, and the
// 44-character server at 207 ends before the dial-up flag at 252.
TEST(ServiceCommandLine, RegistrationRecordLayout) {
    auto s = ParseCommandLine("z.exe /r /un=joe /up=pw /ud=\"a user\" /mn=\"pc one\" /md=desc /an=adm /ap=apw "
                              "/sn=srv /ct=1 /rn=Dial");
    ASSERT_TRUE(s);
    RegistrationRecord r = BuildRegistrationRecord(*s);
    EXPECT_EQ(Text(r, 0), "joe");
    EXPECT_EQ(Text(r, 25), "pw"); // as typed, not in the stored form
    EXPECT_EQ(Text(r, 41), "a user");
    EXPECT_EQ(Text(r, 91), "pc one");
    EXPECT_EQ(Text(r, 116), "desc");
    EXPECT_EQ(Text(r, 166), "adm");
    EXPECT_EQ(Text(r, 191), "apw");
    EXPECT_EQ(Text(r, 207), "srv");
    uint32_t dialUp = 0;
    // The dial-up flag is a 4-byte number, copied out of the byte buffer with memcpy.
    std::memcpy(&dialUp, r.data() + 252, 4);
    EXPECT_EQ(dialUp, 1u);
    EXPECT_EQ(Text(r, 256), "Dial");

    // Without /ct the flag is 0.
    auto noType = ParseCommandLine("z.exe /r /un=joe");
    RegistrationRecord r2 = BuildRegistrationRecord(*noType);
    std::memcpy(&dialUp, r2.data() + 252, 4);
    EXPECT_EQ(dialUp, 0u);
}
