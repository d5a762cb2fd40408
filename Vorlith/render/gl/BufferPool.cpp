/*
 * Hands out per-frame GPU buffers and reuses them once the GPU is done. makeBuffer rounds the
 * request up to a size class, takes an idle buffer or allocates one, and lists it in
 * frameBuffers_. A buffer returns to the idle lists only through registerPending and then
 * complete, which keeps memory of a frame in flight from being rewritten. The mutex covers the
 * recycler's maps, not frameBuffers_. makePersistentBuffer works without the pool.
 */
#include "Vorlith/render/gl/BufferPool.h"

#include <bit>

namespace vorlith {

GpuBufferPtr BufferRecycler::take(size_t length)
{
    std::lock_guard lock(mutex_);
    auto it = available_.find(length);
    // take leaves an emptied list in the map, so a found key does not prove that a buffer is
    // there.
    if (it == available_.end() || it->second.empty()) {
        return nullptr;
    }
    GpuBufferPtr buffer = std::move(it->second.back());
    it->second.pop_back();
    return buffer;
}

std::optional<uint64_t> BufferRecycler::registerPending(std::vector<GpuBufferPtr> buffers)
{
    if (buffers.empty()) {
        return std::nullopt;
    }
    std::lock_guard lock(mutex_);
    const uint64_t batch = nextBatchID_++;
    pending_[batch] = std::move(buffers);
    return batch;
}

void BufferRecycler::complete(uint64_t batch)
{
    std::lock_guard lock(mutex_);
    auto it = pending_.find(batch);
    if (it == pending_.end()) {
        return;
    }
    for (auto& buffer : it->second) {
        auto& list = available_[buffer->length()];
        // Buffers over the limit stay in the batch's list and lose that reference when the batch
        // is erased below.
        if (list.size() < maxBuffersPerSize) {
            list.push_back(std::move(buffer));
        }
    }
    pending_.erase(it);
}

size_t BufferRecycler::availableCount(size_t length) const
{
    std::lock_guard lock(mutex_);
    auto it = available_.find(length);
    return it == available_.end() ? 0 : it->second.size();
}

size_t BufferRecycler::pendingBatchCount() const
{
    std::lock_guard lock(mutex_);
    return pending_.size();
}

size_t BufferPool::sizeClass(size_t byteCount) noexcept
{
    if (byteCount <= 4096) {
        return 4096;
    }
    // 4097 bytes align to 4352 and then round up to 8192.
    const size_t aligned = (byteCount + alignment - 1) / alignment * alignment;
    return std::bit_ceil(aligned);
}

GpuBufferPtr BufferPool::makeBuffer(const void* records, size_t count, size_t recordSize)
{
    const size_t byteCount = count * recordSize;
    if (byteCount == 0) {
        return nullptr;
    }
    const size_t length = sizeClass(byteCount);
    GpuBufferPtr buffer = recycler_.take(length);
    if (!buffer) {
        buffer = device_.makeBuffer(length);
        if (!buffer) {
            return nullptr;
        }
    }
    buffer->write(records, byteCount);
    // The frame list shares the buffer with the caller, so it can be filed as pending later.
    frameBuffers_.push_back(buffer);
    return buffer;
}

PersistentBuffer makePersistentBuffer(GpuDevice& device, const void* records, size_t count, size_t recordSize,
                                      const GpuBufferPtr& previous)
{
    const size_t byteCount = count * recordSize;
    if (byteCount == 0) {
        return {};
    }
    // A reused buffer may be longer than the records, so the returned count, not the length, tells
    // how much is valid.
    if (previous && previous->length() >= byteCount) {
        previous->write(records, byteCount);
        return {previous, static_cast<int64_t>(count)};
    }
    GpuBufferPtr buffer = device.makeBuffer(byteCount);
    if (!buffer) {
        return {};
    }
    buffer->write(records, byteCount);
    return {buffer, static_cast<int64_t>(count)};
}

} // namespace vorlith
