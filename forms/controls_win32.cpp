/*
 * Implements the window layer's controls, each owning one Win32 or common-control window. Every
 * constructor turns its TPlace into a rectangle, lets ParentWindow choose the real parent and
 * shift the rectangle, then calls Create; later calls work by sending that window messages.
 * Notifications come back through the overridden Command, Notify, Scroll, ControlColor and
 * DrawItem methods, which raise the std::function events. Panels and splitters use window classes
 * registered here on first use, and a panel hands its children's messages to the form. TListView,
 * TPageControl and TToolBar keep state beside the window (sort column and filling flag, page
 * table, button table) that their methods keep in step with it.
 */
#include "forms/controls.h"

#include <algorithm>
#include <cstdlib>

#include "forms/application.h"

namespace zv::forms {

namespace {

std::string WindowText(HWND hwnd) {
    // Sizes the buffer from the length plus one for the terminating zero, then trims it to the
    // count really copied, so a failed read gives an empty string.
    int length = GetWindowTextLengthA(hwnd);
    std::string text(static_cast<size_t>(length) + 1, '\0');
    int got = GetWindowTextA(hwnd, text.data(), length + 1);
    text.resize(static_cast<size_t>(got < 0 ? 0 : got));
    return text;
}

HFONT GuiFont(bool bold, bool underline) {
    // Starts from the stock GUI font's LOGFONT so size and face match the other controls; the
    // caller owns the new font, as TLabel does through font_.
    LOGFONTA lf{};
    GetObjectA(GetStockObject(DEFAULT_GUI_FONT), sizeof(lf), &lf);
    lf.lfWeight = bold ? FW_BOLD : FW_NORMAL;
    lf.lfUnderline = underline ? TRUE : FALSE;
    return CreateFontIndirectA(&lf);
}

// Texts that look like whole numbers compare as numbers, others without regard to case.
int CompareCells(const std::string& a, const std::string& b) {
    auto na = StrToIntOpt(a);
    auto nb = StrToIntOpt(b);
    // Example: "10" against "9" both parse, so 10 > 9 gives 1, where text order would put "10"
    // first; "10" against "b" falls to lstrcmpiA.
    if (na && nb)
        return *na < *nb ? -1 : (*na > *nb ? 1 : 0);
    return lstrcmpiA(a.c_str(), b.c_str());
}

LRESULT CALLBACK PanelProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    switch (msg) {
    case WM_COMMAND:
    case WM_NOTIFY:
    case WM_DRAWITEM:
    case WM_HSCROLL:
    case WM_VSCROLL:
    case WM_CTLCOLORSTATIC:
    case WM_CTLCOLORBTN:
    case WM_CTLCOLOREDIT:
    case WM_CONTEXTMENU: {
        // Notifications of the panel's children belong to the form.
        HWND root = GetAncestor(hwnd, GA_ROOT);
        auto* form = reinterpret_cast<TForm*>(GetWindowLongPtrA(root, GWLP_USERDATA));
        if (form && root != hwnd)
            return form->ForwardFromChild(hwnd, msg, wParam, lParam);
        break;
    }
    case WM_PAINT: {
        PAINTSTRUCT ps;
        HDC dc = BeginPaint(hwnd, &ps);
        // Only the caption is drawn, centred on one line in the stock GUI font with a transparent
        // background, so the class's button-face background stays visible around it.
        std::string caption = WindowText(hwnd);
        if (!caption.empty()) {
            RECT r;
            GetClientRect(hwnd, &r);
            SetBkMode(dc, TRANSPARENT);
            HGDIOBJ old = SelectObject(dc, GetStockObject(DEFAULT_GUI_FONT));
            DrawTextA(dc, caption.c_str(), -1, &r, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
            SelectObject(dc, old);
        }
        EndPaint(hwnd, &ps);
        return 0;
    }
    default:
        break;
    }
    return DefWindowProcA(hwnd, msg, wParam, lParam);
}

// Window classes of our own controls, registered on first use; answers the name.
const char* RegisterChildClass(const char* name, WNDPROC proc, LPCSTR cursor) {
    WNDCLASSA existing{};
    if (!GetClassInfoA(Application().HInstance(), name, &existing)) {
        WNDCLASSA wc{};
        wc.lpfnWndProc = proc;
        wc.hInstance = Application().HInstance();
        wc.hCursor = LoadCursor(nullptr, cursor);
        wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
        wc.lpszClassName = name;
        RegisterClassA(&wc);
    }
    return name;
}

// The messages by which combo boxes and list boxes keep their texts.
struct ListMessages {
    // One message per operation, so ListTexts, AddListText and SetListTexts serve combo boxes and
    // list boxes alike.
    UINT count, textLength, text, add, reset;
};
constexpr ListMessages ComboMessages{CB_GETCOUNT, CB_GETLBTEXTLEN, CB_GETLBTEXT, CB_ADDSTRING, CB_RESETCONTENT};
constexpr ListMessages ListBoxMessages{LB_GETCOUNT, LB_GETTEXTLEN, LB_GETTEXT, LB_ADDSTRING, LB_RESETCONTENT};

TStrings ListTexts(HWND hwnd, const ListMessages& m) {
    TStrings items;
    const int count = static_cast<int>(SendMessageA(hwnd, m.count, 0, 0));
    for (int i = 0; i < count; ++i) {
        // Each text is read as its length, then its characters into a buffer one byte longer for
        // the zero; a negative length answer gives an empty item.
        LRESULT length = std::max<LRESULT>(0, SendMessageA(hwnd, m.textLength, static_cast<WPARAM>(i), 0));
        std::string text(static_cast<size_t>(length) + 1, '\0');
        SendMessageA(hwnd, m.text, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(text.data()));
        text.resize(static_cast<size_t>(length));
        items.push_back(text);
    }
    return items;
}

void AddListText(HWND hwnd, const ListMessages& m, const std::string& text) {
    SendMessageA(hwnd, m.add, 0, reinterpret_cast<LPARAM>(text.c_str()));
}

void SetListTexts(HWND hwnd, const ListMessages& m, const TStrings& items) {
    // Empties the list, then appends the items in order; an empty items leaves it empty.
    SendMessageA(hwnd, m.reset, 0, 0);
    for (auto& item : items)
        AddListText(hwnd, m, item);
}

} // namespace

// Group boxes and radio groups are frames only: their contents become siblings in the frame's
// parent, and bounds relative to the frame are shifted by its Bounds(). Example: a frame at 10, 20
// and a place at 8, 16 give 18, 36.
HWND TControl::ParentWindow(TForm& form, TControl* parent, RECT& bounds) {
    if (!parent)
        return form.Handle();
    if (dynamic_cast<TGroupBox*>(parent) || dynamic_cast<TRadioGroup*>(parent)) {
        RECT frame = parent->Bounds();
        OffsetRect(&bounds, frame.left, frame.top);
        return GetParent(parent->Handle());
    }
    return parent->Handle();
}

// ---- TButton ----

TButton::TButton(TForm& form, std::string name, const TPlace& place, const std::string& caption)
    : TControl(form, std::move(name)) {
    RECT r = place.Rect();
    HWND parent = ParentWindow(form, place.parent, r);
    Create("BUTTON", caption, WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON, 0, r, parent);
}

void TButton::Click() {
    if (!Enabled())
        return;
    if (ModalResult != mrNone)
        Form().SetModalResult(ModalResult);
    Fire(OnClick);
}

void TButton::Command(WORD code, WORD) {
    if (code == BN_CLICKED)
        Click();
}

// ---- TLabel ----

TLabel::TLabel(TForm& form, std::string name, const TPlace& place, const std::string& caption, bool wordWrap)
    : TControl(form, std::move(name)) {
    RECT r = place.Rect();
    HWND parent = ParentWindow(form, place.parent, r);
    // SS_NOTIFY makes the static report clicks as STN_CLICKED for Command; without wordWrap a long
    // caption stays on one line.
    Create("STATIC", caption, WS_VISIBLE | SS_NOTIFY | (wordWrap ? SS_LEFT : SS_LEFTNOWORDWRAP), 0, r, parent);
}

TLabel::~TLabel() = default;

void TLabel::UpdateFont() {
    const UniqueFont old = std::move(font_); // the window lets go of it below
    // A font of our own is made only for bold or link labels, a link being underlined; plain
    // labels use the stock GUI font and own nothing. TRUE redraws at once.
    font_.reset((bold_ || link_) ? GuiFont(bold_, link_) : nullptr);
    SendMessageA(hwnd_, WM_SETFONT,
                 reinterpret_cast<WPARAM>(font_ ? font_.get() : GetStockObject(DEFAULT_GUI_FONT)), TRUE);
}

void TLabel::SetBold(bool bold) {
    bold_ = bold;
    UpdateFont();
}

void TLabel::SetLink(bool link) {
    link_ = link;
    UpdateFont();
}

void TLabel::SetAlignment(int ssAlign) {
    // Strips every alignment value, including the no-wrap one the constructor may have set, so the
    // new value stands alone.
    LONG style = GetWindowLongA(hwnd_, GWL_STYLE) & ~(SS_LEFT | SS_CENTER | SS_RIGHT | SS_LEFTNOWORDWRAP);
    SetWindowLongA(hwnd_, GWL_STYLE, style | ssAlign);
    Invalidate();
}

void TLabel::Command(WORD code, WORD) {
    if (code == STN_CLICKED)
        Fire(OnClick);
}

void TLabel::SetTransparent(bool transparent) {
    transparent_ = transparent;
    Invalidate();
}

HBRUSH TLabel::ControlColor(HDC dc) {
    // Plain labels answer null and keep their usual colouring. A transparent label answers
    // NULL_BRUSH so nothing is painted behind its text; an opaque link answers the system
    // button-face brush, which is not deleted by its user.
    if (!link_ && !transparent_)
        return nullptr;
    if (link_)
        SetTextColor(dc, RGB(0, 0, 255));
    SetBkMode(dc, TRANSPARENT);
    return transparent_ ? static_cast<HBRUSH>(GetStockObject(NULL_BRUSH)) : GetSysColorBrush(COLOR_BTNFACE);
}

// ---- TEdit, TMemo ----

TEdit::TEdit(TForm& form, std::string name, const TPlace& place, unsigned options) : TControl(form, std::move(name)) {
    DWORD style = WS_VISIBLE | WS_TABSTOP;
    // A multi-line edit wraps its lines unless it scrolls sideways.
    if (!(options & Multiline) || !(options & WordWrap))
        style |= ES_AUTOHSCROLL;
    // Example: Multiline alone gives ES_AUTOHSCROLL and WS_HSCROLL, so long lines scroll sideways;
    // Multiline with WordWrap gives neither, so lines wrap; a single-line edit always gets
    // ES_AUTOHSCROLL.
    if ((options & Multiline) && !(options & WordWrap))
        style |= WS_HSCROLL;
    if (options & Password)
        style |= ES_PASSWORD;
    if (options & ReadOnly)
        style |= ES_READONLY;
    if (options & Digits)
        style |= ES_NUMBER;
    if (options & Multiline) {
        style |= ES_MULTILINE | ES_AUTOVSCROLL | WS_VSCROLL;
        if (options & WantReturn)
            style |= ES_WANTRETURN;
    }
    RECT r = place.Rect();
    HWND parent = ParentWindow(form, place.parent, r);
    Create("EDIT", "", style, WS_EX_CLIENTEDGE, r, parent);
    if (options & Password)
        SetPasswordChar('*');
}

void TEdit::SetMaxLength(int length) { SendMessageA(hwnd_, EM_LIMITTEXT, static_cast<WPARAM>(length), 0); }

void TEdit::SetPasswordChar(char c) {
    // Goes through unsigned char so a character above 127 becomes its byte value, not a
    // sign-extended WPARAM; 0 turns masking off.
    SendMessageA(hwnd_, EM_SETPASSWORDCHAR, static_cast<WPARAM>(static_cast<unsigned char>(c)), 0);
    Invalidate();
}

char TEdit::PasswordChar() const { return static_cast<char>(SendMessageA(hwnd_, EM_GETPASSWORDCHAR, 0, 0)); }

void TEdit::SetReadOnly(bool readOnly) { SendMessageA(hwnd_, EM_SETREADONLY, readOnly ? TRUE : FALSE, 0); }

// Reads the style bit, which EM_SETREADONLY in SetReadOnly also sets.
bool TEdit::IsReadOnly() const { return (GetWindowLongA(hwnd_, GWL_STYLE) & ES_READONLY) != 0; }

void TEdit::SelectAll() { SendMessageA(hwnd_, EM_SETSEL, 0, -1); }

void TEdit::Command(WORD code, WORD) {
    // Focus changes map to OnEnter (EN_SETFOCUS) and OnExit (EN_KILLFOCUS).
    switch (code) {
    case EN_CHANGE:
        Fire(OnChange);
        break;
    case EN_KILLFOCUS:
        Fire(OnExit);
        break;
    case EN_SETFOCUS:
        Fire(OnEnter);
        break;
    default:
        break;
    }
}

TMemo::TMemo(TForm& form, std::string name, const TPlace& place, bool wordWrap, unsigned options)
    : TEdit(form, std::move(name), place, options | Multiline | WantReturn | (wordWrap ? WordWrap : None)) {}

TStrings TMemo::Lines() const { return SplitLines(Text()); }

void TMemo::SetLines(const TStrings& lines) {
    std::string text = JoinLines(lines);
    // The last two characters of JoinLines' result are dropped when there are at least two; a
    // shorter result is set unchanged.
    if (text.size() >= 2)
        text.resize(text.size() - 2);
    SetText(text);
}

// ---- TCheckBox, TRadioButton, TGroupBox, TRadioGroup ----

TCheckBox::TCheckBox(TForm& form, std::string name, const TPlace& place, const std::string& caption)
    : TControl(form, std::move(name)) {
    RECT r = place.Rect();
    HWND parent = ParentWindow(form, place.parent, r);
    // BS_AUTOCHECKBOX toggles itself on a click, so Checked() already shows the new state inside
    // OnClick.
    Create("BUTTON", caption, WS_VISIBLE | WS_TABSTOP | BS_AUTOCHECKBOX, 0, r, parent);
}

bool TCheckBox::Checked() const { return SendMessageA(hwnd_, BM_GETCHECK, 0, 0) == BST_CHECKED; }

void TCheckBox::SetChecked(bool checked) {
    SendMessageA(hwnd_, BM_SETCHECK, checked ? BST_CHECKED : BST_UNCHECKED, 0);
}

void TCheckBox::Command(WORD code, WORD) {
    if (code == BN_CLICKED)
        Fire(OnClick);
}

TRadioButton::TRadioButton(TForm& form, std::string name, const TPlace& place, const std::string& caption,
                           bool firstOfGroup)
    : TControl(form, std::move(name)) {
    RECT r = place.Rect();
    HWND parent = ParentWindow(form, place.parent, r);
    // BS_RADIOBUTTON does not check itself, so Command checks through SetChecked; only the first
    // of a group is a tab stop.
    Create("BUTTON", caption, WS_VISIBLE | BS_RADIOBUTTON | (firstOfGroup ? WS_GROUP | WS_TABSTOP : 0), 0, r, parent);
}

bool TRadioButton::Checked() const { return SendMessageA(hwnd_, BM_GETCHECK, 0, 0) == BST_CHECKED; }

void TRadioButton::SetChecked(bool checked) {
    if (checked) {
        // The group runs from the last button marked WS_GROUP before this one to the next.
        HWND first = hwnd_;
        // Walks back until a sibling carries WS_GROUP, this button included; without one the first
        // sibling starts the group.
        while (!(GetWindowLongA(first, GWL_STYLE) & WS_GROUP)) {
            HWND previous = GetWindow(first, GW_HWNDPREV);
            if (!previous)
                break;
            first = previous;
        }
        // Example: for siblings A (WS_GROUP), B, C, a group box (WS_GROUP), D, checking C visits
        // A, B and C, stops at the group box, unchecks A and B and leaves D. Only BUTTON windows
        // whose low four style bits equal BS_RADIOBUTTON are unchecked, so check boxes are spared.
        for (HWND w = first; w; w = GetWindow(w, GW_HWNDNEXT)) {
            if (w != first && (GetWindowLongA(w, GWL_STYLE) & WS_GROUP))
                break;
            char cls[16] = {};
            GetClassNameA(w, cls, sizeof(cls));
            if (w != hwnd_ && lstrcmpiA(cls, "BUTTON") == 0 &&
                (GetWindowLongA(w, GWL_STYLE) & 0x0F) == BS_RADIOBUTTON)
                SendMessageA(w, BM_SETCHECK, BST_UNCHECKED, 0);
        }
    }
    // Unchecking touches only this button and may leave the group with none checked.
    SendMessageA(hwnd_, BM_SETCHECK, checked ? BST_CHECKED : BST_UNCHECKED, 0);
}

void TRadioButton::Command(WORD code, WORD) {
    if (code == BN_CLICKED) {
        // Checks before OnClick so the handler already sees the group updated.
        SetChecked(true);
        Fire(OnClick);
    }
}

TGroupBox::TGroupBox(TForm& form, std::string name, const TPlace& place, const std::string& caption)
    : TControl(form, std::move(name)) {
    RECT r = place.Rect();
    HWND parent = ParentWindow(form, place.parent, r);
    // WS_GROUP on the frame ends any radio group before it in the sibling order
    // TRadioButton::SetChecked scans.
    Create("BUTTON", caption, WS_VISIBLE | BS_GROUPBOX | WS_GROUP, 0, r, parent);
}

TRadioGroup::TRadioGroup(TForm& form, std::string name, const TPlace& place, const std::string& caption,
                         const TStrings& items, int columns)
    : TControl(form, std::move(name)) {
    RECT r = place.Rect();
    HWND parent = ParentWindow(form, place.parent, r);
    // The frame lacks WS_GROUP; the first item button carries it, so the items form their own
    // group.
    Create("BUTTON", caption, WS_VISIBLE | BS_GROUPBOX, 0, r, parent);
    if (columns < 1)
        columns = 1;
    // Rows round up and items fill column by column: 5 items in 2 columns give 3 rows, items 0-2
    // in column 0 and 3-4 in column 1. With no items rows is 0, and the loop never runs to divide
    // by it.
    const int rows = (static_cast<int>(items.size()) + columns - 1) / columns;
    const int innerTop = r.top + 16;
    const int innerHeight = (r.bottom - r.top) - 20;
    // Example: a 200 by 100 frame with 3 rows in 2 columns gives innerHeight 80, rowHeight max(16,
    // 26) = 26 and columnWidth 92; each button is 88 wide and min(26, 20) = 20 tall, the first at
    // left + 8, top + 16.
    const int rowHeight = rows > 0 ? std::max(16, innerHeight / rows) : 16;
    const int columnWidth = ((r.right - r.left) - 16) / columns;
    for (size_t i = 0; i < items.size(); ++i) {
        int column = static_cast<int>(i) / rows;
        int row = static_cast<int>(i) % rows;
        int id = form.NextControlId();
        // Buttons are created in the frame's own parent, as siblings laid over its area; each
        // takes its own id from the form's counter, by which Command tells them apart.
        HWND button = CreateWindowExA(0, "BUTTON", items[i].c_str(),
                                      WS_CHILD | WS_VISIBLE | BS_RADIOBUTTON | (i == 0 ? WS_GROUP | WS_TABSTOP : 0),
                                      r.left + 8 + column * columnWidth, innerTop + row * rowHeight, columnWidth - 4,
                                      std::min(rowHeight, 20), parent, reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)),
                                      Application().HInstance(), nullptr);
        SendMessageA(button, WM_SETFONT, reinterpret_cast<WPARAM>(GetStockObject(DEFAULT_GUI_FONT)), FALSE);
        // The property name comes from NameProperty on the group's name and item index, such as
        // "Mode.2" for item 2 of a group named Mode.
        SetPropA(button, NameProperty(Name() + "." + std::to_string(i)).c_str(), reinterpret_cast<HANDLE>(1));
        RegisterHandle(button);
        buttons_.push_back(button);
    }
}

int TRadioGroup::ItemIndex() const {
    for (size_t i = 0; i < buttons_.size(); ++i) {
        if (SendMessageA(buttons_[i], BM_GETCHECK, 0, 0) == BST_CHECKED)
            return static_cast<int>(i);
    }
    return -1;
}

void TRadioGroup::SetItemIndex(int index) {
    // Checks only the button at index; an index outside 0..Count()-1, such as -1, unchecks all.
    // This is what keeps the group exclusive, as the buttons do not check themselves.
    for (size_t i = 0; i < buttons_.size(); ++i)
        SendMessageA(buttons_[i], BM_SETCHECK, static_cast<int>(i) == index ? BST_CHECKED : BST_UNCHECKED, 0);
}

void TRadioGroup::SetVisible(bool visible) {
    TControl::SetVisible(visible);
    // The buttons are not children of the frame, so they are shown or hidden one by one; SW_SHOWNA
    // shows them without activating.
    for (HWND b : buttons_)
        ShowWindow(b, visible ? SW_SHOWNA : SW_HIDE);
}

void TRadioGroup::Command(WORD code, WORD id) {
    if (code != BN_CLICKED)
        return;
    // Finds the clicked button by its control id; an id matching no button is ignored.
    for (size_t i = 0; i < buttons_.size(); ++i) {
        if (GetDlgCtrlID(buttons_[i]) == id) {
            SetItemIndex(static_cast<int>(i));
            Fire(OnClick);
            return;
        }
    }
}

// ---- TComboBox, TListBox ----

TComboBox::TComboBox(TForm& form, std::string name, const TPlace& place, Style style)
    : TControl(form, std::move(name)), style_(style) {
    RECT r = place.Rect();
    HWND parent = ParentWindow(form, place.parent, r);
    // The window height includes the drop-down list: height 25 gives 225 pixels, and a height
    // under 21 is raised to 21 first.
    r.bottom = r.top + std::max(place.height, 21) + 200; // room for the drop-down list
    Create("COMBOBOX", "",
           WS_VISIBLE | WS_TABSTOP | WS_VSCROLL | (style == Style::DropDownList ? CBS_DROPDOWNLIST : CBS_DROPDOWN) |
               CBS_AUTOHSCROLL,
           0, r, parent);
}

void TComboBox::SetItems(const TStrings& items) { SetListTexts(hwnd_, ComboMessages, items); }

TStrings TComboBox::Items() const { return ListTexts(hwnd_, ComboMessages); }

void TComboBox::AddItem(const std::string& item) { AddListText(hwnd_, ComboMessages, item); }

void TComboBox::Clear() { SendMessageA(hwnd_, CB_RESETCONTENT, 0, 0); }

int TComboBox::Count() const { return static_cast<int>(SendMessageA(hwnd_, CB_GETCOUNT, 0, 0)); }

int TComboBox::ItemIndex() const { return static_cast<int>(SendMessageA(hwnd_, CB_GETCURSEL, 0, 0)); }

void TComboBox::SetItemIndex(int index) { SendMessageA(hwnd_, CB_SETCURSEL, static_cast<WPARAM>(index), 0); }

std::string TComboBox::Text() const {
    // A drop-down list has no edit, so its text is the selected item's, read from the full item
    // list; no selection gives an empty text.
    if (style_ == Style::DropDownList) {
        int index = ItemIndex();
        if (index < 0)
            return {};
        TStrings items = Items();
        return items.at(static_cast<size_t>(index));
    }
    return TControl::Text();
}

void TComboBox::SetText(const std::string& text) {
    // Start -1 searches the whole list for an equal item, without regard to case. With no match a
    // DropDown combo puts text in its edit, a DropDownList clears its selection.
    LRESULT index = SendMessageA(hwnd_, CB_FINDSTRINGEXACT, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(text.c_str()));
    if (index != CB_ERR)
        SetItemIndex(static_cast<int>(index));
    else if (style_ == Style::DropDown)
        TControl::SetText(text);
    else
        SetItemIndex(-1);
}

void TComboBox::Command(WORD code, WORD) {
    if (code == CBN_SELCHANGE || code == CBN_EDITCHANGE)
        Fire(OnChange);
}

TListBox::TListBox(TForm& form, std::string name, const TPlace& place, bool multiSelect)
    : TControl(form, std::move(name)) {
    RECT r = place.Rect();
    HWND parent = ParentWindow(form, place.parent, r);
    // LBS_NOTIFY is needed for LBN_SELCHANGE and LBN_DBLCLK; LBS_NOINTEGRALHEIGHT keeps the given
    // height instead of rounding to whole rows.
    Create("LISTBOX", "",
           WS_VISIBLE | WS_TABSTOP | WS_VSCROLL | LBS_NOTIFY | LBS_NOINTEGRALHEIGHT | (multiSelect ? LBS_EXTENDEDSEL : 0),
           WS_EX_CLIENTEDGE, r, parent);
}

void TListBox::SetItems(const TStrings& items) { SetListTexts(hwnd_, ListBoxMessages, items); }

TStrings TListBox::Items() const { return ListTexts(hwnd_, ListBoxMessages); }

void TListBox::AddItem(const std::string& item) { AddListText(hwnd_, ListBoxMessages, item); }

void TListBox::Clear() { SendMessageA(hwnd_, LB_RESETCONTENT, 0, 0); }

int TListBox::Count() const { return static_cast<int>(SendMessageA(hwnd_, LB_GETCOUNT, 0, 0)); }

int TListBox::ItemIndex() const { return static_cast<int>(SendMessageA(hwnd_, LB_GETCURSEL, 0, 0)); }

void TListBox::SetItemIndex(int index) { SendMessageA(hwnd_, LB_SETCURSEL, static_cast<WPARAM>(index), 0); }

void TListBox::Command(WORD code, WORD) {
    if (code == LBN_SELCHANGE)
        Fire(OnClick);
    else if (code == LBN_DBLCLK)
        Fire(OnDblClick);
}

// ---- TImageList ----

TImageList::TImageList(int width, int height)
    : width_(width), height_(height), handle_(ImageList_Create(width, height, ILC_COLOR24 | ILC_MASK, 16, 16)) {}

TImageList::~TImageList() = default;

// Answers the index of the first image added, or -1 on failure; a bitmap wider than the list's
// width adds several images.
int TImageList::Add(HBITMAP bitmap) {
    // Magenta marks the transparent pixels of our artwork.
    return ImageList_AddMasked(handle_.get(), bitmap, RGB(255, 0, 255));
}

int TImageList::Count() const { return ImageList_GetImageCount(handle_.get()); }

// ---- TListView ----

TListView::TListView(TForm& form, std::string name, const TPlace& place, TViewStyle view, unsigned options)
    : TControl(form, std::move(name)) {
    // LVS_SHAREIMAGELISTS leaves image lists to their TImageList owners when the view is
    // destroyed. Selection is single unless MultiSelect is given; HideSelection drops the
    // always-shown selection.
    DWORD style = WS_VISIBLE | WS_TABSTOP | LVS_SHAREIMAGELISTS | LVS_SHOWSELALWAYS | LVS_AUTOARRANGE;
    if (!(options & MultiSelect))
        style |= LVS_SINGLESEL;
    if (options & EditLabels)
        style |= LVS_EDITLABELS;
    if (options & NoColumnHeader)
        style |= LVS_NOCOLUMNHEADER;
    if (options & HideSelection)
        style &= ~static_cast<DWORD>(LVS_SHOWSELALWAYS);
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
    // Extended styles are set after creation; ex as both mask and value switches on only these
    // bits.
    if (ex)
        SendMessageA(hwnd_, LVM_SETEXTENDEDLISTVIEWSTYLE, ex, ex);
    SetViewStyle(view);
}

void TListView::SetViewStyle(TViewStyle view) {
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
    // Only the LVS_TYPEMASK bits change; the full redraw shows the new layout.
    SetWindowLongA(hwnd_, GWL_STYLE, (style & ~LVS_TYPEMASK) | static_cast<LONG>(mode));
    InvalidateRect(hwnd_, nullptr, TRUE);
}

TViewStyle TListView::ViewStyle() const {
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
    // A new column goes after the last, its index taken from the header's item count, and shows
    // the sub-item of that index.
    column.iSubItem = ColumnCount();
    SendMessageA(hwnd_, LVM_INSERTCOLUMNA, static_cast<WPARAM>(column.iSubItem), reinterpret_cast<LPARAM>(&column));
}

int TListView::ColumnCount() const {
    HWND header = reinterpret_cast<HWND>(SendMessageA(hwnd_, LVM_GETHEADER, 0, 0));
    return header ? static_cast<int>(SendMessageA(header, HDM_GETITEMCOUNT, 0, 0)) : 0;
}

void TListView::SetSmallImages(const TImageList* images) {
    SendMessageA(hwnd_, LVM_SETIMAGELIST, LVSIL_SMALL, reinterpret_cast<LPARAM>(images ? images->Handle() : nullptr));
}

void TListView::SetLargeImages(const TImageList* images) {
    SendMessageA(hwnd_, LVM_SETIMAGELIST, LVSIL_NORMAL, reinterpret_cast<LPARAM>(images ? images->Handle() : nullptr));
}

int TListView::AddItem(const std::string& caption, const TStrings& subItems, int imageIndex, LPARAM data) {
    return InsertItem(Count(), caption, subItems, imageIndex, data);
}

int TListView::InsertItem(int index, const std::string& caption, const TStrings& subItems, int imageIndex, LPARAM data) {
    LVITEMA item{};
    item.mask = LVIF_TEXT | LVIF_PARAM | LVIF_IMAGE;
    item.iItem = index;
    item.pszText = const_cast<char*>(caption.c_str());
    item.iImage = imageIndex;
    item.lParam = data;
    // filling_ makes Notify ignore the LVN_ITEMCHANGED an insert may send, so no OnSelectItem or
    // OnCheck fires for a new row.
    filling_ = true;
    int at = static_cast<int>(SendMessageA(hwnd_, LVM_INSERTITEMA, 0, reinterpret_cast<LPARAM>(&item)));
    filling_ = false;
    // Sub-item i goes to column i + 1, column 0 being the caption; a failed insert leaves at at -1
    // and sets none.
    for (size_t i = 0; i < subItems.size() && at >= 0; ++i)
        SetItemText(at, static_cast<int>(i) + 1, subItems[i]);
    return at;
}

void TListView::DeleteItem(int index) { SendMessageA(hwnd_, LVM_DELETEITEM, static_cast<WPARAM>(index), 0); }

void TListView::Clear() { SendMessageA(hwnd_, LVM_DELETEALLITEMS, 0, 0); }

int TListView::Count() const { return static_cast<int>(SendMessageA(hwnd_, LVM_GETITEMCOUNT, 0, 0)); }

std::string TListView::ItemText(int index, int column) const {
    // Texts longer than the 1024-byte buffer come back cut short; the message's answer gives the
    // length to keep.
    std::string text(1024, '\0');
    LVITEMA item{};
    item.iSubItem = column;
    item.pszText = text.data();
    item.cchTextMax = static_cast<int>(text.size());
    LRESULT length =
        SendMessageA(hwnd_, LVM_GETITEMTEXTA, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(&item));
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
    // At least one column is read, so a view without columns still answers the caption.
    int columns = std::max(1, ColumnCount());
    for (int c = 0; c < columns; ++c)
        row.push_back(ItemText(index, c));
    return row;
}

int TListView::ImageIndex(int index) const {
    LVITEMA item{};
    item.mask = LVIF_IMAGE;
    item.iItem = index;
    // item starts zeroed, so a failed request answers image 0, as ItemData then answers 0.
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
    // Linear search for the first row with equal data; FindCaption compares captions exactly, case
    // included.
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

bool TListView::Selected(int index) const {
    return (SendMessageA(hwnd_, LVM_GETITEMSTATE, static_cast<WPARAM>(index), LVIS_SELECTED) & LVIS_SELECTED) != 0;
}

void TListView::SetSelected(int index, bool selected) {
    LVITEMA item{};
    item.stateMask = LVIS_SELECTED;
    item.state = selected ? LVIS_SELECTED : 0;
    // Index -1 applies the state to every item, which SelectAll and ClearSelection rely on.
    SendMessageA(hwnd_, LVM_SETITEMSTATE, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(&item));
}

int TListView::SelectedIndex() const {
    return static_cast<int>(SendMessageA(hwnd_, LVM_GETNEXTITEM, static_cast<WPARAM>(-1), LVNI_SELECTED));
}

std::vector<int> TListView::SelectedIndices() const {
    std::vector<int> indices;
    int i = -1;
    // Each search starts after the previous hit, from -1, until the answer is -1, giving the
    // indices in ascending order.
    while ((i = static_cast<int>(SendMessageA(hwnd_, LVM_GETNEXTITEM, static_cast<WPARAM>(i), LVNI_SELECTED))) >= 0)
        indices.push_back(i);
    return indices;
}

int TListView::SelectedCount() const { return static_cast<int>(SendMessageA(hwnd_, LVM_GETSELECTEDCOUNT, 0, 0)); }

void TListView::SelectAll() { SetSelected(-1, true); }

void TListView::ClearSelection() { SetSelected(-1, false); }

bool TListView::Checked(int index) const {
    UINT state = static_cast<UINT>(SendMessageA(hwnd_, LVM_GETITEMSTATE, static_cast<WPARAM>(index), LVIS_STATEIMAGEMASK));
    // Bits 12-15 hold the state image: with check boxes 1 is unchecked and 2 checked, and 0 (no
    // check box) counts as unchecked.
    return ((state & LVIS_STATEIMAGEMASK) >> 12) == 2;
}

void TListView::SetChecked(int index, bool checked) {
    LVITEMA item{};
    item.stateMask = LVIS_STATEIMAGEMASK;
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

void TListView::MakeVisible(int index) { SendMessageA(hwnd_, LVM_ENSUREVISIBLE, static_cast<WPARAM>(index), FALSE); }

void TListView::EditLabel(int index) {
    ::SetFocus(hwnd_);
    SendMessageA(hwnd_, LVM_EDITLABELA, static_cast<WPARAM>(index), 0);
}

void TListView::SortByColumn(int column, bool ascending) {
    // Stored before sorting so SortColumn(), SortAscending() and the header-click toggle in Notify
    // see them.
    sortColumn_ = column;
    sortAscending_ = ascending;
    std::vector<std::string> keys;
    // Keys are read once, before any row moves; Sort hands compare original row indices, which
    // index keys directly. Example: keys "10", "9", "b" ascending give 9, 10, b.
    for (int i = 0, n = Count(); i < n; ++i)
        keys.push_back(ItemText(i, column));
    Sort([&](int a, int b) {
        int c = CompareCells(keys[static_cast<size_t>(a)], keys[static_cast<size_t>(b)]);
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
        UINT state = static_cast<UINT>(SendMessageA(hwnd_, LVM_GETITEMSTATE, static_cast<WPARAM>(i),
                                                    LVIS_SELECTED | LVIS_FOCUSED | LVIS_STATEIMAGEMASK));
        // Every row is captured before any is overwritten, as rows are rewritten in place; texts
        // cover max(1, ColumnCount()) columns.
        rows.push_back({Row(i), ImageIndex(i), state, ItemData(i)});
    }
    std::vector<int> order(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i)
        order[static_cast<size_t>(i)] = i;
    // compare gets original row indices; stable_sort keeps rows it calls equal in their former
    // order.
    std::stable_sort(order.begin(), order.end(), [&](int a, int b) { return compare(a, b) < 0; });
    // filling_ hides the LVN_ITEMCHANGED caused by rewriting states, so moving a selected or
    // checked row fires no event; drawing stays off until every row is written.
    filling_ = true;
    SendMessageA(hwnd_, WM_SETREDRAW, FALSE, 0);
    for (int i = 0; i < count; ++i) {
        // Position i receives the row sorted into place i, with its texts, image, data and
        // selection, focus and check bits.
        const RowState& row = rows[static_cast<size_t>(order[static_cast<size_t>(i)])];
        for (size_t c = 0; c < row.texts.size(); ++c)
            SetItemText(i, static_cast<int>(c), row.texts[c]);
        LVITEMA item{};
        item.mask = LVIF_IMAGE | LVIF_PARAM | LVIF_STATE;
        item.iItem = i;
        item.iImage = row.image;
        item.lParam = row.data;
        item.stateMask = LVIS_SELECTED | LVIS_FOCUSED | LVIS_STATEIMAGEMASK;
        item.state = row.state;
        SendMessageA(hwnd_, LVM_SETITEMA, 0, reinterpret_cast<LPARAM>(&item));
    }
    SendMessageA(hwnd_, WM_SETREDRAW, TRUE, 0);
    filling_ = false;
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
        if (OnColumnClick)
            Application().Guard([&] { OnColumnClick(column); });
        if (SortOnColumnClick)
            SortByColumn(column, column == sortColumn_ ? !sortAscending_ : true);
        return true;
    }
    case LVN_ITEMCHANGED: {
        auto* change = reinterpret_cast<NMLISTVIEW*>(header);
        // Changes while filling_ is set, and changes that are not state changes, raise no event.
        if (filling_ || !(change->uChanged & LVIF_STATE))
            return true;
        if ((change->uNewState ^ change->uOldState) & LVIS_SELECTED)
            Fire(OnSelectItem);
        UINT oldImage = (change->uOldState & LVIS_STATEIMAGEMASK) >> 12;
        UINT newImage = (change->uNewState & LVIS_STATEIMAGEMASK) >> 12;
        // Both state images must be non-zero and differ, so a check box first getting its image
        // (from 0) is not reported; checked means the new image is 2.
        if (oldImage != 0 && newImage != 0 && oldImage != newImage && OnCheck && change->iItem >= 0)
            Application().Guard([&] { OnCheck(change->iItem, newImage == 2); });
        return true;
    }
    case LVN_BEGINLABELEDITA:
        // FALSE lets the label edit begin.
        result = FALSE;
        return true;
    case LVN_ENDLABELEDITA: {
        auto* info = reinterpret_cast<NMLVDISPINFOA*>(header);
        if (!info->item.pszText) {
            result = FALSE; // edit cancelled
            return true;
        }
        std::string text = info->item.pszText;
        bool accept = true;
        // OnEdited may change text or clear accept; a changed, accepted text is written here,
        // otherwise the answer tells the view whether to keep the user's text.
        if (OnEdited)
            Application().Guard([&] { OnEdited(info->item.iItem, text, accept); });
        if (accept && text != info->item.pszText) {
            SetItemText(info->item.iItem, 0, text);
            result = FALSE; // our text already stands
        } else {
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
        return false;
    }
}

// ---- TPanel ----

const char* TPanel::WindowClass() { return RegisterChildClass("TZVPanel", PanelProc, IDC_ARROW); }

TPanel::TPanel(TForm& form, std::string name, const TPlace& place, const std::string& caption, Bevel bevel)
    : TControl(form, std::move(name)) {
    // WS_EX_CONTROLPARENT lets Tab move into the panel's children; Lowered gives a thin sunken
    // edge, Raised a raised frame.
    DWORD ex = WS_EX_CONTROLPARENT;
    if (bevel == Bevel::Lowered)
        ex |= WS_EX_STATICEDGE;
    else if (bevel == Bevel::Raised)
        ex |= WS_EX_WINDOWEDGE | WS_EX_DLGMODALFRAME;
    RECT r = place.Rect();
    HWND parent = ParentWindow(form, place.parent, r);
    Create(WindowClass(), caption, WS_VISIBLE | WS_CLIPSIBLINGS, ex, r, parent);
}

// ---- TPageControl ----

TPageControl::TPageControl(TForm& form, std::string name, const TPlace& place) : TControl(form, std::move(name)) {
    RECT r = place.Rect();
    HWND parent = ParentWindow(form, place.parent, r);
    // WS_CLIPSIBLINGS keeps the tab control from painting over its page panels, which lie above it
    // as siblings.
    Create(WC_TABCONTROLA, "", WS_VISIBLE | WS_TABSTOP | WS_CLIPSIBLINGS, 0, r, parent);
}

RECT TPageControl::PageRect() const {
    RECT r = Bounds();
    // TCM_ADJUSTRECT with FALSE shrinks the bounds to the display area below the tabs, in the same
    // coordinates as Bounds().
    SendMessageA(hwnd_, TCM_ADJUSTRECT, FALSE, reinterpret_cast<LPARAM>(&r));
    return r;
}

TPanel& TPageControl::AddPage(const std::string& name, const std::string& caption) {
    RECT r = PageRect();
    TPlace place{r.left, r.top, r.right - r.left, r.bottom - r.top, nullptr};
    // The page lives beside the tab control, above it, in the same parent.
    TPanel& page = Form().Add<TPanel>(name, place);
    if (GetParent(page.Handle()) != GetParent(hwnd_))
        SetParent(page.Handle(), GetParent(hwnd_));
    // HWND_TOP raises the page above the tab control so it is not hidden behind it.
    SetWindowPos(page.Handle(), HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    pages_.push_back({&page, caption, true});
    // The first page, with no tab selected yet, becomes active; later pages keep the current
    // active page.
    RebuildTabs(ActivePage() < 0 ? 0 : ActivePage());
    return page;
}

void TPageControl::RebuildTabs(int active) {
    // Tabs are rebuilt, one per visible page, so tab and page indices differ once a page is
    // hidden. Example: pages A, B (hidden), C give tab 0 for A and tab 1 for C.
    SendMessageA(hwnd_, TCM_DELETEALLITEMS, 0, 0);
    int tab = 0;
    for (auto& page : pages_) {
        if (!page.visible)
            continue;
        TCITEMA item{};
        item.mask = TCIF_TEXT;
        item.pszText = page.caption.data();
        SendMessageA(hwnd_, TCM_INSERTITEMA, static_cast<WPARAM>(tab++), reinterpret_cast<LPARAM>(&item));
    }
    // Pages sit inside the tab control's display area, which depends on the tab rows.
    RECT r = PageRect();
    // Hidden pages are moved too, so they are in place when shown again.
    for (auto& page : pages_)
        MoveWindow(page.panel->Handle(), r.left, r.top, r.right - r.left, r.bottom - r.top, TRUE);
    // An out-of-range or hidden active page gives way to the first visible one, or -1 when none is
    // visible.
    if (active < 0 || active >= PageCount() || !pages_[static_cast<size_t>(active)].visible) {
        active = -1;
        for (int i = 0; i < PageCount(); ++i) {
            if (pages_[static_cast<size_t>(i)].visible) {
                active = i;
                break;
            }
        }
    }
    SetActivePage(active);
}

void TPageControl::SetTabVisible(int page, bool visible) {
    // Read before the change, since the tabs it is mapped from are rebuilt next.
    int active = ActivePage();
    pages_.at(static_cast<size_t>(page)).visible = visible;
    RebuildTabs(active);
}

int TPageControl::ActivePage() const {
    int tab = static_cast<int>(SendMessageA(hwnd_, TCM_GETCURSEL, 0, 0));
    if (tab < 0)
        return -1;
    // Maps the tab back by counting visible pages: in the example above, tab 1 answers page 2.
    for (int i = 0, seen = 0; i < PageCount(); ++i) {
        if (!pages_[static_cast<size_t>(i)].visible)
            continue;
        if (seen++ == tab)
            return i;
    }
    return -1;
}

void TPageControl::SetActivePage(int page) {
    int tab = -1;
    for (int i = 0, seen = 0; i < PageCount(); ++i) {
        if (!pages_[static_cast<size_t>(i)].visible)
            continue;
        if (i == page)
            tab = seen;
        ++seen;
    }
    // A hidden or unknown page leaves tab at -1, clearing the selection and hiding every page;
    // pages show only while the control is visible.
    SendMessageA(hwnd_, TCM_SETCURSEL, static_cast<WPARAM>(tab), 0);
    const bool shown = Visible();
    for (int i = 0; i < PageCount(); ++i)
        ShowWindow(pages_[static_cast<size_t>(i)].panel->Handle(), shown && i == page && tab >= 0 ? SW_SHOWNA : SW_HIDE);
}

void TPageControl::SetVisible(bool visible) {
    TControl::SetVisible(visible);
    // Re-applying the active page shows or hides the pages with the control.
    SetActivePage(ActivePage());
}

bool TPageControl::Notify(NMHDR* header, LRESULT& result) {
    if (header->code == TCN_SELCHANGE) {
        SetActivePage(ActivePage());
        Fire(OnChange);
        return true;
    }
    if (header->code == TCN_SELCHANGING) {
        // FALSE allows the tab to change.
        result = FALSE;
        return true;
    }
    return false;
}

// ---- TToolBar ----

TToolBar::TToolBar(TForm& form, std::string name, const TPlace& place) : TControl(form, std::move(name)) {
    RECT r = place.Rect();
    HWND parent = ParentWindow(form, place.parent, r);
    // CCS_NOPARENTALIGN and CCS_NORESIZE keep the placed bounds instead of docking at the parent's
    // top.
    Create(TOOLBARCLASSNAMEA, "",
           WS_VISIBLE | TBSTYLE_FLAT | TBSTYLE_TOOLTIPS | CCS_NOPARENTALIGN | CCS_NORESIZE | CCS_NODIVIDER, 0, r,
           parent);
    // Must be sent before any button is added.
    SendMessageA(hwnd_, TB_BUTTONSTRUCTSIZE, sizeof(TBBUTTON), 0);
}

void TToolBar::SetImages(const TImageList* cold, const TImageList* hot, const TImageList* disabled) {
    SendMessageA(hwnd_, TB_SETIMAGELIST, 0, reinterpret_cast<LPARAM>(cold ? cold->Handle() : nullptr));
    SendMessageA(hwnd_, TB_SETHOTIMAGELIST, 0, reinterpret_cast<LPARAM>(hot ? hot->Handle() : nullptr));
    SendMessageA(hwnd_, TB_SETDISABLEDIMAGELIST, 0, reinterpret_cast<LPARAM>(disabled ? disabled->Handle() : nullptr));
    InvalidateRect(hwnd_, nullptr, TRUE);
}

void TToolBar::SetButtonSize(int width, int height) {
    SendMessageA(hwnd_, TB_SETBUTTONSIZE, 0, MAKELPARAM(width, height));
    InvalidateRect(hwnd_, nullptr, TRUE);
}

void TToolBar::SetShowCaptions(bool show) {
    showCaptions_ = show;
    ApplyCaptions();
}

void TToolBar::ApplyCaptions() {
    for (auto& b : buttons_) {
        if (b.caption == "-")
            continue;
        TBBUTTONINFOA info{};
        info.cbSize = sizeof(info);
        info.dwMask = TBIF_TEXT;
        // A local copy serves because pszText takes a non-const pointer; with captions off each
        // button gets an empty text and TB_SETMAXTEXTROWS 0 hides the text row.
        std::string text = showCaptions_ ? b.caption : std::string();
        info.pszText = text.data();
        SendMessageA(hwnd_, TB_SETBUTTONINFOA, static_cast<WPARAM>(b.command), reinterpret_cast<LPARAM>(&info));
    }
    SendMessageA(hwnd_, TB_SETMAXTEXTROWS, showCaptions_ ? 1 : 0, 0);
    InvalidateRect(hwnd_, nullptr, TRUE);
}

void TToolBar::AddButton(const std::string& name, const std::string& caption, int imageIndex,
                         std::function<void()> onClick, const std::string& hint) {
    // The form's counter supplies the command id that WM_COMMAND reports and Command matches; the
    // button is recorded before the window gets it.
    int command = Form().NextControlId();
    buttons_.push_back({name, caption, hint, imageIndex, command, std::move(onClick)});
    TBBUTTON button{};
    button.idCommand = command;
    // A caption of "-" makes a separator, with no image, text or state.
    if (caption == "-") {
        button.fsStyle = BTNS_SEP;
    } else {
        button.iBitmap = imageIndex < 0 ? I_IMAGENONE : imageIndex;
        button.fsState = TBSTATE_ENABLED;
        button.fsStyle = BTNS_BUTTON;
        button.iString = reinterpret_cast<INT_PTR>(showCaptions_ ? caption.c_str() : "");
    }
    SendMessageA(hwnd_, TB_ADDBUTTONSA, 1, reinterpret_cast<LPARAM>(&button));
}

TToolBar::Button* TToolBar::Find(const std::string& name) {
    for (auto& b : buttons_) {
        if (b.name == name)
            return &b;
    }
    return nullptr;
}

const TToolBar::Button* TToolBar::Find(const std::string& name) const {
    return const_cast<TToolBar*>(this)->Find(name);
}

void TToolBar::SetButtonCaption(const std::string& name, const std::string& caption) {
    if (Button* b = Find(name)) {
        b->caption = caption;
        ApplyCaptions();
    }
}

void TToolBar::SetButtonEnabled(const std::string& name, bool enabled) {
    // Unknown names are ignored here and in the other setters by name.
    if (Button* b = Find(name))
        SendMessageA(hwnd_, TB_ENABLEBUTTON, static_cast<WPARAM>(b->command), MAKELPARAM(enabled ? TRUE : FALSE, 0));
}

bool TToolBar::ButtonEnabled(const std::string& name) const {
    const Button* b = Find(name);
    return b && SendMessageA(hwnd_, TB_ISBUTTONENABLED, static_cast<WPARAM>(b->command), 0) != 0;
}

void TToolBar::SetButtonVisible(const std::string& name, bool visible) {
    if (Button* b = Find(name))
        SendMessageA(hwnd_, TB_HIDEBUTTON, static_cast<WPARAM>(b->command), MAKELPARAM(visible ? FALSE : TRUE, 0));
}

void TToolBar::SetButtonHint(const std::string& name, const std::string& hint) {
    if (Button* b = Find(name))
        b->hint = hint;
}

void TToolBar::ClickButton(const std::string& name) {
    // Runs the same handler as a real click, only for a known, enabled button.
    if (Button* b = Find(name); b && ButtonEnabled(name))
        Fire(b->onClick);
}

int TToolBar::ButtonCommand(const std::string& name) const {
    const Button* b = Find(name);
    return b ? b->command : 0;
}

void TToolBar::Command(WORD, WORD id) {
    for (auto& b : buttons_) {
        if (b.command == id) {
            Fire(b.onClick);
            return;
        }
    }
}

bool TToolBar::Notify(NMHDR* header, LRESULT&) {
    if (header->code == TTN_GETDISPINFOA) {
        auto* info = reinterpret_cast<NMTTDISPINFOA*>(header);
        for (auto& b : buttons_) {
            // The tooltip asks by command id; the text points into the stored hint. An unknown id
            // leaves the request unanswered.
            if (static_cast<UINT_PTR>(b.command) == header->idFrom) {
                info->lpszText = b.hint.data();
                return true;
            }
        }
    }
    return false;
}

// ---- TStatusBar ----

TStatusBar::TStatusBar(TForm& form, std::string name, TControl* parent) : TControl(form, std::move(name)) {
    RECT r{0, 0, 0, 0};
    HWND parentWindow = ParentWindow(form, parent, r);
    // CCS_BOTTOM docks the bar at the bottom of its parent, where it sizes itself, so the zero
    // rectangle is not used as is.
    Create(STATUSCLASSNAMEA, "", WS_VISIBLE | CCS_BOTTOM, 0, r, parentWindow);
}

void TStatusBar::SetPanels(const std::vector<int>& widths) {
    widths_ = widths;
    std::vector<int> edges;
    int x = 0;
    for (int w : widths) {
        // Widths become right edges; -1 makes a part run to the right end. Example: {100, 50, -1}
        // gives {100, 150, -1}.
        x = w < 0 ? -1 : x + w;
        edges.push_back(x);
    }
    SendMessageA(hwnd_, SB_SIMPLE, FALSE, 0);
    SendMessageA(hwnd_, SB_SETPARTS, static_cast<WPARAM>(edges.size()), reinterpret_cast<LPARAM>(edges.data()));
}

void TStatusBar::SetPanelText(int panel, const std::string& text) {
    SendMessageA(hwnd_, SB_SETTEXTA, static_cast<WPARAM>(panel), reinterpret_cast<LPARAM>(text.c_str()));
}

std::string TStatusBar::PanelText(int panel) const {
    LRESULT info = SendMessageA(hwnd_, SB_GETTEXTLENGTHA, static_cast<WPARAM>(panel), 0);
    // The low word of the answer holds the length; one more byte takes the zero.
    std::string text(static_cast<size_t>(LOWORD(info)) + 1, '\0');
    SendMessageA(hwnd_, SB_GETTEXTA, static_cast<WPARAM>(panel), reinterpret_cast<LPARAM>(text.data()));
    text.resize(LOWORD(info));
    return text;
}

void TStatusBar::SetSimpleText(const std::string& text) {
    // Simple mode shows one part over the whole bar; the panels return with SetPanels.
    SendMessageA(hwnd_, SB_SIMPLE, TRUE, 0);
    SendMessageA(hwnd_, SB_SETTEXTA, SB_SIMPLEID, reinterpret_cast<LPARAM>(text.c_str()));
}

// A status bar recomputes its size and position from its parent on WM_SIZE.
void TStatusBar::Realign() { SendMessageA(hwnd_, WM_SIZE, 0, 0); }

bool TStatusBar::Notify(NMHDR* header, LRESULT&) {
    if (header->code == NM_DBLCLK) {
        Fire(OnDblClick);
        return true;
    }
    return false;
}

// ---- TDateTimePicker ----

TDateTimePicker::TDateTimePicker(TForm& form, std::string name, const TPlace& place, Kind kind)
    : TControl(form, std::move(name)) {
    RECT r = place.Rect();
    HWND parent = ParentWindow(form, place.parent, r);
    Create(DATETIMEPICK_CLASSA, "",
           WS_VISIBLE | WS_TABSTOP | (kind == Kind::Time ? DTS_TIMEFORMAT | DTS_UPDOWN : DTS_SHORTDATEFORMAT), 0, r,
           parent);
    // The locale's one-digit hour ("h") is drawn in a two-digit field under Wine, which leaves
    // a blank before the colon ("9 :30:00 AM"); two digits fill it.
    if (kind == Kind::Time)
        SetFormat("hh:mm:ss tt");
}

TDateTime TDateTimePicker::Value() const {
    SYSTEMTIME st{};
    SendMessageA(hwnd_, DTM_GETSYSTEMTIME, 0, reinterpret_cast<LPARAM>(&st));
    DateParts parts{st.wYear, st.wMonth, st.wDay, st.wHour, st.wMinute, st.wSecond, 0};
    // Milliseconds count as 0; a date the encoder rejects answers 0.0.
    return TryEncodeDateTime(parts).value_or(0.0);
}

void TDateTimePicker::SetValue(TDateTime value) {
    DateParts parts = DecodeDateTime(value);
    SYSTEMTIME st{};
    st.wYear = static_cast<WORD>(parts.Year);
    st.wMonth = static_cast<WORD>(parts.Month);
    st.wDay = static_cast<WORD>(parts.Day);
    st.wHour = static_cast<WORD>(parts.Hour);
    st.wMinute = static_cast<WORD>(parts.Minute);
    st.wSecond = static_cast<WORD>(parts.Second);
    st.wDayOfWeek = static_cast<WORD>(DayOfWeek(value) - 1);
    // Milliseconds of value are not passed on; GDT_VALID marks the time as set.
    SendMessageA(hwnd_, DTM_SETSYSTEMTIME, GDT_VALID, reinterpret_cast<LPARAM>(&st));
}

void TDateTimePicker::SetFormat(const std::string& format) {
    SendMessageA(hwnd_, DTM_SETFORMATA, 0, reinterpret_cast<LPARAM>(format.c_str()));
}

bool TDateTimePicker::Notify(NMHDR* header, LRESULT&) {
    if (header->code == DTN_DATETIMECHANGE) {
        Fire(OnChange);
        return true;
    }
    return false;
}

// ---- THotKey ----

THotKey::THotKey(TForm& form, std::string name, const TPlace& place) : TControl(form, std::move(name)) {
    RECT r = place.Rect();
    HWND parent = ParentWindow(form, place.parent, r);
    Create(HOTKEY_CLASSA, "", WS_VISIBLE | WS_TABSTOP, WS_EX_CLIENTEDGE, r, parent);
}

// The low byte holds the virtual key, the high byte the modifiers; SetHotKey keeps only key's low
// byte.
WORD THotKey::Key() const { return LOBYTE(LOWORD(SendMessageA(hwnd_, HKM_GETHOTKEY, 0, 0))); }

BYTE THotKey::Modifiers() const { return HIBYTE(LOWORD(SendMessageA(hwnd_, HKM_GETHOTKEY, 0, 0))); }

void THotKey::SetHotKey(WORD key, BYTE modifiers) {
    SendMessageA(hwnd_, HKM_SETHOTKEY, MAKEWORD(static_cast<BYTE>(key), modifiers), 0);
}

// ---- TTrackBar ----

TTrackBar::TTrackBar(TForm& form, std::string name, const TPlace& place, int min, int max)
    : TControl(form, std::move(name)) {
    RECT r = place.Rect();
    HWND parent = ParentWindow(form, place.parent, r);
    Create(TRACKBAR_CLASSA, "", WS_VISIBLE | WS_TABSTOP | TBS_AUTOTICKS, 0, r, parent);
    // Set after creation with a redraw; TBM_SETRANGE carries min and max as 16-bit halves.
    SetRange(min, max);
}

int TTrackBar::Position() const { return static_cast<int>(SendMessageA(hwnd_, TBM_GETPOS, 0, 0)); }

void TTrackBar::SetPosition(int position) { SendMessageA(hwnd_, TBM_SETPOS, TRUE, position); }

void TTrackBar::SetRange(int min, int max) { SendMessageA(hwnd_, TBM_SETRANGE, TRUE, MAKELPARAM(min, max)); }

void TTrackBar::Scroll(WORD code) {
    // TB_ENDTRACK follows each finished move with no new position, so skipping it keeps one
    // OnChange per movement.
    if (code != TB_ENDTRACK)
        Fire(OnChange);
}

// ---- TImage ----

TImage::TImage(TForm& form, std::string name, const TPlace& place) : TControl(form, std::move(name)) {
    RECT r = place.Rect();
    HWND parent = ParentWindow(form, place.parent, r);
    // SS_OWNERDRAW sends the drawing through DrawItem; SS_NOTIFY reports clicks as STN_CLICKED.
    Create("STATIC", "", WS_VISIBLE | SS_OWNERDRAW | SS_NOTIFY, 0, r, parent);
}

TImage::~TImage() = default;

void TImage::SetBitmap(HBITMAP bitmap) {
    bitmap_.reset(bitmap);
    Invalidate();
}

void TImage::Command(WORD code, WORD) {
    if (code == STN_CLICKED)
        Fire(OnClick);
}

bool TImage::DrawItem(DRAWITEMSTRUCT* item) {
    // The whole item is filled first, so a missing bitmap leaves a plain area and a small one sits
    // on it.
    FillRect(item->hDC, &item->rcItem, GetSysColorBrush(COLOR_BTNFACE));
    if (!bitmap_)
        return true;
    BITMAP info{};
    GetObjectA(bitmap_.get(), sizeof(info), &info);
    const UniqueMemoryDC source(CreateCompatibleDC(item->hDC));
    // The bitmap is copied at its own size to the top left, not scaled to the control.
    const SelectedObject selected(source.get(), bitmap_.get());
    // Magenta is transparent in our artwork.
    TransparentBlt(item->hDC, 0, 0, info.bmWidth, info.bmHeight, source.get(), 0, 0, info.bmWidth, info.bmHeight,
                   RGB(255, 0, 255));
    return true;
}

// ---- TProgressBar ----

TProgressBar::TProgressBar(TForm& form, std::string name, const TPlace& place, int min, int max)
    : TControl(form, std::move(name)) {
    RECT r = place.Rect();
    HWND parent = ParentWindow(form, place.parent, r);
    Create(PROGRESS_CLASSA, "", WS_VISIBLE, 0, r, parent);
    SetRange(min, max);
}

int TProgressBar::Position() const { return static_cast<int>(SendMessageA(hwnd_, PBM_GETPOS, 0, 0)); }

void TProgressBar::SetPosition(int position) { SendMessageA(hwnd_, PBM_SETPOS, static_cast<WPARAM>(position), 0); }

// PBM_SETRANGE32 takes full 32-bit bounds, unlike TTrackBar's 16-bit halves.
void TProgressBar::SetRange(int min, int max) { SendMessageA(hwnd_, PBM_SETRANGE32, static_cast<WPARAM>(min), max); }

// ---- TTreeView ----

TTreeView::TTreeView(TForm& form, std::string name, const TPlace& place) : TControl(form, std::move(name)) {
    RECT r = place.Rect();
    HWND parent = ParentWindow(form, place.parent, r);
    Create(WC_TREEVIEWA, "", WS_VISIBLE | WS_TABSTOP | TVS_HASBUTTONS | TVS_HASLINES | TVS_LINESATROOT | TVS_SHOWSELALWAYS,
           WS_EX_CLIENTEDGE, r, parent);
}

void TTreeView::SetImages(const TImageList* images) {
    SendMessageA(hwnd_, TVM_SETIMAGELIST, TVSIL_NORMAL, reinterpret_cast<LPARAM>(images ? images->Handle() : nullptr));
}

TTreeView::Node TTreeView::AddNode(Node parent, const std::string& caption, int imageIndex, LPARAM data) {
    TVINSERTSTRUCTA insert{};
    // A null parent adds a top-level node; nodes go after their last sibling, one image serves
    // both states, and a failed insert answers null.
    insert.hParent = parent ? parent : TVI_ROOT;
    insert.hInsertAfter = TVI_LAST;
    insert.item.mask = TVIF_TEXT | TVIF_IMAGE | TVIF_SELECTEDIMAGE | TVIF_PARAM;
    insert.item.pszText = const_cast<char*>(caption.c_str());
    insert.item.iImage = imageIndex;
    insert.item.iSelectedImage = imageIndex;
    insert.item.lParam = data;
    return reinterpret_cast<Node>(SendMessageA(hwnd_, TVM_INSERTITEMA, 0, reinterpret_cast<LPARAM>(&insert)));
}

void TTreeView::Clear() { SendMessageA(hwnd_, TVM_DELETEITEM, 0, reinterpret_cast<LPARAM>(TVI_ROOT)); }

int TTreeView::Count() const { return static_cast<int>(SendMessageA(hwnd_, TVM_GETCOUNT, 0, 0)); }

std::string TTreeView::NodeText(Node node) const {
    // Captions longer than the 512-byte buffer come back cut short.
    char text[512] = {};
    TVITEMA item{};
    item.mask = TVIF_TEXT;
    item.hItem = node;
    item.pszText = text;
    item.cchTextMax = sizeof(text);
    SendMessageA(hwnd_, TVM_GETITEMA, 0, reinterpret_cast<LPARAM>(&item));
    return text;
}

int TTreeView::NodeImage(Node node) const {
    TVITEMA item{};
    item.mask = TVIF_IMAGE;
    item.hItem = node;
    SendMessageA(hwnd_, TVM_GETITEMA, 0, reinterpret_cast<LPARAM>(&item));
    return item.iImage;
}

LPARAM TTreeView::NodeData(Node node) const {
    TVITEMA item{};
    item.mask = TVIF_PARAM;
    item.hItem = node;
    SendMessageA(hwnd_, TVM_GETITEMA, 0, reinterpret_cast<LPARAM>(&item));
    return item.lParam;
}

TTreeView::Node TTreeView::NodeParent(Node node) const {
    return reinterpret_cast<Node>(SendMessageA(hwnd_, TVM_GETNEXTITEM, TVGN_PARENT, reinterpret_cast<LPARAM>(node)));
}

std::vector<TTreeView::Node> TTreeView::Children(Node parent) const {
    std::vector<Node> nodes;
    // A null parent starts from the first top-level node; siblings follow until none is left.
    Node n = parent ? reinterpret_cast<Node>(
                          SendMessageA(hwnd_, TVM_GETNEXTITEM, TVGN_CHILD, reinterpret_cast<LPARAM>(parent)))
                    : reinterpret_cast<Node>(SendMessageA(hwnd_, TVM_GETNEXTITEM, TVGN_ROOT, 0));
    while (n) {
        nodes.push_back(n);
        n = reinterpret_cast<Node>(SendMessageA(hwnd_, TVM_GETNEXTITEM, TVGN_NEXT, reinterpret_cast<LPARAM>(n)));
    }
    return nodes;
}

TTreeView::Node TTreeView::Selected() const {
    return reinterpret_cast<Node>(SendMessageA(hwnd_, TVM_GETNEXTITEM, TVGN_CARET, 0));
}

void TTreeView::Select(Node node) { SendMessageA(hwnd_, TVM_SELECTITEM, TVGN_CARET, reinterpret_cast<LPARAM>(node)); }

void TTreeView::Expand(Node node, bool expand) {
    SendMessageA(hwnd_, TVM_EXPAND, expand ? TVE_EXPAND : TVE_COLLAPSE, reinterpret_cast<LPARAM>(node));
}

void TTreeView::FullExpand() {
    // Uses an explicit stack instead of recursion, expanding each node before queueing its
    // children, so nodes at every depth end up expanded.
    std::vector<Node> pending = Children(nullptr);
    while (!pending.empty()) {
        Node n = pending.back();
        pending.pop_back();
        Expand(n);
        for (Node c : Children(n))
            pending.push_back(c);
    }
}

bool TTreeView::Notify(NMHDR* header, LRESULT&) {
    if (header->code == TVN_SELCHANGEDA) {
        Fire(OnChange);
        return true;
    }
    if (header->code == NM_DBLCLK) {
        Fire(OnDblClick);
        return true;
    }
    return false;
}

// ---- TSplitter ----

const char* TSplitter::WindowClass() { return RegisterChildClass("TZVSplitter", SplitterProc, IDC_SIZEWE); }

TSplitter::TSplitter(TForm& form, std::string name, const TPlace& place, int minLeft)
    : TControl(form, std::move(name)), MinLeft(minLeft) {
    RECT r = place.Rect();
    HWND parent = ParentWindow(form, place.parent, r);
    Create(WindowClass(), "", WS_VISIBLE, 0, r, parent);
    // SplitterProc finds the object through GWLP_USERDATA, set only after Create; earlier messages
    // go straight to DefWindowProcA.
    SetWindowLongPtrA(hwnd_, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
}

void TSplitter::MoveTo(int left) {
    // Clamped to MinLeft as a drag is; top and size are kept, and OnMoved hears the clamped edge.
    left = std::max(left, MinLeft);
    RECT r = Bounds();
    SetBounds(left, r.top, r.right - r.left, r.bottom - r.top);
    if (OnMoved)
        Application().Guard([&] { OnMoved(left); });
}

LRESULT CALLBACK TSplitter::SplitterProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    auto* self = reinterpret_cast<TSplitter*>(GetWindowLongPtrA(hwnd, GWLP_USERDATA));
    if (self) {
        switch (msg) {
        case WM_LBUTTONDOWN:
            // The grab point within the bar is kept so the bar does not jump; capture brings mouse
            // messages here even outside it.
            self->dragOffset_ = static_cast<short>(LOWORD(lParam));
            SetCapture(hwnd);
            return 0;
        case WM_MOUSEMOVE:
            if (GetCapture() == hwnd) {
                // Client coordinates map to the parent's; short casts keep positions left of the
                // bar negative. Example: grabbed at x 3, the mouse at parent x 120 puts the edge
                // at 117; at x 20 with MinLeft 30 it stays at 30.
                POINT pt{static_cast<short>(LOWORD(lParam)), static_cast<short>(HIWORD(lParam))};
                MapWindowPoints(hwnd, GetParent(hwnd), &pt, 1);
                RECT r = self->Bounds();
                int left = std::max(static_cast<int>(pt.x) - self->dragOffset_, self->MinLeft);
                MoveWindow(hwnd, left, r.top, r.right - r.left, r.bottom - r.top, TRUE);
            }
            return 0;
        case WM_LBUTTONUP:
            if (GetCapture() == hwnd) {
                ReleaseCapture();
                // OnMoved fires once per drag, on release, through MoveTo at the edge already
                // reached.
                self->MoveTo(self->Bounds().left);
            }
            return 0;
        default:
            break;
        }
    }
    return DefWindowProcA(hwnd, msg, wParam, lParam);
}

} // namespace zv::forms
