/*
 * Checks how a session takes on the identity and state of the daemon session behind it. The first
 * group feeds hand-made reports into applyRuntimeInfo and related calls, using the recording
 * controller, and looks at fields, events and the order of callbacks. The second group runs
 * against a real daemon through DaemonHostController, so its tests must run the main loop until a
 * report arrives before they check anything. A report's generation is the thread through both
 * groups: a new one changes the tab's identity and drops what belonged to the old one. The last
 * test covers the issue banner.
 */
#include "app/model/session/tests/DaemonHostController.h"
#include "app/model/session/tests/SessionFixture.h"
#include "app/runtime/tests/RuntimeClientFixture.h"
#include "runtime-core/codec/Failure.h"

using namespace corvane;
using namespace corvane::testing;

namespace {

using Kind = TerminalSessionEventKind;

// Fills in the id, the generation and the optional agent and leaves the rest at its defaults, so a
// test can change one fact at a time.
TerminalRuntimeSessionInfo report(const Uuid& id, const Uuid& generation,
                                  std::optional<TerminalAgentSnapshot> agent = std::nullopt)
{
    TerminalRuntimeSessionInfo info;
    info.id = id;
    info.generation = generation;
    info.agent = std::move(agent);
    return info;
}

// The time is part of the snapshot, so two snapshots with the same activity but different times
// compare as unequal.
TerminalAgentSnapshot agentDoing(TerminalAgentActivity activity, double at)
{
    TerminalAgentSnapshot s;
    s.activity = activity;
    s.updatedAt = Date::fromUnixSeconds(at);
    return s;
}

class SessionRuntimeBinding : public SessionTest {
protected:
    // Gives the session an event store directly, with no registry, and counts identity changes.
    // Tests that need to see more replace the callback.
    std::shared_ptr<TerminalSession> registered()
    {
        auto session = makeSession();
        session->setEventStore(events);
        session->onRuntimeIdentityChanged = [this] { ++identityChanges; };
        return session;
    }

    std::shared_ptr<TerminalSessionEventStore> events = std::make_shared<TerminalSessionEventStore>();
    int identityChanges = 0;
};

} // namespace

// The report carries a random id, so it must be dropped whole. The pending epoch is set beforehand
// because a report that is accepted clears it, and objectWillChange is watched to show that not
// even a needless notification gets out.
TEST_F(SessionRuntimeBinding, aReportForAnotherSessionChangesNothing)
{
    auto session = registered();
    const auto runID = session->processRunID;
    session->runtimePendingCreationEpoch = Uuid::random();
    int notified = 0;
    auto c = session->objectWillChange.connect([&] { ++notified; });
    session->applyRuntimeInfo(report(Uuid::random(), Uuid::random(), agentDoing(TerminalAgentActivity::working, 1)));
    EXPECT_EQ(session->runtimeInfo(), std::nullopt);
    EXPECT_EQ(session->processRunID, runID);
    EXPECT_TRUE(session->runtimePendingCreationEpoch);
    EXPECT_FALSE(session->runtimeOwnsAgent);
    EXPECT_EQ(identityChanges, 0);
    EXPECT_EQ(notified, 0);
    EXPECT_TRUE(events->events().empty());
}

TEST_F(SessionRuntimeBinding, generationsAnnounceIdentityChangesOnceAfterTheFieldsAreSet)
{
    auto session = registered();
    const auto first = Uuid::random();
    const auto second = Uuid::random();
    std::vector<std::string> order;
    // Each report names another owner, so each one's control state shows as a new lease.
    std::optional<Uuid> reported;
    auto leases = session->aiLease.changes().connect([&](const std::optional<TerminalAILease>&) {
        // Runs while the report is being applied: the info must already be the new one when the
        // lease is announced, or an observer would combine the new lease with the old generation.
        EXPECT_EQ(session->runtimeInfo()->generation, reported);
        order.push_back("control");
    });
    int owner = 0;
    // Hides the function of the same name, which is still reached as ::report. It raises the owner
    // number on each call, so every report changes the lease and leaves a "control" entry.
    auto report = [&](const Uuid& id, const Uuid& generation) {
        auto info = ::report(id, generation);
        info.controlOwner = "owner-" + std::to_string(++owner);
        info.controlExpiresAt = Date::now().addingSeconds(120);
        // Set while the argument is being built, so it is in place before applyRuntimeInfo starts
        // and the lease observer can compare with it.
        reported = generation;
        return info;
    };
    session->onRuntimeIdentityChanged = [&] {
        // By the time the identity is announced the run id must already equal the new generation,
        // so that a listener saving the tab reads fields that agree.
        EXPECT_EQ(session->processRunID, session->runtimeInfo()->generation);
        order.push_back("identity");
    };
    session->runtimePendingCreationEpoch = Uuid::random();

    session->applyRuntimeInfo(report(session->id, first));
    EXPECT_EQ(session->runtimeGenerationToRestore, first);
    EXPECT_EQ(session->runtimePendingCreationEpoch, std::nullopt);
    EXPECT_EQ(session->processRunID, first);
    session->applyRuntimeInfo(report(session->id, first));
    session->applyRuntimeInfo(report(session->id, second));
    EXPECT_EQ(session->processRunID, second);
    // The first report gives control and identity, the second repeats the generation and gives
    // control alone, and the third brings a new generation and gives both. Control comes before
    // identity each time.
    EXPECT_EQ(order, (std::vector<std::string>{"control", "identity", "control", "control", "identity"}));
    EXPECT_EQ(eventKinds(*events), std::vector<Kind>(3, Kind::controlChanged)) << "no agent, no agent event";
}

// An output position has meaning within one generation. The same generation leaves the restored
// cursor at 4096; another one clears it, since the position would point into different output.
TEST_F(SessionRuntimeBinding, aRenderedCursorLivesOnlyWithItsGeneration)
{
    auto session = registered();
    const auto g = Uuid::random();
    const TerminalRuntimeOutputCursor cursor{g, 4096};
    session->runtimeRenderedCursorToRestore = cursor;
    session->applyRuntimeInfo(report(session->id, g));
    EXPECT_EQ(session->runtimeRenderedCursorToRestore, cursor);
    session->applyRuntimeInfo(report(session->id, Uuid::random()));
    EXPECT_EQ(session->runtimeRenderedCursorToRestore, std::nullopt);
}

TEST_F(SessionRuntimeBinding, agentStateFollowsTheDaemonOnceItReportsOne)
{
    auto session = registered();
    const auto g = Uuid::random();
    session->updateAgentStatus(
        [](TerminalAgentMonitor& m) { m.snapshot = agentDoing(TerminalAgentActivity::idle, 1); });
    const auto own = session->agentStatus();
    // A fresh store leaves out the event that the local status just caused, so the counts below
    // start at 0.
    events = std::make_shared<TerminalSessionEventStore>();
    session->setEventStore(events);

    // The steps run in order on one session and build on each other; `events` is the store's total
    // after the step, not the number added by it.
    struct Step {
        std::optional<TerminalAgentSnapshot> agent;
        std::optional<TerminalAgentSnapshot> status;
        std::size_t events;
    } steps[] = {
        {std::nullopt, own, 0}, // not owned yet: untouched
        {agentDoing(TerminalAgentActivity::working, 2), agentDoing(TerminalAgentActivity::working, 2), 1},
        {agentDoing(TerminalAgentActivity::working, 3), agentDoing(TerminalAgentActivity::working, 3),
         1},                             // same evidence
        {std::nullopt, std::nullopt, 2}, // owned: cleared
        {std::nullopt, std::nullopt, 2},
    };
    for (std::size_t i = 0; i < std::size(steps); ++i) {
        // The first report without an agent leaves the local status alone, because the daemon has
        // not reported one yet. The working agent then takes over with one event. The same
        // activity with a later time updates the status but adds no event. A report without an
        // agent now clears the status, as the second event, and repeating it adds nothing.
        session->applyRuntimeInfo(report(session->id, g, steps[i].agent));
        EXPECT_EQ(session->agentStatus(), steps[i].status) << i;
        EXPECT_EQ(events->events().size(), steps[i].events) << i;
    }
    EXPECT_TRUE(session->runtimeOwnsAgent);
    // The event keeps the snapshot from time 2, although the status moved on to time 3 without a
    // further event.
    EXPECT_EQ(events->events()[0].agent, agentDoing(TerminalAgentActivity::working, 2));
    EXPECT_EQ(events->events()[1].agent, std::nullopt);

    // Owned by the daemon: a process exit leaves the mirrored status alone.
    session->applyRuntimeInfo(report(session->id, g, agentDoing(TerminalAgentActivity::working, 4)));
    session->state.set(TerminalSession::State::exited(0));
    EXPECT_EQ(session->agentStatus()->activity, TerminalAgentActivity::working);
    EXPECT_EQ(events->events().back().kind, Kind::processExited);
}

// Unlike agent status, a repeated revision is not filtered: 7, 7 and 9 give three events.
TEST_F(SessionRuntimeBinding, everyOutputRevisionIsPublished)
{
    auto session = registered();
    session->noteOutputRevision(7);
    session->noteOutputRevision(7);
    session->noteOutputRevision(9);
    EXPECT_EQ(session->lastOutputRevision, 9);
    ASSERT_EQ(eventKinds(*events), (std::vector<Kind>{Kind::outputChanged, Kind::outputChanged, Kind::outputChanged}));
    EXPECT_EQ(events->events()[1].revision, 7);
    EXPECT_EQ(events->events()[2].revision, 9);

    // Without an event store nothing can be published, but the session still remembers the
    // revision.
    auto unregistered = makeSession();
    unregistered->noteOutputRevision(3);
    EXPECT_EQ(unregistered->lastOutputRevision, 3);
}

// Both conditions are needed. A started session without an event store does not refresh, and a
// registered one without a controller neither refreshes nor makes one; the single recorded refresh
// comes from the session that has both.
TEST_F(SessionRuntimeBinding, agentRefreshNeedsAControllerAndARegistration)
{
    auto unregistered = makeSession();
    unregistered->refreshAgentState();
    unregistered->startProcessIfNeeded();
    unregistered->refreshAgentState();
    EXPECT_EQ(controllerLog->agentRefreshes, 0);

    auto session = registered();
    session->refreshAgentState();
    EXPECT_FALSE(session->didCreateController());
    session->startProcessIfNeeded();
    session->refreshAgentState();
    EXPECT_EQ(controllerLog->agentRefreshes, 1);
}

TEST_F(SessionRuntimeBinding, aRefusedCreationSaveRestoresTheFields)
{
    auto session = registered();
    const auto epoch = Uuid::random();
    // Captured by reference in the save callback, so resetting it later turns the refusal into an
    // acceptance without installing a new callback.
    std::optional<TerminalRuntimeClientError> answer = std::make_error_code(std::errc::read_only_file_system);
    std::vector<std::pair<std::optional<Uuid>, bool>> seenBySave;
    session->onRuntimeCreationChanged = [&] {
        // Notes the fields as they are during the save, which is what a saved record would
        // contain.
        seenBySave.emplace_back(session->runtimePendingCreationEpoch, session->runtimeRequiresExisting);
        return answer;
    };

    // The fields are set first, then saved, and put back when the save fails. Without the last
    // step the tab would claim a creation that was refused.
    const auto refused = session->runtimeCreationWillBegin(epoch, false);
    ASSERT_TRUE(refused);
    EXPECT_EQ(*refused, *answer);
    EXPECT_EQ(session->runtimePendingCreationEpoch, std::nullopt);
    EXPECT_FALSE(session->runtimeRequiresExisting);

    answer.reset();
    EXPECT_EQ(session->runtimeCreationWillBegin(epoch, false), std::nullopt);
    EXPECT_EQ(session->runtimePendingCreationEpoch, epoch);
    EXPECT_TRUE(session->runtimeRequiresExisting);
    // Withdrawn: no epoch, and the start's own requirement.
    EXPECT_EQ(session->runtimeCreationWillBegin(std::nullopt, false), std::nullopt);
    EXPECT_EQ(session->runtimePendingCreationEpoch, std::nullopt);
    EXPECT_FALSE(session->runtimeRequiresExisting);
    // All three saves saw the new values already in place. The refused one saw the epoch and true
    // as well, so the restoring happened after it; the withdrawal saw no epoch and false.
    EXPECT_EQ(seenBySave,
              (std::vector<std::pair<std::optional<Uuid>, bool>>{{epoch, true}, {epoch, true}, {std::nullopt, false}}));
}

// The reopened notice needs three things together: the start was a restore, a new terminal had to
// be made, and the tab was not bound before. The four cases are the one that meets them and the
// three that each miss one.
TEST_F(SessionRuntimeBinding, aStartedSessionIsReopenedOnlyWhenARestoreHadToCreateOne)
{
    struct Case {
        bool restore;
        bool newPTY;
        bool alreadyBound;
        bool reopened;
    } cases[] = {
        {true, true, false, true},
        {true, false, false, false},
        {false, true, false, false},
        {true, true, true, false},
    };
    for (const auto& c : cases) {
        auto session = registered();
        session->runtimeRestoreHidden.set(true);
        session->runtimeRestoresLocalShell = true;
        // Binds the tab to some other generation first, so the start that follows is no longer its
        // first.
        if (c.alreadyBound)
            session->applyRuntimeInfo(report(session->id, Uuid::random()));
        // The list names what the daemon supports. With "terminal_attention_v1" in it the daemon
        // owns the tab's attention; the plain session below gets "x" alone and keeps it.
        session->runtimeSessionStarted(report(session->id, Uuid::random()), {"x", "terminal_attention_v1"}, c.restore,
                                       c.newPTY);
        EXPECT_EQ(session->runtimeSessionWasReopened(), c.reopened);
        EXPECT_FALSE(session->runtimeRestoreHidden());
        EXPECT_FALSE(session->runtimeRestoresLocalShell);
        EXPECT_TRUE(session->runtimeRequiresExisting);
        EXPECT_TRUE(session->runtimeOwnsTerminalAttention);
        EXPECT_TRUE(session->runtimeInfo());
    }
    auto plain = registered();
    plain->runtimeSessionStarted(report(plain->id, Uuid::random()), {"x"}, false, true);
    EXPECT_FALSE(plain->runtimeOwnsTerminalAttention);
}

// Against the real daemon, through the controller that binds a tab with a runtime session handle.
namespace {

// Its sessions are real daemon sessions, which outlive the object that shows them unless they are
// closed. It therefore keeps a reference to each one it makes.
class SessionDaemonBinding : public RuntimeClientTest {
protected:
    // The shell prints one line and then turns into cat, so there is output to render soon after
    // the start and a process that goes on running. Passing an earlier id with restore set builds
    // a second tab for the same daemon session.
    std::shared_ptr<TerminalSession> makeBoundSession(Uuid id = Uuid::random(), bool restore = false)
    {
        auto session = TerminalSession::make(main_, 1, TerminalLaunchConfiguration::localShell("/tmp"), id,
                                             [this, restore](std::weak_ptr<TerminalSession> s) {
                                                 return std::make_unique<DaemonHostController>(
                                                     main_, std::move(s), root_,
                                                     shellLaunch("printf 'ready\\n'; exec cat"), restore, &failures);
                                             });
        session->setEventStore(events);
        session->onRuntimeIdentityChanged = [this] { ++identityChanges; };
        session->onRuntimeOutputRendered = [this] { ++renderedReports; };
        sessions_.push_back(session);
        return session;
    }

    // Asks the daemon over a connection of its own, so the answer does not depend on what the tab
    // under test believes. An answer without a session list counts as an empty one.
    std::vector<TerminalRuntimeSessionInfo> listed()
    {
        TerminalRuntimeConnection connection(root_);
        return connection.send(TerminalRuntimeRequest(TerminalRuntimeAction::list))
            .sessions.value_or(std::vector<TerminalRuntimeSessionInfo>{});
    }

    bool listedHas(const Uuid& id)
    {
        for (const auto& s : listed())
            if (s.id == id)
                return true;
        return false;
    }

    void TearDown() override
    {
        // Also closes tabs that a test merely detached, whose shells would otherwise stay in the
        // daemon. Closing twice does no harm.
        for (auto& s : sessions_)
            s->close();
        sessions_.clear();
        // Gives the main loop a moment to run work that the closing left in the queue.
        main_.runFor(0.05);
    }

    std::shared_ptr<TerminalSessionEventStore> events = std::make_shared<TerminalSessionEventStore>();
    int identityChanges = 0;
    int renderedReports = 0;
    int failures = 0;
    std::vector<std::shared_ptr<TerminalSession>> sessions_;
};

} // namespace

TEST_F(SessionDaemonBinding, aNewTabSavesBeforeCreationAndFollowsItsDaemonSession)
{
    auto session = makeBoundSession();
    std::vector<std::pair<std::optional<Uuid>, bool>> saves;
    session->onRuntimeCreationChanged = [&]() -> std::optional<TerminalRuntimeClientError> {
        saves.emplace_back(session->runtimePendingCreationEpoch, session->runtimeRequiresExisting);
        return std::nullopt;
    };
    session->startProcessIfNeeded();
    // Waits for both, because the report and the first rendered output need not arrive together.
    ASSERT_TRUE(runUntil([&] {
        return session->runtimeInfo().has_value() && session->runtimeRenderedCursor().has_value();
    })) << failures;

    const auto info = *session->runtimeInfo();
    // One save, made before the daemon was asked: it holds the epoch and the requirement for an
    // existing session. The epoch is gone once the first report has bound the tab, while the
    // requirement stays.
    ASSERT_EQ(saves.size(), 1u);
    EXPECT_TRUE(saves[0].first) << "the record saved before creation carries the epoch";
    EXPECT_TRUE(saves[0].second);
    EXPECT_EQ(session->runtimePendingCreationEpoch, std::nullopt);
    EXPECT_EQ(session->runtimeGenerationToRestore, info.generation);
    EXPECT_EQ(session->processRunID, info.generation);
    EXPECT_TRUE(session->runtimeRequiresExisting);
    EXPECT_EQ(identityChanges, 1);
    EXPECT_EQ(session->runtimeRenderedCursor()->generation, info.generation);
    EXPECT_GT(renderedReports, 0);
    EXPECT_TRUE(listedHas(session->id));

    // Later reports of the same generation announce no new identity.
    auto* controller = dynamic_cast<DaemonHostController*>(&session->controller());
    ASSERT_TRUE(controller && controller->handle());
    // Changing the size makes the daemon send another report of the same generation. Waiting for
    // 101 columns shows that this report was applied, so the unchanged identity count means
    // something.
    controller->handle()->resize(101, 33);
    ASSERT_TRUE(runUntil([&] { return session->runtimeInfo()->columns == 101; }));
    EXPECT_EQ(identityChanges, 1);

    // Closing the tab ends its daemon session.
    session->close();
    // Polls, because the daemon removes the session some time after close() has returned.
    EXPECT_TRUE(waitFor([&] { return !listedHas(session->id); }));
    EXPECT_EQ(failures, 0);
}

TEST_F(SessionDaemonBinding, aDaemonSessionsLeaseIsAskedOfTheDaemonAndFollowsItsReports)
{
    auto session = makeBoundSession();
    auto archive = std::make_shared<ArchiveLog>();
    int opened = 0;
    session->aiArchives = recordingArchives(archive, &opened);
    session->startProcessIfNeeded();
    ASSERT_TRUE(runUntil([&] { return session->runtimeInfo().has_value() && session->isProcessRunning(); }))
        << failures;
    // Asks for control and runs the loop until the answer is in. The outer optional says whether
    // the callback ran, the inner one holds the error or is empty for success. If no answer comes
    // the result is busy, so the comparison with success fails.
    auto take = [&] {
        std::optional<std::optional<TerminalToolInputError>> outcome;
        session->applyAIControlAction(TerminalRuntimeAction::acquireControl, "tool",
                                      [&](const auto& error) { outcome = error; });
        EXPECT_TRUE(runUntil([&] { return outcome.has_value(); }));
        return outcome.value_or(TerminalToolInputError(TerminalAIControlError::busy));
    };
    EXPECT_EQ(take(), std::nullopt);
    ASSERT_TRUE(session->aiLease());
    EXPECT_EQ(session->aiLease()->owner, "tool") << "the daemon's report brings the lease";
    EXPECT_EQ(opened, 1);
    EXPECT_TRUE(session->aiRequiresTakeover);
    // Control of a bound session belongs to the daemon, so the local way of taking over has to
    // refuse, even for the owner that holds the lease.
    EXPECT_THROW(session->takeOverAIControl("tool", Date::now()), Failure<TerminalAIControlError>)
        << "a daemon session is not taken over locally";

    // Taken back by the user: asked of the daemon, whose next report ends the lease.
    session->releaseAIControl("human_unlock");
    // Directly after the call the lease is still there: the release is a request, and the tab
    // waits for the daemon's report before it gives control up.
    EXPECT_TRUE(session->aiLease());
    ASSERT_TRUE(runUntil([&] { return !session->aiLease(); }));
    // The archive's last line is "backend_released" and not the "human_unlock" passed in, because
    // control ended through the daemon's report.
    EXPECT_EQ(archive->events, (std::vector<std::string>{"takeover", "backend_released"}));

    // Attached again under a lease, the first input check opens a new archive.
    EXPECT_EQ(take(), std::nullopt);
    // Dropping the archive while the lease is held imitates a viewer that has just attached again.
    // The log is shared, so its earlier lines remain readable.
    session->aiArchive.reset();
    session->requireAIControl("tool");
    // Three openings: one for each of the two takeovers and one for the input check that found no
    // archive.
    EXPECT_EQ(opened, 3);
    EXPECT_EQ(archive->events.back(), "viewer_reattached");

    // The tab's closing ends control at once, without a word to the daemon.
    session->releaseAIControl("tab_closed");
    EXPECT_FALSE(session->aiLease());
    EXPECT_EQ(archive->events.back(), "tab_closed");
    EXPECT_EQ(failures, 0);
}

// The save comes before the creation and can stop it. The failure is reported, the fields return
// to their earlier values, and the daemon has no session that the saved record does not know
// about.
TEST_F(SessionDaemonBinding, aFailedSaveRefusesTheCreation)
{
    auto session = makeBoundSession();
    session->onRuntimeCreationChanged = []() -> std::optional<TerminalRuntimeClientError> {
        return std::make_error_code(std::errc::read_only_file_system);
    };
    session->startProcessIfNeeded();
    ASSERT_TRUE(runUntil([&] { return failures > 0; }));
    EXPECT_EQ(session->runtimeInfo(), std::nullopt);
    EXPECT_EQ(session->runtimePendingCreationEpoch, std::nullopt);
    EXPECT_FALSE(session->runtimeRequiresExisting);
    EXPECT_FALSE(listedHas(session->id));
}

TEST_F(SessionDaemonBinding, aDetachedViewerLeavesTheShellForTheNextAttach)
{
    auto first = makeBoundSession();
    first->startProcessIfNeeded();
    ASSERT_TRUE(
        runUntil([&] { return first->runtimeInfo().has_value() && first->runtimeRenderedCursor().has_value(); }));
    // Copied out now, because the second tab is built from these values alone, as after a restart.
    const auto generation = first->runtimeInfo()->generation;
    const auto cursor = *first->runtimeRenderedCursor();
    first->detachViewer();
    EXPECT_FALSE(first->sessionWasClosed);
    ASSERT_TRUE(listedHas(first->id));

    // The next application start rebuilds the tab from what the record kept.
    identityChanges = 0;
    // The same id is what makes the new tab find the shell left running in the daemon.
    auto again = makeBoundSession(first->id, true);
    again->runtimeGenerationToRestore = generation;
    again->runtimeRenderedCursorToRestore = cursor;
    again->runtimeRequiresExisting = true;
    int saves = 0;
    again->onRuntimeCreationChanged = [&]() -> std::optional<TerminalRuntimeClientError> {
        ++saves;
        return std::nullopt;
    };
    again->startProcessIfNeeded();
    ASSERT_TRUE(runUntil([&] { return again->runtimeInfo().has_value(); })) << failures;
    // An equal generation proves that this is the same shell and not a new one under the old id.
    EXPECT_EQ(again->runtimeInfo()->generation, generation);
    EXPECT_EQ(again->runtimeRenderedCursorToRestore, cursor) << "same generation: the cursor stays";
    EXPECT_FALSE(again->runtimeSessionWasReopened());
    EXPECT_EQ(saves, 0) << "attached, not created";
    // Both tabs count into the same member, which was reset before the second was made, so the 1
    // belongs to the new tab's first binding.
    EXPECT_EQ(identityChanges, 1);
}

// The banner reads the session afresh on each call to content(), so the test changes a value and
// asks again. What performAction() does depends on the issue being shown.
TEST_F(SessionRuntimeBinding, theBannerShowsTheTabsIssueAndItsDismissalClearsIt)
{
    auto session = registered();
    TerminalSessionIssueSubject subject(*session);
    TerminalRuntimeIssueBanner banner(subject);
    using Issue = TerminalRuntimePresentationIssue;
    EXPECT_FALSE(banner.content());

    session->runtimeSessionWasReopened.set(true);
    session->runtimeConnectionIssue.set(Issue::outputGap);
    EXPECT_EQ(banner.content()->issue, Issue::outputGap) << "an issue comes before the reopened notice";
    // Dismisses the issue that is shown and nothing else; the reopened notice it was hiding then
    // appears and needs an action of its own.
    banner.performAction();
    EXPECT_EQ(session->runtimeConnectionIssue(), std::nullopt);
    EXPECT_TRUE(session->runtimeSessionWasReopened());
    EXPECT_EQ(banner.content()->issue, Issue::sessionReopened);
    banner.performAction();
    EXPECT_FALSE(session->runtimeSessionWasReopened());
    EXPECT_FALSE(banner.content());

    session->runtimeConnectionIssue.set(Issue::sessionEnded);
    EXPECT_FALSE(banner.content()->enabled) << "no new-terminal callback";
    int opened = 0;
    session->onNewLocalTerminal = [&] { ++opened; };
    // Setting the callback is enough to enable the button, though no observable value changed.
    EXPECT_TRUE(banner.content()->enabled);
    banner.performAction();
    EXPECT_EQ(opened, 1);

    // For a lost connection the action goes through to the controller as a reconnect, even though
    // this tab was never started.
    session->runtimeConnectionIssue.set(Issue::disconnected);
    banner.performAction();
    EXPECT_EQ(controllerLog->runtimeReconnects, 1);
}
