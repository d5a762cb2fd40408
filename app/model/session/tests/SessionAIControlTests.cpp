// The session's AI control lease as the host's input roads ask it: who may send, renewal and
// expiry of a local lease, and the daemon's lease followed from its reports.

#include "app/model/L10n.h"
#include "app/model/session/tests/SessionFixture.h"
#include "common/tests/LogCapture.h"
#include "common/tests/ManualMainQueue.h"
#include "runtime-core/codec/Failure.h"

#include <gtest/gtest.h>

using namespace corvane;
using namespace corvane::testing;

namespace {

using SessionAIControl = SessionTest;

// Turns the refusal of requireAIControl into a value the table can compare: nullopt means the
// input passed. An exception of another type is not caught and fails the test.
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
        std::optional<std::string> endedLeaseOwner; // held a lease that was released
        std::optional<std::string> leaseOwner;
        // Seconds from now until the lease ends. A negative value puts in a lease that has already
        // run out, and rows without a leaseOwner ignore it.
        double expiresIn;
        std::optional<std::string> owner;
        std::optional<E> error;
    };
    const Case cases[] = {
        {std::nullopt, std::nullopt, 0, "a", std::nullopt},
        {std::nullopt, std::nullopt, 0, std::nullopt, std::nullopt},
        {"a", std::nullopt, 0, "a", E::retake},
        // Once a lease ended, other senders (a shell's `corvane input`) find the tab as before.
        {"a", std::nullopt, 0, "b", std::nullopt},
        {"a", std::nullopt, 0, std::nullopt, std::nullopt},
        {std::nullopt, "a", 60, "a", std::nullopt},
        {"b", "a", 60, "a", std::nullopt},
        {std::nullopt, "a", 60, "b", E::owned},
        {std::nullopt, "a", 60, std::nullopt, E::owned},
        {std::nullopt, "a", -1, "b", std::nullopt}, // expired first
        {std::nullopt, "a", -1, "a", E::retake},
    };
    for (const auto& c : cases) {
        auto session = makeSession();
        // The ended lease is set and then released through the session, because the release is
        // what leaves its former owner to be told to retake. Clearing the value by hand would skip
        // that step.
        if (c.endedLeaseOwner) {
            session->aiLease.set(TerminalAILease{*c.endedLeaseOwner, Date::now().addingSeconds(60)});
            session->releaseAIControl("released");
        }
        // Set after the earlier lease has ended, so a row can have both. With "b" ended and "a"
        // current, "a" passes: a former holder does not get in the way of the present one.
        if (c.leaseOwner)
            session->aiLease.set(TerminalAILease{*c.leaseOwner, Date::now().addingSeconds(c.expiresIn)});
        // The check takes no time argument, so expiry is judged by the real clock. With -1 the
        // lease is dropped before the owner is compared: "b" passes instead of getting owned, and
        // "a" gets retake as if its lease had been released.
        EXPECT_EQ(acquireError(*session, c.owner), c.error)
            << c.endedLeaseOwner.value_or("-") << " " << c.leaseOwner.value_or("-") << " " << c.expiresIn << " "
            << c.owner.value_or("-");
    }
}

TEST_F(SessionAIControl, aLocalLeaseIsRenewedOnlyByItsOwnerAndEndsOnceExpired)
{
    auto session = makeSession();
    auto archive = std::make_shared<ArchiveLog>();
    // The archive is put in directly, without a takeover, so its log will hold nothing but what
    // the expiry writes.
    session->aiArchive = std::make_unique<RecordingArchive>(archive);
    const Date start = Date::now();
    session->aiLease.set(TerminalAILease{"a", start.addingSeconds(120)});

    // A renewal counts 120 seconds from the time it is given, not from the old expiry: 60 + 120 =
    // 180, where adding to the old end would give 240.
    session->renewAIControl("a", start.addingSeconds(60));
    EXPECT_EQ(session->aiLease.get()->expiresAt, start.addingSeconds(180));
    EXPECT_THROW(session->renewAIControl("b", start.addingSeconds(61)), Failure<TerminalAIControlError>);

    // The end is inclusive. At 179 seconds the lease still stands, and at exactly 180 it is gone.
    session->expireAIControlIfNeeded(start.addingSeconds(179));
    EXPECT_TRUE(session->aiLease.get().has_value());
    session->expireAIControlIfNeeded(start.addingSeconds(180));
    EXPECT_FALSE(session->aiLease.get().has_value());
    EXPECT_EQ(archive->events, std::vector<std::string>{"lease_expired"}) << "the reason ends the archive";
    EXPECT_FALSE(session->aiArchive);
    // Renewal needs a lease that still exists. After the expiry even the former owner is refused,
    // so a late renewal cannot bring control back.
    EXPECT_THROW(session->renewAIControl("a", start.addingSeconds(181)), Failure<TerminalAIControlError>);
}

TEST_F(SessionAIControl, aDaemonSessionsLeaseFollowsItsReportsAndIsNeverExpiredHere)
{
    auto session = makeSession();
    TerminalRuntimeSessionInfo info;
    info.id = session->id;
    info.generation = Uuid::random();
    info.controlOwner = "agent";
    // The reported expiry is already five seconds past, yet the report must still be mirrored as a
    // lease: the session takes the daemon's word and does not compare it with its own clock.
    info.controlExpiresAt = Date::now().addingSeconds(-5);
    session->applyRuntimeInfo(info);
    ASSERT_TRUE(session->aiLease.get().has_value());
    EXPECT_EQ(session->aiLease.get()->owner, "agent");

    // The daemon expires its own leases; renewing here is not the way for its tabs.
    session->expireAIControlIfNeeded(Date::now());
    EXPECT_TRUE(session->aiLease.get().has_value());
    // Written out by hand so that a renewal that goes through is reported by ADD_FAILURE. Without
    // that line a missing exception would pass unnoticed, as the check sits in the catch block.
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

// Like acquireError, but for any operation and error type. E cannot be deduced from the argument,
// so the caller names it, and a failure carrying a different error type escapes and fails the
// test.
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
    // The controller exists but its process does not run. The refusal is a TerminalToolError, not
    // a control error, and it must come before a lease is written.
    EXPECT_EQ(errorOf<TerminalToolError>([&] { session->takeOverAIControl("a", start); }),
              TerminalToolError::processUnavailable);
    EXPECT_FALSE(session->aiLease.get());

    controllerLog->processRunning = true;
    session->takeOverAIControl("a", start);
    EXPECT_EQ(session->aiLease.get(), (TerminalAILease{"a", start.addingSeconds(120)}));
    EXPECT_TRUE(session->aiRequiresTakeover);
    // One second in, the lease of "a" still has 119 seconds to go, so "b" is refused. The same
    // takeover succeeds further down at 121 seconds, when a lease taken at the start has passed
    // its end of 120.
    EXPECT_EQ(errorOf<E>([&] { session->takeOverAIControl("b", start.addingSeconds(1)); }), E::owned);
    session->takeOverAIControl("a", start.addingSeconds(10)); // the owner restarts its 120 s
    EXPECT_EQ(session->aiLease.get()->expiresAt, start.addingSeconds(130));
    EXPECT_EQ(errorOf<E>([&] { session->requireAIControlLease("b"); }), E::owned);
    EXPECT_EQ(errorOf<E>([&] { session->requireAIControlLease("a"); }), std::nullopt);

    // Once the lease has gone, the mark stays: its holder's input needs a new takeover, clicks
    // a lease; every other sender finds the tab as before the takeover.
    session->releaseAIControl("released");
    EXPECT_TRUE(session->aiRequiresTakeover);
    EXPECT_EQ(errorOf<E>([&] { session->requireAIControl("a"); }), E::retake);
    EXPECT_EQ(errorOf<E>([&] { session->requireAIControl("b"); }), std::nullopt);
    EXPECT_EQ(errorOf<E>([&] { session->requireAIControl(std::nullopt); }), std::nullopt);
    // requireAIControl let "b" through just above, but this check refuses it. On a marked tab it
    // asks for a live lease whoever the sender is, and with no lease held the answer is retake
    // rather than owned.
    EXPECT_EQ(errorOf<E>([&] { session->requireAIControlLease("b"); }), E::retake);
    session->takeOverAIControl("a", start.addingSeconds(20));
    session->releaseAIControl("human_unlock");
    EXPECT_EQ(errorOf<E>([&] { session->requireAIControl("a"); }), E::retake) << "taken back again";
    EXPECT_EQ(errorOf<E>([&] { session->requireAIControl("b"); }), std::nullopt);

    // Another owner takes over once the lease has expired.
    session->takeOverAIControl("a", start);
    session->takeOverAIControl("b", start.addingSeconds(121));
    EXPECT_EQ(session->aiLease.get()->owner, "b");

    // The lease of "b" has to go first. Otherwise the refusals below could come from its
    // ownership, and busy would prove nothing about the shortcut or the transfer.
    session->releaseAIControl("released");
    session->isPlayingShortcut.set(true);
    EXPECT_EQ(errorOf<E>([&] { session->takeOverAIControl("a", start); }), E::busy);
    session->isPlayingShortcut.set(false);
    session->fileTransferStatus.set(TerminalFileTransferStatus{.phase = TerminalFileTransferPhase::transferring});
    EXPECT_EQ(errorOf<E>([&] { session->takeOverAIControl("a", start); }), E::busy);
    // The phase decides, not the presence of a status: a completed transfer is still set on the
    // session, yet the takeover passes.
    session->fileTransferStatus.set(TerminalFileTransferStatus{.phase = TerminalFileTransferPhase::completed});
    EXPECT_EQ(errorOf<E>([&] { session->takeOverAIControl("a", start); }), std::nullopt);
}

// Follows the archive through a whole lease, then through a failing flush and a failing open. The
// two failures are treated differently: one at the end must not keep control alive, while one at
// the start must prevent the takeover.
TEST_F(SessionAIControl, aTakeoverOpensOneArchiveAndItsEndWritesTheReasonLast)
{
    auto session = makeSession();
    auto events = std::make_shared<TerminalSessionEventStore>();
    session->setEventStore(events);
    auto archive = std::make_shared<ArchiveLog>();
    int opened = 0;
    // The factory counts its calls in opened and gives out archives that write to the shared log,
    // so the log can still be read after the session has let its archive go.
    session->aiArchives = recordingArchives(archive, &opened);
    (void)session->controller();
    controllerLog->processRunning = true;
    const Date start = Date::now();
    session->takeOverAIControl("a", start);
    session->takeOverAIControl("a", start.addingSeconds(5));
    EXPECT_EQ(opened, 1) << "a refresh keeps the open archive";
    EXPECT_TRUE(session->hasPendingAIExpiry());
    // The text and its flag must reach the archive unchanged, the carriage return included.
    session->recordAIInput("ls\r", true);
    EXPECT_EQ(archive->recorded, (std::vector<std::pair<std::string, bool>>{{"ls\r", true}}));
    session->releaseAIControl("human_unlock");
    // The second takeover adds no entry of its own. The log reads takeover, then the reason given
    // to the release, which has to be written before the archive is dropped.
    EXPECT_EQ(archive->events, (std::vector<std::string>{"takeover", "human_unlock"}));
    EXPECT_FALSE(session->aiArchive);
    EXPECT_FALSE(session->hasPendingAIExpiry());
    // One event for each of the three calls that changed the lease: the takeover, the refresh that
    // moved its end from 120 to 125 seconds, and the release.
    EXPECT_EQ(eventKinds(*events),
              (std::vector<TerminalSessionEventKind>(3, TerminalSessionEventKind::controlChanged)));

    // An archive that cannot be finalized is logged; control ends anyway.
    session->aiRequiresTakeover = false;
    session->takeOverAIControl("a", start);
    // Set after the takeover, so that opening the archive works and the failure strikes at the
    // release.
    archive->failFlush = true;
    captureLog();
    session->releaseAIControl("released");
    EXPECT_NE(capturedLog().find("Corvane AI archive could not be finalized: "), std::string::npos);
    EXPECT_FALSE(session->aiLease());
    EXPECT_FALSE(session->aiArchive);

    // An archive that cannot be opened refuses the takeover, changing nothing.
    session->aiArchives.open = [](const Uuid&, const std::string&) -> std::unique_ptr<TerminalAIArchiving> {
        throw std::system_error(std::make_error_code(std::errc::permission_denied));
    };
    // The earlier takeover marked the tab and its release kept the mark. It is cleared here so
    // that the last check can tell whether the refused takeover set it again.
    session->aiRequiresTakeover = false;
    EXPECT_THROW(session->takeOverAIControl("b", start), std::system_error);
    EXPECT_FALSE(session->aiLease());
    EXPECT_FALSE(session->aiRequiresTakeover);
}

// Separates two clocks: the queue's time, moved by hand, decides when the check runs, and the real
// clock decides whether the lease has expired. The session is built by hand because it must run on
// this queue.
TEST(SessionAIControlExpiry, theExpiryCheckRunsOnceTheLastTakeoverOrRenewalIsAFullLeaseOld)
{
    ManualMainQueue main;
    auto log = std::make_shared<ControllerLog>();
    log->processRunning = true;
    auto session = TerminalSession::make(
        main, 1, TerminalLaunchConfiguration::localShell(), Uuid::random(),
        [log](std::weak_ptr<TerminalSession>) { return std::make_unique<RecordingHostController>(log); });
    (void)session->controller();
    // The lease has run out by the wall clock when the check comes.
    const Date start = Date::now().addingSeconds(-200);
    session->takeOverAIControl("a", start);
    main.advance(60);
    session->renewAIControl("a", start.addingSeconds(60));
    main.advance(60); // the takeover's check was cancelled by the renewal
    // Queue time is 120, when the takeover's own check would have come. The lease is still there
    // although its end has passed, which also shows that reading aiLease does not expire it.
    EXPECT_TRUE(session->aiLease());
    main.advance(59);
    EXPECT_TRUE(session->aiLease());
    // The renewal came at queue time 60, so its check is due at 60 + 120 = 180. At 179 nothing has
    // happened, and this last second runs it.
    main.advance(1);
    EXPECT_FALSE(session->aiLease());
    EXPECT_FALSE(session->hasPendingAIExpiry());
    session->close();
}

TEST_F(SessionAIControl, theDaemonsReportsMarkForeignControlAndEndTheMirroredLease)
{
    auto session = makeSession();
    auto events = std::make_shared<TerminalSessionEventStore>();
    session->setEventStore(events);
    TerminalRuntimeSessionInfo info;
    info.id = session->id;
    info.generation = Uuid::random();
    // Sends a report with the given owner and an expiry 100 seconds ahead. The info is shared
    // between calls, so id and generation stay the same and the reports belong to one daemon
    // session.
    auto owned = [&](std::optional<std::string> owner) {
        info.controlOwner = std::move(owner);
        info.controlExpiresAt = Date::now().addingSeconds(100);
        session->applyRuntimeInfo(info);
    };
    owned("tool");
    owned("tool");
    // Two reports from the same owner make one event. A repeated report with a newly computed
    // expiry is no change of control.
    EXPECT_EQ(eventKinds(*events), std::vector<TerminalSessionEventKind>{TerminalSessionEventKind::controlChanged});
    EXPECT_TRUE(session->aiRequiresTakeover) << "a foreign tool holds the tab";

    // The application's own owner does not mark the tab.
    session->aiRequiresTakeover = false;
    // The session tells its own lease from a foreign one by comparing the reported owner with this
    // name, so it has to be set before the report arrives.
    session->assistantLeaseOwner = "assistant-1";
    owned("assistant-1");
    EXPECT_FALSE(session->aiRequiresTakeover);
    // The mark stays off, but the owner did change from "tool" to "assistant-1", and that is the
    // second event.
    EXPECT_EQ(events->events().size(), 2u);

    auto archive = std::make_shared<ArchiveLog>();
    session->aiArchive = std::make_unique<RecordingArchive>(archive);
    // The report still names "assistant-1" as owner. The missing expiry alone ends the lease,
    // which closes the archive with its own reason, forgets the assistant's name and publishes the
    // third event.
    info.controlExpiresAt.reset();
    session->applyRuntimeInfo(info);
    EXPECT_FALSE(session->aiLease());
    EXPECT_EQ(archive->events, std::vector<std::string>{"backend_released"});
    EXPECT_FALSE(session->assistantLeaseOwner);
    EXPECT_EQ(events->events().size(), 3u);
}

TEST_F(SessionAIControl, theApplicationsOwnInputGoesUnderAForeignLeaseAGivenOwnerOrANewAssistant)
{
    auto session = makeSession();
    session->aiRequiresTakeover = true;
    const auto made = session->acquireAssistantControl(std::nullopt, Date::now());
    EXPECT_TRUE(made.madeHere);
    EXPECT_TRUE(made.owner.starts_with("assistant-")) << made.owner;
    // The prefix has 10 characters and 36 follow it, so a made owner is 46 characters long.
    EXPECT_EQ(made.owner.size(), std::string("assistant-").size() + 36);
    // Lowercases a copy and compares it with the original, which holds only if the owner has no
    // capital letters. The lambda takes unsigned char because tolower is undefined for negative
    // char values.
    EXPECT_EQ(made.owner, [&] {
        std::string lower = made.owner;
        std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
        return lower;
    }());
    EXPECT_EQ(session->assistantLeaseOwner, made.owner);
    EXPECT_FALSE(session->aiRequiresTakeover) << "owner-less input is accepted again";

    // A given owner wins over the assistant name the session has just remembered.
    EXPECT_EQ(session->acquireAssistantControl("tool", Date::now()).owner, "tool");
    // With a lease in force and no owner given, the holder's name is used and no new one is made,
    // which madeHere reports to the caller.
    session->aiLease.set(TerminalAILease{"agent", Date::now().addingSeconds(60)});
    const auto foreign = session->acquireAssistantControl(std::nullopt, Date::now());
    EXPECT_EQ(foreign.owner, "agent");
    EXPECT_FALSE(foreign.madeHere);
}

TEST_F(SessionAIControl, aControlActionOnATabWithoutDaemonSessionWorksOnItsLocalLease)
{
    using E = TerminalAIControlError;
    using A = TerminalRuntimeAction;
    auto session = makeSession();
    (void)session->controller();
    controllerLog->processRunning = true;
    std::vector<std::optional<TerminalToolInputError>> outcomes;
    // Collects each answer in call order, with nullopt for success. The list is compared without
    // any waiting, so the callback has to be called before the action returns.
    auto apply = [&](A action, std::optional<std::string> owner) {
        session->applyAIControlAction(action, owner, [&](const auto& error) { outcomes.push_back(error); });
    };
    apply(A::acquireControl, "a");
    EXPECT_EQ(session->aiLease()->owner, "a");
    apply(A::renewControl, "b");
    apply(A::acquireControl, std::nullopt);
    // A resize is not a control action. It is rejected even though "a" holds the lease, and it
    // must leave that lease alone.
    apply(A::resize, "a");
    apply(A::releaseControl, std::nullopt);
    EXPECT_FALSE(session->aiLease());
    // In the order of the calls: the takeover passes, a renewal by "b" and an acquire without an
    // owner both get retake, the resize is rejected, and a release without an owner ends the lease
    // of "a".
    const std::vector<std::optional<TerminalToolInputError>> expected{
        std::nullopt, TerminalToolInputError(E::retake), TerminalToolInputError(E::retake),
        TerminalToolInputError(E::inputRejected), std::nullopt};
    EXPECT_EQ(outcomes, expected);
}

} // namespace

TEST(RuntimeErrorTexts, everyRuntimeErrorReadsAsASentenceAndUnknownCodesAreNamedInTheRefusal)
{
    using E = TerminalRuntimeConnectionError;
    using Kind = E::Kind;
    // Each plain case has its own sentence: never the bare code, never the general refusal.
    for (const auto kind :
         {Kind::unavailable, Kind::timedOut, Kind::cancelled, Kind::invalidCapability, Kind::invalidResponse,
          Kind::incompatibleProtocol, Kind::serviceChanged, Kind::frameTooLarge}) {
        const E error(kind);
        const auto text = describe(TerminalToolInputError(error));
        EXPECT_EQ(text, L10n::string(error.localizationKey())) << error.code();
        // The comparison above would also hold if the lookup merely handed the key back, so this
        // makes sure that the table has an entry.
        EXPECT_NE(text, error.localizationKey()) << "a sentence in the table";
        EXPECT_NE(text.find(' '), std::string::npos) << text;
        EXPECT_EQ(text.find('_'), std::string::npos) << "no code shows: " << text;
    }
    // A daemon code is answered by its own sentence when it has one, else named in the refusal.
    for (const auto& code : {std::string("control_owned"), std::string("control_changed")})
        EXPECT_EQ(describe(TerminalToolInputError(E::rejected(code))), L10n::string("runtime.error." + code));
    for (const auto& code :
         {std::string("resource_limit"), std::string("input_echo_changed"), std::string("runtime_error")}) {
        const auto text = describe(TerminalToolInputError(E::rejected(code)));
        EXPECT_EQ(text, L10n::format("runtime.error.rejected", {code}));
        EXPECT_NE(text.find(code), std::string::npos) << text;
        EXPECT_NE(text, code);
    }
    // A code with spaces in it is not repeated to the user. The general refusal names the word
    // "rejected" in its place.
    EXPECT_EQ(describe(TerminalToolInputError(E::rejected("not a code"))),
              L10n::format("runtime.error.rejected", {std::string("rejected")}));
}
