#pragma once
// Status bars with simple text or panels.
#include <windows.h>

#include <commctrl.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "base/textconv.h"
#include "forms/place_win32.h"

namespace zv::forms {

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

} // namespace zv::forms
