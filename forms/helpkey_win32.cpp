/*
 * Builds a one-entry accelerator table that maps F1 to the command, and registers it for the form
 * until destruction.
 */
#include "forms/helpkey_win32.h"

#include "forms/application_win32.h"

namespace zv::forms {

THelpKey::THelpKey(HWND form, WORD command) : form_(form), command_(command) {
    ACCEL accel{};
    accel.fVirt = FVIRTKEY;
    accel.key = VK_F1;
    accel.cmd = command;
    table_.reset(CreateAcceleratorTableA(&accel, 1));
    Application().SetAccelerators(form_, table_.get());
}

THelpKey::~THelpKey() {
    Application().SetAccelerators(form_, nullptr);
}

} // namespace zv::forms
