/*
 * Checks the helpers for receive leftovers: an owner of two numbers is written as "first second"
 * text and read back unchanged, and only names that are "zvt", one to four hex digits and ".tmp"
 * (in any case) count as a receiver's file.
 */
#include "enterprise/receiveleftovers.h"

#include <gtest/gtest.h>

namespace zv {
namespace {

TEST(ReceiveLeftovers, TheOwnerIsReadBackAsWrittenAndAnythingElseIsNoOwner) {
    const ReceiveOwner owner{4242, 133'480'000'000'000'000ull};
    EXPECT_EQ(FormatReceiveOwner(owner), "4242 133480000000000000");
    EXPECT_EQ(ParseReceiveOwner(FormatReceiveOwner(owner)), owner);
    // Parsing refuses empty text, a missing or doubled blank, a trailing blank, letters, a sign
    // and a first number of eleven digits, each giving nullopt.
    for (const char* bad : {"", "4242", "4242 ", " 1", "x 1", "1 2x", "-1 2", "1  2", "99999999999 1"})
        EXPECT_EQ(ParseReceiveOwner(bad), std::nullopt) << bad;
}

TEST(ReceiveLeftovers, OnlyTheSystemsNamesForTheReceiversFilesCount) {
    for (const char* name : {"zvt1.tmp", "zvtA3F.tmp", "ZVTBEEF.TMP", "zvt0000.tmp"})
        EXPECT_TRUE(IsReceiveFileName(name)) << name;
    for (const char* name :
         {"zvt.tmp", "zvt12345.tmp", "zvtG1.tmp", "zvt1.zvt", "azvt1.tmp", "zvt1.tmp.txt", "ZV1.tmp", "zvt1.tm"})
        EXPECT_FALSE(IsReceiveFileName(name)) << name;
}

} // namespace
} // namespace zv
