#include "settings/virtualrows.h"

#include <algorithm>
#include <cstdint>
#include <utility>

namespace zv {

VirtualTaskRows::VirtualTaskRows(VirtualListView& view, std::function<SortOrder()> order,
                                 std::function<int(const std::string&, const std::string&)> compare,
                                 std::function<std::string(const std::string&)> key)
    : view_(view), order_(std::move(order)), compare_(std::move(compare)), key_(std::move(key)) {}

const std::string& VirtualTaskRows::Text(int index, int column) const {
    static const std::string none;
    if (index < 0 || static_cast<size_t>(index) >= rows_.size() || column < 0 || column > 5)
        return none;
    return rows_[static_cast<size_t>(index)].cells[static_cast<size_t>(column)];
}

int VirtualTaskRows::Image(int index) const {
    return index >= 0 && static_cast<size_t>(index) < rows_.size() ? rows_[static_cast<size_t>(index)].image : -1;
}

void VirtualTaskRows::Touch(size_t first, size_t last) {
    dirtyFirst_ = std::min(dirtyFirst_, first);
    dirtyLast_ = std::max(dirtyLast_, last);
}

void VirtualTaskRows::SetCell(size_t index, size_t column, const std::string& text) {
    Row& row = rows_.at(index);
    if (row.cells[column] == text)
        return;
    Batched([&] {
        row.cells[column] = text;
        Touch(index, index);
        if (static_cast<int>(column) == sorted_.Column && !row.unsorted) {
            row.unsorted = true;
            ++unsorted_;
        }
    });
}

void VirtualTaskRows::SetCaption(int index, const std::string& caption) { SetCell(static_cast<size_t>(index), 0, caption); }

void VirtualTaskRows::SetSubItems(int index, const std::array<std::string, 5>& texts) {
    for (size_t c = 0; c < texts.size(); ++c)
        SetCell(static_cast<size_t>(index), c + 1, texts[c]);
}

void VirtualTaskRows::SetImage(int index, int image) {
    Row& row = rows_.at(static_cast<size_t>(index));
    if (row.image == image)
        return;
    Batched([&] {
        row.image = image;
        Touch(static_cast<size_t>(index), static_cast<size_t>(index));
    });
}

int VirtualTaskRows::Append(const std::string& caption) {
    Batched([&] {
        Row row;
        row.cells = {caption, NotApplicable, NotApplicable, NotApplicable, NotApplicable, NotApplicable};
        row.unsorted = true;
        ++unsorted_;
        rows_.push_back(std::move(row));
        Touch(rows_.size() - 1, rows_.size() - 1);
    });
    return Count() - 1;
}

void VirtualTaskRows::Delete(int index) {
    const auto at = static_cast<size_t>(index);
    if (at >= rows_.size())
        return;
    Batched([&] {
        if (rows_[at].unsorted)
            --unsorted_;
        rows_.erase(rows_.begin() + index);
        // Every later row moves up one place.
        Touch(at, rows_.size());
    });
}

void VirtualTaskRows::DeleteRows(const std::vector<int>& indices) {
    if (indices.empty())
        return;
    Batched([&] {
        std::vector<char> gone(rows_.size(), 0);
        size_t first = rows_.size();
        for (int i : indices) {
            if (i >= 0 && static_cast<size_t>(i) < rows_.size()) {
                gone[static_cast<size_t>(i)] = 1;
                first = std::min(first, static_cast<size_t>(i));
            }
        }
        size_t kept = 0;
        for (size_t i = 0; i < rows_.size(); ++i) {
            if (gone[i]) {
                if (rows_[i].unsorted)
                    --unsorted_;
                continue;
            }
            if (kept != i)
                rows_[kept] = std::move(rows_[i]);
            ++kept;
        }
        rows_.resize(kept);
        if (first < gone.size())
            Touch(first, gone.size() - 1);
    });
}

void VirtualTaskRows::Clear() {
    Batched([&] {
        if (!rows_.empty())
            Touch(0, rows_.size() - 1);
        rows_.clear();
        unsorted_ = 0;
    });
}

bool VirtualTaskRows::Selected(int index) const {
    if (index < 0 || static_cast<size_t>(index) >= rows_.size())
        return false;
    if (batch_ > 0)
        return rows_[static_cast<size_t>(index)].selected;
    const std::vector<int> selected = view_.SelectedIndices();
    return std::find(selected.begin(), selected.end(), index) != selected.end();
}

void VirtualTaskRows::SetSelected(int index, bool selected) {
    if (index < 0 || static_cast<size_t>(index) >= rows_.size())
        return;
    Batched([&] { rows_[static_cast<size_t>(index)].selected = selected; });
}

std::vector<int> VirtualTaskRows::SelectedIndices() const {
    if (batch_ == 0) {
        std::vector<int> selected = view_.SelectedIndices();
        selected.erase(std::remove_if(selected.begin(), selected.end(), [&](int i) { return i >= Count(); }),
                       selected.end());
        return selected;
    }
    std::vector<int> out;
    for (size_t i = 0; i < rows_.size(); ++i)
        if (rows_[i].selected)
            out.push_back(static_cast<int>(i));
    return out;
}

void VirtualTaskRows::ClearSelection() {
    Batched([&] {
        for (Row& row : rows_)
            row.selected = false;
    });
}

int VirtualTaskRows::Focused() const {
    if (batch_ == 0) {
        const int focused = view_.Focused();
        return focused < Count() ? focused : -1;
    }
    for (size_t i = 0; i < rows_.size(); ++i)
        if (rows_[i].focused)
            return static_cast<int>(i);
    return -1;
}

void VirtualTaskRows::SetFocused(int index) {
    if (index < 0 || static_cast<size_t>(index) >= rows_.size())
        return;
    Batched([&] {
        for (size_t i = 0; i < rows_.size(); ++i)
            rows_[i].focused = static_cast<int>(i) == index;
    });
}

void VirtualTaskRows::FullSort(size_t column, bool descending) {
    const auto inOrder = [&](const Row& a, const Row& b) {
        const int c = compare_(a.cells[column], b.cells[column]);
        return descending ? c >= 0 : c <= 0;
    };
    bool sorted = true;
    for (size_t i = 1; sorted && i < rows_.size(); ++i)
        sorted = inOrder(rows_[i - 1], rows_[i]);
    if (sorted)
        return;
    // The locale's sort keys order the texts as its comparison does, each made once.
    std::vector<std::pair<std::string, size_t>> keys(rows_.size());
    for (size_t i = 0; i < rows_.size(); ++i)
        keys[i] = {key_(rows_[i].cells[column]), i};
    std::stable_sort(keys.begin(), keys.end(), [descending](const auto& a, const auto& b) {
        return descending ? a.first > b.first : a.first < b.first;
    });
    std::vector<Row> ordered;
    ordered.reserve(rows_.size());
    for (const auto& k : keys)
        ordered.push_back(std::move(rows_[k.second]));
    rows_ = std::move(ordered);
    Touch(0, rows_.size() - 1);
}

void VirtualTaskRows::Sort() {
    const SortOrder order = order_ ? order_() : SortOrder{};
    if (order.Column < 0 || order.Column > 5)
        return;
    if (order.Column == sorted_.Column && order.Descending == sorted_.Descending && unsorted_ == 0)
        return; // nothing moved since the rows were last put in this order
    Batched([&] {
        const auto column = static_cast<size_t>(order.Column);
        const bool descending = order.Descending;
        const bool sameOrder = order.Column == sorted_.Column && order.Descending == sorted_.Descending;
        if (sameOrder && unsorted_ <= rows_.size() / 16) {
            // A few rows changed: they are taken out and put back in their places, the others
            // stay where they are.
            std::vector<Row> moved, kept;
            kept.reserve(rows_.size());
            size_t first = rows_.size(), last = 0;
            for (size_t i = 0; i < rows_.size(); ++i) {
                if (rows_[i].unsorted) {
                    first = std::min(first, i);
                    last = i;
                    moved.push_back(std::move(rows_[i]));
                } else {
                    kept.push_back(std::move(rows_[i]));
                }
            }
            for (Row& row : moved) {
                const auto at = std::upper_bound(kept.begin(), kept.end(), row, [&](const Row& a, const Row& b) {
                    const int c = compare_(a.cells[column], b.cells[column]);
                    return descending ? c > 0 : c < 0;
                });
                const auto index = static_cast<size_t>(at - kept.begin());
                first = std::min(first, index);
                kept.insert(at, std::move(row));
            }
            rows_ = std::move(kept);
            // Every row between the first place left or taken and the last one may have moved.
            for (size_t i = 0; i < rows_.size(); ++i)
                if (rows_[i].unsorted)
                    last = std::max(last, i);
            if (first < rows_.size())
                Touch(first, std::max(first, last));
        } else {
            FullSort(column, descending);
        }
        for (Row& row : rows_)
            row.unsorted = false;
        unsorted_ = 0;
        sorted_ = order;
    });
}

void VirtualTaskRows::CaptionEdited(int index, const std::string& caption) {
    if (index >= 0 && static_cast<size_t>(index) < rows_.size())
        SetCaption(index, caption);
}

void VirtualTaskRows::BeginUpdate() {
    if (batch_++ > 0)
        return;
    // The view's selection and focus, as flags that travel with the rows.
    for (Row& row : rows_)
        row.selected = row.focused = false;
    for (int i : view_.SelectedIndices())
        if (i >= 0 && static_cast<size_t>(i) < rows_.size())
            rows_[static_cast<size_t>(i)].selected = true;
    const int focused = view_.Focused();
    if (focused >= 0 && static_cast<size_t>(focused) < rows_.size())
        rows_[static_cast<size_t>(focused)].focused = true;
    dirtyFirst_ = SIZE_MAX;
    dirtyLast_ = 0;
}

void VirtualTaskRows::EndUpdate() {
    if (batch_ == 0 || --batch_ > 0)
        return;
    const int count = Count();
    if (view_.Count() != count) {
        view_.SetCount(count);
        ++ViewWrites;
    } else if (dirtyFirst_ <= dirtyLast_ && dirtyFirst_ < rows_.size()) {
        view_.Redraw(static_cast<int>(dirtyFirst_), static_cast<int>(std::min(dirtyLast_, rows_.size() - 1)));
        ++ViewWrites;
    }
    dirtyFirst_ = SIZE_MAX;
    dirtyLast_ = 0;

    std::vector<char> shown(rows_.size(), 0);
    for (int i : view_.SelectedIndices()) {
        if (i < 0 || i >= count)
            continue;
        if (rows_[static_cast<size_t>(i)].selected) {
            shown[static_cast<size_t>(i)] = 1;
        } else {
            view_.SetSelected(i, false);
            ++ViewWrites;
        }
    }
    int focused = -1;
    for (size_t i = 0; i < rows_.size(); ++i) {
        if (rows_[i].selected && !shown[i]) {
            view_.SetSelected(static_cast<int>(i), true);
            ++ViewWrites;
        }
        if (rows_[i].focused)
            focused = static_cast<int>(i);
    }
    if (focused >= 0 && view_.Focused() != focused) {
        view_.SetFocused(focused);
        ++ViewWrites;
    }
}

} // namespace zv
