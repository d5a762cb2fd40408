/*
 * Feeds hand-built marker streams to the parser and compares events and offsets with values worked
 * out by hand or by a second parser. One helper wraps a payload in prefix and terminator, another
 * passes chunks on at offsets that follow from their sizes. The value tables at the end call the
 * static payload decoder and need no stream. A parser keeps held bytes and its next offset between
 * calls, so the order of calls within a test matters.
 */
#include "runtime-core/shell/TerminalShellIntegrationParser.h"

#include <gtest/gtest.h>

#include <limits>
#include <random>

using namespace corvane;

namespace {

using Event = TerminalShellIntegrationEvent;

// The prefix is 14 bytes, and the expected offsets rest on that: marker("end=3") is 14 + 5 + 1 =
// 20 bytes with BEL and 21 with ST (ESC and a backslash).
std::string marker(std::string_view payload, std::string_view terminator = "\x07")
{
    return std::string("\x1b]777;Corvane;") + std::string(payload) + std::string(terminator);
}

// Each chunk's offset is the start plus the sizes of those before it, so the parser sees one
// unbroken stream; any other step would count as a gap and drop a held marker.
std::vector<TerminalLocatedShellEvent> feed(TerminalShellIntegrationParser& parser,
                                            const std::vector<std::string>& chunks, std::uint64_t start = 0)
{
    std::vector<TerminalLocatedShellEvent> all;
    std::uint64_t offset = start;
    for (const auto& chunk : chunks) {
        for (auto& e : parser.acceptLocated(chunk, offset))
            all.push_back(std::move(e));
        offset += chunk.size();
    }
    return all;
}

std::optional<Event> decode(std::string_view payload) { return TerminalShellIntegrationParser::event(payload); }

} // namespace

TEST(TerminalShellIntegrationParser, markerCutAtAnyByteYieldsOneEventWithTheSameOffsets)
{
    for (std::string_view terminator : {"\x07", "\x1b\\"}) {
        // The prompt takes 8 bytes, so the marker runs from 1008 to 1033 with BEL and to 1034 with
        // ST; the end offset is one past the terminator.
        const std::string stream = "prompt$ " + marker("start=6c73", terminator) + "file1\r\n";
        const std::uint64_t base = 1000;
        const TerminalLocatedShellEvent expected{Event::commandStarted("ls"), base + 8,
                                                 base + 8 + 14 + 10 + terminator.size()};
        // Both pieces hold at least one byte, and the cuts include those inside the prefix, inside
        // the hex and between the two bytes of ST.
        for (std::size_t cut = 1; cut < stream.size(); ++cut) {
            TerminalShellIntegrationParser parser;
            const auto first = parser.acceptLocated(std::string_view(stream).substr(0, cut), base);
            const auto second = parser.acceptLocated(std::string_view(stream).substr(cut), base + cut);
            const bool completedInFirst = cut >= 8 + 14 + 10 + terminator.size();
            // These must stop the test on failure, since the comparison below indexes the list
            // that should hold the event.
            ASSERT_EQ(first.size(), completedInFirst ? 1u : 0u) << "cut " << cut;
            ASSERT_EQ(second.size(), completedInFirst ? 0u : 1u) << "cut " << cut;
            EXPECT_EQ(completedInFirst ? first[0] : second[0], expected) << "cut " << cut;
        }
    }
}

TEST(TerminalShellIntegrationParser, randomChunkingMatchesWholeFeed)
{
    std::mt19937 random(7);
    std::string stream;
    for (int i = 0; i < 200; ++i) {
        stream += std::string(random() % 40, 'x');
        // The start payload is hex for "echo " plus one byte from 0x10 to 0x89; from 0x80 on that
        // byte is not valid UTF-8 by itself, so those markers give no event.
        switch (random() % 5) {
        case 0: stream += marker("start=6563686f20" + std::to_string(10 + i % 80)); break;
        case 1: stream += marker("end=" + std::to_string(i), "\x1b\\"); break;
        case 2: stream += "\x1b[1m\x1b]0;title\x07"; break;
        case 3: stream += marker("context=2f746d70,,501,,"); break;
        default: stream += "\x1b]777;Corvane;bogus\x07"; break;
        }
    }
    TerminalShellIntegrationParser whole;
    const auto expected = whole.acceptLocated(stream, 42);
    // Keeps the comparison from passing on two nearly empty lists: three of the five cases append
    // a marker of a known kind, about 120 in 200 steps.
    ASSERT_GT(expected.size(), 100u);
    for (int round = 0; round < 20; ++round) {
        std::vector<std::string> chunks;
        for (std::size_t at = 0; at < stream.size();) {
            // At least 1, so the loop moves on. The last step may pass the end; substr shortens
            // that chunk and feed counts its real size.
            const std::size_t length = 1 + random() % 64;
            chunks.push_back(stream.substr(at, length));
            at += length;
        }
        TerminalShellIntegrationParser parser;
        EXPECT_EQ(feed(parser, chunks, 42), expected) << "round " << round;
    }
}

TEST(TerminalShellIntegrationParser, markersInOneChunkComeInStreamOrderAndTheEarlierTerminatorWins)
{
    TerminalShellIntegrationParser parser;
    const std::string a = marker("start=6c73");
    const std::string b = marker("end=0", "\x1b\\");
    // The first marker is 25 bytes and fills 3 to 28; after "mid" the second starts at 31 and,
    // being 21 bytes long, ends at 52.
    const auto events = parser.acceptLocated("pre" + a + "mid" + b + "post", 0);
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[0], (TerminalLocatedShellEvent{Event::commandStarted("ls"), 3, 3 + a.size()}));
    const std::uint64_t bAt = 3 + a.size() + 3;
    EXPECT_EQ(events[1], (TerminalLocatedShellEvent{Event::commandFinished(0), bAt, bAt + b.size()}));

    // ST before BEL ends the marker at ST, and BEL before ST at BEL.
    EXPECT_EQ(parser.accept(marker("end=1\x1b\\junk")), std::vector<Event>{Event::commandFinished(1)});
    EXPECT_EQ(parser.accept(marker("end=2\x07junk", "\x1b\\")), std::vector<Event>{Event::commandFinished(2)});
    // Plain text, other OSC 777 tags and other OSCs yield nothing.
    EXPECT_TRUE(parser.accept("\x1b]777;notify;a;b\x07\x1b]7;file:///tmp\x07 plain").empty());
}

TEST(TerminalShellIntegrationParser, aGapInOffsetsDropsTheUnfinishedMarker)
{
    TerminalShellIntegrationParser parser;
    // The 14 prefix and 8 payload bytes are held, so the stream would go on at offset 22, where
    // "73" and BEL would complete the command "ls".
    EXPECT_TRUE(parser.acceptLocated("\x1b]777;Corvane;start=6c", 0).empty());
    EXPECT_GT(parser.retainedByteCount(), 0u);
    // Not at offset 22: the held bytes are lost; the complete marker counts from 500.
    const auto events = parser.acceptLocated("73\x07" + marker("end=3"), 500);
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0], (TerminalLocatedShellEvent{Event::commandFinished(3), 503, 503 + 20}));

    // Bytes already fed, fed again from an earlier offset, are read afresh.
    TerminalShellIntegrationParser repeat;
    const std::string chunk = "ab" + marker("end=4");
    // After this call the next offset is 32, so the same chunk at 10 is a step back, not a
    // continuation.
    EXPECT_EQ(repeat.acceptLocated(chunk, 10).size(), 1u);
    const auto again = repeat.acceptLocated(chunk, 10);
    ASSERT_EQ(again.size(), 1u);
    EXPECT_EQ(again[0].startOffset, 12u);

    // An end that would pass 64 bits resets the parser and reads nothing.
    TerminalShellIntegrationParser high;
    // 18 bytes are held when the impossible chunk comes: its 20 bytes, from 3 below the maximum,
    // would wrap round to 16. The held start must go too, or a later chunk could finish it.
    EXPECT_TRUE(high.acceptLocated("\x1b]777;Corvane;end=", 100).empty());
    EXPECT_TRUE(high.acceptLocated(marker("end=5"), std::numeric_limits<std::uint64_t>::max() - 3).empty());
    EXPECT_EQ(high.retainedByteCount(), 0u);
    EXPECT_TRUE(high.acceptLocated("", 7).empty());
    EXPECT_EQ(high.accept(marker("end=6")), std::vector<Event>{Event::commandFinished(6)});
}

TEST(TerminalShellIntegrationParser, acceptCountsOffsetsFromTheFirstChunk)
{
    // The first cut falls after 9 of the 14 prefix bytes, so a piece of the prefix itself has to
    // be held across calls.
    const std::vector<std::string> chunks = {"hello " + marker("start=6c73").substr(0, 9),
                                             marker("start=6c73").substr(9) + "x" + marker("end=1"),
                                             marker("shell=/bin/zsh")};
    TerminalShellIntegrationParser located;
    const auto expected = feed(located, chunks);
    TerminalShellIntegrationParser plain;
    std::vector<Event> events;
    for (const auto& c : chunks)
        for (auto& e : plain.accept(c))
            events.push_back(e);
    ASSERT_EQ(expected.size(), 3u);
    ASSERT_EQ(events.size(), 3u);
    for (std::size_t i = 0; i < events.size(); ++i)
        EXPECT_EQ(events[i], expected[i].event);
}

TEST(TerminalShellIntegrationParser, payloadBoundAndHeldBytesAreLimited)
{
    const std::size_t limit = TerminalShellIntegrationParser::maximumRetainedBytes;
    const std::string spaces(limit - 5, ' '); // "end=7" plus spaces: exactly the limit
    TerminalShellIntegrationParser parser;
    EXPECT_EQ(parser.accept(marker("end=7" + spaces)), std::vector<Event>{Event::commandFinished(7)});
    // One byte longer is ignored, and the scan goes on after its terminator.
    EXPECT_EQ(parser.accept(marker("end=7 " + spaces) + marker("end=8")),
              std::vector<Event>{Event::commandFinished(8)});

    TerminalShellIntegrationParser held;
    EXPECT_TRUE(held.accept("\x1b]777;Corvane;start=").empty());
    // The 20 held bytes plus these 40000 pass the bound without a terminator, so the marker is
    // given up and the held bytes are cut to the limit.
    EXPECT_TRUE(held.accept(std::string(40000, 'a')).empty());
    EXPECT_EQ(held.retainedByteCount(), limit);
    // The given-up bytes hold no prefix, so the next chunk lets them go.
    EXPECT_TRUE(held.accept(std::string(1000, 'b')).empty());
    // An unfinished prefix is at most 13 bytes long, so 14 or more would be plain output held for
    // no reason.
    EXPECT_LT(held.retainedByteCount(), 14u);
    EXPECT_EQ(held.accept("z" + marker("end=9")), std::vector<Event>{Event::commandFinished(9)});
    EXPECT_EQ(held.retainedByteCount(), 0u);

    // Plain output holds at most a possible prefix start.
    TerminalShellIntegrationParser plain;
    EXPECT_TRUE(plain.accept(std::string(10000, 'q')).empty());
    EXPECT_EQ(plain.retainedByteCount(), 0u);
    EXPECT_TRUE(plain.accept("text\x1b]77").empty());
    EXPECT_EQ(plain.retainedByteCount(), 4u);
}

TEST(TerminalShellIntegrationParser, malformedMarkersAreSkipped)
{
    TerminalShellIntegrationParser parser;
    // The unterminated start runs to the end marker's terminator and is not hex.
    EXPECT_TRUE(parser.accept("\x1b]777;Corvane;start=6c73" + marker("end=0")).empty());
    // Invalid UTF-8 in the payload.
    EXPECT_TRUE(parser.accept(marker("shell=\xff\xfe")).empty());
    // A following good marker is still read.
    EXPECT_EQ(parser.accept(marker("end=0")), std::vector<Event>{Event::commandFinished(0)});
}

TEST(TerminalShellIntegrationParser, endValues)
{
    // The number is decimal with an optional sign and must fit 32 signed bits: 2147483648 gives no
    // event instead of a wrapped value. The key is matched by case, so "End" is unknown.
    const std::pair<const char*, std::optional<std::int32_t>> table[] = {
        {"end=0", 0},
        {"end=+0", 0},
        {"end=-1", -1},
        {"end=255", 255},
        {"end= 127 ", 127},
        {"end=\t42\n", 42},
        {"end=2147483647", 2147483647},
        {"end=-2147483648", std::numeric_limits<std::int32_t>::min()},
        {"end=2147483648", {}},
        {"end=-2147483649", {}},
        {"end=", {}},
        {"end=-", {}},
        {"end=+", {}},
        {"end=1.0", {}},
        {"end=1 2", {}},
        {"end=0x1", {}},
        {"End=1", {}},
        {"end=99999999999999999999", {}},
    };
    for (const auto& [payload, status] : table) {
        const auto e = decode(payload);
        if (status)
            EXPECT_EQ(e, Event::commandFinished(*status)) << payload;
        else
            EXPECT_FALSE(e) << payload;
    }
}

TEST(TerminalShellIntegrationParser, startAndShellValues)
{
    // A command is hex, and its decoded text is trimmed too: 206c73200a has a blank before "ls"
    // and a blank and line feed after it. A lone 20 gives an event with an empty command, while no
    // hex at all gives none. A shell value is plain text, so one that looks like hex stays as
    // written.
    const std::pair<const char*, std::optional<Event>> table[] = {
        {"start=6c73", Event::commandStarted("ls")},
        {"start=6C73", Event::commandStarted("ls")},
        {"start= 6c73 ", Event::commandStarted("ls")},
        {"start=206c73200a", Event::commandStarted("ls")},
        {"start=20", Event::commandStarted("")},
        {"start=e282ac", Event::commandStarted("\xe2\x82\xac")},
        {"start=6c7", std::nullopt},
        {"start=6g73", std::nullopt},
        {"start=", std::nullopt},
        {"start=ff", std::nullopt}, // not UTF-8
        {"shell=/bin/zsh", Event::shellDetected("/bin/zsh")},
        {"shell= /bin/fish\n", Event::shellDetected("/bin/fish")},
        {"shell=2f62696e2f7a7368", Event::shellDetected("2f62696e2f7a7368")},
        {"shell=   ", std::nullopt},
        {"shell=", std::nullopt},
        {"unknown=1", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& [payload, expected] : table)
        EXPECT_EQ(decode(payload), expected) << payload;
}

TEST(TerminalShellIntegrationParser, contextValues)
{
    // Of the five comma-separated fields the third is a decimal user id and the others are hex;
    // 2f746d70 is "/tmp". An empty field leaves its member unset.
    TerminalShellReportedContext tmp501;
    tmp501.workingDirectory = "/tmp";
    tmp501.uid = 501;
    EXPECT_EQ(decode("context=2f746d70,,501,,"), Event::executionContext(tmp501));

    TerminalShellReportedContext full{"/home/u", "u", -7, "h", "/bin/bash"};
    EXPECT_EQ(decode("context=2f686f6d652f75,75,-7,68,2f62696e2f62617368"), Event::executionContext(full));

    // A user id with a blank before it is absent; the others are still read.
    TerminalShellReportedContext noUid = tmp501;
    noUid.uid.reset();
    EXPECT_EQ(decode("context=2f746d70,, 501,,"), Event::executionContext(noUid));
    // Undecodable fields are absent.
    EXPECT_EQ(decode("context=2f746d70,zz,x,6,"), Event::executionContext(noUid));

    // Refused whole: five empty fields, four fields, six fields, a single empty one, and five of
    // which none decodes.
    for (const char* bad :
         {"context=,,,,", "context=2f,2f,1,2f", "context=2f,2f,1,2f,2f,2f", "context=", "context=zz,,,,"})
        EXPECT_FALSE(decode(bad)) << bad;

    EXPECT_TRUE(TerminalShellReportedContext{}.isEmpty());
    // A text that is present but empty differs from an absent one, so this context counts as
    // filled.
    TerminalShellReportedContext emptyText;
    emptyText.user = "";
    EXPECT_FALSE(emptyText.isEmpty());
}
