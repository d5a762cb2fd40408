#pragma once

#include "Vorlith/terminal/Terminal.h"

#include <memory>
#include <string>
#include <vector>

namespace vorlith::testing {

// A host that records what the terminal tells it.
class RecordingDelegate : public TerminalDelegate {
public:
    std::vector<std::string> events;
    std::vector<uint8_t> sent;

    void bell(Terminal&) override { events.push_back("bell"); }
    void send(Terminal&, Bytes data) override { sent.insert(sent.end(), data.begin(), data.end()); }
    void mouseModeChanged(Terminal&) override { events.push_back("mouseModeChanged"); }
    void colorChanged(Terminal&, std::optional<int64_t> idx) override
    {
        events.push_back(idx ? "colorChanged " + std::to_string(*idx) : "colorChanged all");
    }
    void setTerminalTitle(Terminal&, const std::string& title) override { events.push_back("title " + title); }
};

inline TerminalOptions smallOptions(int64_t cols, int64_t rows, int64_t scrollback = 500)
{
    TerminalOptions options;
    options.cols = cols;
    options.rows = rows;
    options.scrollback = scrollback;
    return options;
}

inline void feed(Terminal& t, std::string_view bytes)
{
    t.terminalLock.lock();
    t.feedText(bytes);
    t.terminalLock.unlock();
}

// DECSTBM (the cursor goes home); rows count from 0.
inline void setRegion(Terminal& t, int64_t top, int64_t bottom)
{
    feed(t, "\x1b[" + std::to_string(top + 1) + ";" + std::to_string(bottom + 1) + "r");
}

// DECLRMM on, then DECSLRM; columns count from 0.
inline void setMargins(Terminal& t, int64_t left, int64_t right)
{
    feed(t, "\x1b[?69h\x1b[" + std::to_string(left + 1) + ";" + std::to_string(right + 1) + "s");
}

// The text of one cell: empty for a blank cell or a spacer.
inline std::string cellText(Terminal& t, int64_t col, int64_t screenRow)
{
    Buffer& b = t.buffer();
    const PackedCell cell = b.ensureLine(b.yBase() + screenRow).packedCell(col);
    if (cell.widthState() >= PackedCell::spacerTail)
        return {};
    if (cell.kind() >= PackedCell::paletteBlank || (cell.kind() == PackedCell::codePoint && cell.value() == 0))
        return {};
    return b.cellArena()->text(cell);
}

// A screen row as text: blank cells as spaces, spacers left out, trailing spaces trimmed.
inline std::string rowText(Terminal& t, int64_t screenRow)
{
    Buffer& b = t.buffer();
    std::string text;
    for (int64_t col = 0; col < b.cols(); ++col) {
        const PackedCell cell = b.ensureLine(b.yBase() + screenRow).packedCell(col);
        if (cell.widthState() >= PackedCell::spacerTail)
            continue;
        const std::string s = cellText(t, col, screenRow);
        text += s.empty() ? " " : s;
    }
    while (!text.empty() && text.back() == ' ')
        text.pop_back();
    return text;
}

// The cells of a screen row up to its last non-blank cell: "a|b(2)|~|_" where (2) marks a
// wide cell, ~ its spacer and _ a blank cell.
inline std::string rowCells(Terminal& t, int64_t screenRow)
{
    Buffer& b = t.buffer();
    std::vector<std::string> cells;
    for (int64_t col = 0; col < b.cols(); ++col) {
        const PackedCell cell = b.ensureLine(b.yBase() + screenRow).packedCell(col);
        if (cell.isSpacerTail()) {
            cells.push_back("~");
            continue;
        }
        const std::string s = cellText(t, col, screenRow);
        cells.push_back(s.empty() ? "_" : cell.isWide() ? s + "(2)" : s);
    }
    while (!cells.empty() && cells.back() == "_")
        cells.pop_back();
    std::string text;
    for (size_t i = 0; i < cells.size(); ++i)
        text += (i ? "|" : "") + cells[i];
    return text;
}

// A link's text rather than its atom number: atoms are shared by every terminal of the
// process, so the number depends on what ran before.
inline std::string payloadText(const PackedCell& cell)
{
    return cell.payload() == 0 ? "0" : "<" + Terminal::cellPayloadString(cell).value_or("?") + ">";
}

// Everything a fed byte can change that a reader sees: every cell of every stored line
// (text, width state, attribute, payload, protection), wrap flags, cursor, current
// attribute, scroll region and the parser's state.
inline std::string terminalState(Terminal& t)
{
    Buffer& b = t.buffer();
    std::string out = "cursor " + std::to_string(b.x()) + "," + std::to_string(b.y()) + " base "
        + std::to_string(b.yBase()) + " region " + std::to_string(b.scrollTop()) + "-"
        + std::to_string(b.scrollBottom()) + " sgr " + t.curAttr.sgrText() + " state "
        + std::to_string(static_cast<int>(t.parser.currentState)) + "\n";
    for (int64_t row = 0; row < b.lines().count(); ++row) {
        BufferLine& line = b.ensureLine(row);
        out += line.isWrapped() ? "w " : "  ";
        for (int64_t col = 0; col < b.cols(); ++col) {
            const CharData cell = b.cell(col, row);
            std::string text;
            if (cell.graphemeScalarValues) {
                for (const uint32_t s : *cell.graphemeScalarValues)
                    text += std::to_string(s) + "+";
            } else {
                text = std::to_string(cell.code);
            }
            out += text + "/" + std::to_string(cell.widthStateCode) + "/" + cell.attribute.sgrText() + "/"
                + payloadText(line.packedCell(col)) + (cell.isProtected ? "p" : "") + " ";
        }
        out += "\n";
    }
    return out;
}

inline std::string screenText(Terminal& t)
{
    std::string text;
    for (int64_t row = 0; row < t.buffer().rows(); ++row) {
        if (row > 0)
            text += "\n";
        text += rowText(t, row);
    }
    while (!text.empty() && text.back() == '\n')
        text.pop_back();
    return text;
}

} // namespace vorlith::testing
