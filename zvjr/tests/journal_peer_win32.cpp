// Binds the journal library the way the programs do, from the folder it was copied to, and
// ends with the binding's error code made positive (0 when every entry point was found).
#include "taskmodel/winjournal_win32.h"

int main() {
    zv::TWinJournal journal;
    const bool bound = journal.Initialize();
    return bound ? 0 : -journal.LastError;
}
