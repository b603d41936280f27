#pragma once
// Names of a user's own files shaped as this program names its download part files: beside
// targets of every kind and alone, in every case.
#include <cstdio>
#include <string>

namespace zvtest {

inline std::string PartFileLookAlikeName(int n) {
    char tag[9];
    std::snprintf(tag, sizeof tag, "%08x", 0x5eed0000u + static_cast<unsigned>(n));
    return n % 3 == 0   ? "report" + std::to_string(n) + ".txt.~zv" + tag + ".zvpart"
           : n % 3 == 1 ? std::string("~ZV") + tag + ".ZVPART"
                        : "data.bin.~Zv" + std::string(tag) + ".zvPart";
}

} // namespace zvtest
