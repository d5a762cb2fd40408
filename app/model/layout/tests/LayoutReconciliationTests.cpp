/*
 * Exercises TerminalProjectLayout::reconcile, which combines a layout snapshot with a list of
 * restored terminal ids. Snapshots of schema version 1 carry only tabs and get a new
 * single-project layout, while those of version 2 carry the stored layout and have its terminal
 * ids replaced. The restored ids correspond to the snapshot's tabs by position, so the tests give
 * the tabs a different order from the layout's leaves. Refusals go through errorOf, so a table can
 * compare the thrown kind.
 */
#include "app/model/layout/TerminalProjectLayout.h"

#include <gtest/gtest.h>

using namespace corvane;
using Kind = TerminalProjectLayoutError;
using Snapshot = TerminalLayoutSnapshot;

namespace {

// Only the last byte varies, so ids are distinct for n from 0 to 255. The last test relies on this
// when it subtracts 20 from that byte.
Uuid id(int n)
{
    Uuid::Bytes b{};
    b[15] = static_cast<std::uint8_t>(n);
    return Uuid(b);
}

std::optional<Kind> errorOf(const Snapshot& s, const std::vector<Uuid>& restored, std::string_view name = "Default")
{
    try {
        (void)TerminalProjectLayout::reconcile(s, restored, name);
    } catch (const Failure<TerminalProjectLayoutError>& e) {
        return e.error;
    }
    return std::nullopt;
}

// Two projects: (1 | 2) and 3 in the first, 4 in the second; the second selected.
TerminalProjectLayout storedLayout()
{
    auto layout = TerminalProjectLayout::empty();
    const auto first = layout.createProject("One", "/one", id(1));
    layout.splitTerminal(id(1), id(2), TerminalSplitAxis::vertical);
    layout.createTab(first, id(3));
    layout.createProject("Two", std::nullopt, id(4));
    // Comes after the edits that place terminals, so 1 ends up with the focus; the last test
    // expects its replacement, 21, to be focused.
    layout.focusTerminal(id(1));
    return layout;
}

// selectedIndex 0 points at whichever tab comes first, often that of terminal 4, yet the focus
// expected later is on 1's replacement: a stored layout keeps its own selection.
Snapshot withLayout(std::vector<std::optional<Uuid>> tabs)
{
    return {.schemaVersion = 2, .selectedIndex = 0, .tabTerminalIDs = std::move(tabs), .projectLayout = storedLayout()};
}

} // namespace

TEST(LayoutReconciliation, refusals)
{
    const std::vector<Uuid> three = {id(11), id(12), id(13)};
    const Snapshot plain{.schemaVersion = 1, .tabTerminalIDs = {id(1), id(2), id(3)}};
    auto ratio = withLayout({id(4), id(3), id(2), id(1)});
    ratio.projectLayout->resizeSplit(ratio.projectLayout->projects[0].tabs[0].layout.splitIDs()[0], 0.5);
    auto broken = ratio;
    // Built directly because resizeSplit clamps to 0.9, which would turn the bad ratio into a
    // valid one.
    broken.projectLayout->projects[0].tabs[0].layout = TerminalPaneLayout::split(
        Uuid::random(), TerminalSplitAxis::vertical, 0.95, TerminalPaneLayout::terminal(id(1)),
        TerminalPaneLayout::terminal(id(2)));
    const std::vector<Uuid> four = {id(21), id(22), id(23), id(24)};

    struct Case {
        const char* what;
        Snapshot snapshot;
        std::vector<Uuid> restored;
    };
    // Except for the list that is too short, each case passes as many restored ids as there are
    // tabs, so a count mismatch cannot hide the defect it names.
    const std::vector<Case> cases = {
        {"schema 3", Snapshot{.schemaVersion = 3, .tabTerminalIDs = {id(1)}}, {id(11)}},
        {"schema 0", Snapshot{.schemaVersion = 0}, {}},
        {"one restored id too few", plain, {id(11), id(12)}},
        {"a restored id twice", plain, {id(11), id(12), id(11)}},
        {"tab without terminal id", withLayout({id(4), id(3), std::nullopt, id(1)}), four},
        {"layout places a terminal no tab has", withLayout({id(4), id(3), id(2), id(9)}), four},
        {"a tab left unplaced",
         withLayout({id(4), id(3), id(2), id(1), id(5)}),
         {id(21), id(22), id(23), id(24), id(25)}},
        {"a terminal id on two tabs", withLayout({id(4), id(3), id(2), id(2)}), four},
        {"stored ratio 0.95", broken, four},
    };
    for (const auto& c : cases)
        EXPECT_EQ(errorOf(c.snapshot, c.restored), Kind::invalidLayout) << c.what;
    EXPECT_EQ(errorOf(plain, three, " "), Kind::invalidName) << "the default name's error propagates";
    // The control for the last case: the same tabs and ids with ratio 0.5 are accepted.
    EXPECT_EQ(errorOf(ratio, four), std::nullopt);
}

TEST(LayoutReconciliation, firstLayoutFollowsTheTabs)
{
    struct Case {
        std::int64_t selectedIndex;
        std::size_t tabs;
        std::optional<std::size_t> selected;
    };
    // Indexes outside the tabs fall back to the first: with three tabs, 7 and -1 both select
    // position 0.
    for (const auto& c : std::vector<Case>{{0, 0, std::nullopt}, {1, 3, 1}, {7, 3, 0}, {-1, 3, 0}, {2, 3, 2}}) {
        Snapshot s{.schemaVersion = 1, .selectedIndex = c.selectedIndex};
        std::vector<Uuid> restored;
        for (std::size_t i = 0; i < c.tabs; ++i) {
            // A missing terminal id is fine here because the new layout takes its ids from the
            // restored list; with a stored layout it is refused.
            s.tabTerminalIDs.push_back(std::nullopt);
            restored.push_back(id(static_cast<int>(20 + i)));
        }
        const auto layout = TerminalProjectLayout::reconcile(s, restored, "Default");
        EXPECT_NO_THROW(layout.validate());
        ASSERT_EQ(layout.projects.size(), 1u);
        const auto& p = layout.projects[0];
        EXPECT_EQ(p.name, "Default");
        EXPECT_EQ(layout.selectedProjectID, p.id);
        ASSERT_EQ(p.tabs.size(), c.tabs);
        for (std::size_t i = 0; i < c.tabs; ++i)
            EXPECT_EQ(p.tabs[i].layout.terminalIDs(), std::vector<Uuid>{restored[i]});
        if (!c.selected) {
            EXPECT_EQ(p.selectedTabID, std::nullopt);
            continue;
        }
        EXPECT_EQ(p.selectedTabID, p.tabs[*c.selected].id) << c.selectedIndex;
        EXPECT_EQ(layout.focusedTerminalID(), restored[*c.selected]);
    }
}

TEST(LayoutReconciliation, storedLayoutTakesTheRestoredIDsByTabPosition)
{
    // Snapshot tabs in an order unlike the layout's.
    const auto snapshot = withLayout({id(4), id(3), id(2), id(1)});
    const auto& stored = *snapshot.projectLayout;
    EXPECT_EQ(TerminalProjectLayout::reconcile(snapshot, {id(4), id(3), id(2), id(1)}, "Default"), stored);

    // Tab 0 held 4 and receives 24, tab 3 held 1 and receives 21, so leaf order reads 21 to 24.
    const auto layout = TerminalProjectLayout::reconcile(snapshot, {id(24), id(23), id(22), id(21)}, "Default");
    EXPECT_EQ(layout.terminalIDs(), (std::vector<Uuid>{id(21), id(22), id(23), id(24)}));
    EXPECT_EQ(layout.focusedTerminalID(), id(21));
    EXPECT_EQ(layout.projects[1].tabs[0].focusedTerminalID, id(24));
    // Everything but the terminal ids is kept: map them back and compare.
    const auto back = layout.projects[0].tabs[0].layout.mappingTerminals(
        [](const Uuid& u) { return id(u.bytes()[15] - 20); });
    EXPECT_EQ(back, stored.projects[0].tabs[0].layout);
    EXPECT_EQ(layout.projects[0].id, stored.projects[0].id);
    EXPECT_EQ(layout.projects[0].directory, "/one");
    EXPECT_EQ(layout.projects[0].selectedTabID, stored.projects[0].selectedTabID);
    EXPECT_EQ(layout.selectedProjectID, stored.selectedProjectID);
}
