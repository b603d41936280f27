#pragma once
// F1 on a form: a key table that turns the key into a WM_COMMAND of the given number, the way
// an invisible menu item with the shortcut F1 would. The form handles the command.
#include <windows.h>

#include "base/handles_win32.h"

namespace zv::forms {

class THelpKey {
public:
    THelpKey(HWND form, WORD command);
    ~THelpKey();
    THelpKey(const THelpKey&) = delete;
    THelpKey& operator=(const THelpKey&) = delete;
    WORD Command() const { return command_; }

private:
    HWND form_;
    WORD command_;
    UniqueAccelerators table_;
};

} // namespace zv::forms
