/*
 * Holds the process's one MainWindowLinks, made on the first call and kept until exit.
 */
#include "service/serviceparts_win32.h"

namespace zv {

MainWindowLinks& ServiceLinks() {
    static MainWindowLinks links;
    return links;
}

} // namespace zv
