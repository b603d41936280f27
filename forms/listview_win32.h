#pragma once
// The list view control in its four view styles, with columns, images, check boxes and sorting.
#include <windows.h>

#include <commctrl.h>

#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "base/textconv.h"
#include "forms/image_win32.h"
#include "forms/place_win32.h"

namespace zv::forms {

enum class TViewStyle { Icon, SmallIcon, List, Report };

class TListView : public TControl {
public:
    enum Options : unsigned {
        None = 0,
        MultiSelect = 1,
        CheckBoxes = 2,
        EditLabels = 4,
        RowSelect = 8,
        GridLines = 16,
        HideSelection = 32,
        NoColumnHeader = 64,
        // A virtual list: the owner keeps the rows and answers OnItemText and OnItemImage; the
        // view keeps only their count, the selection and the focus. Rows are not inserted,
        // deleted, written or sorted through the view: the owner changes its rows, then sets
        // the count (SetVirtualCount) and redraws what changed (RedrawItems).
        OwnerData = 128,
    };
    TListView(TForm& form, std::string name, const TPlace& place, TViewStyle view = TViewStyle::Report,
              unsigned options = None);

    void SetViewStyle(TViewStyle view);
    TViewStyle ViewStyle() const;
    void AddColumn(const std::string& caption, int width);
    int ColumnCount() const;
    void SetSmallImages(const TImageList* images);
    void SetLargeImages(const TImageList* images);

    // Items: caption, sub-item texts, image and a number of the caller's own.
    int AddItem(const std::string& caption, const TStrings& subItems = {}, int imageIndex = -1, LPARAM data = 0);
    int InsertItem(int index, const std::string& caption, const TStrings& subItems = {}, int imageIndex = -1,
                   LPARAM data = 0);
    void DeleteItem(int index);
    void Clear();
    int Count() const;
    std::string ItemText(int index, int column = 0) const;
    void SetItemText(int index, int column, const std::string& text);
    TStrings Row(int index) const; // caption and sub-items
    int ImageIndex(int index) const;
    void SetImageIndex(int index, int image);
    LPARAM ItemData(int index) const;
    void SetItemData(int index, LPARAM data);
    int FindData(LPARAM data) const; // -1 when none
    int FindCaption(const std::string& caption) const;

    bool Selected(int index) const;
    void SetSelected(int index, bool selected);
    int SelectedIndex() const; // first selected, -1 when none
    std::vector<int> SelectedIndices() const;
    int SelectedCount() const;
    void SelectAll();
    void ClearSelection();
    bool Checked(int index) const;
    void SetChecked(int index, bool checked);
    int ItemFocused() const;
    void SetItemFocused(int index);
    void MakeVisible(int index);
    // The first and last rows the page may show (generous at its edges; every row where the view
    // cannot tell; first > last for an empty list).
    std::pair<int, int> ItemsOnPage() const;
    void EditLabel(int index);

    bool Virtual() const { return virtual_; }
    // The number of rows of a virtual list; the scroll position stays, the rows shown are
    // drawn again.
    void SetVirtualCount(int count);
    // Draws the rows first..last again (a virtual list asks its owner for their texts anew).
    void RedrawItems(int first, int last);
    // The texts and images of a virtual list's rows (column 0 the caption).
    std::function<std::string(int index, int column)> OnItemText;
    std::function<int(int index)> OnItemImage;

    // Sorts the rows by the texts of a column (numbers compare as numbers), or by compare.
    void SortByColumn(int column, bool ascending = true);
    // compare answers <0, 0, >0 for the rows at two indices.
    void Sort(const std::function<int(int a, int b)>& compare);
    // When set, a click on a column header sorts by that column, toggling the direction on
    // a second click of the same column (after OnColumnClick ran).
    bool SortOnColumnClick = false;
    int SortColumn() const { return sortColumn_; }
    bool SortAscending() const { return sortAscending_; }

    std::function<void()> OnClick;
    std::function<void()> OnDblClick;
    std::function<void()> OnRightClick;
    std::function<void()> OnSelectItem;                    // selection changed
    std::function<void(int index, bool checked)> OnCheck; // a check box changed
    std::function<void(int column)> OnColumnClick;
    std::function<void(int index, std::string& text, bool& accept)> OnEdited;
    std::function<void(WORD key)> OnKeyDown;

protected:
    bool Notify(NMHDR* header, LRESULT& result) override;

private:
    int sortColumn_ = -1;
    bool sortAscending_ = true;
    bool filling_ = false;
    bool virtual_ = false;
    // The first row from start whose caption equals text, or begins with it when partial,
    // without regard to case; wraps to the top when wrap. -1 when none.
    int FindVirtual(const std::string& text, int start, bool partial, bool wrap) const;
};

} // namespace zv::forms
