// The session I/O's output subscription: one loop on the output queue.
#include "app/runtime/TerminalRuntimeSessionIO.h"

#include "app/runtime/TerminalRuntimeReconnectPolicy.h"
#include "app/runtime/TerminalRuntimeReplayBoundary.h"
#include "common/Date.h"

#include <chrono>
#include <condition_variable>
#include <thread>
#include <utility>

namespace corvane {

namespace {

using Kind = TerminalRuntimeConnectionError::Kind;

// One permit, given by the consumer's acknowledgement.
struct AckSignal {
    std::mutex lock;
    std::condition_variable wake;
    // Stays true once set, so an acknowledgement given inside the onOutput call itself, before the
    // wait starts, is not lost.
    bool given = false;

    void give()
    {
        std::lock_guard guard(lock);
        given = true;
        wake.notify_all();
    }
    bool waitFor(double seconds)
    {
        std::unique_lock guard(lock);
        // The predicate is tested before sleeping and after every wake. A permit already given
        // returns true at once, a spurious wake does not count, and false means the time ran out.
        return wake.wait_for(guard, std::chrono::duration<double>(seconds), [this] { return given; });
    }
};

} // namespace

// Takes lock_ itself, so subscribe calls it only while it does not hold that lock.
bool TerminalRuntimeSessionIO::readerSuperseded(std::int64_t generation)
{
    std::lock_guard guard(lock_);
    return stopped_ || readerGeneration_ != generation;
}

// Clears the reader state only if it still belongs to this generation. If loop 4 ends after loop 5
// has set runningReaderGeneration_ to 5, the call for 4 changes nothing and loop 5 keeps its
// connection.
void TerminalRuntimeSessionIO::finishReader(std::int64_t generation)
{
    std::lock_guard guard(lock_);
    if (runningReaderGeneration_ && *runningReaderGeneration_ == generation) {
        readerActive_ = false;
        readerConnection_.reset();
        runningReaderGeneration_.reset();
    }
}

// Blocks the calling thread until the session stops, a newer generation takes over or the retry
// policy gives up. Every way out passes through finishReader.
void TerminalRuntimeSessionIO::subscribe(std::int64_t generation, const TerminalRuntimeSessionInfo& info,
                                         const Uuid& epoch)
{
    {
        std::unique_lock guard(lock_);
        if (readerGeneration_ != generation) {
            // finishReader takes lock_ again, so it has to be released first.
            guard.unlock();
            return finishReader(generation);
        }
        runningReaderGeneration_ = generation;
        // The start position is used once: exchange empties readerStart_, and later rounds resume
        // from outputCursor_.
        if (readerStart_)
            outputCursor_ = std::exchange(readerStart_, std::nullopt);
    }
    // Lives outside the loop, so one policy object sees every failure of this subscription.
    TerminalRuntimeReconnectPolicy policy;
    if (isStopped())
        return finishReader(generation);

    for (;;) {
        // Connect.
        {
            std::lock_guard guard(lock_);
            if (readerGeneration_ != generation)
                break;
        }
        std::shared_ptr<TerminalRuntimeConnection> connection;
        // Both values start afresh each round. Only a failed receive sets connectedSeconds, so
        // failures to connect, to send or to match the session reach the policy with 0.
        std::optional<TerminalRuntimeClientError> failure;
        double connectedSeconds = 0;
        try {
            connection = std::make_shared<TerminalRuntimeConnection>(root_);
        } catch (...) {
            failure = currentClientError();
        }
        if (connection) {
            bool superseded = false;
            {
                // The generation may have changed while the connection was being made. Checking it
                // and publishing readerConnection_ under one lock keeps an old loop from replacing
                // a newer loop's connection.
                std::lock_guard guard(lock_);
                superseded = readerGeneration_ != generation;
                if (!superseded)
                    readerConnection_ = connection;
            }
            if (superseded) {
                connection->cancel();
                connection->close();
                break;
            }
            TerminalRuntimeRequest request(TerminalRuntimeAction::subscribe);
            request.sessionID = id_;
            request.generation = info.generation;
            // Asks for output after the last acknowledged position, so a reconnect continues where
            // the consumer stopped.
            request.after = outputCursor_;
            std::optional<TerminalRuntimeResponse> response;
            try {
                response = connection->send(request);
            } catch (...) {
                connection->close();
                failure = currentClientError();
            }
            if (response && isStopped()) {
                connection->close();
                break;
            }
            double firstAck = 0;
            double lastAck = 0;
            bool delivered = false;
            bool ended = false;
            // Each pass hands over one response, waits for its acknowledgement and only then
            // receives the next, so a slow consumer holds the reading back.
            while (response) {
                if (readerSuperseded(generation)) {
                    connection->close();
                    ended = true;
                    break;
                }
                TerminalRuntimeResponse& r = *response;
                std::int64_t count = 0;
                try {
                    // A response from another service epoch or session generation does not belong
                    // to the stream that outputCursor_ describes. It becomes a serviceChanged
                    // failure, and the policy decides whether to retry.
                    if (r.serviceEpoch != epoch || !r.session || r.session->generation != info.generation)
                        throw TerminalRuntimeConnectionError(Kind::serviceChanged);
                    std::optional<TerminalRuntimeOutputCursor> boundary;
                    {
                        std::lock_guard guard(lock_);
                        boundary = historicalBoundary_;
                    }
                    // The count is passed to onOutput beside the whole response; nothing is cut
                    // off here.
                    count = TerminalRuntimeReplayBoundary::duplicatePrefixLength(r, boundary);
                } catch (...) {
                    connection->close();
                    failure = currentClientError();
                    break;
                }
                // Copied now because onOutput receives the response by move, after which r must
                // not be read.
                const std::optional<TerminalRuntimeOutputCursor> cursor = r.cursor;
                // Shared with the callback, so an acknowledgement that comes after this loop has
                // left still finds a live object.
                auto signal = std::make_shared<AckSignal>();
                // Without a consumer the permit is given at once, so the loop goes on reading.
                if (onOutput)
                    onOutput(std::move(r), count, [signal] { signal->give(); });
                else
                    signal->give();
                const double ackDeadline = monotonicSeconds() + TerminalRuntimeLimits::consumerAcknowledgementDeadline;
                bool reported = false;
                // Waits in short slices so that a stop or a newer generation is noticed. Passing
                // the deadline does not end the wait: it reports timedOut once and keeps waiting
                // for the same acknowledgement.
                while (!signal->waitFor(pollSlice)) {
                    if (readerSuperseded(generation)) {
                        ended = true;
                        break;
                    }
                    if (!reported && monotonicSeconds() >= ackDeadline) {
                        reported = true;
                        if (onRecovering)
                            onRecovering(TerminalRuntimeConnectionError(Kind::timedOut));
                    }
                }
                if (ended) {
                    connection->close();
                    break;
                }
                // Moves only after the acknowledgement. If the loop ends before that, the position
                // still stands before this output.
                outputCursor_ = cursor;
                lastAck = monotonicSeconds();
                if (!delivered) {
                    firstAck = lastAck;
                    delivered = true;
                }
                if (readerSuperseded(generation)) {
                    connection->close();
                    ended = true;
                    break;
                }
                try {
                    response = connection->receive(request.id, TerminalRuntimeAction::subscribe, pushTimeout);
                } catch (...) {
                    connection->close();
                    failure = currentClientError();
                    // The span between the first and last acknowledgement on this connection: with
                    // acknowledgements at 10.0 and 42.5 the policy gets 32.5, with a single one it
                    // gets 0.
                    connectedSeconds = lastAck - firstAck;
                    break;
                }
                if (isStopped()) {
                    connection->close();
                    ended = true;
                    break;
                }
            }
            if (ended)
                break;
        }
        if (!failure)
            break;

        // Failure: retry by the policy unless stopped or superseded.
        if (readerSuperseded(generation))
            break;
        const auto delay = policy.nextDelay(*failure, connectedSeconds);
        // No delay means the policy gives up: the failure is reported as final and the loop ends.
        if (!delay) {
            if (onFailure)
                onFailure(*failure, "subscription");
            break;
        }
        // onRecovering is only the fallback here; when onConnectionLost is set, it alone hears of
        // the failure.
        if (onConnectionLost)
            onConnectionLost(*failure);
        else if (onRecovering)
            onRecovering(*failure);
        const double deadline = monotonicSeconds() + *delay;
        bool ended = isStopped();
        while (!ended) {
            {
                std::lock_guard guard(lock_);
                if (readerGeneration_ != generation) {
                    ended = true;
                    break;
                }
            }
            const double now = monotonicSeconds();
            if (now >= deadline)
                break;
            // The smaller of the two times keeps the last sleep from running past the deadline,
            // while the slice bounds how late a stop is noticed.
            std::this_thread::sleep_for(std::chrono::duration<double>(std::min(deadline - now, pollSlice)));
            ended = isStopped();
        }
        if (ended || isStopped())
            break;
    }
    finishReader(generation);
}

} // namespace corvane
