#pragma once
// Named texts that task data refers to as "%NAME%": user constants from "constants.ini" in
// the program folder, the built-in constants computed when asked, and environment variables.
// Names compare in upper case.
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace zv {

// What the store asks of the system; the programs use the real one, tests a fake.
class ConstantSources {
public:
    virtual ~ConstantSources() = default;
    // The program folder with its trailing separator.
    virtual std::string ProgramFolder() const = 0;
    virtual std::optional<std::string> Environment(const std::string& name) const = 0;
    // The raw value of a built-in constant by its upper-case name ("ZVWINDIR"); empty when
    // its source cannot be read. Folders may come with a trailing separator.
    virtual std::string Builtin(const std::string& upperName) const = 0;
};

// The sources of the running system.
std::shared_ptr<const ConstantSources> SystemConstantSources();

// One user constant as "constants.ini" holds it.
struct ConstantRecord {
    std::string Name;
    std::string Value;
    std::string Comment;
};

class TZVConstants {
public:
    struct Constant {
        std::string Name; // upper-cased
        std::string Value;
    };

    // Loads "constants.ini" of the program folder.
    TZVConstants();
    explicit TZVConstants(std::shared_ptr<const ConstantSources> sources);

    void LoadConstants();
    void ClearConstants();
    const std::vector<Constant>& Constants() const { return constants_; }

    bool GetEnvironmentValue(const std::string& name, std::string& value) const;
    bool GetConstantValue(const std::string& name, std::string& value) const;
    // "%NAME%" replaced by the environment variable or else the constant; "%%" stays as it
    // is and never opens a reference; unknown names stay in the text.
    std::string ExpandConstants(const std::string& text) const;

    // The built-in names, upper case.
    static const std::vector<std::string>& BuiltinNames();
    static bool IsBuiltinName(const std::string& name);

    // "constants.ini": records of three lines (name, value, comment); an incomplete last
    // record is left out.
    static std::vector<ConstantRecord> ParseConstantsFile(const std::string& bytes);
    static std::string FormatConstantsFile(const std::vector<ConstantRecord>& records);
    static std::string ConstantsFileName(const ConstantSources& sources);

private:
    std::shared_ptr<const ConstantSources> sources_;
    std::vector<Constant> constants_;
};

} // namespace zv
