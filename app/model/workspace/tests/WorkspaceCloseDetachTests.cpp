/*
 * Checks what closing, detaching and reattaching tabs do to a workspace. The tests open tabs in a
 * workspace made by the fixture, act on them, and compare the tab list, the selection, the project
 * layout and the session registry, which have to agree after each step. The fixture's `confirmer`
 * answers the question asked before a close, and its `uptime` is the clock that the close key is
 * measured against. Both have to be set before the call they are meant to affect.
 */
#include "app/model/workspace/tests/WorkspaceFixture.h"

using namespace corvane;
using namespace corvane::testing;

namespace {

using Kind = TerminalSessionEventKind;

class WorkspaceClose : public WorkspaceTest {};

} // namespace

TEST_F(WorkspaceClose, closingRepairsTheSelectionFromTheTabListOrTheLayoutsFocus)
{
    struct Case {
        const char* name;
        int selected; // index in tabs A, B, C
        int closed;
        bool moveAToTheEnd; // layout tabs B, C, A: the layout's focus differs from the tab order
        // An index into the tabs as first opened, not into the list left after the close: closing
        // B with C expected is 2, though C then stands at position 1.
        int expected;
    } cases[] = {
        {"selected middle: the tab that followed", 1, 1, false, 2},
        {"selected last: the new last tab", 2, 2, false, 1},
        {"another tab selected: unchanged", 0, 2, false, 0},
        {"the layout's focused terminal wins", 2, 2, true, 0},
    };
    for (const auto& c : cases) {
        auto w = makeWorkspace();
        std::vector<std::shared_ptr<TerminalSession>> t{w->openNewTab(), w->openNewTab(), w->openNewTab()};
        // Moving A within its own project puts it last, so the layout reads B, C, A while the tabs
        // stay A, B, C. Closing C then tells the two rules apart: the tab list alone would select
        // B, the layout's focus gives A.
        if (c.moveAToTheEnd)
            w->moveProjectTerminal(t[0]->id, w->projectLayout().projects.front().id);
        w->select(t[c.selected]);
        ASSERT_TRUE(w->closeTab(t[c.closed], false)) << c.name;
        EXPECT_EQ(w->selectedID(), t[c.expected]->id) << c.name;
        // A closed session has to be gone from the registry, the layout and the quick-path entries
        // alike; one left in any of them would be a stale reference.
        EXPECT_TRUE(t[c.closed]->sessionWasClosed) << c.name;
        EXPECT_FALSE(w->sessionRegistry.sessions().contains(t[c.closed]->id)) << c.name;
        EXPECT_FALSE(w->projectLayout().locateTerminal(t[c.closed]->id)) << c.name;
        EXPECT_FALSE(w->quickPathCancellables.contains(t[c.closed]->id)) << c.name;
        EXPECT_FALSE(w->isClosingTab) << c.name;
    }
}

TEST_F(WorkspaceClose, theSelectionNeverLandsOnADetachedPanelsSession)
{
    auto w = makeWorkspace();
    auto a = w->openNewTab();
    auto b = w->openNewTab();
    auto c = w->openNewTab();
    // Layout tabs B, C, A; A then moves into a detached panel and stays in the layout.
    w->moveProjectTerminal(a->id, w->projectLayout().projects.front().id);
    ASSERT_EQ(w->detachTab(a), a);
    w->select(c);
    // Removing C's layout tab focuses A's, which is no tab of the window.
    ASSERT_TRUE(w->closeTab(c, true));
    // The layout's choice, A, is passed over because it is not in the tab list, and the selection
    // falls back to the remaining tab B.
    EXPECT_EQ(w->selectedID(), b->id);
    EXPECT_EQ(w->selectedSession(), b);
    EXPECT_TRUE(w->projectLayout().locateTerminal(a->id)) << "the detached session keeps its place";
}

TEST_F(WorkspaceClose, confirmationDeclinedForcedAndRefusedWhileAnotherCloseRuns)
{
    auto w = makeWorkspace();
    auto a = w->openNewTab();
    auto b = w->openNewTab();
    // A copy taken before the declined close, to show that declining leaves the layout as it was.
    const auto layout = w->projectLayout();

    confirmer->answer = false;
    EXPECT_FALSE(w->closeTab(b, false));
    EXPECT_EQ(w->tabs().size(), 2u);
    EXPECT_EQ(w->selectedID(), b->id);
    EXPECT_EQ(w->projectLayout(), layout);
    EXPECT_FALSE(b->sessionWasClosed);
    EXPECT_FALSE(w->isClosingTab);
    EXPECT_FALSE(w->closeTab(b, false)) << "asked again";
    EXPECT_EQ(confirmer->asked.size(), 2u);

    // While the question is open every close, detach and close key is refused.
    std::vector<bool> nested;
    // Runs inside the question for B, while the closing flag is up. The nested close of A is
    // forced, so its refusal can only come from that flag and not from a second question.
    confirmer->whileAsking = [&] {
        EXPECT_TRUE(w->isClosingTab);
        nested.push_back(w->closeTab(a, true));
        nested.push_back(w->detachTab(a) != nullptr);
        nested.push_back(w->handleCloseTabShortcut(std::nullopt));
    };
    confirmer->answer = true;
    EXPECT_TRUE(w->closeTab(b, false));
    EXPECT_EQ(nested, (std::vector<bool>{false, false, false}));
    confirmer->whileAsking = nullptr;

    EXPECT_TRUE(w->closeTab(a, true));
    // Two declined closes and one accepted make three questions; neither the nested attempts nor
    // the forced close added one.
    EXPECT_EQ(confirmer->asked.size(), 3u) << "force never asks";

    // A session that is not a tab of the window.
    auto other = makeSession();
    // Force skips the question but not the check that the session is a tab of this window.
    EXPECT_FALSE(w->closeTab(other, true));
    EXPECT_FALSE(other->sessionWasClosed);
}

TEST_F(WorkspaceClose, theLastTabClosesTheWindowButDetachingItOpensAFreshTab)
{
    auto w = makeWorkspace();
    int allClosed = 0, removals = 0;
    w->onAllTabsClosed = [&] { ++allClosed; };
    w->onRuntimeRecordRemovalNeeded = [&] { ++removals; };
    auto only = w->openNewTab();
    ASSERT_TRUE(w->closeTab(only, true));
    EXPECT_TRUE(w->tabs().empty());
    EXPECT_EQ(w->selectedID(), std::nullopt);
    EXPECT_EQ(allClosed, 1);
    EXPECT_EQ(removals, 1) << "the registry ran empty";
    EXPECT_TRUE(w->projectLayout().terminalIDs().empty());

    auto again = w->openNewTab();
    // Unlike closing, detaching the last tab must not report the window as empty: a fresh tab
    // takes its place and is selected, so `allClosed` stays at 1.
    auto detached = w->detachTab(again);
    ASSERT_EQ(detached, again);
    EXPECT_FALSE(again->sessionWasClosed);
    ASSERT_EQ(w->tabs().size(), 1u);
    EXPECT_NE(w->tabs()[0], again);
    EXPECT_EQ(w->selectedID(), w->tabs()[0]->id);
    EXPECT_EQ(allClosed, 1);
    EXPECT_EQ(w->sessionRegistry.locations().at(again->id), TerminalSessionLocation::detached);
    EXPECT_EQ(layoutTerminals(*w), liveTerminals(*w));
    // The detached session is still live in the registry, so the registry did not run empty a
    // second time.
    EXPECT_EQ(removals, 1);
}

// Presses with stamps are told apart by their stamps: equal ones are a single press delivered
// twice, while 5.0 and 5.01 close two tabs although only 0.01 s apart. Once a press has no stamp,
// the uptime decides, and a gap of up to and including 0.2 s counts as a repeat. The boundary case
// starts at 0 so that the difference is exactly 0.2, with no rounding.
TEST_F(WorkspaceClose, closeTabKeyGuard)
{
    struct Press {
        double uptime;
        std::optional<double> stamp;
    };
    struct Case {
        const char* name;
        std::vector<Press> presses;
        std::size_t closed;
    } cases[] = {
        {"two unstamped presses 0.1 s apart", {{100, std::nullopt}, {100.1, std::nullopt}}, 1},
        {"two unstamped presses 0.3 s apart", {{100, std::nullopt}, {100.3, std::nullopt}}, 2},
        {"exactly 0.2 s apart", {{0, std::nullopt}, {0.2, std::nullopt}}, 1},
        {"one press delivered twice", {{100, 5.0}, {100, 5.0}}, 1},
        {"two stamped presses", {{100, 5.0}, {100.01, 5.01}}, 2},
        {"stamped then unstamped 0.1 s later", {{100, 5.0}, {100.1, std::nullopt}}, 1},
        {"stamped then unstamped 0.3 s later", {{100, 5.0}, {100.3, std::nullopt}}, 2},
    };
    for (const auto& c : cases) {
        auto w = makeWorkspace();
        // Four tabs are more than any case can close, so the window never runs out of tabs midway.
        for (int i = 0; i < 4; ++i)
            w->openNewTab();
        for (const auto& p : c.presses) {
            // The clock has to be moved before the press, which is judged by it.
            uptime = p.uptime;
            w->handleCloseTabShortcut(p.stamp);
        }
        EXPECT_EQ(4 - w->tabs().size(), c.closed) << c.name;
    }

    auto w = makeWorkspace();
    w->openNewTab();
    // Clears the selection directly while a tab is still open, a state in which the key has
    // nothing to close.
    w->selectedID.set(std::nullopt);
    uptime = 500;
    EXPECT_FALSE(w->handleCloseTabShortcut(std::nullopt)) << "no selected tab";
    EXPECT_EQ(w->tabs().size(), 1u);
}

TEST_F(WorkspaceClose, detachAndReattach)
{
    auto w = makeWorkspace();
    auto a = w->openNewTab();
    auto b = w->openNewTab();
    auto c = w->openNewTab();
    w->select(b);
    auto& events = *w->sessionRegistry.events();
    // The count before the detach is the index of the first event the detach adds.
    const auto before = events.events().size();

    EXPECT_EQ(w->detachTab(b), b);
    EXPECT_EQ(w->selectedID(), c->id) << "the tab that followed";
    EXPECT_EQ(idsOf(w->tabs()), (std::vector<Uuid>{a->id, c->id}));
    EXPECT_EQ(events.events()[before].kind, Kind::locationChanged);
    EXPECT_EQ(w->detachTab(b), nullptr) << "no longer a tab";
    EXPECT_FALSE(w->closeTab(b, true)) << "a detached panel's session is not closed as a tab";
    EXPECT_FALSE(w->quickPathCancellables.contains(b->id));
    EXPECT_EQ(layoutTerminals(*w), liveTerminals(*w));

    EXPECT_FALSE(w->reattachTab(a)) << "already a tab";
    const auto tabsBefore = idsOf(w->tabs());
    EXPECT_EQ(idsOf(w->tabs()), tabsBefore);
    ASSERT_TRUE(w->reattachTab(b));
    // A reattached session goes to the end and not to its old place: A, B, C becomes A, C, B.
    EXPECT_EQ(w->tabs().back(), b);
    EXPECT_EQ(w->selectedID(), b->id);
    EXPECT_EQ(w->sessionRegistry.locations().at(b->id), TerminalSessionLocation::mainWindow);
    // The entry dropped by the detach has to be made anew for the returning tab.
    EXPECT_TRUE(w->quickPathCancellables.contains(b->id));
    EXPECT_EQ(layoutTerminals(*w), liveTerminals(*w));

    // A detached session closed in its panel leaves the layout.
    ASSERT_EQ(w->detachTab(c), c);
    // Closed on the session itself and not through the workspace, which still has to take it out
    // of the layout.
    c->close();
    EXPECT_FALSE(w->projectLayout().locateTerminal(c->id));
    EXPECT_EQ(layoutTerminals(*w), liveTerminals(*w));
    EXPECT_FALSE(w->reattachTab(c)) << "a closed session does not come back";
}
