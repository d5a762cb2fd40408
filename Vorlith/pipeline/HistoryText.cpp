#include "Vorlith/pipeline/HistoryText.h"

namespace vorlith {

std::string HistoryText::text(Terminal& terminal, Terminal::BufferKind kind)
{
    Buffer& b = kind == Terminal::BufferKind::active   ? terminal.buffer()
                : kind == Terminal::BufferKind::normal ? *terminal.normalBuffer
                                                       : *terminal.altBuffer;
    const int64_t count = b.lines().count();
    std::string out;
    out.reserve(last_.size());
    std::unordered_map<uint64_t, Row> rows;
    rows.reserve(static_cast<std::size_t>(count));
    rowsRead_ = 0;
    for (int64_t row = 0; row < count; ++row) {
        const BufferLine& line = b.ensureLine(row);
        Row entry{line.generation(), line.count(), out.size(), 0};
        if (const auto it = rows_.find(line.renderIdentity());
            it != rows_.end() && it->second.generation == entry.generation && it->second.width == entry.width) {
            out.append(last_, it->second.offset, it->second.length);
        } else {
            ++rowsRead_;
            out += Terminal::rowText(b, row, 0, -1); // already UTF-8
            out.push_back('\n');
        }
        entry.length = out.size() - entry.offset;
        rows.insert_or_assign(line.renderIdentity(), entry);
    }
    last_ = out;
    rows_ = std::move(rows);
    return out;
}

} // namespace vorlith
