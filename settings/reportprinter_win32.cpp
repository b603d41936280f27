#include "settings/reportprinter_win32.h"

#include <windows.h>

#include "base/systemtime_win32.h"
#include "forms/controls_win32.h"
#include "forms/dialogs_win32.h"

namespace zv {

Status TReportPrinter::Print(const std::string& title, const TStrings& lines) {
    return forms::PrintText(title, lines, 12);
}

std::string SystemDateTimeText(TDateTime value) {
    const DateParts parts = DecodeDateTime(value);
    const SYSTEMTIME st = ToSystemTime(value);
    char date[128] = {};
    char time[128] = {};
    const bool midnight = parts.Hour == 0 && parts.Minute == 0 && parts.Second == 0 && parts.MSec == 0;
    // The system formats no date before 1601 (an unset start time is 12/30/1899): the
    // portable form, "mm/dd/yyyy" first, serves then.
    if (parts.Year < 1601 || !GetDateFormatA(LOCALE_USER_DEFAULT, DATE_SHORTDATE, &st, nullptr, date, sizeof(date)) ||
        !GetTimeFormatA(LOCALE_USER_DEFAULT, 0, &st, nullptr, time, sizeof(time))) {
        const std::string text = FormatDateTimeShort(value);
        return midnight ? text.substr(0, 10) : text;
    }
    if (midnight)
        return date;
    return std::string(date) + " " + time;
}

ReportFormat SystemReportFormat() {
    ReportFormat format;
    format.DateTimeText = SystemDateTimeText;
    format.KeyScan = [](char c) { return static_cast<int>(static_cast<unsigned short>(VkKeyScanA(c))); };
    format.Clock = [] { return Now(); };
    return format;
}

std::vector<TaskListRow> TaskListRowsOf(const forms::TListView& list) {
    std::vector<TaskListRow> rows(static_cast<size_t>(list.Count()));
    for (int i = 0; i < list.Count(); ++i) {
        TaskListRow& row = rows[static_cast<size_t>(i)];
        row.Caption = list.ItemText(i, 0);
        for (int column = 1; column <= 5; ++column)
            row.SubItems[static_cast<size_t>(column - 1)] = list.ItemText(i, column);
    }
    return rows;
}

} // namespace zv
