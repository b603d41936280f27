#pragma once
// The step families that talk to other programs and the system: DDE, sound, dial-up and
// update (steps_outside.cpp), services (steps_services.cpp) and recording playback
// (steps_recordings.cpp).
#include <span>

#include "interpreter/steptable.h"

namespace zv {

std::span<const StepEntry> OutsideSteps();
std::span<const StepEntry> ServiceSteps();
std::span<const StepEntry> RecordingSteps();

} // namespace zv
