/*
 * Exercises the marks a buffer line keeps for shell prompts, and what the buffer works out from
 * them: start row, group, column and row class. The tests on BufferLine cover how marks move,
 * clamp and vanish when cells shift or are copied. The tests on Buffer begin a prompt group first
 * and then add marks, because the group's row is what later lookups are measured against. Rows are
 * counted from the oldest line in the ring, so a row number goes stale once lines drop off.
 */
#include "Vorlith/buffer/Buffer.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>

using namespace vorlith;
using Kind = SemanticPromptKind;

namespace {

// Leaves the group number out, so comparisons cover only kind and column, in stored order.
std::vector<std::pair<Kind, int64_t>> marksOf(const BufferLine& line)
{
    std::vector<std::pair<Kind, int64_t>> out;
    for (const auto& m : line.semanticMarks())
        out.emplace_back(m.kind, m.column);
    return out;
}

// Each char fills one cell of width 1, so the text has to be ASCII and fit between the column and
// the row's end.
void write(BufferLine& line, int64_t column, const std::string& text)
{
    for (char c : text)
        line.setCell(column++, CharData(Attribute::defaultAttribute(), c, 1));
}

// A filled 20-column buffer with scrollback.
struct Screen {
    // 6 viewport rows plus 10 of scrollback give a ring of 16 lines, so the rows 50 and 99 used
    // below lie outside it.
    Buffer buffer{20, 6, 8, 10};
    Screen() { buffer.fillViewport(); }
    BufferLine& row(int64_t r) { return buffer.ensureLine(r); }
};

} // namespace

TEST(SemanticMarks, addShiftAndClamp)
{
    BufferLine line(20);
    line.addSemanticMark({Kind::initial, 0, 1});
    line.addSemanticMark({Kind::secondary, 10, 1});
    // A row keeps one mark per kind here: of the secondary columns 10 and 3, only 3 is left.
    line.addSemanticMark({Kind::secondary, 3, 1});
    EXPECT_EQ(marksOf(line), (std::vector<std::pair<Kind, int64_t>>{{Kind::initial, 0}, {Kind::secondary, 3}}));

    BufferLine shifted(20);
    shifted.addSemanticMark({Kind::initial, 2, 1});
    shifted.addSemanticMark({Kind::right, 8, 1});
    // The last argument is the highest column allowed: 2 + 3 gives 5, while 8 + 3 = 11 is held at
    // 9.
    shifted.shiftSemanticMarks(0, 3, 9);
    EXPECT_EQ(marksOf(shifted), (std::vector<std::pair<Kind, int64_t>>{{Kind::initial, 5}, {Kind::right, 9}}));
    BufferLine back(20);
    back.addSemanticMark({Kind::initial, 2, 1});
    back.addSemanticMark({Kind::right, 8, 1});
    // Shifting left stops at column 0: 2 - 5 = -3 becomes 0, and 8 - 5 gives 3.
    back.shiftSemanticMarks(0, -5, 9);
    EXPECT_EQ(marksOf(back), (std::vector<std::pair<Kind, int64_t>>{{Kind::initial, 0}, {Kind::right, 3}}));

    const uint64_t before = back.generation();
    back.shiftSemanticMarks(10, 4, 19); // nothing inside the range: no change counted
    EXPECT_EQ(back.generation(), before);

    BufferLine clamp(20);
    clamp.addSemanticMark({Kind::initial, 7, 1});
    // The argument is a width, not a column: width 5 ends at column 4, so the mark at 7 moves
    // there. Width 0 leaves no column to hold a mark, so the mark is removed.
    clamp.clampSemanticMarks(5);
    EXPECT_EQ(clamp.semanticMarks()[0].column, 4);
    clamp.clampSemanticMarks(0);
    EXPECT_TRUE(clamp.semanticMarks().empty());
}

TEST(SemanticMarks, copiedCellsCarryTheirMarksAndThePromptStartFollows)
{
    // Both rows hold an initial mark, so the copy has to settle a conflict. Normally the target
    // keeps its own at 15; when the source row starts the prompt, its mark at 2 replaces that one.
    for (const bool isPromptStart : {false, true}) {
        Screen s;
        BufferLine& a = s.row(1);
        BufferLine& b = s.row(2);
        write(a, 0, "prompt$ ls");
        if (isPromptStart)
            s.buffer.beginSemanticPromptGroup(1);
        s.buffer.addSemanticMark(Kind::initial, 1, 2);
        s.buffer.addSemanticMark(Kind::initial, 2, 15);
        b.copyCells(a, 0, 0, 10);
        EXPECT_EQ(b.text(0, 10), "prompt$ ls");
        EXPECT_TRUE(a.semanticMarks().empty()) << "the source loses the moved mark";
        if (isPromptStart) {
            EXPECT_EQ(marksOf(b), (std::vector<std::pair<Kind, int64_t>>{{Kind::initial, 2}}));
            // The start is tied to a line object, not a row number, and it moves to the line that
            // received the mark.
            EXPECT_EQ(s.buffer.semanticPromptStartLine().get(), &b);
        } else {
            EXPECT_EQ(marksOf(b), (std::vector<std::pair<Kind, int64_t>>{{Kind::initial, 15}}))
                << "a mark of a kind the row already has is dropped";
        }
    }
}

TEST(SemanticMarks, overlappingCopyWithinOneLine)
{
    BufferLine line(10);
    write(line, 0, "abcdefghij");
    line.addSemanticMark({Kind::initial, 1, 1});
    line.addSemanticMark({Kind::right, 5, 1});
    // Copies columns 0 to 4 onto 2 to 6. The initial mark moves from 1 to 3; the right mark at 5
    // lies in the overwritten range and is lost.
    line.copyCells(line, 0, 2, 5);
    EXPECT_EQ(line.text(), "ababcdehij");
    EXPECT_EQ(marksOf(line), (std::vector<std::pair<Kind, int64_t>>{{Kind::initial, 3}}))
        << "marks in both ranges are removed before the moved ones return";
}

TEST(SemanticMarks, fullRowCopyMovesTheHardContinuationGroup)
{
    Screen s;
    s.row(1).setSemanticHardContinuationGroup(9);
    // A count of 20 covers the full width. The group number is moved rather than duplicated, so
    // two rows never claim it after the copy.
    s.row(2).copyCells(s.row(1), 0, 0, 20);
    EXPECT_EQ(s.row(2).semanticHardContinuationGroup(), 9u);
    EXPECT_FALSE(s.row(1).semanticHardContinuationGroup());
}

TEST(LineCopies, copyFromAndSnapshotCopies)
{
    Screen s;
    BufferLine& source = s.row(0);
    write(source, 0, "hello");
    source.setWrapped(true);
    source.addSemanticMark({Kind::initial, 0, 3});
    source.setImages(TerminalImageList{std::make_shared<TerminalImage>()});
    source.setRenderMode(BufferLine::RenderLineMode::doubleWidth);

    BufferLine elsewhere(20); // another arena: cells are re-packed
    elsewhere.copyFrom(source);
    // The last argument cuts trailing blanks; without it the text would be padded to the row's
    // width.
    EXPECT_EQ(elsewhere.text(0, -1, true), "hello");
    EXPECT_TRUE(elsewhere.isWrapped());
    EXPECT_EQ(marksOf(elsewhere), marksOf(source));
    EXPECT_FALSE(elsewhere.hasImages()) << "images and render mode are not copied";
    EXPECT_EQ(elsewhere.renderMode(), BufferLine::RenderLineMode::single);

    auto snapshotArena = s.buffer.cellArena()->snapshotCopy();
    BufferLine row(20, PackedCell{}, false, {}, snapshotArena);
    // Unlike copyFrom, this takes the render mode and leaves the marks out. The row is built on
    // the same arena copy that is passed in.
    row.copyForSnapshot(source, snapshotArena);
    EXPECT_EQ(row.text(0, -1, true), "hello");
    EXPECT_TRUE(row.isWrapped());
    EXPECT_EQ(row.renderMode(), BufferLine::RenderLineMode::doubleWidth);
    EXPECT_TRUE(row.semanticMarks().empty());
    EXPECT_FALSE(row.hasImages());
    const uint64_t generation = row.contentGeneration();
    // Copying the same source again still changes the content generation, so a reader comparing
    // generations sees a refreshed row.
    row.copyForSnapshot(source, snapshotArena);
    EXPECT_NE(row.contentGeneration(), generation);

    // The copy keeps text and images but starts as a separate line: new render identity,
    // generation 0 and no owning buffer.
    const auto copy = BufferLine::copying(source);
    EXPECT_NE(copy->renderIdentity(), source.renderIdentity());
    EXPECT_EQ(copy->text(), source.text());
    EXPECT_TRUE(copy->hasImages());
    EXPECT_EQ(copy->generation(), 0u);
    EXPECT_FALSE(copy->owningBufferRef());
}

TEST(SemanticPromptRows, startRowIsCachedAndFoundAgainAfterScrolling)
{
    Buffer buffer(20, 3, 8, 2); // ring capacity 5
    buffer.fillViewport();
    EXPECT_FALSE(buffer.semanticPromptStartRow());
    EXPECT_FALSE(buffer.semanticPromptStartPosition());
    buffer.beginSemanticPromptGroup(2);
    // Column 99 is clamped to 19, the last of 20 columns, as the position below shows.
    buffer.addSemanticMark(Kind::initial, 2, 99);
    EXPECT_EQ(buffer.semanticPromptStartRow(), 2);
    EXPECT_EQ(buffer.semanticPromptStartPosition(), (Position{19, 2}));
    EXPECT_EQ(buffer.semanticPromptRowScanCount(), 0);

    // Two pushes take the ring from 3 lines to its capacity of 5, so nothing drops and row numbers
    // still hold.
    for (int i = 0; i < 2; ++i)
        buffer.lines().push(buffer.makeLine(20));
    EXPECT_EQ(buffer.lines().count(), 5);
    buffer.lines().push(buffer.makeLine(20)); // full: the oldest line drops, rows shift by one
    EXPECT_EQ(buffer.semanticPromptStartRow(), 1);
    // Cached row 2 no longer holds the start line, so one scan finds it at row 1 and stores that.
    EXPECT_EQ(buffer.semanticPromptRowScanCount(), 1);
    EXPECT_EQ(buffer.semanticPromptStartRowCache(), 1);

    for (int i = 0; i < 5; ++i)
        buffer.lines().push(buffer.makeLine(20));
    EXPECT_FALSE(buffer.semanticPromptStartRow()) << "the start line left the ring";
    EXPECT_FALSE(buffer.semanticPromptStartLine());
}

TEST(SemanticPromptRows, groupsPromptStartsAndClassification)
{
    Screen s;
    // The next number after the maximum would wrap to 0; the group gets 1 instead, so 0 is never
    // handed out here.
    s.buffer.semanticGroupCounter = std::numeric_limits<uint64_t>::max();
    s.buffer.beginSemanticPromptGroup(1);
    EXPECT_EQ(s.buffer.activeSemanticGroupID(), 1u);
    s.buffer.addSemanticMark(Kind::secondary, 1, 0);
    s.buffer.beginSemanticPromptGroup(99); // outside the ring: nothing changes
    EXPECT_EQ(s.buffer.activeSemanticGroupID(), 1u);

    EXPECT_FALSE(s.buffer.isPromptStartRow(1)) << "idle input";
    // The same row counts as a prompt start only in the prompt state, not while idle or after
    // submission.
    s.buffer.semanticInput = SemanticInputState::prompt;
    EXPECT_TRUE(s.buffer.isPromptStartRow(1));
    EXPECT_FALSE(s.buffer.isPromptStartRow(2));
    s.buffer.semanticInput = SemanticInputState::submitted;
    EXPECT_FALSE(s.buffer.isPromptStartRow(1));

    // The second argument is the start row. Without it, a secondary mark yields no group.
    EXPECT_EQ(s.buffer.promptGroup(1, 1), 1u) << "a secondary mark counts only on the start row";
    EXPECT_FALSE(s.buffer.promptGroup(1, std::nullopt));
    EXPECT_EQ(s.buffer.rowSemanticContent(1), SemanticContent::prompt(Kind::initial));
    // Row 2 has no mark of its own; being wrapped, it continues the prompt on row 1.
    s.row(2).setWrapped(true);
    EXPECT_EQ(s.buffer.rowSemanticContent(2), SemanticContent::prompt(Kind::continuation));
    EXPECT_EQ(s.buffer.rowSemanticContent(3), SemanticContent::none());
    // Row 3 is not wrapped, but it carries the active group's number, which also makes it a
    // continuation. Row 4 carries 2, so it does not count.
    s.row(3).setSemanticHardContinuationGroup(1);
    EXPECT_EQ(s.buffer.rowSemanticContent(3), SemanticContent::prompt(Kind::continuation));
    s.row(4).setSemanticHardContinuationGroup(2);
    EXPECT_EQ(s.buffer.rowSemanticContent(4), SemanticContent::none()) << "another group";
    EXPECT_TRUE(s.buffer.rowInActiveGroup(3));
    EXPECT_FALSE(s.buffer.rowInActiveGroup(4));
    EXPECT_EQ(s.buffer.rowSemanticContent(0), SemanticContent::none());

    const auto anchors = s.buffer.semanticAnchors(1);
    ASSERT_EQ(anchors.size(), 1u);
    EXPECT_EQ(anchors[0].position, (Position{0, 1}));
    EXPECT_EQ(anchors[0].kind, Kind::secondary);
    EXPECT_TRUE(s.buffer.semanticAnchors(50).empty());
    s.buffer.addSemanticMark(Kind::continuation, 5, 4);
    EXPECT_EQ(s.buffer.markGroup(5), 1u);
    EXPECT_EQ(s.buffer.rowSemanticContent(5), SemanticContent::prompt(Kind::continuation));
}

TEST(SemanticPromptRows, promptColumnPrefersInitialMarks)
{
    Screen s;
    s.buffer.addSemanticMark(Kind::secondary, 1, 4);
    EXPECT_FALSE(s.buffer.promptColumn(1, std::nullopt));
    EXPECT_EQ(s.buffer.promptColumn(1, 1), 4);
    // The initial mark wins although column 7 lies to the right of the secondary mark at 4.
    s.buffer.addSemanticMark(Kind::initial, 1, 7);
    EXPECT_EQ(s.buffer.promptColumn(1, 1), 7);
    EXPECT_FALSE(s.buffer.promptColumn(2, 2));
    EXPECT_FALSE(s.buffer.promptColumn(-1, std::nullopt));
}

TEST(SemanticPromptRows, clearPromptSemanticsKeepsOutput)
{
    BufferLine line(4);
    // Codes 1 and 5 are cleared as prompt content, while 6 stays until clearSemanticContent
    // removes that too.
    const uint8_t codes[] = {1, 5, 6, 0};
    for (int i = 0; i < 4; ++i)
        line.storage()[i] = PackedCell{}.withSemantic(codes[i]);
    line.clearPromptSemantics();
    EXPECT_EQ(line.packedCell(0).semantic(), 0);
    EXPECT_EQ(line.packedCell(1).semantic(), 0);
    EXPECT_EQ(line.packedCell(2).semantic(), 6);
    EXPECT_EQ(line.usedLength(), 2);
    EXPECT_EQ(line.contentGeneration(), 2u);
    line.clearSemanticContent();
    EXPECT_EQ(line.packedCell(2).semantic(), 0);
    EXPECT_EQ(line.contentGeneration(), 3u);
}
