#pragma once
// The step parameter dialog's commands that start something outside the system: the script
// editor and the help topics, both through the help link.
//
// Wiring in the dialog: comCreateClick calls StartNewScript(help, ProgramFolder);
// comEditScriptClick calls EditScript with edtBASIC's text (and writes it back), the shared
// browse state and file dialog, and TfrmStepBuilder::QuoteScriptFile as quote; tdf1Click calls
// ShowStepHelp(help, StepType); comReferenceClick calls ShowKeystrokeReference(help, StepType).
#include <functional>
#include <string>
#include <string_view>

#include "forms/helplink.h"
#include "stepeditor/browsetable.h"

namespace zv {

// "<program folder>OSTREVAN.EXE"; the folder ends with its separator.
std::string ScriptEditorPath(std::string_view programFolder);

// Starts the script editor without a script. What the shell answers is not looked at: the
// editor is not part of the system and may be missing.
void StartNewScript(IHelpLink& help, std::string_view programFolder);

// The script file name with its constants expanded, in double quotes.
using ScriptQuoter = std::function<std::string(const std::string& scriptFile)>;
// With an empty script field the script browse runs first (in the default script folder) and a
// chosen file goes into the field; then, when the field names a script, the editor is started
// with the quoted name. Answers whether the editor was asked to start.
bool EditScript(std::string& scriptField, BrowseDialogState& state, StepFileDialog& dialogs, IHelpLink& help,
                std::string_view programFolder, std::string_view defaultScriptPath, const ScriptQuoter& quote);

// Opens the help topic of the step type; false when the type has none (nothing is opened) or
// the help could not be opened.
bool ShowStepHelp(IHelpLink& help, int stepType);

// Opens the keystroke reference. While it opens stepType reads -1, so that a help request for
// the step type that comes in meanwhile opens nothing; it is restored afterwards.
bool ShowKeystrokeReference(IHelpLink& help, int& stepType);

} // namespace zv
