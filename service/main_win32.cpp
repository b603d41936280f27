// Zentrova.exe: the task service.
#include <windows.h>

#include "enterprise/enterpriseside_win32.h"
#include "guardedwrite/guardedwriter_win32.h"
#include "guardedwrite/protectedplaces_win32.h"
#include "interpreter/netplatform.h"
#include "service/mainform_win32.h"
#include "taskmodel/taskpackage.h"

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
    // The enterprise side, download check and attachment writer are chosen before RunTaskService
    // makes the main window, which reads the enterprise choice through MakeEnterpriseSide.
    zv::UseEnterpriseSide(&zv::MakeServiceEnterpriseSide);
    zv::UseDownloadTargetCheck(&zv::OwnFileDownloadRefusal);
    zv::UseAttachmentWriter(&zv::WriteImportedAttachment);
    return zv::RunTaskService();
}
