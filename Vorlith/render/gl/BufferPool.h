#pragma once

#include "Vorlith/render/gl/GpuDevice.h"

#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <vector>

namespace vorlith {

// Idle buffers by length, and the buffers of committed frames the GPU may still read, by batch.
class BufferRecycler {
public:
    static constexpr size_t maxBuffersPerSize = 4;

    // The idle buffer of that length added last; none when there is none.
    [[nodiscard]] GpuBufferPtr take(size_t length);
    // Files a frame's buffers; none for an empty list.
    [[nodiscard]] std::optional<uint64_t> registerPending(std::vector<GpuBufferPtr> buffers);
    // The GPU finished the batch: its buffers become idle (at most 4 per length, the rest are
    // released). An unknown batch changes nothing.
    void complete(uint64_t batch);

    [[nodiscard]] size_t availableCount(size_t length) const;
    [[nodiscard]] size_t pendingBatchCount() const;

private:
    mutable std::mutex mutex_;
    std::map<size_t, std::vector<GpuBufferPtr>> available_;
    std::map<uint64_t, std::vector<GpuBufferPtr>> pending_;
    uint64_t nextBatchID_ = 1;
};

// Buffers that live for one frame, reused by size class: 4096 bytes, or the smallest power of
// two at least the byte count.
class BufferPool {
public:
    static constexpr size_t alignment = 256;
    explicit BufferPool(GpuDevice& device) : device_(device) {}

    [[nodiscard]] static size_t sizeClass(size_t byteCount) noexcept;
    void beginFrame() { frameBuffers_.clear(); }
    // A buffer holding the records; none for no records or when the device makes no buffer.
    [[nodiscard]] GpuBufferPtr makeBuffer(const void* records, size_t count, size_t recordSize);
    template <typename Record>
    [[nodiscard]] GpuBufferPtr makeBuffer(const std::vector<Record>& records)
    {
        return makeBuffer(records.data(), records.size(), sizeof(Record));
    }
    [[nodiscard]] std::vector<GpuBufferPtr>& frameBuffers() noexcept { return frameBuffers_; }
    [[nodiscard]] BufferRecycler& recycler() noexcept { return recycler_; }

private:
    GpuDevice& device_;
    BufferRecycler recycler_;
    std::vector<GpuBufferPtr> frameBuffers_;
};

// A row's own buffer: the previous one reused when it is large enough, else a new one of the
// exact size; (none, 0) for no records.
struct PersistentBuffer {
    GpuBufferPtr buffer;
    int64_t count = 0;
};
[[nodiscard]] PersistentBuffer makePersistentBuffer(GpuDevice& device, const void* records, size_t count,
                                                    size_t recordSize, const GpuBufferPtr& previous);

} // namespace vorlith
