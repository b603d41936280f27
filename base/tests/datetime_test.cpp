/*
 * Checks the date-time helpers: a value counts days from 12/30/1899 with the time of day as its
 * fraction, decoding rounds to the nearest millisecond, the file text is written without leading
 * zeros on a 12-hour clock and read back strictly, and the locale reader takes a few common forms.
 */
#include <gtest/gtest.h>

#include "base/datetime.h"

using namespace zv;

// Day 0 is 12/30/1899, so 1/1/1900 is day 2 and earlier dates are negative.
TEST(DateTime, EncodesDaysSince1899) {
    EXPECT_EQ(*TryEncodeDate(1899, 12, 30), 0.0);
    EXPECT_EQ(*TryEncodeDate(1900, 1, 1), 2.0);
    EXPECT_EQ(*TryEncodeDate(2000, 1, 1), 36526.0);
    EXPECT_EQ(*TryEncodeDate(1899, 12, 29), -1.0);
    EXPECT_DOUBLE_EQ(*TryEncodeTime(12, 0, 0, 0), 0.5);
}

// 1900 is refused Feb 29 because it divides by 100 but not by 400, while 2024 divides by 4.
TEST(DateTime, RejectsImpossibleParts) {
    EXPECT_FALSE(TryEncodeDate(2023, 2, 29));
    EXPECT_TRUE(TryEncodeDate(2024, 2, 29));
    EXPECT_FALSE(TryEncodeDate(1900, 2, 29));
    EXPECT_FALSE(TryEncodeDate(2024, 13, 1));
    EXPECT_FALSE(TryEncodeTime(24, 0, 0, 0));
    EXPECT_FALSE(TryEncodeTime(0, 60, 0, 0));
}

// Adding 0.4 ms less than a whole day to 3/5 gives a value that rounds up to 0:00 on 3/6, not to
// 23:59:59.999.
TEST(DateTime, DecodeRoundsToTheMillisecond) {
    const TDateTime almostMidnight = *TryEncodeDate(2024, 3, 5) + (MSecsPerDay - 0.4) / MSecsPerDay;
    const DateParts p = DecodeDateTime(almostMidnight);
    EXPECT_EQ(p.Day, 6);
    EXPECT_EQ(p.Hour, 0);
    const DateParts q = DecodeDateTime(*TryEncodeDateTime({2024, 3, 5, 14, 30, 7, 250}));
    EXPECT_EQ(q.Year, 2024);
    EXPECT_EQ(q.Month, 3);
    EXPECT_EQ(q.Hour, 14);
    EXPECT_EQ(q.Second, 7);
    EXPECT_EQ(q.MSec, 250);
}

// Day 0 was a Saturday, so it gives 7; 12/24/1899 is day -6, a Sunday, which shows that negative
// days wrap correctly.
TEST(DateTime, DayOfWeekStartsOnSunday) {
    EXPECT_EQ(DayOfWeek(*TryEncodeDate(1899, 12, 30)), 7); // Saturday
    EXPECT_EQ(DayOfWeek(*TryEncodeDate(2024, 3, 3)), 1);   // Sunday
    EXPECT_EQ(DayOfWeek(*TryEncodeDate(1899, 12, 24)), 1);
}

// Jan 31 plus one month has no Feb 31 and lands on Feb 29 of leap 2024; Nov plus three months
// carries into the next year.
TEST(DateTime, IncMonthClampsTheDay) {
    const DateParts p = DecodeDateTime(IncMonth(*TryEncodeDate(2024, 1, 31), 1));
    EXPECT_EQ(p.Month, 2);
    EXPECT_EQ(p.Day, 29);
    const DateParts q = DecodeDateTime(IncMonth(*TryEncodeDate(2024, 11, 15), 3));
    EXPECT_EQ(q.Year, 2025);
    EXPECT_EQ(q.Month, 2);
}

// Hour 0 prints as 12 AM and hour 12 as 12 PM; 999 ms is dropped rather than rounded, so
// 14:30:00.999 prints as 2:30:0 PM.
TEST(DateTime, FileTextHasNoLeadingZerosAndTwelveHourClock) {
    struct Case {
        DateParts parts;
        const char* text;
    } cases[] = {
        {{1999, 6, 9, 15, 5, 7, 0}, "6/9/1999 3:5:7 PM"},
        {{2000, 1, 1, 0, 0, 0, 0}, "1/1/2000 12:0:0 AM"},
        {{2024, 3, 5, 14, 30, 0, 999}, "3/5/2024 2:30:0 PM"},
        {{2024, 12, 31, 12, 0, 0, 0}, "12/31/2024 12:0:0 PM"},
        {{2024, 12, 31, 11, 59, 59, 0}, "12/31/2024 11:59:59 AM"},
        {{1899, 12, 30, 0, 0, 0, 0}, "12/30/1899 12:0:0 AM"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(DateTimeToFileText(*TryEncodeDateTime(c.parts)), c.text) << c.text;
}

// 12 AM reads as hour 0; a word other than AM or PM after the blank keeps the hour as written, so
// 15 with X reads as 15:05:07.
TEST(DateTime, FileTextParsing) {
    struct Case {
        const char* text;
        bool ok;
        DateParts parts;
    } cases[] = {
        {"12/31/1999 12:0:0 AM", true, {1999, 12, 31, 0, 0, 0, 0}},
        {"12/31/1999 12:0:0 PM", true, {1999, 12, 31, 12, 0, 0, 0}},
        {"6/9/1999 15:5:7 X", true, {1999, 6, 9, 15, 5, 7, 0}},
        {"6/9/1999 3:5:7 PM", true, {1999, 6, 9, 15, 5, 7, 0}},
        {"6/9/1999 3:5:7", false, {}},  // no blank after the seconds
        {"2/30/2024 1:0:0 AM", false, {}},
        {"6/9/1999 13:0:0 PM", false, {}}, // hour 25
        {"6/9/1999 1:60:0 AM", false, {}},
        {"a/9/1999 1:0:0 AM", false, {}},
        {"", false, {}},
    };
    for (const auto& c : cases) {
        auto value = FileTextToDateTime(c.text);
        ASSERT_EQ(value.has_value(), c.ok) << c.text;
        if (c.ok) {
            EXPECT_EQ(*value, *TryEncodeDateTime(c.parts)) << c.text;
        }
    }
}

// The locale reader accepts leading zeros, a date alone, and hours and minutes with PM, and it
// refuses words.
TEST(DateTime, LocaleFallbackReadsCommonForms) {
    EXPECT_EQ(*LocaleTextToDateTime("06/09/1999 15:05:07"), *TryEncodeDateTime({1999, 6, 9, 15, 5, 7, 0}));
    EXPECT_EQ(*LocaleTextToDateTime("6/9/1999"), *TryEncodeDate(1999, 6, 9));
    EXPECT_EQ(*LocaleTextToDateTime("6/9/1999 3:05 PM"), *TryEncodeDateTime({1999, 6, 9, 15, 5, 0, 0}));
    EXPECT_FALSE(LocaleTextToDateTime("yesterday"));
}
