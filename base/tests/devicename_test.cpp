/*
 * Checks IsDeviceName: reserved device names match in any case, with any extension and with blanks
 * before the extension, while longer names, names that only contain one, an empty name and a
 * leading dot do not match.
 */
#include <gtest/gtest.h>

#include "base/devicename.h"

using namespace zv;

// COM and LPT match with one digit from 0 to 9 or with some of the listed one- and two-byte
// suffixes, but not with other bytes, two digits or nothing.
TEST(DeviceName, DeviceNamesAreKnownWithAnyExtensionCaseAndTrailingBlanks) {
    struct Case {
        const char* name;
        bool device;
    } cases[] = {
        {"NUL", true},
        {"nul", true},
        {"Nul.txt", true},
        {"nul .txt", true},
        {"CON", true},
        {"prn.log", true},
        {"AUX", true},
        {"CONIN$", true},
        {"conout$.x", true},
        {"CLOCK$", true},
        {"COM1", true},
        {"lpt9.dat", true},
        {"COM0", true},
        {"COM\xB9", true},
        {"COM\xB2.txt", true},
        {"lpt\xB3", true},
        {"COM\xC2\xB9", true},
        {"LPT\xC2\xB2", true},
        {"LPT\xC2\xB3 .x", true},
        {"NULL", false},
        {"nul_", false},
        {"COM", false},
        {"COM10", false},
        {"COM\xB4", false},
        {"COM\xBC", false},
        {"LPT\xC2\xB4", false},
        {"xCOM1", false},
        {"CONSOLE", false},
        {"a.nul", false},
        {"", false},
        {".nul", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(IsDeviceName(c.name), c.device) << c.name;
}
