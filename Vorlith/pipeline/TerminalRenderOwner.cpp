/*
 * Joins a terminal, its optional selection and search, and a bound renderer. Input enters through
 * feedWith, which parses under the terminal lock and passes synchronized output changes to the
 * watchdog after releasing it. Frames start in renderFrame, which takes the request from the
 * mailbox; prepareFrame then refreshes the session's snapshot under the terminal lock, and the
 * renderer draws from that snapshot without it. renderState_ guards renderer and snapshot and is
 * taken before the terminal lock, so a thread holding the terminal lock must not wait for it.
 */
#include "Vorlith/pipeline/TerminalRenderOwner.h"

#include "Vorlith/pipeline/Precondition.h"
#include "Vorlith/selection/SelectionService.h"
#include "Vorlith/selection/search/SearchService.h"
#include "Vorlith/terminal/snapshot/TerminalContentSnapshot.h"

#include <utility>
#include <algorithm>
#include <climits>

namespace vorlith {

namespace {

// A screen line's text, limited to the terminal's columns: cells never written read as spaces,
// so a tab stop's gap is blank text and not NUL bytes.
std::string screenLineText(Buffer& buffer, int64_t index, int64_t cols) { return rowText(buffer, index, cols); }

} // namespace

TerminalRenderOwner::TerminalRenderOwner()
    : pendingWatchdogUpdate_(std::make_shared<corvane::Locked<std::optional<PendingWatchdogUpdate>>>())
{}

TerminalRenderOwner::~TerminalRenderOwner()
{
    // Comes before the terminal lock is taken below: it waits for a timeout in progress, and that
    // timeout needs the same lock.
    synchronizedOutputWatchdog.invalidate();
    // The terminal may outlive its owner: its scroll hook must not reach this mailbox.
    if (const auto session = session_.load())
        session->terminal->terminalLock.withLock([&] { session->terminal->onScrolled = nullptr; });
}

// Each call makes a new session with an empty snapshot, even for the terminal already attached.
// The hooks and the watchdog are set up again only when the terminal differs, so swapping just the
// selection or search keeps an armed deadline.
void TerminalRenderOwner::attach(std::shared_ptr<ViewTerminal> terminal, std::shared_ptr<SelectionService> selection,
                                 std::shared_ptr<SearchService> search)
{
    auto next = std::make_shared<TerminalRenderSession>(
        TerminalRenderSession{terminal, std::move(selection), std::move(search), std::make_shared<TerminalSnapshot>()});
    // The session is replaced as one pointer, so a reader that loaded it keeps a matching
    // terminal, selection, search and snapshot for its whole call.
    const auto previous = session_.withLock([&](auto& cell) { return std::exchange(cell, next); });
    if (!previous || previous->terminal != terminal) {
        // A leftover update carries a generation of the previous terminal and must not arm a
        // deadline for the new one.
        pendingWatchdogUpdate_->withLock([](auto& pending) { pending.reset(); });
        // The hooks only store; they hold the cells, not the owner.
        terminal->terminalLock.withLock([&] {
            // Runs during a parse, with the terminal lock held, where the watchdog must not be
            // called. Each change overwrites the one before, so a parse that turns the mode on and
            // off again hands over only the last state.
            terminal->onSynchronizedOutputChange = [cell = pendingWatchdogUpdate_](bool active, uint64_t generation) {
                cell->withLock([&](auto& pending) { pending = PendingWatchdogUpdate{active, generation}; });
            };
            terminal->onScrolled = [this] { mailbox.state.withLock([](auto& state) { state.updateScroller = true; }); };
        });
        synchronizedOutputWatchdog.attach(terminal);
    }
    // The visibility may have been set before any terminal was attached, so the new one is brought
    // up to date here. An equal value sends no report.
    const TerminalVisibility visibility = publishedVisibility_.load();
    terminal->terminalLock.withLock([&] {
        if (terminal->reportedVisibility != visibility) {
            terminal->reportedVisibility = visibility;
            if (terminal->visibilityReportsEnabled)
                terminal->sendVisibilityReport();
        }
    });
}

// The shared path of the feed methods. Gives whether synchronized output is active after the
// parse, or none without a session, in which case parse is not called.
std::optional<bool> TerminalRenderOwner::feedWith(const std::function<void(Terminal&)>& parse)
{
    const auto session = session_.load();
    if (!session)
        return std::nullopt;
    ViewTerminal& terminal = *session->terminal;
    std::optional<PendingWatchdogUpdate> update;
    bool active = false;
    double timeout = 1.0;
    terminal.terminalLock.withLock([&] {
        if (session->search)
            session->search->invalidate();
        // Has to be taken before the parse, since validate() below needs the selected content as
        // it was before the new bytes.
        std::optional<SelectionService::SelectedContentSnapshot> content;
        if (session->selection)
            content = session->selection->selectedContentSnapshot();
        ++terminal.parseDepth;
        parse(terminal);
        terminal.endParse();
        if (content)
            session->selection->validate(*content);
        active = terminal.synchronizedOutput.synchronizedOutputActive;
        timeout = terminal.synchronizedOutput.synchronizedOutputTimeoutSeconds;
        // Taken while the terminal lock is still held, so the update and the timeout read above
        // come from the same state. Another thread's feed cannot slip in between.
        update = pendingWatchdogUpdate_->withLock([](auto& pending) { return std::exchange(pending, std::nullopt); });
    });
    // Outside the terminal lock, as update() requires.
    if (update)
        synchronizedOutputWatchdog.update(update->active, update->generation, timeout);
    return active;
}

std::optional<bool> TerminalRenderOwner::feed(std::span<const uint8_t> bytes)
{
    return feedWith([bytes](Terminal& terminal) { terminal.feedBytes(bytes); });
}

// The characters are passed on as they are, byte for byte, without any decoding here.
std::optional<bool> TerminalRenderOwner::feedText(std::string_view text)
{
    const std::vector<uint8_t> bytes(text.begin(), text.end());
    return feed(bytes);
}

std::optional<bool> TerminalRenderOwner::feedReplayed(std::span<const uint8_t> bytes)
{
    // The flag is raised and lowered under the terminal lock that feedWith holds, so a feed from
    // another thread cannot parse with it set.
    return feedWith([bytes](Terminal& terminal) {
        terminal.replayingHistory = true;
        terminal.feedBytes(bytes);
        terminal.replayingHistory = false;
    });
}

// Makes no copy: the caller keeps the bytes alive and unchanged until this returns.
std::optional<bool> TerminalRenderOwner::feedBorrowedBytes(const uint8_t* bytes, size_t count)
{
    return feed(std::span<const uint8_t>(bytes, count));
}

void TerminalRenderOwner::noteSentInput(std::span<const uint8_t> bytes)
{
    const auto session = session_.load();
    if (!session)
        return;
    Terminal& terminal = *session->terminal;
    if (terminal.terminalLock.isHeldByCurrentThread())
        pipelineMisuse("sent input noted while holding the terminal lock");
    terminal.terminalLock.withLock([&] {
        // The scan stands first in the condition so that it sees all input sent, whatever the
        // semantic state. Only an armed state moves on to submitted; any other stays as it is.
        if (terminal.scanSentInput(bytes) && terminal.buffer().semanticInput == SemanticInputState::armed)
            terminal.buffer().semanticInput = SemanticInputState::submitted;
    });
}

FrameTerminalSize TerminalRenderOwner::dimensions()
{
    const auto session = session_.load();
    if (!session)
        return {};
    Terminal& terminal = *session->terminal;
    return terminal.terminalLock.withLock([&] { return FrameTerminalSize{terminal.cols(), terminal.rows()}; });
}

// Takes viewport rows from lower up to but not including upper, cut to the screen: with 24 rows,
// -2 to 30 reads rows 0 to 23. Rows past the end of the buffer are left out, so the result can be
// shorter than the range.
std::vector<std::string> TerminalRenderOwner::lineTexts(int64_t lower, int64_t upper)
{
    std::vector<std::string> texts;
    const auto session = session_.load();
    if (!session)
        return texts;
    Terminal& terminal = *session->terminal;
    terminal.terminalLock.withLock([&] {
        Buffer& buffer = terminal.buffer();
        const int64_t first = std::max<int64_t>(lower, 0);
        const int64_t last = std::min(upper, terminal.rows());
        for (int64_t i = first; i < last; ++i) {
            const int64_t index = buffer.yDisp() + i;
            if (index < buffer.lines().count())
                texts.push_back(screenLineText(buffer, index, terminal.cols()));
        }
    });
    return texts;
}

// Reads everything under one hold of the terminal lock, so the cursor, the modes and the rows
// describe the same moment. visibleRows ends early when the buffer has fewer lines than the
// screen.
TerminalViewStateSnapshot TerminalRenderOwner::viewStateSnapshot()
{
    TerminalViewStateSnapshot out;
    const auto session = session_.load();
    if (!session)
        return out;
    Terminal& terminal = *session->terminal;
    terminal.terminalLock.withLock([&] {
        Buffer& buffer = terminal.buffer();
        const int64_t cols = terminal.cols();
        out.dimensions = {cols, terminal.rows()};
        out.cursor = Position{buffer.x(), buffer.y()};
        out.viewportRow = buffer.yDisp();
        out.bracketedPasteMode = terminal.modes.bracketedPasteMode;
        out.currentBidiState = terminal._currentBidiState;
        out.bidiArrowKeySwap = terminal.modes.bidiArrowKeySwap;
        out.cursorStyle = terminal.options().cursorStyle;
        out.ansi256PaletteStrategy = terminal.options().ansi256PaletteStrategy;
        for (int64_t i = 0; i < terminal.rows(); ++i) {
            const int64_t index = buffer.yDisp() + i;
            if (index >= buffer.lines().count())
                break;
            const BufferLine& line = buffer.ensureLine(index);
            TerminalVisibleRowSnapshot row{
                i, screenLineText(buffer, index, cols), line.isWrapped(), line.bidiState(), {}};
            // Gives one width per column whatever the line stores. With 3 stored cells and 5
            // columns the cells read are 0, 1, 2, 2, 2; a line without cells counts as width 1
            // throughout.
            row.cellWidths.reserve(static_cast<size_t>(std::max<int64_t>(cols, 0)));
            // Columns past the stored cells repeat the last one.
            for (int64_t col = 0; col < cols; ++col)
                row.cellWidths.push_back(line.count() == 0 ? 1 : line.width(std::min(col, line.count() - 1)));
            out.visibleRows.push_back(std::move(row));
        }
    });
    return out;
}

// Searches outward from the top row of the viewport and returns a buffer row, not a viewport row.
// The top row itself is excluded, so a caller that has scrolled to one prompt finds the next: with
// the top at 40, the search goes from 39 down to 0 or from 41 up. None in the alternate buffer or
// when no prompt lies that way.
std::optional<int64_t> TerminalRenderOwner::adjacentPromptRow(bool previous)
{
    const auto session = session_.load();
    if (!session)
        return std::nullopt;
    Terminal& terminal = *session->terminal;
    return terminal.terminalLock.withLock([&]() -> std::optional<int64_t> {
        if (terminal.isAlternateBufferActive())
            return std::nullopt;
        Buffer& buffer = terminal.buffer();
        const std::optional<int64_t> startRow = buffer.semanticPromptStartRow();
        const int64_t top = buffer.yDisp();
        if (previous) {
            for (int64_t row = top - 1; row >= 0; --row)
                if (buffer.promptColumn(row, startRow))
                    return row;
        } else {
            for (int64_t row = top + 1; row < buffer.lines().count(); ++row)
                if (buffer.promptColumn(row, startRow))
                    return row;
        }
        return std::nullopt;
    });
}

void TerminalRenderOwner::setVisibility(TerminalVisibility visibility)
{
    // Stored before the session is read, while attach() stores the session before it reads this
    // value. Whichever runs second therefore sees the other's change, and a terminal attached at
    // the same time does not miss it.
    publishedVisibility_.withLock([&](auto& v) { v = visibility; });
    const auto session = session_.load();
    if (!session)
        return;
    Terminal& terminal = *session->terminal;
    terminal.terminalLock.withLock([&] {
        // Already reported, by an earlier call or by attach(): a second report would repeat it.
        if (terminal.reportedVisibility == visibility)
            return;
        terminal.reportedVisibility = visibility;
        if (terminal.visibilityReportsEnabled)
            terminal.sendVisibilityReport();
    });
}

Ansi256PaletteStrategy TerminalRenderOwner::ansi256PaletteStrategy()
{
    const auto session = session_.load();
    if (!session)
        return Ansi256PaletteStrategy::base16Lab;
    Terminal& terminal = *session->terminal;
    return terminal.terminalLock.withLock([&] { return terminal.options().ansi256PaletteStrategy; });
}

void TerminalRenderOwner::setAnsi256PaletteStrategy(Ansi256PaletteStrategy strategy)
{
    const auto session = session_.load();
    if (!session)
        return;
    Terminal& terminal = *session->terminal;
    terminal.terminalLock.withLock([&] {
        // The palette is rebuilt only when the strategy really changes; the screen is marked dirty
        // in either case.
        if (terminal.options().ansi256PaletteStrategy != strategy) {
            TerminalOptions options = terminal.options();
            options.ansi256PaletteStrategy = strategy;
            terminal.setOptions(std::move(options));
            terminal.rebuildAnsiPalette(true);
        }
        terminal.markScreenDirty();
    });
}

void TerminalRenderOwner::setMaximumBidiParagraphRows(int64_t rows)
{
    const auto session = session_.load();
    if (!session)
        return;
    Terminal& terminal = *session->terminal;
    terminal.terminalLock.withLock([&] {
        TerminalOptions options = terminal.options();
        // At least one row, so 0 or a negative count becomes 1. prepareFrame uses this limit to
        // find the rows that a change can reorder, hence the dirty mark below.
        options.maximumBidiParagraphRows = std::max<int64_t>(rows, 1);
        terminal.setOptions(std::move(options));
        terminal.markScreenDirty();
    });
}

void TerminalRenderOwner::setColorScheme(TerminalColorScheme scheme, bool report)
{
    const auto session = session_.load();
    if (!session)
        return;
    Terminal& terminal = *session->terminal;
    terminal.terminalLock.withLock([&] { terminal.setColorScheme(scheme, report); });
}

void TerminalRenderOwner::reportColorScheme()
{
    const auto session = session_.load();
    if (!session)
        return;
    Terminal& terminal = *session->terminal;
    terminal.terminalLock.withLock([&] { terminal.colorSchemeDidChange(); });
}

// Looks at the current session's terminal only. Stopping here turns a possible deadlock into a
// clear message.
void TerminalRenderOwner::checkNotHoldingTerminalLock(const char* operation)
{
    // A frame in preparation holds the render state while it waits for the terminal lock.
    if (const auto session = session_.load(); session && session->terminal->terminalLock.isHeldByCurrentThread())
        pipelineMisuse(operation);
}

// The caller holds renderState_, under which draws are started, so no new frame can begin between
// giving the semaphore back and the caller's change. False means the frame in flight did not
// finish in time.
bool TerminalRenderOwner::waitForRendererIdle()
{
    if (!renderer_)
        return true;
    if (!renderer_->frameSemaphore.try_acquire_for(rendererBusyTimeout))
        return false;
    renderer_->frameSemaphore.release(); // only borrowed
    return true;
}

// Waits for the renderer being replaced, not for the new one. On false the old renderer stays
// bound and the new one is not kept, so the caller may try again.
bool TerminalRenderOwner::attachRenderer(std::shared_ptr<TerminalFrameRenderer> renderer, bool needsExternalDraw)
{
    checkNotHoldingTerminalLock("renderer attached while holding the terminal lock");
    std::lock_guard guard(renderState_);
    if (!waitForRendererIdle())
        return false;
    renderer_ = std::move(renderer);
    needsExternalDraw_ = needsExternalDraw;
    return true;
}

// True as well when no renderer was bound. On false the renderer stays attached.
bool TerminalRenderOwner::detachRenderer()
{
    checkNotHoldingTerminalLock("renderer detached while holding the terminal lock");
    std::lock_guard guard(renderState_);
    if (!waitForRendererIdle())
        return false;
    renderer_.reset();
    needsExternalDraw_ = false;
    return true;
}

// Prepares without drawing; drawPreparedFrameNow() then draws when the host is ready. Unlike
// renderFrame, it leaves the mailbox alone, so a pending resize still waits for the next frame.
bool TerminalRenderOwner::refreshForExternalDraw(const FrameViewState& viewState)
{
    std::lock_guard guard(renderState_);
    const auto session = session_.load();
    if (!session || !renderer_)
        return false;
    Terminal& terminal = *session->terminal;
    terminal.terminalLock.withLock([&] {
        const SnapshotSelectionState selection = selectionRenderSnapshot(session->selection.get());
        session->snapshot->refresh(terminal, viewState, selection, false);
    });
    // A snapshot held back before its first refresh has nothing to draw.
    if (!session->snapshot->previousStyle)
        return false;
    renderer_->setPreparedSnapshot(session->snapshot);
    return true;
}

void TerminalRenderOwner::clearPreparedSnapshot()
{
    std::lock_guard guard(renderState_);
    if (renderer_)
        renderer_->setPreparedSnapshot(nullptr);
}

// True means that a renderer was asked to draw, not that a frame appeared: a renderer that is
// still busy may skip it.
bool TerminalRenderOwner::drawPreparedFrameNow()
{
    std::lock_guard guard(renderState_);
    if (!renderer_)
        return false;
    renderer_->draw();
    return true;
}

// The count belongs to the bound renderer, so it can fall when another one is attached, and is 0
// without one.
int64_t TerminalRenderOwner::completedRenderCount()
{
    std::lock_guard guard(renderState_);
    return renderer_ ? renderer_->completedRenderCount() : 0;
}

std::shared_ptr<TerminalFrameRenderer> TerminalRenderOwner::renderer()
{
    std::lock_guard guard(renderState_);
    return renderer_;
}

std::optional<MainFrameEffects> TerminalRenderOwner::renderFrame()
{
    // The mailbox lock is released before prepareFrame takes the terminal lock. The scroll hook
    // takes the mailbox lock during terminal work, so nesting them the other way here could
    // deadlock.
    std::optional<FrameRequest> request = mailbox.state.withLock([](TerminalRenderMailbox::State& state) {
        std::optional<FrameRequest> taken;
        // Without a view state nothing is taken, so a pending size or scroller update waits for
        // the first one.
        if (!state.latestViewState)
            return taken;
        // The view state is copied and stays for later frames, while the rest is reset as it is
        // read. A suppressed accessibility notice therefore affects one request only.
        taken = FrameRequest{*state.latestViewState, std::exchange(state.pendingSize, std::nullopt),
                             !std::exchange(state.suppressAccessibility, false),
                             std::exchange(state.updateScroller, false)};
        return taken;
    });
    if (!request)
        return std::nullopt;
    auto frame = prepareFrame(*request);
    if (!frame)
        return std::nullopt;
    if (frame->needsDisplay) {
        // prepareFrame has released renderState_ by now, and the renderer may have been detached
        // or replaced since, so it is checked again.
        std::lock_guard guard(renderState_);
        if (renderer_ && needsExternalDraw_)
            renderer_->draw();
    }
    return std::move(frame->mainEffects);
}

// The caller holds the terminal lock. Gives 0 at the top and 1 at the bottom: 1024 lines on 24
// rows leave m = 1000, so a top row of 250 gives 0.25. The two early returns leave only a top row
// between 0 and m, so the division never sees zero.
double TerminalRenderOwner::scrollPosition(Terminal& terminal)
{
    Buffer& buffer = terminal.buffer();
    if (terminal.isAlternateBufferActive() || buffer.yDisp() <= 0)
        return 0;
    const int64_t m = buffer.lines().count() - terminal.rows();
    if (buffer.yDisp() >= m)
        return 1.0;
    return static_cast<double>(buffer.yDisp()) / static_cast<double>(m);
}

ScrollerState TerminalRenderOwner::scrollerState(Terminal& terminal)
{
    if (terminal.isAlternateBufferActive())
        return {false, 0, 0};
    Buffer& buffer = terminal.buffer();
    const int64_t lines = buffer.lines().count();
    ScrollerState state;
    state.lines = lines;
    state.isEnabled = buffer.hasScrollback() && terminal.rows() < lines;
    state.doubleValue = scrollPosition(terminal);
    // The visible share of the buffer, at least 0.01 so that the knob does not vanish: 24 rows of
    // 96 lines give 0.25, and 24 of 10000 give 0.01 instead of 0.0024. An empty buffer gives 1 and
    // avoids a division by zero.
    state.knobProportion = lines == 0
                               ? 1.0
                               : std::max(0.01, static_cast<double>(terminal.rows()) / static_cast<double>(lines));
    return state;
}

// Applies a pending resize, refreshes the snapshot, works out what to redraw and hands the
// snapshot to the renderer, all under renderState_ so that no draw reads a snapshot being changed.
// None without a session, or when the refresh was held back and there is no resize to report.
std::optional<PreparedFrame> TerminalRenderOwner::prepareFrame(const FrameRequest& request)
{
    std::lock_guard renderGuard(renderState_);
    const bool rendererBound = renderer_ != nullptr;
    const auto session = session_.load();
    if (!session)
        return std::nullopt;
    ViewTerminal& terminal = *session->terminal;
    TerminalSnapshot& snapshot = *session->snapshot;
    const FrameViewState& view = request.viewState;

    std::optional<PreparedFrame> frame;
    terminal.terminalLock.withLock([&] {
        std::optional<FrameTerminalSize> resizedTo;
        const auto& pending = request.pendingSize;
        if (!pending || (pending->cols == terminal.cols() && pending->rows == terminal.rows())) {
            terminal.setCellPixelSize(static_cast<int64_t>(view.cellWidth), static_cast<int64_t>(view.cellHeight));
        } else {
            // The selection's positions refer to the old layout, so it is switched off before the
            // resize.
            if (session->selection)
                session->selection->setActive(false);
            // A cell size below one pixel in either direction is passed as 0 for both; otherwise
            // fractions are cut, so 8.6 becomes 8.
            const bool knownPixels = view.cellWidth >= 1 && view.cellHeight >= 1;
            terminal.resize(pending->cols, pending->rows, knownPixels ? static_cast<int64_t>(view.cellWidth) : 0,
                            knownPixels ? static_cast<int64_t>(view.cellHeight) : 0, false);
            if (session->search)
                session->search->invalidate();
            // Read back from the terminal, so that the caller learns the size in effect and not
            // the one requested.
            resizedTo = FrameTerminalSize{terminal.cols(), terminal.rows()};
        }

        PreparedFrame out;
        out.mainEffects.scrollPosition = scrollPosition(terminal);
        if (request.updateScroller)
            out.mainEffects.scroller = scrollerState(terminal);
        out.mainEffects.selection = selectionRenderSnapshot(session->selection.get());
        out.mainEffects.resizedTo = resizedTo;
        out.needsDisplay = rendererBound;

        const bool held = snapshot.refresh(terminal, view, out.mainEffects.selection, true);
        out.cursorRowCount = snapshot.rowCount;
        // Returns before the update range is cleared, so the changed rows stay marked for a later
        // frame. A resize is still reported, because its request has already left the mailbox.
        if (held) {
            if (resizedTo)
                frame = std::move(out);
            return;
        }

        Buffer& buffer = terminal.buffer();
        const int64_t rows = terminal.rows();
        const int64_t e = terminal.refreshRanges.refreshStart;
        const int64_t d = terminal.refreshRanges.refreshEnd;
        // These two values together mark an empty range: no row has changed. A change of
        // appearance alone still redraws the whole view.
        if (e == INT64_MAX && d == -1) {
            if (!snapshot.appearanceChanged) {
                snapshot.cgRegion.reset();
                if (view.notifyUpdateChanges) {
                    const int64_t row = buffer.yDisp() + buffer.y();
                    snapshot.rangeChanged = FrameChangedRange{row, row};
                } else {
                    snapshot.rangeChanged.reset();
                }
            } else {
                snapshot.cgRegion = FrameRect{0, 0, view.viewWidth, view.viewFrameHeight};
                snapshot.rangeChanged.reset();
            }
            out.mainEffects.notifyAccessibility = false;
        } else {
            // The range has been copied to e and d, and the snapshot is refreshed. The terminal
            // lock is still held, so rows marked from now on belong to the next frame.
            terminal.clearUpdateRange();
            // A whole-screen mark ends one past the last row; report screen rows only.
            const int64_t start = std::max<int64_t>(e, 0);
            // With 24 rows a whole-screen mark of 0 to 24 ends at 23.
            const int64_t end = std::min(d, rows - 1);
            if (view.notifyUpdateChanges)
                snapshot.rangeChanged = FrameChangedRange{start, end};
            else
                snapshot.rangeChanged.reset();
            out.mainEffects.notifyAccessibility = request.notifyAccessibility;
            int64_t regionStart = start;
            int64_t regionEnd = end;
            const int64_t lines = buffer.lines().count();
            // A whole-screen mark fails d < rows and needs no widening. Otherwise the range is
            // turned into buffer rows, widened to whole paragraphs and turned back: with the
            // viewport at 100, a change in row 5 inside a paragraph of rows 103 to 107 redraws
            // rows 3 to 7.
            if (lines > 0 && 0 <= e && e <= d && d < rows) {
                // A changed row may reorder every row of its paragraph.
                const int64_t first = std::clamp<int64_t>(e + buffer.yDisp(), 0, lines - 1);
                const int64_t last = std::max(first, std::min(d + buffer.yDisp(), lines - 1));
                const TerminalBidi::RowRange paragraphs = TerminalBidi::paragraphRowRange(
                    first, last, buffer, terminal.options().maximumBidiParagraphRows);
                regionStart = std::max<int64_t>(paragraphs.first - buffer.yDisp(), 0);
                regionEnd = std::min(paragraphs.last - buffer.yDisp(), rows - 1);
            }
            // Only with the viewport at the base is the region narrowed to the changed rows; when
            // scrolled back, the whole view is redrawn.
            if (buffer.yDisp() == buffer.yBase()) {
                const double h = view.cellHeight;
                // y grows upward from the bottom edge. In a view 480 high with cells of 20, rows 3
                // to 7 give y0 = 480 - 160 = 320 and a height of 100.
                const double y0 = view.viewFrameHeight - (static_cast<double>(regionEnd) * h + h);
                const double height = static_cast<double>(regionEnd - regionStart + 1) * h;
                // When the last row is included, the region reaches down to the bottom edge and
                // covers any strip left below the rows.
                if (regionEnd == rows - 1) {
                    snapshot.cgRegion = FrameRect{0, 0, view.viewWidth, y0 + height};
                } else {
                    // One more row below is included, but not past the bottom edge: the example
                    // above starts at 300 and is 120 high.
                    const double y = std::max(y0 - h, 0.0);
                    snapshot.cgRegion = FrameRect{0, y, view.viewWidth, y0 + height - y};
                }
            } else {
                snapshot.cgRegion = FrameRect{0, 0, view.viewWidth, view.viewFrameHeight};
            }
        }
        // Names the rows that were marked, while the region may also cover the rest of their
        // paragraphs.
        out.mainEffects.rangeChanged = snapshot.rangeChanged;
        out.region = snapshot.cgRegion;
        frame = std::move(out);
    });
    // Paragraph layouts are resolved outside the terminal lock.
    snapshot.resolvePendingBidi();
    // A held frame ends here, after its pending layouts have been resolved.
    if (!frame)
        return frame;
    frame->cursor = snapshot.cursor;
    frame->mainEffects.blinkRows = snapshot.blinkRows();
    // Stored in the mailbox, where the rows can be read without waiting for renderState_.
    mailbox.state.withLock([&](auto& state) { state.blinkRows = frame->mainEffects.blinkRows; });
    // A frame returned only to report a resize may come before the snapshot's first refresh; then
    // there is nothing to draw.
    if (rendererBound && renderer_ && snapshot.previousStyle)
        renderer_->setPreparedSnapshot(session->snapshot);
    return frame;
}

// The snapshot stays unchanged while body runs, because refreshes need renderState_ too. A
// reference kept afterwards would see later frames change it. Without a session body is not
// called.
void TerminalRenderOwner::withSnapshot(const std::function<void(const TerminalSnapshot&)>& body)
{
    std::lock_guard guard(renderState_);
    if (const auto session = session_.load())
        body(*session->snapshot);
}

} // namespace vorlith
