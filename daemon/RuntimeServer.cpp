// Construction and the poll loop of the daemon.
#include "daemon/RuntimeServer.h"

#include "common/Date.h"
#include "common/Log.h"
#include "daemon/PtyShim.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <poll.h>
#include <unordered_map>

namespace corvane {

RuntimeServer::RuntimeServer(const std::string& root) : epoch_(Uuid::random())
{
    socket_ = std::make_unique<RuntimeSocket>(root);
    events_ = std::make_shared<TerminalSessionEventStore>(1024, epoch_);
    attention_ = std::make_unique<TerminalAttentionStore>(events_);
    nativeBridge_ = std::make_unique<RuntimeNativeBridge>(root + "/native-tools", *events_);

    // The providers must not keep the server alive, nor touch it once it is gone.
    std::weak_ptr<bool> alive = alive_;
    auto targets = [this, alive](const Uuid& tabID) -> std::optional<TerminalWaitTargetSnapshot> {
        if (alive.expired())
            return std::nullopt;
        const auto it = sessions_.find(tabID);
        if (it == sessions_.end())
            return std::nullopt;
        const RuntimeSession& session = *it->second;
        TerminalWaitTargetSnapshot target;
        target.agent = session.agentMonitor().snapshot;
        target.outputRevision = session.outputRevision();
        for (const auto& command : session.commandLedger().commands())
            target.commands[command.id] = TerminalWaitCommandSnapshot{command.endedAt.has_value(), command.state};
        return target;
    };
    auto activeAttention = [this, alive]() -> std::vector<TerminalAttentionItem> {
        if (alive.expired())
            return {};
        return attention_->activeItems();
    };
    waits_ = std::make_unique<TerminalWaitCoordinator>(events_, targets, activeAttention, [] { return true; });
    nativeBridge_->setWaits(waits_.get());
    nativeBridge_->setAttentionStore(attention_.get());
}

RuntimeServer::~RuntimeServer()
{
    *alive_ = false;
    alive_.reset();
    // Sessions and clients go before the stores they reference.
    launching_.clear();
    clients_.clear();
    sessions_.clear();
    waits_.reset();
    nativeBridge_.reset();
    attention_.reset();
    events_.reset();
    socket_.reset();
}

void RuntimeServer::run()
{
    std::vector<pollfd> set;
    std::vector<Uuid> terminals; // the session of each terminal entry
    std::vector<std::pair<Uuid, short>> readable;
    for (;;) {
        for (auto& [id, session] : sessions_)
            session->refresh();
        reapRetired();
        nativeBridge_->process(sessions_);
        holdUnsentOutput();

        set.clear();
        terminals.clear();
        // A negative descriptor is skipped by poll: the listener rests while descriptors are short.
        set.push_back({monotonicSeconds() < listenerRestsUntil_ ? -1 : socket_->fd(), POLLIN, 0});
        for (const auto& [fd, client] : clients_)
            set.push_back({fd, static_cast<short>(POLLIN | (client->outgoing.empty() ? 0 : POLLOUT)), 0});
        const std::size_t firstTerminal = set.size();
        for (const auto& [id, session] : sessions_) {
            if (session->fd() < 0)
                continue;
            // A terminal whose watched output has no room left is not polled for reading (its
            // hang-up included): the child waits for the subscriber.
            const short events = static_cast<short>((session->outputRoom() > 0 ? POLLIN : 0)
                                                    | (session->pendingInput().empty() ? 0 : POLLOUT));
            if (events == 0)
                continue;
            set.push_back({session->fd(), events, 0});
            terminals.push_back(id);
        }
        const std::size_t firstLaunch = set.size();
        for (const auto& launch : launching_)
            set.push_back({launch.session->launchReport(), POLLIN, 0});

        if (::poll(set.data(), set.size(), pollTimeoutMilliseconds) < 0) {
            if (errno == EINTR)
                continue;
            throw RuntimeError(RuntimeFailure::unavailable);
        }

        readThisPass_.clear();
        typedReadsThisPass_.clear();
        if (set.front().revents & POLLIN)
            acceptClients();
        for (std::size_t i = firstLaunch; i < set.size(); ++i)
            launching_[i - firstLaunch].ready = set[i].revents != 0;
        // Requests and input before output: a busy terminal never delays an answer or a keystroke.
        for (std::size_t i = 1; i < firstTerminal; ++i)
            if (set[i].revents != 0)
                if (const auto client = clients_.find(set[i].fd); client != clients_.end())
                    serviceClient(*client->second, set[i].revents);
        readable.clear();
        for (std::size_t i = firstTerminal; i < firstLaunch; ++i) {
            const short revents = set[i].revents;
            if (revents == 0)
                continue;
            // A request of this pass may have closed or replaced the session.
            const auto found = sessions_.find(terminals[i - firstTerminal]);
            if (found == sessions_.end() || found->second->fd() != set[i].fd)
                continue;
            if (revents & POLLOUT)
                writeInput(*found->second);
            if (revents & (POLLIN | POLLERR | POLLHUP | POLLNVAL))
                readable.emplace_back(found->first, revents);
        }
        holdUnsentOutput(); // subscriptions made in this pass hold output from now on
        drainTerminals(readable);

        finishLaunches();
        readEchoes();
        // Fast path: replies and pushes queued on an idle connection are written in the pass
        // that made them instead of one poll later, replies before the subscription work of a
        // busy pass. A connection still holding older bytes waits for poll, as before.
        flushFreshReplies();
        publishSubscriptions();
        flushFreshReplies();
        for (auto& [fd, client] : clients_)
            client->flushable = false;
        expireClients();
        if (readyToExit())
            return;
    }
}

// Each session's output from the oldest position a live subscriber has not been sent yet is
// held: its terminal is read only while the journal keeps all of that.
void RuntimeServer::holdUnsentOutput()
{
    std::unordered_map<Uuid, std::uint64_t> oldest;
    for (const auto& [fd, client] : clients_) {
        if (client->disconnected || !client->subscription || !client->subscription->sessionID
            || !client->subscriptionCursor)
            continue;
        const auto [entry, added] = oldest.try_emplace(*client->subscription->sessionID,
                                                       client->subscriptionCursor->offset);
        if (!added)
            entry->second = std::min(entry->second, client->subscriptionCursor->offset);
    }
    for (auto& [id, session] : sessions_) {
        const auto held = oldest.find(id);
        session->holdOutputFrom(held == oldest.end() ? std::nullopt : std::optional<std::uint64_t>(held->second));
    }
}

// Readable terminals in round-robin order, least recently read first, within the pass's
// budget; the ones left over are first in the next pass.
void RuntimeServer::drainTerminals(std::vector<std::pair<Uuid, short>>& ready)
{
    const double now = monotonicSeconds();
    if (lastReadTurn_.size() > 2 * sessions_.size() + 16)
        std::erase_if(lastReadTurn_, [this](const auto& entry) { return !sessions_.contains(entry.first); });
    std::erase_if(lastInput_, [now](const auto& entry) { return now - entry.second > typingSeconds; });
    if (ready.empty())
        return;
    // Sessions being typed into first, then the least recently read.
    const auto order = [this](const Uuid& id) {
        const auto turn = lastReadTurn_.find(id);
        return std::pair(!lastInput_.contains(id), turn == lastReadTurn_.end() ? 0 : turn->second);
    };
    std::sort(ready.begin(), ready.end(),
              [&](const auto& a, const auto& b) { return order(a.first) < order(b.first); });
    // A request or a connection that arrives meanwhile is served at once and ends the drain,
    // so its reply (or the echo of its input) goes out with this pass; the echo of earlier
    // input that arrives meanwhile is pushed at once.
    std::vector<pollfd> callers;
    if (monotonicSeconds() >= listenerRestsUntil_)
        callers.push_back({socket_->fd(), POLLIN, 0});
    for (const auto& [fd, client] : clients_)
        if (!client->disconnected)
            callers.push_back({fd, POLLIN, 0});
    double checkedAt = now;
    std::size_t budget = terminalBytesPerPass;
    for (const auto& [id, revents] : ready) {
        if (budget == 0)
            break;
        const auto found = sessions_.find(id);
        if (found == sessions_.end())
            continue;
        lastReadTurn_[id] = ++readTurn_;
        // One readOutput's worth, a chunk at a time.
        for (std::size_t taken = 0; taken < RuntimeSession::maximumReadBytes && budget > 0;) {
            const std::size_t want = std::min(
                {budget, RuntimeSession::readChunkBytes, RuntimeSession::maximumReadBytes - taken});
            const std::size_t moved = readTerminal(*found->second, revents, want);
            taken += moved;
            budget -= moved;
            if (const double at = monotonicSeconds(); at - checkedAt >= callerCheckSeconds) {
                checkedAt = at;
                if (::poll(callers.data(), callers.size(), 0) > 0) {
                    serveCallers(callers);
                    return;
                }
                pushTypedOutput(typedReadsThisPass_);
            }
            if (moved < want)
                break; // drained, ended or held
        }
    }
}

void RuntimeServer::serveCallers(const std::vector<pollfd>& callers)
{
    for (const auto& entry : callers) {
        if (entry.revents == 0)
            continue;
        if (entry.fd == socket_->fd())
            acceptClients();
        else if (const auto client = clients_.find(entry.fd); client != clients_.end() && !client->second->disconnected)
            serviceClient(*client->second, entry.revents);
    }
}

std::size_t RuntimeServer::readTerminal(RuntimeSession& session, short revents, std::size_t limit)
{
    if (session.fd() < 0 || !(revents & (POLLIN | POLLERR | POLLHUP | POLLNVAL)))
        return 0;
    readThisPass_.push_back(session.fd());
    try {
        return session.readOutput(limit);
    } catch (...) {
        systemLog("Corvane runtime closed session " + session.id().toString()
                  + " because its output could not be journaled: " + failureText(std::current_exception()));
        session.close();
        return 0;
    }
}

void RuntimeServer::writeInput(RuntimeSession& session)
{
    try {
        session.flushInput();
    } catch (...) {
        systemLog("Corvane runtime closed session " + session.id().toString() + " and dropped "
                  + std::to_string(session.pendingInput().size())
                  + " bytes of input it could not write: " + failureText(std::current_exception()));
        session.close();
    }
}

// Fast path: a terminal given input in this pass usually echoes within microseconds. Reading
// it now, when poll finds it ready, puts the echo in this pass's pushes instead of the next
// one's, whatever the other terminals print. A terminal already read in this pass waits for
// the next, as any other.
void RuntimeServer::readEchoes()
{
    std::vector<pollfd> entries;
    std::vector<Uuid> typed;
    for (const auto& id : typedInto_) {
        const auto found = sessions_.find(id);
        if (found == sessions_.end() || std::find(typed.begin(), typed.end(), id) != typed.end())
            continue;
        const int fd = found->second->fd();
        if (fd >= 0 && std::find(readThisPass_.begin(), readThisPass_.end(), fd) == readThisPass_.end()) {
            entries.push_back({fd, POLLIN, 0});
            typed.push_back(id);
        }
    }
    typedInto_.clear();
    if (entries.empty() || ::poll(entries.data(), entries.size(), 0) <= 0)
        return;
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const auto found = sessions_.find(typed[i]);
        if (entries[i].revents != 0 && found != sessions_.end())
            readTerminal(*found->second, entries[i].revents, RuntimeSession::maximumReadBytes);
    }
}

void RuntimeServer::reapRetired()
{
    const double now = monotonicSeconds();
    std::vector<Retired> kept;
    for (const auto& child : retired_) {
        int status = 0;
        if (corvane_pty_poll_exit(child.pid, &status) != 0)
            continue;
        kept.push_back(child);
        if (now > child.deadline)
            ::kill(child.pid, SIGKILL);
    }
    retired_ = std::move(kept);
}

void RuntimeServer::acceptClients()
{
    for (int i = 0; i < acceptsPerPass; ++i) {
        const auto accepted = socket_->acceptClient();
        if (accepted.outOfDescriptors) {
            if (!outOfDescriptors_)
                systemLog("Corvane runtime is out of file descriptors and closes new connections until some are free");
            outOfDescriptors_ = true;
            // Without the reserve the connection still waits: rest rather than spin on it.
            if (!accepted.refused)
                listenerRestsUntil_ = monotonicSeconds() + acceptBackoffSeconds;
            return;
        }
        if (!accepted.fd)
            return;
        outOfDescriptors_ = false;
        if (clients_.size() < clientLimit)
            clients_.emplace(*accepted.fd,
                             std::make_unique<RuntimeClient>(*accepted.fd, nextClientSerial_++, monotonicSeconds()));
        else
            ::close(*accepted.fd);
    }
}

bool RuntimeServer::readyToExit() const
{
    if (!shutdownRequested_ || !sessions_.empty() || !retired_.empty() || !launching_.empty())
        return false;
    if (waits_->pendingCount() != 0 || !waits_->completions().empty())
        return false;
    for (const auto& [fd, client] : clients_)
        if (!client->outgoing.empty())
            return false;
    return true;
}

} // namespace corvane
