#pragma once

#include "Vorlith/selection/bidi/TerminalBidi.h"
#include "Vorlith/terminal/tests/TerminalTestSupport.h"
#include "Vorlith/unicode/Utf8.h"

#include <string>
#include <vector>

namespace vorlith::testing {

inline constexpr TerminalBidi::FontToken testFont = 1;

// The layout of an absolute row as the frame path gets it: deferred paragraphs resolved at once.
inline std::optional<BidiRowLayout> resolvedLayout(Terminal& t, int64_t row,
                                                   BidiHostPolicy policy = BidiHostPolicy::respectTerminal)
{
    TerminalBidi::LayoutOutcome outcome = t.terminalLock.withLock(
        [&] { return TerminalBidi::rowLayout(row, t.buffer(), t.cols(), t, testFont, policy); });
    if (!outcome.isPending())
        return outcome.layout;
    TerminalBidi::resolveDeferred({outcome.pending});
    const auto& result = outcome.pending->result;
    if (!result)
        return std::nullopt;
    const auto it = result->rows.find(row);
    if (it == result->rows.end())
        return std::nullopt;
    return it->second;
}

inline std::string utf8(const std::u32string& text)
{
    std::string out;
    for (const char32_t c : text)
        appendUtf8(out, static_cast<uint32_t>(c));
    return out;
}

// The row as drawn: each visual cell's display or its own text, blanks as spaces.
inline std::string visualText(Terminal& t, int64_t row, const BidiRowLayout& layout)
{
    std::string out;
    for (const BidiCell& cell : layout.visualCells) {
        if (cell.display) {
            out += utf8(*cell.display);
            continue;
        }
        const std::string own = cellText(t, cell.logicalCol, row - t.buffer().yBase());
        out += own.empty() ? " " : own;
    }
    return out;
}

// One cell per scalar, on row 0 from column 0.
inline std::vector<TerminalBidi::Cell> cellsOf(const std::u32string& text, int64_t row = 0)
{
    std::vector<TerminalBidi::Cell> cells;
    for (size_t i = 0; i < text.size(); ++i)
        cells.push_back({row, static_cast<int64_t>(i), 1, std::u32string(1, text[i])});
    return cells;
}

} // namespace vorlith::testing
