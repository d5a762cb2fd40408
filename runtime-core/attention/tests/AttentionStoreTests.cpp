/*
 * Drives the attention store through its public calls and through events published on a real event
 * log, then checks the list, the events that come back and the reported unread states. The fixture
 * records each attention event with its sequence number, so a case can tell both what changed and
 * that nothing was published. Agent behaviour is exercised by publishing snapshots, as the store
 * takes them from the log. The cases run from terminal items over capacity, read marks and order
 * to agent rules and items owned by another process.
 */
#include "runtime-core/attention/TerminalAttentionStore.h"

#include <gtest/gtest.h>

using namespace corvane;

namespace {

using CKind = TerminalAttentionTerminalContext::Kind;
using AKind = TerminalAttentionKind;
using EKind = TerminalSessionEventKind;
using MErr = TerminalAttentionMutationError;

// One attention event as it appeared on the log, with a copy of the item at that moment.
struct Published {
    EKind kind;
    TerminalAttentionItem item;
    std::uint64_t sequence;
};

class AttentionStoreTest : public ::testing::Test {
protected:
    // Declared before the store, which takes it in its initializer; members are built in this
    // order.
    std::shared_ptr<TerminalSessionEventStore> log = std::make_shared<TerminalSessionEventStore>();
    TerminalAttentionStore store{log};
    std::vector<Published> published;
    std::vector<std::pair<Uuid, bool>> unread;
    Uuid tab = Uuid::random();
    Uuid otherTab = Uuid::random();
    // A fixed time, so that cases can compare dates exactly.
    Date t0 = Date::fromReferenceSeconds(1000);

    void SetUp() override
    {
        (void)log->observe([this](const TerminalSessionEvent& e) {
            // Skips the events the cases publish themselves, such as agent changes and closings,
            // which have no attention item.
            if (e.attention)
                published.push_back({e.kind, *e.attention, e.cursor.sequence});
        });
        store.onUnreadChanged = [this](const Uuid& t, bool u) { unread.emplace_back(t, u); };
    }

    TerminalAttentionTerminalContext bell(Uuid event, std::int64_t count = 1)
    {
        TerminalAttentionTerminalContext c(CKind::bell, event, std::nullopt, std::nullopt, false);
        c.occurrences = count;
        return c;
    }
    // The command id serves as the event id as well, so the same command gives the same
    // deduplication key, whether it failed or not.
    static TerminalAttentionTerminalContext finished(Uuid command, bool failed = false)
    {
        return {CKind::commandFinished, command, command, failed ? 1 : 0, failed};
    }

    // Returns the error of a read mark that is expected to fail.
    MErr failureOf(const Uuid& id, std::int64_t version)
    {
        try {
            store.markRead(id, version, t0);
        } catch (const Failure<MErr>& f) {
            return f.error;
        }
        // A mark that succeeds is reported as a failure of the case; the value returned after it
        // merely completes the function.
        ADD_FAILURE() << "markRead succeeded";
        return MErr::notFound;
    }

    // Agent snapshots.
    Uuid instance = Uuid::random();
    // Shared by the snapshots of a case. Giving instance or run a new value makes later snapshots
    // describe another agent or run.
    Uuid run = Uuid::random();
    // Source and reason are set to what the completion rule demands, so a case that wants no
    // completion item must change them or the result.
    TerminalAgentSnapshot agent(TerminalAgentActivity activity,
                                std::optional<TerminalAgentBlockReason> reason = std::nullopt,
                                std::optional<TerminalAgentResult> result = std::nullopt)
    {
        TerminalAgentSnapshot s;
        s.instanceID = instance;
        s.runID = run;
        s.activity = activity;
        s.blockReason = reason;
        s.lastResult = result;
        s.source = TerminalAgentSource::integration;
        s.reason = TerminalAgentReason::reported;
        s.updatedAt = t0;
        return s;
    }
    // Goes through the log rather than calling the store, so the store's own observer handles it.
    // A nil tab id stands for the default tab.
    void changed(std::optional<TerminalAgentSnapshot> s, Uuid onTab = {})
    {
        log->publish(onTab.isNil() ? tab : onTab, EKind::agentChanged, t0, {.agent = std::move(s)});
    }
    // The kinds in display order, not in the order of creation.
    std::vector<AKind> activeKinds() const
    {
        std::vector<AKind> kinds;
        for (const auto& item : store.activeItems())
            kinds.push_back(item.kind);
        return kinds;
    }
    std::size_t count(EKind kind) const
    {
        return static_cast<std::size_t>(
            std::count_if(published.begin(), published.end(), [&](const auto& p) { return p.kind == kind; }));
    }
    // Builds active approvals, which can't be evicted, on the other tab. They enter through
    // setItems, so no events are recorded for them.
    void fillWithWaitingItems(std::size_t n)
    {
        std::vector<TerminalAttentionItem> items(n);
        for (auto& item : items) {
            item.id = Uuid::random();
            item.tabID = otherTab;
            item.instanceID = Uuid::random();
            item.kind = AKind::approval;
        }
        store.setItems(items);
    }
};

} // namespace

TEST_F(AttentionStoreTest, bellsWithTheSameEventAddUpInOneItem)
{
    const Uuid run1 = Uuid::random();
    const auto first = store.recordTerminal(bell(run1, 2), tab, t0);
    ASSERT_TRUE(first);
    EXPECT_EQ(first->createdSequence, published.back().sequence) << "createdSequence is its own event's number";
    // The counts 2 and 3 add up to 5 and the version rises to 2, while the id and creation time
    // stay those of the first bell.
    const auto second = store.recordTerminal(bell(run1, 3), tab, t0.addingSeconds(5));
    EXPECT_EQ(second->id, first->id);
    EXPECT_EQ(second->terminal->occurrences, 5);
    EXPECT_EQ(second->version, 2);
    EXPECT_EQ(second->createdAt, t0);
    EXPECT_EQ(published.back().kind, EKind::attentionUpdated);
    // Another event id, or the same one in another tab, must not be merged.
    EXPECT_NE(store.recordTerminal(bell(Uuid::random()), tab, t0)->id, first->id);
    EXPECT_NE(store.recordTerminal(bell(run1), otherTab, t0)->id, first->id);

    // Version 2 is needed because the merge raised it; 1 would be stale.
    store.markRead(first->id, 2, t0);
    EXPECT_EQ(published.back().kind, EKind::attentionResolved);
    EXPECT_NE(store.recordTerminal(bell(run1), tab, t0)->id, first->id) << "a read bell is resolved";
}

TEST_F(AttentionStoreTest, terminalEventsRaiseOneItemUntilTheirTabCloses)
{
    const Uuid command = Uuid::random();
    const auto item = store.recordTerminal(finished(command, true), tab, t0);
    ASSERT_TRUE(item);
    EXPECT_EQ(item->kind, AKind::commandFailed);
    // Reading resolves the item, but the command stays remembered, so it can't raise a second one
    // in this tab.
    store.markRead(item->id, 1, t0);
    EXPECT_FALSE(store.recordTerminal(finished(command), tab, t0)) << "still remembered after it was read";
    // The memory is kept per tab, so another tab may raise the same command.
    EXPECT_TRUE(store.recordTerminal(finished(command), otherTab, t0));

    const auto exitItem = store.recordTerminal({CKind::processExited, Uuid::random(), {}, 0, false}, tab, t0);
    const auto otherBell = store.recordTerminal(bell(Uuid::random()), otherTab, t0);
    published.clear();
    const Date closedAt = t0.addingSeconds(60);
    log->publish(tab, EKind::closed, closedAt);
    // The tab had two items, but the command's was resolved when it was read, so closing resolves
    // just the process exit.
    ASSERT_EQ(count(EKind::attentionResolved), 1u);
    EXPECT_EQ(published[0].item.id, exitItem->id);
    // The closing event's own time is used.
    EXPECT_EQ(published[0].item.resolvedAt, closedAt);
    EXPECT_TRUE(store.items().back().isActive()) << "other tabs keep their items";
    EXPECT_EQ(store.items().back().id, otherBell->id);
    // The same command that was refused before is accepted again.
    EXPECT_TRUE(store.recordTerminal(finished(command), tab, t0)) << "closing forgets the tab's keys";
}

TEST_F(AttentionStoreTest, fullListEvictsTheOldestEvictableItemSilently)
{
    std::vector<TerminalAttentionItem> items(256);
    // Fills the list to its capacity: an unread bell, a bell that is resolved further on, and 254
    // approvals that can't be evicted.
    for (std::size_t i = 0; i < items.size(); ++i) {
        items[i].id = Uuid::random();
        items[i].tabID = otherTab;
        items[i].kind = i < 2 ? AKind::bell : AKind::approval;
        items[i].createdSequence = i;
    }
    items[1].resolvedAt = t0;
    store.setItems(items);
    unread.clear();
    // The unread bell at the front goes before the resolved item behind it.
    ASSERT_TRUE(store.recordTerminal(bell(Uuid::random()), tab, t0));
    EXPECT_EQ(store.items().size(), 256u);
    EXPECT_EQ(store.items().front().id, items[1].id);
    // One report comes from the eviction and one from the new item.
    ASSERT_GE(unread.size(), 2u);
    // The evicted item's tab is reported first and is still unread because of its approvals.
    EXPECT_EQ(unread.front(), (std::pair{otherTab, true}));
    // An eviction changes the list without a resolved event.
    EXPECT_EQ(count(EKind::attentionResolved), 0u);
    EXPECT_EQ(count(EKind::attentionCreated), 1u);
}

TEST_F(AttentionStoreTest, listFullOfWaitingItemsTakesOnlyWaitingAgentItems)
{
    fillWithWaitingItems(256);
    const auto command = Uuid::random();
    // Nothing can be evicted, so the terminal item is refused.
    EXPECT_FALSE(store.recordTerminal(finished(command), tab, t0));
    // An approval is taken even so, one above the capacity of 256.
    changed(agent(TerminalAgentActivity::blocked, TerminalAgentBlockReason::approval));
    EXPECT_EQ(store.items().size(), 257u);
    // Idle resolves the tab's approval, which is then evicted to make room. That leaves 256
    // waiting items, still a full list, so the completion is refused and the last item is an
    // approval of the other tab.
    changed(agent(TerminalAgentActivity::idle, std::nullopt, TerminalAgentResult::completed));
    EXPECT_EQ(store.items().back().kind, AKind::approval) << "no completion item in a full list";
    // Clearing leaves the items in the list but resolved, so the next record can evict one.
    store.clear(t0);
    EXPECT_TRUE(store.recordTerminal(finished(command), tab, t0)) << "the refused context was not remembered";
}

TEST_F(AttentionStoreTest, readMarksFollowVersionsAndKinds)
{
    const auto bellItem = *store.recordTerminal(bell(Uuid::random()), tab, t0);
    // A bell needs no answer, so the mark both reads and resolves it at the same time, with a
    // single version step.
    store.markRead(bellItem.id, 1, t0.addingSeconds(1));
    const auto& read = published.back();
    EXPECT_EQ(read.kind, EKind::attentionResolved);
    EXPECT_EQ(read.item.readAt, t0.addingSeconds(1));
    EXPECT_EQ(read.item.resolvedAt, t0.addingSeconds(1));
    EXPECT_EQ(read.item.version, 2);
    // The version given is the right one; the item fails because it is no longer active.
    EXPECT_EQ(failureOf(bellItem.id, 2), MErr::notFound) << "resolved items count as none";

    changed(agent(TerminalAgentActivity::blocked, TerminalAgentBlockReason::approval));
    const auto approval = store.activeItems().front();
    const auto questionTab = Uuid::random();
    changed(agent(TerminalAgentActivity::blocked, TerminalAgentBlockReason::question), questionTab);
    // An approval is updated rather than resolved: it stays active at version 2.
    store.markRead(approval.id, 1, t0);
    EXPECT_EQ(published.back().kind, EKind::attentionUpdated);
    const auto active = store.activeItems();
    ASSERT_EQ(active.size(), 2u);
    // The question is newer, but it is unread and the approval is read, which counts before age.
    EXPECT_EQ(active[0].kind, AKind::question) << "unread waiting items first";
    EXPECT_EQ(active[1].id, approval.id);
    const auto events = published.size();
    // With the current version, a second mark is accepted and publishes nothing.
    store.markRead(approval.id, 2, t0);
    EXPECT_EQ(published.size(), events) << "already read: no change";
    // The version is checked before the read state, so an old version fails even on an item
    // already read.
    EXPECT_EQ(failureOf(approval.id, 1), MErr::staleVersion);
    EXPECT_EQ(failureOf(Uuid::random(), 1), MErr::notFound);
}

TEST_F(AttentionStoreTest, displayOrderAndUnreadState)
{
    changed(agent(TerminalAgentActivity::idle, std::nullopt, TerminalAgentResult::completed));
    changed(agent(TerminalAgentActivity::blocked, TerminalAgentBlockReason::approval), otherTab);
    const auto approvalID = store.items().back().id;
    store.markRead(approvalID, 1, t0);
    // The approval is read and the completion is older and unread, yet waiting kinds come first.
    EXPECT_EQ(activeKinds(), (std::vector<AKind>{AKind::approval, AKind::completed}));
    EXPECT_TRUE(store.hasUnread(tab));
    // The approval is still active, but read, so its tab has nothing unread.
    EXPECT_FALSE(store.hasUnread(otherTab));
    const Uuid third = Uuid::random();
    changed(agent(TerminalAgentActivity::blocked, TerminalAgentBlockReason::question), third);
    // A new instance asks in the same tab. The kind is the same, but the old question belongs to
    // another agent, so it is resolved and replaced.
    instance = Uuid::random();
    changed(agent(TerminalAgentActivity::blocked, TerminalAgentBlockReason::question), third);
    EXPECT_EQ(activeKinds(), (std::vector<AKind>{AKind::question, AKind::approval, AKind::completed}));
    EXPECT_EQ(store.activeItems()[0].instanceID, instance) << "the first question was resolved by the new instance";
}

TEST_F(AttentionStoreTest, markViewedReadsTheTabsItemsInDisplayOrder)
{
    // A tab without items publishes nothing.
    store.markViewed(tab, t0);
    EXPECT_TRUE(published.empty());
    (void)store.recordTerminal(bell(Uuid::random()), tab, t0);
    // Raised after the bell, but shown first, so it must also be read first.
    changed(agent(TerminalAgentActivity::blocked, TerminalAgentBlockReason::approval));
    (void)store.recordTerminal(bell(Uuid::random()), otherTab, t0);
    published.clear();
    store.markViewed(tab, t0);
    ASSERT_EQ(published.size(), 2u);
    EXPECT_EQ(published[0].item.kind, AKind::approval);
    // The approval is only updated, while the bell after it is resolved.
    EXPECT_EQ(published[0].kind, EKind::attentionUpdated);
    EXPECT_EQ(published[1].kind, EKind::attentionResolved);
    // The read approval is still active; what counts here is that nothing is unread.
    EXPECT_FALSE(store.hasUnread(tab));
    EXPECT_TRUE(store.hasUnread(otherTab));
}

TEST_F(AttentionStoreTest, externalItemsNeedTheirOwnersAcknowledgement)
{
    // Raised while the store still owned the tab; ownership is checked when the item is read, not
    // when it was made.
    const auto item = *store.recordTerminal(bell(Uuid::random()), tab, t0);
    store.markRuntimeAuthorityExternal(tab);
    // No forwarder is set for the tab yet.
    EXPECT_EQ(failureOf(item.id, 1), MErr::unavailable);
    std::vector<std::pair<Uuid, std::int64_t>> forwarded;
    store.externalAcknowledgement[tab] = [&](const Uuid& id, std::int64_t v) {
        forwarded.emplace_back(id, v);
        return true;
    };
    // Does not throw, since the forwarder returned true.
    store.markRead(item.id, 1, t0);
    EXPECT_EQ(forwarded, (std::vector<std::pair<Uuid, std::int64_t>>{{item.id, 1}}));
    EXPECT_FALSE(store.items().front().readAt) << "no local change";
    // Closing drops the forwarder together with the tab's other external state.
    log->publish(tab, EKind::closed, t0);
    EXPECT_TRUE(store.externalAcknowledgement.empty());
}

TEST_F(AttentionStoreTest, waitingItemsFollowTheAgentsBlockReason)
{
    changed(agent(TerminalAgentActivity::blocked, TerminalAgentBlockReason::approval));
    // The same reason again keeps the item instead of raising another.
    changed(agent(TerminalAgentActivity::blocked, TerminalAgentBlockReason::approval));
    EXPECT_EQ(count(EKind::attentionCreated), 1u);
    // The reason changed, so the approval is resolved and a question takes its place.
    changed(agent(TerminalAgentActivity::blocked, TerminalAgentBlockReason::question));
    EXPECT_EQ(activeKinds(), (std::vector<AKind>{AKind::question}));
    EXPECT_EQ(count(EKind::attentionResolved), 1u);

    // Blocked without a reason never matches: each such snapshot replaces the item.
    changed(agent(TerminalAgentActivity::blocked));
    const auto firstBlocked = store.activeItems().front().id;
    changed(agent(TerminalAgentActivity::blocked));
    ASSERT_EQ(store.activeItems().size(), 1u);
    EXPECT_NE(store.activeItems().front().id, firstBlocked);
}

TEST_F(AttentionStoreTest, unknownActivityMarksWaitingItemsStale)
{
    changed(agent(TerminalAgentActivity::blocked, TerminalAgentBlockReason::approval));
    published.clear();
    // The agent's state is not known, so the approval is neither resolved nor replaced, but marked
    // stale with a new version.
    changed(agent(TerminalAgentActivity::unknown));
    ASSERT_EQ(published.size(), 1u);
    EXPECT_TRUE(published[0].item.isStale);
    EXPECT_EQ(published[0].item.version, 2);
    // The flag does not flip, so there is no event and no version step.
    changed(agent(TerminalAgentActivity::unknown));
    EXPECT_EQ(published.size(), 1u) << "already stale";
    EXPECT_TRUE(store.hasUnread(tab));
    // The same reason clears the mark on the existing item; version 3 shows that it was not
    // created anew.
    changed(agent(TerminalAgentActivity::blocked, TerminalAgentBlockReason::approval));
    ASSERT_EQ(published.size(), 2u);
    EXPECT_FALSE(published[1].item.isStale);
    EXPECT_EQ(published[1].item.version, 3);
}

TEST_F(AttentionStoreTest, waitingItemsEndWithProgressRunOrContextChange)
{
    // Each entry changes one thing about a blocked agent that should end its approval.
    const std::function<void()> moves[] = {
        [&] { changed(agent(TerminalAgentActivity::working)); },
        [&] { changed(agent(TerminalAgentActivity::idle)); },
        [&] { changed(agent(TerminalAgentActivity::exited)); },
        [&] {
            run = Uuid::random();
            // Unknown activity alone would keep the item, so it is the new run that ends it; the
            // new instance in the next entry is checked the same way.
            changed(agent(TerminalAgentActivity::unknown));
        },
        [&] {
            instance = Uuid::random();
            changed(agent(TerminalAgentActivity::unknown));
        },
        [&] {
            auto s = agent(TerminalAgentActivity::blocked, TerminalAgentBlockReason::approval);
            // Still blocked for an approval, but in another context: the old item ends and a new
            // one is raised at once.
            s.context = TerminalAgentReportedContext{Uuid::random(), "task", std::nullopt};
            changed(s);
        },
    };
    for (const auto& move : moves) {
        changed(agent(TerminalAgentActivity::blocked, TerminalAgentBlockReason::approval));
        const auto id = store.activeItems().front().id;
        move();
        const auto active = store.activeItems();
        // The list need not be empty, since the context change raises a new approval. What matters
        // is that the old id is gone.
        EXPECT_TRUE(active.empty() || active.front().id != id);
        // Resolves what the move may have left, so that the next round starts without an active
        // agent item.
        store.clearAgents(t0);
    }
}

TEST_F(AttentionStoreTest, completionItemsComeOnlyFromNewReportedResults)
{
    changed(agent(TerminalAgentActivity::idle, std::nullopt, TerminalAgentResult::completed));
    // An identical result is not new, so the list keeps one completion.
    changed(agent(TerminalAgentActivity::idle, std::nullopt, TerminalAgentResult::completed));
    EXPECT_EQ(activeKinds(), (std::vector<AKind>{AKind::completed}));
    // A different result raises its own item, and the completion stays because the agent has not
    // worked since.
    changed(agent(TerminalAgentActivity::idle, std::nullopt, TerminalAgentResult::failed));
    EXPECT_EQ(activeKinds(), (std::vector<AKind>{AKind::completed, AKind::failed}));
    // Ends both items. This snapshot has no result, so the failure that follows counts as new
    // although the last one reported was also a failure.
    changed(agent(TerminalAgentActivity::working));
    EXPECT_TRUE(store.activeItems().empty());

    // Same instance, result and context as the previous snapshot: already seen.
    changed(agent(TerminalAgentActivity::exited, std::nullopt, TerminalAgentResult::failed));
    EXPECT_EQ(activeKinds(), (std::vector<AKind>{AKind::failed}));
    // Reading resolves the failure; the repeat after it must not bring it back, even though no
    // active item stands in the way.
    store.markRead(store.activeItems().front().id, 1, t0);
    changed(agent(TerminalAgentActivity::exited, std::nullopt, TerminalAgentResult::failed));
    EXPECT_TRUE(store.activeItems().empty());
    // Another instance with the same result is a new completion.
    instance = Uuid::random();
    changed(agent(TerminalAgentActivity::exited, std::nullopt, TerminalAgentResult::failed));
    EXPECT_EQ(activeKinds(), (std::vector<AKind>{AKind::failed}));
}

TEST_F(AttentionStoreTest, resultsThatMakeNoItem)
{
    // Interrupted and unknown results are no reason for an item, even when the integration reports
    // them.
    changed(agent(TerminalAgentActivity::idle, std::nullopt, TerminalAgentResult::interrupted));
    changed(agent(TerminalAgentActivity::exited, std::nullopt, TerminalAgentResult::unknown));
    auto observed = agent(TerminalAgentActivity::idle, std::nullopt, TerminalAgentResult::completed);
    // The result is new and would raise an item, but it was not reported by the integration, so it
    // is ignored.
    observed.source = TerminalAgentSource::foregroundProcess;
    run = Uuid::random();
    observed.runID = run;
    changed(observed);
    EXPECT_TRUE(store.items().empty());
}

TEST_F(AttentionStoreTest, agentLeavingResolvesOnlyAgentItems)
{
    (void)store.recordTerminal(bell(Uuid::random()), tab, t0);
    changed(agent(TerminalAgentActivity::blocked, TerminalAgentBlockReason::approval));
    const Date gone = t0.addingSeconds(9);
    // An agent event without a snapshot tells the store that the agent has left.
    log->publish(tab, EKind::agentChanged, gone, {});
    EXPECT_EQ(activeKinds(), (std::vector<AKind>{AKind::bell}));
    // The approval was added second and stays in the list after it is resolved, with the event's
    // time.
    EXPECT_EQ(store.items()[1].resolvedAt, gone);

    changed(agent(TerminalAgentActivity::idle, std::nullopt, TerminalAgentResult::completed));
    store.clearAgents(t0);
    EXPECT_EQ(activeKinds(), (std::vector<AKind>{AKind::bell}));
    // The same snapshot as before. It would count as already seen had clearing not dropped the
    // previous snapshot.
    changed(agent(TerminalAgentActivity::idle, std::nullopt, TerminalAgentResult::completed));
    EXPECT_EQ(activeKinds(), (std::vector<AKind>{AKind::bell, AKind::completed})) << "counts as new after clearing";
}

TEST_F(AttentionStoreTest, externalTabsIgnoreLocalAgentEvents)
{
    // Set before the snapshot arrives, so the block raises nothing locally.
    store.markAgentAuthorityExternal(tab);
    changed(agent(TerminalAgentActivity::blocked, TerminalAgentBlockReason::approval));
    EXPECT_TRUE(store.items().empty());
}

TEST_F(AttentionStoreTest, adoptionReplacesATabsItemsByCursorOrder)
{
    const Uuid epoch = Uuid::random();
    // The one item that should be adopted; the three made from it differ by tab, by being
    // resolved, and by having no agent.
    TerminalAttentionItem a;
    a.id = Uuid::random();
    a.tabID = tab;
    a.instanceID = Uuid::random();
    a.kind = AKind::approval;
    a.createdSequence = 40;
    TerminalAttentionItem otherTabItem = a;
    otherTabItem.id = Uuid::random();
    otherTabItem.tabID = otherTab;
    TerminalAttentionItem resolved = a;
    resolved.id = Uuid::random();
    resolved.resolvedAt = t0;
    TerminalAttentionItem terminalItem = a;
    terminalItem.id = Uuid::random();
    terminalItem.instanceID.reset();
    terminalItem.kind = AKind::bell;

    // Only the agent side becomes external through this call, so the terminal item is filtered out
    // along with the other tab's and the resolved one.
    store.adoptAgentItems({a, otherTabItem, resolved, terminalItem}, tab, TerminalEventCursor{epoch, 10});
    ASSERT_EQ(store.items().size(), 1u);
    EXPECT_EQ(store.items()[0], a);
    EXPECT_EQ(count(EKind::attentionCreated), 1u);
    // An equal cursor passes the order check; it is the equal list that stops the call.
    store.adoptAgentItems({a}, tab, TerminalEventCursor{epoch, 10});
    EXPECT_EQ(published.size(), 1u) << "identical list: nothing published";

    auto grown = a;
    grown.version = 2;
    // Sequence 9 lies before the stored 10 in the same epoch, so the newer item version does not
    // get in.
    store.adoptAgentItems({grown}, tab, TerminalEventCursor{epoch, 9});
    EXPECT_EQ(store.items()[0].version, 1) << "older cursor: ignored";
    // The same list at sequence 10 is taken, and the matching id makes it an update.
    store.adoptAgentItems({grown}, tab, TerminalEventCursor{epoch, 10});
    EXPECT_EQ(published.back().kind, EKind::attentionUpdated);
    // Sequence 1 is lower than 10, but it belongs to another epoch and is not compared.
    store.adoptAgentItems({}, tab, TerminalEventCursor{Uuid::random(), 1});
    EXPECT_TRUE(store.items().empty()) << "another epoch replaces the stored cursor";
    EXPECT_EQ(published.back().kind, EKind::attentionResolved);
    // The item was last known at version 2; resolving it because the list left it out adds one.
    EXPECT_EQ(published.back().item.version, 3);
    EXPECT_TRUE(published.back().item.resolvedAt);

    // Agent events of an adopted tab change nothing any more.
    changed(agent(TerminalAgentActivity::blocked, TerminalAgentBlockReason::approval));
    // Adoption itself made the agent side external, without a separate call.
    EXPECT_TRUE(store.items().empty());
}

TEST_F(AttentionStoreTest, adoptionUnderTerminalAuthorityTakesTerminalItemsToo)
{
    (void)store.recordTerminal(bell(Uuid::random()), tab, t0);
    // Without a cursor there is no order check. The bell has no instance id, so an empty list for
    // the agent side does not remove it.
    store.adoptAgentItems({}, tab, std::nullopt);
    EXPECT_EQ(store.items().size(), 1u) << "agent authority alone leaves terminal items";
    // Now both sides are external, and the same empty list removes the bell.
    store.markRuntimeAuthorityExternal(tab);
    store.adoptAgentItems({}, tab, std::nullopt);
    EXPECT_TRUE(store.items().empty());
}

// A daemon tab whose agent the application still watches itself: the daemon's lists replace the
// terminal items, the agent items come from the tab's own snapshots, until the daemon owns the
// agent too.
TEST_F(AttentionStoreTest, terminalAuthorityAloneKeepsTheLocallyWatchedAgentsItems)
{
    store.markTerminalAuthorityExternal(tab);
    auto seen = agent(TerminalAgentActivity::blocked, TerminalAgentBlockReason::approval);
    // Not reported by the integration, which would rule out a completion item but does not matter
    // for a blocked agent.
    seen.source = TerminalAgentSource::foregroundProcess;
    seen.reason = TerminalAgentReason::screenApproval;
    changed(seen);
    ASSERT_EQ(activeKinds(), (std::vector<AKind>{AKind::approval}));
    const auto waiting = store.activeItems().front();
    EXPECT_EQ(waiting.source, TerminalAgentSource::foregroundProcess);

    TerminalAttentionItem daemonBell;
    daemonBell.id = Uuid::random();
    daemonBell.tabID = tab;
    daemonBell.kind = AKind::bell;
    daemonBell.terminal = bell(Uuid::random());
    // The list holds no approval, but the agent side is not the sender's, so the local one is
    // kept.
    store.adoptAgentItems({daemonBell}, tab, std::nullopt);
    EXPECT_EQ(activeKinds(), (std::vector<AKind>{AKind::approval, AKind::bell})) << "the agent item stays";

    // Read locally: the tab's own item needs no forwarder; the daemon's bell does.
    store.markViewed(tab, t0);
    // The bell has no forwarder, so its mark fails; markViewed passes over that and leaves it
    // unread, while the approval is read locally and stays active.
    ASSERT_EQ(store.activeItems().size(), 2u);
    EXPECT_TRUE(store.activeItems()[0].readAt);
    EXPECT_FALSE(store.activeItems()[1].readAt);

    // The daemon takes the agent over: its list now replaces the agent items as well.
    store.markAgentAuthorityExternal(tab);
    // The same list as before now removes the approval, because the agent side belongs to the
    // sender as well.
    store.adoptAgentItems({daemonBell}, tab, std::nullopt);
    EXPECT_EQ(activeKinds(), (std::vector<AKind>{AKind::bell}));
    changed(seen);
    EXPECT_EQ(activeKinds(), (std::vector<AKind>{AKind::bell})) << "local snapshots count no more";
}
