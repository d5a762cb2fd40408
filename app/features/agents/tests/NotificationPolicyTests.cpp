// Which attention events notify, when, and with what text; and where a clicked notification leads.

#include "app/features/agents/TerminalNotificationPolicy.h"
#include "app/model/L10n.h"
#include "app/model/session/tests/SessionFixture.h"
#include "runtime-core/text/UnicodeText.h"

#include <gtest/gtest.h>

using namespace corvane;
using namespace corvane::testing;

namespace {

using Delivery = TerminalNotificationDelivery;
using State = TerminalCommandLifecycleState;

// A finished command: its exit code (none: unknown), how long it ran, and its output summary.
TerminalCommandBlock finished(std::optional<std::int32_t> exitCode, double seconds, std::string command = "make test",
                              std::optional<TerminalOutputSummary> summary = std::nullopt)
{
    TerminalCommandBlock block;
    block.id = Uuid::random();
    block.command = std::move(command);
    block.startedAt = Date::now();
    block.endedAt = block.startedAt.addingSeconds(seconds);
    block.exitCode = exitCode;
    block.outputSummary = std::move(summary);
    block.commandStartSource = TerminalCommandStartSource::shellIntegration;
    block.completionSource = TerminalCommandCompletionSource::shellIntegration;
    return block;
}

TerminalAttentionEvent commandEvent(TerminalCommandBlock block)
{
    return {.kind = TerminalAttentionEventKind::commandFinished, .block = std::move(block)};
}

TerminalNotificationPolicyInput input(TerminalAttentionEvent event)
{
    TerminalNotificationPolicyInput in;
    in.event = std::move(event);
    return in;
}

TerminalOutputSummary errorLine(std::string line)
{
    TerminalOutputSummary summary;
    summary.errorLine = std::move(line);
    return summary;
}

TEST(NotificationPolicy, aCommandIsWorthAttentionByItsOutcomeDurationAndOutput)
{
    TerminalOutputSummary stackTrace;
    stackTrace.insightKinds = {TerminalOutputInsightKind::stackTrace};
    TerminalOutputSummary warning;
    warning.warningLine = "warning: unused";
    auto running = finished(1, 2);
    running.endedAt.reset();
    auto interrupted = finished(130, 60);
    interrupted.completionSource = TerminalCommandCompletionSource::userInterrupt;
    struct Case {
        const char* name;
        TerminalCommandBlock block;
        bool eligible;
    };
    const Case cases[] = {
        {"still running", running, false},
        {"failed, 2 s, quiet", finished(1, 2), false},
        {"failed, 2 s, error kind", finished(1, 2, "make test", stackTrace), true},
        {"failed, 2 s, error line", finished(1, 2, "make test", errorLine("error: boom")), true},
        {"failed, 2 s, blank error line", finished(1, 2, "make test", errorLine("   ")), false},
        {"failed, 2 s, warning only", finished(1, 2, "make test", warning), false},
        {"failed, 5 s", finished(1, 5), true},
        {"failed, low information", finished(1, 60, "cd /nowhere"), false},
        {"succeeded, 29 s", finished(0, 29), false},
        {"succeeded, 30 s", finished(0, 30), true},
        {"interrupted, 60 s", interrupted, false},
        {"no exit status, 60 s", finished(std::nullopt, 60), false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(TerminalNotificationPolicy::isEligible(input(commandEvent(c.block))), c.eligible) << c.name;

    auto quiet = input(commandEvent(finished(1, 60)));
    quiet.notifyCommandFailures = false;
    EXPECT_FALSE(TerminalNotificationPolicy::isEligible(quiet));
    EXPECT_FALSE(TerminalNotificationPolicy::isSuccessfulCommandCompletion(input(commandEvent(running))));
    EXPECT_TRUE(TerminalNotificationPolicy::isSuccessfulCommandCompletion(input(commandEvent(finished(0, 1)))));

    auto bell = input({.kind = TerminalAttentionEventKind::bell});
    EXPECT_TRUE(TerminalNotificationPolicy::isEligible(bell));
    bell.notifyBells = false;
    EXPECT_FALSE(TerminalNotificationPolicy::isEligible(bell));
    auto exit = input({.kind = TerminalAttentionEventKind::processExited, .exitCode = 0});
    EXPECT_FALSE(TerminalNotificationPolicy::isEligible(exit)) << "process exits are off by default";
    exit.notifyProcessExits = true;
    EXPECT_TRUE(TerminalNotificationPolicy::isEligible(exit));
}

TEST(NotificationPolicy, theDeliveryFollowsWhetherTheUserSeesTheTab)
{
    struct Case {
        const char* name;
        TerminalAttentionEvent event;
        bool appActive, tabSelected, badges, aiControlled, enabled;
        Delivery expected;
    };
    const auto bell = TerminalAttentionEvent{.kind = TerminalAttentionEventKind::bell};
    const auto failed = commandEvent(finished(1, 60));
    const auto succeeded = commandEvent(finished(0, 60));
    const Case cases[] = {
        {"off", bell, false, false, true, false, false, Delivery::none()},
        {"away, selected", bell, false, true, true, false, true, Delivery::systemNotification(false)},
        {"away, other tab", bell, false, false, true, false, true, Delivery::systemNotification(true)},
        {"away, other tab, no badges", bell, false, false, false, false, true, Delivery::systemNotification(false)},
        {"here, selected", bell, true, true, true, false, true, Delivery::none()},
        {"here, other tab", bell, true, false, true, false, true, Delivery::tabBadge()},
        {"here, other tab, no badges", bell, true, false, false, false, true, Delivery::none()},
        {"AI tab, success, away", succeeded, false, false, true, true, true, Delivery::none()},
        {"AI tab, failure, away", failed, false, false, true, true, true, Delivery::systemNotification(true)},
        {"AI tab, bell, away", bell, false, true, true, true, true, Delivery::systemNotification(false)},
        {"AI tab, success, here", succeeded, true, false, true, true, true, Delivery::tabBadge()},
        {"not eligible", commandEvent(finished(0, 1)), false, false, true, false, true, Delivery::none()},
    };
    for (const auto& c : cases) {
        auto in = input(c.event);
        in.appIsActive = c.appActive;
        in.tabIsSelected = c.tabSelected;
        in.showInactiveTabBadges = c.badges;
        in.aiControlled = c.aiControlled;
        in.notificationsEnabled = c.enabled;
        EXPECT_EQ(TerminalNotificationPolicy::delivery(in), c.expected) << c.name;
    }
}

using AgentAttentionPolicy = SessionTest;

TEST_F(AgentAttentionPolicy, anAgentNotifiesOnlyWhileTheAppIsAwayAndAFinishedOneNotUnderALease)
{
    auto session = makeSession();
    TerminalAttentionItem completed;
    completed.kind = TerminalAttentionKind::completed;
    TerminalAttentionItem question;
    question.kind = TerminalAttentionKind::question;
    EXPECT_FALSE(TerminalNotificationPolicy::shouldNotifyAgentAttention(question, *session, true));
    EXPECT_TRUE(TerminalNotificationPolicy::shouldNotifyAgentAttention(completed, *session, false));
    session->aiLease.set(TerminalAILease{"agent", Date::now().addingSeconds(60)});
    EXPECT_FALSE(TerminalNotificationPolicy::shouldNotifyAgentAttention(completed, *session, false));
    EXPECT_TRUE(TerminalNotificationPolicy::shouldNotifyAgentAttention(question, *session, false));
}

TEST(NotificationPayloads, eachEventHasItsTextsAndHoldBackKey)
{
    auto block = [](std::optional<std::int32_t> code, double seconds) { return finished(code, seconds, "ls -la"); };
    auto interrupted = block(130, 3);
    interrupted.completionSource = TerminalCommandCompletionSource::userInterrupt;
    struct Case {
        TerminalAttentionEvent event;
        bool includeCommand;
        TerminalNotificationPayload expected;
    };
    const Case cases[] = {
        {{.kind = TerminalAttentionEventKind::processExited, .exitCode = 0},
         false,
         {L10n::string("notification.process_exited.title"),
          L10n::format("notification.process_exited.body_with_exit", {std::string("tab"), std::int64_t{0}}),
          "process-exited"}},
        {{.kind = TerminalAttentionEventKind::processExited},
         false,
         {L10n::string("notification.process_exited.title"),
          L10n::format("notification.process_exited.body", {std::string("tab")}), "process-exited"}},
        {{.kind = TerminalAttentionEventKind::bell},
         false,
         {L10n::string("notification.bell.title"), L10n::format("notification.bell.body", {std::string("tab")}),
          "bell"}},
        {commandEvent(block(0, 12.4)),
         false,
         {L10n::string("notification.command_completed.title"),
          L10n::format("notification.command_completed.body", {std::string("tab"), std::string("12s")}),
          "command-succeeded"}},
        {commandEvent(block(2, 3.25)),
         true,
         {L10n::string("notification.command_failed.title"),
          L10n::format("notification.command_failed.body_with_command",
                       {std::string("tab"), std::string("3.2s"), std::string("ls -la")}),
          "command-failed"}},
        {commandEvent(interrupted),
         true,
         {L10n::string("notification.command_finished.title"),
          L10n::format("notification.command_finished.body", {std::string("tab")}), "command-interrupted"}},
        {commandEvent(block(std::nullopt, 3)),
         false,
         {L10n::string("notification.command_finished.title"),
          L10n::format("notification.command_finished.body", {std::string("tab")}),
          "command-completed_unknown_status"}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(TerminalNotificationPayloadBuilder::payload(c.event, "tab", c.includeCommand), c.expected)
            << c.expected.cooldownKey;
    EXPECT_NE(L10n::string("notification.bell.title"), "notification.bell.title") << "the texts are in the table";
}

TEST(NotificationPayloads, durationsAndCommandPreviewsAreShort)
{
    using TerminalNotificationPayloadBuilder::commandPreview;
    using TerminalNotificationPayloadBuilder::durationText;
    EXPECT_EQ(durationText(999), "1.0s");
    EXPECT_EQ(durationText(9960), "10.0s");
    EXPECT_EQ(durationText(10000), "10s");
    EXPECT_EQ(durationText(10400), "10s");
    EXPECT_EQ(durationText(std::nullopt), L10n::string("notification.duration.unknown"));

    const std::string exactly(96, 'x');
    EXPECT_EQ(commandPreview(exactly), exactly);
    EXPECT_EQ(commandPreview(std::string(97, 'x')), std::string(93, 'x') + "...");
    EXPECT_EQ(commandPreview("  make \\\n\t  test\r\n  all "), "make \\ test all");
    // Characters, not bytes: 97 two-byte letters are cut after the 93rd letter.
    std::string wide;
    for (int i = 0; i < 97; ++i)
        wide += "\u00e9";
    EXPECT_EQ(text::graphemeCount(commandPreview(wide)), 96u);
    const auto secret = commandPreview("curl -H 'Authorization: Bearer abcdefghijklmnopqrstuvwxyz0123456789' host");
    EXPECT_EQ(secret.find("abcdefghijklmnopqrstuvwxyz0123456789"), std::string::npos) << secret;
}

TEST(NotificationRoutes, aRouteNeedsATabAndAnItemOnlyWithAPositiveVersion)
{
    const auto tab = Uuid::random().toString();
    const auto item = Uuid::random().toString();
    struct Case {
        std::optional<std::string> tab, item;
        std::optional<std::int64_t> version;
        bool route;
    };
    const Case cases[] = {
        {tab, item, 3, true},           {tab, std::nullopt, std::nullopt, true},
        {tab, item, 0, false},          {tab, item, std::nullopt, false},
        {tab, std::nullopt, 2, false},  {"tab-1", item, 3, false},
        {std::nullopt, item, 3, false}, {tab, "item", 3, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(TerminalNotificationRoute::make(c.tab, c.item, c.version).has_value(), c.route)
            << c.tab.value_or("-") << " " << c.item.value_or("-") << " " << c.version.value_or(-1);
    const auto route = TerminalNotificationRoute::make(tab, item, 3);
    ASSERT_TRUE(route);
    EXPECT_EQ(route->tabID.toString(), tab);
    EXPECT_EQ(route->itemID->toString(), item);
    EXPECT_EQ(route->version, 3);
}

} // namespace
