/*
 * Checks the error-log texts: the address is printed as eight upper-case hex digits, a full stop
 * is added unless the message already ends in one, the record starts with a fixed upper-case
 * module name and the time, and a long message is cut to 511 characters.
 */
#include <gtest/gtest.h>

#include "service/errorlog.h"

using namespace zv;

TEST(ErrorLog, RecordsFollowEachOtherWithoutLineEnds) {
    const std::string text = ExceptionErrorMessage("EAccessViolation", "Zentrova.exe", 0x0040ABCD, "Bad read");
    EXPECT_EQ(text, "Exception EAccessViolation in module Zentrova.exe at 0040ABCD.\nBad read.");
    EXPECT_EQ(ExceptionErrorMessage("E", "m", 0, "done."), "Exception E in module m at 00000000.\ndone.");
    EXPECT_EQ(ErrorLogRecord("06/01/2026 09:00:00", text),
              "ZENTROVA.EXE: 06/01/2026 09:00:00 Exception EAccessViolation in module Zentrova.exe at 0040ABCD.\nBad "
              "read.");
    EXPECT_EQ(ExceptionErrorMessage("E", "m", 0, std::string(600, 'x')).size(), 511u);
}
