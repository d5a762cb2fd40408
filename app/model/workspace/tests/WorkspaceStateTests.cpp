/*
 * Checks that a window's tabs, selection, project layout and layout revision stay in step while
 * they are changed. Small tests set one value or call one operation and look at what follows from
 * it: focus in the layout, attention items marked read, a new revision, a request for persistence
 * or a redraw. The last test mixes those operations at random and checks the same rules after
 * every step. Several tests first bring the window to a known state and take the revision there,
 * because opening tabs changes the layout too.
 */
#include "app/model/workspace/tests/WorkspaceFixture.h"

#include <random>

using namespace corvane;
using namespace corvane::testing;

namespace {

class WorkspaceState : public WorkspaceTest {
protected:
    // Leaves readAt unset, which is what unread() looks for. The random id keeps two items for the
    // same tab apart.
    TerminalAttentionItem unreadItem(const Uuid& tab)
    {
        TerminalAttentionItem item;
        item.id = Uuid::random();
        item.tabID = tab;
        item.kind = TerminalAttentionKind::question;
        return item;
    }

    // True as soon as one active item of the tab has no readAt; a tab without items counts as
    // read.
    static bool unread(TerminalWorkspace& w, const Uuid& tab)
    {
        for (const auto& item : w.sessionRegistry.attention()->activeItems())
            if (item.tabID == tab && !item.readAt)
                return true;
        return false;
    }
};

} // namespace

TEST_F(WorkspaceState, construction)
{
    // With false as the second argument the window comes up with one selected tab in one project.
    // With true, as below, it stays empty and its revision is still 0.
    auto fresh = makeWorkspace(false, false);
    ASSERT_EQ(fresh->tabs().size(), 1u);
    EXPECT_EQ(fresh->selectedID(), fresh->tabs()[0]->id);
    ASSERT_EQ(fresh->projectLayout().projects.size(), 1u);
    EXPECT_EQ(fresh->projectLayout().projects[0].name, "Project");
    EXPECT_GT(fresh->projectLayoutRevision, 0u);
    EXPECT_FALSE(fresh->runtimeRecoveryIssue());

    auto deferred = makeWorkspace(false, true);
    EXPECT_TRUE(deferred->tabs().empty());
    EXPECT_EQ(deferred->selectedID(), std::nullopt);
    EXPECT_EQ(deferred->projectLayout(), TerminalProjectLayout::empty());
    EXPECT_EQ(deferred->projectLayoutRevision, 0u);

    // A record whose tab has no terminal id is invalid: a new id, the issue, one new tab.
    TerminalRuntimeWorkspaceRecord broken{.workspaceID = Uuid::random()};
    // Tab::local sets no terminalID, and that alone makes this record unusable.
    broken.snapshot = TerminalWorkspaceSnapshot::make(
                          1, "1", Date::now(), 0, {TerminalWorkspaceSnapshot::Tab::local(std::nullopt, std::nullopt)},
                          std::nullopt)
                          .toJson();
    auto invalid = makeWorkspace(false, false, broken);
    EXPECT_NE(invalid->runtimeWorkspaceID, broken.workspaceID);
    EXPECT_TRUE(invalid->runtimeRecoveryIssue());
    EXPECT_EQ(invalid->tabs().size(), 1u);
    // The same bad record with true as second argument: no replacement tab is opened.
    EXPECT_EQ(makeWorkspace(false, true, broken)->tabs().size(), 0u);
}

TEST_F(WorkspaceState, selectionObserverFocusesTheLayoutAndReadsAttentionOnlyOnAChange)
{
    auto w = makeWorkspace();
    auto a = w->openNewTab();
    auto b = w->openNewTab();
    // a goes to a project of its own, so selecting a or b also has to switch the selected project.
    w->moveProjectTerminal(a->id, w->createProject("Other", std::nullopt));
    auto attention = w->sessionRegistry.attention();
    attention->setItems({unreadItem(a->id), unreadItem(b->id)});

    // Brings the window to b before the revision is taken, so that the next set of b is a repeat.
    w->selectedID.set(b->id);
    const auto revision = w->projectLayoutRevision;
    const auto layout = w->projectLayout();
    // Sets both items unread again, since selecting b may just have read its item. If the repeated
    // selection read it once more, the check below would see it.
    attention->setItems({unreadItem(a->id), unreadItem(b->id)});
    w->selectedID.set(b->id);
    EXPECT_EQ(w->projectLayoutRevision, revision) << "the same id does nothing";
    EXPECT_TRUE(unread(*w, b->id));

    // The flag holds back the marking as read and nothing else: the layout must still follow the
    // selection to a and its project.
    w->suppressAttentionAutoRead = true;
    w->selectedID.set(a->id);
    EXPECT_TRUE(unread(*w, a->id)) << "suppressed";
    EXPECT_EQ(w->projectLayout().focusedTerminalID(), a->id) << "still focused in the layout";
    EXPECT_EQ(w->projectLayout().selectedProject()->name, "Other");
    // Has to be cleared before b is selected again, or b's item would stay unread and the last
    // part would fail.
    w->suppressAttentionAutoRead = false;

    const auto focused = w->projectLayout();
    w->selectedID.set(std::nullopt);
    EXPECT_EQ(w->projectLayout(), focused) << "none touches nothing";
    w->selectedID.set(b->id);
    EXPECT_FALSE(unread(*w, b->id));
    EXPECT_EQ(w->projectLayout().focusedTerminalID(), b->id);
    // The way from b over a and none back to b changed the focus and nothing else, so the layout
    // equals the copy taken at the start.
    EXPECT_EQ(w->projectLayout(), layout) << "the same focus as before";
}

TEST_F(WorkspaceState, layoutRevisionCountsRealChangesAndAsksForPersistence)
{
    auto w = makeWorkspace();
    int persistence = 0;
    w->onRuntimePersistenceNeeded = [&] { ++persistence; };
    // Opened before the two counts are taken, because a new tab changes the layout itself.
    w->openNewTab();
    const auto revision = w->projectLayoutRevision;
    const int asked = persistence;

    // Three calls that end in the same state: an equal layout, an equal tab list, and a reconcile
    // with nothing to add or remove. None may raise the revision or ask for persistence, or the
    // window would be written again without a change.
    w->projectLayout.set(w->projectLayout());
    w->tabs.set(w->tabs());
    w->reconcileLayoutTerminals();
    EXPECT_EQ(w->projectLayoutRevision, revision);
    EXPECT_EQ(persistence, asked);

    // One real change gives exactly one new revision and one request.
    w->renameProject(w->projectLayout().projects[0].id, "Renamed");
    EXPECT_EQ(w->projectLayoutRevision, revision + 1);
    EXPECT_EQ(persistence, asked + 1);
}

TEST_F(WorkspaceState, theAttentionReporterReachesEveryTab)
{
    struct Reporter final : TerminalAttentionReporting {
        void report(TerminalSession&, const TerminalAttentionEvent&) override {}
    };
    // The tabs' references are read with lock(), so this pointer has to keep the reporter alive
    // until the checks.
    auto reporter = std::make_shared<Reporter>();
    auto w = makeWorkspace();
    // One tab exists before the reporter is set and one is opened after it: the first must be
    // updated, the second must get the reporter when it is made.
    auto early = w->openNewTab();
    w->setAttentionReporter(reporter);
    auto late = w->openNewTab();
    EXPECT_EQ(early->attentionReporter.lock(), reporter);
    EXPECT_EQ(late->attentionReporter.lock(), reporter);
}

TEST_F(WorkspaceState, agentAndAttentionEventsRedrawTheWindow)
{
    auto w = makeWorkspace();
    auto tab = w->openNewTab();
    int redraws = 0;
    auto c = w->objectWillChange.connect([&] { ++redraws; });
    w->sessionRegistry.events()->publish(tab->id, TerminalSessionEventKind::agentChanged);
    w->sessionRegistry.events()->publish(tab->id, TerminalSessionEventKind::outputChanged);
    // Two events, one redraw: agentChanged counts and outputChanged does not.
    EXPECT_EQ(redraws, 1);
}

// Random edits of tabs, panels and projects keep the layout valid and in step with the live
// terminals, and the selection on a tab of the window.
TEST_F(WorkspaceState, randomEditSequencesKeepTheWorkspaceInvariants)
{
    // Fixed seeds make a failing sequence of operations repeatable: 25 windows with 120 steps
    // each, 3000 checked steps in all.
    for (unsigned seed = 1; seed <= 25; ++seed) {
        std::mt19937 rng(seed);
        auto w = makeWorkspace(false, false);
        // Holds the panels that were detached and not yet taken back, so that later steps can
        // reattach or close them.
        std::vector<std::shared_ptr<TerminalSession>> detached;
        std::uint64_t changes = 0;
        auto previous = std::make_shared<TerminalProjectLayout>(w->projectLayout());
        // The new window already has a tab and so a revision above 0; the comparison at the end of
        // each step counts from here.
        const auto counted = w->projectLayoutRevision;
        // Counts layout changes independently of the window. A value equal to the previous one is
        // skipped because the revision does not count it either.
        auto watch = w->projectLayout.changes().connect([&](const TerminalProjectLayout& next) {
            if (!(next == *previous))
                ++changes;
            *previous = next;
        });
        // n must be at least 1: for 0, n - 1 wraps around to the largest size_t. The callers
        // therefore test for an empty list first.
        const auto pick = [&](std::size_t n) { return std::uniform_int_distribution<std::size_t>(0, n - 1)(rng); };
        // Returns a shared pointer by value, so the session stays alive while the step removes it
        // from the tab list.
        const auto randomTab = [&]() -> std::shared_ptr<TerminalSession> {
            const auto& list = w->tabs();
            return list.empty() ? nullptr : list[pick(list.size())];
        };
        // Returns the id, not a reference, because the operations replace the layout that the
        // project is read from.
        const auto randomProject = [&]() -> std::optional<Uuid> {
            const auto& projects = w->projectLayout().projects;
            if (projects.empty())
                return std::nullopt;
            return projects[pick(projects.size())].id;
        };
        for (int step = 0; step < 120; ++step) {
            // Project operations close panels' sessions too; their panels go with them.
            std::erase_if(detached, [](const auto& d) { return d->sessionWasClosed; });
            // Must match the number of cases below, 0 to 13; a case added without raising it would
            // not be drawn.
            const auto op = pick(14);
            try {
                switch (op) {
                case 0: w->openNewTab(); break;
                case 1: w->openSSHTab(sshProfile("u", "h" + std::to_string(step))); break;
                case 2:
                    if (auto t = randomTab())
                        w->closeTab(t, pick(2) == 0);
                    break;
                case 3:
                    // detachTab may return nothing, and only a session that it handed over goes
                    // into the list.
                    if (auto t = randomTab())
                        if (auto d = w->detachTab(t))
                            detached.push_back(d);
                    break;
                case 4:
                    if (!detached.empty()) {
                        const auto i = pick(detached.size());
                        // The entry is erased after the call, since the session now counts as a
                        // tab again and must not be reattached twice.
                        w->reattachTab(detached[i]);
                        detached.erase(detached.begin() + static_cast<std::ptrdiff_t>(i));
                    }
                    break;
                case 5:
                    if (!detached.empty()) { // closed in its panel
                        detached.back()->close();
                        detached.pop_back();
                    }
                    break;
                case 6:
                    if (auto t = randomTab())
                        w->select(t);
                    break;
                case 7:
                    if (auto t = randomTab())
                        w->splitProjectTerminal(t->id,
                                                pick(2) ? TerminalSplitAxis::horizontal : TerminalSplitAxis::vertical);
                    break;
                case 8:
                    if (auto t = randomTab(); t)
                        if (auto p = randomProject())
                            w->moveProjectTerminal(t->id, *p);
                    break;
                case 9: w->createProject("P" + std::to_string(step), std::nullopt); break;
                case 10:
                    if (auto p = randomProject()) {
                        w->deleteProject(*p, true);
                    }
                    break;
                case 11:
                    if (const auto* tab = w->projectLayout().selectedTab())
                        w->closeProjectTab(tab->id, true);
                    break;
                case 12:
                    if (auto p = randomProject())
                        w->selectProject(*p);
                    break;
                case 13: {
                    // Each resize stores a new layout: the split ids are taken first.
                    std::vector<Uuid> splits;
                    // Asks each tab for the split at the top of its layout; splits nested below it
                    // are not resized here.
                    for (const auto& p : w->projectLayout().projects)
                        for (const auto& t : p.tabs)
                            if (const auto* split = t.layout.splitNode())
                                splits.push_back(split->id);
                    // Any ratio from 0 up to 1 may be drawn, so values near the edge also have to
                    // leave a layout that passes validate().
                    for (const auto& split : splits)
                        w->resizeProjectSplit(split, std::uniform_real_distribution<double>(0, 1)(rng));
                    break;
                }
                }
            } catch (const Failure<TerminalProjectLayoutError>&) {
                // Refused edits (a full tab, an attach-only tab) change nothing.
            }
            // Names seed, step and operation so that a failure can be traced to its place in the
            // sequence.
            const auto where = "seed " + std::to_string(seed) + " step " + std::to_string(step) + " op "
                               + std::to_string(op);
            ASSERT_NO_THROW(w->projectLayout().validate()) << where;
            ASSERT_EQ(layoutTerminals(*w), liveTerminals(*w)) << where;
            // No selection is allowed here, but a selected id has to belong to a tab of the
            // window, not to a detached panel or a closed tab.
            if (const auto& selected = w->selectedID()) {
                ASSERT_TRUE(std::any_of(w->tabs().begin(), w->tabs().end(), [&](const auto& t) {
                    return t->id == *selected;
                })) << where;
            }
            // Checked after refused edits too: an exception on the way must not leave the window
            // marked as closing a tab.
            ASSERT_FALSE(w->isClosingTab) << where;
            // at() throws for a tab the registry does not know, so a missing entry fails the test
            // just like a wrong location.
            for (const auto& tab : w->tabs())
                ASSERT_EQ(w->sessionRegistry.locations().at(tab->id), TerminalSessionLocation::mainWindow) << where;
            // Holds for steps with no change, one or several: each real change of the layout must
            // raise the revision by exactly one.
            ASSERT_EQ(w->projectLayoutRevision - counted, changes) << where;
        }
    }
}
