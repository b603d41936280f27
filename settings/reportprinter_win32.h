#pragma once
// The reports on the default printer, and the system's date and key forms they use.
#include <string>

#include "base/datetime.h"
#include "base/systemtime_win32.h"
#include "settings/taskreports.h"

namespace zv::forms {
class TListView;
}

namespace zv {

// Prints on the default printer in "Courier New" with characters 12 pixels high; answers
// "There is no default printer." when there is none.
class TReportPrinter final : public IReportPrinter {
public:
    [[nodiscard]] Status Print(const std::string& title, const TStrings& lines) override;
};

// The user's date form, the keyboard's scan of characters and the local clock.
ReportFormat SystemReportFormat();

// The rows of the task list view in its current order: caption and the five column texts.
std::vector<TaskListRow> TaskListRowsOf(const forms::TListView& list);

} // namespace zv
