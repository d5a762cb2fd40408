/*
 * Blinks terminal text by flipping a phase flag from a repeating main-queue callback and marking
 * the affected rows dirty. Starting, activity changes and accessibility changes lead to
 * invalidateTextBlinkRows, which decides whether the timer runs; scheduleTick then re-arms itself
 * after each tick. The generation number ties a queued callback to the timer that posted it.
 * Terminal reads and row marking happen under the terminal lock.
 */
#include "Vorlith/render/text/TextBlink.h"

#include "Vorlith/terminal/Terminal.h"

#include <algorithm>

namespace vorlith {

std::shared_ptr<TextBlink> TextBlink::make(std::shared_ptr<Terminal> terminal,
                                           std::shared_ptr<corvane::MainQueue> mainQueue, Environment environment)
{
    // The private constructor rules out make_shared. Shared ownership is required, because
    // scheduleTick relies on weak_from_this.
    return std::shared_ptr<TextBlink>(new TextBlink(std::move(terminal), std::move(mainQueue), std::move(environment)));
}

TextBlink::TextBlink(std::shared_ptr<Terminal> terminal, std::shared_ptr<corvane::MainQueue> mainQueue,
                     Environment environment)
    : terminal_(std::move(terminal)), mainQueue_(std::move(mainQueue)), environment_(std::move(environment))
{}

std::vector<int64_t> TextBlink::visibleBlinkRows()
{
    std::vector<int64_t> result;
    if (!terminal_)
        return result;
    terminal_->terminalLock.withLock([&] {
        const int64_t top = std::max<int64_t>(0, terminal_->buffer().yDisp());
        const int64_t cols = terminal_->cols();
        for (int64_t row = 0; row < terminal_->rows(); ++row) {
            BufferLine* line = terminal_->screenLine(row);
            if (!line)
                break;
            const CellArena& arena = line->arena();
            const int64_t limit = std::min(cols, line->count());
            for (int64_t c = 0; c < limit; ++c) {
                const PackedCell cell = line->packedCell(c);
                // Blank kinds hold a background colour instead of an attribute number, so the kind
                // is tested before the arena lookup.
                if (cell.kind() < PackedCell::paletteBlank
                    && arena.attribute(cell.attributeId()).style.contains(CharacterStyle::blink)) {
                    // With yDisp 100, screen row 3 gives 103. Leaving the loop at the first hit
                    // keeps the row from being listed twice.
                    result.push_back(top + row);
                    break;
                }
            }
        }
    });
    return result;
}

void TextBlink::invalidateTextBlinkRows(const std::optional<std::vector<int64_t>>& given)
{
    const std::vector<int64_t> rows = given ? *given : visibleBlinkRows();
    const bool allowed = environment_.hasWindow && environment_.hasWindow() && applicationActive_
                         && !(environment_.reduceMotion && environment_.reduceMotion());
    if (allowed && !rows.empty()) {
        // A running timer keeps its phase; restarting it here would delay the next flip on every
        // call.
        if (timerGeneration_ != 0)
            return;
        visible_ = true;
        // If timer 1 is stopped and timer 2 starts before the queued callback fires, that callback
        // sees 1 != 2 and ends without re-arming, so two chains never blink together.
        timerGeneration_ = nextGeneration_++;
        scheduleTick(timerGeneration_);
        return;
    }
    timerGeneration_ = 0;
    // Stopping in the hidden phase must bring the text back. A redraw is requested here only when
    // the caller passed no rows.
    if (!visible_) {
        visible_ = true;
        if (!given) {
            markRowsDirty(rows);
            if (environment_.postDirty)
                environment_.postDirty();
        }
    }
}

void TextBlink::scheduleTick(uint64_t generation)
{
    mainQueue_->postAfter(interval, [weak = weak_from_this(), generation] {
        const auto self = weak.lock();
        if (!self || self->timerGeneration_ != generation)
            return;
        self->tick();
        self->scheduleTick(generation);
    });
}

void TextBlink::tick()
{
    visible_ = !visible_;
    if (environment_.renderedBlinkRows)
        markRowsDirty(environment_.renderedBlinkRows());
    if (environment_.postDirty)
        environment_.postDirty();
}

void TextBlink::markRowsDirty(const std::vector<int64_t>& rows)
{
    if (!terminal_ || rows.empty())
        return;
    terminal_->terminalLock.withLock([&] {
        // yDisp is read again because the rows were collected earlier, outside this lock.
        const int64_t top = terminal_->buffer().yDisp();
        // Widens the scroll-invariant range for a, the screen range for a - top when not negative.
        for (const int64_t a : rows)
            if (a >= 0)
                terminal_->markRowDirty(a - top);
    });
}

void TextBlink::startTextBlinkObservers()
{
    if (observing_)
        return;
    // Read before the invalidation below, which depends on it; afterwards the notifications keep
    // it current.
    applicationActive_ = environment_.applicationIsActive && environment_.applicationIsActive();
    observing_ = true;
    invalidateTextBlinkRows(std::nullopt);
}

void TextBlink::stopTextBlink()
{
    // A callback still queued finds a different generation and does nothing.
    timerGeneration_ = 0;
    visible_ = true;
    observing_ = false;
}

void TextBlink::applicationDidBecomeActive()
{
    if (!observing_)
        return;
    applicationActive_ = true;
    invalidateTextBlinkRows(std::nullopt);
}

void TextBlink::applicationWillResignActive()
{
    if (!observing_)
        return;
    applicationActive_ = false;
    invalidateTextBlinkRows(std::nullopt);
}

void TextBlink::accessibilityDisplayOptionsDidChange()
{
    if (observing_)
        invalidateTextBlinkRows(std::nullopt);
}

} // namespace vorlith
