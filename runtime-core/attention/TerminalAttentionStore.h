#pragma once

#include "runtime-core/attention/TerminalAttentionDeduplication.h"
#include "runtime-core/attention/TerminalAttentionItem.h"
#include "runtime-core/attention/TerminalAttentionMutationError.h"
#include "runtime-core/codec/Failure.h"
#include "runtime-core/events/TerminalSessionEventStore.h"

#include <functional>
#include <memory>
#include <optional>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace corvane {

// The attention items of one process: raised from terminal contexts and agent snapshots,
// de-duplicated, bounded, ordered for display, marked read and resolved. Every change is
// published on the event log it observes. One thread only.
class TerminalAttentionStore {
public:
    using AcknowledgementForwarder = std::function<bool(const Uuid& itemID, std::int64_t version)>;

    static constexpr std::size_t capacity = 256;

    explicit TerminalAttentionStore(std::shared_ptr<TerminalSessionEventStore> events);
    ~TerminalAttentionStore();
    TerminalAttentionStore(const TerminalAttentionStore&) = delete;
    TerminalAttentionStore& operator=(const TerminalAttentionStore&) = delete;

    [[nodiscard]] const std::vector<TerminalAttentionItem>& items() const { return items_; }
    void setItems(std::vector<TerminalAttentionItem> items);
    // Active items: waiting kinds first, then unread, then oldest.
    [[nodiscard]] std::vector<TerminalAttentionItem> activeItems() const;
    [[nodiscard]] bool hasUnread(const Uuid& tabID) const;

    // Told a tab's unread state after every published attention event and every eviction.
    std::function<void(const Uuid& tabID, bool hasUnread)> onUnreadChanged;
    // Told before each change of `items` (for views that redraw).
    std::function<void()> onItemsWillChange;
    // Per tab, who takes read marks for items whose attention another process owns.
    std::unordered_map<Uuid, AcknowledgementForwarder> externalAcknowledgement;

    std::optional<TerminalAttentionItem> recordTerminal(const TerminalAttentionTerminalContext& context,
                                                        const Uuid& tabID, Date now = Date::now());
    // Throws Failure<TerminalAttentionMutationError>; a failure changes nothing.
    void markRead(const Uuid& id, std::int64_t version, Date now = Date::now());
    void markViewed(const Uuid& tabID, Date now = Date::now());
    void clear(Date now = Date::now());
    void clearAgents(Date now = Date::now());

    void markAgentAuthorityExternal(const Uuid& tabID);
    void markRuntimeAuthorityExternal(const Uuid& tabID);
    // The daemon raises the tab's terminal items while the application still watches its agent
    // itself; the agent side follows with markAgentAuthorityExternal once the daemon owns it.
    void markTerminalAuthorityExternal(const Uuid& tabID);
    // Replaces a tab's items under the other process's authority by the list it sent, unless an
    // earlier list with a newer cursor was adopted already.
    void adoptAgentItems(const std::vector<TerminalAttentionItem>& items, const Uuid& tabID,
                         const std::optional<TerminalEventCursor>& cursor);

private:
    void consume(const TerminalSessionEvent& event);
    void closeTab(const Uuid& tabID, Date now);
    void agentChanged(const Uuid& tabID, const std::optional<TerminalAgentSnapshot>& snapshot, Date now);
    void updateExisting(const Uuid& tabID, const TerminalAgentSnapshot& state, Date now);
    void createIfNeeded(const Uuid& tabID, const TerminalAgentSnapshot& state, TerminalAttentionKind kind, Date now);
    void applyCompletionRule(const Uuid& tabID, const std::optional<TerminalAgentSnapshot>& previous,
                             const TerminalAgentSnapshot& state, Date now);
    void resolve(std::size_t index, Date now);
    void emit(TerminalSessionEventKind kind, const TerminalAttentionItem& item);
    void makeRoom();
    void willChange();

    std::vector<TerminalAttentionItem> items_;
    std::shared_ptr<TerminalSessionEventStore> events_;
    std::optional<Uuid> observation_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
    std::unordered_map<Uuid, TerminalAgentSnapshot> previous_;
    TerminalAttentionDeduplication terminalDeduplication_;
    std::unordered_set<Uuid> externalAgentTabs_;
    std::unordered_set<Uuid> externalTerminalTabs_;
    std::unordered_map<Uuid, TerminalEventCursor> externalCursors_;
};

} // namespace corvane
