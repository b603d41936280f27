#pragma once
// The help and the outside script editor, which are not part of the system, behind one
// interface: the program opens them through the shell, tests record what was asked.
#include <string>

namespace zv {

namespace text {
// The help file both programs open (not part of the suite), and what they say without it.
inline constexpr const char* HelpFile = "ZV4.hlp";
inline constexpr const char* NoHelp = "The help file ZV4.hlp could not be found in your Zentrova directory.";
inline constexpr const char* NoHelpTitle = "Help Not Available";
} // namespace text

class IHelpLink {
public:
    virtual ~IHelpLink() = default;
    // Opens the help file at a topic; false when the help file is absent.
    virtual bool ShowHelpTopic(const std::string& topic) = 0;
    // Opens a web address in the default browser.
    virtual void OpenWebPage(const std::string& address) = 0;
    // Starts a program of the program folder (the script editor) or opens a file with a
    // program (the log in Notepad); false when it could not be started.
    virtual bool StartProgram(const std::string& program, const std::string& arguments) = 0;
};

} // namespace zv
