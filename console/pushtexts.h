/*
 * Message texts and captions for the push-tasks window: the task service not found, the group list
 * or client list request timing out, no client selected, and a network wait that failed. Each
 * message has a matching ...Title string beside it. All are compile-time constant C strings in
 * zv::text, so they need no storage setup.
 */
#pragma once
// The texts the push-tasks window shows.

namespace zv::text {

inline constexpr const char* PushNoService = "Could not find the Zentrova Task Service.  Cannot deploy tasks.";
inline constexpr const char* PushNoServiceTitle = "Cannot Deploy";
inline constexpr const char* PushGroupsTimedOut =
    "Could not get group list: the request timed out.  Check your server settings and that the server is "
    "running, then try again.";
inline constexpr const char* PushGroupsTimedOutTitle = "Cannot Get Groups";
inline constexpr const char* PushClientsTimedOut =
    "Could not get machine list: the request timed out.  Check your server settings and that the server is "
    "running, then try again.";
inline constexpr const char* PushClientsTimedOutTitle = "Cannot Get Clients";
inline constexpr const char* PushNoClients = "No clients were selected.";
inline constexpr const char* PushNoClientsTitle = "No clients";
inline constexpr const char* PushUnhandledWait = "An unhandled network exception occured.  Cannot deploy tasks.";
inline constexpr const char* PushUnhandledWaitTitle = "Unhandled Network Error";

} // namespace zv::text
