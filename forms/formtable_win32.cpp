/*
 * Turns each row of a control table into a control on a form, in table order. BuildControls finds
 * the row's parent by name among the controls already made, builds a TPlace from the row's
 * coordinates and passes the row to Make. Make picks the control class by kind and maps the option
 * bits onto that class's constructor flags or setters. Hidden and disabled are applied afterwards,
 * for every kind. A parent that is not yet made, or an unknown kind, throws std::logic_error.
 */
#include "forms/formtable_win32.h"

namespace zv::forms {

namespace {

TControl& Make(TForm& form, const TControlDef& d, const TPlace& place) {
    // Each case reads only the option bits its control uses, so bits meant for other kinds are
    // ignored.
    const unsigned o = d.options;
    switch (d.kind) {
    case TControlKind::Button: {
        auto& b = form.Add<TButton>(d.name, place, d.text);
        b.ModalResult = d.modalResult;
        // coDefault registers the button with the form as the Enter button, and coCancel as the
        // Esc button; a row may set both.
        if (o & coDefault)
            form.SetDefaultButton(&b);
        if (o & coCancel)
            form.SetCancelButton(&b);
        return b;
    }
    case TControlKind::Label: {
        auto& l = form.Add<TLabel>(d.name, place, d.text, (o & coWordWrap) != 0);
        if (o & coBold)
            l.SetBold(true);
        if (o & coLink)
            l.SetLink(true);
        return l;
    }
    case TControlKind::Edit:
        // The flags are or-ed together, so coPassword|coDigits gives TEdit::Password |
        // TEdit::Digits, and a row with coNone gives TEdit::None.
        return form.Add<TEdit>(d.name, place,
                               ((o & coPassword) ? TEdit::Password : TEdit::None) |
                                   ((o & coReadOnly) ? TEdit::ReadOnly : TEdit::None) |
                                   ((o & coDigits) ? TEdit::Digits : TEdit::None));
    case TControlKind::Memo:
        // A memo takes only word wrap and read-only, so coPassword and coDigits have no effect on
        // it.
        return form.Add<TMemo>(d.name, place, (o & coWordWrap) != 0,
                               (o & coReadOnly) ? TEdit::ReadOnly : TEdit::None);
    case TControlKind::CheckBox:
        return form.Add<TCheckBox>(d.name, place, d.text);
    case TControlKind::RadioButton:
        // coFirstOfGroup marks the radio button that starts a new group.
        return form.Add<TRadioButton>(d.name, place, d.text, (o & coFirstOfGroup) != 0);
    case TControlKind::GroupBox:
        return form.Add<TGroupBox>(d.name, place, d.text);
    case TControlKind::ComboBox:
        // coEditable picks DropDown, which allows typed text, over DropDownList.
        return form.Add<TComboBox>(d.name, place,
                                   (o & coEditable) ? TComboBox::Style::DropDown : TComboBox::Style::DropDownList);
    case TControlKind::ListBox:
        return form.Add<TListBox>(d.name, place, (o & coMultiSelect) != 0);
    case TControlKind::ListView:
        // List views are always made in report style; each of the four option bits maps onto one
        // TListView flag.
        return form.Add<TListView>(d.name, place, TViewStyle::Report,
                                   ((o & coMultiSelect) ? TListView::MultiSelect : TListView::None) |
                                       ((o & coCheckBoxes) ? TListView::CheckBoxes : TListView::None) |
                                       ((o & coEditLabels) ? TListView::EditLabels : TListView::None) |
                                       ((o & coRowSelect) ? TListView::RowSelect : TListView::None));
    case TControlKind::Panel:
        return form.Add<TPanel>(d.name, place, d.text);
    case TControlKind::PageControl:
        return form.Add<TPageControl>(d.name, place);
    case TControlKind::Image:
        return form.Add<TImage>(d.name, place);
    case TControlKind::DatePicker:
        // Date and time pickers are the same class and differ only in Kind.
        return form.Add<TDateTimePicker>(d.name, place, TDateTimePicker::Kind::Date);
    case TControlKind::TimePicker:
        return form.Add<TDateTimePicker>(d.name, place, TDateTimePicker::Kind::Time);
    case TControlKind::HotKey:
        return form.Add<THotKey>(d.name, place);
    case TControlKind::TrackBar:
        return form.Add<TTrackBar>(d.name, place);
    case TControlKind::ToolBar:
        return form.Add<TToolBar>(d.name, place);
    case TControlKind::ProgressBar:
        return form.Add<TProgressBar>(d.name, place);
    case TControlKind::TreeView:
        return form.Add<TTreeView>(d.name, place);
    case TControlKind::Splitter:
        return form.Add<TSplitter>(d.name, place);
    }
    // Reached only when kind holds a value outside the named enumerators, since every named case
    // returns.
    throw std::logic_error("unknown control kind");
}

} // namespace

void BuildControls(TForm& form, std::initializer_list<TControlDef> table) {
    for (const TControlDef& d : table) {
        TControl* parent = nullptr;
        // A null or empty parent name means the form itself, and parent stays nullptr.
        if (d.parent && *d.parent) {
            // Only controls already added can be found, so a parent row must come before its
            // children in the table.
            parent = form.FindControl(d.parent);
            if (!parent)
                throw std::logic_error(std::string("parent ") + d.parent + " not yet made for " + d.name);
        }
        TControl& c = Make(form, d, TPlace{d.left, d.top, d.width, d.height, parent});
        // Hidden and disabled are set after creation so that they work for every kind, whatever
        // its constructor takes.
        if (d.options & coHidden)
            c.SetVisible(false);
        if (d.options & coDisabled)
            c.SetEnabled(false);
    }
}

} // namespace zv::forms
