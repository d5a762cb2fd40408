#pragma once

#include "common/Locked.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>

namespace vorlith {

class TerminalIOPipeline;
class TerminalIOPipelineWorker;

// The consumer of a pipeline's output (the local process).
class TerminalIOPipelineDelegate {
public:
    virtual ~TerminalIOPipelineDelegate() = default;
    // A delivered slot; the bytes point into the ring and are valid only during the call.
    virtual void pipelineOutput(TerminalIOPipeline& pipeline, const std::uint8_t* bytes, std::size_t count) = 0;
    // The pipeline stopped reading by itself (end of file, read error or hang-up).
    virtual void pipelineEnded(TerminalIOPipeline& pipeline) = 0;
};

struct TerminalIOPipelineSinkState {
    std::weak_ptr<TerminalIOPipelineDelegate> delegate;
    std::weak_ptr<TerminalIOPipeline> pipeline;
};

// Where the reader thread hands slots. Detaching clears both references, after which
// slots are dropped.
class TerminalIOPipelineSink {
public:
    explicit TerminalIOPipelineSink(std::weak_ptr<TerminalIOPipelineDelegate> delegate);

    void deliver(const std::uint8_t* bytes, std::size_t count);
    void ended();
    void detach();

    corvane::Locked<TerminalIOPipelineSinkState> state;
};

// Reads a child's output from the pseudo-terminal master with two threads sharing a ring of
// four 64 KiB slots: a gather thread fills the slot at the head and decides when it is
// complete (short interactive output at once, floods coalesced while the reader is busy),
// and a reader thread hands completed slots to the sink in order. A full ring stops
// reading, which slows the child down through the pseudo-terminal. The pipeline owns the
// master from construction on and closes it when its threads end.
class TerminalIOPipeline {
public:
    static constexpr std::size_t slotCount = 4;
    static constexpr std::size_t slotSize = 65536;

    static std::shared_ptr<TerminalIOPipeline> create(int fd, std::weak_ptr<TerminalIOPipelineDelegate> delegate);
    ~TerminalIOPipeline();
    TerminalIOPipeline(const TerminalIOPipeline&) = delete;
    TerminalIOPipeline& operator=(const TerminalIOPipeline&) = delete;

    // Starts the gather and reader threads; a second call does nothing. When the master or
    // the wake pipes are unusable the pipeline ends at once and reports the end.
    void start();

    // Both return true when the caller is not one of the pipeline's threads (it may wait).
    bool requestStop();
    bool requestDrain(std::uint64_t deadlineNanoseconds);

    // Requests the stop, waits for the threads unless called on one of them, detaches the sink.
    void stop();

    // Waits until both threads have ended or the deadline (monotonic nanoseconds) has passed;
    // true when they have ended.
    bool waitForThreads(std::optional<std::uint64_t> deadlineNanoseconds = std::nullopt);

    void detachSink() { sink_->detach(); }

    // Monotonic clock in nanoseconds, the time base of drain deadlines.
    [[nodiscard]] static std::uint64_t uptimeNanoseconds();

private:
    struct Token {};

public:
    TerminalIOPipeline(Token, int fd, std::weak_ptr<TerminalIOPipelineDelegate> delegate);

private:
    std::shared_ptr<TerminalIOPipelineSink> sink_;
    std::shared_ptr<TerminalIOPipelineWorker> worker_;
};

} // namespace vorlith
