#include "Vorlith/terminal/Terminal.h"

#include <algorithm>
#include <string>
#include <vector>

// OSC 133 semantic prompts, the scanner of bytes sent to the child, and the accessors the
// view, selection and search read.

namespace vorlith {

// OSC 133
void Terminal::handleSemanticPrompt(std::span<const uint8_t> payload)
{
    if (isAlternateBufferActive() || payload.empty())
        return;
    const auto text = osc::utf8Text(payload);
    if (!text || text->empty())
        return;
    const auto items = osc::split(*text, ';');
    if (items.empty() || items[0].size() != 1)
        return;
    // Options are parsed for each action, so a bad option drops the whole mark, even for B or C.
    const auto options = parseSemanticPromptOptions(std::span<const std::string_view>(items).subspan(1));
    if (!options)
        return;
    // An explicit click-events option wins over the cursor-click one; with neither, the default
    // mode applies.
    const SemanticPromptClickMode clickMode = options->clickEvents   ? *options->clickEvents
                                              : options->cursorClick ? *options->cursorClick
                                                                     : SemanticPromptClickMode{};
    const SemanticPromptKind kind = options->kind;
    Buffer& b = *_buffer;
    // Evaluated at each use, because freshLine can move the cursor to another row.
    const auto cursorRow = [&] { return b.yBase() + b.y(); };
    const auto installClickMode = [&] {
        b.semanticClickMode = clickMode;
        b.semanticUsesSpecialCursorKeys = options->specialKey;
    };

    switch ((*text)[0]) {
    case 'A':
    case 'N': {
        const bool isA = (*text)[0] == 'A';
        // A right prompt shares the line with the main one, so it is marked before freshLine could
        // move the cursor, and content and input state stay as they are.
        if (kind == SemanticPromptKind::right) {
            addSemanticMark(kind);
            return;
        }
        freshLine();
        // A continuation line belongs to the prompt above: it gets no mark, no group and no click
        // mode of its own.
        if (kind == SemanticPromptKind::continuation) {
            b.semanticContent = SemanticContent::prompt(kind);
            b.semanticInput = SemanticInputState::prompt;
            return;
        }
        bool reuseGroup = false;
        bool skipClickMode = false;
        // A shell that redraws its prompt sends A again on the same row; joining the group there
        // avoids a second one for one prompt. N does not take this path.
        if (isA && kind == SemanticPromptKind::initial && b.isPromptStartRow(cursorRow())) {
            reuseGroup = true;
        } else if (isA && kind == SemanticPromptKind::secondary && b.semanticPromptStartRow()) {
            // A secondary prompt joins the open group and keeps the click mode its first prompt
            // installed.
            reuseGroup = true;
            skipClickMode = true;
        }
        if (!reuseGroup) {
            // A new group opened by A means the shell is back at its prompt, so statuses of the
            // earlier program are ended. A reused group and N leave them alone.
            if (isA)
                endOpenProgramStatuses();
            b.beginSemanticPromptGroup(cursorRow());
            // Cuts the row off from the hard-continued lines above it, so that the prompt does not
            // count as part of them.
            b.ensureLine(cursorRow()).setSemanticHardContinuationGroup(std::nullopt);
        }
        if (!skipClickMode)
            installClickMode();
        addSemanticMark(kind);
        b.semanticContent = SemanticContent::prompt(kind);
        b.semanticInput = SemanticInputState::prompt;
        return;
    }
    case 'P':
        // Unlike A and N, P neither moves to a fresh line nor touches semanticInput.
        if (kind == SemanticPromptKind::initial) {
            if (!b.isPromptStartRow(cursorRow()))
                b.beginSemanticPromptGroup(cursorRow());
            installClickMode();
        }
        addSemanticMark(kind);
        b.semanticContent = SemanticContent::prompt(kind);
        return;
    case 'B':
    case 'I':
        b.semanticContent = SemanticContent::input();
        b.semanticInput = SemanticInputState::armed;
        return;
    case 'C':
    case 'D':
        b.semanticContent = SemanticContent::output();
        b.semanticInput = SemanticInputState::submitted;
        endCursorLineContinuation();
        return;
    case 'L': freshLine(); return;
    default: return;
    }
}

// The buffer takes an absolute row, scrollback included, whereas markRowDirty takes the row on the
// screen.
void Terminal::addSemanticMark(SemanticPromptKind kind)
{
    if (kind == SemanticPromptKind::continuation)
        return;
    Buffer& b = *_buffer;
    b.addSemanticMark(kind, b.yBase() + b.y(), b.x());
    markRowDirty(b.y());
}

void Terminal::freshLine()
{
    Buffer& b = *_buffer;
    // With the left margin at 5, a cursor at 12 goes to column 5 and one at 3 to column 0, both
    // followed by a line feed; at 5 nothing happens.
    if (modes.marginMode) {
        if (b.x() == b.marginLeft())
            return;
        b.setX(b.x() < b.marginLeft() ? 0 : b.marginLeft());
    } else {
        if (b.x() == 0)
            return;
        b.setX(0);
    }
    lineFeed(b);
}

void Terminal::endCursorLineContinuation()
{
    Buffer& b = *_buffer;
    // Dropping the group raises the line's decoration generation.
    b.ensureLine(b.yBase() + b.y()).setSemanticHardContinuationGroup(std::nullopt);
}

void Terminal::endOpenProgramStatuses() { programStatusProcessExited(); }

void Terminal::send(std::span<const uint8_t> data)
{
    // The scan has to be the left operand: it must see all bytes to keep its paste and sequence
    // state right, even when no input is armed.
    if (scanSentInput(data) && _buffer->semanticInput == SemanticInputState::armed)
        _buffer->semanticInput = SemanticInputState::submitted;
    if (const auto host = tdel.lock())
        host->sendUserEvent(*this, data);
}

bool Terminal::scanSentInput(std::span<const uint8_t> data)
{
    // Further parameter bytes are dropped, but the sequence is still followed to its final byte.
    static constexpr size_t maximumParams = 32;
    bool submitted = false;
    // A CSI final byte: Enter as a kitty key report, or the bracketed-paste brackets.
    const auto finalByteSubmits = [&](uint8_t finalByte) {
        const std::string params(semanticScanParams.begin(), semanticScanParams.end());
        if (finalByte == '~') {
            // Line breaks between these two brackets are pasted text and do not submit.
            if (params == "200")
                semanticScanInPaste = true;
            else if (params == "201")
                semanticScanInPaste = false;
            return false;
        }
        if (finalByte != 'u')
            return false;
        const auto fields = osc::split(params, ';');
        // Key 13 is Enter, and event type 3 is its release: "13u" and "13;1:1u" submit, "13;1:3u"
        // does not.
        if (osc::split(fields[0], ':')[0] != "13")
            return false;
        if (fields.size() < 2)
            return true;
        const auto event = osc::split(fields[1], ':');
        return event.size() < 2 || event[1] != "3";
    };
    for (const uint8_t b : data) {
        // A line break ends any unfinished sequence, whatever state the scanner is in.
        if (b == 0x0D || b == 0x0A) {
            semanticScanState = SemanticScanState::ground;
            if (!semanticScanInPaste)
                submitted = true;
            continue;
        }
        switch (semanticScanState) {
        case SemanticScanState::ground:
            if (b == 0x1B)
                semanticScanState = SemanticScanState::escape;
            break;
        case SemanticScanState::escape:
            if (b == 'O') {
                semanticScanState = SemanticScanState::ss3;
            } else if (b == '[') {
                semanticScanState = SemanticScanState::csi;
                semanticScanParams.clear();
            } else if (b != 0x1B) {
                // A second ESC keeps the state, since it may start a sequence itself.
                semanticScanState = SemanticScanState::ground;
            }
            break;
        case SemanticScanState::csi:
            if (b >= 0x20 && b <= 0x3F) {
                if (semanticScanParams.size() < maximumParams)
                    semanticScanParams.push_back(b);
            } else if (b >= 0x40 && b <= 0x7E) {
                semanticScanState = SemanticScanState::ground;
                // The call stands first so that it runs even when submitted is already true;
                // otherwise a paste bracket later in the same data would be missed.
                submitted = finalByteSubmits(b) || submitted;
            } else {
                semanticScanState = b == 0x1B ? SemanticScanState::escape : SemanticScanState::ground;
            }
            break;
        case SemanticScanState::ss3:
            semanticScanState = SemanticScanState::ground;
            if (b == 'M') // keypad Enter in application mode
                submitted = true;
            break;
        }
    }
    return submitted;
}

// A paste flag left set would keep later line breaks from counting as submitted.
void Terminal::resetSentInputScanner()
{
    semanticScanState = SemanticScanState::ground;
    semanticScanInPaste = false;
    semanticScanParams.clear();
}

std::optional<SemanticContent> Terminal::semanticContentAt(int64_t col, int64_t row)
{
    Buffer& b = *_buffer;
    if (col < 0 || col >= _cols || row < 0 || row >= b.lines().count())
        return std::nullopt;
    const BufferLine& line = b.ensureLine(row);
    // A line can be shorter than the terminal is wide; columns past its end take the content of
    // its last cell, so column 100 of an 80-cell line reads cell 79.
    return SemanticContent::fromCode(line.packedCell(std::min(col, line.count() - 1)).semantic());
}

std::vector<SemanticPromptAnchor> Terminal::semanticPromptAnchors(int64_t row) { return _buffer->semanticAnchors(row); }

// Line objects are reused, so a different generation means the pointer now stands for other
// content. The line is dereferenced to find out and must still exist.
std::optional<int64_t> Terminal::semanticRowOfLine(const BufferLine* line, uint64_t recycleGeneration)
{
    if (!line || line->recycleGeneration() != recycleGeneration)
        return std::nullopt;
    return _buffer->rowOfLine(_buffer->semanticPromptStartRowCache(), line);
}

// The buffer keeps ownership of the line; a caller that holds on to the pointer should keep its
// recycleGeneration too, for semanticRowOfLine.
BufferLine* Terminal::semanticLineAt(int64_t row)
{
    Buffer& b = *_buffer;
    if (row < 0 || row >= b.lines().count())
        return nullptr;
    return &b.ensureLine(row);
}

SemanticContent Terminal::semanticContentOfRow(int64_t row) { return _buffer->rowSemanticContent(row); }

std::optional<Position> Terminal::semanticPromptStartPosition() { return _buffer->semanticPromptStartPosition(); }

} // namespace vorlith
