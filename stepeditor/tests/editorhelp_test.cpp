/*
 * Tests for the help and script-editor helpers, run against a recording fake of IHelpLink that
 * logs each request as a Call and answers from one flag. The script tests pair it with
 * RecordingFileDialog: a script name already in the field starts the editor at once, and an empty
 * field first asks for a file. The step-help tests map step type numbers to help topics. They also
 * check that the keystroke reference hides the step type while its topic is opening, so a help
 * request that arrives meanwhile opens nothing.
 */
#include <gtest/gtest.h>

#include <ostream>

#include "stepeditor/editorhelp.h"
#include "stepeditor/tests/recordingfiledialog.h"

namespace zv {
namespace {

// One logged request: its kind and up to two arguments, with unused ones left empty. Defaulted
// equality lets whole vectors be compared with EXPECT_EQ, and operator<< lets gtest print the
// calls when they differ.
struct Call {
    std::string what, a, b;
    bool operator==(const Call&) const = default;
    friend std::ostream& operator<<(std::ostream& out, const Call& c) {
        return out << c.what << "(" << c.a << ", " << c.b << ")";
    }
};

// Records what was asked; help topics and programs open as answered.
class RecordingHelp : public IHelpLink {
public:
    std::vector<Call> Calls;
    // Returned by both ShowHelpTopic and StartProgram, so a single flag makes every open succeed
    // or fail.
    bool Answer = true;
    // Runs before the topic is logged, so a test can inspect or re-enter the helpers while a topic
    // is still "opening".
    std::function<void()> WhileOpening;
    bool ShowHelpTopic(const std::string& topic) override {
        if (WhileOpening)
            WhileOpening();
        Calls.push_back({"help", topic, ""});
        return Answer;
    }
    void OpenWebPage(const std::string& address) override { Calls.push_back({"web", address, ""}); }
    bool StartProgram(const std::string& program, const std::string& arguments) override {
        Calls.push_back({"start", program, arguments});
        return Answer;
    }
};

// Wraps the file name in double quotes without escaping, so the tests can see exactly where the
// quoting was applied.
const ScriptQuoter Quote = [](const std::string& file) { return "\"" + file + "\""; };

// With Answer false the start fails, yet exactly one start is logged: the folder is joined
// directly to the program name, and the failure triggers no retry and no other call.
TEST(ScriptEditor, NewScriptStartsTheEditorOfTheProgramFolderAndIgnoresItsAbsence) {
    RecordingHelp help;
    help.Answer = false;
    StartNewScript(help, "C:\\Zentrova\\");
    EXPECT_EQ(help.Calls, (std::vector<Call>{{"start", "C:\\Zentrova\\OSTREVAN.EXE", ""}}));
}

TEST(ScriptEditor, EditingAskForAScriptOnlyWhenTheFieldIsEmpty) {
    RecordingHelp help;
    RecordingFileDialog dialogs;
    BrowseDialogState state;
    state.InitialDir = "D:\\last\\";

    // A named script opens at once, quoted.
    std::string field = "C:\\My Scripts\\a.bas";
    // The field already names a script, so no file dialog is requested and the editor is started
    // with the quoted path as its only argument.
    EXPECT_TRUE(EditScript(field, state, dialogs, help, "C:\\Zv\\", "C:\\Scripts\\", Quote));
    EXPECT_TRUE(dialogs.Requests.empty());
    EXPECT_EQ(help.Calls.back(), (Call{"start", "C:\\Zv\\OSTREVAN.EXE", "\"C:\\My Scripts\\a.bas\""}));

    // An empty field: the dialog opens in the script folder; a choice fills the field first.
    field.clear();
    dialogs.AnswerFile("C:\\Scripts\\b.mac");
    EXPECT_TRUE(EditScript(field, state, dialogs, help, "C:\\Zv\\", "C:\\Scripts\\", Quote));
    ASSERT_EQ(dialogs.Requests.size(), 1u);
    EXPECT_EQ(dialogs.Requests[0].InitialDir, "C:\\Scripts\\");
    EXPECT_EQ(dialogs.Requests[0].Title, "Select Zentrova Script");
    EXPECT_EQ(field, "C:\\Scripts\\b.mac");
    EXPECT_EQ(help.Calls.back().b, "\"C:\\Scripts\\b.mac\"");

    // Cancelled with the field still empty: nothing starts.
    field.clear();
    const size_t calls = help.Calls.size();
    // No further file answer is queued, so the dialog is cancelled: EditScript answers false, logs
    // no start and leaves the field empty.
    EXPECT_FALSE(EditScript(field, state, dialogs, help, "C:\\Zv\\", "C:\\Scripts\\", Quote));
    EXPECT_EQ(help.Calls.size(), calls);
    EXPECT_TRUE(field.empty());
}

TEST(StepHelp, TopicsByStepType) {
    struct Case {
        int type;
        const char* topic; // null: none
    };
    const Case cases[] = {
        {0, "Starting_an_Application"},
        {8, "Sending_Keystrokes"},
        {11, "Record_Events"},
        {69, "Record_Events"},
        {37, "Loop_Flow_Control_Action"},
        {38, "Loop_Flow_Control_Action"},
        {52, "Mouse_Mouse_To_Location_Action"},
        {63, "Variables"},
        {7, nullptr},
        {64, nullptr},
        {72, nullptr},
        {2, nullptr},
        {-1, nullptr},
        {73, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        RecordingHelp help;
        // ShowStepHelp returns true only when the type has a topic, and opens at most that one
        // topic.
        EXPECT_EQ(ShowStepHelp(help, c.type), c.topic != nullptr);
        if (c.topic)
            EXPECT_EQ(help.Calls, (std::vector<Call>{{"help", c.topic, ""}}));
        else
            EXPECT_TRUE(help.Calls.empty());
    }
}

TEST(StepHelp, KeystrokeReferenceHidesTheStepTypeWhileItOpens) {
    RecordingHelp help;
    int stepType = 8;
    int seen = 0;
    help.WhileOpening = [&] {
        seen = stepType;
        // The form's own help request arriving meanwhile opens nothing.
        EXPECT_FALSE(ShowStepHelp(help, stepType));
    };
    // stepType is passed by reference: during the open it reads -1, so the nested ShowStepHelp
    // finds no topic, and afterwards it is back to 8.
    EXPECT_TRUE(ShowKeystrokeReference(help, stepType));
    EXPECT_EQ(seen, -1);
    EXPECT_EQ(stepType, 8);
    EXPECT_EQ(help.Calls, (std::vector<Call>{{"help", "Special_Keys_and_Their_Equivalents", ""}}));
}

} // namespace
} // namespace zv
