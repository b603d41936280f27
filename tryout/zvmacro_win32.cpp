// zvmacro: executes DDE macros on the "System" topic of the running task service, one macro per
// argument, in order, as another program would.
//   zvmacro "LAUNCH: Say hello"   zvmacro "PLAYSTEPS: MESSAGE: Hi"   zvmacro KILLZENTROVA
#include <windows.h>

#include <cstdio>
#include <string>

#include "base/ddeclient_win32.h"

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: zvmacro <macro> [<macro> ...]\n");
        return 2;
    }
    for (int i = 1; i < argc; ++i) {
        const std::string error = zv::DdeExecute("Zentrova", "System", argv[i]);
        if (!error.empty()) {
            std::fprintf(stderr, "The task service did not take \"%s\": %s\n", argv[i], error.c_str());
            return 1;
        }
    }
    return 0;
}
