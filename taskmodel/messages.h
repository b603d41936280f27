/*
 * Holds the user-facing texts as named constant strings, most paired with a Title constant of the
 * same stem; some come as Before and After halves that a caller joins around a file name.
 */
#pragma once
// Texts the user sees from the task model, each in one place.

namespace zv::msg {

inline constexpr const char* CorruptTaskFileTitle = "Corrupt Task File";
// Sentences inside a message are separated by two spaces, as in the other multi-sentence texts
// here.
inline constexpr const char* CorruptTaskFile = "Could not load task file.  The file may be corrupt.";
inline constexpr const char* TaskFileErrorTitle = "Task File Error";
inline constexpr const char* UnreadableTaskFile = "Could not read task file.  The file may be corrupt.";
inline constexpr const char* CantWriteTaskFileTitle = "Can't Write Task File";
// The adjacent string literals join into one text at compile time, so the split carries no line
// break.
inline constexpr const char* CantWriteTaskFile =
    "Could not write task changes to file.  Ensure that there is enough disk space available, and that no one else "
    "is currently accessing your task file.";
inline constexpr const char* ZentrovaErrorTitle = "Zentrova Error";
inline constexpr const char* CannotCreateTaskFile =
    "Zentrova cannot create a task file.  Check the settings and try restarting Zentrova.";
// Followed by the file's name, ": " and why (WhyFileCannotBeRead).
inline constexpr const char* CannotReadTaskFile = "Could not read the task file ";
inline constexpr const char* InvalidatePasswordsTitle = "Invalidate Passwords?";
// Phrased as a yes-or-no question; it names the backup file ~tasks.zvd itself and says that
// continuing blanks every password field in the task file.
inline constexpr const char* InvalidatePasswords =
    "Zentrova has detected an inconsistency with the task file.  You should quit Zentrova and use the backup task "
    "file (~tasks.zvd).  Continuing will blank out all password fields in the taskfile.  Would you like to continue?";
// Tells the user the change was dropped and invites a retry.
inline constexpr const char* TaskFileLockTimedOut =
    "The task file is being changed by another program.  The change was not made; try again.";

// Single-task file and task package.
inline constexpr const char* BadChecksumTitle = "Bad checksum";
inline constexpr const char* BadChecksum = "Cannot load task.  Bad checksum.";
inline constexpr const char* CannotLoadTaskTitle = "Cannot load task";
inline constexpr const char* CannotLoadTask = "There has been a File I/O error.  The task cannot be loaded.";
inline constexpr const char* ContinueExportTitle = "Continue export";
// A file name goes between this and MissingAttachmentAfter, which closes the quote and asks
// whether to continue.
inline constexpr const char* MissingAttachmentBefore = "The file '";
inline constexpr const char* MissingAttachmentAfter = "' does not exist.  Continue with the export?";
inline constexpr const char* CannotOpenFileTitle = "Cannot open file";
inline constexpr const char* CannotCreatePackage = "Could not create STFF.  Please ensure the disk is not write protected, "
                                                   "and that there is sufficient disk space available.";
inline constexpr const char* CannotAttachFileTitle = "Cannot attach file";
// The name goes between this and CannotAttachAfter, which begins with the full stop that ends the
// first sentence.
inline constexpr const char* CannotAttachBefore = "Could not attach file: ";
inline constexpr const char* CannotAttachAfter = ".  File could not be opened.";
inline constexpr const char* InvalidFormatTitle = "Invalid Format";
inline constexpr const char* InvalidFormat = "The task could not be imported because the file format is invalid.";
inline constexpr const char* TaskOpenFailureTitle = "Task Open Failure";
inline constexpr const char* TaskOpenFailure = "The task could not be imported because the file could not be opened.";
inline constexpr const char* PackageLineCount = "Could not read convert number from STFF.";
inline constexpr const char* CrcFailureTitle = "CRC Failure";
inline constexpr const char* CrcFailure =
    "The task could not be imported because it failed the CRC test.  The task may have been modified from its "
    "original form, and therefore will not be imported.";
inline constexpr const char* DeployableErrorTitle = "Deployable Error";
inline constexpr const char* InvalidDeployableName = "Invalid filename in deployable.  The deployable will not be "
                                                     "extracted.";
// Wraps the output file's name in quotes together with DeployableOutputAfter, like the
// MissingAttachment pair.
inline constexpr const char* DeployableOutputBefore = "The output deployable file '";
inline constexpr const char* DeployableOutputAfter = "' could not be opened.  The deployable will not be extracted.";
// Names the routine itself rather than describing the problem.
inline constexpr const char* ForceDirectoriesFailed = "ForceDirectories() failed.";

} // namespace zv::msg
