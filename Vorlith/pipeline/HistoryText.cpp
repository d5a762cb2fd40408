/*
 * Rebuilds a buffer's text from the previous result, reading cells only for rows that the index
 * cannot vouch for. The text last_ and the index rows_ form one cache: each entry gives the place
 * in last_ where a line's text sits. Both calls read the old pair while building a new one and
 * replace the two together at the end. They share this cache, so a full text after a short tail
 * can copy only the rows that the tail held and reads the others again.
 */
#include "Vorlith/pipeline/HistoryText.h"

#include <algorithm>
#include <optional>
#include <vector>

namespace vorlith {

namespace {

Buffer& bufferOf(Terminal& terminal, Terminal::BufferKind kind)
{
    return kind == Terminal::BufferKind::active   ? terminal.buffer()
           : kind == Terminal::BufferKind::normal ? *terminal.normalBuffer
                                                  : *terminal.altBuffer;
}

} // namespace

std::string HistoryText::text(Terminal& terminal, Terminal::BufferKind kind)
{
    Buffer& b = bufferOf(terminal, kind);
    const int64_t count = b.lines().count();
    std::string out;
    out.reserve(last_.size());
    std::unordered_map<uint64_t, Row> rows;
    rows.reserve(static_cast<std::size_t>(count));
    rowsRead_ = 0;
    for (int64_t row = 0; row < count; ++row) {
        const BufferLine& line = b.ensureLine(row);
        Row entry{line.generation(), line.count(), out.size(), 0};
        // Identity finds the line even after it moved to another row; generation and width must
        // also match, or the old text no longer describes its cells.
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
    // Replaced only after the loop, since the copies above still read last_ at the old offsets.
    last_ = out;
    rows_ = std::move(rows);
    return out;
}

HistoryText::Tail HistoryText::tail(Terminal& terminal, Terminal::BufferKind kind, std::size_t minimumBytes,
                                    int64_t maximumRows)
{
    Buffer& b = bufferOf(terminal, kind);
    const int64_t count = b.lines().count();
    // From the bottom up: each row's text, copied from the last call where its line is unchanged.
    struct Piece {
        uint64_t identity;
        Row row;
        std::optional<std::size_t> lastOffset; // where the last call's text holds it
        std::string read;
    };
    std::vector<Piece> pieces;
    std::size_t bytes = 0;
    rowsRead_ = 0;
    // Stops after the row that reaches the minimum, so whole rows are kept: with 6-byte rows and a
    // minimum of 10, two rows (12 bytes) are taken. A maximum of 0 takes none.
    for (int64_t row = count - 1; row >= 0 && bytes < minimumBytes && count - row <= maximumRows; --row) {
        const BufferLine& line = b.ensureLine(row);
        Piece piece{line.renderIdentity(), {line.generation(), line.count(), 0, 0}, std::nullopt, {}};
        if (const auto it = rows_.find(piece.identity);
            it != rows_.end() && it->second.generation == piece.row.generation && it->second.width == piece.row.width) {
            piece.lastOffset = it->second.offset;
            piece.row.length = it->second.length;
        } else {
            ++rowsRead_;
            piece.read = Terminal::rowText(b, row, 0, -1); // already UTF-8
            piece.read.push_back('\n');
            piece.row.length = piece.read.size();
        }
        bytes += piece.row.length;
        pieces.push_back(std::move(piece));
    }
    Tail out;
    out.atTop = static_cast<int64_t>(pieces.size()) == count;
    out.text.reserve(bytes);
    std::unordered_map<uint64_t, Row> rows;
    rows.reserve(pieces.size());
    std::optional<std::size_t> shared;
    // The pieces were gathered from the bottom up, so walking them in reverse restores reading
    // order, and only now is each row's new offset known.
    for (auto it = pieces.rbegin(); it != pieces.rend(); ++it) {
        it->row.offset = out.text.size();
        if (it->lastOffset) {
            out.text.append(last_, *it->lastOffset, it->row.length);
            if (!shared)
                shared = *it->lastOffset;
        } else {
            out.text += it->read;
        }
        rows.insert_or_assign(it->identity, it->row);
    }
    // If the last text was "a\nb\nc\n" and the new tail starts at the unchanged "b", this is 2.
    // With no shared row it is the whole old length, which is 0 on a first call.
    out.bytesBeforeShared = shared ? *shared : last_.size();
    last_ = out.text;
    rows_ = std::move(rows);
    return out;
}

} // namespace vorlith
