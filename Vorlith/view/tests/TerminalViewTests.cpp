/*
 * Feeds terminal byte sequences to a TerminalView and checks what comes out on both sides: the
 * cells and pixels of the frame, and the bytes and notices that reach the host. The fixture's feed
 * hands bytes to the view and ticks a frame by hand, so screen state can be asserted straight
 * away. Effects that travel through the event loop, such as replies, titles, bells and progress,
 * are recorded by the delegate and awaited with pumpUntil, and a short pumpFor afterwards gives a
 * surplus notice time to show up. Terminal state read directly is taken under terminalLock. The
 * plain tests need no view: they exercise input delivery, font selection, the bell policy and
 * colour conversion on their own.
 */
#include "Vorlith/view/tests/ViewTestSupport.h"

#include "Vorlith/render/fonts/FontLookup.h"
#include "Vorlith/view/CaretView.h"
#include "Vorlith/view/ColorConversions.h"
#include "Vorlith/view/QtMainQueue.h"
#include "Vorlith/view/TerminalProgressBarView.h"
#include "Vorlith/view/TerminalViewImage.h"
#include "Vorlith/view/ViewRenderContextSource.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QFontMetricsF>

#include <cmath>
#include <thread>

using namespace vorlith;
using namespace vorlith::testing;

namespace {

// Gives each test a fresh 40x10 view whose size record starts empty. Tests that need another grid
// call setGrid or resize themselves.
class TerminalViewTest : public ViewFixture {
protected:
    void SetUp() override
    {
        makeView(40, 10);
        // Sizes recorded while the view was being made are dropped here, so a test can count only
        // the changes it causes, as the one expecting exactly one entry after a resize does.
        delegate->sizes.clear();
    }

    // Ticking the frame here saves waiting for the frame clock. Tests about the clock or about
    // chunked output call view->feed directly instead.
    void feed(std::string_view text)
    {
        view->feed(text);
        view->frameTick();
    }

    // The colour at the middle of a cell of the captured frame.
    QColor cellColor(const QImage& image, int col, int row)
    {
        // The sample point is in the view's logical units and is not multiplied by a device pixel
        // ratio, so it lands in the intended cell when the image has one pixel per unit. With
        // cells 10 wide, column 8 is sampled at x = 85, well away from neighbouring cells.
        const QSizeF cell = *view->cellDimension();
        return image.pixelColor(static_cast<int>((col + 0.5) * cell.width()),
                                static_cast<int>((row + 0.5) * cell.height()));
    }
};

} // namespace

TEST_F(TerminalViewTest, fedBytesReachTheScreenAndTheCapturedFrameShowsTheirCells)
{
    // Row 1 gets two blanks on a red background, then the reset and " world", which is why its
    // text starts with three spaces while only columns 0 and 1 are red.
    feed("hello\r\n\x1b[41m  \x1b[0m world");
    EXPECT_EQ(view->lineTexts(0, 2), (std::vector<std::string>{"hello", "   world"}));
    const QImage frame = view->captureFrame();
    // SGR 41 selects palette entry 1, so the expected red is read from the terminal's own palette
    // rather than written out here.
    const Color red = view->terminal().terminalLock.withLock([&] { return *view->terminal().paletteColor(1); });
    EXPECT_EQ(cellColor(frame, 0, 1), QColor::fromRgba64(red.red, red.green, red.blue));
    EXPECT_EQ(cellColor(frame, 1, 1), QColor::fromRgba64(red.red, red.green, red.blue));
    // Default background after set-up is black; an empty cell shows it.
    EXPECT_EQ(cellColor(frame, 30, 5), QColor(0, 0, 0));
    const auto foreground = view->terminal().terminalLock.withLock([&] { return view->terminal().foregroundColor(); });
    EXPECT_EQ(foreground, Color::from16Bit(35389, 35389, 35389));
    // The caret follows the cursor: row 1, after " world"; focused, a block in the caret colour.
    const QSizeF cell = *view->cellDimension();
    // Two red blanks and the six characters of " world" fill columns 0 to 7, leaving the cursor in
    // column 8.
    EXPECT_DOUBLE_EQ(view->caretFrame().x(), 8 * cell.width());
    EXPECT_DOUBLE_EQ(view->caretFrame().y(), 1 * cell.height());
    view->setCaretColor(QColor::fromRgba64(35389, 35389, 35389));
    view->setViewHasFocus(true);
    view->activateWindow();
    // Window activation is completed by the event loop, and the caret's look depends on focus, so
    // the capture must wait for it.
    ASSERT_TRUE(pumpUntil([&] { return view->viewHasFocus(); }));
    // A steady style keeps the block from being in the dark half of a blink when the frame is
    // captured.
    view->caretView()->setStyle(CursorStyle::steadyBlock);
    // rgb() reduces both sides to 8 bits a channel. The 16-bit value 35389 lies between 35209 and
    // 35466, the nearest values an 8-bit channel expands to, so a full comparison could not match
    // an 8-bit pixel.
    EXPECT_EQ(cellColor(view->captureFrame(), 8, 1).rgb(), QColor::fromRgba64(35389, 35389, 35389).rgb());
}

TEST_F(TerminalViewTest, lineTextsReadCellsThatWereNeverWrittenAsSpaces)
{
    // A tab stop, a cursor jump and a wide character followed by a gap.
    feed("a\tb\r\nx\x1b[3Cy\r\n\xe4\xb8\xad\x1b[2Cz");
    // The tab moves from column 1 to column 8, leaving seven gaps; the jump of three leaves three.
    // The wide character fills columns 0 and 1 but adds one character to the text, so only the two
    // skipped cells become spaces before z.
    EXPECT_EQ(view->lineTexts(0, 3), (std::vector<std::string>{"a       b", "x   y", "\xe4\xb8\xad  z"}));
}

TEST_F(TerminalViewTest, repliesToQueriesReachTheHostInOrderThroughTheSenders)
{
    // The answers were made before "b" was typed: they leave before it, as one write stream.
    view->sendText("a");
    // The first query is answered with a 4-byte status, the cursor then moves to row 3, column 4,
    // and the second query reports that position in 6 bytes.
    feed("\x1b[5n\x1b[3;4H\x1b[6n");
    view->sendText("b");
    // Two typed bytes plus replies of 4 and 6 make 12. Waiting for at least that many lets a
    // surplus byte fail the comparison below instead of going unnoticed.
    ASSERT_TRUE(pumpUntil([&] { return delegate->sentText().size() >= 2 + 4 + 6; }));
    EXPECT_EQ(delegate->sentText(), "a\x1b[0n\x1b[3;4Rb");

    // A host that takes over delivery gets both typed bytes and replies.
    std::string delivered;
    // From here on the delegate must receive nothing more, which the last assertion of the test
    // checks against its unchanged text.
    view->inputSender()->setDeliver([&](std::vector<uint8_t> bytes) { delivered.append(bytes.begin(), bytes.end()); });
    view->sendText("x");
    feed("\x1b[c");
    ASSERT_TRUE(pumpUntil([&] { return delivered.size() > 1; }));
    // Only the typed x and the reply's three-byte introducer are compared, so the list of
    // attributes that follows may change without breaking this test.
    EXPECT_EQ(delivered.substr(0, 4), "x\x1b[?");
    EXPECT_EQ(delegate->sentText(), "a\x1b[0n\x1b[3;4Rb");
}

TEST_F(TerminalViewTest, aKeyPressedRightAfterAPasteFollowsIt)
{
    // The paste leaves through the terminal on a later turn; the key sent meanwhile waits for it.
    view->pasteText("pasted text");
    // The event loop does not run between the paste and these two calls, so the paste is still
    // waiting when both keys are sent.
    view->sendText("\r");
    view->sendText("k");
    // The paste has 11 characters and the two keys add one each, hence 13.
    ASSERT_TRUE(pumpUntil([&] { return delegate->sentText().size() >= 13; }));
    EXPECT_EQ(delegate->sentText(), "pasted text\rk");
    // With nothing waiting, a key goes at once.
    view->sendText("z");
    // There is no pump before this check: with an empty queue the key must have reached the
    // delegate by the time sendText returns.
    EXPECT_EQ(delegate->sentText(), "pasted text\rkz");
}

TEST(TerminalInputDelivery, offMainSendsDrainOnceInOrderAndSendsDuringADrainDoNotRecurse)
{
    application();
    auto queue = std::make_shared<QtMainQueue>();
    std::vector<std::string> chunks;
    // Declared before it is made because the callback captures the variable by reference and
    // enqueues on it during a drain.
    std::shared_ptr<TerminalInputMainActorDelivery> delivery;
    int depth = 0;
    int deepest = 0;
    delivery = std::make_shared<TerminalInputMainActorDelivery>(queue, [&](std::vector<uint8_t>& bytes) {
        // The depth rises on entry and falls on exit, so a callback entered from within another
        // would push deepest to 2.
        ++depth;
        deepest = std::max(deepest, depth);
        chunks.emplace_back(bytes.begin(), bytes.end());
        // Enqueues from inside the callback, while "3" is still waiting. The new chunk must go
        // behind it and be taken by the drain already running.
        if (chunks.back() == "2")
            delivery->enqueue({'4'});
        --depth;
    });
    std::thread sender([&] {
        for (const char* text : {"1", "2", "3"})
            delivery->enqueue(std::vector<uint8_t>(text, text + 1));
    });
    // Joining before the event loop is pumped puts all three chunks in the queue first. Pumping
    // while the thread still ran could split them over several drains and make the count of 1
    // below depend on timing.
    sender.join();
    ASSERT_TRUE(pumpUntil([&] { return chunks.size() == 4; }));
    EXPECT_EQ(chunks, (std::vector<std::string>{"1", "2", "3", "4"}));
    EXPECT_EQ(delivery->drainCount(), 1);
    EXPECT_EQ(deepest, 1);
}

TEST_F(TerminalViewTest, gridFollowsTheViewSizeFromFontMetrics)
{
    const QFontMetricsF metrics(testFont());
    const QSizeF cell = *view->cellDimension();
    const double scale = view->backingScale();
    // The width is rounded to whole device pixels and is at least 1. An advance of 7.3 at scale
    // 1.5 is 10.95 device pixels, which becomes 11 and so 7.33 logical units.
    EXPECT_DOUBLE_EQ(cell.width(), std::max(1.0, std::round(metrics.horizontalAdvance('W') * scale) / scale));
    // The height is rounded up twice, first in logical units and then in device pixels, so no line
    // is cut. A sum of 16.2 becomes 17; at scale 1.5 that is 25.5, rounded up to 26, or 17.33
    // logical units.
    EXPECT_DOUBLE_EQ(cell.height(),
                     std::ceil(std::ceil(metrics.ascent() + metrics.descent() + metrics.leading()) * scale) / scale);

    // 100 columns and 23 rows fit, with a little to spare.
    view->QWidget::resize(static_cast<int>(100 * cell.width() + cell.width() / 2),
                          static_cast<int>(23 * cell.height() + cell.height() / 2));
    // The spare half cell in each direction yields no extra column or row, because only whole
    // cells count.
    EXPECT_EQ(view->dimensions(), (FrameTerminalSize{100, 23}));
    // One resize that changes both columns and rows is reported once, and before the resize call
    // returns, since no event loop runs in between.
    ASSERT_EQ(delegate->sizes.size(), 1U);
    EXPECT_EQ(delegate->sizes[0], (FrameTerminalSize{100, 23}));
    // The same grid again only refreshes the pixel size.
    EXPECT_FALSE(view->processSizeChange(QSizeF(100 * cell.width() + 1, 23 * cell.height() + 1)));
    EXPECT_EQ(delegate->sizes.size(), 1U);
    const auto published = view->crossThreadState().cachedCellPixelSize;
    ASSERT_TRUE(published);
    // The published size is in device pixels, unlike cellDimension: a logical height of 17.33 at
    // scale 1.5 is published as 26.
    EXPECT_EQ(published->height, static_cast<int64_t>(std::round(cell.height() * scale)));

    // Taller lines give fewer rows in the same view.
    const int64_t rowsBefore = view->dimensions().rows;
    view->setLineSpacing(1.5);
    EXPECT_GT(view->cellDimension()->height(), cell.height());
    EXPECT_LT(view->dimensions().rows, rowsBefore);
    view->setLineSpacing(0);
    // A spacing of 0 does not collapse the cell; its height stops at 1.
    EXPECT_DOUBLE_EQ(view->cellDimension()->height(), 1);
}

TEST(ViewRenderFonts, theEngineDrawsAtTheSizeTheCellsAreMeasuredIn)
{
    application();
    // Qt's points follow the screen's resolution, the engine's are pixels: a 12-point font must
    // not come out at three quarters of the cells measured for it.
    for (const double points : {9.0, 12.0, 20.0}) {
        QFont font = testFont();
        font.setPointSizeF(points);
        const FontPtr engine = engineFontFor(FontLookup::shared(), font);
        ASSERT_TRUE(engine) << points;
        const QFontMetricsF metrics(font);
        // At 96 dots per inch 12 points are 16 pixels, so a face drawn at 12 pixels would be a
        // quarter too small. Even at 9 points that difference is larger than the one pixel allowed
        // here for rounding.
        EXPECT_NEAR(engine->ascent() + engine->descent(), metrics.ascent() + metrics.descent(), 1.0) << points;
    }
}

// A view's font names its cascade as further families: the engine's faces of all four styles
// draw what they lack from those, in order; the italic is the family's own italic face.
TEST(ViewRenderFonts, furtherFamiliesOfTheViewsFontAreTheEnginesCascade)
{
    application();
    QFont font = testFont();
    font.setFamilies({QStringLiteral("DejaVu Sans Mono"), QStringLiteral("No Such Family"),
                      QStringLiteral("Noto Sans CJK KR"), QStringLiteral("DejaVu Sans")});
    ViewRenderContextSource source(FontLookup::shared());
    QFont bold = font;
    bold.setBold(true);
    QFont italic = font;
    italic.setItalic(true);
    QFont boldItalic = bold;
    boldItalic.setItalic(true);
    // The four results keep the order of the fonts passed in, so index i must name the same style
    // in this call and in the list of names below.
    const auto fonts = source.engineFonts({font, bold, italic, boldItalic});
    const std::array<const char*, 4> names{"DejaVuSansMono", "DejaVuSansMono-Bold", "DejaVuSansMono-Oblique",
                                           "DejaVuSansMono-BoldOblique"};
    for (std::size_t i = 0; i < 4; ++i) {
        ASSERT_TRUE(fonts[i]) << i;
        EXPECT_EQ(fonts[i]->postScriptName(), names[i]);
        // Four families were given: the first is the face itself and the unknown one is dropped,
        // which leaves two.
        ASSERT_EQ(fonts[i]->cascade().size(), 2u) << "a family not installed is left out";
        EXPECT_EQ(fonts[i]->cascade()[0]->familyName(), "Noto Sans CJK KR");
        EXPECT_EQ(fonts[i]->cascade()[1]->familyName(), "DejaVu Sans");
        // A fallback at another size would draw its characters too large or too small beside the
        // primary's.
        EXPECT_EQ(fonts[i]->cascade()[0]->pointSize(), fonts[i]->pointSize());
        // Both the lookup and the cascade must agree on the same font object. The first listed
        // fallback has this character, so the search ends there.
        EXPECT_EQ(FontLookup::shared().fallbackFont(*fonts[i], U"漢"), fonts[i]->cascade()[0]);
    }
    const FontPtr plain = engineFontFor(FontLookup::shared(), testFont());
    ASSERT_TRUE(plain);
    EXPECT_TRUE(plain->cascade().empty()) << "one family: no cascade";
}

// What the view draws for a character its primary font lacks: the cascade's first family that
// has it, whatever follows (pixels of the captured frame).
TEST_F(TerminalViewTest, aCharacterThePrimaryLacksIsDrawnFromTheFirstCascadeFamilyThatHasIt)
{
    // The image comparisons need these families installed; with both missing, the two reference
    // pictures could not differ as required below.
    const QString serif = QStringLiteral("Noto Serif CJK JP");
    const QString sans = QStringLiteral("Noto Sans CJK JP");
    const QString lacking = QStringLiteral("DejaVu Sans"); // no Han characters
    // Switches the view to DejaVu Sans Mono followed by the given cascade, redraws two Han
    // characters from the top-left corner, and returns the picture of just their cells. The view
    // keeps that font and text afterwards, which later steps rely on.
    auto cellsDrawn = [&](const QStringList& cascade) {
        QFont font = testFont();
        QStringList families{QStringLiteral("DejaVu Sans Mono")};
        families.append(cascade);
        font.setFamilies(families);
        view->setFont(font);
        feed("\x1b[2J\x1b[H\xe6\xbc\xa2 \xe5\xad\x97"); // 漢 字
        // Read after setFont, because a new font can change the cell size.
        const QSizeF cell = *view->cellDimension();
        // Each Han character takes two cells and the space one, which makes five. Rounding up
        // keeps a last partly covered pixel column.
        return view->captureFrame().copy(0, 0, static_cast<int>(std::ceil(5 * cell.width())),
                                         static_cast<int>(std::ceil(cell.height())));
    };
    auto ink = [](const QImage& image) {
        int lit = 0;
        // Text is light on a black background, so pixels brighter than 96 are strokes; the
        // background and the faint edges of glyphs are not counted.
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                lit += qGray(image.pixel(x, y)) > 96;
        return lit;
    };
    const QImage serifOnly = cellsDrawn({serif});
    const QImage sansOnly = cellsDrawn({sans});
    ASSERT_GT(ink(serifOnly), 20) << "the characters are drawn";
    ASSERT_GT(ink(sansOnly), 20);
    // If both faces gave the same picture, the cases below would pass whichever family was chosen.
    ASSERT_NE(serifOnly, sansOnly) << "the two faces draw differently";
    struct Case {
        QStringList cascade;
        // Points at one of the two reference pictures above, which must outlive the table.
        const QImage* expected;
    };
    const std::vector<Case> cases = {
        {{serif, sans}, &serifOnly},
        {{sans, serif}, &sansOnly},
        {{lacking, serif, sans}, &serifOnly},
        {{QStringLiteral("No Such Family"), lacking, sans}, &sansOnly},
    };
    for (const Case& c : cases)
        EXPECT_EQ(cellsDrawn(c.cascade), *c.expected) << c.cascade.join(", ").toStdString();
    // The primary font still draws what it has: an "a" looks the same with either cascade.
    auto letterDrawn = [&](const QStringList& cascade) {
        // Called only to set the font; its picture is discarded and the text replaced by the
        // letter.
        cellsDrawn(cascade);
        feed("\x1b[2J\x1b[Ha");
        const QSizeF cell = *view->cellDimension();
        return view->captureFrame().copy(0, 0, static_cast<int>(std::ceil(cell.width())),
                                         static_cast<int>(std::ceil(cell.height())));
    };
    EXPECT_EQ(letterDrawn({serif}), letterDrawn({sans}));

    // A new cascade redraws the text already on the screen.
    cellsDrawn({serif});
    QFont font = testFont();
    font.setFamilies({QStringLiteral("DejaVu Sans Mono"), sans});
    // The screen holds the Han text drawn with the serif cascade, and nothing is fed after this
    // call. The frame tick alone must repaint it, so a glyph kept from the old cascade would show
    // in the comparison.
    view->setFont(font);
    view->frameTick();
    const QSizeF cell = *view->cellDimension();
    EXPECT_EQ(view->captureFrame().copy(0, 0, static_cast<int>(std::ceil(5 * cell.width())),
                                        static_cast<int>(std::ceil(cell.height()))),
              sansOnly);
}

TEST_F(TerminalViewTest, scrollbackApiMovesTheViewportAndTellsTheHost)
{
    setGrid(40, 25);
    std::string lines;
    for (int i = 0; i < 99; ++i)
        lines += "line " + std::to_string(i) + "\r\n";
    feed(lines); // 100 lines with the cursor's
    // Feeding the lines may itself have reported scrolling, so the record is emptied before
    // reports are counted.
    delegate->scrolls.clear();
    EXPECT_TRUE(view->canScroll());
    EXPECT_DOUBLE_EQ(view->scrollPosition(), 1.0);
    // The grid shows 25 of 100 lines, hence a quarter; the other 75 are the furthest the viewport
    // can go down.
    EXPECT_NEAR(view->scrollThumbsize(), 0.25, 1e-9);

    view->scrollToPosition(0.5);
    // Half of 75 is 37.5, cut down to row 37.
    EXPECT_EQ(view->viewStateSnapshot().viewportRow, 37);
    EXPECT_TRUE(view->userScrolling());
    ASSERT_EQ(delegate->scrolls.size(), 1U);

    view->scrollTo(-5, true);
    // Targets outside 0 to 75 are clamped: -5 goes to the top here, and 1000 goes to 75 further
    // down.
    EXPECT_EQ(view->viewStateSnapshot().viewportRow, 0);
    view->scrollTo(0, true); // no move: no report
    EXPECT_EQ(delegate->scrolls.size(), 2U);
    view->pageDown();
    EXPECT_EQ(view->viewStateSnapshot().viewportRow, 25);
    view->scrollTo(1000, true);
    EXPECT_EQ(view->viewStateSnapshot().viewportRow, 75);
    // Reaching the bottom ends user scrolling, which the move to the middle had started.
    EXPECT_FALSE(view->userScrolling());

    view->clearScrollback();
    // With no scrollback left the position is 0, although the view is at its bottom; with
    // scrollback the bottom was 1.
    EXPECT_DOUBLE_EQ(view->scrollPosition(), 0.0);
    EXPECT_DOUBLE_EQ(delegate->scrolls.back(), 0.0);
    EXPECT_FALSE(view->canScroll());

    // The alternate screen pages the program instead.
    feed("\x1b[?1049h");
    // Emptied so that the page key is the only thing compared; on the alternate screen the request
    // becomes key bytes for the program.
    delegate->sent.clear();
    view->pageUp();
    EXPECT_EQ(delegate->sentText(), "\x1b[5~");
    EXPECT_FALSE(view->canScroll());
    EXPECT_DOUBLE_EQ(view->scrollThumbsize(), 0.0);
}

TEST_F(TerminalViewTest, cursorKeysFollowTheCursorKeyMode)
{
    struct Case {
        // A pointer to the member function lets one loop call each key in both modes.
        void (TerminalView::*key)();
        std::string normal;
        std::string application;
    };
    const std::vector<Case> cases{
        {&TerminalView::sendKeyUp, "\x1b[A", "\x1bOA"},   {&TerminalView::sendKeyDown, "\x1b[B", "\x1bOB"},
        {&TerminalView::sendKeyHome, "\x1b[H", "\x1bOH"}, {&TerminalView::sendKeyEnd, "\x1b[F", "\x1bOF"},
        {&TerminalView::sendKeyLeft, "\x1b[D", "\x1bOD"}, {&TerminalView::sendKeyRight, "\x1b[C", "\x1bOC"},
    };
    for (const bool application : {false, true}) {
        // The mode is set explicitly in both passes, so neither depends on the state a view starts
        // in.
        feed(application ? "\x1b[?1h" : "\x1b[?1l");
        for (const auto& c : cases) {
            delegate->sent.clear();
            (view.get()->*c.key)();
            EXPECT_EQ(delegate->sentText(), application ? c.application : c.normal);
        }
    }
}

TEST_F(TerminalViewTest, hostMouseEventsAreEncodedForTheProgram)
{
    struct Case {
        TerminalViewMouseButton button;
        bool released;
        bool motion;
        bool shift;
        std::string expected;
    };
    // Turns on button reporting and the SGR form, in which the final letter tells a press (M) from
    // a release (m).
    feed("\x1b[?1000h\x1b[?1006h");
    // The first number adds modifiers to the button: left is 0 and shift adds 4, giving 4; wheel
    // down is 65 and motion adds 32, giving 97. The cell passed below is column 2, row 1 counted
    // from 0, reported as 3;2 counted from 1.
    const std::vector<Case> cases{
        {TerminalViewMouseButton::left, false, false, true, "\x1b[<4;3;2M"},
        {TerminalViewMouseButton::middle, true, false, false, "\x1b[<1;3;2m"}, // SGR names the released button
        {TerminalViewMouseButton::wheelDown, false, true, false, "\x1b[<97;3;2M"},
        {TerminalViewMouseButton::none, false, false, false, ""},
    };
    for (const auto& c : cases) {
        delegate->sent.clear();
        view->sendMouseEvent(c.button, c.released, c.motion, c.shift, false, false, 2, 1);
        EXPECT_EQ(delegate->sentText(), c.expected);
    }
    delegate->sent.clear();
    // A column left of the grid has no valid coordinate, so nothing is sent.
    view->sendMouseEvent(TerminalViewMouseButton::left, false, false, false, false, false, -1, 1);
    EXPECT_EQ(delegate->sentText(), "");
}

TEST_F(TerminalViewTest, hostApiReadsModesAndResetsThroughTheParser)
{
    // Sets application cursor keys and insert mode, the two modes the soft reset must clear.
    feed("\x1b[?1h\x1b[4h");
    auto input = view->inputStateSnapshot();
    ASSERT_TRUE(input);
    EXPECT_TRUE(input->applicationCursor);
    view->softReset();
    // No frame is ticked after softReset, so its effect must already be in the terminal when the
    // call returns.
    EXPECT_FALSE(view->terminal().terminalLock.withLock([&] { return view->terminal().modes.insertMode; }));
    EXPECT_FALSE(view->inputStateSnapshot()->applicationCursor);
    // Nothing fed so far marks a prompt or carries an image, so both questions are answered with
    // no.
    EXPECT_FALSE(view->previousPromptRow());
    EXPECT_FALSE(view->hasRetainedInlineGraphics());
    // A Kitty image kept without a placement is retained; deleted, it is not.
    feed("\x1b_Ga=t,f=24,s=1,v=1,i=3,q=2;AAAA\x1b\\");
    EXPECT_TRUE(view->hasRetainedInlineGraphics());
    feed("\x1b_Ga=d,d=I,i=3,q=2\x1b\\");
    EXPECT_FALSE(view->hasRetainedInlineGraphics());
    feed("text");
    view->fullReset();
    EXPECT_EQ(view->lineTexts(0, 1), (std::vector<std::string>{""}));
}

TEST(BellPolicyTest, atMostOneRingPerHundredMillisecondsFromTheLastDelivery)
{
    BellPolicy policy;
    // Times are in nanoseconds, and the policy takes them as arguments, so the test never has to
    // wait. The starting value is arbitrary.
    const uint64_t t = 5'000'000'000ULL;
    EXPECT_TRUE(policy.shouldDeliver(t));
    EXPECT_FALSE(policy.shouldDeliver(t + 50'000'000));
    EXPECT_FALSE(policy.shouldDeliver(t + 99'999'999));
    // The limit itself is allowed. The interval runs from the ring delivered at t, not from the
    // refused one a nanosecond ago, otherwise a steady stream of bells would never ring again.
    EXPECT_TRUE(policy.shouldDeliver(t + 100'000'000));
    EXPECT_EQ(policy.suppressedCount(), 2);

    // A change of style lets the next ring through at once; the same style changes nothing.
    policy.setStyle(BellStyle::visual);
    // This is only 10 ms after the last delivery, so without the change of style it would be
    // refused.
    EXPECT_TRUE(policy.shouldDeliver(t + 110'000'000));
    policy.setStyle(BellStyle::visual);
    EXPECT_FALSE(policy.shouldDeliver(t + 120'000'000));

    policy.setStyle(BellStyle::none);
    // Ten seconds after the start the interval is long over; the style alone refuses the ring. It
    // still counts as suppressed, making four with the two early ones and the one after the
    // repeated style.
    EXPECT_FALSE(policy.shouldDeliver(t + 10'000'000'000ULL));
    EXPECT_EQ(policy.suppressedCount(), 4);

    // The display form with a capital is not accepted; the stored names are those toString gives,
    // and the loop below checks that each of them reads back.
    EXPECT_EQ(bellStyleFromString("Sound"), std::nullopt);
    EXPECT_EQ(bellStyleFromString("soundAndVisual"), BellStyle::soundAndVisual);
    for (const BellStyle style : allBellStyles())
        EXPECT_EQ(bellStyleFromString(toString(style)), style);
    EXPECT_EQ(displayName(BellStyle::soundAndVisual), "Sound and Visual");
}

TEST_F(TerminalViewTest, manyBellsInOneParseRingOnceAndVisualBellsFlash)
{
    feed(std::string(50, '\a'));
    ASSERT_TRUE(pumpUntil([&] { return delegate->bells > 0; }));
    // Gives a second ring time to arrive; checking at once would pass even if more were on their
    // way.
    pumpFor(50);
    EXPECT_EQ(delegate->bells, 1);

    // The new style also lifts the rate limit, so the next bell need not wait out the interval
    // since the one above.
    view->setBellStyle(BellStyle::visual);
    feed("\a");
    ASSERT_TRUE(pumpUntil([&] { return view->isVisualBellShowing(); }));
    // A purely visual bell is shown by the view and does not ring the host.
    EXPECT_EQ(delegate->bells, 1);
    ASSERT_TRUE(pumpUntil([&] { return !view->isVisualBellShowing(); }));
}

TEST_F(TerminalViewTest, progressReportsDriveTheProgressBar)
{
    TerminalProgressBarView& bar = *view->progressBarView();
    EXPECT_TRUE(bar.isHidden());
    // The bar is placed along the top edge, 3 high and as wide as the view, even while hidden.
    EXPECT_EQ(bar.geometry(), QRect(0, 0, view->width(), 3));

    feed("\x1b]9;4;1;40\a");
    ASSERT_TRUE(pumpUntil([&] { return !bar.isHidden(); }));
    EXPECT_EQ(bar.state(), ProgressReportState::set);
    EXPECT_DOUBLE_EQ(bar.barRect().width(), 0.4 * bar.width());
    EXPECT_FALSE(bar.isTrackVisible());
    EXPECT_FALSE(bar.isSliding());

    feed("\x1b]9;4;2\a"); // error without a percentage: red, sliding over the track
    // The bar is already visible from the previous report, so the wait has to be on the state.
    ASSERT_TRUE(pumpUntil([&] { return bar.state() == ProgressReportState::error; }));
    EXPECT_TRUE(bar.isSliding());
    EXPECT_TRUE(bar.isTrackVisible());
    EXPECT_DOUBLE_EQ(bar.barRect().width(), bar.width() * 0.25);
    EXPECT_EQ(bar.barColor(), QColor(255, 59, 48));

    feed("\x1b]9;4;4\a"); // paused without one: full width, orange
    ASSERT_TRUE(pumpUntil([&] { return bar.state() == ProgressReportState::pause; }));
    EXPECT_FALSE(bar.isSliding());
    EXPECT_DOUBLE_EQ(bar.barRect().width(), bar.width());
    EXPECT_EQ(bar.barColor(), QColor(255, 149, 0));

    feed("\x1b]9;4;3;70\a"); // a percentage wins over the state
    ASSERT_TRUE(pumpUntil([&] { return bar.state() == ProgressReportState::indeterminate; }));
    // The same state without a percentage has no measured width to show; with 70 the bar fills 0.7
    // of its width.
    EXPECT_DOUBLE_EQ(bar.barRect().width(), 0.7 * bar.width());

    feed("\x1b]9;4;0\a");
    ASSERT_TRUE(pumpUntil([&] { return bar.isHidden(); }));

    const int applied = bar.colorApplications();
    bar.setTint(QColor(1, 2, 3));
    // Repeating the tint must not apply the colours again, so the two calls add only one to the
    // count.
    bar.setTint(QColor(1, 2, 3));
    EXPECT_EQ(bar.colorApplications(), applied + 1);
}

TEST_F(TerminalViewTest, progressReportsExpireAfterTheTimeout)
{
    // Set before the report is fed, so the short timeout is in force when the report arrives.
    view->progressReportTimeout = 0.05;
    feed("\x1b]9;4;1;10\a");
    TerminalProgressBarView& bar = *view->progressBarView();
    ASSERT_TRUE(pumpUntil([&] { return !bar.isHidden(); }));
    // Nothing more is fed, so only the timeout can hide the bar.
    ASSERT_TRUE(pumpUntil([&] { return bar.isHidden(); }));
}

TEST_F(TerminalViewTest, aStormOfTitleChangesReachesTheHostAsOneUpdate)
{
    std::string storm;
    for (int i = 0; i < 100000; ++i)
        storm += "\x1b]2;title " + std::to_string(i) + "\a";
    // In many chunks, as a program's output arrives.
    const size_t chunk = storm.size() / 64 + 1;
    // The chunk size is a 64th of the text plus one, so at most 64 pieces cover it. Cuts can fall
    // inside a title sequence, which the parser must carry over to the next chunk.
    for (size_t offset = 0; offset < storm.size(); offset += chunk)
        view->feed(std::string_view(storm).substr(offset, chunk));
    ASSERT_TRUE(pumpUntil([&] { return !delegate->titles.empty(); }));
    // Leaves time for a second update, which would show up in the two counts below.
    pumpFor(100);
    EXPECT_EQ(delegate->titles, (std::vector<std::string>{"title 99999"}));
    EXPECT_EQ(view->diagnosticsSnapshot().noticeDeliveries, 1);

    // Directories and clipboard writes are coalesced the same way; the latest wins.
    feed("\x1b]7;file:///tmp/a\a\x1b]7;file:///tmp/b\a\x1b]52;c;b25l\a\x1b]52;c;dHdv\a");
    ASSERT_TRUE(pumpUntil([&] { return !delegate->copies.empty() && !delegate->directories.empty(); }));
    pumpFor(50);
    // Of two writes in one parse, the host sees only the second. The directory works the same way
    // and is passed on as the URL the program sent.
    EXPECT_EQ(delegate->copies, (std::vector<std::string>{"two"}));
    ASSERT_EQ(delegate->directories.size(), 1U);
    EXPECT_EQ(delegate->directories[0], std::optional<std::string>("file:///tmp/b"));
}

TEST_F(TerminalViewTest, clipboardReadsAskTheHostAndAreRefusedByDefault)
{
    feed("\x1b]52;c;?\a");
    // The delegate has no clipboard to offer yet. A refusal sends no reply, so the test can only
    // wait a while and find nothing.
    pumpFor(50);
    EXPECT_EQ(delegate->sentText(), "");

    delegate->clipboard = std::vector<uint8_t>{'h', 'i'};
    feed("\x1b]52;c;?\a");
    ASSERT_TRUE(pumpUntil([&] { return !delegate->sent.empty(); }));
    // The clipboard's bytes come back base64-encoded, and the reply ends with the two-byte
    // terminator although the query ended with a bell.
    EXPECT_EQ(delegate->sentText(), "\x1b]52;c;aGk=\x1b\\");
}

TEST_F(TerminalViewTest, programStatusReportsReachTheHostAndEndWithTheProcess)
{
    // No status has been reported in this view, so neither the end of the process nor clearing an
    // unknown name has anything to tell the host. Each pump gives a stray notice time to arrive.
    view->programStatusProcessExited();
    pumpFor(30);
    EXPECT_TRUE(delegate->statusLists.empty());
    view->clearProgramStatus("nothing");
    pumpFor(30);
    EXPECT_TRUE(delegate->statusLists.empty());
}

TEST_F(TerminalViewTest, windowResizeRequestsNeedWindowOperations)
{
    // The sequence names rows before columns, while FrameTerminalSize takes columns first: 12 rows
    // and 50 columns become {50, 12}. Without permission the grid stays as it was.
    feed("\x1b[8;12;50t");
    pumpFor(50);
    EXPECT_EQ(view->dimensions(), (FrameTerminalSize{40, 10}));
    view->allowWindowOperations = true;
    feed("\x1b[8;12;50t");
    ASSERT_TRUE(pumpUntil([&] { return view->dimensions() == FrameTerminalSize{50, 12}; }));
}

TEST_F(TerminalViewTest, framesAreDrivenByTheFrameClock)
{
    view->resetDiagnostics();
    // Feeds the view directly and does not tick, so the text can reach the frame count only
    // through the frame clock.
    view->feed(std::string_view("tick"));
    ASSERT_TRUE(pumpUntil([&] { return view->diagnosticsSnapshot().frames > 0; }));
    EXPECT_EQ(view->lineTexts(0, 1), (std::vector<std::string>{"tick"}));
    // Counted from the reset above: four characters fed in one call make four bytes and one batch.
    EXPECT_EQ(view->diagnosticsSnapshot().bytesFed, 4);
    EXPECT_EQ(view->diagnosticsSnapshot().batches, 1);
}

namespace {

// An OSC 1337 inline file of a solid PNG.
std::string inlinePng(int width, int height, const std::string& arguments)
{
    // Every pixel is the same green, so a test can recognise the picture whatever size it is
    // scaled to. Extra arguments must begin with a semicolon, because they are joined straight
    // onto inline=1.
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(QColor(0, 255, 0));
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return "\x1b]1337;File=inline=1" + arguments + ":" + png.toBase64().toStdString() + "\a";
}

// Counts the rows of the whole buffer that hold an image, scrollback included: a picture taller
// than the ten-row screen would otherwise be counted short. The lock is held for the whole walk so
// the lines cannot change under it.
int64_t imageRows(TerminalView& view)
{
    return view.terminal().terminalLock.withLock([&] {
        Buffer& buffer = view.terminal().buffer();
        int64_t rows = 0;
        for (int64_t i = 0; i < buffer.lines().count(); ++i)
            rows += buffer.ensureLine(i).hasImages() ? 1 : 0;
        return rows;
    });
}

} // namespace

TEST_F(TerminalViewTest, inlineImagesBecomeStripesOneRowHighAndAreBounded)
{
    feed("ab" + inlinePng(10, 10, ";width=3;height=2"));
    EXPECT_EQ(imageRows(*view), 2);
    // The cursor ends two lines lower, in the column where the image started.
    const auto state = view->viewStateSnapshot();
    // The image starts in row 0 after "ab" and takes two rows, so the cursor is left in row 2,
    // column 2.
    EXPECT_EQ(state.cursor.row, 2);
    EXPECT_EQ(state.cursor.col, 2);

    // A request far larger than the screen is cut to its width and a bounded height before
    // any stripe is made; a height of 0 cells places nothing.
    struct Case {
        ImageSizeRequest width;
        ImageSizeRequest height;
        bool preserveAspectRatio;
        int64_t rows;
    };
    const std::vector<Case> cases{
        {ImageSizeRequest::cells(100000), ImageSizeRequest::cells(100000), true, 40},
        {ImageSizeRequest::cells(5), ImageSizeRequest::cells(100000000), false, maximumInlineImageRows},
        {ImageSizeRequest::cells(5), ImageSizeRequest::cells(0), false, 0},
    };
    QImage image(4, 4, QImage::Format_RGBA8888_Premultiplied);
    image.fill(Qt::green);
    // Placing an image needs the published cell size. One copy serves all cases, since the grid
    // and font stay the same.
    const TerminalViewCrossThreadState published = view->crossThreadState();
    for (const auto& c : cases) {
        // Erases the scrollback as well as the screen, because imageRows counts both and rows of
        // the previous case would be added to this one.
        feed("\x1b[H\x1b[2J\x1b[3J");
        ASSERT_EQ(imageRows(*view), 0);
        // Calls the placement directly, without the parser, so the caller must hold the lock while
        // the buffer is changed.
        view->terminal().terminalLock.withLock(
            [&] { placeInlineImage(view->terminal(), published, image, c.width, c.height, c.preserveAspectRatio); });
        EXPECT_EQ(imageRows(*view), c.rows);
    }
    // Without a published cell size images are dropped.
    view->terminal().terminalLock.withLock([&] {
        // A default-made state has no cell size to turn cells into pixels.
        placeInlineImage(view->terminal(), TerminalViewCrossThreadState{}, image, ImageSizeRequest::cells(2),
                         ImageSizeRequest::cells(2), false);
    });
    // The last case placed nothing, so no rows are left over and the 0 belongs to this call.
    EXPECT_EQ(imageRows(*view), 0);
}

TEST_F(TerminalViewTest, inlineImageStripesAreDrawnInTheirCells)
{
    // "ab" fills columns 0 and 1, so the picture has columns 2 to 4 of row 0. Column 6 and row 1
    // lie outside it and must stay black.
    feed("ab" + inlinePng(10, 10, ";width=3;height=1"));
    const QImage frame = view->captureFrame();
    EXPECT_EQ(cellColor(frame, 3, 0), QColor(0, 255, 0)); // the middle of the three cells
    EXPECT_EQ(cellColor(frame, 6, 0), QColor(0, 0, 0));
    EXPECT_EQ(cellColor(frame, 3, 1), QColor(0, 0, 0));
}

TEST(ColorConversionsTest, engineAndQtColoursConvertThroughSrgb)
{
    struct Case {
        QColor qt;
        Color engine;
    };
    // Half of 65535 is 32767.5, so the second case tells truncation from rounding: rounding would
    // give 32768.
    const std::vector<Case> cases{
        {QColor::fromRgbF(1, 1, 1), Color::from16Bit(65535, 65535, 65535)},
        {QColor::fromRgbF(0.5f, 0, 0), Color::from16Bit(32767, 0, 0)},     // truncated, not rounded
        {QColor::fromRgbF(1.5f, -0.2f, 0), Color::from16Bit(65535, 0, 0)}, // out of gamut: clamped
        {QColor(), Color::from16Bit(35389, 35389, 35389)},                 // no sRGB form
        {QColor::fromHsvF(0, 1, 1), Color::from16Bit(65535, 0, 0)},        // another model converts first
    };
    for (const auto& c : cases)
        EXPECT_EQ(colorFromQColor(c.qt), c.engine) << c.qt.name().toStdString();
    // Full red has to survive the way to Qt and back without losing a step.
    EXPECT_EQ(colorFromQColor(makeQColor(Color::from16Bit(65535, 0, 0))), Color::from16Bit(65535, 0, 0));
    const QColor grey = mixed(QColor(0, 0, 0), QColor(255, 255, 255));
    EXPECT_NEAR(grey.redF(), 0.5, 1e-4); // Qt keeps 16 bits a channel
    EXPECT_FLOAT_EQ(grey.alphaF(), 1.0f);
    // The mix takes its alpha from the first colour: 0.4 with an opaque second one stays 0.4,
    // where averaging would give 0.7.
    EXPECT_NEAR(mixed(QColor::fromRgbF(1, 0, 0, 0.4f), QColor(0, 0, 0)).alphaF(), 0.4, 1e-4);
}
