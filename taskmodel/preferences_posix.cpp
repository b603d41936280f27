#include "taskmodel/preferences.h"

namespace zv {

// The native build has no registry: every record of the process shares one memory store.
std::shared_ptr<PreferenceStore> SystemPreferenceStore() {
    static const auto store = std::make_shared<MemoryPreferenceStore>();
    return store;
}

} // namespace zv
