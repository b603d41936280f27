/*
 * Supplies the constant store's system lookups on non-Windows builds through one shared instance:
 * the program folder, environment variables from getenv, and the built-ins that have a meaning
 * here.
 */
#include "taskmodel/constants.h"

#include <cstdlib>
#include <unistd.h>

#include "taskmodel/programfolder.h"

namespace zv {
namespace {

// The native build has no Windows folders or registry: those built-ins are empty.
class PosixConstantSources : public ConstantSources {
public:
    std::string ProgramFolder() const override { return GetProgramFolder(); }

    std::optional<std::string> Environment(const std::string& name) const override {
        const char* value = std::getenv(name.c_str());
        if (!value)
            return std::nullopt;
        return std::string(value);
    }

    std::string Builtin(const std::string& name) const override {
        if (name == "ZVDIR")
            return GetProgramFolder();
        if (name == "ZVCURDIR") {
            // A path longer than 4096 bytes makes getcwd fail, and the constant is then empty; on
            // success the buffer is cut at the terminating NUL.
            std::string buf(4096, '\0');
            if (!::getcwd(buf.data(), buf.size()))
                return {};
            buf.resize(std::char_traits<char>::length(buf.c_str()));
            return buf;
        }
        // This is the same value the Windows build reports when it cannot read the version.
        if (name == "ZVWINVER")
            return "0.0";
        return {};
    }
};

} // namespace

std::shared_ptr<const ConstantSources> SystemConstantSources() {
    static const auto sources = std::make_shared<const PosixConstantSources>();
    return sources;
}

} // namespace zv
