/*
 * Arms, rearms and cancels the timer that ends synchronized output when the program does not, and
 * keeps cursor visibility and titles in step with the host. The timer's work runs on the timer
 * thread and takes terminalLock itself. The generation passed when arming ties a timeout to its
 * own period of synchronized output.
 */
#include "Vorlith/terminal/Terminal.h"

#include <algorithm>
#include <chrono>

// Synchronized output (DECSET 2026) and its watchdog, and the operations that change one piece
// of state and tell the host.

namespace vorlith {

void Terminal::updateSynchronizedOutputWatchdog(bool active, uint64_t generation)
{
    auto& slot = synchronizedOutputTimeoutItem;
    if (!active) {
        if (slot) {
            slot.replace(nullptr);
            ++synchronizedOutput.synchronizedOutputWatchdogCounters.cancelled;
        }
        return;
    }
    if (slot)
        ++synchronizedOutput.synchronizedOutputWatchdogCounters.rearmed;
    else
        ++synchronizedOutput.synchronizedOutputWatchdogCounters.armed;
    // A negative timeout counts as zero; 0.5 seconds becomes 500,000,000 nanoseconds.
    const auto delay = std::chrono::duration_cast<std::chrono::nanoseconds>(
        std::chrono::duration<double>(std::max(synchronizedOutput.synchronizedOutputTimeoutSeconds, 0.0)));
    // Destroying the terminal cancels this and waits for a run in progress (TerminalTimerSlot).
    slot.replace(TerminalTimerQueue::shared().schedule(delay, [this, generation] {
        terminalLock.lock();
        synchronizedOutputTimedOut(generation);
        terminalLock.unlock();
    }));
}

void Terminal::synchronizedOutputTimedOut(uint64_t generation)
{
    // The run may have waited for the lock while output ended or a new period began, so a stale
    // generation is ignored.
    if (!synchronizedOutput.synchronizedOutputActive || generation != synchronizedOutput.synchronizedOutputGeneration)
        return;
    ++synchronizedOutput.synchronizedOutputWatchdogCounters.fired;
    // Emptied before the end, so that a later call with active false finds no item and does not
    // count this run as cancelled too. replace() never waits, so it may be called from the run
    // itself.
    synchronizedOutputTimeoutItem.replace(nullptr);
    endSynchronizedOutput();
}

void Terminal::showCursor()
{
    if (!modes.cursorHidden)
        return;
    modes.cursorHidden = false;
    if (const auto host = tdel.lock())
        host->showCursor(*this);
}

void Terminal::hideCursor()
{
    if (modes.cursorHidden)
        return;
    modes.cursorHidden = true;
    if (const auto host = tdel.lock())
        host->hideCursor(*this);
}

void Terminal::setTitle(const std::string& text)
{
    titles.terminalTitle = text;
    if (const auto host = tdel.lock())
        host->setTerminalTitle(*this, titles.terminalTitle);
}

void Terminal::setIconTitle(const std::string& text)
{
    titles.iconTitle = text;
    if (const auto host = tdel.lock())
        host->setTerminalIconTitle(*this, titles.iconTitle);
}

void Terminal::refresh(int64_t startRow, int64_t endRow)
{
    markRowDirty(startRow);
    markRowDirty(endRow);
}

} // namespace vorlith
