/*
 * Feeds window and title escape sequences to an 80 by 24 terminal and checks three results: the
 * bytes sent back, the commands passed to the host, and the titles the terminal saves. WindowHost
 * plays the embedding application. It records commands and icon titles, and its preset answer
 * takes the place of the terminal's own report. Tests and table rows start with a fresh host and
 * terminal, and output is cleared between steps where earlier sequences would spoil the
 * comparison.
 */
#include "common/tests/LogCapture.h"
#include "Vorlith/terminal/tests/TerminalTestSupport.h"

#include <gtest/gtest.h>

namespace vorlith {
namespace {

using testing::feed;
using testing::smallOptions;

class WindowHost : public testing::RecordingDelegate {
public:
    std::vector<WindowManipulationCommand> commands;
    // Returned for whichever command arrives. While it is empty, the terminal has to write the
    // report itself.
    std::optional<std::vector<uint8_t>> answer;
    // No test here sets it, so the pixel replies rest on what the terminal knows without the host.
    std::optional<CellPixelSize> cell;
    std::optional<std::vector<uint8_t>> windowManipulation(Terminal&, const WindowManipulationCommand& c) override
    {
        commands.push_back(c);
        return answer;
    }
    std::optional<CellPixelSize> cellPixelSize(Terminal&) override { return cell; }
    void setTerminalIconTitle(Terminal&, const std::string& title) override { events.push_back("icon " + title); }
};

std::string sentText(const WindowHost& host) { return {host.sent.begin(), host.sent.end()}; }

TEST(TerminalWindow, reportsAreAnsweredByTheTerminalWhenTheHostDoesNot)
{
    struct Case {
        const char* sequence;
        const char* reply;
    };
    // Replies give height before width. With a cell 16 high and 10 wide, 24 rows make 384 and 80
    // columns make 800. The two title replies are empty even though a title was set just before.
    const Case cases[] = {
        {"\x1b[18t", "\x1b[8;24;80t"},     {"\x1b[19t", "\x1b[9;24;80t"}, {"\x1b[14t", "\x1b[4;384;800t"},
        {"\x1b[14;2t", "\x1b[4;384;800t"}, {"\x1b[16t", "\x1b[6;16;10t"}, {"\x1b[21t", "\x1b]l\x1b\\"},
        {"\x1b[20t", "\x1b]L\x1b\\"},
    };
    for (const auto& c : cases) {
        auto host = std::make_shared<WindowHost>();
        Terminal t(host, smallOptions(80, 24));
        feed(t, "\x1b]2;title\a");
        feed(t, c.sequence);
        EXPECT_EQ(sentText(*host), c.reply) << c.sequence;
    }
}

TEST(TerminalWindow, pixelReportsUseTheRecordedGeometryOrTheHost)
{
    auto host = std::make_shared<WindowHost>();
    Terminal t(host, smallOptions(80, 24));
    t.resize(80, 24, 9, 18, false);
    feed(t, "\x1b[16t\x1b[15t");
    // The cell report follows the 9 by 18 passed to resize, while the report for 15 stays at 384
    // by 800, which is 24 times 16 and 80 times 10.
    EXPECT_EQ(sentText(*host), "\x1b[6;18;9t\x1b[5;384;800t");
    host->sent.clear();
    // A host answer is sent byte for byte in place of the report, without any escape framing
    // added.
    host->answer = std::vector<uint8_t>{'o', 'k'};
    feed(t, "\x1b[14t");
    EXPECT_EQ(sentText(*host), "ok");
}

TEST(TerminalWindow, commandsGoToTheHost)
{
    auto host = std::make_shared<WindowHost>();
    Terminal t(host, smallOptions(80, 24));
    host->answer = std::vector<uint8_t>{'x'};
    feed(t, "\x1b[8;30;100t\x1b[30t\x1b[4;600;800t\x1b[3;5;6t\x1b[2t\x1b[9;1t\x1b[10;2t\x1b[0*|\x1b[36*|");
    using C = WindowManipulationCommand;
    // Rows and heights come first in the sequences but second in the commands; a move keeps its
    // order. The second resize still has 80 columns because the first was only requested from the
    // host, not applied. Nine sequences give eight commands: the request for 0 lines yields none.
    EXPECT_EQ(host->commands, (std::vector<C>{C::resizeTerminal(100, 30), C::resizeTerminal(80, 30),
                                              C::resizeWindowTo(800, 600), C::moveWindowTo(5, 6),
                                              C::plain(C::Kind::iconifyWindow), C::plain(C::Kind::maximizeWindow),
                                              C::plain(C::Kind::toggleFullScreen), C::resizeTerminal(80, 36)}));
    EXPECT_TRUE(host->sent.empty()); // a command's answer is dropped
}

TEST(TerminalWindow, titleStacksPushAndPop)
{
    auto host = std::make_shared<WindowHost>();
    Terminal t(host, smallOptions(80, 24));
    feed(t, "\x1b]2;one\a\x1b]1;icon\a\x1b[22;0t\x1b]2;two\a\x1b]1;other\a");
    // Drops the events from setting the titles, so that only those caused by the pops are
    // compared.
    host->events.clear();
    // The first pop restores both titles. The second finds the title stack empty, so it changes
    // nothing and raises no event.
    feed(t, "\x1b[23;0t\x1b[23;2t");
    EXPECT_EQ(t.titles.terminalTitle, "one");
    EXPECT_EQ(t.titles.iconTitle, "icon");
    EXPECT_EQ(host->events, (std::vector<std::string>{"title one", "icon icon"}));
    feed(t, "\x1b[22;2t\x1b]2;three\a\x1b[23;2t");
    EXPECT_EQ(t.titles.terminalTitle, "one");
}

TEST(TerminalWindow, oversizedResizeRequestsAreClampedBeforeTheHost)
{
    using C = WindowManipulationCommand;
    struct Case {
        const char* sequence;
        C command;
    };
    // Columns and rows stop at 1000 and window pixels at 16384, each side on its own: 1000 rows by
    // 999 columns passes unchanged. Zeros reach the host as they are.
    const Case cases[] = {
        {"\x1b[8;5000;65535t", C::resizeTerminal(1000, 1000)},
        {"\x1b[8;1000;999t", C::resizeTerminal(999, 1000)},
        {"\x1b[8;0;0t", C::resizeTerminal(0, 0)},
        {"\x1b[65535t", C::resizeTerminal(80, 1000)},
        {"\x1b[1000t", C::resizeTerminal(80, 1000)},
        {"\x1b[4;65535;20000t", C::resizeWindowTo(16384, 16384)},
        {"\x1b[4;16384;700t", C::resizeWindowTo(700, 16384)},
        {"\x1b[5000*|", C::resizeTerminal(80, 1000)},
        {"\x1b[3;65535;65535t", C::moveWindowTo(65535, 65535)}, // a position grows nothing
    };
    for (const auto& c : cases) {
        auto host = std::make_shared<WindowHost>();
        Terminal t(host, smallOptions(80, 24));
        feed(t, c.sequence);
        // Adding 1 skips the escape byte, which keeps the failure message printable.
        EXPECT_EQ(host->commands, std::vector<C>{c.command}) << c.sequence + 1;
    }
}

TEST(TerminalWindow, titleStacksAreBoundedInDepth)
{
    auto host = std::make_shared<WindowHost>();
    Terminal t(host, smallOptions(80, 24));
    std::string pushes;
    // Pushes the titles 0 to 4999. With 4096 kept, the oldest survivor is 5000 - 4096 = 904.
    for (int i = 0; i < 5000; ++i)
        pushes += "\x1b]2;" + std::to_string(i) + "\a\x1b[22;2t";
    feed(t, pushes);
    ASSERT_EQ(t.titles.terminalTitleStack.size(), 4096u);
    EXPECT_EQ(t.titles.terminalTitleStack.front(), "904"); // the oldest entries went first
    EXPECT_EQ(t.titles.terminalTitleStack.back(), "4999");
}

TEST(TerminalWindow, titleStacksAreBoundedInBytes)
{
    auto host = std::make_shared<WindowHost>();
    Terminal t(host, smallOptions(80, 24));
    const auto title = [](char c, size_t n) { return "\x1b]2;" + std::string(n, c) + "\a"; };
    // Three titles take 921600 bytes, below the bound of 1048576; four would take 1228800, so the
    // fourth push drops the first title.
    const size_t third = 300 * 1024;
    feed(t, title('a', third) + "\x1b[22;0t" + title('b', third) + "\x1b[22;0t" + title('c', third) + "\x1b[22;0t"
                + title('d', third) + "\x1b[22;0t");
    ASSERT_EQ(t.titles.terminalTitleStack.size(), 3u); // a fourth would pass 1 MiB
    EXPECT_EQ(t.titles.terminalTitleStack.front(), std::string(third, 'b'));
    EXPECT_EQ(t.titles.terminalIconStack.size(), 4u); // the icon title stayed empty
    // Three pops restore d, c and b. The fourth finds nothing and leaves b in place.
    feed(t, "\x1b[23;2t\x1b[23;2t\x1b[23;2t\x1b[23;2t");
    EXPECT_EQ(t.titles.terminalTitle, std::string(third, 'b'));

    // One title over the bound cannot be kept; the entries under it go too, so that no pop
    // restores a title out of order.
    feed(t, title('e', 10) + "\x1b[22;2t" + title('f', (1 << 20) + 1) + "\x1b[22;2t");
    EXPECT_TRUE(t.titles.terminalTitleStack.empty());
    // The first title fills the bound exactly. One more byte exceeds it, so the older entry goes
    // and only the new one stays.
    feed(t, title('g', 1 << 20) + "\x1b[22;2t" + title('h', 1) + "\x1b[22;2t");
    EXPECT_EQ(t.titles.terminalTitleStack, std::vector<std::string>{"h"});
}

TEST(TerminalWindow, titleModesAndUnhandledForms)
{
    auto host = std::make_shared<WindowHost>();
    Terminal t(host, smallOptions(80, 24));
    feed(t, "\x1b[>0;2t");
    EXPECT_TRUE(t.titles.xtermTitleSetHex && t.titles.xtermTitleSetUtf);
    feed(t, "\x1b[>2T");
    EXPECT_TRUE(t.titles.xtermTitleSetHex);
    EXPECT_FALSE(t.titles.xtermTitleSetUtf);
    t.setSilentLog(false);
    corvane::testing::captureLog();
    // The first log line shows 36, the code of the dollar sign. A pop without a second parameter
    // is unhandled, and so is 14 with 0, although 14 alone and 14 with 2 are answered.
    feed(t, "\x1b[$t\x1b[23t\x1b[14;0t");
    EXPECT_EQ(corvane::testing::capturedLog(), "Info: Unhandled csiT [36]\n"
                                               "Info: Unhandled Window command: [23]\n"
                                               "Info: Unhandled Window command: [14, 0]\n");
}

TEST(TerminalWindow, withoutAHostNothingHappens)
{
    // With a null host the push is ignored too, so no title is stored.
    Terminal t({}, smallOptions(80, 24));
    feed(t, "\x1b]2;one\a\x1b[22;2t");
    EXPECT_TRUE(t.titles.terminalTitleStack.empty());
}

} // namespace
} // namespace vorlith
