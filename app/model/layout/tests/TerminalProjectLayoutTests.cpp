/*
 * Tests the project layout as a plain value: projects hold tabs, a tab holds a tree of splits and
 * terminal leaves, and the selection and focus point into them by id. Small helpers build trees
 * and layouts with predictable ids, some of them deliberately invalid. The tests then edit through
 * the layout's methods and check the result, the kind of error and that a refused edit changed
 * nothing. A random run combines these edits and calls validate after each step, and the JSON
 * tests cover the stored form.
 */
#include "app/model/layout/TerminalProjectLayout.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>

using namespace corvane;
using Kind = TerminalProjectLayoutError;
using Axis = TerminalSplitAxis;

namespace {

// Takes the edit as a callable so that it runs inside the try. No value means it finished; an
// exception of another type passes through and fails the test.
template <class F>
std::optional<Kind> errorOf(F&& f)
{
    try {
        f();
    } catch (const Failure<TerminalProjectLayoutError>& e) {
        return e.error;
    }
    return std::nullopt;
}

// Uses two bytes, so ids are distinct up to 65535: id(1001) ends in 03 E9. One byte would make the
// split and tab ids below collide with terminals.
Uuid id(int n)
{
    Uuid::Bytes b{};
    b[15] = static_cast<std::uint8_t>(n);
    b[14] = static_cast<std::uint8_t>(n >> 8);
    return Uuid(b);
}

std::string lowerCased(std::string s)
{
    // The cast to unsigned char is required, because tolower has undefined behaviour for negative
    // char values.
    for (auto& c : s)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

TerminalPaneLayout leaf(int n) { return TerminalPaneLayout::terminal(id(n)); }

// Split ids start above 1000, apart from the project at 500, the tabs from 600 and the small
// terminal numbers. The ratio is stored as given, not clamped, which is what lets tests build
// invalid trees.
TerminalPaneLayout splitOf(int splitN, TerminalPaneLayout a, TerminalPaneLayout b, double ratio = 0.5)
{
    return TerminalPaneLayout::split(id(1000 + splitN), Axis::horizontal, ratio, std::move(a), std::move(b));
}

// One project with one tab per given tree, the first tab selected and focused on its first leaf.
TerminalProjectLayout layoutOf(std::vector<TerminalPaneLayout> trees)
{
    TerminalProject p{.id = id(500), .name = "P"};
    int n = 0;
    for (auto& tree : trees) {
        // Read before the next line moves the tree away.
        const auto first = tree.terminalIDs().front();
        p.tabs.push_back({.id = id(600 + n++), .layout = std::move(tree), .focusedTerminalID = first});
    }
    // With no trees the selection stays unset, as a project without tabs requires.
    if (!p.tabs.empty())
        p.selectedTabID = p.tabs.front().id;
    return {.projects = {p}, .selectedProjectID = p.id};
}

} // namespace

TEST(TerminalPaneLayout, queriesWalkLeafOrderAndPreOrder)
{
    // Leaves read left to right as 1, 2, 3. Splits read parent first, so the outer 1001 comes
    // before the nested 1002.
    const auto tree = splitOf(1, splitOf(2, leaf(1), leaf(2)), leaf(3));
    EXPECT_EQ(tree.terminalIDs(), (std::vector<Uuid>{id(1), id(2), id(3)}));
    EXPECT_EQ(tree.splitIDs(), (std::vector<Uuid>{id(1001), id(1002)}));
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    // The ratio under test sits in the nested split while the outer one is 0.5, so a check of the
    // root alone would pass the bad values. Both bounds, 0.1 and 0.9, are inclusive.
    for (const auto& [ratio, valid] : std::vector<std::pair<double, bool>>{
             {0.1, true}, {0.9, true}, {0.5, true}, {0.09, false}, {0.91, false}, {nan, false}, {inf, false}})
        EXPECT_EQ(splitOf(1, leaf(1), splitOf(2, leaf(2), leaf(3), ratio)).hasValidRatios(), valid) << ratio;
    EXPECT_NE(splitOf(1, leaf(1), leaf(2), nan), splitOf(1, leaf(1), leaf(2), nan)) << "NaN equals nothing";
}

TEST(TerminalPaneLayout, removingCollapsesTheSplitAndKeepsTheOuterOne)
{
    const auto tree = TerminalPaneLayout::split(id(1001), Axis::vertical, 0.3, leaf(1), splitOf(2, leaf(2), leaf(3)));
    // Leaf 3 takes the place of split 1002, whose other side is gone. The outer split keeps its
    // id, axis and ratio 0.3.
    EXPECT_EQ(tree.removing(id(2)), TerminalPaneLayout::split(id(1001), Axis::vertical, 0.3, leaf(1), leaf(3)));
    // A lone leaf leaves no tree behind, which the empty optional reports. An unknown id, by
    // contrast, returns an equal tree.
    EXPECT_EQ(leaf(1).removing(id(1)), std::nullopt);
    EXPECT_EQ(tree.removing(id(9)), tree);
    // 0.05 is raised to the lower bound, so settingRatio cannot produce an invalid tree from it.
    EXPECT_EQ(tree.settingRatio(id(1002), 0.05).splitNode()->second.splitNode()->ratio, 0.1);
    EXPECT_EQ(tree.splitNode()->second.splitNode()->ratio, 0.5) << "the original tree is a value";
}

TEST(TerminalProjectLayout, splitMakesAHalfSplitAndMovesTheFocus)
{
    auto layout = TerminalProjectLayout::empty();
    layout.createProject("A", std::nullopt, id(1));
    const auto other = layout.createProject("B", std::nullopt, id(2));
    // Terminal 1 is in A while B, created last, is selected. The split therefore has to change the
    // selected project as well as the focus.
    layout.splitTerminal(id(1), id(3), Axis::horizontal);
    const auto& tab = layout.projects[0].tabs[0];
    ASSERT_FALSE(tab.layout.isTerminal());
    EXPECT_EQ(tab.layout.splitNode()->ratio, 0.5);
    EXPECT_EQ(tab.layout.splitNode()->first, leaf(1));
    EXPECT_EQ(tab.layout.splitNode()->second, leaf(3));
    EXPECT_EQ(layout.focusedTerminalID(), id(3));
    EXPECT_EQ(layout.selectedProjectID, layout.projects[0].id);
    EXPECT_NE(layout.selectedProjectID, other);

    const auto before = layout;
    // Terminal 2 is in the other project: a terminal may appear only once in the whole layout, not
    // just once per tab.
    EXPECT_EQ(errorOf([&] { layout.splitTerminal(id(1), id(2), Axis::vertical); }), Kind::duplicateTerminal);
    EXPECT_EQ(errorOf([&] { layout.splitTerminal(id(9), id(10), Axis::vertical); }), Kind::missingTarget);
    EXPECT_EQ(layout, before);
}

TEST(TerminalProjectLayout, aTabHoldsAtMostSixtyFourTerminals)
{
    auto layout = TerminalProjectLayout::empty();
    layout.createProject("A", std::nullopt, id(1));
    // Each split targets the terminal added just before, so the tree becomes a chain 62 splits
    // deep.
    for (int n = 2; n <= 63; ++n)
        layout.splitTerminal(id(n - 1), id(n), Axis::vertical);
    // The last place is filled at the shallow end, next to terminal 1, so the limit is seen to
    // count leaves and not depth.
    layout.splitTerminal(id(1), id(64), Axis::horizontal);
    EXPECT_EQ(layout.projects[0].tabs[0].layout.terminalIDs().size(), 64u);
    const auto full = layout;
    EXPECT_EQ(errorOf([&] { layout.splitTerminal(id(1), id(65), Axis::vertical); }), Kind::invalidLayout);
    EXPECT_EQ(layout, full);
    EXPECT_NO_THROW(layout.validate());
    // Also shows that a tree nested this deeply survives the trip through JSON.
    const auto back = TerminalProjectLayout::fromJson(layout.toJson());
    EXPECT_EQ(back, layout);
}

TEST(TerminalProjectLayout, removingATabMovesTheSelectionToItsSuccessor)
{
    struct Case {
        int selected;
        int removed;
        std::optional<int> expected; // tab position among the remaining ones
    };
    // Removing the selected middle tab selects the one that moves into its position, and removing
    // the selected last tab selects the new last. If another tab goes, the selection stays with
    // its tab: that tab keeps position 0 in the third case and slides from 2 to 1 in the fourth.
    for (const auto& c : std::vector<Case>{{1, 1, 1}, {2, 2, 1}, {0, 1, 0}, {2, 0, 1}}) {
        auto layout = layoutOf({leaf(1), leaf(2), leaf(3)});
        layout.projects[0].selectedTabID = layout.projects[0].tabs[c.selected].id;
        // The tab at position p holds terminal p + 1.
        layout.removeTerminal(id(c.removed + 1));
        EXPECT_EQ(layout.projects[0].selectedTabID, layout.projects[0].tabs[*c.expected].id)
            << c.selected << " " << c.removed;
    }
    auto single = layoutOf({leaf(1)});
    single.removeTerminal(id(1));
    // Closing its last terminal leaves the project in place, selected and without tabs, which is a
    // valid state.
    EXPECT_TRUE(single.projects[0].tabs.empty());
    EXPECT_EQ(single.projects[0].selectedTabID, std::nullopt);
    EXPECT_EQ(single.selectedProjectID, id(500));
    EXPECT_NO_THROW(single.validate());

    auto focused = layoutOf({splitOf(1, splitOf(2, leaf(1), leaf(2)), leaf(3))});
    focused.focusTerminal(id(3));
    focused.removeTerminal(id(3));
    EXPECT_EQ(focused.focusedTerminalID(), id(1)) << "the first leaf, not the sibling";
}

TEST(TerminalProjectLayout, projectsAndNames)
{
    auto layout = TerminalProjectLayout::empty();
    const std::string long120(120, 'x');
    EXPECT_EQ(errorOf([&] { layout.createProject(" \n\t ", std::nullopt, std::nullopt); }), Kind::invalidName);
    EXPECT_EQ(errorOf([&] { layout.createProject(long120 + "y", std::nullopt, std::nullopt); }), Kind::invalidName);
    // 123 characters as passed, but trimming comes before counting, so exactly 120 remain.
    const auto a = layout.createProject("  " + long120 + "\n", std::nullopt, std::nullopt);
    EXPECT_EQ(layout.projects[0].name, long120);
    EXPECT_TRUE(layout.projects[0].tabs.empty());
    EXPECT_EQ(layout.selectedProjectID, a);
    // Grapheme clusters count, not bytes: 120 accented letters are a valid name.
    std::string accented;
    for (int i = 0; i < 120; ++i)
        accented += "e\xCC\x81";
    EXPECT_NO_THROW(layout.renameProject(a, accented));
    EXPECT_EQ(errorOf([&] { layout.renameProject(id(77), ""); }), Kind::invalidName) << "name checked first";
    EXPECT_EQ(errorOf([&] { layout.renameProject(id(77), "ok"); }), Kind::missingTarget);
    EXPECT_EQ(errorOf([&] {
                  // This first call succeeds, and project "x" with terminal 1 stays in the layout.
                  // The checks below depend on it, both for the duplicate terminal and for the
                  // order in which projects are removed.
                  layout.createProject("x", std::nullopt, id(1));
                  layout.createProject("y", std::nullopt, id(1));
              }),
              Kind::duplicateTerminal);
    EXPECT_EQ(errorOf([&] { layout.createTab(id(77), id(1)); }), Kind::duplicateTerminal) << "terminal checked first";
    EXPECT_EQ(errorOf([&] { layout.moveTerminalToNewTab(id(9), id(77)); }), Kind::missingTarget);

    const auto b = layout.createProject("B", "/srv", id(2));
    layout.splitTerminal(id(2), id(3), Axis::vertical);
    layout.selectedProjectID = a;
    // Returns the terminals the project held, in leaf order. The selection is on another project
    // and does not move.
    EXPECT_EQ(layout.removeProject(b), (std::vector<Uuid>{id(2), id(3)}));
    EXPECT_EQ(layout.selectedProjectID, a);
    // The projects are now a and "x"; with a removed, the selection passes to "x".
    layout.removeProject(layout.projects[0].id); // the selected first project
    EXPECT_EQ(layout.selectedProjectID, layout.projects[0].id) << "the first remaining";
    layout.removeProject(layout.projects[0].id);
    // Removing the last project must also clear the selection, or the layout would differ from an
    // empty one.
    EXPECT_EQ(layout, TerminalProjectLayout::empty());
}

TEST(TerminalProjectLayout, resizeClampsAndRefusesNonFiniteRatios)
{
    auto layout = layoutOf({splitOf(1, leaf(1), leaf(2))});
    const auto before = layout;
    // The split exists, so it is the ratio that is refused, with the same kind as an unknown
    // split. NaN needs this separate refusal, because comparing it with the bounds is false either
    // way and clamping cannot bring it into range.
    EXPECT_EQ(errorOf([&] { layout.resizeSplit(id(1001), std::nan("")); }), Kind::missingTarget);
    EXPECT_EQ(errorOf([&] { layout.resizeSplit(id(1001), -std::numeric_limits<double>::infinity()); }),
              Kind::missingTarget);
    EXPECT_EQ(errorOf([&] { layout.resizeSplit(id(1009), 0.5); }), Kind::missingTarget);
    EXPECT_EQ(layout, before);
    layout.resizeSplit(id(1001), 0.95);
    EXPECT_EQ(layout.projects[0].tabs[0].layout.splitNode()->ratio, 0.9);
    layout.resizeSplit(id(1001), 0.05);
    EXPECT_EQ(layout.projects[0].tabs[0].layout.splitNode()->ratio, 0.1);
}

TEST(TerminalProjectLayout, validateRejectsEachBrokenInvariant)
{
    EXPECT_NO_THROW(TerminalProjectLayout::empty().validate());
    const auto good = layoutOf({splitOf(1, leaf(1), leaf(2)), leaf(3)});
    EXPECT_NO_THROW(good.validate());
    // Each entry changes a fresh copy of the valid layout, which has terminals 1 and 2 split in
    // the first tab and 3 alone in the second. An entry should break one rule only, or its refusal
    // proves nothing about the rule it names.
    std::vector<std::pair<const char*, std::function<void(TerminalProjectLayout&)>>> breaks = {
        {"schema 2", [](auto& l) { l.schemaVersion = 2; }},
        {"no selected project", [](auto& l) { l.selectedProjectID.reset(); }},
        {"dangling selected project", [](auto& l) { l.selectedProjectID = id(99); }},
        {"121-character name", [](auto& l) { l.projects[0].name = std::string(121, 'n'); }},
        {"blank name", [](auto& l) { l.projects[0].name = " \n"; }},
        {"tabs without selection", [](auto& l) { l.projects[0].selectedTabID.reset(); }},
        {"no tabs with selection", [](auto& l) { l.projects[0].tabs.clear(); }},
        {"focus in another tab", [](auto& l) { l.projects[0].tabs[1].focusedTerminalID = id(1); }},
        {"terminal in two tabs",
         [](auto& l) {
             // The focus moves with the leaf; left at 3 it would point outside the tab and break
             // the focus rule too.
             l.projects[0].tabs[1].layout = leaf(2);
             l.projects[0].tabs[1].focusedTerminalID = id(2);
         }},
        {"terminal in two projects",
         [](auto& l) {
             // Complete and valid in itself, so the repeated terminal 3 is all that is wrong.
             l.projects.push_back({.id = id(501),
                                   .name = "Q",
                                   .tabs = {{.id = id(700), .layout = leaf(3), .focusedTerminalID = id(3)}},
                                   .selectedTabID = id(700)});
         }},
        {"duplicate tab id", [](auto& l) { l.projects[0].tabs[1].id = l.projects[0].tabs[0].id; }},
        {"duplicate split id", [](auto& l) { l.projects[0].tabs[1].layout = splitOf(1, leaf(3), leaf(4)); }},
        {"ratio 0.95", [](auto& l) { l.projects[0].tabs[0].layout = splitOf(1, leaf(1), leaf(2), 0.95); }},
    };
    for (const auto& [what, change] : breaks) {
        auto broken = good;
        change(broken);
        EXPECT_EQ(errorOf([&] { broken.validate(); }), Kind::invalidLayout) << what;
        EXPECT_EQ(TerminalProjectLayout::fromJson(broken.toJson()), broken) << what << ": reading does not validate";
    }
}

// Random edits on a valid layout keep it valid; failed edits leave it unchanged.
TEST(TerminalProjectLayout, randomEditSequencesKeepTheInvariants)
{
    // Fixed seeds let a failure be replayed from the seed and step in its message, given the same
    // standard library, since the distributions may differ between implementations.
    for (unsigned seed = 1; seed <= 40; ++seed) {
        std::mt19937 rng(seed);
        // Returns 0 to n - 1, and n must not be 0, or n - 1 wraps; callers test for empty lists
        // first. Used as a condition, pick(5) is true four times in five.
        auto pick = [&](std::size_t n) { return std::uniform_int_distribution<std::size_t>(0, n - 1)(rng); };
        auto layout = TerminalProjectLayout::empty();
        int nextTerminal = 1;
        for (int step = 0; step < 400; ++step) {
            const auto placed = layout.terminalIDs();
            std::vector<Uuid> splits;
            for (const auto& p : layout.projects)
                for (const auto& t : p.tabs)
                    for (const auto& s : t.layout.splitIDs())
                        splits.push_back(s);
            // Sometimes a terminal that is placed, sometimes one that is not.
            auto terminal = [&] {
                // The counter advances even if the edit then fails, so a number is not handed out
                // twice within a seed. At most two are drawn per step, which stays far inside the
                // range of id.
                return !placed.empty() && pick(5) ? placed[pick(placed.size())] : id(nextTerminal++);
            };
            auto projectID = [&] {
                // One time in six, or when there are no projects, this gives an id that matches
                // none, so edits also meet missing projects.
                return !layout.projects.empty() && pick(6) ? layout.projects[pick(layout.projects.size())].id
                                                           : Uuid::random();
            };
            const auto before = layout;
            const auto op = pick(9);
            // The arguments are drawn inside the lambda from lists taken before the edit, so the
            // edit cannot disturb the choice.
            const auto error = errorOf([&] {
                switch (op) {
                case 0:
                    layout.createProject(pick(4) ? "proj" : " ", std::nullopt,
                                         pick(2) ? std::optional(terminal()) : std::nullopt);
                    break;
                case 1: layout.createTab(projectID(), terminal()); break;
                case 2: layout.focusTerminal(terminal()); break;
                case 3:
                // Splitting has two of the nine numbers, which makes it twice as likely as the
                // other single operations.
                case 4:
                    layout.splitTerminal(terminal(), terminal(), pick(2) ? Axis::horizontal : Axis::vertical);
                    break;
                case 5: layout.removeTerminal(terminal()); break;
                case 6: layout.moveTerminalToNewTab(terminal(), projectID()); break;
                case 7:
                    // The range reaches past both ends, so many ratios have to be clamped for the
                    // layout to stay valid.
                    layout.resizeSplit(!splits.empty() && pick(4) ? splits[pick(splits.size())] : Uuid::random(),
                                       std::uniform_real_distribution<double>(-0.5, 1.5)(rng));
                    break;
                default:
                    // Removes a project one time in four and renames one otherwise.
                    if (pick(4) == 0)
                        layout.removeProject(projectID());
                    else
                        layout.renameProject(projectID(), "renamed");
                }
            });
            if (error) {
                ASSERT_EQ(layout, before) << "seed " << seed << " step " << step << " op " << op;
            }
            ASSERT_NO_THROW(layout.validate()) << "seed " << seed << " step " << step << " op " << op;
            if (!error && (op == 3 || op == 4)) {
                // Holds in whichever order the two arguments are evaluated. A split succeeds only
                // with a placed target and an unplaced newcomer, so just one number was drawn, the
                // latest.
                ASSERT_EQ(layout.focusedTerminalID(), id(nextTerminal - 1)) << "a split focuses the new pane";
            }
        }
        // Goes through text, so the clamped ratios must also come back as exactly the same
        // doubles.
        ASSERT_EQ(TerminalProjectLayout::fromJson(Json::parse(layout.toJson().dump())), layout) << "seed " << seed;
    }
}

TEST(TerminalProjectLayout, jsonForm)
{
    EXPECT_EQ(TerminalProjectLayout::empty().toJson(), Json::parse(R"({"schemaVersion":1,"projects":[]})"));
    // These numbers put letters into the ids; with digits alone, the upper and lower case checks
    // below would have nothing to change.
    auto layout = layoutOf({splitOf(1, leaf(0xAB01), leaf(0xAB02))});
    const auto json = layout.toJson();
    EXPECT_FALSE(json["projects"][0].contains("directory"));
    const auto& pane = json["projects"][0]["tabs"][0]["layout"];
    EXPECT_EQ(pane,
              Json::parse(R"({"split":{"id":")" + id(1001).toString()
                          + R"(","axis":"horizontal","ratio":0.5,"first":{"terminal":{"_0":")" + id(0xAB01).toString()
                          + R"("}},"second":{"terminal":{"_0":")" + id(0xAB02).toString() + R"("}}}})"));
    EXPECT_NE(lowerCased(id(0xAB01).toString()), id(0xAB01).toString());

    // Lower-case UUIDs, nulls and unknown keys read; UUIDs write back in upper case.
    auto lower = json.dump();
    for (const auto& u : {id(0xAB01), id(0xAB02), id(500), id(600), id(1001)}) {
        auto upper = u.toString();
        auto down = upper;
        for (auto& c : down)
            c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        // The search must move on by one. id(600) ends in 0258 and has no letters, so its
        // replacement is identical, and searching from the same place would find it forever.
        for (auto at = lower.find(upper); at != std::string::npos; at = lower.find(upper, at + 1))
            lower.replace(at, upper.size(), down);
    }
    auto relaxed = Json::parse(lower);
    // A null directory reads the same as a missing one.
    relaxed["projects"][0]["directory"] = nullptr;
    relaxed["projects"][0]["tabs"][0]["layout"]["split"]["first"]["extra"] = 1;
    relaxed["projects"][0]["name"] = "P";
    relaxed["extra"] = true;
    EXPECT_EQ(TerminalProjectLayout::fromJson(relaxed), layout);

    // A pane is exactly one of terminal and split, so neither and both are refused with the same
    // message.
    for (const char* bad : {R"({})", R"({"terminal":{"_0":"00000000-0000-0000-0000-000000000001"},"split":{}})"}) {
        try {
            (void)TerminalPaneLayout::fromJson(Json::parse(bad));
            // Reached only if the decoding did not throw.
            ADD_FAILURE() << bad;
        } catch (const JsonDecodeError& e) {
            EXPECT_EQ(e.problem(), "Invalid number of keys found, expected one.");
        }
    }
    auto badAxis = json;
    badAxis["projects"][0]["tabs"][0]["layout"]["split"]["axis"] = "diagonal";
    EXPECT_THROW((void)TerminalProjectLayout::fromJson(badAxis), JsonDecodeError);
    auto badID = json;
    badID["selectedProjectID"] = "not-a-uuid";
    EXPECT_THROW((void)TerminalProjectLayout::fromJson(badID), JsonDecodeError);
    auto missing = json;
    // Unlike directory, tabs is required: a project without any still needs the key.
    missing["projects"][0].erase("tabs");
    EXPECT_THROW((void)TerminalProjectLayout::fromJson(missing), JsonDecodeError);

    auto swapped = layoutOf({leaf(1), leaf(2)});
    auto other = swapped;
    // The same tabs in another order make a different layout, since equality respects tab order.
    std::swap(other.projects[0].tabs[0], other.projects[0].tabs[1]);
    EXPECT_NE(swapped, other);

    // Five different numbers, so two fields exchanged in the JSON would show.
    const TerminalProjectActivity activity{1, 2, 3, 4, 5};
    EXPECT_EQ(TerminalProjectActivity::fromJson(activity.toJson()), activity);
}

TEST(TerminalProjectActivity, countsOnlyTheProjectsOwnTerminals)
{
    const auto layout = layoutOf({splitOf(1, leaf(1), leaf(2))});
    std::unordered_map<Uuid, TerminalAgentSnapshot> agents;
    agents[id(1)].activity = TerminalAgentActivity::working;
    // Terminal 9 is not in the project, so unknown must stay 0.
    agents[id(9)].activity = TerminalAgentActivity::unknown;
    auto item = [](int terminal, TerminalAttentionKind kind, bool read, bool resolved) {
        TerminalAttentionItem i;
        // Despite its name, tabID is given a terminal's id here: the project's only tab is 600,
        // yet items for 1 and 2 are counted.
        i.tabID = id(terminal);
        i.kind = kind;
        if (read)
            i.readAt = Date::now();
        if (resolved)
            i.resolvedAt = Date::now();
        return i;
    };
    // The open question counts as needing an answer, pending and unread. The completed item has
    // been read, so it is only pending. The approval for 2 is resolved and counts nowhere, even
    // though it was never read, and the one for 9 is outside the project. That gives 1 answer
    // needed, 2 pending and 1 unread.
    const std::vector<TerminalAttentionItem> items = {
        item(1, TerminalAttentionKind::question, false, false),
        item(2, TerminalAttentionKind::completed, true, false),
        item(2, TerminalAttentionKind::approval, false, true),
        item(9, TerminalAttentionKind::approval, false, false),
    };
    EXPECT_EQ(TerminalProjectActivity::summarize(layout.projects[0], agents, items),
              (TerminalProjectActivity{.needsAnswer = 1, .working = 1, .unknown = 0, .pending = 2, .unread = 1}));
}
