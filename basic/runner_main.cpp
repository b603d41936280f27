// zvbasic: runs a BASIC script outside a task, as the SCRIPT step would run it.
//   zvbasic [/time] [/hidden:file] script.bas
// WScript.Echo prints a line, so scripts made for the Windows script host run as they are.
// Debug.Print and MsgBox texts go to the standard output, InputBox reads a line from the
// standard input, each text as its bytes. Relative file names start from the process's current folder and AppActivate
// finds no window (the host's defaults). Exit code 0 when the script ran, 1 when it failed (the
// error on stderr), 2 for a wrong command line.
#include <cctype>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>

#include "basic/engine.h"
#include "basic/text.h"

namespace {

class ConsoleHost : public zv::basic::BasicHost {
public:
    int32_t MsgBox(const std::string& prompt, int32_t, const std::string&) override {
        std::cout << zv::basic::text::ToBytes(prompt) << std::endl;
        return 1;
    }
    std::string InputBox(const std::string& prompt, const std::string&, const std::string& defaultText) override {
        std::cout << zv::basic::text::ToBytes(prompt) << std::endl;
        std::string line;
        if (!std::getline(std::cin, line)) return defaultText;
        if (!line.empty() && line.back() == '\r') line.pop_back();
        return zv::basic::text::FromBytes(std::move(line));
    }
    void Print(const std::string& text) override { std::cout << zv::basic::text::ToBytes(text) << std::endl; }
};

// WScript.Echo, so that scripts written for the Windows script host run here unchanged.
class ScriptHostObject : public zv::basic::BasicObject {
public:
    int32_t FindMember(const std::string& name) override {
        std::string n;
        for (char c : name) n += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        return n == "echo" ? 1 : -1;
    }
    zv::basic::Value Invoke(int32_t, zv::basic::CallKind, std::vector<zv::basic::Value>& args) override {
        std::string line;
        for (size_t i = 0; i < args.size(); ++i) {
            if (i) line += ' ';
            line += args[i].IsNull() ? std::string() : args[i].ToStr();
        }
        std::cout << zv::basic::text::ToBytes(line) << std::endl;
        return {};
    }
};

} // namespace

int main(int argc, char** argv) {
    bool timed = false;
    std::string script, hidden;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        if (a == "/time" || a == "-time") timed = true;
        else if (a.rfind("/hidden:", 0) == 0) hidden = a.substr(8);
        else if (script.empty()) script = a;
        else script += " " + a;
    }
    if (script.empty()) {
        std::cerr << "usage: zvbasic [/time] [/hidden:file] script.bas" << std::endl;
        return 2;
    }
    ConsoleHost host;
    zv::basic::BasicEngine engine(&host);
    engine.AddExtension("WScript.", std::make_shared<ScriptHostObject>());
    if (!hidden.empty()) {
        std::ifstream in(hidden, std::ios::binary);
        std::ostringstream text;
        text << in.rdbuf();
        engine.SetHiddenCode(text.str());
    }
    auto start = std::chrono::steady_clock::now();
    bool ok = engine.RunFile(script);
    auto ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    if (!ok) {
        const auto& e = engine.LastError();
        std::cerr << "Script error (Line #" << e.Line << ", Error #" << e.Number << ", Text: " << e.Text << std::endl;
    }
    if (timed) std::cerr << "elapsed-ms " << ms << std::endl;
    return ok ? 0 : 1;
}
