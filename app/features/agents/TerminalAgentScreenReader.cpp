#include "app/features/agents/TerminalAgentScreenReader.h"

#include "runtime-core/agents/TerminalAgentScreenRules.h"
#include "runtime-core/text/UnicodeText.h"

#include <algorithm>

namespace corvane::TerminalAgentScreenReader {

std::string recentText(const std::optional<vorlith::TerminalContentSnapshot>& snapshot)
{
    if (!snapshot)
        return {};
    const std::int64_t firstRow = snapshot->liveTopRow - scrollbackRows;
    std::vector<const vorlith::TerminalContentRowSnapshot*> rows;
    for (const auto& row : snapshot->rows)
        if (row.absoluteRow >= firstRow)
            rows.push_back(&row);
    // Rows below the last written one hold nothing (a fresh tab's screen under its first
    // lines); the twelve are counted from the last row with text.
    const auto blank = [](const vorlith::TerminalContentRowSnapshot* row) {
        return std::all_of(row->cells.begin(), row->cells.end(), [](const auto& cell) {
            return std::all_of(cell.text.begin(), cell.text.end(), [](char c) { return c == '\0' || c == ' '; });
        });
    };
    while (!rows.empty() && blank(rows.back()))
        rows.pop_back();
    const std::size_t keep = std::min(rows.size(), TerminalAgentScreenRules::maximumLines);
    std::string out;
    for (std::size_t i = rows.size() - keep; i < rows.size(); ++i) {
        if (i > rows.size() - keep)
            out += '\n';
        for (const auto& cell : rows[i]->cells)
            for (const char c : cell.text)
                if (c != '\0')
                    out += c;
    }
    const auto repaired = text::repairedUtf8(out);
    return std::string(text::graphemeSuffix(repaired, TerminalAgentScreenRules::maximumCharacters));
}

} // namespace corvane::TerminalAgentScreenReader
