#pragma once
// What the step editor asks of the task list it edits steps for: the names its task lists
// offer (the launch, enable and disable steps). Settings' task controller gives them; tests and
// a dialog without one use ParameterCommands::TaskNames.
#include <string>
#include <vector>

namespace zv {

class ITaskNameSource {
public:
    virtual ~ITaskNameSource() = default;
    // The names of the tasks in the list, in its order.
    virtual std::vector<std::string> GetTaskNames() const = 0;
};

} // namespace zv
