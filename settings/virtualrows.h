#pragma once
// The rows of the task list view kept by the program itself, for a virtual list view that asks
// for the texts of the rows it draws. A batch of changes (BeginUpdate .. EndUpdate) reaches the
// view once, at its end, and only as far as something changed: the count when rows came or
// went, a redraw of the rows whose texts, image or place changed (rows changed one by one each
// alone, not the stretch between them), and the selection and focus
// where they differ from what the view holds. A refresh that changes nothing writes nothing to
// the view. The selection and focus travel with their rows when rows are sorted or deleted.
// A batch that moves no row costs nothing that grows with the rows but a pass over one byte of
// each (a run start at 100,000 tasks writes a few rows).
#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "settings/taskcontroller.h"

namespace zv {

// What the rows need of a virtual list view.
class VirtualListView {
public:
    virtual ~VirtualListView() = default;
    virtual int Count() const = 0;
    // Sets the number of rows; the rows shown are drawn again.
    virtual void SetCount(int count) = 0;
    virtual void Redraw(int first, int last) = 0;
    // Draws every row on the page again.
    virtual void RedrawPage() { Redraw(0, Count() - 1); }
    // The separate redraws a batch may cost before one redraw of the page costs less (a view
    // that finds each row's place dearly, as the icon views do, answers few).
    virtual size_t MostRedrawsApart() const { return SIZE_MAX; }
    // The first and last rows the page may show: a row changed in place outside them is not
    // drawn now, the view asking for its texts as it scrolls in.
    virtual std::pair<int, int> RowsOnPage() const { return {0, Count() - 1}; }
    virtual std::vector<int> SelectedIndices() const = 0;
    virtual void SetSelected(int index, bool selected) = 0;
    virtual int Focused() const = 0;
    virtual void SetFocused(int index) = 0;
};

class VirtualTaskRows : public TaskListRows {
public:
    struct SortOrder {
        int Column = -1; // 0 the caption, 1-5 the sub-items; outside that no sorting
        bool Descending = false;
    };
    // compare: <0, 0, >0 as the locale orders two texts; key: a text whose byte order is that
    // order (each row's key is made once per full sort).
    VirtualTaskRows(VirtualListView& view, std::function<SortOrder()> order,
                    std::function<int(const std::string&, const std::string&)> compare,
                    std::function<std::string(const std::string&)> key);

    int Count() const override { return static_cast<int>(rows_.size()); }
    std::string Caption(int index) const override { return Text(index, 0); }
    void SetCaption(int index, const std::string& caption) override;
    int Nth(int index) const override { return rows_.at(static_cast<size_t>(index)).nth; }
    // Nothing the view draws: the view is not told.
    void SetNth(int index, int nth) override { rows_.at(static_cast<size_t>(index)).nth = nth; }
    std::string SubItem(int index, int column) const override { return Text(index, column + 1); }
    void SetSubItems(int index, const std::array<std::string, 5>& texts) override;
    void SetImage(int index, int image) override;
    int Append(const std::string& caption) override;
    void Delete(int index) override;
    void DeleteRows(const std::vector<int>& indices) override;
    void Clear() override;
    bool Selected(int index) const override;
    void SetSelected(int index, bool selected) override;
    std::vector<int> SelectedIndices() const override;
    void ClearSelection() override;
    int Focused() const override;
    void SetFocused(int index) override;
    void Sort() override;
    void SelectionChanged() override {
        if (OnSelectionChanged)
            OnSelectionChanged();
    }
    void BeginUpdate() override;
    void EndUpdate() override;

    // What the view draws: column 0 the caption, 1-5 the sub-items; empty outside the rows.
    const std::string& Text(int index, int column) const;
    int Image(int index) const;
    // The view's own edit of a caption, accepted: the row shows the new name.
    void CaptionEdited(int index, const std::string& caption);

    std::function<void()> OnSelectionChanged;
    // Every write to the view: counts, redraws, selection and focus changes.
    int ViewWrites = 0;
    // Sorts that put the rows in a new order (each a pass that moves every row).
    int Reorders = 0;

private:
    struct Row {
        std::array<std::string, 6> cells;
        int image = -1;
        int nth = 0; // which of the tasks of its caption's name it shows
    };
    // Kept beside the rows, a byte for each, so that a batch reads and clears them without
    // touching every row.
    enum Mark : unsigned char {
        SelectedMark = 1, // inside a batch: the selection the view is to get
        FocusedMark = 2,
        UnsortedMark = 4, // its sort cell changed, or it is new, since the last sort
    };
    void SetMark(size_t index, Mark mark, bool on);
    // Puts the rows (and their marks) in the order of `from`: the row at place i is the one
    // that was at from[i].
    void Reorder(const std::vector<size_t>& from);
    void SetCell(size_t index, size_t column, const std::string& text);
    void Touch(size_t first, size_t last);
    // Tells the view the rows touched in the batch (its count unchanged).
    void Redraw();
    // Runs change inside a batch of its own unless one is open.
    template <typename F> void Batched(F change) {
        BeginUpdate();
        change();
        EndUpdate();
    }
    void FullSort(size_t column, bool descending);

    VirtualListView& view_;
    std::function<SortOrder()> order_;
    std::function<int(const std::string&, const std::string&)> compare_;
    std::function<std::string(const std::string&)> key_;
    std::vector<Row> rows_;
    std::vector<unsigned char> marks_; // a Mark set for each row
    int batch_ = 0;
    size_t dirtyFirst_ = SIZE_MAX, dirtyLast_ = 0; // a stretch of rows to redraw (rows moved)
    std::vector<size_t> dirtyRows_;                // rows to redraw each alone
    SortOrder sorted_{-2, false};                  // the order the rows are in, apart from the unsorted ones
    size_t unsorted_ = 0;
};

} // namespace zv
