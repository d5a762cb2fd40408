// The grids a tab keeps of its daemon terminal: which one the output at an offset was written
// for, changes noted once, another generation's dropped, the oldest going past the limit.

#include "app/model/session/TerminalOutputGrid.h"

#include <gtest/gtest.h>

using namespace corvane;

namespace {

using Grids = std::vector<TerminalOutputGrid>;

} // namespace

TEST(OutputGrids, theOutputAtAnOffsetWasWrittenForTheLastChangeBeforeIt)
{
    const auto g = Uuid::random();
    Grids grids;
    TerminalOutputGrids::remember(grids, {g, 10, 80, 24});
    TerminalOutputGrids::remember(grids, {g, 500, 80, 24}); // the same grid again: no change
    TerminalOutputGrids::remember(grids, {g, 900, 140, 40});
    ASSERT_EQ(grids, (Grids{{g, 10, 80, 24}, {g, 900, 140, 40}}));
    struct Case {
        std::uint64_t offset;
        std::int64_t columns;
    } cases[] = {{0, 80}, {10, 80}, {899, 80}, {900, 140}, {5000, 140}};
    for (const auto& c : cases) {
        const auto found = TerminalOutputGrids::at(grids, g, c.offset);
        ASSERT_TRUE(found) << c.offset;
        EXPECT_EQ(found->columns, c.columns) << c.offset;
    }
    EXPECT_FALSE(TerminalOutputGrids::at(grids, Uuid::random(), 900)) << "another generation has none";
}

TEST(OutputGrids, aNewGenerationStartsAfreshAndTheOldestGoPastTheLimit)
{
    const auto old = Uuid::random(), current = Uuid::random();
    Grids grids{{old, 0, 80, 24}};
    TerminalOutputGrids::remember(grids, {current, 0, 100, 30});
    EXPECT_EQ(grids, (Grids{{current, 0, 100, 30}}));
    // Two changes at one offset: the later one holds from there.
    TerminalOutputGrids::remember(grids, {current, 40, 90, 30});
    TerminalOutputGrids::remember(grids, {current, 40, 70, 30});
    EXPECT_EQ(grids.back(), (TerminalOutputGrid{current, 40, 70, 30}));
    EXPECT_EQ(grids.size(), 2u);
    // A size the daemon never has is not kept.
    TerminalOutputGrids::remember(grids, {current, 50, 0, 30});
    TerminalOutputGrids::remember(grids, {current, 50, 1001, 30});
    EXPECT_EQ(grids.size(), 2u);
    for (std::int64_t i = 0; i < 40; ++i)
        TerminalOutputGrids::remember(grids, {current, static_cast<std::uint64_t>(100 + i), 20 + i, 30});
    ASSERT_EQ(grids.size(), TerminalOutputGrids::maximumGrids);
    EXPECT_EQ(grids.back().columns, 59);
    EXPECT_EQ(grids.front().columns, 59 - static_cast<std::int64_t>(TerminalOutputGrids::maximumGrids) + 1);
}

TEST(OutputGrids, aGridReadsBackFromItsTextAndRefusesSidesTheDaemonNeverHas)
{
    const TerminalOutputGrid grid{Uuid::random(), 4096, 132, 43};
    EXPECT_EQ(TerminalOutputGrid::fromJson(grid.toJson()), grid);
    for (const auto& [key, value] :
         {std::pair<const char*, std::int64_t>{"columns", 0}, {"rows", 1001}, {"offset", -1}}) {
        auto text = grid.toJson();
        text[key] = value;
        EXPECT_THROW((void)TerminalOutputGrid::fromJson(text), JsonDecodeError) << key;
    }
}
