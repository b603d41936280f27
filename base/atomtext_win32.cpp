#include "base/atomtext_win32.h"

#include "base/handles_win32.h"

namespace zv {

std::string TakeAtomText(ATOM atom) {
    if (atom == 0)
        return {};
    const UniqueGlobalAtom owned(atom);
    char buffer[256] = {};
    const UINT n = GlobalGetAtomNameA(atom, buffer, sizeof buffer);
    return std::string(buffer, n);
}

} // namespace zv
