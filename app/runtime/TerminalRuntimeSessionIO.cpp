// The session I/O's queues, its stop and the start-up sequence.
#include "app/runtime/TerminalRuntimeSessionIO.h"

#include "app/runtime/TerminalRuntimeReconnectPolicy.h"
#include "app/runtime/TerminalRuntimeReplayBoundary.h"
#include "app/runtime/TerminalRuntimeService.h"
#include "common/Date.h"

#include <algorithm>
#include <chrono>
#include <thread>

namespace corvane {

namespace {

using Kind = TerminalRuntimeConnectionError::Kind;

const std::string queueLabelPrefix = "org.corvane.Corvane";

} // namespace

// The constructor is private, so std::make_shared cannot reach it. Ownership must be by shared_ptr
// from the start, because the posted jobs call shared_from_this().
std::shared_ptr<TerminalRuntimeSessionIO> TerminalRuntimeSessionIO::make(Uuid id, std::string root,
                                                                         std::string executable)
{
    return std::shared_ptr<TerminalRuntimeSessionIO>(
        new TerminalRuntimeSessionIO(id, std::move(root), std::move(executable)));
}

TerminalRuntimeSessionIO::TerminalRuntimeSessionIO(Uuid id, std::string root, std::string executable)
    : id_(id), root_(std::move(root)), executable_(std::move(executable)),
      commands_(queueLabelPrefix + ".runtime.commands"), reader_(queueLabelPrefix + ".runtime.output")
{}

TerminalRuntimeSessionIO::~TerminalRuntimeSessionIO() = default;

bool TerminalRuntimeSessionIO::isStopped() const
{
    std::lock_guard guard(lock_);
    return stopped_;
}

std::int64_t TerminalRuntimeSessionIO::pendingInputBytes() const
{
    std::lock_guard guard(lock_);
    return pendingInputBytes_;
}

// The closure keeps the worker alive until the job has run, even if its owner lets go meanwhile.
// jobEnded() comes after the whole start-up, retries included, and starts the idle time of the
// connection that is left.
void TerminalRuntimeSessionIO::postStart(StartJob job)
{
    commands_.async([self = shared_from_this(), job = std::move(job)] {
        self->runStartJob(job);
        self->jobEnded();
    });
}

// Sleeps in slices of at most pollSlice, so a stop is noticed after about a tenth of a second:
// 0.25 s becomes 0.1, 0.1 and 0.05. A delay of zero or less returns true without looking at the
// stop flag.
bool TerminalRuntimeSessionIO::sleepUnlessStopped(double seconds)
{
    const double deadline = monotonicSeconds() + seconds;
    for (;;) {
        const double now = monotonicSeconds();
        if (now >= deadline)
            return true;
        std::this_thread::sleep_for(std::chrono::duration<double>(std::min(deadline - now, pollSlice)));
        if (isStopped())
            return false;
    }
}

void TerminalRuntimeSessionIO::runStartJob(const StartJob& job)
{
    // Seeds the epoch under which an earlier creation may still be open. attempt() overwrites it
    // once it asks for a creation itself, and the value then lasts across the retries.
    pendingCreationEpoch_ = job.pendingCreationEpoch;
    TerminalRuntimeReconnectPolicy policy;
    if (isStopped())
        return;
    for (;;) {
        try {
            attempt(job);
            return;
        } catch (...) {
            const TerminalRuntimeClientError error = currentClientError();
            dropRequestConnection();
            if (isStopped())
                return;
            // The same policy object sees each failure of this start-up. Without a delay from it
            // the failure is final and goes to onFailure; with one, onRecovering is told and the
            // attempt runs again from the beginning.
            const auto delay = policy.nextDelay(error, 0);
            if (!delay) {
                if (onFailure)
                    onFailure(error, "startup");
                return;
            }
            if (onRecovering)
                onRecovering(error);
            // The second check covers a delay of zero, for which the sleep never looks at the
            // flag, and a stop that lands just after the last slice.
            if (!sleepUnlessStopped(*delay) || isStopped())
                return;
        }
    }
}

// One try: connect, list, then restart, adopt or create the session, publish its state and start
// the reader. Each failure is thrown to runStartJob(), which decides about another try.
// creationWasRequested_ and pendingCreationEpoch_ outlive the try, so a create whose answer was
// lost is not followed by a second one.
void TerminalRuntimeSessionIO::attempt(const StartJob& job)
{
    // The probe's connection becomes this attempt's, so a start-up holds one connection.
    auto operations = TerminalRuntimeService::defaultStartupOperations();
    operations.connect = [this](const std::string& root) {
        auto connection = std::make_shared<TerminalRuntimeConnection>(root);
        requestConnection_ = std::move(connection);
        // The fresh stamp lets requestConnection() below hand out this connection instead of
        // opening another.
        requestConnectionUsedAt_ = monotonicSeconds();
    };
    TerminalRuntimeService::connectOrLaunch(root_, executable_, operations);

    // Becomes true when the probe's connection is handed out, which allows the list one repeat on
    // a new connection if the daemon has closed it.
    bool reused = false;
    auto connection = requestConnection(reused);
    const TerminalRuntimeResponse list = sendOnRequestConnection(connection, reused,
                                                                 TerminalRuntimeRequest(TerminalRuntimeAction::list));
    const Uuid epoch = list.serviceEpoch;
    const auto& features = list.features;
    if (!list.sessions)
        fail(Kind::invalidResponse);
    // A create was sent under another service epoch, so this list cannot tell what became of it.
    // Failing here keeps a second session from being created.
    if (creationWasRequested_ && pendingCreationEpoch_ != epoch)
        fail(Kind::serviceChanged);
    std::optional<TerminalRuntimeSessionInfo> found;
    for (const auto& session : *list.sessions)
        if (session.id == id_) {
            found = session;
            break;
        }

    TerminalRuntimeSessionInfo state;
    std::optional<TerminalRuntimeOutputCursor> boundary;
    std::optional<TerminalRuntimeOutputCursor> continued;
    bool createdNewPTY = true;
    if (job.restartExpected) {
        const auto& expected = *job.restartExpected;
        const bool supported = features
                               && std::find(features->begin(), features->end(),
                                            std::string(TerminalRuntimeLimits::restartExitedFeature))
                                      != features->end();
        if (!supported)
            fail(Kind::incompatibleProtocol);
        // The restart holds only for the exited session the caller saw: same id, not running, and
        // still listed with the same generation.
        if (expected.id != id_ || expected.running || !found || found->generation != expected.generation)
            fail(Kind::serviceChanged);
        TerminalRuntimeRequest restart(TerminalRuntimeAction::restartExited);
        restart.sessionID = id_;
        restart.generation = expected.generation;
        restart.controlEpoch = expected.controlEpoch;
        restart.launch = job.launch;
        // Sent directly, not through sendOnRequestConnection(), so a restart whose answer is lost
        // is not repeated within this try.
        const TerminalRuntimeResponse response = connection->send(restart);
        if (!response.session)
            fail(Kind::invalidResponse);
        state = *response.session;
        // A new generation, which goes on at the old one's offsets when the daemon kept its output:
        // what the screen shows of it is not sent again.
        continued = TerminalRuntimeReplayBoundary::continuedCursor(state, expected, job.renderedCursor);
    } else if (found) {
        // The listed session is this handle's own creation, for example when a create under this
        // epoch lost its answer and the next try finds the session. Its generation may then differ
        // from the job's, it gets no boundary, and it is reported as a new PTY.
        const bool own = job.restoresLocalShell && pendingCreationEpoch_ == epoch;
        if (job.generation && *job.generation != found->generation && !own)
            fail(Kind::serviceChanged);
        state = *found;
        if (!own)
            boundary = job.renderedCursor;
        createdNewPTY = own;
    } else if (creationWasRequested_) {
        // The create went out under this same epoch, yet the session is not listed. It is not
        // created again.
        fail(Kind::sessionMissing);
    } else if ((!job.generation && !job.requiresExisting) || job.restoresLocalShell) {
        TerminalRuntimeRequest create(TerminalRuntimeAction::create);
        create.sessionID = id_;
        create.launch = job.launch;
        // The owner hears the epoch before anything is sent and can still abort by returning a
        // failure. It is told again with no epoch if the daemon refuses.
        if (onCreationRequested)
            if (auto failure = onCreationRequested(epoch))
                throwClientError(*failure);
        if (isStopped())
            return;
        // Both are set before the send. If the connection breaks before the answer, the next try
        // looks for the session instead of creating another.
        creationWasRequested_ = true;
        pendingCreationEpoch_ = epoch;
        TerminalRuntimeResponse response(epoch, create.id, create.action);
        try {
            response = connection->send(create);
        } catch (const TerminalRuntimeConnectionError& error) {
            // Only a refusal shows that nothing was created, so only then is the request
            // forgotten. After other errors the outcome is open and the marks stay.
            if (error.kind() != Kind::rejected)
                throw;
            creationWasRequested_ = false;
            pendingCreationEpoch_.reset();
            if (onCreationRequested)
                if (auto failure = onCreationRequested(std::nullopt))
                    throwClientError(*failure);
            throw;
        }
        if (!response.session)
            fail(Kind::invalidResponse);
        state = *response.session;
        if (!job.generation && !job.requiresExisting)
            boundary = job.renderedCursor;
    } else {
        fail(Kind::sessionMissing);
    }

    // The boundary must lie inside the session's stream: a screen rendered up to offset 500 does
    // not fit a session whose output ends at 300.
    if (boundary && (state.generation != boundary->generation || state.outputOffset < boundary->offset))
        fail(Kind::serviceChanged);
    {
        // Must precede startReader(), which does nothing without the epoch and the info. From here
        // on stop() also finds the info it needs to post a close.
        std::lock_guard guard(lock_);
        expectedEpoch_ = epoch;
        initialInfo_ = state;
        historicalBoundary_ = boundary;
        readerStart_ = continued;
    }
    bool stopped = false;
    bool closeNow = false;
    {
        // A stop with close that came before the info was published had nothing to post, so the
        // close falls to this job. A stop without close leaves the daemon session running.
        std::lock_guard guard(lock_);
        stopped = stopped_;
        closeNow = stopped_ && closeRequested_;
    }
    if (stopped && !closeNow)
        return;
    if (closeNow) {
        TerminalRuntimeRequest close(TerminalRuntimeAction::close);
        close.sessionID = id_;
        close.generation = state.generation;
        close.controlEpoch = state.controlEpoch;
        (void)connection->send(close);
        return;
    }
    // Called before the subscription is posted, so the owner learns of the session before the
    // reader reports anything.
    if (onStarted)
        onStarted(state, createdNewPTY, features.value_or(std::vector<std::string>{}), continued);
    startReader(false);
}

// At most one loop counts as active. A restart raises the generation, say from 3 to 4, so the loop
// carrying 3 can tell it was superseded. Its connection is cancelled because the new loop waits
// behind it on the same serial queue.
void TerminalRuntimeSessionIO::startReader(bool restart)
{
    std::unique_lock lock(lock_);
    if (restart && !stopped_) {
        ++readerGeneration_;
        if (readerConnection_)
            readerConnection_->cancel();
        readerActive_ = false;
    }
    if (stopped_ || readerActive_ || !initialInfo_ || !expectedEpoch_)
        return;
    readerActive_ = true;
    const std::int64_t generation = readerGeneration_;
    // Copied under the lock, so the loop works on fixed values and the lock is free before the job
    // is posted.
    const TerminalRuntimeSessionInfo info = *initialInfo_;
    const Uuid epoch = *expectedEpoch_;
    lock.unlock();
    reader_.async([self = shared_from_this(), generation, info, epoch] { self->subscribe(generation, info, epoch); });
}

// The first call decides: a later stop with close does nothing after one without. Cancelling the
// connection ends the reader's wait, while jobs on the commands queue see the flag at their next
// check.
void TerminalRuntimeSessionIO::stop(bool close)
{
    std::optional<TerminalRuntimeSessionInfo> info;
    {
        std::lock_guard guard(lock_);
        if (stopped_)
            return;
        stopped_ = true;
        closeRequested_ = close;
        if (readerConnection_)
            readerConnection_->cancel();
        info = initialInfo_;
    }
    // The job holds the worker until the close has run, behind the commands already queued.
    // Without info there is no known session to close here.
    if (close && info)
        commands_.async([self = shared_from_this(), state = *info] {
            self->runClose(state);
            self->jobEnded();
        });
}

} // namespace corvane
