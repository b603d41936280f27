/*
 * Tests the 16-bit CRC and the password coding. The CRC is checked against known values, against a
 * bit-by-bit reference using the reflected polynomial 0xA001 for every byte value, when continued
 * from a start value, and through Crc16Combine, which joins the checksums of two pieces given the
 * second piece's length. The password tests pin the coded frame: "~" and byte 0x08, then
 * upper-case hex of the bytes, then "0", 0x08, "0". They also show that DecodePassword returns any
 * input not in that frame unchanged.
 */
#include <gtest/gtest.h>

#include "taskmodel/crc16.h"
#include "taskmodel/password.h"

using namespace zv;

TEST(Crc16, MatchesPublishedCheckValues) {
    EXPECT_EQ(Crc16Bytes("123456789"), 0xBB3D);
    EXPECT_EQ(Crc16Bytes(""), 0);
}

TEST(Crc16, CountsTheTerminatingNul) {
    const char* text = "123456789";
    // Over the same nine characters these give 0xD17A, where Crc16Bytes gives 0xBB3D; empty input
    // still gives 0.
    EXPECT_EQ(Crc16Update(0, text, 9), 0xD17A);
    EXPECT_EQ(Crc16OfText("123456789"), 0xD17A);
    EXPECT_EQ(Crc16Update(0, "", 0), 0);
    EXPECT_EQ(Crc16OfText(""), 0);
}

TEST(Crc16, TableIsTheNibbleFormOfTheReflectedPolynomial) {
    // Spot checks of two table entries; index 8 holds the polynomial 0xA001 itself.
    EXPECT_EQ(Crc16NibbleTable[1], 0xCC01);
    EXPECT_EQ(Crc16NibbleTable[8], 0xA001);
    // Bit-by-bit reference over every byte value.
    for (int b = 0; b < 256; ++b) {
        // Reference: XOR the byte into the start value, then shift right eight times, XORing
        // 0xA001 whenever the bit shifted out is 1.
        uint16_t crc = 0x1234 ^ static_cast<uint16_t>(b);
        for (int i = 0; i < 8; ++i)
            crc = (crc & 1) ? static_cast<uint16_t>((crc >> 1) ^ 0xA001) : static_cast<uint16_t>(crc >> 1);
        const char byte = static_cast<char>(b);
        EXPECT_EQ(Crc16Bytes(std::string_view(&byte, 1), 0x1234), crc) << b;
    }
}

TEST(Crc16, ContinuesFromAStartValue) {
    // Starting from the checksum of "12345", feeding "6789" gives the checksum of the whole
    // string.
    EXPECT_EQ(Crc16Bytes("6789", Crc16Bytes("12345")), 0xBB3D);
}

TEST(Password, EncodesInTheFrame) {
    // Each byte becomes two hex digits, so three bytes give six digits plus five frame bytes, 11
    // in all.
    EXPECT_EQ(EncodePassword("abc"), std::string("~\x08" "616263" "0\x08" "0"));
    EXPECT_EQ(EncodePassword("abc").size(), 11u);
    EXPECT_EQ(EncodePassword(""), std::string("~\x08" "0\x08" "0"));
    EXPECT_EQ(EncodePassword("\xe9"), std::string("~\x08" "E9" "0\x08" "0"));
    EXPECT_EQ(HexEncode(std::string("\x00\xff", 2)), "00FF");
}

TEST(Password, DecodesCodedAndPassesEverythingElse) {
    struct Case {
        std::string input;
        std::string expected;
    } cases[] = {
        {EncodePassword("abc"), "abc"},
        {EncodePassword("\xe9"), "\xe9"},
        {EncodePassword(""), ""},
        {EncodePassword("a,\"b\"_c"), "a,\"b\"_c"},
        {"plainword", "plainword"},
        {"", ""},
        // Odd-length or non-hexadecimal bodies come back unchanged.
        {std::string("~\x08" "616" "0\x08" "0"), std::string("~\x08" "616" "0\x08" "0")},
        {std::string("~\x08" "6G" "0\x08" "0"), std::string("~\x08" "6G" "0\x08" "0")},
        {std::string("~\x08" "61" "0\x08"), std::string("~\x08" "61" "0\x08")},
        {std::string("~\x08" "0"), std::string("~\x08" "0")},
    };
    for (const auto& c : cases)
        EXPECT_EQ(DecodePassword(c.input), c.expected);
}

TEST(Password, EveryByteRoundTrips) {
    std::string all;
    for (int b = 0; b < 256; ++b)
        all += static_cast<char>(b);
    EXPECT_EQ(DecodePassword(EncodePassword(all)), all);
    const std::string coded = EncodePassword(all);
    // The coded text holds only hex digits and the frame bytes, so a comma, a double quote or an
    // underscore never appears in it.
    EXPECT_EQ(coded.find(','), std::string::npos);
    EXPECT_EQ(coded.find('"'), std::string::npos);
    EXPECT_EQ(coded.find('_'), std::string::npos);
}

TEST(Crc16, CombinedChecksumsEqualTheChecksumOfTheWhole) {
    std::string text;
    for (int i = 0; i < 3000; ++i)
        text += static_cast<char>((i * 7919) >> 3);
    // The cuts include 0 and 3000, so an empty first piece and an empty second piece are each
    // combined too.
    for (size_t cut : {size_t{0}, size_t{1}, size_t{2}, size_t{255}, size_t{256}, size_t{1000}, size_t{2999},
                       size_t{3000}}) {
        const std::string_view whole(text), a = whole.substr(0, cut), b = whole.substr(cut);
        EXPECT_EQ(Crc16Combine(Crc16Bytes(a), Crc16Bytes(b), b.size()), Crc16Bytes(whole)) << cut;
    }
}
