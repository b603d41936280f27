/*
 * Fixed texts of the preferences dialog and its constant dialog: message bodies, each paired with
 * a title constant, the placeholder lines of the dial-up list, the open-dialog filters and the
 * folder browser's title.
 */
#pragma once
// Texts of the preferences dialog and its constant dialog, each in one place.

namespace zv::prefstext {

inline constexpr const char* Caption = "Preferences";

// Each failure or warning text below has a matching ...Title constant that captions its box.
inline constexpr const char* SaveConstantsFailed =
    "Couldn't write constant changes.  Be sure there is enough drive space, and try again.";
inline constexpr const char* SaveConstantsFailedTitle = "Could Not Save Constants";
inline constexpr const char* CreateConstantsFailed =
    "The 'Constants' file could not be created.  Constants will not be saved.";
inline constexpr const char* CreateConstantsFailedTitle = "Could Not Store Constants";

// SelectToModify and SelectToDelete share NoConstantSelected as their title; CannotModify and
// CannotDelete share SystemConstantTitle.
inline constexpr const char* SelectToModify = "You must select a constant to modify first.";
inline constexpr const char* SelectToDelete = "You must select a constant to delete first.";
inline constexpr const char* NoConstantSelected = "No Constant Selected";
inline constexpr const char* CannotModify = "This constant is defined by Zentrova, and cannot be modified.";
inline constexpr const char* CannotDelete = "This constant is defined by Zentrova, and cannot be deleted.";
inline constexpr const char* SystemConstantTitle = "Zentrova System Constant";
inline constexpr const char* ConstantExists =
    "A constant with that name already exists.  Please choose another name or modify the existing constant.";
inline constexpr const char* ConstantExistsTitle = "Constant Already Exists";

inline constexpr const char* LogonSaveFailed =
    "Could not save your logon settings.  Please ensure you have write access to the system registry.";
inline constexpr const char* RegistryWriteTitle = "Could not write to registry";
// This text has no title of its own; it goes with RegistryWriteTitle, as LogonSaveFailed does.
inline constexpr const char* PrefsSaveFailed =
    "Could not save your preferences.  Please ensure you have write access to the system registry.";

// Ends with ": ", so it reads as the start of a longer message.
inline constexpr const char* ListPasswordNotSaved = "The task list password was not changed: ";
inline constexpr const char* ListPasswordNotSavedTitle = "Task List Password Not Saved";

inline constexpr const char* RasNotInstalled = "( RAS Not Installed )";
inline constexpr const char* NoDialUpEntries = "( No Entries Present )";
inline constexpr const char* SelectDialUp = "( Select Dial-Up Name Here )";

// Description and pattern pairs separated by '|', the filter form PickFile receives.
inline constexpr const char* TaskFileFilter = "Task File (*.zvd)|*.zvd|All files (*.*)|*.*";
inline constexpr const char* LogFileFilter = "Log File (*.log)|*.log|All files (*.*)|*.*";
inline constexpr const char* ScriptFolderTitle = "Select Default Script Directory:";

} // namespace zv::prefstext
