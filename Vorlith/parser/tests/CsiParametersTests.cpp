/*
 * Tests the storage that collects CSI parameters and the read-only view over it. The collect
 * helper plays the parser's part: it resets the storage, feeds it digits and separators, and
 * returns it with a colon mask and an overflow flag. The tests then read the values through view()
 * to check clamping, the limit on the number of values, iteration, slices and the stop on a bad
 * index.
 */
#include "Vorlith/parser/CsiParameters.h"

#include <gtest/gtest.h>

#include <numeric>
#include <string_view>

using vorlith::CsiParameters;
using vorlith::CsiParameterStorage;

namespace {

// Feeds the digits and separators of a parameter string the way the parser's rules do.
struct Collected {
    CsiParameterStorage pars;
    // Bit n is set when value n was followed by a colon.
    uint64_t colonMask = 0;
    // Set once a separator finds the storage full; the rest of the text is then skipped.
    bool limitExceeded = false;
};

Collected collect(std::string_view text)
{
    Collected c;
    // Leaves one value 0, which is why an empty text gives {0}.
    c.pars.reset();
    for (char ch : text) {
        // Without this skip, the digits of a refused value would run into the last kept one, and
        // 24 followed by 25 would no longer end in 24.
        if (c.limitExceeded)
            continue;
        if (ch >= '0' && ch <= '9') {
            c.pars.addDigit(ch - '0');
        } else if (ch == ';' || ch == ':') {
            // Taken before the append, while the value just ended is still the last one: at the
            // colon of 4:3 the count is 1, so this is 0.
            const int64_t ended = c.pars.count - 1;
            if (!c.pars.appendParameter()) {
                c.limitExceeded = true;
                continue;
            }
            // Shifting a 64-bit value by 64 or more is undefined, hence the bound.
            if (ch == ':' && ended < 64)
                c.colonMask |= uint64_t{1} << ended;
        }
    }
    return c;
}

} // namespace

TEST(CsiParameters, collectedValuesFollowTheDigitAndSeparatorRules)
{
    struct Case {
        std::string_view text;
        std::vector<int64_t> values;
        uint64_t colonMask;
    };
    // A missing value reads as 0, and a value stops at 65535 whether the text is one above it or
    // far beyond. The five colons of 38:2::255:0:0 set bits 0 to 4.
    const Case cases[] = {
        {"", {0}, 0},          {"1;;3", {1, 0, 3}, 0},
        {"70000", {65535}, 0}, {"65535", {65535}, 0},
        {"65536", {65535}, 0}, {"6553", {6553}, 0},
        {"4:3", {4, 3}, 0b1},  {"38:2::255:0:0", {38, 2, 0, 255, 0, 0}, 0b11111},
    };
    for (const auto& c : cases) {
        const auto got = collect(c.text);
        EXPECT_EQ(got.pars.view().toVector(), c.values) << c.text;
        EXPECT_EQ(got.colonMask, c.colonMask) << c.text;
        EXPECT_FALSE(got.limitExceeded) << c.text;
    }
}

TEST(CsiParameters, storeHoldsAtMostTwentyFourValues)
{
    std::string text = "1";
    for (int i = 2; i <= 24; ++i)
        text += ";" + std::to_string(i);
    auto full = collect(text);
    EXPECT_FALSE(full.limitExceeded);
    ASSERT_EQ(full.pars.count, 24);
    std::vector<int64_t> expected(24);
    std::iota(expected.begin(), expected.end(), 1);
    EXPECT_EQ(full.pars.view().toVector(), expected);

    // The separator before 25 is refused, so the count stays 24 and the last value is untouched.
    auto over = collect(text + ";25");
    EXPECT_TRUE(over.limitExceeded);
    EXPECT_EQ(over.pars.count, 24);
    EXPECT_EQ(over.pars.view()[23], 24);

    // A reset starts the next sequence with one value 0, whatever the last one left.
    over.pars.reset();
    EXPECT_EQ(over.pars.view().toVector(), std::vector<int64_t>{0});
}

TEST(CsiParameters, viewIsARandomAccessCollection)
{
    const auto c = collect("5;6;7;8");
    const CsiParameters view = c.pars.view();
    EXPECT_EQ(view.count(), 4);
    EXPECT_EQ(view.size(), 4u);
    EXPECT_FALSE(view.isEmpty());
    EXPECT_EQ(view.startIndex(), 0);
    EXPECT_EQ(view.endIndex(), 4);
    EXPECT_EQ(view[0], 5);
    EXPECT_EQ(view[3], 8);
    EXPECT_EQ(std::accumulate(view.begin(), view.end(), int64_t{0}), 26);
    EXPECT_EQ(view.end() - view.begin(), 4);
    EXPECT_EQ(*(view.begin() + 2), 7);

    // The end is exclusive, so this holds the values at 1 and 2; the slice from 4 to 4 below is a
    // valid empty one.
    const CsiParameters tail = view.slice(1, 3);
    EXPECT_EQ(tail.toVector(), (std::vector<int64_t>{6, 7}));
    EXPECT_TRUE(view.slice(4, 4).isEmpty());

    const CsiParameters empty = CsiParameters::empty();
    EXPECT_TRUE(empty.isEmpty());
    EXPECT_EQ(empty.begin(), empty.end());
    EXPECT_EQ(CsiParameters::empty().base(), empty.base());
}

// Each statement runs in a child process that must die with a message matching the pattern, so the
// test run itself goes on. The cases are one past the end, a negative index, the empty view and a
// slice end of 3 over two values.
TEST(CsiParametersDeathTest, readingOutsideTheViewStopsInsteadOfReadingMemory)
{
    const auto c = collect("1;2");
    const CsiParameters view = c.pars.view();
    EXPECT_DEATH((void)view[2], "CsiParameters index 2");
    EXPECT_DEATH((void)view[-1], "CsiParameters index -1");
    EXPECT_DEATH((void)CsiParameters::empty()[0], "CsiParameters index 0");
    EXPECT_DEATH((void)view.slice(1, 3), "slice end");
}

namespace {

// An index outside the view, a negative one included, gives the fallback here, where operator[]
// stops the program.
TEST(CsiParametersTest, ValueOrGivesTheFallbackOnlyForAMissingValue)
{
    const int64_t values[] = {0, 7};
    const CsiParameters p(values, 2);
    EXPECT_EQ(p.valueOr(0, 1), 0); // a value given as 0 stays 0
    EXPECT_EQ(p.valueOr(1, 1), 7);
    EXPECT_EQ(p.valueOr(2, 5), 5);
    EXPECT_EQ(p.valueOr(-1, 5), 5);
    EXPECT_EQ(CsiParameters::empty().valueOr(0, 3), 3);
}

} // namespace
