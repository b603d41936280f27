/*
 * Checks TRegistry against a scratch key under the tests path: each test opens it with create set,
 * writes and reads values, then deletes the whole tests key so nothing stays behind.
 */
#include <gtest/gtest.h>

#include "base/registry_win32.h"
#include "base/registrypaths.h"

using namespace zv;

namespace {
const std::string TestKey = std::string(regpath::Tests) + "\\Registry";
}

// The key is closed before DeleteKey, which is given the parent path; the later KeyExists check
// shows the nested key went with it.
TEST(Registry, TypedValuesRoundTrip) {
    TRegistry reg;
    ASSERT_TRUE(reg.OpenKey(TestKey, true));
    ASSERT_TRUE(reg.WriteString("Text", "hello"));
    ASSERT_TRUE(reg.WriteInteger("Number", -5));
    ASSERT_TRUE(reg.WriteBool("Flag", true));
    EXPECT_EQ(reg.ReadString("Text"), "hello");
    EXPECT_EQ(reg.ReadInteger("Number"), -5);
    EXPECT_EQ(reg.ReadBool("Flag"), true);
    EXPECT_TRUE(reg.ValueExists("Text"));
    EXPECT_TRUE(reg.DeleteValue("Text"));
    EXPECT_FALSE(reg.ValueExists("Text"));
    reg.CloseKey();
    EXPECT_TRUE(reg.DeleteKey(regpath::Tests));
    EXPECT_FALSE(reg.KeyExists(TestKey));
}

// A value stored with another type reads as an empty optional; the string "12" is not converted to
// 12.
TEST(Registry, WrongTypeReadsAsAbsent) {
    TRegistry reg;
    ASSERT_TRUE(reg.OpenKey(TestKey, true));
    ASSERT_TRUE(reg.WriteString("Number", "12"));
    EXPECT_FALSE(reg.ReadInteger("Number"));
    ASSERT_TRUE(reg.WriteInteger("Text", 3));
    EXPECT_FALSE(reg.ReadString("Text"));
    reg.CloseKey();
    EXPECT_TRUE(reg.DeleteKey(regpath::Tests));
}
