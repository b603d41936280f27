#pragma once
// Where the product keeps its settings in the registry (under HKEY_CURRENT_USER unless a caller says
// otherwise). Every program and library names these keys through this header only.

namespace zv::regpath {

inline constexpr const char* Vendor = "Software\\Velisk";
inline constexpr const char* Product = "Software\\Velisk\\Zentrova";
// Running tasks, one value per task, kept by the task service.
inline constexpr const char* Running = "Software\\Velisk\\Zentrova\\Running";
// Saved enterprise log-on settings, read by both programs.
inline constexpr const char* Client = "Software\\Velisk\\Zentrova\\Client";
// The recently used enterprise servers ("LastServer1".."LastServer5"), kept by the task service.
inline constexpr const char* Servers = "Software\\Velisk\\Zentrova\\Servers";
// The temporary files the task-file receiver made, one value per file (its full path) naming the
// process that made it, so that a start after an abrupt end removes what that run left.
inline constexpr const char* Receives = "Software\\Velisk\\Zentrova\\Receives";
// Scratch key the registry tests write under, never the product's own.
inline constexpr const char* Tests = "Software\\Velisk\\ZentrovaTests";

} // namespace zv::regpath
