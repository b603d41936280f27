#include "interpreter/desktop.h"

#include <atomic>

namespace zv {

// The system's own instances, from desktop_win32.cpp or desktop_none.cpp.
Desktop& DefaultDesktop();
SessionControl& DefaultSession();

namespace {
std::atomic<Desktop*> g_desktop{nullptr};
std::atomic<SessionControl*> g_session{nullptr};
} // namespace

Desktop& CurrentDesktop() {
    Desktop* d = g_desktop.load();
    return d ? *d : DefaultDesktop();
}
void SetDesktop(Desktop* desktop) { g_desktop.store(desktop); }

SessionControl& CurrentSession() {
    SessionControl* s = g_session.load();
    return s ? *s : DefaultSession();
}
void SetSession(SessionControl* session) { g_session.store(session); }

} // namespace zv
