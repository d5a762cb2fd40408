/*
 * Checks that pooled buffers are rounded up to size classes and become reusable once the batch
 * holding them completes. A pool frame runs as beginFrame, makeBuffer, registerPending, then
 * complete. Persistent row buffers work without the pool: the caller passes in its old buffer and
 * gets back that one, a new one or none.
 */
#include "Vorlith/render/gl/BufferPool.h"

#include <gtest/gtest.h>

using namespace vorlith;

TEST(BufferPool, sizeClasses)
{
    // Sizes double from a floor of 4096, and an exact fit stays in its class: 4096 stays, 4097
    // becomes 8192.
    struct Case {
        size_t bytes, expected;
    } cases[] = {{32, 4096}, {4096, 4096}, {4097, 8192}, {9600, 16384}, {16384, 16384}, {16385, 32768}};
    for (const auto& c : cases) {
        EXPECT_EQ(BufferPool::sizeClass(c.bytes), c.expected) << c.bytes;
    }
}

TEST(BufferPool, buffersReturnOnlyAfterTheirFrameCompletesAndAtMostFourPerClass)
{
    MemoryGpuDevice device;
    BufferPool pool(device);
    const std::vector<float> records(8, 1.0f);
    EXPECT_EQ(pool.makeBuffer(std::vector<float>{}), nullptr);
    pool.beginFrame();
    std::vector<GpuBufferPtr> made;
    for (int i = 0; i < 6; ++i) {
        made.push_back(pool.makeBuffer(records));
        ASSERT_NE(made.back(), nullptr);
        EXPECT_EQ(made.back()->length(), 4096u);
    }
    auto batch = pool.recycler().registerPending(pool.frameBuffers());
    ASSERT_TRUE(batch);
    EXPECT_EQ(pool.recycler().availableCount(4096), 0u);
    pool.beginFrame();
    EXPECT_FALSE(pool.recycler().registerPending(pool.frameBuffers())); // nothing made: no batch
    pool.recycler().complete(*batch);
    EXPECT_EQ(pool.recycler().availableCount(4096), 4u);
    pool.recycler().complete(*batch); // unknown now: nothing happens
    EXPECT_EQ(pool.recycler().pendingBatchCount(), 0u);
    // The next frame takes the idle buffer added last.
    auto reused = pool.makeBuffer(records);
    // Of six returned buffers the first four, made[0] to made[3], were kept, so the last one added
    // is made[3].
    EXPECT_EQ(reused, made[3]);
    EXPECT_EQ(pool.recycler().availableCount(4096), 3u);
}

TEST(BufferPool, persistentRowBuffersAreReusedWhenLargeEnough)
{
    MemoryGpuDevice device;
    const std::vector<uint8_t> big(96, 1), small(32, 2);
    auto first = makePersistentBuffer(device, big.data(), 3, 32, nullptr);
    ASSERT_TRUE(first.buffer);
    EXPECT_EQ(first.buffer->length(), 96u);
    auto smaller = makePersistentBuffer(device, small.data(), 1, 32, first.buffer);
    EXPECT_EQ(smaller.buffer, first.buffer);
    EXPECT_EQ(smaller.count, 1);
    std::vector<uint8_t> bigger(128, 3);
    // Four records of 32 bytes need 128, more than the 96 available, so a new buffer is made at
    // the exact length.
    auto larger = makePersistentBuffer(device, bigger.data(), 4, 32, first.buffer);
    EXPECT_NE(larger.buffer, first.buffer);
    EXPECT_EQ(larger.buffer->length(), 128u);
    auto none = makePersistentBuffer(device, nullptr, 0, 32, first.buffer);
    EXPECT_EQ(none.buffer, nullptr);
    EXPECT_EQ(none.count, 0);
}
