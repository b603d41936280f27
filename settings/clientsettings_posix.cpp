#include "settings/prefsvalues.h"

namespace zv {

// The native build has no registry: one key in memory for the whole process.
std::shared_ptr<ClientSettingsStore> SystemClientSettings() {
    static const auto store = std::make_shared<MemoryClientSettings>();
    return store;
}

} // namespace zv
