#include "Vorlith/pipeline/HistoryText.h"
#include "Vorlith/pipeline/ViewTerminal.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

using namespace vorlith;

namespace {

using Kind = Terminal::BufferKind;

struct HistoryFixture {
    std::shared_ptr<ViewTerminal> terminal;

    HistoryFixture()
    {
        TerminalOptions options;
        options.cols = 20;
        options.rows = 5;
        options.scrollback = 40;
        terminal = std::make_shared<ViewTerminal>(std::weak_ptr<TerminalDelegate>(), options);
    }

    void feed(std::string_view text)
    {
        terminal->terminalLock.withLock([&] {
            ++terminal->parseDepth;
            terminal->feedText(text);
            terminal->endParse();
        });
    }

    static std::string full(Terminal& t, Kind kind)
    {
        const std::vector<uint8_t> data = t.bufferData(kind, TextEncoding::utf8);
        return {data.begin(), data.end()};
    }
};

std::string numberedLines(int from, int to)
{
    std::string out;
    for (int i = from; i <= to; ++i) {
        out += "line " + std::to_string(i) + "\r\n";
    }
    return out;
}

} // namespace

TEST(HistoryText, aSeriesOfSnapshotsEqualsFreshFullOnes)
{
    HistoryFixture f;
    struct Step {
        const char* what;
        std::function<void(HistoryFixture&)> apply;
    };
    const std::vector<Step> steps = {
        {"first lines", [](auto& f) { f.feed("hello\r\nworld"); }},
        {"scrolling into the scrollback", [](auto& f) { f.feed(numberedLines(1, 30)); }},
        {"past the scrollback's limit", [](auto& f) { f.feed(numberedLines(31, 90)); }},
        {"one more line", [](auto& f) { f.feed("one more\r\n"); }},
        {"a row rewritten in place", [](auto& f) { f.feed("\x1b[2;1Hchanged\x1b[5;1H"); }},
        {"wide, combining and emoji",
         [](auto& f) { f.feed("\xe6\xbc\xa2\xe5\xad\x97 e\xcc\x81 \xf0\x9f\x91\x8d\xf0\x9f\x8f\xbd\r\n"); }},
        {"a wrapped line", [](auto& f) { f.feed(std::string(55, 'w') + "\r\n"); }},
        {"lines inserted and deleted", [](auto& f) { f.feed("\x1b[2;1H\x1b[2L\x1b[4;1H\x1b[1M"); }},
        {"a scrolling region", [](auto& f) { f.feed("\x1b[2;4r\x1b[4;1H\n\nregion\x1b[r\x1b[5;1H"); }},
        {"the screen cleared", [](auto& f) { f.feed("\x1b[2J\x1b[Hafter clear\r\n"); }},
        {"more output", [](auto& f) { f.feed(numberedLines(91, 100)); }},
        {"narrower: reflow", [](auto& f) { f.terminal->terminalLock.withLock([&] { f.terminal->resize(8, 4); }); }},
        {"wider again", [](auto& f) { f.terminal->terminalLock.withLock([&] { f.terminal->resize(30, 6); }); }},
        {"the alternate screen", [](auto& f) { f.feed("\x1b[?1049h\x1b[Hfull-screen app\r\nrow two"); }},
        {"scrolling in the alternate screen", [](auto& f) { f.feed(numberedLines(1, 12)); }},
        {"back to the normal screen", [](auto& f) { f.feed("\x1b[?1049lback\r\n"); }},
        {"the scrollback cleared", [](auto& f) { f.feed("\x1b[3J"); }},
        {"output after the clear", [](auto& f) { f.feed(numberedLines(101, 110)); }},
        {"a reset",
         [](auto& f) {
             f.feed("\x1b"
                    "c"
                    "reset\r\n");
         }},
    };
    HistoryText active;
    HistoryText normal;
    HistoryText alternate;
    for (const Step& step : steps) {
        step.apply(f);
        f.terminal->terminalLock.withLock([&] {
            Terminal& t = *f.terminal;
            EXPECT_EQ(active.text(t, Kind::active), HistoryFixture::full(t, Kind::active)) << step.what;
            EXPECT_EQ(normal.text(t, Kind::normal), HistoryFixture::full(t, Kind::normal)) << step.what;
            EXPECT_EQ(alternate.text(t, Kind::alt), HistoryFixture::full(t, Kind::alt)) << step.what;
        });
    }
}

TEST(HistoryText, onlyNewAndRewrittenRowsAreReadAgain)
{
    HistoryFixture f;
    HistoryText history;
    auto snapshot = [&] {
        return f.terminal->terminalLock.withLock([&] { return history.text(*f.terminal, Kind::active); });
    };
    f.feed(numberedLines(1, 30));
    const std::string first = snapshot();
    EXPECT_EQ(history.rowsReadLastCall(), std::count(first.begin(), first.end(), '\n'))
        << "the scrollback and the screen, read once";
    (void)snapshot();
    EXPECT_EQ(history.rowsReadLastCall(), 0);
    f.feed("one\r\ntwo\r\n");
    (void)snapshot();
    // The rows the cursor passed, and the ones recycled at the bottom; none of the scrollback.
    EXPECT_LE(history.rowsReadLastCall(), 5);
    EXPECT_GE(history.rowsReadLastCall(), 2);
}
