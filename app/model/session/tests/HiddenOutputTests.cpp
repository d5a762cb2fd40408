/*
 * Checks that hidden byte ranges are left out of a terminal's output, however the stream is cut
 * into batches. Spans count in stream offsets and belong to one generation. An open tail can grow
 * while output is read, and keptPieces records that in the spans it is given, so batches must be
 * passed in stream order with the same vector. The last test covers storing spans and limiting
 * their number.
 */
#include "app/model/session/TerminalHiddenOutput.h"

#include <gtest/gtest.h>

#include <string>

using namespace corvane;

namespace {

// One id for the whole file; a fresh random one stands for another generation.
const Uuid generation = Uuid::random();

// The kept text of `bytes` (at stream offset `start`) under `spans`.
std::string kept(std::string_view bytes, std::uint64_t start, std::vector<TerminalHiddenOutputSpan>& spans)
{
    // keptPieces needs somewhere to report a change; the tests look at the spans themselves
    // instead.
    bool changed = false;
    std::string out;
    // The pieces are offsets within the batch, not the stream, so they index bytes directly.
    for (const auto& [from, to] : TerminalHiddenOutput::keptPieces(bytes, start, generation, spans, changed))
        out += bytes.substr(from, to - from);
    return out;
}

} // namespace

TEST(HiddenOutput, spansAreLeftOutWhereverTheBatchBeginsAndEnds)
{
    // Span ends are exclusive: with the batch at 100, {107, 113} covers its bytes 7 to 12, the
    // word TUNNEL.
    struct Case {
        std::uint64_t start;
        std::string bytes;
        std::vector<std::pair<std::uint64_t, std::uint64_t>> spans;
        std::string kept;
    };
    const std::vector<Case> cases{
        {0, "before|TUNNEL|after", {{7, 13}}, "before||after"},
        {100, "before|TUNNEL|after", {{107, 113}}, "before||after"},
        {0, "NNEL|after", {{0, 4}}, "|after"},               // began in an earlier batch
        {10, "bef|TUN", {{14, 40}}, "bef|"},                 // goes on in a later one
        {0, "a|X|b|Y|c", {{6, 7}, {2, 3}}, "a||b||c"},       // two, listed out of order
        {50, "untouched", {{0, 50}, {59, 70}}, "untouched"}, // ends at the batch, starts after it
        {0, "all hidden", {{0, 10}}, ""},
    };
    for (const auto& c : cases) {
        std::vector<TerminalHiddenOutputSpan> spans;
        for (const auto& [from, to] : c.spans)
            spans.push_back({.generation = generation, .start = from, .end = to});
        EXPECT_EQ(kept(c.bytes, c.start, spans), c.kept) << c.bytes;
    }
    // The offsets overlap the text's first five bytes, so only the differing generation can keep
    // them.
    std::vector<TerminalHiddenOutputSpan> other{{.generation = Uuid::random(), .start = 0, .end = 5}};
    EXPECT_EQ(kept("of another generation", 0, other), "of another generation");
}

TEST(HiddenOutput, anOpenTailTakesTheHelpersLastFrameLinesAndNothingAfterThem)
{
    // The blank line between the two frames belongs to what must be hidden.
    const std::string frames = R"({"v":1,"token":"t","type":"stopped"})"
                               "\n\n"
                               R"({"v":1,"token":"t","type":"shell_ready","data":"0"})"
                               "\n";
    const std::string prompt = "user@host:~$ ";
    {
        // The span itself covers only "before"; the frames go because the tail is open. The prompt
        // cannot be a frame line, so it closes the tail, and the end moves from 6 to 6 plus the
        // frames' length.
        std::vector<TerminalHiddenOutputSpan> spans{{.generation = generation, .start = 0, .end = 6, .openTail = true}};
        EXPECT_EQ(kept("before" + frames + prompt, 0, spans), prompt);
        EXPECT_FALSE(spans[0].openTail);
        EXPECT_EQ(spans[0].end, 6 + frames.size());
        // Settled: the same bytes again give the same screen.
        EXPECT_EQ(kept("before" + frames + prompt, 0, spans), prompt);
    }
    {
        // The tunnel's last bytes ended inside a frame line; its rest is the tail's too.
        std::vector<TerminalHiddenOutputSpan> spans{
            {.generation = generation, .start = 0, .end = 6, .openTail = true, .tailInLine = true}};
        // The rest of the line does not begin like a frame, so only tailInLine tells that it must
        // go, up to and including its newline.
        EXPECT_EQ(kept(R"(before"data":"QUJD"})"
                       "\n" + prompt,
                       0, spans),
                  prompt);
    }
    {
        // The lines come in two batches, one cut inside the frame prefix: the tail goes on.
        std::vector<TerminalHiddenOutputSpan> spans{{.generation = generation, .start = 0, .end = 0, .openTail = true}};
        const std::string all = frames + prompt;
        // The cuts fall after {"v, further along the first line, and after the prompt's first
        // byte, where the tail must already have settled.
        for (const std::size_t cut : {std::size_t{3}, std::size_t{20}, frames.size() + 1}) {
            // A fresh copy for each cut, since reading changes the spans.
            auto copy = spans;
            const auto head = kept(all.substr(0, cut), 0, copy);
            // The first batch is read in its own statement above because this call depends on the
            // state it leaves in copy.
            EXPECT_EQ(head + kept(all.substr(cut), cut, copy), prompt) << cut;
            EXPECT_FALSE(copy[0].openTail) << cut;
        }
    }
    {
        // No frame line follows: nothing more is left out.
        std::vector<TerminalHiddenOutputSpan> spans{{.generation = generation, .start = 0, .end = 3, .openTail = true}};
        // The line end after "abc" still goes, but the frame-like text stays because "$ " stands
        // before it on its line.
        EXPECT_EQ(kept("abc\r\n$ {\"v\":1}\n", 0, spans), "$ {\"v\":1}\n");
    }
}

TEST(HiddenOutput, spansReadBackAndBadOnesAreRefused)
{
    const TerminalHiddenOutputSpan span{.generation = generation, .start = 4, .end = 9, .openTail = true};
    EXPECT_EQ(TerminalHiddenOutputSpan::fromJson(span.toJson()), span);
    // In turn: a malformed generation, a missing one, an end before the start, and a negative
    // start.
    for (const auto* text : {R"({"generation":"x","start":0,"end":1})", R"({"start":0,"end":1})",
                             R"({"generation":"00000000-0000-0000-0000-000000000001","start":5,"end":1})",
                             R"({"generation":"00000000-0000-0000-0000-000000000001","start":-1,"end":1})"})
        EXPECT_THROW((void)TerminalHiddenOutputSpan::fromJson(Json::parse(text)), JsonDecodeError) << text;

    std::vector<TerminalHiddenOutputSpan> spans{{.generation = Uuid::random(), .start = 0, .end = 1}};
    for (std::uint64_t i = 0; i < TerminalHiddenOutput::maximumSpans + 3; ++i)
        TerminalHiddenOutput::remember(spans, {.generation = generation, .start = i * 10, .end = i * 10 + 5});
    // Stops the test on a wrong size before front and back are read.
    ASSERT_EQ(spans.size(), TerminalHiddenOutput::maximumSpans);
    // Of the maximumSpans + 3 spans added, the newest maximumSpans stay, so those for i = 0, 1 and
    // 2 are gone along with the foreign one, and the first left starts at 3 * 10.
    EXPECT_EQ(spans.front().start, 30u);
    EXPECT_EQ(spans.back().generation, generation);
}
