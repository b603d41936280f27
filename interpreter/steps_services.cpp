// Service steps: INSTSERVICE installs a Windows service; REMSERVICE, STRTSERVICE, PAUSSERVICE,
// CONTSERVICE and STOPSERVICE find a service by its display name and send it a request. No
// step waits for the service to reach its new state.
#include "base/textconv.h"
#include "interpreter/interpreter.h"
#include "interpreter/systemlinks.h"
#include "interpreter/systemsteps.h"
#include "taskmodel/password.h"

namespace zv {
namespace {

int ServiceCritical(ZVTaskInterpreter& run, const std::string& logText, const std::string& errorText) {
    run.LogMessage(run.AtStep("Critical Error") + ": " + logText, 90);
    if (!errorText.empty())
        run.SetStatusText(errorText, stError);
    return rsFailed;
}

int SyntaxError(ZVTaskInterpreter& run) { return ServiceCritical(run, "Syntax error.", {}); }

// The list indices of the step editor and what the control manager gets for them.
constexpr uint32_t ErrorControls[] = {0 /*ignore*/, 1 /*normal*/, 3 /*critical*/, 2 /*severe*/};
constexpr uint32_t ServiceTypes[] = {0x10 /*own process*/, 0x20 /*shared*/, 0x1 /*kernel*/, 0x2 /*file system*/};
constexpr uint32_t StartTypes[] = {2 /*automatic*/, 3 /*manual*/, 4 /*disabled*/, 0 /*boot*/, 1 /*system*/};
constexpr uint32_t InteractiveProcess = 0x100;

template <size_t N> bool MapIndex(const uint32_t (&table)[N], int index, uint32_t& value) {
    if (index < 0 || static_cast<size_t>(index) >= N)
        return false;
    value = table[index];
    return true;
}

int DoInstService(ZVTaskInterpreter& run, const std::string& params) {
    std::string rest = params;
    ServiceInstall request;
    request.ProgramPath = run.NextParam(rest);
    request.ServiceName = run.NextParam(rest);
    request.UserName = run.NextParam(rest);
    request.Password = DecodePassword(run.NextParam(rest));
    const auto errorControl = StrToIntOpt(run.NextParam(rest));
    const auto serviceType = StrToIntOpt(run.NextParam(rest));
    const auto startType = StrToIntOpt(run.NextParam(rest));
    const auto interactive = StrToIntOpt(run.NextParam(rest));
    if (!errorControl || !serviceType || !startType || !interactive)
        return SyntaxError(run);
    // An index outside the editor's lists installs nothing rather than a guessed value.
    if (!MapIndex(ErrorControls, *errorControl, request.ErrorControl) ||
        !MapIndex(ServiceTypes, *serviceType, request.ServiceType) ||
        !MapIndex(StartTypes, *startType, request.StartType))
        return SyntaxError(run);
    if (*interactive)
        request.ServiceType |= InteractiveProcess;
    if (request.UserName.empty())
        request.Password.clear(); // the system account takes no password
    const ServiceCall call = CurrentLink<ServiceManager>().Install(request);
    if (call.Ok())
        return rsGoOn;
    const std::string error = run.ErrorText(call.Error);
    if (call.Failed == ServiceCall::Manager)
        return ServiceCritical(run, "Could not get service database handle.",
                        "Could not get service database handle: " + error);
    return ServiceCritical(run, "Could not install service." + error, "Could not install service: " + error);
}

// The service name of the service with that display name (exact, case-sensitive); empty
// when there is none. error: the system's last error of the look-up.
std::string ServiceExists(const std::string& displayName, uint32_t& error) {
    std::vector<ServiceNames> services;
    error = 0;
    if (!CurrentLink<ServiceManager>().ListServices(services, error))
        return {};
    for (const ServiceNames& s : services)
        if (s.DisplayName == displayName)
            return s.ServiceName;
    return {};
}

int SendRequest(ZVTaskInterpreter& run, const std::string& displayName, ServiceRequest request, bool stopFirst) {
    uint32_t lookupError = 0;
    const std::string name = ServiceExists(displayName, lookupError);
    if (name.empty())
        return ServiceCritical(run, "Service does not exist.", "Service does not exist: " + run.ErrorText(lookupError));
    const ServiceCall call = CurrentLink<ServiceManager>().Send(name, request, stopFirst);
    if (call.Ok())
        return rsGoOn;
    const std::string error = run.ErrorText(call.Error);
    switch (call.Failed) {
    case ServiceCall::Manager:
        return ServiceCritical(run, "Could not get service database handle.",
                        "Could not get service database handle: " + error);
    case ServiceCall::Service:
        return ServiceCritical(run, "Could not get service handle.", "Could not get service handle: " + error);
    default: break;
    }
    if (request == ServiceRequest::Remove) {
        run.LogMessage(run.AtStep("Warning") + ": Could not stop service: " + error, 90);
        run.SetStatusText("Could not stop service: " + error, stError);
    } else if (request == ServiceRequest::Pause) {
        ServiceCritical(run, "Service command failed: " + error, "Service command failed: " + error);
    }
    return rsFailed;
}

int DoRemService(ZVTaskInterpreter& run, const std::string& params) {
    std::string rest = params;
    const std::string displayName = run.NextParam(rest);
    // An empty or unreadable flag counts as set: stopping first is the safe side.
    const bool stopFirst = StrToIntOpt(run.NextParam(rest)).value_or(1) != 0;
    return SendRequest(run, displayName, ServiceRequest::Remove, stopFirst);
}

template <ServiceRequest Request> int DoServiceRequest(ZVTaskInterpreter& run, const std::string& params) {
    std::string rest = params;
    return SendRequest(run, run.NextParam(rest), Request, false);
}

const StepEntry ServicesEntries[] = {
    {"INSTSERVICE", DoInstService},
    {"REMSERVICE", DoRemService},
    {"STRTSERVICE", DoServiceRequest<ServiceRequest::Start>},
    {"PAUSSERVICE", DoServiceRequest<ServiceRequest::Pause>},
    {"CONTSERVICE", DoServiceRequest<ServiceRequest::Continue>},
    {"STOPSERVICE", DoServiceRequest<ServiceRequest::Stop>},
};

} // namespace

std::span<const StepEntry> ServiceSteps() { return ServicesEntries; }

} // namespace zv
