#include "base/atomtext_win32.h"

namespace zv {

std::string TakeAtomText(ATOM atom) {
    if (atom == 0)
        return {};
    char buffer[256] = {};
    const UINT n = GlobalGetAtomNameA(atom, buffer, sizeof buffer);
    GlobalDeleteAtom(atom);
    return std::string(buffer, n);
}

} // namespace zv
