// Stands in for the other program in the registry tests.
//   registry_peer setflag <kind> <0|1>   write a change flag
//   registry_peer testflag <kind>        exit 1 when the flag is set, 0 when not
//   registry_peer clientid <id>          exit 0 when this process reads the same client identity
#include <string>

#include "taskmodel/clientinfo.h"
#include "taskmodel/preferences.h"

int main(int argc, char** argv) {
    if (argc < 3)
        return 64;
    const std::string mode = argv[1];
    if (mode == "setflag" && argc == 4) {
        zv::ZVPreferences prefs(false);
        return prefs.SetChangeFlag(std::stoi(argv[2]), std::string(argv[3]) == "1") ? 0 : 10;
    }
    if (mode == "testflag" && argc == 3) {
        zv::ZVPreferences prefs(false);
        return prefs.TestChangeFlag(static_cast<unsigned>(std::stoi(argv[2]))) ? 1 : 0;
    }
    if (mode == "clientid" && argc == 3) {
        zv::TZVClientInfo info;
        return info.Valid && info.ID == argv[2] ? 0 : 1;
    }
    return 64;
}
