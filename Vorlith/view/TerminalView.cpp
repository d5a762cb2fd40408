/*
 * Ties a terminal to a Qt widget. Fed bytes reach the terminal through the render owner, and a
 * dirty signal makes the frame driver tick on the main thread. A tick collects pending requests
 * from the mailbox, prepares a frame, applies its side effects, places the caret and then repaints
 * or passes the work to the GL surface. Input runs the other way, from the mouse and keyboard
 * helpers through the input sender to the delegate. The terminal is used under terminalLock, while
 * a published copy of cell size and colours serves other threads.
 */
#include "Vorlith/view/TerminalView.h"

#include "Vorlith/pipeline/Precondition.h"
#include "Vorlith/protocols/StandardProtocols.h"
#include "Vorlith/render/fonts/FontLookup.h"
#include "Vorlith/render/text/TextBlink.h"
#include "Vorlith/selection/SelectionService.h"
#include "Vorlith/selection/search/SearchService.h"
#include "Vorlith/view/CaretView.h"
#include "Vorlith/view/ColorConversions.h"
#include "Vorlith/view/CoreGraphicsTerminalViewDrawer.h"
#include "Vorlith/view/GlSurfaceFrameRenderer.h"
#include "Vorlith/view/GlTerminalSurface.h"
#include "Vorlith/view/HeapTrim.h"
#include "Vorlith/view/KittyClipboardBridge.h"
#include "Vorlith/view/QtFrameTickSource.h"
#include "Vorlith/view/QtMainQueue.h"
#include "Vorlith/view/TerminalDebugView.h"
#include "Vorlith/view/TerminalGlLayerView.h"
#include "Vorlith/view/TerminalProgressBarView.h"
#include "Vorlith/view/TerminalTextInput.h"
#include "Vorlith/view/TerminalViewFind.h"
#include "Vorlith/view/TerminalViewKeyboard.h"
#include "Vorlith/view/TerminalViewLinks.h"
#include "Vorlith/view/TerminalViewMouse.h"
#include "Vorlith/view/TerminalViewPasteboard.h"
#include "Vorlith/view/TerminalViewTerminalHost.h"
#include "common/Log.h"

#include <QAccessible>
#include <QApplication>
#include <QFontDatabase>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QPointer>
#include <QResizeEvent>
#include <QScreen>
#include <QTimer>
#include <QWheelEvent>
#include <QWindow>

#include <chrono>
#include <climits>
#include <cmath>
#include <utility>

namespace vorlith {

namespace {

// Points times scale, half away from zero, at least 1; the largest integer when it does not fit.
int64_t pixels(double points, double scale)
{
    const double value = std::round(points * scale);
    // The range is checked before the cast, which is undefined for values that do not fit.
    // INT64_MAX itself rounds up to 2^63 as a double, hence the >=. A NaN also ends here. At scale
    // 1.5, 7.5 points are 11.25 and become 11.
    if (!std::isfinite(value) || value >= static_cast<double>(INT64_MAX))
        return INT64_MAX;
    return std::max<int64_t>(1, static_cast<int64_t>(value));
}

// The steady clock does not jump when the system time is set, so intervals measured with it, as
// for the bell, stay right.
uint64_t uptimeNs()
{
    return static_cast<uint64_t>(
        std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
            .count());
}

} // namespace

TerminalView::TerminalView(QWidget* parent, std::optional<QFont> font, std::optional<TerminalOptions> options,
                           std::shared_ptr<corvane::MainQueue> mainQueue)
    : QWidget(parent), mainQueue_(mainQueue ? std::move(mainQueue) : std::make_shared<QtMainQueue>())
{
    // Checked before anything is built, because the widgets and callbacks made below belong to the
    // main thread.
    if (!mainQueue_->isCurrent())
        pipelineMisuse("terminal view made off the main thread");
    // The signal, the event queue and the input sender come before the host, which is handed all
    // three, and they are shared so that callbacks can hold them independently of the view.
    frameSignal_ = std::make_shared<FrameDriverSignal>(mainQueue_);
    eventQueue_ = std::make_shared<TerminalEventQueue>(mainQueue_);
    inputSender_ = std::make_shared<TerminalInputSender>(mainQueue_);
    feedSender_ = std::make_shared<TerminalFeedSender>();
    renderOwner_ = std::make_shared<TerminalRenderOwner>();
    host_ = std::make_shared<TerminalViewTerminalHost>(this, mainQueue_, frameSignal_, eventQueue_, inputSender_);
    drawer_ = std::make_unique<CoreGraphicsTerminalViewDrawer>(FontLookup::shared());
    if (options)
        startupOptions_ = *options;
    const QFont normal = font ? *font : QFontDatabase::systemFont(QFontDatabase::FixedFont);
    fontSet_.normal = normal;
    fontSet_.bold = normal;
    fontSet_.bold.setBold(true);
    fontSet_.italic = normal;
    fontSet_.italic.setItalic(true);
    // Derived from the bold font, so it differs from it just in the italic flag and shares family
    // and size with the other three.
    fontSet_.boldItalic = fontSet_.bold;
    fontSet_.boldItalic.setItalic(true);
    // Both colours have to be set before setup, which reads nativeBg_ without testing it.
    nativeFg_ = palette().color(QPalette::Text);
    nativeBg_ = palette().color(QPalette::Base);
    setAttribute(Qt::WA_OpaquePaintEvent);
    setAttribute(Qt::WA_InputMethodEnabled);
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::IBeamCursor);
    mouse_ = std::make_unique<TerminalViewMouse>(*this);
    pasteboard_ = std::make_unique<TerminalViewPasteboard>(*this);
    keyboard_ = std::make_unique<TerminalViewKeyboard>(*this);
    // The two refer to each other: the text input takes the keyboard by reference, and the
    // keyboard then gets a plain pointer back. The destructor clears that pointer before the
    // members go.
    textInput_ = std::make_unique<TerminalTextInput>(*this, *keyboard_);
    keyboard_->setTextInput(textInput_.get());
    setup();
}

TerminalView::~TerminalView()
{
    // Before the members they use go.
    delete find_;
    find_ = nullptr;
    delete links_;
    links_ = nullptr;
    keyboard_->setTextInput(nullptr);
    // Stopped while the view is still whole, since this drains the frame signal and touches the
    // driver, the timers and the caret. It does nothing if the owner has already called it.
    stopUserInterface();
    host_->detachView();
    eventQueue_.reset();
    selection_.reset(); // unregisters under the terminal lock while the terminal lives
    requestHeapTrim();  // the terminal's lines go with the view
}

void TerminalView::setup()
{
    // The driver comes first so that frames requested during the rest of the set-up find it in
    // place.
    makeFrameDriver();
    // The queue can outlive the view, so its callbacks hold a guarded pointer that turns null once
    // the widget is destroyed.
    QPointer<TerminalView> weak(this);
    eventQueue_->configure(
        [weak](TerminalEvent event) {
            if (weak)
                weak->handleTerminalEvent(event);
        },
        [weak] { return weak && weak->terminal_ && !weak->terminal_->terminalLock.isHeldByCurrentThread(); });
    // Creates the terminal, which the installers below and the caret's style lookup need.
    setupTerminal(contentWidth(width()), height());
    QPalette colors = palette();
    colors.setColor(QPalette::Window, *nativeBg_);
    setPalette(colors);
    // A translucent background is drawn over what lies behind the view, which Qt then paints first.
    setAttribute(Qt::WA_OpaquePaintEvent, nativeBg_->alpha() == 255);
    installInputSender();
    installFeedSender();
    installProgressBar();
    links_ = new TerminalViewLinks(*this);
    find_ = new TerminalViewFind(*this);
    // Links see the pointer through the mouse handling's hit test and click rules.
    mouse_->linkClick = [this](const TerminalMouseHit& hit, bool command) {
        return links_ && links_->clicked(hit.grid, command);
    };
    mouse_->hoverMoved = [this](const TerminalMouseHit& hit, bool) {
        if (links_)
            links_->pointerMoved(hit.grid);
    };
    // links_ is tested in these callbacks because the destructor deletes it while the mouse
    // handling still exists.
    mouse_->wantsPointerMotion = [this] { return links_ && links_->needsTrackingArea(); };
    // Text the input path marks as pasted takes the pasteboard's checks.
    keyboard_->pasteHandler = [this](std::string_view text) { pasteboard_->pasteText(text); };
    pasteboard_->offerPasteEvent = [this](KittyClipboardLocation location) { return sendKittyPasteEvent(location); };
    installCaretAndBlink();
    configureScroller();
}

void TerminalView::installCaretAndBlink()
{
    const CursorStyle style = terminal_->terminalLock.withLock([&] { return terminal_->options().cursorStyle; });
    // The style was copied out first, so the widget is made without holding the terminal lock. It
    // stays hidden until a frame gives it a place.
    caretView_ = new CaretView(this, style);
    caretView_->hide();
    QPointer<TerminalView> weak(this);
    TextBlink::Environment environment;
    environment.hasWindow = [weak] { return weak && weak->isVisible() && weak->window()->windowHandle(); };
    environment.applicationIsActive = [] { return QGuiApplication::applicationState() == Qt::ApplicationActive; };
    environment.reduceMotion = [] { return TerminalView::reduceMotion(); };
    // Held weakly, so the blink environment does not keep the render owner alive. Once the owner
    // is gone, the list of blinking rows is simply empty.
    std::weak_ptr<TerminalRenderOwner> owner = renderOwner_;
    environment.renderedBlinkRows = [owner] {
        const auto strong = owner.lock();
        return strong ? strong->mailbox.state.withLock([](auto& state) { return state.blinkRows; })
                      : std::vector<int64_t>{};
    };
    environment.postDirty = [signal = frameSignal_] { signal->post(FrameDriverSignal::dirty); };
    textBlink_ = TextBlink::make(terminal_, mainQueue_, std::move(environment));
    // The view is the connection's context object, so Qt drops the connection when the view is
    // destroyed.
    QObject::connect(qApp, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) {
        if (state == Qt::ApplicationActive)
            textBlink_->applicationDidBecomeActive();
        else
            textBlink_->applicationWillResignActive();
    });
}

void TerminalView::makeFrameDriver()
{
    frameDriver_ = FrameDriver::create(frameSignal_, mainQueue_);
    QPointer<TerminalView> weak(this);
    frameDriver_->onTick = [weak] {
        if (weak)
            weak->frameTick();
    };
    std::weak_ptr<TerminalRenderOwner> owner = renderOwner_;
    // Visibility goes straight to the render owner without passing through the view, so this
    // callback needs no view pointer.
    frameDriver_->onVisibilityChanged = [owner](bool visible) {
        if (const auto strong = owner.lock())
            strong->setVisibility(visible ? TerminalVisibility::potentiallyVisible : TerminalVisibility::notVisible);
    };
    frameDriver_->attach(std::make_unique<QtFrameTickSource>(frameDriver_, this), true);
}

// ---------------------------------------------------------------- set-up and options

void TerminalView::setupTerminal(double width, double height)
{
    // Measured first, because the grid below is the available size divided by the cell.
    cellDimension_ = computeCellDimension();
    // A repeated call starts from the options the terminal has now, so changes made since start-up
    // are kept. The first call has no terminal yet and uses the start-up options.
    TerminalOptions options = terminal_ ? terminal_->terminalLock.withLock([&] { return terminal_->options(); })
                                        : startupOptions_;
    const bool sized = !(width == 0 && height == 0);
    if (sized) {
        // The cast drops the fraction, so a column that fits only in part is not counted: a width
        // of 805 with cells 8 wide gives 100 columns. When both sizes are zero, the options keep
        // their own grid.
        options.cols = static_cast<int64_t>(width / cellDimension_->width());
        options.rows = static_cast<int64_t>(height / cellDimension_->height());
    }
    // An existing terminal is reset in place, not replaced, so shared pointers handed out earlier
    // still refer to the live one.
    if (terminal_ && sized) {
        terminal_->terminalLock.withLock([&] {
            terminal_->setOptions(options);
            terminal_->resetToInitialState(false);
        });
    }
    if (!terminal_) {
        terminal_ = std::make_shared<ViewTerminal>(host_, options);
        // Sixel, Kitty graphics, the Kitty keyboard and the OSC 5522 clipboard live above the
        // terminal: without them the window drops what the terminal advertises.
        terminal_->setProtocols(standardTerminalProtocols());
    }
    selection_.reset();
    terminal_->terminalLock.withLock([&] {
        terminal_->setBackgroundColor(Color::from16Bit(0, 0, 0));
        terminal_->setForegroundColor(Color::from16Bit(35389, 35389, 35389));
    });
    selection_ = std::make_shared<SelectionService>(*terminal_, false);
    search_ = std::make_shared<SearchService>(*terminal_);
    renderOwner_->attach(terminal_, selection_, search_);
    // The terminal's scroll notice also marks the view scrolled for the next frame.
    std::weak_ptr<TerminalViewTerminalHost> weakHost = host_;
    terminal_->terminalLock.withLock([&] {
        // A handler already in place is kept and runs first. The host is held weakly, so the
        // handler by itself does not keep it alive, and the post at the end wakes the driver.
        terminal_->onScrolled = [previous = terminal_->onScrolled, weakHost, signal = frameSignal_] {
            if (previous)
                previous();
            if (const auto host = weakHost.lock())
                host->crossThreadState.withLock(
                    [](TerminalViewCrossThreadState& state) { state.scrolledDirty = true; });
            signal->post(FrameDriverSignal::dirty);
        };
        terminal_->onRedrawOutsideParse = [signal = frameSignal_] { signal->post(FrameDriverSignal::dirty); };
    });
    publishCrossThreadState();
    // Computed before the lock is taken, since it depends on the view's measurements and not on
    // the terminal.
    const CellPixelSize cell = cellPixelSize();
    terminal_->terminalLock.withLock([&] { terminal_->setCellPixelSize(cell.width, cell.height); });
    QWidget::update();
}

void TerminalView::setLineSpacing(double spacing)
{
    lineSpacing_ = spacing;
    applyFontMetrics();
}

void TerminalView::setFont(const QFont& font)
{
    // The four faces are rebuilt together, and then the cell is measured and the grid refitted,
    // because a different font usually means a different number of cells for the same area.
    fontSet_.normal = font;
    fontSet_.bold = font;
    fontSet_.bold.setBold(true);
    fontSet_.italic = font;
    fontSet_.italic.setItalic(true);
    fontSet_.boldItalic = fontSet_.bold;
    fontSet_.boldItalic.setItalic(true);
    applyFontMetrics();
    // The resize behind applyFontMetrics does not clear the selection itself, and its rows and
    // columns may no longer cover the same text after the grid has changed.
    if (selection_)
        terminal_->terminalLock.withLock([&] { selection_->setActive(false); });
}

bool TerminalView::backspaceKeySendsControlH()
{
    // The host's setting wins without taking the lock; otherwise the mode kept in the terminal
    // decides.
    if (backspaceSendsControlH)
        return true;
    return terminal_->terminalLock.withLock([&] { return terminal_->modes.backarrowKeyMode; });
}

bool TerminalView::enableOsc8Hyperlinks()
{
    return terminal_->terminalLock.withLock([&] { return terminal_->options().enableOsc8Hyperlinks; });
}

void TerminalView::setEnableOsc8Hyperlinks(bool enabled)
{
    terminal_->terminalLock.withLock([&] { terminal_->setEnableOsc8Hyperlinks(enabled); });
    requestFrame();
}

void TerminalView::setCursorStyle(CursorStyle style)
{
    if (session()) {
        terminal_->terminalLock.withLock([&] {
            // An unchanged style is not set again, which spares the terminal a change that is
            // none.
            if (terminal_->options().cursorStyle != style)
                terminal_->setCursorStyle(style);
        });
    }
    requestFrame();
}

void TerminalView::cursorStyleChanged(CursorStyle style)
{
    if (caretView_) {
        caretView_->setStyle(style);
        if (cellDimension_ && !caretFrame_.isEmpty())
            caretView_->setGeometry(caretFrame_.toAlignedRect());
        caretView_->updateAnimation();
    }
    requestFrame();
}

Ansi256PaletteStrategy TerminalView::ansi256PaletteStrategy() { return renderOwner_->ansi256PaletteStrategy(); }

void TerminalView::setAnsi256PaletteStrategy(Ansi256PaletteStrategy strategy)
{
    renderOwner_->setAnsi256PaletteStrategy(strategy);
    requestFrame();
}

int64_t TerminalView::maximumBidiParagraphRows()
{
    const auto current = session();
    // Without a session, and for stored values below 1, the answer is 1, so callers can rely on at
    // least one row.
    if (!current)
        return 1;
    return current->terminal->terminalLock.withLock(
        [&] { return std::max<int64_t>(1, current->terminal->options().maximumBidiParagraphRows); });
}

void TerminalView::setMaximumBidiParagraphRows(int64_t rows)
{
    renderOwner_->setMaximumBidiParagraphRows(rows);
    requestFrame();
}

// ---------------------------------------------------------------- geometry

double TerminalView::backingScale() const
{
    // The window's own ratio is preferred. Before a native window exists the primary screen's
    // ratio is the best estimate, and remeasureCellDimensionIfBackingScaleChanged corrects it once
    // the window is there.
    if (const QWidget* top = window(); top && top->windowHandle())
        return top->windowHandle()->devicePixelRatio();
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        return screen->devicePixelRatio();
    return 1;
}

QSizeF TerminalView::computeCellDimension()
{
    const QFontMetricsF metrics(fontSet_.normal);
    const double lineHeight = std::ceil((metrics.ascent() + metrics.descent() + metrics.leading()) * lineSpacing_);
    const double scale = backingScale();
    // Remembered so that a later change of scale can be told from an unchanged one.
    cellDimensionBackingScale_ = scale;
    const double advance = metrics.horizontalAdvance(QChar('W'));
    // Rounds to whole device pixels, so columns do not drift off the pixel grid: an advance of 8.4
    // at scale 2 is 16.8, rounds to 17 and gives a width of 8.5.
    const double width = std::max(1.0, std::round(advance * scale) / scale);
    // Rounds up so that a line is not cut: a line height of 18 at scale 1.25 is 22.5, becomes 23
    // and gives 18.4. The lower bound of 1 also keeps a zero line spacing from producing a zero
    // divisor in the grid calculations.
    const double height = std::clamp(std::ceil(lineHeight * scale) / scale, 1.0, 8192.0);
    return {width, height};
}

CellPixelSize TerminalView::cellPixelSize() const
{
    const QSizeF cell = cellDimension_.value_or(QSizeF(1, 1));
    const double scale = backingScale();
    return {pixels(cell.width(), scale), pixels(cell.height(), scale)};
}

void TerminalView::publishCrossThreadState()
{
    const double imageScale = window() && window()->windowHandle() ? window()->windowHandle()->devicePixelRatio() : 1.0;
    std::optional<TerminalColors> nativeColors;
    if (nativeFg_ && nativeBg_)
        nativeColors = TerminalColors{colorFromQColor(*nativeFg_), colorFromQColor(*nativeBg_)};
    const CellPixelSize cell = cellPixelSize();
    // The values are worked out beforehand and stored in one go, so the lock is held briefly and a
    // reader does not see a new cell size beside old colours.
    host_->crossThreadState.withLock([&](TerminalViewCrossThreadState& state) {
        state.cachedCellPointSize = cellDimension_;
        state.cachedImageScale = imageScale;
        state.cachedCellPixelSize = cell;
        state.cachedNativeColors = nativeColors;
    });
}

TerminalViewCrossThreadState TerminalView::crossThreadState() { return host_->crossThreadState.load(); }

void TerminalView::applyFontMetrics()
{
    cellDimension_ = computeCellDimension();
    publishCrossThreadState();
    // While the grid is held, a new font changes the size of the cells but not their number.
    if (width() > 0 && height() > 0 && !gridHeld_) {
        resize(static_cast<int64_t>(contentWidth(width()) / cellDimension_->width()),
               static_cast<int64_t>(height() / cellDimension_->height()));
    }
    QWidget::update();
}

// Sizes here are columns and rows. This overload hides the pixel one, so the widget's own resize
// has to be written as QWidget::resize.
void TerminalView::resize(int64_t cols, int64_t rows)
{
    const CellPixelSize cell = cellPixelSize();
    int64_t newCols = 0;
    int64_t newRows = 0;
    terminal_->terminalLock.withLock([&] {
        terminal_->resize(cols, rows, cell.width, cell.height);
        terminal_->softReset();
        // Read back under the same lock, so the delegate is told the size the terminal really took
        // and not the one requested.
        newCols = terminal_->cols();
        newRows = terminal_->rows();
    });
    notifySizeChanged(newCols, newRows);
    // The flag is set before the frame is requested, so that the frame this request brings about
    // finds it in the mailbox.
    renderOwner_->mailbox.state.withLock([](auto& state) { state.updateScroller = true; });
    requestFrame();
}

bool TerminalView::processSizeChange(QSizeF newSize)
{
    if (gridHeld_)
        return false;
    if (newSize.width() == 0 && newSize.height() == 0)
        return false;
    if (!cellDimension_)
        return false;
    const auto rows = static_cast<int64_t>(newSize.height() / cellDimension_->height());
    const auto cols = static_cast<int64_t>(contentWidth(newSize.width()) / cellDimension_->width());
    const CellPixelSize cell = cellPixelSize();
    int64_t newCols = 0;
    int64_t newRows = 0;
    const bool changed = terminal_->terminalLock.withLock([&] {
        // An unchanged grid can still have cells of another pixel size, for example after a move
        // to a screen with another scale. The terminal gets the new cell size, but no one is told
        // of a resize.
        if (cols == terminal_->cols() && rows == terminal_->rows()) {
            terminal_->setCellPixelSize(cell.width, cell.height);
            return false;
        }
        resizeGridLocked(cols, rows, cell);
        newCols = terminal_->cols();
        newRows = terminal_->rows();
        return true;
    });
    if (!changed)
        return false;
    // Reported after the lock is released, so the delegate and the observer may call back into the
    // terminal.
    notifySizeChanged(newCols, newRows);
    renderOwner_->mailbox.state.withLock([](auto& state) { state.updateScroller = true; });
    requestFrame();
    return true;
}

bool TerminalView::remeasureCellDimensionIfBackingScaleChanged()
{
    if (!window() || !window()->windowHandle() || !cellDimension_)
        return false;
    // An exact comparison is enough, because the remembered value came from the same device pixel
    // ratio without any arithmetic.
    if (window()->windowHandle()->devicePixelRatio() == cellDimensionBackingScale_)
        return false;
    // The order matters: the new cell is measured, then published, then used to refit the grid.
    // The screen is marked dirty even if the grid stays the same, since text drawn at the old
    // scale no longer matches the pixels.
    cellDimension_ = computeCellDimension();
    publishCrossThreadState();
    processSizeChange(QSizeF(size()));
    terminal_->terminalLock.withLock([&] { terminal_->markScreenDirty(); });
    publishPendingSize(QSizeF(size()));
    QWidget::update();
    return true;
}

// The caller must hold the terminal lock. The selection is switched off before the lines are laid
// out anew, and the search results are dropped afterwards because they were found in the old
// layout.
void TerminalView::resizeGridLocked(int64_t cols, int64_t rows, CellPixelSize cell)
{
    if (selection_)
        selection_->setActive(false);
    terminal_->resize(cols, rows, cell.width, cell.height, false);
    if (search_)
        search_->invalidate();
}

void TerminalView::holdGrid(int64_t cols, int64_t rows)
{
    // From here until releaseGrid, the size handling in applyFontMetrics, processSizeChange and
    // publishPendingSize leaves the grid alone, whatever size the widget takes. A held size is not
    // reported through notifySizeChanged either.
    gridHeld_ = true;
    const CellPixelSize cell = cellPixelSize();
    const bool changed = terminal_->terminalLock.withLock([&] {
        if (cols == terminal_->cols() && rows == terminal_->rows())
            return false;
        resizeGridLocked(cols, rows, cell);
        return true;
    });
    if (!changed)
        return;
    renderOwner_->mailbox.state.withLock([](auto& state) { state.updateScroller = true; });
    requestFrame();
}

void TerminalView::releaseGrid()
{
    // Reads and clears the flag in one step, so releasing a grid that is not held does nothing.
    if (!std::exchange(gridHeld_, false))
        return;
    // A view never shown has no size of its own yet; its first show brings it.
    if (isVisible())
        processSizeChange(QSizeF(size()));
}

void TerminalView::publishPendingSize(QSizeF size)
{
    if ((size.width() == 0 && size.height() == 0) || !cellDimension_ || gridHeld_)
        return;
    const FrameTerminalSize grid{static_cast<int64_t>(contentWidth(size.width()) / cellDimension_->width()),
                                 static_cast<int64_t>(size.height() / cellDimension_->height())};
    // A later size overwrites one that no frame has taken yet, so a burst of resizes costs the
    // next frame a single grid change.
    renderOwner_->mailbox.state.withLock([&](auto& state) { state.pendingSize = grid; });
    requestFrame();
}

void TerminalView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // Qt can still send resize events after the user interface has been stopped; the frame
    // machinery they would use is already shut down.
    if (uiShutdownState_ != UIShutdownState::active)
        return;
    layoutScroller();
    if (glSurface_)
        glSurface_->setGeometry(rect());
    if (glLayerView_)
        glLayerView_->setFrameSize(QSizeF(event->size()));
    processSizeChange(QSizeF(event->size()));
    if (progressBar_)
        progressBar_->setGeometry(0, 0, width(), 3);
}

void TerminalView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (uiShutdownState_ != UIShutdownState::active)
        return;
    // A driver paused while hidden resumes by itself once it sees the view.
    const bool driverSuspended = frameDriver_ && frameDriver_->isVisibilitySuspended();
    remeasureCellDimensionIfBackingScaleChanged();
    // A grid released while the view was hidden is taken up now.
    processSizeChange(QSizeF(size()));
    publishCrossThreadState();
    if (frameDriver_)
        frameDriver_->setSurfaceVisible(true);
    // Asked anew, since the focus may have moved while the view was hidden.
    hasFocus_ = QWidget::hasFocus();
    updateTerminalFocus();
    // A new screen may have another backing scale: the cell is measured again.
    if (QWindow* handle = window()->windowHandle(); handle && handle != observedWindow_) {
        // Remembering the window keeps a second show from connecting the same handler twice.
        // Moving the view to another window gives another handle and so a new connection.
        observedWindow_ = handle;
        QObject::connect(handle, &QWindow::screenChanged, this, [this] {
            if (uiShutdownState_ != UIShutdownState::active)
                return;
            // A successful new measurement has already published its values; otherwise they are
            // published here, because the image scale is read from the window as well.
            if (!remeasureCellDimensionIfBackingScaleChanged())
                publishCrossThreadState();
            requestFrame();
        });
    }
    installKeyWindowObservers();
    textBlink_->startTextBlinkObservers();
    textBlink_->invalidateTextBlinkRows(std::nullopt);
    // GL: a surface built for this window, and its render thread running while the view is shown.
    if (isGlRendererActive()) {
        // The surface belongs to the window it was built for, so a view moved to another window
        // needs a new binding before the render loop starts.
        if (window() != glBoundWindow_)
            rebindRenderSurface(window());
        if (!usesRenderLoop())
            startRenderLoopIfSupported();
    }
    // driverSuspended was read before setSurfaceVisible(true), because that call can end the
    // suspension. Read here, it could no longer tell the two cases apart.
    if (!driverSuspended && isVisible())
        requestFrameAfterUnhide();
    requestFrame();
}

void TerminalView::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    if (uiShutdownState_ != UIShutdownState::active)
        return;
    // Hiding undoes what showEvent set up: the driver is told, the render loop stops, the
    // observers go and the blinking ends, so a hidden view causes no periodic work.
    if (frameDriver_)
        frameDriver_->setSurfaceVisible(false);
    stopRenderLoop();
    removeKeyWindowObservers();
    textBlink_->stopTextBlink();
    // A tab in the background keeps no window-sized image and no caches; showing it draws it
    // whole again.
    if (drawer_) {
        drawer_->releaseRetainedImages();
        requestHeapTrim();
    }
}

void TerminalView::focusInEvent(QFocusEvent* event)
{
    QWidget::focusInEvent(event);
    setViewHasFocus(true);
    updateTerminalFocus();
}

void TerminalView::focusOutEvent(QFocusEvent* event)
{
    QWidget::focusOutEvent(event);
    if (caretView_)
        caretView_->stopAnimations();
    setViewHasFocus(false);
    updateTerminalFocus();
}

void TerminalView::changeEvent(QEvent* event)
{
    // A palette change is acted on just once the caret exists, because setup sets the palette
    // before it makes the caret and would otherwise come through here half built.
    QWidget::changeEvent(event);
    // The window became or stopped being the active one.
    if (event->type() == QEvent::ActivationChange && keyWindowObserved_)
        updateTerminalFocus();
    else if (event->type() == QEvent::PaletteChange && caretView_)
        colorsChanged();
}

void TerminalView::applyResizeRequest(FrameTerminalSize size)
{
    if (!allowWindowOperations) {
        corvane::systemLog("Vorlith: a program asked to resize the window; window operations are off");
        return;
    }
    if (!cellDimension_)
        return;
    // Rounded up so that the last column still fits: 81 columns of 8.5 are 688.5, and a width of
    // 689 divides back to 81, while 688 would give 80.
    const int targetWidth = static_cast<int>(std::ceil(static_cast<double>(size.cols) * cellDimension_->width()));
    const int targetHeight = static_cast<int>(std::ceil(static_cast<double>(size.rows) * cellDimension_->height()));
    QWidget* top = window();
    if (top == this) {
        QWidget::resize(targetWidth, targetHeight);
        return;
    }
    // The window changes by the difference between wanted and present view size, which leaves room
    // for whatever surrounds the view: a window 900 wide with a view of 700 and a target of 800
    // becomes 1000.
    top->resize(top->width() + targetWidth - width(), top->height() + targetHeight - height());
}

// ---------------------------------------------------------------- senders

void TerminalView::installInputSender()
{
    QPointer<TerminalView> weak(this);
    std::weak_ptr<TerminalRenderOwner> owner = renderOwner_;
    auto delivery = std::make_shared<TerminalInputMainActorDelivery>(mainQueue_, [weak](std::vector<uint8_t>& chunk) {
        if (weak)
            weak->deliverToDelegate(chunk);
    });
    // The callbacks are swapped under the sender's own lock, so a send on another thread does not
    // see half of them replaced.
    inputSender_->state.withLock([&](TerminalInputSender::Callbacks& callbacks) {
        callbacks.registerInput = [owner](std::vector<uint8_t> bytes) {
            if (const auto strong = owner.lock())
                strong->noteSentInput(bytes);
        };
        callbacks.notifyUI = [weak] {
            if (weak)
                weak->noteUserInput();
        };
        // deliver and deliverOnMain share one delivery object, so bytes from both routes pass
        // through the same queue on their way to the delegate.
        callbacks.deliver = [delivery](std::vector<uint8_t> bytes) { delivery->enqueue(std::move(bytes)); };
        callbacks.deliverOnMain = callbacks.deliver;
    });
}

void TerminalView::installFeedSender()
{
    // The callbacks own what they use and do not refer to the widget, so a feed still running on
    // another thread does not depend on the view being alive.
    auto signal = frameSignal_;
    auto owner = renderOwner_;
    auto host = host_;
    feedSender_->state.withLock([&](TerminalFeedSender::Callbacks& callbacks) {
        callbacks.feedBytes = [signal, owner, host](std::span<const uint8_t> bytes) {
            // Dirty is posted before and after the feed. The first post wakes the driver while
            // parsing is under way; the second covers the finished state, which a frame made
            // during parsing would not have shown.
            signal->post(FrameDriverSignal::dirty);
            (void)owner->feed(bytes);
            host->diagnostics.withLock([&](TerminalViewDiagnostics& d) {
                d.bytesFed += static_cast<int64_t>(bytes.size());
                ++d.batches;
            });
            signal->post(FrameDriverSignal::dirty);
        };
        callbacks.feedText = [signal, owner, host](std::string_view text) {
            signal->post(FrameDriverSignal::dirty);
            (void)owner->feedText(text);
            host->diagnostics.withLock([&](TerminalViewDiagnostics& d) {
                d.bytesFed += static_cast<int64_t>(text.size());
                ++d.batches;
            });
            signal->post(FrameDriverSignal::dirty);
        };
    });
}

void TerminalView::noteUserInput()
{
    ensureCaretIsVisible();
    // Restarting the blink shows the cursor at once while the user types. The view's caret and the
    // GL cursor keep separate blink states, so both are reset.
    if (cursorBlinkResetsOnInput && caretView_)
        caretView_->restartBlink();
    if (cursorBlinkResetsOnInput && glCursorBlink_)
        glCursorBlink_->resetBlink();
}

void TerminalView::deliverToDelegate(std::span<const uint8_t> chunk)
{
    if (const auto delegate = delegate_.lock())
        delegate->send(*this, chunk);
}

void TerminalView::sendReply(std::span<const uint8_t> bytes)
{
    // The callback is copied out under the lock and called after its release, so it may use the
    // sender again without blocking on itself. Replies have a route of their own if one is set and
    // otherwise share the one for main thread delivery.
    const auto deliver = inputSender_->state.withLock([](TerminalInputSender::Callbacks& callbacks) {
        return callbacks.deliverReply ? callbacks.deliverReply : callbacks.deliverOnMain;
    });
    if (deliver)
        deliver(std::vector<uint8_t>(bytes.begin(), bytes.end()));
}

void TerminalView::sendUserEvent(std::span<const uint8_t> bytes)
{
    // Goes directly to the delivery callback, so neither registerInput nor notifyUI is called from
    // here.
    const auto deliver = inputSender_->state.withLock(
        [](TerminalInputSender::Callbacks& callbacks) { return callbacks.deliverOnMain; });
    if (deliver)
        deliver(std::vector<uint8_t>(bytes.begin(), bytes.end()));
}

void TerminalView::sendBytes(std::span<const uint8_t> bytes) { inputSender_->send(bytes); }
void TerminalView::sendText(std::string_view text) { inputSender_->send(text); }
void TerminalView::feedBytes(std::span<const uint8_t> bytes) { feedSender_->feed(bytes); }
void TerminalView::feed(std::string_view text) { feedSender_->feed(text); }

void TerminalView::feedReplayed(std::string_view text)
{
    // Brackets the call with dirty posts and counts the bytes just as the feed callbacks do, but
    // goes to the render owner directly and not through the feed sender.
    frameSignal_->post(FrameDriverSignal::dirty);
    (void)renderOwner_->feedReplayed(
        std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(text.data()), text.size()));
    host_->diagnostics.withLock([&](TerminalViewDiagnostics& d) {
        d.bytesFed += static_cast<int64_t>(text.size());
        ++d.batches;
    });
    frameSignal_->post(FrameDriverSignal::dirty);
}

void TerminalView::setTerminalDelegate(std::weak_ptr<TerminalViewDelegate> delegate)
{
    delegate_ = std::move(delegate);
    refreshKittyClipboardCapabilities();
}

// ---------------------------------------------------------------- frames

void TerminalView::notifySizeChanged(int64_t cols, int64_t rows)
{
    if (const auto delegate = delegate_.lock())
        delegate->sizeChanged(*this, cols, rows);
    if (sizeObserver)
        sizeObserver(cols, rows);
}

void TerminalView::requestFrame() { frameSignal_->post(FrameDriverSignal::dirty); }

void TerminalView::deliverPendingFrameEvents()
{
    // Draining may run a frame, which touches widgets, so a call from another thread is ignored.
    if (frameDriver_ && mainQueue_->isCurrent())
        frameDriver_->drainSignal();
}

FrameViewState TerminalView::captureFrameViewState()
{
    FrameViewState state;
    // Stands in until the cell has been measured, so the frame code does not divide by zero.
    const QSizeF cell = cellDimension_.value_or(QSizeF(8, 16));
    state.cellWidth = cell.width();
    state.cellHeight = cell.height();
    state.viewWidth = width();
    state.viewFrameHeight = height();
    state.notifyUpdateChanges = notifyUpdateChanges;
    state.bidiHostPolicy = bidiHostPolicy;
    if (links_) {
        state.linkHighlightRange = links_->linkHighlightRange().value_or(TerminalViewLinks::RowRanges{});
        state.linkHighlightMode = links_->linkHighlightMode();
        state.commandActive = links_->commandActive();
    }
    state.bidiFont = static_cast<uint64_t>(qHash(fontSet_.normal.key()));
    state.textBlinkVisible = textBlinkVisible();
    return state;
}

// The frame to prepare for viewState, taking what the mailbox holds for the next frame.
FrameRequest TerminalView::takeFrameRequest(const FrameViewState& viewState)
{
    // Reading and clearing happen under one lock, so a request posted by another thread lands
    // either in this frame or in the next and is not lost in between. The suppress flag is
    // inverted here: a set flag means no accessibility notice for this frame.
    return renderOwner_->mailbox.state.withLock([&](TerminalRenderMailbox::State& state) {
        return FrameRequest{viewState, std::exchange(state.pendingSize, std::nullopt),
                            !std::exchange(state.suppressAccessibility, false),
                            std::exchange(state.updateScroller, false)};
    });
}

void TerminalView::frameTick()
{
    if (!terminal_)
        return;
    // A link's address stays on show only while OSC 8 links are on.
    if (links_->urlPreview()
        && !terminal_->terminalLock.withLock([&] { return terminal_->options().enableOsc8Hyperlinks; }))
        links_->removePreviewUrl();
    const FrameViewState viewState = captureFrameViewState();
    // When the render loop takes the frame over, this returns before the mailbox is emptied here,
    // so the pending requests are not used up twice.
    if (renderOnRenderLoop(viewState))
        return;
    const FrameRequest request = takeFrameRequest(viewState);
    auto frame = renderOwner_->prepareFrame(request);
    if (!frame)
        return;
    host_->diagnostics.withLock([](TerminalViewDiagnostics& d) { ++d.renders; });
    // Effects come first, then the caret, then the display, because the drawing context built for
    // display reads the caret frame.
    applyFrameEffects(frame->mainEffects);
    updateCaret(frame->cursor, frame->cursorRowCount);
    displayPreparedFrame(*frame);
}

void TerminalView::applyFrameEffects(const MainFrameEffects& effects)
{
    const auto delegate = delegate_.lock();
    // The grid was changed while the frame was prepared, so the size is reported only now. The
    // scroller has to follow, which takes one more frame.
    if (effects.resizedTo) {
        notifySizeChanged(effects.resizedTo->cols, effects.resizedTo->rows);
        renderOwner_->mailbox.state.withLock([](auto& state) { state.updateScroller = true; });
        requestFrame();
    }
    if (effects.rangeChanged && delegate)
        delegate->rangeChanged(*this, effects.rangeChanged->start, effects.rangeChanged->end);
    // Screen readers hear of new text and of a changed selection; scrolling that asked for
    // quiet leaves the value notice out for its frame.
    if (effects.notifyAccessibility) {
        QAccessibleValueChangeEvent changed(this, QVariant());
        QAccessible::updateAccessibility(&changed);
    }
    if (!(effects.selection == accessibilitySelection_)) {
        accessibilitySelection_ = effects.selection;
        QAccessibleTextSelectionEvent selected(this, -1, -1);
        QAccessible::updateAccessibility(&selected);
    }
    // Exchanged under the lock: scrolling that happens after this point sets the flag again and is
    // picked up by a later frame.
    const bool scrolled = host_->crossThreadState.withLock(
        [](TerminalViewCrossThreadState& state) { return std::exchange(state.scrolledDirty, false); });
    if (scrolled) {
        renderOwner_->mailbox.state.withLock([](auto& state) { state.updateScroller = true; });
        requestFrame();
        if (delegate)
            delegate->scrolled(*this, effects.scrollPosition);
    }
    if (effects.scroller) {
        setScrollerState(effects.scroller->isEnabled, effects.scroller->doubleValue, effects.scroller->knobProportion);
        if (effects.scroller->lines > 0) {
            // A large drop in the number of lines, as when the scrollback is cleared, leaves much
            // freed memory behind. Growth makes the difference negative and triggers nothing. A
            // count of zero is skipped, so the last real count stays the reference.
            if (scrollerLines_ - effects.scroller->lines >= heapTrimLineDrop)
                requestHeapTrim();
            scrollerLines_ = effects.scroller->lines;
        }
    }
    textBlink_->invalidateTextBlinkRows(effects.blinkRows);
    if (debugView_)
        debugView_->refresh();
}

void TerminalView::updateCaret(const std::optional<SnapshotCursor>& cursor, int64_t rowCount)
{
    const QRectF before = caretFrame_;
    // A cursor that is absent, hidden or scrolled outside the visible rows gets an empty frame,
    // which hides the caret further down.
    if (!cursor || cursor->screenRow < 0 || cursor->screenRow >= rowCount || cursor->hidden || !cellDimension_) {
        caretFrame_ = {};
    } else {
        const double w = cellDimension_->width();
        const double h = cellDimension_->height();
        // Lines of double size show each column twice as wide: with cells 8 wide, column 5 starts
        // at 80 instead of 40, and a one-column cursor is 16 wide.
        const double scale = cursor->renderMode == BufferLine::RenderLineMode::single ? 1.0 : 2.0;
        caretFrame_ = QRectF(static_cast<double>(cursor->visualCol) * w * scale,
                             static_cast<double>(cursor->screenRow) * h,
                             static_cast<double>(cursor->columnWidth) * scale * w, h);
    }
    if (before != caretFrame_) {
        // Both places are repainted, the old one to remove the caret and the new one to show it.
        QWidget::update(before.toAlignedRect());
        QWidget::update(caretFrame_.toAlignedRect());
    }
    if (!caretView_)
        return;
    if (caretFrame_.isEmpty()) {
        caretView_->hide();
        return;
    }
    caretView_->setGeometry(caretFrame_.toAlignedRect());
    caretView_->setPowerlineRenderMode(cursor->renderMode);
    updateCaretRenderData(*cursor);
    if (isGlRendererActive())
        return; // the GL renderer draws the cursor
    caretView_->show();
    // Each raise puts a widget on top of its siblings, so this order leaves the caret lowest, then
    // the scroller, then the overlay indicator, with the progress bar above them.
    caretView_->raise();
    if (scroller_ && !scroller_->isHidden())
        scroller_->raise();
    if (overlayIndicator_ && !overlayIndicator_->isHidden())
        overlayIndicator_->raise();
    if (progressBar_)
        progressBar_->raise();
}

void TerminalView::updateCaretRenderData(const SnapshotCursor& cursor)
{
    const CaretRenderData& data = cursor.renderData;
    const QColor background = nativeBg_.value_or(QColor(Qt::black));
    CaretViewRenderData out;
    out.code = data.code;
    out.width = data.width;
    out.cellAttribute = data.cellAttribute;
    out.character = data.character;
    // A program's cursor colour, else the configured one; text in the background colour unless set.
    out.cursorColor = caretView_->caretColor;
    out.textColor = caretView_->caretTextColor.value_or(background);
    // The caret's text shows just when both the frame and the view's current blink phase allow it,
    // since the phase may have changed after the snapshot.
    out.textBlinkVisible = data.textBlinkVisible && textBlinkVisible();
    out.customBlockGlyphs = colorOptions_.customBlockGlyphs;
    out.normalFont = fontSet_.normal;
    caretView_->applyRenderData(out);
}

void TerminalView::displayPreparedFrame(const PreparedFrame& frame)
{
    // A frame without a changed region needs no painting here, except in the GL layer, which goes
    // by its own needsDisplay flag.
    if (!frame.region && !(glLayerView_ && frame.needsDisplay))
        return;
    if (glSurface_) {
        glSurface_->update();
        return;
    }
    if (glLayerView_) {
        // No render thread runs: the layer's frame is drawn here (a hidden view draws once shown).
        if (frame.needsDisplay && glLayerRenderer_ && isVisible()) {
            glLayerRenderer_->publishInputs(drawContext(), viewHasFocus(), glBufferingMode_);
            renderOwner_->drawPreparedFrameNow();
        }
        return;
    }
    // Regions come bottom-up; the widget's y axis points down.
    const FrameRect& r = *frame.region;
    // In a view 400 high, the bottom row with y 0 and height 16 becomes a rectangle starting at
    // 400 - 16 = 384.
    const QRectF area(r.x, height() - (r.y + r.height), r.width, r.height);
    // A frame made at once (output after a quiet frame interval, as a key's echo) is painted
    // and handed to the window system now, ahead of the main thread's other queued work; a
    // frame of the link's ticks waits for the window's next update as before.
    if (frameDriver_ && frameDriver_->isTickingImmediately() && isVisible() && !paintingActive())
        QWidget::repaint(area.toAlignedRect());
    else
        QWidget::update(area.toAlignedRect());
}

void TerminalView::refreshSnapshotNow()
{
    if (!terminal_)
        return;
    frameTick();
}

TerminalDrawContext TerminalView::drawContext() const
{
    TerminalDrawContext context;
    context.cell = cellDimension_.value_or(QSizeF(8, 16));
    context.fonts = {fontSet_.normal, fontSet_.bold, fontSet_.italic, fontSet_.boldItalic};
    // Both colours are read under one lock, so they belong to the same moment even if a program is
    // changing them.
    const auto colors = terminal_->terminalLock.withLock([&] {
        return std::pair{terminal_->foregroundColor(), terminal_->backgroundColor()};
    });
    context.foreground = makeQColor(colors.first);
    const QColor background = makeQColor(colors.second);
    // The terminal keeps colours without alpha; the view's own background says how opaque it is.
    context.background = background;
    if (nativeBg_)
        context.background.setAlpha(nativeBg_->alpha());
    context.selectionBackground = selectedTextBackgroundColor_;
    context.selectionForeground = selectedTextForegroundColor_;
    context.caret = caretView_ ? caretView_->caretColor : context.foreground;
    context.caretText = caretView_ && caretView_->caretTextColor ? *caretView_->caretTextColor : background;
    // The drawer is told of the caret just when there is no caret widget; otherwise the cursor
    // would be drawn twice.
    if (!caretFrame_.isEmpty() && !caretView_)
        context.caretFrame = caretFrame_;
    context.linkColor = linkColor_;
    context.linkUnderlineColor = linkUnderlineColor_;
    context.fontSmoothing = fontSmoothing_;
    context.visualBell = visualBellShowing_;
    context.antiAliasCustomBlockGlyphs = antiAliasCustomBlockGlyphs_;
    context.colorOptions = colorOptions_;
    context.glyphFallbackProvider = glyphFallbackProvider_;
    context.viewSize = QSizeF(size());
    return context;
}

void TerminalView::paintEvent(QPaintEvent* event)
{
    if (isGlRendererActive())
        return; // the surface covers the view
    QPainter painter(this);
    painter.setClipRegion(event->region());
    const TerminalDrawContext context = drawContext();
    // The snapshot is painted, not the live terminal, so output arriving during a paint does not
    // mix two states on the screen.
    renderOwner_->withSnapshot([&](const TerminalSnapshot& snapshot) { drawer_->draw(painter, snapshot, context); });
}

QImage TerminalView::captureFrame()
{
    if (glSurface_)
        return glSurface_->grabFramebuffer().convertToFormat(QImage::Format_ARGB32_Premultiplied);
    if (glLayerView_)
        return glLayerView_->layerSurface()->frontImage().convertToFormat(QImage::Format_ARGB32_Premultiplied);
    QImage image(size(), QImage::Format_ARGB32_Premultiplied);
    // A new QImage has undefined contents, and a translucent background would let them show
    // through.
    image.fill(Qt::transparent);
    QPainter painter(&image);
    const TerminalDrawContext context = drawContext();
    renderOwner_->withSnapshot([&](const TerminalSnapshot& snapshot) { drawer_->draw(painter, snapshot, context); });
    // Ended before the caret is rendered, because an image can have one active painter at a time
    // and render opens its own.
    painter.end();
    // isVisibleTo ignores hidden ancestors, so a view in a background tab is captured with its
    // caret too.
    if (caretView_ && caretView_->isVisibleTo(this))
        caretView_->render(&image, caretView_->pos(), QRegion(), QWidget::DrawChildren);
    return image;
}

void TerminalView::setDrawer(std::unique_ptr<TerminalViewDrawer> drawer)
{
    // A null drawer brings back the default one, so drawer_ is not left empty.
    drawer_ = drawer ? std::move(drawer) : std::make_unique<CoreGraphicsTerminalViewDrawer>(FontLookup::shared());
    QWidget::update();
}

TerminalViewDiagnostics TerminalView::diagnosticsSnapshot()
{
    TerminalViewDiagnostics out = host_->diagnostics.load();
    if (frameDriver_) {
        // The frame counts are kept by the driver and the rest by the host, so they are merged
        // here. Without a driver these fields stay as the host has them.
        const FrameDriverCounters& counters = frameDriver_->counters();
        out.ticks = counters.ticks;
        out.frames = counters.frames;
        out.idleTicks = counters.idleTicks;
        out.pauses = counters.pauses;
        out.immediateTicks = counters.immediateTicks;
    }
    out.retainedImageBytes = drawer_ ? drawer_->retainedImageBytes() : 0;
    return out;
}

void TerminalView::resetDiagnostics()
{
    host_->diagnostics.withLock([](TerminalViewDiagnostics& d) { d = {}; });
    if (frameDriver_)
        frameDriver_->resetCounters();
}

// ---------------------------------------------------------------- notices, events, bell, progress

void TerminalView::applyCoalescedNotices()
{
    // Takes what has piled up since the last delivery and applies it as one batch, so a program
    // that changes its title or colours many times costs the main thread little.
    TerminalViewTerminalHost::Notices notices = host_->takeNotices();
    host_->diagnostics.withLock([](TerminalViewDiagnostics& d) { ++d.noticeDeliveries; });
    const auto delegate = delegate_.lock();
    if (notices.foreground)
        setNativeForegroundColorFromTerminal(*notices.foreground);
    if (notices.background)
        setNativeBackgroundColorFromTerminal(*notices.background);
    // The cache is cleared before the redraw is requested below; otherwise the repaint could still
    // resolve palette entries to their old colours.
    if (notices.wholePaletteChanged)
        nativeColorCache_.resetPalette();
    else
        nativeColorCache_.resetPaletteEntries(notices.changedPaletteEntries);
    if (notices.paletteChanged)
        colorsChanged();
    else if (notices.foreground || notices.background)
        requestFrame();
    // There are two levels of optional: the outer one says whether the cursor colour changed at
    // all, the inner one is empty when the change was a reset to the default.
    if (notices.cursorColor && caretView_) {
        // OSC 12 sets the caret colour, OSC 112 restores the configured default.
        cursorColorIsDefault_ = !notices.cursorColor->has_value();
        const QColor color = notices.cursorColor->has_value() ? makeQColor(**notices.cursorColor)
                                                              : caretView_->defaultCaretColor;
        caretView_->caretColor = color;
        caretView_->bgColor = color;
        caretView_->update();
        requestFrame();
    }
    if (notices.title && delegate)
        delegate->setTerminalTitle(*this, *notices.title);
    if (notices.directoryChanged && delegate)
        delegate->hostCurrentDirectoryUpdated(*this, notices.directory);
    for (const auto& content : notices.clipboardCopies)
        if (delegate)
            delegate->clipboardCopy(*this, content);
    if (notices.progress)
        applyProgressReport(*notices.progress);
}

void TerminalView::handleTerminalEvent(TerminalEvent event)
{
    switch (event) {
    case TerminalEvent::bufferActivated: requestFrame(); break;
    case TerminalEvent::mouseModeChanged: mouse_->mouseModeChanged(); break;
    case TerminalEvent::bell:
        // The policy is given the current time and decides whether this bell gets through, so a
        // program that rings in a loop need not flood the delegate.
        if (bellPolicy_.shouldDeliver(uptimeNs()))
            deliverBell();
        break;
    case TerminalEvent::programStatusChanged:
        if (const auto delegate = delegate_.lock())
            delegate->programStatusChanged(*this, host_->programStatusState.load());
        break;
    }
}

void TerminalView::setBellStyle(BellStyle style)
{
    // Kept twice on purpose: the policy uses it to decide whether to ring, and deliverBell uses it
    // to choose between sound and flash.
    bellStyle_ = style;
    bellPolicy_.setStyle(style);
}

void TerminalView::deliverBell()
{
    if (bellStyle_ == BellStyle::sound || bellStyle_ == BellStyle::soundAndVisual) {
        if (const auto delegate = delegate_.lock())
            delegate->bell(*this);
    }
    if (bellStyle_ == BellStyle::visual || bellStyle_ == BellStyle::soundAndVisual) {
        visualBellShowing_ = true;
        QWidget::update();
        if (!visualBellTimer_) {
            visualBellTimer_ = new QTimer(this);
            visualBellTimer_->setSingleShot(true);
            QObject::connect(visualBellTimer_, &QTimer::timeout, this, [this] {
                visualBellShowing_ = false;
                QWidget::update();
            });
        }
        // Starting a running timer restarts it, so bells in quick succession make one flash that
        // ends 150 ms after the last of them.
        visualBellTimer_->start(150);
    }
}

void TerminalView::installProgressBar()
{
    progressBar_ = new TerminalProgressBarView(this);
    progressBar_->setGeometry(0, 0, width(), 3);
    progressBar_->raise();
    progressReportTimer_ = new QTimer(this);
    progressReportTimer_->setSingleShot(true);
    // Takes the bar away when a program stops reporting without saying that it has finished.
    QObject::connect(progressReportTimer_, &QTimer::timeout, this,
                     [this] { progressBar_->update(ProgressReportState::remove, std::nullopt); });
}

void TerminalView::applyProgressReport(const ProgressReport& report)
{
    if (report.state == ProgressReportState::remove) {
        progressReportTimer_->stop();
        progressBar_->update(ProgressReportState::remove, std::nullopt);
        return;
    }
    progressBar_->update(report.state, report.progress);
    // Each report begins the wait anew. The timeout is in seconds, so 15 becomes 15000 ms, and the
    // cap keeps the cast within int. With no timeout, or one that is not positive, the bar stays
    // until a remove report.
    progressReportTimer_->stop();
    if (progressReportTimeout && *progressReportTimeout > 0)
        progressReportTimer_->start(static_cast<int>(std::min(*progressReportTimeout * 1000.0, 2.0e9)));
}

// ---------------------------------------------------------------- colours

// The host's default colours become the terminal's defaults too, so that queries, the derived
// 256-colour palette and the view agree. The guards stop the terminal's notice of the same change
// from coming back as a second change.
void TerminalView::setNativeForegroundColor(const QColor& color)
{
    if (terminal_) {
        const bool applied = terminal_->terminalLock.withLock([&] {
            if (settingNativeFg_)
                return false;
            settingNativeFg_ = true;
            // Stored before the terminal is told, so the notice this change causes finds the view
            // already at that colour and is ignored.
            nativeFg_ = color;
            terminal_->setForegroundColor(colorFromQColor(color));
            settingNativeFg_ = false;
            return true;
        });
        if (!applied)
            return;
    } else {
        nativeFg_ = color;
    }
    publishCrossThreadState();
    QWidget::update();
}

void TerminalView::setNativeBackgroundColor(const QColor& color)
{
    if (terminal_) {
        const bool applied = terminal_->terminalLock.withLock([&] {
            if (settingNativeBg_)
                return false;
            settingNativeBg_ = true;
            nativeBg_ = color;
            terminal_->setBackgroundColor(colorFromQColor(color));
            settingNativeBg_ = false;
            return true;
        });
        // A refused nested call changed nothing, so there is nothing to publish or repaint.
        if (!applied)
            return;
    } else {
        nativeBg_ = color;
    }
    applyNativeBackgroundToWindow();
    publishCrossThreadState();
    QWidget::update();
}

void TerminalView::applyNativeBackgroundToWindow()
{
    QPalette colors = palette();
    colors.setColor(QPalette::Window, *nativeBg_);
    setPalette(colors);
    // A translucent background is drawn over what lies behind the view, which Qt then paints first.
    setAttribute(Qt::WA_OpaquePaintEvent, nativeBg_->alpha() == 255);
}

// A program changed the terminal's default colours: the view follows, unless the change is its own
// or the terminal has moved on since (a stale notice). The terminal is not written back.
void TerminalView::setNativeForegroundColorFromTerminal(const Color& color)
{
    if (settingNativeFg_)
        return;
    if (terminal_ && terminal_->terminalLock.withLock([&] { return terminal_->foregroundColor(); }) != color)
        return;
    // Notices are delivered later: the view's own change comes back as the colour it already has.
    if (nativeFg_ && colorFromQColor(*nativeFg_) == color)
        return;
    nativeFg_ = makeQColor(color);
    publishCrossThreadState();
    QWidget::update();
}

void TerminalView::setNativeBackgroundColorFromTerminal(const Color& color)
{
    if (settingNativeBg_)
        return;
    if (terminal_ && terminal_->terminalLock.withLock([&] { return terminal_->backgroundColor(); }) != color)
        return;
    // Notices are delivered later: the view's own change comes back as the colour it already has.
    if (nativeBg_ && colorFromQColor(*nativeBg_) == color)
        return;
    QColor withAlpha = makeQColor(color);
    // The terminal's colours carry no alpha, so the view's own opacity is carried over: a
    // background at 80 percent stays at 80 percent when a program changes its colour.
    withAlpha.setAlphaF(nativeBg_ ? nativeBg_->alphaF() : 1.0);
    nativeBg_ = withAlpha;
    applyNativeBackgroundToWindow();
    publishCrossThreadState();
    QWidget::update();
}

// ---------------------------------------------------------------- mouse and wheel

void TerminalView::mousePressEvent(QMouseEvent* event)
{
    // press reports whether it used the event. If not, the base class leaves it unaccepted, and Qt
    // offers it to the parent widget.
    if (!mouse_->press(event))
        QWidget::mousePressEvent(event);
}

void TerminalView::mouseDoubleClickEvent(QMouseEvent* event)
{
    // Qt sends a double click in place of the second press, so it takes the same path; otherwise
    // that press would be missing.
    if (!mouse_->press(event))
        QWidget::mouseDoubleClickEvent(event);
}

void TerminalView::mouseMoveEvent(QMouseEvent* event)
{
    if (!mouse_->move(event))
        QWidget::mouseMoveEvent(event);
}

void TerminalView::mouseReleaseEvent(QMouseEvent* event)
{
    if (!mouse_->release(event))
        QWidget::mouseReleaseEvent(event);
}

void TerminalView::wheelEvent(QWheelEvent* event)
{
    if (!mouse_->wheel(event))
        QWidget::wheelEvent(event);
}

void TerminalView::setScrollSensitivity(double value)
{
    // NaN is replaced first, because comparisons with it do not give a usable maximum. Smaller
    // values, zero and negative ones are raised to 0.05, so the wheel neither stops nor reverses.
    scrollSensitivity_ = std::isnan(value) ? 1.0 : std::max(value, 0.05);
}

void TerminalView::useDefaultFont() { setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont)); }

// ---------------------------------------------------------------- keyboard and input methods

bool TerminalView::event(QEvent* event)
{
    switch (event->type()) {
    case QEvent::ShortcutOverride:
        // Accepting the override makes Qt deliver the key as an ordinary key press and not run a
        // matching shortcut, so the program in the terminal gets it.
        if (keyboard_->wantsKeyBeforeShortcuts(*static_cast<QKeyEvent*>(event))) {
            event->accept();
            return true;
        }
        break;
    case QEvent::KeyPress:
        // Tab and Backtab too, which would otherwise move the focus.
        keyPressEvent(static_cast<QKeyEvent*>(event));
        return true;
    // The keyboard hears of the loss first; the base class then calls focusOutEvent, which handles
    // the caret and the focus state.
    case QEvent::FocusOut: keyboard_->focusLost(); break;
    default: break;
    }
    return QWidget::event(event);
}

void TerminalView::keyPressEvent(QKeyEvent* event) { keyboard_->keyPressEvent(*event); }
void TerminalView::keyReleaseEvent(QKeyEvent* event) { keyboard_->keyReleaseEvent(*event); }
void TerminalView::inputMethodEvent(QInputMethodEvent* event) { textInput_->inputMethodEvent(*event); }

QVariant TerminalView::inputMethodQuery(Qt::InputMethodQuery query) const
{
    return textInput_->inputMethodQuery(query);
}

// ---------------------------------------------------------------- shutdown

bool TerminalView::stopUserInterface()
{
    // May be called more than once, for example by the owner and then by the destructor; later
    // calls find the work done.
    if (uiShutdownState_ == UIShutdownState::stopped)
        return true;
    // Set before anything is taken down, so that resize, show and hide events arriving in between
    // leave the parts being stopped alone.
    uiShutdownState_ = UIShutdownState::stopping;
    stopRenderLoop();
    if (glCursorBlink_)
        glCursorBlink_->stop();
    frameSignal_->requestShutdown();
    if (frameDriver_) {
        // Signals already posted are handled before the driver is invalidated, and the shutdown
        // request above comes before both.
        frameDriver_->drainSignal();
        frameDriver_->invalidate();
    }
    removeKeyWindowObservers();
    if (textBlink_)
        textBlink_->stopTextBlink();
    if (progressReportTimer_)
        progressReportTimer_->stop();
    if (overlayScrollerHideTimer_)
        overlayScrollerHideTimer_->stop();
    if (caretView_)
        caretView_->stopAnimations();
    renderOwner_->synchronizedOutputWatchdog.invalidate();
    uiShutdownState_ = UIShutdownState::stopped;
    return true;
}

} // namespace vorlith
