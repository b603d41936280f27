/*
 * Starts the script editor from the program folder and opens help topics, each through IHelpLink;
 * EditScript may first run the shared script browse to fill an empty field.
 */
#include "stepeditor/editorhelp.h"

#include "stepeditor/commandtexts.h"
#include "stepeditor/steptypes.h"

namespace zv {

std::string ScriptEditorPath(std::string_view programFolder) {
    // Plain concatenation with no separator added, so the folder must already end with one.
    return std::string(programFolder) + std::string(ScriptEditorProgram);
}

void StartNewScript(IHelpLink& help, std::string_view programFolder) {
    (void)help.StartProgram(ScriptEditorPath(programFolder), "");
}

bool EditScript(std::string& scriptField, BrowseDialogState& state, StepFileDialog& dialogs, IHelpLink& help,
                std::string_view programFolder, std::string_view defaultScriptPath, const ScriptQuoter& quote) {
    if (scriptField.empty()) {
        // When no browse action is found or RunBrowseAction gives no file, the field stays empty
        // and the next check returns false without starting anything.
        if (const BrowseAction* action = FindBrowseAction(EditScriptButton, 3))
            if (auto chosen = RunBrowseAction(*action, scriptField, state, dialogs, defaultScriptPath))
                scriptField = *chosen;
    }
    if (scriptField.empty())
        return false;
    (void)help.StartProgram(ScriptEditorPath(programFolder), quote ? quote(scriptField) : "\"" + scriptField + "\"");
    return true;
}

bool ShowStepHelp(IHelpLink& help, int stepType) {
    // A negative type, such as the -1 set while the keystroke reference opens, opens nothing.
    if (stepType < 0)
        return false;
    const std::string_view topic = HelpTopicOfStepType(static_cast<unsigned>(stepType));
    if (topic.empty())
        return false;
    return help.ShowHelpTopic(std::string(topic));
}

bool ShowKeystrokeReference(IHelpLink& help, int& stepType) {
    // Restore puts the saved type back in its destructor, so stepType is restored on every exit,
    // also when ShowHelpTopic throws.
    struct Restore {
        int& type;
        int saved;
        ~Restore() { type = saved; }
    } restore{stepType, stepType};
    stepType = -1;
    return help.ShowHelpTopic(cmdtext::KeystrokeReferenceTopic);
}

} // namespace zv
