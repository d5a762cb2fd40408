/*
 * Sends status, attribute and version queries to a terminal and compares the exact bytes it
 * returns through its host. The tabled cases run an optional setup, feed the queries and check
 * everything the recording delegate collected, so an unexpected extra reply fails too. The
 * remaining tests cover how the version name is built, the log line for a refused request and a
 * terminal without a host.
 */
#include "common/tests/LogCapture.h"
#include "Vorlith/terminal/tests/TerminalTestSupport.h"

#include "Vorlith/base/VorlithBuildInfo.h"

#include <gtest/gtest.h>

#include <functional>

namespace vorlith {
namespace {

using testing::feed;
using testing::RecordingDelegate;
using testing::smallOptions;

struct ReplyCase {
    const char* name;
    std::string bytes;
    std::string reply;
    // Runs after construction and before the bytes are fed. It may be left empty.
    std::function<void(Terminal&)> setUp = {};
};

void PrintTo(const ReplyCase& c, std::ostream* os) { *os << c.name; }

class ReplyTable : public ::testing::TestWithParam<ReplyCase> {};

TEST_P(ReplyTable, queryGetsExactlyThisReply)
{
    auto host = std::make_shared<RecordingDelegate>();
    Terminal t(host, smallOptions(10, 24));
    // Calling an empty std::function throws, hence the check.
    if (GetParam().setUp)
        GetParam().setUp(t);
    feed(t, GetParam().bytes);
    EXPECT_EQ(std::string(host->sent.begin(), host->sent.end()), GetParam().reply);
}

// With this flag the reply starts with the single byte 0x9b in place of escape and bracket.
void eightBit(Terminal& t) { t.cc.send8bit = true; }
// Changes the name in the options of a terminal that already exists; the primary attributes reply
// depends on it.
void named(Terminal& t, const char* name) { TerminalInternals::options(t).termName = name; }

// In origin mode rows count from the region's top. With the region starting at row 6 and the
// cursor left on row 1, the extended report gives 1 - 6 + 1 = -4, while the plain report stops at
// 1. Cases with an empty reply require silence, and cases with several queries expect the replies
// joined in the order asked.
INSTANTIATE_TEST_SUITE_P(
    Terminal, ReplyTable,
    ::testing::Values(
        ReplyCase{"status", "\x1b[5n", "\x1b[0n"}, ReplyCase{"cursorPositionHome", "\x1b[6n", "\x1b[1;1R"},
        ReplyCase{"cursorPosition8Bit", "\x1b[3;4H\x1b[6n",
                  "\x9b"
                  "3;4R",
                  eightBit},
        ReplyCase{"cursorPositionInPendingWrap", "\x1b[1;10Hx\x1b[6n", "\x1b[1;10R"},
        ReplyCase{"cursorPositionInOriginMode", "\x1b[6;20r\x1b[?6h\x1b[6n", "\x1b[1;1R"},
        ReplyCase{"cursorAboveTheRegionInOriginMode", "\x1b[6;20r\x1b[1;1H\x1b[?6h\x1b[6n\x1b[?6n",
                  "\x1b[1;1R\x1b[?-4;1;1R"},
        ReplyCase{"extendedCursorPosition", "\x1b[2;3H\x1b[?6n", "\x1b[?2;3;1R"},
        ReplyCase{"decStatusTable", "\x1b[?15n\x1b[?25n\x1b[?26n\x1b[?55n\x1b[?56n\x1b[?62n\x1b[?75n\x1b[?85n",
                  "\x1b[?10n\x1b[?21n\x1b[?27;1;0;0n\x1b[?53n\x1b[?57;1n\x1b[0*{\x1b[?70n\x1b[?83n"},
        ReplyCase{"memoryChecksum", "\x1b[?63;7n\x1b[?63n", "\x1bP7!~0000\x1b\\\x1bP0!~0000\x1b\\"},
        ReplyCase{"colourSchemeAndVisibility", "\x1b[?996n\x1b[?998n", "\x1b[?997;1n\x1b[?999;1n"},
        ReplyCase{"unknownStatusIsSilent", "\x1b[7n\x1b[?7n\x1b[>6n", ""},
        ReplyCase{"primaryXterm", "\x1b[c\x1b[0c\x1bZ",
                  "\x1b[?65;4;1;2;6;21;22;17;28c\x1b[?65;4;1;2;6;21;22;17;28c\x1b[?65;4;1;2;6;21;22;17;28c"},
        ReplyCase{"primaryXtermWithoutSixel", "\x1b[c", "\x1b[?65;1;2;6;21;22;17;28c",
                  [](Terminal& t) { TerminalInternals::options(t).enableSixelReported = false; }},
        ReplyCase{"primaryScreen", "\x1b[c", "\x1b[?1;2c", [](Terminal& t) { named(t, "screen-256color"); }},
        ReplyCase{"primaryLinux", "\x1b[c", "\x1b[?6c", [](Terminal& t) { named(t, "linux"); }},
        ReplyCase{"primaryUpperCaseNameGetsNothing", "\x1b[c", "", [](Terminal& t) { named(t, "XTERM"); }},
        ReplyCase{"secondaryIgnoresTheName", "\x1b[>c", "\x1b[>65;20;1c", [](Terminal& t) { named(t, "linux"); }},
        ReplyCase{"nonzeroParameterGetsNothing", "\x1b[1c\x1b[=c", ""},
        ReplyCase{"versionWithParameterGetsNothing", "\x1b[>1q", ""}));

TEST(TerminalReplies, versionReportIsAlwaysSevenBit)
{
    auto host = std::make_shared<RecordingDelegate>();
    Terminal t(host, smallOptions(10, 4));
    // The flag is set to show that this reply keeps its two-byte introducer and terminator
    // regardless.
    t.cc.send8bit = true;
    feed(t, "\x1b[>q");
    const std::string expected = "\x1bP>|Vorlith-main+" + std::string(VorlithBuildInfo::buildIdentifier()) + ":\x1b\\";
    EXPECT_EQ(std::string(host->sent.begin(), host->sent.end()), expected);
}

TEST(TerminalReplies, versionNameKeepsPrintableAsciiAndItsLimit)
{
    struct Case {
        std::optional<std::string> version, commit, build;
        std::string name;
    };
    // Characters outside printable ASCII are removed first, then a leading v. So "\x01v" ends up
    // empty and leaves just the name and colon. An empty or "unknown" part is left out together
    // with its separator.
    const Case cases[] = {
        {std::nullopt, "main", "abc", "Vorlith-main+abc:"},
        {"v1.2", std::nullopt, "unknown", "Vorlith 1.2:"},
        {"\x01v", "", "", "Vorlith:"},
        {"2\xC3\xA9", "x\ty", std::nullopt, "Vorlith 2-xy:"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Terminal::versionName(c.version, c.commit, c.build), c.name);
    // The limit includes the colon: 8 characters of "Vorlith " plus 247 times a plus the colon
    // make 256.
    const std::string longName = Terminal::versionName(std::string(300, 'a'), std::nullopt, std::nullopt);
    EXPECT_EQ(longName.size(), 256u);
    EXPECT_EQ(longName.back(), ':');
    EXPECT_EQ(longName.substr(0, 9), "Vorlith a");
}

TEST(TerminalReplies, aRequestWithANonzeroParameterIsLoggedWhenAsked)
{
    Terminal t({}, smallOptions(10, 4));
    t.setSilentLog(false);
    corvane::testing::captureLog();
    // The log line shows the parsed parameters and the prefix character of the refused request.
    feed(t, "\x1b[>1;2c");
    EXPECT_EQ(corvane::testing::capturedLog(), "Info: SendDeviceAttributes got [1, 2] and >\n");
}

// With no delegate there is nowhere to send the answers. The queries must still be consumed
// without printing anything, so the cursor stays at column 0.
TEST(TerminalReplies, noHostNoReply)
{
    Terminal t({}, smallOptions(10, 4));
    feed(t, "\x1b[6n\x1b[c");
    EXPECT_EQ(t.buffer().x(), 0);
}

} // namespace
} // namespace vorlith
