/*
 * Checks how a client identity core is built: from the text after the last dash of a UUID in lower
 * case (empty when there is no dash), with month and second appended, or as a fallback from a date
 * and a unique file name.
 */
#include <gtest/gtest.h>

#include "taskmodel/clientinfo.h"

using namespace zv;

TEST(ClientIdentityParts, CoreFromUuidAndTime) {
    EXPECT_EQ(clientid::CoreFromUuidText("6B29FC40-CA47-1067-B31D-00DD010662DA"), "00dd010662da");
    EXPECT_EQ(clientid::CoreFromUuidText("no dashes"), "");
    // Month and second are written as two digits each, so 3 and 7 give 0307 and 12 and 59 give
    // 1259.
    EXPECT_EQ(clientid::WithMonthAndSecond("00dd010662da", 3, 7), "00dd010662da0307");
    EXPECT_EQ(clientid::WithMonthAndSecond("00dd010662da", 12, 59), "00dd010662da1259");
}

TEST(ClientIdentityParts, FallbackCoreFromDateAndUniqueName) {
    struct Case {
        int Year, Month, Day;
        const char* Name;
        const char* Core;
    };
    const Case cases[] = {
        {2005, 3, 7, "ZV1A2B.TMP", "959397ZV1A20"},
        {1999, 12, 25, "ZV1A2B.TMP", "991225ZV1A20"},
        {2024, 11, 30, "ZVFFFF.TMP", "241130ZVFFF0"},
        {2005, 3, 7, "", "959397000000"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(clientid::FallbackCore(c.Year, c.Month, c.Day, c.Name), c.Core) << c.Core;
}
