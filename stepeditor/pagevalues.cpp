/*
 * Keeps the dialog's control states in a map keyed by control name. The map uses a transparent
 * comparator, so lookups by string_view need no temporary string. The getters never add entries
 * and return defaults for an absent control. The setters go through operator[], which first
 * creates a default entry when the control is missing.
 */
#include "stepeditor/pagevalues.h"

namespace zv {

namespace {
// A function-local static gives Text a reference that stays valid for the whole run, even for an
// absent control.
const std::string& EmptyText() {
    static const std::string empty;
    return empty;
}
} // namespace

ControlState& PageValues::operator[](std::string_view control) {
    auto found = controls_.find(control);
    if (found != controls_.end())
        return found->second;
    // The name is copied into a key only when it is missing. The new entry starts enabled and
    // visible, with ItemIndex -1.
    return controls_.emplace(std::string(control), ControlState{}).first->second;
}

const ControlState* PageValues::Find(std::string_view control) const {
    auto found = controls_.find(control);
    return found == controls_.end() ? nullptr : &found->second;
}

const std::string& PageValues::Text(std::string_view control) const {
    const ControlState* state = Find(control);
    return state ? state->Text : EmptyText();
}

bool PageValues::Checked(std::string_view control) const {
    const ControlState* state = Find(control);
    return state && state->Checked;
}

int PageValues::ItemIndex(std::string_view control) const {
    const ControlState* state = Find(control);
    return state ? state->ItemIndex : -1;
}

void PageValues::SetText(std::string_view control, std::string text) {
    (*this)[control].Text = std::move(text);
}
void PageValues::SetChecked(std::string_view control, bool checked) {
    (*this)[control].Checked = checked;
}
void PageValues::SetItemIndex(std::string_view control, int index) {
    (*this)[control].ItemIndex = index;
}

const std::map<std::string, ControlState, std::less<>>& PageValues::All() const {
    return controls_;
}

} // namespace zv
