#pragma once
// Static texts: plain, bold, link-like or transparent labels.
#include <windows.h>

#include <commctrl.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "base/textconv.h"
#include "forms/place_win32.h"

namespace zv::forms {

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

} // namespace zv::forms
