/*
 * Runs BASIC scripts for a host. The default BasicHost methods give fixed answers, or pass the
 * call to the automation and system helpers. BasicEngine either reads a script file or takes code
 * text. Both paths go through Execute, which lowers the host's named objects into extensions,
 * parses any hidden code ahead of the source, compiles the module and runs it in a Vm. busy_ stops
 * a second run from starting during a run, and RemoveExtensions and Disconnect refuse while it is
 * set. A failed run ends with error_ set and OnErrorAlert called rather than with a throw.
 */
#include "basic/engine.h"

#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "basic/automation.h"
#include "basic/files.h"
#include "basic/systemtext.h"
#include "basic/text.h"
#include "basic/vm.h"

namespace zv::basic {

int32_t BasicHost::MsgBox(const std::string&, int32_t, const std::string&) { return 1; }
std::string BasicHost::InputBox(const std::string&, const std::string&, const std::string&) { return {}; }
// With the default host, Shell always fails as file-not-found, so scripts can start programs only
// when a host overrides it.
double BasicHost::Shell(const std::string& command, int32_t) {
    throw BasicError(ErrFileNotFound, "File not found: '" + command + "'");
}
void BasicHost::SendKeys(const std::string&, bool) {}
void BasicHost::Print(const std::string&) {}
ObjectRef BasicHost::CreateObject(const std::string& progId) { return CreateAutomationObject(progId); }
ObjectRef BasicHost::GetExistingObject(const std::string& path, const std::string& progId) {
    return GetAutomationObject(path, progId);
}
std::optional<std::string> BasicHost::Environ(const std::string& name) { return SystemEnvironment(name); }

bool BasicHost::AppActivate(const std::string&, bool) { return false; }
bool BasicHost::AppActivateTask(uint32_t, bool) { return false; }
// The error_code overload reports failure through ec and returns an empty path instead of
// throwing.
std::string BasicHost::CurrentFolder() {
    std::error_code ec;
    return PathText(std::filesystem::current_path(ec));
}

// When no host is given, the engine owns a default one, so host_ is never null after construction.
BasicEngine::BasicEngine(BasicHost* host) : host_(host) {
    if (!host_) {
        ownHost_ = std::make_unique<BasicHost>();
        host_ = ownHost_.get();
    }
}

BasicEngine::~BasicEngine() = default;

void BasicEngine::AddExtension(const std::string& name, ObjectRef object) {
    extensions_.emplace_back(name, std::move(object));
}

bool BasicEngine::RemoveExtensions() {
    if (busy_) return false;
    extensions_.clear();
    return true;
}

// The Vm sees stopRequested_ through RunControl.Stop. running_ is cleared at once only when idle;
// during a run, Execute clears it when the run ends.
void BasicEngine::SetRun(bool run) {
    if (!run) {
        stopRequested_.store(true, std::memory_order_relaxed);
        if (!busy_) running_.store(false, std::memory_order_relaxed);
    }
    // Setting it true does not start anything: RunFile and RunThis do.
}

// When nothing is running there is nothing to stop, so it returns false.
bool BasicEngine::Shutdown() {
    if (!busy_) return false;
    stopRequested_.store(true, std::memory_order_relaxed);
    return true;
}

bool BasicEngine::Disconnect() {
    if (busy_) return false;
    extensions_.clear();
    hiddenCode_.clear();
    return true;
}

// Script files as editors save them: 8-bit text (kept as its bytes), UTF-8 with its byte-order
// mark, or UTF-16 (little-endian, with its mark), whose characters become UTF-8. Bytes that read
// as an escaped byte are escaped themselves (text::FromBytes).
static std::string ScriptText(std::string bytes) {
    // A UTF-8 byte-order mark is dropped, and the remaining bytes are converted by FromBytes.
    if (bytes.size() >= 3 && static_cast<unsigned char>(bytes[0]) == 0xEF &&
        static_cast<unsigned char>(bytes[1]) == 0xBB && static_cast<unsigned char>(bytes[2]) == 0xBF)
        return text::FromBytes(bytes.substr(3));
    // Each two bytes form one unit, low byte first; a trailing odd byte is never read. A high
    // surrogate followed by a low one combines: D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 =
    // 0x1F600. A lone surrogate is appended unchanged.
    if (bytes.size() >= 2 && static_cast<unsigned char>(bytes[0]) == 0xFF && static_cast<unsigned char>(bytes[1]) == 0xFE) {
        auto unit = [&](size_t i) {
            return static_cast<char32_t>(static_cast<unsigned char>(bytes[i]) | (static_cast<unsigned char>(bytes[i + 1]) << 8));
        };
        std::string out;
        out.reserve(bytes.size() / 2);
        for (size_t i = 2; i + 1 < bytes.size(); i += 2) {
            char32_t c = unit(i);
            if (c >= 0xD800 && c < 0xDC00 && i + 3 < bytes.size() && unit(i + 2) >= 0xDC00 && unit(i + 2) < 0xE000) {
                c = 0x10000 + ((c - 0xD800) << 10) + (unit(i + 2) - 0xDC00);
                i += 2;
            }
            text::AppendUtf8(out, c);
        }
        return out;
    }
    return text::FromBytes(std::move(bytes));
}

static std::optional<std::string> ReadWholeFile(const std::filesystem::path& path) {
    UniqueFile f = OpenFileAt(path, "rb");
    if (!f) return std::nullopt;
    std::string bytes;
    char buffer[65536];
    for (;;) {
        size_t n = std::fread(buffer, 1, sizeof buffer, f.get());
        bytes.append(buffer, n);
        // A short read means end of file or an error; ferror below tells the two apart.
        if (n < sizeof buffer) break;
        // A file larger than MaxStringLength counts as unreadable, the same as a missing file.
        if (bytes.size() > MaxStringLength) return std::nullopt;
    }
    if (std::ferror(f.get())) return std::nullopt;
    return bytes;
}

bool BasicEngine::RunFile(const std::string& fileName) {
    // The step passes the name as written, often in double quotes.
    std::string name = fileName;
    auto trim = [](std::string& s) {
        size_t b = s.find_first_not_of(" \t");
        size_t e = s.find_last_not_of(" \t");
        s = b == std::string::npos ? std::string() : s.substr(b, e - b + 1);
    };
    trim(name);
    // For example, `  "my script.bas" ` becomes `my script.bas` after trimming and unquoting.
    if (name.size() >= 2 && name.front() == '"' && name.back() == '"') {
        name = name.substr(1, name.size() - 2);
        trim(name);
    }
    // A relative name starts from the host's current folder, as the script's own files do.
    std::optional<std::string> text;
    try {
        if (!name.empty()) {
            // folder_, once set, is kept for later runs. A BasicError from Resolve is swallowed,
            // and the name is reported as not found.
            ScriptFiles files(folder_ ? *folder_ : host_->CurrentFolder());
            text = ReadWholeFile(files.Resolve(name));
        }
    } catch (const BasicError&) {
    }
    if (!text) {
        // If a run is already in progress, its error_ and callbacks are left untouched.
        if (busy_) return false;
        error_ = ScriptError{0, ErrFileNotFound, "File not found: '" + name + "'"};
        if (OnErrorAlert) OnErrorAlert(error_);
        if (OnEnd) OnEnd();
        return false;
    }
    return Execute(ScriptText(std::move(*text)), true);
}

bool BasicEngine::RunThis(const std::string& code) { return Execute(code, true); }

bool BasicEngine::Execute(const std::string& source, bool hiddenAlso) {
    if (busy_) return false;
    busy_ = true;
    running_.store(true, std::memory_order_relaxed);
    stopRequested_.store(false, std::memory_order_relaxed);
    error_ = ScriptError{};
    statements_ = 0;
    bool failed = false;

    std::vector<Extension> extensions;
    // A trailing point makes an object reachable only by its name: "App." becomes a named entry
    // "app". Without the point, the object gets a global entry plus a named entry under its
    // lower-case name.
    for (const auto& [name, object] : extensions_) {
        Extension e;
        std::string n;
        for (char c : name) n += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        if (!n.empty() && n.back() == '.') n.pop_back();
        else e.Global = true;
        e.Name = n;
        e.Object = object;
        extensions.push_back(e);
        if (e.Global && !n.empty()) {
            // Reachable by its name too.
            Extension named = e;
            named.Global = false;
            extensions.push_back(named);
        }
    }

    try {
        Module module;
        // Hidden code is parsed into the same module first, so its procedures and statements are
        // part of the script's program.
        if (hiddenAlso && !hiddenCode_.empty()) {
            try {
                ParseSource(hiddenCode_, module);
            } catch (const CompileError& e) {
                // Its line counts in the hidden code, not in the script.
                throw CompileError(e.Line, e.Number, std::string("Hidden code: ") + e.what());
            }
        }
        ParseSource(source, module);
        statements_ = 0;
        Program program = Compile(module, extensions);
        RunControl control;
        control.Stop = &stopRequested_;
        control.DoEvents = &OnDoEvents;
        control.Period = DoEventsPeriod;
        control.MaxDepth = MaxCallDepth;
        if (!folder_) folder_ = host_->CurrentFolder();
        // The pointer stays valid because folder_ is not reassigned while the Vm runs.
        control.CurrentFolder = &*folder_;
        control.FileRoot = FileRoot;
        control.FileWriteLimit = FileWriteLimit;
        Vm vm(program, extensions, *host_, control);
        // A stop request ends the run without an error, and the statement count is still recorded.
        try {
            vm.Run();
        } catch (const StopSignal&) {
        }
        statements_ = control.Statements;
    } catch (const CompileError& e) {
        error_ = ScriptError{e.Line, e.Number, e.what()};
        failed = true;
    } catch (const ScriptFailure& e) {
        error_ = ScriptError{e.Line, e.Number, e.Text};
        failed = true;
    } catch (const StopSignal&) {
    } catch (const std::bad_alloc&) {
        error_ = ScriptError{0, ErrOutOfMemory, StandardErrorText(ErrOutOfMemory)};
        failed = true;
    } catch (const std::exception& e) {
        // Nothing of the script's making gets here; the run still ends with an error, not a throw.
        error_ = ScriptError{0, 51, std::string("Internal error: ") + e.what()};
        failed = true;
    }
    // busy_ is cleared before the callbacks, so an OnEnd handler can start another run.
    busy_ = false;
    running_.store(false, std::memory_order_relaxed);
    if (failed && OnErrorAlert) OnErrorAlert(error_);
    if (OnEnd) OnEnd();
    return !failed;
}

} // namespace zv::basic
