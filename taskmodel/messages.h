#pragma once
// Texts the user sees from the task model, each in one place.

namespace zv::msg {

inline constexpr const char* CorruptTaskFileTitle = "Corrupt Task File";
inline constexpr const char* CorruptTaskFile = "Could not load task file.  The file may be corrupt.";
inline constexpr const char* TaskFileErrorTitle = "Task File Error";
inline constexpr const char* UnreadableTaskFile = "Could not read task file.  The file may be corrupt.";
inline constexpr const char* CantWriteTaskFileTitle = "Can't Write Task File";
inline constexpr const char* CantWriteTaskFile =
    "Could not write task changes to file.  Ensure that there is enough disk space available, and that no one else "
    "is currently accessing your task file.";
inline constexpr const char* ZentrovaErrorTitle = "Zentrova Error";
inline constexpr const char* CannotCreateTaskFile =
    "Zentrova cannot create a task file.  Check the settings and try restarting Zentrova.";
inline constexpr const char* InvalidatePasswordsTitle = "Invalidate Passwords?";
inline constexpr const char* InvalidatePasswords =
    "Zentrova has detected an inconsistency with the task file.  You should quit Zentrova and use the backup task "
    "file (~tasks.zvd).  Continuing will blank out all password fields in the taskfile.  Would you like to continue?";
inline constexpr const char* TaskFileLockTimedOut =
    "The task file is being changed by another program.  The change was not made; try again.";

} // namespace zv::msg
