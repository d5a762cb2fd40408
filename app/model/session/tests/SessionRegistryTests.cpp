/*
 * Checks the registry that ties sessions to a shared event store, an attention store and a wait
 * coordinator. Registering a session hands it the stores and a close callback; closing it, or
 * destroying the registry, takes them away again. The tests act on sessions and then read what the
 * registry published or what the waits concluded. Waits are begun with an id and an owner and
 * finish with an outcome, which is fetched by draining the completions. The last tests cover agent
 * monitoring, which can be switched off for the whole registry.
 */
#include "app/model/session/TerminalSessionRegistry.h"
#include "app/model/session/tests/SessionFixture.h"

using namespace corvane;
using namespace corvane::testing;

namespace {

using Kind = TerminalSessionEventKind;
using Location = TerminalSessionLocation;

// The registry belongs to the derived fixture, so it is destroyed before the main queue and
// controller log in the base.
class SessionRegistry : public SessionTest {
protected:
    TerminalSessionRegistry registry;
};

} // namespace

// Six calls publish two events. The first registers the tab, one of the two calls that say
// detached publishes the move, and the rest add nothing because they repeat known facts or name an
// unknown tab.
TEST_F(SessionRegistry, registeringWiresTheSessionAndPublishesOnce)
{
    auto session = makeSession();
    registry.registerSession(session, Location::mainWindow);
    EXPECT_EQ(session->eventStore(), registry.events());
    EXPECT_EQ(session->attentionStore.lock(), registry.attention());
    EXPECT_TRUE(session->onSessionClosed);
    registry.registerSession(session, Location::mainWindow);
    registry.registerSession(session, Location::detached);
    registry.updateLocation(session->id, Location::detached);
    registry.updateLocation(Uuid::random(), Location::mainWindow);
    EXPECT_EQ(eventKinds(*registry.events()), (std::vector<Kind>{Kind::registered, Kind::locationChanged}));
    EXPECT_EQ(registry.events()->events()[0].location, Location::mainWindow);
    EXPECT_EQ(registry.events()->events()[1].location, Location::detached);
    EXPECT_EQ(registry.locations().at(session->id), Location::detached);
}

// The closed event has to be the last one for the tab, so someone reading the store in order meets
// nothing about it afterwards. Both agent events must therefore be published before it.
TEST_F(SessionRegistry, closingATabUnregistersItAfterItsLastEvents)
{
    auto session = makeSession();
    registry.registerSession(session, Location::mainWindow);
    session->updateAgentStatus([](TerminalAgentMonitor& m) {
        TerminalAgentSnapshot s;
        s.activity = TerminalAgentActivity::working;
        m.snapshot = s;
    });
    session->setUnreadAttention(true);

    session->close();
    EXPECT_FALSE(registry.sessions().contains(session->id));
    EXPECT_FALSE(registry.locations().contains(session->id));
    EXPECT_EQ(eventKinds(*registry.events()),
              (std::vector<Kind>{Kind::registered, Kind::agentChanged, Kind::agentChanged, Kind::closed}));
    // The links made at registration are undone: no event store, no attention store and no close
    // callback. The unread mark is cleared as well.
    EXPECT_EQ(session->eventStore(), nullptr);
    EXPECT_TRUE(session->attentionStore.expired());
    EXPECT_FALSE(session->onSessionClosed);
    EXPECT_FALSE(session->hasUnreadAttention());

    // A closed tab publishes nothing more.
    session->noteOutputRevision(3);
    EXPECT_EQ(registry.events()->events().size(), 4u);
    // Unregistering a tab that is already gone is harmless and publishes no second closed event.
    registry.unregister(session->id);
    EXPECT_EQ(registry.events()->events().size(), 4u);
}

// One tab has an agent status and the other has none; after the switch both must be empty. The
// last event reports the change for the tab that had one.
TEST_F(SessionRegistry, switchingAgentMonitoringOffResetsEveryMonitor)
{
    auto a = makeSession();
    auto b = makeSession();
    registry.registerSession(a, Location::mainWindow);
    registry.registerSession(b, Location::detached);
    a->updateAgentStatus([](TerminalAgentMonitor& m) { m.snapshot = TerminalAgentSnapshot{}; });
    registry.setAgentMonitoringEnabled(false);
    EXPECT_EQ(a->agentStatus(), std::nullopt);
    EXPECT_EQ(b->agentStatus(), std::nullopt);
    EXPECT_EQ(eventKinds(*registry.events()).back(), Kind::agentChanged);
}

// The inner block destroys the registry while the session lives on. The session must not be left
// pointing at the dead registry's store, and closing it later must work with nobody to tell.
TEST_F(SessionRegistry, aSessionOutlivingItsRegistryIsLeftUnregistered)
{
    auto session = makeSession();
    {
        TerminalSessionRegistry shortLived;
        shortLived.registerSession(session, Location::mainWindow);
    }
    EXPECT_EQ(session->eventStore(), nullptr);
    session->close(); // no registry to tell
    EXPECT_TRUE(session->sessionWasClosed);
}

namespace {

// Wait ids and owners are UUID texts.
const std::string firstWait = "00000000-0000-4000-8000-000000000001";
// The two wait ids differ in their last digit, so sorting completions by id puts the first wait at
// index 0.
const std::string secondWait = "00000000-0000-4000-8000-000000000002";
const std::string owner = "00000000-0000-4000-8000-0000000000AA";

// Starts from the registry's present event cursor. The revision is the one the caller already
// knows, so a later report with a higher one satisfies the wait.
TerminalWaitSpec outputWait(const TerminalSessionRegistry& registry, const Uuid& tabID, std::int64_t revision)
{
    TerminalWaitSpec spec(TerminalWaitCondition::outputChanged, registry.events()->cursor());
    spec.tabID = tabID;
    spec.revision = revision;
    return spec;
}

} // namespace

// One wait names a registered tab and the other a random id. The first starts at revision 0 and
// matches when the tab reports 3; the second has no tab to watch and ends as if its target had
// closed.
TEST_F(SessionRegistry, waitsSeeRegisteredTabsOnly)
{
    auto session = makeSession();
    registry.registerSession(session, Location::mainWindow);
    const auto waits = registry.waits();
    // Asking twice must return the same coordinator, because a wait begun on one object could not
    // be drained from another.
    EXPECT_EQ(registry.waits(), waits);
    waits->begin(firstWait, owner, outputWait(registry, session->id, 0));
    waits->begin(secondWait, owner, outputWait(registry, Uuid::random(), 0));
    session->noteOutputRevision(3);
    auto done = waits->drainCompletions();
    ASSERT_EQ(done.size(), 2u);
    // Sorted by wait id so that the checks do not depend on the order in which the waits finished.
    std::sort(done.begin(), done.end(), [](const auto& a, const auto& b) { return a.waitID < b.waitID; });
    EXPECT_EQ(done[0].outcome, TerminalWaitOutcome::matched);
    EXPECT_EQ(done[0].revision, 3);
    EXPECT_EQ(done[1].outcome, TerminalWaitOutcome::targetClosed);
}

// A typed line's block that the shell's report confirmed is awaited under its own id and
// under the report's; an id the tab never listed ends the wait at once.
TEST_F(SessionRegistry, aConfirmedBlockIsAwaitedUnderEitherId)
{
    auto session = makeSession();
    registry.registerSession(session, Location::mainWindow);
    // The typed line creates a block with an id of its own. The shell's report of the same command
    // then brings a second id, and the block count of 1 below shows that it was joined to the
    // existing block and not listed as a new one.
    session->commands().trackTypedInput("make\r", true, {});
    const Uuid typed = session->commandBlocks().at(0).id;
    const Uuid reported = Uuid::random();
    session->commands().shellIntegrationCommandStarted("make", {}, reported);
    ASSERT_EQ(session->commandBlocks().size(), 1u);
    const auto waits = registry.waits();
    const auto commandWait = [&](const Uuid& command) {
        TerminalWaitSpec spec(TerminalWaitCondition::commandFinished, registry.events()->cursor());
        spec.tabID = session->id;
        spec.commandID = command;
        return spec;
    };
    waits->begin(firstWait, owner, commandWait(typed));
    waits->begin(secondWait, owner, commandWait(reported));
    // The tab does not know this id, so the first drain returns this wait alone, while the other
    // two stay pending until the command finishes.
    waits->begin("00000000-0000-4000-8000-000000000003", owner, commandWait(Uuid::random()));
    auto done = waits->drainCompletions();
    ASSERT_EQ(done.size(), 1u);
    EXPECT_EQ(done[0].outcome, TerminalWaitOutcome::targetReplaced);
    // Exit status 2 is not zero, so both waits match with the command state failed: the wait is
    // for the finish, not for success.
    session->commands().finishActiveCommand(2, TerminalCommandCompletionSource::shellIntegration, {});
    done = waits->drainCompletions();
    ASSERT_EQ(done.size(), 2u);
    std::sort(done.begin(), done.end(), [](const auto& a, const auto& b) { return a.waitID < b.waitID; });
    // After sorting, index 0 is the wait on the typed id and index 1 the one on the reported id.
    // Each result must carry the id it was asked with, so a caller need not know about the other.
    for (const auto& [result, command] : {std::pair{done[0], typed}, std::pair{done[1], reported}}) {
        EXPECT_EQ(result.outcome, TerminalWaitOutcome::matched) << toString(result.outcome);
        EXPECT_EQ(result.commandID, command);
        EXPECT_EQ(result.commandState, TerminalCommandLifecycleState::failed);
    }
}

// The shared pointer keeps the coordinator alive after its registry is gone. It must then treat
// each tab as closed, and must not reach into the destroyed registry.
TEST_F(SessionRegistry, waitsOutlivingTheirRegistrySeeNoTabs)
{
    auto session = makeSession();
    std::shared_ptr<TerminalWaitCoordinator> waits;
    // Declared out here with an empty cursor because the real spec needs the registry, which
    // exists inside the block alone.
    TerminalWaitSpec spec(TerminalWaitCondition::outputChanged, {});
    {
        TerminalSessionRegistry shortLived;
        shortLived.registerSession(session, Location::mainWindow);
        waits = shortLived.waits();
        spec = outputWait(shortLived, session->id, 0);
    }
    waits->begin(firstWait, owner, spec);
    waits->expire();
    const auto done = waits->drainCompletions();
    ASSERT_EQ(done.size(), 1u);
    EXPECT_EQ(done[0].outcome, TerminalWaitOutcome::targetClosed);
}

// Registered in the order 3, 1, 2 but listed as 1, 2, 3: the tab's sequence number decides, not
// the registration order or the location.
TEST_F(SessionRegistry, sessionSnapshotsFollowTabCreationOrder)
{
    auto third = makeSession(TerminalLaunchConfiguration::localShell(), 3);
    auto first = makeSession(TerminalLaunchConfiguration::localShell(), 1);
    auto second = makeSession(TerminalLaunchConfiguration::localShell(), 2);
    registry.registerSession(third, Location::mainWindow);
    registry.registerSession(first, Location::detached);
    registry.registerSession(second, Location::mainWindow);
    const auto snapshots = registry.sessionSnapshots();
    ASSERT_EQ(snapshots.size(), 3u);
    EXPECT_EQ(snapshots[0].id, first->id);
    EXPECT_EQ(snapshots[0].location, Location::detached);
    EXPECT_EQ(snapshots[1].id, second->id);
    EXPECT_EQ(snapshots[2].id, third->id);
}

TEST_F(SessionRegistry, agentMonitoringOffEndsAgentWaitsAndStopsExpiry)
{
    auto session = makeSession();
    registry.registerSession(session, Location::mainWindow);
    TerminalAgentSnapshot agent;
    agent.instanceID = Uuid::random();
    agent.runID = Uuid::random();
    agent.activity = TerminalAgentActivity::working;
    agent.source = TerminalAgentSource::foregroundProcess;
    // Already a second in the past, so the expiry pass at the end would have to age this agent if
    // monitoring were on.
    agent.expiresAt = Date::now().addingSeconds(-1);
    session->updateAgentStatus([&](TerminalAgentMonitor& m) { m.snapshot = agent; });
    TerminalWaitSpec spec(TerminalWaitCondition::agentState, registry.events()->cursor());
    spec.tabID = session->id;
    spec.instanceID = agent.instanceID;
    spec.runID = agent.runID;
    // The agent is working and the wait is for idle, so it cannot match at once. Switching
    // monitoring off has to end it, with the outcome disabled.
    spec.activity = TerminalAgentActivity::idle;
    registry.waits()->begin(firstWait, owner, spec);
    registry.setAgentMonitoringEnabled(false);
    const auto done = registry.waits()->drainCompletions();
    ASSERT_EQ(done.size(), 1u);
    EXPECT_EQ(done[0].outcome, TerminalWaitOutcome::disabled);

    // A snapshot can still be stored while monitoring is off; the expiry pass must then leave it
    // exactly as it was.
    session->updateAgentStatus([&](TerminalAgentMonitor& m) { m.snapshot = agent; });
    registry.expireAgents(Date::now());
    EXPECT_EQ(session->agentStatus(), agent) << "no ageing while monitoring is off";
}

// Both tabs get the same agent, one second past its expiry; the difference is who owns it. The
// local one becomes unknown with the reason expired, though the status itself is kept. The
// daemon's one stays unchanged, since its state is the daemon's to decide.
TEST_F(SessionRegistry, expiryAgesOnlyLocallyMonitoredAgents)
{
    auto local = makeSession();
    auto daemon = makeSession();
    daemon->runtimeOwnsAgent = true;
    registry.registerSession(local, Location::mainWindow);
    registry.registerSession(daemon, Location::mainWindow);
    TerminalAgentSnapshot agent;
    agent.activity = TerminalAgentActivity::working;
    agent.expiresAt = Date::now().addingSeconds(-1);
    for (const auto& session : {local, daemon})
        session->updateAgentStatus([&](TerminalAgentMonitor& m) { m.snapshot = agent; });
    registry.expireAgents(Date::now());
    ASSERT_TRUE(local->agentStatus());
    EXPECT_EQ(local->agentStatus()->activity, TerminalAgentActivity::unknown);
    EXPECT_EQ(local->agentStatus()->reason, TerminalAgentReason::expired);
    EXPECT_EQ(daemon->agentStatus(), agent);
}
