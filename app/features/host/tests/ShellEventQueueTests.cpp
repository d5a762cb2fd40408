// Typed lines and the shell's markers reach a tab on different connections. Whichever
// arrives first, the markers apply to the command blocks in the order the shell printed them
// around the line the daemon wrote.

#include "app/features/host/TerminalShellEventQueue.h"
#include "app/model/session/TerminalCommandTracker.h"
#include "runtime-core/shell/TerminalShellIntegrationParser.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

using namespace corvane;

namespace {

constexpr std::uint64_t streamStart = 4096; // output before these chunks
const std::string endZero = "\x1b]777;Corvane;end=0\a";
const std::string endSeven = "\x1b]777;Corvane;end=7\a";

struct Case {
    const char* name;
    std::string earlierLine;              // typed before and still running; empty for none
    std::string output;                   // read while the new line's reply is on its way
    std::optional<std::size_t> writtenAt; // where in `output` the line was written; none: it failed
    std::optional<std::int32_t> earlierExit;
    bool lineRuns; // the new line has a block
    std::optional<std::int32_t> lineExit;
};

const std::vector<Case>& cases()
{
    static const std::vector<Case> all{
        {"the line's own end marker arrives before its reply", "", "true\r\n" + endZero + "$ ", 0, std::nullopt, true,
         0},
        {"an earlier command's end precedes the line", "sleep 1", endSeven + "$ true\r\n", endSeven.size() + 2, 7, true,
         std::nullopt},
        {"ends on both sides of the line", "sleep 1", endSeven + "$ true\r\n" + endZero + "$ ", endSeven.size() + 2, 7,
         true, 0},
        {"a line that never reached the shell", "sleep 1", endSeven + "$ ", std::nullopt, 7, false, std::nullopt},
    };
    return all;
}

const TerminalCommandBlock* blockFor(const TerminalCommandTracker& tracker, const std::string& command)
{
    for (const auto& block : tracker.commandBlocks())
        if (block.command == command)
            return &block;
    return nullptr;
}

} // namespace

TEST(ShellEventQueue, markersApplyInTheOrderTheShellPrintedThemAroundTypedInput)
{
    for (const auto& c : cases()) {
        SCOPED_TRACE(c.name);
        TerminalCommandTracker tracker(Uuid::random(), nullptr, {});
        TerminalShellIntegrationParser parser;
        TerminalShellEventQueue queue;
        const auto apply = [&](const std::vector<TerminalShellEventQueue::Entry>& entries) {
            for (const auto& e : entries)
                tracker.applyShellEvent(e.event, TerminalTranscript{}, e.commandID);
        };
        if (!c.earlierLine.empty())
            tracker.trackTypedInput(c.earlierLine + "\r", true, nullptr);

        queue.holdForInput();
        for (auto& e : parser.acceptLocated(c.output, streamStart))
            queue.push({.event = std::move(e.event), .offset = e.startOffset});
        EXPECT_TRUE(queue.take().empty()) << "held while the line is on its way";

        const auto written = c.writtenAt ? std::optional(streamStart + *c.writtenAt) : std::nullopt;
        apply(queue.release(written));
        if (written)
            tracker.trackTypedInput("true\r", true, nullptr);
        apply(queue.take());
        EXPECT_TRUE(queue.empty());

        if (!c.earlierLine.empty()) {
            const auto* earlier = blockFor(tracker, c.earlierLine);
            ASSERT_TRUE(earlier);
            EXPECT_EQ(earlier->exitCode, c.earlierExit);
        }
        const auto* line = blockFor(tracker, "true");
        ASSERT_EQ(line != nullptr, c.lineRuns);
        if (line) {
            EXPECT_EQ(line->exitCode, c.lineExit);
            EXPECT_EQ(tracker.activeCommandBlockID().has_value(), !c.lineExit.has_value());
        }
    }
}

// A marker whose bytes are still queued for the screen waits, and so does everything after it:
// events leave the queue in stream order once their text is there.
TEST(ShellEventQueue, anEventWaitsUntilItsMarkerIsOnTheScreen)
{
    using Entry = TerminalShellEventQueue::Entry;
    const auto pending = [] { return std::make_shared<std::optional<TerminalTranscript>>(); };
    TerminalShellEventQueue queue;
    auto firstText = pending();
    auto secondText = pending();
    queue.push(Entry{.event = TerminalShellIntegrationEvent::commandStarted("make"), .transcript = firstText});
    queue.push(Entry{.event = TerminalShellIntegrationEvent::commandFinished(2), .transcript = secondText});
    queue.push(Entry{.event = TerminalShellIntegrationEvent::commandFinished(0)}); // needs no text
    EXPECT_FALSE(queue.hasReady());
    EXPECT_TRUE(queue.take().empty());

    *secondText = TerminalTranscript::ofTerminal("$ make\nerror");
    EXPECT_FALSE(queue.hasReady()) << "the first is still on its way";
    *firstText = TerminalTranscript::ofTerminal("$ make");
    ASSERT_TRUE(queue.hasReady());
    const auto taken = queue.take();
    ASSERT_EQ(taken.size(), 3u);
    EXPECT_EQ((*taken[0].transcript)->text, "$ make");
    EXPECT_EQ((*taken[1].transcript)->text, "$ make\nerror");
    EXPECT_TRUE(queue.empty());

    // While input is on its way nothing leaves, ready or not.
    queue.push(Entry{.event = TerminalShellIntegrationEvent::commandFinished(0)});
    queue.holdForInput();
    EXPECT_FALSE(queue.hasReady());
    EXPECT_TRUE(queue.take().empty());
}
