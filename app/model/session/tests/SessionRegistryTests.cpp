#include "app/model/session/TerminalSessionRegistry.h"
#include "app/model/session/tests/SessionFixture.h"

using namespace corvane;
using namespace corvane::testing;

namespace {

using Kind = TerminalSessionEventKind;
using Location = TerminalSessionLocation;

class SessionRegistry : public SessionTest {
protected:
    TerminalSessionRegistry registry;
};

} // namespace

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
    EXPECT_EQ(session->eventStore(), nullptr);
    EXPECT_TRUE(session->attentionStore.expired());
    EXPECT_FALSE(session->onSessionClosed);
    EXPECT_FALSE(session->hasUnreadAttention());

    // A closed tab publishes nothing more.
    session->noteOutputRevision(3);
    EXPECT_EQ(registry.events()->events().size(), 4u);
    registry.unregister(session->id);
    EXPECT_EQ(registry.events()->events().size(), 4u);
}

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
