// The row build's statistics: counted per build while statistics are on, summed until reset.

#include "Vorlith/render/fonts/FontLookup.h"
#include "Vorlith/render/gl/RowDrawDataBuilder.h"
#include "Vorlith/render/text/tests/TextBuilderFixture.h"

#include <gtest/gtest.h>

using namespace vorlith;
using namespace vorlith::testing;

// One builder goes through all the steps, so each expected value depends on the steps before it.
// Its row cache decides what is rebuilt, and the counters record that work while statistics are
// on.
TEST(RowBuildStatistics, rebuiltRowsAreCountedPerBuildAndSummedUntilReset)
{
    TerminalRows rows(20, 3);
    rows.feed("one\r\ntwo\r\nthree");
    const auto context = makeContext(20);
    FrameGeometry geometry;
    geometry.cellWidth = 8;
    geometry.cellHeight = 16;
    geometry.viewWidth = 160;
    geometry.viewHeight = 48;
    geometry.fonts = context.fonts;
    MemoryGpuDevice device;
    std::string error;
    auto builder = RowDrawDataBuilder::make(device, FontLookup::shared(), false, &error);
    ASSERT_NE(builder, nullptr) << error;
    builder->profileStatistics = true;

    // active is the count of the latest build made with statistics on, total the sum since the
    // last reset.
    struct Step {
        const char* what;
        const char* feed;
        bool statistics;
        int64_t active;
        int64_t total;
    };
    // The escape sequences move the cursor to a row and overwrite one character, so a single line
    // changes. The change made with statistics off is rebuilt but not counted: both counters keep
    // their values, and the next step adds just its own row, 4 + 1 = 5.
    const Step steps[] = {
        {"first frame", "", true, 3, 3},
        {"nothing changed", "", true, 0, 3},
        {"one line changed", "\x1b[2;1Hx", true, 1, 4},
        {"statistics off", "\x1b[1;1Hy", false, 1, 4},
        {"on again", "\x1b[3;1Hz", true, 1, 5},
    };
    for (const Step& step : steps) {
        rows.feed(step.feed);
        builder->profileStatistics = step.statistics;
        (void)builder->buildDrawData(rows.snapshot, context, geometry);
        EXPECT_EQ(builder->activeProfileCounters().rowsRebuilt, step.active) << step.what;
        EXPECT_EQ(builder->totalProfileCounters().rowsRebuilt, step.total) << step.what;
        EXPECT_EQ(builder->totalProfileCounters().atlasInvalidationBuildAttempts, 0) << step.what;
    }
    builder->resetProfileCounters();
    EXPECT_EQ(builder->totalProfileCounters(), MetalProfileCounters{});
}
