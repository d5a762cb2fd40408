/*
 * Buffers output across calls so that sequences split between chunks are rejoined, then peels
 * plain text and sequences off the front of the buffer until it is empty or its remainder must
 * wait for more bytes.
 */
#include "app/features/gallery/TerminalGalleryFramer.h"

#include "app/features/gallery/TerminalGalleryProtocol.h"

#include <algorithm>

namespace corvane {

namespace {

using TerminalGalleryProtocol::introducer;

// The longest tail of `bytes` (shorter than the introducer) that begins an introducer.
std::size_t partialIntroducerLength(std::string_view bytes)
{
    // Counting down finds the longest match first: a buffer ending in `ESC ]77` gives 4.
    for (std::size_t n = std::min(bytes.size(), introducer.size() - 1); n > 0; --n)
        if (bytes.substr(bytes.size() - n) == introducer.substr(0, n))
            return n;
    return 0;
}

} // namespace

TerminalGalleryFramer::Result TerminalGalleryFramer::consume(std::string_view bytes, double now)
{
    const bool unsetAtStart = !pendingSince;
    bool expired = false;
    // The deadline is tested only when bytes arrive, before they are appended, so expiry discards
    // the old sequence but not the new chunk.
    if (pendingSince && now - *pendingSince > TerminalGalleryProtocol::pendingTimeout) {
        pending.clear();
        pendingSince.reset();
        expired = true;
    }
    pending.append(bytes);
    Result result;
    bool tookSequence = false;
    while (!pending.empty()) {
        const auto start = pending.find(introducer);
        if (start == std::string::npos) {
            const auto keep = partialIntroducerLength(pending);
            result.passthrough.append(pending, 0, pending.size() - keep);
            pending.erase(0, pending.size() - keep);
            // A held partial introducer has no clock and so cannot expire.
            pendingSince.reset();
            break;
        }
        result.passthrough.append(pending, 0, start);
        pending.erase(0, start);
        // ST (ESC \) or BEL, whichever ends first.
        const auto bel = pending.find('\a', introducer.size());
        const auto st = pending.find("\x1b\\", introducer.size());
        std::size_t end = std::string::npos;
        if (bel != std::string::npos)
            end = bel + 1;
        if (st != std::string::npos && (end == std::string::npos || st + 2 < end))
            end = st + 2;
        if (end == std::string::npos) {
            // Later chunks do not restart the clock of a sequence already waiting; one that
            // follows a completed sequence starts afresh.
            if (unsetAtStart || expired || tookSequence)
                pendingSince = now;
            break;
        }
        // An oversized sequence is dropped, yet still erased below so parsing continues after it.
        if (end <= maxSequenceBytes)
            result.frames.push_back(pending.substr(0, end));
        pending.erase(0, end);
        pendingSince.reset();
        tookSequence = true;
    }
    return result;
}

} // namespace corvane
