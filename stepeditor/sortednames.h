#pragma once
// The lists the step parameter dialog fills from the system (window titles, services) are sorted
// alphabetically, letter case ignored, and hold each name once.
#include "base/textconv.h"

namespace zv {

// The names in alphabetical order with letter case ignored; of names equal but for letter case
// the first one given is kept.
TStrings SortedNames(const TStrings& names);

} // namespace zv
