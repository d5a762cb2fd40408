#include "app/features/learned/CommandPaletteModel.h"
#include "app/features/learned/tests/LearnedTestSupport.h"
#include "app/model/L10n.h"

#include <gtest/gtest.h>

namespace corvane {
namespace {

LearnedCommandRecord learned(std::string command, std::int64_t observations, bool pinned = false)
{
    LearnedCommandRecord r;
    r.command = std::move(command);
    r.context = learnedtest::localContext();
    r.id = LearnedCommandRecord::makeID(r.command, r.context);
    r.observationCount = r.successCount = observations;
    r.isPinned = pinned;
    return r;
}

TEST(CommandPaletteModel, matchScoresFollowPrefixSubstringAndSubsequenceRules)
{
    const struct {
        const char* query;
        const char* text;
        std::optional<int> score;
    } cases[] = {
        {"ab", "abc def", 993}, {"bc", "abc def", 799},           {"def", "abc def", 796},
        {"adf", "abc def", 12}, {"acx", "abc def", std::nullopt}, {"É", "e", 999},
        {"ERR", "error", 995},  {"cafe", "Café au lait", 988},    {"lait", "café au lait", 792},
    };
    for (const auto& c : cases)
        EXPECT_EQ(CommandPaletteModel::matchScore(c.query, c.text), c.score) << c.query << " / " << c.text;
    EXPECT_EQ(CommandPaletteModel::matchScore("a", "a" + std::string(1199, 'x')), -200);
}

TEST(CommandPaletteModel, catalogueOrdersByPriorityAndKeepsSourceOrderOnTies)
{
    CommandPaletteSources sources;
    sources.recommendedLearnedCommands = {learned("make test", 5), learned("git pull", 3, true)};
    sources.shortcuts = {{Uuid::random(), "Deploy", std::nullopt}};
    for (int i = 0; i < 25; ++i)
        sources.quickPaths.push_back({"/srv/p" + std::to_string(i), Date{}, 1});
    SSHConnectionProfile favourite, plain;
    favourite.id = Uuid::random();
    favourite.name = "prod";
    favourite.host = "prod.example";
    favourite.isFavorite = true;
    plain.id = Uuid::random();
    plain.host = "build.example";
    plain.user = "ci";
    sources.sshProfiles = {plain, favourite};
    const Uuid tabID = Uuid::random();
    sources.tabs = {{tabID, "zsh", learnedtest::localContext()}};

    const auto items = CommandPaletteModel::catalogue(sources);
    ASSERT_EQ(items.size(), 4u + 2 + 1 + 20 + 2 + 1);
    EXPECT_EQ(items[0].title, "git pull"); // pinned, 1000
    EXPECT_EQ(items[1].id, "app:new-tab");
    EXPECT_EQ(items[2].title, "make test"); // 705
    EXPECT_EQ(items[2].priority, 705);
    EXPECT_EQ(items[2].systemImage, "command");
    EXPECT_EQ(items[3].id, "app:command-inspector");
    EXPECT_EQ(items[4].id, "app:tasks");
    EXPECT_EQ(items[5].id, "shortcut:" + sources.shortcuts[0].id.toString());
    EXPECT_EQ(items[5].subtitle, L10n::string("command_palette.current_tab"));
    EXPECT_EQ(items[6].title, "prod"); // favourite SSH, 480
    EXPECT_EQ(items[7].id, "app:settings");
    EXPECT_EQ(items[8].id, "path:/srv/p0"); // 351, in stored order
    EXPECT_EQ(items[8].title, "p0");
    EXPECT_EQ(items[27].id, "path:/srv/p19");
    EXPECT_EQ(items[28].subtitle, "ci@build.example");
    EXPECT_EQ(items[28].title, "ci@build.example");
    EXPECT_EQ(items[29].id, "tab:" + tabID.toString());
    EXPECT_EQ(items[29].action, (CommandPaletteItemAction{CommandPaletteItemAction::Tab{tabID}}));
    for (const auto& item : items)
        EXPECT_EQ(item.searchScore, 0);
}

TEST(CommandPaletteModel, filteringScoresThenPriorityThenCatalogueOrder)
{
    CommandPaletteSources sources;
    sources.recommendedLearnedCommands = {learned("make build", 3), learned("make check all", 9)};
    CommandPaletteModel model;
    model.setItems(CommandPaletteModel::catalogue(sources));

    EXPECT_EQ(model.filteredItems(" \n\t "), model.items());
    const auto make = model.filteredItems("  make ");
    ASSERT_GE(make.size(), 2u);
    // The shorter search text scores higher and outranks the item of higher priority.
    EXPECT_EQ(make[0].title, "make build");
    EXPECT_GT(make[0].searchScore, make[1].searchScore);

    // The kind label is part of the search text: every learned item matches its kind word, and
    // on equal scores the higher priority comes first.
    sources.recommendedLearnedCommands = {learned("make build", 3), learned("make check", 9)};
    CommandPaletteModel tied;
    tied.setItems(CommandPaletteModel::catalogue(sources));
    const auto kind = tied.filteredItems(L10n::string("command_palette.kind.learned"));
    ASSERT_EQ(kind.size(), 2u);
    EXPECT_EQ(kind[0].searchScore, kind[1].searchScore);
    EXPECT_EQ(kind[0].title, "make check");
    EXPECT_TRUE(model.filteredItems("zzzz").empty());
}

TEST(CommandPaletteModel, searchOfALargeMixedCatalogueAgreesWithEachItemsScoreAndOrder)
{
    // Plain and accented texts, long texts with negative prefix scores, and many equal scores and
    // priorities: enough matches for the long-list sort.
    CommandPaletteSources sources;
    const char* const words[] = {"make", "Café", "git", "日本", "gpsh", "λ→", "deploy", "ß"};
    for (int i = 0; i < 3000; ++i) {
        std::string command = std::string(words[i % 8]) + " " + words[(i / 8) % 8] + " " + std::to_string(i % 37);
        if (i % 211 == 0)
            command += " " + std::string(1200, 'x');
        sources.recommendedLearnedCommands.push_back(learned(command, 3 + i % 5, i % 500 == 0));
    }
    CommandPaletteModel model;
    model.setItems(CommandPaletteModel::catalogue(sources));

    for (const char* query :
         {"m", "make", "cafe", "e", "gpsh", "g p", "x", "alice", "srv", "ss", "ß", "本", "Λ", "1", "zz"}) {
        std::vector<CommandPaletteMatch> expected;
        for (std::size_t i = 0; i < model.items().size(); ++i) {
            const auto& item = model.items()[i];
            if (const auto score = CommandPaletteModel::matchScore(query, item.title + " " + item.subtitle + " "
                                                                              + item.kindTitle))
                expected.push_back({i, *score, item.priority});
        }
        std::stable_sort(expected.begin(), expected.end(), [](const auto& a, const auto& b) {
            return a.score != b.score ? a.score > b.score : a.priority > b.priority;
        });
        EXPECT_EQ(model.rankedMatches(query), expected) << query;
    }
    EXPECT_GT(model.rankedMatches("e").size(), 1024u);
}

TEST(CommandPaletteModel, keyboardActionsNeedAKeyDownWithoutShiftControlOptionOrCommand)
{
    constexpr std::uint32_t shift = 1u << 17, control = 1u << 18, option = 1u << 19, command = 1u << 20;
    constexpr std::uint32_t numericPad = 1u << 21, function = 1u << 23;
    using A = CommandPaletteKeyboardAction;
    const struct {
        std::uint16_t key;
        std::uint32_t flags;
        std::optional<A> action;
    } cases[] = {
        {126, numericPad | function, A::selectPrevious},
        {125, 0, A::selectNext},
        {36, 0, A::execute},
        {76, numericPad, A::execute},
        {53, 0, A::dismiss},
        {125, shift, std::nullopt},
        {36, command, std::nullopt},
        {53, option, std::nullopt},
        {126, control, std::nullopt},
        {0, 0, std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(CommandPaletteModel::keyboardAction(true, c.key, c.flags), c.action) << c.key << " " << c.flags;
    EXPECT_FALSE(CommandPaletteModel::keyboardAction(false, 36, 0));
}

TEST(CommandPaletteModel, scrollPlanKeepsTheMarginAndNeverPassesTheEnds)
{
    EXPECT_EQ(CommandPaletteScrollPolicy::visibleRowCount(20, 54, 2, 12, 430), 7);
    EXPECT_EQ(CommandPaletteScrollPolicy::visibleRowCount(3, 54, 2, 12, 430), 3);
    EXPECT_EQ(CommandPaletteScrollPolicy::visibleRowCount(20, 54, 2, 12, 10), 1);
    using P = CommandPaletteScrollPlan;
    const struct {
        int top, selected;
        P plan;
    } cases[] = {
        {0, 6, P::top(3)},   {5, 7, P::top(4)}, {2, 1, P::top(0)}, {0, 1, P::none()},
        {13, 19, P::none()}, {3, 6, P::none()}, {3, 5, P::top(2)}, {10, 19, P::top(13)},
    };
    for (const auto& c : cases)
        EXPECT_EQ(CommandPaletteScrollPolicy::plan(c.top, c.selected, 7, 20, 3), c.plan) << c.top << " " << c.selected;
    EXPECT_EQ(CommandPaletteScrollPolicy::plan(0, 5, 7, 7, 3), P::none());
    EXPECT_EQ(CommandPaletteScrollPolicy::plan(0, 0, 0, 7, 3), P::none());
}

TEST(CommandPalettePresentation, presentAndDismissToggleTheFlag)
{
    CommandPalettePresentationState state;
    EXPECT_FALSE(state.isPresented);
    state.present();
    state.present();
    EXPECT_TRUE(state.isPresented);
    state.dismiss();
    EXPECT_FALSE(state.isPresented);
}

} // namespace
} // namespace corvane
