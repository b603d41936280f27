/*
 * Holds the captions, prompts, questions and file filters as inline constexpr pointers, so every
 * user of a text shares one literal. Most messages come with a matching title constant for their
 * message box, and some are halves joined around a name at run time. No code runs here.
 */
#pragma once
// Texts the configuration manager shows, each in one place.
#include "forms/helplink.h" // the help file's texts, shared with the task service

namespace zv::text {

inline constexpr const char* AppTitle = "Zentrova Configuration Manager";
// A named kernel object: every process that opens a mutex by this exact string shares the same
// object, so the text must stay the same in each place that uses it.
inline constexpr const char* SettingsMutexName = "ZentrovaSettingsMutex";

// A hot key the task service would read as another key (the wizard and the properties dialog).
inline constexpr const char* UnusableHotkey =
    "Zentrova cannot launch a task on this hotkey.  Please choose a letter, a digit, F1 to F12, Insert, Home, End, "
    "Page Up or Page Down, with Ctrl, Alt or Shift.";
// The title for the message box that shows UnusableHotkey, in the same message-and-title pairing
// used by the other texts.
inline constexpr const char* UnusableHotkeyTitle = "Invalid Hotkey";

// Joined as TaskPasswordBefore, then a word, then TaskPasswordAfter; with "read" between them the
// result is "This task has been protected from read access.  Please enter the password for this
// task."
inline constexpr const char* TaskPasswordBefore = "This task has been protected from ";
inline constexpr const char* TaskPasswordAfter = " access.  Please enter the password for this task.";
inline constexpr const char* IncorrectPassword = "Incorrect Password";
// The list password texts come in three stages: the first prompt, the retry after a wrong entry,
// and the failure text, which says the program will close.
inline constexpr const char* ListPasswordPrompt =
    "This task list is password protected.  Please enter the password to continue.";
inline constexpr const char* ListPasswordRetry = "Incorrect password.  Enter the correct password to continue.";
inline constexpr const char* ListPasswordFailed = "Password incorrect.  Zentrova Configuration Manager will now close.";
inline constexpr const char* TaskFileBusyTitle = "Task File Busy";

inline constexpr const char* NoTaskFile = "Zentrova cannot start without an active task file.  Zentrova will close.";
inline constexpr const char* NoTaskFileTitle = "No task file.";
inline constexpr const char* StartServiceQuestion = "Zentrova Task Service is not running.  Start it now?";
inline constexpr const char* StartServiceTitle = "Start Task Service?";

inline constexpr const char* NameExists = "Task name already exists.  Please choose a unique test name.";
inline constexpr const char* InvalidNameTitle = "Invalid Name";
// The caller builds this text as RenamedTaskBefore, the old name, RenamedTaskMiddle and then the
// new name. This file holds no closing part, so whatever follows the new name is added by the
// caller.
inline constexpr const char* RenamedTaskBefore = "A task with the name \"";
inline constexpr const char* RenamedTaskMiddle =
    "\" already exists in your taskfile.  Zentrova has changed the name of this new task to \"";
inline constexpr const char* LoadedTaskTitle = "Loaded Task";
inline constexpr const char* InvalidReference = "Cannot save task because the reference is invalid.";
inline constexpr const char* InvalidReferenceTitle = "Cannot save task.";
inline constexpr const char* SelectOneTask = "Please select only one task to view its properties.";
inline constexpr const char* SelectOneTaskTitle = "Select One Task";
inline constexpr const char* DeleteQuestion = "Are you sure you wish to delete this task?";
inline constexpr const char* DeleteTitle = "Delete Task?";
// Adjacent literals join at compile time into one text; the double spaces after each period are
// part of it.
inline constexpr const char* ClearLogQuestion = "Clearing the Task Log is an irreversible action.  All events in the "
                                                "log will be lost.  Clear the task log anyway?";
inline constexpr const char* ClearLogTitle = "Clear Task Log?";
inline constexpr const char* CannotClearLog =
    "Could not clear task log.  Please ensure you are not currently viewing the task log, and try again.";
inline constexpr const char* CannotClearLogTitle = "Cannot Clear Log";
inline constexpr const char* NoEditor = "Could not start the Zentrova BASIC IDE.  Please ensure the file ostrevan.exe "
                                        "is present in your Zentrova directory.";
inline constexpr const char* NoEditorTitle = "Could not start editor";
// A filter alternates a description and its pattern, separated by '|'. This one has two pairs:
// task exports and all files.
inline constexpr const char* ExportFilter = "Zentrova task (*.zvt)|*.zvt|All files (*.*)|*.*";
inline constexpr const char* ImportQuestionEdit = "Zentrova must first import the task to edit it.  Continue anyway?";
inline constexpr const char* ImportEditTitle = "Import and Edit?";
inline constexpr const char* CouldNotImport =
    "There was a problem reading the task, and the task could not be imported.";
inline constexpr const char* CouldNotImportTitle = "Could not import task.";
inline constexpr const char* RemoteUpdateStart = "The Zentrova Task Service must be running for the Remote Update to "
                                                 "function.  Would you like to start the Zentrova Task Service now?";
inline constexpr const char* RemoteUpdateStartTitle = "Cannot Start Remote Update";
inline constexpr const char* RegisterStart = "The Zentrova Task Service must be started to register your machine on "
                                             "the network.  Would you like to do this now?";
inline constexpr const char* RegisterStartTitle = "Register Machine?";
inline constexpr const char* RegisterFailed =
    "The Zentrova Task Service cannot be started.  Registration cannot continue.";
inline constexpr const char* RegisterFailedTitle = "Can't Start Task Service";

// The two map file failures share MapFileErrorTitle.
inline constexpr const char* MapFileFailed =
    "Could not create mapped file.  Zentrova's network communication may be disrupted.";
inline constexpr const char* MapFileSecondViewFailed =
    "Could not create mapped file for deployables.  Zentrova's network communication may be disrupted.";
inline constexpr const char* MapFileErrorTitle = "Mapfile Error";


inline constexpr const char* NetUpdateUnavailable = "Net-Update is not available in this version.";
inline constexpr const char* NetUpdateTitle = "Net-Update";

// The task file chooser.
inline constexpr const char* ChooserCaption = "Task File Not Found";
inline constexpr const char* InvalidTaskFile = "This is not a valid Zentrova4 Task File.";
inline constexpr const char* InvalidTaskFileTitle = "Invalid file";
// Has the same two-pair form as ExportFilter, with task files first.
inline constexpr const char* TaskFileFilter = "Zentrova Taskfile (*.zvd)|*.zvd|All files (*.*)|*.*";
inline constexpr const char* ReplaceTaskFile = " already exists.  Replace it with a new task file without tasks?";
inline constexpr const char* ReplaceTaskFileTitle = "Replace Task File?";
// Ends in ": " so that a reason follows it on the same line.
inline constexpr const char* CannotWriteNewFile = "The task file could not be written: ";
inline constexpr const char* CannotWriteNewFileTitle = "Cannot Create Task File";

} // namespace zv::text
