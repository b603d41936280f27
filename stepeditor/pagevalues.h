#pragma once
// What the step parameter dialog's controls hold, by control name: the portable model the step-line
// writer, the page checks and the menus work on, and the dialog fills from and writes back to its controls.
#include <functional>
#include <map>
#include <string>
#include <string_view>

namespace zv {

struct ControlState {
    std::string Text;     // edit, combo box text, memo (lines joined by CR LF), label caption
    bool Checked = false; // check box, radio button
    int ItemIndex = -1;   // combo box, list box, radio group; -1 none
    bool Enabled = true;
    bool Visible = true;
};

class PageValues {
public:
    ControlState& operator[](std::string_view control);       // creates an entry
    const ControlState* Find(std::string_view control) const; // null when absent
    const std::string& Text(std::string_view control) const;  // "" when absent
    bool Checked(std::string_view control) const;             // false when absent
    int ItemIndex(std::string_view control) const;            // -1 when absent
    void SetText(std::string_view control, std::string text);
    void SetChecked(std::string_view control, bool checked);
    void SetItemIndex(std::string_view control, int index);
    // Every entry, for the dialog to write back what a check changed.
    const std::map<std::string, ControlState, std::less<>>& All() const;

private:
    std::map<std::string, ControlState, std::less<>> controls_;
};

} // namespace zv
