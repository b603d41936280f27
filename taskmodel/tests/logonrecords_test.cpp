// The log-on and registration records read byte for byte at their offsets.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "taskmodel/logonrecords.h"

using namespace zv;

namespace {

// Copies all width bytes, NULs included, so the padding is compared as well as the text.
std::string TextAt(const uint8_t* bytes, std::size_t offset, std::size_t width) {
    return std::string(reinterpret_cast<const char*>(bytes + offset), width);
}
// The expected field: the text followed by NULs up to the width; the text must not be longer than
// the width.
std::string Padded(const std::string& text, std::size_t width) {
    return text + std::string(width - text.size(), '\0');
}
// The top byte is cast to uint32_t before the shift, so a value of 0x80 or more is not shifted
// into the sign bit of an int.
uint32_t LittleEndianAt(const uint8_t* bytes, std::size_t offset) {
    return bytes[offset] | bytes[offset + 1] << 8 | bytes[offset + 2] << 16 | uint32_t(bytes[offset + 3]) << 24;
}

} // namespace

TEST(LogonRecord, FieldsLieAtTheirOffsetsAndEverythingElseIsZero) {
    ZVLogonRecord r;
    r.UserName = "joe";
    r.Password = "s3cret";
    r.Server = "ent.example.com";
    r.Remember = 1;
    r.ClientName = "Front Desk";
    r.AttemptLogon = 1;
    r.ConnectionType = ConnectionDialUp;
    r.DialUpName = "Office ISP";
    // 168 bytes: user name 25 at 0, password 16 at 25, server 47 at 41, Remember at 88, client
    // name 36 at 92, AttemptLogon at 128, connection type at 132 and dial-up name 32 at 136.
    const LogonRecordBytes b = PackLogonRecord(r);
    static_assert(sizeof(b) == 168);

    struct Text {
        std::size_t offset, width;
        std::string value;
    } texts[] = {{0, 25, "joe"},
                 {25, 16, "s3cret"},
                 {41, 47, "ent.example.com"},
                 {92, 36, "Front Desk"},
                 {136, 32, "Office ISP"}};
    for (const auto& t : texts)
        EXPECT_EQ(TextAt(b.data(), t.offset, t.width), Padded(t.value, t.width)) << t.offset;
    struct Int {
        std::size_t offset;
        uint32_t value;
    } ints[] = {{88, 1}, {128, 1}, {132, 1}};
    for (const auto& i : ints)
        EXPECT_EQ(LittleEndianAt(b.data(), i.offset), i.value) << i.offset;

    // An empty record is all zero: no byte is left undefined.
    const LogonRecordBytes empty = PackLogonRecord({});
    for (uint8_t byte : empty)
        ASSERT_EQ(byte, 0);
}

TEST(LogonRecord, TextsLongerThanTheirFieldAreCutAndReported) {
    struct Case {
        std::string user, client;
        std::size_t keptUser, keptClient;
        std::size_t cuts;
    } cases[] = {
        {std::string(24, 'u'), std::string(35, 'c'), 24, 35, 0}, // the longest that fit
        {std::string(25, 'u'), std::string(36, 'c'), 24, 35, 2},
        {std::string(200, 'u'), std::string(39, 'c'), 24, 35, 2},
    };
    // A text field keeps at most its width less one, so a terminating NUL always fits: 25 bytes
    // keep 24 characters and 36 keep 35. Each shortened field is reported once.
    for (const auto& c : cases) {
        ZVLogonRecord r;
        r.UserName = c.user;
        r.Password = "p";
        r.ClientName = c.client;
        r.AttemptLogon = 0;
        std::vector<CutField> cut;
        const LogonRecordBytes b = PackLogonRecord(r, &cut);
        EXPECT_EQ(cut.size(), c.cuts);
        const ZVLogonRecord back = UnpackLogonRecord(b.data());
        EXPECT_EQ(back.UserName, c.user.substr(0, c.keptUser));
        EXPECT_EQ(back.Password, "p"); // the neighbour is untouched
        EXPECT_EQ(back.ClientName, c.client.substr(0, c.keptClient));
        EXPECT_EQ(b[24], 0);  // the user name's terminator
        // Byte 127 is the last byte of the 36-byte client field at 92; it stays 0, so the cut text
        // never spills into the integer at 128.
        EXPECT_EQ(b[127], 0); // a long machine name never reaches the attempt-log-on integer
        EXPECT_EQ(back.AttemptLogon, 0);
    }
    // A password of exactly 16 characters is also cut, to 15, and the cut entries come in field
    // order.
    std::vector<CutField> cut;
    ZVLogonRecord r;
    r.UserName = std::string(30, 'x');
    r.Password = std::string(16, 'p');
    (void)PackLogonRecord(r, &cut);
    ASSERT_EQ(cut.size(), 2u);
    EXPECT_EQ(cut[0].Name, "User name");
    EXPECT_EQ(cut[0].Kept, 24u);
    EXPECT_EQ(cut[1].Name, "Password");
    EXPECT_EQ(cut[1].Kept, 15u);
}

TEST(LogonRecord, ReadsAnUnterminatedFieldOnlyToItsEnd) {
    // A 25-byte user name with no NUL: reading must stop at the field's end rather than run on
    // into the password at 25.
    LogonRecordBytes b{};
    std::memset(b.data(), 'A', 25); // no terminator in the user name
    std::memcpy(b.data() + 25, "pw", 2);
    // All four bytes at 132 are 0xFF and read back as -1, so the connection type is read as a
    // signed integer.
    b[132] = 0xFF, b[133] = 0xFF, b[134] = 0xFF, b[135] = 0xFF;
    const ZVLogonRecord r = UnpackLogonRecord(b.data());
    EXPECT_EQ(r.UserName, std::string(25, 'A'));
    EXPECT_EQ(r.Password, "pw");
    EXPECT_EQ(r.ConnectionType, -1);
}

TEST(LogonRecord, TheReaderWipesThePasswordInTheBlock) {
    // The block is filled with 0xCC so any byte the reader writes stands out; the record is copied
    // to its start.
    std::vector<uint8_t> block(SharedBlockSize, 0xCC);
    ZVLogonRecord r;
    r.UserName = "joe";
    r.Password = "s3cret";
    const LogonRecordBytes b = PackLogonRecord(r);
    std::memcpy(block.data(), b.data(), b.size());
    const ZVLogonRecord taken = TakeLogonRecord(block.data());
    EXPECT_EQ(taken.Password, "s3cret");
    EXPECT_EQ(taken.UserName, "joe");
    // Bytes 25 to 40 are the password field. After reading, all of them are zero, while the user
    // name keeps its text and terminator.
    for (std::size_t i = 25; i < 41; ++i)
        EXPECT_EQ(block[i], 0) << i;
    EXPECT_EQ(TextAt(block.data(), 0, 4), std::string("joe\0", 4));
    // Byte 168 is just past the 168-byte record and must still hold 0xCC.
    EXPECT_EQ(block[168], 0xCC); // nothing past the record
}

TEST(RegistrationRecord, FieldsLieAtTheirOffsets) {
    // 304 bytes: ten fields in this order, each text padded with NULs, and the connection type as
    // an integer at 252.
    ZVRegistrationRecord r{"joe",   "upw", "Joe at the desk", "FRONT1",         "Front desk PC",
                           "admin", "apw", "ent.example.com", ConnectionDialUp, "Office ISP"};
    const RegistrationRecordBytes b = PackRegistrationRecord(r);
    static_assert(sizeof(b) == 304);
    struct Text {
        std::size_t offset, width;
        std::string value;
    } texts[] = {{0, 25, "joe"},
                 {25, 16, "upw"},
                 {41, 50, "Joe at the desk"},
                 {91, 25, "FRONT1"},
                 {116, 50, "Front desk PC"},
                 {166, 25, "admin"},
                 {191, 16, "apw"},
                 {207, 45, "ent.example.com"},
                 {256, 48, "Office ISP"}};
    for (const auto& t : texts)
        EXPECT_EQ(TextAt(b.data(), t.offset, t.width), Padded(t.value, t.width)) << t.offset;
    // A dial-up connection writes 1 at 252; the next lines show that LAN writes 0.
    EXPECT_EQ(LittleEndianAt(b.data(), 252), 1u);

    r.ConnectionType = ConnectionLan;
    EXPECT_EQ(LittleEndianAt(PackRegistrationRecord(r).data(), 252), 0u);

    const ZVRegistrationRecord back = UnpackRegistrationRecord(b.data());
    EXPECT_EQ(back.MachineDescription, "Front desk PC");
    EXPECT_EQ(back.Server, "ent.example.com");
    EXPECT_EQ(back.DialUpName, "Office ISP");
}

TEST(RegistrationRecord, CutsLongTextsAndTheReaderWipesBothPasswords) {
    ZVRegistrationRecord r;
    // The 60-character server is cut to 44 in its 45-byte field, and the 22-character user
    // password is cut to 15. The cut entries follow field order, so "User password" comes before
    // "Server".
    r.Server = std::string(60, 's');
    r.UserPassword = "user-password-too-long";
    r.AdminPassword = "admin";
    std::vector<CutField> cut;
    RegistrationRecordBytes b = PackRegistrationRecord(r, &cut);
    ASSERT_EQ(cut.size(), 2u);
    EXPECT_EQ(cut[0].Name, "User password");
    EXPECT_EQ(cut[1].Name, "Server");
    EXPECT_EQ(cut[1].Kept, 44u);
    // Byte 251, the last byte of the server field, holds the NUL, and the integer at 252 stays 0.
    EXPECT_EQ(b[251], 0);
    EXPECT_EQ(LittleEndianAt(b.data(), 252), 0u);

    const ZVRegistrationRecord taken = TakeRegistrationRecord(b.data());
    EXPECT_EQ(taken.UserPassword, "user-password-t");
    EXPECT_EQ(taken.AdminPassword, "admin");
    // Sampled bytes of both password fields, 25 to 40 and 191 to 206, are zeroed by the reader.
    for (std::size_t i : {25u, 30u, 40u, 191u, 195u, 206u})
        EXPECT_EQ(b[i], 0) << i;
    EXPECT_EQ(UnpackRegistrationRecord(b.data()).Server, std::string(44, 's'));
}
