/*
 * Drives buffer lines through their public calls and checks cells, used length, generation
 * counters and text, then the parts beneath them: the cell storage page, the arena that turns
 * attributes and clusters into ids, the pool of compact storage and the control byte scan. Small
 * helpers write text into a line, and the line is read back either as a string with dots for empty
 * cells or as raw 64-bit words. Raw words compare only between lines of one arena or its snapshot,
 * since the ids inside them belong to that arena. The later tests run the same steps on a compact
 * and a full line and expect no visible difference.
 */
#include "common/tests/LogCapture.h"
#include "Vorlith/buffer/BufferLine.h"
#include "Vorlith/buffer/CellStoragePage.h"
#include "Vorlith/unicode/Unicode.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

using namespace vorlith;
using Color = Attribute::Color;

namespace {

// The two steps by which a line's generation grows. Expected generations are sums of them, so a
// test can tell a change of content from one of decoration.
constexpr uint64_t content = BufferLine::contentStep;
constexpr uint64_t decoration = BufferLine::decorationStep;

Attribute red()
{
    Attribute a;
    a.fg = Color::ansi256(1);
    return a;
}

// Writes ASCII text from a column; '#' writes a wide CJK character and its spacer.
void write(BufferLine& line, int64_t column, const std::string& text, const Attribute& attribute = {})
{
    // Each '#' takes two columns, so "#x" from column 0 fills columns 0 to 2. Nothing here checks
    // the line's end: text that runs past it is redirected by setCell to the last cell.
    for (char c : text) {
        if (c == '#') {
            line.setCell(column++, CharData(attribute, 0x4E2D, 2));
            line.setCell(column++, CharData(attribute, 0, 0));
        } else {
            line.setCell(column++, CharData(attribute, c, 1));
        }
    }
}

// One character per ASCII cell, untrimmed, so a string's index is also the column. The callback
// turns code 0 into a dot, because an empty cell would otherwise give a NUL that is hard to read
// in a failure message.
std::string visible(const BufferLine& line)
{
    return line.text(0, -1, false, false, [](const CharData& d) { return d.code == 0 ? std::string(".") : d.text(); });
}

} // namespace

TEST(BufferLine, newLinesTrackUsedLengthByTheirFill)
{
    BufferLine blank(10);
    EXPECT_EQ(blank.count(), 10);
    EXPECT_EQ(blank.usedLength(), 0);
    EXPECT_EQ(blank.generation(), 0u);
    // The identity belongs to the line object, so two blank lines of equal width still differ.
    EXPECT_NE(blank.renderIdentity(), BufferLine(10).renderIdentity());

    // A blank with a payload counts as used, and so does a protected one below: such a fill makes
    // the whole line used from the start.
    CharData linked(Attribute::defaultAttribute(), 0, 1);
    linked.payload = TinyAtom{4};
    EXPECT_EQ(BufferLine(10, linked).usedLength(), 10);
    CharData guarded(Attribute::defaultAttribute(), 0, 1);
    guarded.isProtected = true;
    EXPECT_EQ(BufferLine(10, guarded).usedLength(), 10);
    // A blank that differs just by its background leaves the line unused. The colour lives in the
    // tail blank cell, which is what the cells past the used length hold.
    CharData paletteBlank(Attribute::defaultAttribute(), 0, 1);
    paletteBlank.attribute.bg = Color::ansi256(4);
    const BufferLine tinted(10, paletteBlank);
    EXPECT_EQ(tinted.usedLength(), 0);
    EXPECT_EQ(tinted.tailBlankCell().kind(), PackedCell::paletteBlank);
}

TEST(BufferLine, cellsAreWrittenAndReadBackWithOutOfRangeAccessRedirected)
{
    BufferLine line(80);
    write(line, 0, "ab", red());
    EXPECT_EQ(line.cell(1).code, 'b');
    EXPECT_EQ(line.cell(1).attribute, red());
    EXPECT_EQ(line.usedLength(), 2);
    // Two cells written, two content steps: each setCell counts once.
    EXPECT_EQ(line.generation(), 2 * content);

    // Capture has to start before the write, as the message is compared in full. Index 200 on 80
    // columns lands in cell 79, which also raises the used length to 80.
    corvane::testing::captureLog();
    line.setCell(200, CharData(Attribute::defaultAttribute(), 'z', 1));
    EXPECT_EQ(corvane::testing::capturedLog(),
              "BufferLine: You passed an index out of range, adjusting to prevent crash, but you should debug\n");
    EXPECT_EQ(line.cell(79).code, 'z');
    EXPECT_EQ(line.cell(500).code, 'z') << "reads past the end read the last cell";
    EXPECT_EQ(line.usedLength(), 80);
    // Reads are not symmetric: past the end gives the last cell, but a negative column gives a
    // blank and not cell 0.
    EXPECT_EQ(line.cell(-3), CharData::blank());

    // Without any cell there is no last one to redirect to, so a read gives a blank and a write is
    // dropped.
    BufferLine empty(0);
    EXPECT_EQ(empty.cell(0), CharData::blank());
    empty.setCell(0, CharData(Attribute::defaultAttribute(), 'q', 1)); // nothing to write into
    EXPECT_EQ(empty.count(), 0);
}

TEST(BufferLine, textTrimsAndSkipsWideSpacers)
{
    BufferLine line(80);
    write(line, 0, "ab");
    EXPECT_EQ(line.text(0, -1, true), "ab");
    // Untrimmed text keeps the 78 empty cells as NUL characters, which is why the expected string
    // needs an explicit length.
    EXPECT_EQ(line.text(), "ab" + std::string(78, '\0'));
    EXPECT_EQ(line.contentLength(), 2);

    BufferLine wide(10);
    write(wide, 0, "#x");
    std::string expected;
    appendUtf8(expected, 0x4E2D);
    // The fourth argument leaves out the spacer; without it a NUL would stand between the wide
    // character and the x.
    EXPECT_EQ(wide.text(0, -1, true, true), expected + "x");
    // Content length is in columns, not characters: 2 for the wide character and 1 for the x.
    EXPECT_EQ(wide.contentLength(), 3);
    BufferLine wideLast(10);
    write(wideLast, 4, "#");
    EXPECT_EQ(wideLast.contentLength(), 6) << "a wide last cell counts two columns";
    EXPECT_EQ(BufferLine(10).text(0, -1, true, true), "");
    EXPECT_FALSE(BufferLine(10).hasAnyContent());

    BufferLine coloured(10);
    CharData blankRed(red(), 0, 1);
    coloured.setCell(3, blankRed);
    EXPECT_TRUE(coloured.hasContent(3));
    EXPECT_FALSE(coloured.hasContent(2));
    EXPECT_EQ(coloured.contentLength(), 0) << "a coloured blank shows something but has no text";
}

TEST(BufferLine, fillsStayInsideTheLine)
{
    BufferLine line(10);
    // A packed cell holds ids of the arena that packed it, so it is packed by this line's own
    // arena before it is written back as raw cells.
    const PackedCell x = *line.arena().pack(CharData(Attribute::defaultAttribute(), 'x', 1));
    // fill takes a start and an exclusive end, here cut from 50 to 10. fillRange below takes a
    // start and a count, so 2 and 3 cover columns 2 to 4.
    line.fill(x, 8, 50);
    EXPECT_EQ(visible(line), "........xx");
    EXPECT_EQ(line.usedLength(), 10);
    line.fillAll(PackedCell{});
    line.fillRange(x, 2, 3);
    EXPECT_EQ(visible(line), "..xxx.....");
    line.fillRange(x, 8, 100); // clamped to the line
    // This range covers columns -5 and -4 and lies wholly left of the line. It writes nothing and
    // is not moved to column 0.
    line.fillRange(x, -5, 2);
    EXPECT_EQ(visible(line), "..xxx...xx");
    line.fill(CharData(Attribute::defaultAttribute(), 'y', 1), 0, 1);
    EXPECT_EQ(visible(line), "y.xxx...xx");
}

TEST(BufferLine, wideCharactersAreBrokenWhenCut)
{
    BufferLine line(10);
    write(line, 5, "#", red());
    const uint64_t before = line.generation();
    // The argument names the boundary before a column. Cutting before 5 falls between columns 4
    // and 5, outside the character at 5 and 6, so even the generation stays the same.
    line.breakWideCharacter(5); // column 4 is not wide
    EXPECT_EQ(line.generation(), before);
    // Cutting before 6 separates the character from its spacer, so both halves are emptied. A half
    // left alone would keep a width state that has no partner.
    line.breakWideCharacter(6);
    EXPECT_EQ(line.packedCell(5).value(), 0u);
    EXPECT_EQ(line.packedCell(5).widthState(), PackedCell::narrow);
    EXPECT_EQ(line.packedCell(6).widthState(), PackedCell::narrow);
    EXPECT_EQ(line.cell(5).attribute, red()) << "emptied halves keep their attribute";
    // Emptying both halves counts as one content step, not two.
    EXPECT_EQ(line.generation(), before + content);
    // Neither boundary has a pair of cells to separate; the calls just have to return.
    line.breakWideCharacter(0);
    line.breakWideCharacter(11);

    BufferLine edges(10);
    write(edges, 0, "#");
    write(edges, 4, "#");
    // Columns 1 to 4 are about to be overwritten, which cuts the character at 0 and 1 and the one
    // at 4 and 5. The halves outside the range, 0 and 5, are emptied.
    edges.clearWideCharacterEdges(1, edges.packedCell(1), 4, edges.packedCell(4), 10);
    EXPECT_EQ(edges.packedCell(0).widthState(), PackedCell::narrow);
    EXPECT_EQ(edges.packedCell(0).value(), 0u);
    EXPECT_TRUE(edges.packedCell(1).isSpacerTail()) << "the cell being overwritten is left to the writer";
    EXPECT_TRUE(edges.packedCell(4).isWide());
    EXPECT_EQ(edges.packedCell(5).widthState(), PackedCell::narrow);
}

TEST(BufferLine, insertAndDeleteCellsWithinTheMargin)
{
    const auto make = [] {
        auto line = std::make_shared<BufferLine>(10);
        write(*line, 0, "0123456789");
        return line;
    };
    auto del = make();
    // Arguments are column, count and the last column inside the margin. Columns 3 and 4 go, 5 to
    // 9 move left by two, and two blanks enter at the margin.
    del->deleteCells(3, 2, 9, PackedCell{});
    EXPECT_EQ(visible(*del), "01256789..");
    auto ins = make();
    // The margin is column 7, so 2, 3 and 4 move to columns 5 to 7, the old 5, 6 and 7 are lost,
    // and 8 and 9 stay where they are.
    ins->insertCells(2, 3, 7, PackedCell{});
    EXPECT_EQ(visible(*ins), "01...23489");
    auto all = make();
    // A count of 20 is more than the six cells from column 4 to the margin, so all six become
    // blank. The delete below behaves alike.
    all->insertCells(4, 20, 9, PackedCell{});
    EXPECT_EQ(visible(*all), "0123......");
    auto delAll = make();
    delAll->deleteCells(6, 50, 9, PackedCell{});
    EXPECT_EQ(visible(*delAll), "012345....");

    // A wide character whose spacer would be pushed past the margin is emptied first.
    BufferLine wide(10);
    write(wide, 0, "abcdef#");
    wide.insertCells(0, 2, 7, PackedCell{});
    // Columns 6 and 7 now hold the shifted e and f; a surviving half of the wide character would
    // show as another width state.
    EXPECT_EQ(wide.packedCell(6).widthState(), PackedCell::narrow);
    EXPECT_EQ(wide.packedCell(7).widthState(), PackedCell::narrow);
    // The used length covers the whole line although the last letter stands in column 7: it bounds
    // the content and need not be exact.
    EXPECT_EQ(wide.usedLength(), 10);

    // Out-of-range margins and counts are kept inside the line.
    auto wild = make();
    // A negative count deletes nothing, even with the margin far past the end.
    wild->deleteCells(3, -4, 40, PackedCell{});
    EXPECT_EQ(visible(*wild), "0123456789");
    // Column -1 does not act as column 0: nothing shifts right, and just the last cell, the 9, is
    // replaced by a blank.
    wild->insertCells(-1, 1, 9, PackedCell{});
    EXPECT_EQ(visible(*wild), "012345678.");
}

TEST(BufferLine, resizeCountsContentOrDecorationChanges)
{
    BufferLine line(80);
    line.resize(100, PackedCell{});
    // Widening adds blank cells and cuts nothing, so it counts as decoration.
    EXPECT_EQ(line.generation(), decoration);
    EXPECT_EQ(line.count(), 100);
    write(line, 60, "x");
    const uint64_t before = line.generation();
    // This cuts off the x at column 60, so it is a content change. The used length drops from 61
    // to the new width of 40, although the cells left are blank.
    line.resize(40, PackedCell{});
    EXPECT_EQ(line.generation(), before + content);
    EXPECT_EQ(line.usedLength(), 40);
    // A mark must stay on a column that exists: 39 is pulled back to 4, the last column of five.
    line.addSemanticMark({SemanticPromptKind::initial, 39, 1});
    line.resize(5, PackedCell{});
    EXPECT_EQ(line.semanticMarks()[0].column, 4);
}

TEST(BufferLine, recycleRewritesOnlyTheUsedPrefix)
{
    BufferLine line(80);
    write(line, 0, "0123456789");
    // A cell past usedLength that differs from the tail is not rewritten by a recycle with the same tail.
    line.storage()[50] = *line.arena().pack(CharData(Attribute::defaultAttribute(), 'z', 1));
    line.setImages(TerminalImageList{std::make_shared<TerminalImage>()});
    line.addSemanticMark({SemanticPromptKind::initial, 0, 1});
    line.setRenderMode(BufferLine::RenderLineMode::doubleWidth);
    const auto identity = line.renderIdentity();
    BidiPresentationState rtl;
    rtl.fallbackDirection = BidiDirection::rightToLeft;
    // True means that just the used prefix, here ten cells, was rewritten. The z put straight into
    // the storage did not raise the used length, so it survives and shows which cells were
    // skipped.
    EXPECT_TRUE(line.recycle(PackedCell{}, true, rtl));
    EXPECT_EQ(line.text(0, 10), std::string(10, '\0'));
    EXPECT_EQ(line.cell(50).code, 'z');
    EXPECT_EQ(line.usedLength(), 0);
    EXPECT_TRUE(line.isWrapped());
    EXPECT_EQ(line.bidiState(), rtl);
    EXPECT_EQ(line.renderMode(), BufferLine::RenderLineMode::single);
    EXPECT_TRUE(line.semanticMarks().empty());
    EXPECT_FALSE(line.hasImages());
    // The identity outlives a recycle, so this counter is what tells the line's old use from its
    // new one.
    EXPECT_EQ(line.recycleGeneration(), 1u);
    EXPECT_EQ(line.renderIdentity(), identity);
    EXPECT_FALSE(line.recycle(PackedCell{1}, false, {})) << "a different fill rewrites every cell";
    EXPECT_EQ(line.packedCell(50), PackedCell{1});
}

TEST(BufferLine, settersCountOnlyRealChanges)
{
    BufferLine line(4);
    // These values equal the defaults, so none of the three calls may move the generation.
    line.setWrapped(false);
    line.setRenderMode(BufferLine::RenderLineMode::single);
    line.setSemanticHardContinuationGroup(std::nullopt);
    EXPECT_EQ(line.generation(), 0u);
    line.setWrapped(true);
    line.setRenderMode(BufferLine::RenderLineMode::doubledTop);
    line.setSemanticHardContinuationGroup(7);
    EXPECT_EQ(line.generation(), content + 2 * decoration);
    // Counts content steps alone; the two decoration steps in the full generation are not seen
    // here.
    EXPECT_EQ(line.contentGeneration(), 1u);
}

TEST(BufferLine, rehomeRepacksIntoAnotherArena)
{
    auto other = CellArena::make();
    (void)other->internAttribute(Attribute::invertedBackground()); // shift the ids
    BufferLine line(6);
    write(line, 0, "a#", red());
    // The letter e with a combining acute accent. Such a cluster sits in the arena under an id, so
    // moving the line has to carry clusters over as well as attributes.
    const uint32_t cluster[] = {'e', 0x301};
    line.setCell(3, CharData::withCharacter(red(), cluster, 1));
    const auto before = line.allCells();
    line.rehome(other);
    EXPECT_EQ(&line.arena(), other.get());
    // Unpacked cells are compared, as the raw words may differ once the ids do.
    EXPECT_EQ(line.allCells(), before);
    EXPECT_NE(line.packedCell(0).attributeId(), 1) << "ids follow the new arena";
}

// Compacting keeps every cell before the run of tail cells, whatever the run's length and
// wherever cells equal to the tail sit before it.
TEST(CellStoragePage, compactKeepsEveryCellBeforeTheTailRun)
{
    const auto arena = CellArena::make();
    const PackedCell tail = PackedCell::make(PackedCell::codePoint, ' ', 3, 0, false, 0, 0);
    // Widths 9 and 201 do not divide by four, so they also test the rounding of the quarter below:
    // 2 and 50 cells, against 10 for a width of 40.
    for (const int64_t count : {9, 40, 201}) {
        for (int64_t used = 0; used <= count; ++used) {
            SCOPED_TRACE(std::to_string(count) + " cells, " + std::to_string(used) + " before the tail");
            CellStoragePage page(count, tail, arena);
            std::vector<uint64_t> expected(static_cast<size_t>(count), tail.rawValue);
            for (int64_t i = 0; i + 1 < used; i += 3)
                expected[static_cast<size_t>(i)] = page[i].rawValue + 1; // tail cells in between
            // The last cell before the tail must differ from it; otherwise the run of tail cells
            // would start earlier than used says.
            if (used > 0)
                expected[static_cast<size_t>(used - 1)] = tail.rawValue + 7;
            for (int64_t i = 0; i < count; ++i)
                page[i] = PackedCell{expected[static_cast<size_t>(i)]};
            page.compact();
            // Compacting happens only when the tail run is at least a quarter of the cells and at
            // least two. With 40 cells, 30 used frees ten and compacts, while 31 used keeps all
            // 40.
            const bool freesEnough = count - used >= count / 4 && count - used >= 2;
            EXPECT_EQ(page.stored(), freesEnough ? used : count);
            for (int64_t i = 0; i < count; ++i)
                ASSERT_EQ(std::as_const(page)[i].rawValue, expected[static_cast<size_t>(i)]) << "cell " << i;
        }
    }
}

TEST(CellStoragePage, copiesOverlapWithinAPageAndRepackAcrossArenas)
{
    auto arena = CellArena::make();
    CellStoragePage page(10, PackedCell{}, arena);
    for (int i = 0; i < 10; ++i)
        page[i] = PackedCell::make(PackedCell::codePoint, uint32_t('0' + i), 0, 0, false, 0, 0);
    // Source and target overlap: five cells from column 0 go to column 2. A plain forward copy
    // would read cells it had already overwritten and give "0101010789".
    page.copyCells(page, 0, 2, 5);
    std::string got;
    for (int i = 0; i < 10; ++i)
        got += char(page[i].value());
    EXPECT_EQ(got, "0101234789");

    auto other = CellArena::make();
    (void)other->internAttribute(Attribute::invertedBackground());
    CellStoragePage source(3, PackedCell{}, arena);
    source[0] = *arena->pack(CharData(red(), 'r', 1));
    CellStoragePage destination(3, PackedCell{}, other);
    destination.copyCells(source, 0, 1, 1);
    // The same attribute has different ids in the two arenas, so equality is checked on unpacked
    // cells and the ids are expected to differ.
    EXPECT_EQ(other->unpack(destination[1]), arena->unpack(source[0]));
    EXPECT_NE(destination[1].attributeId(), source[0].attributeId());

    const CellStoragePage grown = page.resized(12, PackedCell{7});
    EXPECT_EQ(grown.count(), 12);
    EXPECT_EQ(grown[9], page[9]);
    EXPECT_EQ(grown[11], PackedCell{7});
}

TEST(CellArena, snapshotsResolveOldIdsAndRefreshIncrementally)
{
    auto source = CellArena::make();
    const auto redId = source->internAttribute(red());
    const uint32_t cluster[] = {'e', 0x301};
    const auto g = *source->internGrapheme(cluster);
    auto snapshot = source->snapshotCopy();
    EXPECT_TRUE(snapshot->isSnapshotCopy());
    EXPECT_TRUE(snapshot->isSnapshotCovering(*source));
    EXPECT_EQ(snapshot->attribute(static_cast<uint16_t>(redId)), red());
    EXPECT_EQ(*snapshot->grapheme(g), (std::vector<uint32_t>{'e', 0x301}));
    Attribute blue;
    blue.fg = Color::ansi256(4);
    // A snapshot accepts no new entries: attributes give the notInterned value and clusters an
    // empty result.
    EXPECT_EQ(snapshot->internAttribute(blue), CellArena::notInterned);
    EXPECT_FALSE(snapshot->internGrapheme(std::vector<uint32_t>{'x', 0x302}));

    const auto blueId = source->internAttribute(blue);
    // Grows the source well past the snapshot. The first cluster has id 1, so these take 2 to 301,
    // and id 301 is the pair of 'a' and 299.
    for (uint32_t i = 0; i < 300; ++i)
        (void)source->internGrapheme(std::vector<uint32_t>{'a', i});
    EXPECT_FALSE(snapshot->isSnapshotCovering(*source));
    EXPECT_TRUE(snapshot->refreshSnapshot(*source));
    EXPECT_TRUE(snapshot->isSnapshotCovering(*source));
    EXPECT_EQ(snapshot->attribute(static_cast<uint16_t>(blueId)), blue);
    EXPECT_EQ(*snapshot->grapheme(301), (std::vector<uint32_t>{'a', 299}));

    auto stranger = CellArena::make();
    // A snapshot refreshes just from the arena it was copied from. The refused call leaves its 301
    // clusters as they were.
    EXPECT_FALSE(snapshot->refreshSnapshot(*stranger));
    EXPECT_FALSE(stranger->refreshSnapshot(*source)) << "only snapshot copies refresh";
    EXPECT_EQ(snapshot->graphemeCount(), 301u);
}

TEST(FirstControlByte, findsTheFirstByteBelowSpace)
{
    std::string text(40, 'A');
    const auto* bytes = reinterpret_cast<const uint8_t*>(text.data());
    EXPECT_EQ(firstControlByte(bytes, 0, 40), 40);
    // An empty range returns its end, the same answer as a range without a control byte.
    EXPECT_EQ(firstControlByte(bytes, 7, 7), 7);
    // The bytes are changed in place, so the pointer taken above stays valid. Each new control
    // byte stands before the last one, so the answer has to move down from 37 to 20 to 3.
    text[37] = '\x1b';
    EXPECT_EQ(firstControlByte(bytes, 0, 40), 37);
    EXPECT_EQ(firstControlByte(bytes, 0, 37), 37);
    text[20] = '\n';
    EXPECT_EQ(firstControlByte(bytes, 0, 40), 20);
    text[3] = '\0';
    EXPECT_EQ(firstControlByte(bytes, 0, 40), 3);
    std::string high(40, '\x7f');
    // 0xff would be negative as a signed byte and so pass for less than a space; the scan must
    // compare unsigned. 0x7f is no match either, and 0x1f is the highest value that is.
    high[30] = '\xff';
    high[35] = '\x1f';
    EXPECT_EQ(firstControlByte(reinterpret_cast<const uint8_t*>(high.data()), 0, 40), 35);
}

namespace {

// Every cell of a line as raw words: what any reader can see.
std::vector<uint64_t> rawCells(const BufferLine& line)
{
    std::vector<uint64_t> out;
    for (int64_t i = 0; i < line.count(); ++i)
        out.push_back(line.packedCell(i).rawValue);
    return out;
}

// A line with wide characters, colours and a coloured blank end, as scrollback lines have.
BufferLinePtr scrollbackLine(const std::shared_ptr<CellArena>& arena)
{
    // The arena is passed in so that lines built here can be compared word for word.
    auto line = std::make_shared<BufferLine>(24, std::nullopt, false, BidiPresentationState{}, arena);
    write(*line, 0, "ab#c", red());
    Attribute blue;
    blue.bg = Color::ansi256(4);
    // The text ends at column 4, columns 5 and 6 stay default blanks, and 7 to 23 are blue.
    // Compacting can free just the blue run, which leaves the seven stored cells the tests expect.
    line->fill(CharData(blue, 0, 1), 7, 24);
    return line;
}

} // namespace

// A compact line against the same line never compacted: each operation must leave both alike.
TEST(BufferLine, aCompactLineReadsAndChangesLikeTheFullOne)
{
    struct Operation {
        const char* name;
        std::function<void(BufferLine&)> apply;
    };
    const auto arena = CellArena::make();
    const std::vector<Operation> operations = {
        {"nothing", [](BufferLine&) {}},
        {"a cell written in the freed end", [](BufferLine& l) { write(l, 20, "z"); }},
        {"a wide cell written over the kept part", [](BufferLine& l) { write(l, 1, "#"); }},
        {"a fill across the boundary", [](BufferLine& l) { l.fill(CharData(red(), 'f', 1), 5, 12); }},
        {"cells inserted", [](BufferLine& l) { (void)l.insertCells(1, 3, 23, PackedCell{}); }},
        {"cells deleted", [](BufferLine& l) { (void)l.deleteCells(0, 2, 23, PackedCell{}); }},
        {"narrowed", [](BufferLine& l) { l.resize(10, PackedCell{}); }},
        {"widened", [](BufferLine& l) { l.resize(40, PackedCell{}); }},
        {"recycled", [](BufferLine& l) { (void)l.recycle(PackedCell{}, false, {}); }},
        {"recycled with a coloured blank, then written",
         [arena](BufferLine& l) {
             Attribute green;
             green.bg = Color::ansi256(2);
             (void)l.recycle(arena->blankCell(green), true, {});
             write(l, 3, "x#");
         }},
    };
    // Each operation gets two fresh lines, so one case cannot affect the next. The compact state
    // is asserted first, or the comparison would prove nothing.
    for (const Operation& op : operations) {
        SCOPED_TRACE(op.name);
        const BufferLinePtr full = scrollbackLine(arena);
        const BufferLinePtr compact = scrollbackLine(arena);
        compact->compact();
        ASSERT_TRUE(compact->storage().isCompact());
        EXPECT_EQ(compact->storage().stored(), 7);
        op.apply(*full);
        op.apply(*compact);
        EXPECT_EQ(rawCells(*compact), rawCells(*full));
        EXPECT_EQ(visible(*compact), visible(*full));
        EXPECT_EQ(compact->text(0, -1, true, true), full->text(0, -1, true, true));
        EXPECT_EQ(compact->contentLength(), full->contentLength());
        EXPECT_EQ(compact->hasAnyContent(), full->hasAnyContent());
    }
}

// Copies out of a compact line, into a line of the same or another arena and for the render
// thread's snapshot, carry the freed end too.
TEST(BufferLine, copiesOfACompactLineCarryItsWholeLength)
{
    const auto arena = CellArena::make();
    const BufferLinePtr source = scrollbackLine(arena);
    // Taken before compacting, so the copies are checked against the full line and not against
    // what the compact one reads as.
    const std::vector<uint64_t> expected = rawCells(*source);
    source->compact();

    const BufferLinePtr copy = BufferLine::copying(*source);
    EXPECT_EQ(rawCells(*copy), expected);
    EXPECT_TRUE(copy->storage().isCompact());

    BufferLine into(24, std::nullopt, false, {}, arena);
    into.copyFrom(*source);
    EXPECT_EQ(rawCells(into), expected);
    BufferLine part(24, std::nullopt, false, {}, arena);
    // Copies 20 cells from column 4 to column 0. The range starts in the stored cells and runs on
    // into the freed end, so target column 19 must equal source column 23.
    part.copyCells(*source, 4, 0, 20);
    EXPECT_EQ(part.packedCell(19).rawValue, expected[23]);
    EXPECT_EQ(part.packedCell(0).rawValue, expected[4]);

    const auto other = CellArena::make();
    BufferLine elsewhere(24, std::nullopt, false, {}, other);
    // Another arena means other ids, so this copy is compared by its text and by the background
    // resolved through its own arena.
    elsewhere.copyFrom(*source);
    EXPECT_EQ(visible(elsewhere), visible(*source));
    EXPECT_EQ(other->cellAttribute(elsewhere.packedCell(23)).bg, Color::ansi256(4));

    // A snapshot keeps the ids of its source, which is why the raw words can be compared again. It
    // is taken after the line has interned its attributes.
    const auto snapshot = arena->snapshotCopy();
    BufferLine drawn(24, std::nullopt, false, {}, snapshot);
    drawn.copyForSnapshot(*source, snapshot);
    EXPECT_EQ(rawCells(drawn), expected);
}

// A line leaving the screen while the scrollback's oldest line is recycled: the recycled line
// takes the full-length storage and the compact cells land in storage the pool hands back.
TEST(BufferLine, aLineLeavingTheScreenHandsItsStorageToTheRecycledLine)
{
    const auto arena = CellArena::make();
    Attribute green;
    green.bg = Color::ansi256(2);
    struct Case {
        const char* name;
        PackedCell fill;
        bool wasCompact; // a scrollback line that was never compacted keeps its own storage
    };
    const std::vector<Case> cases = {
        {"a blank recycled line", PackedCell{}, true},
        {"a coloured blank recycled line", arena->blankCell(green), true},
        {"a recycled line that was never compacted", PackedCell{}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CompactStoragePool pool;
        const BufferLinePtr leaving = scrollbackLine(arena);
        const std::vector<uint64_t> expected = rawCells(*leaving);
        // Kept just to compare addresses, to see later which line owns this storage.
        const PackedCell* fullStorage = std::as_const(leaving->storage()).cells();
        const BufferLinePtr recycled = scrollbackLine(arena);
        if (c.wasCompact)
            recycled->compact(*recycled, pool);
        (void)recycled->recycle(c.fill, false, {});
        ASSERT_EQ(recycled->storage().isCompact(), c.wasCompact);

        // The recycled line is the one that gives up its compact storage, if it has any, and
        // receives the full-length cells of the leaving line.
        leaving->compact(*recycled, pool);
        EXPECT_TRUE(leaving->storage().isCompact());
        EXPECT_EQ(leaving->storage().stored(), 7);
        EXPECT_EQ(rawCells(*leaving), expected);
        EXPECT_EQ(rawCells(*recycled), std::vector<uint64_t>(24, c.fill.rawValue));

        // A new line with the same fill and the same writes is the reference: the storage taken
        // over must show no trace of the line that left.
        BufferLine fresh(24, c.fill, false, {}, arena);
        write(fresh, 3, "x#", red());
        write(*recycled, 3, "x#", red());
        EXPECT_EQ(rawCells(*recycled), rawCells(fresh));
        // The addresses are equal exactly when the recycled line had been compacted; otherwise it
        // still uses its own cells.
        EXPECT_EQ(std::as_const(recycled->storage()).cells() == fullStorage, c.wasCompact);

        if (!c.wasCompact)
            continue;
        // The next round: the storage the recycled line held comes back for the next line leaving.
        const BufferLinePtr next = scrollbackLine(arena);
        // This is the small storage of the line that left. Recycling that line and compacting the
        // next one against it must pass the same storage on.
        const PackedCell* pooled = std::as_const(leaving->storage()).cells();
        (void)leaving->recycle(PackedCell{}, false, {});
        next->compact(*leaving, pool);
        EXPECT_EQ(std::as_const(next->storage()).cells(), pooled);
        EXPECT_EQ(rawCells(*next), expected);
    }
}

TEST(CompactStoragePool, handsBackStorageOfTheSizeAskedForAndKeepsFewSpares)
{
    CompactStoragePool pool;
    EXPECT_EQ(CompactStoragePool::rounded(0), 0);
    EXPECT_EQ(CompactStoragePool::rounded(1), CompactStoragePool::step);
    EXPECT_EQ(CompactStoragePool::rounded(CompactStoragePool::step + 1), 2 * CompactStoragePool::step);
    EXPECT_EQ(pool.take(0), nullptr);

    auto sixteen = std::make_unique<PackedCell[]>(16);
    // The raw pointer serves as an identity after ownership moves to the pool; it is never read
    // through.
    const PackedCell* given = sixteen.get();
    pool.give(std::move(sixteen), 16);
    pool.give(nullptr, 16);
    pool.give(std::make_unique<PackedCell[]>(5), 5); // below one step: freed
    // The pool holds just the 16-cell storage at this point, and a request for 8 must not be
    // served from it.
    EXPECT_NE(pool.take(8).get(), given);
    // Storage is kept under the largest whole step it covers.
    auto twentyThree = std::make_unique<PackedCell[]>(23);
    const PackedCell* larger = twentyThree.get();
    pool.give(std::move(twentyThree), 23);
    // The storage given last comes back first: the 23 cells, then the 16. After that the pool is
    // empty for this size and still returns usable storage.
    EXPECT_EQ(pool.take(16).get(), larger);
    EXPECT_EQ(pool.take(16).get(), given);
    EXPECT_NE(pool.take(16), nullptr);

    std::vector<const PackedCell*> spares;
    for (size_t i = 0; i < CompactStoragePool::sparesPerSize + 3; ++i) {
        auto cells = std::make_unique<PackedCell[]>(8);
        spares.push_back(cells.get());
        pool.give(std::move(cells), 8);
    }
    // Spares return in reverse order, starting at index sparesPerSize - 1. So the three given
    // beyond the limit were dropped, and no older spare was pushed out for them.
    for (size_t i = 0; i < CompactStoragePool::sparesPerSize; ++i)
        EXPECT_EQ(pool.take(8).get(), spares[CompactStoragePool::sparesPerSize - 1 - i]);
}
