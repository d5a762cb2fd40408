/*
 * Checks the three rules that recognise an agent: by executable name, by a typed command line, and
 * by an approval menu in the screen text. Each rule is a plain function of its input, so the tests
 * are tables of inputs and expected answers with no shared state.
 */
#include "runtime-core/agents/TerminalAgentScreenRules.h"

#include <gtest/gtest.h>

using namespace corvane;
namespace Rules = TerminalAgentScreenRules;
using Kind = TerminalAgentKind;

namespace {

// Comparing whole detections checks activity, block reason and reason at once.
const TerminalAgentScreenDetection approval{TerminalAgentActivity::blocked, TerminalAgentBlockReason::approval,
                                            TerminalAgentReason::screenApproval};
const TerminalAgentScreenDetection unrecognized{TerminalAgentActivity::unknown, std::nullopt,
                                                TerminalAgentReason::unrecognizedScreen};

} // namespace

TEST(TerminalAgentScreenRules, executableNamesByLastPathComponent)
{
    // The last path component must match exactly, including case. A trailing slash is skipped, so
    // "/opt/fenmoor/" still matches, while "/" leaves no name at all.
    const std::pair<const char*, std::optional<Kind>> table[] = {
        {"/Users/me/.local/bin/claude", Kind::claude},
        {"claude", Kind::claude},
        {"codex", Kind::codex},
        {"/opt/fenmoor/", Kind::fenmoor},
        {"Claude", {}},
        {"claude.js", {}},
        {"claude-code", {}},
        {"", {}},
        {"/", {}},
    };
    for (const auto& [name, kind] : table)
        EXPECT_EQ(Rules::kind(name), kind) << name;
}

TEST(TerminalAgentScreenRules, launchedKindOfCommandLines)
{
    // The first word must name the agent, so a leading assignment or sudo gives no kind. Help and
    // version flags rule a line out wherever they stand, as do pipes, separators, background marks
    // and expansions.
    const std::pair<const char*, std::optional<Kind>> table[] = {
        {"codex", Kind::codex},
        {"  ./node_modules/.bin/codex --model x -q  ", Kind::codex},
        {"claude\t--resume", Kind::claude},
        {"codex --help", {}},
        {"-h codex", {}},
        {"claude chat --version", {}},
        {"codex | tee log", {}},
        {"codex && ls", {}},
        {"codex & ", {}},
        {"codex $PROMPT", {}},
        {"codex `cat p`", {}},
        {"codex; ls", {}},
        {"FOO=1 codex", {}},
        {"sudo claude", {}},
        {"", {}},
        {" \t\n ", {}},
        {"git status", {}},
    };
    for (const auto& [line, kind] : table)
        EXPECT_EQ(Rules::launchedKind(line), kind) << line;
}

TEST(TerminalAgentScreenRules, approvalMenuAtTheBottomOfTheScreen)
{
    const std::string question = "Do you want to proceed?";
    const std::string yes = "\u276F 1. Yes";
    const std::string no = "2. No, and tell Claude what to do differently";
    // The second screen has its lines reversed, so order does not matter. The third shows that
    // blank lines and surrounding whitespace are ignored, and the last two accept another pointer
    // and a refusing option numbered 3.
    const std::vector<std::string> screens = {
        "output\n" + question + "\n" + yes + "\n" + no + "\n",
        no + "\n" + yes + "\n" + question,
        "\n\n   " + question + "   \n\n\t" + yes + "\n\n  " + no + "\n\n\n",
        "\u662F\u5426\u7EE7\u7EED\uFF1F\n\u203A 1. \u662F\uFF0C\u7EE7\u7EED (y)\n3. \u5426\n",
        "Would you like to run the following command?\n\u203A 1. Yes, proceed (y)\n3. No\n",
    };
    for (const auto& screen : screens) {
        EXPECT_EQ(Rules::detect(Kind::claude, screen), approval) << screen;
        EXPECT_EQ(Rules::detect(Kind::codex, screen), approval) << screen;
        // The same menus mean nothing for this kind.
        EXPECT_EQ(Rules::detect(Kind::fenmoor, screen), unrecognized) << screen;
    }

    const std::string menu = question + "\n" + yes + "\n" + no + "\n";
    // Twelve lines below the menu, the last one with text, push it out of the searched region. The
    // 100 empty lines in the second check do not, because trailing blank lines are not counted.
    std::string twelveMore = menu;
    for (int i = 0; i < 12; ++i)
        twelveMore += i % 2 ? "more\n" : "   \n";
    EXPECT_EQ(Rules::detect(Kind::claude, twelveMore), unrecognized);
    EXPECT_EQ(Rules::detect(Kind::claude, menu + std::string(100, '\n')), approval);

    const std::vector<std::string> incomplete = {
        question + "\n" + yes + "\n",             // no refusing option
        question + "\n" + yes + " please\n" + no, // first option must be whole
        yes + "\n" + no,                          // no question
        question + "?\n" + yes + "\n" + no,       // not the question
        "",
    };
    for (const auto& screen : incomplete)
        EXPECT_EQ(Rules::detect(Kind::claude, screen), unrecognized) << screen;

    // Only the last 8192 characters count: one more filler character cuts the question.
    const std::size_t yesCharacters = 8; // "❯" is one character of three bytes
    // Subtracts the other three lines and the three newlines: 8192 - 23 - 3 - 8 - 45 = 8113. One
    // more x pushes the D of "Do" out, and the question no longer matches.
    const std::size_t fits = 8192 - question.size() - 3 - yesCharacters - no.size();
    auto screenWith = [&](std::size_t filler) {
        return question + "\n" + std::string(filler, 'x') + "\n" + yes + "\n" + no;
    };
    EXPECT_EQ(Rules::detect(Kind::claude, screenWith(fits)), approval);
    EXPECT_EQ(Rules::detect(Kind::claude, screenWith(fits + 1)), unrecognized);
}
