#pragma once
// Writing a step line from the values of the step parameter dialog's page.
#include <functional>
#include <string>
#include <string_view>

#include "stepeditor/pagevalues.h"

namespace zv {

// Every double quote replaced by the byte 0x02; nothing else changes.
std::string EscapeQuotes(std::string_view text);
// Every CR LF pair stored as the single byte 0x02; a lone CR or LF stays.
std::string EscapeLineBreaks(std::string_view text);

// Writes the mail body of an SMTPEX step and returns the bare file name for the line.
using MailBodySaver = std::function<std::string()>;

// The step line of the type from the page's values: the keyword, ": " and the fields joined by ",".
// "" for a type without a page (and for the OS page with no choice). Only SMTPEX has a side effect: it
// calls saveMailBody for the body file's name. Every password field, the OS log-on's included, is coded.
std::string BuildStepLine(unsigned stepType, const PageValues& page, const MailBodySaver& saveMailBody);

// The lines the step builder adds whole, without the dialog.
namespace fixedlines {
inline constexpr std::string_view RebootComputer = "OS: Reboot Computer";
inline constexpr std::string_view ShutdownWindows = "OS: Shutdown Windows";
inline constexpr std::string_view ShutdownZentrova = "OS: Shutdown Zentrova";
inline constexpr std::string_view Logout = "OS: Logout";
inline constexpr std::string_view FtpLogout = "FTPLOGOUT: \"Current\"";
inline constexpr std::string_view ClipboardCut = "CLIPBOARD: \"Cut\"";
inline constexpr std::string_view ClipboardCopy = "CLIPBOARD: \"Copy\"";
inline constexpr std::string_view ClipboardPaste = "CLIPBOARD: \"Paste\"";
inline constexpr std::string_view ClipboardClear = "CLIPBOARD: \"Clear\"";
inline constexpr std::string_view MouseLeftClick = "MOUSE: \"Left Click\"";
inline constexpr std::string_view MouseLeftDoubleClick = "MOUSE: \"Left DblClick\"";
inline constexpr std::string_view MouseRightClick = "MOUSE: \"Right Click\"";
inline constexpr std::string_view MouseRightDoubleClick = "MOUSE: \"Right DblClick\"";
inline constexpr std::string_view MouseMiddleClick = "MOUSE: \"Middle Click\"";
inline constexpr std::string_view MouseMiddleDoubleClick = "MOUSE: \"Middle DblClick\"";
inline constexpr std::string_view LockMouse = "SECURITY: \"Lock Mouse\"";
inline constexpr std::string_view LockKeyboard = "SECURITY: \"Lock Keyboard\"";
inline constexpr std::string_view UnlockMouse = "SECURITY: \"Unlock Mouse\"";
inline constexpr std::string_view UnlockKeyboard = "SECURITY: \"Unlock Keyboard\"";
inline constexpr std::string_view DisableTask = "DISABLETASK: \"\"";
// Added together with each ENDLOOP line, as the start of its loop block.
inline constexpr std::string_view BeginLoop = "BEGINLOOP: \"\"";
// Every one of them.
inline constexpr std::string_view All[] = {RebootComputer,
                                           ShutdownWindows,
                                           ShutdownZentrova,
                                           Logout,
                                           FtpLogout,
                                           ClipboardCut,
                                           ClipboardCopy,
                                           ClipboardPaste,
                                           ClipboardClear,
                                           MouseLeftClick,
                                           MouseLeftDoubleClick,
                                           MouseRightClick,
                                           MouseRightDoubleClick,
                                           MouseMiddleClick,
                                           MouseMiddleDoubleClick,
                                           LockMouse,
                                           LockKeyboard,
                                           UnlockMouse,
                                           UnlockKeyboard,
                                           DisableTask,
                                           BeginLoop};
} // namespace fixedlines

} // namespace zv
