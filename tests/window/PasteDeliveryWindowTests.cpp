// Pastes into a program reading the terminal, in the real window: what Ctrl+Shift+V pastes and
// the keys pressed right after it reach `cat` whole and in their order.

#include "tests/window/WindowAlerts.h"
#include "tests/window/WindowTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>

using namespace corvane::testing;

namespace {

// `size` bytes of one line whose every piece tells where it stands ("p00000-p00007-..."), so a
// byte lost, doubled or moved shows where.
std::string numberedLine(std::size_t size)
{
    std::string text;
    while (text.size() < size) {
        const auto at = std::to_string(text.size());
        text += "p" + std::string(5 - std::min<std::size_t>(5, at.size()), '0') + at + "-";
    }
    text.resize(size);
    return text;
}

// The end of a long text, for a message.
std::string tail(const std::string& text)
{
    return std::to_string(text.size()) + " bytes ending \"" + text.substr(text.size() > 40 ? text.size() - 40 : 0)
           + "\"";
}

} // namespace

TEST_F(WindowTest, aPasteAndTheKeysPressedRightAfterItReachCatWholeAndInOrder)
{
    if (!hasXclip())
        GTEST_SKIP() << "xclip is needed (scripts/setup.sh installs it)";
    struct Case {
        std::string name;
        std::size_t size;
        // The terminal in line mode gives `cat` a line at its newline, and holds at most 4095
        // bytes of it before; without it `cat` reads the bytes as they come.
        bool lineMode;
        // The program asks for bracketed paste.
        bool bracketed;
        // Letters typed at once after the paste, before Return.
        std::string typed;
    };
    const std::vector<Case> cases{
        {"line-1000", 1'000, true, false, ""},
        {"line-1000-bracketed", 1'000, true, true, ""},
        {"line-1000-typed", 1'000, true, false, "typed"},
        {"line-4000", 4'000, true, false, ""},
        {"bytes-5000", 5'000, false, false, ""},
        {"bytes-5000-bracketed-typed", 5'000, false, true, "typed"},
    };
    startApplication();
    ASSERT_FALSE(ask("ready", "echo ready").empty());
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const auto& c = cases[i];
        SCOPED_TRACE(c.name);
        const auto file = result(c.name);
        const auto ended = result(c.name + ".ended");
        const std::string pasted = numberedLine(c.size);
        putOnClipboard(pasted);
        std::string line = c.lineMode ? "" : "stty -icanon; ";
        if (c.bracketed)
            line += "printf '\\e[?2004h'; ";
        // What the shell prints after the mode is on the screen once the window has read the mode.
        const auto armed = "armed-" + std::to_string(1000 + i);
        line += "echo armed-$((1000 + " + std::to_string(i) + ")); cat > " + file.string();
        command(c.lineMode ? line + "; touch " + ended.string() : line);
        ASSERT_TRUE(waitUntil([&] {
            return std::filesystem::exists(file) && selectedTab().value("screen", "").find(armed) != std::string::npos;
        }));

        // The keys come at once, as from a fast typist or a tool: the ones after the paste are
        // already waiting while the window reads the clipboard.
        std::vector<std::string> keys{"xdotool", "key", "--delay", "0", "ctrl+shift+v"};
        for (const char letter : c.typed)
            keys.emplace_back(1, letter);
        keys.emplace_back("Return");
        ASSERT_EQ(runProgram(keys), 0);
        const std::string expected = (c.bracketed ? "\x1b[200~" + pasted + "\x1b[201~" : pasted) + c.typed + "\n";
        // Return ends the line: `cat` has it, newline and all, before anything ends it.
        EXPECT_TRUE(waitUntil([&] { return readBytes(file) == expected; }))
            << "cat got " << tail(readBytes(file)) << ", not " << tail(expected);
        screenshot("paste-delivery-" + c.name);

        if (c.lineMode) {
            key("ctrl+d");
        } else {
            key("ctrl+c");
            command("stty icanon; touch " + ended.string());
        }
        ASSERT_TRUE(waitUntil([&] { return std::filesystem::exists(ended); })) << "cat did not end";
        EXPECT_EQ(readBytes(file), expected) << "nothing more reached cat";
    }
}
