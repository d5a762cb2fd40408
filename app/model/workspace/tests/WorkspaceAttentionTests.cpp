// Opening the tab of an attention item, and tool input under a tab's lease.

#include "app/model/workspace/tests/WorkspaceFixture.h"
#include "runtime-core/codec/Failure.h"

namespace corvane::testing {
namespace {

using WorkspaceAttention = WorkspaceTest;

// The result is dereferenced unchecked, so the store has to return an item. Each call takes a new
// random id, as the test below needs two bells of one tab to be two items.
TerminalAttentionItem bellOf(TerminalAttentionStore& store, const TerminalSession& tab)
{
    return *store.recordTerminal(
        {TerminalAttentionTerminalContext::Kind::bell, Uuid::random(), std::nullopt, std::nullopt, false}, tab.id);
}

TEST_F(WorkspaceAttention, openingAnItemReadsItSelectsItsTabAndRaisesItsWindow)
{
    auto w = makeWorkspace();
    auto first = w->openNewTab();
    auto second = w->openNewTab();
    // Opening the second tab's item must have a selection to change.
    w->select(first);
    std::vector<Uuid> raised;
    int activations = 0;
    // The two callbacks only record their calls, so the test can tell which tab's window was
    // raised and how often the application was activated.
    w->raiseWindowOfTab = [&](TerminalSession& tab) { raised.push_back(tab.id); };
    w->activateApplication = [&] { ++activations; };
    auto& store = *w->sessionRegistry.attention();
    const auto opened = bellOf(store, *second);
    const auto other = bellOf(store, *second);

    EXPECT_TRUE(w->openAttention(second->id, opened.id, opened.version));
    EXPECT_EQ(w->selectedID(), second->id);
    EXPECT_EQ(raised, std::vector<Uuid>{second->id});
    EXPECT_EQ(activations, 1);
    const auto open = store.activeItems();
    ASSERT_EQ(open.size(), 1u) << "the item opened is read (so resolved), the other one of the tab is not";
    EXPECT_EQ(open[0].id, other.id);
    // The flag must not outlast the call.
    EXPECT_FALSE(w->suppressAttentionAutoRead);

    // A stale version still leads to the tab; without an item the whole tab is read.
    w->select(first);
    // The version is one too high, so the item stays unread: the count is still 1 although the tab
    // was reached.
    EXPECT_TRUE(w->openAttention(second->id, other.id, other.version + 1));
    EXPECT_EQ(store.activeItems().size(), 1u);
    EXPECT_TRUE(w->openAttention(second->id, std::nullopt, std::nullopt));
    EXPECT_TRUE(store.activeItems().empty());

    // A tab the registry does not hold: nothing.
    EXPECT_FALSE(w->openAttention(Uuid::random(), std::nullopt, std::nullopt));
    // Three opens succeeded, with one activation for each; the refused one added none.
    EXPECT_EQ(activations, 3);
}

// The second session is still an ordinary tab here. It is the callback's answer of true that makes
// openAttention treat it as shown in a panel and leave the main window alone.
TEST_F(WorkspaceAttention, aTabInADetachedPanelHasItsPanelBroughtForwardInstead)
{
    auto w = makeWorkspace();
    auto first = w->openNewTab();
    auto second = w->openNewTab();
    w->select(first);
    std::vector<Uuid> focused;
    w->focusDetachedPanel = [&](const Uuid& id) {
        focused.push_back(id);
        return id == second->id;
    };
    int raised = 0;
    w->raiseWindowOfTab = [&](TerminalSession&) { ++raised; };
    const auto item = bellOf(*w->sessionRegistry.attention(), *second);
    EXPECT_TRUE(w->openAttention(second->id, item.id, item.version));
    EXPECT_EQ(focused, std::vector<Uuid>{second->id});
    EXPECT_EQ(w->selectedID(), first->id) << "the main window's selection stays";
    EXPECT_EQ(raised, 0);
    // The item is read on this path too, although no tab was selected.
    EXPECT_TRUE(w->sessionRegistry.attention()->activeItems().empty());
}

TEST_F(WorkspaceAttention, toolInputNeedsTheLeaseItsOwnerHoldsAndExtendsIt)
{
    using E = TerminalAIControlError;
    auto w = makeWorkspace();
    auto tab = w->openNewTab();
    // Ten seconds is short enough to tell a renewal apart: the check after the first input wants
    // more than a hundred left.
    tab->aiLease.set(TerminalAILease{"agent", Date::now().addingSeconds(10)});
    std::vector<std::optional<TerminalToolInputError>> outcomes;
    auto send = [&](std::optional<std::string> spec, std::optional<std::string> owner) {
        return w->sendToolInput(spec, "ls\r", owner, [&](const auto& error) { outcomes.push_back(error); });
    };
    // Without a spec the input goes to the selected tab, here the only one.
    EXPECT_EQ(send(std::nullopt, "agent"), tab);
    EXPECT_EQ(controllerLog->toolInputs,
              (std::vector<std::pair<std::string, std::optional<std::string>>>{{"ls\r", "agent"}}));
    EXPECT_GT(tab->aiLease()->expiresAt, Date::now().addingSeconds(100)) << "renewed by the owner's input";
    try {
        // The refusal is an exception and not an outcome, so the completion does not run; that is
        // why only two outcomes are counted at the end.
        send("selected", std::nullopt);
        ADD_FAILURE() << "input without owner passed another's lease";
    } catch (const Failure<E>& failure) {
        EXPECT_EQ(failure.error, E::owned);
    }
    // The tab is looked up before the lease is checked, so a wrong name gives this error even with
    // the right owner. Neither refusal reached the controller, whose log still holds one input.
    EXPECT_THROW(send("no such tab", "agent"), TerminalTabNotFound);
    EXPECT_EQ(controllerLog->toolInputs.size(), 1u);

    // A refusal of the tab reaches the caller, and the lease is not extended by it.
    tab->aiLease.set(TerminalAILease{"agent", Date::now().addingSeconds(10)});
    // The controller now takes the input but answers with an error, unlike the refusals above,
    // which were thrown before it was asked.
    controllerLog->toolInputError = TerminalToolError::processUnavailable;
    send(std::nullopt, "agent");
    // The lease was set to ten seconds, so less than eleven left means it was not renewed.
    EXPECT_LT(tab->aiLease()->expiresAt, Date::now().addingSeconds(11));
    ASSERT_EQ(outcomes.size(), 2u);
    EXPECT_EQ(outcomes[0], std::nullopt);
    EXPECT_EQ(outcomes[1], TerminalToolInputError(TerminalToolError::processUnavailable));
}

} // namespace
} // namespace corvane::testing
