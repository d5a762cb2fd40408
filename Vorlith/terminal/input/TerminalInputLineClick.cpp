/*
 * Turns a click into terminal input by measuring in input cells instead of screen columns.
 * buildLayout walks the rows of the current input and records where each starts; offsetOf places
 * the click and the cursor on that scale, and the difference becomes key presses. The click-event
 * modes send one mouse report instead. semanticPromptClickApplies only answers whether a click
 * qualifies, while handleSemanticPromptRelease filters a release and passes it to
 * handleSemanticPromptClick, which sends the bytes.
 */
#include "Vorlith/terminal/Terminal.h"

#include <algorithm>
#include <string>
#include <vector>

// A plain click inside the armed input line moves the shell's cursor there: arrow keys over
// the input cells, or a click report when the prompt asked for one.

namespace vorlith {

namespace {

// The rows of the current input, from the prompt start row down, with offsets in input cells.
// Each boundary between logical lines counts one position (the newline the shell holds).
struct InputLayout {
    // The four vectors run in parallel, one index per row. rowStart is the offset at the row's
    // first cell, lineStart the offset where its logical line begins.
    std::vector<int64_t> rows;
    std::vector<int64_t> rowStart;
    std::vector<int64_t> lineIndex;
    std::vector<int64_t> lineStart;
    int64_t total = 0;
    bool hasInput = false;
};

struct InputOffset {
    int64_t offset = 0;
    int64_t lineIndex = 0;
    int64_t columnInLine = 0;
};

constexpr uint8_t inputCode = 5;

// A wide character fills two cells but takes one arrow key, so its spacer must not add to a count.
bool isSpacer(PackedCell cell) noexcept
{
    return cell.widthState() == PackedCell::spacerTail || cell.widthState() == PackedCell::spacerHead;
}

// limit is exclusive; zero or less counts nothing.
int64_t inputCellsBefore(const BufferLine& line, int64_t cols, int64_t limit)
{
    const int64_t end = std::min({line.count(), cols, limit});
    int64_t n = 0;
    for (int64_t c = 0; c < end; ++c) {
        const PackedCell cell = line.packedCell(c);
        if (cell.semantic() == inputCode && !isSpacer(cell))
            ++n;
    }
    return n;
}

// None without a prompt start. A row with 3 input cells, then an unwrapped row of the same group
// with 2, give rowStart 0 and 4 and total 6, as the newline adds one.
std::optional<InputLayout> buildLayout(Buffer& b, int64_t cols)
{
    const auto start = b.semanticPromptStartRow();
    if (!start)
        return std::nullopt;
    InputLayout layout;
    int64_t offset = 0;
    int64_t lineIndex = 0;
    int64_t lineStart = 0;
    const int64_t count = b.lines().count();
    for (int64_t row = *start;;) {
        layout.rows.push_back(row);
        layout.rowStart.push_back(offset);
        layout.lineIndex.push_back(lineIndex);
        layout.lineStart.push_back(lineStart);
        const int64_t cells = inputCellsBefore(b.ensureLine(row), cols, cols);
        offset += cells;
        layout.hasInput = layout.hasInput || cells > 0;
        const int64_t next = row + 1;
        if (next >= count)
            break;
        // A wrapped row continues its logical line without a group check; an unwrapped one must
        // belong to the active group, or the input ends above it.
        if (!b.ensureLine(next).isWrapped()) {
            if (!b.rowInActiveGroup(next))
                break;
            ++lineIndex;
            ++offset;
            lineStart = offset;
        }
        row = next;
    }
    layout.total = offset;
    return layout;
}

// Counts the input cells left of col: after a two-cell prompt, column 3 of the first row has
// offset 1, and a click on the prompt itself has offset 0.
std::optional<InputOffset> offsetOf(const InputLayout& layout, Buffer& b, int64_t cols, int64_t col, int64_t row)
{
    const auto found = std::find(layout.rows.begin(), layout.rows.end(), row);
    if (found == layout.rows.end())
        return std::nullopt;
    const size_t i = static_cast<size_t>(found - layout.rows.begin());
    const int64_t offset = layout.rowStart[i] + inputCellsBefore(b.ensureLine(row), cols, col);
    return InputOffset{offset, layout.lineIndex[i], offset - layout.lineStart[i]};
}

void appendText(std::vector<uint8_t>& bytes, std::string_view text)
{
    bytes.insert(bytes.end(), text.begin(), text.end());
}

} // namespace

// Sends nothing and does not know the click's position, so handleSemanticPromptClick may still
// refuse it.
bool Terminal::semanticPromptClickApplies(SemanticPromptClickModifiers modifiers,
                                          const SemanticPromptPointerSnapshot& snapshot)
{
    const bool snapshotHolds = !snapshot.selectionIsActiveAtRelease && !snapshot.didDrag && snapshot.clickCount == 1
                               && snapshot.pressWasSemanticEligible;
    const auto& behavior = mouse.semanticPromptClickBehavior;
    // The test is equality, not contains: control held along with a required shift fails.
    const bool modifiersMatch = behavior.kind != SemanticPromptClickBehavior::Kind::disabled
                                && modifiers == behavior.modifiers;
    return snapshotHolds && modifiersMatch && !isAlternateBufferActive()
           && _buffer->semanticInput == SemanticInputState::armed
           && _buffer->semanticClickMode.kind != SemanticPromptClickMode::Kind::none;
}

bool Terminal::handleSemanticPromptRelease(int64_t col, int64_t row, SemanticPromptClickModifiers modifiers,
                                           const SemanticPromptPointerSnapshot& snapshot)
{
    if (snapshot.selectionIsActiveAtRelease || snapshot.didDrag || snapshot.clickCount != 1
        || !snapshot.pressWasSemanticEligible)
        return false;
    return handleSemanticPromptClick(col, row, modifiers);
}

// row is absolute in the buffer and col counts from 0. False means nothing was sent, so the caller
// can treat the click otherwise.
bool Terminal::handleSemanticPromptClick(int64_t col, int64_t row, SemanticPromptClickModifiers modifiers)
{
    using ClickKind = SemanticPromptClickMode::Kind;
    const auto& behavior = mouse.semanticPromptClickBehavior;
    if (behavior.kind == SemanticPromptClickBehavior::Kind::disabled || !(modifiers == behavior.modifiers))
        return false;
    Buffer& b = *_buffer;
    if (isAlternateBufferActive() || b.semanticInput != SemanticInputState::armed)
        return false;
    if (col < 0 || col >= _cols || row < 0 || row >= b.lines().count())
        return false;
    const auto layout = buildLayout(b, _cols);
    if (!layout || !layout->hasInput || std::find(layout->rows.begin(), layout->rows.end(), row) == layout->rows.end())
        return false;

    const auto sendBytes = [&](const std::vector<uint8_t>& bytes) {
        if (const auto host = tdel.lock())
            host->sendUserEvent(*this, bytes);
        return true;
    };

    const SemanticPromptClickMode mode = b.semanticClickMode;
    if (mode.kind == ClickKind::clickEventsRelative || mode.kind == ClickKind::clickEventsAbsolute) {
        int64_t y = 0;
        if (mode.kind == ClickKind::clickEventsRelative) {
            const auto start = b.semanticPromptStartPosition();
            if (!start)
                return false;
            // w becomes the last row, up to the clicked one, with a secondary mark of the active
            // group, or stays at the prompt start. On the clicked row a mark right of the click
            // does not count. With the start on row 10 and a mark on row 12, a click on row 14
            // gives w = 12.
            int64_t w = start->row;
            const int64_t last = std::min(b.lines().count() - 1, row);
            for (int64_t r = w; r <= last; ++r) {
                for (const auto& m : b.ensureLine(r).semanticMarks()) {
                    if (m.kind != SemanticPromptKind::secondary || m.group != b.activeSemanticGroupID())
                        continue;
                    if (r < row || m.column <= col)
                        w = r;
                }
            }
            if (row < w)
                return false;
            y = row - w;
        } else {
            // Rows count from 1 at yBase and are clamped to the screen: with yBase 100, row 104
            // gives 5 and row 90 gives 1.
            y = std::min(_rows, std::max<int64_t>(1, row - b.yBase() + 1));
        }
        std::vector<uint8_t> bytes{0x1B};
        appendText(bytes, "[<0;" + std::to_string(col + 1) + ";" + std::to_string(y) + "M");
        return sendBytes(bytes);
    }
    if (mode.kind != ClickKind::cursorKeys)
        return false;

    // A cursor outside the laid-out rows has no offset to measure from.
    const int64_t cursorRow = b.yBase() + b.y();
    if (std::find(layout->rows.begin(), layout->rows.end(), cursorRow) == layout->rows.end())
        return false;
    // The right half of a wide character counts as the character.
    int64_t target = col;
    const BufferLine& clicked = b.ensureLine(row);
    while (target > 0 && target < clicked.count()) {
        const PackedCell cell = clicked.packedCell(target);
        if (!(isSpacer(cell) && cell.semantic() == inputCode))
            break;
        --target;
    }
    const auto t = offsetOf(*layout, b, _cols, target, row);
    const auto c = offsetOf(*layout, b, _cols, b.x(), cursorRow);
    if (!t || !c)
        return false;
    const auto cursorMode = mode.cursorMode;
    const bool sameLine = t->lineIndex == c->lineIndex;
    if (cursorMode == SemanticPromptCursorClickMode::line && !sameLine)
        return false;
    const int64_t delta = t->offset - c->offset;
    if (delta == 0)
        return false;

    const bool special = b.semanticUsesSpecialCursorKeys;
    // The special forms exist only for right and left; the branch below keeps up and down from
    // being asked for with them.
    const auto step = [&](char direction) -> std::string {
        if (special)
            return direction == 'C' ? "\x1b[1u" : "\x1b[1;1u";
        return std::string(modes.applicationCursor ? "\x1bO" : "\x1b[") + direction;
    };
    std::string steps;
    const auto repeat = [&](char direction, int64_t n) {
        for (int64_t i = 0; i < n; ++i)
            steps += step(direction);
    };
    if (sameLine || cursorMode == SemanticPromptCursorClickMode::line
        || cursorMode == SemanticPromptCursorClickMode::multiple || special) {
        // One horizontal run may cross logical lines, since each boundary counts as one step: a
        // delta of -4 sends four lefts.
        repeat(delta > 0 ? 'C' : 'D', delta > 0 ? delta : -delta);
    } else {
        repeat('D', c->columnInLine);
        const int64_t lines = t->lineIndex - c->lineIndex;
        repeat(lines > 0 ? 'B' : 'A', lines > 0 ? lines : -lines);
        repeat('C', t->columnInLine);
    }
    if (steps.empty())
        return false;
    return sendBytes(std::vector<uint8_t>(steps.begin(), steps.end()));
}

} // namespace vorlith
