/*
 * Runs input through the parser and holds back scroll notices and watchdog updates until the
 * outermost parse has ended. Text and slices are turned into byte spans for feedBytes, which needs
 * the lock held. It raises parseDepth before parsing, and endParse must lower it once for each
 * raise.
 */
#include "Vorlith/terminal/Terminal.h"

namespace vorlith {

void Terminal::feedBytes(std::span<const uint8_t> bytes)
{
    terminalLock.assertHeld(); // every feeder holds the terminal's lock
    ++parseDepth;
    parser.parse(bytes.data(), static_cast<int64_t>(bytes.size()), *this);
    endParse();
}

void Terminal::feedText(std::string_view text)
{
    feedBytes({reinterpret_cast<const uint8_t*>(text.data()), text.size()});
}

void Terminal::feedSlice(std::span<const uint8_t> storage, int64_t start, int64_t end)
{
    // A slice outside the storage is a caller error; parse what lies inside it.
    const int64_t size = static_cast<int64_t>(storage.size());
    // start is clamped first because it is the lower bound for end: of 10 bytes, 8 to 20 becomes 8
    // to 10, and 5 to 2 becomes empty.
    start = std::clamp<int64_t>(start, 0, size);
    end = std::clamp<int64_t>(end, start, size);
    feedBytes(storage.subspan(static_cast<size_t>(start), static_cast<size_t>(end - start)));
}

void Terminal::endParse()
{
    --parseDepth;
    if (parseDepth != 0)
        return;
    if (hasPendingScrollNotification) {
        // Cleared before the call, so a request raised during it is kept.
        hasPendingScrollNotification = false;
        notifyScrolled();
    }
    if (synchronizedOutput.synchronizedOutputWatchdogDirty) {
        synchronizedOutput.synchronizedOutputWatchdogDirty = false;
        updateSynchronizedOutputWatchdog(synchronizedOutput.synchronizedOutputActive,
                                         synchronizedOutput.synchronizedOutputGeneration);
    }
}

} // namespace vorlith
