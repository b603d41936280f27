#include "forms/menu_win32.h"

#include <algorithm>
#include <map>

#include "base/handles_win32.h"
#include "base/textconv.h"
#include "forms/application_win32.h"
#include "forms/form_win32.h"
#include "forms/shortcut.h"

namespace zv::forms {

namespace {

std::map<UINT, TMenuItem*>& Registry() {
    static std::map<UINT, TMenuItem*> items;
    return items;
}

UINT NextCommand() {
    static UINT next = 0x1000; // above the control numbers of forms
    return next++;
}

} // namespace

TMenuItem::TMenuItem(std::string name, std::string caption, std::function<void()> onClick)
    : OnClick(std::move(onClick)), name_(std::move(name)), caption_(std::move(caption)), command_(NextCommand()) {
    Registry()[command_] = this;
}

TMenuItem::~TMenuItem() {
    Registry().erase(command_);
    if (subMenu_) {
        // Detach the sub-menus first: each child destroys its own.
        while (GetMenuItemCount(subMenu_.get()) > 0)
            RemoveMenu(subMenu_.get(), 0, MF_BYPOSITION);
        items_.clear();
    }
}

TMenuItem& TMenuItem::Add(const std::string& name, const std::string& caption, std::function<void()> onClick) {
    if (!subMenu_)
        subMenu_.reset(CreatePopupMenu());
    items_.push_back(std::make_unique<TMenuItem>(name, caption, std::move(onClick)));
    items_.back()->parent_ = this;
    Rebuild();
    if (parent_)
        parent_->Rebuild(); // the item now opens a sub-menu
    return *items_.back();
}

TMenuItem* TMenuItem::Find(const std::string& name) {
    if (name_ == name)
        return this;
    for (auto& item : items_) {
        if (TMenuItem* found = item->Find(name))
            return found;
    }
    return nullptr;
}

namespace {

// An item of a menu as the system holds it.
struct ShownItem {
    MENUITEMINFOA info{};
    std::string text;
};

// The items of the menu as they stand; their states in full (the light of an open menu too).
std::vector<ShownItem> ShownItems(HMENU menu) {
    std::vector<ShownItem> shown(static_cast<size_t>(std::max(GetMenuItemCount(menu), 0)));
    for (UINT i = 0; i < shown.size(); ++i) {
        ShownItem& item = shown[i];
        char text[512] = {};
        item.info.cbSize = sizeof item.info;
        item.info.fMask = MIIM_FTYPE | MIIM_STATE | MIIM_ID | MIIM_SUBMENU | MIIM_STRING;
        item.info.dwTypeData = text;
        item.info.cch = sizeof text;
        if (!GetMenuItemInfoA(menu, i, TRUE, &item.info))
            return {};
        item.text = item.info.dwTypeData ? item.info.dwTypeData : "";
        item.info.dwTypeData = nullptr;
    }
    return shown;
}

// The states an item's properties set.
constexpr UINT ItemStates = MFS_CHECKED | MFS_DISABLED | MFS_DEFAULT;

} // namespace

void TMenuItem::Rebuild() {
    if (!subMenu_)
        return;
    std::vector<ShownItem> wanted;
    for (auto& item : items_) {
        if (!item->visible_)
            continue;
        ShownItem& next = wanted.emplace_back();
        MENUITEMINFOA& info = next.info;
        info.cbSize = sizeof(info);
        info.fMask = MIIM_FTYPE | MIIM_STATE | MIIM_ID;
        info.wID = item->command_;
        if (item->caption_ == "-") {
            info.fType = MFT_SEPARATOR;
        } else {
            next.text = item->caption_;
            if (!item->shortcut_.empty())
                next.text += "\t" + item->shortcut_;
            info.fMask |= MIIM_STRING;
            if (item->radioGroup_ > 0)
                info.fType = MFT_RADIOCHECK;
        }
        info.fState = (item->checked_ ? MFS_CHECKED : 0u) | (item->enabled_ ? 0u : MFS_DISABLED) |
                      (item->default_ ? MFS_DEFAULT : 0u);
        if (item->subMenu_.get()) {
            info.fMask |= MIIM_SUBMENU;
            info.hSubMenu = item->subMenu_.get();
        }
    }
    // The same items as shown: only the states that differ change. A menu open on the screen keeps
    // its items' places so (items made anew have none until the menu opens again: an open menu
    // whose items were remade drew no light and took no click), and a menu bar is not redrawn for
    // nothing.
    const std::vector<ShownItem> shown = ShownItems(subMenu_.get());
    const bool sameItems = std::equal(
        wanted.begin(), wanted.end(), shown.begin(), shown.end(), [](const ShownItem& w, const ShownItem& s) {
            return w.info.wID == s.info.wID && w.info.fType == s.info.fType && w.info.hSubMenu == s.info.hSubMenu &&
                   (w.info.fType == MFT_SEPARATOR || w.text == s.text);
        });
    if (sameItems) {
        bool changed = false;
        for (UINT i = 0; i < wanted.size(); ++i) {
            const UINT state = shown[i].info.fState;
            if ((state & ItemStates) == wanted[i].info.fState)
                continue;
            MENUITEMINFOA info{};
            info.cbSize = sizeof info;
            info.fMask = MIIM_STATE;
            info.fState = (state & ~ItemStates) | wanted[i].info.fState;
            SetMenuItemInfoA(subMenu_.get(), i, TRUE, &info);
            changed = true;
        }
        if (changed)
            Changed();
        return;
    }
    while (GetMenuItemCount(subMenu_.get()) > 0)
        RemoveMenu(subMenu_.get(), 0, MF_BYPOSITION);
    UINT position = 0;
    for (ShownItem& item : wanted) {
        item.info.dwTypeData = item.text.data();
        InsertMenuItemA(subMenu_.get(), position++, TRUE, &item.info);
    }
    Changed();
}

void TMenuItem::Refresh() {
    if (parent_)
        parent_->Rebuild();
}

void TMenuItem::Changed() {
    if (parent_)
        parent_->Changed();
}

void TMenuItem::SetCaption(const std::string& caption) {
    caption_ = caption;
    Refresh();
}

void TMenuItem::SetChecked(bool checked) {
    checked_ = checked;
    if (checked && radioGroup_ > 0 && parent_) {
        for (auto& sibling : parent_->items_) {
            if (sibling.get() != this && sibling->radioGroup_ == radioGroup_)
                sibling->checked_ = false;
        }
    }
    Refresh();
}

void TMenuItem::SetEnabled(bool enabled) {
    enabled_ = enabled;
    Refresh();
}

void TMenuItem::SetVisible(bool visible) {
    visible_ = visible;
    Refresh();
}

void TMenuItem::SetDefault(bool isDefault) {
    default_ = isDefault;
    if (isDefault && parent_) {
        for (auto& sibling : parent_->items_) {
            if (sibling.get() != this)
                sibling->default_ = false;
        }
    }
    Refresh();
}

void TMenuItem::SetRadioGroup(int group) {
    radioGroup_ = group;
    Refresh();
}

void TMenuItem::SetShortCut(const std::string& shortcut) {
    shortcut_ = shortcut;
    Refresh();
}

void TMenuItem::Click() {
    if (OnClick) {
        std::function<void()> handler = OnClick; // the handler may rebuild its menu
        Application().Guard(handler);
    }
}

TMenuItem* TMenuItem::FindCommand(UINT command) {
    auto it = Registry().find(command);
    return it == Registry().end() ? nullptr : it->second;
}

bool TMenuItem::DispatchCommand(UINT command) {
    auto it = Registry().find(command);
    if (it == Registry().end())
        return false;
    TMenuItem* item = it->second;
    if (!item->enabled_)
        return true;
    item->Click();
    return true;
}

void TMenuItem::Popping(HMENU menu) {
    for (auto& [command, item] : Registry()) {
        if (item->subMenu_.get() == menu && item->parent_) {
            item->Click();
            return;
        }
    }
}

bool TMenuItem::ParseShortCut(const std::string& text, ACCEL& accel) {
    accel = ACCEL{};
    auto shortcut = forms::ParseShortCut(text);
    if (!shortcut)
        return false;
    accel.fVirt = static_cast<BYTE>(FVIRTKEY | (shortcut->ctrl ? FCONTROL : 0) | (shortcut->shift ? FSHIFT : 0) |
                                    (shortcut->alt ? FALT : 0));
    accel.key = shortcut->key;
    return true;
}

void TMenuItem::CollectAccelerators(std::vector<ACCEL>& table) const {
    for (auto& item : items_) {
        ACCEL accel;
        if (!item->shortcut_.empty() && ParseShortCut(item->shortcut_, accel)) {
            accel.cmd = static_cast<WORD>(item->command_);
            table.push_back(accel);
        }
        item->CollectAccelerators(table);
    }
}

UniqueAccelerators TMenuItem::AcceleratorTable() const {
    std::vector<ACCEL> table;
    CollectAccelerators(table);
    return UniqueAccelerators(table.empty() ? nullptr
                                            : CreateAcceleratorTableA(table.data(), static_cast<int>(table.size())));
}

// ---- TMainMenu ----

TMainMenu::TMainMenu() : TMenuItem("MainMenu") { subMenu_.reset(CreateMenu()); }

TMainMenu::~TMainMenu() {
    if (form_ && IsWindow(form_) && GetMenu(form_) == subMenu_.get())
        ::SetMenu(form_, nullptr);
    if (form_)
        Application().SetAccelerators(form_, nullptr);
}

void TMainMenu::AttachTo(TForm& form) {
    form_ = form.Handle();
    form.SetMenu(this);
    Changed();
}

void TMainMenu::Changed() {
    if (!form_)
        return;
    DrawMenuBar(form_);
    UniqueAccelerators old = std::move(accelerators_);
    accelerators_ = AcceleratorTable();
    Application().SetAccelerators(form_, accelerators_.get());
}

// ---- TPopupMenu ----

TPopupMenu::TPopupMenu() : TMenuItem("PopupMenu") { subMenu_.reset(CreatePopupMenu()); }

namespace {

constexpr const char* MenuOwnerClass = "TPopupMenuOwner";

// A window of one pixel at the point, in front of the others, owned by the window given, that
// takes no part in anything but holding the keyboard for a menu.
UniqueWindow MakeMenuOwner(int x, int y, HWND owner) {
    static const bool registered = [] {
        WNDCLASSA wc = {};
        wc.lpfnWndProc = DefWindowProcA;
        wc.hInstance = GetModuleHandleA(nullptr);
        wc.lpszClassName = MenuOwnerClass;
        return RegisterClassA(&wc) != 0;
    }();
    if (!registered)
        return UniqueWindow();
    return UniqueWindow(CreateWindowExA(WS_EX_TOOLWINDOW | WS_EX_TOPMOST, MenuOwnerClass, "", WS_POPUP, x, y, 1, 1,
                                        owner, nullptr, GetModuleHandleA(nullptr), nullptr));
}

} // namespace

TMenuItem* TPopupMenu::Popup(int x, int y, HWND owner) {
    if (OnPopup)
        Application().Guard(OnPopup);
    if (!owner)
        owner = Application().MainForm() ? Application().MainForm() : GetActiveWindow();
    // The window that tracks the menu takes the keyboard, and is the foreground window, without
    // which the menu would not close when the user clicks elsewhere. A hidden owner (a
    // notification icon's window) cannot hold the keyboard where the system gives it only to a
    // window on the screen (Wine without a window manager hands the X input focus so): the menu is
    // tracked by a window of one pixel under its corner instead, shown while the menu is open.
    UniqueWindow shown;
    HWND tracker = owner;
    if (owner && !IsWindowVisible(owner)) {
        shown = MakeMenuOwner(x, y, owner);
        if (shown) {
            tracker = shown.get();
            ShowWindow(tracker, SW_SHOWNA);
        }
    }
    const auto takeKeyboard = [tracker] {
        SetForegroundWindow(tracker);
        SetFocus(tracker);
    };
    // While the menu is open the keyboard stays with it. A window another program shows meanwhile
    // (the console of a program a task starts) takes the foreground, and when it closes leaves
    // the foreground to nobody (or to the desktop): the keys then reach no window, under Wine
    // without a window manager the X input focus having fallen back to the root window. The
    // tracker takes the foreground back then. It leaves it to a window on the screen that holds
    // it: taken from there, the X focus that window takes again would end the menu.
    TTimer keeper(50, [takeKeyboard] {
        const HWND front = GetForegroundWindow();
        if (!front || front == GetDesktopWindow())
            takeKeyboard();
    });
    if (tracker) {
        takeKeyboard();
        keeper.SetEnabled(true);
    }
    UINT command = static_cast<UINT>(
        TrackPopupMenuEx(subMenu_.get(), TPM_RETURNCMD | TPM_RIGHTBUTTON | TPM_NONOTIFY, x, y, tracker, nullptr));
    keeper.SetEnabled(false);
    if (tracker)
        PostMessageA(tracker, WM_NULL, 0, 0);
    if (command == 0)
        return nullptr;
    auto it = Registry().find(command);
    if (it == Registry().end())
        return nullptr;
    TMenuItem* item = it->second;
    item->Click();
    return item;
}

} // namespace zv::forms
