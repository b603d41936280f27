/*
 * Holds the wizard's fixed texts as constexpr C strings: the window caption, the button labels,
 * the page titles and the messages and box captions of the name and window checks. The titles are
 * in WizardPage order, so a page number indexes its title, and a new page needs a title at the
 * same index.
 */
#pragma once
// Texts of the new-task wizard, each in one place.
#include "settings/triggertexts.h"

namespace zv::text {

inline constexpr const char* WizardCaption = "Add Task Wizard";
inline constexpr const char* WizardHelpTopic = "New_Task_Wizard";
// The '&' marks the following letter as the button's keyboard access key and is not itself shown.
inline constexpr const char* WizardNext = "&Next ->";
inline constexpr const char* WizardFinish = "&Finish";
inline constexpr const char* WizardBack = "<- &Back";
inline constexpr const char* WizardCancel = "&Cancel";
inline constexpr const char* UserResourceCenter = "http://www.velisk.com/zentrova/resources/";

// Page titles, by page number.
inline constexpr const char* WizardTitles[] = {
    "This Wizard will take you through 3 easy steps:",
    "Create Task Steps/Actions",
    "Triggers",
    "Schedule Frequency",
    "When?",
    "Late Tasks",
    "Hotkey Trigger",
    "\"Window Watcher\" Trigger",
    "Idle Trigger",
    "\"AutoKeys\" Trigger",
    "Task Name",
    "Finished!",
};

// The checks made when a page is left.
inline constexpr const char* InvalidEntry = "This value must be greater than zero.";
inline constexpr const char* NoWindowSelected = "You must select a window title to wait for.";
inline constexpr const char* NoWindowSelectedTitle = "No window selected";
inline constexpr const char* MissingTaskName = "You must enter a name for the task before continuing.";
inline constexpr const char* MissingTaskNameTitle = "Missing Taskname";
inline constexpr const char* DuplicateTaskName = "A task with this name already exists.  Please select another name.";
inline constexpr const char* DuplicateTaskNameTitle = "Duplicate Taskname";
// WizardNameRefusal answers this same text, so it is both that check's result and the body of the
// name page's message box.
inline constexpr const char* InvalidTaskName =
    "A task name cannot contain a double-quote character or any of the characters \\ / : * ? < > |, and cannot end "
    "with a blank or a period.  Please choose another name.";
inline constexpr const char* InvalidTaskNameTitle = "Invalid Taskname";

} // namespace zv::text
