#pragma once
// The controls of the window layer, each a thin owner of one Win32 or common control. They
// are created by TForm::Add<T>(name, ...) or from a table (forms/formtable.h); the parent of
// a control is the form or a container (panel, tab page); a group box is a frame only.
#include <windows.h>

#include <commctrl.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "base/datetime.h"
#include "base/textconv.h"
#include "forms/form.h"

namespace zv::forms {

class TImageList;

// Where a control goes: its bounds in the parent's client area and the parent container
// (null: the form itself).
struct TPlace {
    int left = 0, top = 0, width = 75, height = 25;
    TControl* parent = nullptr;
    RECT Rect() const { return RECT{left, top, left + width, top + height}; }
};

class TButton : public TControl {
public:
    TButton(TForm& form, std::string name, const TPlace& place, const std::string& caption);
    // Set on the form when the button is clicked, before OnClick (which may set it back to
    // mrNone to keep a modal form open).
    int ModalResult = mrNone;
    std::function<void()> OnClick;
    void Click();

protected:
    void Command(WORD code, WORD id) override;
};

class TLabel : public TControl {
public:
    TLabel(TForm& form, std::string name, const TPlace& place, const std::string& caption, bool wordWrap = false);
    ~TLabel() override;
    void SetBold(bool bold);
    // Blue, underlined, hand cursor: a label that acts like a link.
    void SetLink(bool link);
    bool IsLink() const { return link_; }
    void SetAlignment(int ssAlign); // SS_LEFT, SS_CENTER, SS_RIGHT
    // Draws over what lies behind it instead of the form's colour.
    void SetTransparent(bool transparent);
    std::function<void()> OnClick;

protected:
    void Command(WORD code, WORD id) override;
    HBRUSH ControlColor(HDC dc) override;
    bool HandCursor() const override { return link_; }

private:
    void UpdateFont();
    UniqueFont font_;
    bool bold_ = false;
    bool link_ = false;
    bool transparent_ = false;
};

class TEdit : public TControl {
public:
    enum Options : unsigned {
        None = 0,
        Password = 1,
        ReadOnly = 2,
        Digits = 4,
        Multiline = 8,
        WantReturn = 16,
        WordWrap = 32,
    };
    TEdit(TForm& form, std::string name, const TPlace& place, unsigned options = None);
    void SetMaxLength(int length);
    void SetPasswordChar(char c); // 0: shown in clear
    char PasswordChar() const;
    void SetReadOnly(bool readOnly);
    bool IsReadOnly() const;
    void SelectAll();
    std::function<void()> OnChange;
    std::function<void()> OnExit;
    std::function<void()> OnEnter;

protected:
    void Command(WORD code, WORD id) override;
};

// Multi-line edit with its lines.
class TMemo : public TEdit {
public:
    TMemo(TForm& form, std::string name, const TPlace& place, bool wordWrap = true, unsigned options = None);
    TStrings Lines() const;
    void SetLines(const TStrings& lines);
};

class TCheckBox : public TControl {
public:
    TCheckBox(TForm& form, std::string name, const TPlace& place, const std::string& caption);
    bool Checked() const;
    void SetChecked(bool checked); // does not run OnClick
    std::function<void()> OnClick;

protected:
    void Command(WORD code, WORD id) override;
};

class TRadioButton : public TControl {
public:
    // firstOfGroup starts a new group of mutually exclusive buttons.
    TRadioButton(TForm& form, std::string name, const TPlace& place, const std::string& caption,
                 bool firstOfGroup = false);
    bool Checked() const;
    void SetChecked(bool checked); // unchecks the others of its group
    std::function<void()> OnClick;

protected:
    void Command(WORD code, WORD id) override;
};

class TGroupBox : public TControl {
public:
    TGroupBox(TForm& form, std::string name, const TPlace& place, const std::string& caption);
};

// A group box with radio buttons, one per item, answering the index of the checked one.
class TRadioGroup : public TControl {
public:
    TRadioGroup(TForm& form, std::string name, const TPlace& place, const std::string& caption,
                const TStrings& items, int columns = 1);
    int ItemIndex() const;
    void SetItemIndex(int index);
    int Count() const { return static_cast<int>(buttons_.size()); }
    HWND ButtonHandle(int index) const { return buttons_.at(static_cast<size_t>(index)); }
    void SetVisible(bool visible) override;
    std::function<void()> OnClick;

protected:
    void Command(WORD code, WORD id) override;

private:
    friend class TForm;
    std::vector<HWND> buttons_;
};

class TComboBox : public TControl {
public:
    enum class Style { DropDown, DropDownList };
    TComboBox(TForm& form, std::string name, const TPlace& place, Style style = Style::DropDownList);
    void SetItems(const TStrings& items);
    TStrings Items() const;
    void AddItem(const std::string& item);
    void Clear();
    int Count() const;
    int ItemIndex() const;
    void SetItemIndex(int index);
    std::string Text() const override;
    void SetText(const std::string& text) override; // selects the item with that text, if any
    std::function<void()> OnChange;

protected:
    void Command(WORD code, WORD id) override;

private:
    Style style_;
};

// Plain list box (one column of texts).
class TListBox : public TControl {
public:
    TListBox(TForm& form, std::string name, const TPlace& place, bool multiSelect = false);
    void SetItems(const TStrings& items);
    TStrings Items() const;
    void AddItem(const std::string& item);
    void Clear();
    int Count() const;
    int ItemIndex() const;
    void SetItemIndex(int index);
    std::function<void()> OnClick;
    std::function<void()> OnDblClick;

protected:
    void Command(WORD code, WORD id) override;
};

// An image list built from our own artwork or from bitmaps.
class TImageList {
public:
    TImageList(int width, int height);
    ~TImageList();
    TImageList(const TImageList&) = delete;
    TImageList& operator=(const TImageList&) = delete;
    HIMAGELIST Handle() const { return handle_.get(); }
    int Add(HBITMAP bitmap); // the bitmap is copied; answers the index
    int Count() const;
    int Width() const { return width_; }
    int Height() const { return height_; }

private:
    int width_, height_;
    UniqueImageList handle_;
};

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
    void EditLabel(int index);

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
};

// Container window of our own (panels, tab pages): passes its children's notifications to
// the form.
class TPanel : public TControl {
public:
    enum class Bevel { None, Raised, Lowered };
    TPanel(TForm& form, std::string name, const TPlace& place, const std::string& caption = {},
           Bevel bevel = Bevel::None);
    static const char* WindowClass();
};

// A tab control with one page (a panel) per tab; pages can be hidden with their tab.
class TPageControl : public TControl {
public:
    TPageControl(TForm& form, std::string name, const TPlace& place);
    // Adds a page; its controls take the page as parent.
    TPanel& AddPage(const std::string& name, const std::string& caption);
    int PageCount() const { return static_cast<int>(pages_.size()); }
    TPanel& Page(int index) const { return *pages_.at(static_cast<size_t>(index)).panel; }
    void SetTabVisible(int page, bool visible);
    bool TabVisible(int page) const { return pages_.at(static_cast<size_t>(page)).visible; }
    int ActivePage() const; // page index
    void SetActivePage(int page);
    void SetVisible(bool visible) override;
    std::function<void()> OnChange;

protected:
    bool Notify(NMHDR* header, LRESULT& result) override;

private:
    struct PageEntry {
        TPanel* panel;
        std::string caption;
        bool visible;
    };
    void RebuildTabs(int active);
    RECT PageRect() const;
    std::vector<PageEntry> pages_;
};

// A toolbar of buttons with images and captions; buttons are known by name.
class TToolBar : public TControl {
public:
    TToolBar(TForm& form, std::string name, const TPlace& place);
    void SetImages(const TImageList* cold, const TImageList* hot = nullptr, const TImageList* disabled = nullptr);
    void SetButtonSize(int width, int height);
    void SetShowCaptions(bool show);
    bool ShowCaptions() const { return showCaptions_; }
    // Adds a button (or a separator when caption is "-").
    void AddButton(const std::string& name, const std::string& caption, int imageIndex, std::function<void()> onClick,
                   const std::string& hint = {});
    void SetButtonCaption(const std::string& name, const std::string& caption);
    void SetButtonEnabled(const std::string& name, bool enabled);
    bool ButtonEnabled(const std::string& name) const;
    void SetButtonVisible(const std::string& name, bool visible);
    void SetButtonHint(const std::string& name, const std::string& hint);
    void ClickButton(const std::string& name);
    int ButtonCommand(const std::string& name) const; // the WM_COMMAND number of a button

protected:
    void Command(WORD code, WORD id) override;
    bool Notify(NMHDR* header, LRESULT& result) override;

private:
    struct Button {
        std::string name;
        std::string caption;
        std::string hint;
        int image;
        int command;
        std::function<void()> onClick;
    };
    Button* Find(const std::string& name);
    const Button* Find(const std::string& name) const;
    void ApplyCaptions();
    std::vector<Button> buttons_;
    bool showCaptions_ = true;
};

class TStatusBar : public TControl {
public:
    // Docks at the bottom of its parent.
    TStatusBar(TForm& form, std::string name, TControl* parent = nullptr);
    void SetPanels(const std::vector<int>& widths); // -1: the rest
    void SetPanelText(int panel, const std::string& text);
    std::string PanelText(int panel) const;
    void SetSimpleText(const std::string& text); // one panel only
    void Realign(); // after the parent was resized
    std::function<void()> OnDblClick;

protected:
    bool Notify(NMHDR* header, LRESULT& result) override;

private:
    std::vector<int> widths_;
};

class TDateTimePicker : public TControl {
public:
    enum class Kind { Date, Time };
    TDateTimePicker(TForm& form, std::string name, const TPlace& place, Kind kind = Kind::Date);
    TDateTime Value() const;
    void SetValue(TDateTime value);
    void SetFormat(const std::string& format); // e.g. "hh:mm:ss tt"
    std::function<void()> OnChange;

protected:
    bool Notify(NMHDR* header, LRESULT& result) override;
};

// Hot-key entry box. Key is a virtual key, modifiers HOTKEYF_SHIFT/CONTROL/ALT.
class THotKey : public TControl {
public:
    THotKey(TForm& form, std::string name, const TPlace& place);
    WORD Key() const;
    BYTE Modifiers() const;
    void SetHotKey(WORD key, BYTE modifiers);
};

class TTrackBar : public TControl {
public:
    TTrackBar(TForm& form, std::string name, const TPlace& place, int min = 0, int max = 10);
    int Position() const;
    void SetPosition(int position);
    void SetRange(int min, int max);
    std::function<void()> OnChange;

protected:
    void Scroll(WORD code) override;
};

// A picture: a bitmap of our artwork (or any bitmap) drawn at the top left.
class TImage : public TControl {
public:
    TImage(TForm& form, std::string name, const TPlace& place);
    ~TImage() override;
    // Takes ownership of the bitmap.
    void SetBitmap(HBITMAP bitmap);
    HBITMAP Bitmap() const { return bitmap_.get(); }
    std::function<void()> OnClick;

protected:
    void Command(WORD code, WORD id) override;
    bool DrawItem(DRAWITEMSTRUCT* item) override;

private:
    UniqueBitmap bitmap_;
};

class TProgressBar : public TControl {
public:
    TProgressBar(TForm& form, std::string name, const TPlace& place, int min = 0, int max = 100);
    int Position() const;
    void SetPosition(int position);
    void SetRange(int min, int max);
};

// A tree of captioned nodes with images (one image list for normal and selected state).
class TTreeView : public TControl {
public:
    using Node = HTREEITEM; // null: the root / no node
    TTreeView(TForm& form, std::string name, const TPlace& place);
    void SetImages(const TImageList* images);
    Node AddNode(Node parent, const std::string& caption, int imageIndex = -1, LPARAM data = 0);
    void Clear();
    int Count() const;
    std::string NodeText(Node node) const;
    int NodeImage(Node node) const;
    LPARAM NodeData(Node node) const;
    Node NodeParent(Node node) const;
    std::vector<Node> Children(Node parent) const; // null: the top-level nodes
    Node Selected() const;
    void Select(Node node);
    void Expand(Node node, bool expand = true);
    void FullExpand();
    std::function<void()> OnChange; // selection changed
    std::function<void()> OnDblClick;

protected:
    bool Notify(NMHDR* header, LRESULT& result) override;
};

// A bar the user drags to resize the control on its left: it moves sideways, never nearer to
// the parent's left edge than minLeft, and tells OnMoved its new left edge.
class TSplitter : public TControl {
public:
    TSplitter(TForm& form, std::string name, const TPlace& place, int minLeft = 30);
    int MinLeft = 30;
    void MoveTo(int left); // as a drag to that left edge would
    std::function<void(int left)> OnMoved;
    static const char* WindowClass();

private:
    static LRESULT CALLBACK SplitterProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
    int dragOffset_ = 0;
};

} // namespace zv::forms
