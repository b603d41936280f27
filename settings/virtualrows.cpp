/*
 * Holds the task rows beside a vector of one-byte marks, and runs every change through Batched so
 * that BeginUpdate and EndUpdate bracket it; nested batches only count. BeginUpdate copies the
 * view's selection and focus into the marks. Changes record the rows to redraw through Touch. The
 * outermost EndUpdate sets the view's count or redraws, then writes only the selection and focus
 * that differ. Sort either merges the few rows marked unsorted into the others or sorts all of
 * them by locale keys, and Reorder moves rows and marks together so the selection follows its row.
 */
#include "settings/virtualrows.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <utility>

namespace zv {

VirtualTaskRows::VirtualTaskRows(VirtualListView& view, std::function<SortOrder()> order,
                                 std::function<int(const std::string&, const std::string&)> compare,
                                 std::function<std::string(const std::string&)> key)
    : view_(view), order_(std::move(order)), compare_(std::move(compare)), key_(std::move(key)) {}

const std::string& VirtualTaskRows::Text(int index, int column) const {
    // A static empty string, so that a query outside the rows or the six cells still returns a
    // valid reference.
    static const std::string none;
    if (index < 0 || static_cast<size_t>(index) >= rows_.size() || column < 0 || column > 5)
        return none;
    return rows_[static_cast<size_t>(index)].cells[static_cast<size_t>(column)];
}

int VirtualTaskRows::Image(int index) const {
    // -1 outside the rows, the same value a new row's image starts at.
    return index >= 0 && static_cast<size_t>(index) < rows_.size() ? rows_[static_cast<size_t>(index)].image : -1;
}

namespace {
// Rows redrawn each alone in a batch, at most; beyond it the stretch from the first to the last.
// The view draws only those on its page: a thousand runs starting at once redraw the few rows
// shown among them, not the page.
constexpr size_t MostRowsRedrawnAlone = 1024;
} // namespace

// A single row is listed alone until 1024 are listed; a range, or any row past that limit, widens
// the one stretch instead. Example: with 1024 rows already listed, touching row 7 makes the
// stretch cover at least row 7.
void VirtualTaskRows::Touch(size_t first, size_t last) {
    if (first == last && dirtyRows_.size() < MostRowsRedrawnAlone) {
        dirtyRows_.push_back(first);
        return;
    }
    dirtyFirst_ = std::min(dirtyFirst_, first);
    dirtyLast_ = std::max(dirtyLast_, last);
}

// No bounds check: index must be below marks_.size().
void VirtualTaskRows::SetMark(size_t index, Mark mark, bool on) {
    if (on)
        marks_[index] = static_cast<unsigned char>(marks_[index] | mark);
    else
        marks_[index] = static_cast<unsigned char>(marks_[index] & ~mark);
}

void VirtualTaskRows::SetCell(size_t index, size_t column, const std::string& text) {
    // at throws for a row outside the list; the column is not checked and must be below 6.
    Row& row = rows_.at(index);
    // An unchanged text returns before any batch opens, so nothing reaches the view.
    if (row.cells[column] == text)
        return;
    Batched([&] {
        row.cells[column] = text;
        Touch(index, index);
        // Only a change to the column the rows were last sorted by can put the row out of place;
        // the mark test keeps unsorted_ counting each row once. Before any sort sorted_.Column is
        // -2, which matches no column.
        if (static_cast<int>(column) == sorted_.Column && !(marks_[index] & UnsortedMark)) {
            SetMark(index, UnsortedMark, true);
            ++unsorted_;
        }
    });
}

void VirtualTaskRows::SetCaption(int index, const std::string& caption) { SetCell(static_cast<size_t>(index), 0, caption); }

void VirtualTaskRows::SetSubItems(int index, const std::array<std::string, 5>& texts) {
    // Sub-item c lives in cell c + 1; each SetCell opens its own batch unless the caller already
    // holds one.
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
        // Only the caption is known; the five sub-item cells start as NotApplicable.
        row.cells = {caption, NotApplicable, NotApplicable, NotApplicable, NotApplicable, NotApplicable};
        rows_.push_back(std::move(row));
        // A new row is marked unsorted so that the next Sort places it.
        marks_.push_back(UnsortedMark);
        ++unsorted_;
        Touch(rows_.size() - 1, rows_.size() - 1);
    });
    // The batch has closed by now, so Count() - 1 is the new row's index.
    return Count() - 1;
}

void VirtualTaskRows::Delete(int index) {
    // A negative index becomes a huge size_t and fails the check below.
    const auto at = static_cast<size_t>(index);
    if (at >= rows_.size())
        return;
    Batched([&] {
        if (marks_[at] & UnsortedMark)
            --unsorted_;
        // After the erase, rows_.size() is the old last index, so the stretch reaches the old end;
        // because the count changed, EndUpdate sets the count rather than redrawing.
        rows_.erase(rows_.begin() + index);
        marks_.erase(marks_.begin() + index);
        // Every later row moves up one place.
        Touch(at, rows_.size());
    });
}

void VirtualTaskRows::DeleteRows(const std::vector<int>& indices) {
    if (indices.empty())
        return;
    Batched([&] {
        // Flags the valid indices first, so duplicate and out-of-range entries are ignored, then
        // compacts in one pass that keeps the remaining rows in order. Example: five rows and
        // indices {3, 1, 1} flag rows 1 and 3, move rows 2 and 4 up to places 1 and 2, and touch
        // rows 1 through 4.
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
                if (marks_[i] & UnsortedMark)
                    --unsorted_;
                continue;
            }
            if (kept != i) {
                rows_[kept] = std::move(rows_[i]);
                marks_[kept] = marks_[i];
            }
            ++kept;
        }
        rows_.resize(kept);
        marks_.resize(kept);
        // first stays at the old count when no index was valid, and then nothing is touched.
        if (first < gone.size())
            Touch(first, gone.size() - 1);
    });
}

void VirtualTaskRows::Clear() {
    Batched([&] {
        // Touched before clearing, while the old count is still known.
        if (!rows_.empty())
            Touch(0, rows_.size() - 1);
        rows_.clear();
        marks_.clear();
        unsorted_ = 0;
    });
}

bool VirtualTaskRows::Selected(int index) const {
    if (index < 0 || static_cast<size_t>(index) >= rows_.size())
        return false;
    // Inside a batch the marks hold selection changes the view has not yet received, so they
    // answer instead of the view.
    if (batch_ > 0)
        return (marks_[static_cast<size_t>(index)] & SelectedMark) != 0;
    const std::vector<int> selected = view_.SelectedIndices();
    return std::find(selected.begin(), selected.end(), index) != selected.end();
}

void VirtualTaskRows::SetSelected(int index, bool selected) {
    if (index < 0 || static_cast<size_t>(index) >= rows_.size())
        return;
    Batched([&] { SetMark(static_cast<size_t>(index), SelectedMark, selected); });
}

std::vector<int> VirtualTaskRows::SelectedIndices() const {
    if (batch_ == 0) {
        std::vector<int> selected = view_.SelectedIndices();
        // Indices the view reports at or past this list's count are dropped.
        selected.erase(std::remove_if(selected.begin(), selected.end(), [&](int i) { return i >= Count(); }),
                       selected.end());
        return selected;
    }
    std::vector<int> out;
    for (size_t i = 0; i < marks_.size(); ++i)
        if (marks_[i] & SelectedMark)
            out.push_back(static_cast<int>(i));
    return out;
}

void VirtualTaskRows::ClearSelection() {
    Batched([&] {
        for (unsigned char& mark : marks_)
            mark = static_cast<unsigned char>(mark & ~SelectedMark);
    });
}

int VirtualTaskRows::Focused() const {
    if (batch_ == 0) {
        const int focused = view_.Focused();
        return focused < Count() ? focused : -1;
    }
    // Inside a batch, the first row carrying the focus mark answers.
    for (size_t i = 0; i < marks_.size(); ++i)
        if (marks_[i] & FocusedMark)
            return static_cast<int>(i);
    return -1;
}

void VirtualTaskRows::SetFocused(int index) {
    if (index < 0 || static_cast<size_t>(index) >= rows_.size())
        return;
    Batched([&] {
        // Every other row loses the focus mark, so at most one row holds it.
        for (size_t i = 0; i < marks_.size(); ++i)
            SetMark(i, FocusedMark, static_cast<int>(i) == index);
    });
}

// from must name each row once and be as long as rows_. Example: from {0, 2, 1, 3} trims to places
// 1 and 2, moves rows 2 and 1 there through temporary vectors, and touches rows 1 through 2.
void VirtualTaskRows::Reorder(const std::vector<size_t>& from) {
    // Only the stretch between the first and the last row that moved is rewritten.
    size_t first = 0, last = from.size();
    while (first < last && from[first] == first)
        ++first;
    while (last > first && from[last - 1] == last - 1)
        --last;
    if (first == last)
        return;
    std::vector<Row> rows;
    std::vector<unsigned char> marks;
    rows.reserve(last - first);
    marks.reserve(last - first);
    for (size_t i = first; i < last; ++i) {
        rows.push_back(std::move(rows_[from[i]]));
        marks.push_back(marks_[from[i]]);
    }
    // The whole stretch is read into the temporaries before any of it is written back, so no row
    // is overwritten before it is read.
    std::move(rows.begin(), rows.end(), rows_.begin() + static_cast<std::ptrdiff_t>(first));
    std::copy(marks.begin(), marks.end(), marks_.begin() + static_cast<std::ptrdiff_t>(first));
    Touch(first, last - 1);
    ++Reorders;
}

void VirtualTaskRows::FullSort(size_t column, bool descending) {
    // Ties count as in order, so a list already sorted by this column costs one pass of compare_
    // and builds no keys.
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
    // stable_sort keeps rows of equal keys in their current order; descending only flips the key
    // comparison.
    std::stable_sort(keys.begin(), keys.end(), [descending](const auto& a, const auto& b) {
        return descending ? a.first > b.first : a.first < b.first;
    });
    std::vector<size_t> from;
    from.reserve(keys.size());
    for (const auto& k : keys)
        from.push_back(k.second);
    Reorder(from);
}

void VirtualTaskRows::Sort() {
    // With no order_, the default Column of -1 leaves the rows as they are.
    const SortOrder order = order_ ? order_() : SortOrder{};
    if (order.Column < 0 || order.Column > 5)
        return;
    if (order.Column == sorted_.Column && order.Descending == sorted_.Descending && unsorted_ == 0)
        return; // nothing moved since the rows were last put in this order
    Batched([&] {
        const auto column = static_cast<size_t>(order.Column);
        const bool descending = order.Descending;
        const bool sameOrder = order.Column == sorted_.Column && order.Descending == sorted_.Descending;
        // The merge path needs the same order as last time and at most a sixteenth of the rows
        // changed: at 100,000 rows, up to 6,250.
        if (sameOrder && unsorted_ <= rows_.size() / 16) {
            // A few rows changed; the others are still in order among themselves.
            const auto before = [&](size_t a, size_t b) {
                const int c = compare_(rows_[a].cells[column], rows_[b].cells[column]);
                return descending ? c > 0 : c < 0;
            };
            std::vector<size_t> moved, kept;
            kept.reserve(rows_.size());
            for (size_t i = 0; i < marks_.size(); ++i)
                (marks_[i] & UnsortedMark ? moved : kept).push_back(i);
            // Each changed row in order with the rows beside it: so are all, and none moves (a
            // run start changes a cell of a few rows, mostly leaving their places as they were).
            const bool inPlace = std::all_of(moved.begin(), moved.end(), [&](size_t i) {
                // Each changed row is checked only against its two neighbours.
                return (i == 0 || !before(i, i - 1)) && (i + 1 == rows_.size() || !before(i + 1, i));
            });
            if (!inPlace) {
                // The changed rows are taken out and put back in their places among the others,
                // after the rows of an equal text.
                std::stable_sort(moved.begin(), moved.end(), before);
                std::vector<size_t> from;
                from.reserve(rows_.size());
                auto next = kept.begin();
                for (size_t m : moved) {
                    const auto at = std::upper_bound(next, kept.end(), m, before);
                    from.insert(from.end(), next, at);
                    from.push_back(m);
                    next = at;
                }
                from.insert(from.end(), next, kept.end());
                Reorder(from);
            }
        } else {
            FullSort(column, descending);
        }
        // Both paths leave the rows in order, so the marks are cleared and sorted_ recorded; an
        // unchanged next Sort then returns at its early check.
        for (unsigned char& mark : marks_)
            mark = static_cast<unsigned char>(mark & ~UnsortedMark);
        unsorted_ = 0;
        sorted_ = order;
    });
}

void VirtualTaskRows::CaptionEdited(int index, const std::string& caption) {
    // An index outside the rows is ignored; when the rows are sorted by caption, the edit marks
    // the row unsorted.
    if (index >= 0 && static_cast<size_t>(index) < rows_.size())
        SetCaption(index, caption);
}

void VirtualTaskRows::BeginUpdate() {
    // Only the outermost call captures state; nested calls just count.
    if (batch_++ > 0)
        return;
    // The view's selection and focus, as marks that travel with the rows.
    for (unsigned char& mark : marks_)
        mark = static_cast<unsigned char>(mark & UnsortedMark);
    for (int i : view_.SelectedIndices())
        if (i >= 0 && static_cast<size_t>(i) < rows_.size())
            SetMark(static_cast<size_t>(i), SelectedMark, true);
    const int focused = view_.Focused();
    if (focused >= 0 && static_cast<size_t>(focused) < rows_.size())
        SetMark(static_cast<size_t>(focused), FocusedMark, true);
    // An empty stretch: dirtyFirst_ above dirtyLast_.
    dirtyFirst_ = SIZE_MAX;
    dirtyLast_ = 0;
    dirtyRows_.clear();
}

void VirtualTaskRows::Redraw() {
    // Moved rows, as one stretch; then each run of rows changed in place outside it.
    const size_t end = rows_.size();
    // The stretch is clamped to the rows that remain.
    const bool stretch = dirtyFirst_ <= dirtyLast_ && dirtyFirst_ < end;
    const size_t last = stretch ? std::min(dirtyLast_, end - 1) : 0;
    if (stretch) {
        view_.Redraw(static_cast<int>(dirtyFirst_), static_cast<int>(last));
        ++ViewWrites;
    }
    std::sort(dirtyRows_.begin(), dirtyRows_.end());
    // Rows inside the stretch or past the end are dropped, and then duplicates after sorting.
    dirtyRows_.erase(std::remove_if(dirtyRows_.begin(), dirtyRows_.end(),
                                    [&](size_t i) { return i >= end || (stretch && i >= dirtyFirst_ && i <= last); }),
                     dirtyRows_.end());
    dirtyRows_.erase(std::unique(dirtyRows_.begin(), dirtyRows_.end()), dirtyRows_.end());
    // Rows changed in place off the page are drawn as they scroll in: a thousand runs starting
    // across a long list change rows far apart, and each repaint of the page in the icon views
    // looks at every row's place (46-58 ms at 100,000 rows under Wine). The focused row counts
    // as on the page (its whole label shows).
    if (!dirtyRows_.empty()) {
        const auto [first, last] = view_.RowsOnPage();
        std::erase_if(dirtyRows_, [&, first = first, last = last](size_t i) {
            return (static_cast<int>(i) < first || static_cast<int>(i) > last) && !(marks_[i] & FocusedMark);
        });
    }
    // Counts the separate redraws, one for the stretch plus one per run of consecutive rows.
    // Example: a stretch and rows 5, 6 and 9 count 3; above the view's limit, one page redraw
    // replaces them all.
    size_t apart = stretch ? 1 : 0;
    for (size_t i = 0; i < dirtyRows_.size(); ++i)
        apart += i == 0 || dirtyRows_[i] != dirtyRows_[i - 1] + 1;
    if (apart > view_.MostRedrawsApart()) {
        view_.RedrawPage();
        ++ViewWrites;
        return;
    }
    // One Redraw for each run of consecutive rows.
    for (size_t i = 0; i < dirtyRows_.size();) {
        size_t j = i;
        while (j + 1 < dirtyRows_.size() && dirtyRows_[j + 1] == dirtyRows_[j] + 1)
            ++j;
        view_.Redraw(static_cast<int>(dirtyRows_[i]), static_cast<int>(dirtyRows_[j]));
        ++ViewWrites;
        i = j + 1;
    }
}

void VirtualTaskRows::EndUpdate() {
    // An EndUpdate with no batch open is ignored; only the outermost one writes to the view.
    if (batch_ == 0 || --batch_ > 0)
        return;
    const int count = Count();
    // A changed count is set, which redraws the shown rows itself, so Redraw is skipped.
    if (view_.Count() != count) {
        view_.SetCount(count);
        ++ViewWrites;
    } else {
        Redraw();
    }
    dirtyFirst_ = SIZE_MAX;
    dirtyLast_ = 0;
    dirtyRows_.clear();

    // View-selected rows lacking the mark are unselected and the others remembered, so the second
    // pass selects only marked rows the view lacks.
    std::vector<char> shown(rows_.size(), 0);
    for (int i : view_.SelectedIndices()) {
        if (i < 0 || i >= count)
            continue;
        if (marks_[static_cast<size_t>(i)] & SelectedMark) {
            shown[static_cast<size_t>(i)] = 1;
        } else {
            view_.SetSelected(i, false);
            ++ViewWrites;
        }
    }
    int focused = -1;
    for (size_t i = 0; i < marks_.size(); ++i) {
        if ((marks_[i] & SelectedMark) && !shown[i]) {
            view_.SetSelected(static_cast<int>(i), true);
            ++ViewWrites;
        }
        if (marks_[i] & FocusedMark)
            focused = static_cast<int>(i);
    }
    // With no focus mark the view's focus is left alone; otherwise it is set only where it
    // differs.
    if (focused >= 0 && view_.Focused() != focused) {
        view_.SetFocused(focused);
        ++ViewWrites;
    }
}

} // namespace zv
