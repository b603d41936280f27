/*
 * Opens the push-tasks window. On the first call it gathers the settings window's handle, shared
 * map views, events and block size into a ConsoleHost, builds the window, and keeps a plain
 * pointer in frmPushTasks while the settings window owns it. Each call then points it at the
 * global task list and shows it modally.
 */
#include "settings/pushopen_win32.h"

#include "console/assembledeploy.h"
#include "console/pushtasks_win32.h"
#include "forms/application_win32.h"
#include "settings/mainform_win32.h"

namespace zv {

void ShowPushTasks(TfrmSettings& settings) {
    if (!frmPushTasks) {
        ConsoleHost host;
        host.MainWindow = settings.Handle();
        host.EntMapView = settings.EntMapView;
        host.EntMapView2 = settings.EntMapView2;
        host.ReplyEvent = settings.ReplyEvent.get();
        host.ReplyTimeoutEvent = settings.ReplyTimeoutEvent.get();
        host.NetworkWaitEvent = settings.NetworkWaitEvent.get();
        host.TimerEvent = settings.TimerEvent.get();
        host.BlockSize = SharedBlockSize;
        forms::TListView* tasks = &settings.lstProcesses;
        // The selected names are read when the lambda runs, not when it is made, so they follow
        // the list's selection at that time.
        host.SelectedTasks = [tasks] {
            std::vector<std::string> names;
            for (int index : tasks->SelectedIndices())
                names.push_back(tasks->ItemText(index));
            return names;
        };
        TfrmSettings* main = &settings;
        host.RestoreMessageHook = [main] {
            forms::Application().SetMessageHook([main](MSG& msg) { return main->HandleServiceMessage(msg); });
        };
        auto window = std::make_unique<TfrmPushTasks>(settings.Handle(), std::move(host));
        window->StartDeployment = [](TfrmPushTasks& push) {
            TAssembleDeploy::Launch(push, DeployLinksToService::FromHost(push.Host()));
        };
        frmPushTasks = window.get();
        settings.PushTasksWindow = std::move(window);
        // The route answers false while no window exists, so the message is left unhandled.
        settings.LinkWindows.DeployMessage = [](unsigned message, std::uintptr_t wParam, std::intptr_t lParam) {
            return frmPushTasks && frmPushTasks->HandleDeployMessage(message, wParam, lParam);
        };
    }
    frmPushTasks->TaskList = &settings.GlobalTaskList;
    frmPushTasks->ShowModal();
}

} // namespace zv
