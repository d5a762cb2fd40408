#pragma once

#include "Vorlith/terminal/Terminal.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <unordered_map>

namespace vorlith {

// A terminal buffer's text exactly as Terminal::bufferData gives it in UTF-8 (each row's text and
// a line break), made again from the rows that changed since the last call: a row still held by
// the same line at the same generation and width is copied from the last text instead of being
// read cell by cell. The cost of a snapshot follows the new and rewritten rows, not the
// scrollback. Use under the terminal's lock, from one thread at a time.
class HistoryText {
public:
    [[nodiscard]] std::string text(Terminal& terminal, Terminal::BufferKind kind);

    // The buffer's last rows, as text() gives them, from the bottom up until they hold at least
    // `minimumBytes` or number `maximumRows` (or the buffer's first row is reached), so the cost
    // follows the size asked for, not the scrollback. `bytesBeforeShared` is how much of the
    // previous tail's text lies above the first row both tails hold unchanged (all of it when
    // they share none): what scrolled away or was rewritten since.
    struct Tail {
        std::string text;
        bool atTop = true; // the tail begins at the buffer's first row
        std::size_t bytesBeforeShared = 0;
    };
    [[nodiscard]] Tail tail(Terminal& terminal, Terminal::BufferKind kind, std::size_t minimumBytes,
                            int64_t maximumRows);

    // How many rows the last call read from their cells (the rest were copied).
    [[nodiscard]] int64_t rowsReadLastCall() const noexcept { return rowsRead_; }

private:
    struct Row {
        uint64_t generation = 0;
        int64_t width = 0;
        std::size_t offset = 0;
        std::size_t length = 0; // the row's text and its line break; 0 when it was left out
    };

    std::string last_;
    std::unordered_map<uint64_t, Row> rows_; // by the line's render identity
    int64_t rowsRead_ = 0;
};

} // namespace vorlith
