/*
 * Wraps the common-control list view. It holds items with column texts, images, checks and data,
 * shown in four view modes. Without OwnerData the rows are stored in the view; with it the rows
 * live with the owner, and the view asks for them through OnItemText and OnItemImage. The reading
 * methods branch on virtual_ for texts and images. Notify turns the view's notifications into
 * events, answers the virtual list's display and find requests, and finishes label edits. filling_
 * is set while this code inserts or rewrites rows itself, so the item changes it causes fire no
 * selection or check events.
 */
#include "forms/listview_win32.h"

#include <algorithm>
#include <string>
#include <cstdlib>

#include "forms/application_win32.h"

namespace zv::forms {

namespace {

// Texts that look like whole numbers compare as numbers, others without regard to case.
int CompareCells(const std::string& a, const std::string& b) {
    auto na = StrToIntOpt(a);
    auto nb = StrToIntOpt(b);
    // Only when both texts are numbers: "9" against "10" then gives -1, while a mixed pair such as
    // "9" and "x" falls back to comparing text.
    if (na && nb)
        return *na < *nb ? -1 : (*na > *nb ? 1 : 0);
    return lstrcmpiA(a.c_str(), b.c_str());
}

} // namespace

// ---- TListView ----

TListView::TListView(TForm& form, std::string name, const TPlace& place, TViewStyle view, unsigned options)
    : TControl(form, std::move(name)) {
    // LVS_SHAREIMAGELISTS keeps the view from destroying image lists handed to it, so they stay
    // with their TImageList objects.
    DWORD style = WS_VISIBLE | WS_TABSTOP | LVS_SHAREIMAGELISTS | LVS_SHOWSELALWAYS | LVS_AUTOARRANGE;
    if (!(options & MultiSelect))
        style |= LVS_SINGLESEL;
    if (options & EditLabels)
        style |= LVS_EDITLABELS;
    if (options & NoColumnHeader)
        style |= LVS_NOCOLUMNHEADER;
    if (options & HideSelection)
        style &= ~static_cast<DWORD>(LVS_SHOWSELALWAYS);
    if (options & OwnerData)
        style |= LVS_OWNERDATA;
    // Decides whether texts and images come from the callbacks or from the view.
    virtual_ = (options & OwnerData) != 0;
    RECT r = place.Rect();
    HWND parent = ParentWindow(form, place.parent, r);
    Create(WC_LISTVIEWA, "", style, WS_EX_CLIENTEDGE, r, parent);
    DWORD ex = 0;
    if (options & CheckBoxes)
        ex |= LVS_EX_CHECKBOXES;
    if (options & RowSelect)
        ex |= LVS_EX_FULLROWSELECT;
    if (options & GridLines)
        ex |= LVS_EX_GRIDLINES;
    // Extended styles can only be set by message after creation; passing them as the mask changes
    // just these bits.
    if (ex)
        SendMessageA(hwnd_, LVM_SETEXTENDEDLISTVIEWSTYLE, ex, ex);
    // The mode bits are not set above; SetViewStyle puts them in.
    SetViewStyle(view);
}

void TListView::SetViewStyle(TViewStyle view) {
    // Report is also the result for any value the switch does not list.
    DWORD mode = LVS_REPORT;
    switch (view) {
    case TViewStyle::Icon:
        mode = LVS_ICON;
        break;
    case TViewStyle::SmallIcon:
        mode = LVS_SMALLICON;
        break;
    case TViewStyle::List:
        mode = LVS_LIST;
        break;
    case TViewStyle::Report:
        mode = LVS_REPORT;
        break;
    }
    LONG style = GetWindowLongA(hwnd_, GWL_STYLE);
    // Only the LVS_TYPEMASK bits are replaced; the whole window is repainted because the layout
    // changes.
    SetWindowLongA(hwnd_, GWL_STYLE, (style & ~LVS_TYPEMASK) | static_cast<LONG>(mode));
    InvalidateRect(hwnd_, nullptr, TRUE);
}

TViewStyle TListView::ViewStyle() const {
    // Any mode not listed, LVS_REPORT among them, reads as Report.
    switch (GetWindowLongA(hwnd_, GWL_STYLE) & LVS_TYPEMASK) {
    case LVS_ICON:
        return TViewStyle::Icon;
    case LVS_SMALLICON:
        return TViewStyle::SmallIcon;
    case LVS_LIST:
        return TViewStyle::List;
    default:
        return TViewStyle::Report;
    }
}

void TListView::AddColumn(const std::string& caption, int width) {
    LVCOLUMNA column{};
    column.mask = LVCF_TEXT | LVCF_WIDTH | LVCF_SUBITEM;
    column.cx = width;
    column.pszText = const_cast<char*>(caption.c_str());
    // The new column's index is the current column count, so columns are always appended.
    column.iSubItem = ColumnCount();
    SendMessageA(hwnd_, LVM_INSERTCOLUMNA, static_cast<WPARAM>(column.iSubItem), reinterpret_cast<LPARAM>(&column));
}

int TListView::ColumnCount() const {
    HWND header = reinterpret_cast<HWND>(SendMessageA(hwnd_, LVM_GETHEADER, 0, 0));
    // With no header window the count is 0.
    return header ? static_cast<int>(SendMessageA(header, HDM_GETITEMCOUNT, 0, 0)) : 0;
}

void TListView::SetSmallImages(const TImageList* images) {
    // Passing null takes the small image list away.
    SendMessageA(hwnd_, LVM_SETIMAGELIST, LVSIL_SMALL, reinterpret_cast<LPARAM>(images ? images->Handle() : nullptr));
}

void TListView::SetLargeImages(const TImageList* images) {
    SendMessageA(hwnd_, LVM_SETIMAGELIST, LVSIL_NORMAL, reinterpret_cast<LPARAM>(images ? images->Handle() : nullptr));
}

int TListView::AddItem(const std::string& caption, const TStrings& subItems, int imageIndex, LPARAM data) {
    // Appends at index Count(), after the last row.
    return InsertItem(Count(), caption, subItems, imageIndex, data);
}

int TListView::InsertItem(int index, const std::string& caption, const TStrings& subItems, int imageIndex, LPARAM data) {
    LVITEMA item{};
    item.mask = LVIF_TEXT | LVIF_PARAM | LVIF_IMAGE;
    item.iItem = index;
    item.pszText = const_cast<char*>(caption.c_str());
    item.iImage = imageIndex;
    item.lParam = data;
    // Any item-change notification the insertion raises arrives while filling_ is set, and Notify
    // ignores it.
    filling_ = true;
    int at = static_cast<int>(SendMessageA(hwnd_, LVM_INSERTITEMA, 0, reinterpret_cast<LPARAM>(&item)));
    filling_ = false;
    // A negative result means the insertion failed, and the column texts are then skipped; column
    // 0 is the caption, so subItems[i] goes to column i + 1.
    for (size_t i = 0; i < subItems.size() && at >= 0; ++i)
        SetItemText(at, static_cast<int>(i) + 1, subItems[i]);
    return at;
}

void TListView::DeleteItem(int index) { SendMessageA(hwnd_, LVM_DELETEITEM, static_cast<WPARAM>(index), 0); }

void TListView::Clear() { SendMessageA(hwnd_, LVM_DELETEALLITEMS, 0, 0); }

int TListView::Count() const { return static_cast<int>(SendMessageA(hwnd_, LVM_GETITEMCOUNT, 0, 0)); }

std::string TListView::ItemText(int index, int column) const {
    if (virtual_) {
        // The view holds no texts here: a missing callback or an index outside 0..Count()-1 gives
        // empty text.
        if (!OnItemText || index < 0 || index >= Count())
            return {};
        return OnItemText(index, column);
    }
    // The buffer has 1024 places, so a longer stored text comes back cut to 1023 characters.
    std::string text(1024, '\0');
    LVITEMA item{};
    item.iSubItem = column;
    item.pszText = text.data();
    item.cchTextMax = static_cast<int>(text.size());
    LRESULT length =
        SendMessageA(hwnd_, LVM_GETITEMTEXTA, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(&item));
    // The message returns the number of characters copied; a negative answer becomes empty text.
    text.resize(static_cast<size_t>(length < 0 ? 0 : length));
    return text;
}

void TListView::SetItemText(int index, int column, const std::string& text) {
    LVITEMA item{};
    item.iSubItem = column;
    item.pszText = const_cast<char*>(text.c_str());
    SendMessageA(hwnd_, LVM_SETITEMTEXTA, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(&item));
}

TStrings TListView::Row(int index) const {
    TStrings row;
    // At least one column is read, so a view without columns still gives the caption.
    int columns = std::max(1, ColumnCount());
    for (int c = 0; c < columns; ++c)
        row.push_back(ItemText(index, c));
    return row;
}

int TListView::ImageIndex(int index) const {
    if (virtual_)
        return OnItemImage && index >= 0 && index < Count() ? OnItemImage(index) : -1;
    LVITEMA item{};
    item.mask = LVIF_IMAGE;
    item.iItem = index;
    SendMessageA(hwnd_, LVM_GETITEMA, 0, reinterpret_cast<LPARAM>(&item));
    return item.iImage;
}

void TListView::SetImageIndex(int index, int image) {
    LVITEMA item{};
    item.mask = LVIF_IMAGE;
    item.iItem = index;
    item.iImage = image;
    SendMessageA(hwnd_, LVM_SETITEMA, 0, reinterpret_cast<LPARAM>(&item));
}

LPARAM TListView::ItemData(int index) const {
    LVITEMA item{};
    item.mask = LVIF_PARAM;
    item.iItem = index;
    SendMessageA(hwnd_, LVM_GETITEMA, 0, reinterpret_cast<LPARAM>(&item));
    return item.lParam;
}

void TListView::SetItemData(int index, LPARAM data) {
    LVITEMA item{};
    item.mask = LVIF_PARAM;
    item.iItem = index;
    item.lParam = data;
    SendMessageA(hwnd_, LVM_SETITEMA, 0, reinterpret_cast<LPARAM>(&item));
}

int TListView::FindData(LPARAM data) const {
    // Linear search with one message per row; the first match wins and -1 means none.
    for (int i = 0, n = Count(); i < n; ++i) {
        if (ItemData(i) == data)
            return i;
    }
    return -1;
}

int TListView::FindCaption(const std::string& caption) const {
    for (int i = 0, n = Count(); i < n; ++i) {
        if (ItemText(i) == caption)
            return i;
    }
    return -1;
}

void TListView::SetVirtualCount(int count) {
    // A negative count is sent as 0; LVSICF_NOSCROLL keeps the scroll position when the count
    // changes.
    SendMessageA(hwnd_, LVM_SETITEMCOUNT, static_cast<WPARAM>(std::max(count, 0)), LVSICF_NOSCROLL);
}

void TListView::RedrawItems(int first, int last) {
    if (ViewStyle() == TViewStyle::Report) {
        // Only the rows on the page are drawn: the view invalidates the rows it is given one
        // by one.
        const int top = static_cast<int>(SendMessageA(hwnd_, LVM_GETTOPINDEX, 0, 0));
        const int page = static_cast<int>(SendMessageA(hwnd_, LVM_GETCOUNTPERPAGE, 0, 0));
        // Clipped to the visible rows: top 100, page 20 and asked rows 0..5000 become 100..120. A
        // range entirely off the page ends with first > last and draws nothing.
        first = std::max(first, top);
        last = std::min(last, top + page);
    }
    if (first > last)
        return;
    // Past 64 rows one invalidation of the whole window replaces the per-row message; outside
    // Report view rows 0..5000 take this path.
    if (last - first > 64)
        InvalidateRect(hwnd_, nullptr, FALSE);
    else
        SendMessageA(hwnd_, LVM_REDRAWITEMS, static_cast<WPARAM>(first), static_cast<LPARAM>(last));
}

int TListView::FindVirtual(const std::string& text, int start, bool partial, bool wrap) const {
    const int count = Count();
    // No callback or an empty list means nothing can be found.
    if (!OnItemText || count <= 0)
        return -1;
    const auto matches = [&](int i) {
        const std::string caption = OnItemText(i, 0);
        // A partial match compares only the caption's first text.size() characters, ignoring case,
        // so "ab" finds "About".
        if (partial)
            return caption.size() >= text.size() &&
                   CompareStringA(LOCALE_USER_DEFAULT, NORM_IGNORECASE, caption.c_str(), static_cast<int>(text.size()),
                                  text.c_str(), static_cast<int>(text.size())) == CSTR_EQUAL;
        return lstrcmpiA(caption.c_str(), text.c_str()) == 0;
    };
    // The search runs from the clamped start to the end, then, with wrap, from 0 up to the start:
    // with 10 rows and start 7 it looks at 7..9, then 0..6.
    const int from = std::clamp(start, 0, count);
    for (int i = from; i < count; ++i)
        if (matches(i))
            return i;
    if (wrap)
        for (int i = 0; i < from; ++i)
            if (matches(i))
                return i;
    return -1;
}

bool TListView::Selected(int index) const {
    return (SendMessageA(hwnd_, LVM_GETITEMSTATE, static_cast<WPARAM>(index), LVIS_SELECTED) & LVIS_SELECTED) != 0;
}

void TListView::SetSelected(int index, bool selected) {
    LVITEMA item{};
    item.stateMask = LVIS_SELECTED;
    // Index -1 applies the state to every row, which SelectAll and ClearSelection rely on.
    item.state = selected ? LVIS_SELECTED : 0;
    SendMessageA(hwnd_, LVM_SETITEMSTATE, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(&item));
}

int TListView::SelectedIndex() const {
    // Searching from -1 gives the first selected row, or -1 when none is.
    return static_cast<int>(SendMessageA(hwnd_, LVM_GETNEXTITEM, static_cast<WPARAM>(-1), LVNI_SELECTED));
}

std::vector<int> TListView::SelectedIndices() const {
    // The search stops at the last selected row: past it the view would test every row.
    const auto count = static_cast<size_t>(std::max(SelectedCount(), 0));
    std::vector<int> indices;
    indices.reserve(count);
    // Each answer must lie beyond the last one: a list that does not answer (it gives 0 to every
    // message) would otherwise keep this loop, and the window's thread, going for ever.
    for (int i = -1; indices.size() < count;) {
        const int next =
            static_cast<int>(SendMessageA(hwnd_, LVM_GETNEXTITEM, static_cast<WPARAM>(i), LVNI_SELECTED));
        if (next <= i)
            break;
        indices.push_back(next);
        i = next;
    }
    return indices;
}

int TListView::SelectedCount() const { return static_cast<int>(SendMessageA(hwnd_, LVM_GETSELECTEDCOUNT, 0, 0)); }

void TListView::SelectAll() { SetSelected(-1, true); }

void TListView::ClearSelection() { SetSelected(-1, false); }

bool TListView::Checked(int index) const {
    UINT state = static_cast<UINT>(SendMessageA(hwnd_, LVM_GETITEMSTATE, static_cast<WPARAM>(index), LVIS_STATEIMAGEMASK));
    // Bits 12 to 15 hold the state image: 1 unchecked, 2 checked, 0 no box. State 0x2000 shifts to
    // 2, so it is checked.
    return ((state & LVIS_STATEIMAGEMASK) >> 12) == 2;
}

void TListView::SetChecked(int index, bool checked) {
    LVITEMA item{};
    item.stateMask = LVIS_STATEIMAGEMASK;
    // Only the state image bits change, so the selection and focus are untouched.
    item.state = INDEXTOSTATEIMAGEMASK(checked ? 2 : 1);
    SendMessageA(hwnd_, LVM_SETITEMSTATE, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(&item));
}

int TListView::ItemFocused() const {
    return static_cast<int>(SendMessageA(hwnd_, LVM_GETNEXTITEM, static_cast<WPARAM>(-1), LVNI_FOCUSED));
}

void TListView::SetItemFocused(int index) {
    LVITEMA item{};
    item.stateMask = LVIS_FOCUSED;
    item.state = LVIS_FOCUSED;
    SendMessageA(hwnd_, LVM_SETITEMSTATE, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(&item));
}

// FALSE asks for the whole row to be scrolled into view, not just part of it.
void TListView::MakeVisible(int index) { SendMessageA(hwnd_, LVM_ENSUREVISIBLE, static_cast<WPARAM>(index), FALSE); }

std::pair<int, int> TListView::ItemsOnPage() const {
    const int count = Count();
    const TViewStyle view = ViewStyle();
    if (view == TViewStyle::Report) {
        const int top = static_cast<int>(SendMessageA(hwnd_, LVM_GETTOPINDEX, 0, 0));
        const int page = static_cast<int>(SendMessageA(hwnd_, LVM_GETCOUNTPERPAGE, 0, 0));
        // From the top row to one past the fully shown page, cut at the last row: top 10, page 20
        // and 25 rows give 10..24. An empty list gives 0..-1.
        return {std::max(top, 0), std::min(top + page, count - 1)};
    }
    // The icon views lay their rows out in index order, line by line (unless aligned to the left,
    // column by column): a row's place is never above an earlier row's, so the rows on the page
    // are one stretch, found by halving (a few dozen looks at 100,000 rows, each a message to the
    // view). A row reaches less than two grid steps below its place (its top left).
    RECT client{};
    // List view, left-aligned icons or no client rectangle: every row is reported instead.
    if ((view != TViewStyle::Icon && view != TViewStyle::SmallIcon) ||
        (GetWindowLongA(hwnd_, GWL_STYLE) & LVS_ALIGNMASK) == LVS_ALIGNLEFT || !GetClientRect(hwnd_, &client))
        return {0, count - 1};
    // HIWORD is the vertical grid step; wParam asks for the small-icon spacing in SmallIcon view.
    const DWORD spacing = static_cast<DWORD>(SendMessageA(hwnd_, LVM_GETITEMSPACING, view == TViewStyle::SmallIcon, 0));
    // A vertical step of 75 gives a reach of 150, and a step of 40 is raised to 64, giving 128.
    const LONG reach = 2 * std::max<LONG>(HIWORD(spacing), 64);
    // Becomes false at the first failed position query; the searches then stop and every row is
    // reported.
    bool known = true;
    const auto placeOf = [&](int index) {
        POINT place{};
        known = known && SendMessageA(hwnd_, LVM_GETITEMPOSITION, static_cast<WPARAM>(index),
                                      reinterpret_cast<LPARAM>(&place)) != 0;
        return place.y;
    };
    // The first row that reaches into the page, then the first whose place lies below it.
    const auto firstWhere = [&](int from, auto&& holds) {
        // Halves the range from..count to find the first index for which holds is true, or count
        // if none; this needs holds to turn true once and stay so, which the layout order gives.
        int below = from, above = count;
        while (known && below < above) {
            const int middle = below + (above - below) / 2;
            if (holds(placeOf(middle)))
                above = middle;
            else
                below = middle + 1;
        }
        return below;
    };
    // A row placed above the page still counts while its reach crosses the top: with top 0 and
    // reach 128, a row at y = -100 reaches 28, so it counts.
    const int first = firstWhere(0, [&](LONG y) { return y + reach > client.top; });
    // Searched from first on; every row before past is placed above the bottom edge.
    const int past = firstWhere(first, [&](LONG y) { return y >= client.bottom; });
    return known ? std::pair<int, int>{first, past - 1} : std::pair<int, int>{0, count - 1};
}

void TListView::EditLabel(int index) {
    ::SetFocus(hwnd_);
    SendMessageA(hwnd_, LVM_EDITLABELA, static_cast<WPARAM>(index), 0);
}

void TListView::SortByColumn(int column, bool ascending) {
    // Remembered so that a second click on the same column reverses the order.
    sortColumn_ = column;
    sortAscending_ = ascending;
    // Each row's key is read once, so the comparison works on the copies instead of asking the
    // view every time.
    std::vector<std::string> keys;
    for (int i = 0, n = Count(); i < n; ++i)
        keys.push_back(ItemText(i, column));
    Sort([&](int a, int b) {
        int c = CompareCells(keys[static_cast<size_t>(a)], keys[static_cast<size_t>(b)]);
        // Negating the result turns the order around for a descending sort.
        return ascending ? c : -c;
    });
}

void TListView::Sort(const std::function<int(int a, int b)>& compare) {
    // Read every row, order them, write them back in place: selection, checks, images and
    // data travel with their rows.
    struct RowState {
        TStrings texts;
        int image;
        UINT state;
        LPARAM data;
    };
    const int count = Count();
    std::vector<RowState> rows;
    rows.reserve(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i) {
        // Selected, focused and check image are the state bits that move with the row.
        UINT state = static_cast<UINT>(SendMessageA(hwnd_, LVM_GETITEMSTATE, static_cast<WPARAM>(i),
                                                    LVIS_SELECTED | LVIS_FOCUSED | LVIS_STATEIMAGEMASK));
        rows.push_back({Row(i), ImageIndex(i), state, ItemData(i)});
    }
    std::vector<int> order(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i)
        order[static_cast<size_t>(i)] = i;
    // stable_sort keeps rows with equal keys in their old order; compare receives old row indices.
    std::stable_sort(order.begin(), order.end(), [&](int a, int b) { return compare(a, b) < 0; });
    filling_ = true;
    // Redrawing stops while every row is rewritten, and filling_ keeps the rewrites from firing
    // selection or check events.
    SendMessageA(hwnd_, WM_SETREDRAW, FALSE, 0);
    for (int i = 0; i < count; ++i) {
        const RowState& row = rows[static_cast<size_t>(order[static_cast<size_t>(i)])];
        for (size_t c = 0; c < row.texts.size(); ++c)
            SetItemText(i, static_cast<int>(c), row.texts[c]);
        LVITEMA item{};
        item.mask = LVIF_IMAGE | LVIF_PARAM | LVIF_STATE;
        item.iItem = i;
        item.iImage = row.image;
        item.lParam = row.data;
        item.stateMask = LVIS_SELECTED | LVIS_FOCUSED | LVIS_STATEIMAGEMASK;
        // Only the bits named in stateMask are written back, so other state is left as it was at
        // position i.
        item.state = row.state;
        SendMessageA(hwnd_, LVM_SETITEMA, 0, reinterpret_cast<LPARAM>(&item));
    }
    SendMessageA(hwnd_, WM_SETREDRAW, TRUE, 0);
    filling_ = false;
    // One repaint after redrawing is on again shows the new order.
    InvalidateRect(hwnd_, nullptr, TRUE);
}

bool TListView::Notify(NMHDR* header, LRESULT& result) {
    switch (header->code) {
    case NM_CLICK:
        Fire(OnClick);
        return true;
    case NM_DBLCLK:
        Fire(OnDblClick);
        return true;
    case NM_RCLICK:
        Fire(OnRightClick);
        return true;
    case LVN_COLUMNCLICK: {
        int column = reinterpret_cast<NMLISTVIEW*>(header)->iSubItem;
        // OnColumnClick runs before any sort.
        if (OnColumnClick)
            Application().Guard([&] { OnColumnClick(column); });
        if (SortOnColumnClick)
            SortByColumn(column, column == sortColumn_ ? !sortAscending_ : true);
        return true;
    }
    case LVN_ITEMCHANGED: {
        auto* change = reinterpret_cast<NMLISTVIEW*>(header);
        // Only state changes are handled, and none while this code rewrites rows.
        if (filling_ || !(change->uChanged & LVIF_STATE))
            return true;
        if ((change->uNewState ^ change->uOldState) & LVIS_SELECTED)
            Fire(OnSelectItem);
        UINT oldImage = (change->uOldState & LVIS_STATEIMAGEMASK) >> 12;
        UINT newImage = (change->uNewState & LVIS_STATEIMAGEMASK) >> 12;
        // Both images must be nonzero, so a row that gets its first check box fires nothing; image
        // 2 means checked.
        if (oldImage != 0 && newImage != 0 && oldImage != newImage && OnCheck && change->iItem >= 0)
            Application().Guard([&] { OnCheck(change->iItem, newImage == 2); });
        return true;
    }
    case LVN_ODSTATECHANGED: {
        // A virtual list reports selection changes over a range of rows this way instead of row by
        // row.
        const auto* change = reinterpret_cast<NMLVODSTATECHANGE*>(header);
        if (!filling_ && ((change->uNewState ^ change->uOldState) & LVIS_SELECTED))
            Fire(OnSelectItem);
        return true;
    }
    case LVN_GETDISPINFOA:
    case LVN_GETDISPINFOW: {
        if (!virtual_)
            return false;
        // The two forms share their layout but for the text's characters.
        auto& item = reinterpret_cast<NMLVDISPINFOA*>(header)->item;
        // A row index out of range gets empty text and no image.
        const bool valid = item.iItem >= 0 && item.iItem < Count();
        if ((item.mask & LVIF_TEXT) && item.pszText && item.cchTextMax > 0) {
            const std::string text = valid && OnItemText ? OnItemText(item.iItem, item.iSubItem) : std::string();
            if (header->code == LVN_GETDISPINFOA) {
                // lstrcpynA cuts the text to cchTextMax places, the null included.
                lstrcpynA(item.pszText, text.c_str(), item.cchTextMax);
            } else {
                // Converted whole, then cut to the list's buffer (its last place for the end).
                std::wstring converted(text.size(), L'\0');
                const int n = text.empty() ? 0
                                           : MultiByteToWideChar(CP_ACP, 0, text.c_str(), static_cast<int>(text.size()),
                                                                 converted.data(), static_cast<int>(converted.size()));
                converted.resize(static_cast<size_t>(std::max(n, 0)));
                // The last place of the list's buffer is kept for the null; cchTextMax > 0 was
                // checked above.
                const size_t fits = std::min(converted.size(), static_cast<size_t>(item.cchTextMax - 1));
                auto* wide = reinterpret_cast<wchar_t*>(item.pszText);
                std::copy_n(converted.begin(), fits, wide);
                wide[fits] = L'\0';
            }
        }
        if (item.mask & LVIF_IMAGE)
            item.iImage = valid && OnItemImage ? OnItemImage(item.iItem) : -1;
        return true;
    }
    case LVN_ODFINDITEMA:
    case LVN_ODFINDITEMW: {
        if (!virtual_)
            return false;
        // Typing in the list finds the next row whose caption begins with what was typed.
        auto* find = reinterpret_cast<NMLVFINDITEMA*>(header);
        const UINT flags = find->lvfi.flags;
        std::string text;
        // Searches that are not by text, or that have no text, answer -1: not found.
        if (!(flags & (LVFI_STRING | LVFI_PARTIAL)) || !find->lvfi.psz) {
            result = -1;
            return true;
        }
        if (header->code == LVN_ODFINDITEMA) {
            text = find->lvfi.psz;
        } else {
            const auto* wide = reinterpret_cast<const wchar_t*>(find->lvfi.psz);
            // The first call only measures; n counts the null, which the resize drops. A failed
            // conversion (n = 0) leaves empty text.
            const int n = WideCharToMultiByte(CP_ACP, 0, wide, -1, nullptr, 0, nullptr, nullptr);
            text.assign(static_cast<size_t>(std::max(n, 1)), '\0');
            WideCharToMultiByte(CP_ACP, 0, wide, -1, text.data(), n, nullptr, nullptr);
            text.resize(static_cast<size_t>(std::max(n - 1, 0)));
        }
        result = FindVirtual(text, find->iStart, (flags & LVFI_PARTIAL) != 0, (flags & LVFI_WRAP) != 0);
        return true;
    }
    case LVN_BEGINLABELEDITA:
        // FALSE lets the edit begin.
        result = FALSE;
        return true;
    case LVN_ENDLABELEDITA: {
        auto* info = reinterpret_cast<NMLVDISPINFOA*>(header);
        // The view gives no text when the edit was cancelled.
        if (!info->item.pszText) {
            result = FALSE; // edit cancelled
            return true;
        }
        std::string text = info->item.pszText;
        bool accept = true;
        if (OnEdited)
            Application().Guard([&] { OnEdited(info->item.iItem, text, accept); });
        if (virtual_) {
            // The owner has taken the accepted name into its rows; the view holds no text.
            RedrawItems(info->item.iItem, info->item.iItem);
            // FALSE: the view stores no text of its own.
            result = FALSE;
        } else if (accept && text != info->item.pszText) {
            SetItemText(info->item.iItem, 0, text);
            // The handler changed the name, so it is written here, and FALSE stops the view from
            // putting the typed text over it.
            result = FALSE; // our text already stands
        } else {
            // TRUE lets the view keep the typed text; FALSE rejects it.
            result = accept ? TRUE : FALSE;
        }
        return true;
    }
    case LVN_KEYDOWN: {
        WORD key = reinterpret_cast<NMLVKEYDOWN*>(header)->wVKey;
        if (OnKeyDown)
            Application().Guard([&] { OnKeyDown(key); });
        return true;
    }
    default:
        // false tells the caller that this view did not handle the notification.
        return false;
    }
}

} // namespace zv::forms
