#pragma once
// Builds a form's controls from a table, the way a form design lists them: kind, name,
// place, text, options and parent (by name, empty: the form).
#include <initializer_list>
#include <string>

#include "forms/controls_win32.h"

namespace zv::forms {

enum class TControlKind {
    Button,
    Label,
    Edit,
    Memo,
    CheckBox,
    RadioButton,
    GroupBox,
    ComboBox,
    ListBox,
    ListView,
    Panel,
    PageControl,
    Image,
    DatePicker,
    TimePicker,
    HotKey,
    TrackBar,
    ToolBar,
    ProgressBar,
    TreeView,
    Splitter,
};

// Options of a row, by kind.
enum TControlOption : unsigned {
    coNone = 0,
    coDefault = 1u << 0,     // Button: Enter clicks it
    coCancel = 1u << 1,      // Button: Esc clicks it
    coWordWrap = 1u << 2,    // Label, Memo
    coBold = 1u << 3,        // Label
    coLink = 1u << 4,        // Label
    coPassword = 1u << 5,    // Edit: shows "*"
    coReadOnly = 1u << 6,    // Edit, Memo
    coDigits = 1u << 7,      // Edit
    coFirstOfGroup = 1u << 8, // RadioButton
    coEditable = 1u << 9,    // ComboBox: drop-down with an edit box
    coMultiSelect = 1u << 10, // ListView, ListBox
    coCheckBoxes = 1u << 11, // ListView
    coEditLabels = 1u << 12, // ListView
    coRowSelect = 1u << 13,  // ListView
    coHidden = 1u << 14,     // any: created invisible
    coDisabled = 1u << 15,   // any: created disabled
};

struct TControlDef {
    TControlKind kind;
    const char* name;
    int left, top, width, height;
    const char* text = "";
    unsigned options = coNone;
    int modalResult = mrNone; // Button
    const char* parent = "";  // name of a control made earlier in the table
};

void BuildControls(TForm& form, std::initializer_list<TControlDef> table);

} // namespace zv::forms
