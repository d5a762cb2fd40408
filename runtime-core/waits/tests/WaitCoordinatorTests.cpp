/*
 * Exercises the wait coordinator against a real event log and attention store, with tabs, clock
 * and monitoring switch faked by plain fixture fields. A test usually builds a spec, begins the
 * wait, changes the fake state, publishes an event and then drains the result. Publishing runs the
 * coordinator before it returns, so fake state must be changed before the event that should reveal
 * it. Nothing sleeps: time moves when a test changes the clock field or passes a time to expire.
 */
#include "runtime-core/attention/TerminalAttentionStore.h"
#include "runtime-core/waits/TerminalWaitCoordinator.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace corvane;

namespace {

using Outcome = TerminalWaitOutcome;
using Condition = TerminalWaitCondition;
using EKind = TerminalSessionEventKind;

// Shared setup for the tests. The coordinator's callbacks read the fields below at each call, so
// assigning to a field is enough to change what the coordinator sees next.
class WaitCoordinatorTest : public ::testing::Test {
protected:
    std::shared_ptr<TerminalSessionEventStore> log = std::make_shared<TerminalSessionEventStore>();
    TerminalAttentionStore attention{log};
    std::map<Uuid, TerminalWaitTargetSnapshot> targets;
    bool monitoring = true;
    // Seconds on the fake monotonic clock. A wait of 10 s begun at this value has its deadline at
    // 1010.
    double clock = 1000;
    // Declared after the log, the attention store and the state its callbacks read, so those are
    // built before it and destroyed after it.
    TerminalWaitCoordinator waits{
        log,
        [this](const Uuid& tab) -> std::optional<TerminalWaitTargetSnapshot> {
            const auto it = targets.find(tab);
            // A tab missing from the map counts as closed; erasing or never adding it is how a
            // test gets that answer.
            if (it == targets.end())
                return std::nullopt;
            return it->second;
        },
        [this] { return attention.activeItems(); },
        [this] { return monitoring; },
        [this] { return clock; },
    };
    Uuid tab = Uuid::random();
    Uuid otherTab = Uuid::random();
    // Owners must be UUID text, or begin refuses the wait as invalidSpec.
    std::string owner = Uuid::random().toString();

    void SetUp() override
    {
        // Both tabs start open with no agent, no commands and output revision 0.
        targets[tab] = {};
        targets[otherTab] = {};
    }

    TerminalWaitSpec spec(Condition condition, double timeout = 30)
    {
        // The cursor is taken when the spec is built, not when the wait begins. Events published
        // between the two therefore count as new to the wait.
        TerminalWaitSpec s(condition, log->cursor());
        // An events wait may leave the tab empty and then matches on any tab; the other conditions
        // are given one because they need it.
        if (condition != Condition::events)
            s.tabID = tab;
        s.timeoutSeconds = timeout;
        return s;
    }
    TerminalWaitSpec events() { return spec(Condition::events); }

    std::string begin(const TerminalWaitSpec& s, std::string id = Uuid::random().toString())
    {
        waits.begin(id, owner, s);
        return id;
    }
    // Gives the error of a refused wait, or nothing when it was accepted. An accepted wait is
    // really begun, so it takes up capacity and may leave a completion behind.
    std::optional<TerminalWaitError> refusal(const TerminalWaitSpec& s, const std::string& id, const std::string& who)
    {
        try {
            waits.begin(id, who, s);
        } catch (const Failure<TerminalWaitError>& f) {
            return f.error;
        }
        return std::nullopt;
    }
    std::optional<TerminalWaitError> refusal(const TerminalWaitSpec& s)
    {
        return refusal(s, Uuid::random().toString(), owner);
    }
    // Drains everything, so a second call sees just what ended since. The size check does not stop
    // the test, hence the placeholder result, which keeps front() off an empty vector.
    TerminalWaitResult only()
    {
        auto results = waits.drainCompletions();
        EXPECT_EQ(results.size(), 1u);
        return results.empty() ? TerminalWaitResult("", Outcome::matched, {}) : results.front();
    }
};

} // namespace

TEST_F(WaitCoordinatorTest, validationRefusesMalformedWaits)
{
    const double nan = std::nan(""), inf = std::numeric_limits<double>::infinity();
    // Both ends of the range are allowed, and negative zero counts as zero. The two zero waits end
    // at once, so of these three only the 60 s wait stays pending.
    for (double t : {0.0, -0.0, 60.0})
        EXPECT_EQ(refusal(spec(Condition::attention, t)), std::nullopt) << t;
    for (double t : {60.001, -1.0, nan, inf})
        EXPECT_EQ(refusal(spec(Condition::attention, t)), TerminalWaitError::invalidSpec) << t;
    EXPECT_EQ(refusal(events(), "not-a-uuid", owner), TerminalWaitError::invalidSpec);
    EXPECT_EQ(refusal(events(), Uuid::random().toString(), "owner"), TerminalWaitError::invalidSpec);

    auto noTab = spec(Condition::attention);
    noTab.tabID.reset();
    EXPECT_EQ(refusal(noTab), TerminalWaitError::invalidSpec);
    EXPECT_EQ(refusal(spec(Condition::commandFinished)), TerminalWaitError::invalidSpec);
    auto agentWait = spec(Condition::agentState);
    agentWait.instanceID = Uuid::random();
    agentWait.runID = Uuid::random();
    EXPECT_EQ(refusal(agentWait), TerminalWaitError::invalidSpec);
    agentWait.activity = TerminalAgentActivity::idle;
    // Accepted, but it does not stay pending, since the tab has no agent to follow. That is why
    // the count at the end is 2 and not 3.
    EXPECT_EQ(refusal(agentWait), std::nullopt);
    auto output = spec(Condition::outputChanged);
    EXPECT_EQ(refusal(output), TerminalWaitError::invalidSpec);
    output.revision = -1;
    EXPECT_EQ(refusal(output), TerminalWaitError::invalidSpec);
    // Revision 0 is valid, and the tab is at 0 too, so nothing newer exists and the wait stays
    // pending.
    output.revision = 0;
    output.instanceID = Uuid::random(); // ignored by this condition
    EXPECT_EQ(refusal(output), std::nullopt);
    EXPECT_EQ(waits.pendingCount(), 2u) << "the attention wait of 60 s and the output wait";
}

TEST_F(WaitCoordinatorTest, capacityAndDuplicateIdentifiers)
{
    std::vector<std::string> owners;
    for (int i = 0; i < 8; ++i)
        owners.push_back(Uuid::random().toString());
    // Spreads 120 waits over 8 owners, 15 each, to stay below the limit of 16 per owner while
    // nearing the total of 128.
    for (int i = 0; i < 120; ++i)
        waits.begin(Uuid::random().toString(), owners[i % 8], events());
    for (int i = 0; i < 8; ++i)
        waits.begin(Uuid::random().toString(), owner, spec(Condition::attention, 0)); // end at once: timeout
    EXPECT_EQ(waits.pendingCount(), 120u);
    const auto id = Uuid::random().toString();
    // Results not yet drained count towards the total: 120 pending and 8 finished make 128.
    // Draining frees the 8 places, and the same id is then accepted, which shows that the refusal
    // left no trace of it.
    EXPECT_EQ(refusal(events(), id, owner), TerminalWaitError::capacityExceeded);
    (void)waits.drainCompletions();
    EXPECT_EQ(refusal(events(), id, owner), std::nullopt);
    EXPECT_EQ(refusal(events(), id, owner), TerminalWaitError::duplicateID);
    waits.cancelAll(owners[0]);
    EXPECT_EQ(refusal(events(), id, owner), TerminalWaitError::duplicateID) << "still pending";

    const auto busy = Uuid::random().toString();
    // The former owner still holds one wait, so a fresh one is needed to count from zero. With 106
    // waits pending (120 + 1 - 15), 16 more make 122, so the next refusal comes from the owner's
    // limit and not from the total.
    WaitCoordinatorTest::owner = busy;
    (void)waits.drainCompletions();
    for (int i = 0; i < 16; ++i)
        begin(events());
    EXPECT_EQ(refusal(events()), TerminalWaitError::capacityExceeded) << "an owner's 17th wait";
    EXPECT_EQ(refusal(events(), Uuid::random().toString(), Uuid::random().toString()), std::nullopt);
}

TEST_F(WaitCoordinatorTest, zeroTimeoutAnswersAtOnce)
{
    targets[tab].outputRevision = 3;
    auto output = spec(Condition::outputChanged, 0);
    // The tab is already at revision 3, above 2, so the wait matches inside begin with no event
    // published. State is checked before the timeout of 0 takes effect; asking for more than 3
    // then gives a timeout.
    output.revision = 2;
    begin(output);
    EXPECT_EQ(only().outcome, Outcome::matched);
    output.revision = 3;
    begin(output);
    const auto r = only();
    EXPECT_EQ(r.outcome, Outcome::timeout);
    EXPECT_EQ(r.toJson().size(), 3u) << "a plain result has waitID, outcome and cursor only";
    EXPECT_EQ(waits.pendingCount(), 0u);
}

TEST_F(WaitCoordinatorTest, cancellationBelongsToTheOwner)
{
    const auto id = begin(events());
    // A cancel by another owner reports false and leaves the wait running.
    EXPECT_FALSE(waits.cancel(id, Uuid::random().toString()));
    EXPECT_EQ(waits.pendingCount(), 1u);
    EXPECT_FALSE(waits.cancel(id, "not-a-uuid"));
    EXPECT_TRUE(waits.cancel(id, owner));
    EXPECT_EQ(only().outcome, Outcome::cancelled);

    // Cancelled before it began: the same owner's begin ends at once, another owner's proceeds.
    const auto early = Uuid::random().toString();
    EXPECT_FALSE(waits.cancel(early, owner));
    const auto stranger = Uuid::random().toString();
    waits.begin(early, stranger, events());
    EXPECT_EQ(waits.pendingCount(), 1u);
    EXPECT_TRUE(waits.cancel(early, stranger));
    (void)waits.drainCompletions();
    // The stranger's wait under the same id did not use up this owner's cancellation, which is
    // kept for the id and owner together.
    waits.begin(early, owner, events());
    EXPECT_EQ(only().outcome, Outcome::cancelled);
    waits.begin(early, owner, events());
    EXPECT_EQ(waits.pendingCount(), 1u) << "the early cancellation was used up";

    // Ended but undrained: cancel reports false and is remembered.
    const auto ended = begin(spec(Condition::attention, 0));
    // The zero timeout has already ended this wait, so there is nothing pending to cancel. The
    // request is kept for the id all the same and ends the next begin that uses it.
    EXPECT_FALSE(waits.cancel(ended, owner));
    (void)waits.drainCompletions();
    waits.begin(ended, owner, events());
    EXPECT_EQ(waits.drainCompletions().back().outcome, Outcome::cancelled);
}

TEST_F(WaitCoordinatorTest, closedOwnersAndEarlyCancellationsAgeOutAfterAMinute)
{
    begin(events());
    begin(events());
    // Besides ending both waits, this marks the owner as closed at time 1000. Unlike an early
    // cancellation, the mark is not used up by one begin: it ends each later wait of the owner
    // until it ages out.
    waits.cancelAll(owner);
    EXPECT_EQ(waits.drainCompletions().size(), 2u);
    begin(events());
    EXPECT_EQ(only().outcome, Outcome::cancelled);
    // The time is passed in and the clock field stays at 1000. At 1060 the mark is 60 s old, which
    // is not yet over the limit; at 1060.5 it is, and it gets dropped.
    waits.expire(clock + 60);
    begin(events());
    EXPECT_EQ(only().outcome, Outcome::cancelled) << "exactly 60 seconds old is still remembered";
    waits.expire(clock + 60.5);
    begin(events());
    EXPECT_EQ(waits.pendingCount(), 1u);
}

TEST_F(WaitCoordinatorTest, deadlinesRunOnTheMonotonicClock)
{
    begin(spec(Condition::attention, 10));
    waits.expire(clock + 9.9);
    EXPECT_EQ(waits.pendingCount(), 1u);
    // The deadline itself counts as expired: 1009.9 leaves the wait pending, 1010 ends it.
    waits.expire(clock + 10);
    EXPECT_EQ(only().outcome, Outcome::timeout);

    // An event that arrives at or after the deadline ends the wait as a timeout, even a matching one.
    begin(events());
    auto onTab = events();
    onTab.tabID = tab;
    onTab.timeoutSeconds = 5;
    begin(onTab);
    // Moves time to 1005, exactly the second wait's deadline, while the first runs until 1030. No
    // expire call follows, so the events alone must bring out the timeout.
    clock += 5;
    log->publish(otherTab, EKind::outputChanged);
    EXPECT_EQ(only().outcome, Outcome::matched) << "the wait on the other tab was not even checked";
    log->publish(tab, EKind::outputChanged);
    EXPECT_EQ(only().outcome, Outcome::timeout);
}

TEST_F(WaitCoordinatorTest, cursorChecksComeFirst)
{
    auto foreign = spec(Condition::outputChanged);
    foreign.revision = 0;
    // A cursor from another epoch cannot be compared with this log, so the wait ends before its
    // condition is looked at.
    foreign.after = {Uuid::random(), 0};
    begin(foreign);
    EXPECT_EQ(only().outcome, Outcome::appRestarted);
    auto future = events();
    // Nothing has been published here, so sequence 5 lies ahead of the log.
    future.after.sequence = 5;
    begin(future);
    EXPECT_EQ(only().outcome, Outcome::futureCursor);

    // A store with room for 2 events loses the older ones once 4 are published, so a wait that
    // continues after sequence 1 has a gap. It must say so instead of silently skipping events,
    // and this holds for attention waits too.
    auto small = std::make_shared<TerminalSessionEventStore>(2);
    TerminalWaitCoordinator coordinator(
        small, [](const Uuid&) { return TerminalWaitTargetSnapshot{}; },
        [] { return std::vector<TerminalAttentionItem>{}; }, [] { return true; }, [] { return 0.0; });
    for (int i = 0; i < 4; ++i)
        small->publish(tab, EKind::outputChanged);
    for (Condition c : {Condition::events, Condition::attention}) {
        TerminalWaitSpec expired(c, {small->appEpoch(), 1});
        expired.tabID = tab;
        coordinator.begin(Uuid::random().toString(), owner, expired);
        EXPECT_EQ(coordinator.drainCompletions().at(0).outcome, Outcome::cursorExpired);
    }
}

TEST_F(WaitCoordinatorTest, targetsThatCloseOrChange)
{
    auto unknown = spec(Condition::outputChanged);
    unknown.revision = 0;
    // This tab is not in the map, so the lookup finds nothing and the wait ends inside begin.
    unknown.tabID = Uuid::random();
    begin(unknown);
    EXPECT_EQ(only().outcome, Outcome::targetClosed);

    auto output = spec(Condition::outputChanged);
    output.revision = 0;
    begin(output);
    // The fake tab is still in the map, so it is the closed event itself that ends the wait.
    log->publish(tab, EKind::closed);
    EXPECT_EQ(only().outcome, Outcome::targetClosed);

    const Uuid command = Uuid::random();
    auto finished = spec(Condition::commandFinished);
    finished.commandID = command;
    begin(finished);
    EXPECT_EQ(only().outcome, Outcome::targetReplaced) << "a command the tab does not list";
    // Once the tab lists the command as running, the wait can stay pending. The next event causes
    // another check, which finds it unfinished.
    targets[tab].commands[command] = {false, TerminalCommandLifecycleState::running};
    begin(finished);
    log->publish(tab, EKind::commandStarted);
    EXPECT_EQ(waits.pendingCount(), 1u);
    // The snapshot is updated before the event because the wait takes the finished flag and state
    // from the snapshot. In the other order the check would still see a running command.
    targets[tab].commands[command] = {true, TerminalCommandLifecycleState::failed};
    log->publish(tab, EKind::commandFinished);
    const auto r = only();
    EXPECT_EQ(r.outcome, Outcome::matched);
    EXPECT_EQ(r.commandID, command);
    EXPECT_EQ(r.commandState, TerminalCommandLifecycleState::failed);
    // A match on state reports the log's position at that moment, here the commandFinished event.
    EXPECT_EQ(r.cursor, log->cursor());
}

TEST_F(WaitCoordinatorTest, agentStateWaitsFollowOneRun)
{
    TerminalAgentSnapshot agent;
    agent.instanceID = Uuid::random();
    agent.runID = Uuid::random();
    agent.activity = TerminalAgentActivity::working;
    targets[tab].agent = agent;
    auto wait = spec(Condition::agentState);
    wait.instanceID = agent.instanceID;
    wait.runID = agent.runID;
    wait.activity = TerminalAgentActivity::idle;
    begin(wait);
    // A change to some other activity causes a check but no match; the wait asks for idle.
    targets[tab].agent->activity = TerminalAgentActivity::blocked;
    log->publish(tab, EKind::agentChanged);
    EXPECT_EQ(waits.pendingCount(), 1u);
    targets[tab].agent->activity = TerminalAgentActivity::idle;
    log->publish(tab, EKind::agentChanged);
    const auto r = only();
    EXPECT_EQ(r.outcome, Outcome::matched);
    EXPECT_EQ(r.agent, targets[tab].agent);

    // Were the agent left idle, the next begin would match at once. Working keeps the wait pending
    // until the run changes, and a new run id then ends it as replaced.
    targets[tab].agent->activity = TerminalAgentActivity::working;
    begin(wait);
    targets[tab].agent->runID = Uuid::random();
    log->publish(tab, EKind::agentChanged);
    EXPECT_EQ(only().outcome, Outcome::targetReplaced);
}

TEST_F(WaitCoordinatorTest, outputWaitsNeedAGreaterRevision)
{
    targets[tab].outputRevision = 4;
    auto wait = spec(Condition::outputChanged);
    wait.revision = 4;
    begin(wait);
    // An output event alone is not enough: revision 4 is not greater than the 4 asked for. It
    // takes 5 to match, and the result reports that number.
    log->publish(tab, EKind::outputChanged);
    EXPECT_EQ(waits.pendingCount(), 1u);
    targets[tab].outputRevision = 5;
    log->publish(tab, EKind::outputChanged);
    const auto r = only();
    EXPECT_EQ(r.revision, 5);
}

TEST_F(WaitCoordinatorTest, eventWaitsMatchTheFirstEventAfterTheirCursor)
{
    // Built before the publish, so its cursor lies before the event. The wait begins afterwards
    // and finds the event already in the log.
    const auto anyTab = events();
    log->publish(otherTab, EKind::outputChanged);
    begin(anyTab);
    auto r = only();
    EXPECT_EQ(r.outcome, Outcome::matched);
    EXPECT_EQ(r.event->tabID, otherTab);
    EXPECT_EQ(r.cursor, r.event->cursor);
    EXPECT_FALSE(r.toJson().contains("attention"));

    auto oneTab = events();
    oneTab.tabID = tab;
    begin(oneTab);
    log->publish(otherTab, EKind::outputChanged);
    EXPECT_EQ(waits.pendingCount(), 1u);
    (void)attention.recordTerminal({TerminalAttentionTerminalContext::Kind::bell, Uuid::random(), {}, {}, false}, tab);
    r = only();
    EXPECT_EQ(r.event->kind, EKind::attentionCreated);
    EXPECT_EQ(r.attention, r.event->attention);
    EXPECT_EQ(r.toJson()["cursor"], r.toJson()["event"]["cursor"]);
}

TEST_F(WaitCoordinatorTest, attentionWaitsMatchItemsCreatedAfterTheirCursor)
{
    (void)attention.recordTerminal({TerminalAttentionTerminalContext::Kind::bell, Uuid::random(), {}, {}, false}, tab);
    // Built after the first bell, so that item falls at or before the cursor although it is on the
    // right tab.
    auto wait = spec(Condition::attention);
    const auto id = begin(wait);
    EXPECT_EQ(waits.pendingCount(), 1u) << "an item at or before the cursor never matches";
    (void)attention.recordTerminal({TerminalAttentionTerminalContext::Kind::bell, Uuid::random(), {}, {}, false},
                                   otherTab);
    EXPECT_EQ(waits.pendingCount(), 1u);
    // This item passes both tests, tab and position. The bell on the other tab was also new but
    // did not match.
    const auto item = attention.recordTerminal(
        {TerminalAttentionTerminalContext::Kind::processExited, Uuid::random(), {}, 1, true}, tab);
    const auto r = only();
    EXPECT_EQ(r.waitID, id);
    EXPECT_EQ(r.attention, item);
    // The result points at the item's creation, so a wait continued from here does not return the
    // same item again.
    EXPECT_EQ(r.cursor, (TerminalEventCursor{log->appEpoch(), item->createdSequence}));
}

TEST_F(WaitCoordinatorTest, monitoringSwitchEndsAgentWaitsOnly)
{
    // With monitoring off, an attention wait is accepted but ends at once as disabled. Output and
    // events waits do not depend on the switch.
    monitoring = false;
    begin(spec(Condition::attention));
    EXPECT_EQ(only().outcome, Outcome::disabled);
    auto output = spec(Condition::outputChanged);
    output.revision = 0;
    begin(output);
    begin(events());
    EXPECT_EQ(waits.pendingCount(), 2u);

    monitoring = true;
    begin(spec(Condition::attention));
    // The switch is on at this point, so it is the call that ends the wait. The output and events
    // waits survive it and end at shutdown with appExited.
    waits.disableAgentWaits();
    EXPECT_EQ(only().outcome, Outcome::disabled);
    EXPECT_EQ(waits.pendingCount(), 2u);
    waits.shutdown();
    EXPECT_EQ(waits.pendingCount(), 0u);
    for (const auto& r : waits.drainCompletions())
        EXPECT_EQ(r.outcome, Outcome::appExited);
}

TEST_F(WaitCoordinatorTest, waitIdentifiersKeepTheirLetterCase)
{
    // The id must parse as a UUID, yet the answer returns the client's own text, so a client can
    // match its answers by plain string comparison.
    const std::string lower = "0f8fad5b-d9cb-469f-a165-70867728950e";
    waits.begin(lower, owner, spec(Condition::attention, 0));
    EXPECT_EQ(only().toJson()["waitID"], lower);
}
