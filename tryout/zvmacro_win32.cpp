// zvmacro: executes DDE macros on the "System" topic of the running task service, one macro per
// argument, in order, as another program would; with --settings first, on the configuration
// manager's.
//   zvmacro "LAUNCH: Say hello"   zvmacro "PLAYSTEPS: MESSAGE: Hi"   zvmacro KILLZENTROVA
//   zvmacro --settings SHUTDOWN
#include <windows.h>

#include <cstdio>
#include <string>

#include "base/ddeclient_win32.h"

int main(int argc, char** argv) {
    const bool settings = argc > 1 && std::string(argv[1]) == "--settings";
    const int first = settings ? 2 : 1;
    if (argc <= first) {
        std::fprintf(stderr, "usage: zvmacro [--settings] <macro> [<macro> ...]\n");
        return 2;
    }
    for (int i = first; i < argc; ++i) {
        const std::string error = zv::DdeExecute(settings ? "Settings" : "Zentrova", "System", argv[i]);
        if (!error.empty()) {
            std::fprintf(stderr, "The %s did not take \"%s\": %s\n",
                         settings ? "configuration manager" : "task service", argv[i], error.c_str());
            return 1;
        }
    }
    return 0;
}
