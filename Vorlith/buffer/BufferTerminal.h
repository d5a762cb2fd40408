#pragma once

#include <cstdint>

namespace vorlith {

// What a buffer needs of the terminal that owns it: widening the refresh ranges over a row
// its ring rewrote, and scrolling the region when printing wraps on its bottom row. The
// terminal implements it.
class BufferTerminal {
public:
    virtual ~BufferTerminal() = default;
    // Row is an index into the active buffer's ring.
    virtual void updateRange(int64_t row) = 0;
    // Scrolls the scroll region up by one line; the new bottom line is marked wrapped when asked.
    virtual void scrollUp(bool isWrapped) = 0;
};

} // namespace vorlith
