/*
 * Supplies the Windows side of the task reports: a printer that hands its lines to the forms
 * layer, the system's date text, key scan and clock for the report format, and a copy of the task
 * list view's rows.
 */
#include "settings/reportprinter_win32.h"

#include <windows.h>

#include "base/systemtime_win32.h"
#include "forms/controls_win32.h"
#include "forms/dialogs_win32.h"

namespace zv {

Status TReportPrinter::Print(const std::string& title, const TStrings& lines) {
    // The 12 is the character height in pixels passed to the forms layer.
    return forms::PrintText(title, lines, 12);
}

ReportFormat SystemReportFormat() {
    ReportFormat format;
    format.DateTimeText = SystemDateTimeText;
    // VkKeyScanA answers a SHORT, and -1 means no key makes the character; going through unsigned
    // short first turns -1 into 65535, never a negative int.
    format.KeyScan = [](char c) { return static_cast<int>(static_cast<unsigned short>(VkKeyScanA(c))); };
    format.Clock = [] { return Now(); };
    return format;
}

std::vector<TaskListRow> TaskListRowsOf(const forms::TListView& list) {
    // Sized up front so each row is filled by index; column 0 becomes the caption and columns 1 to
    // 5 become SubItems[0] to SubItems[4].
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
