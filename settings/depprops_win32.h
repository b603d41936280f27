#pragma once
// The deployable dialog: the name, local path and remote path of one file attached to a task.
// The properties dialog shows the name combo box when adding and the plain name box when
// editing, fills the boxes and reads them back when it closes with OK.
#include <functional>
#include <optional>
#include <string>

#include "forms/controls_win32.h"

namespace zv {

class TfrmDepProps : public forms::TForm {
public:
    explicit TfrmDepProps(HWND owner);

    forms::TLabel& lblText;
    forms::TComboBox& cboDepName;
    forms::TEdit& edtDepName;
    forms::TEdit& edtLocalPath;
    forms::TButton& comBrowseLocal;
    forms::TEdit& edtRemotePath;
    forms::TButton& comBrowseRemote;
    forms::TButton& comOK;
    forms::TButton& comCancel;

    // The file picker (the system's open-file dialog unless a test answers it): the title and
    // the folder to start in; the chosen file, or empty when cancelled.
    std::function<std::optional<std::string>(const std::string& title, const std::string& folder)> PickFile;

    void cboDepNameExit();
    void comBrowseLocalClick();
    void comBrowseRemoteClick();
    void comCancelClick() {}

private:
    void Browse(forms::TEdit& box, const std::string& title);
};

} // namespace zv
