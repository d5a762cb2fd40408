/*
 * Checks how a session keeps its agent status in step with its process, its shell commands and the
 * daemon's reports, and which events reach the store. Changes go through updateAgentStatus, which
 * runs a mutation on the monitor and, if the snapshot differs, publishes it to observers; an event
 * follows only for some differences. A flag on the session tells whether the daemon owns the
 * agent, in which case the session leaves the status alone when the process exits or a command
 * starts.
 */
#include "app/model/session/tests/SessionFixture.h"

using namespace corvane;
using namespace corvane::testing;

namespace {

using Kind = TerminalSessionEventKind;
using State = TerminalSession::State;

// Each call draws new random IDs, so two snapshots differ even with the same activity. The expiry
// is filled in so that a test can see it being cleared.
TerminalAgentSnapshot workingAgent()
{
    TerminalAgentSnapshot s;
    s.instanceID = Uuid::random();
    s.runID = Uuid::random();
    s.kind = TerminalAgentKind::codex;
    s.activity = TerminalAgentActivity::working;
    s.source = TerminalAgentSource::foregroundProcess;
    s.reason = TerminalAgentReason::foregroundDetected;
    s.updatedAt = Date::now();
    s.expiresAt = Date::now();
    return s;
}

class SessionAgentStatus : public SessionTest {
protected:
    // Uses whatever store the events member holds at the time of the call, so a test that wants a
    // fresh log has to replace the member first.
    std::shared_ptr<TerminalSession>
    registered(TerminalLaunchConfiguration launch = TerminalLaunchConfiguration::localShell())
    {
        auto session = makeSession(std::move(launch));
        session->setEventStore(events);
        return session;
    }

    // The tab's own monitor shows a working agent.
    static void giveAgent(TerminalSession& session)
    {
        // Replaces the whole snapshot. On a registered session this already publishes an
        // agentChanged event, which later counts have to allow for.
        session.updateAgentStatus([](TerminalAgentMonitor& m) { m.snapshot = workingAgent(); });
    }

    std::shared_ptr<TerminalSessionEventStore> events = std::make_shared<TerminalSessionEventStore>();
};

} // namespace

TEST_F(SessionAgentStatus, stateWritesPublishExitAndAgentEvents)
{
    struct Case {
        const char* name;
        bool agent;
        bool runtimeOwnsAgent;
        bool registered;
        std::vector<State> writes; // after the first, only the last write's events are checked
        std::vector<Kind> events;
        std::optional<TerminalAgentActivity> activity;
        // Counted over all writes of the row, unlike the events: two writes give 2 even where the
        // last one publishes nothing.
        int stateNotifications;
    } cases[] = {
        {"agent exits with its process",
         true,
         false,
         true,
         {State::exited(0)},
         {Kind::agentChanged, Kind::processExited},
         TerminalAgentActivity::exited,
         1},
        {"daemon owns the agent",
         true,
         true,
         true,
         {State::exited(0)},
         {Kind::processExited},
         TerminalAgentActivity::working,
         1},
        {"exited again", true, false, true, {State::exited(0), State::exited(1)}, {}, TerminalAgentActivity::exited, 2},
        {"no agent", false, false, true, {State::exited(std::nullopt)}, {Kind::processExited}, std::nullopt, 1},
        {"restart", true, false, true, {State::makeRunning()}, {}, TerminalAgentActivity::working, 1},
        {"running again after an exit",
         true,
         false,
         true,
         {State::exited(0), State::makeRunning()},
         {},
         TerminalAgentActivity::exited,
         2},
        {"unregistered", true, false, false, {State::exited(0)}, {}, TerminalAgentActivity::exited, 1},
    };
    for (const auto& c : cases) {
        events = std::make_shared<TerminalSessionEventStore>();
        auto session = c.registered ? registered() : makeSession();
        if (c.agent)
            giveAgent(*session);
        // The first two rows differ in this flag alone. Without it the exit also ends the agent
        // and publishes agentChanged before processExited; with it the agent stays working and
        // just the process event appears.
        session->runtimeOwnsAgent = c.runtimeOwnsAgent;
        int notified = 0;
        auto connection = session->state.changes().connect([&](const State&) { ++notified; });
        for (std::size_t i = 0; i < c.writes.size(); ++i) {
            // The store is swapped right before the last write, which leaves out the event from
            // giveAgent and those of earlier writes. For two exits in a row the fresh log must
            // stay empty: the second exit is no news.
            if (i + 1 == c.writes.size()) {
                events = std::make_shared<TerminalSessionEventStore>();
                if (c.registered)
                    session->setEventStore(events);
            }
            session->state.set(c.writes[i]);
        }
        EXPECT_EQ(eventKinds(*events), c.events) << c.name;
        EXPECT_EQ(notified, c.stateNotifications) << c.name;
        const auto& status = session->agentStatus();
        EXPECT_EQ(status ? std::optional(status->activity) : std::nullopt, c.activity) << c.name;
        // Applies to agents the session ended itself. An exit with the process has no known
        // result, and the expiry set by workingAgent must be gone.
        if (status && status->activity == TerminalAgentActivity::exited && !c.runtimeOwnsAgent) {
            EXPECT_EQ(status->reason, TerminalAgentReason::processExited) << c.name;
            EXPECT_EQ(status->lastResult, TerminalAgentResult::unknown) << c.name;
            EXPECT_EQ(status->expiresAt, std::nullopt) << c.name;
        }
        EXPECT_EQ(session->agentStatus(), session->agentMonitor.snapshot) << c.name;
    }
}

TEST_F(SessionAgentStatus, theAgentEventCarriesTheNewStatusAlreadyPublished)
{
    auto session = registered();
    giveAgent(*session);
    std::vector<std::optional<TerminalAgentActivity>> seen;
    const auto token = events->observe([&](const TerminalSessionEvent& e) {
        // Runs inside the state write, so reading the session here shows what another observer of
        // the event would see: the status has to be published before the event goes out.
        if (e.kind == Kind::agentChanged) {
            ASSERT_TRUE(e.agent);
            EXPECT_EQ(session->agentStatus(), e.agent);
            seen.push_back(e.agent->activity);
        }
    });
    session->state.set(State::exited(0));
    // Also proves that the observer ran, exactly once. Without it the checks inside the callback
    // could be skipped silently.
    EXPECT_EQ(seen, std::vector<std::optional<TerminalAgentActivity>>{TerminalAgentActivity::exited});
    // The store belongs to the fixture and outlives this test's locals, which the observer holds
    // by reference.
    events->removeObserver(token);
}

TEST_F(SessionAgentStatus, updatesPublishEvidenceChangesOnly)
{
    auto session = registered();
    int notified = 0;
    auto connection = session->agentStatus.changes().connect([&](const auto&) { ++notified; });

    giveAgent(*session);
    EXPECT_EQ(eventKinds(*events), std::vector<Kind>{Kind::agentChanged});
    EXPECT_EQ(notified, 1);

    // Timing and report sequence alone: observers hear it, the log does not.
    session->updateAgentStatus([](TerminalAgentMonitor& m) {
        m.snapshot->updatedAt = Date::fromUnixSeconds(m.snapshot->updatedAt.unixSeconds() + 5);
        m.snapshot->expiresAt.reset();
        m.snapshot->reportSequence += 1;
    });
    EXPECT_EQ(notified, 2);
    EXPECT_EQ(events->events().size(), 1u);

    // Nothing changed: nothing written.
    session->updateAgentStatus([](TerminalAgentMonitor&) {});
    EXPECT_EQ(notified, 2);

    // The mutation's result comes back.
    const auto activity = session->updateAgentStatus([](TerminalAgentMonitor& m) {
        m.snapshot->activity = TerminalAgentActivity::idle;
        return m.snapshot->activity;
    });
    EXPECT_EQ(activity, TerminalAgentActivity::idle);
    // Two events for three real changes: the new agent and the step to idle. The timing update
    // between them left no entry.
    EXPECT_EQ(eventKinds(*events), (std::vector<Kind>{Kind::agentChanged, Kind::agentChanged}));
}

TEST_F(SessionAgentStatus, aRefusedMutationChangesNothingVisible)
{
    auto session = registered();
    giveAgent(*session);
    const auto before = session->agentStatus();
    const auto logged = events->events().size();
    TerminalAgentReport stale;
    stale.token = "not the capability";
    // The first refusal comes from the monitor itself, which rejects the token. The second edits
    // the snapshot and then throws, so a half-done change would show if the mutation's edits were
    // not undone or kept apart until it returns.
    EXPECT_THROW(session->updateAgentStatus([&](TerminalAgentMonitor& m) { m.report(stale, Date::now()); }),
                 Failure<TerminalAgentReportError>);
    EXPECT_THROW(session->updateAgentStatus([](TerminalAgentMonitor& m) {
        m.snapshot->activity = TerminalAgentActivity::blocked;
        throw std::runtime_error("refused halfway");
    }),
                 std::runtime_error);
    EXPECT_EQ(session->agentStatus(), before);
    EXPECT_EQ(events->events().size(), logged);
}

TEST_F(SessionAgentStatus, aCommandLineThatStartsAnAgentIsObservedAndEndsWithItsCommand)
{
    auto session = registered();
    session->commands().shellIntegrationCommandStarted("codex", TerminalTranscript{}, std::nullopt);
    ASSERT_TRUE(session->agentStatus()) << "the command line starts an agent";
    EXPECT_EQ(session->agentStatus()->source, TerminalAgentSource::shellCommand);
    EXPECT_EQ(session->agentStatus()->kind, TerminalAgentKind::codex);

    // The command ends but the session's state is not written, so the reason is commandEnded and
    // not processExited.
    session->commands().finishActiveCommand(0, TerminalCommandCompletionSource::shellIntegration, TerminalTranscript{});
    ASSERT_TRUE(session->agentStatus());
    EXPECT_EQ(session->agentStatus()->activity, TerminalAgentActivity::exited);
    EXPECT_EQ(session->agentStatus()->reason, TerminalAgentReason::commandEnded);

    // A daemon-owned agent is not observed by the application.
    auto owned = registered();
    // Has to be set before the command starts, since the start is the moment when the command line
    // is looked at.
    owned->runtimeOwnsAgent = true;
    owned->commands().shellIntegrationCommandStarted("codex", TerminalTranscript{}, std::nullopt);
    EXPECT_EQ(owned->agentStatus(), std::nullopt);
}

TEST_F(SessionAgentStatus, closingAMirroredTabClearsItsStatusBeforeTheRegistryHearsOfIt)
{
    auto session = registered();
    TerminalRuntimeSessionInfo info;
    info.id = session->id;
    info.generation = Uuid::random();
    info.agent = workingAgent();
    // A report that carries an agent is what turns on runtimeOwnsAgent; the test does not set the
    // flag itself.
    session->applyRuntimeInfo(info);
    ASSERT_TRUE(session->runtimeOwnsAgent);
    ASSERT_TRUE(session->agentStatus());
    // Writes the closing into the same log as the agent events, so that their order can be read
    // from it.
    session->onSessionClosed = [&](const Uuid& id) { events->publish(id, Kind::closed); };

    session->close();
    EXPECT_EQ(session->agentStatus(), std::nullopt);
    ASSERT_GE(events->events().size(), 2u);
    // The check above keeps size() - 2 from wrapping around, as the size is unsigned. The entry
    // before the last must be the agent change with no agent in it, followed by closed.
    const auto& agentEvent = events->events()[events->events().size() - 2];
    EXPECT_EQ(agentEvent.kind, Kind::agentChanged);
    EXPECT_EQ(agentEvent.agent, std::nullopt);
    EXPECT_EQ(events->events().back().kind, Kind::closed);
}

TEST_F(SessionAgentStatus, aTabThatNeverHadAnAgentExitsAndClosesWithoutAgentEvents)
{
    auto session = registered();
    session->state.set(State::exited(0));
    session->close();
    // Clearing a status that was already empty counts as no change. No closed event appears
    // either, since this test sets no onSessionClosed hook to publish one.
    EXPECT_EQ(eventKinds(*events), std::vector<Kind>{Kind::processExited});
}
