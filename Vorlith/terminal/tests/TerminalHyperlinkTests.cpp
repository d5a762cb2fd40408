/*
 * Follows a hyperlink from its OSC 8 sequence to the code stored in the printed cells, and on to
 * the release of that code. An opened link stays pending until the first print, which looks in the
 * terminal's own cache and otherwise registers an atom in a table shared by the whole process. A
 * code of 0 in a cell means no link. The later tests cover a full table, the share one terminal
 * may hold and the collection that frees unused codes. Since the table is shared, a test that
 * fills it has to empty it again.
 */
#include "Vorlith/terminal/tests/TerminalTestSupport.h"

#include <gtest/gtest.h>

namespace vorlith {
namespace {

using testing::feed;
using testing::smallOptions;

// The row counts from the top of the live screen, so yBase is added to reach the line in the
// buffer.
uint16_t payloadAt(Terminal& t, int64_t col, int64_t row)
{
    return t.buffer().ensureLine(t.buffer().yBase() + row).packedCell(col).payload();
}

// The payload holds everything after "8;", including the semicolon between parameters and URI, so
// a payload of ";" alone closes the link.
std::string linkOpen(std::string_view payload) { return "\x1b]8;" + std::string(payload) + "\x1b\\"; }

// Registers filler values until the process-wide table is full; releases them when done.
struct FullAtomTable {
    std::vector<uint16_t> codes;
    FullAtomTable()
    {
        // Relies on equal values not being shared: each "filler" takes a fresh code, otherwise the
        // table would never fill and the loop would not end.
        while (const auto atom = TinyAtom::registerValue(std::string("filler")))
            codes.push_back(atom->code);
    }
    void release()
    {
        TinyAtom::table().withLock([&](TinyAtom::State& s) { TinyAtom::release(s, codes); });
        // Without this the destructor would release the same codes a second time after an explicit
        // release, when they may already belong to other links.
        codes.clear();
    }
    ~FullAtomTable() { release(); }
};

TEST(TerminalHyperlinks, printedCellsCarryTheOpenLinksAtomUntilItCloses)
{
    Terminal t({}, smallOptions(20, 3));
    // The three bytes \xE6\x97\xA5 are one wide character that fills columns 2 and 3, so "c" lands
    // in column 4.
    feed(t, linkOpen("id=7;https://example.com/a") + "ab\xE6\x97\xA5" + linkOpen(";") + "c");
    const uint16_t code = payloadAt(t, 0, 0);
    ASSERT_NE(code, 0);
    EXPECT_EQ(payloadAt(t, 1, 0), code);
    EXPECT_EQ(payloadAt(t, 2, 0), code); // the wide character
    EXPECT_EQ(payloadAt(t, 4, 0), 0);    // after OSC 8 ; ;
    EXPECT_EQ(Terminal::cellPayloadString(t.buffer().ensureLine(0).packedCell(0)), "id=7;https://example.com/a");
    EXPECT_FALSE(t.activeHyperlink);
    EXPECT_EQ(t.payloads->count, 1);

    // The same link again is found in the cache: no new atom.
    feed(t, linkOpen("id=7;https://example.com/a") + "d");
    EXPECT_EQ(payloadAt(t, 5, 0), code);
    EXPECT_EQ(t.payloads->count, 1);
}

TEST(TerminalHyperlinks, openLinkStaysPendingUntilTheFirstPrint)
{
    Terminal t({}, smallOptions(20, 3));
    feed(t, linkOpen("id=1;"));
    ASSERT_TRUE(t.activeHyperlink);
    EXPECT_EQ(t.activeHyperlink->kind, ActiveHyperlink::Kind::pending);
    EXPECT_EQ(t.activeHyperlink->pendingPayload, "id=1;"); // empty URI kept for the lookup to judge
    EXPECT_EQ(t.payloads->count, 0);
    feed(t, "x");
    EXPECT_EQ(t.activeHyperlink->kind, ActiveHyperlink::Kind::resolved);

    feed(t, linkOpen("\xFF\xFE;bad"));
    EXPECT_EQ(t.activeHyperlink->pendingPayload, ""); // not UTF-8
}

TEST(TerminalHyperlinks, disabledHyperlinksCloseAndNeverOpen)
{
    TerminalOptions options = smallOptions(20, 3);
    options.enableOsc8Hyperlinks = false;
    Terminal t({}, options);
    // Planted by hand, since no sequence can open a link while the option is off. It shows that
    // the sequence still closes an open link.
    t.activeHyperlink = ActiveHyperlink{ActiveHyperlink::Kind::pending, "id=1;x", 0};
    feed(t, linkOpen(";https://example.com") + "ab");
    EXPECT_FALSE(t.activeHyperlink);
    EXPECT_EQ(payloadAt(t, 0, 0), 0);
}

TEST(TerminalHyperlinks, linksSharingACacheSlotEachKeepTheirOwnAtom)
{
    // Two texts with one slot.
    std::string first = ";https://a/0";
    std::string second;
    for (int i = 1; second.empty(); ++i) {
        const std::string candidate = ";https://a/" + std::to_string(i);
        if (Terminal::hyperlinkBucket(candidate) == Terminal::hyperlinkBucket(first))
            second = candidate;
    }
    Terminal t({}, smallOptions(20, 3));
    // The second link takes over the shared slot, so opening the first one again misses the cache
    // and registers it anew. Its code c may therefore differ from a, and only the texts are
    // compared.
    feed(t, linkOpen(first) + "a" + linkOpen(second) + "b" + linkOpen(first) + "c");
    const uint16_t a = payloadAt(t, 0, 0);
    const uint16_t b = payloadAt(t, 1, 0);
    const uint16_t c = payloadAt(t, 2, 0);
    EXPECT_NE(a, b);
    EXPECT_NE(c, b);
    EXPECT_EQ(Terminal::cellPayloadString(t.buffer().ensureLine(0).packedCell(2)), first);
    EXPECT_EQ(Terminal::cellPayloadString(t.buffer().ensureLine(0).packedCell(1)), second);
    const auto slot = static_cast<size_t>(Terminal::hyperlinkBucket(first));
    EXPECT_EQ(t.payloads->linkPayloads[slot], first);
    EXPECT_EQ(t.payloads->linkCodes[slot], c);
}

TEST(TerminalHyperlinks, fullTableBacksOffCollectingFor256LinksThenTriesAgain)
{
    Terminal t({}, smallOptions(20, 3));
    FullAtomTable full;
    feed(t, linkOpen(";https://first") + "a");
    EXPECT_EQ(payloadAt(t, 0, 0), 0);
    // Registration failed and this terminal held nothing that a collection could free, so the link
    // prints without a code.
    EXPECT_EQ(t.activeHyperlink->kind, ActiveHyperlink::Kind::unavailable);
    EXPECT_EQ(t.payloads->linksUntilCollectRetry, 256);

    for (int i = 0; i < 256; ++i) {
        feed(t, linkOpen(";https://refused/" + std::to_string(i)) + "\rb");
        ASSERT_EQ(payloadAt(t, 0, 0), 0) << i;
        // Each refused link lowers the counter by one: 255 after the first, 0 after the last. The
        // "\r" keeps printing in column 0, where the code is read.
        ASSERT_EQ(t.payloads->linksUntilCollectRetry, 255 - i);
    }
    // The next one collects again, finds nothing to free and backs off once more.
    feed(t, linkOpen(";https://still-full") + "\rc");
    EXPECT_EQ(payloadAt(t, 0, 0), 0);
    EXPECT_EQ(t.payloads->linksUntilCollectRetry, 256);

    // Registration itself is always tried: with room again the next link gets its atom.
    full.release();
    feed(t, linkOpen(";https://again") + "\rd");
    EXPECT_NE(payloadAt(t, 0, 0), 0);
    // A successful registration leaves the counter as it was; only failed ones move it.
    EXPECT_EQ(t.payloads->linksUntilCollectRetry, 256);
}

TEST(TerminalHyperlinks, oneTerminalCannotHoldMoreThanItsShareOfTheTable)
{
    Terminal greedy({}, smallOptions(20, 3));
    // Registers without printing, so the terminal holds its full share while no cell uses any of
    // it.
    for (int64_t i = 0; i < Terminal::maximumHeldPayloadAtoms; ++i)
        ASSERT_TRUE(greedy.registerLinkPayload(";https://x/" + std::to_string(i))) << i;
    EXPECT_FALSE(greedy.registerLinkPayload(";https://one-more"));
    EXPECT_EQ(greedy.payloads->count, Terminal::maximumHeldPayloadAtoms);

    Terminal other({}, smallOptions(20, 3));
    feed(other, linkOpen(";https://other") + "a");
    // The limit counts per terminal, so the table still has room for a second one.
    EXPECT_NE(payloadAt(other, 0, 0), 0);

    // None of the greedy terminal's atoms is on screen: its next link collects them all.
    feed(greedy, linkOpen(";https://printed") + "a");
    EXPECT_NE(payloadAt(greedy, 0, 0), 0);
    EXPECT_EQ(greedy.payloads->count, 1);
}

TEST(TerminalHyperlinks, collectionReleasesOnlyCodesNoCellAndNoOpenLinkUses)
{
    Terminal t({}, smallOptions(10, 3, 0));
    feed(t, linkOpen(";https://kept") + "k" + linkOpen(";https://gone") + "g" + linkOpen(";https://open") + "o");
    const uint16_t kept = payloadAt(t, 0, 0);
    const uint16_t gone = payloadAt(t, 1, 0);
    const uint16_t open = payloadAt(t, 2, 0);
    // The cursor goes to index 1 and two cells are erased, at indexes 1 and 2. Erasing releases no
    // atom, so the count stays at 3 until a collection.
    feed(t, "\x1b[1;2H\x1b[2X"); // erase the cells of the second and the open link
    ASSERT_EQ(t.payloads->count, 3);
    ASSERT_EQ(payloadAt(t, 1, 0), 0);

    t.collectHyperlinkPayloads();
    EXPECT_EQ(t.payloads->count, 2);
    EXPECT_TRUE(TinyAtom::value(kept));
    EXPECT_TRUE(TinyAtom::value(open)); // still the open link
    EXPECT_FALSE(TinyAtom::value(gone));
    // The cache slot has to be cleared with the release, or the same link opened later would pick
    // up a code that may by then stand for another text.
    EXPECT_EQ(t.payloads->linkCodes[static_cast<size_t>(Terminal::hyperlinkBucket(";https://gone"))], 0);
    EXPECT_EQ(t.payloads->linkCodes[static_cast<size_t>(Terminal::hyperlinkBucket(";https://kept"))], kept);
    EXPECT_EQ(t.payloads->collectAtCount, 1024);

    // Printing the gone link again registers it anew.
    feed(t, linkOpen(";https://gone") + "g");
    // Erasing did not move the cursor, so the link was printed again at index 1.
    EXPECT_EQ(Terminal::cellPayloadString(t.buffer().ensureLine(0).packedCell(1)), ";https://gone");
}

TEST(TerminalHyperlinks, collectionWithNothingHeldKeepsItsThreshold)
{
    Terminal t({}, smallOptions(10, 3));
    // Differs from the 1024 that the collection above set, so finding it unchanged shows that no
    // new threshold was worked out.
    t.payloads->collectAtCount = 5000;
    t.collectHyperlinkPayloads();
    EXPECT_EQ(t.payloads->collectAtCount, 5000);
}

TEST(TerminalHyperlinks, aTerminalGivesBackItsAtomsWhenItGoes)
{
    // Declared outside the inner scope so that the table can be asked about the code after the
    // terminal is destroyed.
    uint16_t code = 0;
    {
        Terminal t({}, smallOptions(10, 3));
        feed(t, linkOpen(";https://short-lived") + "a");
        code = payloadAt(t, 0, 0);
        ASSERT_TRUE(TinyAtom::value(code));
    }
    EXPECT_FALSE(TinyAtom::value(code));
}

} // namespace
} // namespace vorlith
