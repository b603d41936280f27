#pragma once
// Puts a function of the test's own in place of one that the test program imports from a system
// library, for as long as the owner lives: every call the program's own code makes through its
// import table reaches the stand-in. The program's code is linked into the test program, so this
// sees every call that code makes, whichever of our functions makes it.
#include <windows.h>

namespace zvtest {

class ImportSlot {
public:
    // The import of `function` (by name, from whichever library) is pointed at `standIn`;
    // Original() answers the function it pointed at. Found() is false when the program does not
    // import the function.
    ImportSlot(const char* function, void* standIn);
    ~ImportSlot();
    ImportSlot(const ImportSlot&) = delete;
    ImportSlot& operator=(const ImportSlot&) = delete;

    bool Found() const { return slot_ != nullptr; }
    void* Original() const { return original_; }

private:
    void** slot_ = nullptr;
    void* original_ = nullptr;
};

} // namespace zvtest
