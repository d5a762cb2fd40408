/*
 * Holds waits on terminal activity until each ends with one outcome. Beginning a wait checks it at
 * once and either queues a result or stores it as pending; later events from the store check the
 * pending ones again. Cancelling, expiring and shutting down also move waits from pending_ to
 * completions_, where results stay until drained. Deadlines of idle waits pass unnoticed until
 * expire is called. The methods take no lock, so calls and event notifications must not overlap.
 */
#include "runtime-core/waits/TerminalWaitCoordinator.h"

#include "common/Crypto.h"

#include <algorithm>
#include <cmath>
#include <unordered_map>

namespace corvane {

namespace {

using Outcome = TerminalWaitOutcome;
using Condition = TerminalWaitCondition;

Outcome outcomeOf(TerminalEventReadError error)
{
    switch (error) {
    case TerminalEventReadError::appRestarted: return Outcome::appRestarted;
    case TerminalEventReadError::futureCursor: return Outcome::futureCursor;
    case TerminalEventReadError::cursorExpired: return Outcome::cursorExpired;
    }
    // Reached only by a value outside the listed cases. With no default label, the compiler can
    // still warn when an enumerator is added.
    return Outcome::cursorExpired;
}

bool isUuidText(const std::string& text) { return Uuid::parse(text).has_value(); }

} // namespace

// Lives for one begin or one observed event. Each answer is fetched at most once per pass, so many
// waits cost one snapshot per tab and see the same state. Keeping it longer would serve stale
// snapshots.
struct TerminalWaitCoordinator::PassCache {
    // An empty optional is stored too, so a tab that has no snapshot isn't asked for again.
    std::unordered_map<Uuid, std::optional<TerminalWaitTargetSnapshot>> targets;
    // Within one event's pass every wait that names a tab names the event's tab.
    const Uuid* lastTab = nullptr;
    // Points into targets, as lastTab does. An unordered_map keeps its elements in place when it
    // grows, so both pointers survive later insertions.
    const std::optional<TerminalWaitTargetSnapshot>* lastTarget = nullptr;
    std::optional<std::vector<TerminalAttentionItem>> attention;
    // Empty means not asked yet, which differs from an answer of false.
    std::optional<bool> monitoring;
};

TerminalWaitCoordinator::TerminalWaitCoordinator(std::shared_ptr<TerminalSessionEventStore> events,
                                                 TargetSnapshot target, AttentionItems attention,
                                                 MonitoringEnabled monitoringEnabled, Clock clock)
    : events_(std::move(events)), targetSnapshot_(std::move(target)), attentionItems_(std::move(attention)),
      monitoringEnabled_(std::move(monitoringEnabled)), clock_(std::move(clock))
{
    // The callback holds a weak pointer and tests it before touching this, so a notification
    // delivered after the destructor has begun does nothing.
    std::weak_ptr<bool> alive = alive_;
    observation_ = events_->observe([this, alive](const TerminalSessionEvent& event) {
        if (alive.lock())
            observe(event);
    });
}

TerminalWaitCoordinator::~TerminalWaitCoordinator()
{
    // The flag goes first, so the callback is already inert while the observer is being removed.
    alive_.reset();
    if (observation_)
        events_->removeObserver(*observation_);
}

// Throws before begin changes anything. It also guarantees the optional fields that evaluate later
// dereferences without testing, so a new condition must have its fields checked here.
void TerminalWaitCoordinator::validate(const std::string& id, const std::string& owner,
                                       const TerminalWaitSpec& spec) const
{
    const auto refuse = [] { throw Failure(TerminalWaitError::invalidSpec); };
    if (!isUuidText(id) || !isUuidText(owner))
        refuse();
    const double t = spec.timeoutSeconds;
    // NaN compares false with both bounds and would slip through without the isfinite test. Zero
    // is allowed and means checking once without waiting.
    if (!std::isfinite(t) || t < 0 || t > maximumTimeout)
        refuse();
    // A wait for events may cover all tabs; the other conditions read one tab's state.
    if (spec.condition != Condition::events && !spec.tabID)
        refuse();
    switch (spec.condition) {
    case Condition::commandFinished:
        if (!spec.commandID)
            refuse();
        break;
    case Condition::agentState:
        if (!spec.instanceID || !spec.runID || !spec.activity)
            refuse();
        break;
    case Condition::outputChanged:
        if (!spec.revision || *spec.revision < 0)
            refuse();
        break;
    case Condition::attention:
    case Condition::events: break;
    }
}

void TerminalWaitCoordinator::begin(const std::string& id, const std::string& owner, const TerminalWaitSpec& spec)
{
    begin(id, owner, spec, clock_());
}

void TerminalWaitCoordinator::begin(const std::string& id, const std::string& owner, const TerminalWaitSpec& spec,
                                    double now)
{
    validate(id, owner, spec);
    // An id stays taken until its result is drained, so a queued result can't be confused with
    // that of a newer wait.
    const bool undelivered = std::any_of(completions_.begin(), completions_.end(),
                                         [&](const TerminalWaitResult& r) { return r.waitID == id; });
    if (pending_.contains(id) || undelivered)
        throw Failure(TerminalWaitError::duplicateID);
    // Undrained results count as well. Ending a wait moves it from one list to the other and
    // leaves the sum unchanged, so completions_ stays within the limit too.
    if (completions_.size() + pending_.size() >= maximumWaiters)
        throw Failure(TerminalWaitError::capacityExceeded);
    const auto ownerWaits = std::count_if(pending_.begin(), pending_.end(),
                                          [&](const auto& entry) { return entry.second.owner == owner; });
    if (static_cast<std::size_t>(ownerWaits) >= maximumPerOwner)
        throw Failure(TerminalWaitError::capacityExceeded);

    Pending wait{id, owner, spec, now + spec.timeoutSeconds};
    // A cancel can arrive before the begin it is meant for. It takes effect only if the owner
    // matches, and using it removes the entry. A closed owner stays closed until expire forgets
    // it, so further begins by that owner also end as cancelled.
    const auto early = earlyCancellations_.find(id);
    const bool cancelledEarly = early != earlyCancellations_.end() && constantTimeEquals(early->second.first, owner);
    if (cancelledEarly || closedOwners_.contains(owner)) {
        if (early != earlyCancellations_.end())
            earlyCancellations_.erase(early);
        completions_.push_back(result(id, Outcome::cancelled));
        return;
    }
    PassCache cache;
    // Checked before it is stored, because a condition that already holds might bring no further
    // event to trigger it.
    if (auto immediate = evaluate(wait, cache)) {
        completions_.push_back(std::move(*immediate));
        return;
    }
    if (spec.timeoutSeconds == 0) {
        completions_.push_back(result(id, Outcome::timeout));
        return;
    }
    pending_.emplace(id, std::move(wait));
}

// Returns true only when a pending wait was ended. A wrong owner gets the same false as an unknown
// id, and the wait stays pending.
bool TerminalWaitCoordinator::cancel(const std::string& id, const std::string& owner)
{
    if (!isUuidText(id) || !isUuidText(owner))
        return false;
    if (const auto it = pending_.find(id); it != pending_.end()) {
        if (!constantTimeEquals(it->second.owner, owner))
            return false;
        pending_.erase(it);
        completions_.push_back(result(id, Outcome::cancelled));
        return true;
    }
    // The id may belong to a begin still on its way, so the cancel is remembered with its time.
    // Once the table is full it is not recorded, until expire makes room.
    if (earlyCancellations_.size() < maximumRemembered)
        earlyCancellations_.insert_or_assign(id, std::pair{owner, clock_()});
    return false;
}

void TerminalWaitCoordinator::cancelAll(const std::string& owner)
{
    // Remembered for begins that arrive late. Waits already pending are ended below even if there
    // is no room to remember the owner.
    if (isUuidText(owner) && closedOwners_.size() < maximumRemembered)
        closedOwners_.insert_or_assign(owner, clock_());
    endAll([&](const Pending& wait) { return wait.owner == owner; }, Outcome::cancelled);
}

void TerminalWaitCoordinator::disableAgentWaits()
{
    // These are the two conditions that evaluate ties to monitoring; ending them here spares them
    // waiting for another event.
    endAll(
        [](const Pending& wait) {
            return wait.spec.condition == Condition::agentState || wait.spec.condition == Condition::attention;
        },
        Outcome::disabled);
}

void TerminalWaitCoordinator::shutdown()
{
    endAll([](const Pending&) { return true; }, Outcome::appExited);
}

// The time must come from the same scale as clock_, which set the deadlines. A deadline is reached
// at equality: a wait begun at 100 with a timeout of 5 ends at 105. Remembered entries go only
// once they are older than rememberSeconds.
void TerminalWaitCoordinator::expire(double now)
{
    std::erase_if(earlyCancellations_, [&](const auto& entry) { return now - entry.second.second > rememberSeconds; });
    std::erase_if(closedOwners_, [&](const auto& entry) { return now - entry.second > rememberSeconds; });
    endAll([&](const Pending& wait) { return now >= wait.deadline; }, Outcome::timeout);
}

// Hands each result out once and leaves an empty list, which also frees the ids for use again.
std::vector<TerminalWaitResult> TerminalWaitCoordinator::drainCompletions() { return std::exchange(completions_, {}); }

void TerminalWaitCoordinator::endAll(const std::function<bool(const Pending&)>& which, TerminalWaitOutcome outcome)
{
    for (auto it = pending_.begin(); it != pending_.end();) {
        if (which(it->second)) {
            // The result is built before the erase, since the id it copies is the key being
            // removed.
            completions_.push_back(result(it->first, outcome));
            it = pending_.erase(it);
        } else {
            ++it;
        }
    }
}

// Stamps the store's current cursor; matches on attention or events replace it with the cursor of
// what they found.
TerminalWaitResult TerminalWaitCoordinator::result(const std::string& id, TerminalWaitOutcome outcome) const
{
    return TerminalWaitResult(id, outcome, events_->cursor());
}

void TerminalWaitCoordinator::observe(const TerminalSessionEvent& event)
{
    if (pending_.empty())
        return;
    // Read once, so that the waits in this pass are judged against the same time.
    const double now = clock_();
    PassCache cache;
    // Iterators are collected before anything is erased, which relies on an erase leaving the
    // other iterators valid. The snapshot callbacks run during this walk and must not end waits
    // themselves, or a collected iterator would dangle.
    walk_.clear();
    for (auto it = pending_.begin(); it != pending_.end(); ++it)
        walk_.push_back(it);
    for (const auto it : walk_) {
        Pending& wait = it->second;
        if (wait.spec.tabID && *wait.spec.tabID != event.tabID)
            continue;
        // The deadline comes first, so an event arriving too late can't match. Closing comes
        // before evaluate, so a wait naming that tab ends as targetClosed even if it waits for
        // events. A wait without a tab goes on to evaluate and may match the closing event.
        if (now >= wait.deadline) {
            completions_.push_back(result(wait.id, Outcome::timeout));
            pending_.erase(it);
        } else if (event.kind == TerminalSessionEventKind::closed && wait.spec.tabID) {
            completions_.push_back(result(wait.id, Outcome::targetClosed));
            pending_.erase(it);
        } else if (auto ended = evaluate(wait, cache)) {
            completions_.push_back(std::move(*ended));
            pending_.erase(it);
        }
    }
    walk_.clear();
}

// Returns nothing while the wait should go on. The cursor is checked first, epoch before sequence,
// because sequence numbers from different epochs can't be compared.
std::optional<TerminalWaitResult> TerminalWaitCoordinator::evaluate(Pending& wait, PassCache& cache)
{
    const TerminalWaitSpec& spec = wait.spec;
    const auto& store = *events_;
    if (spec.after.appEpoch != store.appEpoch())
        return result(wait.id, Outcome::appRestarted);
    if (store.sequence() < spec.after.sequence)
        return result(wait.id, Outcome::futureCursor);
    if (spec.condition == Condition::agentState || spec.condition == Condition::attention) {
        if (!cache.monitoring)
            cache.monitoring = monitoringEnabled_();
        if (!*cache.monitoring)
            return result(wait.id, Outcome::disabled);
    }
    const TerminalWaitTargetSnapshot* target = nullptr;
    if (spec.tabID) {
        if (!cache.lastTab || *cache.lastTab != *spec.tabID) {
            auto found = cache.targets.find(*spec.tabID);
            if (found == cache.targets.end())
                found = cache.targets.emplace(*spec.tabID, targetSnapshot_(*spec.tabID)).first;
            cache.lastTab = &found->first;
            cache.lastTarget = &found->second;
        }
        if (!*cache.lastTarget)
            return result(wait.id, Outcome::targetClosed);
        // Stays null only for waits without a tab, which validate allows only for events, and that
        // case never reads it.
        target = &**cache.lastTarget;
    }

    switch (spec.condition) {
    case Condition::commandFinished: {
        const auto command = target->commands.find(*spec.commandID);
        if (command == target->commands.end())
            return result(wait.id, Outcome::targetReplaced);
        if (!command->second.finished)
            return std::nullopt;
        auto matched = result(wait.id, Outcome::matched);
        matched.commandID = spec.commandID;
        matched.commandState = command->second.state;
        return matched;
    }
    case Condition::agentState: {
        const auto& agent = target->agent;
        // Both ids must match, so a new run in the same instance counts as a replaced target and
        // doesn't satisfy the wait.
        if (!agent || agent->instanceID != *spec.instanceID || agent->runID != *spec.runID)
            return result(wait.id, Outcome::targetReplaced);
        if (agent->activity != *spec.activity)
            return std::nullopt;
        auto matched = result(wait.id, Outcome::matched);
        matched.agent = agent;
        return matched;
    }
    case Condition::outputChanged: {
        // Needs a strictly newer revision: a wait given revision 7 matches from 8 on.
        if (target->outputRevision <= *spec.revision)
            return std::nullopt;
        auto matched = result(wait.id, Outcome::matched);
        matched.revision = target->outputRevision;
        return matched;
    }
    case Condition::attention: {
        if (const auto failure = store.readFailure(spec.after))
            return result(wait.id, outcomeOf(*failure));
        if (!cache.attention)
            cache.attention = attentionItems_();
        for (const auto& item : *cache.attention) {
            if (item.createdSequence > spec.after.sequence && (!spec.tabID || item.tabID == *spec.tabID)) {
                auto matched = result(wait.id, Outcome::matched);
                // Reports the item's own position, so a wait begun from this cursor doesn't match
                // the same item again.
                matched.cursor = {store.appEpoch(), item.createdSequence};
                matched.attention = item;
                return matched;
            }
        }
        return std::nullopt;
    }
    case Condition::events: {
        if (const auto failure = store.readFailure(spec.after))
            return result(wait.id, outcomeOf(*failure));
        // The first event after the cursor, within one read's worth; events this wait has
        // already looked at never match later, so each pass only scans what is new.
        const std::uint64_t window = static_cast<std::uint64_t>(std::min(store.capacity(), eventReadLimit));
        // The test avoids overflow when adding the window. With a cursor at 100 and a window of
        // 50, a store at 120 is scanned through 120 and a store at 300 through 150.
        const std::uint64_t last = spec.after.sequence > UINT64_MAX - window
                                       ? store.sequence()
                                       : std::min(store.sequence(), spec.after.sequence + window);
        // Starts after the cursor or after what was scanned before, whichever is later. If the
        // pass above ended at 120, the next one begins at 121.
        for (std::uint64_t s = std::max(spec.after.sequence, wait.scannedThrough) + 1; s <= last; ++s) {
            const TerminalSessionEvent* event = store.event(s);
            if (event && (!spec.tabID || event->tabID == *spec.tabID)) {
                auto matched = result(wait.id, Outcome::matched);
                matched.cursor = event->cursor;
                matched.event = *event;
                matched.attention = event->attention;
                return matched;
            }
        }
        // Recorded only when nothing matched, and never moved backwards; begin stores the wait
        // with this progress kept.
        wait.scannedThrough = std::max(wait.scannedThrough, last);
        return std::nullopt;
    }
    }
    return std::nullopt;
}

} // namespace corvane
