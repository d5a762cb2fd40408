/*
 * Feeds raw escape strings to a terminal and compares what comes out: bytes sent back, events the
 * host saw and text logged. The table cases start from a fresh fixture and state all three
 * results, so a dropped string shows up as three empty values. The last test puts a handler
 * factory on the parser itself and checks that a null result from it falls through to the
 * terminal's own handlers.
 */
#include "common/tests/LogCapture.h"
#include "Vorlith/terminal/tests/TerminalTestSupport.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

// Which handler each device control string and application program command reaches.

namespace vorlith {
namespace {

using testing::ReplyDelegate;
using testing::smallOptions;

class ImageDelegate : public ReplyDelegate {
public:
    void placeRasterImage(Terminal&, std::vector<uint8_t>&, int64_t width, int64_t height) override
    {
        events.push_back("image " + std::to_string(width) + "x" + std::to_string(height));
    }
};

struct Fixture {
    std::shared_ptr<ImageDelegate> host = std::make_shared<ImageDelegate>();
    // Initialized from host, so it must stay declared after it.
    Terminal terminal{host, smallOptions(80, 24)};
    std::string log;

    Fixture()
    {
        // Logging has to be on for the unknown APC message to show up in the capture.
        terminal.setSilentLog(false);
        host->events.clear(); // what construction reported
    }
    // Captures the log around one feed only and appends it, so log grows over several calls while
    // construction stays out of it.
    void feed(std::string_view bytes)
    {
        corvane::testing::captureLog();
        testing::feed(terminal, bytes);
        log += corvane::testing::capturedLog();
    }
    [[nodiscard]] std::string sent() const { return {host->sent.begin(), host->sent.end()}; }
};

struct StringCase {
    const char* name;
    std::string bytes;
    std::string sent;
    std::vector<std::string> events;
    std::string log;
};

// Lets GoogleTest name a failing case instead of dumping the struct's bytes.
void PrintTo(const StringCase& c, std::ostream* os) { *os << c.name; }

class StringDispatchTable : public ::testing::TestWithParam<StringCase> {};

TEST_P(StringDispatchTable, reachesItsHandlerOrIsDroppedAsTheTableSays)
{
    const StringCase& c = GetParam();
    Fixture f;
    f.feed(c.bytes);
    EXPECT_EQ(f.sent(), c.sent);
    EXPECT_EQ(f.host->events, c.events);
    EXPECT_EQ(f.log, c.log);
}

// The 24t in the decrqss reply is the fixture's 24 rows.
INSTANTIATE_TEST_SUITE_P(
    Terminal, StringDispatchTable,
    ::testing::Values(StringCase{"decrqss", "\x1bP$qt\x1b\\", "\x1bP1$r24t\x1b\\", {}, ""},
                      StringCase{"xtgettcap", "\x1bP+q436F\x1b\\", "\x1bP1+r436F=323536\x1b\\", {}, ""},
                      StringCase{"plusPIsDroppedSilently", "\x1bP+p\x1b\\", "", {}, ""},
                      StringCase{"otherIntermediateBeforeQIsDropped", "\x1bP!q~\x1b\\", "", {}, ""},
                      StringCase{"otherFinalIsDropped", "\x1bP1;2|17/ab\x1b\\", "", {}, ""},
                      StringCase{
                          "unknownApcIsReported", "\x1b_Xhello\x1b\\", "", {}, "Info: Vorlith: Unknown APC code: X\n"},
                      StringCase{"emptyApcIsIgnored", "\x1b_\x1b\\", "", {}, ""}));

// A recording handler for the parser's own factory.
class Recorder : public DcsHandler {
public:
    explicit Recorder(std::vector<std::string>& log) : log(log) {}
    void hook(std::span<const uint8_t>, CsiParameters, uint8_t finalByte) override
    {
        log.push_back(std::string("hook ") + static_cast<char>(finalByte));
    }
    void put(std::span<const uint8_t> data) override { log.push_back("put " + std::string(data.begin(), data.end())); }
    void unhook() override { log.push_back("unhook"); }
    // A reference to the test's vector, so the entries outlive the handler, which the parser owns
    // through a shared_ptr.
    std::vector<std::string>& log;
};

TEST(StringDispatch, theParsersFactoryComesFirstAndTheBuiltInTableServesWhatItDeclines)
{
    Fixture f;
    std::vector<std::string> seen;
    f.terminal.parser.dcsHandlerFactory = [&](std::span<const uint8_t> intermediates, uint8_t finalByte,
                                              CsiParameters) -> std::shared_ptr<DcsHandler> {
        // The check for intermediates matters: $q also ends in q, and without it the DECRQSS
        // request below would go to the recorder and get no reply.
        if (intermediates.empty() && (finalByte == 'q' || finalByte == 'z'))
            return std::make_shared<Recorder>(seen);
        return nullptr;
    };
    f.feed("\x1bPq~\x1b\\\x1bPzab\x1b\\");
    EXPECT_EQ(seen, (std::vector<std::string>{"hook q", "put ~", "unhook", "hook z", "put ab", "unhook"}));
    EXPECT_TRUE(f.host->events.empty()) << "the factory's handler took the sixel string";

    f.feed("\x1bP$qt\x1b\\");
    EXPECT_EQ(f.sent(), "\x1bP1$r24t\x1b\\");
}

} // namespace
} // namespace vorlith
