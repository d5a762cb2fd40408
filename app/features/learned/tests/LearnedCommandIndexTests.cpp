/*
 * Exercises the in-memory index that turns finished command blocks into learned records. Blocks
 * enter through observe, which either refuses them or creates or updates the record whose id is
 * derived from command and context; the flag, removal and run calls then address records by that
 * id. Times are passed in by the caller, so the tests can place runs seconds or days apart without
 * waiting. Sorting is checked on hand-built records given to the constructor.
 */
#include "app/features/learned/LearnedCommandIndex.h"
#include "app/features/learned/tests/LearnedTestSupport.h"

#include <gtest/gtest.h>

namespace corvane {
namespace {

using learnedtest::finishedBlock;
using learnedtest::localContext;

// A fixed instant keeps the expected times independent of the clock of the machine running the
// tests.
const Date t0 = Date::fromUnixSeconds(1'700'000'000);

TEST(LearnedCommandIndex, firstCountedRunMakesARecord)
{
    LearnedCommandIndex index;
    const auto record = index.observe(finishedBlock("make test"), localContext(), t0);
    ASSERT_TRUE(record);
    EXPECT_EQ(record->command, "make test");
    EXPECT_EQ(record->observationCount, 1);
    EXPECT_EQ(record->successCount, 1);
    EXPECT_EQ(record->failureCount, 0);
    EXPECT_EQ(record->firstSeenAt, record->lastSeenAt);
    EXPECT_EQ(record->category, LearnedCommandCategory::custom);
    EXPECT_EQ(record->id, LearnedCommandRecord::makeID("make test", localContext()));
}

TEST(LearnedCommandIndex, aFailureBurstCountsOncePerMinuteFromTheLastCountedFailure)
{
    // The minute runs from the last failure that counted, at t0. The one at 30 seconds is dropped
    // and does not restart the minute, so the one at 61 seconds counts although it comes only 31
    // seconds later. The success at 10 seconds does not reset the minute either. A time before t0,
    // here -5 seconds, is also treated as inside it.
    LearnedCommandIndex index;
    const auto ctx = localContext();
    EXPECT_TRUE(index.observe(finishedBlock("make", 2), ctx, t0));
    EXPECT_TRUE(index.observe(finishedBlock("make", 0), ctx, t0.addingSeconds(10)));
    EXPECT_FALSE(index.observe(finishedBlock("make", 2), ctx, t0.addingSeconds(30)));
    EXPECT_FALSE(index.observe(finishedBlock("make", 2), ctx, t0.addingSeconds(-5)));
    // Of five runs three count: failures at 0 and 61 seconds and the success at 10, which gives
    // the totals 2, 1 and 3 below.
    const auto third = index.observe(finishedBlock("make", 2), ctx, t0.addingSeconds(61));
    ASSERT_TRUE(third);
    EXPECT_EQ(third->failureCount, 2);
    EXPECT_EQ(third->successCount, 1);
    EXPECT_EQ(third->observationCount, 3);
    EXPECT_EQ(third->lastFailureAt, t0.addingSeconds(61));

    // After only successes the first failure counts at once.
    EXPECT_TRUE(index.observe(finishedBlock("ls"), ctx, t0));
    // One second after a success is enough, since the minute is measured between failures and not
    // from any earlier sighting.
    const auto failure = index.observe(finishedBlock("ls", 1), ctx, t0.addingSeconds(1));
    ASSERT_TRUE(failure);
    EXPECT_EQ(failure->failureCount, 1);
}

TEST(LearnedCommandIndex, onlySucceededOrFailedBlocksInObservedContextsCount)
{
    LearnedCommandIndex index;
    // finishedBlock without a status stands for a success, so changing the completion source alone
    // is what makes this block and the next one uncountable.
    auto interrupted = finishedBlock("make");
    interrupted.completionSource = TerminalCommandCompletionSource::userInterrupt;
    auto superseded = finishedBlock("make");
    superseded.completionSource = TerminalCommandCompletionSource::superseded;
    const auto noStatus = finishedBlock("make", std::nullopt);
    for (const auto& block : {interrupted, superseded, noStatus})
        EXPECT_FALSE(index.observe(block, localContext(), t0));
    // The run itself succeeded; it is refused because its context was inferred and not observed.
    EXPECT_FALSE(index.observe(finishedBlock("make"),
                               localContext("/srv/app", TerminalExecutionContextConfidence::inferred), t0));
    EXPECT_TRUE(index.recordsByID().empty());

    // The same command in two directories gives two ids and therefore two records.
    index.observe(finishedBlock("make"), localContext("/srv/a"), t0);
    index.observe(finishedBlock("make"), localContext("/srv/b"), t0);
    EXPECT_EQ(index.recordsByID().size(), 2u);
}

TEST(LearnedCommandIndex, anExistingRecordTakesTheNewerContextAndKeepsItsFlags)
{
    LearnedCommandIndex index;
    auto first = localContext();
    const auto id = index.observe(finishedBlock("make"), first, t0)->id;
    index.dismiss(id);
    auto later = first;
    // Neither uid nor capturedAt is part of the id, so the second run finds the first record and
    // replaces its stored context instead of creating another.
    later.uid = 501;
    later.capturedAt = t0.addingSeconds(100);
    const auto record = index.observe(finishedBlock("make"), later, t0.addingSeconds(100));
    ASSERT_TRUE(record);
    EXPECT_EQ(record->context, later);
    EXPECT_TRUE(record->isDismissed);
    EXPECT_EQ(record->firstSeenAt, t0);
    EXPECT_EQ(record->observationCount, 2);
}

TEST(LearnedCommandIndex, pinDismissRemoveAndRunKeepTheirInvariants)
{
    LearnedCommandIndex index;
    const auto id = index.observe(finishedBlock("make"), localContext(), t0)->id;
    index.dismiss(id);
    // Setting the pin state lifts a dismissal even when the new state is unpinned. In the other
    // direction, dismissing takes the pin away, so a record is not left both pinned and dismissed.
    index.setPinned(false, id);
    EXPECT_FALSE(index.recordsByID().at(id).isDismissed);
    index.setPinned(true, id);
    index.dismiss(id);
    EXPECT_FALSE(index.recordsByID().at(id).isPinned);
    EXPECT_TRUE(index.recordsByID().at(id).isDismissed);
    index.markExecuted(id, t0.addingSeconds(5));
    EXPECT_EQ(index.recordsByID().at(id).lastExecutedAt, t0.addingSeconds(5));

    // A copy, not a reference, so that the comparison after the calls with unknown ids can reveal
    // a change to any record.
    const auto before = index.recordsByID();
    for (const std::string unknown : {"", "f00"}) {
        index.setPinned(true, unknown);
        index.dismiss(unknown);
        index.remove(unknown);
        index.markExecuted(unknown, t0);
    }
    EXPECT_EQ(index.recordsByID(), before);
    index.remove(id);
    EXPECT_TRUE(index.recordsByID().empty());
}

TEST(LearnedCommandIndex, pinnedComeFirstThenScoreThenLaterSighting)
{
    // Parameters are the run count n, the successes s among them and the age in days; failures are
    // the rest, n - s, which keeps the three counters consistent.
    auto make = [](std::string command, std::int64_t n, std::int64_t s, double ageDays, bool pinned) {
        LearnedCommandRecord r;
        r.command = std::move(command);
        r.context = localContext();
        r.id = LearnedCommandRecord::makeID(r.command, r.context);
        r.observationCount = n;
        r.successCount = s;
        r.failureCount = n - s;
        r.lastSeenAt = t0.addingSeconds(-ageDays * 86400);
        r.isPinned = pinned;
        return r;
    };
    const LearnedCommandIndex index({make("strong", 15, 15, 0, false), make("pinned weak", 1, 0, 90, true),
                                     make("middle", 3, 2, 30, false), make("same older", 3, 3, 2, false),
                                     make("same newer", 3, 3, 2, false)});
    // The two "same" records have equal counts and the same age of 2 days, so their order at
    // positions 2 and 3 is left unchecked. The pinned record leads in spite of no success and an
    // age of 90 days.
    auto records = index.sortedRecords(t0);
    ASSERT_EQ(records.size(), 5u);
    EXPECT_EQ(records[0].command, "pinned weak");
    EXPECT_EQ(records[1].command, "strong");
    EXPECT_EQ(records[4].command, "middle");

    // Equal scores fall back to the later sighting.
    auto a = make("a", 3, 3, 0, false), b = make("b", 3, 3, 0, false);
    b.lastSeenAt = a.lastSeenAt.addingSeconds(1);
    const LearnedCommandIndex tie({a, b});
    // The reference time lies a billion seconds, about 31 years, after the sightings, so one
    // second hardly affects recency. That leaves the later sighting to decide, and b comes first
    // although a was listed first.
    const auto tied = tie.sortedRecords(b.lastSeenAt.addingSeconds(1e9));
    EXPECT_EQ(tied[0].command, "b");
}

TEST(LearnedCommandIndex, aListWithAnIdTwiceKeepsTheLastOne)
{
    LearnedCommandRecord r;
    r.id = "x";
    r.command = "one";
    auto r2 = r;
    r2.command = "two";
    // Records are keyed by id while the list is read, so a repeated id neither adds a second entry
    // nor keeps the first.
    const LearnedCommandIndex index({r, r2});
    ASSERT_EQ(index.recordsByID().size(), 1u);
    EXPECT_EQ(index.recordsByID().at("x").command, "two");
}

} // namespace
} // namespace corvane
