#pragma once
// Main menus and pop-up menus: a tree of items with captions, checks, radio groups, hidden
// items, keyboard shortcuts and a default item, all changeable at run time.
#include <windows.h>

#include "base/handles_win32.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace zv::forms {

class TForm;

class TMenuItem {
public:
    explicit TMenuItem(std::string name, std::string caption = {}, std::function<void()> onClick = {});
    ~TMenuItem();
    TMenuItem(const TMenuItem&) = delete;
    TMenuItem& operator=(const TMenuItem&) = delete;

    const std::string& Name() const { return name_; }
    UINT Command() const { return command_; }

    // Adds a sub-item; "-" as caption makes a separator.
    TMenuItem& Add(const std::string& name, const std::string& caption, std::function<void()> onClick = {});
    TMenuItem* Find(const std::string& name); // this item or any below it
    const std::vector<std::unique_ptr<TMenuItem>>& Items() const { return items_; }

    const std::string& Caption() const { return caption_; }
    void SetCaption(const std::string& caption);
    bool Checked() const { return checked_; }
    void SetChecked(bool checked); // a radio item unchecks the other items of its group
    bool Enabled() const { return enabled_; }
    void SetEnabled(bool enabled);
    bool Visible() const { return visible_; }
    void SetVisible(bool visible);
    bool Default() const { return default_; }
    void SetDefault(bool isDefault);
    // Items with the same group number above 0 form a radio group (round check mark).
    void SetRadioGroup(int group);
    // Shortcut such as "Ctrl+N", "Del", "F5", "Ctrl+Shift+S"; shown beside the caption and
    // answered by the form that shows the main menu.
    void SetShortCut(const std::string& shortcut);
    const std::string& ShortCut() const { return shortcut_; }

    std::function<void()> OnClick; // for an item with sub-items: just before they open
    std::string Hint;              // shown through the application's OnHint when selected
    void Click();

    // The sub-menu (created with the first sub-item).
    HMENU SubMenu() const { return subMenu_.get(); }

    static TMenuItem* FindCommand(UINT command);
    // Runs the item of a menu command; false when no item has that number.
    static bool DispatchCommand(UINT command);
    // A sub-menu is about to open: its item's OnClick runs.
    static void Popping(HMENU menu);
    // Parses a shortcut text into an accelerator; false when it is not one.
    static bool ParseShortCut(const std::string& text, ACCEL& accel);
    // The shortcuts of the items below this one as an accelerator table; empty when none has one.
    UniqueAccelerators AcceleratorTable() const;

protected:
    void Rebuild(); // fills subMenu_ from the visible items
    void Refresh(); // shows a change of this item in its parent's menu
    virtual void Changed();
    TMenuItem* parent_ = nullptr;
    UniqueMenu subMenu_;
    std::vector<std::unique_ptr<TMenuItem>> items_;

private:
    friend class TMainMenu;
    friend class TPopupMenu;
    void CollectAccelerators(std::vector<ACCEL>& table) const;
    std::string name_;
    std::string caption_;
    std::string shortcut_;
    UINT command_;
    int radioGroup_ = 0;
    bool checked_ = false;
    bool enabled_ = true;
    bool visible_ = true;
    bool default_ = false;
};

// The menu bar of a form.
class TMainMenu : public TMenuItem {
public:
    TMainMenu();
    ~TMainMenu();
    HMENU Handle() const { return subMenu_.get(); }
    // Shows this menu on the form and answers its shortcuts there.
    void AttachTo(TForm& form);

protected:
    void Changed() override;

private:
    HWND form_ = nullptr;
    UniqueAccelerators accelerators_;
};

// A menu that opens at a point (context menus, the tray menu).
class TPopupMenu : public TMenuItem {
public:
    TPopupMenu();
    HMENU Handle() const { return subMenu_.get(); }
    // Opens at the screen point and runs the chosen item; owner receives the menu's messages
    // (null: the application's window). The owner is made the foreground window before the menu
    // is tracked and is posted a null message after it, as a notification icon's menu needs.
    // Answers the chosen item or null.
    TMenuItem* Popup(int x, int y, HWND owner = nullptr);
    std::function<void()> OnPopup;
};

} // namespace zv::forms
