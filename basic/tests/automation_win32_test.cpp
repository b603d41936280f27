// The engine drives a real in-process automation object through IDispatch, and the runner
// program runs a script file.
#include <gtest/gtest.h>

#include <windows.h>
#include <objbase.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "basic/automation_win32.h"
#include "basic/engine.h"
#include "base/handles_win32.h"
#include "base/widetext_win32.h"
#include "testsupport/pump_win32.h"

using namespace zv::basic;
using zv::testing::ProgramFolder;

namespace {

// Collects each printed text with a newline added, so a test compares all output as one string;
// nothing clears Out between RunThis calls, so the output of later calls is appended to the
// earlier output.
class PrintHost : public BasicHost {
public:
    std::string Out;
    void Print(const std::string& text) override { Out += text + "\n"; }
};

using CreateFn = HRESULT(__stdcall*)(IDispatch**);

// Loads zvbasictestobj.dll from the program folder and looks up its CreateTestObject export; if
// either step fails, Create hands back an empty reference, which SetUp turns into a failed
// assertion.
class TestObjectLibrary {
public:
    TestObjectLibrary() {
        module_.reset(LoadLibraryA((ProgramFolder() + "zvbasictestobj.dll").c_str()));
        if (module_)
            create_ = reinterpret_cast<CreateFn>(reinterpret_cast<void*>(GetProcAddress(module_.get(), "CreateTestObject")));
    }
    // The export fills the reference's out slot; without the export the reference stays empty.
    ComRef<IDispatch> Create() const {
        ComRef<IDispatch> d;
        if (create_) create_(d.put());
        return d;
    }

private:
    zv::UniqueModule module_;
    CreateFn create_ = nullptr;
};

// A class factory in this process for the test object, so CreateObject finds it by class id.
class Factory final : public IClassFactory {
public:
    // Keeps only a reference to the library, so the library must stay alive for as long as the
    // factory is registered.
    explicit Factory(const TestObjectLibrary& lib) : lib_(lib) {}
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** out) override {
        if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, IID_IClassFactory)) {
            *out = static_cast<IClassFactory*>(this);
            return S_OK;
        }
        *out = nullptr;
        return E_NOINTERFACE;
    }
    // Fixed counts that never delete: the factory lives on the test's stack and is revoked before
    // it goes out of scope, so references taken by COM must not free it.
    ULONG STDMETHODCALLTYPE AddRef() override { return 2; }
    ULONG STDMETHODCALLTYPE Release() override { return 1; }
    // Refuses aggregation, makes a new test object and hands out the requested interface through
    // that object's QueryInterface, so an unsupported interface gets the object's own error; the
    // local reference then drops its share.
    HRESULT STDMETHODCALLTYPE CreateInstance(IUnknown* outer, REFIID riid, void** out) override {
        if (outer) return CLASS_E_NOAGGREGATION;
        ComRef<IDispatch> d = lib_.Create();
        if (!d) return E_FAIL;
        return d->QueryInterface(riid, out);
    }
    HRESULT STDMETHODCALLTYPE LockServer(BOOL) override { return S_OK; }

private:
    const TestObjectLibrary& lib_;
};

// The test object in an engine under the name "Obj.", and a host that collects what the script
// prints.
class AutomationObjects : public ::testing::Test {
protected:
    // An ASSERT in SetUp ends the test before an empty object is wrapped, and registering under
    // "Obj." sends every script name that starts with it to this object.
    void SetUp() override {
        object = lib.Create();
        ASSERT_TRUE(object) << "zvbasictestobj.dll did not load";
        engine.AddExtension("Obj.", WrapDispatch(object.get()));
    }

    // Declared first so COM is initialized before the library and object exist, and uninitialized
    // last, after the engine, object and library are destroyed in reverse order.
    const zv::ComInitScope com;
    TestObjectLibrary lib;
    ComRef<IDispatch> object;
    PrintHost host;
    // Declared after host because the engine is given the host's address.
    BasicEngine engine{&host};
};

} // namespace

TEST_F(AutomationObjects, LateBoundPropertiesMethodsAndErrors) {
    const char* script =
        "Sub Main\n"
        "  Debug.Print Obj.Name\n"
        "  Obj.Name = \"renamed\"\n"
        "  Debug.Print Obj.Name, Obj.Count, Obj & \"!\"\n"
        "  Debug.Print Obj.Sum(1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18)\n"
        "  Debug.Print Obj.ArgCount(1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20)\n"
        "  Debug.Print TypeName(Obj.Echo(\"t\")), TypeName(Obj.Echo(7)), TypeName(Obj.Echo(1.5)),"
        " TypeName(Obj.Echo(True)), TypeName(Obj.Echo(#1/2/2024#)), Obj.Echo(#1/2/2024 6:00:00 PM#)\n"
        "  Debug.Print Obj.Echo(\"caf\" & Chr(233)) = \"caf\" & Chr(233)\n"
        "  Obj.Flag = True\n"
        "  Debug.Print Obj.Flag, Not Obj.Flag\n"
        "  Set c = Obj.Child\n"
        "  Debug.Print c.Name, Obj.Child.Name, Obj.Echo(c).Name, IsObject(c)\n"
        "  a = Obj.Echo(Array(1, \"two\", 3.5))\n"
        "  Debug.Print UBound(a), a(1)\n"
        "  With Obj\n    .Name = \"with\"\n    Debug.Print .Name\n  End With\n"
        "  On Error Resume Next\n"
        "  Obj.Fail\n"
        "  Debug.Print Err.Number, Err.Description, Err.Source\n"
        "  Err.Clear\n"
        "  Obj.Count = 5\n"
        "  Debug.Print Err.Number\n"
        "  Err.Clear\n"
        "  x = Obj.Missing\n"
        "  Debug.Print Err.Number\n"
        "End Sub\n";
    // On failure the line and text of the engine's error are printed with the assertion.
    ASSERT_TRUE(engine.RunThis(script)) << engine.ErrorLine() << " " << engine.ErrorText();
    // Sum weighs each argument by its position, so 1 to 18 give 1*1 + 2*2 + ... + 18*18 = 2109.
    // Numbers print with a space on each side, and comma-separated items fill columns. Assigning
    // Count and reading Missing both leave 438.
    EXPECT_EQ(host.Out,
              "first\n"
              "renamed        42           renamed!\n"
              " 2109 \n"
              " 20 \n"
              "String        Long          Double        Boolean       Date          1/2/2024 6:00:00 PM\n"
              "True\n"
              "True          False\n"
              "child         child         child         True\n"
              " 2            two\n"
              "with\n"
              " 1001         The test object refused     ZVBasic.TestObject\n"
              " 438 \n"
              " 438 \n");

    // Without a handler the object's error fails the script with its line, number and text.
    EXPECT_FALSE(engine.RunThis("x = 1\n\nObj.Fail\n"));
    EXPECT_EQ(engine.ErrorLine(), 3);
    EXPECT_EQ(engine.ErrorNumber(), 1001);
    EXPECT_EQ(engine.ErrorText(), "The test object refused");
}

TEST_F(AutomationObjects, TextsReachObjectsAndComeBackWithEveryCharacter) {
    // Reads the property with dispatch id 1 through IDispatch directly, past the engine, so the
    // check sees the wide text the object itself holds.
    auto name = [&]() {
        DISPPARAMS none{};
        VARIANT result;
        VariantInit(&result);
        EXPECT_EQ(object->Invoke(1, IID_NULL, 0, DISPATCH_PROPERTYGET, &none, &result, nullptr, nullptr), S_OK);
        // A result that is not a non-null BSTR gives an empty text, so the comparison fails
        // instead of reading a bad pointer.
        std::wstring text = result.vt == VT_BSTR && result.bstrVal ? result.bstrVal : L"";
        VariantClear(&result);
        return text;
    };
    // A UTF-8 text (a script saved as UTF-8) reaches the object as its characters; an 8-bit
    // one as the ANSI code page reads it; both mixed in one text.
    ASSERT_TRUE(engine.RunThis("Obj.Name = \"Grüße 日本\"\n")) << engine.ErrorText();
    EXPECT_EQ(name(), L"Grüße 日本");
    ASSERT_TRUE(engine.RunThis("Obj.Name = \"caf\" & Chr(233) & \" 日\"\n")) << engine.ErrorText();
    // The character expected for byte 233 is asked of the machine's ANSI code page, so the check
    // follows whatever page that machine uses.
    wchar_t acute = 0;
    const char byte = static_cast<char>(233);
    MultiByteToWideChar(CP_ACP, 0, &byte, 1, &acute, 1);
    EXPECT_EQ(name(), std::wstring(L"caf") + acute + L" 日");

    // And back: the object's text keeps every character, those of the code page as its bytes
    // (as the task's 8-bit texts hold them), the others as UTF-8; compared, it is the text the
    // script gave. A pair of surrogates made with ChrW goes and comes back as one character.
    ASSERT_TRUE(engine.RunThis("Obj.Name = \"Grüße 日本\"\nn = Obj.Name\n"
                               "Debug.Print Len(n) & \"|\" & (n = \"Grüße 日本\") & \"|\" & n\n"
                               "Obj.Name = ChrW(&HD83D) & ChrW(&HDE00)\nDebug.Print Len(Obj.Name) & \"|\" & Obj.Name\n"))
        << engine.ErrorText();
    // Len counts 8 characters, one for each. Code-page characters come back as single bytes and
    // the rest as UTF-8, and the comparison with the script's literal is True. The surrogate pair
    // made with ChrW comes back as one character.
    EXPECT_EQ(host.Out, "8|True|Gr\xFC\xDF\x65 日本\n1|\U0001F600\n");
    // The object holds the single supplementary character, not two separate halves.
    EXPECT_EQ(name(), L"\U0001F600");
}

TEST_F(AutomationObjects, NamedArgumentsGoByTheParametersDispatchIds) {
    // Sum weighs each argument by its position (A 1, B 2, C 3), so misplaced names show.
    ASSERT_TRUE(engine.RunThis(
        "Debug.Print Obj.Sum(1, C:=3, B:=2), Obj.Sum(C:=1), Obj.Sum(b:=2, a:=1)\n"
        "With Obj\n  Debug.Print .Sum(10, C:=1)\nEnd With\n"
        "On Error Resume Next\n"
        "x = Obj.Sum(1, D:=2)\nDebug.Print Err.Number & \" \" & Err.Description\nErr.Clear\n"
        "x = Obj.Echo(Value:=1)\nDebug.Print Err.Number\n"))
        << engine.ErrorLine() << " " << engine.ErrorText();
    // With weights A 1, B 2, C 3: 1 + 2*2 + 3*3 = 14, C:=1 alone gives 3, b:=2 with a:=1 gives 1 +
    // 4 = 5, and 10 + 3 = 13. An unknown name gives 448, and the message shows the name in lower
    // case.
    EXPECT_EQ(host.Out, " 14            3             5 \n 13 \n448 Named argument not found: 'd'\n 448 \n");
}

namespace {

// Relative file names and CurDir then start from Folder instead of the process's current folder.
class FolderHost : public PrintHost {
public:
    std::string Folder;
    std::string CurrentFolder() override { return Folder; }
};

} // namespace

TEST(ScriptFiles, NamesBeyondTheCodePageAndTheHostsFolder) {
    // "\xC3\x9C" is U+00DC, "\xC3\xA9" U+00E9 and "\xE6\x97\xA5" U+65E5: names no 8-bit code page holds all of.
    const std::string folder = std::string(ZV_TEST_WORK_DIR) + "\\Zentrova \xC3\x9C" "bung";
    const std::wstring wideFolder = zv::WideFromUtf8(folder);
    // The result is ignored, since the folder may be left from an earlier run; the leftover file
    // and subfolder are removed so that Open and MkDir start fresh.
    CreateDirectoryW(wideFolder.c_str(), nullptr);
    DeleteFileW((wideFolder + L"\\caf\u00e9.txt").c_str());
    RemoveDirectoryW((wideFolder + L"\\\u65e5").c_str());
    FolderHost host;
    host.Folder = folder;
    BasicEngine engine(&host);
    ASSERT_TRUE(engine.RunThis(
        "Open \"caf\xC3\xA9.txt\" For Output As #1\nPrint #1, \"ok\"\nClose\n"
        "Debug.Print Dir(\"caf*\") = \"caf\xC3\xA9.txt\", FileLen(\"caf\xC3\xA9.txt\")\n"
        "MkDir \"\xE6\x97\xA5\"\nChDir \"\xE6\x97\xA5\"\nDebug.Print Right(CurDir, 1) = \"\xE6\x97\xA5\"\nChDir \"..\"\nRmDir \"\xE6\x97\xA5\"\n"))
        << engine.ErrorLine() << " " << engine.ErrorText();
    // FileLen 4 is the two letters plus a two-byte line end written by Print #.
    EXPECT_EQ(host.Out, "True           4 \nTrue\n");
    // The file exists under its wide name in the host's folder, so the name kept every character
    // on its way to the system.
    EXPECT_NE(GetFileAttributesW((wideFolder + L"\\caf\u00e9.txt").c_str()), INVALID_FILE_ATTRIBUTES);

    // A relative script name is found in the host's folder too.
    {
        // Opening through a wide path keeps the folder's name intact.
        std::ofstream f(std::filesystem::path(wideFolder + L"\\relative.bas"), std::ios::binary);
        f << "Debug.Print \"relative\"\r\n";
    }
    host.Out.clear();
    // The quotes are part of the argument; RunFile accepts a quoted name and looks for it in the
    // host's folder.
    EXPECT_TRUE(engine.RunFile("\"relative.bas\"")) << engine.ErrorText();
    EXPECT_EQ(host.Out, "relative\n");
}

TEST_F(AutomationObjects, CreateObjectFindsARegisteredClass) {
    Factory factory(lib);
    // {6F1A3E52-0C4B-4C7D-9B1E-3A2D5C7E9F10}
    const CLSID clsid = {0x6f1a3e52, 0x0c4b, 0x4c7d, {0x9b, 0x1e, 0x3a, 0x2d, 0x5c, 0x7e, 0x9f, 0x10}};
    DWORD cookie = 0;
    // Registers the stack factory for this process only, so CreateObject can find the class by its
    // id.
    ASSERT_EQ(CoRegisterClassObject(clsid, &factory, CLSCTX_INPROC_SERVER, REGCLS_MULTIPLEUSE, &cookie), S_OK);
    bool ok = engine.RunThis(
        "Set o = CreateObject(\"{6F1A3E52-0C4B-4C7D-9B1E-3A2D5C7E9F10}\")\nDebug.Print o.Name\n"
        "On Error Resume Next\nSet p = CreateObject(\"No.Such.Class\")\nDebug.Print Err.Number\n");
    // Revoked before any assertion, so a failed check cannot leave the stack factory registered
    // after the test returns.
    CoRevokeClassObject(cookie);
    ASSERT_TRUE(ok) << engine.ErrorText();
    // The unknown class name leaves 429 in Err.
    EXPECT_EQ(host.Out, "first\n 429 \n");
}

TEST(Runner, RunsAScriptFileAndReportsItsError) {
    std::string folder = ProgramFolder();
    std::string work = std::string(ZV_TEST_WORK_DIR) + "\\";
    {
        std::ofstream f(work + "runner ok.bas", std::ios::binary);
        // 8-bit characters joined reach the output as their bytes.
        f << "Sub Main\r\n  Debug.Print \"sum \" & (2 + 3) & \" \" & Chr(195) & Chr(188) & Chr(192) & Chr(128)\r\nEnd Sub\r\n";
        std::ofstream g(work + "runner bad.bas", std::ios::binary);
        g << "x = 1\r\ny = x / 0\r\n";
    }
    auto run = [&](const std::string& script, std::string& out) -> DWORD {
        std::string outFile = work + "runner.out";
        // The handle must be inheritable, since the child gets it as its standard output and error
        // with handle inheritance turned on.
        SECURITY_ATTRIBUTES sa{sizeof sa, nullptr, TRUE};
        zv::UniqueHandle h(CreateFileA(outFile.c_str(), GENERIC_WRITE, FILE_SHARE_READ, &sa, CREATE_ALWAYS, 0, nullptr));
        EXPECT_TRUE(h);
        STARTUPINFOA si{};
        si.cb = sizeof si;
        si.dwFlags = STARTF_USESTDHANDLES;
        si.hStdOutput = h.get();
        si.hStdError = h.get();
        si.hStdInput = nullptr;
        PROCESS_INFORMATION pi{};
        // Both paths are quoted because the script names contain spaces.
        std::string cmd = "\"" + folder + "zvbasic.exe\" \"" + script + "\"";
        BOOL started = CreateProcessA(nullptr, cmd.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &si, &pi);
        // The parent's copy is closed right away, so only the child holds the file and all its
        // output is in place once it exits.
        h.reset();
        EXPECT_TRUE(started);
        if (!started) return 99;
        const zv::UniqueHandle process(pi.hProcess), thread(pi.hThread);
        // Waits at most 60 seconds; 99 stays as the code when the exit code cannot be read.
        WaitForSingleObject(process.get(), 60000);
        DWORD code = 99;
        GetExitCodeProcess(process.get(), &code);
        std::ifstream in(outFile, std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        out = text.str();
        // Carriage returns are dropped so the expected texts can be written with plain newlines.
        std::string clean;
        for (char c : out)
            if (c != '\r') clean += c;
        out = clean;
        return code;
    };
    std::string out;
    EXPECT_EQ(run(work + "runner ok.bas", out), 0u);
    // The bytes made with Chr reach the output unchanged.
    EXPECT_EQ(out, "sum 5 \xC3\xBC\xC0\x80\n");
    EXPECT_EQ(run(work + "runner bad.bas", out), 1u);
    // A division by zero on the second line exits with 1 and prints the error on stderr, which
    // goes to the same file.
    EXPECT_EQ(out, "Script error (Line #2, Error #11, Text: Division by zero\n");
}
