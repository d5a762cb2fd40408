/*
 * Rebuilds the line being edited from the semantic marks on the screen's cells. It first rules out
 * states with no readable input, then walks the rows from the prompt's start, collecting runs of
 * input cells and giving up at the first output cell.
 */
#include "app/features/host/TerminalTypedInput.h"

#include "Vorlith/terminal/Terminal.h"
#include "runtime-core/text/UnicodeText.h"

namespace corvane {

std::optional<std::string> typedInputOnScreen(vorlith::Terminal& terminal)
{
    using vorlith::SemanticContent;
    using vorlith::SemanticInputState;
    if (terminal.isAlternateBufferActive())
        return std::nullopt;
    auto& buffer = terminal.buffer();
    // Armed while the line is edited; the terminal's own scan of the Return being sent has
    // already called it submitted when the input gate asks.
    if (buffer.semanticInput != SemanticInputState::armed && buffer.semanticInput != SemanticInputState::submitted)
        return std::nullopt;
    const auto start = buffer.semanticPromptStartRow();
    // The cursor's y is relative to yBase, while the prompt's start and the loop below use
    // absolute rows.
    const std::int64_t cursorRow = buffer.yBase() + buffer.y();
    const std::int64_t count = buffer.lines().count();
    if (!start || *start > cursorRow || cursorRow >= count)
        return std::nullopt;

    const auto input = SemanticContent::input().code();
    const auto output = SemanticContent::output().code();
    std::string text;
    bool sawInput = false;
    for (std::int64_t row = *start; row < count; ++row) {
        const auto& line = buffer.ensureLine(row);
        // Rows below the cursor belong to the line only while they are wrapped continuations.
        if (row > cursorRow && !line.isWrapped())
            break;
        // A wrapped row continues the same text, so only a real row break adds a line feed.
        if (row > *start && !line.isWrapped())
            text += '\n';
        std::int64_t runStart = -1;
        const auto flush = [&](std::int64_t end) {
            if (runStart >= 0)
                text += line.text(runStart, end, false, true);
            runStart = -1;
        };
        for (std::int64_t column = 0; column < line.count(); ++column) {
            const auto semantic = line.packedCell(column).semantic();
            if (semantic == output)
                return std::nullopt; // the command has started: this is no longer its line
            if (semantic == input) {
                sawInput = true;
                if (runStart < 0)
                    runStart = column;
            } else {
                // A prompt cell closes the run, so its text is left out.
                flush(column);
            }
        }
        flush(line.count());
    }
    // No input cells while armed is an empty command line and yields an empty string; once
    // submitted it yields none.
    if (!sawInput && buffer.semanticInput != SemanticInputState::armed)
        return std::nullopt;
    if (!text::isValidUtf8(text))
        return std::nullopt;
    return std::string(text::trimmed(text));
}

} // namespace corvane
