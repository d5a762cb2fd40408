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
