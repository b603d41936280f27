// The step parameter dialog's pages of Install a Service and Remove, Start, Pause, Stop and
// Continue a service.
#include "stepeditor/parametersdialog_win32.h"

#include "stepeditor/parameterpages_win32.h"

namespace zv {

using namespace parameterpages;

namespace {

// Per-type texts for the shared services panel: the picture to show, the title (also used as the
// caption), the description and the label above the service list.
struct ServicePageText {
    unsigned type;
    const char* picture;
    const char* title;
    const char* description;
    const char* nameLabel;
};

// One row for each of the types 55 to 59. Cases 55 to 59 of SetupServicePages and ShowServicePages
// rely on every one of those types having a row here.
constexpr ServicePageText ServicePages[] = {
    {55, "imgRemoveService", "Remove a service",
     "Use this step to remove a service on an NT Workstation.  Note that you must have administrator privileges to "
     "remove a service.",
     "&Service To Remove:"},
    {56, "imgStartService", "Start a service",
     "Use this step to start a service on an NT Workstation.  Note that you usually must have administrator privileges "
     "to start a service.",
     "&Service To Start:"},
    {57, "imgPauseService", "Pause a service",
     "Use this step to pause a service on an NT Workstation.  Note that you usually must have administrator privileges "
     "to pause a running service.",
     "&Service To Pause:"},
    {58, "imgStopService", "Stop a service",
     "Use this step to stop a service on an NT Workstation.  Note that you must have administrator privileges to stop "
     "a "
     "running service.",
     "&Service To Stop:"},
    {59, "imgContinueService", "Continue a service",
     "Use this step to continue a paused service on an NT Workstation.  Note that you usually must have administrator "
     "privileges to continue a paused service.",
     "&Service To Continue:"},
};

// Searches the table in order and returns nullptr for a type that has no row.
const ServicePageText* ServicePageOf(unsigned type) {
    for (const auto& p : ServicePages)
        if (p.type == type)
            return &p;
    return nullptr;
}

} // namespace

namespace parameterpages {

void BuildInstallServicePage(forms::TForm& f) {
    BuildPage(
        f, "pnlInstallService",
        {{K::Bold, "lblInstallServiceTitle", 8, 4, 370, 18, "Install a Service"},
         {K::Label, "lblServiceExecutable", 8, 29, 110, 16, "&Executable:"},
         {K::Edit, "edtServiceExecutable", 120, 26, 298, 22},
         {K::Label, "lblServiceDisplayName", 8, 53, 110, 16, "&Display Name:"},
         {K::Edit, "edtServiceDisplayName", 120, 50, 298, 22},
         {K::Label, "lblServiceUsername", 8, 77, 110, 16, "&User Name:"},
         {K::Edit, "edtServiceUsername", 120, 74, 298, 22},
         {K::Label, "lblServicePassword", 8, 101, 110, 16, "&Password:"},
         {K::Password, "edtServicePassword", 120, 98, 298, 22},
         {K::Label, "lblServiceError", 8, 125, 110, 16, "Error &Control:"},
         {K::List, "cboServiceError", 120, 122, 200, 22, "Ignore Error|Normal Error|Critical Error|Severe Error"},
         {K::Label, "lblServiceType", 8, 149, 110, 16, "Service &Type:"},
         {K::List, "cboServiceType", 120, 146, 200, 22,
          "Runs in own process|Shared process|Kernel driver|File system driver"},
         {K::Label, "lblServiceRunType", 8, 173, 110, 16, "&Start:"},
         {K::List, "cboServiceRunType", 120, 170, 200, 22, "Automatic|Manual|Disabled|Boot|System"},
         {K::Check, "chkServiceInteractive", 120, 198, 298, 20, "Allow the service to &interact with the desktop"}});
}

// Five pictures share one place at Pic, and ShowServicePages makes only the one for the current
// type visible. The title and name label given here are overwritten by SetupServicePages.
void BuildServicesPage(forms::TForm& f) {
    BuildPage(f, "pnlServices",
              {{K::Image, "imgStartService", Pic, 4, 32, 32},
               {K::Image, "imgStopService", Pic, 4, 32, 32},
               {K::Image, "imgPauseService", Pic, 4, 32, 32},
               {K::Image, "imgContinueService", Pic, 4, 32, 32},
               {K::Image, "imgRemoveService", Pic, 4, 32, 32},
               {K::Bold, "lblServicesTitle", 8, 6, 370, 18, "Start a service"},
               {K::Wrap, "lblServicesDesc", 8, 26, 370, 46},
               {K::Label, "lblServiceName", 8, 80, 200, 16, "&Service To Start:"},
               {K::Combo, "cboServices", 8, 96, 410, 22},
               {K::Check, "chkStopServiceFirst", 8, 126, 410, 20, "&Try to stop the service first"}});
}

} // namespace parameterpages

bool TfrmParameters::SetupServicePages(unsigned t) {
    switch (t) {
    case 54:
        SetCaption("Install a service");
        ClearFields({"edtServiceExecutable", "edtServiceDisplayName", "edtServiceUsername", "edtServicePassword"});
        // Index 1 is "Normal Error". Index 0 in the other two lists selects "Runs in own process"
        // and "Automatic".
        Combo("cboServiceError").SetItemIndex(1);
        Combo("cboServiceType").SetItemIndex(0);
        Combo("cboServiceRunType").SetItemIndex(0);
        Check("chkServiceInteractive").SetChecked(false);
        ShowPanel("pnlInstallService");
        return true;
    case 55:
    case 56:
    case 57:
    case 58:
    case 59: {
        const ServicePageText* s = ServicePageOf(t);
        SetCaption(s->title);
        Label("lblServicesTitle").SetText(s->title);
        Label("lblServicesDesc").SetText(s->description);
        Label("lblServiceName").SetText(s->nameLabel);
        // Clears the typed service name before the list is refilled with the current services.
        Combo("cboServices").SetText("");
        FillServiceList();
        ShowPanel("pnlServices");
        return true;
    }
    default:
        return false;
    }
}

bool TfrmParameters::ShowServicePages(unsigned t) {
    switch (t) {
    case 55:
    case 56:
    case 57:
    case 58:
    case 59:
        // For example, type 57 leaves only imgPauseService visible.
        for (const auto& s : ServicePages)
            Image(s.picture).SetVisible(s.type == t);
        // The stop-first option applies only to type 55, whose row is Remove a service.
        Check("chkStopServiceFirst").SetVisible(t == 55);
        FocusControl("cboServices");
        return true;
    default:
        return false;
    }
}

// When Commands supplies ServiceNames, the combo holds exactly those names; otherwise the
// namespace-level FillServiceList fills it.
void TfrmParameters::FillServiceList() {
    auto& list = Combo("cboServices");
    if (!Commands.ServiceNames) {
        ::zv::FillServiceList(list);
        return;
    }
    list.Clear();
    for (const std::string& name : Commands.ServiceNames())
        list.AddItem(name);
}

} // namespace zv
