/*
 * Selects the active character set, restores the default colours and returns semantic-prompt
 * tracking to idle in both buffers.
 */
#include "Vorlith/terminal/Terminal.h"

// Small state operations of the soft reset: the character-set shift, the palette reset and
// the semantic-prompt reset.

namespace vorlith {

void Terminal::invokeCharset(int64_t n)
{
    // The level is stored even when the table has no such entry: 300 is kept as 255 and -1 as 0,
    // and charset is reset in both cases.
    gLevel = static_cast<uint8_t>(std::clamp<int64_t>(n, 0, 255));
    if (n >= 0 && n < static_cast<int64_t>(gCharsets.size()))
        charset = gCharsets[static_cast<size_t>(n)];
    else
        charset.reset();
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
        // Only lines on the screen lose their marks; those above yBase() keep them. With yBase()
        // 100, 24 rows and 110 lines, rows 100 to 109 are visited.
        const int64_t last = std::min(b->yBase() + _rows, b->lines().count());
        for (int64_t row = std::max<int64_t>(b->yBase(), 0); row < last; ++row) {
            BufferLine& line = b->ensureLine(row);
            // Lines without marks are skipped so that their content is not reported as changed.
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
