#pragma once
// Push buttons, check boxes, radio buttons, group boxes and radio groups.
#include <windows.h>

#include <commctrl.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "base/textconv.h"
#include "forms/place_win32.h"

namespace zv::forms {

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

} // namespace zv::forms
