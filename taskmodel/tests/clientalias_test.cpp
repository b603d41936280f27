/*
 * Checks ClientNameProblem against a table of names and the problem text each must give. It also
 * checks that AliasKey folds case and blanks, so names that differ only in those share a key, and
 * that PrintableName turns control characters into question marks.
 */
#include "taskmodel/clientalias.h"

#include <gtest/gtest.h>

namespace zv {
namespace {

TEST(ClientAlias, OnlyANameThatFillsTheClientFieldExactlyCanBeLoggedOnUnder) {
    struct Case {
        std::string Name;
        std::string Problem;
    };
    const Case cases[] = {
        {"Boss", ""},
        {"Front desk 2", ""},
        {"Zürich", ""},
        {std::string(32, 'x'), ""},
        {"", ""}, // not set up: the log-on asks the first-run question instead
        {"Boss" + std::string(28, ' ') + "Z", "it is longer than 32 characters"},
        {std::string(33, 'x'), "it is longer than 32 characters"},
        {"Boss ", "it begins or ends with a blank"},
        {" Boss", "it begins or ends with a blank"},
        {" ", "it begins or ends with a blank"},
        {"Bo\tss", "it holds a control character"},
        {"Boss\r\nX", "it holds a control character"},
        {std::string("Bo\0ss", 5), "it holds a control character"},
        {"Boss\x7F", "it holds a control character"},
        {"entserv", "it is the enterprise server's own name"},
        {"EntServ", "it is the enterprise server's own name"},
        {"ent serv", "it is the enterprise server's own name"},
        {"entserv2", ""},
    };
    // An empty expected problem means the name is accepted. PrintableName is used in the failure
    // message so that a name holding CR, LF or NUL still prints on one readable line.
    for (const Case& c : cases)
        EXPECT_EQ(ClientNameProblem(c.Name), c.Problem) << '"' << PrintableName(c.Name) << '"';
}

TEST(ClientAlias, NamesThatDifferOnlyInCaseOrBlanksShareAKey) {
    EXPECT_EQ(AliasKey("Front Desk"), AliasKey("frontdesk"));
    EXPECT_EQ(AliasKey("BOSS"), AliasKey("b o s s"));
    EXPECT_NE(AliasKey("Boss"), AliasKey("Boss2"));
    EXPECT_EQ(PrintableName("a\r\nb\tc"), "a??b?c");
}

} // namespace
} // namespace zv
