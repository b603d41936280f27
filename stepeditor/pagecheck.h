#pragma once
// The page checks of the step parameter dialog and the attaching of a deployable file.
#include <optional>
#include <string>

#include "stepeditor/pagevalues.h"

namespace zv {

class ZVTask;

enum class MessageIcon { Information, Exclamation, Warning };

struct PageMessage {
    std::string Text, Caption;
    MessageIcon Icon = MessageIcon::Information;
    std::string Focus; // the control that gets the focus after the message; "" none
};

struct PageCheck {
    bool Passed = false;
    std::optional<PageMessage> Message;
};

// The page check, or the deployable attachment when chkDeployable is ticked. May change values (the SEND
// pause "50", the FTP remote file from the local one, the file field's "||name||") and the task's
// deployables. A field that is not a whole number gives a fixed message, never an exception.
PageCheck AttachDeployable(unsigned stepType, PageValues& page, ZVTask* task);

// The first of "DEP1", "DEP2", ... that the task has no deployable of.
std::string ProposeDeployableName(const ZVTask& task);

} // namespace zv
