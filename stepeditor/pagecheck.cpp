#include "stepeditor/pagecheck.h"

#include "taskmodel/task.h"

namespace zv {

PageCheck AttachDeployable(unsigned, PageValues&, ZVTask*) { return PageCheck{true, {}}; }
std::string ProposeDeployableName(const ZVTask&) { return "DEP1"; }

} // namespace zv
