// The notification coordinator over a window's workspace: what it records and posts for the
// tabs' events and the event log's attention items, the permission, the hold-back, and clicks.
// The desktop's service is a recorder here; the real one runs on a private bus in the tests of
// the platform layer and of the application.

#include "app/features/agents/TerminalAttentionRecording.h"
#include "app/features/agents/TerminalNotificationCoordinator.h"
#include "app/model/L10n.h"
#include "app/model/preferences/TerminalPreferences.h"
#include "app/model/workspace/tests/WorkspaceFixture.h"
#include "common/tests/LogCapture.h"

#include <gtest/gtest.h>

using namespace corvane;
using namespace corvane::testing;

namespace {

using Status = DesktopNotificationCenter::AuthorizationStatus;

class RecordingCenter final : public DesktopNotificationCenter {
public:
    void readAuthorizationStatus(std::function<void(AuthorizationStatus)> answer) override { answer(status); }
    void requestAuthorization(std::function<void()> done) override
    {
        ++requests;
        status = grantOnRequest;
        done();
    }
    void add(const Request& request) override { added.push_back(request); }
    bool openNotificationSettings() override { return ++settingsOpened > 0; }
    void setResponseHandler(ResponseHandler handler) override { respond = std::move(handler); }

    AuthorizationStatus status = AuthorizationStatus::authorized;
    AuthorizationStatus grantOnRequest = AuthorizationStatus::authorized;
    std::vector<Request> added;
    ResponseHandler respond;
    int requests = 0;
    int settingsOpened = 0;
};

TerminalCommandBlock failedBlock(double seconds = 60)
{
    TerminalCommandBlock block;
    block.id = Uuid::random();
    block.command = "make test";
    block.startedAt = Date::now();
    block.endedAt = block.startedAt.addingSeconds(seconds);
    block.exitCode = 2;
    return block;
}

class NotificationCoordinatorTest : public WorkspaceTest {
protected:
    void SetUp() override
    {
        workspace = makeWorkspace();
        first = workspace->openNewTab();
        second = workspace->openNewTab();
        workspace->select(first);
        coordinator = TerminalNotificationCoordinator::make({.main = main,
                                                             .center = center,
                                                             .appIsActive = [this] { return appActive; },
                                                             .now = [this] { return clock; }});
        coordinator->configure(workspace, preferences);
        main.runPending();
    }

    const std::shared_ptr<TerminalAttentionStore>& store() { return workspace->sessionRegistry.attention(); }

    // An agent's attention item as the event log carries it.
    TerminalAttentionItem agentItem(const TerminalSession& tab, TerminalAttentionKind kind)
    {
        TerminalAttentionItem item;
        item.id = Uuid::random();
        item.tabID = tab.id;
        item.instanceID = Uuid::random();
        item.runID = Uuid::random();
        item.kind = kind;
        item.createdAt = clock;
        return item;
    }

    void publish(TerminalSessionEventKind kind, const TerminalAttentionItem& item)
    {
        workspace->sessionRegistry.events()->publish(item.tabID, kind, clock, {.attention = item});
    }

    std::shared_ptr<RecordingCenter> center = std::make_shared<RecordingCenter>();
    std::shared_ptr<TerminalPreferences> preferences = std::make_shared<TerminalPreferences>(defaults);
    std::shared_ptr<TerminalWorkspace> workspace;
    std::shared_ptr<TerminalSession> first, second;
    std::shared_ptr<TerminalNotificationCoordinator> coordinator;
    bool appActive = false;
    Date clock = Date::now();
};

TEST_F(NotificationCoordinatorTest, theTabsReportToTheCoordinatorWhichRecordsAndPostsByThePolicy)
{
    EXPECT_EQ(first->attentionReporter.lock(), coordinator);
    coordinator->report(*second, {.kind = TerminalAttentionEventKind::commandFinished, .block = failedBlock()});
    ASSERT_EQ(store()->activeItems().size(), 1u);
    const auto item = store()->activeItems().front();
    EXPECT_EQ(item.kind, TerminalAttentionKind::commandFailed);
    ASSERT_EQ(center->added.size(), 1u);
    const auto& posted = center->added[0];
    EXPECT_TRUE(posted.identifier.starts_with("corvane-" + second->id.toString() + ":command-failed-"))
        << posted.identifier;
    EXPECT_EQ(posted.title, L10n::string("notification.command_failed.title"));
    EXPECT_EQ(posted.tabID, second->id);
    EXPECT_EQ(posted.attentionID, item.id);
    EXPECT_EQ(posted.attentionVersion, 1);

    // While the user looks at the window, the selected tab's events are read at once and post
    // nothing; another tab's stay unread.
    appActive = true;
    coordinator->report(*first, {.kind = TerminalAttentionEventKind::bell});
    coordinator->report(*second, {.kind = TerminalAttentionEventKind::bell});
    EXPECT_EQ(center->added.size(), 1u);
    const auto active = store()->activeItems();
    EXPECT_EQ(std::count_if(active.begin(), active.end(), [&](const auto& i) { return i.tabID == first->id; }), 0)
        << "the seen bell was read, and so resolved";
    EXPECT_EQ(std::count_if(active.begin(), active.end(), [&](const auto& i) { return i.tabID == second->id; }), 2);

    // A tab whose terminal attention the daemon records reports nothing here.
    second->runtimeOwnsTerminalAttention = true;
    appActive = false;
    coordinator->report(*second, {.kind = TerminalAttentionEventKind::commandFinished, .block = failedBlock()});
    EXPECT_EQ(center->added.size(), 1u);
}

TEST_F(NotificationCoordinatorTest, repeatsAreHeldBackPerTabAndKindFromTheLastPostedNotification)
{
    auto bellAt = [&](TerminalSession& tab, double seconds) {
        clock = Date::fromUnixSeconds(1'700'000'000 + seconds);
        tab.beginProcessRun(); // a new run: a new bell item, so only the hold-back can stop it
        coordinator->report(tab, {.kind = TerminalAttentionEventKind::bell});
    };
    bellAt(*second, 0);
    bellAt(*second, 3);
    bellAt(*first, 3);
    bellAt(*second, 6);
    bellAt(*second, 11);
    ASSERT_EQ(center->added.size(), 3u);
    EXPECT_EQ(center->added[0].tabID, second->id);
    EXPECT_EQ(center->added[1].tabID, first->id);
    EXPECT_EQ(center->added[2].tabID, second->id);

    // Past 64 keys, only the young ones stay.
    preferences->notificationCooldownSeconds.set(10);
    // (A window holds at most 64 tabs: each rings once and closes.)
    for (int i = 0; i < 70; ++i) {
        auto tab = workspace->openNewTab();
        ASSERT_TRUE(tab);
        bellAt(*tab, 100 + (i < 10 ? 0 : 20));
        ASSERT_TRUE(workspace->closeTab(tab, true));
    }
    EXPECT_LE(coordinator->lastDeliveryDates().size(), TerminalNotificationCoordinator::holdBackKeyLimit);
    for (const auto& [key, at] : coordinator->lastDeliveryDates())
        EXPECT_GT(10, clock.secondsSince(at)) << key;
}

TEST_F(NotificationCoordinatorTest, agentItemsNotifyByTheirKindAndSettingsOnlyWhileTheAppIsAway)
{
    const auto question = agentItem(*second, TerminalAttentionKind::question);
    appActive = true;
    publish(TerminalSessionEventKind::attentionCreated, question);
    EXPECT_TRUE(center->added.empty());
    appActive = false;
    publish(TerminalSessionEventKind::attentionUpdated, question);
    EXPECT_TRUE(center->added.empty()) << "updates never notify";
    publish(TerminalSessionEventKind::attentionCreated, question);
    ASSERT_EQ(center->added.size(), 1u);
    EXPECT_EQ(center->added[0].identifier, "agent-" + question.id.toString());
    EXPECT_EQ(center->added[0].body, L10n::string("attention.kind.question"));

    preferences->notifyCommandFailures.set(false);
    publish(TerminalSessionEventKind::attentionCreated, agentItem(*first, TerminalAttentionKind::failed));
    preferences->notifyAgentAttention.set(false);
    publish(TerminalSessionEventKind::attentionCreated, agentItem(*first, TerminalAttentionKind::approval));
    preferences->notifyAgentAttention.set(true);
    first->aiLease.set(TerminalAILease{"tool", clock.addingSeconds(60)});
    publish(TerminalSessionEventKind::attentionCreated, agentItem(*first, TerminalAttentionKind::completed));
    EXPECT_EQ(center->added.size(), 1u);
    publish(TerminalSessionEventKind::attentionCreated, agentItem(*first, TerminalAttentionKind::blocked));
    EXPECT_EQ(center->added.size(), 2u);
}

TEST_F(NotificationCoordinatorTest, theDaemonsItemsNotifyWhenNewAndUnseenAndAreReadWhenSeen)
{
    second->runtimeOwnsTerminalAttention = true;
    first->runtimeOwnsTerminalAttention = true;
    auto daemonItem = [&](const TerminalSession& tab, TerminalAttentionKind kind, Date createdAt) {
        TerminalAttentionItem item;
        item.id = Uuid::random();
        item.tabID = tab.id;
        item.kind = kind;
        item.createdAt = createdAt;
        item.terminal = TerminalAttentionTerminalContext(TerminalAttentionTerminalContext::Kind::commandFinished,
                                                         Uuid::random(), Uuid::random(), 1, true);
        return item;
    };
    publish(TerminalSessionEventKind::attentionCreated,
            daemonItem(*second, TerminalAttentionKind::commandFailed, clock.addingSeconds(-1)));
    EXPECT_TRUE(center->added.empty()) << "made before the coordinator was bound";
    const auto failedItem = daemonItem(*second, TerminalAttentionKind::commandFailed, clock);
    publish(TerminalSessionEventKind::attentionCreated, failedItem);
    // A command this tab never shows: posted once the wait for it ends.
    EXPECT_TRUE(main.runUntil([&] { return !center->added.empty(); }, 30));
    ASSERT_EQ(center->added.size(), 1u);
    EXPECT_EQ(center->added[0].identifier, "terminal-" + failedItem.id.toString());
    second->aiLease.set(TerminalAILease{"tool", clock.addingSeconds(60)});
    publish(TerminalSessionEventKind::attentionCreated,
            daemonItem(*second, TerminalAttentionKind::commandCompleted, clock));
    EXPECT_EQ(center->added.size(), 1u) << "a success in a tab an AI drives";

    // Seen: handed to the daemon's acknowledgement at once; unreachable, it is only logged.
    std::vector<std::pair<Uuid, std::int64_t>> acknowledged;
    store()->markRuntimeAuthorityExternal(first->id);
    store()->externalAcknowledgement[first->id] = [&](const Uuid& id, std::int64_t version) {
        acknowledged.emplace_back(id, version);
        return true;
    };
    const auto seen = daemonItem(*first, TerminalAttentionKind::commandFailed, clock);
    appActive = true;
    // Taken from the daemon's list, which announces the new item.
    store()->adoptAgentItems({seen}, first->id, std::nullopt);
    EXPECT_EQ(acknowledged, (std::vector<std::pair<Uuid, std::int64_t>>{{seen.id, seen.version}}));
    EXPECT_EQ(center->added.size(), 1u);

    store()->externalAcknowledgement[first->id] = [](const Uuid&, std::int64_t) { return false; };
    captureLog();
    store()->adoptAgentItems({seen, daemonItem(*first, TerminalAttentionKind::bell, clock)}, first->id, std::nullopt);
    EXPECT_NE(capturedLog().find("Corvane runtime visible reminder acknowledgement unavailable"), std::string::npos);
    EXPECT_EQ(center->added.size(), 1u);
}

// A daemon-recorded command item is posted with the tab's own record of the command: the tab,
// the command and how long it ran; one the tab has not seen end yet waits for that end.
TEST_F(NotificationCoordinatorTest, theDaemonsCommandItemsSayWhichTabRanWhatForHowLong)
{
    second->runtimeOwnsTerminalAttention = true;
    auto& commands = second->commands();
    const auto run = [&](const std::string& line, const Uuid& id) {
        commands.shellIntegrationCommandStarted(line, {}, id, clock);
    };
    const auto end = [&](int status, double seconds) {
        commands.finishActiveCommand(status, TerminalCommandCompletionSource::shellIntegration, {},
                                     clock.addingSeconds(seconds));
    };
    auto itemFor = [&](const Uuid& command, TerminalAttentionKind kind, int status) {
        TerminalAttentionItem item;
        item.id = Uuid::random();
        item.tabID = second->id;
        item.kind = kind;
        item.createdAt = clock;
        item.terminal = TerminalAttentionTerminalContext(TerminalAttentionTerminalContext::Kind::commandFinished,
                                                         Uuid::random(), command, status, status != 0);
        return item;
    };
    const std::string title = second->displayTitle();
    preferences->includeCommandInNotifications.set(true);

    const auto failing = Uuid::random();
    run("make test", failing);
    end(2, 12.3);
    publish(TerminalSessionEventKind::attentionCreated, itemFor(failing, TerminalAttentionKind::commandFailed, 2));
    ASSERT_EQ(center->added.size(), 1u);
    EXPECT_EQ(center->added[0].title, L10n::string("notification.command_failed.title"));
    EXPECT_EQ(center->added[0].body, L10n::format("notification.command_failed.body_with_command",
                                                  {title, std::string("12s"), std::string("make test")}));

    // Recorded by the daemon before the tab saw the end: posted at the end, with its duration.
    const auto slow = Uuid::random();
    run("sleep 40", slow);
    publish(TerminalSessionEventKind::attentionCreated, itemFor(slow, TerminalAttentionKind::commandCompleted, 0));
    EXPECT_EQ(center->added.size(), 1u) << "still running in the tab";
    end(0, 40);
    ASSERT_EQ(center->added.size(), 2u);
    EXPECT_EQ(center->added[1].title, L10n::string("notification.command_completed.title"));
    EXPECT_EQ(center->added[1].body, L10n::format("notification.command_completed.body_with_command",
                                                  {title, std::string("40s"), std::string("sleep 40")}));

    // Without the command in the notification: the tab and the duration only.
    preferences->includeCommandInNotifications.set(false);
    const auto quiet = Uuid::random();
    run("false", quiet);
    end(1, 6);
    clock = clock.addingSeconds(60); // past the hold-back
    publish(TerminalSessionEventKind::attentionCreated, itemFor(quiet, TerminalAttentionKind::commandFailed, 1));
    ASSERT_EQ(center->added.size(), 3u);
    EXPECT_EQ(center->added[2].body, L10n::format("notification.command_failed.body", {title, std::string("6.0s")}));

    // Recorded by the daemon before the tab even saw the command start: it waits too.
    clock = clock.addingSeconds(60);
    const auto quick = Uuid::random();
    publish(TerminalSessionEventKind::attentionCreated, itemFor(quick, TerminalAttentionKind::commandFailed, 3));
    EXPECT_EQ(center->added.size(), 3u);
    run("sh -c 'exit 3'", quick);
    end(3, 7);
    ASSERT_EQ(center->added.size(), 4u);
    EXPECT_EQ(center->added[3].body, L10n::format("notification.command_failed.body", {title, std::string("7.0s")}));

    // A typed line's block keeps its own id when the shell's report confirms it; the daemon's
    // items name the report's id and find the block all the same, at its end or after it.
    const auto typed = [&](const std::string& line, const Uuid& reported) {
        commands.trackTypedInput(line + "\r", true, {}, clock);
        run(line, reported);
        EXPECT_NE(second->commandBlocks().back().id, reported) << line;
    };
    clock = clock.addingSeconds(60);
    const auto docs = Uuid::random();
    typed("make docs", docs);
    publish(TerminalSessionEventKind::attentionCreated, itemFor(docs, TerminalAttentionKind::commandCompleted, 0));
    EXPECT_EQ(center->added.size(), 4u) << "still running in the tab";
    end(0, 50);
    ASSERT_EQ(center->added.size(), 5u);
    EXPECT_EQ(center->added[4].body, L10n::format("notification.command_completed.body", {title, std::string("50s")}));
    clock = clock.addingSeconds(60);
    const auto lint = Uuid::random();
    typed("make lint", lint);
    end(4, 8);
    publish(TerminalSessionEventKind::attentionCreated, itemFor(lint, TerminalAttentionKind::commandFailed, 4));
    ASSERT_EQ(center->added.size(), 6u);
    EXPECT_EQ(center->added[5].body, L10n::format("notification.command_failed.body", {title, std::string("8.0s")}));

    // An item of a command the tab never sees goes out with the general text after a while.
    clock = clock.addingSeconds(60);
    publish(TerminalSessionEventKind::attentionCreated,
            itemFor(Uuid::random(), TerminalAttentionKind::commandFailed, 1));
    EXPECT_EQ(center->added.size(), 6u);
    // Its wait ends after the earlier items': those were posted once, at their commands' ends.
    EXPECT_TRUE(main.runUntil([&] { return center->added.size() > 6; }, 30));
    ASSERT_EQ(center->added.size(), 7u);
    EXPECT_EQ(center->added[6].body, L10n::string("attention.kind.commandFailed"));
}

TEST_F(NotificationCoordinatorTest, nothingIsPostedUntilTheUserAllowsIt)
{
    struct Case {
        Status status;
        std::string key, symbol;
        bool canRequest, canPost;
    };
    const Case cases[] = {
        {Status::authorized, "notifications.permission.allowed", "checkmark.circle.fill", false, true},
        {Status::provisional, "notifications.permission.allowed", "checkmark.circle.fill", false, true},
        {Status::notDetermined, "notifications.permission.not_determined", "exclamationmark.circle", true, false},
        {Status::denied, "notifications.permission.denied", "xmark.circle.fill", false, false},
        {Status::unknown, "notifications.permission.unknown", "questionmark.circle", true, false},
    };
    for (const auto& c : cases) {
        coordinator->applyAuthorizationStatus(c.status);
        EXPECT_EQ(coordinator->authorizationStatusKey(), c.key);
        EXPECT_EQ(coordinator->authorizationStatusLabel(), L10n::string(c.key));
        EXPECT_EQ(coordinator->authorizationStatusSystemImage(), c.symbol);
        EXPECT_EQ(coordinator->canRequestAuthorization(), c.canRequest);
        EXPECT_EQ(coordinator->canPostNotifications(), c.canPost);
    }

    center->status = Status::notDetermined;
    coordinator->refreshAuthorizationStatus();
    main.runPending();
    coordinator->report(*second, {.kind = TerminalAttentionEventKind::bell});
    EXPECT_TRUE(center->added.empty());
    EXPECT_EQ(store()->activeItems().size(), 1u) << "the item is still recorded";
    int changes = 0;
    auto watch = coordinator->changed.connect([&] { ++changes; });
    coordinator->requestAuthorization();
    EXPECT_FALSE(coordinator->canPostNotifications()) << "only the settings read back count";
    main.runPending();
    EXPECT_TRUE(coordinator->canPostNotifications());
    EXPECT_GE(changes, 1);
    second->beginProcessRun();
    coordinator->report(*second, {.kind = TerminalAttentionEventKind::bell});
    EXPECT_EQ(center->added.size(), 1u);
}

TEST_F(NotificationCoordinatorTest, aClickLeadsToItsTabAndReadsItsItemAndAlwaysCompletes)
{
    coordinator->report(*second, {.kind = TerminalAttentionEventKind::commandFinished, .block = failedBlock()});
    coordinator->report(*second, {.kind = TerminalAttentionEventKind::bell});
    ASSERT_EQ(center->added.size(), 2u);
    const auto clicked = center->added[0];
    int completions = 0;
    ASSERT_TRUE(center->respond);
    center->respond(clicked.tabID.toString(), clicked.attentionID.toString(), clicked.attentionVersion,
                    [&] { ++completions; });
    EXPECT_EQ(workspace->selectedID(), first->id) << "the work waits for the main thread";
    main.runPending();
    EXPECT_EQ(completions, 1);
    EXPECT_EQ(workspace->selectedID(), second->id);
    const auto open = store()->activeItems();
    ASSERT_EQ(open.size(), 1u) << "the clicked item was read (and resolved); the tab's other one stays";
    EXPECT_EQ(open[0].kind, TerminalAttentionKind::bell);

    // A stale version still leads to the tab; nonsense and closed tabs only complete.
    workspace->select(first);
    center->respond(second->id.toString(), open[0].id.toString(), open[0].version + 5, [&] { ++completions; });
    center->respond("not-a-tab", std::nullopt, std::nullopt, [&] { ++completions; });
    center->respond(Uuid::random().toString(), std::nullopt, std::nullopt, [&] { ++completions; });
    main.runPending();
    EXPECT_EQ(completions, 4);
    EXPECT_EQ(workspace->selectedID(), second->id);
    EXPECT_EQ(store()->activeItems().size(), 1u);
}

using AttentionRecording = WorkspaceTest;

TEST_F(AttentionRecording, anEventBecomesAContextOfItsKindAndRun)
{
    using Kind = TerminalAttentionTerminalContext::Kind;
    const Uuid run = Uuid::random();
    auto ok = failedBlock();
    ok.exitCode = 0;
    auto unknown = failedBlock();
    unknown.exitCode.reset();
    struct Case {
        TerminalAttentionEvent event;
        Kind kind;
        std::optional<std::int32_t> exitCode;
        bool failed;
        bool byCommand;
    };
    const auto failed = failedBlock();
    const Case cases[] = {
        {{.kind = TerminalAttentionEventKind::commandFinished, .block = failed}, Kind::commandFinished, 2, true, true},
        {{.kind = TerminalAttentionEventKind::commandFinished, .block = ok}, Kind::commandFinished, 0, false, true},
        {{.kind = TerminalAttentionEventKind::commandFinished, .block = unknown},
         Kind::commandFinished,
         std::nullopt,
         false,
         true},
        {{.kind = TerminalAttentionEventKind::processExited}, Kind::processExited, std::nullopt, false, false},
        {{.kind = TerminalAttentionEventKind::processExited, .exitCode = 0}, Kind::processExited, 0, false, false},
        {{.kind = TerminalAttentionEventKind::processExited, .exitCode = 1}, Kind::processExited, 1, true, false},
        {{.kind = TerminalAttentionEventKind::bell}, Kind::bell, std::nullopt, false, false},
    };
    for (const auto& c : cases) {
        const auto context = TerminalAttentionRecording::contextFromEvent(c.event, run);
        EXPECT_EQ(context.kind, c.kind);
        EXPECT_EQ(context.exitCode, c.exitCode);
        EXPECT_EQ(context.failed, c.failed);
        EXPECT_EQ(context.occurrences, 1);
        if (c.byCommand) {
            EXPECT_EQ(context.eventID, c.event.block->id);
            EXPECT_EQ(context.commandID, c.event.block->id);
        } else {
            EXPECT_EQ(context.eventID, run);
            EXPECT_EQ(context.commandID, std::nullopt);
        }
    }
}

TEST_F(AttentionRecording, bellsOfOneRunFoldAndARunsItemIsRecordedOnce)
{
    auto workspace = makeWorkspace();
    auto tab = workspace->openNewTab();
    auto& store = *workspace->sessionRegistry.attention();
    TerminalNotificationPolicyInput input;
    input.event = {.kind = TerminalAttentionEventKind::bell};
    const auto bell = input.event;
    ASSERT_TRUE(TerminalAttentionRecording::recordTerminalEvent(store, bell, *tab, input));
    const auto again = TerminalAttentionRecording::recordTerminalEvent(store, bell, *tab, input);
    ASSERT_TRUE(again);
    EXPECT_EQ(again->terminal->occurrences, 2);
    EXPECT_EQ(again->version, 2);
    EXPECT_EQ(store.activeItems().size(), 1u);
    tab->beginProcessRun();
    ASSERT_TRUE(TerminalAttentionRecording::recordTerminalEvent(store, bell, *tab, input));
    EXPECT_EQ(store.activeItems().size(), 2u) << "a new run rings anew";

    input.notifyProcessExits = true;
    input.event = {.kind = TerminalAttentionEventKind::processExited, .exitCode = 0};
    EXPECT_TRUE(TerminalAttentionRecording::recordTerminalEvent(store, input.event, *tab, input));
    EXPECT_FALSE(TerminalAttentionRecording::recordTerminalEvent(store, input.event, *tab, input)) << "one per run";

    // Not eligible, another store, or the daemon's own: nothing.
    input.event = {.kind = TerminalAttentionEventKind::commandFinished, .block = failedBlock(1)};
    EXPECT_FALSE(TerminalAttentionRecording::recordTerminalEvent(store, input.event, *tab, input));
    auto other = makeWorkspace();
    input.event = bell;
    EXPECT_FALSE(
        TerminalAttentionRecording::recordTerminalEvent(*other->sessionRegistry.attention(), bell, *tab, input));
    tab->runtimeOwnsTerminalAttention = true;
    EXPECT_FALSE(TerminalAttentionRecording::recordTerminalEvent(store, bell, *tab, input));
}

TEST_F(AttentionRecording, anEventTheUserSeesIsReadAtOnceButReturnedAsRecorded)
{
    auto workspace = makeWorkspace();
    auto tab = workspace->openNewTab();
    auto& store = *workspace->sessionRegistry.attention();
    TerminalNotificationPolicyInput input;
    input.event = {.kind = TerminalAttentionEventKind::commandFinished, .block = failedBlock()};
    input.appIsActive = true;
    input.tabIsSelected = true;
    const auto item = TerminalAttentionRecording::recordTerminalEvent(store, input.event, *tab, input);
    ASSERT_TRUE(item);
    EXPECT_FALSE(item->readAt);
    EXPECT_EQ(item->version, 1);
    EXPECT_TRUE(store.activeItems().empty()) << "read, and so resolved";
}

} // namespace
