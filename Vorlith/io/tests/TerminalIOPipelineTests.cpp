#include "Vorlith/io/TerminalIOPipeline.h"

#include "Vorlith/base/Profiling.h"

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <fcntl.h>
#include <functional>
#include <mutex>
#include <pty.h>
#include <termios.h>
#include <thread>
#include <unistd.h>

using vorlith::TerminalIOPipeline;
using vorlith::TerminalIOPipelineDelegate;

namespace {

// A real pseudo-terminal in raw mode; the test writes the child's side itself.
//
// When the slave closes with a large backlog still queued, this machine's kernel can strand
// the last few KiB of it: tests that need every byte of a large output wait for it before
// they close the slave.
struct PtyPair {
    int master = -1;
    int slave = -1;
    PtyPair()
    {
        termios raw{};
        cfmakeraw(&raw);
        EXPECT_EQ(openpty(&master, &slave, nullptr, &raw, nullptr), 0);
    }
    ~PtyPair()
    {
        if (slave >= 0)
            close(slave);
    }
    void closeSlave()
    {
        close(slave);
        slave = -1;
    }
};

std::string pattern(std::size_t size)
{
    std::string data(size, '\0');
    for (std::size_t i = 0; i < size; ++i)
        data[i] = static_cast<char>('!' + (i * 7 + i / 4093) % 90);
    return data;
}

// Writes the whole text into the slave from its own thread; the slave blocks while the
// pipeline does not read.
struct SlaveWriter {
    std::atomic<std::size_t> written{0};
    std::atomic<bool> finished{false};
    std::thread thread;
    SlaveWriter(int fd, std::string data)
    {
        thread = std::thread([this, fd, data = std::move(data)] {
            while (written < data.size()) {
                const ssize_t n = write(fd, data.data() + written, data.size() - written);
                if (n < 0) {
                    if (errno == EINTR)
                        continue;
                    break;
                }
                written += static_cast<std::size_t>(n);
            }
            finished = true;
        });
    }
    ~SlaveWriter() { join(); }
    void join()
    {
        if (thread.joinable())
            thread.join();
    }
};

class Collector : public TerminalIOPipelineDelegate {
public:
    void pipelineOutput(TerminalIOPipeline& pipeline, const std::uint8_t* bytes, std::size_t count) override
    {
        if (onOutput)
            onOutput(pipeline);
        std::unique_lock lock(mutex);
        offered += count;
        changed.notify_all();
        gate.wait(lock, [&] { return open; });
        received.append(reinterpret_cast<const char*>(bytes), count);
        chunkSizes.push_back(count);
        changed.notify_all();
    }
    void pipelineEnded(TerminalIOPipeline&) override
    {
        std::lock_guard guard(mutex);
        ++ends;
        endedAfterBytes = received.size();
        changed.notify_all();
    }

    bool waitFor(const std::function<bool()>& condition)
    {
        std::unique_lock lock(mutex);
        return changed.wait_for(lock, std::chrono::seconds(20), condition);
    }
    void setGate(bool value)
    {
        std::lock_guard guard(mutex);
        open = value;
        gate.notify_all();
    }

    std::mutex mutex;
    std::condition_variable changed, gate;
    bool open = true;
    std::string received;
    std::size_t offered = 0; // bytes handed over, including any held at the gate
    std::vector<std::size_t> chunkSizes;
    int ends = 0;
    std::size_t endedAfterBytes = 0;
    std::function<void(TerminalIOPipeline&)> onOutput;
};

bool isOpen(int fd) { return fcntl(fd, F_GETFD) != -1; }

// The last thread closes the descriptors just after it has counted itself out.
bool closesSoon(int fd)
{
    for (int i = 0; i < 2000 && isOpen(fd); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    return !isOpen(fd);
}

} // namespace

TEST(TerminalIOPipeline, deliversShortOutputAndReportsTheEndAfterTheLastByteWhenTheSlaveCloses)
{
    PtyPair pty;
    auto collector = std::make_shared<Collector>();
    auto pipeline = TerminalIOPipeline::create(pty.master, collector);
    pipeline->start();
    pipeline->start(); // a second start has no effect

    ASSERT_EQ(write(pty.slave, "a", 1), 1);
    ASSERT_TRUE(collector->waitFor([&] { return collector->received == "a"; }));
    ASSERT_EQ(write(pty.slave, "bc", 2), 2);
    ASSERT_TRUE(collector->waitFor([&] { return collector->received == "abc"; }));

    // Under the line discipline's 4 KiB, so nothing is stranded; the kernel may still answer
    // EIO before all of it is readable, and the reader must not take that for the end.
    const std::string tail = pattern(3000);
    ASSERT_EQ(write(pty.slave, tail.data(), tail.size()), static_cast<ssize_t>(tail.size()));
    pty.closeSlave();
    ASSERT_TRUE(collector->waitFor([&] { return collector->ends == 1; }));
    EXPECT_EQ(collector->received, "abc" + tail);
    EXPECT_EQ(collector->endedAfterBytes, 3 + tail.size());
    EXPECT_TRUE(pipeline->waitForThreads());
    EXPECT_TRUE(closesSoon(pty.master)); // the last thread closes the master
}

TEST(TerminalIOPipeline, largeOutputArrivesCompleteAndInOrderInSlotsOfAtMost64KiB)
{
    PtyPair pty;
    auto collector = std::make_shared<Collector>();
    auto pipeline = TerminalIOPipeline::create(pty.master, collector);
    pipeline->start();
    const std::string data = pattern(6 * 1024 * 1024 + 123);
    {
        SlaveWriter writer(pty.slave, data);
    }
    ASSERT_TRUE(collector->waitFor([&] { return collector->received.size() >= data.size(); }));
    pty.closeSlave();
    ASSERT_TRUE(collector->waitFor([&] { return collector->ends == 1; }));
    ASSERT_EQ(collector->received.size(), data.size());
    EXPECT_TRUE(collector->received == data);
    for (auto size : collector->chunkSizes)
        ASSERT_TRUE(size >= 1 && size <= TerminalIOPipeline::slotSize) << size;
}

TEST(TerminalIOPipeline, aBlockedConsumerStopsTheWriterAndLosesNothing)
{
    PtyPair pty;
    auto collector = std::make_shared<Collector>();
    collector->setGate(false);
    auto pipeline = TerminalIOPipeline::create(pty.master, collector);
    pipeline->start();
    const std::string data = pattern(3 * 1024 * 1024);
    {
        SlaveWriter writer(pty.slave, data);
        // With the consumer stuck the ring and the pty fill up and the writer must block:
        // far less than the whole text can have left it, however long we wait.
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        EXPECT_FALSE(writer.finished.load());
        EXPECT_LT(writer.written.load(), data.size() / 2);
        collector->setGate(true);
    }
    ASSERT_TRUE(collector->waitFor([&] { return collector->received.size() >= data.size(); }));
    pty.closeSlave();
    ASSERT_TRUE(collector->waitFor([&] { return collector->ends == 1; }));
    EXPECT_TRUE(collector->received == data);
    // While the consumer was stuck, the gather thread coalesced into full slots.
    EXPECT_NE(std::find(collector->chunkSizes.begin(), collector->chunkSizes.end(), TerminalIOPipeline::slotSize),
              collector->chunkSizes.end());
}

TEST(TerminalIOPipeline, drainDeliversWhatIsReadableThenEndsWithoutAnEndReport)
{
    PtyPair pty;
    auto collector = std::make_shared<Collector>();
    collector->setGate(false);
    auto pipeline = TerminalIOPipeline::create(pty.master, collector);
    pipeline->start();
    const std::string data = pattern(3000);
    ASSERT_EQ(write(pty.slave, data.data(), data.size()), static_cast<ssize_t>(data.size()));
    // The consumer is stuck with output in hand when the drain starts; the rest is in the
    // ring or the pty. With the writer's side still open, the kernel may call output that
    // is still on its way "nothing there", so only what was in hand is sure to arrive.
    ASSERT_TRUE(collector->waitFor([&] { return collector->offered > 0; }));
    std::size_t inHand;
    {
        std::lock_guard guard(collector->mutex);
        inHand = collector->offered;
    }
    ASSERT_TRUE(pipeline->requestDrain(TerminalIOPipeline::uptimeNanoseconds() + 10'000'000'000ull));
    collector->setGate(true);
    ASSERT_TRUE(pipeline->waitForThreads());
    EXPECT_GE(collector->received.size(), inHand);
    EXPECT_TRUE(data.compare(0, collector->received.size(), collector->received) == 0);
    EXPECT_EQ(collector->ends, 0);
    EXPECT_TRUE(closesSoon(pty.master));
}

TEST(TerminalIOPipeline, drainEndsByItsDeadlineEvenWhenTheConsumerIsSlow)
{
    PtyPair pty;
    auto collector = std::make_shared<Collector>();
    collector->onOutput = [](TerminalIOPipeline&) { std::this_thread::sleep_for(std::chrono::milliseconds(20)); };
    auto pipeline = TerminalIOPipeline::create(pty.master, collector);
    pipeline->start();
    const std::string data = pattern(16 * 1024 * 1024);
    SlaveWriter writer(pty.slave, data);
    ASSERT_TRUE(pipeline->requestDrain(TerminalIOPipeline::uptimeNanoseconds() + 100'000'000ull));
    ASSERT_TRUE(pipeline->waitForThreads());
    // The threads ended and closed the master, so the writer fails instead of finishing.
    writer.join();
    EXPECT_LT(writer.written.load(), data.size());
    EXPECT_LT(collector->received.size(), data.size());
    EXPECT_TRUE(data.compare(0, collector->received.size(), collector->received) == 0);
}

TEST(TerminalIOPipeline, deliveryRunsOnAThreadThatLockProfilingCountsAsTheParseThread)
{
    PtyPair pty;
    auto collector = std::make_shared<Collector>();
    std::atomic<int> owner{-1};
    collector->onOutput = [&](TerminalIOPipeline&) { owner = static_cast<int>(vorlith::currentProfilingOwner()); };
    auto pipeline = TerminalIOPipeline::create(pty.master, collector);
    pipeline->start();
    ASSERT_EQ(write(pty.slave, "x", 1), 1);
    ASSERT_TRUE(collector->waitFor([&] { return collector->received == "x"; }));
    EXPECT_EQ(owner.load(), static_cast<int>(vorlith::ProfilingOwner::parse));
    pipeline->stop();
}

TEST(TerminalIOPipeline, stopFromInsideTheDeliveryDoesNotWaitForItself)
{
    PtyPair pty;
    auto collector = std::make_shared<Collector>();
    std::atomic<bool> stopReturned{false};
    collector->onOutput = [&](TerminalIOPipeline& pipeline) {
        if (!stopReturned) {
            pipeline.stop();
            stopReturned = true;
        }
    };
    auto pipeline = TerminalIOPipeline::create(pty.master, collector);
    pipeline->start();
    ASSERT_EQ(write(pty.slave, "x", 1), 1);
    ASSERT_TRUE(pipeline->waitForThreads());
    EXPECT_TRUE(stopReturned.load());
    EXPECT_EQ(collector->ends, 0);
    EXPECT_TRUE(closesSoon(pty.master));
}

TEST(TerminalIOPipeline, stoppingOrDestroyingAPipelineThatNeverStartedClosesItsMasterAtOnce)
{
    for (bool destroy : {false, true}) {
        PtyPair pty;
        auto collector = std::make_shared<Collector>();
        auto pipeline = TerminalIOPipeline::create(pty.master, collector);
        if (destroy)
            pipeline.reset();
        else
            pipeline->stop();
        EXPECT_FALSE(isOpen(pty.master)) << destroy;
        EXPECT_EQ(collector->ends, 0);
    }
}

TEST(TerminalIOPipeline, aStartOnAnUnusableMasterEndsAtOnceAndReportsIt)
{
    auto collector = std::make_shared<Collector>();
    auto pipeline = TerminalIOPipeline::create(-1, collector);
    pipeline->start();
    EXPECT_EQ(collector->ends, 1);
    EXPECT_TRUE(pipeline->waitForThreads());
}

// The profiling switches are read once per process, so this runs in a fresh child process.
namespace {

int batchProfilingChild()
{
    setenv("VORLITH_PROFILE_STATS", "1", 1);
    PtyPair pty;
    auto collector = std::make_shared<Collector>();
    std::atomic<int> owner{-1};
    collector->onOutput = [&](TerminalIOPipeline&) { owner = static_cast<int>(vorlith::currentProfilingOwner()); };
    auto pipeline = TerminalIOPipeline::create(pty.master, collector);
    pipeline->start();
    if (write(pty.slave, "abc", 3) != 3 || !collector->waitFor([&] { return collector->received == "abc"; }))
        return 2;
    pipeline->stop();
    int64_t batches = 0;
    for (const auto& row : vorlith::ProfilingStats::shared().summaries())
        if (row.event == "IO.Batch")
            batches += row.count;
    if (batches < 1)
        return 3;
    return owner == static_cast<int>(vorlith::ProfilingOwner::parse) ? 0 : 4;
}

} // namespace

TEST(TerminalIOPipelineDeathTest, eachDeliveryIsTimedAsAnIOBatchOnAThreadThatCountsAsTheParser)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(std::exit(batchProfilingChild()), testing::ExitedWithCode(0), "");
}
