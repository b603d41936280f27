#pragma once
// The push-status window: the progress of one deployment of one task, one row per step or
// target machine (Machine, Time, State, Status). The assembler opens it and writes its first
// rows; the push-tasks window writes what the task service reports. It frees itself when closed
// and clears its entry in the push window's list, so later reports for it are ignored.
#include <windows.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "console/deployplan.h"
#include "console/pushprogress.h"
#include "forms/controls_win32.h"
#include "forms/form_win32.h"
#include "forms/menu_win32.h"

namespace zv {

class TfrmPushStatus;
using StatusWindowList = std::vector<TfrmPushStatus*>;

class TfrmPushStatus : public forms::TForm {
public:
    // findService: the task service's window, null when absent (the abort request goes there).
    TfrmPushStatus(HWND owner, std::function<HWND()> findService);
    ~TfrmPushStatus() override;

    forms::TListView& lstMachineStatus;
    forms::TPanel& pnlBottom;
    forms::TCheckBox& chkCloseWhenComplete;
    forms::TPopupMenu popTransOpts;
    forms::TImageList imlStatusImages{16, 16};

    // Registers the window in the push window's list at its index (the low word of its reports).
    void SetStatusList(std::shared_ptr<StatusWindowList> list, int index);
    int ListIndex() const { return listIndex_; }
    // True when the placement was read from the registry (the assembler then leaves it).
    bool PlacementLoaded() const { return placementLoaded_; }

    // Rows: the Time column is always now.
    int RowCount() const { return lstMachineStatus.Count(); }
    int AddRow(const std::string& machine, const std::string& state, const std::string& status, int image);
    // Changes the given columns of a row (an empty member is kept) and sets its Time.
    void SetRow(int row, const std::optional<std::string>& state, const std::optional<std::string>& status,
                std::optional<int> image);
    void ClearRows();
    // Whole rows as the deployment writes them (their Time as given).
    void SetRows(const std::vector<StatusRow>& rows);
    StatusRow Row(int row) const;
    void SetRowValue(int row, const StatusRow& value);
    // Applies what one deployment message changes in a row.
    void ApplyChange(int row, const RowChange& change);
    std::optional<std::int32_t> RowSize(int row) const;
    int RowImage(int row) const { return lstMachineStatus.ImageIndex(row); }

    void CloseWhenComplete();
    void itmAbortClick();
    void FormClose(forms::TCloseAction& action);
    void FormResize();

private:
    void FormCreate();
    std::function<HWND()> findService_;
    std::shared_ptr<StatusWindowList> statusWindows_;
    int listIndex_ = -1;
    bool placementLoaded_ = false;
    std::vector<std::optional<std::int32_t>> sizes_; // the rows' size records
};

} // namespace zv
