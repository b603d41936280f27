#pragma once
// Combo boxes and plain list boxes of texts.
#include <windows.h>

#include <commctrl.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "base/textconv.h"
#include "forms/place_win32.h"

namespace zv::forms {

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
    std::function<void()> OnEnter; // the box got the focus
    std::function<void()> OnExit;  // the box lost the focus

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

} // namespace zv::forms
