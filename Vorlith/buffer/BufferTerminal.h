#pragma once

#include <cstdint>

namespace vorlith {

// What a buffer's line ring needs of the terminal that owns it: widening the refresh
// ranges over a row it rewrote. The terminal implements it.
class BufferTerminal {
public:
    virtual ~BufferTerminal() = default;
    // Row is an index into the active buffer's ring.
    virtual void updateRange(int64_t row) = 0;
};

} // namespace vorlith
