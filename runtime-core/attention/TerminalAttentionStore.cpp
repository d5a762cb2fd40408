/*
 * Keeps a list of attention items in step with an event log that it both observes and writes to.
 * Closed and agent-changed events come in through consume, terminal contexts through
 * recordTerminal, read marks through markRead, and lists from another process through
 * adoptAgentItems. An edit to an item calls willChange while the old state still stands, raises
 * the item's version, then hands a copy to emit, which reports the tab's unread state and
 * publishes the event. Resolved items stay in items_ until makeRoom, an adoption or setItems drops
 * them. Two tab sets decide, separately for agent and terminal items, whether another process owns
 * them.
 */
#include "runtime-core/attention/TerminalAttentionStore.h"

#include <algorithm>

namespace corvane {

namespace {

using Kind = TerminalAttentionKind;

bool isWaiting(Kind kind) { return requiresAnswer(kind); }

// A missing reason and any reason other than approval or question both give the general blocked
// kind.
Kind waitingKind(const std::optional<TerminalAgentBlockReason>& reason)
{
    if (reason == TerminalAgentBlockReason::approval)
        return Kind::approval;
    if (reason == TerminalAgentBlockReason::question)
        return Kind::question;
    return Kind::blocked;
}

// The block reason under which an existing waiting item stays.
bool reasonMatches(Kind kind, const std::optional<TerminalAgentBlockReason>& reason)
{
    // A block without a reason matches no item, so updateExisting resolves the waiting item and
    // createIfNeeded raises a new one.
    if (!reason)
        return false;
    switch (kind) {
    case Kind::approval: return *reason == TerminalAgentBlockReason::approval;
    case Kind::question: return *reason == TerminalAgentBlockReason::question;
    case Kind::blocked: return *reason == TerminalAgentBlockReason::other;
    default: return false;
    }
}

} // namespace

TerminalAttentionStore::TerminalAttentionStore(std::shared_ptr<TerminalSessionEventStore> events)
    : events_(std::move(events))
{
    // The observer captures a weak pointer beside `this`: once the destructor has dropped alive_,
    // a late callback finds the lock empty and does not touch the store.
    std::weak_ptr<bool> alive = alive_;
    observation_ = events_->observe([this, alive](const TerminalSessionEvent& event) {
        if (alive.lock())
            consume(event);
    });
}

TerminalAttentionStore::~TerminalAttentionStore()
{
    // Dropped before the observer is removed, so that a callback arriving during the removal
    // already does nothing.
    alive_.reset();
    if (observation_)
        events_->removeObserver(*observation_);
}

void TerminalAttentionStore::willChange()
{
    if (onItemsWillChange)
        onItemsWillChange();
}

void TerminalAttentionStore::setItems(std::vector<TerminalAttentionItem> items)
{
    // Replaces the list without publishing events or reporting unread state; listeners hear only
    // that the items are about to change.
    willChange();
    items_ = std::move(items);
}

std::vector<TerminalAttentionItem> TerminalAttentionStore::activeItems() const
{
    std::vector<TerminalAttentionItem> active;
    for (const auto& item : items_)
        if (item.isActive())
            active.push_back(item);
    // Waiting kinds outrank unread state: a read approval comes before an unread completion. Items
    // equal in all three keys keep their order from items_.
    std::stable_sort(active.begin(), active.end(), [](const auto& a, const auto& b) {
        if (isWaiting(a.kind) != isWaiting(b.kind))
            return isWaiting(a.kind);
        if (a.readAt.has_value() != b.readAt.has_value())
            return !a.readAt.has_value();
        return a.createdSequence < b.createdSequence;
    });
    return active;
}

bool TerminalAttentionStore::hasUnread(const Uuid& tabID) const
{
    // A waiting item that was read is still active but no longer counts as unread.
    return std::any_of(items_.begin(), items_.end(),
                       [&](const auto& item) { return item.tabID == tabID && item.isActive() && !item.readAt; });
}

// Must run after items_ was changed, because hasUnread looks at the current list. The unread
// callback comes before the published event.
void TerminalAttentionStore::emit(TerminalSessionEventKind kind, const TerminalAttentionItem& item)
{
    if (onUnreadChanged)
        onUnreadChanged(item.tabID, hasUnread(item.tabID));
    events_->publish(item.tabID, kind, Date::now(), {.attention = item});
}

// Expects a valid index of an active item. The item is only marked here, not erased, so the
// indexes of the loops that call this stay usable.
void TerminalAttentionStore::resolve(std::size_t index, Date now)
{
    willChange();
    auto& item = items_[index];
    item.resolvedAt = now;
    item.version += 1;
    // Copied because emit runs callbacks and observers; if one of them changes items_, a reference
    // into the vector could dangle.
    const TerminalAttentionItem copy = item;
    emit(TerminalSessionEventKind::attentionResolved, copy);
}

// Frees one place in a full list by dropping the first item, in list order, that is resolved or
// not waiting. If all items are active and waiting, the list stays full, so callers must check the
// size again. The dropped item gets no resolved event; just its tab's unread state is reported.
void TerminalAttentionStore::makeRoom()
{
    if (items_.size() < capacity)
        return;
    const auto it = std::find_if(items_.begin(), items_.end(),
                                 [](const auto& item) { return !item.isActive() || !isWaiting(item.kind); });
    if (it == items_.end())
        return;
    willChange();
    // Taken before the erase, which invalidates the iterator.
    const Uuid tab = it->tabID;
    items_.erase(it);
    if (onUnreadChanged)
        onUnreadChanged(tab, hasUnread(tab));
}

std::optional<TerminalAttentionItem>
TerminalAttentionStore::recordTerminal(const TerminalAttentionTerminalContext& context, const Uuid& tabID, Date now)
{
    using ContextKind = TerminalAttentionTerminalContext::Kind;
    const bool bell = context.kind == ContextKind::bell;
    // A finished command or process exit raises one item per tab and event, even after that item
    // was read. Bells skip this check because repeated ones are added up instead.
    if (!bell && terminalDeduplication_.contains(tabID, context))
        return std::nullopt;
    if (bell) {
        for (auto& item : items_) {
            // Only an active bell item with the same event takes the count: 2 occurrences and then
            // 3 more give 5, and the version goes from 1 to 2. After the bell was read it is
            // resolved, and the next one makes a new item.
            if (item.tabID == tabID && item.isActive() && item.terminal && item.terminal->kind == ContextKind::bell
                && item.terminal->eventID == context.eventID) {
                willChange();
                item.terminal->occurrences += context.occurrences;
                item.version += 1;
                const TerminalAttentionItem copy = item;
                emit(TerminalSessionEventKind::attentionUpdated, copy);
                return copy;
            }
        }
    }
    makeRoom();
    // Still full means that every item is active and waiting, and a terminal item may not push
    // those out. Returning before the context is remembered lets the same context be recorded
    // later, when there is room.
    if (items_.size() >= capacity)
        return std::nullopt;
    if (!bell)
        terminalDeduplication_.insert(tabID, context);
    TerminalAttentionItem item;
    item.id = Uuid::random();
    item.tabID = tabID;
    item.kind = context.attentionKind();
    item.createdAt = now;
    // The number the created event gets when it is the next one published. Callbacks that run
    // before that publish must not publish events of their own, or the two numbers differ.
    item.createdSequence = events_->sequence() + 1;
    item.terminal = context;
    willChange();
    items_.push_back(item);
    emit(TerminalSessionEventKind::attentionCreated, item);
    return item;
}

// Checks in a fixed order: a missing or resolved item is notFound, then a wrong version is
// staleVersion, and an item already read returns without a change. An old version therefore fails
// even if the item was read.
void TerminalAttentionStore::markRead(const Uuid& id, std::int64_t version, Date now)
{
    const auto it = std::find_if(items_.begin(), items_.end(),
                                 [&](const auto& item) { return item.id == id && item.isActive(); });
    if (it == items_.end())
        throw Failure(TerminalAttentionMutationError::notFound);
    if (it->version != version)
        throw Failure(TerminalAttentionMutationError::staleVersion);
    if (it->readAt)
        return;
    // Ownership is looked up for the item's own side, so in one tab the agent items can be local
    // while the terminal items are external.
    const bool external = it->isAgent() ? externalAgentTabs_.contains(it->tabID)
                                        : externalTerminalTabs_.contains(it->tabID);
    if (external) {
        // A missing or empty forwarder, or one that returns false, ends in unavailable. When it
        // accepts, the local item stays as it was, and its read state is left to the list the
        // owner sends.
        const auto forwarder = externalAcknowledgement.find(it->tabID);
        if (forwarder != externalAcknowledgement.end() && forwarder->second && forwarder->second(id, version))
            return;
        throw Failure(TerminalAttentionMutationError::unavailable);
    }
    willChange();
    it->readAt = now;
    it->version += 1;
    // Reading is enough to finish an informational item. A waiting one stays active, since the
    // agent still needs its answer.
    if (!isWaiting(it->kind))
        it->resolvedAt = now;
    const TerminalAttentionItem copy = *it;
    emit(copy.resolvedAt ? TerminalSessionEventKind::attentionResolved : TerminalSessionEventKind::attentionUpdated,
         copy);
}

void TerminalAttentionStore::markViewed(const Uuid& tabID, Date now)
{
    // Walks a sorted copy, so the changes made by markRead do not disturb the loop.
    for (const auto& item : activeItems()) {
        if (item.tabID != tabID)
            continue;
        // Caught per item, so one that can't be marked does not stop the remaining ones.
        try {
            markRead(item.id, item.version, now);
        } catch (const Failure<TerminalAttentionMutationError>&) {
            // Items under another process's authority stay as they are.
        }
    }
}

void TerminalAttentionStore::clear(Date now)
{
    // Events go out inside the loop, and their listeners may change the list. The starting count
    // keeps added items out of the pass, and the size check stops it if the list shrank. The other
    // resolving loops are built the same way.
    const std::size_t count = items_.size();
    for (std::size_t i = 0; i < count && i < items_.size(); ++i)
        if (items_[i].isActive())
            resolve(i, now);
    // Without the earlier snapshots, a result that is reported again counts as new. Remembered
    // terminal contexts and external ownership are kept.
    previous_.clear();
}

// Resolves agent items only; terminal items stay active.
void TerminalAttentionStore::clearAgents(Date now)
{
    const std::size_t count = items_.size();
    for (std::size_t i = 0; i < count && i < items_.size(); ++i)
        if (items_[i].isActive() && items_[i].isAgent())
            resolve(i, now);
    previous_.clear();
}

// The mark lasts until the tab closes.
void TerminalAttentionStore::markAgentAuthorityExternal(const Uuid& tabID) { externalAgentTabs_.insert(tabID); }

void TerminalAttentionStore::markRuntimeAuthorityExternal(const Uuid& tabID)
{
    externalAgentTabs_.insert(tabID);
    externalTerminalTabs_.insert(tabID);
}

void TerminalAttentionStore::markTerminalAuthorityExternal(const Uuid& tabID) { externalTerminalTabs_.insert(tabID); }

// Other kinds are ignored, including the attention events this store publishes on the same log, so
// its own output does not feed back into it. Items are resolved at the time of the event, not the
// time of handling.
void TerminalAttentionStore::consume(const TerminalSessionEvent& event)
{
    if (event.kind == TerminalSessionEventKind::closed)
        closeTab(event.tabID, event.occurredAt);
    else if (event.kind == TerminalSessionEventKind::agentChanged)
        agentChanged(event.tabID, event.agent, event.occurredAt);
}

// Forgets everything held under the tab and resolves its items, external ones included. With the
// remembered contexts gone, the same terminal event can raise an item again.
void TerminalAttentionStore::closeTab(const Uuid& tabID, Date now)
{
    externalAgentTabs_.erase(tabID);
    externalTerminalTabs_.erase(tabID);
    externalCursors_.erase(tabID);
    externalAcknowledgement.erase(tabID);
    const std::size_t count = items_.size();
    for (std::size_t i = 0; i < count && i < items_.size(); ++i)
        if (items_[i].tabID == tabID && items_[i].isActive())
            resolve(i, now);
    previous_.erase(tabID);
    terminalDeduplication_.remove(tabID);
}

// Handles a snapshot in a fixed order: existing items are updated first, so that an approval is
// resolved before the question that replaces it is created, and only then may a new item be
// raised.
void TerminalAttentionStore::agentChanged(const Uuid& tabID, const std::optional<TerminalAgentSnapshot>& snapshot,
                                          Date now)
{
    // The owner's list decides for such a tab. The snapshot is not even stored as the previous
    // one.
    if (externalAgentTabs_.contains(tabID))
        return;
    // No snapshot means that the agent has left the tab.
    if (!snapshot) {
        const std::size_t count = items_.size();
        for (std::size_t i = 0; i < count && i < items_.size(); ++i)
            if (items_[i].tabID == tabID && items_[i].isActive() && items_[i].isAgent())
                resolve(i, now);
        previous_.erase(tabID);
        return;
    }
    // Copied out before the new snapshot overwrites it; the completion rule needs both.
    std::optional<TerminalAgentSnapshot> previous;
    if (const auto it = previous_.find(tabID); it != previous_.end())
        previous = it->second;
    previous_.insert_or_assign(tabID, *snapshot);
    updateExisting(tabID, *snapshot, now);
    if (snapshot->activity == TerminalAgentActivity::blocked) {
        createIfNeeded(tabID, *snapshot, waitingKind(snapshot->blockReason), now);
        return;
    }
    // Completion items come just from results that the integration itself reported for an agent at
    // rest. Blocked snapshots raise items whatever their source.
    if (snapshot->source == TerminalAgentSource::integration && snapshot->reason == TerminalAgentReason::reported
        && (snapshot->activity == TerminalAgentActivity::idle || snapshot->activity == TerminalAgentActivity::exited))
        applyCompletionRule(tabID, previous, *snapshot, now);
}

void TerminalAttentionStore::updateExisting(const Uuid& tabID, const TerminalAgentSnapshot& state, Date now)
{
    const std::size_t count = items_.size();
    for (std::size_t i = 0; i < count && i < items_.size(); ++i) {
        const auto& item = items_[i];
        if (item.tabID != tabID || !item.isActive() || !item.isAgent())
            continue;
        // Another instance, run or context means that the item belongs to work the agent is no
        // longer on, whatever its activity.
        if (item.instanceID != state.instanceID || item.runID != state.runID || item.context != state.context) {
            resolve(i, now);
            continue;
        }
        // Completed and failed items outlast idle, exited and blocked states, and end once the
        // agent works again.
        if (!isWaiting(item.kind)) {
            if (state.activity == TerminalAgentActivity::working)
                resolve(i, now);
            continue;
        }
        const bool unknown = state.activity == TerminalAgentActivity::unknown;
        // Unknown activity does not prove that the question was answered, so the item is kept and
        // marked stale.
        const bool stays = unknown
                           || (state.activity == TerminalAgentActivity::blocked
                               && reasonMatches(item.kind, state.blockReason));
        if (!stays) {
            resolve(i, now);
            continue;
        }
        // Publishes only when the flag flips: blocked, unknown, unknown, blocked takes the version
        // from 1 to 2 and then to 3.
        if (item.isStale != unknown) {
            willChange();
            items_[i].isStale = unknown;
            items_[i].version += 1;
            const TerminalAttentionItem copy = items_[i];
            emit(TerminalSessionEventKind::attentionUpdated, copy);
        }
    }
}

void TerminalAttentionStore::createIfNeeded(const Uuid& tabID, const TerminalAgentSnapshot& state,
                                            TerminalAttentionKind kind, Date now)
{
    // The context need not be compared here, since updateExisting has already resolved the tab's
    // agent items with a different one.
    const bool exists = std::any_of(items_.begin(), items_.end(), [&](const auto& item) {
        return item.tabID == tabID && item.isActive() && item.instanceID == state.instanceID
               && item.runID == state.runID && item.kind == kind;
    });
    if (exists)
        return;
    makeRoom();
    // Waiting items may exceed the capacity, since an agent depends on them: a list of 256 active
    // approvals grows to 257, while a completion is refused.
    if (items_.size() >= capacity && !isWaiting(kind))
        return;
    TerminalAttentionItem item;
    item.id = Uuid::random();
    item.tabID = tabID;
    item.instanceID = state.instanceID;
    item.runID = state.runID;
    item.kind = kind;
    item.createdAt = now;
    item.createdSequence = events_->sequence() + 1;
    item.source = state.source;
    item.confidence = state.confidence;
    item.context = state.context;
    willChange();
    items_.push_back(item);
    emit(TerminalSessionEventKind::attentionCreated, item);
}

void TerminalAttentionStore::applyCompletionRule(const Uuid& tabID,
                                                 const std::optional<TerminalAgentSnapshot>& previous,
                                                 const TerminalAgentSnapshot& state, Date now)
{
    const auto& result = state.lastResult;
    if (!result)
        return;
    // The run is not compared, so a new run that repeats the last result raises nothing. A
    // snapshot without a result in between makes the next one count as new.
    if (previous && previous->lastResult && *previous->lastResult == *result && previous->instanceID == state.instanceID
        && previous->context == state.context)
        return; // this result was already seen
    if (*result == TerminalAgentResult::completed)
        createIfNeeded(tabID, state, Kind::completed, now);
    else if (*result == TerminalAgentResult::failed)
        createIfNeeded(tabID, state, Kind::failed, now);
}

void TerminalAttentionStore::adoptAgentItems(const std::vector<TerminalAttentionItem>& list, const Uuid& tabID,
                                             const std::optional<TerminalEventCursor>& cursor)
{
    // Sequences are compared within one epoch only. With 10 stored, a list at 9 is ignored and one
    // at 10 is taken; a list from another epoch or without a cursor is taken whatever was stored.
    if (cursor) {
        const auto known = externalCursors_.find(tabID);
        if (known != externalCursors_.end() && known->second.appEpoch == cursor->appEpoch
            && cursor->sequence < known->second.sequence)
            return;
        externalCursors_.insert_or_assign(tabID, *cursor);
    }
    const bool terminalToo = externalTerminalTabs_.contains(tabID);
    // A tab whose terminal side alone is external keeps the agent items it raises itself.
    if (!terminalToo)
        externalAgentTabs_.insert(tabID);
    const bool agentsToo = externalAgentTabs_.contains(tabID);
    // Used on both lists, so the sender can neither replace nor add items of another tab or of a
    // side it does not own.
    const auto belongs = [&](const TerminalAttentionItem& item) {
        return item.tabID == tabID && (item.isAgent() ? agentsToo : terminalToo);
    };

    std::vector<TerminalAttentionItem> old, fresh;
    for (const auto& item : items_)
        if (belongs(item))
            old.push_back(item);
    // An item sent as resolved is left out and so counts as gone, like one missing from the list.
    for (const auto& item : list)
        if (belongs(item) && item.isActive())
            fresh.push_back(item);
    if (old == fresh)
        return;

    // The whole replacement is done before the first event, so the unread state that emit reports
    // already reflects the new list.
    willChange();
    std::erase_if(items_, belongs);
    items_.insert(items_.end(), fresh.begin(), fresh.end());

    const auto findByID = [](const std::vector<TerminalAttentionItem>& in, const Uuid& id) {
        return std::find_if(in.begin(), in.end(), [&](const auto& item) { return item.id == id; });
    };
    for (const auto& item : old) {
        if (findByID(fresh, item.id) != fresh.end())
            continue;
        // The item has left items_, so the resolution is made on a copy. The sender gave no final
        // version; the last known one is raised by one.
        TerminalAttentionItem copy = item;
        copy.resolvedAt = Date::now();
        copy.version += 1;
        emit(TerminalSessionEventKind::attentionResolved, copy);
    }
    // An item is matched by its id; one with equal content publishes nothing.
    for (const auto& item : fresh) {
        const auto before = findByID(old, item.id);
        if (before == old.end())
            emit(TerminalSessionEventKind::attentionCreated, item);
        else if (!(*before == item))
            emit(TerminalSessionEventKind::attentionUpdated, item);
    }
}

} // namespace corvane
