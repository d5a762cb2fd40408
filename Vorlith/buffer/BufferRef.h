#pragma once

namespace vorlith {

class Buffer;

// A buffer's self-reference, held by each of its lines. The buffer clears `buffer` when it
// is destroyed, so a line that outlives it (a render copy) finds no buffer, never a dangling one.
class BufferRef {
public:
    explicit BufferRef(Buffer* buffer_) : buffer(buffer_) {}
    Buffer* buffer;
};

} // namespace vorlith
