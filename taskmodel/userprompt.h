#pragma once
// How the task model asks the user something. The task model never shows a window itself:
// the program that calls it supplies a prompt; without one, every question gets the answer
// of its default button and nothing is shown (the service has no visible window, and a box
// there would block the run).
#include <string>

namespace zv {

enum class PromptIcon { Information, Exclamation, Stop, Question };

class UserPrompt {
public:
    virtual ~UserPrompt() = default;
    // A message with an OK button.
    virtual void Show(const std::string& text, const std::string& title, PromptIcon icon) = 0;
    // Yes and No, No the default button; true for Yes.
    virtual bool AskYesNo(const std::string& text, const std::string& title) = 0;
};

// Shows the message through the prompt when there is one.
inline void ShowIf(UserPrompt* prompt, const std::string& text, const std::string& title, PromptIcon icon) {
    if (prompt)
        prompt->Show(text, title, icon);
}

} // namespace zv
