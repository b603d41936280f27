#pragma once
// Answering the task service's question about a pushed task, as its user does.
#include <windows.h>

#include <string>

#include "enterprise/pushtasks_win32.h"
#include "testsupport/servicefixture_win32.h"

namespace zvtest {

// Once the question has appeared: accepts the task, or refuses it with the reason typed into
// the reason dialog. Empty when done, else what was missing.
inline std::string AnswerPushQuestion(HWND question, bool accept, const std::string& reason = {}) {
    // The windows may be found before their controls are made.
    HWND button = nullptr;
    WaitUntil([&] { return (button = FindWindowExA(question, nullptr, "Button", accept ? "&OK" : "&Cancel")); }, 15000);
    if (!button)
        return "the question has no button to answer with";
    PostMessageA(button, BM_CLICK, 0, 0);
    if (accept)
        return {};
    HWND why = nullptr;
    if (!WaitUntil([&] { return (why = FindWindowA(nullptr, "Reason for task refusal")) != nullptr; }, 15000))
        return "no reason dialog after the refusal";
    HWND combo = nullptr;
    HWND ok = nullptr;
    WaitUntil(
        [&] {
            combo = FindWindowExA(why, nullptr, "ComboBox", nullptr);
            ok = FindWindowExA(why, nullptr, "Button", "OK");
            return combo && ok;
        },
        15000);
    if (!combo || !ok)
        return "the reason dialog has no reason box or no OK";
    SendMessageA(combo, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(reason.c_str()));
    PostMessageA(ok, BM_CLICK, 0, 0);
    return {};
}

} // namespace zvtest
