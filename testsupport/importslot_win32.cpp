/*
 * Swaps an entry of the running executable's import address table for the life of an ImportSlot.
 * FindImportSlot walks the main module's import descriptors and returns the address of the slot
 * bound to a function imported by name. SetSlot writes a pointer there after lifting the page
 * protection. The constructor saves the slot's current value before overwriting it, and the
 * destructor writes that saved value back. When two objects patch the same function, they must
 * therefore be destroyed in reverse order of construction.
 */
#include "testsupport/importslot_win32.h"

#include <cstring>

namespace zvtest {
namespace {

void** FindImportSlot(const char* function) {
    auto* base = reinterpret_cast<BYTE*>(GetModuleHandleA(nullptr));
    const auto* dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(base);
    const auto* nt = reinterpret_cast<const IMAGE_NT_HEADERS*>(base + dos->e_lfanew);
    const IMAGE_DATA_DIRECTORY& imports = nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT];
    // An executable with no import directory has nothing to patch.
    if (imports.VirtualAddress == 0)
        return nullptr;
    for (auto* library = reinterpret_cast<const IMAGE_IMPORT_DESCRIPTOR*>(base + imports.VirtualAddress);
         library->Name != 0; ++library) {
        if (library->OriginalFirstThunk == 0)
            continue; // no names to go by
        const auto* names = reinterpret_cast<const IMAGE_THUNK_DATA*>(base + library->OriginalFirstThunk);
        auto* slots = reinterpret_cast<IMAGE_THUNK_DATA*>(base + library->FirstThunk);
        // The name table and the slot table run in parallel, so both advance together; the name
        // table ends with a zero entry.
        for (; names->u1.AddressOfData != 0; ++names, ++slots) {
            // Imports by ordinal carry no name to compare.
            if (IMAGE_SNAP_BY_ORDINAL(names->u1.Ordinal))
                continue;
            const auto* byName = reinterpret_cast<const IMAGE_IMPORT_BY_NAME*>(base + names->u1.AddressOfData);
            if (std::strcmp(reinterpret_cast<const char*>(byName->Name), function) == 0)
                return reinterpret_cast<void**>(&slots->u1.Function);
        }
    }
    return nullptr;
}

void SetSlot(void** slot, void* value) {
    DWORD before = 0;
    // On failure the slot is left as it was; original_ was read before this, so the destructor's
    // restore writes back the value already there.
    if (!VirtualProtect(slot, sizeof *slot, PAGE_READWRITE, &before))
        return;
    *slot = value;
    // Puts back the protection the page had before.
    VirtualProtect(slot, sizeof *slot, before, &before);
}

} // namespace

ImportSlot::ImportSlot(const char* function, void* standIn) : slot_(FindImportSlot(function)) {
    if (!slot_)
        return;
    original_ = *slot_;
    SetSlot(slot_, standIn);
}

ImportSlot::~ImportSlot() {
    if (slot_)
        SetSlot(slot_, original_);
}

} // namespace zvtest
