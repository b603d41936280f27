#pragma once
// Panels (containers of our own) and tab controls with one panel per page.
#include <windows.h>

#include <commctrl.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "base/textconv.h"
#include "forms/place_win32.h"

namespace zv::forms {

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

} // namespace zv::forms
