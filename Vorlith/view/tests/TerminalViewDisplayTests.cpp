#include "Vorlith/view/tests/ViewTestSupport.h"

#include "Vorlith/render/text/TextBlink.h"
#include "Vorlith/render/fonts/FontLookup.h"
#include "Vorlith/view/CaretView.h"
#include "Vorlith/view/KittyClipboardBridge.h"
#include "Vorlith/view/TerminalDebugView.h"
#include "Vorlith/view/TerminalScroller.h"
#include "common/tests/ManualMainQueue.h"

#include <gtest/gtest.h>

#include <QClipboard>
#include <QGuiApplication>

#include <algorithm>
#include <cmath>

using namespace vorlith;
using namespace vorlith::testing;

namespace {

class TerminalViewDisplayTest : public ViewFixture {
protected:
    void SetUp() override { application(); }

    void make(std::shared_ptr<corvane::MainQueue> queue = nullptr) { makeView(40, 10, std::move(queue)); }

    void feed(std::string_view text)
    {
        view->feed(text);
        view->frameTick();
    }

    QColor cellColor(const QImage& image, int col, int row, double dx = 0.5, double dy = 0.5)
    {
        const QSizeF cell = *view->cellDimension();
        return image.pixelColor(static_cast<int>((col + dx) * cell.width()),
                                static_cast<int>((row + dy) * cell.height()));
    }

    QRect cellRect(int col, int row, int width = 1)
    {
        const QSizeF cell = *view->cellDimension();
        return QRectF(col * cell.width(), row * cell.height(), width * cell.width(), cell.height()).toAlignedRect();
    }
};

// Pixels of a cell that are neither of two colours (the glyph's ink).
int inkPixels(const QImage& image, const QRect& cell, const QColor& background)
{
    int ink = 0;
    for (int y = cell.top(); y <= cell.bottom(); ++y)
        for (int x = cell.left(); x <= cell.right(); ++x)
            ink += image.pixelColor(x, y).rgb() != background.rgb() ? 1 : 0;
    return ink;
}

} // namespace

TEST_F(TerminalViewDisplayTest, theCpuPathDrawsCellsTextAndTheSelection)
{
    make();
    feed("\x1b[42mgg\x1b[0m W \x1b[38;2;255;0;0mR");
    const QImage frame = view->captureFrame();
    const Color green = view->terminal().terminalLock.withLock([&] { return *view->terminal().paletteColor(2); });
    EXPECT_EQ(cellColor(frame, 0, 0, 0.5, 0.05).rgb(), QColor::fromRgba64(green.red, green.green, green.blue).rgb());
    // A glyph leaves ink in its cell; a blank cell has none.
    EXPECT_GT(inkPixels(frame, cellRect(3, 0), QColor(0, 0, 0)), 10);
    EXPECT_EQ(inkPixels(frame, cellRect(2, 0), QColor(0, 0, 0)), 0);
    // True-colour text keeps its colour: the reddest pixel of the cell is pure red.
    int reddest = 0;
    const QRect r = cellRect(5, 0);
    for (int y = r.top(); y <= r.bottom(); ++y)
        for (int x = r.left(); x <= r.right(); ++x)
            if (frame.pixelColor(x, y).green() == 0)
                reddest = std::max(reddest, frame.pixelColor(x, y).red());
    EXPECT_EQ(reddest, 255);

    // Selecting everything paints the selection colour behind every cell of the text rows.
    view->selectAll();
    view->frameTick();
    const QImage selected = view->captureFrame();
    EXPECT_EQ(cellColor(selected, 2, 0, 0.5, 0.05).rgb(), view->selectedTextBackgroundColor().rgb());
    view->selectNone();
    view->frameTick();
    EXPECT_EQ(cellColor(view->captureFrame(), 2, 0, 0.5, 0.05).rgb(), QColor(0, 0, 0).rgb());
}

TEST_F(TerminalViewDisplayTest, hostsReadAndChangeTheSelection)
{
    make();
    EXPECT_FALSE(view->selectionActive());
    EXPECT_EQ(view->getSelection(), std::nullopt);
    std::string text;
    for (int i = 0; i < 15; ++i)
        text += "line" + std::to_string(i) + "\r\n";
    feed(text + "last");
    view->selectAll();
    EXPECT_TRUE(view->selectionActive());
    const auto all = view->getSelection();
    ASSERT_TRUE(all);
    // Scrollback and screen, every line.
    EXPECT_EQ(all->find("line0\n"), 0u);
    EXPECT_NE(all->find("line14\nlast"), std::string::npos);
    view->selectNone();
    EXPECT_FALSE(view->selectionActive());
    EXPECT_EQ(view->getSelection(), std::nullopt);
    view->selectNone(); // nothing selected: nothing happens
    EXPECT_FALSE(view->selectionActive());

    view->setSemanticPromptClickBehavior(
        SemanticPromptClickBehavior::requireModifier(SemanticPromptClickModifiers::command));
    const SemanticPromptClickBehavior behavior = view->semanticPromptClickBehavior();
    EXPECT_EQ(behavior.kind, SemanticPromptClickBehavior::Kind::requireModifier);
    EXPECT_EQ(behavior.modifiers, SemanticPromptClickModifiers::command);
}

TEST_F(TerminalViewDisplayTest, blinkingTextFlipsEveryIntervalAndStopsWithoutReason)
{
    auto queue = std::make_shared<corvane::ManualMainQueue>();
    make(queue);
    view->textBlink().applicationDidBecomeActive();
    feed("plain\r\n\x1b[5mblink\x1b[0m");
    ASSERT_TRUE(view->textBlink().timerRunning());
    EXPECT_TRUE(view->textBlinkVisible());
    queue->advance(TextBlink::interval);
    EXPECT_FALSE(view->textBlinkVisible());
    // The frame carries the phase: the blinking cells show no ink, the plain ones do.
    view->frameTick();
    QImage frame = view->captureFrame();
    EXPECT_EQ(inkPixels(frame, cellRect(0, 1), QColor(0, 0, 0)), 0);
    EXPECT_GT(inkPixels(frame, cellRect(0, 0), QColor(0, 0, 0)), 0);
    queue->advance(TextBlink::interval);
    EXPECT_TRUE(view->textBlinkVisible());
    view->frameTick();
    frame = view->captureFrame();
    EXPECT_GT(inkPixels(frame, cellRect(0, 1), QColor(0, 0, 0)), 0);

    // Inactive application: the timer stops and the text stays visible.
    queue->advance(TextBlink::interval);
    EXPECT_FALSE(view->textBlinkVisible());
    view->textBlink().applicationWillResignActive();
    EXPECT_FALSE(view->textBlink().timerRunning());
    EXPECT_TRUE(view->textBlinkVisible());
    view->textBlink().applicationDidBecomeActive();
    EXPECT_TRUE(view->textBlink().timerRunning());

    // Reduce motion stops it at once.
    TerminalView::setReduceMotion(true);
    view->textBlink().accessibilityDisplayOptionsDidChange();
    EXPECT_FALSE(view->textBlink().timerRunning());
    TerminalView::setReduceMotion(false);

    // No blinking text left on screen: a frame stops the timer.
    view->textBlink().accessibilityDisplayOptionsDidChange();
    ASSERT_TRUE(view->textBlink().timerRunning());
    feed("\x1b[2J");
    EXPECT_FALSE(view->textBlink().timerRunning());
    view.reset();
    queue->advance(10); // ticks after the view is gone do nothing
}

TEST_F(TerminalViewDisplayTest, theCaretSitsOnTheCursorCellInTheProgramsStyle)
{
    make();
    CaretView* caret = view->caretView();
    ASSERT_NE(caret, nullptr);
    feed("\x1b[3;5H");
    EXPECT_TRUE(caret->isVisibleTo(view.get()));
    EXPECT_EQ(caret->geometry(), cellRect(4, 2));
    feed("\xe4\xb8\x80\x1b[D\x1b[D"); // a wide character, cursor back on it
    EXPECT_EQ(caret->glyphColumnWidth(), 2);
    EXPECT_EQ(caret->geometry(), cellRect(4, 2, 2));
    // The character is typeset in a font that has it, which is not the view's own.
    ASSERT_TRUE(caret->ctline());
    ASSERT_EQ(caret->ctline()->size(), 1u);
    const FontPtr cjk = caret->ctline()->front().font;
    ASSERT_TRUE(cjk);
    EXPECT_TRUE(fontHasGlyph(*cjk, 0x4E00));
    EXPECT_NE(cjk, engineFontFor(FontLookup::shared(), view->font()));
    feed("\x1b[?25l");
    EXPECT_FALSE(caret->isVisibleTo(view.get()));
    feed("\x1b[?25h");
    EXPECT_TRUE(caret->isVisibleTo(view.get()));

    // DECSCUSR: the caret takes the program's style; a steady style does not blink.
    feed("\x1b[6 q");
    ASSERT_TRUE(pumpUntil([&] { return caret->style() == CursorStyle::steadyBar; }));
    EXPECT_FALSE(caret->isBlinking());
    EXPECT_EQ(caret->opacity(), 1);
    feed("\x1b[1 q");
    ASSERT_TRUE(pumpUntil([&] { return caret->style() == CursorStyle::blinkBlock; }));

    // Blinking follows focus while the caret tracks it.
    view->setViewHasFocus(true);
    view->activateWindow();
    ASSERT_TRUE(pumpUntil([&] { return view->viewHasFocus(); }));
    caret->updateAnimation();
    EXPECT_TRUE(caret->isBlinking());
    view->setViewHasFocus(false);
    EXPECT_FALSE(caret->isBlinking());
    caret->setTracksFocus(false);
    EXPECT_TRUE(caret->isBlinking());

    // A blinking cell in its hidden phase shows a space under a block caret; a lone text-default
    // emoji asks for the text presentation.
    CaretViewRenderData data;
    data.character = "A";
    data.cellAttribute.style.rawValue = CharacterStyle::blink;
    data.textBlinkVisible = false;
    caret->applyRenderData(data);
    EXPECT_EQ(caret->text(), QStringLiteral(" "));
    data.character = "\xe2\x9d\xa4"; // U+2764
    data.textBlinkVisible = true;
    caret->applyRenderData(data);
    EXPECT_EQ(caret->text(), QString::fromUcs4(U"\u2764\uFE0E"));
    data.character = "\xf0\x9f\x98\x80"; // U+1F600
    caret->applyRenderData(data);
    EXPECT_EQ(caret->text(), QString::fromUcs4(U"\U0001F600"));
}

TEST_F(TerminalViewDisplayTest, theScrollerFollowsTheScrollbackAndTheLegacyStyleTakesWidth)
{
    make();
    TerminalScroller* scroller = view->scroller();
    ASSERT_NE(scroller, nullptr);
    EXPECT_FALSE(scroller->isEnabled());
    std::string text;
    for (int i = 0; i < 39; ++i)
        text += std::to_string(i) + "\r\n";
    feed(text);
    view->frameTick();
    ASSERT_TRUE(scroller->isEnabled());
    EXPECT_DOUBLE_EQ(scroller->position(), 1.0);
    EXPECT_NEAR(scroller->knobProportion(), 10.0 / 40.0, 0.01);
    view->scrollTo(0, true);
    view->frameTick();
    EXPECT_DOUBLE_EQ(scroller->position(), 0.0);
    // Scrolling flashes the overlay knob and schedules its hiding.
    EXPECT_TRUE(view->overlayScrollerIndicator()->isVisibleTo(view.get()));
    EXPECT_TRUE(view->overlayScrollerHideScheduled());
    view->hideOverlayScroller(false);
    EXPECT_FALSE(view->overlayScrollerIndicator()->isVisibleTo(view.get()));
    view->scrollTo(15, true);
    view->frameTick();
    EXPECT_NEAR(scroller->position(), 0.5, 0.001);
    view->clearScrollback();
    view->frameTick();
    EXPECT_FALSE(scroller->isEnabled());

    // Overlay: the grid uses the whole width and the optimal frame is exactly the cells.
    const QSizeF cell = *view->cellDimension();
    EXPECT_EQ(view->reservedScrollerWidth(), 0);
    EXPECT_EQ(view->getOptimalFrameSize(), QRectF(0, 0, 40 * cell.width(), 10 * cell.height()));
    // Legacy: the scroller shows and takes its width from the grid; back again restores it.
    const int64_t cols = view->dimensions().cols;
    view->setScrollerStyle(ScrollerStyle::legacy);
    EXPECT_TRUE(scroller->isVisibleTo(view.get()));
    const double reserved = view->reservedScrollerWidth();
    ASSERT_GT(reserved, 0);
    EXPECT_EQ(view->dimensions().cols, static_cast<int64_t>((view->width() - reserved) / cell.width()));
    EXPECT_LT(view->dimensions().cols, cols);
    EXPECT_EQ(view->getOptimalFrameSize().width(),
              static_cast<double>(view->dimensions().cols) * cell.width() + reserved);
    view->setScrollerStyle(ScrollerStyle::overlay);
    EXPECT_EQ(view->dimensions().cols, cols);
    EXPECT_EQ(view->scroller(), scroller); // one scroller however often the style changes
}

TEST_F(TerminalViewDisplayTest, focusChangesReachProgramsThatAskOnce)
{
    make();
    view->activateWindow();
    view->setFocus();
    ASSERT_TRUE(pumpUntil([&] { return view->viewHasFocus(); }));
    pumpFor(50);
    feed("\x1b[?1004h");
    ASSERT_TRUE(pumpUntil([&] { return delegate->sentText() == "\x1b[I"; }));
    delegate->sent.clear();
    // A change is reported once however often it is looked at.
    view->setViewHasFocus(false);
    view->updateTerminalFocus();
    view->updateTerminalFocus();
    ASSERT_TRUE(pumpUntil([&] { return !delegate->sent.empty(); }));
    pumpFor(30);
    EXPECT_EQ(delegate->sentText(), "\x1b[O");
    view->setViewHasFocus(true);
    view->updateTerminalFocus();
    view->updateTerminalFocus();
    ASSERT_TRUE(pumpUntil([&] { return delegate->sentText() == "\x1b[O\x1b[I"; })) << delegate->sentText();

    EXPECT_TRUE(view->stopUserInterface());
    EXPECT_EQ(view->uiShutdownState(), TerminalView::UIShutdownState::stopped);
    view->setViewHasFocus(false);
    view->updateTerminalFocus(); // stopped: no longer reported
    pumpFor(30);
    EXPECT_EQ(delegate->sentText(), "\x1b[O\x1b[I");
    EXPECT_TRUE(view->stopUserInterface());
}

TEST_F(TerminalViewDisplayTest, theDebugViewShowsTheRingAndItsOffsets)
{
    make();
    auto* debug = new TerminalDebugView(QRect(0, 0, 200, 100), view.get());
    EXPECT_EQ(view->debugView(), debug);
    EXPECT_EQ(debug->statusText(), QStringLiteral("WAITING"));
    feed("ab\r\ncd");
    ASSERT_TRUE(debug->latestSnapshot());
    const auto& snapshot = *debug->latestSnapshot();
    EXPECT_EQ(snapshot.status.rfind("x: 2 y: 1 yDisp: 0 yBase: 0 clc: ", 0), 0u) << snapshot.status;
    EXPECT_EQ(debug->statusText().toStdString(), snapshot.status);
    ASSERT_GE(snapshot.rows.size(), 2u);
    EXPECT_TRUE(snapshot.rows[0].isDisplayRow);
    EXPECT_TRUE(snapshot.rows[0].isBaseRow);
    EXPECT_EQ(TerminalDebugView::physicalLine(snapshot.rows[0]).substr(0, 11), "[000:000]DB");
    EXPECT_EQ(snapshot.rows[1].logicalText.substr(0, 3), "cd ");
    EXPECT_EQ(TerminalDebugView::logicalLine(snapshot.rows[1]).substr(0, 9), "[001]  cd");
}

TEST_F(TerminalViewDisplayTest, colourPropertiesClampAndRedraw)
{
    make();
    view->setNativeBackgroundAlpha(1.5);
    EXPECT_EQ(view->nativeBackgroundAlpha(), 1.0);
    view->setNativeBackgroundAlpha(-1);
    EXPECT_EQ(view->nativeBackgroundAlpha(), 0.0);
    view->setNativeBackgroundAlpha(1);
    // A new selection colour reaches the next frame.
    feed("x");
    view->setSelectedTextBackgroundColor(QColor(10, 200, 30));
    view->selectAll();
    view->frameTick();
    EXPECT_EQ(cellColor(view->captureFrame(), 0, 0, 0.5, 0.05).rgb(), QColor(10, 200, 30).rgb());
}

TEST_F(TerminalViewDisplayTest, hostAndProgramColoursReachTheFrameAndTheCaret)
{
    make();
    feed("\x1b[41m \x1b[0m");
    std::vector<Color> base;
    for (int i = 0; i < 16; ++i)
        base.push_back(Color::from16Bit(static_cast<uint16_t>(i * 4096), 0x8000, 0x1000));
    // Fifteen colours: the palette stays, the screen is still redrawn.
    const Color before = view->terminal().terminalLock.withLock([&] { return *view->terminal().paletteColor(1); });
    view->installColors(std::vector<Color>(base.begin(), base.begin() + 15));
    EXPECT_EQ(view->terminal().terminalLock.withLock([&] { return *view->terminal().paletteColor(1); }), before);
    view->installColors(base);
    view->frameTick();
    EXPECT_EQ(cellColor(view->captureFrame(), 0, 0, 0.5, 0.05).rgb(),
              QColor::fromRgba64(base[1].red, base[1].green, base[1].blue).rgb());

    // OSC 12 colours the caret; OSC 112 gives back the configured one.
    const QColor configured = view->caretColor();
    feed("\x1b]12;rgb:ff/00/00\x1b\\");
    ASSERT_TRUE(pumpUntil([&] { return view->caretColor() == QColor(255, 0, 0); }));
    EXPECT_FALSE(view->cursorColorIsDefault());
    feed("\x1b]112\x1b\\");
    ASSERT_TRUE(pumpUntil([&] { return view->caretColor() == configured; }));
    EXPECT_TRUE(view->cursorColorIsDefault());
}

TEST(KittyClipboardBridgeTest, clipboardFormatsBecomeMimeTypesFirstOneWins)
{
    const auto mapping = KittyClipboardBridge::mimeMapping(
        {"text/plain;charset=utf-8", "TEXT/PLAIN", "text/html", "application/x-qt-image", "bogus", "a/"});
    EXPECT_EQ(mapping.mimeTypes, (std::vector<std::string>{"text/plain", "text/html", "application/x-qt-image"}));
    EXPECT_EQ(mapping.typeForMime.at("text/plain"), "text/plain;charset=utf-8");
    struct Case {
        const char* type;
        bool valid;
    } cases[] = {{"text/plain", true}, {"a/b", true},    {"ab", false},      {"/ab", false},
                 {"ab/", false},       {"a/b/c", false}, {"te xt/p", false}, {"x-a+b/c.d^e_f!#$&", true}};
    for (const auto& c : cases)
        EXPECT_EQ(KittyClipboardBridge::isValidMimeType(c.type), c.valid) << c.type;
    std::string tooLong(254, 'a');
    tooLong.append("/b");
    EXPECT_FALSE(KittyClipboardBridge::isValidMimeType(tooLong));
}

TEST_F(TerminalViewDisplayTest, programClipboardRequestsUseTheClipboardWithinTheHostsCapabilities)
{
    make();
    // Without capabilities the terminal's requests are refused at once.
    bool called = false;
    EXPECT_FALSE(view->terminal().terminalLock.withLock([&] {
        return view->terminal().delegate()->kittyClipboardRead(view->terminal(), KittyClipboardLocation::standard,
                                                               "text/plain",
                                                               [&](KittyClipboardReadResult) { called = true; });
    }));
    pumpFor(20);
    EXPECT_FALSE(called);

    // Writes land on the clipboard; reads find them by MIME type in any letter case.
    KittyClipboardWriteContent content;
    content.representations.push_back({"text/plain", {'h', 'i'}});
    content.representations.push_back({"Text/X-Custom", {'1'}});
    EXPECT_EQ(view->kittyWriteClipboard(KittyClipboardLocation::standard, content), KittyClipboardWriteResult::success);
    EXPECT_EQ(view->kittyReadClipboard(KittyClipboardLocation::standard, "TEXT/plain"),
              (KittyClipboardReadResult{KittyClipboardReadResult::Kind::data, {'h', 'i'}}));
    const auto types = view->kittyAvailableMimeTypes(KittyClipboardLocation::standard);
    EXPECT_NE(std::find(types.begin(), types.end(), "text/x-custom"), types.end());
    // A type without a slash fails the whole write and leaves the clipboard alone.
    KittyClipboardWriteContent bad;
    bad.representations.push_back({"text/plain", {'n', 'o'}});
    bad.representations.push_back({"plain", {'x'}});
    EXPECT_EQ(view->kittyWriteClipboard(KittyClipboardLocation::standard, bad), KittyClipboardWriteResult::invalidData);
    EXPECT_EQ(view->kittyReadClipboard(KittyClipboardLocation::standard, "text/plain"),
              (KittyClipboardReadResult{KittyClipboardReadResult::Kind::data, {'h', 'i'}}));

    // A snapshot reads nothing once the clipboard changed after it was taken.
    auto snapshot = view->kittyClipboardSnapshot(KittyClipboardLocation::standard);
    ASSERT_TRUE(snapshot);
    std::optional<KittyClipboardReadResult> first;
    ASSERT_TRUE(snapshot->read("text/plain", [&](KittyClipboardReadResult r) { first = r; }));
    ASSERT_TRUE(pumpUntil([&] { return first.has_value(); }));
    EXPECT_EQ(first->kind, KittyClipboardReadResult::Kind::data);
    QGuiApplication::clipboard()->setText("changed");
    std::optional<KittyClipboardReadResult> second;
    ASSERT_TRUE(snapshot->read("text/plain", [&](KittyClipboardReadResult r) { second = r; }));
    ASSERT_TRUE(pumpUntil([&] { return second.has_value(); }));
    EXPECT_EQ(second->kind, KittyClipboardReadResult::Kind::unavailable);
}

TEST_F(TerminalViewDisplayTest, pastedTextIsBracketedAndItsControlBytesFiltered)
{
    make();
    feed("\x1b[?2004h");
    view->pasteText("a\x1b[31mb\x03");
    ASSERT_TRUE(pumpUntil([&] { return delegate->sentText().find("\x1b[201~") != std::string::npos; }));
    const std::string sent = delegate->sentText();
    EXPECT_EQ(sent.rfind("\x1b[200~", 0), 0u) << sent;
    // The escape and the interrupt never reach the program inside the paste.
    const std::string body = sent.substr(6, sent.size() - 12);
    EXPECT_EQ(body.find('\x1b'), std::string::npos) << body;
    EXPECT_EQ(body.find('\x03'), std::string::npos) << body;
    EXPECT_FALSE(view->sendKittyPasteEvent(KittyClipboardLocation::standard)); // the host allows nothing
}

// The caret is drawn over the terminal: beside a bar, above an underline and inside the hollow
// rectangle of an unfocused caret, the cell shows the terminal's background as drawn.
TEST_F(TerminalViewDisplayTest, theCaretLeavesTheRestOfItsCellAsTheTerminalDrewIt)
{
    make();
    view->setNativeBackgroundColor(QColor(20, 40, 90));
    CaretView* caret = view->caretView();
    ASSERT_NE(caret, nullptr);
    caret->setTracksFocus(false);
    feed("\x1b[3;5H");
    const struct {
        const char* sequence;
        bool focused;
        double dx, dy;
        const char* what;
    } cases[] = {
        {"\x1b[6 q", true, 0.7, 0.5, "beside a bar"},
        {"\x1b[4 q", true, 0.5, 0.3, "above an underline"},
        {"\x1b[2 q", false, 0.5, 0.5, "inside an unfocused block"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        caret->setTracksFocus(!c.focused);
        view->setViewHasFocus(false);
        feed(c.sequence);
        ASSERT_TRUE(pumpUntil([&] { return caret->isVisibleTo(view.get()); }));
        pumpFor(50);
        const QImage shown = view->grab().toImage();
        EXPECT_EQ(cellColor(shown, 4, 2, c.dx, c.dy).rgb(), QColor(20, 40, 90).rgb());
        EXPECT_EQ(cellColor(shown, 10, 5).rgb(), QColor(20, 40, 90).rgb()) << "a cell away from the caret";
    }
}

// Without a selected-text colour, selected text keeps its own colour on the selection's fill,
// held to the minimum contrast against that fill; with one, it takes that colour.
TEST_F(TerminalViewDisplayTest, selectedTextKeepsItsColourUnlessTheHostGivesOne)
{
    make();
    feed("\x1b[38;2;200;0;0mRRRR");
    const auto inkOfSelectedCell = [&] {
        view->selectAll();
        view->frameTick();
        const QImage frame = view->captureFrame();
        const QRect r = cellRect(1, 0);
        const QColor fill = frame.pixelColor(r.left(), r.top());
        // The ink pixel farthest from the fill.
        QColor ink = fill;
        int farthest = 0;
        for (int y = r.top(); y <= r.bottom(); ++y)
            for (int x = r.left(); x <= r.right(); ++x) {
                const QColor c = frame.pixelColor(x, y);
                const int d = std::abs(c.red() - fill.red()) + std::abs(c.green() - fill.green())
                              + std::abs(c.blue() - fill.blue());
                if (d > farthest) {
                    farthest = d;
                    ink = c;
                }
            }
        return std::pair{fill, ink};
    };

    view->setSelectedTextBackgroundColor(QColor(40, 40, 120));
    view->setSelectedTextForegroundColor(std::nullopt);
    auto [fill, ink] = inkOfSelectedCell();
    EXPECT_EQ(fill.rgb(), QColor(40, 40, 120).rgb());
    EXPECT_EQ(ink.rgb(), QColor(200, 0, 0).rgb()) << "the text's own colour";

    // A fill close to the text's colour: the renderer's minimum contrast keeps it readable.
    view->setSelectedTextBackgroundColor(QColor(180, 20, 20));
    view->setMinimumContrastRatio(4.5);
    std::tie(fill, ink) = inkOfSelectedCell();
    const auto luminance = [](const QColor& c) { return 0.2126 * c.redF() + 0.7152 * c.greenF() + 0.0722 * c.blueF(); };
    EXPECT_GT(std::abs(luminance(ink) - luminance(fill)), 0.2) << "ink " << ink.name().toStdString();
    view->setMinimumContrastRatio(1);

    view->setSelectedTextBackgroundColor(QColor(40, 40, 120));
    view->setSelectedTextForegroundColor(QColor(255, 255, 0));
    std::tie(fill, ink) = inkOfSelectedCell();
    EXPECT_EQ(ink.rgb(), QColor(255, 255, 0).rgb()) << "the host's colour";
}
