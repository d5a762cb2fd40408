// The host-facing operations of the view: reads and changes of the terminal, scrolling, key
// senders and program status.
#include "Vorlith/view/TerminalView.h"

#include "Vorlith/selection/bidi/TerminalBidi.h"
#include "Vorlith/terminal/snapshot/TerminalContentSnapshot.h"
#include "Vorlith/view/TerminalViewTerminalHost.h"
#include "Vorlith/pipeline/Precondition.h"

#include <array>
#include <climits>
#include <cmath>

namespace vorlith {

namespace {

constexpr uint8_t esc = 0x1B;

// Highest row that can be the top of the view. 1000 lines on a 24-row screen give 976, and a
// buffer shorter than the screen gives 0. It reads the live buffer, so callers need the terminal
// lock.
int64_t maximumTop(Terminal& terminal)
{
    return std::max<int64_t>(0, terminal.buffer().lines().count() - terminal.rows());
}

} // namespace

// ---------------------------------------------------------------- reads and changes

FrameTerminalSize TerminalView::dimensions() { return renderOwner_->dimensions(); }

std::vector<std::string> TerminalView::lineTexts(int64_t start, int64_t count)
{
    // The order of the tests matters: count is known to be positive before INT64_MAX - count is
    // formed. That keeps both this check and start + count below from overflowing.
    if (count <= 0 || start > INT64_MAX - count)
        return {};
    return renderOwner_->lineTexts(start, start + count);
}

TerminalViewStateSnapshot TerminalView::viewStateSnapshot() { return renderOwner_->viewStateSnapshot(); }

std::optional<TerminalInputStateSnapshot> TerminalView::inputStateSnapshot()
{
    // One local result serves both the null test and the call, so the two cannot refer to
    // different sessions.
    const auto current = session();
    if (!current)
        return std::nullopt;
    return current->terminal->inputStateSnapshotTakingLock();
}

std::optional<TerminalContentSnapshot> TerminalView::contentSnapshot(int64_t historyRows, bool viewport,
                                                                     Terminal::BufferKind kind)
{
    const auto current = session();
    if (!current)
        return std::nullopt;
    // A negative historyRows counts as 0, and the number is not used at all when the viewport is
    // asked for.
    const TerminalContentRegion region = viewport ? TerminalContentRegion::viewport()
                                                  : TerminalContentRegion::history(std::max<int64_t>(historyRows, 0));
    return current->terminal->contentSnapshotTakingLock(region, kind);
}

int64_t TerminalView::kittyKeyboardFlags()
{
    const auto current = session();
    if (!current)
        return 0;
    // The flags are read under the lock of the session's own terminal. Without a session the
    // answer is 0, the same as no flags set.
    return current->terminal->terminalLock.withLock([&] { return current->terminal->kittyKeyboardFlags(); });
}

std::optional<std::vector<uint8_t>> TerminalView::bufferContentsData(Terminal::BufferKind kind, TextEncoding encoding)
{
    const auto current = session();
    // An empty optional means that there is no session, which a caller can tell apart from a
    // buffer without data. bufferContentsText below returns an empty string instead.
    if (!current)
        return std::nullopt;
    return current->terminal->terminalLock.withLock([&] { return current->terminal->bufferData(kind, encoding); });
}

std::string TerminalView::bufferContentsText(Terminal::BufferKind kind)
{
    const auto current = session();
    if (!current)
        return {};
    // historyText_ is a member of the view, so its use stays inside the lock together with the
    // buffer it reads.
    return current->terminal->terminalLock.withLock([&] { return historyText_.text(*current->terminal, kind); });
}

HistoryText::Tail TerminalView::bufferContentsTail(std::size_t minimumBytes, int64_t maximumRows)
{
    const auto current = session();
    if (!current)
        return {};
    // The tail comes from the active buffer, whichever that is; the two reads above let the caller
    // choose.
    return current->terminal->terminalLock.withLock(
        [&] { return historyTail_.tail(*current->terminal, Terminal::BufferKind::active, minimumBytes, maximumRows); });
}

std::optional<int64_t> TerminalView::previousPromptRow() { return renderOwner_->adjacentPromptRow(true); }
std::optional<int64_t> TerminalView::nextPromptRow() { return renderOwner_->adjacentPromptRow(false); }

bool TerminalView::hasRetainedInlineGraphics()
{
    // Both places are checked under one lock, so an image cannot move between them unseen. The
    // Kitty snapshot is only built when the buffer holds no images.
    return terminal_->terminalLock.withLock([&] {
        if (terminal_->buffer().hasImages())
            return true;
        // A stored Kitty image counts whether or not it is placed now.
        return terminal_->kittyGraphics && !terminal_->kittyGraphics->renderSnapshot().imagesById.empty();
    });
}

void TerminalView::setColorScheme(TerminalColorScheme scheme, bool report)
{
    renderOwner_->setColorScheme(scheme, report);
}

void TerminalView::reportColorScheme() { renderOwner_->reportColorScheme(); }

std::shared_ptr<TerminalOscObservation> TerminalView::observeOscEvents(TerminalOscEventDispatcher::Handler handler)
{
    return terminal_->observeOsc(std::move(handler));
}

void TerminalView::prepareForSessionExit()
{
    terminal_->terminalLock.withLock([&] { terminal_->prepareForSessionExit(); });
    requestFrame();
}

void TerminalView::setBufferActivationObserver(std::function<void(bool alternate)> observer)
{
    // The observer is guarded by its own lock, not by the terminal lock.
    host_->bufferActivationObserver.withLock([&](auto& f) { f = std::move(observer); });
}

// Resets are fed to the terminal as if the program had printed them; key bytes go the other way,
// through inputSender_.
void TerminalView::softReset() { feedSender_->feed(std::string_view("\x1b[!p")); }
void TerminalView::fullReset()
{
    // The literal is split because c is a hex digit: written as one piece, the escape would
    // swallow it.
    feedSender_->feed(std::string_view("\x1b"
                                       "c"));
}

// ---------------------------------------------------------------- scrolling

bool TerminalView::canScroll()
{
    return terminal_->terminalLock.withLock([&] {
        // The alternate screen does not scroll, and the comparison below is strict: 24 lines on 24
        // rows leave nothing to scroll.
        if (terminal_->isAlternateBufferActive() || !terminal_->buffer().hasScrollback())
            return false;
        return terminal_->rows() < terminal_->buffer().lines().count();
    });
}

double TerminalView::scrollThumbsize()
{
    return terminal_->terminalLock.withLock([&] {
        if (terminal_->isAlternateBufferActive())
            return 0.0;
        const int64_t lines = terminal_->buffer().lines().count();
        if (lines <= 0)
            return 1.0;
        // Visible share of the buffer: 24 rows of 96 lines give 0.25. The floor of 0.01 keeps the
        // thumb from vanishing with a long history, as 24 rows of 10000 lines would give 0.0024.
        return std::max(0.01, static_cast<double>(terminal_->rows()) / static_cast<double>(lines));
    });
}

double TerminalView::scrollPosition()
{
    return terminal_->terminalLock.withLock([&] { return TerminalRenderOwner::scrollPosition(*terminal_); });
}

void TerminalView::scrollUserUpdate(Terminal& terminal, int64_t top)
{
    // The user counts as scrolling whenever the top is above the last possible one: with a maximum
    // of 976, row 975 sets the flag and row 976 clears it. The view and the terminal each hold a
    // copy, and both are written here so that they agree. Call it with the terminal lock held.
    const bool scrolling = top < maximumTop(terminal);
    userScrolling_ = scrolling;
    terminal.userScrolling = scrolling;
}

void TerminalView::scrollTo(int64_t row, bool notifyAccessibility)
{
    const bool moved = terminal_->terminalLock.withLock([&] {
        const int64_t top = std::clamp<int64_t>(row, 0, maximumTop(*terminal_));
        // The flags are updated before the early return, so they are right even when the row does
        // not change.
        scrollUserUpdate(*terminal_, top);
        if (top == terminal_->buffer().yDisp())
            return false;
        terminal_->buffer().setYDisp(top);
        terminal_->markScreenDirty();
        return true;
    });
    // Without a move there is no frame, no delegate call and no scroller flash.
    if (!moved)
        return;
    // Set before the frame is requested, so that this frame already sees whether the scroll is to
    // be announced.
    renderOwner_->mailbox.state.withLock([&](auto& state) { state.suppressAccessibility = !notifyAccessibility; });
    requestFrame();
    // The delegate is called after the terminal lock is released, and scrollPosition() takes that
    // lock itself.
    if (const auto delegate = delegate_.lock())
        delegate->scrolled(*this, scrollPosition());
    renderOwner_->mailbox.state.withLock([](auto& state) { state.updateScroller = true; });
    requestFrame();
    flashOverlayScroller();
}

void TerminalView::scrollToPosition(double position)
{
    // NaN would pass through the clamp unchanged, and casting it to an integer is undefined.
    // Infinities are dropped as well.
    if (!std::isfinite(position))
        return;
    const auto [target, differs] = terminal_->terminalLock.withLock([&] {
        const int64_t m = maximumTop(*terminal_);
        // The position is a fraction of the largest top row, and the cast below cuts the rest off:
        // 0.5 of 975 is 487.5 and gives row 487.
        const double product = std::clamp(position, 0.0, 1.0) * static_cast<double>(m);
        const int64_t t = std::clamp<int64_t>(static_cast<int64_t>(product), 0, m);
        return std::pair{t, t != terminal_->buffer().yDisp()};
    });
    // scrollTo takes the lock again and clamps again, so a buffer that changed in between still
    // gives a valid row.
    if (differs) {
        scrollTo(target, true);
        return;
    }
    // The row is already right, but the scrolling flags still have to match it.
    terminal_->terminalLock.withLock([&, top = target] { scrollUserUpdate(*terminal_, top); });
}

void TerminalView::scrollUp(int64_t lines)
{
    const int64_t top = terminal_->terminalLock.withLock([&] { return terminal_->buffer().yDisp(); });
    // Asking for more lines than lie above stops at row 0: from row 10, 4 lines lead to row 6 and
    // 30 lines to row 0.
    scrollTo(std::max<int64_t>(0, lines > top ? 0 : top - lines), true);
}

void TerminalView::scrollDown(int64_t lines)
{
    const int64_t target = terminal_->terminalLock.withLock([&] {
        const int64_t top = terminal_->buffer().yDisp();
        const int64_t bottom = terminal_->buffer().lines().count() - terminal_->rows();
        // The sum is capped at INT64_MAX instead of overflowing. From row 970 with a bottom of
        // 976, 24 lines want 994 and get 976.
        const int64_t wanted = lines > INT64_MAX - top ? INT64_MAX : top + lines;
        // bottom is negative when the buffer has fewer lines than the screen, hence the outer
        // limit of 0.
        return std::max<int64_t>(0, std::min(bottom, wanted));
    });
    scrollTo(target, true);
}

void TerminalView::pageUp()
{
    const auto [alternate, rows] = terminal_->terminalLock.withLock([&] {
        return std::pair{terminal_->isAlternateBufferActive(), terminal_->rows()};
    });
    // The alternate screen has nothing to scroll, so the program gets the Page Up key and can page
    // by itself.
    if (alternate) {
        // The array is a temporary that lives until the end of this statement, so the span is
        // valid only during the send call.
        inputSender_->send(std::span<const uint8_t>(std::array<uint8_t, 4>{esc, '[', '5', '~'}));
        return;
    }
    scrollUp(rows);
}

void TerminalView::pageDown()
{
    const auto [alternate, rows] = terminal_->terminalLock.withLock([&] {
        return std::pair{terminal_->isAlternateBufferActive(), terminal_->rows()};
    });
    // As in pageUp, the program gets the key on the alternate screen, here as ESC [ 6 ~.
    if (alternate) {
        inputSender_->send(std::span<const uint8_t>(std::array<uint8_t, 4>{esc, '[', '6', '~'}));
        return;
    }
    scrollDown(rows);
}

void TerminalView::changeScrollback(std::optional<int64_t> lines)
{
    terminal_->terminalLock.withLock([&] { terminal_->changeScrollback(lines); });
    // The number of lines may have changed without any scroll, so the scroller is told to update
    // explicitly.
    renderOwner_->mailbox.state.withLock([](auto& state) { state.updateScroller = true; });
    requestFrame();
    if (const auto delegate = delegate_.lock())
        delegate->scrolled(*this, scrollPosition());
    requestFrame();
}

void TerminalView::clearScrollback()
{
    terminal_->terminalLock.withLock([&] {
        // Clearing and marking happen under one lock, so whoever takes it next finds the shorter
        // buffer already marked for redrawing.
        terminal_->buffer().clearScrollback();
        terminal_->markScreenDirty();
    });
    renderOwner_->mailbox.state.withLock([](auto& state) { state.updateScroller = true; });
    requestFrame();
    if (const auto delegate = delegate_.lock())
        delegate->scrolled(*this, scrollPosition());
    requestFrame();
}

void TerminalView::ensureCaretIsVisible()
{
    // Back to the live screen when the cursor row is not shown; not during synchronized output.
    const std::optional<int64_t> target = terminal_->terminalLock.withLock([&]() -> std::optional<int64_t> {
        if (terminal_->synchronizedOutput.synchronizedOutputActive)
            return std::nullopt;
        Buffer& buffer = terminal_->buffer();
        // Rows are counted from the start of the buffer. With yBase 100 and y 5 the cursor is on
        // row 105: a 24-row view from row 90 shows rows 90 to 113 and stays, while one from row 80
        // ends at 103 and moves to 100.
        const int64_t cursorRow = buffer.yBase() + buffer.y();
        if (cursorRow >= buffer.yDisp() && cursorRow <= buffer.yDisp() + terminal_->rows() - 1)
            return std::nullopt;
        return buffer.yBase();
    });
    if (target)
        scrollTo(*target, true);
}

// ---------------------------------------------------------------- key senders

void TerminalView::sendCursorKey(uint8_t finalByte)
{
    // In application cursor mode the arrows start with ESC O instead of ESC [, so Up is ESC O A.
    // The mode is read under the lock and the bytes are sent after it.
    const bool application = terminal_->terminalLock.withLock([&] { return terminal_->modes.applicationCursor; });
    const std::array<uint8_t, 3> bytes{esc, static_cast<uint8_t>(application ? 'O' : '['), finalByte};
    inputSender_->send(std::span<const uint8_t>(bytes));
}

void TerminalView::sendKeyUp() { sendCursorKey('A'); }
void TerminalView::sendKeyDown() { sendCursorKey('B'); }
void TerminalView::sendKeyHome() { sendCursorKey('H'); }
void TerminalView::sendKeyEnd() { sendCursorKey('F'); }

void TerminalView::sendHorizontalKey(bool left)
{
    const auto [application, sendLeft] = terminal_->terminalLock.withLock([&] {
        Buffer& buffer = terminal_->buffer();
        bool rightToLeft = false;
        const int64_t line = buffer.yBase() + buffer.y();
        // The cursor line is checked against the buffer before it is read. Under the legacy
        // policy, text counts as left to right.
        if (bidiHostPolicy != BidiHostPolicy::legacyLeftToRight && line >= 0 && line < buffer.lines().count()) {
            const BidiPresentationState state = buffer.ensureLine(line).bidiState();
            // In explicit mode the line's stored direction decides; otherwise the direction comes
            // from the resolved paragraph.
            if (state.supportMode == BidiSupportMode::explicit_) {
                rightToLeft = state.fallbackDirection == BidiDirection::rightToLeft;
            } else {
                const auto outcome = TerminalBidi::paragraphOutcome(line, buffer, terminal_->cols(), *terminal_, 0);
                // The outcome may bring a finished result or a job still to do. The job is
                // resolved here at once, under the lock, because the key needs the answer now;
                // with neither, the line's fallback direction is used.
                std::optional<TerminalBidi::ParagraphResult> result = outcome.result;
                if (outcome.job)
                    result = TerminalBidi::resolveParagraph(*outcome.job);
                rightToLeft = (result ? result->baseDirection : state.fallbackDirection) == BidiDirection::rightToLeft;
            }
        }
        const bool swap = terminal_->modes.bidiArrowKeySwap && rightToLeft;
        // Inequality of two booleans flips the direction only when swapping: left with swap gives
        // false and so sends C, the right arrow.
        return std::pair{terminal_->modes.applicationCursor, left != swap};
    });
    const std::array<uint8_t, 3> bytes{esc, static_cast<uint8_t>(application ? 'O' : '['),
                                       static_cast<uint8_t>(sendLeft ? 'D' : 'C')};
    inputSender_->send(std::span<const uint8_t>(bytes));
}

void TerminalView::sendMouseEvent(TerminalViewMouseButton button, bool released, bool motion, bool shift, bool option,
                                  bool control, int64_t col, int64_t row, std::optional<int64_t> pixelX,
                                  std::optional<int64_t> pixelY)
{
    if (button == TerminalViewMouseButton::none || static_cast<uint8_t>(button) > 7)
        return;
    // The largest cell let through is INT64_MAX - 33, so an offset of up to 33 can be added
    // without overflow. Pixel positions below leave room for 1.
    if (col < 0 || row < 0 || col >= INT64_MAX - 32 || row >= INT64_MAX - 32)
        return;
    if ((pixelX && (*pixelX < 0 || *pixelX == INT64_MAX)) || (pixelY && (*pixelY < 0 || *pixelY == INT64_MAX)))
        return;
    const auto current = session();
    if (!current)
        return;
    Terminal& terminal = *current->terminal;
    // Checked before the lock is taken, because this method locks the terminal itself and then
    // calls the delegate, which is to run without the lock.
    if (terminal.terminalLock.isHeldByCurrentThread())
        pipelineMisuse("mouse event sent while holding the terminal lock");
    const std::vector<uint8_t> bytes = terminal.terminalLock.withLock([&] {
        // A release does not name its button in the low bits, so the button is kept apart: 1 for
        // middle, 2 for right, 0 for the rest.
        int64_t releaseButton = 0;
        switch (button) {
        case TerminalViewMouseButton::middle: releaseButton = 1; break;
        case TerminalViewMouseButton::right: releaseButton = 2; break;
        default: break;
        }
        int64_t code = 0;
        if (released) {
            // Low byte 3 means release, with the button in the bits above: releasing the right
            // button gives 3 + 512 = 515.
            code = 3 + (releaseButton << 8);
        } else {
            switch (button) {
            case TerminalViewMouseButton::left: code = 0; break;
            case TerminalViewMouseButton::middle: code = 1; break;
            case TerminalViewMouseButton::right: code = 2; break;
            case TerminalViewMouseButton::wheelUp: code = 64; break;
            case TerminalViewMouseButton::wheelDown: code = 65; break;
            case TerminalViewMouseButton::wheelLeft: code = 66; break;
            case TerminalViewMouseButton::wheelRight: code = 67; break;
            case TerminalViewMouseButton::none: break;
            }
        }
        using Mode = Terminal::MouseMode;
        // Modifiers are added only in these three modes. Shift and Control with the left button
        // give 4 + 16 = 20.
        if (terminal.mouse.mouseMode == Mode::vt200 || terminal.mouse.mouseMode == Mode::buttonEventTracking
            || terminal.mouse.mouseMode == Mode::anyEvent)
            code += (shift ? 4 : 0) + (option ? 8 : 0) + (control ? 16 : 0);
        if (motion && !released)
            code += 32;
        // Cuts off the button number that a release stored above the low byte. The mask 0x63 in
        // the call then ignores the modifier bits 4, 8 and 16, so a release with Shift, code 7,
        // still reads as 3.
        const int64_t low = code & 0xFF;
        return terminal.encodeMouseReport(low, (code & 0x63) == 3, releaseButton, col, row, pixelX.value_or(col),
                                          pixelY.value_or(row));
    });
    // Nothing is sent when the encoder returns no bytes.
    if (bytes.empty())
        return;
    if (const auto delegate = delegate_.lock())
        delegate->send(*this, bytes);
}

// ---------------------------------------------------------------- program status

std::vector<TerminalProgramStatus> TerminalView::programStatuses() { return host_->programStatusState.load(); }

void TerminalView::clearProgramStatus(const std::string& id)
{
    terminal_->terminalLock.withLock([&] { terminal_->clearProgramStatus(id); });
}

void TerminalView::programStatusProcessExited()
{
    terminal_->terminalLock.withLock([&] { terminal_->programStatusProcessExited(); });
}

} // namespace vorlith
