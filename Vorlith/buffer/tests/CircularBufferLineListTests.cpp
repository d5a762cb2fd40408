/*
 * Drives a ring of terminal lines through the live Buffer that owns it, checking which slot each
 * operation reads, writes or drops. Most tests fill the ring with one-letter lines, apply one
 * operation and read the whole ring back as a string. Start index, count and slot count are
 * checked beside the text, because the same letters can sit at different places in the ring. Some
 * tests also follow state that the ring shares with its owner: the cell arena, the back reference
 * and the tally of lines with images.
 */
#include "common/tests/LogCapture.h"
#include "Vorlith/buffer/Buffer.h"
#include "Vorlith/buffer/CircularBufferLineList.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

using namespace vorlith;

namespace {

// Lines named by one letter in column 0, so a ring reads back as "ABC".
BufferLinePtr named(char c, Buffer& owner)
{
    // Four columns match the width that Fixture gives its buffer.
    auto line = owner.makeLine(4);
    line->setCell(0, CharData(Attribute::defaultAttribute(), c, 1));
    return line;
}

std::string letters(CircularBufferLineList& ring)
{
    std::string out;
    for (int64_t i = 0; i < ring.count(); ++i) {
        // peek leaves an empty slot empty, so reading the ring back does not fill it. An empty
        // slot shows as '_', while a blank line shows as the NUL character of its code 0.
        const auto& line = ring.peek(i);
        out += line ? static_cast<char>(line->cell(0).code) : '_';
    }
    return out;
}

struct RecordingTerminal : BufferTerminal {
    std::set<int64_t> rows;
    void updateRange(int64_t row) override { rows.insert(row); }
    void scrollUp(bool) override {}
};

// A live ring of the given capacity holding one named line per letter.
struct Fixture {
    Buffer buffer;
    // With nullopt for the scrollback, the ring holds just as many lines as the screen has rows,
    // so capacity is passed as the row count.
    explicit Fixture(int64_t capacity, const std::string& contents) : buffer(4, capacity, 8, std::nullopt)
    {
        for (char c : contents)
            buffer.lines().push(named(c, buffer));
    }
    CircularBufferLineList& ring() { return buffer.lines(); }
};

} // namespace

TEST(CircularBufferLineList, pushAtCapacityDropsTheOldestLine)
{
    Fixture f(3, "ABC");
    // A weak pointer watches the line without keeping it alive; a shared one would stop it from
    // ever expiring.
    std::weak_ptr<BufferLine> a = f.ring().peek(0);
    f.ring().push(named('D', f.buffer));
    EXPECT_EQ(letters(f.ring()), "BCD");
    EXPECT_TRUE(a.expired()) << "the dropped line is released";
    // Each push onto the full ring overwrites the oldest slot and moves the start on by one,
    // modulo 3: 0, 1, 2 and back to 0.
    EXPECT_EQ(f.ring().startIndex(), 1);
    f.ring().push(named('E', f.buffer));
    EXPECT_EQ(f.ring().startIndex(), 2);
    f.ring().push(named('F', f.buffer));
    EXPECT_EQ(f.ring().startIndex(), 0);
    EXPECT_EQ(letters(f.ring()), "DEF");
}

TEST(CircularBufferLineList, emptySlotsBecomeBlankLinesOfTheOwnerOnFirstRead)
{
    BidiPresentationState rtl;
    rtl.fallbackDirection = BidiDirection::rightToLeft;
    Buffer buffer(7, 3, 8, std::nullopt, nullptr, rtl);
    buffer.lines().setCount(2);
    // peek reports the slot as empty, and line() then creates and stores the blank line, so the
    // order of these two reads matters.
    EXPECT_FALSE(buffer.lines().peek(1));
    const BufferLinePtr line = buffer.lines().line(1);
    ASSERT_TRUE(line);
    EXPECT_EQ(line->count(), 7);
    EXPECT_EQ(line->bidiState(), rtl);
    EXPECT_EQ(line->owningBufferRef(), buffer.selfRef());
    EXPECT_EQ(&line->arena(), buffer.cellArena().get());
    EXPECT_EQ(buffer.lines().line(1), line) << "the same object on the next read";
}

TEST(CircularBufferLineList, liveStoresAdoptTheOwnersArenaAndReference)
{
    Fixture f(3, "");
    auto stranger = std::make_shared<BufferLine>(4); // private arena
    Attribute red;
    red.fg = Attribute::Color::ansi256(1);
    stranger->setCell(0, CharData(red, 'r', 1));
    f.ring().push(stranger);
    EXPECT_EQ(&stranger->arena(), f.buffer.cellArena().get());
    EXPECT_EQ(stranger->owningBufferRef(), f.buffer.selfRef());
    // The attribute has to read back equal after the line has moved to another arena, so adoption
    // must carry attributes over along with the cells.
    EXPECT_EQ(stranger->cell(0).attribute, red);

    // The last argument makes this list private although it is given the same owner, so a pushed
    // line keeps its own arena.
    CircularBufferLineList temporary(3, &f.buffer, false);
    auto other = std::make_shared<BufferLine>(4);
    temporary.push(other);
    EXPECT_NE(&other->arena(), f.buffer.cellArena().get()) << "a private list does not rehome";
}

TEST(CircularBufferLineList, trimStartLeavesTheStartWhereTheNextPushWrites)
{
    Fixture f(4, "ABC");
    // Trimming three lines moves the start from 0 to 3 and leaves the count at 0. The next push
    // writes to slot (3 + 0) % 4 = 3, just where reading begins.
    f.ring().trimStart(3);
    EXPECT_EQ(f.ring().count(), 0);
    EXPECT_EQ(f.ring().startIndex(), 3);
    f.ring().push(named('D', f.buffer));
    EXPECT_EQ(letters(f.ring()), "D");
}

TEST(CircularBufferLineList, recycleOldestReusesTheLineObjectInPlace)
{
    Fixture f(3, "ABC");
    // The raw address is kept to prove later that the same object has moved from the oldest
    // position to the newest.
    BufferLine* oldest = f.ring().peek(0).get();
    oldest->setImages(TerminalImageList{std::make_shared<TerminalImage>()});
    // The image was set directly on the line, so the buffer's tally is rebuilt before the test
    // relies on it.
    f.buffer.recountLinesWithImages();
    ASSERT_EQ(f.buffer.linesWithImagesCount(), 1);
    f.ring().recycleOldest(PackedCell{}, true, {});
    EXPECT_EQ(f.ring().peek(2).get(), oldest);
    // The recycled line is blank, so its code 0 adds a NUL. It is appended as a character because
    // a "BC\0" literal would end at the NUL when converted to a string.
    EXPECT_EQ(letters(f.ring()), std::string("BC") + '\0');
    EXPECT_TRUE(oldest->isWrapped());
    EXPECT_EQ(f.buffer.linesWithImagesCount(), 0);

    // A ring that is not full grows with a new line instead of recycling one it does not have.
    Fixture partial(3, "A");
    partial.ring().recycleOldest(PackedCell{}, false, {});
    EXPECT_EQ(partial.ring().count(), 2);
    EXPECT_EQ(letters(partial.ring()), std::string("A") + '\0');
}

TEST(CircularBufferLineList, spliceDeletesInsertsAndWidensTheRefreshRange)
{
    Fixture f(6, "ABCDEF");
    RecordingTerminal terminal;
    const BufferLinePtr items[] = {named('X', f.buffer), named('Y', f.buffer)};
    // Removing C and inserting X and Y gives ABXYDEF, seven lines for six slots, so A falls off
    // the front. The refresh runs from row 2 to row 6, one past the last index.
    f.ring().splice(2, 1, items, &terminal);
    EXPECT_EQ(letters(f.ring()), "BXYDEF");
    EXPECT_EQ(terminal.rows, (std::set<int64_t>{2, 3, 4, 5, 6}));

    Fixture g(8, "ABCD");
    g.ring().splice(1, 2, {}, nullptr);
    EXPECT_EQ(letters(g.ring()), "AD");
}

TEST(CircularBufferLineList, shiftElementsChecksItsArgumentsAndMovesRuns)
{
    Fixture f(6, "ABCDEF");
    corvane::testing::captureLog();
    // 3 - 3 = 0, and the check refuses a target of exactly 0 as well as a negative one. The ring
    // must stay untouched after a refusal.
    EXPECT_FALSE(f.ring().shiftElements(3, 2, -3));
    EXPECT_EQ(corvane::testing::capturedLog(), "Assertion at start=3 count=2 offset=-3: start+offset <= 0\n");
    EXPECT_EQ(letters(f.ring()), "ABCDEF");
    // Capturing again starts with an empty log, so the text below holds only the next three
    // refusals, in call order.
    corvane::testing::captureLog();
    EXPECT_FALSE(f.ring().shiftElements(1, -1, 1));
    EXPECT_FALSE(f.ring().shiftElements(-1, 1, 1));
    EXPECT_FALSE(f.ring().shiftElements(6, 1, 1));
    EXPECT_EQ(corvane::testing::capturedLog(), "Assertion at start=1 count=-1 offset=1: count < 0\n"
                                               "Assertion at start=-1 count=1 offset=1: start < 0\n"
                                               "Assertion at start=6 count=1 offset=1: start >= self.count\n");

    // C, D and E move from positions 2-4 to 3-5 and overwrite F; the count stays 6.
    EXPECT_TRUE(f.ring().shiftElements(2, 3, 1));
    EXPECT_EQ(letters(f.ring()), "ABCCDE");
    EXPECT_EQ(f.ring().peek(2), f.ring().peek(3)) << "the vacated position still refers to the moved line";

    Fixture g(8, "ABCDEF");
    // E and F move to positions 5 and 6. Position 6 lies past the old end and there is spare
    // capacity, so the count grows to 7.
    EXPECT_TRUE(g.ring().shiftElements(4, 2, 1));
    EXPECT_EQ(letters(g.ring()), "ABCDEEF");

    Fixture h(6, "ABCDEF");
    // Moving C and D up by one overwrites B, and D stays behind at position 3.
    EXPECT_TRUE(h.ring().shiftElements(2, 2, -1));
    EXPECT_EQ(letters(h.ring()), "ACDDEF");

    corvane::testing::captureLog();
    EXPECT_FALSE(CircularBufferLineList::reportScrollAssertion(3, 9, "bad region"));
    EXPECT_EQ(corvane::testing::capturedLog(), "Assertion at top=3 bottom=9: bad region\n");
}

TEST(CircularBufferLineList, resetAndCapacityChangesRebuildTheSlots)
{
    Fixture f(4, "ABCD");
    f.ring().push(named('E', f.buffer)); // start moves to 1
    // The new capacity lays the lines out again from slot 0, oldest first, so the start returns
    // from 1 to 0 and the text keeps its order.
    f.ring().setMaxLength(6);
    EXPECT_EQ(f.ring().startIndex(), 0);
    EXPECT_EQ(f.ring().slotCount(), 6);
    EXPECT_EQ(letters(f.ring()), "BCDE");

    f.ring().peek(0)->setImages(TerminalImageList{std::make_shared<TerminalImage>()});
    f.buffer.recountLinesWithImages();
    ASSERT_EQ(f.buffer.linesWithImagesCount(), 1);
    // The reset must also take the dropped line out of the owner's image tally, as no recount
    // follows.
    f.ring().reset(3);
    EXPECT_EQ(f.ring().count(), 0);
    EXPECT_EQ(f.ring().startIndex(), 0);
    EXPECT_EQ(f.ring().slotCount(), 3);
    EXPECT_EQ(f.buffer.linesWithImagesCount(), 0);
    // The count is 0 here, so these reads look at the bare slots behind it.
    for (int64_t i = 0; i < 3; ++i)
        EXPECT_FALSE(f.ring().peek(i));
}
