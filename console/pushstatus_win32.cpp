#include "console/pushstatus_win32.h"

#include <algorithm>

#include "base/registry_win32.h"
#include "base/registrypaths.h"
#include "console/consolehost_win32.h"
#include "forms/artwork_win32.h"
#include "taskmodel/mainwindows_win32.h"
#include "taskmodel/zvmessages.h"

namespace zv {

using forms::TPlace;

namespace {

constexpr int StatusWidth = 674, StatusHeight = 328, BottomHeight = 30;

forms::TFormStyle StatusStyle() {
    forms::TFormStyle style;
    style.className = "TfrmPushStatus";
    style.caption = "Deploy Status";
    style.clientWidth = StatusWidth;
    style.clientHeight = StatusHeight;
    return style;
}

} // namespace

HWND FindServiceOf(const ConsoleHost& host) { return host.FindService ? host.FindService() : FindServiceWindow(); }

std::string DeployTimeText() {
    SYSTEMTIME now;
    GetLocalTime(&now);
    char date[128] = {}, time[128] = {};
    if (!GetDateFormatA(LOCALE_USER_DEFAULT, DATE_SHORTDATE, &now, nullptr, date, sizeof(date)) ||
        !GetTimeFormatA(LOCALE_USER_DEFAULT, 0, &now, nullptr, time, sizeof(time)))
        return {};
    return std::string(date) + " " + time;
}

TfrmPushStatus::TfrmPushStatus(HWND owner, std::function<HWND()> findService)
    : forms::TForm(owner, StatusStyle()),
      lstMachineStatus(Add<forms::TListView>("lstMachineStatus",
                                             TPlace{0, 0, StatusWidth, StatusHeight - BottomHeight},
                                             forms::TViewStyle::Report, forms::TListView::RowSelect)),
      pnlBottom(Add<forms::TPanel>("pnlBottom", TPlace{0, StatusHeight - BottomHeight, StatusWidth, BottomHeight})),
      chkCloseWhenComplete(
          Add<forms::TCheckBox>("chkCloseWhenComplete", TPlace{8, 6, 160, 18, &pnlBottom}, "Close When Complete")),
      findService_(std::move(findService)) {
    for (auto [caption, width] : {std::pair{"Machine", 100}, {"Time", 120}, {"State", 75}, {"Status", 500}})
        lstMachineStatus.AddColumn(caption, width);
    forms::AddGlyphs(imlStatusImages, DeployImageCount);
    lstMachineStatus.SetSmallImages(&imlStatusImages);
    popTransOpts.Add("itmAbort", "Abort", [this] { itmAbortClick(); });
    SetPopupMenu(&popTransOpts);
    OnClose = [this](forms::TCloseAction& action) { FormClose(action); };
    OnResize = [this] { FormResize(); };
    FormCreate();
}

void TfrmPushStatus::FormCreate() {
    placementLoaded_ = false;
    TRegistry registry(HKEY_CURRENT_USER, KEY_READ);
    if (!registry.OpenKeyReadOnly(regpath::Client))
        return;
    RECT bounds = WindowBounds();
    int left = bounds.left, top = bounds.top, width = bounds.right - bounds.left, height = bounds.bottom - bounds.top;
    bool stored = false;
    for (auto [name, value] : {std::pair{"DeployStatWinLeft", &left}, {"DeployStatWinTop", &top},
                               {"DeployStatWinWidth", &width}, {"DeployStatWinHeight", &height}}) {
        if (!registry.ValueExists(name))
            continue;
        const std::optional<int> read = registry.ReadInteger(name);
        if (!read)
            return; // a value that cannot be read ends the reading
        *value = *read;
        stored = true;
    }
    if (stored)
        SetWindowBounds(left, top, std::max(width, 200), std::max(height, 120));
    if (registry.ValueExists("DeployStatCloseWhenComplete")) {
        const std::optional<bool> close = registry.ReadBool("DeployStatCloseWhenComplete");
        if (!close)
            return;
        chkCloseWhenComplete.SetChecked(*close);
    }
    placementLoaded_ = true;
}

TfrmPushStatus::~TfrmPushStatus() {
    TRegistry registry(HKEY_CURRENT_USER, KEY_READ | KEY_WRITE);
    if (registry.OpenKey(regpath::Client, true)) {
        const RECT bounds = WindowBounds();
        registry.WriteInteger("DeployStatWinLeft", bounds.left);
        registry.WriteInteger("DeployStatWinTop", bounds.top);
        registry.WriteInteger("DeployStatWinWidth", bounds.right - bounds.left);
        registry.WriteInteger("DeployStatWinHeight", bounds.bottom - bounds.top);
    }
    if (statusWindows_ && listIndex_ >= 0 && static_cast<std::size_t>(listIndex_) < statusWindows_->size() &&
        (*statusWindows_)[static_cast<std::size_t>(listIndex_)] == this)
        (*statusWindows_)[static_cast<std::size_t>(listIndex_)] = nullptr;
}

void TfrmPushStatus::SetStatusList(std::shared_ptr<StatusWindowList> list, int index) {
    statusWindows_ = std::move(list);
    listIndex_ = index;
}

int TfrmPushStatus::AddRow(const std::string& machine, const std::string& state, const std::string& status,
                           int image) {
    const int row = lstMachineStatus.AddItem(machine, {DeployTimeText(), state, status}, image);
    sizes_.insert(sizes_.begin() + row, std::nullopt);
    return row;
}

void TfrmPushStatus::SetRow(int row, const std::optional<std::string>& state, const std::optional<std::string>& status,
                            std::optional<int> image) {
    if (row < 0 || row >= RowCount())
        return;
    lstMachineStatus.SetItemText(row, 1, DeployTimeText());
    if (state)
        lstMachineStatus.SetItemText(row, 2, *state);
    if (status)
        lstMachineStatus.SetItemText(row, 3, *status);
    if (image)
        lstMachineStatus.SetImageIndex(row, *image);
}

void TfrmPushStatus::ClearRows() {
    lstMachineStatus.Clear();
    sizes_.clear();
}

void TfrmPushStatus::SetRows(const std::vector<StatusRow>& rows) {
    SendMessageA(lstMachineStatus.Handle(), WM_SETREDRAW, FALSE, 0);
    ClearRows();
    for (const StatusRow& row : rows) {
        lstMachineStatus.AddItem(row.Machine, {row.Time, row.State, row.Status}, row.Image);
        sizes_.push_back(std::nullopt);
    }
    SendMessageA(lstMachineStatus.Handle(), WM_SETREDRAW, TRUE, 0);
    InvalidateRect(lstMachineStatus.Handle(), nullptr, TRUE);
}

StatusRow TfrmPushStatus::Row(int row) const {
    StatusRow value;
    if (row < 0 || row >= RowCount())
        return value;
    value.Machine = lstMachineStatus.ItemText(row, 0);
    value.Time = lstMachineStatus.ItemText(row, 1);
    value.State = lstMachineStatus.ItemText(row, 2);
    value.Status = lstMachineStatus.ItemText(row, 3);
    value.Image = lstMachineStatus.ImageIndex(row);
    return value;
}

void TfrmPushStatus::SetRowValue(int row, const StatusRow& value) {
    if (row < 0 || row >= RowCount())
        return;
    lstMachineStatus.SetItemText(row, 0, value.Machine);
    lstMachineStatus.SetItemText(row, 1, value.Time);
    lstMachineStatus.SetItemText(row, 2, value.State);
    lstMachineStatus.SetItemText(row, 3, value.Status);
    lstMachineStatus.SetImageIndex(row, value.Image);
}

void TfrmPushStatus::ApplyChange(int row, const RowChange& change) {
    if (row < 0 || row >= RowCount())
        return;
    if (change.Size)
        sizes_[static_cast<std::size_t>(row)] = change.Size;
    if (change.SetsTime) {
        SetRow(row, change.State, change.Status, change.Image);
    } else {
        if (change.State)
            lstMachineStatus.SetItemText(row, 2, *change.State);
        if (change.Status)
            lstMachineStatus.SetItemText(row, 3, *change.Status);
        if (change.Image)
            lstMachineStatus.SetImageIndex(row, *change.Image);
    }
}

std::optional<std::int32_t> TfrmPushStatus::RowSize(int row) const {
    if (row < 0 || static_cast<std::size_t>(row) >= sizes_.size())
        return std::nullopt;
    return sizes_[static_cast<std::size_t>(row)];
}

void TfrmPushStatus::CloseWhenComplete() {
    if (!chkCloseWhenComplete.Checked())
        return;
    std::vector<int> images;
    for (int row = 0; row < RowCount(); ++row)
        images.push_back(RowImage(row));
    if (DeploymentComplete(images))
        Close();
}

void TfrmPushStatus::itmAbortClick() {
    // The request names no deployment: the service stops whatever it is transferring.
    if (HWND service = findService_ ? findService_() : FindServiceWindow())
        PostMessageA(service, ZVM_ABORTTRANSFER, 0, 0);
}

void TfrmPushStatus::FormClose(forms::TCloseAction& action) {
    sizes_.assign(sizes_.size(), std::nullopt);
    action = forms::TCloseAction::Free;
}

void TfrmPushStatus::FormResize() {
    RECT client{};
    GetClientRect(Handle(), &client);
    const int width = client.right, height = client.bottom;
    lstMachineStatus.SetBounds(0, 0, width, std::max(0, height - BottomHeight));
    pnlBottom.SetBounds(0, std::max(0, height - BottomHeight), width, BottomHeight);
}

} // namespace zv
