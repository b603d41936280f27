// Shows the password prompt as another program would (the task service in the background):
// the explanation comes from the command line; the modal result is the exit code and the
// typed text goes to the file named after it.
#include <windows.h>

#include <string>

#include "base/fileio.h"
#include "taskmodel/passwordprompt_win32.h"

int main(int argc, char** argv) {
    if (argc < 2)
        return 100;
    zv::TfrmPassword prompt(nullptr);
    if (argc >= 3)
        prompt.lblPasswordDesc.SetText(argv[2]);
    int result = prompt.ShowModal();
    if (!zv::WriteFileReplacing(argv[1], prompt.edtPassword.Text()))
        return 101;
    return result;
}
