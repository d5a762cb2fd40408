// The session's AI control lease as the host's input roads ask it: who may send, renewal and
// expiry of a local lease, and the daemon's lease followed from its reports.

#include "app/model/session/tests/SessionFixture.h"
#include "runtime-core/codec/Failure.h"

#include <gtest/gtest.h>

using namespace corvane;
using namespace corvane::testing;

namespace {

using SessionAIControl = SessionTest;

std::optional<TerminalAIControlError> acquireError(TerminalSession& session, const std::optional<std::string>& owner)
{
    try {
        session.requireAIControl(owner);
        return std::nullopt;
    } catch (const Failure<TerminalAIControlError>& failure) {
        return failure.error;
    }
}

TEST_F(SessionAIControl, inputPassesOnlyForTheLeaseHolderOrWhileNoLeaseIsHeld)
{
    using E = TerminalAIControlError;
    struct Case {
        std::optional<std::string> leaseOwner;
        double expiresIn;
        bool requiresTakeover;
        std::optional<std::string> owner;
        std::optional<E> error;
    };
    const Case cases[] = {
        {std::nullopt, 0, false, "a", std::nullopt},
        {std::nullopt, 0, false, std::nullopt, std::nullopt},
        {std::nullopt, 0, true, "a", E::retake},
        {"a", 60, false, "a", std::nullopt},
        {"a", 60, true, "a", std::nullopt},
        {"a", 60, false, "b", E::owned},
        {"a", 60, false, std::nullopt, E::owned},
        {"a", -1, false, "b", std::nullopt}, // expired first
        {"a", -1, true, "b", E::retake},
    };
    for (const auto& c : cases) {
        auto session = makeSession();
        session->aiRequiresTakeover = c.requiresTakeover;
        if (c.leaseOwner)
            session->aiLease.set(TerminalAILease{*c.leaseOwner, Date::now().addingSeconds(c.expiresIn)});
        EXPECT_EQ(acquireError(*session, c.owner), c.error)
            << c.leaseOwner.value_or("-") << " " << c.expiresIn << " " << c.owner.value_or("-");
    }
}

TEST_F(SessionAIControl, aLocalLeaseIsRenewedOnlyByItsOwnerAndEndsOnceExpired)
{
    auto session = makeSession();
    std::vector<std::string> released;
    session->aiControl.release = [&](TerminalSession&, std::string_view reason) { released.emplace_back(reason); };
    const Date start = Date::now();
    session->aiLease.set(TerminalAILease{"a", start.addingSeconds(120)});

    session->renewAIControl("a", start.addingSeconds(60));
    EXPECT_EQ(session->aiLease.get()->expiresAt, start.addingSeconds(180));
    EXPECT_THROW(session->renewAIControl("b", start.addingSeconds(61)), Failure<TerminalAIControlError>);

    session->expireAIControlIfNeeded(start.addingSeconds(179));
    EXPECT_TRUE(session->aiLease.get().has_value());
    session->expireAIControlIfNeeded(start.addingSeconds(180));
    EXPECT_FALSE(session->aiLease.get().has_value());
    EXPECT_EQ(released, std::vector<std::string>{"lease_expired"});
    EXPECT_THROW(session->renewAIControl("a", start.addingSeconds(181)), Failure<TerminalAIControlError>);
}

TEST_F(SessionAIControl, aDaemonSessionsLeaseFollowsItsReportsAndIsNeverExpiredHere)
{
    auto session = makeSession();
    TerminalRuntimeSessionInfo info;
    info.id = session->id;
    info.generation = Uuid::random();
    info.controlOwner = "agent";
    info.controlExpiresAt = Date::now().addingSeconds(-5);
    session->applyRuntimeInfo(info);
    ASSERT_TRUE(session->aiLease.get().has_value());
    EXPECT_EQ(session->aiLease.get()->owner, "agent");

    // The daemon expires its own leases; renewing here is not the way for its tabs.
    session->expireAIControlIfNeeded(Date::now());
    EXPECT_TRUE(session->aiLease.get().has_value());
    try {
        session->renewAIControl("agent", Date::now());
        ADD_FAILURE() << "renewed";
    } catch (const Failure<TerminalAIControlError>& failure) {
        EXPECT_EQ(failure.error, TerminalAIControlError::busy);
    }

    info.controlExpiresAt.reset();
    session->applyRuntimeInfo(info);
    EXPECT_FALSE(session->aiLease.get().has_value()) << "an owner without expiry is no lease";
}

template <class E>
std::optional<E> errorOf(const std::function<void()>& operation)
{
    try {
        operation();
        return std::nullopt;
    } catch (const Failure<E>& failure) {
        return failure.error;
    }
}

TEST_F(SessionAIControl, aTakeoverLeasesTheTabMarksItAndIsRefusedWhileAnotherOwnerOrTheTerminalIsBusy)
{
    using E = TerminalAIControlError;
    auto session = makeSession();
    const Date start = Date::now();
    (void)session->controller();
    EXPECT_EQ(errorOf<TerminalToolError>([&] { session->takeOverAIControl("a", start); }),
              TerminalToolError::processUnavailable);
    EXPECT_FALSE(session->aiLease.get());

    controllerLog->processRunning = true;
    session->takeOverAIControl("a", start);
    EXPECT_EQ(session->aiLease.get(), (TerminalAILease{"a", start.addingSeconds(120)}));
    EXPECT_TRUE(session->aiRequiresTakeover);
    EXPECT_EQ(errorOf<E>([&] { session->takeOverAIControl("b", start.addingSeconds(1)); }), E::owned);
    session->takeOverAIControl("a", start.addingSeconds(10)); // the owner restarts its 120 s
    EXPECT_EQ(session->aiLease.get()->expiresAt, start.addingSeconds(130));
    EXPECT_EQ(errorOf<E>([&] { session->requireAIControlLease("b"); }), E::owned);
    EXPECT_EQ(errorOf<E>([&] { session->requireAIControlLease("a"); }), std::nullopt);

    // Once the lease has gone, the mark stays: input needs a new takeover, clicks a lease.
    session->releaseAIControl("released");
    EXPECT_EQ(errorOf<E>([&] { session->requireAIControl("a"); }), E::retake);
    session->aiRequiresTakeover = false;
    EXPECT_EQ(errorOf<E>([&] { session->requireAIControl("a"); }), std::nullopt);
    EXPECT_EQ(errorOf<E>([&] { session->requireAIControlLease("a"); }), E::retake);

    // Another owner takes over once the lease has expired.
    session->takeOverAIControl("a", start);
    session->takeOverAIControl("b", start.addingSeconds(121));
    EXPECT_EQ(session->aiLease.get()->owner, "b");

    session->releaseAIControl("released");
    session->isPlayingShortcut.set(true);
    EXPECT_EQ(errorOf<E>([&] { session->takeOverAIControl("a", start); }), E::busy);
    session->isPlayingShortcut.set(false);
    session->fileTransferStatus.set(TerminalFileTransferStatus{.phase = TerminalFileTransferPhase::transferring});
    EXPECT_EQ(errorOf<E>([&] { session->takeOverAIControl("a", start); }), E::busy);
    session->fileTransferStatus.set(TerminalFileTransferStatus{.phase = TerminalFileTransferPhase::completed});
    EXPECT_EQ(errorOf<E>([&] { session->takeOverAIControl("a", start); }), std::nullopt);
}

} // namespace
