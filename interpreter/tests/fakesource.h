/*
 * Answers the expansion source's lookups from two public maps and returns Clock as the time, so a
 * test sets Env, Builtins or Clock first and every later lookup reads them back unchanged.
 */
#pragma once
// A clock, environment and built-in constants that tests set as they need.
#include <map>

#include "interpreter/stepexpand.h"

namespace zv::test {

class FakeSource : public ExpansionSource {
public:
    std::map<std::string, std::string> Env;
    std::map<std::string, std::string> Builtins{{"ZVWINDIR", "C:\\WINDOWS"}, {"ZVDIR", "C:\\Zentrova"},
                                                {"ZVWINVER", "5.1"}};
    TDateTime Clock = 0;

    // A missing name returns false and also empties value, so a caller never keeps an earlier
    // value.
    bool GetEnvValue(const std::string& name, std::string& value) override {
        auto it = Env.find(name);
        value = it == Env.end() ? "" : it->second;
        return it != Env.end();
    }
    bool GetBuiltinConstant(const std::string& upperName, std::string& value) override {
        auto it = Builtins.find(upperName);
        value = it == Builtins.end() ? "" : it->second;
        return it != Builtins.end();
    }
    TDateTime Now() override { return Clock; }
};

inline TDateTime At(int y, int mo, int d, int h = 0, int mi = 0, int s = 0, int ms = 0) {
    return *TryEncodeDateTime(DateParts{y, mo, d, h, mi, s, ms});
}

} // namespace zv::test
