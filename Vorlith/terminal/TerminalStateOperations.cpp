#include "Vorlith/terminal/Terminal.h"

// Small operations that change one piece of state and tell the host, and the replies they
// send: focus and visibility reports, synchronized output on, character-set shifts, palette
// reset and the semantic-prompt reset.

namespace vorlith {

void Terminal::sendResponse(std::span<const uint8_t> prefix, std::string_view text, std::span<const uint8_t> suffix)
{
    const auto host = tdel.lock();
    if (!host)
        return;
    std::vector<uint8_t> reply;
    reply.reserve(prefix.size() + text.size() + suffix.size());
    reply.insert(reply.end(), prefix.begin(), prefix.end());
    reply.insert(reply.end(), text.begin(), text.end());
    reply.insert(reply.end(), suffix.begin(), suffix.end());
    host->send(*this, reply);
}

std::vector<uint8_t> Terminal::csiPrefix() const
{
    if (cc.send8bit)
        return {0x9B};
    return {0x1B, '['};
}

void Terminal::sendFocusReport()
{
    sendResponse(csiPrefix(), reportedFocusState ? "I" : "O");
}

void Terminal::sendVisibilityReport()
{
    sendResponse(csiPrefix(), reportedVisibility == TerminalVisibility::potentiallyVisible ? "?999;1n" : "?999;2n");
}

void Terminal::beginSynchronizedOutput()
{
    const bool was = synchronizedOutputActive;
    synchronizedOutputActive = true;
    ++synchronizedOutputGeneration;
    synchronizedOutputWatchdogDirty = true;
    if (!was) {
        if (const auto host = tdel.lock())
            host->synchronizedOutputChanged(*this, true);
    }
    if (parseDepth == 0 && synchronizedOutputWatchdogDirty) {
        synchronizedOutputWatchdogDirty = false;
        updateSynchronizedOutputWatchdog(true, synchronizedOutputGeneration);
    }
}

void Terminal::invokeCharset(int64_t n)
{
    gLevel = static_cast<uint8_t>(std::clamp<int64_t>(n, 0, 255));
    if (n >= 0 && n < static_cast<int64_t>(gCharsets.size()))
        charset = gCharsets[static_cast<size_t>(n)];
    else
        charset.reset();
}

void Terminal::designateCharset(int64_t n, const std::optional<CharsetMap>& map)
{
    if (n < 0 || n >= static_cast<int64_t>(gCharsets.size()))
        return;
    gCharsets[static_cast<size_t>(n)] = map;
    if (n == gLevel)
        charset = map;
}

void Terminal::resetPalette()
{
    ansiColors = defaultAnsiColors;
    if (const auto host = tdel.lock())
        host->colorChanged(*this, std::nullopt);
}

void Terminal::resetSemanticState(bool clearVisibleMarks)
{
    for (Buffer* b : {normalBuffer.get(), altBuffer.get()}) {
        b->semanticContent = SemanticContent::none();
        b->semanticInput = SemanticInputState::idle;
        b->semanticClickMode = {};
        b->semanticUsesSpecialCursorKeys = false;
        b->setSemanticPromptStartLine(BufferLinePtr{});
        if (!clearVisibleMarks)
            continue;
        const int64_t last = std::min(b->yBase() + _rows, b->lines().count());
        for (int64_t row = std::max<int64_t>(b->yBase(), 0); row < last; ++row) {
            BufferLine& line = b->ensureLine(row);
            if (line.semanticMarks().empty() && !line.semanticHardContinuationGroup())
                continue;
            line.setSemanticMarks({});
            line.setSemanticHardContinuationGroup(std::nullopt);
            line.bumpContent();
        }
    }
    semanticScanState = SemanticScanState::ground;
    semanticScanInPaste = false;
    semanticScanParams.clear();
}

} // namespace vorlith
