// Output that carries a command's markers reaches the tab's real terminal in one slice or in
// two, cut anywhere: each marker is applied against the tab's text up to that marker, so the
// command's block gets the output between its start and its end.

#include "app/features/host/HeadlessHostScreen.h"
#include "app/features/host/TerminalHostRuntime.h"
#include "app/features/host/tests/HostTestSupport.h"
#include "common/LoopMainQueue.h"

#include <gtest/gtest.h>

#include <string>

using namespace corvane;
using namespace corvane::testing;

namespace {

std::string hex(std::string_view text)
{
    static constexpr char digits[] = "0123456789abcdef";
    std::string out;
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        out += digits[byte >> 4];
        out += digits[byte & 15];
    }
    return out;
}

struct Stream {
    std::string bytes;
    std::string command;
    std::string output;
    std::int32_t status;
};

// What a shell with integration prints for one command: the command's echo, its start marker,
// its output, its end marker and the next prompt.
Stream commandStream(const std::string& command, const std::string& output, std::int32_t status)
{
    return {.bytes = "$ " + command + "\r\n\x1b]777;Corvane;start=" + hex(command) + "\a" + output
                     + "\x1b]777;Corvane;end=" + std::to_string(status) + "\a$ ",
            .command = command,
            .output = output,
            .status = status};
}

class HostRuntimeMarkers : public ::testing::Test {
protected:
    // Routes `pieces` as live output, in order, and returns the session's blocks.
    std::vector<TerminalCommandBlock> route(const std::vector<std::string_view>& pieces)
    {
        auto session = makeHostSession(main_);
        auto runtime = TerminalHostRuntime::make(main_, session, std::make_shared<HeadlessHostScreen>(80, 24), "/",
                                                 "/bin/false");
        for (const auto piece : pieces)
            runtime->releaseTakenOutput(piece, std::nullopt);
        main_.runPending();
        return session->commandBlocks();
    }

    LoopMainQueue main_;
};

} // namespace

TEST_F(HostRuntimeMarkers, aCommandWhoseMarkersAndOutputArriveInOneSliceGetsItsOutput)
{
    const auto streams = {commandStream("echo hello", "hello\r\n", 0),
                          commandStream("ls missing", "ls: cannot access 'missing'\r\nsecond line\r\n", 2)};
    for (const auto& s : streams) {
        SCOPED_TRACE(s.command);
        const auto blocks = route({s.bytes});
        ASSERT_EQ(blocks.size(), 1u);
        const auto& block = blocks.front();
        EXPECT_EQ(block.command, s.command);
        EXPECT_EQ(block.exitCode, s.status);
        EXPECT_EQ(block.completionSource, TerminalCommandCompletionSource::shellIntegration);
        // The terminal's text turns CR LF into a line break; the output starts after the
        // command's own line.
        std::string expected = s.output;
        for (auto at = expected.find("\r\n"); at != std::string::npos; at = expected.find("\r\n", at))
            expected.erase(at, 1);
        EXPECT_EQ(block.outputTail, "\n" + expected.substr(0, expected.size() - 1));
        EXPECT_TRUE(block.durationMilliseconds().has_value());
    }
}

TEST_F(HostRuntimeMarkers, theSameOutputCutAtEveryByteGivesTheSameBlocks)
{
    // Two commands back to back, so a cut also falls between one's end and the next's start.
    const auto first = commandStream("echo hello", "hello\r\n", 0);
    const auto second = commandStream("false", "", 1);
    const std::string all = first.bytes + "\r\n" + second.bytes;
    const auto whole = route({all});
    ASSERT_EQ(whole.size(), 2u);
    EXPECT_EQ(whole[0].outputTail, "\nhello");
    EXPECT_EQ(whole[1].outputCharacterCount, 0);
    for (std::size_t cut = 0; cut <= all.size(); ++cut) {
        const std::string_view text(all);
        const auto blocks = route({text.substr(0, cut), text.substr(cut)});
        ASSERT_EQ(blocks.size(), 2u) << "cut at " << cut;
        for (std::size_t i = 0; i < 2; ++i) {
            EXPECT_EQ(blocks[i].command, whole[i].command) << "cut at " << cut;
            EXPECT_EQ(blocks[i].exitCode, whole[i].exitCode) << "cut at " << cut;
            EXPECT_EQ(blocks[i].outputTail, whole[i].outputTail) << "cut at " << cut;
            EXPECT_EQ(blocks[i].outputCharacterCount, whole[i].outputCharacterCount) << "cut at " << cut;
        }
    }
}
