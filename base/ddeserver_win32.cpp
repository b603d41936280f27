/*
 * Serves DDE executes for one process. Start registers the service name with a callback that
 * reaches this object through g_server. OnExecute queues each macro's lines under lock_ and posts
 * notifyMsg_ to the window, whose handler drains them with TakeMacro. Stop unregisters the name
 * and frees the strings before their instance.
 */
#include "base/ddeserver_win32.h"

namespace zv {

namespace {
// DDEML callbacks carry no user data: the one server of the process.
DdeMacroServer* g_server = nullptr;
} // namespace

bool DdeMacroServer::Start(const std::string& service, const std::string& topic, HWND window, UINT notifyMsg) {
    window_ = window;
    notifyMsg_ = notifyMsg;
    // Set before DdeInitializeA, so callbacks that come during it already find the server.
    g_server = this;
    // DDEML fails advises, requests and pokes itself, so Callback handles only connects and
    // executes.
    const UINT flags = APPCLASS_STANDARD | CBF_FAIL_ADVISES | CBF_FAIL_REQUESTS | CBF_FAIL_POKES |
                       CBF_SKIP_REGISTRATIONS | CBF_SKIP_UNREGISTRATIONS;
    DWORD instance = 0;
    if (DdeInitializeA(&instance, &DdeMacroServer::Callback, flags, 0) != DMLERR_NO_ERROR) {
        g_server = nullptr;
        return false;
    }
    instance_.reset(instance);
    service_ = UniqueDdeString::Create(instance, service.c_str());
    topic_ = UniqueDdeString::Create(instance, topic.c_str());
    if (!service_ || !topic_ || !DdeNameService(instance, service_.get(), nullptr, DNS_REGISTER)) {
        Stop();
        return false;
    }
    return true;
}

void DdeMacroServer::Stop() {
    // The name is unregistered while its string handle still lives; the strings go before the
    // instance that made them.
    if (instance_ && service_)
        DdeNameService(instance_.get(), service_.get(), nullptr, DNS_UNREGISTER);
    topic_.reset();
    service_.reset();
    instance_.reset();
    if (g_server == this)
        g_server = nullptr;
}

bool DdeMacroServer::TakeMacro(TStrings& lines) {
    std::lock_guard<std::mutex> guard(lock_);
    if (waiting_.empty())
        return false;
    lines = std::move(waiting_.front());
    waiting_.pop_front();
    return true;
}

HDDEDATA DdeMacroServer::OnExecute(HDDEDATA data) {
    // The first call only asks the size.
    const DWORD size = DdeGetData(data, nullptr, 0, 0);
    std::string text(size, '\0');
    if (size)
        DdeGetData(data, reinterpret_cast<LPBYTE>(text.data()), size, 0);
    // The text is cut at the first null, as the data may carry its terminator.
    text.resize(text.find('\0') == std::string::npos ? text.size() : text.find('\0'));
    {
        std::lock_guard<std::mutex> guard(lock_);
        waiting_.push_back(SplitLines(text));
    }
    PostMessageA(window_, notifyMsg_, 0, 0);
    // Acknowledged at once; the macro runs later, when the window handles the posted message.
    return reinterpret_cast<HDDEDATA>(DDE_FACK);
}

HDDEDATA CALLBACK DdeMacroServer::Callback(UINT type, UINT, HCONV, HSZ hsz1, HSZ hsz2, HDDEDATA data, ULONG_PTR,
                                           ULONG_PTR) {
    // With no server started, every transaction is refused.
    DdeMacroServer* server = g_server;
    if (!server)
        return nullptr;
    switch (type) {
    case XTYP_CONNECT:
        // hsz1 is the topic, hsz2 the service.
        return reinterpret_cast<HDDEDATA>(static_cast<ULONG_PTR>(
            DdeCmpStringHandles(hsz1, server->topic_.get()) == 0 && DdeCmpStringHandles(hsz2, server->service_.get()) == 0));
    case XTYP_EXECUTE:
        // Executes on any other topic are answered as not processed.
        if (DdeCmpStringHandles(hsz1, server->topic_.get()) != 0)
            return reinterpret_cast<HDDEDATA>(DDE_FNOTPROCESSED);
        return server->OnExecute(data);
    default:
        return nullptr;
    }
}

} // namespace zv
